#pragma once
// The choices of the two-dimensional drawing that do not depend on the device: the display gamma
// ramp built from brightness, contrast and gamma, and the blending, clipping and sampling rules of
// the screen quads.

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

// Ramp entry i for i = 0..255: v = i / 255; contrast turns the slope about mid-grey to
// tan((contrast + 1) x 45 degrees), brightness is added, gamma applied as v^(1 / gamma); each step
// clamps to 0..1 and the result becomes truncate(v x 65535). Red, green and blue are equal.
void buildColorRamp(float _brightness, float _contrast, float _gamma, d3d9::gamma_ramp_c& _ramp);

// Blending of one screen quad.
struct screen_blend_s {
  bool enabled = false;
  d3d9::blend_e source = d3d9::BLEND_ONE;
  d3d9::blend_e destination = d3d9::BLEND_ZERO;
};

// Rectangles, screens and viewport fills: translucent = opacity < 1 or the blend flag; modulate
// multiplies the target by the source, additive adds onto it.
screen_blend_s getScreenQuadBlend(float _opacity, bool _additive, bool _modulate, bool _blend);
// The masked screen blends only for additive or modulate; its opacity moves the alpha threshold.
screen_blend_s getMaskedScreenBlend(bool _additive, bool _modulate);
// The alpha-test reference of the masked screen: texels with alpha at or above 1 - opacity stay.
inline float getMaskedScreenAlphaReference(float _opacity) { return 1.0f - _opacity; }

// Clipping is needed only when the rectangle reaches outside the viewport.
bool rectNeedsClipping(int _x, int _y, int _width, int _height, int _viewportX, int _viewportY,
                       int _viewportWidth, int _viewportHeight);
