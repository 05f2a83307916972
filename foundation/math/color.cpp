#include "foundation/math/color.h"

#include <cmath>

namespace {

constexpr float FULL_TURN = 360.0f;
constexpr float GREY_HUE = -1.0f;

float clamp01(float _v)
{
  if (_v < 0.0f) return 0.0f;
  if (_v > 1.0f) return 1.0f;
  return _v;
}

}  // namespace

void color_c::saturate()
{
  r = clamp01(r);
  g = clamp01(g);
  b = clamp01(b);
}

color_c hsvToRgb(const hsv_c& _hsv)
{
  const float v = _hsv.v, s = _hsv.s;
  float h = _hsv.h;
  if (s == 0.0f || h < 0.0f) return color_c(v, v, v);

  // Hues of a full turn or more wrap round (a hue of exactly 360 is 0); a hue that is not a
  // number, or an infinite one, has no sector and is shown as grey.
  if (h >= FULL_TURN) h = std::fmod(h, FULL_TURN);
  if (!(h >= 0.0f && h < FULL_TURN)) return color_c(v, v, v);

  const float x = h * (1.0f / 60.0f);
  int sector = static_cast<int>(x);
  const float f = x - static_cast<float>(sector);
  // Just below 360 the single-precision scale can round up to 6: that is sector 0 with f = 0.
  if (sector >= 6) sector = 0;

  const float p = v * (1.0f - s);
  const float q = v * (1.0f - f * s);
  const float t = v * (1.0f - (1.0f - f) * s);
  switch (sector) {
    case 0: return color_c(v, t, p);
    case 1: return color_c(q, v, p);
    case 2: return color_c(p, v, t);
    case 3: return color_c(p, q, v);
    case 4: return color_c(t, p, v);
    default: return color_c(v, p, q);
  }
}

hsv_c rgbToHsv(const color_c& _rgb)
{
  const float r = _rgb.r, g = _rgb.g, b = _rgb.b;
  float lo = r;
  if (r > g) lo = g;
  if (lo > b) lo = b;
  float hi = r;
  if (g > r) hi = g;
  if (b > hi) hi = b;

  hsv_c out(GREY_HUE, 0.0f, hi);
  if (hi == 0.0f) return out;
  out.s = (hi - lo) / hi;
  if (out.s == 0.0f) return out;

  const float delta = hi - lo;
  float h;
  if (r == hi) h = (g - b) / delta;
  else if (g == hi) h = 2.0f + (b - r) / delta;
  else h = 4.0f + (r - g) / delta;
  h *= 60.0f;
  if (h < 0.0f) h += FULL_TURN;
  // A tiny negative hue rounds up to a full turn when 360 is added: keep the range [0, 360).
  if (h >= FULL_TURN) h = 0.0f;
  out.h = h;
  return out;
}
