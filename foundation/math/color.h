#pragma once
// Float RGB colours and their HSV form. Channels are usually 0 to 1 and stay as they are outside
// that range until saturate. The hue is in degrees in [0, 360), -1 for grey.

#include <type_traits>

#include "foundation/math/scalar.h"

class hsv_c;

class color_c {
 public:
  float r, g, b;

  color_c() = default;
  color_c(float _r, float _g, float _b) : r(_r), g(_g), b(_b) {}
  // Grey: every channel _grey.
  explicit color_c(float _grey) : r(_grey), g(_grey), b(_grey) {}
  explicit color_c(const hsv_c& _hsv);

  void setZero() { r = g = b = 0.0f; }
  void set(float _r, float _g, float _b) { r = _r; g = _g; b = _b; }
  // Clamps every channel into [0, 1].
  void saturate();
  // 0.3 r + 0.59 g + 0.11 b.
  float getLuminance() const { return 0.3f * r + 0.59f * g + 0.11f * b; }

  bool operator==(const color_c& _o) const { return nearlyEqual(r, _o.r) && nearlyEqual(g, _o.g) && nearlyEqual(b, _o.b); }
  bool operator!=(const color_c& _o) const { return !(*this == _o); }
};

class hsv_c {
 public:
  float h, s, v;

  hsv_c() = default;
  hsv_c(float _h, float _s, float _v) : h(_h), s(_s), v(_v) {}
  explicit hsv_c(const color_c& _rgb);

  bool operator==(const hsv_c& _o) const { return nearlyEqual(h, _o.h) && nearlyEqual(s, _o.s) && nearlyEqual(v, _o.v); }
  bool operator!=(const hsv_c& _o) const { return !(*this == _o); }
};

static_assert(std::is_trivially_copyable<color_c>::value && sizeof(color_c) == 3 * sizeof(float), "color_c layout");
static_assert(std::is_trivially_copyable<hsv_c>::value && sizeof(hsv_c) == 3 * sizeof(float), "hsv_c layout");

// The sector method. A saturation of 0 or a negative hue gives grey; a hue of 360 or more is
// wrapped into [0, 360).
color_c hsvToRgb(const hsv_c& _hsv);
// Grey colours get the hue -1.
hsv_c rgbToHsv(const color_c& _rgb);

inline color_c::color_c(const hsv_c& _hsv) : color_c(hsvToRgb(_hsv)) {}
inline hsv_c::hsv_c(const color_c& _rgb) : hsv_c(rgbToHsv(_rgb)) {}
