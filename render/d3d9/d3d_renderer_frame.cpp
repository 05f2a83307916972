// The frame bracket and buffer clearing of the renderer. Scene, effect and screen drawing are
// built on top of the state cache by the drawing code; until then those operations draw nothing.
#include "render/d3d9/d3d_renderer.h"

using namespace d3d9;

void d3d_renderer_c::beginRendering() {
  if (!device_ || lost_ || inFrame_) return;
  if (device_->BeginScene() == OK) inFrame_ = true;
}

void d3d_renderer_c::endRendering() {
  if (!inFrame_) return;
  inFrame_ = false;
  if (device_) device_->EndScene();
}

void d3d_renderer_c::clearBuffers(const color_c& _color, float _alpha, bool _clearColor, bool _clearDepth,
                                  bool _clearStencil) {
  if (!device_ || lost_) return;
  uint32_t flags = 0;
  if (_clearColor) flags |= CLEAR_TARGET;
  if (_clearDepth) flags |= CLEAR_ZBUFFER;
  if (_clearStencil && stencil_) flags |= CLEAR_STENCIL;
  if (!flags) return;
  // The device clears its viewport: make it the one set on the renderer.
  int x, y, width, height;
  float aspect;
  getViewportPixels(x, y, width, height, aspect);
  d3d_setup_c::setViewport(x, y, width, height);
  device_->Clear(0, nullptr, flags, packColor(_color, _alpha), 1.0f, 0);
}

void d3d_renderer_c::correctColor() {}
bool d3d_renderer_c::captureScreen(image_c&) { return false; }
void d3d_renderer_c::renderLayers(const render_layers_c&, camera_c*, const vec4_c*, scene_c*, const render_options_c*) {}
void d3d_renderer_c::fillBuffers(const color_c&, float, bool, bool, bool) {}
void d3d_renderer_c::renderPreSceneEffect(shader_c*, camera_c*, scene_c*, const render_options_c*) {}
void d3d_renderer_c::renderPostSceneEffect(shader_c*, camera_c*, scene_c*, const render_options_c*) {}
void d3d_renderer_c::drawTexturedRect(texture_res_c*, int, int, int, int, float, bool, bool, bool) {}
void d3d_renderer_c::drawTexturedScreen(texture_res_c*, float, bool, bool, bool) {}
void d3d_renderer_c::drawColoredRect(const color_c&, int, int, int, int, float, bool, bool) {}
void d3d_renderer_c::fillViewport(const color_c&, float, bool, bool) {}
void d3d_renderer_c::drawMaskedScreen(texture_res_c*, const color_c&, float, bool, bool) {}
void d3d_renderer_c::drawText(const font_res_c&, const wstring_c&, int, int, const color_c&, float, texture_res_c*) {}
