/*
 * Checks the 3x3, 4x3 and 4x4 matrices: products, rotations, inverses, conversions, comparison and
 * text input. Vectors are rows multiplied from the left, so in a * b the matrix a acts first and a
 * translation sits in the last row. A 4x3 matrix behaves as a 4x4 one whose last column is (0, 0,
 * 0, 1), which lets the 4x4 product serve as a check on the smaller types. Random operands come
 * from generators with fixed seeds. A tolerance of 0 in near(), or memcmp, marks results that must
 * be exact.
 */
#include "foundation/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <sstream>

#include "tests/foundation/math/values/test_util.h"

namespace {

// Works for each matrix type through ELEMENTS and data(). Elements stay within -2 and 2, which
// keeps rounding errors small enough for the absolute tolerances used below.
template <class M>
M randomMatrix(std::mt19937& _gen)
{
  std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
  M m;
  for (int n = 0; n < M::ELEMENTS; ++n) m.data()[n] = dist(_gen);
  return m;
}

template <class M>
M identity()
{
  M m;
  m.setIdentity();
  return m;
}

// A plain 4x4 product in double precision.
mat4x4_c referenceProduct(const mat4x4_c& _a, const mat4x4_c& _b)
{
  // Elements are stored row by row, so element (row, col) is at row * 4 + col. The sum is rounded
  // to float once, at the end.
  mat4x4_c r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double sum = 0;
      for (int n = 0; n < 4; ++n) sum += double(_a.data()[row * 4 + n]) * _b.data()[n * 4 + col];
      r.data()[row * 4 + col] = float(sum);
    }
  return r;
}

// The destination of setProduct may also be its left operand, its right operand or both. An
// implementation that wrote elements before it had finished reading them would differ from the
// product stored separately, so the results are compared bit for bit.
template <class M>
void checkProductAliasing(std::mt19937& _gen)
{
  const M a = randomMatrix<M>(_gen), b = randomMatrix<M>(_gen);
  M separate;
  separate.setProduct(a, b);
  M intoA = a;
  intoA.setProduct(intoA, b);
  M intoB = b;
  intoB.setProduct(a, intoB);
  // Here both operands and the destination are the same object, the strictest case of overlap.
  M squared = a, squaredSeparate;
  squared.setProduct(squared, squared);
  squaredSeparate.setProduct(a, a);
  EXPECT_EQ(0, std::memcmp(&separate, &intoA, sizeof(M)));
  EXPECT_EQ(0, std::memcmp(&separate, &intoB, sizeof(M)));
  EXPECT_EQ(0, std::memcmp(&squared, &squaredSeparate, sizeof(M)));
  EXPECT_TRUE(near(a * identity<M>(), a, 0));
  EXPECT_TRUE(near(identity<M>() * a, a, 0));
  M compound = a;
  compound *= b;
  EXPECT_EQ(0, std::memcmp(&separate, &compound, sizeof(M)));
}

TEST(Matrix, ProductsWithIdentityAndAliasedOperands)
{
  std::mt19937 gen(1);
  for (int n = 0; n < 20; ++n) {
    checkProductAliasing<mat3x3_c>(gen);
    checkProductAliasing<mat4x3_c>(gen);
    checkProductAliasing<mat4x4_c>(gen);
  }
}

TEST(Matrix, ProductsMatchThePlainDefinition)
{
  std::mt19937 gen(2);
  for (int n = 0; n < 50; ++n) {
    const mat4x4_c a = randomMatrix<mat4x4_c>(gen), b = randomMatrix<mat4x4_c>(gen);
    EXPECT_TRUE(near(a * b, referenceProduct(a, b), 1e-5f));
    // Narrowing keeps the upper left block. Widened again, the operands have an identity fourth
    // row and column, so the 4x4 reference also yields the expected 3x3 product.
    const mat3x3_c a3(a), b3(b);
    EXPECT_TRUE(near(mat4x4_c(a3 * b3), referenceProduct(mat4x4_c(a3), mat4x4_c(b3)), 1e-5f));
  }
}

TEST(Matrix, AffineCompositionAppliesTheLeftOperandFirst)
{
  std::mt19937 gen(3);
  for (int n = 0; n < 20; ++n) {
    const mat4x3_c a = randomMatrix<mat4x3_c>(gen), b = randomMatrix<mat4x3_c>(gen);
    const vec3_c p(0.3f, -1.2f, 2.0f);
    // Multiplying by the combined matrix must equal going through a first and b second; swapping
    // the operands inside setProduct would break this for random matrices.
    EXPECT_TRUE(near(p * (a * b), (p * a) * b, 1e-4f));
    // The same as the 4x4 product of the extended matrices.
    EXPECT_TRUE(near(mat4x4_c(a * b), mat4x4_c(a) * mat4x4_c(b), 1e-5f));
  }
}

TEST(Matrix, FourByFourProductIsBitIdenticalWhateverTheAlignment)
{
  std::mt19937 gen(4);
  // Sixteen spare bytes leave room for an offset of up to 12. The base is aligned to 16, so offset
  // 0 gives aligned matrices and 4, 8 and 12 give ones that aligned 16-byte loads could not read.
  alignas(16) unsigned char buffer[3][sizeof(mat4x4_c) + 16];
  for (int n = 0; n < 20; ++n) {
    const mat4x4_c a = randomMatrix<mat4x4_c>(gen), b = randomMatrix<mat4x4_c>(gen);
    mat4x4_c reference;
    bool first = true;
    for (int offset : {0, 4, 8, 12}) {
      for (int destOffset : {0, 4}) {
        // Both operands share one offset while the destination varies separately, which makes
        // eight combinations for each pair of matrices.
        mat4x4_c* pa = new (buffer[0] + offset) mat4x4_c(a);
        mat4x4_c* pb = new (buffer[1] + offset) mat4x4_c(b);
        mat4x4_c* pc = new (buffer[2] + destOffset) mat4x4_c;
        pc->setProduct(*pa, *pb);
        // The first combination has all offsets 0, so the fully aligned result is what the others
        // must reproduce to the bit.
        if (first) reference = *pc;
        first = false;
        EXPECT_EQ(0, std::memcmp(pc, &reference, sizeof(mat4x4_c))) << "offsets " << offset << ", " << destOffset;
      }
    }
  }
}

TEST(Matrix, VectorTimesFourByFourWhateverTheAlignment)
{
  std::mt19937 gen(5);
  alignas(16) unsigned char buffer[sizeof(mat4x4_c) + 16];
  const mat4x4_c m = randomMatrix<mat4x4_c>(gen);
  const vec4_c v(0.5f, -1.0f, 2.0f, 1.0f);
  vec4_c expected;
  for (int col = 0; col < 4; ++col) {
    double sum = 0;
    // A row vector takes its products down a column: component col is the sum of v[row] times
    // element (row, col).
    for (int row = 0; row < 4; ++row) sum += double(v.data()[row]) * m.data()[row * 4 + col];
    expected.data()[col] = float(sum);
  }
  for (int offset : {0, 4}) {
    const mat4x4_c* pm = new (buffer + offset) mat4x4_c(m);
    EXPECT_TRUE(near(v * *pm, expected, 1e-5f));
    // The in-place form has to keep the old components until all four sums are done, since each
    // sum uses every one of them.
    vec4_c inPlace = v;
    inPlace *= *pm;
    EXPECT_TRUE(near(inPlace, expected, 1e-5f));
  }
}

TEST(Matrix, VectorProducts)
{
  const mat3x3_c m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_TRUE(near(vec3_c(1, 0, 0) * m, vec3_c(1, 2, 3), 0));
  EXPECT_TRUE(near(vec3_c(1, 1, 1) * m, vec3_c(12, 15, 18), 0));
  const mat4x3_c t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30);
  // The rows sum to (12, 15, 18), and the translation row (10, 20, 30) is then added once, giving
  // (22, 35, 48).
  EXPECT_TRUE(near(vec3_c(1, 1, 1) * t, vec3_c(22, 35, 48), 0));
  vec3_c v(1, 1, 1);
  v *= m;
  EXPECT_TRUE(near(v, vec3_c(12, 15, 18), 0));
  v.setProduct(v, t);
  // v is (12, 15, 18) by now and is both source and destination. The first component is 12 + 60 +
  // 126 + 10 = 208; had it been stored before the others were computed, they would come out wrong.
  EXPECT_TRUE(near(v, vec3_c(12 * 1 + 15 * 4 + 18 * 7 + 10.0f, 12 * 2 + 15 * 5 + 18 * 8 + 20.0f, 12 * 3 + 15 * 6 + 18 * 9 + 30.0f), 0));
}

TEST(Matrix, AxisRotationsMapKnownVectors)
{
  mat3x3_c m;
  // A positive quarter turn carries each axis to the next in cyclic order: about y, z goes to x
  // and x to -z; about x, y goes to z; about z, x goes to y.
  m.setRotation(1, HALF_PI);
  EXPECT_TRUE(near(vec3_c(1, 0, 0) * m, vec3_c(0, 0, -1), 1e-6f));
  EXPECT_TRUE(near(vec3_c(0, 0, 1) * m, vec3_c(1, 0, 0), 1e-6f));
  m.setRotation(0, HALF_PI);
  EXPECT_TRUE(near(vec3_c(0, 1, 0) * m, vec3_c(0, 0, 1), 1e-6f));
  m.setRotation(2, HALF_PI);
  EXPECT_TRUE(near(vec3_c(1, 0, 0) * m, vec3_c(0, 1, 0), 1e-6f));
}

TEST(Matrix, ZeroAngleAndUnknownAxis)
{
  const mat3x3_c start(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // Angle 0 is settled before the axis is looked at, so even the invalid axes 7 and -3 give the
  // identity, and negative zero counts as zero.
  for (int axis : {2, 7, -3}) {
    mat3x3_c m = start;
    m.setRotation(axis, 0.0f);
    EXPECT_TRUE(near(m, identity<mat3x3_c>(), 0)) << axis;
    m.setRotation(axis, -0.0f);
    EXPECT_TRUE(near(m, identity<mat3x3_c>(), 0)) << axis;
  }
  mat3x3_c m3 = start;
  // With a nonzero angle an unknown axis leaves the matrix as it was, rather than resetting it.
  m3.setRotation(7, 0.5f);
  EXPECT_TRUE(near(m3, start, 0));
  mat4x3_c m43(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  const mat4x3_c start43 = m43;
  m43.setRotation(3, 0.5f);
  EXPECT_TRUE(near(m43, start43, 0));
  mat4x4_c m44 = mat4x4_c(start43);
  m44.x = 5;
  const mat4x4_c start44 = m44;
  m44.setRotation(-1, 0.5f);
  EXPECT_TRUE(near(m44, start44, 0));
  // A zero angle resets the whole 4x4 matrix, including the translation it still holds from
  // start43.
  m44.setRotation(1, 0.0f);
  EXPECT_TRUE(near(m44, identity<mat4x4_c>(), 0));
}

TEST(Matrix, RotationsAgreeWithVectorRotationAndArbitraryAxes)
{
  // The third axis has length 2 on purpose: setRotation must normalise it to agree with the
  // rotation by index.
  const vec3_c axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 2}};
  for (int axis = 0; axis < 3; ++axis) {
    for (float angle : {-2.5f, -0.7f, 0.3f, 1.0f, 3.0f}) {
      mat3x3_c byIndex, byVector;
      byIndex.setRotation(axis, angle);
      byVector.setRotation(axes[axis], angle);
      EXPECT_TRUE(near(byIndex, byVector, 1e-6f)) << axis << " " << angle;

      mat4x3_c m43;
      m43.setRotation(axis, angle);
      // The larger types must hold exactly the 3x3 rotation, extended by identity elements, so no
      // tolerance is allowed.
      EXPECT_TRUE(near(m43, mat4x3_c(byIndex), 0));
      mat4x4_c m44;
      m44.setRotation(axes[axis], angle);
      EXPECT_TRUE(near(m44, mat4x4_c(byVector), 0));

      const vec3_c v(0.3f, -0.8f, 1.7f);
      vec3_c rotated = v;
      rotated.rotate(axis, angle);
      EXPECT_TRUE(near(rotated, v * byIndex, 1e-6f));
    }
  }
  // An arbitrary axis: the axis itself stays fixed and the matrix is orthonormal.
  mat3x3_c m;
  m.setRotation(vec3_c(1, 2, 3), 0.9f);
  EXPECT_TRUE(near(vec3_c(1, 2, 3) * m, vec3_c(1, 2, 3), 1e-5f));
  mat3x3_c mt;
  // For an orthonormal matrix the transpose is the inverse, so the product below has to be the
  // identity.
  mt.setTransposition(m);
  EXPECT_TRUE(near(m * mt, identity<mat3x3_c>(), 1e-6f));
}

TEST(Matrix, InversesTimesOriginalsGiveTheIdentity)
{
  std::mt19937 gen(6);
  for (int n = 0; n < 50; ++n) {
    mat3x3_c r;
    r.setRotation(vec3_c(0.2f + n, 1.0f, -0.5f), 0.1f * n);
    mat3x3_c s;
    s.setScale(vec3_c(2.0f, 0.5f, 3.0f));
    // Scales first and rotates second. The scale factors 2, 0.5 and 3 keep the matrix from being
    // orthonormal, so an inverse that merely transposed would fail.
    const mat3x3_c m3 = s * r;
    mat3x3_c inv3;
    inv3.setInverse(m3);
    EXPECT_TRUE(near(m3 * inv3, identity<mat3x3_c>(), 1e-5f));

    mat4x3_c m43(m3);
    // The translation grows with n up to 245, and its rounding errors with it; this is why the
    // affine products get a tolerance of 1e-4 instead of 1e-5.
    m43.getTranslation() = vec3_c(5.0f * n, -3.0f, 0.25f);
    mat4x3_c inv43 = m43;
    inv43.invert();
    EXPECT_TRUE(near(m43 * inv43, identity<mat4x3_c>(), 1e-4f));
    EXPECT_TRUE(near(inv43 * m43, identity<mat4x3_c>(), 1e-4f));

    mat4x4_c m44 = randomMatrix<mat4x4_c>(gen);
    // Index d * 5 walks the diagonal: 0, 5, 10 and 15.
    for (int d = 0; d < 4; ++d) m44.data()[d * 5] += 5.0f;  // keep it well conditioned
    mat4x4_c inv44;
    inv44.setInverse(m44);
    EXPECT_TRUE(near(m44 * inv44, identity<mat4x4_c>(), 1e-5f));
    mat4x4_c inPlace = m44;
    inPlace.invert();
    EXPECT_EQ(0, std::memcmp(&inPlace, &inv44, sizeof inv44));
  }
  // A well-conditioned projection-like matrix inverts to single precision.
  const mat4x4_c proj(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1.5f, 1, 0, 0, -0.75f, 0);
  mat4x4_c invProj;
  invProj.setInverse(proj);
  EXPECT_TRUE(near(proj * invProj, identity<mat4x4_c>(), 1e-6f));
}

// Rows (0, 2, 0), (-2, 0, 0), (0, 0, 4), translation (1, 2, 3): the 3x3 inverse has rows
// (0, -1/2, 0), (1/2, 0, 0), (0, 0, 1/4), and the translation -(1, 2, 3) x that block is
// -(0 + 1 + 0, -1/2 + 0 + 0, 0 + 0 + 3/4) = (-1, 1/2, -3/4).
TEST(Matrix, AffineInverseByHand)
{
  const mat4x3_c m(0, 2, 0, -2, 0, 0, 0, 0, 4, 1, 2, 3);
  const mat4x3_c expected(0, -0.5f, 0, 0.5f, 0, 0, 0, 0, 0.25f, -1, 0.5f, -0.75f);
  mat4x3_c inverse;
  inverse.setInverse(m);
  // The determinant is 16, a power of two, so its reciprocal and the products with it are exact in
  // binary and tolerance 0 holds.
  EXPECT_TRUE(near(inverse, expected, 0));
  mat4x3_c inPlace = m;
  inPlace.invert();
  EXPECT_TRUE(near(inPlace, expected, 0));
}

TEST(Matrix, SingularInversesGiveNonFiniteValuesWithoutError)
{
  // The second row is all zeros, so the determinant is 0. Inverting must neither stop nor report;
  // the caller can tell only from infinities or NaNs in the result.
  mat4x4_c m(1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 17);
  m.invert();
  bool anyNonFinite = false;
  for (int n = 0; n < 16; ++n) anyNonFinite = anyNonFinite || !std::isfinite(m.data()[n]);
  EXPECT_TRUE(anyNonFinite);
  // The second row is twice the first: the determinant is 1 x (-6) - 2 x 0 + 3 x 2 = 0, with no
  // rounding to hide it.
  mat3x3_c z(1, 2, 3, 2, 4, 6, 0, 1, 0);
  z.invert();
  EXPECT_FALSE(std::isfinite(z.a));
}

TEST(Matrix, ConversionsBetweenTheTypes)
{
  // Sixteen different elements, so a value taken from the wrong row or column is noticed.
  // Narrowing to 4x3 drops the fourth column (4, 8, 12, 16), and narrowing to 3x3 drops the fourth
  // row too.
  const mat4x4_c full(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_TRUE(near(mat3x3_c(full), mat3x3_c(1, 2, 3, 5, 6, 7, 9, 10, 11), 0));
  EXPECT_TRUE(near(mat4x3_c(full), mat4x3_c(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15), 0));
  const mat4x3_c affine(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  EXPECT_TRUE(near(mat3x3_c(affine), mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9), 0));
  // Widening supplies the missing column (0, 0, 0, 1); a 3x3 source also gets a zero translation.
  EXPECT_TRUE(near(mat4x4_c(affine), mat4x4_c(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1), 0));
  const mat3x3_c small(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_TRUE(near(mat4x3_c(small), mat4x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0), 0));
  EXPECT_TRUE(near(mat4x4_c(small), mat4x4_c(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1), 0));
  EXPECT_TRUE(near(affine.getRow(3), vec3_c(10, 11, 12), 0));
  EXPECT_TRUE(near(full.getRow(1), vec4_c(5, 6, 7, 8), 0));
}

TEST(Matrix, TransposeTranslationAndScale)
{
  mat4x4_c m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  mat4x4_c t;
  t.setTransposition(m);
  m.transpose();
  EXPECT_TRUE(near(m, t, 0));
  EXPECT_TRUE(near(m, mat4x4_c(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16), 0));
  mat3x3_c m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // Source and destination are the same object, so an element must be saved before its mirror
  // image overwrites it.
  m3.setTransposition(m3);
  EXPECT_TRUE(near(m3, mat3x3_c(1, 4, 7, 2, 5, 8, 3, 6, 9), 0));

  mat3x3_c tr3;
  // In a 3x3 matrix this is a translation of the plane: the last row is (5, 6, 1), and a point
  // needs 1 as its third component, so (1, 2, 1) becomes (1 + 5, 2 + 6, 1).
  tr3.setTranslation(vec3_c(5, 6, 1));
  EXPECT_TRUE(near(vec3_c(1, 2, 1) * tr3, vec3_c(6, 8, 1), 0));
  mat4x3_c tr43;
  tr43.setTranslation(vec3_c(5, 6, 7));
  EXPECT_TRUE(near(vec3_c(1, 2, 3) * tr43, vec3_c(6, 8, 10), 0));
  mat4x4_c tr44;
  // The fourth component of the argument lands in the corner of the matrix; with 1 there, a point
  // whose fourth component is 1 keeps it.
  tr44.setTranslation(vec4_c(5, 6, 7, 1));
  EXPECT_TRUE(near(vec4_c(1, 2, 3, 1) * tr44, vec4_c(6, 8, 10, 1), 0));
  mat4x3_c sc;
  sc.setScale(vec3_c(2, 3, 4));
  EXPECT_TRUE(near(vec3_c(1, 1, 1) * sc, vec3_c(2, 3, 4), 0));
  mat4x4_c sc4;
  sc4.setScale(vec4_c(2, 3, 4, 5));
  EXPECT_TRUE(near(vec4_c(1, 1, 1, 1) * sc4, vec4_c(2, 3, 4, 5), 0));
}

TEST(Matrix, ElementWiseAlgebraAndEquality)
{
  const mat3x3_c a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  mat3x3_c m;
  m.setSum(a, a);
  mat3x3_c k;
  k.setProduct(2.0f, a);
  EXPECT_TRUE(m == k);
  m.setDifference(m, a);
  EXPECT_TRUE(m == a);
  mat3x3_c off = a;
  // The next float after 9 is 2^-20 away, more than the tolerance of 2^-23. For elements of this
  // size the comparison therefore amounts to exact equality.
  off.k = std::nextafter(9.0f, 10.0f);
  EXPECT_TRUE(off != a);
  mat4x4_c b(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), c;
  c.setProduct(b, 0.5f);
  // Halving and doubling are exact, so b comes back unchanged, and the sum reads and writes the
  // same matrix.
  c.setSum(c, c);
  EXPECT_TRUE(c == b);
  // Elements equal within 2^-23, exclusive.
  const mat4x3_c id = identity<mat4x3_c>();
  mat4x3_c close = id;
  // 2^-23 is about 1.19e-7, so 1e-7 lies just inside the tolerance, while the bound itself, tried
  // next, already counts as different.
  close.x = 1e-7f;
  EXPECT_TRUE(close == id);
  close.x = 0x1p-23f;
  EXPECT_FALSE(close == id);
  // The last element of every type counts, with the same tolerance.
  const mat3x3_c zero3(0, 0, 0, 0, 0, 0, 0, 0, 0);
  const mat4x4_c zero4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const mat4x3_c zero43(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  mat3x3_c last3 = zero3;
  mat4x4_c last4 = zero4;
  mat4x3_c last43 = zero43;
  // Only the final element of each matrix is changed, so a comparison loop that stopped one
  // element early would pass these equalities but fail the inequalities further down.
  last3.k = last4.w = last43.z = 1e-7f;
  EXPECT_TRUE(last3 == zero3);
  EXPECT_TRUE(last4 == zero4);
  EXPECT_TRUE(last43 == zero43);
  // A body moved only in height must not compare equal to where it was.
  last3.k = last4.w = last43.z = 0x1p-23f;
  EXPECT_FALSE(last3 == zero3);
  EXPECT_FALSE(last4 == zero4);
  EXPECT_FALSE(last43 == zero43);
}

TEST(Matrix, TextStreamReads)
{
  // Text for a 4x3 matrix has four numbers to a row, and the fourth is read and dropped. Here it
  // is 9 each time: the third row, 7 8 9 9, keeps its first 9 and loses the second.
  std::istringstream in4("1 2 3 9 4 5 6 9 7 8 9 9 10 11 12 9");
  mat4x3_c m;
  in4 >> m;
  EXPECT_TRUE(near(m, mat4x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 0));
  // A 3x3 matrix has no such extra column: nine numbers fill it, and line breaks separate them
  // just as spaces do.
  std::istringstream in3("1 2 3\n4 5 6\n7 8 9");
  mat3x3_c m3;
  in3 >> m3;
  EXPECT_TRUE(near(m3, mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9), 0));
}

}  // namespace
