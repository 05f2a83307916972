#pragma once
// Scalar routines shared by the whole math library: the fast inverse square root used by every
// normalisation, the fixed-tolerance float comparison and a combined sine and cosine.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace math_limits {
// Equality tolerance of every math value: 2^-23.
constexpr float EPSILON = FLT_EPSILON;
// Finiteness bound: an inverse length above it is infinite or undefined and is not applied.
constexpr float MAX = FLT_MAX;
}  // namespace math_limits

// Single-precision pi and the degree-to-radian factor used by the text streams.
constexpr float PI_F = 3.14159265358979323846f;
constexpr float DEG_TO_RAD_F = 0.017453292f;

// Approximate 1/sqrt(_x) for _x >= 0: a bit-level first guess refined by three Newton steps in
// double precision. Returns +infinity for +0, which callers use to detect zero-length vectors.
inline double fastInvSqrt(float _x)
{
  uint32_t bits;
  std::memcpy(&bits, &_x, sizeof bits);
  const uint32_t guessBits = (0xBE6EB508u - bits) >> 1;
  const uint32_t halfBits = bits - 0x800000u;  // one less in the exponent field: _x / 2
  float guess, half;
  std::memcpy(&guess, &guessBits, sizeof guess);
  std::memcpy(&half, &halfBits, sizeof half);

  double y = guess;
  const double h = half;
  y = y * (1.5 - h * y * y);
  y = y * (1.5 - h * y * y);
  y = y * (1.5 - h * y * y);
  return y;
}

// True when the two values differ by strictly less than 2^-23 (an absolute tolerance).
inline bool nearlyEqual(float _a, float _b)
{
  return std::fabs(static_cast<double>(_a) - static_cast<double>(_b)) < static_cast<double>(math_limits::EPSILON);
}

// Sine and cosine of an angle in radians. An angle of exactly +0.0 gives 0 and 1 without
// evaluating either function.
inline void sinCos(float _angle, float& _sine, float& _cosine)
{
  uint32_t bits;
  std::memcpy(&bits, &_angle, sizeof bits);
  if (bits == 0) {
    _sine = 0.0f;
    _cosine = 1.0f;
    return;
  }
  _sine = std::sin(_angle);
  _cosine = std::cos(_angle);
}

// Computes the factor that normalises a value whose squared length is _squareLength. Returns
// false when that factor is infinite or not a number: the value must then stay unchanged.
inline bool normalizingFactor(float _squareLength, double& _factor)
{
  _factor = fastInvSqrt(_squareLength);
  return _factor <= static_cast<double>(math_limits::MAX);
}

// Normalises _count floats in place by the rule every math value follows: multiplied by
// fastInvSqrt of their sum of squares (in float) when that factor is finite, else unchanged.
inline void normalizeComponents(float* _c, int _count)
{
  float squareLength = 0.0f;
  for (int n = 0; n < _count; ++n) squareLength += _c[n] * _c[n];
  double r;
  if (!normalizingFactor(squareLength, r)) return;
  for (int n = 0; n < _count; ++n) _c[n] = static_cast<float>(_c[n] * r);
}

// Length of _count floats, the sum of squares and its root taken in double precision.
inline float exactLength(const float* _c, int _count)
{
  double sum = 0.0;
  for (int n = 0; n < _count; ++n) sum += static_cast<double>(_c[n]) * _c[n];
  return static_cast<float>(std::sqrt(sum));
}
