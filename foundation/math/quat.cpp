/*
 * Builds quaternions from an axis and angle, a rotation matrix or a pair of directions, then
 * multiplies, divides, inverts and interpolates them. The matrix constructors share one routine
 * that sees only row pointers, so the row stride does not matter to it. Both quotients invert a
 * copy and hand it to setProduct. Reading back an axis and angle presumes unit length, which
 * setSlerp restores itself but setProduct does not.
 */
#include "foundation/math/quat.h"

#include <algorithm>
#include <cmath>

#include "foundation/math/matrix.h"

namespace {

// The quaternion of a rotation block given by its rows.
quat_c quatOfRows(const float* _r0, const float* _r1, const float* _r2)
{
  const float* m[3] = {_r0, _r1, _r2};
  const float t = m[0][0] + m[1][1] + m[2][2];
  quat_c q;
  // For a rotation, s is twice the real part and stays above 1 here, so the division is well
  // conditioned. The identity has t = 3, giving s = 2, a = 1 and k = 0.25.
  if (t > 0.0f) {
    const float s = std::sqrt(t + 1.0f);
    const float k = 0.5f / s;
    q.a = s * 0.5f;
    q.b = (m[2][1] - m[1][2]) * k;
    q.c = (m[0][2] - m[2][0]) * k;
    q.d = (m[1][0] - m[0][1]) * k;
    return q;
  }
  // The real part may be near 0 here, so the largest diagonal element selects which imaginary
  // component to solve first, keeping s away from 0. Diagonal (1, -1, -1) gives i = 0, s = 2 and
  // the quaternion (0, 1, 0, 0).
  int i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  static const int NEXT[3] = {1, 2, 0};
  const int j = NEXT[i], k = NEXT[j];
  const float s = std::sqrt(m[i][i] - (m[k][k] + m[j][j]) + 1.0f);
  const float h = 0.5f / s;
  float im[3];
  im[i] = s * 0.5f;
  im[j] = (m[i][j] + m[j][i]) * h;
  im[k] = (m[i][k] + m[k][i]) * h;
  q.a = (m[k][j] - m[j][k]) * h;
  q.b = im[0];
  q.c = im[1];
  q.d = im[2];
  return q;
}

}  // namespace

quat_c::quat_c(const vec3_c& _axis, float _angle)
{
  float s, c;
  sinCos(_angle * 0.5f, s, c);
  const vec3_c n = normalizedVec3(_axis);
  set(c, n.x * s, n.y * s, n.z * s);
}

quat_c::quat_c(const mat3x3_c& _m) : quat_c(quatOfRows(&_m.a, &_m.e, &_m.i)) {}

quat_c::quat_c(const mat4x3_c& _m) : quat_c(quatOfRows(&_m.a, &_m.e, &_m.i)) {}

quat_c::quat_c(const mat4x4_c& _m) : quat_c(quatOfRows(&_m.a, &_m.e, &_m.i)) {}

vec3_c quat_c::getAxis() const
{
  const float e = 1.0f - a * a;
  if (e <= 0.0f) return {0.0f, 0.0f, 0.0f};
  double r = fastInvSqrt(e);
  // q and -q are the same rotation and getAngle uses |a|, so the axis must flip with the sign of a
  // to match that angle.
  if (a < 0.0f) r = -r;
  if (!(r <= static_cast<double>(math_limits::MAX))) return {0.0f, 0.0f, 0.0f};
  return {static_cast<float>(b * r), static_cast<float>(c * r), static_cast<float>(d * r)};
}

float quat_c::getAngle() const { return 2.0f * std::acos(std::min(std::fabs(a), 1.0f)); }

float quat_c::getMagnitude() const { return exactLength(&a, 4); }

void quat_c::setProduct(const quat_c& _q, const quat_c& _r)
{
  // Copied first, since writing a would otherwise corrupt an operand that is this.
  const quat_c q = _q, r = _r;
  a = q.a * r.a - q.b * r.b - q.c * r.c - q.d * r.d;
  b = q.a * r.b + q.b * r.a + q.c * r.d - q.d * r.c;
  c = q.a * r.c - q.b * r.d + q.c * r.a + q.d * r.b;
  d = q.a * r.d + q.b * r.c - q.c * r.b + q.d * r.a;
}

void quat_c::setQuotient(const quat_c& _q, const quat_c& _r)
{
  quat_c inverse = _r;
  inverse.invert();
  setProduct(_q, inverse);
}

void quat_c::setQuotient(float _k, const quat_c& _q)
{
  quat_c inverse = _q;
  inverse.invert();
  setProduct(_k, inverse);
}

void quat_c::setSlerp(const quat_c& _q1, const quat_c& _q2, float _t)
{
  float cosTheta = _q1.a * _q2.a + _q1.b * _q2.b + _q1.c * _q2.c + _q1.d * _q2.d;
  float sign = 1.0f;
  // Negating one end keeps its rotation but takes the shorter way round: a cosine of -0.5 becomes
  // 0.5.
  if (cosTheta < 0.0f) {
    cosTheta = -cosTheta;
    sign = -1.0f;
  }
  float w1, w2;
  if (cosTheta < 0.999f) {
    const float theta = std::acos(cosTheta);
    const float r = static_cast<float>(fastInvSqrt(1.0f - cosTheta * cosTheta));
    w1 = std::sin(theta - _t * theta) * r;
    w2 = std::sin(_t * theta) * r;
  } else {
    // Nearly the same orientation: a linear blend is accurate and avoids dividing by sin 0.
    w1 = 1.0f - _t;
    w2 = _t;
  }
  w2 *= sign;
  set(w1 * _q1.a + w2 * _q2.a, w1 * _q1.b + w2 * _q2.b, w1 * _q1.c + w2 * _q2.c, w1 * _q1.d + w2 * _q2.d);
  normalize();
}

void quat_c::setArc(const vec3_c& _u, const vec3_c& _v)
{
  // The dot product is taken in double too: near opposite vectors 1 + u.v cancels, and a float
  // dot product would leave only its rounding error.
  const double uv = static_cast<double>(_u.x) * _v.x + static_cast<double>(_u.y) * _v.y + static_cast<double>(_u.z) * _v.z;
  const float s = static_cast<float>(std::sqrt(2.0 * (1.0 + uv)));
  const vec3_c axis = cross(_u, _v);
  // s is twice the cosine of the half angle, and the negative real part yields the conjugate
  // rotation the row-vector matrix needs. Perpendicular inputs give s = 1.414 and a = -0.707.
  // Exactly opposite inputs make the divisor s zero.
  a = -s / 2.0f;
  b = axis.x / s;
  c = axis.y / s;
  d = axis.z / s;
}

void quat_c::normalize() { normalizeComponents(&a, 4); }

void quat_c::invert()
{
  const float n = getSquareMagnitude();
  set(a / n, -b / n, -c / n, -d / n);
}
