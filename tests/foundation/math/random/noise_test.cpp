/*
 * Pins down one-dimensional Perlin noise from outside: where it must be zero, how far and how fast
 * it may move, and how octaves add up. Expected sums are built from perlinNoise itself at other
 * frequencies, so no recorded values are needed. The last test reads the gradient and permutation
 * tables, which the first call that evaluates an octave fills; it makes such a call itself and so
 * does not depend on test order.
 */
#include "foundation/math/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

TEST(Noise, NoOctavesGiveZero)
{
  EXPECT_EQ(perlinNoise(0.37f, 0), 0.0f);
  EXPECT_EQ(perlinNoise(0.37f, -3), 0.0f);
  EXPECT_EQ(perlinNoiseOctaves(0, 12.5f, 2, 2), 0.0f);
}

TEST(Noise, IntegerArgumentsGiveZero)
{
  for (float x : {-4000.0f, -17.0f, -1.0f, 0.0f, 1.0f, 2.0f, 255.0f, 256.0f, 1000.0f, 123456.0f})
    for (int octaves : {1, 2, 5}) EXPECT_EQ(perlinNoise(x, octaves), 0.0f) << x << " " << octaves;
}

TEST(Noise, OneOctaveIsBoundedAndContinuous)
{
  // A power of two, so x accumulates without rounding and the sweep lands exactly on the integers.
  const float step = 1.0f / 1024;
  float previous = perlinNoise(-20.0f, 1);
  float lowest = previous, highest = previous;
  for (float x = -20.0f + step; x < 20.0f; x += step) {
    const float n = perlinNoise(x, 1);
    ASSERT_GE(n, -1.0f) << x;
    ASSERT_LE(n, 1.0f) << x;
    // The gradients are at most 1 in size, so the slope is bounded by a few units.
    ASSERT_LE(std::fabs(n - previous), 4.0f * step) << x;
    lowest = std::min(lowest, n);
    highest = std::max(highest, n);
    previous = n;
  }
  // It is not flat.
  EXPECT_LT(lowest, -0.05f);
  EXPECT_GT(highest, 0.05f);
}

TEST(Noise, OctavesAddHalvedAmplitudesOfDoubledFrequencies)
{
  for (float x : {0.3f, 1.7f, -5.2f}) {
    const float expected = perlinNoise(x, 1) + perlinNoise(2 * x, 1) / 2 + perlinNoise(4 * x, 1) / 4;
    EXPECT_NEAR(perlinNoise(x, 3), expected, 1e-6f);
    // The amplitude divisor 3 and the frequency factor 5 are separate arguments: the second octave
    // is noise(5x) / 3.
    EXPECT_NEAR(perlinNoiseOctaves(2, x, 3, 5), perlinNoise(x, 1) + perlinNoise(5 * x, 1) / 3, 1e-6f);
  }
}

TEST(Noise, ExtremeArgumentsAreHarmless)
{
  EXPECT_EQ(perlinNoise(3e30f, 1), 0.0f);
  EXPECT_EQ(perlinNoise(-3e30f, 1), 0.0f);
  EXPECT_TRUE(std::isnan(perlinNoise(std::numeric_limits<float>::quiet_NaN(), 1)));
}

TEST(Noise, TablesAreAPermutationAndUnitGradientsWithCopies)
{
  perlinNoise(0.5f, 1);
  const perlin_tables_c& t = perlinTables();
  EXPECT_FALSE(t.unfilled);
  bool seen[perlin_tables_c::SIZE] = {};
  for (int i = 0; i < perlin_tables_c::SIZE; ++i) {
    ASSERT_GE(t.p[i], 0);
    ASSERT_LT(t.p[i], perlin_tables_c::SIZE);
    EXPECT_FALSE(seen[t.p[i]]);
    seen[t.p[i]] = true;

    EXPECT_GE(t.g1[i], -1.0f);
    EXPECT_LT(t.g1[i], 1.0f);
    EXPECT_EQ(t.g1[i] * 256, std::floor(t.g1[i] * 256));
    const float l2 = t.g2[i][0] * t.g2[i][0] + t.g2[i][1] * t.g2[i][1];
    const float l3 = t.g3[i][0] * t.g3[i][0] + t.g3[i][1] * t.g3[i][1] + t.g3[i][2] * t.g3[i][2];
    EXPECT_NEAR(l2, 1.0f, 1e-5f);
    EXPECT_NEAR(l3, 1.0f, 1e-5f);
  }
  // SIZE + 2 entries follow the first SIZE, so the last two mirror entries that are copies
  // themselves: index 2 SIZE must equal index SIZE.
  for (int i = 0; i < perlin_tables_c::SIZE + 2; ++i) {
    const int copy = perlin_tables_c::SIZE + i;
    EXPECT_EQ(t.p[copy], t.p[i]);
    EXPECT_EQ(t.g1[copy], t.g1[i]);
    EXPECT_EQ(t.g2[copy][1], t.g2[i][1]);
    EXPECT_EQ(t.g3[copy][2], t.g3[i][2]);
  }
}

}  // namespace
