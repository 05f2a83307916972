/*
 * Drops bombs and torpedoes from a real weapon system into a stepped physics world and checks how
 * long they fall, where they land and how they run in water. The tests give a launcher a velocity,
 * fire by weapon kind, pick the new round out of the object table and advance the level in
 * sub-steps until it is killed or wet. The first fixture feeds short inline scripts through the
 * memory file system; the second builds on it with the shipped data and adds a parachute drop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/ai/parachute.h"
#include "game/ai/torpedo.h"
#include "game/ai/ww2bomb.h"
#include "game/objects/core/object_types.h"
#include "game/objects/units/building.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/world.h"
#include "tests/game/ai/ordnance_fixture.h"

namespace {

// A launcher's script lists weapons by type (31, 32), while fire takes the kind (5, 6), so the two
// numbers of an entry must not be mixed up.
constexpr const char* DROP_LIBRARY =
    "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "bullet_types = {'gb'}\n"
    "mg = {type = 1, bullet = 1, period = 0.1}\n"
    "machine_guns = {'mg'}\n"
    "bb = {type = 31, kind = 5, missile = 'units/bomb.lua', load_time = 1, ammo_medium = 3}\n"
    "tp = {type = 32, kind = 6, missile = 'units/torpedo.lua', load_time = 1, ammo_medium = 2}\n"
    "weapons = {'bb', 'tp'}\n";
// Zero drag keeps the fall comparable with the plain free-fall formula, and the 10 s life is
// repeated as the time budget of the prediction.
constexpr const char* DROPPED_BOMB =
    "type = 'ww2bomb_c' category = 128 model = 'round.vo' material = 1 energy = 0.5\n"
    "dynamics = {shape = 'box', mass = 1, size = {0.4, 0.4, 2}}\n"
    "time_to_live = 10 power = 80 range = 12 drag_coeff = 0\n";
// The 25 of max_speed_init is the speed the run in water is checked against.
constexpr const char* DROPPED_TORPEDO =
    "type = 'torpedo_c' category = 256 model = 'round.vo' material = 1 energy = 0.5\n"
    "dynamics = {shape = 'box', mass = 1, size = {0.4, 0.4, 2}}\n"
    "time_to_live = 60 power = 80 range = 12 max_speed_init = 25 max_submerge_speed = 200\n";

// Bombs and torpedoes dropped by a real weapon system over a real physics world in fixed 0.04 s
// sub-steps.
class DroppedOrdnance : public ordnance_fixture_c {
protected:
  DroppedOrdnance() : ordnance_fixture_c({})
  {
    registerTestType<ww2bomb_c>("ww2bomb_c", OBJ_WW2BOMB);
    registerTestType<torpedo_c>("torpedo_c", OBJ_TORPEDO);
    // The file system sees the paths with backslashes.
    fs.files["units\\bomb.lua"] = DROPPED_BOMB;
    // Both scripts are in place before the library that names them is read.
    fs.files["units\\torpedo.lua"] = DROPPED_TORPEDO;
    readLibrary(DROP_LIBRARY);
    world.setGravity(vec3_c(0, -9.81f, 0));
    // World time is absolute and the level starts at 10 s, so the world is brought there before
    // anything is launched; the next sub-step then advances it by 0.04 s only.
    world.step(level_.gameTime);
  }
  // Keeps the last match in the table's iteration order, or null if no object is a T. The object
  // manager still owns the result.
  template <class T>
  T* newest()
  {
    T* found = nullptr;
    for (const auto& entry : objects_.getObjects())
      if (auto* o = dynamic_cast<T*>(entry.second)) found = o;
    return found;
  }
};

TEST_F(DroppedOrdnance, ABombFallsAsItsOwnGravityAndThePredictionSay)
{
  // The second pass starts 500 units to the side and adds the world's gravity to the bomb's own.
  // From height 100 the fall takes sqrt(200 / 9.81), about 4.5 s; doubled acceleration divides
  // that by sqrt(2), giving about 3.2 s.
  for (const bool worldGravityToo : {false, true}) {
    auto [unit, weapons] = launcher(vec3_c(worldGravityToo ? 500.0f : 0.0f, 100, 0), "weapons = {31}\n");
    unit->setLinearVelocity(vec3_c(0, 0, 100));
    launch_info_c info;
    weapons->getLaunchInfo(info, unit);
    // The bomb's life, and fine prediction steps.
    info.timeBudget = 10.0f;
    info.stepScale = 100.0f;
    info.largestStep = 0.1f;
    info.smallestStep = 0.04f;
    vec3_c predicted;
    float predictedTime = 0.0f;
    ASSERT_TRUE(weapons->predictImpact(info, &predicted, &predictedTime, nullptr));
    const double start = level_.gameTime;
    ASSERT_TRUE(weapons->fire(5, nullptr, nullptr, false));
    ww2bomb_c* bomb = newest<ww2bomb_c>();
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->getParent(), unit);
    if (worldGravityToo) bomb->getBody().getBody()->setGravityMode(true);
    // Holds the position from before the sub-step that kills the bomb, the last one known in
    // flight.
    vec3_c last = bomb->getPosition();
    while (!bomb->isKilled() && level_.gameTime < start + 10.0) {
      last = bomb->getPosition();
      subStep();
    }
    ASSERT_TRUE(bomb->isKilled());
    const double fall = std::sqrt(2.0 * 100.0 / 9.81) / (worldGravityToo ? std::sqrt(2.0) : 1.0);
    EXPECT_NEAR(level_.gameTime - start, fall, 0.2) << worldGravityToo;
    // The prediction was made before the extra gravity was switched on, so it holds for the first
    // pass only. At 100 units per second the 30 unit tolerance is 0.3 s of flight.
    if (!worldGravityToo) {
      EXPECT_NEAR(last.x, predicted.x, 30.0f);
      EXPECT_NEAR(last.z, predicted.z, 30.0f);
      EXPECT_NEAR(predictedTime, fall, 0.5f);
    }
  }
}

TEST_F(DroppedOrdnance, ADroppedTorpedoRunsOnAlongItsLaunchHeading)
{
  auto [unit, weapons] = launcher(vec3_c(0, 20, 0), "weapons = {32}\n");
  unit->setLinearVelocity(vec3_c(0, 0, 50));
  ASSERT_TRUE(weapons->fire(6, nullptr, nullptr, false));
  torpedo_c* torpedo = newest<torpedo_c>();
  ASSERT_NE(torpedo, nullptr);
  EXPECT_EQ(torpedo->getLaunchOrientation().getRow(2), vec3_c(0, 0, 1));
  const double start = level_.gameTime;
  while (!torpedo->isInWater() && level_.gameTime < start + 10.0) subStep();
  ASSERT_TRUE(torpedo->isInWater());
  // Ten sub-steps give the torpedo 0.4 s in the water to drop from its launch speed of 50 to 25
  // and level out at height 0.
  for (int n = 0; n < 10; ++n) subStep();
  const vec3_c v = torpedo->getBody().getBody()->getLinearVelocity();
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_NEAR(v.y, 0.0f, 1e-3f);
  EXPECT_NEAR(v.z, 25.0f, 1e-3f);
  EXPECT_NEAR(torpedo->getPosition().y, 0.0f, 0.05f);
}

}  // namespace

namespace {

// The shipped data: the level's kind-5 and kind-6 weapons and the scripts and models they name.
class ShippedOrdnance : public DroppedOrdnance {
protected:
  // The base constructor has already read the inline library; the shipped one is read after it,
  // once its files are in place.
  ShippedOrdnance()
  {
    registerTestType<parachute_c>("parachute_c", OBJ_PARACHUTE);
    registerTestType<building_c>("building_c", OBJ_BUILDING);
    shipWeaponScripts();
    shipFiles({"units/demo_parachute.lua", "units/demo_crate.lua", "units/demo_pontoon.lua", "models/demo_bomb.ent",
               "models/demo_torpedo.ent", "models/demo_parachute.ent", "models/demo_crate.ent",
               "models/demo_pontoon.ent", "effects/wake.ent", "effects/explosion.ent", "sounds/wake.wav"});
    const std::string levelText = shippedFile("levels/initialize.lua");
    // A constructor cannot use the ASSERT macros, so a missing file is reported here and the
    // set-up goes on.
    EXPECT_FALSE(levelText.empty());
    readLibrary(levelText);
  }
};

TEST_F(ShippedOrdnance, TheShippedBombAndTorpedoDropAndTheParachuteLandsBoth)
{
  // Over the sea, level at 60 units per second.
  auto [unit, weapons] = launcher(vec3_c(0, 50, 0), "weapons = {5, 6}\n");
  unit->setLinearVelocity(vec3_c(0, 0, 60));
  ASSERT_NE(weapons->getSlot(5), nullptr);
  ASSERT_NE(weapons->getSlot(6), nullptr);
  EXPECT_EQ(weapons->getSlot(5)->def->missile, "units/demo_bomb.lua");
  EXPECT_EQ(weapons->getSlot(6)->def->missile, "units/demo_torpedo.lua");
  ASSERT_TRUE(weapons->fire(5, nullptr, nullptr, false));
  ww2bomb_c* bomb = newest<ww2bomb_c>();
  ASSERT_NE(bomb, nullptr);
  ASSERT_TRUE(weapons->fire(6, nullptr, nullptr, false));
  torpedo_c* torpedo = newest<torpedo_c>();
  ASSERT_NE(torpedo, nullptr);
  EXPECT_FALSE(torpedo->getWakeEffect().effect_file.empty());
  EXPECT_TRUE(torpedo->getWakeSound().loop);
  // Runs until both rounds have arrived, for at most 200 sub-steps, which is 8 s.
  for (int n = 0; n < 200 && !(bomb->isKilled() && torpedo->isInWater()); ++n) subStep();
  EXPECT_TRUE(bomb->isKilled());
  ASSERT_TRUE(torpedo->isInWater());
  EXPECT_FALSE(torpedo->isKilled());
  EXPECT_NE(torpedo->getWakeEffectUid(), 0);

  // The parachute lands a crate on land and a pontoon on the water.
  for (const float ground : {30.0f, 0.0f}) {
    // The level keeps this function beyond the loop pass, so the height is captured by value.
    level_.terrain = [ground](float, float) { return ground; };
    const vec3_c at(200, ground + 20.0f, 0);
    auto* chute = dynamic_cast<parachute_c*>(
        objects_.spawnObject("chute", "units/demo_parachute.lua", nullptr, &at, nullptr, nullptr, 1));
    ASSERT_NE(chute, nullptr);
    const uint32_t uid = chute->getUID();
    // The limit of 2000 sub-steps is 80 s for a drop of 20 units.
    for (int n = 0; n < 2000 && !chute->isKilled(); ++n) subStep();
    ASSERT_TRUE(chute->isKilled()) << ground;
    game_object_c* landed = nullptr;
    // Uids are handed out upwards, so searching from just after the parachute's finds what it
    // released and not the building left by the previous pass. Uids without an object are skipped.
    for (uint32_t next = uid + 1; next < objects_.getNextUid() && !landed; ++next)
      if (game_object_c* o = objects_.getObject(next); o && o->getType() == OBJ_BUILDING) landed = o;
    ASSERT_NE(landed, nullptr) << ground;
    EXPECT_FLOAT_EQ(landed->getPosition().y, ground);
  }
}

}  // namespace
