/*
 * Keeps a copy of the state last sent to the Direct3D 9 device and passes a set on only when it
 * changes something. Most setters compare with the copy, store the new value and then call the
 * device; transforms and shader constants are sent each time. The forget methods mark entries as
 * unknown, so that the next set goes out whatever its value. Nothing reaches the device before
 * setup, which reads the caps, creates the supported shaders and sends the defaults. Code that
 * changes the device directly must forget the states it touched, or later sets may be skipped
 * wrongly.
 */
#include "render/d3d9/d3d_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/d3d9/device_calls.h"
#include "scene/light.h"
#include "scene/scene.h"

using namespace d3d9;

namespace {

constexpr float COLOR_EPSILON = 1.1920929e-7f;  // 2^-23

// Render states are 32-bit words, so float states travel as their bit pattern: 1.0 becomes
// 0x3F800000. Copying the bytes avoids reading a float through a pointer of another type.
uint32_t floatBits(float _f) {
  uint32_t u;
  std::memcpy(&u, &_f, sizeof u);
  return u;
}

float bitsFloat(uint32_t _u) {
  float f;
  std::memcpy(&f, &_u, sizeof f);
  return f;
}

// Marks a whole record as unknown. Each float in it reads as about 1.47e13, which a real light or
// material is not expected to hold, so the next comparison fails and the record is sent.
template <class T>
void fillUnknown(T& _record) {
  std::memset(static_cast<void*>(&_record), 0x55, sizeof _record);
}

// Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs one extra call, and a
// NaN equals itself, so it is not sent again and again. Records must have no padding.
template <class T>
bool sameWords(const T& _a, const T& _b) {
  return std::memcmp(&_a, &_b, sizeof(T)) == 0;
}

color_value_c colorValue(const color_c& _c, float _a) { return color_value_c{_c.r, _c.g, _c.b, _a}; }

// The three-column matrix gets 0, 0, 0, 1 as its fourth column; the translation stays in the last
// row, as Direct3D's row vectors need it.
matrix_c toMatrix(const mat4x3_c& _m) {
  matrix_c r{};
  const float rows[4][3] = {{_m.a, _m.b, _m.c}, {_m.e, _m.f, _m.g}, {_m.i, _m.j, _m.k}, {_m.x, _m.y, _m.z}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = rows[i][j];
  r.m[3][3] = 1.0f;
  return r;
}

matrix_c toMatrix(const mat4x4_c& _m) {
  matrix_c r;
  static_assert(sizeof(mat4x4_c) == sizeof(float) * 16, "mat4x4_c holds sixteen floats");
  std::memcpy(r.m, &_m, sizeof r.m);
  return r;
}

// For these operations setOperation sends no arguments and leaves the cached ones as they are.
bool isTexOpWithoutArguments(uint32_t _op) {
  return _op == TOP_DISABLE || _op == TOP_BUMPENVMAP || _op == TOP_BUMPENVMAPLUMINANCE;
}

}  // namespace

// Scales by 256 and rounds down, so that all 256 results cover equally wide ranges: 0.25 gives 64,
// 0.5 gives 128, 0.999 gives 255. The negated comparison also turns NaN into 0.
uint8_t packChannel(float _c) {
  if (!(_c > 0.0f)) return 0;
  if (_c >= 1.0f) return 255;
  return uint8_t(std::min(255.0f, std::floor(_c * 256.0f)));
}

// Alpha is in the top byte, then red, green and blue: red 1, green 0.5, blue 0 with alpha 1 packs
// to 0xFFFF8000.
uint32_t packColor(const color_c& _color, float _alpha) {
  return uint32_t(packChannel(_alpha)) << 24 | uint32_t(packChannel(_color.r)) << 16 |
         uint32_t(packChannel(_color.g)) << 8 | uint32_t(packChannel(_color.b));
}

// The order of the add calls is the layout of a vertex in memory, so it has to match the way the
// buffers are written. Position, normal and one texture set give offsets 0, 12 and 24. The second
// format becomes stream 1 with usage index 1, and its weights are ignored.
std::vector<vertex_element_c> buildVertexDeclaration(const vertex_format_c& _main, const vertex_format_c* _second) {
  std::vector<vertex_element_c> elements;
  const vertex_format_c* formats[2] = {&_main, _second};
  for (int s = 0; s < 2; ++s) {
    const vertex_format_c* f = formats[s];
    if (!f) continue;
    // Offsets count from the start of the vertex in each stream, so they begin again at 0 for the
    // second one.
    uint16_t offset = 0;
    auto add = [&](uint8_t _type, uint8_t _usage, uint8_t _index, uint16_t _size) {
      elements.push_back(vertex_element_c{uint16_t(s), offset, _type, DECLMETHOD_DEFAULT, _usage, _index});
      offset = uint16_t(offset + _size);
    };
    const uint8_t index = uint8_t(s);
    if (f->position) add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, index, 12);
    if (s == 0 && f->weights != 0) {
      // One weight fewer than the bones is stored, the last being what is missing to 1: four
      // weights take three floats, or 12 bytes. At least one float is stored, even for a count of
      // 1. The type is computed from the float count, which relies on the float types being
      // consecutive.
      const int floats = std::max(1, std::min(f->weights - 1, 3));
      add(uint8_t(DECLTYPE_FLOAT1 + floats - 1), DECLUSAGE_BLENDWEIGHT, index, uint16_t(4 * floats));
      add(DECLTYPE_UBYTE4, DECLUSAGE_BLENDINDICES, index, 4);
    }
    if (f->normal) add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, index, 12);
    if (f->colors) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, index, 4);
    // Texture sets of the second stream are numbered from 8, so its set 1 gets usage index 9 and
    // cannot clash with the eight of the main stream.
    for (int set = 0; set < std::min(f->uvSets, 8); ++set)
      add(DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, uint8_t(s * 8 + set), 8);
    if (f->tangent) add(DECLTYPE_FLOAT3, DECLUSAGE_TANGENT, index, 12);
    if (f->binormal) add(DECLTYPE_FLOAT3, DECLUSAGE_BINORMAL, index, 12);
  }
  // CreateVertexDeclaration receives only a pointer, so the end marker is what tells it where the
  // list stops.
  elements.push_back(declEnd());
  return elements;
}

// Describes vertices already in screen space, which setVertexFormat uses for formats without
// position. The result is never 0, so 0 can stand for an unknown format in the cache.
uint32_t preTransformedFVF(const vertex_format_c& _format) {
  uint32_t fvf = FVF_XYZRHW;
  if (_format.colors) fvf |= FVF_DIFFUSE;
  const int sets = std::max(0, std::min(_format.uvSets, 8));
  return fvf | (uint32_t(sets) << FVF_TEXCOUNT_SHIFT);
}

d3d_setup_c::d3d_setup_c() { forgetStates(); }

d3d_setup_c::~d3d_setup_c() { release(); }

// Changes the cache alone and makes no device call. Most entries become unknown, but lights,
// textures, shaders and software processing are entered as off, the state of a fresh device.
void d3d_setup_c::forgetStates() {
  // forgetTargets keeps the surfaces for the getters, so they have to be dropped here separately
  // for their references to go.
  target_.reset();
  depthSurface_.reset();
  forgetTargets();
  for (auto& plane : clipPlanes_) plane.fill(bitsFloat(UNKNOWN_STATE));
  for (auto& light : lights_) fillUnknown(light);
  lightEnabled_.fill(0);
  fillUnknown(material_);
  forgetRenderStates();
  for (auto& s : samplers_) s.fill(UNKNOWN_STATE);
  // The device starts, and is left by unbindResources, without textures.
  for (auto& t : textures_) t.reset();
  texturesKnown_.fill(true);
  for (auto& s : stageStates_) s.fill(UNKNOWN_STATE);
  forgetStreams();
  frequency0_ = frequency1_ = UNKNOWN_STATE;
  software_ = false;
  forgetVertexFormat();
  // Likewise without shaders.
  vertexShader_.reset();
  pixelShader_.reset();
  vertexShaderKnown_ = pixelShaderKnown_ = true;
}

// The order matters: the caps decide which shaders createShaders makes, createShaders needs
// device_, and resetDefaults reads modeCopy_. The device is held as a plain pointer, so it has to
// live until release. After a false return nothing is kept.
bool d3d_setup_c::setup(uint32_t _adapter, device_type_e _type, const adapter_calls_c& _adapterCalls,
                        device_calls_c* _device, int _mode, const std::shared_ptr<surface_c>& _color,
                        const std::shared_ptr<surface_c>& _depth, int _width, int _height) {
  release();
  if (!_device) return false;
  initCaps(_adapter, _type, _adapterCalls, *_device, _mode);
  setCaps(getCaps(), _mode);
  device_ = _device;
  modeCopy_ = _mode;
  if (!createShaders()) {
    release();
    return false;
  }
  // release has left most entries unknown, so the defaults are really sent, even where the device
  // happens to have the same values.
  resetDefaults(_color, _depth, _width, _height);
  return true;
}

// Drops references and cached values without a device call, so whatever is bound stays bound on
// the device. unbindResources therefore has to come first where that matters, as it needs device_.
void d3d_setup_c::release() {
  releaseShaders();
  declarations_.clear();
  device_ = nullptr;
  modeCopy_ = MODE_HARDWARE;
  forgetStates();
  clearCaps();
}

// Calls the device directly and not through the cached setters, so that everything is taken off
// even where the cache believes it is gone already. The cache is forgotten afterwards to match.
void d3d_setup_c::unbindResources(const std::shared_ptr<surface_c>& _color, const std::shared_ptr<surface_c>& _depth) {
  if (!device_) return;
  for (uint32_t stage = 0; stage < 8; ++stage) device_->SetTexture(stage, nullptr);
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_->SetStreamSource(1, nullptr, 0, 0);
  device_->SetIndices(nullptr);
  // Direct3D 9 does not accept null for render target 0, so without a colour surface the old
  // target stays. A null depth surface is valid and is set.
  if (_color) device_->SetRenderTarget(0, _color);
  device_->SetDepthStencilSurface(_depth);
  forgetStates();
}

// Entry 0 of both tables stays empty and stands for no shader. Shaders whose version the device
// does not support are skipped and also stay null, which is no failure; a supported one that
// cannot be created makes the whole call fail.
bool d3d_setup_c::createShaders() {
  for (int pair = 1; pair < VERTEX_SHADER_PAIRS; ++pair) {
    const precompiled_pair_c& p = precompiledPair(pair);
    const precompiled_shader_c* shaders[2] = {&p.first, &p.second};
    for (int i = 0; i < 2; ++i) {
      if (!shaders[i]->exists()) continue;
      uint32_t major, minor;
      shaderVersion(shaders[i]->version, major, minor);
      // The true asks with software vertex processing counted in, so shaders are also made that
      // only run that way. setVertexFormat picks between the two of a pair for the processing in
      // use.
      if (!supportsVertexShader(major, minor, true)) continue;
      if (device_->CreateVertexShader(shaders[i]->source.c_str(), &vertexShaders_[size_t(pair)][size_t(i)]) != OK ||
          !vertexShaders_[size_t(pair)][size_t(i)]) {
        releaseShaders();
        return false;
      }
    }
  }
  for (int index = 1; index < PIXEL_SHADERS; ++index) {
    const precompiled_shader_c& s = precompiledPixel(index).shader;
    if (!s.exists()) continue;
    uint32_t major, minor;
    shaderVersion(s.version, major, minor);
    if (!supportsPixelShader(major, minor)) continue;
    if (device_->CreatePixelShader(s.source.c_str(), &pixelShaders_[size_t(index)]) != OK || !pixelShaders_[size_t(index)]) {
      releaseShaders();
      return false;
    }
  }
  return true;
}

// The shaders last bound are also held by vertexShader_ and pixelShader_, and those references
// remain until forgetStates or forgetShaders.
void d3d_setup_c::releaseShaders() {
  for (auto& pair : vertexShaders_)
    for (auto& s : pair) s.reset();
  for (auto& s : pixelShaders_) s.reset();
  terrainShaders_.clear();
}

// False as well for a shader that exists in the table but was skipped by createShaders for its
// version.
bool d3d_setup_c::hasVertexShader(int _pair, bool _second) const {
  if (_pair <= 0 || _pair >= VERTEX_SHADER_PAIRS) return false;
  return bool(vertexShaders_[size_t(_pair)][_second ? 1 : 0]);
}

bool d3d_setup_c::hasPixelShader(int _index) const {
  return _index > 0 && _index < PIXEL_SHADERS && pixelShaders_[size_t(_index)];
}

// --- Low-level cached sets.

void d3d_setup_c::setState(render_state_e _state, uint32_t _value) {
  // Setting the value already in the cache ends here, which is why a state changed past this class
  // has to be forgotten first.
  if (!device_ || _state >= RS_COUNT || renderStates_[_state] == _value) return;
  renderStates_[_state] = _value;
  device_->SetRenderState(_state, _value);
}

void d3d_setup_c::setStateFloat(render_state_e _state, float _value) { setState(_state, floatBits(_value)); }

void d3d_setup_c::setSampler(int _sampler, sampler_state_e _state, uint32_t _value) {
  // There are sixteen samplers, twice the number of texture stages, because pixel shaders can
  // address more than the fixed stages do.
  if (!device_ || _sampler < 0 || _sampler >= 16 || _state >= SAMP_COUNT) return;
  uint32_t& cached = samplers_[size_t(_sampler)][_state];
  if (cached == _value) return;
  cached = _value;
  device_->SetSamplerState(uint32_t(_sampler), _state, _value);
}

void d3d_setup_c::setStageState(int _stage, texture_stage_state_e _state, uint32_t _value) {
  if (!device_ || _stage < 0 || _stage >= 8 || _state >= TSS_COUNT) return;
  uint32_t& cached = stageStates_[size_t(_stage)][_state];
  if (cached == _value) return;
  cached = _value;
  device_->SetTextureStageState(uint32_t(_stage), _state, _value);
}

// --- Targets and viewport.

void d3d_setup_c::setRenderTarget(const std::shared_ptr<surface_c>& _color) {
  // The flag is needed beside the pointer: after forgetTargets the pointer still names the last
  // surface although the device may have another one bound.
  if (!device_ || (targetKnown_ && target_ == _color)) return;
  target_ = _color;
  targetKnown_ = true;
  device_->SetRenderTarget(0, _color);
  // The device resets the viewport to the new target.
  viewport_.fill(UNKNOWN_STATE);
}

void d3d_setup_c::setDepthSurface(const std::shared_ptr<surface_c>& _depth) {
  if (!device_ || (depthKnown_ && depthSurface_ == _depth)) return;
  depthSurface_ = _depth;
  depthKnown_ = true;
  device_->SetDepthStencilSurface(_depth);
}

// The target goes first and makes the cached viewport unknown, so callers set the viewport after
// this. The write mask has one bit per channel: red, green and blue without alpha give 7.
void d3d_setup_c::setRenderTargets(const std::shared_ptr<surface_c>& _color, const std::shared_ptr<surface_c>& _depth,
                                   bool _r, bool _g, bool _b, bool _a) {
  setRenderTarget(_color);
  setDepthSurface(_depth);
  setState(RS_COLORWRITEENABLE, (_r ? 1u : 0u) | (_g ? 2u : 0u) | (_b ? 4u : 0u) | (_a ? 8u : 0u));
}

void d3d_setup_c::setViewport(int _x, int _y, int _width, int _height) {
  if (!device_) return;
  // Compared as six words with the depth range fixed at 0 to 1, so one comparison covers the whole
  // viewport.
  const std::array<uint32_t, 6> words = {uint32_t(_x), uint32_t(_y), uint32_t(_width), uint32_t(_height), floatBits(0.0f),
                                         floatBits(1.0f)};
  if (words == viewport_) return;
  viewport_ = words;
  const viewport_c vp{uint32_t(_x), uint32_t(_y), uint32_t(_width), uint32_t(_height), 0.0f, 1.0f};
  device_->SetViewport(&vp);
}

// --- Transforms.

void d3d_setup_c::setView(const mat4x3_c& _view) {
  if (!device_) return;
  // Transforms are not cached: each call goes to the device, and there is nothing to forget for
  // them.
  const matrix_c m = toMatrix(_view);
  device_->SetTransform(TS_VIEW, &m);
}

void d3d_setup_c::setProjection(const mat4x4_c& _projection) {
  if (!device_) return;
  const matrix_c m = toMatrix(_projection);
  device_->SetTransform(TS_PROJECTION, &m);
}

void d3d_setup_c::setWorld(int _index, const mat4x3_c& _world) {
  // Direct3D 9 has 256 world matrices for indexed vertex blending; index 0 is the ordinary world
  // matrix.
  if (!device_ || _index < 0 || _index > 255) return;
  const matrix_c m = toMatrix(_world);
  device_->SetTransform(worldMatrix(uint32_t(_index)), &m);
}

// --- Clip planes.

void d3d_setup_c::setClipPlane(int _index, const vec4_c& _plane) {
  if (!device_ || _index < 0 || _index > 5) return;
  const std::array<float, 4> p = {_plane.x, _plane.y, _plane.z, _plane.w};
  if (sameWords(p, clipPlanes_[size_t(_index)])) return;
  clipPlanes_[size_t(_index)] = p;
  device_->SetClipPlane(uint32_t(_index), p.data());
}

// With a matrix the planes are carried into the space it leads to. Points are multiplied as rows,
// so a plane needs the inverse transpose to keep the same points on its positive side. Counts
// beyond 6 are cut to 6.
void d3d_setup_c::setClipPlanes(const vec4_c* _planes, int _count, const mat4x4_c* _matrix) {
  const int count = std::max(0, std::min(_count, 6));
  // One bit per plane: three planes give 7, and none gives 0, which turns clipping by planes off.
  // With null _planes the bits are still set and the planes sent earlier apply.
  setState(RS_CLIPPLANEENABLE, (1u << count) - 1u);
  mat4x4_c inverse;
  if (_matrix) inverse.setInverse(*_matrix);
  for (int i = 0; i < count && _planes; ++i) {
    vec4_c p = _planes[i];
    if (_matrix) {
      // p × transpose(inverse): component j is p · row j of the inverse.
      const mat4x4_c& m = inverse;
      p = vec4_c(p.x * m.a + p.y * m.b + p.z * m.c + p.w * m.d, p.x * m.e + p.y * m.f + p.z * m.g + p.w * m.h,
                 p.x * m.i + p.y * m.j + p.z * m.k + p.w * m.l, p.x * m.x + p.y * m.y + p.z * m.z + p.w * m.w);
    }
    setClipPlane(i, p);
  }
}

// --- Lights and material.

void d3d_setup_c::setLightRecord(int _index, const d3d9::light_c& _record) {
  // Callers build the record from zeroed memory, so fields a light type does not use compare equal
  // and cause no extra call.
  if (!device_ || _index < 0 || _index > 7 || sameWords(_record, lights_[size_t(_index)])) return;
  lights_[size_t(_index)] = _record;
  device_->SetLight(uint32_t(_index), &_record);
}

// Null switches the light off but keeps its cached record, so setting the same light again later
// only needs the enable call.
void d3d_setup_c::setLight(int _index, ::light_c* _light) {
  if (!device_ || _index < 0 || _index > 7) return;
  const int enabled = _light ? 1 : 0;
  if (lightEnabled_[size_t(_index)] != enabled) {
    lightEnabled_[size_t(_index)] = enabled;
    device_->LightEnable(uint32_t(_index), enabled != 0);
  }
  if (!_light) return;
  d3d9::light_c r{};
  const uint32_t flags = _light->getLightFlags();
  // Spot is tested before point, so a light with both flags is a spot light, and one with neither
  // is directional.
  r.Type = (flags & ::light_c::TYPE_SPOT) ? LIGHT_SPOT : (flags & ::light_c::TYPE_POINT) ? LIGHT_POINT : LIGHT_DIRECTIONAL;
  const color_c complete = _light->getCompleteColor();
  const color_c black(0.0f, 0.0f, 0.0f);
  r.Diffuse = colorValue((flags & ::light_c::DIFFUSE) ? complete : black, 0.0f);
  r.Specular = colorValue((flags & ::light_c::SPECULAR) ? complete : black, 0.0f);
  // Lights contribute no ambient of their own; ambient light comes from the render state that
  // setAmbient writes.
  r.Ambient = colorValue(black, 0.0f);
  const mat4x3_c& world = _light->getWorldTransformation();
  // The last row of the world matrix is the light's position and the row before it is the
  // direction it shines in.
  r.Position = vector_c{world.x, world.y, world.z};
  r.Direction = vector_c{world.i, world.j, world.k};
  r.Range = _light->getFalloffRange();
  bool falloff = false, squared = false;
  _light->getIntensityFalloff(falloff, squared);
  const float d = _light->getFalloffNominalDistance();
  r.Attenuation0 = 1.0f;
  // A nominal distance of 0 would give an infinite factor; such a light does not fall off.
  if (falloff && d > 0.0f) {
    // Direct3D divides the light by A0 + A1·d + A2·d². With a nominal distance of 10 the linear
    // factor is 0.1 and the squared one 0.01: both give full intensity at 10, and at 20 a half and
    // a quarter. A0 has to be 0 for that.
    r.Attenuation0 = 0.0f;
    if (squared)
      r.Attenuation2 = 1.0f / (d * d);
    else
      r.Attenuation1 = 1.0f / d;
  }
  if (r.Type == LIGHT_SPOT) {
    // A falloff of 1 fades the light evenly between the inner and the outer cone angle.
    r.Falloff = 1.0f;
    _light->getConeAngles(r.Theta, r.Phi);
  }
  setLightRecord(_index, r);
}

// Skips lights that are off already and leaves the records alone, so only the enable calls are
// made.
void d3d_setup_c::disableLights() {
  if (!device_) return;
  for (int i = 0; i < 8; ++i) {
    if (lightEnabled_[size_t(i)] == 0) continue;
    lightEnabled_[size_t(i)] = 0;
    device_->LightEnable(uint32_t(i), false);
  }
}

// Only the diffuse colour carries the alpha; the other colours are sent with 0.
void d3d_setup_c::setMaterial(const color_c& _emissive, const color_c& _ambient, const color_c& _diffuse,
                              const color_c& _specular, float _power, float _alpha) {
  if (!device_) return;
  material_c m{};
  m.Diffuse = colorValue(_diffuse, _alpha);
  m.Ambient = colorValue(_ambient, 0.0f);
  m.Emissive = colorValue(_emissive, 0.0f);
  // Without a visible colour or a positive power both specular fields stay 0. A power of 0 would
  // make the highlight term 1 at every angle, and materials that differ only in an unused power
  // now compare equal.
  const bool specular = std::fabs(_specular.r) >= COLOR_EPSILON || std::fabs(_specular.g) >= COLOR_EPSILON ||
                        std::fabs(_specular.b) >= COLOR_EPSILON;
  if (specular && _power > 0.0f) {
    m.Specular = colorValue(_specular, 0.0f);
    m.Power = _power;
  }
  if (sameWords(m, material_)) return;
  material_ = m;
  device_->SetMaterial(&m);
}

// --- Render states.

void d3d_setup_c::setCullMode(uint32_t _cull) { setState(RS_CULLMODE, _cull); }
void d3d_setup_c::setClipping(bool _on) { setState(RS_CLIPPING, _on); }
void d3d_setup_c::setFillMode(uint32_t _fill) { setState(RS_FILLMODE, _fill); }
void d3d_setup_c::setShading(bool _smooth) { setState(RS_SHADEMODE, _smooth ? SHADE_GOURAUD : SHADE_FLAT); }

// Depth is written only while it is tested. To write without rejecting anything, pass _test with a
// comparison that always succeeds. With the test off the comparison is left as it was.
void d3d_setup_c::setDepth(bool _test, bool _write, uint32_t _func) {
  setState(RS_ZENABLE, _test);
  setState(RS_ZWRITEENABLE, _test && _write);
  if (_test) setState(RS_ZFUNC, _func);
}

// When stencil is off only the switch is sent, and the back-face states only in two-sided mode;
// skipped states keep their old values on the device and in the cache alike. The stencil masks are
// not touched and stay as resetRenderStates set them.
void d3d_setup_c::setStencil(bool _enable, uint32_t _ref, uint32_t _func, uint32_t _pass, uint32_t _fail,
                             uint32_t _depthFail, bool _twoSided, uint32_t _backFunc, uint32_t _backPass,
                             uint32_t _backFail, uint32_t _backDepthFail) {
  setState(RS_STENCILENABLE, _enable);
  if (!_enable) return;
  setState(RS_STENCILREF, _ref);
  setState(RS_STENCILFUNC, _func);
  setState(RS_STENCILPASS, _pass);
  setState(RS_STENCILFAIL, _fail);
  setState(RS_STENCILZFAIL, _depthFail);
  setState(RS_TWOSIDEDSTENCILMODE, _twoSided);
  if (!_twoSided) return;
  setState(RS_CCW_STENCILFUNC, _backFunc);
  setState(RS_CCW_STENCILPASS, _backPass);
  setState(RS_CCW_STENCILFAIL, _backFail);
  setState(RS_CCW_STENCILZFAIL, _backDepthFail);
}

// The factors and the operation mean nothing while blending is off, so they are then neither sent
// nor changed in the cache.
void d3d_setup_c::setBlend(bool _enable, uint32_t _source, uint32_t _destination, uint32_t _operation) {
  setState(RS_ALPHABLENDENABLE, _enable);
  if (!_enable) return;
  setState(RS_SRCBLEND, _source);
  setState(RS_DESTBLEND, _destination);
  setState(RS_BLENDOP, _operation);
}

void d3d_setup_c::setAlphaTest(bool _enable, float _reference) {
  setState(RS_ALPHATESTENABLE, _enable);
  if (!_enable) return;
  // The device compares whole steps from 0 to 255: a reference of 0.5 becomes 127.5 and is cut to
  // 127, and pixels with that alpha or more pass. References outside 0 to 1 are clamped.
  const float scaled = std::max(0.0f, std::min(255.0f, _reference * 255.0f));
  setState(RS_ALPHAREF, uint32_t(scaled));
  setState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
}

void d3d_setup_c::setSpecular(bool _on) { setState(RS_SPECULARENABLE, _on); }
void d3d_setup_c::setLighting(bool _on) { setState(RS_LIGHTING, _on); }
void d3d_setup_c::setColorVertex(bool _on) { setState(RS_COLORVERTEX, _on); }
void d3d_setup_c::setNormalize(bool _on) { setState(RS_NORMALIZENORMALS, _on); }
void d3d_setup_c::setAmbient(const color_c& _color) { setState(RS_AMBIENT, packColor(_color)); }
void d3d_setup_c::setTextureFactor(const color_c& _color, float _alpha) { setState(RS_TEXTUREFACTOR, packColor(_color, _alpha)); }

// A null fog and mode 0 both switch fog off. With _black a pass fades to black over distance,
// which adds nothing where it is blended additively.
void d3d_setup_c::setFog(const fog_c* _fog, bool _black) {
  const bool enabled = _fog && _fog->mode != 0;
  setState(RS_FOGENABLE, enabled);
  if (enabled) setState(RS_FOGCOLOR, packColor(_black ? color_c(0.0f, 0.0f, 0.0f) : _fog->color));
  // Fog follows the true distance from the eye and not the depth, so it does not change when the
  // camera turns.
  setState(RS_RANGEFOGENABLE, 1);
  if (!enabled) {
    setState(RS_FOGVERTEXMODE, FOG_NONE);
    return;
  }
  // Mode 2 is exponential and 3 squared exponential; any other mode apart from 0 is linear. Only
  // the values the chosen mode uses are sent.
  if (_fog->mode == 2 || _fog->mode == 3) {
    setState(RS_FOGVERTEXMODE, _fog->mode == 2 ? FOG_EXP : FOG_EXP2);
    setStateFloat(RS_FOGDENSITY, std::max(0.0f, std::min(1.0f, _fog->density)));
  } else {
    setState(RS_FOGVERTEXMODE, FOG_LINEAR);
    // A negative start becomes 0 and the end is never before the start: 50 and 20 are sent as 50
    // and 50.
    const float start = std::max(_fog->start, 0.0f);
    setStateFloat(RS_FOGSTART, start);
    setStateFloat(RS_FOGEND, std::max(_fog->end, start));
  }
}

// One weight fewer than the matrices is named, as in buildVertexDeclaration: four matrices blend
// with three weights and the last weight is the rest to 1. One matrix is treated like two.
void d3d_setup_c::setVertexBlend(bool _on, int _matrices) {
  uint32_t blend = VBF_DISABLE;
  if (_on) blend = _matrices >= 4 ? VBF_3WEIGHTS : _matrices == 3 ? VBF_2WEIGHTS : VBF_1WEIGHTS;
  setState(RS_VERTEXBLEND, blend);
  setState(RS_INDEXEDVERTEXBLENDENABLE, _on);
}

// --- Textures and samplers.

void d3d_setup_c::setTexture(int _stage, const std::shared_ptr<base_texture_c>& _texture) {
  if (!device_ || _stage < 0 || _stage > 7) return;
  // Null is a texture state of its own, so a separate flag tells an empty stage from an unknown
  // one.
  if (texturesKnown_[size_t(_stage)] && textures_[size_t(_stage)] == _texture) return;
  textures_[size_t(_stage)] = _texture;
  texturesKnown_[size_t(_stage)] = true;
  device_->SetTexture(uint32_t(_stage), _texture);
}

// Sends only the arguments the operation reads: the third one just for multiply-add and
// interpolation, and a select operation skips the argument it does not select. Skipped arguments
// keep their earlier values.
void d3d_setup_c::setOperation(int _stage, bool _alpha, const texture_op_c& _op) {
  setStageState(_stage, _alpha ? TSS_ALPHAOP : TSS_COLOROP, _op.op);
  if (isTexOpWithoutArguments(_op.op)) return;
  if (_op.op == TOP_MULTIPLYADD || _op.op == TOP_LERP) setStageState(_stage, _alpha ? TSS_ALPHAARG0 : TSS_COLORARG0, _op.arg0);
  if (_op.op != TOP_SELECTARG2) setStageState(_stage, _alpha ? TSS_ALPHAARG1 : TSS_COLORARG1, _op.arg1);
  if (_op.op != TOP_SELECTARG1) setStageState(_stage, _alpha ? TSS_ALPHAARG2 : TSS_COLORARG2, _op.arg2);
}

void d3d_setup_c::setTextureStage(int _stage, const texture_op_c& _color, const texture_op_c& _alpha,
                                  const std::shared_ptr<base_texture_c>& _texture, int _coordIndex,
                                  const mat4x4_c* _matrix, bool _threeCoordinates) {
  if (!device_ || _stage < 0 || _stage > 7) return;
  setTexture(_stage, _texture);
  // The matrix is sent without a comparison. With none given the old one stays on the device, but
  // the transform flags below switch it off unless three coordinates are asked for.
  if (_matrix) {
    const matrix_c m = toMatrix(*_matrix);
    device_->SetTransform(TS_TEXTURE0 + uint32_t(_stage), &m);
  }
  setOperation(_stage, false, _color);
  setOperation(_stage, true, _alpha);
  // A negative index means the texture set with the stage's own number.
  setStageState(_stage, TSS_TEXCOORDINDEX, uint32_t(_coordIndex < 0 ? _stage : _coordIndex));
  // Three coordinates win over the matrix: with both given the stage passes on three, with the
  // matrix alone two.
  setStageState(_stage, TSS_TEXTURETRANSFORMFLAGS, _threeCoordinates ? TTFF_COUNT3 : _matrix ? TTFF_COUNT2 : TTFF_DISABLE);
}

void d3d_setup_c::setSamplerFilter(int _sampler, bool _mipmaps, bool _linear, bool _wrap) {
  const uint32_t filter = _linear ? TEXF_LINEAR : TEXF_POINT;
  setSampler(_sampler, SAMP_MAGFILTER, filter);
  setSampler(_sampler, SAMP_MINFILTER, filter);
  // The filter between mip levels follows the one within them, so linear with mipmaps is
  // trilinear. Without mipmaps only the largest level is sampled.
  setSampler(_sampler, SAMP_MIPFILTER, _mipmaps ? filter : TEXF_NONE);
  const uint32_t address = _wrap ? TADDRESS_WRAP : TADDRESS_CLAMP;
  setSampler(_sampler, SAMP_ADDRESSU, address);
  setSampler(_sampler, SAMP_ADDRESSV, address);
  setSampler(_sampler, SAMP_ADDRESSW, address);
}

// --- Streams, formats and shaders.

void d3d_setup_c::setStreams(const std::shared_ptr<index_buffer_c>& _indices, const std::shared_ptr<vertex_buffer_c>& _stream0,
                             uint32_t _stride0, const std::shared_ptr<vertex_buffer_c>& _stream1, uint32_t _stride1) {
  if (!device_) return;
  // The stride is compared too, because the same buffer may be read with another vertex size.
  // While streamsKnown_ is false both streams and the indices are sent.
  if (!streamsKnown_ || stream0_ != _stream0 || stride0_ != _stride0) {
    device_->SetStreamSource(0, _stream0, 0, _stride0);
  }
  if (!streamsKnown_ || stream1_ != _stream1 || stride1_ != _stride1) {
    device_->SetStreamSource(1, _stream1, 0, _stride1);
  }
  if (!streamsKnown_ || indices_ != _indices) device_->SetIndices(_indices);
  // Stored after all comparisons. The cache shares ownership, so buffers last bound stay alive
  // until others are set or the streams are forgotten.
  stream0_ = _stream0;
  stride0_ = _stride0;
  stream1_ = _stream1;
  stride1_ = _stride1;
  indices_ = _indices;
  streamsKnown_ = true;
}

// For a count of 10, stream 0 is repeated ten times and stream 1 advances by one entry per
// instance. A count of 0 puts both frequencies back to 1, which is ordinary drawing.
void d3d_setup_c::setInstancing(uint32_t _count) {
  if (!device_) return;
  const uint32_t f0 = _count ? STREAMSOURCE_INDEXEDDATA + _count : 1;
  const uint32_t f1 = _count ? STREAMSOURCE_INSTANCEDATA + 1 : 1;
  if (frequency0_ != f0) device_->SetStreamSourceFreq(0, f0);
  if (frequency1_ != f1) device_->SetStreamSourceFreq(1, f1);
  frequency0_ = f0;
  frequency1_ = f1;
}

void d3d_setup_c::setSoftwareProcessing(bool _software) {
  if (!device_ || software_ == _software) return;
  software_ = _software;
  // Only a device made for mixed processing can switch; on others the flag is just remembered.
  if (modeCopy_ == MODE_MIXED) device_->SetSoftwareVertexProcessing(_software);
}

// A format with position uses a declaration, one without position the code for screen-space
// vertices, and a null format leaves the current one alone and changes only the shader and the
// processing. Pair 0 means no vertex shader.
void d3d_setup_c::setVertexFormat(int _pair, const vertex_format_c* _main, const vertex_format_c* _second, bool _software) {
  if (!device_ || _pair < 0 || _pair >= VERTEX_SHADER_PAIRS) return;
  setSoftwareProcessing(_software);
  if (_main && _main->position) {
    // The second format's code fills the upper 16 bits and the main one the lower: codes 3 and 5
    // give 196613. Both codes have to fit in 16 bits for the keys to stay distinct.
    const uint32_t key = uint32_t(_second ? _second->getCode() : 0) * 65536u + uint32_t(_main->getCode());
    auto it = declarations_.find(key);
    if (it == declarations_.end()) {
      const std::vector<vertex_element_c> elements = buildVertexDeclaration(*_main, _second);
      std::shared_ptr<vertex_declaration_c> declaration;
      // A failed creation is stored as null, so it is not tried again with every draw; the format
      // in force then stays.
      if (device_->CreateVertexDeclaration(elements.data(), &declaration) != OK) declaration.reset();
      it = declarations_.emplace(key, declaration).first;
    }
    if (it->second && it->second != declaration_) {
      declaration_ = it->second;
      // A declaration replaces the device's FVF code.
      fvf_ = 0;
      device_->SetVertexDeclaration(declaration_);
    }
  } else if (_main) {
    const uint32_t fvf = preTransformedFVF(*_main);
    if (fvf != fvf_) {
      fvf_ = fvf;
      // An FVF code replaces the device's declaration.
      declaration_.reset();
      device_->SetFVF(fvf);
    }
  }
  std::shared_ptr<vertex_shader_c> shader;
  if (_pair > 0) {
    const auto& pair = vertexShaders_[size_t(_pair)];
    // The second shader of a pair is preferred where it was created and version 2.0 runs with the
    // processing chosen for this draw; otherwise the first one serves.
    shader = pair[1] && supportsVertexShader(2, 0, _software) ? pair[1] : pair[0];
  }
  if (!vertexShaderKnown_ || shader != vertexShader_) {
    vertexShader_ = shader;
    vertexShaderKnown_ = true;
    device_->SetVertexShader(shader);
  }
}

// Removes the shader alone, while setVertexFormat with pair 0 also sets the processing and may
// change the format.
void d3d_setup_c::setNoVertexShader() {
  if (!device_ || (vertexShaderKnown_ && !vertexShader_)) return;
  vertexShader_.reset();
  vertexShaderKnown_ = true;
  device_->SetVertexShader(nullptr);
}

void d3d_setup_c::setPixelShader(int _index) {
  if (!device_ || _index < 0 || _index >= PIXEL_SHADERS) return;
  // Index 0 and shaders the device does not support both have an empty entry here, so either one
  // selects the fixed pixel pipeline.
  const std::shared_ptr<pixel_shader_c>& shader = pixelShaders_[size_t(_index)];
  if (pixelShaderKnown_ && shader == pixelShader_) return;
  pixelShader_ = shader;
  pixelShaderKnown_ = true;
  device_->SetPixelShader(shader);
}

// Shader 1 or 2 gets a variant for the set of unweighted maps, made on first use and kept. Any
// other index, an empty set or an unsupported shader goes the ordinary way.
void d3d_setup_c::setTerrainPixelShader(int _index, int _unweightedMaps) {
  const int maps = _unweightedMaps & (TERRAIN_MAP_X | TERRAIN_MAP_Y | TERRAIN_MAP_Z);
  if (!device_ || (_index != 1 && _index != 2) || maps == 0 || !hasPixelShader(_index)) {
    setPixelShader(_index);
    return;
  }
  // Each base shader has a block of eight keys, so index 2 with a map set of 5 is entry 21. This
  // needs the three map bits to lie below 8. The reference lets the creation below write straight
  // into the table.
  std::shared_ptr<pixel_shader_c>& shader = terrainShaders_[_index * 8 + maps];
  if (!shader) {
    const std::string source = terrainPixelShader(_index == 2, maps);
    if (device_->CreatePixelShader(source.c_str(), &shader) != OK || !shader) {
      // The plain shader takes the place of a variant that cannot be made, so the creation is not
      // repeated with every draw.
      shader = pixelShaders_[size_t(_index)];
    }
  }
  if (pixelShaderKnown_ && shader == pixelShader_) return;
  pixelShader_ = shader;
  pixelShaderKnown_ = true;
  device_->SetPixelShader(shader);
}

// Looks the register up by name in the pair's table. A name the shader lacks is ignored, so
// callers may set constants without knowing which shader uses them. _values must hold four floats
// for each register.
void d3d_setup_c::writeConstant(int _pair, const char* _name, const float* _values, int _registers) {
  if (!device_ || _pair <= 0 || _pair >= VERTEX_SHADER_PAIRS) return;
  const shader_constant_c* constant = findConstant(precompiledPair(_pair).constants, _name);
  if (!constant || constant->reg < 0) return;
  // Never writes past the constant's own registers: a matrix of four for a constant that has three
  // sends the first three.
  const int count = std::min(_registers, constant->count);
  if (count <= 0) return;
  device_->SetVertexShaderConstantF(uint32_t(constant->reg), _values, uint32_t(count));
}

void d3d_setup_c::setVertexShaderConstant(int _pair, const char* _name, float _f) {
  const float v[4] = {_f, 0.0f, 0.0f, 0.0f};
  writeConstant(_pair, _name, v, 1);
}

void d3d_setup_c::setVertexShaderConstant(int _pair, const char* _name, const vec3_c& _v, float _w) {
  const float v[4] = {_v.x, _v.y, _v.z, _w};
  writeConstant(_pair, _name, v, 1);
}

void d3d_setup_c::setVertexShaderConstant(int _pair, const char* _name, const vec2_c& _v) {
  // A register always takes four floats, so two coordinates are completed with 0 and 1, like a
  // point.
  const float v[4] = {_v.x, _v.y, 0.0f, 1.0f};
  writeConstant(_pair, _name, v, 1);
}

void d3d_setup_c::setVertexShaderConstant(int _pair, const char* _name, const vec3_c& _v) {
  setVertexShaderConstant(_pair, _name, _v, 1.0f);
}

void d3d_setup_c::setVertexShaderConstant(int _pair, const char* _name, const vec4_c& _v) {
  const float v[4] = {_v.x, _v.y, _v.z, _v.w};
  writeConstant(_pair, _name, v, 1);
}

// Transposed, so that each register holds one column and a shader gets each result component as
// one dot product. The translation lands in the fourth component of the first three registers, and
// a constant of three registers loses only the last column, which is 0, 0, 0, 1 for an affine
// matrix.
void d3d_setup_c::setVertexShaderConstant(int _pair, const char* _name, const mat4x4_c& _m) {
  const matrix_c m = toMatrix(_m);
  float t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[r * 4 + c] = m.m[c][r];
  writeConstant(_pair, _name, t, 4);
}

// The sampler's number is the position of its name in the shader's list. An unknown name, or a
// shader that was not created, changes nothing.
void d3d_setup_c::setPixelSampler(int _pixelShader, const char* _name, bool _mipmaps, bool _linear, bool _wrap) {
  if (!hasPixelShader(_pixelShader) || !_name) return;
  const std::vector<std::string>& names = precompiledPixel(_pixelShader).samplers;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == _name) {
      setSamplerFilter(int(i), _mipmaps, _linear, _wrap);
      return;
    }
  }
}

// --- Forgetting.

void d3d_setup_c::forgetRenderState(render_state_e _state) {
  // After this the next setState goes through even with the old value.
  if (_state < RS_COUNT) renderStates_[_state] = UNKNOWN_STATE;
}

void d3d_setup_c::forgetRenderStates() { renderStates_.fill(UNKNOWN_STATE); }

void d3d_setup_c::forgetSamplerState(int _sampler, sampler_state_e _state) {
  if (_sampler >= 0 && _sampler < 16 && _state < SAMP_COUNT) samplers_[size_t(_sampler)][_state] = UNKNOWN_STATE;
}

void d3d_setup_c::forgetTextureStageState(int _stage, texture_stage_state_e _state) {
  if (_stage >= 0 && _stage < 8 && _state < TSS_COUNT) stageStates_[size_t(_stage)][_state] = UNKNOWN_STATE;
}

void d3d_setup_c::forgetTexture(int _stage) {
  if (_stage < 0 || _stage > 7) return;
  // Dropped too, so that the cache does not keep a texture alive that the device may no longer hold.
  textures_[size_t(_stage)].reset();
  texturesKnown_[size_t(_stage)] = false;
}

void d3d_setup_c::forgetShaders() {
  vertexShader_.reset();
  pixelShader_.reset();
  // The flags matter because null is a valid setting: without them setPixelShader(0) would seem
  // done already while another shader is still bound.
  vertexShaderKnown_ = pixelShaderKnown_ = false;
}

void d3d_setup_c::forgetVertexFormat() {
  // No declaration and FVF code 0 are never sent by setVertexFormat, so the next one always is.
  declaration_.reset();
  fvf_ = 0;
}

void d3d_setup_c::forgetStreams() {
  stream0_.reset();
  stream1_.reset();
  indices_.reset();
  stride0_ = stride1_ = UNKNOWN_STATE;
  streamsKnown_ = false;
}

void d3d_setup_c::forgetTargets() {
  // The surfaces last set are still reported by getCurrentTarget and getCurrentDepthSurface.
  targetKnown_ = depthKnown_ = false;
  viewport_.fill(UNKNOWN_STATE);
}

// --- Defaults.

void d3d_setup_c::resetDefaults(const std::shared_ptr<surface_c>& _color, const std::shared_ptr<surface_c>& _depth,
                                int _width, int _height) {
  // Targets before the viewport, since setting a target resets it.
  setRenderTargets(_color, _depth);
  setViewport(0, 0, _width, _height);
  for (int i = 0; i < 6; ++i) setClipPlane(i, vec4_c(0.0f, 0.0f, 0.0f, 0.0f));
  resetMaterial();
  resetLights();
  resetRenderStates();
  resetSamplers();
  resetTextures();
  resetTextureStages();
  setStreams(nullptr, nullptr, 0, nullptr, 0);
  setInstancing(0);
  setSoftwareProcessing(modeCopy_ == MODE_SOFTWARE);
  setVertexFormat(0, nullptr, nullptr, modeCopy_ == MODE_SOFTWARE);
  setPixelShader(0);
}

void d3d_setup_c::resetMaterial() {
  const color_c black(0.0f, 0.0f, 0.0f);
  setMaterial(black, black, black, black, 0.0f, 0.0f);
}

void d3d_setup_c::resetLights() {
  d3d9::light_c cleared{};
  cleared.Type = LIGHT_POINT;
  // The bit pattern is the float just below 2 to the 64th, whose square still fits in a float.
  cleared.Range = bitsFloat(0x5F7FFFFFu);
  cleared.Attenuation0 = 1.0f;
  for (int i = 0; i < 8; ++i) setLightRecord(i, cleared);
  disableLights();
}

void d3d_setup_c::resetRenderStates() {
  const struct {
    render_state_e state;
    uint32_t value;
  } defaults[] = {
      {RS_CULLMODE, CULL_CCW},         {RS_FOGENABLE, 0},
      {RS_FOGCOLOR, 0},                {RS_CLIPPING, 1},
      {RS_CLIPPLANEENABLE, 0},         {RS_SPECULARENABLE, 0},
      {RS_FOGSTART, floatBits(0.0f)},  {RS_FOGEND, floatBits(1.0f)},
      {RS_FOGDENSITY, floatBits(1.0f)}, {RS_RANGEFOGENABLE, 0},
      {RS_LIGHTING, 1},                {RS_AMBIENT, 0},
      {RS_FOGVERTEXMODE, FOG_NONE},    {RS_COLORVERTEX, 1},
      {RS_NORMALIZENORMALS, 0},        {RS_VERTEXBLEND, VBF_DISABLE},
      {RS_INDEXEDVERTEXBLENDENABLE, 0}, {RS_ZENABLE, 1},
      {RS_FILLMODE, FILL_SOLID},       {RS_SHADEMODE, SHADE_GOURAUD},
      {RS_ZWRITEENABLE, 1},            {RS_ALPHATESTENABLE, 0},
      {RS_SRCBLEND, BLEND_ONE},        {RS_DESTBLEND, BLEND_ZERO},
      {RS_ZFUNC, CMP_LESSEQUAL},       {RS_ALPHAREF, 0},
      {RS_ALPHAFUNC, CMP_ALWAYS},      {RS_ALPHABLENDENABLE, 0},
      {RS_STENCILENABLE, 0},           {RS_STENCILFAIL, STENCILOP_KEEP},
      {RS_STENCILZFAIL, STENCILOP_KEEP}, {RS_STENCILPASS, STENCILOP_KEEP},
      {RS_STENCILFUNC, CMP_ALWAYS},    {RS_STENCILREF, 0},
      {RS_STENCILMASK, 0xFFFFFFFFu},   {RS_STENCILWRITEMASK, 0xFFFFFFFFu},
      {RS_COLORWRITEENABLE, 0xF},      {RS_BLENDOP, BLENDOP_ADD},
      {RS_TWOSIDEDSTENCILMODE, 0},     {RS_CCW_STENCILFAIL, STENCILOP_KEEP},
      {RS_CCW_STENCILZFAIL, STENCILOP_KEEP}, {RS_CCW_STENCILPASS, STENCILOP_KEEP},
      {RS_CCW_STENCILFUNC, CMP_ALWAYS}, {RS_TEXTUREFACTOR, 0xFFFFFFFFu},
  };
  // Goes through setState, so a repeated reset sends only the states that differ from the cache.
  for (const auto& d : defaults) setState(d.state, d.value);
}

void d3d_setup_c::resetSamplers() {
  // Point filtering without mipmaps, wrapped, for the first eight samplers; the other eight keep
  // what they had.
  for (int s = 0; s < 8; ++s) setSamplerFilter(s, false, false, true);
}

void d3d_setup_c::resetTextures() {
  for (int s = 0; s < 8; ++s) setTexture(s, nullptr);
}

void d3d_setup_c::resetTextureStages() {
  for (int s = 0; s < 8; ++s) {
    // The states are set one by one because setOperation sends no arguments for a disabled stage.
    // Every stage ends up reading its own texture set.
    setStageState(s, TSS_COLOROP, TOP_DISABLE);
    setStageState(s, TSS_COLORARG1, TA_TEXTURE);
    setStageState(s, TSS_COLORARG2, TA_CURRENT);
    setStageState(s, TSS_ALPHAOP, TOP_DISABLE);
    setStageState(s, TSS_ALPHAARG1, TA_TEXTURE);
    setStageState(s, TSS_ALPHAARG2, TA_CURRENT);
    setStageState(s, TSS_TEXCOORDINDEX, uint32_t(s));
    setStageState(s, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
    setStageState(s, TSS_COLORARG0, TA_CURRENT);
    setStageState(s, TSS_ALPHAARG0, TA_CURRENT);
  }
}
