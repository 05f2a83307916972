// The demo level on the shipped data, set up by the calls its level script makes: an empty
// mission script, the play area over "levels/initialize.lua", the player's area, the ambient
// scene and both scene files (the player's side, then the enemy hangars). The view-0 camera is
// put behind the player. Drawn through the Direct3D renderer on a hidden window.

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <lua.hpp>

#include "foundation/save/save_archive.h"
#include "game/mission/profile/players.h"
#include "game/mission/terrain/terrain_builder.h"
#include "game/objects/core/object_manager.h"
#include "main/hooks/game_hooks.h"
#include "scene/camera.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"
#include "tests/foundation/save/loaded_archive.h"
#include "tests/game/mission/fakes.h"
#include "tests/platform/system/environment_guard.h"
#include "ui/hud/hud.h"

namespace {

constexpr float DEGREE = 3.14159265f / 180.0f;

int red(uint32_t _argb) { return int((_argb >> 16) & 0xFF); }
int green(uint32_t _argb) { return int((_argb >> 8) & 0xFF); }
int blue(uint32_t _argb) { return int(_argb & 0xFF); }

class demo_level_test : public demo_level_fixture_c {
protected:
  // Runs _body (core, pilot profiles, level) with the level state started on the shipped mission
  // _file as a campaign mission of a new pilot "Ace" (the user folders the test's own, the devices
  // of the platform when _devices is set), then switches back to the menu state.
  template <class F>
  void runCampaignMission(const char* _file, bool _devices, F&& _body)
  {
    useShippedMission();
    environment_guard_c folders;
    devicePlatform.devices = _devices;
    call_log_t log;
    app_core_services_c services{log, devicePlatform};
    readShippedConfig(services);
    fake_shell_c shell{log};
    window_shell_c::setCurrent(&shell);
    {
      players_c players;
      players.createProfile(u"Ace", "campaign1", 1);
      application_c core(services, false);
      test_state_c menu("menu", log);
      const std::unique_ptr<app_state_c> state = createGameLevelState();
      auto& level = static_cast<state_game_c&>(*state);
      level.setCampaignMission(true);
      core.changeState("level", const_cast<char*>(_file));
      EXPECT_EQ(core.getCurrentState(), &level);
      if (core.getCurrentState() == &level) _body(core, players, level);
      core.changeState("menu", nullptr);
    }
    window_shell_c::setCurrent(nullptr);
  }
};

// A ray straight down from high above (x, z) through the terrain's collision category.
struct ray_hit_s {
  bool hit = false;
  const collider_c* collider = nullptr;
  float y = 0.0f;
};

ray_hit_s castDown(world_c& _world, double& _time, float _x, float _z)
{
  sensor_c ray("probe", vec3_c(_x, 2000, _z), vec3_c(0, -3000, 0), &_world, nullptr);
  ray.enable(true);
  ray.setCategoryBits(1);
  ray.setCollideBits(1);
  _world.step(_time += 0.02);
  ray_hit_s result;
  result.collider = ray.getHitCollider();
  result.hit = result.collider != nullptr;
  if (result.hit) result.y = ray.getHitPosition().y;
  return result;
}

TEST_F(demo_level_test, TheLevelScriptsCallsBuildTheValleyWithItsHangarsPlayerAndGoalAndDrawGroundAndSky)
{
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  readShippedConfig(services);
  ASSERT_EQ(startup_config_c::get().getDefaultPlayerPlane(), "planes/demo_fighter");
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    ASSERT_NE(devicePlatform.device, nullptr);
    test_state_c menu("menu", log);
    level_bridges_s bridges;
    recording_camera_c* cameras[2] = {nullptr, nullptr};
    installRecordingCameras(bridges, log, cameras);
    bridges.terrain = std::make_unique<terrain_builder_c>();
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>("levels/demo/demo.lua"));
    ASSERT_EQ(core.getCurrentState(), &level);
    ASSERT_NE(cameras[0], nullptr);

    const auto [player, hangar] = buildLevel(level);

    // The airfield patch and the dirt road lie on the terrain in the level scene.
    std::vector<std::string> built;
    for (int i = 0; i < level.getScene()->countObjects(); ++i) {
      const std::string name = level.getScene()->getObject(i)->getName();
      if (name.rfind("(terrain_", 0) == 0) built.push_back(name);
    }
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[0], "(terrain_patch0 airfield center=(-200,0,-800) size=(120,600))");
    EXPECT_EQ(built[1], "(terrain_road1 dirt_road size=(12,0.05))");
    EXPECT_EQ(built[2], "(terrain_road2 dirt_road size=(12,0.05))");

    // The sun stands at least 15 degrees high; the haze is on.
    EXPECT_LT(level.getSunDirection().y, -std::sin(15.0f * DEGREE));
    EXPECT_NE(level.getScene()->getFog().mode, 0);
    EXPECT_TRUE(level.getScene()->getRenderFlags() & null_object_c::FOG);

    // One terrain part, found by a downward ray on the valley floor and on a hill.
    ASSERT_EQ(level.getContent().terrainParts.size(), 1u);
    const terrain_part_s& part = level.getContent().terrainParts[0];
    ASSERT_NE(part.terrain, nullptr);
    ASSERT_NE(part.shape, nullptr);
    EXPECT_TRUE(part.terrain->isVisible());
    // The ground's pixel shader blends the colour map with the detail textures of slots 1 to 3:
    // every slot names a picture of the data (a slot without one shows no ground colour).
    for (int slot = 0; slot < 4; ++slot) {
      SCOPED_TRACE(slot);
      map_c* map = part.terrain->getColorMap(slot);
      ASSERT_NE(map, nullptr);
      const std::string file = map->getSource(0.0f).getName();
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VO_GAME_DATA_DIR) / file)) << file;
    }
    world_c& world = *level.getPhysicsWorld();
    double time = world.getLastTime();
    const ray_hit_s floor = castDown(world, time, 0.0f, -1200.0f);
    ASSERT_TRUE(floor.hit);
    EXPECT_EQ(floor.collider, static_cast<const collider_c*>(part.shape.get()));
    EXPECT_NEAR(floor.y, 0.0f, 0.5f);
    const ray_hit_s hill = castDown(world, time, 1500.0f, 300.0f);
    ASSERT_TRUE(hill.hit);
    EXPECT_GT(hill.y, 100.0f);
    EXPECT_NEAR(hill.y, level.getTerrainHeightAt(1500.0f, 300.0f), 10.0f);

    // The player: the configured plane at the air start, on side 1.
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(level.getPlayerObject(), player);
    EXPECT_EQ(player->getType(), uint32_t(OBJ_PLAYER_FIGHTER));
    EXPECT_EQ(player->getIFF(), 1);
    EXPECT_EQ(player->getPosition().z, demo_level::AIR_START.z);
    EXPECT_EQ(player->getPosition().y, demo_level::AIR_START.y);
    ASSERT_NE(player->getEntity(), nullptr);
    EXPECT_EQ(player->getEntity()->getName(), demo_level::FIGHTER_NAME);

    // Every hangar stands on the valley floor, created at once for the enemy side.
    std::vector<game_object_c*> hangars;
    for (game_object_c* unit = hangar; unit; unit = level.getNextObjectFromLastLoadedSce()) hangars.push_back(unit);
    ASSERT_EQ(hangars.size(), size_t(demo_level::HANGAR_COUNT));
    for (int i = 0; i < demo_level::HANGAR_COUNT; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(hangars[size_t(i)]->isAlive());
      EXPECT_EQ(hangars[size_t(i)]->getIFF(), -1);
      EXPECT_EQ(hangars[size_t(i)]->getName(), "hangar_" + std::to_string(i + 1));
      EXPECT_EQ(hangars[size_t(i)]->getPosition().z, demo_level::hangarPosition(i).z);
      EXPECT_GT(hangars[size_t(i)]->getPosition().z, demo_level::AIR_START.z);
    }
    EXPECT_EQ(level.getObjects()->getGenerator("units/demo_hangar.lua"), nullptr);

    // The goal, and only the file with content of its own on the save's list.
    const control_area_c* goal = level.findControlArea(demo_level::GOAL_NAME);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->point.radius, demo_level::GOAL_RADIUS);
    EXPECT_EQ(level.getPointPosition("GOAL").z, demo_level::GOAL_POSITION.z);
    EXPECT_EQ(level.getContent().sceneFiles, std::vector<std::string>{demo_level::DEMO_SCENE});

    // View 0 behind the player, looking north along the valley.
    camera_c* camera = cameras[0]->camera;
    camera->setTranslation(player->getPosition() + vec3_c(0, 8, -60));
    camera->setClipPlanes(1.0f, app_c::getInstance()->getSettings().render.cameraFcp);

    double now = 10.0;
    while (level.getGameTime() < 2.0) level.tick(now += 0.02);
    EXPECT_TRUE(player->isAlive());
    for (game_object_c* unit : hangars) EXPECT_TRUE(unit->isAlive());

    // Ground below the horizon, sky or haze above it, nothing left black.
    const std::vector<uint32_t> pixels = backBuffer();
    for (int x : {4, W / 4, 3 * W / 4, W - 5}) {
      SCOPED_TRACE(x);
      const uint32_t ground = pixels[size_t((H - 3) * W + x)];
      // Grass: green above both other channels, whatever the shading of the patch.
      EXPECT_GT(green(ground), std::max(red(ground), blue(ground)) + 8) << std::hex << ground;
      const uint32_t sky = pixels[size_t(2 * W + x)];
      EXPECT_GT(blue(sky), red(sky) + 20) << std::hex << sky;
      EXPECT_GT(blue(sky), 120) << std::hex << sky;
    }

    core.changeState("menu", nullptr);
    EXPECT_TRUE(level.getContent().terrainParts.empty());
    EXPECT_TRUE(level.getContent().sceneFiles.empty());
    EXPECT_EQ(level.getPlayerObject(), nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

// The shipped mission script run by the game's level: it keeps its units as uids, and after a
// restore of its script state (functions come back from their dumps, without the values of any
// enclosing locals; units are not saved) a hangar's death still prints its line and wins and ends
// the mission.
TEST_F(demo_level_test, TheMissionScriptWinsOnAHangarsDeathAlsoAfterItsStateIsRestored)
{
  useShippedMission();
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  readShippedConfig(services);
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    const std::unique_ptr<app_state_c> state = createGameLevelState();
    auto& level = static_cast<state_game_c&>(*state);
    core.changeState("level", const_cast<char*>("levels/demo/demo.lua"));
    ASSERT_EQ(core.getCurrentState(), &level);
    ASSERT_NE(level.getPlayerObject(), nullptr);
    script_c& script = *level.getScript();
    EXPECT_EQ(uint32_t(script.getInt("player_uid", 0)), level.getPlayerObject()->getUID());
    std::vector<uint32_t> hangars;
    for (int i = 0; i < demo_level::HANGAR_COUNT; ++i) {
      hangars.push_back(uint32_t(script.getArrayInt("hangar_uids", i, 0)));
      ASSERT_NE(level.getGameObject(hangars.back()), nullptr) << i;
    }
    EXPECT_EQ(level.getGameObject(hangars[0])->getName(), "hangar_1");

    save_archive_c archive;
    script.save(archive);
    script.restore(*loadedCopy(archive));
    EXPECT_FALSE(level.isMissionWon());
    EXPECT_FALSE(level.isMissionOver());

    ::testing::internal::CaptureStdout();
    const std::string call = "onObjectDeath_hangar_1(" + std::to_string(hangars[0]) + ", player_uid)";
    const bool failed = luaL_dostring(script.getState(), call.c_str()) != 0;
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(failed) << lua_tostring(script.getState(), -1);
    EXPECT_EQ(printed, "demo: hangar " + std::to_string(hangars[0]) + " destroyed\n");
    EXPECT_TRUE(level.isMissionWon());
    EXPECT_TRUE(level.isMissionOver());

    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

// The campaign's missions fly the player as pilot 0 of the profile's squadron (the squadron page
// lists that pilot's kills): a hangar the player destroys counts in the pilot's kill counter of
// enemy buildings (4), and the mission it wins keeps the count in the confirmed profile.
TEST_F(demo_level_test, TheCampaignsPlayerIsTheSquadronsFirstPilotAndItsKillsCountInTheProfile)
{
  runCampaignMission("levels/campaign/mission1.lua", false, [](application_c&, players_c& _players, state_game_c& _level) {
    game_object_c* player = _level.getPlayerObject();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(0, player->getPilotID());
    game_object_c* hangar = _level.getGameObject(uint32_t(_level.getScript()->getArrayInt("hangar_uids", 0, 0)));
    ASSERT_NE(hangar, nullptr);
    const int enemyBuildings = 4;
    EXPECT_EQ(0, _players.getKillCounter(0, enemyBuildings));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(hangar->hit(1e9f, player, nullptr));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(_level.isMissionWon());
    EXPECT_EQ(1, _players.getKillCounter(0, enemyBuildings));
    _players.cancelPilotsChanges();
    EXPECT_EQ(1, _players.getKillCounter(0, enemyBuildings)) << "confirmed by the win";
  });
}

// The shipped mission run by the game's level as a campaign mission: a quick save (what the quick-
// save action runs) and the script's save(0) write their files, and the quick save loaded through
// the pilot profile brings the level back at the saved game time with the same units and the
// display's objective queue.
TEST_F(demo_level_test, AQuickSaveOfTheMissionLoadsBackAtItsGameTimeWithItsUnitsAndObjectives)
{
  runCampaignMission("levels/demo/demo.lua", true, [this](application_c& core, players_c& players, state_game_c& level) {
    double now = 10.0;
    for (int i = 0; i < level_clock_c::FIRST_TICKS + 10; ++i) level.tick(now += 0.04);
    const double savedTime = level.getCurrentTime();
    ASSERT_GT(savedTime, 0.1);
    const uint32_t player = level.getPlayerObject()->getUID();
    std::vector<std::string> names;
    for (const auto& entry : level.getObjects()->getObjects())
      if (!entry.second->isKilled()) names.push_back(entry.second->getName());
    auto* hud = dynamic_cast<hud_c*>(level.getHud());
    ASSERT_NE(hud, nullptr);
    const size_t objectives = hud->getObjectives().size() + hud->getMessages().size();

    // The shipped bindings put the quick save on a key of the keyboard: held for one tick.
    app_c* app = app_c::getInstance();
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->getControllers(), nullptr);
    const int binding = app->getActions().getBindingIndex(action_quick_save);
    const auto& bindings = app->getControllers()->getBindings();
    ASSERT_TRUE(binding >= 0 && size_t(binding) < bindings.size());
    ASSERT_EQ(bindings[size_t(binding)].deviceGuid, devicePlatform.keyboard->info.instanceGuid);
    devicePlatform.keyboard->press(bindings[size_t(binding)].objectKey, true);
    level.tick(now += 0.04);
    devicePlatform.keyboard->press(bindings[size_t(binding)].objectKey, false);
    level.tick(now += 0.04);
    ASSERT_TRUE(players.quicksaveExists(0));
    EXPECT_FALSE(players.getProfile()->hasArchive());
    level.getScript()->load("save.lua", nullptr, "state_game_c:instance():save(0)");
    level.getScript()->call(nullptr, 0);
    EXPECT_TRUE(players.isSaveInMission(0));

    core.changeState("menu", nullptr);
    players.quickLoad(0);
    ASSERT_TRUE(players.getProfile()->hasArchive());
    core.changeState("level", const_cast<char*>("levels/demo/demo.lua"));
    ASSERT_EQ(core.getCurrentState(), &level);
    EXPECT_FALSE(players.getProfile()->hasArchive());
    // The quick save ran in the sub-step after savedTime.
    EXPECT_GT(level.getCurrentTime(), savedTime);
    EXPECT_LE(level.getCurrentTime(), savedTime + 0.0401);
    ASSERT_NE(level.getGameObject(player), nullptr);
    std::vector<std::string> back;
    for (const auto& entry : level.getObjects()->getObjects())
      if (!entry.second->isKilled()) back.push_back(entry.second->getName());
    EXPECT_EQ(back, names);
    hud = dynamic_cast<hud_c*>(level.getHud());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->getObjectives().size() + hud->getMessages().size(), objectives);
    // The restored script state finds its units again.
    EXPECT_EQ(uint32_t(level.getScript()->getInt("player_uid", 0)), player);
    // The level ticks on from the saved time.
    for (int i = 0; i < 5; ++i) level.tick(now += 0.04);
    EXPECT_GT(level.getCurrentTime(), savedTime);
  });
}

// Each shipped level with a goal gives it as an objective, which O ("objective") shows again: the
// goal of the first sortie, of both campaign missions (which fly the first sortie's valley), of the
// dogfight and of the world, in the message panel and style. A copy that O queues keeps the goal's
// wait limit from its first showing: it outlasts the sortie's 300 s clock and more, a day.
TEST_F(demo_level_test, TheShippedLevelsGiveTheirGoalsAsObjectives)
{
  const struct {
    const char* level;
    const char16_t* goal;
  } cases[] = {{"levels/demo/demo.lua", u"Destroy the hangar on the flight line."},
               {"levels/campaign/mission1.lua", u"Destroy the hangar on the flight line."},
               {"levels/campaign/mission2.lua", u"Destroy the hangar on the flight line."},
               {"levels/dogfight/dogfight.lua", u"Enemy jets inbound. Shoot them down."},
               {"levels/world/world.lua", u"Fly over the coast. Every unit here is on your side."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    runCampaignMission(c.level, false, [&](application_c&, players_c&, state_game_c& _level) {
      auto* hud = dynamic_cast<hud_c*>(_level.getHud());
      ASSERT_NE(hud, nullptr);
      ASSERT_EQ(hud->getObjectives().size(), 1u);
      const hud_message_c& goal = hud->getObjectives().front();
      std::u16string text = goal.text;
      std::replace(text.begin(), text.end(), u'\n', u' ');
      EXPECT_TRUE(text == c.goal);
      EXPECT_TRUE(goal.objective);
      EXPECT_EQ(goal.panel, 0);
      EXPECT_EQ(goal.style, 1);
      EXPECT_EQ(goal.waitLimit, 86400.0);
    });
  }
}

}  // namespace
