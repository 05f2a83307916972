#pragma once
// Small helpers that more than one part of the heads-up display uses.

#include <algorithm>

namespace hud_support {

// The smallest shadow offset of a text style; smaller ones (and 0) are raised to it.
inline constexpr float MIN_SHADOW_OFFSET = 1.1920929e-7f;

// _value limited to [0, 1].
inline float clamp01(float _value) { return std::min(std::max(_value, 0.0f), 1.0f); }

}  // namespace hud_support
