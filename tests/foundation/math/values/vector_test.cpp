/*
 * Checks the vector value types and the scalar helpers beneath them against hand-worked results.
 * The scalar tests come first, because the tolerance of equality and the infinite inverse root of
 * zero explain what the vector tests expect. Vector results mostly go through near, which compares
 * the raw floats with a stated tolerance, so they do not depend on the vectors' own tolerant
 * equality operator. A tolerance of 0 is used where the arithmetic is exact in binary. Each test
 * builds its own values, so the tests can run in any order.
 */
#include "foundation/math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

#include "tests/foundation/math/values/test_util.h"

namespace {

TEST(FastInvSqrt, KnownValuesAndZero)
{
  EXPECT_FLOAT_EQ(static_cast<float>(fastInvSqrt(4.0f)), 0.5f);
  // Zero must give a true infinity, not just a huge finite number as a bit-level guess would
  // leave.
  EXPECT_EQ(fastInvSqrt(0.0f), std::numeric_limits<double>::infinity());
}

TEST(FastInvSqrt, MatchesTheLibraryOverManyMagnitudes)
{
  for (float x : {1e-30f, 1e-10f, 0.001f, 0.3f, 1.0f, 2.0f, 3.0f, 10.0f, 12345.678f, 1e10f, 1e30f, 3e38f}) {
    // The reference is taken in double so that its own rounding stays far below the 1e-7 bound.
    // Dividing by it makes that bound relative: the results run from 1e15 for 1e-30 down to about
    // 6e-20 for 3e38, where no single absolute tolerance would fit.
    const double expected = 1.0 / std::sqrt(static_cast<double>(x));
    EXPECT_NEAR(fastInvSqrt(x) / expected, 1.0, 1e-7) << "x = " << x;
  }
}

// The guess from the bits and three Newton steps leave a result a little below 1/sqrt(x); stored
// as a float it is the value below the correctly rounded one for these inputs. A square root from
// the library, a different guess or another number of steps lands on another float.
TEST(FastInvSqrt, BitExactWhereItDiffersFromTheTrueInverseRoot)
{
  struct case_s {
    uint32_t x;        // the argument's bits
    uint32_t result;   // the routine's result stored as a float
    uint32_t rounded;  // 1/sqrt(x) correctly rounded to a float
    double value;      // the routine's result before storing
  } cases[] = {
      // 15.198: 1/sqrt = 0.25651146471698...
      {0x41732B02u, 0x3E835578u, 0x3E835579u, 0.2565114647097314},
      // 42.185: 1/sqrt = 0.15396463126047...
      {0x4228BD71u, 0x3E1DA8E7u, 0x3E1DA8E8u, 0.15396463125583232},
      // 2.5403914: 1/sqrt = 0.62740746140735...
      {0x402295C6u, 0x3F209DC6u, 0x3F209DC7u, 0.6274074613878282},
  };
  for (const case_s& c : cases) {
    float x, rounded;
    // Inputs and results travel as bit patterns, so no decimal conversion or float tolerance can
    // hide a difference of one step.
    std::memcpy(&x, &c.x, 4);
    std::memcpy(&rounded, &c.rounded, 4);
    const double y = fastInvSqrt(x);
    const float stored = static_cast<float>(y);
    uint32_t bits;
    std::memcpy(&bits, &stored, 4);
    EXPECT_EQ(bits, c.result) << "x = " << x;
    // This is also tight enough to tell the routine from the true root before rounding: in the
    // first row the two differ by about 7e-12, some seventy times the bound.
    EXPECT_NEAR(y, c.value, 1e-13) << "x = " << x;
    // The pin means something: the true inverse root stores as the next float up.
    EXPECT_EQ(static_cast<float>(1.0 / std::sqrt(static_cast<double>(x))), rounded) << "x = " << x;
  }
}

TEST(NearlyEqual, StrictBoundOfTwoToTheMinus23)
{
  const float eps = std::ldexp(1.0f, -23);
  EXPECT_FALSE(nearlyEqual(0.0f, eps));
  EXPECT_FALSE(nearlyEqual(eps, 0.0f));
  EXPECT_TRUE(nearlyEqual(0.0f, std::nextafter(eps, 0.0f)));
  // Floats from 0.5 up to 1 lie 2^-24 apart, so neighbours there still count as equal. From 1
  // upwards the spacing is at least 2^-23, so the next float already differs.
  EXPECT_TRUE(nearlyEqual(0.5f, 0.5f + std::ldexp(1.0f, -24)));
  EXPECT_FALSE(nearlyEqual(1.0f, std::nextafter(1.0f, 2.0f)));
  EXPECT_TRUE(nearlyEqual(1000.0f, 1000.0f));
  // The bound does not grow with the values: near 1000 floats are 2^-14 apart, and only identical
  // ones compare equal.
  EXPECT_FALSE(nearlyEqual(1000.0f, std::nextafter(1000.0f, 0.0f)));
}

TEST(SinCos, ZeroIsExactAndOthersMatchTheLibrary)
{
  // The outputs start at 5, which is no sine or cosine, so a path that returned without writing
  // them would fail.
  float s = 5.0f, c = 5.0f;
  sinCos(0.0f, s, c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  sinCos(1.25f, s, c);
  EXPECT_FLOAT_EQ(s, std::sin(1.25f));
  EXPECT_FLOAT_EQ(c, std::cos(1.25f));
}

TEST(Vector, EqualityUsesTheAbsoluteTolerance)
{
  EXPECT_TRUE(vec3_c(0.5f, 2, 3) == vec3_c(0.5f + std::ldexp(1.0f, -24), 2, 3));
  EXPECT_FALSE(vec3_c(1, 2, 3) == vec3_c(std::nextafter(1.0f, 2.0f), 2, 3));
  EXPECT_TRUE(vec3_c(1, 2, 3) != vec3_c(std::nextafter(1.0f, 2.0f), 2, 3));
  EXPECT_TRUE(vec3_c(1000, 0, 0) == vec3_c(1000, 0, 0));
  EXPECT_FALSE(vec3_c(1000, 0, 0) == vec3_c(std::nextafter(1000.0f, 0.0f), 0, 0));
  // Each component counts: a difference in y or z alone makes two vectors differ.
  EXPECT_FALSE(vec3_c(1, 2, 3) == vec3_c(1, 2, std::nextafter(3.0f, 4.0f)));
  EXPECT_TRUE(vec3_c(1, 2, 3) != vec3_c(1, 2, 3.5f));
  EXPECT_FALSE(vec3_c(1, 2, 3) == vec3_c(1, 2.5f, 3));
  EXPECT_FALSE(vec2_c(0, 1) == vec2_c(0, 1.5f));
  EXPECT_FALSE(vec4_c(0, 0, 0, 1) == vec4_c(0, 0, 0, 2));
  EXPECT_TRUE(vec4_c(1, 2, 3, 4) == vec4_c(1, 2, 3, 4));
}

TEST(Vector, NormalizeLeavesTheZeroVectorUnchanged)
{
  vec2_c v2(0, 0);
  vec3_c v3(0, 0, 0);
  vec4_c v4(0, 0, 0, 0);
  v2.normalize();
  v3.normalize();
  v4.normalize();
  // Scaling zero by its infinite inverse length would give NaN, which fails this comparison;
  // normalize has to leave such a vector alone.
  for (float c : {v2.x, v2.y, v3.x, v3.y, v3.z, v4.x, v4.y, v4.z, v4.w}) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(normalizedVec3(vec3_c(0, 0, 0)), vec3_c(0, 0, 0));
  // Unlike normalize, this has no special result for zero, so a caller that multiplies by it must
  // handle the zero vector first.
  EXPECT_EQ(vec3_c(0, 0, 0).getInverseMagnitude(), std::numeric_limits<float>::infinity());
}

TEST(Vector, NormalizeScalesToUnitLength)
{
  vec3_c v(3, 0, 4);
  v.normalize();
  EXPECT_TRUE(near(v, vec3_c(0.6f, 0, 0.8f), 1e-7f));
  EXPECT_TRUE(near(normalizedVec3(vec3_c(0, -7, 0)), vec3_c(0, -1, 0), 0));
  vec2_c v2(-5, 12);
  v2.normalize();
  EXPECT_TRUE(near(v2, vec2_c(-5.0f / 13, 12.0f / 13), 1e-7f));
  vec4_c v4(1, 1, 1, 1);
  v4.normalize();
  EXPECT_TRUE(near(v4, vec4_c(0.5f, 0.5f, 0.5f, 0.5f), 1e-7f));
}

TEST(Vector, MagnitudeIsComputedInDoublePrecision)
{
  // The squares overflow a float but the length does not.
  EXPECT_FLOAT_EQ(vec3_c(3e20f, 4e20f, 0).getMagnitude(), 5e20f);
  EXPECT_FLOAT_EQ(vec2_c(3e20f, 4e20f).getMagnitude(), 5e20f);
  EXPECT_FLOAT_EQ(vec4_c(0, 3e20f, 0, 4e20f).getMagnitude(), 5e20f);
  EXPECT_FLOAT_EQ(vec3_c(1, 2, 2).getSquareMagnitude(), 9.0f);
  EXPECT_FLOAT_EQ(vec3_c(1, 2, 2).getInverseMagnitude(), 1.0f / 3.0f);
}

TEST(Vector, HomogeneousConversions)
{
  EXPECT_TRUE(near(vec2_c(vec3_c(4, 6, 2)), vec2_c(2, 3), 0));
  EXPECT_TRUE(near(vec2_c(vec3_c(4, 6, 1)), vec2_c(4, 6), 0));
  // The divisor is w, not z: 4/2 and 6/2, while the 9 is dropped.
  EXPECT_TRUE(near(vec2_c(vec4_c(4, 6, 9, 2)), vec2_c(2, 3), 0));
  EXPECT_TRUE(near(vec3_c(vec4_c(2, 4, 6, 2)), vec3_c(1, 2, 3), 0));
  EXPECT_TRUE(near(vec3_c(vec4_c(2, 4, 6, 1)), vec3_c(2, 4, 6), 0));
  EXPECT_TRUE(near(vec3_c(vec2_c(7, 8)), vec3_c(7, 8, 1), 0));
  EXPECT_TRUE(near(vec3_c(vec2_c(7, 8), 5), vec3_c(7, 8, 5), 0));
  // Widening to four components treats the input as a point in the plane z = 0 with w = 1, whereas
  // widening to three puts the 1 in z.
  EXPECT_TRUE(near(vec4_c(vec2_c(7, 8)), vec4_c(7, 8, 0, 1), 0));
  EXPECT_TRUE(near(vec4_c(vec2_c(7, 8), 3, 4), vec4_c(7, 8, 3, 4), 0));
  EXPECT_TRUE(near(vec4_c(vec3_c(7, 8, 9)), vec4_c(7, 8, 9, 1), 0));
  EXPECT_TRUE(near(vec4_c(vec3_c(7, 8, 9), 0), vec4_c(7, 8, 9, 0), 0));
  // Division by a zero w yields infinities, not an error.
  EXPECT_TRUE(std::isinf(vec3_c(vec4_c(1, 0, 0, 0)).x));
}

TEST(Vector, ComponentAlgebra)
{
  vec3_c v;
  v.setSum(vec3_c(1, 2, 3), vec3_c(10, 20, 30));
  EXPECT_TRUE(near(v, vec3_c(11, 22, 33), 0));
  // The destination doubles as an operand here and in several calls below, so every component must
  // be read before it is overwritten.
  v.setDifference(v, vec3_c(1, 2, 3));
  EXPECT_TRUE(near(v, vec3_c(10, 20, 30), 0));
  v.setProduct(0.5f, v);
  EXPECT_TRUE(near(v, vec3_c(5, 10, 15), 0));
  v.setProduct(v, 2.0f);
  EXPECT_TRUE(near(v, vec3_c(10, 20, 30), 0));
  v.setQuotient(2.0f, vec3_c(1, 4, 8));
  EXPECT_TRUE(near(v, vec3_c(2, 0.5f, 0.25f), 0));
  v.setQuotient(vec3_c(1, 4, 8), 2.0f);
  EXPECT_TRUE(near(v, vec3_c(0.5f, 2, 4), 0));
  // Each component is a + t(b - a): 0 + 2.5, 10 + 2.5 and -4 + 2.
  v.setLerp(vec3_c(0, 10, -4), vec3_c(10, 20, 4), 0.25f);
  EXPECT_TRUE(near(v, vec3_c(2.5f, 12.5f, -2), 0));
  v.setZero();
  EXPECT_TRUE(near(v, vec3_c(0, 0, 0), 0));

  vec2_c w;
  w.setQuotient(2.0f, vec2_c(1, 4));
  EXPECT_TRUE(near(w, vec2_c(2, 0.5f), 0));
  w.setLerp(vec2_c(0, 0), vec2_c(4, 8), 0.5f);
  EXPECT_TRUE(near(w, vec2_c(2, 4), 0));
  vec4_c q;
  q.setQuotient(vec4_c(2, 4, 6, 8), 2.0f);
  EXPECT_TRUE(near(q, vec4_c(1, 2, 3, 4), 0));
  q.setQuotient(8.0f, q);
  EXPECT_TRUE(near(q, vec4_c(8, 4, 8.0f / 3, 2), 1e-6f));
}

TEST(Vector, CrossProductMayWriteIntoAnOperand)
{
  vec3_c a(1, 0, 0);
  // Each component needs the other two of both operands, so writing them one by one in place would
  // go wrong: x becomes 0 first, and z = x·1 - y·0 then gives 0 instead of 1.
  a.setCrossProduct(a, vec3_c(0, 1, 0));
  EXPECT_TRUE(near(a, vec3_c(0, 0, 1), 0));
  vec3_c b(0, 1, 0);
  b.setCrossProduct(vec3_c(0, 0, 1), b);
  EXPECT_TRUE(near(b, vec3_c(-1, 0, 0), 0));
  EXPECT_TRUE(near(cross(vec3_c(1, 2, 3), vec3_c(4, 5, 6)), vec3_c(-3, 6, -3), 0));
  EXPECT_FLOAT_EQ(dot(vec3_c(1, 2, 3), vec3_c(4, 5, 6)), 32.0f);
}

TEST(Vector, AxisRotations)
{
  // Positive quarter turns carry x to y about axis 2, y to z about axis 0 and z to x about axis 1.
  // An index outside 0 to 2 leaves the vector unchanged.
  struct case_s { int axis; float angle; vec3_c in, out; };
  const case_s cases[] = {
      {2, HALF_PI, {1, 0, 0}, {0, 1, 0}},
      {0, HALF_PI, {0, 1, 0}, {0, 0, 1}},
      {1, HALF_PI, {0, 0, 1}, {1, 0, 0}},
      {1, HALF_PI, {1, 0, 0}, {0, 0, -1}},
      {5, 1.0f, {1, 2, 3}, {1, 2, 3}},
      {-1, 1.0f, {1, 2, 3}, {1, 2, 3}},
      {0, 0.0f, {1, 2, 3}, {1, 2, 3}},
  };
  for (const case_s& c : cases) {
    vec3_c v = c.in;
    v.rotate(c.axis, c.angle);
    EXPECT_TRUE(near(v, c.out, 1e-6f)) << "axis " << c.axis << " angle " << c.angle;
  }
  vec2_c v2(1, 0);
  v2.rotate(HALF_PI);
  EXPECT_TRUE(near(v2, vec2_c(0, 1), 1e-6f));
  v2.rotate(0.0f);
  EXPECT_TRUE(near(v2, vec2_c(0, 1), 1e-6f));
}

TEST(Vector, ClampPerComponent)
{
  // One component lies below its range, one inside and one above.
  vec3_c v(-1, 0.5f, 2);
  clampVec3(v, vec3_c(0, 0, 0), vec3_c(1, 1, 1));
  EXPECT_TRUE(near(v, vec3_c(0, 0.5f, 1), 0));
}

TEST(Vector, TextStreamForms)
{
  std::ostringstream out;
  out << vec3_c(1, 2.5f, -3);
  EXPECT_EQ(out.str(), "1 2.5 -3");

  // Any run of blanks or newlines separates numbers. The vectors take two and three of them in
  // turn, and the final 9 stays unread, so the stream is still good afterwards.
  std::istringstream in("4 5.5\n 6   -7 8 9");
  vec2_c v2;
  vec3_c v3;
  in >> v2 >> v3;
  EXPECT_TRUE(in);
  EXPECT_TRUE(near(v2, vec2_c(4, 5.5f), 0));
  EXPECT_TRUE(near(v3, vec3_c(6, -7, 8), 0));
}

}  // namespace
