// What the level's frame asks of its views and draws with: the cameras moved in every sub-step
// and once a frame, the render options of the detail setting, the heads-up display's flags, and
// the order in which the mission makes and releases its scene, cameras and members.

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/script/script.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_bullets.h"
#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

class level_frame_test : public level_fixture_c {
protected:
  view_unit_c* object(const char* _name)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    return new view_unit_c(nextUid++, OBJ_VEHICLE, _name, &script, nullptr, 0, level->getObjects());
  }
  // Drives the core one frame _seconds after the last.
  void frame(double _seconds)
  {
    advanceSeconds(_seconds);
    core->tick();
  }
  uint32_t nextUid = 5;
};

TEST(level_render_options_test, TheDetailSettingPicksTheLevelOfDetailFactors)
{
  const struct {
    int quality;
    float first, third;
  } rows[] = {{5, 1.2f, 2.0f}, {3, 1.2f, 2.0f}, {2, 1.0f, 1.6f}, {1, 0.8f, 1.2f}, {0, 0.6f, 0.8f}, {-3, 0.6f, 0.8f}};
  for (const auto& row : rows) {
    const render_options_c options = state_game_c::renderOptions(row.quality, false, false);
    EXPECT_EQ(options.dissolveScale, row.first) << row.quality;
    EXPECT_EQ(options.lodScale, row.first) << row.quality;
    EXPECT_EQ(options.spareScale, row.third) << row.quality;
    // Everything else as a fresh record holds it.
    EXPECT_TRUE(options.useEffects);
    EXPECT_FALSE(options.mirrored);
    EXPECT_FALSE(options.wireframe);
    EXPECT_TRUE(std::all_of(std::begin(options.layerEnabled), std::end(options.layerEnabled), [](bool _on) { return _on; }));
    EXPECT_EQ(options.flags, 0xFFFFFFu);
  }
  // The wireframe setting is the third flag; the boxes add their bit to the mask.
  const render_options_c debug = state_game_c::renderOptions(2, true, true);
  EXPECT_TRUE(debug.wireframe);
  EXPECT_TRUE(debug.useEffects);
  EXPECT_FALSE(debug.mirrored);
  EXPECT_EQ(debug.flags, 0xFFFFFFu | 0x2000000u);
}

TEST_F(level_frame_test, EverySubStepMovesBothViewsAndTheFrameMovesThemOnceMore)
{
  start();
  level->setSubStepLength(1.0 / 25);
  runFirstTicks(10.0);  // game time 0.04
  log.clear();
  level->tick(10.13);  // 0.1 s: three sub-steps
  // The secondary view holds nothing: it is off and stays where it is.
  const call_log_t expected = {
      "update view 0 0.0733 eased", "update view 0 0.1067 eased", "update view 0 0.1400 eased",
      // Once a frame view 0 alone, placed at once unless its controller asked for an update.
      "update view 0 0.1400 forced",
  };
  EXPECT_EQ(calls("update view"), expected);
  EXPECT_FALSE(level->isSecondaryActive());

  // A controller that asked is eased; the secondary view follows once it has a unit.
  cameras[0]->needs = true;
  level->setFollowCamera(object("wingman"), true, true);
  log.clear();
  level->tick(10.15);
  EXPECT_TRUE(level->isSecondaryActive());
  EXPECT_EQ(calls("update view"), (call_log_t{"update view 0 0.1600 eased", "update view 1 0.1600 eased",
                                              "update view 0 0.1600 eased", "update view 1 0.1600 forced"}));

  // Paused, no view moves.
  level->pause(true);
  log.clear();
  level->tick(10.2);
  EXPECT_TRUE(calls("update view").empty());
}

TEST_F(level_frame_test, ACameraAnimationMovesViewZeroOnRealTimeAndKeepsItsStamp)
{
  start();
  level->setCameraAnimation(true);
  level->setViewUpdateTime(0, 5.0);
  // The first four frames add nothing to the view's time, too little to move it.
  for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) frame(0.05);
  EXPECT_TRUE(calls("update view").empty());
  log.clear();
  frame(0.05);
  EXPECT_EQ(calls("update view"), call_log_t{"update view 0 5.0500 eased"});
  EXPECT_EQ(level->getViewUpdateTime(0), 5.0);
  EXPECT_EQ(level->getGameTime(), 0.0);  // game time stays frozen
}

TEST_F(level_frame_test, TheCockpitShowsWhenViewZeroFollowsAnObjectWithoutATarget)
{
  const struct {
    bool object, target, network, over;
    bool cockpit;
  } rows[] = {
      {true, false, false, false, true},  {false, false, false, false, false}, {true, true, false, false, false},
      {true, false, true, true, false},   // a network game that is over shows the scoreboard alone
      {true, false, true, false, true},   {true, false, false, true, true},
  };
  for (const auto& row : rows) {
    makeLevel();
    if (row.network) {
      network->mode = level_network_c::HOST;
      network->giveSession = true;
    }
    start();
    runFirstTicks(10.0);
    if (row.object) level->setFollowCamera(object("pilot"), false, true);
    // Aiming view 0 at a target keeps its unit as the one to go back to while the animation runs.
    if (row.target) {
      level->cameraAnimate(object("target"), hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 1), 10.0f,
                           false, false);
      ASSERT_NE(level->getViewTarget(0), nullptr);
      ASSERT_NE(level->getViewReturnObject(0), nullptr);
    }
    if (row.over) level->exitMission();
    level->tick(10.1);
    ASSERT_FALSE(hud->renders.empty());
    EXPECT_EQ(hud->renders.back(), std::make_pair(false, row.cockpit))
        << row.object << row.target << row.network << row.over;
    core->changeState("menu", nullptr);
  }
}

TEST_F(level_frame_test, TheMissionMakesItsMembersInOrderAndDropsTheCamerasBeforeTheScene)
{
  level.reset();
  level_bridges_s bridges;
  bridges.input = std::make_unique<recording_input_c>();
  struct quiet_bullets_c : level_bullets_c {
    void update(double, double) override {}
  };
  const auto state = [] {
    state_game_c* level = state_game_c::instance;
    return std::string(level->getScene() ? " scene" : "") + (level->getViewCamera(0) ? " cameras" : "") +
           (level->getObjects() ? " objects" : "");
  };
  bridges.services.makeCamera = [&](int _slot) {
    log.push_back("camera " + std::to_string(_slot) + state());
    auto made = std::make_unique<recording_camera_c>(log, _slot);
    cameras[_slot] = made.get();
    return made;
  };
  bridges.makeBullets = [&] {
    log.push_back("bullets" + state());
    return std::make_unique<quiet_bullets_c>();
  };
  bridges.makeEffects = [&] {
    log.push_back("effects" + state());
    return std::make_unique<recording_effects_c>(log);
  };
  bridges.makeHud = [&] {
    log.push_back("hud" + state());
    return std::make_unique<recording_hud_c>(log);
  };
  level = std::make_unique<state_game_c>(std::move(bridges));
  start();
  // Each game camera is made once the scene exists and puts its camera into it at once.
  const call_log_t made = {"bullets",
                           "camera 0 scene",
                           "cam0 added to scene",
                           "camera 1 scene cameras",
                           "cam1 added to scene",
                           "effects scene cameras",
                           "hud scene cameras objects"};
  const auto first = std::find(log.begin(), log.end(), "bullets");
  ASSERT_LE(7, log.end() - first);
  EXPECT_EQ(call_log_t(first, first + 7), made);
  ASSERT_NE(level->getScene(), nullptr);
  EXPECT_EQ(level->getScene()->countCameras(), 2);
  EXPECT_EQ(level->getViewCamera(0), cameras[0]->camera);
  EXPECT_EQ(level->getViewCamera(1), cameras[1]->camera);
  vec3_c position;
  cameras[0]->camera->setTranslation(vec3_c(1, 2, 3));
  ASSERT_TRUE(level->getViewCameraPosition(position));
  EXPECT_TRUE(position == vec3_c(1, 2, 3));

  log.clear();
  core->changeState("menu", nullptr);
  const auto at = [&](const char* _entry) { return std::find(log.begin(), log.end(), _entry) - log.begin(); };
  EXPECT_LT(at("cam0 deleted in scene"), at("hud deleted"));
  EXPECT_LT(at("cam1 deleted in scene"), at("hud deleted"));
  EXPECT_EQ(level->getScene(), nullptr);
  EXPECT_EQ(level->getViewCamera(0), nullptr);
  EXPECT_FALSE(level->getViewCameraPosition(position));
}
