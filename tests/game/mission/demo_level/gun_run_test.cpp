// A gun run on the demo level: the level state with the game's own bridges, built by the calls its
// level script makes, the player's fighter in the air on view 0 flying straight at a hangar 400
// ahead on its flight line under the sight, and the shipped bindings read from the fake mouse.
// Holding mouse button 0 ("fire") in 0.04 s sub-steps shoots the hangar down; without it the
// hangar stands through 2 s of flight at it. Drawn through the Direct3D renderer on a hidden window.
//
// The guns' first volley falls at a random point of their first second (the weapon system draws it
// when it is fitted), and the rounds of about a second and a half of fire bring the hangar down:
// held for up to 3 s, the button shoots it down whatever the random numbers (the run is seeded;
// seed 7's first volley comes late).

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <cmath>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "game/mission/level_clock.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/units/building.h"
#include "main/hooks/game_hooks.h"
#include "scene/camera.h"
#include "tests/game/mission/fakes.h"

namespace {
namespace gun_run {

// The fake mouse's button 0.
constexpr uint32_t MOUSE_BUTTON_0 = 12;
constexpr double SUB_STEP = 0.04;
constexpr float HANGAR_DISTANCE = 400.0f;
// How long the button is held at most (the hold ends when the hangar falls), and how long the
// plane flies at the hangar without it.
constexpr double HOLD_TIME = 3.0, FLIGHT_TIME = 2.0;

struct gun_run_s {
  bool fireBoundToMouse = false;
  bool playerOnView0 = false;
  bool hangarAliveAtStart = false;
  bool hangarAlive = true;
  int hangarModelState = -1;
  bool playerAlive = false;
  bool subStepsFixed = true;
  int killer = -2;  // the shooter the death handler was given; -1 while it has not run
  int playerUid = 0;
  float flownDistance = 0.0f;
  float heightChange = 0.0f;
  float noseClimb = 0.0f;  // the nose's upward share at the start (negative in a dive)
};

class gun_run_test : public demo_level_fixture_c {
protected:
  // The level from its script's calls, the player on view 0, a hangar 400 ahead of its nose under
  // the sight, and sub-steps with mouse button 0 held until the hangar falls, HOLD_TIME at most
  // (_fire), or FLIGHT_TIME of them with the button left alone; the random numbers started at _seed.
  void fly(bool _fire, gun_run_s& _run, unsigned _seed = 2)
  {
    devicePlatform.devices = true;
    call_log_t log;
    app_core_services_c services{log, devicePlatform};
    readShippedConfig(services);
    fake_shell_c shell{log};
    current_shell_s current(&shell);
    application_c core(services, false);
    ASSERT_NE(devicePlatform.device, nullptr);
    app_c* app = app_c::getInstance();
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->getControllers(), nullptr);
    // The shipped bindings put "fire" on the mouse's button 0.
    const int fire = app->getActions().getBindingIndex(action_fire);
    const auto& bindings = app->getControllers()->getBindings();
    _run.fireBoundToMouse = fire >= 0 && size_t(fire) < bindings.size() &&
                            bindings[size_t(fire)].deviceGuid == devicePlatform.mouse->info.instanceGuid &&
                            bindings[size_t(fire)].objectKey == MOUSE_BUTTON_0;

    test_state_c menu("menu", log);
    state_game_c level(createGameLevelBridges());
    // Seeded: the guns' first volley is drawn at random, and the run must not depend on what ran
    // before it in the same process.
    startRandomAt(_seed);
    core.changeState("level", const_cast<char*>("levels/demo/demo.lua"));
    ASSERT_EQ(core.getCurrentState(), &level);
    game_object_c* player = buildLevel(level).player;
    ASSERT_NE(player, nullptr);
    level.setFollowCamera(player, false, true);
    _run.playerOnView0 = level.getViewObject(0) == player;

    // The level's first ticks run at their own short steps; the run starts after them.
    double now = 10.0;
    for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level.tick(now += 0.01);

    // The target on the flight line, 400 ahead of the nose, and under the sight: the sight is the
    // chase camera's centre line, which runs parallel to the nose 6 above it, and with a gun target
    // the guns aim at most the gun-sight correction (0.5 on medium) off that line. A hangar at the
    // plane's own height (10 high) would sit just below the sight and the bullets would pass over
    // its roof; a player lines up the sight with it, so it stands where that line crosses 400 ahead.
    const vec3_c start = player->getPosition();
    const vec3_c nose = player->getOrientation().getRow(2);
    _run.noseClimb = nose.y;
    camera_c* sight = level.getViewCamera(0);
    ASSERT_NE(sight, nullptr);
    const vec3_c eye = sight->getWorldPosition();
    const vec3_c look = sight->getWorldOrientation().getRow(2);
    const vec3_c ahead = start + nose * HANGAR_DISTANCE;
    const vec3_c at = eye + look * (dot(ahead - eye, nose) / dot(look, nose));
    auto* hangar = dynamic_cast<building_c*>(
        level.getObjects()->spawnObject("target", "units/demo_hangar.lua", nullptr, &at, nullptr, nullptr, -1));
    ASSERT_NE(hangar, nullptr);
    _run.hangarAliveAtStart = hangar->isAlive();
    // The level's death handler for it notes who shot it down.
    script_c* script = level.getScript();
    ASSERT_NE(script, nullptr);
    script->load("killer.lua", nullptr, "killer = -1\nfunction onObjectDeath_target(uid, shooter) killer = shooter end\n");
    script->call(nullptr, 0);

    devicePlatform.mouse->press(MOUSE_BUTTON_0, _fire);
    for (int i = 0; i < int((_fire ? HOLD_TIME : FLIGHT_TIME) / SUB_STEP + 0.5) && hangar->isAlive(); ++i) {
      const double before = level.getGameTime();
      level.tick(now += SUB_STEP);
      _run.subStepsFixed = _run.subStepsFixed && std::abs(level.getGameTime() - before - SUB_STEP) < 1e-6;
    }
    devicePlatform.mouse->press(MOUSE_BUTTON_0, false);

    _run.hangarAlive = hangar->isAlive();
    _run.hangarModelState = hangar->getBody().getModelState();
    _run.playerAlive = player->isAlive();
    _run.killer = script->getInt("killer", -2);
    _run.playerUid = int(player->getUID());
    const vec3_c moved = player->getPosition() - start;
    _run.flownDistance = moved.getMagnitude();
    _run.heightChange = moved.y;
    core.changeState("menu", nullptr);
  }
};

// What both runs share: the shipped "fire" binding on the fake mouse, the player on view 0, one
// 0.04 s sub-step per tick, and straight flight along the nose (the air start's gentle dive) toward
// the hangar without reaching it.
void expectStraightFlightAtTheHangar(const gun_run_s& _run)
{
  EXPECT_TRUE(_run.fireBoundToMouse);
  EXPECT_TRUE(_run.playerOnView0);
  EXPECT_TRUE(_run.subStepsFixed);
  EXPECT_TRUE(_run.hangarAliveAtStart);
  EXPECT_TRUE(_run.playerAlive);
  EXPECT_GT(_run.flownDistance, 150.0f);
  EXPECT_LT(_run.flownDistance, HANGAR_DISTANCE - 50.0f);
  EXPECT_NEAR(_run.flownDistance * _run.noseClimb, _run.heightChange, 2.0f);
}

TEST_F(gun_run_test, HoldingMouseButton0FromAnAirStartShootsDownAHangar400Ahead)
{
  // A seed whose first volley comes late in its first second.
  gun_run_s run;
  fly(true, run, 7);
  expectStraightFlightAtTheHangar(run);
  EXPECT_FALSE(run.hangarAlive);
  // The player's bullets shot it down.
  EXPECT_EQ(run.playerUid, run.killer);
  // The wreck stands in its place.
  EXPECT_EQ(3, run.hangarModelState);
}

TEST_F(gun_run_test, WithoutTheButtonTheHangarStandsWhileThePlaneFliesAtIt)
{
  gun_run_s run;
  fly(false, run);
  expectStraightFlightAtTheHangar(run);
  EXPECT_TRUE(run.hangarAlive);
  EXPECT_NE(3, run.hangarModelState);
  EXPECT_EQ(-1, run.killer);
}

}  // namespace gun_run
}  // namespace
