/*
 * Creates and owns the device, makes geometry, textures and effects on it, presents frames and
 * brings the device back after a loss or a change of window size. Creation settles the mode,
 * formats and multisampling in turn, each choice feeding the next, and leaves presentParameters_
 * for later resets to reuse. A reset drops what the device holds, then rebuilds surfaces and
 * state, and after them the live textures, effects and meshes. The functions that make resources
 * first wait until a lost device works again.
 */
#include "render/d3d9/d3d_renderer.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "platform/window/window.h"
#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_texture.h"
#include "render/d3d9/device_choice.h"
#include "render/image/texture_image.h"
#include "render/resource_source.h"
#include "scene/mesh.h"

using namespace d3d9;

const char* const D3D_ERROR = "d3d_error_c";
const char* const D3D_LEAK_LOG = "d3d_renderer_c: resources of the device are still alive at its release\n";
const char* const PERFORMANCE_ADAPTER = "NVIDIA NVPerfHUD";

namespace {

// The pause between polls keeps waitForDevice from spinning while the device is away.
constexpr auto LOST_POLL_INTERVAL = std::chrono::milliseconds(100);

// An effect that never compiled: no technique, no layer.
class null_effect_c : public shader_res_c {
public:
  null_effect_c(renderer_c* _renderer, const shader_source_c& _source) : renderer_(_renderer), source_(_source) {}
  renderer_c* getRenderer() const override { return renderer_; }
  const shader_source_c& getSource() const override { return source_; }
  const char* getTechniqueName() const override { return nullptr; }
  bool hasLayer(int) const override { return false; }

private:
  renderer_c* renderer_;
  shader_source_c source_;
};

// A dynamic source may still be without primitives: its meshes are filled later and the resource
// refreshed then, which needs the device and the kept source that creation gives it.
bool validGeometry(const geometry_source_c& _source, bool _dynamic) {
  // These are the limits buildBatches also applies, tested here before a mesh gets a device. One
  // mesh with primitives is enough for a static source.
  const vertex_format_c& f = _source.getFormat();
  if (f.weights < 0 || f.weights > 4 || f.uvSets < 0 || f.uvSets > 8 || _source.getMeshes().empty()) return false;
  int primitives = 0;
  for (const auto& mesh : _source.getMeshes()) {
    if (!mesh || !mesh->matchesFormat(f)) return false;
    primitives += mesh->countPrimitives();
  }
  return primitives > 0 || _dynamic;
}

}  // namespace

d3d_renderer_c::d3d_renderer_c(window_c* _window, bool _windowed, const device_settings_c* _settings,
                               const ::display_mode_c* _mode, bool _lockable, bool _performanceAnalysis,
                               bool _referenceDevice, bool _softwareProcessing, bool _debugVertexShaders,
                               bool _debugPixelShaders)
    : window_(_window) {
  const device_settings_c settings = _settings ? *_settings : device_settings_c();
  deviceType_ = _performanceAnalysis || _referenceDevice ? DEVTYPE_REF : DEVTYPE_HAL;
  // Debugging vertex shaders forces software vertex processing. Mixed mode is not requested here;
  // it can only come out of checkDeviceCaps.
  mode_ = _softwareProcessing || _debugVertexShaders ? MODE_SOFTWARE : MODE_HARDWARE;
  debugVertexShaders_ = _debugVertexShaders;
  debugPixelShaders_ = _debugPixelShaders;
  stencil_ = settings.hasFlag(device_settings_c::STENCIL);
  vsync_ = settings.hasFlag(device_settings_c::VSYNC) && !_performanceAnalysis;
  if (!createDevice(_windowed, settings, _mode, _lockable, _performanceAnalysis)) {
    // A constructor that throws gets no destructor call, so whatever createDevice had already made
    // is released here.
    releaseObjects();
    throw q7e::d3d_error_c();
  }
}

// The caches and the sprite mesh hold resources of their own, so they go first; releaseObjects
// refuses to work while live resources are counted.
d3d_renderer_c::~d3d_renderer_c() {
  endRendering();
  flushFontCache();
  flushShaderCache();
  flushTextureCache();
  flushGeometryCache();
  setSpriteMesh(nullptr);
  if (!releaseObjects()) {
    std::clog << D3D_LEAK_LOG;
    // Resources that outlive the renderer must not reach it; their device objects become inert
    // when the device goes.
    for (d3d_mesh_c* mesh : meshes_) mesh->detachRenderer();
    for (d3d_texture_c* texture : textures_) texture->detachRenderer();
    for (d3d_effect_hooks_c* effect : effects_) effect->detachRenderer();
    meshes_.clear();
    textures_.clear();
    effects_.clear();
    releaseObjects();
  }
}

// May return false at any step with some objects already made, so the caller must follow a failure
// with releaseObjects.
bool d3d_renderer_c::createDevice(bool _windowed, const device_settings_c& _settings, const ::display_mode_c* _mode,
                                  bool _lockable, bool _performanceAnalysis) {
  d3d_ = Direct3DCreate9(32);
  if (!d3d_) return false;
  adapterCalls_.reset(new layer_adapter_calls_c(d3d_.get()));
  adapter_ = 0;
  if (_performanceAnalysis) {
    for (uint32_t a = 0; a < d3d_->GetAdapterCount(); ++a) {
      adapter_identifier_c id{};
      // The compared length includes the terminating zero, so only the exact name matches and not
      // a longer one that begins with it. Without a match adapter 0 stays selected.
      if (d3d_->GetAdapterIdentifier(a, 0, &id) == OK &&
          std::memcmp(id.Description, PERFORMANCE_ADAPTER, std::strlen(PERFORMANCE_ADAPTER) + 1) == 0) {
        adapter_ = a;
        break;
      }
    }
  }

  caps_c caps;
  if (d3d_->GetDeviceCaps(adapter_, deviceType_, &caps) != OK) return false;
  // The choice goes in as the wish and comes back as what checkDeviceCaps settled on. The members
  // must take it over before the depth format, present parameters and creation flags are derived
  // from them.
  device_choice_c choice{mode_, vsync_, stencil_};
  if (!checkDeviceCaps(caps, _performanceAnalysis, choice)) return false;
  mode_ = choice.mode;
  vsync_ = choice.vsync;
  stencil_ = choice.stencil;

  d3d9::format_e display = FMT_UNKNOWN;
  uint32_t refresh = 0;
  // Only a full-screen mode with width, height and bits all set is used. Otherwise, even in full
  // screen, the current display mode applies, and it must have one of the two supported formats.
  if (!_windowed && _mode && _mode->width && _mode->height && _mode->bits) {
    setScreenSize(_mode->width, _mode->height);
    display = _mode->bits == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8;
    refresh = uint32_t(_mode->refreshRate);
  } else {
    d3d9::display_mode_c current{};
    if (d3d_->GetAdapterDisplayMode(adapter_, &current) != OK) return false;
    if (current.Format != FMT_X8R8G8B8 && current.Format != FMT_R5G6B5) return false;
    setScreenSize(int(current.Width), int(current.Height));
    // The qualified call stores the size in the base class without entering this class's override,
    // which ends rendering and may reset the device.
    renderer_c::setWindowSize(window_ ? window_->getWidth() : int(current.Width),
                              window_ ? window_->getHeight() : int(current.Height));
    refresh = current.RefreshRate;
    display = current.Format;
  }
  const d3d9::format_e backBuffer = backBufferFormat(display);
  if (d3d_->CheckDeviceFormat(adapter_, deviceType_, display, USAGE_RENDERTARGET, RTYPE_SURFACE, backBuffer) != OK ||
      d3d_->CheckDeviceType(adapter_, deviceType_, display, backBuffer, _windowed) != OK)
    return false;
  const d3d9::format_e depth = chooseDepthFormat(*adapterCalls_, adapter_, deviceType_, display, backBuffer,
                                           _settings.getDepthPreference(), stencil_);
  if (depth == FMT_UNKNOWN) return false;
  const d3d9::format_e probe = probeTextureFormat(*adapterCalls_, adapter_, deviceType_, display);
  if (probe == FMT_UNKNOWN) return false;
  multisample_choice_c multisample;
  if (_settings.hasFlag(device_settings_c::MULTISAMPLE))
    multisample = chooseMultisample(*adapterCalls_, adapter_, deviceType_, backBuffer, depth, _windowed,
                                    _settings.getMultisamplePreference());

  int width, height;
  getWindowSize(width, height);
  presentParameters_ =
      makePresentParameters(width, height, backBuffer, multisample, window_, _windowed, depth, _lockable, refresh, vsync_);

  const uint32_t behaviour = mode_ == MODE_SOFTWARE ? CREATE_SOFTWARE_VERTEXPROCESSING
                             : mode_ == MODE_MIXED  ? CREATE_MIXED_VERTEXPROCESSING
                                                    : CREATE_HARDWARE_VERTEXPROCESSING;
  if (d3d_->CreateDevice(adapter_, deviceType_, window_, behaviour, &presentParameters_, &device_) != OK || !device_)
    return false;
  deviceCalls_.reset(new layer_device_calls_c(device_.get()));
  // Frames drawn straight into the window spare each present a full-screen copy. Nothing here
  // reads the presented frame once the next one has started.
  device_->setWindowDrawing(true);
  if (device_->GetSwapChain(0, &swapChain_) != OK || device_->GetRenderTarget(0, &backBuffer_) != OK ||
      device_->GetDepthStencilSurface(&depthSurface_) != OK)
    return false;
  // With a paletted probe format, entry i is the grey level i: index 200 yields 200, 200, 200 with
  // a fourth byte of 0.
  if (probe == FMT_P8) {
    uint8_t palette[256 * 4];
    for (int i = 0; i < 256; ++i) {
      palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = uint8_t(i);
      palette[i * 4 + 3] = 0;
    }
    device_->SetPaletteEntries(0, palette);
    device_->SetCurrentTexturePalette(0);
  }
  return setup(adapter_, deviceType_, *adapterCalls_, deviceCalls_.get(), mode_, backBuffer_, depthSurface_, width, height);
}

// Returns false and changes nothing while a resource is alive. Otherwise surfaces and swap chain
// go before the device, and the device before the Direct3D interface that made it.
bool d3d_renderer_c::releaseObjects() {
  if (getLiveResourceCount() != 0) return false;
  pendingFill_ = pending_depth_fill_s{};
  release();
  depthSurface_.reset();
  backBuffer_.reset();
  swapChain_.reset();
  deviceCalls_.reset();
  device_.reset();
  adapterCalls_.reset();
  d3d_.reset();
  adapter_ = 0;
  deviceType_ = DEVTYPE_HAL;
  mode_ = MODE_HARDWARE;
  presentParameters_ = present_parameters_c{};
  swapParity_ = 0;
  stencil_ = vsync_ = lost_ = inFrame_ = false;
  return true;
}

// Unlike the destructor, this throws when resources outlive the flushes, and the device then stays
// as it is.
void d3d_renderer_c::releaseDevice() {
  endRendering();
  flushFontCache();
  flushShaderCache();
  flushTextureCache();
  flushGeometryCache();
  setSpriteMesh(nullptr);
  if (!releaseObjects()) throw q7e::d3d_error_c();
}

// Takes ownership of _mesh and deletes the previous one; null just frees it. The equality test
// keeps a mesh that is set twice from being deleted while still in use.
void d3d_renderer_c::setSpriteMesh(d3d_mesh_c* _mesh) {
  if (_mesh == spriteMesh_) return;
  delete spriteMesh_;
  spriteMesh_ = _mesh;
}

// Returns false when the device refuses the reset; the buffers are gone by then, so the caller has
// to try again or give up. Throws when the reset worked but the rebuilding after it failed.
bool d3d_renderer_c::resetDevice() {
  if (!device_) return false;
  endRendering();
  pendingFill_ = pending_depth_fill_s{};  // the surfaces go with the reset
  device_->EvictManagedResources();
  // Direct3D refuses a reset while default-pool resources exist, so bindings are undone first and
  // then meshes, effects, textures and surfaces let go of theirs.
  unbindResources(backBuffer_, depthSurface_);
  for (d3d_mesh_c* mesh : meshes_) mesh->releaseBuffers();
  for (d3d_effect_hooks_c* effect : effects_) effect->onLostDevice();
  for (d3d_texture_c* texture : textures_) texture->releaseForReset();
  release();
  depthSurface_.reset();
  backBuffer_.reset();
  swapChain_.reset();
  swapParity_ = 0;
  // A failure here leaves swapChain_ null, which swapBuffers takes as the sign that a reset is
  // still due.
  if (device_->Reset(&presentParameters_) != OK) return false;

  int width, height;
  getWindowSize(width, height);
  if (device_->GetSwapChain(0, &swapChain_) != OK || device_->GetRenderTarget(0, &backBuffer_) != OK ||
      device_->GetDepthStencilSurface(&depthSurface_) != OK ||
      !setup(adapter_, deviceType_, *adapterCalls_, deviceCalls_.get(), mode_, backBuffer_, depthSurface_, width, height)) {
    releaseDevice();
    throw q7e::d3d_error_c();
  }
  bool ok = true;
  // The first failure skips the remaining rebuilds, since the whole device is given up below in
  // that case.
  for (d3d_texture_c* texture : textures_) ok = ok && texture->recreate();
  for (d3d_effect_hooks_c* effect : effects_) ok = ok && effect->onResetDevice();
  for (d3d_mesh_c* mesh : meshes_) ok = ok && mesh->recreate();
  if (!ok) {
    releaseDevice();
    throw q7e::d3d_error_c();
  }
  return true;
}

// Blocks the calling thread until a lost device has been reset. Returns at once without a device
// or when it is working.
void d3d_renderer_c::waitForDevice() {
  if (!device_) return;
  lost_ = device_->TestCooperativeLevel() != OK;
  while (lost_) {
    while (device_->TestCooperativeLevel() != ERR_DEVICENOTRESET) std::this_thread::sleep_for(LOST_POLL_INTERVAL);
    // A refused reset sends the loop back to polling, while a failed rebuild leaves it through the
    // exception from resetDevice.
    lost_ = !resetDevice();
  }
}

// The caller gets a mesh object in every case. One that was rejected or failed to create holds no
// buffers, and its draws return OK without drawing.
geometry_res_c* d3d_renderer_c::newGeometry(const geometry_source_c& _source, bool _dynamic, bool _usesVertexShader) {
  waitForDevice();
  d3d_mesh_c* mesh = new d3d_mesh_c(this);
  if (validGeometry(_source, _dynamic)) {
    // Software processing is decided once per mesh and becomes part of its buffers' usage.
    mesh->create(device_.get(), _source, _dynamic, needsSoftwareGeometry(_usesVertexShader, _source.getFormat().weights));
  }
  return mesh;
}

texture_res_c* d3d_renderer_c::newTexture(const texture_source_c& _source, bool _dynamic, bool _renderTarget,
                                          int _depthBits, int _stencilBits) {
  waitForDevice();
  d3d_texture_c* texture = new d3d_texture_c(this);
  texture_source_c copy = _source;
  // A render target is filled by drawing, so it needs no image loaded.
  if (!_renderTarget) copy.load();
  if (copy.getImage() || _renderTarget) {
    // A second attempt makes sense only if the image has more than one level, since it differs
    // from the first just by dropping the lower ones.
    if (!texture->create(device_.get(), copy, 0, _depthBits, _stencilBits, _dynamic, _renderTarget) && copy.getImage() &&
        copy.getImage()->getLevelCount() > 1) {
      // Retry with the top level alone, on a copy so that the caller's image keeps its levels.
      boost::shared_ptr<texture_image_c> top(new texture_image_c(*copy.getImage()));
      top->dropMipmaps();
      copy.setImage(top);
      top.reset();
      texture->create(device_.get(), copy, 0, _depthBits, _stencilBits, _dynamic, _renderTarget);
    }
  }
  return texture;
}

void d3d_renderer_c::resetDeviceState() {
  disableLights();
  setStreams(nullptr, nullptr, 0, nullptr, 0);
  setVertexFormat(0, nullptr, nullptr, mode_ == MODE_SOFTWARE);
  setPixelShader(0);
  resetMaterial();
  resetRenderStates();
  resetSamplers();
  resetTextures();
  resetTextureStages();
  // Current targets are kept if there are any, with the device's own surfaces as the fallback.
  // Direct3D sets the viewport to the full target whenever a target is set, so the viewport must
  // be applied after this.
  setRenderTargets(getCurrentTarget() ? getCurrentTarget() : backBuffer_,
                   getCurrentDepthSurface() ? getCurrentDepthSurface() : depthSurface_);
  int x, y, width, height;
  float aspect;
  getViewportPixels(x, y, width, height, aspect);
  d3d_setup_c::setViewport(x, y, width, height);
}

shader_res_c* d3d_renderer_c::newShader(const shader_source_c& _source, std::string& _errors) {
  waitForDevice();
  shader_source_c copy = _source;
  copy.load();
  if (!effectFactory_) return new null_effect_c(this, copy);
  shader_res_c* effect = effectFactory_->newEffect(*this, copy);
  // Without shader data or a device there is nothing to compile, so the effect is returned as the
  // factory made it.
  if (!effect || !copy.hasData() || !device_) return effect ? effect : new null_effect_c(this, copy);
  resetDeviceState();
  // In mixed mode the effect is tried on the hardware first and compiled for software processing
  // only if that fails. The device flag stays at the last setting tried.
  if (mode_ == MODE_MIXED) {
    device_->SetSoftwareVertexProcessing(false);
    if (!effectFactory_->compile(*effect, debugVertexShaders_, debugPixelShaders_, _errors)) {
      device_->SetSoftwareVertexProcessing(true);
      effectFactory_->compile(*effect, debugVertexShaders_, debugPixelShaders_, _errors);
    }
  } else {
    device_->SetSoftwareVertexProcessing(mode_ == MODE_SOFTWARE);
    effectFactory_->compile(*effect, debugVertexShaders_, debugPixelShaders_, _errors);
  }
  // The flag was set behind the cache.
  noteSoftwareProcessing(device_->GetSoftwareVertexProcessing());
  return effect;
}

void d3d_renderer_c::setWindowSize(int _width, int _height) {
  // Rendering must end before the size changes, because a reset cannot happen inside a frame.
  endRendering();
  int oldWidth, oldHeight;
  getWindowSize(oldWidth, oldHeight);
  renderer_c::setWindowSize(_width, _height);
  int width, height;
  getWindowSize(width, height);
  // Both sizes are read back through getWindowSize, so a call that leaves the effective size
  // unchanged costs no reset.
  if (!device_ || (width == oldWidth && height == oldHeight)) return;
  presentParameters_.BackBufferWidth = uint32_t(std::max(_width, 0));
  presentParameters_.BackBufferHeight = uint32_t(std::max(_height, 0));
  // A refused reset is not retried here as it is in waitForDevice: the device is released and the
  // call throws.
  const bool ok = resetDevice();
  lost_ = !ok;
  if (!ok) {
    releaseDevice();
    throw q7e::d3d_error_c();
  }
}

// Presents once more after an odd number of presents: after three the parity is 1, and the extra
// one brings it back to 0. A reset also starts the count at 0.
void d3d_renderer_c::syncBuffers() {
  if (swapParity_ == 1) swapBuffers(true);
}

bool d3d_renderer_c::swapBuffers(bool _wait) {
  endRendering();
  if (!swapChain_) {
    // The chain goes with a failed reset; the device is still lost then.
    if (device_ && lost_ && device_->TestCooperativeLevel() == ERR_DEVICENOTRESET) lost_ = !resetDevice();
    return false;
  }
  // Without waiting, a busy device answers ERR_WASSTILLDRAWING. The frame was not shown then, so
  // the parity stays and the caller can try again.
  switch (swapChain_->Present(_wait ? 0u : uint32_t(PRESENT_DONOTWAIT))) {
    case OK:
      swapParity_ = (swapParity_ + 1) % 2;
      return true;
    case ERR_WASSTILLDRAWING:
      return false;
    case ERR_DEVICELOST:
      lost_ = true;
      if (device_->TestCooperativeLevel() == ERR_DEVICENOTRESET) lost_ = !resetDevice();
      // True here means that the device is back, not that this frame reached the screen.
      return !lost_;
    default:
      return false;
  }
}

bool d3d_renderer_c::enumerateModes(std::vector<::display_mode_c>& _out) {
  _out.clear();
  // A temporary interface serves just this call, so the renderer's own device is not involved. If
  // it cannot be made, the result is false and the list stays empty.
  std::unique_ptr<direct3d_c> d3d = Direct3DCreate9(32);
  if (!d3d) return false;
  _out = listDisplayModes(layer_adapter_calls_c(d3d.get()));
  return true;
}
