// View 0 after a camera animation that Escape cuts short, and after a network player respawns.

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/script/script.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

class level_views_test : public level_fixture_c {
protected:
  // An object of the level named _name (owned by the level's object manager).
  test_object_c* object(const char* _name)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    return new test_object_c(nextUid++, OBJ_VEHICLE, _name, &script, nullptr, 0, level->getObjects());
  }
  void pressEscape() { core->pushKeyDown(state_game_c::KEY_ESCAPE, 1, false); }
  // The view entries of the log.
  call_log_t viewCalls() const
  {
    call_log_t out;
    for (const std::string& entry : log)
      if (entry.rfind("follow", 0) == 0 || entry.rfind("track", 0) == 0 || entry.rfind("clear target", 0) == 0 || entry.rfind("clear return", 0) == 0 ||
          entry.rfind("spawn", 0) == 0)
        out.push_back(entry);
    return out;
  }
  uint32_t nextUid = 5;
};

TEST_F(level_views_test, EscapeEndsACameraAnimationAndGivesViewZeroBack)
{
  const struct {
    int mode;
    call_log_t calls;
  } rows[] = {
      {level_views_c::FOLLOW, {"clear target 0", "clear return 0", "follow back forced 0"}},
      {level_views_c::TRACK, {"clear target 0", "clear return 0", "track back 1 2 3 0"}},
      {level_views_c::FIXED, {"clear target 0", "clear return 0"}},
  };
  for (const auto& row : rows) {
    makeLevel();
    start();
    runFirstTicks(10.0);
    views->returnObject = object("back");
    views->mode = row.mode;
    views->target = vec3_c(1, 2, 3);
    level->setCameraAnimation(true);
    log.clear();
    pressEscape();
    level->tick(10.1);
    EXPECT_EQ(viewCalls(), row.calls) << row.mode;
    EXPECT_FALSE(level->isCameraAnimation());
    EXPECT_FALSE(level->isPaused());  // the Escape went to the animation only
    core->changeState("menu", nullptr);
  }
}

TEST_F(level_views_test, EscapeWithoutAnObjectToReturnToPausesAsUsual)
{
  start();
  runFirstTicks(10.0);
  level->setCameraAnimation(true);
  pressEscape();
  level->tick(10.1);
  EXPECT_TRUE(level->isCameraAnimation());
  EXPECT_TRUE(level->isPaused());
  EXPECT_TRUE(ingameMenu->shown);
  // Paused, the animation is left alone even with an object to return to.
  views->returnObject = object("back");
  log.clear();
  pressEscape();
  level->tick(10.2);
  EXPECT_TRUE(viewCalls().empty());
  EXPECT_FALSE(level->isPaused());
}

TEST_F(level_views_test, ANetworkPlayerRespawnsFromThePlaneScriptOnceItsTimeHasPassed)
{
  fs.files["spit.lua"] = "plane = 'spit'\n";
  selectedPlane = "spit";
  network->mode = level_network_c::HOST;
  network->giveSession = true;
  start();
  ASSERT_NE(network->session, nullptr);
  runFirstTicks(10.0);
  network->session->spawned = object("newcomer");
  views->returnObject = object("back");
  level->setRespawnTime(level->getGameTime() + 0.05);
  log.clear();
  level->tick(10.06);  // game time 0.07: not yet past
  EXPECT_TRUE(viewCalls().empty());
  level->tick(10.08);
  EXPECT_EQ(viewCalls(), (call_log_t{"spawn spit flagged", "clear target 0", "clear return 0", "follow back forced 0",
                                     "follow newcomer forced 0"}));
  EXPECT_EQ(level->getRespawnTime(), 0.0);
  log.clear();
  level->tick(10.1);
  EXPECT_TRUE(viewCalls().empty());
}

TEST_F(level_views_test, AMissingPlaneScriptFailsTheRespawnWithTheFileSystemsError)
{
  selectedPlane = "nothing";
  network->mode = level_network_c::HOST;
  network->giveSession = true;
  start();
  runFirstTicks(10.0);
  level->setRespawnTime(0.01);
  EXPECT_THROW(level->tick(10.1), std::exception);
  EXPECT_EQ(level->getRespawnTime(), 0.0);  // not tried again every step
  EXPECT_NO_THROW(level->tick(10.2));
}
