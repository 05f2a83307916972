// View 0 after a camera animation that Escape cuts short, and after a network player respawns.

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/script/script.h"
#include "game/mission/game_camera.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

class level_views_test : public level_fixture_c {
protected:
  // An object of the level named _name (owned by the level's object manager) that logs the
  // cameras attached to it.
  view_unit_c* object(const char* _name)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    auto* made = new view_unit_c(nextUid++, OBJ_VEHICLE, _name, &script, nullptr, 0, level->getObjects());
    made->log = &log;
    return made;
  }
  void pressEscape() { core->pushKeyDown(state_game_c::KEY_ESCAPE, 1, false); }
  // View 0 follows _back and then runs a long animation at a target: _back is the unit it goes
  // back to.
  void aimViewZeroAwayFrom(game_object_c* _back)
  {
    level->setFollowCamera(_back, false, true);
    level->cameraAnimate(object("target"), hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 1), 100.0f,
                         false, false);
    ASSERT_EQ(level->getViewReturnObject(0), _back);
    ASSERT_EQ(level->getViewObject(0), nullptr);
  }
  // The view entries of the log: view 0's game camera, units attached and detached, spawns.
  call_log_t viewCalls() const
  {
    call_log_t out;
    for (const std::string& entry : log)
      if (entry.rfind("cam0 ", 0) == 0 || entry.rfind("attach", 0) == 0 || entry.rfind("detach", 0) == 0 ||
          entry.rfind("spawn", 0) == 0)
        out.push_back(entry);
    return out;
  }
  uint32_t nextUid = 5;
};

TEST_F(level_views_test, EscapeEndsACameraAnimationAndGivesViewZeroBack)
{
  // The animation ends (its tracks stop); follow and track modes give the unit view 0 again, from
  // a slot reset as a new follow or track camera does it.
  const call_log_t handBack = {"cam0 level", "cam0 reset"};
  const struct {
    int mode;
    call_log_t calls;
    bool back;
  } rows[] = {
      {CAM_FOLLOW, {"cam0 mode 0", "attach back"}, true},
      {CAM_TRACK, {"cam0 track 1 2 3", "cam0 mode 2", "attach back"}, true},
      {CAM_FIXED, {}, false},
  };
  for (const auto& row : rows) {
    makeLevel();
    start();
    runFirstTicks(10.0);
    view_unit_c* back = object("back");
    aimViewZeroAwayFrom(back);
    cameras[0]->mode = row.mode;
    cameras[0]->trackPoint = vec3_c(1, 2, 3);
    level->setCameraAnimation(true);
    log.clear();
    pressEscape();
    level->tick(10.1);
    call_log_t expected = row.back ? handBack : call_log_t{};
    expected.insert(expected.end(), row.calls.begin(), row.calls.end());
    EXPECT_EQ(viewCalls(), expected) << row.mode;
    EXPECT_EQ(level->getViewObject(0), row.back ? back : nullptr) << row.mode;
    EXPECT_EQ(level->getViewReturnObject(0), nullptr);
    EXPECT_EQ(level->getViewTarget(0), nullptr);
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
  view_unit_c* back = object("back");
  aimViewZeroAwayFrom(back);
  level->setCameraAnimation(true);
  log.clear();
  pressEscape();
  level->tick(10.2);
  EXPECT_TRUE(viewCalls().empty());
  EXPECT_FALSE(level->isPaused());
  EXPECT_TRUE(level->isCameraAnimation());
  EXPECT_EQ(level->getViewReturnObject(0), back);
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
  view_unit_c* newcomer = object("newcomer");
  network->session->spawned = newcomer;
  aimViewZeroAwayFrom(object("back"));
  level->setRespawnTime(level->getGameTime() + 0.05);
  log.clear();
  level->tick(10.06);  // game time 0.07: not yet past
  EXPECT_TRUE(viewCalls().empty());
  level->tick(10.08);
  // View 0 leaves its animation for the unit it held, then the new player takes it from that unit.
  EXPECT_EQ(viewCalls(),
            (call_log_t{"spawn spit flagged", "cam0 level", "cam0 reset",
                        "cam0 mode 0", "attach back", "detach back", "cam0 level", "cam0 reset",
                        "cam0 mode 0", "attach newcomer"}));
  EXPECT_EQ(level->getViewObject(0), newcomer);
  EXPECT_EQ(level->getViewReturnObject(0), nullptr);
  EXPECT_EQ(level->getViewTarget(0), nullptr);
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
