#pragma once
// Euler angles in radians. hpb_c: heading about the vertical Y axis (from +Z towards +X), pitch
// about X (a positive pitch lowers the forward direction), bank about the forward Z axis; the
// rotation matrix is Rz(bank) * Rx(pitch) * Ry(heading) for row vectors. ypr_c is the same
// orientation with pitch and roll of opposite sign.

#include <iosfwd>
#include <type_traits>

#include "foundation/math/scalar.h"

class vec3_c;
class mat3x3_c;
class mat4x3_c;
class mat4x4_c;
class ypr_c;

class hpb_c {
 public:
  float h, p, b;

  hpb_c() = default;
  hpb_c(float _h, float _p, float _b) : h(_h), p(_p), b(_b) {}
  // Heading and pitch of a direction, bank 0; a direction shorter than 2^-23 gives (0, 0, 0).
  explicit hpb_c(const vec3_c& _direction);
  // Angles of the rotation part (h and b in [-pi, pi], p in [-pi/2, pi/2]).
  explicit hpb_c(const mat3x3_c& _m);
  explicit hpb_c(const mat4x3_c& _m);
  explicit hpb_c(const mat4x4_c& _m);
  // (y, -p, -r).
  explicit hpb_c(const ypr_c& _angles);

  void setZero() { h = p = b = 0.0f; }
  void set(float _h, float _p, float _b) { h = _h; p = _p; b = _b; }
  void setSum(const hpb_c& _a, const hpb_c& _c) { h = _a.h + _c.h; p = _a.p + _c.p; b = _a.b + _c.b; }
  void setDifference(const hpb_c& _a, const hpb_c& _c) { h = _a.h - _c.h; p = _a.p - _c.p; b = _a.b - _c.b; }
  void setProduct(float _k, const hpb_c& _v) { h = _k * _v.h; p = _k * _v.p; b = _k * _v.b; }
  void setProduct(const hpb_c& _v, float _k) { setProduct(_k, _v); }
  void setQuotient(float _k, const hpb_c& _v) { h = _k / _v.h; p = _k / _v.p; b = _k / _v.b; }
  void setQuotient(const hpb_c& _v, float _k) { setProduct(1.0f / _k, _v); }

  bool operator==(const hpb_c& _o) const { return nearlyEqual(h, _o.h) && nearlyEqual(p, _o.p) && nearlyEqual(b, _o.b); }
  bool operator!=(const hpb_c& _o) const { return !(*this == _o); }
};

class ypr_c {
 public:
  float y, p, r;

  ypr_c() = default;
  ypr_c(float _y, float _p, float _r) : y(_y), p(_p), r(_r) {}
  // (h, -p, -b).
  explicit ypr_c(const hpb_c& _angles) : y(_angles.h), p(-_angles.p), r(-_angles.b) {}

  void setZero() { y = p = r = 0.0f; }
  void set(float _y, float _p, float _r) { y = _y; p = _p; r = _r; }
  void setSum(const ypr_c& _a, const ypr_c& _b) { y = _a.y + _b.y; p = _a.p + _b.p; r = _a.r + _b.r; }
  void setDifference(const ypr_c& _a, const ypr_c& _b) { y = _a.y - _b.y; p = _a.p - _b.p; r = _a.r - _b.r; }
  void setProduct(float _k, const ypr_c& _v) { y = _k * _v.y; p = _k * _v.p; r = _k * _v.r; }
  void setProduct(const ypr_c& _v, float _k) { setProduct(_k, _v); }
  void setQuotient(float _k, const ypr_c& _v) { y = _k / _v.y; p = _k / _v.p; r = _k / _v.r; }
  void setQuotient(const ypr_c& _v, float _k) { setProduct(1.0f / _k, _v); }

  bool operator==(const ypr_c& _o) const { return nearlyEqual(y, _o.y) && nearlyEqual(p, _o.p) && nearlyEqual(r, _o.r); }
  bool operator!=(const ypr_c& _o) const { return !(*this == _o); }
};

inline hpb_c::hpb_c(const ypr_c& _angles) : h(_angles.y), p(-_angles.p), b(-_angles.r) {}

static_assert(std::is_trivially_copyable<hpb_c>::value && sizeof(hpb_c) == 3 * sizeof(float), "hpb_c layout");
static_assert(std::is_trivially_copyable<ypr_c>::value && sizeof(ypr_c) == 3 * sizeof(float), "ypr_c layout");

// Text stream read: three whitespace-separated numbers in degrees, converted to radians.
std::istream& operator>>(std::istream& _in, hpb_c& _angles);
