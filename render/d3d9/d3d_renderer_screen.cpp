// The frame brackets, clearing, colour correction, capture and two-dimensional drawing of the
// renderer, over the screen drawing of the state cache.
#include "render/d3d9/d3d_renderer.h"

#include <climits>
#include <vector>

#include "render/d3d9/frame_targets.h"
#include "render/d3d9/screen_drawing.h"

using namespace d3d9;

// Also runs between frames, unlike the drawing methods further down, and passes inFrame_ on so
// that the drawing knows which of the two cases it is in.
void d3d_renderer_c::correctColor() {
  if (!device_ || lost_)
    return;
  // A correction made while a frame is drawn belongs to that frame: its present shows it, and the
  // frame on display is not shown again through it first (a fade steps with every frame).
  screen_drawing_c(*device_, getSetup()).correctColor(getBrightness(), getContrast(), getGamma(), inFrame_);
}

// Frames do not nest: a second call inside an open frame returns at once, so each BeginScene is
// matched by one EndScene through inFrame_.
void d3d_renderer_c::beginRendering() {
  if (!device_ || lost_ || inFrame_)
    return;
  device_->BeginScene();
  inFrame_ = true;
}

// Does nothing outside a frame, which lets clearBuffers, captureScreen and prepareFirstFrame call
// it without asking first. A waiting depth fill is not done here and stays in pendingFill_.
void d3d_renderer_c::endRendering() {
  if (!device_ || lost_ || !inFrame_)
    return;
  d3d_setup_c& setup = getSetup();
  // The state cache holds shared pointers to what is bound, so binding null also lets go of the
  // frame's buffers and, in the loop below, of its textures.
  setup.setStreams(nullptr, nullptr, 0);
  setup.setInstancing(0);
  setup.setPixelShader(0);
  setup.setVertexFormat(0, nullptr, nullptr, false);
  const d3d_setup_c::texture_op_c disable = d3d_setup_c::texture_op_c::disabled();
  for (int stage = 0; stage < 8; ++stage) setup.setTextureStage(stage, disable, disable, nullptr, stage);
  setup.setRenderTargets(backBuffer_, depthSurface_);
  device_->EndScene();
  inFrame_ = false;
}

// The callback has to open its own frame: an open one is closed first, and the drawing methods
// return at once while inFrame_ is false.
void d3d_renderer_c::prepareFirstFrame(const std::function<void()>& _drawFrame) {
  endRendering();
  if (!device_ || lost_ || !_drawFrame)
    return;
  // The first frames of a level are drawn in the window, those of its fade-in in the images.
  for (const bool inWindow : {true, false}) {
    // A device that refuses one kind of warm-up is still asked for the other.
    if (device_->beginWarmUp(inWindow) != OK)
      continue;
    try {
      _drawFrame();
    } catch (...) {
      // The waiting fill names surfaces of the warm-up that failed, so it is dropped and not
      // drawn. The frame and the warm-up are then closed in that order before the exception goes
      // on to the caller.
      pendingFill_ = pending_depth_fill_s{};
      endRendering();
      device_->endWarmUp();
      throw;
    }
    // A depth fill the frame left waiting belongs to the warm-up's targets.
    settleDepthFill();
    endRendering();
    device_->endWarmUp();
  }
}

void d3d_renderer_c::clearBuffers(const color_c& _color, float _alpha, bool _clearColor, bool _clearDepth,
                                  bool _clearStencil) {
  // A clear happens outside a frame.
  endRendering();
  if (!device_ || lost_)
    return;
  const frame_targets_s targets = currentTargets(*this);
  if (!targets.color)
    return;
  if (_clearDepth && targets.depth && targets.depth == pendingFill_.depth) {
    // What the clear sets needs no fill before it.
    std::vector<pixel_rect_s> covered;
    // Takes the viewport's part out of the waiting rectangles. With 0,0 to 800,600 waiting, a
    // clear of the left half leaves 400,0 to 800,600 for later, and a clear of the whole area
    // leaves nothing. The covered parts themselves are not needed.
    cutRects(pendingFill_.rects, {targets.x, targets.y, targets.x + targets.width, targets.y + targets.height}, covered);
    if (pendingFill_.rects.empty())
      pendingFill_ = pending_depth_fill_s{};
  }
  screen_drawing_c(*device_, getSetup()).clear(targets, _color, _alpha, _clearColor, _clearDepth, _clearStencil);
  getSetup().setRenderTargets(backBuffer_, depthSurface_);
}

void d3d_renderer_c::fillBuffers(const color_c& _color, float _alpha, bool _fillColor, bool _fillDepth,
                                 bool _fillStencil) {
  if (!inFrame_)
    return;
  const frame_targets_s targets = currentTargets(*this);
  if (!targets.color)
    return;
  // A stencil fill asked for on a target without stencil still counts as depth alone. Nothing is
  // drawn in this branch; only the rectangle is noted.
  if (!_fillColor && _fillDepth && !(_fillStencil && targets.stencil) && targets.depth) {
    // Depth alone: done as far as the next pass reaches (depth_fill.h).
    if (targets.depth != pendingFill_.depth)
      settleDepthFill();
    // pendingFill_ describes a single depth surface. A fill waiting for another one has been done
    // just above, while further fills of the same surface only add rectangles.
    pendingFill_.color = targets.color;
    pendingFill_.depth = targets.depth;
    pendingFill_.rects.push_back({targets.x, targets.y, targets.x + targets.width, targets.y + targets.height});
    return;
  }
  // Fills of colour or stencil are done at once, and the waiting depth goes first so that the
  // fills keep the order in which they were asked for.
  settleDepthFill();
  screen_drawing_c(*device_, getSetup()).fill(targets, _color, _alpha, _fillColor, _fillDepth, _fillStencil);
}

void d3d_renderer_c::settleDepthFill() {
  settleDepthFill({pixel_rect_s{INT_MIN, INT_MIN, INT_MAX, INT_MAX}});
}

// Moves the parts of the waiting rectangles that lie in _reach to fillRects_ and clears the depth
// there. Whatever lies outside keeps waiting for a later call.
void d3d_renderer_c::settleDepthFill(const std::vector<pixel_rect_s>& _reach) {
  if (pendingFill_.rects.empty())
    return;
  fillRects_.clear();
  // Each cut removes its part from the waiting list, so where two reaches overlap the shared
  // pixels are cleared once.
  for (const pixel_rect_s& reach : _reach) cutRects(pendingFill_.rects, reach, fillRects_);
  frame_targets_s fill;
  // Copied before pendingFill_ may be emptied below, which would drop its references to the
  // surfaces.
  fill.color = pendingFill_.color;
  fill.depth = pendingFill_.depth;
  if (pendingFill_.rects.empty())
    pendingFill_ = pending_depth_fill_s{};
  if (!device_ || lost_ || fillRects_.empty())
    return;
  screen_drawing_c drawing(*device_, getSetup());
  for (const pixel_rect_s& r : fillRects_) {
    // The far edges are exclusive: a rectangle from 100,50 to 300,200 is cleared as 200 by 150
    // pixels at 100,50.
    fill.x = r.x0;
    fill.y = r.y0;
    fill.width = r.x1 - r.x0;
    fill.height = r.y1 - r.y0;
    drawing.clear(fill, color_c(0, 0, 0), 0.0f, false, true, false);
  }
  // As the fill would have left them.
  const frame_targets_s targets = currentTargets(*this);
  getSetup().setRenderTargets(targets.color, targets.depth);
  getSetup().setViewport(targets.x, targets.y, targets.width, targets.height);
}

// An open frame is ended and not opened again, so the caller needs beginRendering before it can
// draw more. False comes back without a usable device or when the capture itself fails.
bool d3d_renderer_c::captureScreen(image_c& _image) {
  endRendering();
  if (!device_ || lost_)
    return false;
  int windowWidth, windowHeight, x, y, width, height;
  float aspect;
  getWindowSize(windowWidth, windowHeight);
  getViewportPixels(x, y, width, height, aspect);
  return screen_drawing_c(*device_, getSetup()).capture(_image, windowWidth, windowHeight, x, y, width, height);
}

// The closing false selects the given rectangle; drawTexturedScreen shares the same drawing and
// passes true with an empty rectangle instead.
void d3d_renderer_c::drawTexturedRect(texture_res_c* _texture, int _x, int _y, int _width, int _height,
                                      float _opacity, bool _additive, bool _modulate, bool _blend) {
  if (!inFrame_)
    return;
  const frame_targets_s targets = currentTargets(*this);
  if (targets.color)
    screen_drawing_c(*device_, getSetup())
        .drawTexturedRect(targets, screenTextureOf(_texture), _x, _y, _width, _height, _opacity, _additive, _modulate,
                          _blend, false);
}

void d3d_renderer_c::drawTexturedScreen(texture_res_c* _texture, float _opacity, bool _additive, bool _modulate,
                                        bool _blend) {
  if (!inFrame_)
    return;
  const frame_targets_s targets = currentTargets(*this);
  if (targets.color)
    screen_drawing_c(*device_, getSetup())
        .drawTexturedRect(targets, screenTextureOf(_texture), 0, 0, 0, 0, _opacity, _additive, _modulate, _blend,
                          true);
}

void d3d_renderer_c::drawColoredRect(const color_c& _color, int _x, int _y, int _width, int _height, float _opacity,
                                     bool _additive, bool _modulate) {
  if (!inFrame_)
    return;
  const frame_targets_s targets = currentTargets(*this);
  if (targets.color)
    screen_drawing_c(*device_, getSetup())
        .drawColoredRect(targets, _color, _x, _y, _width, _height, _opacity, _additive, _modulate, false);
}

// The counterpart of drawColoredRect for the whole viewport: the zero rectangle is a placeholder
// and the closing true takes its place.
void d3d_renderer_c::fillViewport(const color_c& _color, float _opacity, bool _additive, bool _modulate) {
  if (!inFrame_)
    return;
  const frame_targets_s targets = currentTargets(*this);
  if (targets.color)
    screen_drawing_c(*device_, getSetup()).drawColoredRect(targets, _color, 0, 0, 0, 0, _opacity, _additive, _modulate,
                                                           true);
}

void d3d_renderer_c::drawMaskedScreen(texture_res_c* _texture, const color_c& _color, float _opacity, bool _additive,
                                      bool _modulate) {
  if (!inFrame_)
    return;
  const frame_targets_s targets = currentTargets(*this);
  if (targets.color)
    screen_drawing_c(*device_, getSetup())
        .drawMaskedScreen(targets, screenTextureOf(_texture), _color, _opacity, _additive, _modulate);
}
