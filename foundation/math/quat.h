#pragma once
// Quaternion {a, b, c, d} with a the real part. The matrix made from a quaternion rotates row
// vectors by its conjugate; vec3_c::rotate(q) rotates by the quaternion itself.

#include <type_traits>

#include "foundation/math/vector.h"

class mat3x3_c;
class mat4x3_c;
class mat4x4_c;

class quat_c {
 public:
  float a, b, c, d;

  quat_c() = default;
  quat_c(float _a, float _b, float _c, float _d) : a(_a), b(_b), c(_c), d(_d) {}
  // Real part and imaginary part copied as they are.
  quat_c(float _re, const vec3_c& _im) : a(_re), b(_im.x), c(_im.y), d(_im.z) {}
  // Rotation by _angle radians about _axis (normalised here).
  quat_c(const vec3_c& _axis, float _angle);
  // The quaternion of a rotation matrix (rotation part / upper-left block).
  explicit quat_c(const mat3x3_c& _m);
  explicit quat_c(const mat4x3_c& _m);
  explicit quat_c(const mat4x4_c& _m);

  float getRe() const { return a; }
  // The imaginary part (b, c, d), in place: valid as long as the quaternion.
  vec3_c& getIm() { return *reinterpret_cast<vec3_c*>(&b); }
  const vec3_c& getIm() const { return *reinterpret_cast<const vec3_c*>(&b); }
  // Rotation axis with a sign that follows the real part; (0, 0, 0) for the identity.
  vec3_c getAxis() const;
  // 2 acos(min(|a|, 1)), in [0, pi].
  float getAngle() const;
  float getAbsoluteValue() const { return getMagnitude(); }
  float getMagnitude() const;
  float getInverseAbsoluteValue() const { return getInverseMagnitude(); }
  float getInverseMagnitude() const { return static_cast<float>(fastInvSqrt(getSquareMagnitude())); }
  float getNorm() const { return getSquareMagnitude(); }
  float getSquareMagnitude() const { return a * a + b * b + c * c + d * d; }

  void setIdentity() { set(1.0f, 0.0f, 0.0f, 0.0f); }
  void set(float _a, float _b, float _c, float _d) { a = _a; b = _b; c = _c; d = _d; }
  void setSum(const quat_c& _q, const quat_c& _r) { set(_q.a + _r.a, _q.b + _r.b, _q.c + _r.c, _q.d + _r.d); }
  void setDifference(const quat_c& _q, const quat_c& _r) { set(_q.a - _r.a, _q.b - _r.b, _q.c - _r.c, _q.d - _r.d); }
  void setProduct(float _k, const quat_c& _q) { set(_k * _q.a, _k * _q.b, _k * _q.c, _k * _q.d); }
  void setProduct(const quat_c& _q, float _k) { setProduct(_k, _q); }
  // Hamilton product _q * _r; either operand may be this.
  void setProduct(const quat_c& _q, const quat_c& _r);
  void setQuotient(const quat_c& _q, float _k) { setProduct(1.0f / _k, _q); }
  // _q * _r^-1.
  void setQuotient(const quat_c& _q, const quat_c& _r);
  // _k * _q^-1.
  void setQuotient(float _k, const quat_c& _q);
  // Spherical interpolation along the shorter arc, normalised; either end may be this.
  void setSlerp(const quat_c& _q1, const quat_c& _q2, float _t);
  // The arc between two unit vectors, chosen so that the matrix built from it maps _u onto _v.
  void setArc(const vec3_c& _u, const vec3_c& _v);
  // Scales to unit length; unchanged when the inverse length is not finite.
  void normalize();
  void conjugate() { b = -b; c = -c; d = -d; }
  // (a, -b, -c, -d) / |q|^2; no test for zero.
  void invert();

  bool operator==(const quat_c& _o) const
  {
    return nearlyEqual(a, _o.a) && nearlyEqual(b, _o.b) && nearlyEqual(c, _o.c) && nearlyEqual(d, _o.d);
  }
  bool operator!=(const quat_c& _o) const { return !(*this == _o); }
  quat_c operator*(const quat_c& _r) const { quat_c q; q.setProduct(*this, _r); return q; }
};

static_assert(std::is_trivially_copyable<quat_c>::value && sizeof(quat_c) == 4 * sizeof(float), "quat_c layout");
