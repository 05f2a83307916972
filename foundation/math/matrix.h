#pragma once
// Float matrices stored row by row. Vectors are rows multiplied on the left (v' = v * M), so a
// translation sits in the last row and the transform that applies A first and then B is A * B.
// Element names follow a 4x4 grid: a b c d / e f g h / i j k l / x y z w; the smaller types leave
// out the columns they lack. Default construction leaves the elements undefined.

#include <cstddef>
#include <iosfwd>
#include <type_traits>

#include "foundation/math/vector.h"

class hpb_c;
class quat_c;
class mat4x3_c;
class mat4x4_c;

class mat3x3_c {
 public:
  float a, b, c;
  float e, f, g;
  float i, j, k;

  enum axis_e { X = 0, Y = 1, Z = 2 };
  static constexpr int ELEMENTS = 9;

  mat3x3_c() = default;
  mat3x3_c(float _a, float _b, float _c, float _e, float _f, float _g, float _i, float _j, float _k)
      : a(_a), b(_b), c(_c), e(_e), f(_f), g(_g), i(_i), j(_j), k(_k) {}
  // The rotation part.
  explicit mat3x3_c(const mat4x3_c& _m);
  // The upper-left 3x3 block.
  explicit mat3x3_c(const mat4x4_c& _m);
  // The rotation matrix of the quaternion (rotates row vectors by its conjugate).
  explicit mat3x3_c(const quat_c& _q) { setRotation(_q); }

  void setIdentity() { set(1, 0, 0, 0, 1, 0, 0, 0, 1); }
  void set(float _a, float _b, float _c, float _e, float _f, float _g, float _i, float _j, float _k)
  {
    a = _a; b = _b; c = _c; e = _e; f = _f; g = _g; i = _i; j = _j; k = _k;
  }
  void setSum(const mat3x3_c& _a, const mat3x3_c& _b);
  void setDifference(const mat3x3_c& _a, const mat3x3_c& _b);
  void setProduct(float _k, const mat3x3_c& _m);
  void setProduct(const mat3x3_c& _m, float _k) { setProduct(_k, _m); }
  // this = _a * _b; either operand may be this.
  void setProduct(const mat3x3_c& _a, const mat3x3_c& _b);
  void transpose();
  void setTransposition(const mat3x3_c& _m);
  // [1 0 0; 0 1 0; v.x v.y v.z]: a translation of 2-D homogeneous row vectors.
  void setTranslation(const vec3_c& _v);
  void setScale(const vec3_c& _v);
  // Rotation about axis index 0, 1 or 2. An angle of 0 gives the identity whatever the axis;
  // another axis index with a non-zero angle leaves the matrix unchanged.
  void setRotation(int _axis, float _angle);
  // Rotation about an arbitrary axis (normalised here); an angle of 0 gives the identity.
  void setRotation(const vec3_c& _axis, float _angle);
  // R(hpb) = Rz(bank) * Rx(pitch) * Ry(heading).
  void setRotation(const hpb_c& _angles);
  void setRotation(const quat_c& _q);
  // Adjugate over determinant; a singular matrix gives non-finite elements.
  void invert() { setInverse(*this); }
  void setInverse(const mat3x3_c& _m);

  float* data() { return &a; }
  const float* data() const { return &a; }
  // Row _r (0 to 2) viewed in place as a vector.
  vec3_c& getRow(int _r) { return reinterpret_cast<vec3_c*>(data())[_r]; }
  const vec3_c& getRow(int _r) const { return reinterpret_cast<const vec3_c*>(data())[_r]; }

  mat3x3_c operator*(const mat3x3_c& _m) const { mat3x3_c r; r.setProduct(*this, _m); return r; }
  mat3x3_c& operator*=(const mat3x3_c& _m) { setProduct(*this, _m); return *this; }
  bool operator==(const mat3x3_c& _m) const;
  bool operator!=(const mat3x3_c& _m) const { return !(*this == _m); }
};

class mat4x3_c {
 public:
  float a, b, c;
  float e, f, g;
  float i, j, k;
  float x, y, z;  // translation

  enum axis_e { X = 0, Y = 1, Z = 2 };
  static constexpr int ELEMENTS = 12;

  mat4x3_c() = default;
  mat4x3_c(float _a, float _b, float _c, float _e, float _f, float _g, float _i, float _j, float _k,
           float _x, float _y, float _z)
      : a(_a), b(_b), c(_c), e(_e), f(_f), g(_g), i(_i), j(_j), k(_k), x(_x), y(_y), z(_z) {}
  // Rotation part copied, translation 0.
  explicit mat4x3_c(const mat3x3_c& _m);
  // Upper-left block and the first three elements of the fourth row.
  explicit mat4x3_c(const mat4x4_c& _m);
  explicit mat4x3_c(const quat_c& _q) { setRotation(_q); }

  void setIdentity() { set(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0); }
  void set(float _a, float _b, float _c, float _e, float _f, float _g, float _i, float _j, float _k,
           float _x, float _y, float _z)
  {
    a = _a; b = _b; c = _c; e = _e; f = _f; g = _g; i = _i; j = _j; k = _k; x = _x; y = _y; z = _z;
  }
  // Affine composition: applies _a first, then _b. Either operand may be this.
  void setProduct(const mat4x3_c& _a, const mat4x3_c& _b);
  // Identity rotation part, translation _v.
  void setTranslation(const vec3_c& _v);
  // Diagonal scale, translation 0.
  void setScale(const vec3_c& _v);
  // The rotations of mat3x3_c; the translation becomes 0 (unless the matrix is left unchanged).
  void setRotation(int _axis, float _angle);
  void setRotation(const vec3_c& _axis, float _angle);
  void setRotation(const hpb_c& _angles);
  void setRotation(const quat_c& _q);
  void invert() { setInverse(*this); }
  // Rotation part inverted, translation -(t * R^-1); _m may be this.
  void setInverse(const mat4x3_c& _m);

  float* data() { return &a; }
  const float* data() const { return &a; }
  // Row _r (0 to 3; 3 is the translation) viewed in place as a vector.
  vec3_c& getRow(int _r) { return reinterpret_cast<vec3_c*>(data())[_r]; }
  const vec3_c& getRow(int _r) const { return reinterpret_cast<const vec3_c*>(data())[_r]; }
  vec3_c& getTranslation() { return getRow(3); }
  const vec3_c& getTranslation() const { return getRow(3); }
  // The rotation and scale part viewed in place.
  mat3x3_c& getRotationPart() { return *reinterpret_cast<mat3x3_c*>(data()); }
  const mat3x3_c& getRotationPart() const { return *reinterpret_cast<const mat3x3_c*>(data()); }

  mat4x3_c operator*(const mat4x3_c& _m) const { mat4x3_c r; r.setProduct(*this, _m); return r; }
  mat4x3_c& operator*=(const mat4x3_c& _m) { setProduct(*this, _m); return *this; }
  bool operator==(const mat4x3_c& _m) const;
  bool operator!=(const mat4x3_c& _m) const { return !(*this == _m); }
};

class mat4x4_c {
 public:
  float a, b, c, d;
  float e, f, g, h;
  float i, j, k, l;
  float x, y, z, w;

  enum axis_e { X = 0, Y = 1, Z = 2 };
  static constexpr int ELEMENTS = 16;

  mat4x4_c() = default;
  mat4x4_c(float _a, float _b, float _c, float _d, float _e, float _f, float _g, float _h,
           float _i, float _j, float _k, float _l, float _x, float _y, float _z, float _w)
      : a(_a), b(_b), c(_c), d(_d), e(_e), f(_f), g(_g), h(_h),
        i(_i), j(_j), k(_k), l(_l), x(_x), y(_y), z(_z), w(_w) {}
  // [m 0; 0 0 0 1].
  explicit mat4x4_c(const mat3x3_c& _m);
  // Rotation part and translation row copied, fourth column (0, 0, 0, 1).
  explicit mat4x4_c(const mat4x3_c& _m);
  explicit mat4x4_c(const quat_c& _q) { setRotation(_q); }

  void setIdentity() { set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }
  void set(float _a, float _b, float _c, float _d, float _e, float _f, float _g, float _h,
           float _i, float _j, float _k, float _l, float _x, float _y, float _z, float _w)
  {
    a = _a; b = _b; c = _c; d = _d; e = _e; f = _f; g = _g; h = _h;
    i = _i; j = _j; k = _k; l = _l; x = _x; y = _y; z = _z; w = _w;
  }
  void setSum(const mat4x4_c& _a, const mat4x4_c& _b);
  void setDifference(const mat4x4_c& _a, const mat4x4_c& _b);
  void setProduct(float _k, const mat4x4_c& _m);
  void setProduct(const mat4x4_c& _m, float _k) { setProduct(_k, _m); }
  // this = _a * _b; either operand may be this. Bit-identical whatever the operands' alignment.
  void setProduct(const mat4x4_c& _a, const mat4x4_c& _b);
  void transpose();
  void setTransposition(const mat4x4_c& _m);
  // Identity with the fourth row set to _v.
  void setTranslation(const vec4_c& _v);
  void setScale(const vec4_c& _v);
  // The rotations of mat3x3_c with a fourth column and row (0, 0, 0, 1).
  void setRotation(int _axis, float _angle);
  void setRotation(const vec3_c& _axis, float _angle);
  void setRotation(const hpb_c& _angles);
  void setRotation(const quat_c& _q);
  // Cofactor inverse with a refined reciprocal of the determinant; no singularity test.
  void invert() { setInverse(*this); }
  void setInverse(const mat4x4_c& _m);

  float* data() { return &a; }
  const float* data() const { return &a; }
  // Row _r (0 to 3) viewed in place as a vector.
  vec4_c& getRow(int _r) { return reinterpret_cast<vec4_c*>(data())[_r]; }
  const vec4_c& getRow(int _r) const { return reinterpret_cast<const vec4_c*>(data())[_r]; }

  mat4x4_c operator*(const mat4x4_c& _m) const { mat4x4_c r; r.setProduct(*this, _m); return r; }
  mat4x4_c& operator*=(const mat4x4_c& _m) { setProduct(*this, _m); return *this; }
  bool operator==(const mat4x4_c& _m) const;
  bool operator!=(const mat4x4_c& _m) const { return !(*this == _m); }
};

static_assert(std::is_trivially_copyable<mat3x3_c>::value && sizeof(mat3x3_c) == 9 * sizeof(float), "mat3x3_c layout");
static_assert(std::is_trivially_copyable<mat4x3_c>::value && sizeof(mat4x3_c) == 12 * sizeof(float), "mat4x3_c layout");
static_assert(std::is_trivially_copyable<mat4x4_c>::value && sizeof(mat4x4_c) == 16 * sizeof(float), "mat4x4_c layout");
// getRotationPart views the first nine floats of a mat4x3_c as a mat3x3_c.
static_assert(std::is_standard_layout<mat3x3_c>::value && std::is_standard_layout<mat4x3_c>::value &&
                  offsetof(mat3x3_c, k) == offsetof(mat4x3_c, k) && offsetof(mat4x3_c, x) == 9 * sizeof(float),
              "mat4x3_c rotation part layout");

// Row vector times matrix (the setProduct members of the vectors do the work).
inline vec3_c operator*(const vec3_c& _v, const mat3x3_c& _m) { vec3_c r; r.setProduct(_v, _m); return r; }
inline vec3_c operator*(const vec3_c& _v, const mat4x3_c& _m) { vec3_c r; r.setProduct(_v, _m); return r; }
inline vec4_c operator*(const vec4_c& _v, const mat4x4_c& _m) { vec4_c r; r.setProduct(_v, _m); return r; }
inline vec3_c& operator*=(vec3_c& _v, const mat3x3_c& _m) { _v.setProduct(_v, _m); return _v; }
inline vec3_c& operator*=(vec3_c& _v, const mat4x3_c& _m) { _v.setProduct(_v, _m); return _v; }
inline vec4_c& operator*=(vec4_c& _v, const mat4x4_c& _m) { _v.setProduct(_v, _m); return _v; }

// Text stream reads: a mat3x3_c is nine numbers in storage order; a mat4x3_c is sixteen numbers
// forming four rows of four, the fourth number of every row read and discarded.
std::istream& operator>>(std::istream& _in, mat3x3_c& _m);
std::istream& operator>>(std::istream& _in, mat4x3_c& _m);
