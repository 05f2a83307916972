// What the process-wide generator and noise tables look like before anything has drawn from them.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "foundation/math/noise.h"
#include "foundation/math/random.h"

namespace {

// An integer in [a, b] from one draw: a plus u (b - a) / (2^32 - 1), rounded to the nearest with
// ties to even.
int32_t drawInt(mersenne_twister_c& _generator, int32_t _a, int32_t _b)
{
  return _a + static_cast<int32_t>(std::nearbyint(double(_generator.nextU32()) * (_b - _a) / 4294967295.0));
}

// A gradient vector of _count draws divided by its length (compared with a tolerance: only which
// draws make it up is pinned here). Both draws 0 leave the zero vector.
void unitGradient(mersenne_twister_c& _draws, int _count, double* _g)
{
  double sum = 0.0;
  for (int n = 0; n < _count; ++n) {
    _g[n] = double(drawInt(_draws, 0, 511) - 256) / 256.0;
    sum += _g[n] * _g[n];
  }
  for (int n = 0; n < _count && sum > 0.0; ++n) _g[n] /= std::sqrt(sum);
}

// Rebuilds the tables from a copy of the generator as it stood before they were filled: per entry
// one gradient draw for g1, then two for g2 and three for g3; then the shuffle from the last entry
// down. The permutation and g1 are exact; g2 and g3 only need to point the right way.
void expectTablesDrawnInOrder(mersenne_twister_c _draws)
{
  int32_t p[256];
  float g1[256];
  double g2[256][2], g3[256][3];
  for (int i = 0; i < 256; ++i) {
    p[i] = i;
    g1[i] = float(drawInt(_draws, 0, 511) - 256) / 256.0f;
    unitGradient(_draws, 2, g2[i]);
    unitGradient(_draws, 3, g3[i]);
  }
  for (int i = 255; i > 0; --i) std::swap(p[i], p[drawInt(_draws, 0, 255)]);

  const perlin_tables_c& t = perlinTables();
  for (int i = 0; i < 256 + 258; ++i) {
    ASSERT_EQ(t.p[i], p[i % 256]) << i;
    ASSERT_EQ(t.g1[i], g1[i % 256]) << i;
    for (int n = 0; n < 2; ++n) ASSERT_NEAR(t.g2[i][n], g2[i % 256][n], 1e-6) << i;
    for (int n = 0; n < 3; ++n) ASSERT_NEAR(t.g3[i][n], g3[i % 256][n], 1e-6) << i;
  }
}

TEST(ProcessRandomAtStartUp, KeyedGeneratorAndNoiseTablesFilledOnDemand)
{
  mersenne_twister_c reference;
  const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  reference.seedByArray(key, 4);

  // Seeded with the reference key before the test started: a copy yields the reference output.
  mersenne_twister_c copy = globalRandom();
  EXPECT_EQ(copy.nextU32(), 1067595299u);
  EXPECT_EQ(copy.nextU32(), 955945823u);

  // No octave: nothing is filled and nothing is drawn.
  EXPECT_EQ(perlinNoise(0.25f, 0), 0.0f);
  EXPECT_TRUE(perlinTables().unfilled);
  copy = globalRandom();
  EXPECT_EQ(copy.nextU32(), 1067595299u);

  // The first octave fills the tables with 256 x (1 + 2 + 3) gradient draws and 255 shuffle draws.
  mersenne_twister_c draws = globalRandom();
  perlinNoise(0.25f, 1);
  expectTablesDrawnInOrder(draws);
  EXPECT_FALSE(perlinTables().unfilled);
  for (int n = 0; n < 256 * 6 + 255; ++n) reference.nextU32();
  EXPECT_EQ(globalRandom().nextU32(), reference.nextU32());

  // Values between the lattice points, from the tables of this key: g1[p[0]] = -129/256,
  // g1[p[1]] = 249/256, g1[p[2]] = -126/256 and g1[p[255]] = 137/256. At x = 0.25: u = 0.25 g0,
  // v = -0.75 g1, s = 0.0625 (3 - 0.5) = 0.15625, noise = u + s (v - u).
  const struct {
    float x;
    int octaves;
    float noise;
  } values[] = {
      {0.25f, 1, -0.22027587890625f}, {0.5f, 1, -0.369140625f},  {0.75f, 1, -0.26422119140625f},
      {1.5f, 1, 0.3662109375f},       {-0.5f, 1, 0.259765625f}, {0.25f, 2, -0.40484619140625f},
  };
  for (const auto& v : values) EXPECT_EQ(perlinNoise(v.x, v.octaves), v.noise) << v.x << " " << v.octaves;

  // Later calls draw nothing more.
  mersenne_twister_c after = globalRandom();
  perlinNoise(3.7f, 4);
  EXPECT_EQ(globalRandom().nextU32(), after.nextU32());
}

}  // namespace
