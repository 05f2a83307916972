/*
 * Checks three kinds of random generator, by known output and by relations between draws: a
 * Mersenne Twister, a masked minimal standard generator and a 15-bit linear one. A recurring
 * method is the twin: a second generator in the same state makes the same calls, and a matching
 * next word shows that both consumed equally many draws. The instances behind globalRandom and
 * globalRand15 are shared by the whole process, so the tests copy their state or reseed them
 * before relying on a value.
 */
#include "foundation/math/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

namespace {

const uint32_t REFERENCE_KEY[4] = {0x123, 0x234, 0x345, 0x456};

TEST(MersenneTwister, ArrayKeyMatchesTheReferenceOutput)
{
  mersenne_twister_c gen;
  gen.seedByArray(REFERENCE_KEY, 4);
  const uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u,
                               3344332714u, 3355579695u, 227628506u, 810200273u, 2591290167u};
  for (uint32_t e : expected) EXPECT_EQ(gen.nextU32(), e);
}

TEST(MersenneTwister, SingleSeedMatchesTheStandardEngine)
{
  for (uint32_t seed : {5489u, 0u, 1u, 0xFFFFFFFFu, 19650218u}) {
    mersenne_twister_c gen(seed);
    std::mt19937 reference(seed);
    // Past two regenerations of the state.
    for (int n = 0; n < 1500; ++n) ASSERT_EQ(gen.nextU32(), reference()) << "seed " << seed << " draw " << n;
  }
  mersenne_twister_c gen(5489u);
  EXPECT_EQ(gen.nextU32(), 3499211612u);
  EXPECT_EQ(gen.nextU32(), 581869302u);
}

TEST(MersenneTwister, UnseededGeneratorSeedsItselfWith5489)
{
  // The state holds 624 words, so 700 draws also cover the first regeneration after the implicit
  // seeding.
  mersenne_twister_c unseeded;
  mersenne_twister_c seeded(5489u);
  for (int n = 0; n < 700; ++n) ASSERT_EQ(unseeded.nextU32(), seeded.nextU32());
}

TEST(MersenneTwister, ReseedingRestartsTheSequence)
{
  mersenne_twister_c gen(77u);
  const uint32_t first = gen.nextU32();
  gen.nextU32();
  gen.seed(77u);
  EXPECT_EQ(gen.nextU32(), first);
  // Reseeding by key must discard the position as well as the words: one draw has been taken, yet
  // the first reference value comes again.
  mersenne_twister_c keyed;
  keyed.seedByArray(REFERENCE_KEY, 4);
  keyed.nextU32();
  keyed.seedByArray(REFERENCE_KEY, 4);
  EXPECT_EQ(keyed.nextU32(), 1067595299u);
}

TEST(MersenneTwister, EmptyKeyIsDeterministicAndReadsNothing)
{
  mersenne_twister_c a, b;
  // With length 0 the pointer must not be dereferenced, so a null key and a real array have to
  // lead to the same state.
  a.seedByArray(nullptr, 0);
  const uint32_t none[1] = {0};
  b.seedByArray(none, 0);
  for (int n = 0; n < 10; ++n) EXPECT_EQ(a.nextU32(), b.nextU32());
}

TEST(MersenneTwister, EmptyRangesReturnTheLowerEndWithoutDrawing)
{
  // The twin makes none of the range calls. If an empty or reversed range consumed a word, the
  // final comparison would be one draw out of step.
  mersenne_twister_c gen(9u), twin(9u);
  EXPECT_EQ(gen.uniform(3.0f, 3.0f), 3.0f);
  EXPECT_EQ(gen.uniform(5.0f, 2.0f), 5.0f);
  EXPECT_EQ(gen.uniform(5.0, 2.0), 5.0);
  EXPECT_EQ(gen.uniformInt(4, 4), 4);
  EXPECT_EQ(gen.uniformInt(4, -4), 4);
  EXPECT_EQ(gen.uniformUint(7u, 3u), 7u);
  EXPECT_EQ(gen.nextU32(), twin.nextU32());
}

TEST(MersenneTwister, DrawsStayInsideClosedIntervals)
{
  mersenne_twister_c gen(11u);
  for (int n = 0; n < 20000; ++n) {
    const float f = gen.uniform(-2.5f, 7.0f);
    ASSERT_GE(f, -2.5f);
    ASSERT_LE(f, 7.0f);
    const double d = gen.uniform(1.0, 1.5);
    ASSERT_GE(d, 1.0);
    ASSERT_LE(d, 1.5);
    const int32_t i = gen.uniformInt(-3, 3);
    ASSERT_GE(i, -3);
    ASSERT_LE(i, 3);
    const uint32_t u = gen.uniformUint(10u, 12u);
    ASSERT_GE(u, 10u);
    ASSERT_LE(u, 12u);
  }
}

TEST(MersenneTwister, WholeIntegerRangesDoNotOverflow)
{
  mersenne_twister_c gen(12u);
  bool sawNegative = false, sawPositive = false, sawHighUnsigned = false;
  for (int n = 0; n < 1000; ++n) {
    // The width of this range is 2^32 - 1, which does not fit in an int32_t, so the subtraction b
    // - a has to be done in a wider or unsigned type.
    const int32_t i = gen.uniformInt(INT32_MIN, INT32_MAX);
    sawNegative = sawNegative || i < 0;
    sawPositive = sawPositive || i > 0;
    sawHighUnsigned = sawHighUnsigned || gen.uniformUint(0u, UINT32_MAX) > 0x80000000u;
  }
  EXPECT_TRUE(sawNegative && sawPositive && sawHighUnsigned);
}

TEST(MersenneTwister, EndValuesOfIntegerRangesHaveHalfTheWeight)
{
  mersenne_twister_c gen(13u);
  // The tolerance DRAWS / 100 is 800, against expected counts of 10000 for an end value and 20000
  // for an inner one. A draw scaled to 0..4 and rounded to the nearest reaches 0 only from [0,
  // 0.5), but reaches 1 from [0.5, 1.5), twice the width.
  const int DRAWS = 80000;
  int counts[5] = {};
  for (int n = 0; n < DRAWS; ++n) ++counts[gen.uniformInt(0, 4)];
  // Expected shares 1/8, 1/4, 1/4, 1/4, 1/8.
  EXPECT_NEAR(counts[0], DRAWS / 8, DRAWS / 100);
  EXPECT_NEAR(counts[4], DRAWS / 8, DRAWS / 100);
  for (int v = 1; v < 4; ++v) EXPECT_NEAR(counts[v], DRAWS / 4, DRAWS / 100);

  // With two values both are ends, so their halved weights are equal and each gets 40000 of the
  // 80000 draws.
  int ones = 0;
  for (int n = 0; n < DRAWS; ++n) ones += gen.uniformInt(0, 1);
  EXPECT_NEAR(ones, DRAWS / 2, DRAWS / 100);
}

TEST(ProcessRandom, HelpersDrawFromTheProcessWideGenerator)
{
  // Copied before the first helper runs; from here on each helper call is paired with one call on
  // the twin, in the same order, because both sequences advance together.
  mersenne_twister_c twin = globalRandom();
  const float u = random01();
  EXPECT_FLOAT_EQ(u, static_cast<float>(twin.nextU32() / 4294967295.0));
  EXPECT_EQ(randomRange(1.0f, 2.0f), twin.uniform(1.0f, 2.0f));
  EXPECT_EQ(randomRange(1.0, 2.0), twin.uniform(1.0, 2.0));
  EXPECT_EQ(randomInt(-5, 5), twin.uniformInt(-5, 5));
  EXPECT_EQ(randomUint(5u, 50u), twin.uniformUint(5u, 50u));
  // An empty range draws nothing, so it has no counterpart on the twin and the last comparison
  // still lines up.
  EXPECT_EQ(randomRange(5.0f, 5.0f), 5.0f);
  EXPECT_EQ(globalRandom().nextU32(), twin.nextU32());
}

// The unit draw divides by 2^32 - 1, so it is closed: the word 0xFFFFFFFF gives exactly 1 (seed
// 5751081 draws it 282nd; rounded to a float, that word over 2^32 gives 1 as well, so it is the
// next word that tells the two divisors apart). The word 0x17A38090 (seed 1, 11th) over 2^32
// lies exactly halfway between the floats 0x1.7a3808p-4 and 0x1.7a380ap-4; over 2^32 - 1 it lies
// just above, so it rounds up.
TEST(ProcessRandom, UnitDrawDividesByTheLargestWord)
{
  const struct {
    uint32_t seed;
    int skipped;
    uint32_t word;
    float unit;
  } draws[] = {{5751081u, 281, 0xFFFFFFFFu, 1.0f}, {1u, 10, 0x17A38090u, 0x1.7a380ap-4f}};
  // The loop overwrites the process-wide generator, so its state is kept here and put back after
  // the loop.
  const mersenne_twister_c saved = globalRandom();
  for (const auto& d : draws) {
    mersenne_twister_c generator(d.seed);
    for (int n = 0; n < d.skipped; ++n) generator.nextU32();
    // Looking at the word on a copy leaves generator just before it, so that random01 is the call
    // that consumes it.
    mersenne_twister_c check = generator;
    ASSERT_EQ(check.nextU32(), d.word);
    globalRandom() = generator;
    EXPECT_EQ(random01(), d.unit) << d.word;
  }
  globalRandom() = saved;
}

TEST(MinimalStandard, MatchesTheUnmaskedGeneratorThroughTheMask)
{
  for (int32_t seed : {1, 42, 123456, 2147483646}) {
    minstd_random_c gen;
    // The generator combines its seed with MASK by exclusive or. Applying MASK beforehand cancels
    // that, and the state starts at the plain seed as in std::minstd_rand0.
    gen.seed(seed ^ minstd_random_c::MASK);
    std::minstd_rand0 reference(static_cast<uint32_t>(seed));
    for (int n = 0; n < 1000; ++n) {
      const double v = gen.next();
      ASSERT_GE(v, 0.0);
      ASSERT_LT(v, 1.0);
      // Exact equality needs the same rounding, hence the multiplication by the reciprocal:
      // dividing by 2147483647.0 could differ in the last bit.
      ASSERT_EQ(v, reference() * (1.0 / 2147483647.0)) << "seed " << seed << " draw " << n;
    }
  }
}

TEST(MinimalStandard, EdgeSeeds)
{
  // This seed leaves the masked state at 0, and a purely multiplicative generator cannot get away
  // from 0.
  minstd_random_c degenerate(123459876);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(degenerate.next(), 0.0);
  // The sign bit of a seed is cleared.
  minstd_random_c negative(INT32_MIN | 77), positive(77);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(negative.next(), positive.next());
  minstd_random_c gen(5);
  EXPECT_EQ(gen.uniform(2.0f, 2.0f), 2.0f);
  EXPECT_EQ(gen.uniform(3.0f, 1.0f), 3.0f);
  for (int n = 0; n < 1000; ++n) {
    const float f = gen.uniform(-1.0f, 1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
  }
  // The same seed repeats the sequence (a grid cell scatters the same objects every time).
  minstd_random_c a(99), b(99);
  for (int n = 0; n < 10; ++n) EXPECT_EQ(a.next(), b.next());
}

}  // namespace

TEST(Rand15, FirstValuesOfTheClassicSequence)
{
  const struct {
    uint32_t seed;
    int32_t values[6];
  } table[] = {
      {1u, {41, 18467, 6334, 26500, 19169, 15724}},
      {12345u, {7584, 19164, 25795, 22125, 5828, 23405}},
  };
  for (const auto& row : table) {
    rand15_c fresh(row.seed);
    rand15_c reseeded;
    // One draw moves the state on first, so the rows also show that seed() leaves nothing of the
    // earlier sequence.
    reseeded.next();
    reseeded.seed(row.seed);
    for (int32_t expected : row.values) {
      EXPECT_EQ(fresh.next(), expected) << row.seed;
      EXPECT_EQ(reseeded.next(), expected) << row.seed;
    }
  }
  // Unseeded, it starts as seed 1 does; the state wraps modulo 2^32.
  EXPECT_EQ(rand15_c().next(), 41);
  // The sequence steps by state x 214013 + 2531011 and returns bits 16 to 30. This seed acts as
  // -1: 2531011 - 214013 = 2316998, and 2316998 / 65536 is 35 and a fraction.
  EXPECT_EQ(rand15_c(0xffffffffu).next(), 35);
}

TEST(Rand15, UnitDrawsDivideBy32767)
{
  rand15_c r(1u);
  EXPECT_FLOAT_EQ(r.nextUnit(), 41.0f / 32767.0f);
  EXPECT_FLOAT_EQ(r.nextUnit(), 18467.0f / 32767.0f);
}

TEST(Rand15, LeavesTheProcessGeneratorAlone)
{
  const mersenne_twister_c before = globalRandom();
  rand15_c r(12345u);
  for (int n = 0; n < 1000; ++n) r.next();
  r.seed(1u);
  // Eight equal words in a row show that neither drawing from nor seeding a rand15_c moved the
  // shared twister.
  mersenne_twister_c expected = before;
  for (int n = 0; n < 8; ++n) EXPECT_EQ(globalRandom().nextU32(), expected.nextU32()) << n;
}

TEST(Rand15, ProcessInstanceCanBeSeededAndReplaced)
{
  rand15_c& shared = globalRand15();
  // Both calls must return the same object; otherwise seeding through one reference would not
  // affect draws through another.
  EXPECT_EQ(&shared, &globalRand15());
  shared.seed(1u);
  EXPECT_EQ(globalRand15().next(), 41);
  EXPECT_EQ(globalRand15().next(), 18467);
  EXPECT_EQ(globalRand15().next(), 6334);
  globalRand15().seed(1u);
  EXPECT_EQ(globalRand15().next(), 41);
  // Replacing it puts a generator of the test's choosing behind every later draw.
  globalRand15() = rand15_c(12345u);
  EXPECT_EQ(globalRand15().next(), 7584);
  globalRand15() = rand15_c();
  EXPECT_EQ(globalRand15().next(), 41);
  // Leaves the shared instance in the state an unseeded one starts in, since seed 1 and no seed
  // give the same sequence.
  globalRand15().seed(1u);
}
