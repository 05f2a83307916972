#pragma once
// How the renderer reaches the effect class: the effect module installs a factory; every live
// effect takes part in device loss and reset through its hooks. Without a factory the renderer
// hands out effects that hold no technique.

#include <string>

class d3d_renderer_c;
class shader_res_c;
class shader_source_c;

class d3d_effect_hooks_c {
public:
  virtual ~d3d_effect_hooks_c() = default;
  virtual void onLostDevice() = 0;
  // False when the effect cannot be made usable again; the renderer then gives up the device.
  virtual bool onResetDevice() = 0;
  // The renderer is going away; the effect must not reach it any more.
  virtual void detachRenderer() = 0;
};

class d3d_effect_factory_c {
public:
  virtual ~d3d_effect_factory_c() = default;
  // A new effect of the renderer for a copy of the source (its text loaded), not yet compiled.
  virtual shader_res_c* newEffect(d3d_renderer_c& _renderer, const shader_source_c& _source) = 0;
  // Compiles the effect's text; compiler messages are appended to _errors.
  virtual bool compile(shader_res_c& _effect, bool _forceSoftwareVertexShaders, bool _forceSoftwarePixelShaders,
                       std::string& _errors) = 0;
};
