// Dust and water splashes under the objects registered for ground effects.

#include <gtest/gtest.h>

#include "foundation/script/script.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

class ground_effects_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    level_fixture_c::SetUp();
    start();
    const char* files[] = {"dust.x", "dust_object.x", "splash.x", "splash_object.x"};
    for (int i = 0; i < 4; ++i) level->getFixedVisual(state_game_c::FX_TERRAIN_DUST + i).effect_file = files[i];
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    plane = new test_object_c(7, OBJ_VEHICLE, "plane", &script, nullptr, 0, level->getObjects());
    level->addGroundEffects(plane);
  }
  // One frame at game time _time with the object at height _y over terrain at _ground.
  void frame(double _time, float _y, float _ground)
  {
    level->getClock().gameTime = _time;
    level->setMinimalHeight(_ground);
    plane->setPosition(vec3_c(3, _y, 4));
    log.clear();
    level->updateGroundEffects();
  }

  test_object_c* plane = nullptr;  // owned by the level's object manager
};

TEST_F(ground_effects_test, APlaneLowOverLandRaisesDustThatFollowsIt)
{
  EXPECT_EQ(level->addGroundEffects(plane), &level->getGroundEffects().front());  // one entry per object
  EXPECT_EQ(level->addGroundEffects(nullptr), nullptr);

  frame(1.0, 20, 5);
  EXPECT_EQ(log, (call_log_t{"start dust.x 3 5 4", "start dust_object.x 3 20 4"}));
  frame(1.1, 30, 5);
  EXPECT_EQ(log, (call_log_t{"move 1 3 5 4", "move 2 3 30 4"}));
  // Climbing out of reach: both finish, and they come back no sooner than a second later.
  frame(1.2, 41, 5);
  EXPECT_EQ(log, (call_log_t{"stop 1 finish", "stop 2 finish"}));
  frame(1.3, 20, 5);
  EXPECT_TRUE(log.empty());
  frame(2.2, 20, 5);
  EXPECT_TRUE(log.empty());
  frame(2.25, 20, 5);
  EXPECT_EQ(log, (call_log_t{"start dust.x 3 5 4", "start dust_object.x 3 20 4"}));
}

TEST_F(ground_effects_test, WaterSplashesAndLandDustTakeTurns)
{
  frame(1.0, 10, 0);
  EXPECT_EQ(log, (call_log_t{"start splash.x 3 0 4", "start splash_object.x 3 10 4"}));
  // Over land the splash finishes and dust starts at once: the dust was never running.
  frame(1.1, 10, 2);
  EXPECT_EQ(log, (call_log_t{"start dust.x 3 2 4", "start dust_object.x 3 10 4", "stop 1 finish", "stop 2 finish"}));
}

TEST_F(ground_effects_test, ALongFlightOverLandStillSplashesOnReachingWater)
{
  for (int i = 0; i < 10; ++i) frame(1.0 + 0.1 * i, 100, 2);  // high over land: nothing wanted
  frame(2.05, 10, 0);
  EXPECT_EQ(log, (call_log_t{"start splash.x 3 0 4", "start splash_object.x 3 10 4"}));
}

TEST_F(ground_effects_test, AnEffectWithoutAFileStartsNothingAndAGoneObjectLetsItsEffectsFinish)
{
  level->getFixedVisual(state_game_c::FX_TERRAIN_DUST_OBJECT).effect_file.clear();
  frame(1.0, 10, 5);
  EXPECT_EQ(log, (call_log_t{"start dust.x 3 5 4"}));
  delete plane;
  log.clear();
  level->updateGroundEffects();
  EXPECT_EQ(log, (call_log_t{"stop 1 finish"}));
  EXPECT_TRUE(level->getGroundEffects().empty());
}

// Dust and splashes start below 35 units over the ground or the water, also after the game area
// has read the level's tables.
TEST_F(ground_effects_test, EffectsStartBelowThirtyFiveUnits)
{
  for (const bool gameArea : {false, true}) {
    SCOPED_TRACE(gameArea);
    if (gameArea) {
      fs.files["levels\\initialize.lua"] = "-- no tables\n";
      level->gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
      const char* files[] = {"dust.x", "dust_object.x", "splash.x", "splash_object.x"};
      for (int i = 0; i < 4; ++i) level->getFixedVisual(state_game_c::FX_TERRAIN_DUST + i).effect_file = files[i];
    }
    const double t = gameArea ? 10.0 : 1.0;
    frame(t, 5 + 34.5f, 5);
    EXPECT_EQ(log, (call_log_t{"start dust.x 3 5 4", "start dust_object.x 3 39.5 4"}));
    frame(t + 0.1, 5 + 35.5f, 5);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("stop ", 0), 0u);
    frame(t + 3.0, 34.5f, 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "start splash.x 3 0 4");
    frame(t + 3.1, 35.5f, 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("stop ", 0), 0u);
  }
}
