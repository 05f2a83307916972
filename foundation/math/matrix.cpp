/*
 * Builds, multiplies, inverts, compares and reads the 3x3, 4x3 and 4x4 float matrices. Vectors are
 * rows that stand left of the matrix, so a product A * B applies A first, and translation sits in
 * the last row. Each kind of rotation is computed once as a plain 3x3 block, which the matrix
 * types copy in, filling their remaining elements with those of the identity. The 4x4 product and
 * the vector product have an SSE path chosen at compile time, with scalar code beside it.
 */
#include "foundation/math/matrix.h"

#include <cstdint>
#include <istream>
#include <utility>

#if (defined(__SSE__) || defined(__x86_64__)) && !defined(VO_MATH_SCALAR)
#include <xmmintrin.h>
// Defining VO_MATH_SCALAR turns this off even where SSE exists. Inverses of 4x4 matrices can then
// differ in the last bits, because the two versions of refinedReciprocal round differently.
#define VO_MATH_SSE 1
#endif

#include "foundation/math/euler.h"
#include "foundation/math/quat.h"

namespace {

// A 3x3 rotation written row by row, the common ground of the three matrix types.
struct rotation3_s {
  // Row r, column c is m[3 * r + c].
  float m[9];
};

// Writes a 3x3 block into rows of _stride floats.
void writeBlock(float* _out, int _stride, const rotation3_s& _r)
{
  // With a stride of 4, row 1 starts at _out[4] and _out[3] is not touched, so the caller must
  // fill the fourth column itself.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      _out[row * _stride + col] = _r.m[row * 3 + col];
}

rotation3_s identity3()
{
  return {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

// Rotation about an axis index. Returns false (matrix to stay unchanged) for an unknown axis
// with a non-zero angle.
bool axisRotation(int _axis, float _angle, rotation3_s& _r)
{
  // The angle is tested before the axis, so a zero angle gives the identity and true even for an
  // axis such as 7.
  if (_angle == 0.0f) {
    _r = identity3();
    return true;
  }
  if (_axis < 0 || _axis > 2) return false;
  float s, c;
  sinCos(_angle, s, c);
  // The signs suit row vectors. At 90 degrees s = 1 and c = 0, so axis 2 takes (1, 0, 0) to its
  // first row, (0, 1, 0), and axis 1 takes +Z to +X.
  switch (_axis) {
    case 0: _r = {{1, 0, 0, 0, c, s, 0, -s, c}}; break;
    case 1: _r = {{c, 0, -s, 0, 1, 0, s, 0, c}}; break;
    default: _r = {{c, s, 0, -s, c, 0, 0, 0, 1}}; break;
  }
  return true;
}

// Rodrigues' formula, transposed for row vectors. The axis may have any usable length as it is
// normalised here, and for a zero angle it is not looked at. With the axis (0, 0, 1) the result is
// the same matrix as axis 2 of axisRotation.
rotation3_s arbitraryAxisRotation(const vec3_c& _axis, float _angle)
{
  if (_angle == 0.0f) return identity3();
  const vec3_c n = normalizedVec3(_axis);
  float s, c;
  sinCos(_angle, s, c);
  const float l = 1.0f - c;
  const float x = n.x, y = n.y, z = n.z;
  return {{x * x * l + c, x * y * l + z * s, x * z * l - y * s,
           x * y * l - z * s, y * y * l + c, y * z * l + x * s,
           x * z * l + y * s, y * z * l - x * s, z * z * l + c}};
}

// The product bank, pitch, heading multiplied out. The last row is where +Z ends up, and
// anglesOfRows in euler.cpp recovers pitch and heading from it, so a changed sign here must be
// matched there.
rotation3_s eulerRotation(const hpb_c& _angles)
{
  if (_angles.h == 0.0f && _angles.p == 0.0f && _angles.b == 0.0f) return identity3();
  float sh, ch, sp, cp, sb, cb;
  sinCos(_angles.h, sh, ch);
  sinCos(_angles.p, sp, cp);
  sinCos(_angles.b, sb, cb);
  return {{cb * ch + sb * sp * sh, sb * cp, sb * sp * ch - cb * sh,
           cb * sp * sh - sb * ch, cb * cp, cb * sp * ch + sb * sh,
           cp * sh, -sp, cp * ch}};
}

// Holds for quaternions of length 1, since nothing is normalised here; another length also scales
// or distorts. (1, 0, 0, 0) gives the identity.
rotation3_s quatRotation(const quat_c& _q)
{
  const float a = _q.a, b = _q.b, c = _q.c, d = _q.d;
  return {{1 - 2 * (c * c + d * d), 2 * (b * c - a * d), 2 * (b * d + a * c),
           2 * (b * c + a * d), 1 - 2 * (b * b + d * d), 2 * (c * d - a * b),
           2 * (b * d - a * c), 2 * (c * d + a * b), 1 - 2 * (b * b + c * c)}};
}

void setAffine(mat4x3_c& _m, const rotation3_s& _r)
{
  // Setting a rotation replaces the whole matrix, so an earlier translation is lost.
  writeBlock(_m.data(), 3, _r);
  _m.x = _m.y = _m.z = 0.0f;
}

void setFull(mat4x4_c& _m, const rotation3_s& _r)
{
  writeBlock(_m.data(), 4, _r);
  // The last column becomes (0, 0, 0, 1), which leaves the w of a transformed vector as it was.
  _m.d = _m.h = _m.l = 0.0f;
  _m.x = _m.y = _m.z = 0.0f;
  _m.w = 1.0f;
}

void addElements(float* _out, const float* _a, const float* _b, int _count)
{
  // Each result depends only on the elements at its own index, so _out may be _a or _b.
  for (int n = 0; n < _count; ++n) _out[n] = _a[n] + _b[n];
}

void subtractElements(float* _out, const float* _a, const float* _b, int _count)
{
  for (int n = 0; n < _count; ++n) _out[n] = _a[n] - _b[n];
}

void scaleElements(float* _out, float _k, const float* _m, int _count)
{
  for (int n = 0; n < _count; ++n) _out[n] = _k * _m[n];
}

// Rows of three columns times a 3x3 block: out row r = sum over n of a(r, n) * row n of b. All of
// b is read first and each row of a before the same row of out is written, so out may be a or b.
void multiplyRows(const float* _a, const float* _b, int _rows, float* _out)
{
  float b[9];
  for (int n = 0; n < 9; ++n) b[n] = _b[n];
  // One row transforms a single vector, three rows give a 3x3 product, and four also carry the
  // translation row of a 4x3 matrix.
  for (int r = 0; r < _rows; ++r) {
    const float a0 = _a[3 * r], a1 = _a[3 * r + 1], a2 = _a[3 * r + 2];
    for (int col = 0; col < 3; ++col) _out[3 * r + col] = a0 * b[col] + a1 * b[3 + col] + a2 * b[6 + col];
  }
}

bool allNearlyEqual(const float* _a, const float* _b, int _count)
{
  for (int n = 0; n < _count; ++n)
    if (!nearlyEqual(_a[n], _b[n])) return false;
  return true;
}

// Inverse of a 3x3 block (rows of _stride floats) into a plain 3x3, adjugate over determinant.
rotation3_s inverse3(const float* _m, int _stride)
{
  // The letters match the matrix members; d and h are skipped because they name the fourth column
  // of a 4x4 matrix.
  const float a = _m[0], b = _m[1], c = _m[2];
  const float e = _m[_stride], f = _m[_stride + 1], g = _m[_stride + 2];
  const float i = _m[2 * _stride], j = _m[2 * _stride + 1], k = _m[2 * _stride + 2];
  // The cofactors of the first row serve twice: for the determinant and as the first column of the
  // result. For a diagonal of 2, 4, 5, c00 is 20 and the determinant 40, so the first element is
  // 0.5.
  const float c00 = f * k - g * j;
  const float c10 = g * i - e * k;
  const float c20 = e * j - f * i;
  // The block must be invertible: a determinant of 0 is not tested for and gives elements that are
  // not finite.
  const float d = 1.0f / (a * c00 + b * c10 + c * c20);
  return {{c00 * d, (c * j - b * k) * d, (b * g - c * f) * d,
           c10 * d, (a * k - c * i) * d, (c * e - a * g) * d,
           c20 * d, (b * i - a * j) * d, (a * f - b * e) * d}};
}

#ifdef VO_MATH_SSE
bool isAligned16(const void* _p)
{
  return (reinterpret_cast<std::uintptr_t>(_p) & 15u) == 0;
}

// The flag is a promise by the caller: an aligned load from an address that is no multiple of 16
// faults.
template <bool ALIGNED>
__m128 load4(const float* _p)
{
  return ALIGNED ? _mm_load_ps(_p) : _mm_loadu_ps(_p);
}

template <bool ALIGNED>
void store4(float* _p, __m128 _v)
{
  if (ALIGNED) _mm_store_ps(_p, _v);
  else _mm_storeu_ps(_p, _v);
}

// One row of a 4x4 product: the rows of B weighted by the four elements of A's row.
inline __m128 productRow(const float* _aRow, __m128 _b0, __m128 _b1, __m128 _b2, __m128 _b3)
{
  // The terms are added strictly from left to right. The scalar product4x4 keeps this order so
  // that both round alike; change them together.
  __m128 sum = _mm_mul_ps(_mm_set1_ps(_aRow[0]), _b0);
  sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(_aRow[1]), _b1));
  sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(_aRow[2]), _b2));
  return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(_aRow[3]), _b3));
}

// C = A * B. All rows of B are loaded first and each row of A is read before the same row of C
// is written, so C may be A or B.
template <bool B_ALIGNED, bool C_ALIGNED>
void product4x4(const float* _a, const float* _b, float* _c)
{
  // Only B and C have alignment flags, because the elements of A are read one float at a time.
  const __m128 b0 = load4<B_ALIGNED>(_b);
  const __m128 b1 = load4<B_ALIGNED>(_b + 4);
  const __m128 b2 = load4<B_ALIGNED>(_b + 8);
  const __m128 b3 = load4<B_ALIGNED>(_b + 12);
  store4<C_ALIGNED>(_c, productRow(_a, b0, b1, b2, b3));
  store4<C_ALIGNED>(_c + 4, productRow(_a + 4, b0, b1, b2, b3));
  store4<C_ALIGNED>(_c + 8, productRow(_a + 8, b0, b1, b2, b3));
  store4<C_ALIGNED>(_c + 12, productRow(_a + 12, b0, b1, b2, b3));
}

// An approximate reciprocal refined by one Newton step: r = 2 r0 - d r0^2.
float refinedReciprocal(float _d)
{
  // The estimate is good to about 12 bits, and the step squares its relative error. For _d = 4 and
  // an estimate of 0.2499 it gives 0.4998 - 0.24980004 = 0.24999996.
  const float r0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(_d)));
  return 2.0f * r0 - _d * r0 * r0;
}
#else
// The same arithmetic in the same order as the four-wide path.
void product4x4(const float* _a, const float* _b, float* _c)
{
  // The copy of B and the four locals per row let _c be _a or _b, as in the SSE version.
  float b[16];
  for (int n = 0; n < 16; ++n) b[n] = _b[n];
  for (int row = 0; row < 4; ++row) {
    const float* ar = _a + 4 * row;
    const float a0 = ar[0], a1 = ar[1], a2 = ar[2], a3 = ar[3];
    for (int col = 0; col < 4; ++col) {
      float sum = a0 * b[col];
      sum = sum + a1 * b[4 + col];
      sum = sum + a2 * b[8 + col];
      _c[4 * row + col] = sum + a3 * b[12 + col];
    }
  }
}

float refinedReciprocal(float _d)
{
  return 1.0f / _d;
}
#endif

}  // namespace

// ---- mat3x3_c ----

mat3x3_c::mat3x3_c(const mat4x3_c& _m)
    : a(_m.a), b(_m.b), c(_m.c), e(_m.e), f(_m.f), g(_m.g), i(_m.i), j(_m.j), k(_m.k) {}

// Keeps the upper left block; the translation and the fourth column are dropped.
mat3x3_c::mat3x3_c(const mat4x4_c& _m)
    : a(_m.a), b(_m.b), c(_m.c), e(_m.e), f(_m.f), g(_m.g), i(_m.i), j(_m.j), k(_m.k) {}

void mat3x3_c::setSum(const mat3x3_c& _a, const mat3x3_c& _b) { addElements(data(), _a.data(), _b.data(), ELEMENTS); }

void mat3x3_c::setDifference(const mat3x3_c& _a, const mat3x3_c& _b) { subtractElements(data(), _a.data(), _b.data(), ELEMENTS); }

void mat3x3_c::setProduct(float _k, const mat3x3_c& _m) { scaleElements(data(), _k, _m.data(), ELEMENTS); }

void mat3x3_c::setProduct(const mat3x3_c& _a, const mat3x3_c& _b)
{
  multiplyRows(_a.data(), _b.data(), 3, data());
}

void mat3x3_c::transpose()
{
  // Only the pairs across the diagonal move; a, f and k stay.
  std::swap(b, e);
  std::swap(c, i);
  std::swap(g, j);
}

void mat3x3_c::setTransposition(const mat3x3_c& _m)
{
  // The copy lets _m be this matrix, whose elements set would otherwise overwrite while they are
  // still needed.
  const mat3x3_c m = _m;
  set(m.a, m.e, m.i, m.b, m.f, m.j, m.c, m.g, m.k);
}

// A translation in the plane: (u, v, 1) becomes (u + _v.x, v + _v.y, _v.z), so _v.z should be 1
// for a plain shift.
void mat3x3_c::setTranslation(const vec3_c& _v) { set(1, 0, 0, 0, 1, 0, _v.x, _v.y, _v.z); }

void mat3x3_c::setScale(const vec3_c& _v) { set(_v.x, 0, 0, 0, _v.y, 0, 0, 0, _v.z); }

void mat3x3_c::setRotation(int _axis, float _angle)
{
  rotation3_s r;
  // On false r was never filled, so it must not be written and the matrix keeps its old values.
  if (axisRotation(_axis, _angle, r)) writeBlock(data(), 3, r);
}

void mat3x3_c::setRotation(const vec3_c& _axis, float _angle) { writeBlock(data(), 3, arbitraryAxisRotation(_axis, _angle)); }

void mat3x3_c::setRotation(const hpb_c& _angles) { writeBlock(data(), 3, eulerRotation(_angles)); }

void mat3x3_c::setRotation(const quat_c& _q) { writeBlock(data(), 3, quatRotation(_q)); }

// The inverse is complete before the first element is written, so _m may be this matrix.
void mat3x3_c::setInverse(const mat3x3_c& _m) { writeBlock(data(), 3, inverse3(_m.data(), 3)); }

bool mat3x3_c::operator==(const mat3x3_c& _m) const { return allNearlyEqual(data(), _m.data(), ELEMENTS); }

// ---- mat4x3_c ----

mat4x3_c::mat4x3_c(const mat3x3_c& _m)
    : a(_m.a), b(_m.b), c(_m.c), e(_m.e), f(_m.f), g(_m.g), i(_m.i), j(_m.j), k(_m.k), x(0), y(0), z(0) {}

// Loses nothing only when the fourth column of _m is (0, 0, 0, 1).
mat4x3_c::mat4x3_c(const mat4x4_c& _m)
    : a(_m.a), b(_m.b), c(_m.c), e(_m.e), f(_m.f), g(_m.g), i(_m.i), j(_m.j), k(_m.k), x(_m.x), y(_m.y), z(_m.z) {}

void mat4x3_c::setProduct(const mat4x3_c& _a, const mat4x3_c& _b)
{
  // The rotation rows and the translation row of A all go through B's rotation part; then B's
  // translation is added to the translation row.
  const float tb[3] = {_b.x, _b.y, _b.z};
  // B's translation had to be saved first, as this call overwrites it when the destination is _b.
  // The fourth row it writes is x, y, z, which must directly follow k in memory.
  multiplyRows(_a.data(), _b.data(), 4, data());
  x += tb[0];
  y += tb[1];
  z += tb[2];
}

void mat4x3_c::setTranslation(const vec3_c& _v) { set(1, 0, 0, 0, 1, 0, 0, 0, 1, _v.x, _v.y, _v.z); }

void mat4x3_c::setScale(const vec3_c& _v) { set(_v.x, 0, 0, 0, _v.y, 0, 0, 0, _v.z, 0, 0, 0); }

void mat4x3_c::setRotation(int _axis, float _angle)
{
  rotation3_s r;
  if (axisRotation(_axis, _angle, r)) setAffine(*this, r);
}

void mat4x3_c::setRotation(const vec3_c& _axis, float _angle) { setAffine(*this, arbitraryAxisRotation(_axis, _angle)); }

void mat4x3_c::setRotation(const hpb_c& _angles) { setAffine(*this, eulerRotation(_angles)); }

void mat4x3_c::setRotation(const quat_c& _q) { setAffine(*this, quatRotation(_q)); }

void mat4x3_c::setInverse(const mat4x3_c& _m)
{
  // From v' = v * R + t follows v = v' * R^-1 - t * R^-1, so the new translation is the negated
  // old one sent through the inverted block. A scale of 2 with translation (4, 0, 0) gives a scale
  // of 0.5 and (-2, 0, 0).
  const rotation3_s inv = inverse3(_m.data(), 3);
  // Taken before anything is written, since _m may be this matrix.
  const float t[3] = {-_m.x, -_m.y, -_m.z};
  writeBlock(data(), 3, inv);
  multiplyRows(t, inv.m, 1, &x);
}

bool mat4x3_c::operator==(const mat4x3_c& _m) const { return allNearlyEqual(data(), _m.data(), ELEMENTS); }

// ---- mat4x4_c ----

mat4x4_c::mat4x4_c(const mat3x3_c& _m)
    : a(_m.a), b(_m.b), c(_m.c), d(0), e(_m.e), f(_m.f), g(_m.g), h(0),
      i(_m.i), j(_m.j), k(_m.k), l(0), x(0), y(0), z(0), w(1) {}

mat4x4_c::mat4x4_c(const mat4x3_c& _m)
    : a(_m.a), b(_m.b), c(_m.c), d(0), e(_m.e), f(_m.f), g(_m.g), h(0),
      i(_m.i), j(_m.j), k(_m.k), l(0), x(_m.x), y(_m.y), z(_m.z), w(1) {}

void mat4x4_c::setSum(const mat4x4_c& _a, const mat4x4_c& _b) { addElements(data(), _a.data(), _b.data(), ELEMENTS); }

void mat4x4_c::setDifference(const mat4x4_c& _a, const mat4x4_c& _b) { subtractElements(data(), _a.data(), _b.data(), ELEMENTS); }

void mat4x4_c::setProduct(float _k, const mat4x4_c& _m) { scaleElements(data(), _k, _m.data(), ELEMENTS); }

void mat4x4_c::setProduct(const mat4x4_c& _a, const mat4x4_c& _b)
{
#ifdef VO_MATH_SSE
  // Objects may lie at any address, so alignment is tested on every call and selects one of four
  // instances.
  const bool bAligned = isAligned16(&_b), cAligned = isAligned16(this);
  if (bAligned && cAligned) product4x4<true, true>(_a.data(), _b.data(), data());
  else if (bAligned) product4x4<true, false>(_a.data(), _b.data(), data());
  else if (cAligned) product4x4<false, true>(_a.data(), _b.data(), data());
  else product4x4<false, false>(_a.data(), _b.data(), data());
#else
  product4x4(_a.data(), _b.data(), data());
#endif
}

void mat4x4_c::transpose()
{
  std::swap(b, e);
  std::swap(c, i);
  std::swap(d, x);
  std::swap(g, j);
  std::swap(h, y);
  std::swap(l, z);
}

void mat4x4_c::setTransposition(const mat4x4_c& _m)
{
  // Copied first so that _m may be this matrix.
  const mat4x4_c m = _m;
  set(m.a, m.e, m.i, m.x, m.b, m.f, m.j, m.y, m.c, m.g, m.k, m.z, m.d, m.h, m.l, m.w);
}

// _v.w lands in the corner element, so it must be 1 for an ordinary translation.
void mat4x4_c::setTranslation(const vec4_c& _v) { set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, _v.x, _v.y, _v.z, _v.w); }

void mat4x4_c::setScale(const vec4_c& _v) { set(_v.x, 0, 0, 0, 0, _v.y, 0, 0, 0, 0, _v.z, 0, 0, 0, 0, _v.w); }

void mat4x4_c::setRotation(int _axis, float _angle)
{
  rotation3_s r;
  if (axisRotation(_axis, _angle, r)) setFull(*this, r);
}

void mat4x4_c::setRotation(const vec3_c& _axis, float _angle) { setFull(*this, arbitraryAxisRotation(_axis, _angle)); }

void mat4x4_c::setRotation(const hpb_c& _angles) { setFull(*this, eulerRotation(_angles)); }

void mat4x4_c::setRotation(const quat_c& _q) { setFull(*this, quatRotation(_q)); }

void mat4x4_c::setInverse(const mat4x4_c& _m)
{
  const float* m = _m.data();
  // All elements go into locals and the adjugate into its own array, so _m may be this matrix.
  const float m00 = m[0], m01 = m[1], m02 = m[2], m03 = m[3];
  const float m10 = m[4], m11 = m[5], m12 = m[6], m13 = m[7];
  const float m20 = m[8], m21 = m[9], m22 = m[10], m23 = m[11];
  const float m30 = m[12], m31 = m[13], m32 = m[14], m33 = m[15];

  // 2x2 minors of the upper two rows (s) and of the lower two rows (t).
  const float s0 = m00 * m11 - m10 * m01, s1 = m00 * m12 - m10 * m02, s2 = m00 * m13 - m10 * m03;
  // The index names the column pair: 0 to 5 stand for columns 01, 02, 03, 12, 13 and 23. Each
  // cofactor below combines three of these twelve minors.
  const float s3 = m01 * m12 - m11 * m02, s4 = m01 * m13 - m11 * m03, s5 = m02 * m13 - m12 * m03;
  const float t0 = m20 * m31 - m30 * m21, t1 = m20 * m32 - m30 * m22, t2 = m20 * m33 - m30 * m23;
  const float t3 = m21 * m32 - m31 * m22, t4 = m21 * m33 - m31 * m23, t5 = m22 * m33 - m32 * m23;

  // The adjugate (transposed cofactors), row by row.
  float adj[16] = {
      m11 * t5 - m12 * t4 + m13 * t3, -m01 * t5 + m02 * t4 - m03 * t3,
      m31 * s5 - m32 * s4 + m33 * s3, -m21 * s5 + m22 * s4 - m23 * s3,
      -m10 * t5 + m12 * t2 - m13 * t1, m00 * t5 - m02 * t2 + m03 * t1,
      -m30 * s5 + m32 * s2 - m33 * s1, m20 * s5 - m22 * s2 + m23 * s1,
      m10 * t4 - m11 * t2 + m13 * t0, -m00 * t4 + m01 * t2 - m03 * t0,
      m30 * s4 - m31 * s2 + m33 * s0, -m20 * s4 + m21 * s2 - m23 * s0,
      -m10 * t3 + m11 * t1 - m12 * t0, m00 * t3 - m01 * t1 + m02 * t0,
      -m30 * s3 + m31 * s1 - m32 * s0, m20 * s3 - m21 * s1 + m22 * s0};

  // The first row dotted with its cofactors (the first column of the adjugate).
  const float det = m00 * adj[0] + m01 * adj[4] + m02 * adj[8] + m03 * adj[12];
  // One reciprocal and sixteen multiplications replace sixteen divisions. For a diagonal of four
  // 2s the determinant is 16 and adj[0] is 8, giving about 0.5. A determinant of 0 has no usable
  // result.
  const float r = refinedReciprocal(det);
  float* out = data();
  for (int n = 0; n < ELEMENTS; ++n) out[n] = adj[n] * r;
}

bool mat4x4_c::operator==(const mat4x4_c& _m) const { return allNearlyEqual(data(), _m.data(), ELEMENTS); }

// ---- vector products ----

void vec4_c::setProduct(const vec4_c& _v, const mat4x4_c& _m)
{
  // Read before any write, so _v may be this vector.
  const float vx = _v.x, vy = _v.y, vz = _v.z, vw = _v.w;
#ifdef VO_MATH_SSE
  // Only an aligned matrix takes the SSE path; otherwise the scalar lines below do the same sums
  // in the same order.
  if (isAligned16(&_m)) {
    const float* m = _m.data();
    __m128 sum = _mm_mul_ps(_mm_set1_ps(vx), _mm_load_ps(m));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(vy), _mm_load_ps(m + 4)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(vz), _mm_load_ps(m + 8)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(vw), _mm_load_ps(m + 12)));
    if (isAligned16(this)) _mm_store_ps(data(), sum);
    else _mm_storeu_ps(data(), sum);
    return;
  }
#endif
  // Each component is the vector dotted with one column. The translation row is weighted by vw, so
  // it moves points with w = 1 and leaves directions with w = 0 alone.
  x = vx * _m.a + vy * _m.e + vz * _m.i + vw * _m.x;
  y = vx * _m.b + vy * _m.f + vz * _m.j + vw * _m.y;
  z = vx * _m.c + vy * _m.g + vz * _m.k + vw * _m.z;
  w = vx * _m.d + vy * _m.h + vz * _m.l + vw * _m.w;
}

// ---- text streams ----

std::istream& operator>>(std::istream& _in, mat3x3_c& _m)
{
  // Nine numbers, row by row. If one cannot be read, the elements before it are already replaced,
  // so the caller must test the stream before using the matrix.
  for (int n = 0; n < mat3x3_c::ELEMENTS; ++n) _in >> _m.data()[n];
  return _in;
}

std::istream& operator>>(std::istream& _in, mat4x3_c& _m)
{
  // The text form has four numbers per row, 16 in all, though only 12 are kept. The fourth must
  // still be read, or the next row would start one number too early.
  float ignored;
  for (int row = 0; row < 4; ++row) {
    float* r = _m.data() + 3 * row;
    _in >> r[0] >> r[1] >> r[2] >> ignored;
  }
  return _in;
}
