#pragma once
// One pixel expanded to 8-bit B, G, R, A, and the reading and writing of single pixels of the
// uncompressed colour formats by the engine's exact expansion and reduction rules.

#include <cstdint>

#include "render/image/format.h"

struct pixel8_c {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t a = 0;
};

inline uint8_t expand5(uint32_t _c) { return uint8_t((_c * 2106) >> 8); }
inline uint8_t expand6(uint32_t _c) { return uint8_t((_c * 1037) >> 8); }
inline uint8_t expand4(uint32_t _c) { return uint8_t(_c * 17); }
inline uint8_t greyOf(uint32_t _r, uint32_t _g, uint32_t _b) {
  return uint8_t((_r * 19661 + _g * 38666 + _b * 7209) >> 16);
}

// Formats readPixel understands: L8, the 32-bit and the 16-bit colour formats. A source without
// alpha gives alpha 0.
bool isPlainColourFormat(format_e _format);
pixel8_c readPixel(const uint8_t* _p, format_e _format);
// Writes L8, A8, the 32-bit and the 16-bit colour formats; unused bits are 0.
void writePixel(uint8_t* _p, format_e _format, const pixel8_c& _px);
