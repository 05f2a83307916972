// The engine's effect over the effect layer: load, self-made textures, per-draw binding, passes
// by layer, loss and reset.
#include "render/d3d9/effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/text/string.h"
#include "render/d3d9/d3d_setup.h"
#include "render/render_layers.h"

using namespace d3d9;
using namespace d3dx9;

namespace {

// Copies the raw floats without transposing, so both matrix types must share one element order.
matrix_c toDevice(const mat4x4_c& _m) {
  matrix_c r;
  std::memcpy(&r.m[0][0], _m.data(), sizeof r.m);
  return r;
}

// The product named by a matrix semantic id 1..23, with its modifier applied.
mat4x4_c semanticMatrix(int _id, const effect_bind_c& _v) {
  mat4x4_c m;
  // The quotient picks the product and the remainder the modifier: 0 none, 1 transpose, 2 inverse,
  // 3 inverse transpose. Id 14 gives 14 / 4 = 3 and 14 % 4 = 2, the inverse of world * view.
  switch (_id / 4) {
    case 0: m = _v.world; break;
    case 1: m = _v.view; break;
    case 2: m = _v.projection; break;
    case 3: m = _v.world * _v.view; break;
    case 4: m = _v.viewProjection; break;
    default: m = _v.world * _v.viewProjection; break;
  }
  int modifier = _id % 4;
  if (modifier >= 2) m.invert();
  if (modifier == 1 || modifier == 3) m.transpose();
  return m;
}

vec4_c four(float _f) { return vec4_c(_f, _f, _f, _f); }
vec4_c withW(const vec3_c& _v, float _w) { return vec4_c(_v.x, _v.y, _v.z, _w); }

}  // namespace

effect_bind_c::effect_bind_c() {
  for (mat4x4_c* m : {&world, &inverseWorld, &view, &viewInverse, &projection, &viewProjection}) m->setIdentity();
  // The comparisons become 0 or 1, giving (1,0,0,1), (0,1,0,1) and (0,0,1,1).
  for (int i = 0; i < 3; ++i) cameraAxes[i] = vec4_c(i == 0, i == 1, i == 2, 1);
}

d3d_effect_c::d3d_effect_c(std::shared_ptr<d3d_effect_host_c> _host, const shader_source_c& _source)
    : host(std::move(_host)), source(_source) {
  // The host receives a bare pointer, so the destructor has to withdraw it before this object is
  // gone.
  if (host) host->addEffect(this);
}

d3d_effect_c::~d3d_effect_c() {
  release();
  if (host) host->removeEffect(this);
}

renderer_c* d3d_effect_c::getRenderer() const { return host ? host->getEffectRenderer() : nullptr; }

// The pointer belongs to techniqueDesc and is valid only until the next release() or load().
const char* d3d_effect_c::getTechniqueName() const { return effect ? techniqueDesc.Name.c_str() : nullptr; }

bool d3d_effect_c::hasLayer(int _layer) const {
  return std::find(passLayers.begin(), passLayers.end(), _layer) != passLayers.end();
}

// Returns to the unloaded state. Parameter and technique handles come from the effect, so they
// must go together with it. The device pointer and the source stay.
void d3d_effect_c::release() {
  resources.clear();
  textures.clear();
  parameters.clear();
  passTargets.clear();
  passLayers.clear();
  effect.reset();
  technique = noHandle;
  techniqueDesc = technique_desc_c{};
  effectDesc = effect_desc_c{};
}

// Any failure before the parameter loop releases everything and returns false; after that, a
// parameter or annotation that cannot be read is just skipped. A true result can still come with
// text in _errors, because problems with self-made textures are reported without failing the load.
bool d3d_effect_c::load(device_c* _device, const shader_source_c& _source, bool _softwareVertexProcessing, bool _forceSoftwareVertexShaders,
                        bool _forceSoftwarePixelShaders, std::string& _errors) {
  release();
  _errors.clear();
  device = _device;
  source = _source;
  softwareVertexProcessing = _softwareVertexProcessing;
  if (!_source.hasData() || !device) return false;
  const std::string& text = *_source.getText();
  uint32_t flags = (_forceSoftwareVertexShaders ? uint32_t(FX_FORCE_SOFTWARE_VS) : 0u) | (_forceSoftwarePixelShaders ? uint32_t(FX_FORCE_SOFTWARE_PS) : 0u);
  if (D3DXCreateEffect(device, text.data(), text.size(), flags, &effect, &_errors) != OK || !effect) {
    release();
    return false;
  }
  // From here on the effect reports device state it changes to renderStateChanged and its
  // siblings, which keep the renderer's state cache in step.
  effect->SetStateObserver(this);
  // Each call uses the result of the one before: the first technique this device can run is found,
  // described and made current.
  if (effect->GetDesc(&effectDesc) != OK || effect->FindNextValidTechnique(noHandle, &technique) != OK ||
      effect->GetTechniqueDesc(technique, &techniqueDesc) != OK || effect->SetTechnique(technique) != OK) {
    release();
    return false;
  }
  for (uint32_t i = 0; i < effectDesc.Parameters; ++i) {
    handle_t handle = effect->GetParameter(noHandle, i);
    parameter_desc_c desc;
    if (effect->GetParameterDesc(handle, &desc) != OK) continue;
    // One parameter can match several semantics and then gets one entry for each; without a match
    // it gets none and bindParameters reaches it only by name.
    for (const semantic_match_c& m : matchSemantic(desc.Semantic, desc.Class, desc.Type)) {
      parameters.push_back(effect_parameter_c{handle, int32_t(desc.Elements), m.id, m.kind});
    }
    parameter_kind_e kind;
    if (parameterKindOf(desc.Class, desc.Type, &kind) && kind == PARAMETER_TEXTURE) readTextureAnnotations(handle, desc, _errors);
  }
  // Passes start with no target of their own (−1) and in the opaque layer. This has to follow the
  // parameter loop, since the target names below are looked up among the resources it created.
  passTargets.assign(techniqueDesc.Passes, -1);
  passLayers.assign(techniqueDesc.Passes, RENDER_LAYER_OPAQUE);
  for (uint32_t p = 0; p < techniqueDesc.Passes; ++p) {
    handle_t pass = effect->GetPass(technique, p);
    for (uint32_t a = 0;; ++a) {
      handle_t annotation = effect->GetAnnotation(pass, a);
      if (annotation == noHandle) break;
      parameter_desc_c desc;
      std::string value;
      if (effect->GetParameterDesc(annotation, &desc) != OK || effect->GetString(annotation, &value) != OK) continue;
      if (equalsNoCase(desc.Name, "rendercolortarget")) {
        passTargets[p] = -1;
        // Resource names are compared case-sensitively, unlike annotation names. An unknown name
        // leaves −1, and the last of several equal names wins.
        for (size_t r = 0; r < resources.size(); ++r) {
          if (resources[r].name == value) passTargets[p] = int(r);
        }
      } else if (equalsNoCase(desc.Name, "layer")) {
        passLayers[p] = effectLayerFromName(value);
      }
    }
  }
  return true;
}

// Reads all annotations before acting, so their order in the effect text does not decide between
// the two outcomes. A resource name loads a file texture and ends there; otherwise a format and a
// size describe a texture to be made here.
void d3d_effect_c::readTextureAnnotations(handle_t _parameter, const parameter_desc_c& _desc, std::string& _errors) {
  std::string resourceName, function, target = "tx_1_0", type, format;
  bool hasResourceName = false, hasFormat = false;
  int32_t width = 0, height = 0, depth = 0, mipLevels = 1;
  float ratioX = 0, ratioY = 0;
  for (uint32_t a = 0;; ++a) {
    handle_t annotation = effect->GetAnnotation(_parameter, a);
    if (annotation == noHandle) break;
    parameter_desc_c d;
    effect->GetParameterDesc(annotation, &d);
    std::string text;
    int32_t number = 0;
    float v[4] = {0, 0, 0, 0};
    // Whether the string read succeeds tells text from numbers. The value is fetched in all three
    // forms, and the name below decides which one is used.
    bool isText = effect->GetString(annotation, &text) == OK;
    effect->GetInt(annotation, &number);
    effect->GetVector(annotation, v);
    if (isText && (equalsNoCase(d.Name, "resourcename") || equalsNoCase(d.Name, "name"))) {
      resourceName = text;
      hasResourceName = true;
    } else if (isText && equalsNoCase(d.Name, "function")) {
      function = text;
    } else if (isText && (equalsNoCase(d.Name, "target") || equalsNoCase(d.Name, "targetps"))) {
      target = text;
    } else if (isText && (equalsNoCase(d.Name, "resourcetype") || equalsNoCase(d.Name, "type"))) {
      type = text;
    } else if (isText && equalsNoCase(d.Name, "format")) {
      format = text;
      hasFormat = true;
    } else if (!isText && equalsNoCase(d.Name, "width")) {
      width = number;
    } else if (!isText && equalsNoCase(d.Name, "height")) {
      height = number;
    } else if (!isText && equalsNoCase(d.Name, "depth")) {
      depth = number;
    } else if (!isText && equalsNoCase(d.Name, "miplevels")) {
      mipLevels = number;
    } else if (!isText && equalsNoCase(d.Name, "dimensions")) {
      width = int32_t(v[0]);
      height = int32_t(v[1]);
      depth = int32_t(v[2]);
    } else if (!isText && equalsNoCase(d.Name, "viewportratio")) {
      ratioX = v[0];
      ratioY = v[1];
    }
  }
  int32_t kind = (equalsNoCase(type, "volume") || equalsNoCase(type, "3d")) ? 1 : equalsNoCase(type, "cube") ? 2 : 0;
  // The declared parameter type overrides the annotation. Kind 0 is a 2D texture, 1 a volume and 2
  // a cube.
  if (_desc.Type == PT_TEXTURE3D) kind = 1;
  if (_desc.Type == PT_TEXTURECUBE) kind = 2;
  if (hasResourceName) {
    const std::string& name = source.getName();
    size_t cut = name.find_last_of("\\/");
    // The name is taken relative to the effect's own directory: source "fx/water.fx" with
    // "maps/wave.dds" gives "fx\maps\wave.dds". A source name without a directory leaves the
    // resource name alone.
    std::string file = (cut == std::string::npos ? std::string() : name.substr(0, cut) + "\\") + resourceName;
    std::replace(file.begin(), file.end(), '/', '\\');
    std::shared_ptr<void> keep;
    std::shared_ptr<base_texture_c> texture = host ? host->getEffectTexture(file, keep) : nullptr;
    // Whatever the host put into keep is held until release(). File textures do not enter
    // resources, so loss and reset here pass them by.
    textures.push_back(keep);
    if (texture) effect->SetTexture(_parameter, texture);
    return;
  }
  if (hasFormat && (width > 0 || ratioX > 0) && (height > 0 || ratioY > 0)) {
    effect_resource_c r;
    r.handle = _parameter;
    r.name = _desc.Name;
    r.function = function;
    r.target = target;
    r.type = kind;
    r.format = int32_t(formatFromName(format));
    r.ratioX = ratioX;
    r.ratioY = ratioY;
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.mipLevels = mipLevels;
    r.renderTarget = equalsNoCase(_desc.Semantic, "rendercolortarget");
    // Added before creation because createResource works by index. The entry stays even if
    // creation fails, which lets onResetDevice try a render target again.
    resources.push_back(r);
    std::string messages;
    createResource(resources.size() - 1, messages);
    if (!messages.empty()) _errors += (_errors.empty() ? "" : "\n") + messages;
  }
}

// Builds or rebuilds the texture of one resource, both during load and after a device reset. The
// old texture, its surfaces and the effect parameter are cleared first, so a failure leaves all of
// them empty. It needs a loaded effect.
bool d3d_effect_c::createResource(size_t _index, std::string& _messages) {
  effect_resource_c& r = resources[_index];
  r.texture.reset();
  for (auto& s : r.surfaces) s.reset();
  effect->SetTexture(r.handle, nullptr);
  // Worked out anew on each call, so the texture follows the viewport across a reset. Ratios 0.5
  // and 0.25 on a 1280 by 720 viewport give 640 by 180. Without a host the size becomes 0 and no
  // texture is made.
  if (r.ratioX != 0 && r.ratioY != 0) {
    int x = 0, y = 0, w = 0, h = 0;
    if (host) host->getEffectViewport(x, y, w, h);
    r.width = int32_t(std::lround(float(w) * r.ratioX));
    r.height = int32_t(std::lround(float(h) * r.ratioY));
  }
  std::unique_ptr<texture_shader_c> filler;
  // The fill function is compiled from the effect's own text. If that fails, the messages go to
  // the caller and the texture is still created, only without being filled.
  if (!r.function.empty()) {
    const std::string& text = *source.getText();
    std::shared_ptr<compiled_function_c> compiled;
    if (D3DXCompileShader(text.data(), text.size(), r.function.c_str(), r.target.empty() ? "tx_1_0" : r.target.c_str(), &compiled,
                          &_messages) == OK) {
      D3DXCreateTextureShader(device, compiled, &filler);
    }
  }
  uint32_t usage = r.renderTarget ? uint32_t(USAGE_RENDERTARGET) : 0u;
  // Direct3D 9 accepts render targets only in the default pool, whose contents do not survive a
  // reset; onLostDevice and onResetDevice therefore handle exactly these. Managed textures are
  // restored by the runtime.
  pool_e pool = r.renderTarget ? POOL_DEFAULT : POOL_MANAGED;
  format_e format = format_e(r.format);
  // Zero asks for the full mipmap chain, and negative values are treated the same way.
  uint32_t levels = uint32_t(std::max(r.mipLevels, 0));
  if (r.width > 0 && r.height > 0 && format != FMT_UNKNOWN) {
    if (r.type == 1) {
      std::shared_ptr<volume_texture_c> t;
      if (device->CreateVolumeTexture(uint32_t(r.width), uint32_t(r.height), uint32_t(std::max(r.depth, 1)), levels, usage, format, pool, &t) == OK) {
        if (filler) D3DXFillVolumeTextureTX(t.get(), filler.get());
        r.texture = t;
      }
    } else if (r.type == 2) {
      std::shared_ptr<cube_texture_c> t;
      // Cube faces are square, so only the width counts.
      if (device->CreateCubeTexture(uint32_t(r.width), levels, usage, format, pool, &t) == OK) {
        if (filler) D3DXFillCubeTextureTX(t.get(), filler.get());
        if (r.renderTarget) {
          for (uint32_t f = 0; f < 6; ++f) t->GetCubeMapSurface(cube_face_e(f), 0, &r.surfaces[f]);
        }
        r.texture = t;
      }
    } else {
      std::shared_ptr<texture_c> t;
      if (device->CreateTexture(uint32_t(r.width), uint32_t(r.height), levels, usage, format, pool, &t) == OK) {
        if (filler) D3DXFillTextureTX(t.get(), filler.get());
        if (r.renderTarget) t->GetSurfaceLevel(0, &r.surfaces[0]);
        r.texture = t;
      }
    }
  }
  // A texture exists only when its creation succeeded, and then the filler has drawn into it.
  if (filler && r.texture) forgetFillState();
  effect->SetTexture(r.handle, r.texture);
  return r.texture != nullptr;
}

// Loads the per-draw values into the effect, opens it and returns how many passes the layer has.
// The expected order is bindParameters, then beginPass and endPass for each pass, then end(). With
// an effect loaded, Begin is called even when the layer has no passes, so end() is due after a
// result of 0 too.
int d3d_effect_c::bindParameters(int _layer, const effect_bind_c& _v) {
  if (!effect) return 0;
  int diffuseTextures = 0;
  // Only the first parameter with each of these texture meanings is served; later ones keep their
  // value.
  bool reflectionDone = false, normalDone = false, environmentDone = false, targetDone = false;
  // A missing map leaves the parameter as it is, so a texture set from annotations during load
  // remains in use.
  auto setTexture = [&](handle_t _h, const std::shared_ptr<base_texture_c>& _t) {
    if (_t) effect->SetTexture(_h, _t);
  };
  for (const effect_parameter_c& p : parameters) {
    handle_t h = p.handle;
    // A scalar parameter gets the number itself, any other kind gets it in all four components.
    auto scalarOrFour = [&](float _f) {
      if (p.kind == PARAMETER_SCALAR) {
        effect->SetFloat(h, _f);
      } else {
        vec4_c v = four(_f);
        effect->SetVector(h, &v.x);
      }
    };
    auto vector = [&](const vec4_c& _v4) { effect->SetVector(h, &_v4.x); };
    switch (p.id) {
      case 0:
        // Element 0 is always the world matrix and palette[0] is not used. Elements past the
        // palette fall back to world: 4 elements with a palette of 3 give world, palette[1],
        // palette[2], world.
        if (p.elements >= 2) {
          std::vector<matrix_c> array(size_t(p.elements));
          array[0] = toDevice(_v.world);
          for (size_t i = 1; i < array.size(); ++i) array[i] = toDevice(_v.palette.size() > i ? _v.palette[i] : _v.world);
          effect->SetMatrixArray(h, array.data(), uint32_t(array.size()));
        } else {
          matrix_c m = toDevice(_v.world);
          effect->SetMatrix(h, &m);
        }
        break;
      case 24: vector(_v.cameraPosition); break;
      case 25:
      case 26:
      case 27: vector(_v.cameraAxes[p.id - 25]); break;
      case 28: vector(vec4_c(_v.viewportWidth, _v.viewportHeight, 0, 0)); break;
      case 29:
        // The last two components are the full horizontal and vertical view angles in radians,
        // from the projection size at the near plane. A width of 2 with a near distance of 1 gives
        // 2 * atan2(1, 1), about 1.571.
        vector(vec4_c(_v.nearPlane, _v.farPlane, 2.0f * std::atan2(_v.projectionWidth * 0.5f, _v.nearPlane),
                      2.0f * std::atan2(_v.projectionHeight * 0.5f, _v.nearPlane)));
        break;
      case 30:
        // Without a light the parameter keeps the value it had; the projector and most fog values
        // below behave the same way.
        if (_v.hasLight) vector(_v.lightPosition);
        break;
      case 31:
        if (_v.hasProjector) vector(_v.projectorDirection);
        break;
      case 34: vector(withW(_v.luminosity, 0)); break;
      case 35: vector(withW(_v.ambience, 0)); break;
      case 36:
        if (p.kind == PARAMETER_TEXTURE) {
          // The nth diffuse texture parameter takes colour map n, counting from 0 up to 3. The
          // counter also advances past a slot without a texture, so later parameters do not shift.
          int k = diffuseTextures++;
          if (k <= 3 && _v.colorMapHasTexture[k]) setTexture(h, _v.colorMaps[k]);
        } else {
          vector(withW(_v.diffusion, _v.opacity));
        }
        break;
      case 37: vector(withW(_v.specularity, _v.fade)); break;
      case 38: scalarOrFour(_v.shininess); break;
      case 39:
        if (p.kind == PARAMETER_TEXTURE) {
          if (!reflectionDone) setTexture(h, _v.reflectionMap);
          reflectionDone = true;
        } else if (p.kind == PARAMETER_SCALAR) {
          effect->SetFloat(h, _v.reflectivity);
        } else {
          vector(vec4_c(_v.reflectivity, _v.reflectivity, _v.reflectivity, _v.fade));
        }
        break;
      case 40:
        // An opacity parameter that is a texture is left alone, since only the number is available
        // here.
        if (p.kind != PARAMETER_TEXTURE) scalarOrFour(_v.opacity);
        break;
      case 42:
        if (p.kind == PARAMETER_TEXTURE && !normalDone) {
          setTexture(h, _v.normalMap);
          normalDone = true;
        }
        break;
      case 44: effect->SetFloat(h, _v.viewportWidth); break;
      case 45: effect->SetFloat(h, _v.viewportHeight); break;
      case 46: effect->SetFloat(h, 1.0f / _v.viewportWidth); break;
      case 47: effect->SetFloat(h, 1.0f / _v.viewportHeight); break;
      case 48: effect->SetFloat(h, _v.nearPlane); break;
      case 49: effect->SetFloat(h, _v.farPlane); break;
      case 50: effect->SetFloat(h, 2.0f * std::atan2(_v.projectionHeight * 0.5f, _v.nearPlane)); break;
      case 52: effect->SetFloat(h, std::max(_v.time, 0.0f)); break;
      case 58:
        if (p.kind == PARAMETER_SCALAR) effect->SetFloat(h, _v.bumpiness);
        break;
      case 60: effect->SetFloat(h, 1.0f); break;
      case 61: effect->SetFloat(h, 0.8f); break;
      case 62: effect->SetInt(h, _v.colorMapCount); break;
      case 63: effect->SetInt(h, _v.normalCount); break;
      case 64:
        if (!environmentDone) setTexture(h, _v.environmentMap);
        environmentDone = true;
        break;
      case 66:
        // The colour target is copied at most once per bind, and before Begin, so the passes see
        // the picture as it was ahead of this draw.
        if (!targetDone) {
          targetDone = true;
          copyTarget(h, _v);
        }
        break;
      case 68: {
        vec3_c d(_v.boxMax.x - _v.boxMin.x, _v.boxMax.y - _v.boxMin.y, _v.boxMax.z - _v.boxMin.z);
        // Half the diagonal of the box, the radius of the sphere around it: sides 2, 3 and 6 give
        // 0.5 * 7 = 3.5. Without a node it is 0.
        scalarOrFour(_v.hasNode ? 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) : 0.0f);
        break;
      }
      case 69:
        vector(_v.hasNode ? vec4_c((_v.boxMin.x + _v.boxMax.x) * 0.5f, (_v.boxMin.y + _v.boxMax.y) * 0.5f, (_v.boxMin.z + _v.boxMax.z) * 0.5f, 1)
                          : vec4_c(0, 0, 0, 0));
        break;
      case 70: vector(vec4_c(_v.boxMax.x - _v.boxMin.x, _v.boxMax.y - _v.boxMin.y, _v.boxMax.z - _v.boxMin.z, 1)); break;
      case 71: vector(withW(_v.boxMin, 1)); break;
      case 72: vector(withW(_v.boxMax, 1)); break;
      case 73:
        if (_v.hasFog) effect->SetFloat(h, std::max(_v.fogStart, 0.0f));
        break;
      case 74:
        if (_v.hasFog) effect->SetFloat(h, std::max(_v.fogStart, _v.fogEnd));
        // Keeps the end from falling before the start: start 10 with end 5 gives 10.
        break;
      case 75:
        if (_v.hasFog) effect->SetFloat(h, std::min(std::max(_v.fogDensity, 0.0f), 1.0f));
        break;
      // Written even without fog. The other fog values then stay stale, and mode 0 is how a shader
      // can tell that they do not apply.
      case 76: effect->SetInt(h, _v.hasFog ? _v.fogMode : 0); break;
      case 77:
        if (_v.hasFog) effect->SetVector(h, _v.fogFollowing);
        break;
      default:
        // The remaining matrix ids; any other id without a case of its own changes nothing.
        if (p.id >= 1 && p.id <= 23) {
          matrix_c m = toDevice(semanticMatrix(p.id, _v));
          effect->SetMatrix(h, &m);
        }
        break;
    }
  }
  // Named values come after the semantic ones and so win when both reach the same parameter. The
  // type tags are four characters long with a trailing space where needed, so "int" without it
  // matches nothing. Unknown tags and vectors or matrices with too few numbers are ignored.
  for (const effect_bind_c::named_c& n : _v.named) {
    handle_t h = effect->GetParameterByName(noHandle, n.name.c_str());
    if (h == noHandle) continue;
    uint32_t count = uint32_t(n.numbers.size());
    if (n.type == "bool") {
      effect->SetBool(h, !n.numbers.empty() && n.numbers[0] != 0);
    } else if (n.type == "int ") {
      effect->SetInt(h, n.numbers.empty() ? 0 : int32_t(n.numbers[0]));
    } else if (n.type == "flt ") {
      effect->SetFloat(h, n.numbers.empty() ? 0.0f : n.numbers[0]);
    } else if (n.type == "vec " && count >= 4) {
      effect->SetVector(h, n.numbers.data());
    } else if (n.type == "mat " && count >= 16) {
      matrix_c m;
      std::memcpy(&m.m[0][0], n.numbers.data(), sizeof m.m);
      effect->SetMatrix(h, &m);
    } else if (n.type == "map ") {
      // Unlike the maps bound by semantic, a null texture is passed on and clears the parameter.
      effect->SetTexture(h, n.texture);
    } else if (n.type == "int*") {
      std::vector<int32_t> ints(n.numbers.begin(), n.numbers.end());
      effect->SetIntArray(h, ints.data(), count);
    } else if (n.type == "flt*") {
      effect->SetFloatArray(h, n.numbers.data(), count);
    } else if (n.type == "vec*") {
      // Only whole vectors count: 10 numbers make 2 vectors and the last 2 are dropped. The
      // matrices below are cut the same way, 40 numbers making 2.
      effect->SetVectorArray(h, n.numbers.data(), count / 4);
    } else if (n.type == "mat*") {
      std::vector<matrix_c> m(count / 16);
      if (!m.empty()) std::memcpy(&m[0].m[0][0], n.numbers.data(), m.size() * sizeof(matrix_c));
      effect->SetMatrixArray(h, m.data(), uint32_t(m.size()));
    }
  }
  uint32_t passes = 0;
  // With this flag the effect does not save and restore the shaders, so its own remain set on the
  // device after end().
  effect->Begin(&passes, FX_DONOTSAVESHADERSTATE);
  // A negative layer stands for all passes, as it does in passIndex.
  if (_layer < 0) return int(passes);
  return int(std::count(passLayers.begin(), passLayers.end(), _layer));
}

// Copies the current colour target into the render-target texture bound to this parameter, so that
// a shader can read what has been drawn. Nothing happens without a matching resource, a surface or
// a colour target.
void d3d_effect_c::copyTarget(handle_t _parameter, const effect_bind_c& _v) {
  for (effect_resource_c& r : resources) {
    if (r.handle != _parameter || !r.renderTarget || !r.surfaces[0] || !_v.colorTarget) continue;
    int x = 0, y = 0, w = 0, h = 0;
    if (host) host->getEffectViewport(x, y, w, h);
    const uint32_t targetWidth = _v.colorTarget->getWidth(), targetHeight = _v.colorTarget->getHeight();
    rect_c viewport{x, y, x + w, y + h};
    // A null source rectangle means the whole surface, so one is passed only when the viewport
    // covers less. An 800 by 600 viewport on a 1280 by 720 target is partial, yet into an 800 by
    // 600 texture it is not scaled and needs no filter.
    bool partial = x != 0 || y != 0 || uint32_t(w) != targetWidth || uint32_t(h) != targetHeight;
    bool scaled = r.width != w || r.height != h;
    device->StretchRect(_v.colorTarget.get(), partial ? &viewport : nullptr, r.surfaces[0].get(), nullptr, scaled ? TEXF_LINEAR : TEXF_NONE);
    return;
  }
}

// Turns the nth pass of a layer into the technique's own pass index, or −1 when there are not that
// many. With layers A, B, A, asking for layer A and _n = 1 gives 2. _n counts down only on passes
// of the right layer because the layer is tested first.
int d3d_effect_c::passIndex(int _layer, int _n) const {
  if (_layer < 0) return _n < int(passLayers.size()) ? _n : -1;
  for (size_t i = 0; i < passLayers.size(); ++i) {
    if (passLayers[i] == _layer && _n-- == 0) return int(i);
  }
  return -1;
}

// On false no pass is open, so endPass belongs only after a true result.
bool d3d_effect_c::beginPass(int _layer, int _n) {
  int index = passIndex(_layer, _n);
  return effect && index >= 0 && effect->BeginPass(uint32_t(index)) == OK;
}

void d3d_effect_c::endPass() {
  if (effect) effect->EndPass();
}

void d3d_effect_c::end() {
  if (!effect) return;
  effect->End();
}

d3d_setup_c* d3d_effect_c::stateCache() const { return host ? host->getEffectStateCache() : nullptr; }

// This and the next three callbacks run when the effect has changed the device past the state
// cache. Dropping the entry keeps the cache from relying on a value that no longer holds.
void d3d_effect_c::renderStateChanged(render_state_e _state) {
  if (d3d_setup_c* cache = stateCache()) cache->forgetRenderState(_state);
}

void d3d_effect_c::samplerStateChanged(uint32_t _sampler, sampler_state_e _state) {
  // Sampler numbers from 16 up share the index 16, so 257 becomes 16; textureChanged gathers
  // stages from 8 up in the same manner.
  if (d3d_setup_c* cache = stateCache()) cache->forgetSamplerState(int(std::min<uint32_t>(_sampler, 16)), _state);
}

void d3d_effect_c::textureChanged(uint32_t _stage) {
  if (d3d_setup_c* cache = stateCache()) cache->forgetTexture(int(std::min<uint32_t>(_stage, 8)));
}

void d3d_effect_c::shadersChanged() {
  if (d3d_setup_c* cache = stateCache()) cache->forgetShaders();
}

// Filling a texture draws with the device directly instead of through a pass of this effect, so
// the observer callbacks cannot be relied on and whole groups of cached state are dropped.
void d3d_effect_c::forgetFillState() {
  d3d_setup_c* cache = stateCache();
  if (!cache) return;
  cache->forgetTargets();
  cache->forgetShaders();
  cache->forgetVertexFormat();
  cache->forgetStreams();
  cache->forgetRenderStates();
}

// Afterwards the effect itself still works, but there is no renderer, viewport or state cache to
// ask, and the destructor no longer unregisters.
void d3d_effect_c::detachRenderer() {
  host.reset();
}

// Null means that the pass names no target of its own, or that the target's surface does not exist
// at the moment, as between loss and reset. For a cube it is face 0.
std::shared_ptr<surface_c> d3d_effect_c::getPassTarget(int _pass) const {
  if (_pass < 0 || size_t(_pass) >= passTargets.size() || passTargets[size_t(_pass)] < 0) return nullptr;
  return resources[size_t(passTargets[size_t(_pass)])].surfaces[0];
}

// A Direct3D 9 reset fails while default-pool resources are still held, so render targets lose
// their texture, their surfaces and their place in the effect. Managed textures are kept.
void d3d_effect_c::onLostDevice() {
  for (effect_resource_c& r : resources) {
    if (!r.renderTarget) continue;
    r.texture.reset();
    for (auto& s : r.surfaces) s.reset();
    if (effect) effect->SetTexture(r.handle, nullptr);
  }
  if (effect) effect->OnLostDevice();
}

bool d3d_effect_c::onResetDevice() {
  // The effect is restored before the loop because createResource sets textures on it. The result
  // speaks for the effect alone: a render target that cannot be made again stays empty, and its
  // messages are dropped.
  bool ok = !effect || effect->OnResetDevice() == OK;
  for (size_t i = 0; i < resources.size(); ++i) {
    std::string messages;
    if (resources[i].renderTarget) createResource(i, messages);
  }
  return ok;
}
