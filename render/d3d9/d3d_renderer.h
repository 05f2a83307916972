#pragma once
// The renderer on the Direct3D 9 style device layer: device creation from the user's settings,
// display modes, the resource factories, presenting, and the loss and reset of the device with
// the re-creation of every live resource.

#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "render/d3d9/adapter_calls.h"
#include "render/d3d9/d3d_setup.h"
#include "render/d3d9/depth_fill.h"
#include "render/d3d9/device_calls.h"
#include "render/d3d9/device_settings.h"
#include "render/d3d9/effect_link.h"
#include "render/renderer.h"

class window_c;
class d3d_mesh_c;
class d3d_texture_c;

extern const char* const D3D_ERROR;  // "d3d_error_c"
// Logged when the renderer goes while resources of its device are still alive.
extern const char* const D3D_LEAK_LOG;
// The adapter chosen for performance analysis, compared with its terminator.
extern const char* const PERFORMANCE_ADAPTER;

namespace q7e {
// Every device failure the renderer cannot survive.
class d3d_error_c : public std::runtime_error {
public:
  d3d_error_c() : std::runtime_error(D3D_ERROR) {}
};
}  // namespace q7e

class d3d_renderer_c : public renderer_c, private d3d_setup_c {
public:
  // Both bases have these names; the renderer's are the public ones.
  using renderer_c::setRenderTarget;
  using renderer_c::setViewport;

  // Throws q7e::d3d_error_c when no device can be made. _settings and _mode may be null.
  d3d_renderer_c(window_c* _window, bool _windowed, const device_settings_c* _settings, const display_mode_c* _mode,
                 bool _lockable, bool _performanceAnalysis, bool _referenceDevice, bool _softwareProcessing,
                 bool _debugVertexShaders, bool _debugPixelShaders);
  // Resources still alive are logged, not thrown.
  ~d3d_renderer_c() override;

  geometry_res_c* newGeometry(const geometry_source_c& _source, bool _dynamic, bool _usesVertexShader) override;
  texture_res_c* newTexture(const texture_source_c& _source, bool _dynamic, bool _renderTarget, int _depthBits,
                            int _stencilBits) override;
  shader_res_c* newShader(const shader_source_c& _source, std::string& _errors) override;
  void setWindowSize(int _width, int _height) override;
  void syncBuffers() override;
  bool swapBuffers(bool _wait) override;

  // Frame brackets and screen drawing.
  void correctColor() override;
  void clearBuffers(const color_c& _color, float _alpha, bool _clearColor, bool _clearDepth, bool _clearStencil) override;
  bool captureScreen(image_c& _image) override;
  void beginRendering() override;
  void endRendering() override;
  void renderLayers(const render_layers_c& _layers, camera_c* _camera, const vec4_c* _clipPlane, scene_c* _scene,
                    const render_options_c* _options) override;
  void fillBuffers(const color_c& _color, float _alpha, bool _fillColor, bool _fillDepth, bool _fillStencil) override;
  void renderPreSceneEffect(shader_c* _effect, camera_c* _camera, scene_c* _scene, const render_options_c* _options) override;
  void renderPostSceneEffect(shader_c* _effect, camera_c* _camera, scene_c* _scene, const render_options_c* _options) override;
  void drawTexturedRect(texture_res_c* _texture, int _x, int _y, int _width, int _height, float _opacity, bool _additive,
                        bool _modulate, bool _blend) override;
  void drawTexturedScreen(texture_res_c* _texture, float _opacity, bool _additive, bool _modulate, bool _blend) override;
  void drawColoredRect(const color_c& _color, int _x, int _y, int _width, int _height, float _opacity, bool _additive,
                       bool _modulate) override;
  void fillViewport(const color_c& _color, float _opacity, bool _additive, bool _modulate) override;
  void drawMaskedScreen(texture_res_c* _texture, const color_c& _color, float _opacity, bool _additive, bool _modulate) override;
  void drawText(const font_res_c& _font, const wstring_c& _text, int _x, int _y, const color_c& _color, float _opacity,
                texture_res_c* _background) override;

  // Draws the frame into the window's framebuffer (where the device draws frames there) and
  // into the back buffer's image, each as a warm-up frame of the device (device_c::beginWarmUp).
  void prepareFirstFrame(const std::function<void()>& _drawFrame) override;

  // False when the device cannot be reset now; throws q7e::d3d_error_c when it was reset but
  // cannot be made usable again.
  bool resetDevice();
  // Throws q7e::d3d_error_c while a mesh, texture or effect of the device is still alive.
  void releaseDevice();

  // The 32-bit display modes of the first adapter, sorted, without repeats.
  static bool enumerateModes(std::vector<display_mode_c>& _out);

  // Installed by the effect module; null restores effects without technique.
  static void setEffectFactory(d3d_effect_factory_c* _factory) { effectFactory_ = _factory; }

  d3d_setup_c& getSetup() { return *this; }
  const d3d_info_c& getInfo() const { return *this; }
  d3d9::device_c* getDevice() const { return device_.get(); }
  const d3d9::present_parameters_c& getPresentParameters() const { return presentParameters_; }
  const std::shared_ptr<d3d9::surface_c>& getBackBuffer() const { return backBuffer_; }
  const std::shared_ptr<d3d9::surface_c>& getDepthSurface() const { return depthSurface_; }
  d3d9::device_type_e getDeviceType() const { return deviceType_; }
  int getProcessingMode() const { return mode_; }
  bool hasStencil() const { return stencil_; }
  bool hasVerticalSync() const { return vsync_; }
  bool isLost() const { return lost_; }
  bool isInFrame() const { return inFrame_; }
  int getSwapParity() const { return swapParity_; }
  bool debugsVertexShaders() const { return debugVertexShaders_; }
  bool debugsPixelShaders() const { return debugPixelShaders_; }

  // Live resources register themselves.
  void addLiveMesh(d3d_mesh_c* _mesh) { meshes_.push_back(_mesh); }
  void removeLiveMesh(d3d_mesh_c* _mesh) { meshes_.remove(_mesh); }
  void addLiveTexture(d3d_texture_c* _texture) { textures_.push_back(_texture); }
  void removeLiveTexture(d3d_texture_c* _texture) { textures_.remove(_texture); }
  void addLiveEffect(d3d_effect_hooks_c* _effect) { effects_.push_back(_effect); }
  void removeLiveEffect(d3d_effect_hooks_c* _effect) { effects_.remove(_effect); }
  size_t getLiveResourceCount() const { return meshes_.size() + textures_.size() + effects_.size(); }

  // The sprite drawer's quads ("(sprite)"): a mesh of the renderer's own, not of the geometry
  // cache, made on first use and deleted with the device. Null until set.
  d3d_mesh_c* getSpriteMesh() const { return spriteMesh_; }
  // Takes ownership; a previous mesh is deleted.
  void setSpriteMesh(d3d_mesh_c* _mesh);

private:
  bool createDevice(bool _windowed, const device_settings_c& _settings, const display_mode_c* _mode, bool _lockable,
                    bool _performanceAnalysis);
  // Blocks while the device is lost, resetting it as soon as it can be.
  void waitForDevice();
  // Everything made for the device goes; false (nothing released) while resources are alive.
  bool releaseObjects();
  void resetDeviceState();
  // The pending depth fill (depth_fill.h): done wholly, or only where _reach lies.
  void settleDepthFill();
  void settleDepthFill(const std::vector<pixel_rect_s>& _reach);
  bool pendingFillWaits() const { return !pendingFill_.rects.empty(); }
  const std::shared_ptr<d3d9::surface_c>& pendingDepthSurface() const { return pendingFill_.depth; }

  window_c* window_;
  std::unique_ptr<d3d9::direct3d_c> d3d_;
  std::unique_ptr<layer_adapter_calls_c> adapterCalls_;
  std::unique_ptr<d3d9::device_c> device_;
  std::unique_ptr<layer_device_calls_c> deviceCalls_;
  uint32_t adapter_ = 0;
  d3d9::device_type_e deviceType_ = d3d9::DEVTYPE_HAL;
  bool debugVertexShaders_ = false, debugPixelShaders_ = false;
  int mode_ = MODE_HARDWARE;
  d3d9::present_parameters_c presentParameters_;
  std::shared_ptr<d3d9::swap_chain_c> swapChain_;
  std::shared_ptr<d3d9::surface_c> backBuffer_;
  int swapParity_ = 0;
  std::shared_ptr<d3d9::surface_c> depthSurface_;
  bool stencil_ = false;
  bool vsync_ = false;
  std::list<d3d_effect_hooks_c*> effects_;
  std::list<d3d_mesh_c*> meshes_;
  d3d_mesh_c* spriteMesh_ = nullptr;  // owned; also listed in meshes_
  std::list<d3d_texture_c*> textures_;
  bool lost_ = false;
  bool inFrame_ = false;
  // A depth-only fill not done yet: the rectangles of this depth surface still to be set to the
  // far depth, and the colour surface the fill was made with.
  struct pending_depth_fill_s {
    std::shared_ptr<d3d9::surface_c> color, depth;
    std::vector<pixel_rect_s> rects;
  } pendingFill_;
  std::vector<pixel_rect_s> passReach_, fillRects_;  // scratch of renderLayers and settleDepthFill

  static inline d3d_effect_factory_c* effectFactory_ = nullptr;
};
