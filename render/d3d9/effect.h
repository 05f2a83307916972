#pragma once
// The engine's effect: an effect file compiled on the device, its engine-bound parameters found
// by semantic, the textures its parameters load or make, the render layer and target of every
// pass, and the binding of one draw's values.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "platform/d3dx9/d3dx9.h"
#include "render/d3d9/effect_link.h"
#include "render/d3d9/effect_tables.h"
#include "render/resource_source.h"
#include "render/resources.h"

class d3d_setup_c;

// What an effect needs of the renderer that made it.
class d3d_effect_host_c {
public:
  virtual ~d3d_effect_host_c() = default;
  virtual renderer_c* getEffectRenderer() = 0;
  // The current viewport in pixels.
  virtual void getEffectViewport(int& _x, int& _y, int& _width, int& _height) = 0;
  // A texture from the renderer's cache for a file name; null when it has no device texture.
  // The resource is kept alive in _keep.
  virtual std::shared_ptr<d3d9::base_texture_c> getEffectTexture(const std::string& _file, std::shared_ptr<void>& _keep) = 0;
  // The state cache in front of the device; the effect makes it forget every state that its
  // passes and texture fills write. May be null.
  virtual d3d_setup_c* getEffectStateCache() = 0;
  virtual void addEffect(class d3d_effect_c* _effect) = 0;
  virtual void removeEffect(class d3d_effect_c* _effect) = 0;
};

// An engine-bound parameter: the handle, element count (0 for a non-array), semantic id, kind.
struct effect_parameter_c {
  d3dx9::handle_t handle = d3dx9::noHandle;
  int32_t elements = 0;
  int32_t id = 0;
  parameter_kind_e kind = PARAMETER_SCALAR;
};

// A texture the effect makes itself, from the annotations of its parameter.
struct effect_resource_c {
  d3dx9::handle_t handle = d3dx9::noHandle;
  std::string name, function, target;
  int32_t type = 0;  // 0 two-dimensional, 1 volume, 2 cube
  int32_t format = 0;
  float ratioX = 0, ratioY = 0;
  int32_t width = 0, height = 0, depth = 0, mipLevels = 1;
  bool renderTarget = false;
  std::shared_ptr<d3d9::base_texture_c> texture;
  std::array<std::shared_ptr<d3d9::surface_c>, 6> surfaces;
};

// The values of one draw, gathered by the renderer from the node, surface, camera, lights,
// scene and fog of the draw.
struct effect_bind_c {
  effect_bind_c();  // identity matrices, zero vectors
  mat4x4_c world, inverseWorld, view, viewInverse, projection, viewProjection;
  std::vector<mat4x4_c> palette;  // bone palette, widened to 4 x 4
  vec4_c cameraPosition{0, 0, 0, 1}, cameraAxes[3];
  float viewportWidth = 0, viewportHeight = 0;
  float nearPlane = 0, farPlane = 0, projectionWidth = 0, projectionHeight = 0;
  bool hasLight = false, hasProjector = false;
  vec4_c lightPosition{0, 0, 0, 1}, projectorDirection{0, 0, 0, 1};
  vec3_c luminosity{0, 0, 0}, ambience{0, 0, 0}, diffusion{0, 0, 0}, specularity{0, 0, 0};
  float shininess = 0, reflectivity = 0, bumpiness = 0, opacity = 1, fade = 1;
  int32_t colorMapCount = 0, normalCount = 0;
  std::shared_ptr<d3d9::base_texture_c> colorMaps[4];
  bool colorMapHasTexture[4] = {false, false, false, false};
  std::shared_ptr<d3d9::base_texture_c> normalMap, reflectionMap, environmentMap;
  float time = 0;
  bool hasNode = false;
  vec3_c boxMin{0, 0, 0}, boxMax{0, 0, 0};
  bool hasFog = false;
  float fogStart = 0, fogEnd = 0, fogDensity = 0;
  int32_t fogMode = 0;
  float fogFollowing[4] = {0, 0, 0, 0};  // colour red, green, blue, then fog start
  std::shared_ptr<d3d9::surface_c> colorTarget;  // the current colour target
  // Named values of the surface's shader parameter set, applied after the semantic parameters.
  struct named_c {
    std::string name, type;  // type codes "bool", "int ", "flt ", "vec ", "mat ", "map ", "int*", "flt*", "vec*", "mat*"
    std::vector<float> numbers;  // matrices as rows of four
    std::shared_ptr<d3d9::base_texture_c> texture;
  };
  std::vector<named_c> named;
};

// The effect observes the states its passes write, so that the renderer's state cache forgets them.
class d3d_effect_c : public shader_res_c, public d3d_effect_hooks_c, private d3dx9::state_observer_c {
public:
  d3d_effect_c(std::shared_ptr<d3d_effect_host_c> _host, const shader_source_c& _source);
  ~d3d_effect_c() override;

  renderer_c* getRenderer() const override;
  const shader_source_c& getSource() const override { return source; }
  const char* getTechniqueName() const override;
  bool hasLayer(int _layer) const override;

  // Compiles and reads the effect; on failure it holds nothing. Messages go to _errors.
  bool load(d3d9::device_c* _device, const shader_source_c& _source, bool _softwareVertexProcessing, bool _forceSoftwareVertexShaders,
            bool _forceSoftwarePixelShaders, std::string& _errors);
  // Binds one draw's values, begins the effect and gives the number of passes of the layer (all
  // passes when the layer is negative).
  int bindParameters(int _layer, const effect_bind_c& _values);
  bool beginPass(int _layer, int _n);
  void endPass();
  void end();
  std::shared_ptr<d3d9::surface_c> getPassTarget(int _pass) const;
  void onLostDevice() override;
  bool onResetDevice() override;
  void detachRenderer() override;

  // Read-only views for the renderer and tests.
  const std::vector<effect_parameter_c>& getParameters() const { return parameters; }
  const std::vector<effect_resource_c>& getResources() const { return resources; }
  const std::vector<int32_t>& getPassLayers() const { return passLayers; }
  d3dx9::effect_c* getEffect() const { return effect.get(); }
  bool usesSoftwareVertexProcessing() const { return softwareVertexProcessing; }

private:
  void release();
  void readTextureAnnotations(d3dx9::handle_t _parameter, const d3dx9::parameter_desc_c& _desc, std::string& _errors);
  bool createResource(size_t _index, std::string& _messages);
  int passIndex(int _layer, int _n) const;
  // Copies the current colour target into the render-target resource of the parameter.
  void copyTarget(d3dx9::handle_t _parameter, const effect_bind_c& _values);
  // The renderer's state cache, null without a renderer.
  d3d_setup_c* stateCache() const;
  // What the effect layer reports of a pass, and of the restore at its end, made unknown to the cache.
  void renderStateChanged(d3d9::render_state_e _state) override;
  void samplerStateChanged(uint32_t _sampler, d3d9::sampler_state_e _state) override;
  void textureChanged(uint32_t _stage) override;
  void shadersChanged() override;
  // A texture fill puts back what it changes, but behind the cache's back: targets, viewport,
  // shaders, vertex format, stream 0 and render states are made unknown.
  void forgetFillState();

  std::shared_ptr<d3d_effect_host_c> host;
  d3d9::device_c* device = nullptr;
  shader_source_c source;
  bool softwareVertexProcessing = false;
  std::unique_ptr<d3dx9::effect_c> effect;
  d3dx9::effect_desc_c effectDesc;
  d3dx9::handle_t technique = d3dx9::noHandle;
  d3dx9::technique_desc_c techniqueDesc;
  std::vector<effect_parameter_c> parameters;
  std::vector<std::shared_ptr<void>> textures;
  std::vector<effect_resource_c> resources;
  std::vector<int> passTargets;  // index into resources, -1 for none
  std::vector<int32_t> passLayers;
};
