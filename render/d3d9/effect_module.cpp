// The effect factory of the Direct3D renderer and the renderer's side of an effect.
#include "render/d3d9/effect_module.h"

#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/d3d_texture.h"
#include "render/d3d9/effect.h"

namespace {

// Holds a plain reference, so it must not be used once the renderer is gone; detachRenderer is the
// effect's notice of that.
class renderer_host_c : public d3d_effect_host_c {
public:
  explicit renderer_host_c(d3d_renderer_c& _renderer) : renderer(_renderer) {}
  renderer_c* getEffectRenderer() override { return &renderer; }
  void getEffectViewport(int& _x, int& _y, int& _width, int& _height) override {
    float aspect = 0;
    renderer.getViewportPixels(_x, _y, _width, _height, aspect);
  }
  std::shared_ptr<d3d9::base_texture_c> getEffectTexture(const std::string& _file, std::shared_ptr<void>& _keep) override {
    boost::shared_ptr<texture_res_c> texture = renderer.getTexture(texture_source_c(_file));
    // Bridges the two shared_ptr kinds: the deleter frees nothing itself, but its captured copy
    // holds the boost reference until the last copy of _keep is gone. It is set before the cast,
    // so the resource is kept even when null is returned.
    _keep = std::shared_ptr<void>(texture.get(), [texture](void*) {});
    auto* d3d = dynamic_cast<d3d_texture_c*>(texture.get());
    return d3d ? d3d->getBaseTexture() : nullptr;
  }
  d3d_setup_c* getEffectStateCache() override { return &renderer.getSetup(); }
  void addEffect(d3d_effect_c* _effect) override { renderer.addLiveEffect(_effect); }
  void removeEffect(d3d_effect_c* _effect) override { renderer.removeLiveEffect(_effect); }

private:
  d3d_renderer_c& renderer;
};

class effect_factory_c : public d3d_effect_factory_c {
public:
  shader_res_c* newEffect(d3d_renderer_c& _renderer, const shader_source_c& _source) override {
    return new d3d_effect_c(std::make_shared<renderer_host_c>(_renderer), _source);
  }
  bool compile(shader_res_c& _effect, bool _forceSoftwareVertexShaders, bool _forceSoftwarePixelShaders, std::string& _errors) override {
    auto* effect = dynamic_cast<d3d_effect_c*>(&_effect);
    auto* renderer = effect ? dynamic_cast<d3d_renderer_c*>(effect->getRenderer()) : nullptr;
    // An effect of another class, one without a Direct3D renderer, or a renderer without a device
    // fails here, and _errors stays untouched.
    if (!renderer || !renderer->getDevice()) return false;
    d3d9::device_c* device = renderer->getDevice();
    std::string messages;
    // The source passed is a reference to the effect's own member, so load must not clear that
    // member before reading its argument. Messages are appended on success too, which keeps
    // warnings.
    bool ok = effect->load(device, effect->getSource(), device->GetSoftwareVertexProcessing(), _forceSoftwareVertexShaders,
                           _forceSoftwarePixelShaders, messages);
    _errors += messages;
    return ok;
  }
};

}  // namespace

void installDirect3DEffects() {
  // The static object lives until the program ends, so the installed pointer stays valid, and a
  // repeated call installs the same factory.
  static effect_factory_c factory;
  d3d_renderer_c::setEffectFactory(&factory);
}
