#pragma once
// Tolerant comparisons of math values for the tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Angles in radians, as floats.
constexpr float PI = 3.14159265358979f;
constexpr float HALF_PI = PI / 2;

inline ::testing::AssertionResult floatsNear(const float* _actual, const float* _expected, int _count, float _tolerance)
{
  for (int n = 0; n < _count; ++n) {
    if (!(std::fabs(_actual[n] - _expected[n]) <= _tolerance)) {
      std::string a, e;
      for (int m = 0; m < _count; ++m) {
        a += std::to_string(_actual[m]) + " ";
        e += std::to_string(_expected[m]) + " ";
      }
      return ::testing::AssertionFailure() << "element " << n << " differs: got [ " << a << "] expected [ " << e << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

// Compares any of the float value types element by element.
template <class T>
::testing::AssertionResult near(const T& _actual, const T& _expected, float _tolerance = 1e-5f)
{
  static_assert(sizeof(T) % sizeof(float) == 0, "float value type");
  return floatsNear(reinterpret_cast<const float*>(&_actual), reinterpret_cast<const float*>(&_expected),
                    static_cast<int>(sizeof(T) / sizeof(float)), _tolerance);
}
