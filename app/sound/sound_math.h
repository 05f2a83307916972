#pragma once
// The few vector operations the sound objects need, over the engine's math values.

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

#include <cmath>

inline float dotOf(const vec3_c& _a, const vec3_c& _b) { return dot(_a, _b); }

inline float lengthOf(const vec3_c& _v) { return std::sqrt(_v.getSquareMagnitude()); }

// The unit vector of _v; _v itself when its length is 0 or not finite.
inline vec3_c normalizedOf(const vec3_c& _v) {
  const float length = lengthOf(_v);
  if (!(length > 0.0f) || !std::isfinite(length)) {
    return _v;
  }
  return vec3_c(_v.x / length, _v.y / length, _v.z / length);
}

// Row 0, 1 or 2 of the matrix; the second row is the up direction, the third the facing one.
inline vec3_c matrixRow(const mat3x3_c& _m, int _row) {
  switch (_row) {
    case 0:
      return vec3_c(_m.a, _m.b, _m.c);
    case 1:
      return vec3_c(_m.e, _m.f, _m.g);
    default:
      return vec3_c(_m.i, _m.j, _m.k);
  }
}

inline mat3x3_c identityMatrix() {
  mat3x3_c m;
  m.setIdentity();
  return m;
}

inline vec3_c zeroVector() { return vec3_c(0.0f, 0.0f, 0.0f); }
