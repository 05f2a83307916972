#pragma once
// The state cache through which every draw changes device state. It keeps a shadow copy of each
// state the renderer uses and calls the device only when a value changes; a value never set, or
// forgotten after a target change or a reset, is "unknown" and always reaches the device. It also
// owns the vertex-declaration cache and the precompiled shaders.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "platform/d3d9/d3d9.h"
#include "render/d3d9/d3d_info.h"
#include "render/d3d9/precompiled_shaders.h"
#include "render/vertex_format.h"

class light_c;
class fog_c;
class device_calls_c;

// The pattern of a cached value that is not known.
constexpr uint32_t UNKNOWN_STATE = 0x55555555u;

// A float colour channel as a byte: 0 at or below 0, 255 at or above 1, else truncate(c × 256).
uint8_t packChannel(float _c);
// Blue in the lowest byte, then green, red, alpha.
uint32_t packColor(const color_c& _color, float _alpha = 1.0f);

// The declaration that draws vertices of the main format from stream 0 and the second format
// (may be null) from stream 1, end marker included.
std::vector<d3d9::vertex_element_c> buildVertexDeclaration(const vertex_format_c& _main, const vertex_format_c* _second);
// The code of a pre-transformed format: XYZRHW, DIFFUSE with a colour, TEXn (at most TEX8).
uint32_t preTransformedFVF(const vertex_format_c& _format);

class d3d_setup_c : public d3d_info_c {
public:
  d3d_setup_c();
  ~d3d_setup_c();
  d3d_setup_c(const d3d_setup_c&) = delete;
  d3d_setup_c& operator=(const d3d_setup_c&) = delete;

  // Forgets everything, reads the capabilities, creates the precompiled shaders and sets every
  // state to its default. False (with everything released) when a shader cannot be created.
  bool setup(uint32_t _adapter, d3d9::device_type_e _type, const adapter_calls_c& _adapterCalls, device_calls_c* _device,
             int _mode, const std::shared_ptr<d3d9::surface_c>& _color, const std::shared_ptr<d3d9::surface_c>& _depth,
             int _width, int _height);
  // Releases shaders and declarations, forgets the device and every cached value.
  void release();
  // Takes every texture, stream and index buffer off the device and puts the given targets back,
  // so that the device holds none of the resources a reset must see released.
  void unbindResources(const std::shared_ptr<d3d9::surface_c>& _color, const std::shared_ptr<d3d9::surface_c>& _depth);
  device_calls_c* getDeviceCalls() const { return device_; }
  // The targets last set (null when none was set since the cache was cleared).
  const std::shared_ptr<d3d9::surface_c>& getCurrentTarget() const { return target_; }
  const std::shared_ptr<d3d9::surface_c>& getCurrentDepthSurface() const { return depthSurface_; }

  // Targets and viewport.
  void setRenderTargets(const std::shared_ptr<d3d9::surface_c>& _color, const std::shared_ptr<d3d9::surface_c>& _depth,
                        bool _r = true, bool _g = true, bool _b = true, bool _a = true);
  void setRenderTarget(const std::shared_ptr<d3d9::surface_c>& _color);
  void setDepthSurface(const std::shared_ptr<d3d9::surface_c>& _depth);
  void setViewport(int _x, int _y, int _width, int _height);

  // Transforms: not cached.
  void setView(const mat4x3_c& _view);
  void setProjection(const mat4x4_c& _projection);
  void setWorld(int _index, const mat4x3_c& _world);

  void setClipPlane(int _index, const vec4_c& _plane);
  // Planes are carried by the inverse transpose of the matrix when one is given.
  void setClipPlanes(const vec4_c* _planes, int _count, const mat4x4_c* _matrix = nullptr);

  // Lights: a light node, or none to switch the slot off.
  void setLight(int _index, light_c* _light);
  void setLightRecord(int _index, const d3d9::light_c& _record);
  void disableLights();
  void setMaterial(const color_c& _emissive, const color_c& _ambient, const color_c& _diffuse, const color_c& _specular,
                   float _power, float _alpha);

  void setCullMode(uint32_t _cull);
  void setClipping(bool _on);
  void setFillMode(uint32_t _fill);
  void setShading(bool _smooth);
  void setDepth(bool _test, bool _write, uint32_t _func = d3d9::CMP_LESSEQUAL);
  void setStencil(bool _enable, uint32_t _ref = 0, uint32_t _func = d3d9::CMP_ALWAYS, uint32_t _pass = d3d9::STENCILOP_KEEP,
                  uint32_t _fail = d3d9::STENCILOP_KEEP, uint32_t _depthFail = d3d9::STENCILOP_KEEP, bool _twoSided = false,
                  uint32_t _backFunc = d3d9::CMP_ALWAYS, uint32_t _backPass = d3d9::STENCILOP_KEEP,
                  uint32_t _backFail = d3d9::STENCILOP_KEEP, uint32_t _backDepthFail = d3d9::STENCILOP_KEEP);
  void setBlend(bool _enable, uint32_t _source = d3d9::BLEND_ONE, uint32_t _destination = d3d9::BLEND_ZERO,
                uint32_t _operation = d3d9::BLENDOP_ADD);
  void setAlphaTest(bool _enable, float _reference = 0.0f);
  void setSpecular(bool _on);
  void setLighting(bool _on);
  void setColorVertex(bool _on);
  void setNormalize(bool _on);
  void setAmbient(const color_c& _color);
  void setTextureFactor(const color_c& _color, float _alpha);
  void setFog(const fog_c* _fog, bool _black);
  void setVertexBlend(bool _on, int _matrices);

  void setTexture(int _stage, const std::shared_ptr<d3d9::base_texture_c>& _texture);
  // An operation record: operation, argument 0, argument 1, argument 2.
  struct texture_op_c {
    uint32_t op, arg0, arg1, arg2;

    // An operation on two arguments; the third argument (arg0) is the current colour unless given.
    static texture_op_c of(uint32_t _op, uint32_t _arg1, uint32_t _arg2, uint32_t _arg0 = d3d9::TA_CURRENT) {
      return {_op, _arg0, _arg1, _arg2};
    }
    // A stage that is switched off.
    static texture_op_c disabled() { return of(d3d9::TOP_DISABLE, d3d9::TA_TEXTURE, d3d9::TA_CURRENT); }
  };
  // _coordIndex −1 stands for the stage number.
  void setTextureStage(int _stage, const texture_op_c& _color, const texture_op_c& _alpha,
                       const std::shared_ptr<d3d9::base_texture_c>& _texture, int _coordIndex = -1,
                       const mat4x4_c* _matrix = nullptr, bool _threeCoordinates = false);
  void setSamplerFilter(int _sampler, bool _mipmaps, bool _linear, bool _wrap);

  void setStreams(const std::shared_ptr<d3d9::index_buffer_c>& _indices, const std::shared_ptr<d3d9::vertex_buffer_c>& _stream0,
                  uint32_t _stride0, const std::shared_ptr<d3d9::vertex_buffer_c>& _stream1 = nullptr, uint32_t _stride1 = 0);
  void setInstancing(uint32_t _count);
  void setSoftwareProcessing(bool _software);
  // Records a value the device was given directly.
  void noteSoftwareProcessing(bool _software) { software_ = _software; }
  // _main may be null (no declaration or FVF change); _second may be null.
  void setVertexFormat(int _pair, const vertex_format_c* _main, const vertex_format_c* _second, bool _software);
  void setPixelShader(int _index);
  // The terrain pixel shader _index (1 or 2) without the detail maps in _unweightedMaps (a set of
  // TERRAIN_MAP_ bits), made on first use; the whole shader when that one cannot be made.
  void setTerrainPixelShader(int _index, int _unweightedMaps);
  // No vertex shader on the device (fixed-function vertex processing).
  void setNoVertexShader();

  // Constants of the precompiled vertex shaders, set by name; unknown names do nothing.
  void setVertexShaderConstant(int _pair, const char* _name, float _f);
  void setVertexShaderConstant(int _pair, const char* _name, const vec3_c& _v, float _w);
  void setVertexShaderConstant(int _pair, const char* _name, const vec2_c& _v);
  void setVertexShaderConstant(int _pair, const char* _name, const vec3_c& _v);
  void setVertexShaderConstant(int _pair, const char* _name, const vec4_c& _v);
  void setVertexShaderConstant(int _pair, const char* _name, const mat4x4_c& _m);
  void setPixelSampler(int _pixelShader, const char* _name, bool _mipmaps, bool _linear, bool _wrap);

  // Whether a pair's shader of each version exists on this device.
  bool hasVertexShader(int _pair, bool _second) const;
  bool hasPixelShader(int _index) const;

  void resetDefaults(const std::shared_ptr<d3d9::surface_c>& _color, const std::shared_ptr<d3d9::surface_c>& _depth,
                     int _width, int _height);
  void resetMaterial();
  void resetLights();
  void resetRenderStates();
  void resetSamplers();
  void resetTextures();
  void resetTextureStages();

  // Forgetting: a value written to the device behind the cache's back (by an effect pass, a
  // texture fill) becomes unknown, so the next set of that entry reaches the device whatever
  // its value. Out-of-range indices are ignored.
  void forgetRenderState(d3d9::render_state_e _state);
  void forgetRenderStates();
  void forgetSamplerState(int _sampler, d3d9::sampler_state_e _state);
  void forgetTextureStageState(int _stage, d3d9::texture_stage_state_e _state);
  void forgetTexture(int _stage);
  // Vertex and pixel shader.
  void forgetShaders();
  // Vertex declaration and FVF code.
  void forgetVertexFormat();
  // Streams 0 and 1 and the index buffer.
  void forgetStreams();
  // Colour target, depth surface and viewport; the surfaces last set stay current.
  void forgetTargets();

private:
  void setState(d3d9::render_state_e _state, uint32_t _value);
  void setStateFloat(d3d9::render_state_e _state, float _value);
  void setSampler(int _sampler, d3d9::sampler_state_e _state, uint32_t _value);
  void setStageState(int _stage, d3d9::texture_stage_state_e _state, uint32_t _value);
  void setOperation(int _stage, bool _alpha, const texture_op_c& _op);
  void writeConstant(int _pair, const char* _name, const float* _values, int _registers);
  void forgetStates();
  bool createShaders();
  void releaseShaders();

  device_calls_c* device_ = nullptr;
  int modeCopy_ = MODE_HARDWARE;

  std::shared_ptr<d3d9::surface_c> target_, depthSurface_;
  bool targetKnown_ = false, depthKnown_ = false;
  std::array<uint32_t, 6> viewport_;
  std::array<std::array<float, 4>, 6> clipPlanes_;
  std::array<d3d9::light_c, 8> lights_;
  std::array<int, 8> lightEnabled_;
  d3d9::material_c material_;
  std::array<uint32_t, d3d9::RS_COUNT> renderStates_;
  std::array<std::array<uint32_t, d3d9::SAMP_COUNT>, 16> samplers_;
  std::array<std::shared_ptr<d3d9::base_texture_c>, 8> textures_;
  std::array<bool, 8> texturesKnown_;
  std::array<std::array<uint32_t, d3d9::TSS_COUNT>, 8> stageStates_;
  std::shared_ptr<d3d9::vertex_buffer_c> stream0_, stream1_;
  std::shared_ptr<d3d9::index_buffer_c> indices_;
  uint32_t stride0_, stride1_, frequency0_, frequency1_;
  bool streamsKnown_ = false;
  bool software_ = false;
  std::shared_ptr<d3d9::vertex_declaration_c> declaration_;
  uint32_t fvf_ = 0;
  std::shared_ptr<d3d9::vertex_shader_c> vertexShader_;
  std::shared_ptr<d3d9::pixel_shader_c> pixelShader_;
  bool vertexShaderKnown_ = true, pixelShaderKnown_ = true;

  std::map<uint32_t, std::shared_ptr<d3d9::vertex_declaration_c>> declarations_;
  std::array<std::array<std::shared_ptr<d3d9::vertex_shader_c>, 2>, VERTEX_SHADER_PAIRS> vertexShaders_;
  std::array<std::shared_ptr<d3d9::pixel_shader_c>, PIXEL_SHADERS> pixelShaders_;
  // Terrain pixel shaders with maps left out, by index x 8 + maps left out.
  std::map<int, std::shared_ptr<d3d9::pixel_shader_c>> terrainShaders_;
};
