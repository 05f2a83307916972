/*
 * Runs one draw through a compiled effect. effectOf finds the effect behind a shader node,
 * resetForEffect puts the cached state at its defaults, and fillEffectBind collects the draw's
 * numbers, textures and named values in an effect_bind_c. runEffectPasses binds that struct once,
 * then calls the caller's draw function inside each pass that begins; drawEffectQuad can serve
 * there as the geometry. Targets and viewport go through the renderer's d3d_setup_c, while the
 * quad's vertices go straight to the device.
 */
#include "render/d3d9/effect_drawing.h"

#include <boost/any.hpp>

#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/effect.h"
#include "render/d3d9/frame_targets.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"

namespace {

std::shared_ptr<d3d9::base_texture_c> textureOf(map_c* _map, float _time) {
  return _map ? screenTextureOf(_map->getTexture(_time)).texture : nullptr;
}

template <class T>
const T* valueOf(const shader_parameter_c& _p) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing. The held type
  // must be exactly T; nothing is converted.
  return boost::any_cast<T>(&_p.value);
}

void addFloats(std::vector<float>& _out, const float* _values, size_t _count) {
  _out.insert(_out.end(), _values, _values + _count);
}

// One named value in the form the effect sets it; false for a value of an unknown type.
bool convertNamed(const std::string& _name, const shader_parameter_c& _p, float _time, effect_bind_c::named_c& _out) {
  _out.name = _name;
  // The tag's four bytes, in memory order, are the type code itself, such as "flt ". The explicit
  // length keeps the trailing space and needs no terminator.
  _out.type.assign(reinterpret_cast<const char*>(&_p.tag), 4);
  // The tag alone decides the result: a known tag whose value holds another type still gives true,
  // with numbers empty or the texture null.
  switch (_p.tag) {
    case shader_tag::BOOL:
      if (const bool* b = valueOf<bool>(_p)) _out.numbers.push_back(*b ? 1.0f : 0.0f);
      return true;
    case shader_tag::INT:
      if (const int32_t* i = valueOf<int32_t>(_p)) _out.numbers.push_back(float(*i));
      return true;
    case shader_tag::FLOAT:
      if (const float* f = valueOf<float>(_p)) _out.numbers.push_back(*f);
      return true;
    case shader_tag::VECTOR:
      if (const vec4_c* v = valueOf<vec4_c>(_p)) addFloats(_out.numbers, &v->x, 4);
      return true;
    case shader_tag::MATRIX:
      // Reads 16 consecutive floats starting at a, so the matrix members must stay contiguous and
      // in row order.
      if (const mat4x4_c* m = valueOf<mat4x4_c>(_p)) addFloats(_out.numbers, &m->a, 16);
      return true;
    case shader_tag::MAP:
      if (map_c* const* map = valueOf<map_c*>(_p)) _out.texture = textureOf(*map, _time);
      return true;
    case shader_tag::INT_LIST:
      if (const auto* list = valueOf<std::vector<int32_t>>(_p))
        for (int32_t i : *list) _out.numbers.push_back(float(i));
      return true;
    case shader_tag::FLOAT_LIST:
      if (const auto* list = valueOf<std::vector<float>>(_p)) _out.numbers = *list;
      return true;
    case shader_tag::VECTOR_LIST:
      if (const auto* list = valueOf<std::vector<vec4_c>>(_p))
        for (const vec4_c& v : *list) addFloats(_out.numbers, &v.x, 4);
      return true;
    case shader_tag::MATRIX_LIST:
      if (const auto* list = valueOf<std::vector<mat4x4_c>>(_p))
        for (const mat4x4_c& m : *list) addFloats(_out.numbers, &m.a, 16);
      return true;
    default:
      return false;
  }
}

// A vertex of the effect quad: clip-space position and one texture-coordinate pair.
struct effect_vertex_s {
  float x, y, z, u, v;
};

}  // namespace

d3d_effect_c* effectOf(shader_c* _shader) {
  d3d_effect_c* effect = _shader ? dynamic_cast<d3d_effect_c*>(_shader->getEffect()) : nullptr;
  // An effect that failed to compile has no technique to run.
  return effect && effect->getEffect() ? effect : nullptr;
}

void resetForEffect(d3d_renderer_c& _renderer) {
  d3d_setup_c& setup = _renderer.getSetup();
  setup.resetMaterial();
  setup.resetRenderStates();
  setup.resetSamplers();
  setup.resetTextures();
  setup.resetTextureStages();
  bool stencil = false;
  setup.setDepthSurface(currentDepthSurface(_renderer, stencil));
}

void fillEffectBind(d3d_renderer_c& _renderer, const effect_draw_c& _draw, shader_c* _parameters,
                    effect_bind_c* _values) {
  // Must come before the map lookups, which use v.time to choose each map's texture.
  gatherEffectValues(_draw, _values);
  effect_bind_c& v = *_values;
  if (_draw.surface) {
    for (int slot = 0; slot < 4; ++slot) {
      v.colorMaps[slot] = textureOf(_draw.surface->getColorMap(slot), v.time);
      v.colorMapHasTexture[slot] = v.colorMaps[slot] != nullptr;
    }
    v.normalMap = textureOf(_draw.surface->getNormalMap(), v.time);
  }
  if (_draw.scene) {
    v.reflectionMap = textureOf(_draw.scene->getReflectionMap(), v.time);
    v.environmentMap = textureOf(_draw.scene->getEnvironmentMap(), v.time);
  }
  if (_parameters) {
    for (const auto& entry : _parameters->getParameters()) {
      // A fresh object for each entry, because convertNamed appends to numbers and would otherwise
      // mix in the previous entry's values.
      effect_bind_c::named_c named;
      if (convertNamed(entry.first, entry.second, v.time, named)) v.named.push_back(std::move(named));
    }
  }
  v.colorTarget = currentColorSurface(_renderer);
}

void runEffectPasses(d3d_renderer_c& _renderer, d3d_effect_c& _effect, int _layer, const effect_bind_c& _values,
                     const std::function<void(int, int)>& _draw) {
  d3d_setup_c& setup = _renderer.getSetup();
  const int passes = _effect.bindParameters(_layer, _values);
  // The technique's index of every pass of the layer, for its target.
  const std::vector<int32_t>& layers = _effect.getPassLayers();
  int n = 0;
  // index counts all passes of the technique, n only those of the layer. With layers {0, 2, 0} and
  // _layer 0, the passes drawn have index 0 and 2 but n 0 and 1; getPassTarget takes the first
  // number, beginPass the second. For a negative layer the two are equal.
  for (size_t index = 0; index < layers.size() && n < passes; ++index) {
    if (_layer >= 0 && layers[index] != _layer) continue;
    const std::shared_ptr<d3d9::surface_c> target = _effect.getPassTarget(int(index));
    int width = 0, height = 0;
    if (target) {
      setup.setRenderTarget(target);
      width = int(target->getWidth());
      height = int(target->getHeight());
    } else {
      const frame_targets_s current = currentTargets(_renderer);
      setup.setRenderTarget(current.color);
      // The viewport follows the target because Direct3D 9 resets the viewport to the whole
      // surface when render target 0 is set.
      setup.setViewport(current.x, current.y, current.width, current.height);
      width = current.width;
      height = current.height;
    }
    if (_effect.beginPass(_layer, n)) {
      _draw(width, height);
      _effect.endPass();
    }
    // Counted even when beginPass fails, so the passes after it keep their numbers.
    ++n;
  }
  // The state cache has forgotten the shaders the effect set; both go back to none on the device,
  // so that no later draw runs the effect's shaders.
  _effect.end();
  setup.setNoVertexShader();
  setup.setPixelShader(0);
}

void drawEffectQuad(d3d_renderer_c& _renderer, float _width, float _height, const vec2_c& _t0, const vec2_c& _t1) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative sizes,
  // before the divisions below.
  if (!(_width > 0.0f) || !(_height > 0.0f)) return;
  // Clip space is 2 units wide, so 1 / _width is half a pixel. A 100 x 50 target gives left -1.01,
  // right 0.99, top 1.02 and bottom -0.98: a shift left and up, which lines texels up with
  // Direct3D 9 pixel centres.
  const float left = -1.0f - 1.0f / _width, right = 1.0f - 1.0f / _width;
  const float top = 1.0f + 1.0f / _height, bottom = -1.0f + 1.0f / _height;
  const effect_vertex_s v[4] = {{left, top, 1.0f, _t0.x, _t0.y},
                                {right, top, 1.0f, _t1.x, _t0.y},
                                {left, bottom, 1.0f, _t0.x, _t1.y},
                                {right, bottom, 1.0f, _t1.x, _t1.y}};
  // The 2 counts triangles, not vertices. No vertex format is set here, so the caller must have
  // one in place that matches effect_vertex_s.
  _renderer.getDevice()->DrawPrimitiveUP(d3d9::PT_TRIANGLESTRIP, 2, v, sizeof(effect_vertex_s));
}
