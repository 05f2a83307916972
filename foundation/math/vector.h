#pragma once
// Plain float vectors of two, three and four components. Default construction leaves the
// components undefined; every other construction sets them all. Matrix products live with the
// matrices (matrix.h), rotations by Euler angles and quaternions with those types.

#include <cmath>
#include <iosfwd>
#include <type_traits>

#include "foundation/math/scalar.h"

class vec3_c;
class vec4_c;
class hpb_c;
class quat_c;
class mat3x3_c;
class mat4x3_c;
class mat4x4_c;

class vec2_c {
 public:
  float x, y;

  vec2_c() = default;
  vec2_c(float _x, float _y) : x(_x), y(_y) {}
  // Homogeneous projection: divides by z (or w) unless it is exactly 1.
  explicit vec2_c(const vec3_c& _v);
  explicit vec2_c(const vec4_c& _v);

  void setZero() { x = y = 0.0f; }
  void set(float _x, float _y) { x = _x; y = _y; }
  void setSum(const vec2_c& _a, const vec2_c& _b) { x = _a.x + _b.x; y = _a.y + _b.y; }
  void setDifference(const vec2_c& _a, const vec2_c& _b) { x = _a.x - _b.x; y = _a.y - _b.y; }
  void setProduct(float _k, const vec2_c& _v) { x = _k * _v.x; y = _k * _v.y; }
  void setProduct(const vec2_c& _v, float _k) { setProduct(_k, _v); }
  // Each component = _k divided by that component of _v.
  void setQuotient(float _k, const vec2_c& _v) { x = _k / _v.x; y = _k / _v.y; }
  void setQuotient(const vec2_c& _v, float _k) { setProduct(1.0f / _k, _v); }
  void setLerp(const vec2_c& _a, const vec2_c& _b, float _t)
  {
    x = _a.x + _t * (_b.x - _a.x);
    y = _a.y + _t * (_b.y - _a.y);
  }

  float getSquareMagnitude() const { return x * x + y * y; }
  float getMagnitude() const { return exactLength(data(), 2); }
  float getInverseMagnitude() const { return static_cast<float>(fastInvSqrt(getSquareMagnitude())); }
  // Scales to unit length; a vector whose inverse length is not finite stays unchanged.
  void normalize() { normalizeComponents(data(), 2); }
  // Counter-clockwise rotation by an angle in radians; an angle of 0 changes nothing.
  void rotate(float _angle)
  {
    if (_angle == 0.0f) return;
    float s, c;
    sinCos(_angle, s, c);
    const float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
  }

  float* data() { return &x; }
  const float* data() const { return &x; }

  vec2_c operator+(const vec2_c& _o) const { return {x + _o.x, y + _o.y}; }
  vec2_c operator-(const vec2_c& _o) const { return {x - _o.x, y - _o.y}; }
  vec2_c operator-() const { return {-x, -y}; }
  vec2_c operator*(float _k) const { return {x * _k, y * _k}; }
  vec2_c& operator+=(const vec2_c& _o) { x += _o.x; y += _o.y; return *this; }
  vec2_c& operator-=(const vec2_c& _o) { x -= _o.x; y -= _o.y; return *this; }
  vec2_c& operator*=(float _k) { x *= _k; y *= _k; return *this; }
  bool operator==(const vec2_c& _o) const { return nearlyEqual(x, _o.x) && nearlyEqual(y, _o.y); }
  bool operator!=(const vec2_c& _o) const { return !(*this == _o); }
};

class vec3_c {
 public:
  float x, y, z;

  // Axis indexes of rotate and of the matrices' setRotation.
  enum axis_e { X = 0, Y = 1, Z = 2 };

  vec3_c() = default;
  vec3_c(float _x, float _y, float _z) : x(_x), y(_y), z(_z) {}
  // (x, y, 1): the homogeneous form of a 2-D point.
  explicit vec3_c(const vec2_c& _v) : x(_v.x), y(_v.y), z(1.0f) {}
  vec3_c(const vec2_c& _v, float _z) : x(_v.x), y(_v.y), z(_z) {}
  // Homogeneous projection: divides by w unless it is exactly 1.
  explicit vec3_c(const vec4_c& _v);
  // The forward direction of the angles (cos p sin h, -sin p, cos p cos h); bank has no effect.
  explicit vec3_c(const hpb_c& _angles);

  void setZero() { x = y = z = 0.0f; }
  void set(float _x, float _y, float _z) { x = _x; y = _y; z = _z; }
  void setSum(const vec3_c& _a, const vec3_c& _b) { x = _a.x + _b.x; y = _a.y + _b.y; z = _a.z + _b.z; }
  void setDifference(const vec3_c& _a, const vec3_c& _b) { x = _a.x - _b.x; y = _a.y - _b.y; z = _a.z - _b.z; }
  void setProduct(float _k, const vec3_c& _v) { x = _k * _v.x; y = _k * _v.y; z = _k * _v.z; }
  void setProduct(const vec3_c& _v, float _k) { setProduct(_k, _v); }
  // Row vector times matrix; _v may be this. With a mat4x3_c the point is also translated.
  void setProduct(const vec3_c& _v, const mat3x3_c& _m);
  void setProduct(const vec3_c& _v, const mat4x3_c& _m);
  void setQuotient(float _k, const vec3_c& _v) { x = _k / _v.x; y = _k / _v.y; z = _k / _v.z; }
  void setQuotient(const vec3_c& _v, float _k) { setProduct(1.0f / _k, _v); }
  void setLerp(const vec3_c& _a, const vec3_c& _b, float _t)
  {
    x = _a.x + _t * (_b.x - _a.x);
    y = _a.y + _t * (_b.y - _a.y);
    z = _a.z + _t * (_b.z - _a.z);
  }
  // this = _a x _b; either argument may be this.
  void setCrossProduct(const vec3_c& _a, const vec3_c& _b)
  {
    const float nx = _a.y * _b.z - _a.z * _b.y;
    const float ny = _a.z * _b.x - _a.x * _b.z;
    const float nz = _a.x * _b.y - _a.y * _b.x;
    x = nx; y = ny; z = nz;
  }

  float getSquareMagnitude() const { return x * x + y * y + z * z; }
  float getMagnitude() const { return exactLength(data(), 3); }
  float getInverseMagnitude() const { return static_cast<float>(fastInvSqrt(getSquareMagnitude())); }
  // Scales to unit length; a vector whose inverse length is not finite stays unchanged.
  void normalize() { normalizeComponents(data(), 3); }

  // Rotation about axis 0 (X), 1 (Y) or 2 (Z) by an angle in radians, the same as multiplying by
  // the matching axis rotation matrix. An angle of 0 or another axis index changes nothing.
  void rotate(int _axis, float _angle);
  // Rotates about Z by the bank, then X by the pitch, then Y by the heading: v * R(angles).
  void rotate(const hpb_c& _angles);
  // Rotates by the quaternion itself (the opposite sense of v * matrix(q)); no normalisation.
  void rotate(const quat_c& _q);

  float* data() { return &x; }
  const float* data() const { return &x; }

  vec3_c operator+(const vec3_c& _o) const { return {x + _o.x, y + _o.y, z + _o.z}; }
  vec3_c operator-(const vec3_c& _o) const { return {x - _o.x, y - _o.y, z - _o.z}; }
  vec3_c operator-() const { return {-x, -y, -z}; }
  vec3_c operator*(float _k) const { return {x * _k, y * _k, z * _k}; }
  vec3_c& operator+=(const vec3_c& _o) { x += _o.x; y += _o.y; z += _o.z; return *this; }
  vec3_c& operator-=(const vec3_c& _o) { x -= _o.x; y -= _o.y; z -= _o.z; return *this; }
  vec3_c& operator*=(float _k) { x *= _k; y *= _k; z *= _k; return *this; }
  bool operator==(const vec3_c& _o) const
  {
    return nearlyEqual(x, _o.x) && nearlyEqual(y, _o.y) && nearlyEqual(z, _o.z);
  }
  bool operator!=(const vec3_c& _o) const { return !(*this == _o); }
};

class vec4_c {
 public:
  float x, y, z, w;

  vec4_c() = default;
  vec4_c(float _x, float _y, float _z, float _w) : x(_x), y(_y), z(_z), w(_w) {}
  // (x, y, 0, 1).
  explicit vec4_c(const vec2_c& _v) : x(_v.x), y(_v.y), z(0.0f), w(1.0f) {}
  vec4_c(const vec2_c& _v, float _z, float _w) : x(_v.x), y(_v.y), z(_z), w(_w) {}
  // (x, y, z, 1).
  explicit vec4_c(const vec3_c& _v) : x(_v.x), y(_v.y), z(_v.z), w(1.0f) {}
  vec4_c(const vec3_c& _v, float _w) : x(_v.x), y(_v.y), z(_v.z), w(_w) {}

  void setZero() { x = y = z = w = 0.0f; }
  void set(float _x, float _y, float _z, float _w) { x = _x; y = _y; z = _z; w = _w; }
  void setSum(const vec4_c& _a, const vec4_c& _b)
  {
    x = _a.x + _b.x; y = _a.y + _b.y; z = _a.z + _b.z; w = _a.w + _b.w;
  }
  void setDifference(const vec4_c& _a, const vec4_c& _b)
  {
    x = _a.x - _b.x; y = _a.y - _b.y; z = _a.z - _b.z; w = _a.w - _b.w;
  }
  void setProduct(float _k, const vec4_c& _v) { x = _k * _v.x; y = _k * _v.y; z = _k * _v.z; w = _k * _v.w; }
  void setProduct(const vec4_c& _v, float _k) { setProduct(_k, _v); }
  // Row vector times matrix; _v may be this.
  void setProduct(const vec4_c& _v, const mat4x4_c& _m);
  void setQuotient(float _k, const vec4_c& _v) { x = _k / _v.x; y = _k / _v.y; z = _k / _v.z; w = _k / _v.w; }
  void setQuotient(const vec4_c& _v, float _k) { setProduct(1.0f / _k, _v); }
  void setLerp(const vec4_c& _a, const vec4_c& _b, float _t)
  {
    x = _a.x + _t * (_b.x - _a.x);
    y = _a.y + _t * (_b.y - _a.y);
    z = _a.z + _t * (_b.z - _a.z);
    w = _a.w + _t * (_b.w - _a.w);
  }

  float getSquareMagnitude() const { return x * x + y * y + z * z + w * w; }
  float getMagnitude() const { return exactLength(data(), 4); }
  float getInverseMagnitude() const { return static_cast<float>(fastInvSqrt(getSquareMagnitude())); }
  void normalize() { normalizeComponents(data(), 4); }

  float* data() { return &x; }
  const float* data() const { return &x; }

  vec4_c operator+(const vec4_c& _o) const { return {x + _o.x, y + _o.y, z + _o.z, w + _o.w}; }
  vec4_c operator-(const vec4_c& _o) const { return {x - _o.x, y - _o.y, z - _o.z, w - _o.w}; }
  vec4_c operator-() const { return {-x, -y, -z, -w}; }
  vec4_c operator*(float _k) const { return {x * _k, y * _k, z * _k, w * _k}; }
  bool operator==(const vec4_c& _o) const
  {
    return nearlyEqual(x, _o.x) && nearlyEqual(y, _o.y) && nearlyEqual(z, _o.z) && nearlyEqual(w, _o.w);
  }
  bool operator!=(const vec4_c& _o) const { return !(*this == _o); }
};

static_assert(std::is_trivially_copyable<vec2_c>::value && sizeof(vec2_c) == 2 * sizeof(float), "vec2_c layout");
static_assert(std::is_trivially_copyable<vec3_c>::value && sizeof(vec3_c) == 3 * sizeof(float), "vec3_c layout");
static_assert(std::is_trivially_copyable<vec4_c>::value && sizeof(vec4_c) == 4 * sizeof(float), "vec4_c layout");

inline vec2_c::vec2_c(const vec3_c& _v)
{
  if (_v.z == 1.0f) { x = _v.x; y = _v.y; }
  else { x = _v.x / _v.z; y = _v.y / _v.z; }
}

inline vec2_c::vec2_c(const vec4_c& _v)
{
  if (_v.w == 1.0f) { x = _v.x; y = _v.y; }
  else { x = _v.x / _v.w; y = _v.y / _v.w; }
}

inline vec3_c::vec3_c(const vec4_c& _v)
{
  if (_v.w == 1.0f) { x = _v.x; y = _v.y; z = _v.z; }
  else { x = _v.x / _v.w; y = _v.y / _v.w; z = _v.z / _v.w; }
}

inline float dot(const vec2_c& _a, const vec2_c& _b) { return _a.x * _b.x + _a.y * _b.y; }
inline float dot(const vec3_c& _a, const vec3_c& _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z; }
inline float dot(const vec4_c& _a, const vec4_c& _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z + _a.w * _b.w; }
inline vec3_c cross(const vec3_c& _a, const vec3_c& _b)
{
  vec3_c r;
  r.setCrossProduct(_a, _b);
  return r;
}
inline vec2_c operator*(float _k, const vec2_c& _v) { return _v * _k; }
inline vec3_c operator*(float _k, const vec3_c& _v) { return _v * _k; }
inline vec4_c operator*(float _k, const vec4_c& _v) { return _v * _k; }

// A normalised copy of _v (the vector itself when its inverse length is not finite).
inline vec3_c normalizedVec3(const vec3_c& _v)
{
  vec3_c r = _v;
  r.normalize();
  return r;
}

// Clamps each component of _v in place: _min when _min > _v, else _max when _v > _max.
inline void clampVec3(vec3_c& _v, const vec3_c& _min, const vec3_c& _max)
{
  float* c = _v.data();
  const float* lo = _min.data();
  const float* hi = _max.data();
  for (int n = 0; n < 3; ++n) {
    if (lo[n] > c[n]) c[n] = lo[n];
    else if (c[n] > hi[n]) c[n] = hi[n];
  }
}

// Text stream forms: a vec3_c is written "x y z" with no line end; vec2_c and vec3_c are read
// as whitespace-separated numbers.
std::ostream& operator<<(std::ostream& _out, const vec3_c& _v);
std::istream& operator>>(std::istream& _in, vec3_c& _v);
std::istream& operator>>(std::istream& _in, vec2_c& _v);
