/*
 * Draws flat quads and glyphs in pixel coordinates and moves whole pictures to and from the
 * device. The drawing methods share one path: setScreenState lays down a common baseline, the
 * method overrides what differs, and the vertices go straight to the device with DrawPrimitiveUP.
 * The baseline leaves blending, alpha test and texture stages open, so each method has to set
 * these itself, and after it.
 */
#include "render/d3d9/screen_drawing.h"

#include <cstring>

#include "render/d3d9/d3d_setup.h"
#include "render/d3d9/screen_rules.h"
#include "render/image/image.h"
#include "render/vertex_format.h"

using namespace d3d9;

namespace {

// Every pre-transformed vertex sits at depth 1 with this reciprocal w.
constexpr float SCREEN_Z = 1.0f;
constexpr float SCREEN_RHW = 1.1920929e-7f;
// The alpha-test reference of glyphs, 0.01 (2 of 255).
constexpr float GLYPH_ALPHA_REFERENCE = 0.01f;

// The members must stay in this order and unpadded: 16 bytes of position and 4 of colour give the
// stride of 20 that drawColoredQuad passes as sizeof.
struct colored_vertex_s {
  float x, y, z, rhw;
  uint32_t color;
};
static_assert(sizeof(glyph_vertex_s) == 36, "glyph vertices are drawn with a stride of 36 bytes");

struct textured_vertex_s {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

const d3d_setup_c::texture_op_c DISABLE_OP = {TOP_DISABLE, TA_CURRENT, TA_TEXTURE, TA_CURRENT};
const d3d_setup_c::texture_op_c SELECT_TEXTURE = {TOP_SELECTARG1, TA_CURRENT, TA_TEXTURE, TA_CURRENT};
// At stage 0 the current colour is the vertex colour; at stage 1 it is the result of stage 0,
// which lets drawGlyphs multiply the background onto an already coloured glyph.
const d3d_setup_c::texture_op_c MODULATE_TEXTURE = {TOP_MODULATE, TA_CURRENT, TA_TEXTURE, TA_CURRENT};

// The rectangle of the whole viewport.
void coverViewport(const frame_targets_s& _targets, int& _x, int& _y, int& _width, int& _height) {
  _x = _targets.x;
  _y = _targets.y;
  _width = _targets.width;
  _height = _targets.height;
}

bool needsClipping(const frame_targets_s& _targets, int _x, int _y, int _width, int _height) {
  return rectNeedsClipping(_x, _y, _width, _height, _targets.x, _targets.y, _targets.width, _targets.height);
}

// Direct3D stops at the first disabled stage, so switching off the one after the last used also
// silences all later ones.
void disableStage(d3d_setup_c& _setup, int _stage) {
  _setup.setTextureStage(_stage, DISABLE_OP, DISABLE_OP, nullptr);
}

}  // namespace

void screen_drawing_c::drawColoredQuad(float _x0, float _y0, float _x1, float _y1, uint32_t _color) {
  // Strip order is top left, top right, bottom left, bottom right. Direct3D 9 puts pixel centres
  // on whole numbers, so a quad from 0 to 4 becomes -0.5 to 3.5 and covers exactly the columns 0,
  // 1, 2 and 3.
  const colored_vertex_s v[4] = {{_x0 - 0.5f, _y0 - 0.5f, SCREEN_Z, SCREEN_RHW, _color},
                                 {_x1 - 0.5f, _y0 - 0.5f, SCREEN_Z, SCREEN_RHW, _color},
                                 {_x0 - 0.5f, _y1 - 0.5f, SCREEN_Z, SCREEN_RHW, _color},
                                 {_x1 - 0.5f, _y1 - 0.5f, SCREEN_Z, SCREEN_RHW, _color}};
  device_.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(colored_vertex_s));
}

void screen_drawing_c::drawTexturedQuad(float _u0, float _v0, float _u1, float _v1, float _x0, float _y0, float _x1,
                                        float _y1, uint32_t _color) {
  const textured_vertex_s v[4] = {{_x0 - 0.5f, _y0 - 0.5f, SCREEN_Z, SCREEN_RHW, _color, _u0, _v0},
                                  {_x1 - 0.5f, _y0 - 0.5f, SCREEN_Z, SCREEN_RHW, _color, _u1, _v0},
                                  {_x0 - 0.5f, _y1 - 0.5f, SCREEN_Z, SCREEN_RHW, _color, _u0, _v1},
                                  {_x1 - 0.5f, _y1 - 0.5f, SCREEN_Z, SCREEN_RHW, _color, _u1, _v1}};
  device_.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(textured_vertex_s));
}

void screen_drawing_c::clear(const frame_targets_s& _targets, const color_c& _color, float _alpha, bool _color_,
                             bool _depth, bool _stencil) {
  // Direct3D 9 fails the whole Clear when the stencil flag is given without a stencil buffer, so
  // the request is dropped rather than passed on.
  const bool stencil = _stencil && _targets.stencil;
  if (!_color_ && !_depth && !stencil)
    return;
  setup_.setRenderTargets(_targets.color, _targets.depth);
  setup_.setViewport(_targets.x, _targets.y, _targets.width, _targets.height);
  const uint32_t flags = (_color_ ? uint32_t(CLEAR_TARGET) : 0u) | (_depth ? uint32_t(CLEAR_ZBUFFER) : 0u) | (stencil ? uint32_t(CLEAR_STENCIL) : 0u);
  device_.Clear(0, nullptr, flags, packColor(_color, _alpha), 1.0f, 0);
}

void screen_drawing_c::fill(const frame_targets_s& _targets, const color_c& _color, float _alpha, bool _color_,
                            bool _depth, bool _stencil) {
  const bool stencil = _stencil && _targets.stencil;
  if (!_color_ && !_depth && !stencil)
    return;
  if (!_color_ && !stencil) {
    // Depth alone: a clear of the viewport writes the same far depth the quad at SCREEN_Z would,
    // and a software rasterizer clears whole tiles where it would run a shader for every pixel.
    static_assert(SCREEN_Z == 1.0f, "the clear writes the far depth");
    clear(_targets, _color, _alpha, false, true, false);
    return;
  }
  setScreenState(_targets, false, 0);
  // Has to follow setScreenState, which binds the same targets without the colour flags and turns
  // depth and stencil off. A fill of the stencil alone passes false for all four flags.
  setup_.setRenderTargets(_targets.color, _targets.depth, _color_, _color_, _color_, _color_);
  setup_.setBlend(false);
  // Direct3D writes no depth while the depth test is off, so the test is switched on with a
  // comparison that passes every pixel.
  setup_.setDepth(_depth, _depth, CMP_ALWAYS);
  // Reference 0 with REPLACE in all three outcomes stores the same stencil value that clear
  // writes.
  setup_.setStencil(stencil, 0, CMP_ALWAYS, STENCILOP_REPLACE, STENCILOP_REPLACE, STENCILOP_REPLACE);
  setup_.setAlphaTest(false);
  disableStage(setup_, 0);
  drawColoredQuad(float(_targets.x), float(_targets.y), float(_targets.x + _targets.width),
                  float(_targets.y + _targets.height), packColor(_color, _alpha));
}

void screen_drawing_c::setScreenState(const frame_targets_s& _targets, bool _clipping, int _uvSets) {
  setup_.setRenderTargets(_targets.color, _targets.depth);
  setup_.setViewport(_targets.x, _targets.y, _targets.width, _targets.height);
  setup_.setNormalize(false);
  setup_.setCullMode(CULL_NONE);
  setup_.setClipPlanes(nullptr, 0);
  setup_.setClipping(_clipping);
  setup_.setFillMode(FILL_SOLID);
  setup_.setDepth(false, false);
  setup_.setStencil(false);
  setup_.setShading(false);
  setup_.setSpecular(false);
  setup_.setFog(nullptr, false);
  setup_.setLighting(false);
  setup_.setColorVertex(true);
  setup_.setVertexBlend(false, 0);
  // DrawPrimitiveUP leaves stream 0 unbound in Direct3D 9, so binding no streams here keeps the
  // cached state in step with the device.
  setup_.setStreams(nullptr, nullptr, 0);
  setup_.setInstancing(0);
  setup_.setPixelShader(0);
  // _uvSets has to fit the vertices sent next: 0 for coloured quads, 1 for textured ones, 2 for
  // glyphs.
  const vertex_format_c format(0, 0, 0, 1, _uvSets);
  setup_.setVertexFormat(0, &format, nullptr, false);
}

void screen_drawing_c::setQuadTexture(const screen_texture_s& _texture, bool _modulate, bool _linear) {
  const d3d_setup_c::texture_op_c& op = _modulate ? MODULATE_TEXTURE : SELECT_TEXTURE;
  setup_.setTextureStage(0, op, op, _texture.texture, 0);
  setup_.setSamplerFilter(0, _texture.mipmapped, _linear, false);
  disableStage(setup_, 1);
}

void screen_drawing_c::drawColoredRect(const frame_targets_s& _targets, const color_c& _color, int _x, int _y,
                                       int _width, int _height, float _opacity, bool _additive, bool _modulate,
                                       bool _fullViewport) {
  // Written as a negation so that a NaN opacity is turned away as well.
  if (!(_opacity > 0.0f))
    return;
  if (_fullViewport)
    coverViewport(_targets, _x, _y, _width, _height);
  setScreenState(_targets, !_fullViewport && needsClipping(_targets, _x, _y, _width, _height), 0);
  setup_.setAlphaTest(false);
  const screen_blend_s blend = getScreenQuadBlend(_opacity, _additive, _modulate, false);
  setup_.setBlend(blend.enabled, blend.source, blend.destination, BLENDOP_ADD);
  disableStage(setup_, 0);
  drawColoredQuad(float(_x), float(_y), float(_x + _width), float(_y + _height), packColor(_color, _opacity));
}

void screen_drawing_c::drawTexturedRect(const frame_targets_s& _targets, const screen_texture_s& _texture, int _x,
                                        int _y, int _width, int _height, float _opacity, bool _additive,
                                        bool _modulate, bool _blend, bool _fullViewport) {
  if (!_texture.texture || !(_opacity > 0.0f))
    return;
  if (_fullViewport)
    coverViewport(_targets, _x, _y, _width, _height);
  // Tested after coverViewport, so a full-viewport call is judged by the viewport's size and not
  // by the one passed in.
  if (_width <= 0 || _height <= 0)
    return;
  setScreenState(_targets, !_fullViewport && needsClipping(_targets, _x, _y, _width, _height), 1);
  setup_.setAlphaTest(false);
  const screen_blend_s blend = getScreenQuadBlend(_opacity, _additive, _modulate, _blend);
  setup_.setBlend(blend.enabled, blend.source, blend.destination, BLENDOP_ADD);
  // A texture drawn at its own size is sampled point for point.
  setQuadTexture(_texture, _opacity < 1.0f, _width != _texture.width || _height != _texture.height);
  // White keeps the texture's colours, and the vertex alpha carries the opacity. At opacity 1 this
  // would multiply by one, which is why the plain selection above gives the same picture.
  drawTexturedQuad(0.0f, 0.0f, 1.0f, 1.0f, float(_x), float(_y), float(_x + _width), float(_y + _height),
                   packColor(color_c(1.0f, 1.0f, 1.0f), _opacity));
}

void screen_drawing_c::drawMaskedScreen(const frame_targets_s& _targets, const screen_texture_s& _texture,
                                        const color_c& _color, float _opacity, bool _additive, bool _modulate) {
  if (!_texture.texture || !(_opacity > 0.0f))
    return;
  setScreenState(_targets, false, 1);
  // Opacity 0.25 gives the reference 0.75, so only texels with alpha of 0.75 or more appear; at
  // opacity 1 the reference is 0 and all pass.
  setup_.setAlphaTest(true, getMaskedScreenAlphaReference(_opacity));
  const screen_blend_s blend = getMaskedScreenBlend(_additive, _modulate);
  setup_.setBlend(blend.enabled, blend.source, blend.destination, BLENDOP_ADD);
  setQuadTexture(_texture, false, _targets.width != _texture.width || _targets.height != _texture.height);
  // The colour reaches the vertices only; the texture stage does not read it.
  drawTexturedQuad(0.0f, 0.0f, 1.0f, 1.0f, float(_targets.x), float(_targets.y), float(_targets.x + _targets.width),
                   float(_targets.y + _targets.height), packColor(_color, _opacity));
}

void screen_drawing_c::drawGlyphs(const frame_targets_s& _targets, const screen_texture_s& _atlas,
                                  const screen_texture_s& _background, const std::vector<glyph_vertex_s>& _vertices) {
  if (!_atlas.texture || _vertices.size() < 3)
    return;
  // The vertices come ready-made from the caller and are not measured, so clipping is on
  // throughout. Two texture sets are declared even without a background, because glyph_vertex_s
  // has both.
  setScreenState(_targets, true, 2);
  setup_.setShading(true);
  // Reference 2 of 255: the empty texels of a glyph's cell leave the target alone.
  setup_.setAlphaTest(true, GLYPH_ALPHA_REFERENCE);
  setup_.setBlend(true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD);
  setup_.setTextureStage(0, MODULATE_TEXTURE, MODULATE_TEXTURE, _atlas.texture, 0);
  setup_.setSamplerFilter(0, false, false, false);
  int next = 1;
  if (_background.texture) {
    setup_.setTextureStage(1, MODULATE_TEXTURE, MODULATE_TEXTURE, _background.texture, 1);
    setup_.setSamplerFilter(1, _background.mipmapped, true, false);
    next = 2;
  }
  disableStage(setup_, next);
  // Whole triangles only: 7 vertices give 2 triangles and the last vertex is not drawn.
  device_.DrawPrimitiveUP(PT_TRIANGLELIST, uint32_t(_vertices.size() / 3), _vertices.data(), sizeof(glyph_vertex_s));
}

void screen_drawing_c::drawShadowDarkening(const frame_targets_s& _targets, const color_c& _shadowColor,
                                           float _shadowIntensity) {
  setScreenState(_targets, false, 0);
  // Reference 0 LESS than the stored value: every pixel with a stencil count.
  setup_.setStencil(true, 0, CMP_LESS, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, false);
  setup_.setAlphaTest(false);
  // An intensity of 0.25 mixes a quarter of the shadow colour with three quarters of the stored
  // pixel.
  setup_.setBlend(true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD);
  disableStage(setup_, 0);
  drawColoredQuad(float(_targets.x), float(_targets.y), float(_targets.x + _targets.width),
                  float(_targets.y + _targets.height), packColor(_shadowColor, _shadowIntensity));
}

void screen_drawing_c::correctColor(float _brightness, float _contrast, float _gamma, bool _forNextFrame) {
  // Built anew from the three values at each call, so repeated corrections replace one another and
  // do not add up.
  gamma_ramp_c ramp;
  buildColorRamp(_brightness, _contrast, _gamma, ramp);
  if (_forNextFrame)
    device_.setGammaRampForNextFrame(&ramp);
  else
    device_.SetGammaRamp(0, 0, &ramp);
}

bool screen_drawing_c::capture(image_c& _image, int _windowWidth, int _windowHeight, int _x, int _y, int _width,
                               int _height) {
  if (_windowWidth <= 0 || _windowHeight <= 0 || _width <= 0 || _height <= 0)
    return false;
  std::shared_ptr<surface_c> surface;
  if (device_.CreateOffscreenPlainSurface(uint32_t(_windowWidth), uint32_t(_windowHeight), FMT_A8R8G8B8,
                                          POOL_SCRATCH, &surface) != OK || !surface)
    return false;
  // Fetches the whole picture, which is why the surface has the window's size; the wanted
  // rectangle is cut out by the lock.
  if (device_.GetFrontBufferData(0, surface.get()) != OK)
    return false;
  const rect_c rect = {_x, _y, _x + _width, _y + _height};
  locked_rect_c locked{};
  if (surface->LockRect(&locked, &rect, LOCK_READONLY) != OK)
    return false;
  // Created only once the lock has succeeded, so that the earlier failures leave the caller's
  // image as it was.
  _image.create(_width, _height, FORMAT_X8R8G8B8);
  const size_t rowSize = _image.getRowSize();
  const uint8_t* source = static_cast<const uint8_t*>(locked.pBits);
  uint8_t* target = _image.getPixels();
  // The pitch belongs to the window-wide surface: for a rectangle 100 pixels wide in a window of
  // 640, an image row has 400 bytes but the pitch is at least 2560, and one single copy would take
  // in pixels outside the rectangle.
  if (size_t(locked.Pitch) == rowSize) {
    std::memcpy(target, source, _image.getDataSize());
  } else {
    for (int row = 0; row < _height; ++row)
      std::memcpy(target + size_t(row) * rowSize, source + size_t(row) * size_t(locked.Pitch), rowSize);
  }
  surface->UnlockRect();
  return true;
}
