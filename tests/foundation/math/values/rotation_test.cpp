#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quat.h"
#include "tests/foundation/math/values/test_util.h"

namespace {

mat3x3_c rotationOf(const hpb_c& _angles)
{
  mat3x3_c m;
  m.setRotation(_angles);
  return m;
}

mat3x3_c rotationOf(const quat_c& _q)
{
  mat3x3_c m;
  m.setRotation(_q);
  return m;
}

quat_c conjugateOf(quat_c _q)
{
  _q.conjugate();
  return _q;
}

TEST(Euler, ForwardDirectionOfHeadingAndPitch)
{
  EXPECT_TRUE(near(vec3_c(0, 0, 1) * rotationOf(hpb_c(HALF_PI, 0, 0)), vec3_c(1, 0, 0), 1e-6f));
  EXPECT_TRUE(near(vec3_c(0, 0, 1) * rotationOf(hpb_c(0, HALF_PI, 0)), vec3_c(0, -1, 0), 1e-6f));
  EXPECT_TRUE(near(vec3_c(hpb_c(0, HALF_PI, 0)), vec3_c(0, -1, 0), 1e-6f));
  EXPECT_TRUE(near(rotationOf(hpb_c(0, 0, 0)), mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1), 0));
}

TEST(Euler, MatrixIsTheProductOfTheAxisRotations)
{
  const hpb_c angles(0.4f, -0.9f, 2.1f);
  mat3x3_c rz, rx, ry;
  rz.setRotation(2, angles.b);
  rx.setRotation(0, angles.p);
  ry.setRotation(1, angles.h);
  const mat3x3_c r = rotationOf(angles);
  EXPECT_TRUE(near(r, rz * rx * ry, 1e-6f));

  mat4x3_c r43;
  r43.setRotation(angles);
  EXPECT_TRUE(near(r43, mat4x3_c(r), 0));
  mat4x4_c r44;
  r44.setRotation(angles);
  EXPECT_TRUE(near(r44, mat4x4_c(r), 0));

  // The forward direction is row 2; rotating a vector by the angles equals v * R.
  EXPECT_TRUE(near(vec3_c(angles), r.getRow(2), 1e-6f));
  vec3_c v(0.3f, 1.1f, -0.6f);
  const vec3_c expected = v * r;
  v.rotate(angles);
  EXPECT_TRUE(near(v, expected, 1e-6f));
}

TEST(Euler, AnglesOfAMatrixRoundTripOverAGrid)
{
  int checked = 0;
  for (float h = -3.0f; h <= 3.1f; h += 0.5f)
    for (float p = -1.5f; p <= 1.5f; p += 0.25f)
      for (float b = -3.0f; b <= 3.1f; b += 0.5f) {
        const hpb_c angles(h, p, b);
        const mat3x3_c r = rotationOf(angles);
        // The heading comes from an arc cosine, which loses precision next to 0 and pi.
        EXPECT_TRUE(near(hpb_c(r), angles, 1e-3f)) << h << " " << p << " " << b;
        EXPECT_TRUE(near(rotationOf(hpb_c(r)), r, 1e-3f));
        mat4x3_c r43;
        r43.setRotation(angles);
        mat4x4_c r44;
        r44.setRotation(angles);
        EXPECT_TRUE(near(hpb_c(r43), hpb_c(r), 0));
        EXPECT_TRUE(near(hpb_c(r44), hpb_c(r), 0));
        ++checked;
      }
  EXPECT_GT(checked, 1000);
}

TEST(Euler, GimbalBranchKeepsTheOrientation)
{
  for (float p : {HALF_PI, -HALF_PI}) {
    const mat3x3_c r = rotationOf(hpb_c(0.3f, p, 0.2f));
    const hpb_c back(r);
    EXPECT_EQ(back.h, 0.0f);
    EXPECT_NEAR(back.p, p, 1e-6f);
    EXPECT_TRUE(near(rotationOf(back), r, 1e-5f)) << p;
  }
}

// Looking straight up or down is 1 - |m21| at most 2^-23. Row 2 is (s, -(1 - d), s) with
// s = sqrt(d (2 - d) / 2): outside the gimbal case the heading is acos(s / cos p) = pi/4, inside
// it is 0. The floats below 1 lie 2^-24 apart, so d = 2^-24 and d = 2^-23 (the bound itself) take
// the gimbal case and d = 3 x 2^-24 does not. The angles of that row as a direction (a unit
// vector, so its y stays -(1 - d)) follow the same bound.
TEST(Euler, StraightUpOrDownIsWithinTwoToTheMinus23)
{
  const double step = std::ldexp(1.0, -24);
  const struct {
    double d;
    float heading;
  } rows[] = {{step, 0.0f}, {2 * step, 0.0f}, {3 * step, PI / 4}};
  for (const auto& r : rows) {
    const float s = static_cast<float>(std::sqrt(r.d * (2 - r.d) / 2));
    const mat3x3_c m(1, 0, 0, 0, 1, 0, s, static_cast<float>(-(1 - r.d)), s);
    ASSERT_EQ(1.0f - std::fabs(m.j), static_cast<float>(r.d));
    const hpb_c angles(m);
    EXPECT_NEAR(angles.h, r.heading, 1e-3f) << r.d;
    EXPECT_GT(angles.p, HALF_PI - 1e-3f) << r.d;
    const hpb_c ofDirection(vec3_c(m.i, m.j, m.k));
    EXPECT_NEAR(ofDirection.h, r.heading, 1e-3f) << r.d;
    EXPECT_GT(ofDirection.p, HALF_PI - 1e-3f) << r.d;
  }
}

TEST(Euler, AnglesOfADirection)
{
  EXPECT_TRUE(near(hpb_c(vec3_c(0, 0, 0)), hpb_c(0, 0, 0), 0));
  EXPECT_TRUE(near(hpb_c(vec3_c(0, -5, 0)), hpb_c(0, HALF_PI, 0), 1e-6f));
  EXPECT_TRUE(near(hpb_c(vec3_c(1, 0, 0)), hpb_c(HALF_PI, 0, 0), 1e-6f));
  EXPECT_TRUE(near(hpb_c(vec3_c(0, 0, -2)), hpb_c(PI, 0, 0), 1e-6f));
  for (const vec3_c& d : {vec3_c(1, 2, 3), vec3_c(-4, 0.5f, -1), vec3_c(0.1f, -0.2f, -7), vec3_c(-3, -3, 0.01f)}) {
    const hpb_c angles(d);
    EXPECT_EQ(angles.b, 0.0f);
    EXPECT_TRUE(near(vec3_c(angles), normalizedVec3(d), 1e-5f));
  }
}

// A direction no longer than 2^-23 has no angles; one just longer has.
TEST(Euler, DirectionsShorterThanTheToleranceGiveZeroAngles)
{
  const struct {
    float x;
    float heading;
  } rows[] = {{1.1e-7f, 0.0f}, {-1.1e-7f, 0.0f}, {1.3e-7f, HALF_PI}, {-1.3e-7f, -HALF_PI}};
  for (const auto& r : rows) {
    const hpb_c angles(vec3_c(r.x, 0, 0));
    EXPECT_NEAR(angles.h, r.heading, 1e-6f) << r.x;
    EXPECT_EQ(angles.p, 0.0f) << r.x;
  }
}

TEST(Euler, YawPitchRollForm)
{
  EXPECT_TRUE(near(hpb_c(ypr_c(1, 2, 3)), hpb_c(1, -2, -3), 0));
  EXPECT_TRUE(near(ypr_c(hpb_c(1, -2, -3)), ypr_c(1, 2, 3), 0));
  hpb_c a(1, 2, 3);
  a.setProduct(2.0f, a);
  EXPECT_TRUE(a == hpb_c(2, 4, 6));
  a.setDifference(a, hpb_c(1, 1, 1));
  EXPECT_TRUE(a == hpb_c(1, 3, 5));
  ypr_c y(2, 4, 8);
  y.setQuotient(y, 2.0f);
  EXPECT_TRUE(y == ypr_c(1, 2, 4));
}

TEST(Euler, TextStreamReadsDegrees)
{
  std::istringstream in("180 90 -45");
  hpb_c a;
  in >> a;
  EXPECT_FLOAT_EQ(a.h, 180 * 0.017453292f);
  EXPECT_FLOAT_EQ(a.p, 90 * 0.017453292f);
  EXPECT_FLOAT_EQ(a.b, -45 * 0.017453292f);
}

TEST(Quaternion, AxisAngleNormalisesTheAxis)
{
  const quat_c q(vec3_c(0, 0, 2), HALF_PI);
  EXPECT_TRUE(near(q, quat_c(std::cos(PI / 4), 0, 0, std::sin(PI / 4)), 1e-7f));
  EXPECT_TRUE(near(quat_c(vec3_c(1, 2, 3), 0.0f), quat_c(1, 0, 0, 0), 0));
  EXPECT_TRUE(near(quat_c(1.5f, vec3_c(1, 2, 3)), quat_c(1.5f, 1, 2, 3), 0));
}

TEST(Quaternion, MatrixRotatesByTheConjugateAndRotateByTheQuaternion)
{
  const quat_c q(vec3_c(0, 0, 1), HALF_PI);
  vec3_c v(1, 0, 0);
  v.rotate(q);
  EXPECT_TRUE(near(v, vec3_c(0, 1, 0), 1e-6f));
  EXPECT_TRUE(near(vec3_c(1, 0, 0) * rotationOf(q), vec3_c(0, -1, 0), 1e-6f));
  // In general: v * M(q) equals rotating v by the conjugate.
  const quat_c r(vec3_c(1, -2, 0.5f), 0.8f);
  vec3_c w(0.3f, 0.4f, -2.0f);
  const vec3_c viaMatrix = w * rotationOf(r);
  w.rotate(conjugateOf(r));
  EXPECT_TRUE(near(w, viaMatrix, 1e-6f));
}

TEST(Quaternion, MatrixRoundTripIncludingHalfTurns)
{
  std::vector<mat3x3_c> rotations;
  for (int axis = 0; axis < 3; ++axis) {
    mat3x3_c m;
    m.setRotation(axis, PI);
    rotations.push_back(m);
  }
  for (const vec3_c& axis : {vec3_c(1, 1, 0), vec3_c(0, 1, -1), vec3_c(1, 1, 1)}) {
    mat3x3_c m;
    m.setRotation(axis, PI);
    rotations.push_back(m);
  }
  for (float h = -3.0f; h <= 3.1f; h += 0.75f)
    for (float p = -1.5f; p <= 1.5f; p += 0.5f)
      for (float b = -3.0f; b <= 3.1f; b += 0.75f) rotations.push_back(rotationOf(hpb_c(h, p, b)));

  for (const mat3x3_c& m : rotations) {
    const quat_c q(m);
    EXPECT_NEAR(q.getMagnitude(), 1.0f, 1e-5f);
    EXPECT_TRUE(near(rotationOf(q), m, 1e-5f));
    EXPECT_TRUE(near(quat_c(mat4x3_c(m)), q, 0));
    EXPECT_TRUE(near(quat_c(mat4x4_c(m)), q, 0));
    mat4x4_c m44(q);
    EXPECT_TRUE(near(m44, mat4x4_c(rotationOf(q)), 0));
  }
}

// Half turns about (1, -1, 0) and (0, 1, -1): two equal largest diagonal elements. The lower
// index is taken, so its imaginary component comes out positive and decides the sign.
TEST(Quaternion, EqualLargestDiagonalElementsTakeTheLowerIndex)
{
  const float h = std::sqrt(0.5f);
  const struct {
    mat3x3_c m;
    quat_c q;
  } rows[] = {
      {mat3x3_c(0, -1, 0, -1, 0, 0, 0, 0, -1), quat_c(0, h, -h, 0)},
      {mat3x3_c(-1, 0, 0, 0, 0, -1, 0, -1, 0), quat_c(0, 0, h, -h)},
      {mat3x3_c(0, 0, -1, 0, -1, 0, -1, 0, 0), quat_c(0, h, 0, -h)},
  };
  for (const auto& r : rows) {
    const quat_c q(r.m);
    EXPECT_TRUE(near(q, r.q, 1e-6f)) << q.a << ' ' << q.b << ' ' << q.c << ' ' << q.d;
  }
}

TEST(Quaternion, ProductComposesMatrices)
{
  const quat_c q1(vec3_c(0.2f, 1, 0.3f), 0.7f), q2(vec3_c(-1, 0.5f, 2), -1.9f);
  EXPECT_TRUE(near(rotationOf(q1 * q2), rotationOf(q1) * rotationOf(q2), 1e-6f));
  // Rotations about one axis add up.
  const quat_c a(vec3_c(0, 1, 0), 0.4f), b(vec3_c(0, 1, 0), 0.5f);
  EXPECT_TRUE(near(a * b, quat_c(vec3_c(0, 1, 0), 0.9f), 1e-6f));
  quat_c aliased = a;
  aliased.setProduct(aliased, aliased);
  EXPECT_TRUE(near(aliased, quat_c(vec3_c(0, 1, 0), 0.8f), 1e-6f));
}

TEST(Quaternion, InverseAndQuotients)
{
  const quat_c q(2, -1, 0.5f, 3);
  quat_c inv = q;
  inv.invert();
  EXPECT_TRUE(near(q * inv, quat_c(1, 0, 0, 0), 1e-6f));
  quat_c r;
  r.setQuotient(q, q);
  EXPECT_TRUE(near(r, quat_c(1, 0, 0, 0), 1e-6f));
  // The quotient is q·r⁻¹, not r⁻¹·q: i over 2j is i·(-j/2) = -k/2, where -j/2·i would be +k/2.
  r.setQuotient(quat_c(0, 1, 0, 0), quat_c(0, 0, 2, 0));
  EXPECT_TRUE(near(r, quat_c(0, 0, 0, -0.5f), 0));
  r.setQuotient(3.0f, q);
  quat_c expected;
  expected.setProduct(3.0f, inv);
  EXPECT_TRUE(near(r, expected, 1e-7f));
  r.setQuotient(q, 2.0f);
  EXPECT_TRUE(near(r, quat_c(1, -0.5f, 0.25f, 1.5f), 0));
  quat_c c = q;
  c.conjugate();
  EXPECT_TRUE(near(c, quat_c(2, 1, -0.5f, -3), 0));
}

TEST(Quaternion, AngleAxisAndMagnitudes)
{
  EXPECT_FLOAT_EQ(quat_c(-1, 0, 0, 0).getAngle(), 0.0f);
  EXPECT_TRUE(near(quat_c(std::cos(1.0f), 0, std::sin(1.0f), 0).getAxis(), vec3_c(0, 1, 0), 1e-6f));
  EXPECT_TRUE(near(quat_c(1, 0, 0, 0).getAxis(), vec3_c(0, 0, 0), 0));
  // a = -1 leaves 1 - a² = 0 too: no axis, not 0 times an infinite inverse square root.
  EXPECT_TRUE(near(quat_c(-1, 0, 0, 0).getAxis(), vec3_c(0, 0, 0), 0));
  const quat_c q(vec3_c(1, 2, 2), 1.2f);
  EXPECT_NEAR(q.getAngle(), 1.2f, 1e-6f);
  EXPECT_TRUE(near(q.getAxis(), vec3_c(1.0f / 3, 2.0f / 3, 2.0f / 3), 1e-6f));
  // The axis sign follows the real part.
  quat_c negated;
  negated.setProduct(-1.0f, q);
  EXPECT_TRUE(near(negated.getAxis(), q.getAxis(), 1e-6f));

  const quat_c m(1, 2, 2, 4);
  EXPECT_FLOAT_EQ(m.getMagnitude(), 5.0f);
  EXPECT_FLOAT_EQ(m.getAbsoluteValue(), 5.0f);
  EXPECT_FLOAT_EQ(m.getNorm(), 25.0f);
  EXPECT_FLOAT_EQ(m.getSquareMagnitude(), 25.0f);
  EXPECT_FLOAT_EQ(m.getInverseMagnitude(), 0.2f);
  EXPECT_FLOAT_EQ(m.getInverseAbsoluteValue(), 0.2f);
  quat_c zero(0, 0, 0, 0);
  zero.normalize();
  EXPECT_TRUE(near(zero, quat_c(0, 0, 0, 0), 0));
}

TEST(Quaternion, ImaginaryPartIsAViewIntoTheQuaternion)
{
  quat_c q(1, 2, 3, 4);
  EXPECT_FLOAT_EQ(q.getRe(), 1.0f);
  EXPECT_TRUE(near(q.getIm(), vec3_c(2, 3, 4), 0));
  q.getIm().x = 9;
  EXPECT_FLOAT_EQ(q.b, 9.0f);
}

TEST(Quaternion, SlerpEndpointsAndShorterArc)
{
  const quat_c q1(vec3_c(1, 0, 0), 0.3f), q2(vec3_c(0, 1, 1), 2.0f);
  quat_c r;
  r.setSlerp(q1, q2, 0.0f);
  EXPECT_TRUE(near(r, q1, 1e-6f));
  r.setSlerp(q1, q2, 1.0f);
  EXPECT_TRUE(near(r, q2, 1e-6f));
  // With a negative dot product the end is -q2, the same rotation along the shorter arc.
  quat_c minusQ2;
  minusQ2.setProduct(-1.0f, q2);
  r.setSlerp(q1, minusQ2, 1.0f);
  EXPECT_TRUE(near(r, q2, 1e-6f));
  quat_c minusQ1;
  minusQ1.setProduct(-1.0f, q1);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    r.setSlerp(q1, minusQ1, t);
    EXPECT_TRUE(near(r, q1, 1e-6f)) << t;
  }
  // Half way between the identity and a quarter turn is an eighth turn.
  quat_c id;
  id.setIdentity();
  r.setSlerp(id, quat_c(vec3_c(0, 0, 1), HALF_PI), 0.5f);
  EXPECT_TRUE(near(r, quat_c(vec3_c(0, 0, 1), PI / 4), 1e-6f));
  // Nearly equal ends blend linearly and stay normalised; the destination may be an operand.
  quat_c a(vec3_c(0, 0, 1), 0.001f);
  a.setSlerp(a, id, 0.5f);
  EXPECT_NEAR(a.getMagnitude(), 1.0f, 1e-6f);
  EXPECT_TRUE(near(a, quat_c(vec3_c(0, 0, 1), 0.0005f), 1e-6f));
  // Turns 0.06 apart (cos of their half angle 0.99955) blend linearly too: the mean of the ends,
  // of length cos 0.015 = 0.99989, normalised is the turn by 0.03 half way.
  r.setSlerp(id, quat_c(vec3_c(0, 0, 1), 0.06f), 0.5f);
  EXPECT_TRUE(near(r, quat_c(vec3_c(0, 0, 1), 0.03f), 1e-6f));
}

// Ends whose dot product c is below 0.999 are interpolated along the arc, the others (0.999
// itself too) linearly and normalised. From the identity to (c, s, 0, 0) a quarter of the way:
// along the arc b = sin(θ / 4) with θ = acos c; linearly b = s / 4 over the length of
// (3/4 + c/4, s/4). The two differ by about 1.5e-6 this close to 0.999, far above the float error
// of b (about 1e-9 at b = 0.011).
TEST(Quaternion, SlerpFollowsTheArcBelowADotProductOf0999)
{
  quat_c id;
  id.setIdentity();
  for (const float c : {0.9985f, 0.99895f, 0.999f, 0.99905f, 0.9995f}) {
    // s from c in double: 1 - c² in float would keep only a few bits of it.
    const float s = static_cast<float>(std::sqrt(1.0 - double(c) * double(c)));
    const double theta = std::acos(double(c));
    const double la = 0.75 + 0.25 * double(c), lb = 0.25 * double(s);
    const double expected = c < 0.999f ? std::sin(0.25 * theta) : lb / std::sqrt(la * la + lb * lb);
    quat_c r;
    r.setSlerp(id, quat_c(c, s, 0, 0), 0.25f);
    EXPECT_NEAR(r.b, expected, 1e-8) << c;
    EXPECT_NEAR(r.getMagnitude(), 1.0f, 1e-6f) << c;
  }
}

TEST(Quaternion, ArcMapsTheFirstVectorOntoTheSecond)
{
  quat_c q;
  q.setArc(vec3_c(1, 0, 0), vec3_c(0, 1, 0));
  EXPECT_TRUE(near(q, quat_c(-0.70710678f, 0, 0, 0.70710678f), 1e-6f));
  EXPECT_TRUE(near(vec3_c(1, 0, 0) * rotationOf(q), vec3_c(0, 1, 0), 1e-6f));
  const vec3_c pairs[][2] = {
      {{0, 0, 1}, {0, 1, 0}},
      {normalizedVec3(vec3_c(1, 2, 3)), normalizedVec3(vec3_c(-2, 0.5f, 1))},
      {normalizedVec3(vec3_c(1, 1, 0)), normalizedVec3(vec3_c(1, 1, 0.01f))},
  };
  for (const auto& p : pairs) {
    q.setArc(p[0], p[1]);
    EXPECT_TRUE(near(p[0] * rotationOf(q), p[1], 1e-5f));
  }
}

// Near opposite vectors 1 + u.v cancels: the dot product is taken in double, not rounded to float first.
TEST(Quaternion, ArcOfNearlyOppositeVectorsKeepsItsPrecision)
{
  const float h = 0.70710678f;
  const vec3_c u(h, h, 0);
  const vec3_c v(-h, -h, 0);
  const double uv = 2.0 * double(h) * double(-h);
  const float s = static_cast<float>(std::sqrt(2.0 * (1.0 + uv)));
  quat_c q;
  q.setArc(u, v);
  EXPECT_EQ(q.a, -s / 2.0f);
  EXPECT_NEAR(q.a, -2.6164e-4f / 2, 0.001e-4f);
}

}  // namespace
