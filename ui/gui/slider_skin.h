#pragma once
// The slider skin built into the program, for sliders without a skin of their own when the
// application has no default one: a BMP file of 304 x 16 pixels in 16 colours.

#include <cstdint>

constexpr uint32_t SLIDER_SKIN_BMP_SIZE = 2550;
extern const uint8_t SLIDER_SKIN_BMP[SLIDER_SKIN_BMP_SIZE];
