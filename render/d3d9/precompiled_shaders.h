#pragma once
// The renderer's own shaders: particle, terrain and shadow-volume vertex shaders in thirteen
// pairs (index 0 = fixed function) and two terrain pixel shaders (index 0 = fixed function).
// Each is GLSL for the device layer together with its version token and a table that stands in
// for the compiled constant table: constant name → first register and register count for vertex
// shaders, sampler names in sampler order for pixel shaders. Both shaders of a pair share the
// first shader's registers.

#include <cstdint>
#include <string>
#include <vector>

constexpr int VERTEX_SHADER_PAIRS = 13;
constexpr int PIXEL_SHADERS = 3;

struct shader_constant_c {
  const char* name;
  int reg;
  int count;
};

struct precompiled_shader_c {
  uint32_t version = 0;  // version token; 0 for an absent shader
  std::string source;    // GLSL body with vs_main or ps_main
  bool exists() const { return version != 0; }
};

struct precompiled_pair_c {
  precompiled_shader_c first, second;
  std::vector<shader_constant_c> constants;
};

struct precompiled_pixel_c {
  precompiled_shader_c shader;
  std::vector<std::string> samplers;
};

// The table of pairs 0..12 and pixel shaders 0..2, built once.
const precompiled_pair_c& precompiledPair(int _index);
const precompiled_pixel_c& precompiledPixel(int _index);

// The terrain pixel shader (index 2 when _lit, else 1) with the detail maps named in
// _unweightedMaps left unsampled, for ground where their blend weight is zero at every vertex:
// the same picture for a texture lookup less per pixel and map.
constexpr int TERRAIN_MAP_X = 1, TERRAIN_MAP_Y = 2, TERRAIN_MAP_Z = 4;
std::string terrainPixelShader(bool _lit, int _unweightedMaps);

// Major and minor version of a token: major = second byte, minor = first byte, a minor of 255
// counting as 0.
void shaderVersion(uint32_t _token, uint32_t& _major, uint32_t& _minor);

// The constant of that name in a table; null when there is none.
const shader_constant_c* findConstant(const std::vector<shader_constant_c>& _table, const char* _name);
