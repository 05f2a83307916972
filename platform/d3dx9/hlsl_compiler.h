#pragma once
// HLSL functions of an effect compiled for the Direct3D 9 style device: glslang's HLSL front end
// (DX9-compatible mode) makes SPIR-V, SPIRV-Cross turns it into GLSL, and the result is wrapped
// into the device's shader convention (vs_main/ps_main, attribute and varying names, constants
// c[] or pc[] by register, samplers s0..s15).

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx9 {

struct compiled_shader_c {
  enum stage_e { VERTEX, PIXEL, TEXTURE };
  stage_e stage = PIXEL;
  std::string profile, entry;
  std::string glsl;  // a body for CreateVertexShader or CreatePixelShader
  // Globals the function reads, each given registers from `first` on in the stage's constant
  // file: one register per row (matrices, HLSL rows) and element.
  struct constant_c {
    std::string name;
    uint32_t first = 0, count = 0;
  };
  std::vector<constant_c> constants;
  // Samplers the function reads, with the sampler stage each was given.
  struct sampler_c {
    std::string name;
    uint32_t stage = 0;
  };
  std::vector<sampler_c> samplers;
};

// Compiles function _entry of _source (HLSL text without effect-only syntax) for _profile: "vs_*",
// "ps_*" or "tx_*" (a texture fill: POSITION gives the texel centre, PSIZE the texel size).
// Compiler messages are appended to _messages, also on success; false on failure.
bool compileHlsl(const std::string& _source, const std::string& _fileName, const std::string& _entry, const std::string& _profile,
                 compiled_shader_c* _result, std::string* _messages);

// Constant registers of each stage.
constexpr uint32_t vertexConstantRegisters = 256;
constexpr uint32_t pixelConstantRegisters = 32;

}  // namespace d3dx9
