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

// Rebuilds the permutation and the one-dimensional gradients from a copy of the generator as it
// stood before the tables were filled: per entry one gradient draw for g1, then two for g2 and
// three for g3; then the shuffle from the last entry down.
void expectTablesDrawnInOrder(mersenne_twister_c _draws)
{
  int32_t p[256];
  float g1[256];
  for (int i = 0; i < 256; ++i) {
    p[i] = i;
    g1[i] = float(drawInt(_draws, 0, 511) - 256) / 256.0f;
    for (int n = 0; n < 5; ++n) drawInt(_draws, 0, 511);
  }
  for (int i = 255; i > 0; --i) std::swap(p[i], p[drawInt(_draws, 0, 255)]);

  const perlin_tables_c& t = perlinTables();
  for (int i = 0; i < 256 + 258; ++i) {
    ASSERT_EQ(t.p[i], p[i % 256]) << i;
    ASSERT_EQ(t.g1[i], g1[i % 256]) << i;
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

  // Later calls draw nothing more.
  mersenne_twister_c after = globalRandom();
  perlinNoise(3.7f, 4);
  EXPECT_EQ(globalRandom().nextU32(), after.nextU32());
}

}  // namespace
