#pragma once
// Conversions of script numbers to 32-bit integers with the processor's rule for values that do
// not fit: NaN and anything outside the int32 range give INT32_MIN instead of undefined behaviour.

#include <cmath>
#include <cstdint>

// Truncation toward zero.
inline int32_t scriptTruncate(double _value)
{
  if (!(_value > -2147483649.0 && _value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(_value);
}

// Rounding to the nearest integer, ties to even.
inline int32_t scriptRoundEven(double _value)
{
  const double rounded = std::nearbyint(_value);  // default rounding mode: to nearest, ties to even
  if (!(rounded >= -2147483648.0 && rounded < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}
