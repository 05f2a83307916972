#pragma once
// Drawing on the current target in screen pixels: clears and fills, coloured, textured and masked
// quads, the shadow darkening quad, the display gamma ramp and the capture of the displayed
// picture. The renderer hands in where a frame draws (its current colour and depth surfaces and
// its viewport); every state goes through its state cache.

#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "platform/d3d9/d3d9.h"

class d3d_setup_c;
class image_c;

// Where one draw lands: the current colour and depth surfaces and the renderer's viewport.
struct frame_targets_s {
  std::shared_ptr<d3d9::surface_c> color;
  std::shared_ptr<d3d9::surface_c> depth;
  bool stencil = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// A texture as the screen quads read it.
struct screen_texture_s {
  std::shared_ptr<d3d9::base_texture_c> texture;
  int width = 0, height = 0;
  bool mipmapped = false;
};

// A vertex of a glyph quad: pixel position, colour, the glyph's cell in the atlas (set 0) and the
// corner of the background (set 1).
struct glyph_vertex_s {
  float x, y, z, rhw;
  uint32_t color;
  float u0, v0, u1, v1;
};

class screen_drawing_c {
 public:
  screen_drawing_c(d3d9::device_c& _device, d3d_setup_c& _setup) : device_(_device), setup_(_setup) {}

  // Two-triangle strips of pre-transformed vertices; pixel coordinates are shifted by half a
  // pixel so that texel and pixel centres meet.
  void drawColoredQuad(float _x0, float _y0, float _x1, float _y1, uint32_t _color);
  void drawTexturedQuad(float _u0, float _v0, float _u1, float _v1, float _x0, float _y0, float _x1, float _y1,
                        uint32_t _color);

  // Clears the targets inside the viewport; the stencil only when asked and present. Nothing
  // when nothing remains to clear.
  void clear(const frame_targets_s& _targets, const color_c& _color, float _alpha, bool _color_, bool _depth,
             bool _stencil);
  // The same drawn as a quad inside an open frame, so that it obeys the targets' state.
  void fill(const frame_targets_s& _targets, const color_c& _color, float _alpha, bool _color_, bool _depth,
            bool _stencil);

  // A coloured rectangle; nothing with opacity <= 0.
  void drawColoredRect(const frame_targets_s& _targets, const color_c& _color, int _x, int _y, int _width,
                       int _height, float _opacity, bool _additive, bool _modulate, bool _fullViewport);
  // A textured rectangle; nothing without the texture, with opacity <= 0 or an empty rectangle.
  void drawTexturedRect(const frame_targets_s& _targets, const screen_texture_s& _texture, int _x, int _y,
                        int _width, int _height, float _opacity, bool _additive, bool _modulate, bool _blend,
                        bool _fullViewport);
  // The texture over the viewport, keeping only the texels whose alpha reaches 1 - opacity.
  void drawMaskedScreen(const frame_targets_s& _targets, const screen_texture_s& _texture, const color_c& _color,
                        float _opacity, bool _additive, bool _modulate);
  // Glyph triangles (three vertices each) textured by the atlas and, when given, modulated by a
  // background texture over each glyph; nothing without the atlas or without vertices.
  void drawGlyphs(const frame_targets_s& _targets, const screen_texture_s& _atlas, const screen_texture_s& _background,
                  const std::vector<glyph_vertex_s>& _vertices);
  // Blends the shadow colour, with alpha = the shadow intensity, over every pixel whose stencil
  // value is not 0.
  void drawShadowDarkening(const frame_targets_s& _targets, const color_c& _shadowColor, float _shadowIntensity);

  // Builds the ramp from brightness, contrast and gamma and gives it to swap chain 0: at once, or,
  // with _forNextFrame, for the frame being drawn, which its present shows through it.
  void correctColor(float _brightness, float _contrast, float _gamma, bool _forNextFrame = false);
  // Copies the viewport rectangle of the displayed picture (a window of the given size) into the
  // image as X8R8G8B8; false, the image unchanged, when any step fails.
  bool capture(image_c& _image, int _windowWidth, int _windowHeight, int _x, int _y, int _width, int _height);

 private:
  // The state every screen quad shares; _uvSets texture sets per vertex.
  void setScreenState(const frame_targets_s& _targets, bool _clipping, int _uvSets);
  void setQuadTexture(const screen_texture_s& _texture, bool _modulateAlpha, bool _linear);

  d3d9::device_c& device_;
  d3d_setup_c& setup_;
};
