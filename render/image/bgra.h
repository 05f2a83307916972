#pragma once
// A packed 8-bit colour: bytes B, G, R, A in this order, as 32-bit pixels and the device store them.

#include <cstdint>

#include "foundation/math/color.h"

struct bgra_c {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t a = 0;

  bgra_c() = default;
  bgra_c(uint8_t _r, uint8_t _g, uint8_t _b, uint8_t _a) : b(_b), g(_g), r(_r), a(_a) {}
  // Each float channel saturated: 0 at or below 0, 255 at or above 1, else truncate(c x 256).
  bgra_c(const color_c& _colour, float _alpha)
      : b(toByte(_colour.b)), g(toByte(_colour.g)), r(toByte(_colour.r)), a(toByte(_alpha)) {}

  static uint8_t toByte(float _c) {
    if (!(_c > 0.0f)) return 0;
    if (_c >= 1.0f) return 255;
    return uint8_t(_c * 256.0f);
  }
};
