// What the process-wide generator and noise tables look like before anything has drawn from them.
#include <gtest/gtest.h>

#include "foundation/math/noise.h"
#include "foundation/math/random.h"

namespace {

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
  perlinNoise(0.25f, 1);
  EXPECT_FALSE(perlinTables().unfilled);
  for (int n = 0; n < 256 * 6 + 255; ++n) reference.nextU32();
  EXPECT_EQ(globalRandom().nextU32(), reference.nextU32());

  // Later calls draw nothing more.
  mersenne_twister_c after = globalRandom();
  perlinNoise(3.7f, 4);
  EXPECT_EQ(globalRandom().nextU32(), after.nextU32());
}

}  // namespace
