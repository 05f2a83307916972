/*
 * Computes the gamma ramp and picks blend factors and clipping from plain values. The functions
 * share no state and call no device, so they can be used in any order.
 */
#include "render/d3d9/screen_rules.h"

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float _v) { return std::min(std::max(_v, 0.0f), 1.0f); }

}  // namespace

void buildColorRamp(float _brightness, float _contrast, float _gamma, d3d9::gamma_ramp_c& _ramp) {
  // Contrast 0 gives tan(45 degrees) = 1, the unchanged line; -1 gives slope 0, a flat grey of
  // 0.5.
  const float slope = std::tan((_contrast + 1.0f) * float(M_PI) / 4.0f);
  for (int i = 0; i < 256; ++i) {
    float v = i * (1.0f / 255.0f);
    if (_contrast != 0.0f)
      v = clamp01((v - 0.5f) * slope + 0.5f);
    if (_brightness != 0.0f)
      v = clamp01(v + _brightness);
    if (_gamma != 1.0f)
      v = std::pow(v, 1.0f / _gamma);
    // The product is a float, as every step before it, and truncated after its rounding.
    const float product = v * 65535.0f;
    const double w = std::trunc(double(product));
    // Clamped before the conversion: a NaN or an out-of-range value never reaches the integer.
    const uint16_t entry = !(w > 0.0) ? 0 : w >= 65535.0 ? 65535 : static_cast<uint16_t>(w);
    _ramp.red[i] = _ramp.green[i] = _ramp.blue[i] = entry;
  }
}

screen_blend_s getScreenQuadBlend(float _opacity, bool _additive, bool _modulate, bool _blend) {
  const bool translucent = _opacity < 1.0f || _blend;
  screen_blend_s r;
  r.enabled = _additive || _modulate || translucent;
  // Modulate decides the source and additive the destination, each ahead of translucency. Both
  // together give target x source + target; opacity 0.5 alone gives the usual alpha mix.
  r.source = _modulate ? d3d9::BLEND_DESTCOLOR : translucent ? d3d9::BLEND_SRCALPHA : d3d9::BLEND_ONE;
  r.destination = _additive ? d3d9::BLEND_ONE : translucent ? d3d9::BLEND_INVSRCALPHA : d3d9::BLEND_ZERO;
  return r;
}

screen_blend_s getMaskedScreenBlend(bool _additive, bool _modulate) {
  screen_blend_s r;
  r.enabled = _additive || _modulate;
  r.source = _modulate ? d3d9::BLEND_DESTCOLOR : d3d9::BLEND_ONE;
  r.destination = _additive ? d3d9::BLEND_ONE : d3d9::BLEND_ZERO;
  return r;
}

bool rectNeedsClipping(int _x, int _y, int _width, int _height, int _viewportX, int _viewportY,
                       int _viewportWidth, int _viewportHeight) {
  // Touching the edge is still inside: x 600 with width 40 ends at 640, which is not greater than
  // the end of a viewport 640 wide from 0.
  return _x < _viewportX || _y < _viewportY || _x + _width > _viewportX + _viewportWidth ||
         _y + _height > _viewportY + _viewportHeight;
}
