/*
 * Checks two things: the mask returned for a collision category, and how records named in a
 * script's collision_response list end up as surface parameters in a world. The mask tests are
 * direct calls compared with fixed numbers. The response tests go through a fixture that runs a
 * script text, passes its globals to readCollisionResponse() and then looks up material pairs in
 * the world. The world outlives a single run(), so a test can plant an entry first and see whether
 * reading a script replaces, removes or spares it.
 */
#include "game/objects/collision_masks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/script/script.h"
#include "scene/physics/world.h"

TEST(CollisionMaskTest, EveryRowAndTheBitsOutsideTheTable)
{
  const struct {
    uint32_t category, mask;
  } rows[] = {
      {0x1, 0x890},    {0x2, 0x1890},   {0x4, 0x1090},   {0x8, 0x490},     {0x10, 0x357F},
      {0x20, 0x10},    {0x40, 0x1990},  {0x80, 0x27CF},  {0x100, 0x30D0},  {0x200, 0x480},
      {0x400, 0x1298}, {0x800, 0x2043}, {0x1000, 0x1556}, {0x2000, 0x990}, {0x8000, 0x80},
  };
  for (const auto& row : rows) EXPECT_EQ(collisionMaskForCategory(row.category), row.mask) << row.category;
  // Not single bits of the table: nothing.
  for (uint32_t other : {0x4000u, 3u, 0u, 0x10000u, 0x80000000u}) EXPECT_EQ(collisionMaskForCategory(other), 0u);
}

// The shift walks one bit through all 32 positions and ends when it drops off the top and leaves
// 0, so categories without a row are scanned too.
TEST(CollisionMaskTest, TheTableIsNotSymmetric)
{
  // Every row that lists 0x8000 ... none does; 0x8000 lists 0x80, while 0x80 lacks 0x8000.
  for (uint32_t bit = 1; bit != 0; bit <<= 1)
    if (collisionMaskForCategory(bit) & 0x8000u) ADD_FAILURE() << "lists 0x8000: " << bit;
  EXPECT_EQ(collisionMaskForCategory(0x8000), 0x80u);
  EXPECT_EQ(collisionMaskForCategory(0x80) & 0x8000u, 0u);
}

class collision_response_test_c : public ::testing::Test {
protected:
  // The call must come before the read, because the tables become globals only once the text has
  // been executed.
  void run(const char* _text)
  {
    script.load("initialize.lua", nullptr, _text);
    script.call(nullptr, 0);
    readCollisionResponse(script, *world);
  }
  script_c script;
  // Held by pointer so that a test can swap in an empty world halfway through.
  std::unique_ptr<world_c> world{new world_c("world", -3, 8)};
};

TEST_F(collision_response_test_c, ARecordReachesTheWorldWithEveryKeyInItsField)
{
  run("water = {mat1 = 2, mat2 = 5, friction_coeff_0 = 1, friction_coeff_1 = 2, bouncyness = 3,\n"
      "  min_bounce_velocity = 4, soft_erp = 5, soft_cfm = 6, surface_velocity_0 = 7, surface_velocity_1 = 8,\n"
      "  fds_coeff_0 = 9, fds_coeff_1 = 10, pyramid_approx_0 = true, pyramid_approx_1 = 1}\n"
      "collision_response = {'water'}\n");
  // Asked for as (5, 2) although the record says mat1 = 2, mat2 = 5: the order of the two
  // materials does not matter.
  const surface_parameters_c* p = world->getSurfaceParameters(5, 2);
  ASSERT_NE(p, nullptr);
  // Listed in the order of the numbers in the script, so element i must be i + 1 and two swapped
  // fields would show: softErp is fifth and gets 5, motion1 is seventh and gets the 7 of
  // surface_velocity_0.
  const float values[] = {p->mu, p->mu2, p->bounce, p->bounceVel, p->softErp, p->softCfm,
                          p->motion1, p->motion2, p->slip1, p->slip2};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(values[i], float(i + 1)) << i;
  EXPECT_TRUE(p->pyramidApprox1);
  // This flag was given as the number 1, which counts as true just like the boolean.
  EXPECT_TRUE(p->pyramidApprox2);
}

// Each pyramid flag is read from its own key.
TEST_F(collision_response_test_c, ThePyramidFlagsOfTheTwoDirectionsAreToldApart)
{
  const struct {
    const char* keys;
    bool first, second;
  } rows[] = {{"pyramid_approx_0 = true", true, false}, {"pyramid_approx_1 = true", false, true}};
  for (const auto& r : rows) {
    // With an empty world for each row, the lookup can find nothing but the entry of that row's
    // record.
    world.reset(new world_c("world", -3, 8));
    run((std::string("p = {mat1 = 1, mat2 = 4, ") + r.keys + "}\ncollision_response = {'p'}\n").c_str());
    const surface_parameters_c* p = world->getSurfaceParameters(1, 4);
    ASSERT_NE(p, nullptr) << r.keys;
    EXPECT_EQ(p->pyramidApprox1, r.first) << r.keys;
    EXPECT_EQ(p->pyramidApprox2, r.second) << r.keys;
  }
}

TEST_F(collision_response_test_c, MissingKeysKeepTheDefaults)
{
  run("a = {mat1 = 1, mat2 = 3, bouncyness = 0.5}\ncollision_response = {'a'}\n");
  const surface_parameters_c* p = world->getSurfaceParameters(1, 3);
  ASSERT_NE(p, nullptr);
  // isinf() accepts both signs, hence the second condition: missing friction means unlimited grip,
  // not minus infinity.
  EXPECT_TRUE(std::isinf(p->mu) && p->mu > 0);
  EXPECT_TRUE(std::isinf(p->mu2) && p->mu2 > 0);
  EXPECT_FLOAT_EQ(p->bounce, 0.5f);
  EXPECT_EQ(p->softCfm, 0.0f);
  EXPECT_FALSE(p->pyramidApprox1);
}

TEST_F(collision_response_test_c, ARecordAtTheDefaultsLeavesNoEntry)
{
  // Planted under the same pair, so a null lookup afterwards proves that the default record
  // removed an entry and did not merely skip storing one.
  surface_parameters_c earlier;
  earlier.bounce = 0.3f;
  world->setSurfaceParameters(4, 7, earlier);
  run("plain = {mat1 = 7, mat2 = 4}\ncollision_response = {'plain'}\n");
  EXPECT_EQ(world->getSurfaceParameters(4, 7), nullptr);
}

TEST_F(collision_response_test_c, AnEntryNamingANonTableResetsPairZeroZero)
{
  surface_parameters_c earlier;
  earlier.bounce = 0.3f;
  world->setSurfaceParameters(0, 0, earlier);
  // The number 12 offers no keys, so it acts like a record with both materials 0 and default
  // values, which clears that pair.
  run("notatable = 12\ncollision_response = {'notatable'}\n");
  EXPECT_EQ(world->getSurfaceParameters(0, 0), nullptr);
}

TEST_F(collision_response_test_c, LaterEntriesReplaceEarlierOnes)
{
  // Both records mean the same pair, written in opposite order; b is listed last, so its 0.75
  // stands.
  run("a = {mat1 = 1, mat2 = 2, bouncyness = 0.25}\nb = {mat1 = 2, mat2 = 1, bouncyness = 0.75}\n"
      "collision_response = {'a', 'b'}\n");
  const surface_parameters_c* p = world->getSurfaceParameters(1, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->bounce, 0.75f);
}

TEST_F(collision_response_test_c, TheListStopsAtTheFirstEntryThatIsNotAString)
{
  // The 17 at index 2 ends the reading, so neither 'b' at index 3 nor 'c' at index 5, beyond a
  // gap, is reached. A number is not taken as a name.
  run("a = {mat1 = 1, mat2 = 2, bouncyness = 0.25}\nb = {mat1 = 3, mat2 = 4, bouncyness = 0.5}\n"
      "c = {mat1 = 5, mat2 = 6, bouncyness = 0.5}\n"
      "collision_response = {'a', 17, 'b'}\ncollision_response[5] = 'c'\n");
  EXPECT_NE(world->getSurfaceParameters(1, 2), nullptr);
  EXPECT_EQ(world->getSurfaceParameters(3, 4), nullptr);
  EXPECT_EQ(world->getSurfaceParameters(5, 6), nullptr);
}

TEST_F(collision_response_test_c, AnEmptyOrMissingListChangesNothing)
{
  // Pair (0, 0) is the one a bad entry would clear, so its survival shows that no entry was
  // processed.
  surface_parameters_c earlier;
  earlier.bounce = 0.3f;
  world->setSurfaceParameters(0, 0, earlier);
  run("x = 1\n");
  EXPECT_NE(world->getSurfaceParameters(0, 0), nullptr);
  run("collision_response = {}\n");
  EXPECT_NE(world->getSurfaceParameters(0, 0), nullptr);
  run("collision_response = 'text'\n");
  EXPECT_NE(world->getSurfaceParameters(0, 0), nullptr);
}
