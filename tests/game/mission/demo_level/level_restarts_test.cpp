// Each shipped level started again and again, as a player who flies many missions in one session
// starts it from the menu: the level state of the game's own bridges entered on the shipped
// mission script, frames drawn through the Direct3D renderer, then the menu state again. What a
// level makes goes when the level goes: from the second start on, every kind of GL object (counted
// by the census linked into this test), the device's programs and the renderer's, the images' and
// the sounds' caches hold as many after each start as after the second, in the level and back in
// the menu. (The first start differs: it makes what the game keeps for good, such as the device's
// fixed-function programs.)

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <array>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/sound/audio_data.h"
#include "app/sound/openal_sound_system.h"
#include "game/mission/level_clock.h"
#include "main/hooks/game_hooks.h"
#include "render/image/shared_image.h"
#include "tests/platform/system/environment_guard.h"
#include "tools/gl_census/gl_census.h"

namespace {
namespace level_restarts {

// Starts of each level: the second is the reference, the rest must match it.
constexpr int STARTS = 5;
// Frames drawn at each start, past the level's first ticks: enough for the sky, the ground, the
// objects in sight and the display to have been drawn.
constexpr int FRAMES = 6;
constexpr double FRAME_STEP = 0.04;

// The campaign's missions are started as levels of their own: what they make on the device is the
// same, and a campaign's start takes the plane the menus chose for the pilot.
struct restart_case_s {
  const char* name;
  const char* script;
};

const restart_case_s restartCases[] = {
    {"demo", "levels/demo/demo.lua"},
    {"dogfight", "levels/dogfight/dogfight.lua"},
    {"world", "levels/world/world.lua"},
    {"arena", "levels/arena/arena.lua"},
    {"campaign_mission_1", "levels/campaign/mission1.lua"},
    {"campaign_mission_2", "levels/campaign/mission2.lua"},
};

// What is held at one moment, row by row: the name of each row and its count.
using census_t = std::vector<std::pair<std::string, size_t>>;

// Every row but the GL buffer names, which the device makes 256 at a time and keeps in reserve:
// those in use are the buffers stored.
census_t takeCensus(app_c& _app, d3d_renderer_c& _renderer) {
  census_t rows;
  for (int k = 0; k < gl_census::KIND_COUNT; ++k) {
    const auto kind = gl_census::kind_e(k);
    if (kind != gl_census::BUFFERS) rows.emplace_back(std::string("GL ") + gl_census::nameOf(kind), gl_census::live(kind));
  }
  rows.emplace_back("device programs", _renderer.getDevice()->getProgramCount());
  rows.emplace_back("renderer geometry cache", _renderer.getGeometryCache().size());
  rows.emplace_back("renderer texture cache", _renderer.getTextureCache().size());
  rows.emplace_back("renderer effect cache", _renderer.getShaderCache().size());
  rows.emplace_back("renderer font cache", _renderer.getFontCache().size());
  rows.emplace_back("image cache", getImageCacheSize());
  rows.emplace_back("sound file cache", getAudioCacheSize());
  if (auto* sound = dynamic_cast<openal_sound_system_c*>(_app.getSoundSystem()))
    rows.emplace_back("sound buffers", sound->getCachedBufferCount());
  return rows;
}

class level_restarts_test : public demo_level_fixture_c, public ::testing::WithParamInterface<restart_case_s> {};

TEST_P(level_restarts_test, WhatALevelMakesGoesWithIt)
{
  useShippedMission();
  environment_guard_c folders;
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  const std::unique_ptr<app_state_c> state = createGameLevelState();
  auto& level = static_cast<state_game_c&>(*state);
  auto* appObject = dynamic_cast<app_c*>(app_c::getInstance());
  ASSERT_NE(appObject, nullptr);
  ASSERT_NE(devicePlatform.device, nullptr);

  std::array<census_t, STARTS> inLevel, inMenu;
  double now = 10.0;
  for (int start = 0; start < STARTS; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    // Each start flies the same: the random numbers of the level's scripts and objects begin anew.
    startRandomAt(7);
    core.changeState("level", const_cast<char*>(GetParam().script));
    ASSERT_EQ(core.getCurrentState(), &level);
    for (int i = 0; i < level_clock_c::FIRST_TICKS + FRAMES; ++i) level.tick(now += FRAME_STEP);
    ASSERT_EQ(core.getCurrentState(), &level);
    inLevel[size_t(start)] = takeCensus(*appObject, *devicePlatform.device);
    core.changeState("menu", nullptr);
    inMenu[size_t(start)] = takeCensus(*appObject, *devicePlatform.device);
  }

  std::ostringstream table;
  table << GetParam().name << ": held in the level and back in the menu, after start 1, 2 and " << STARTS << "\n";
  for (size_t row = 0; row < inLevel[0].size(); ++row) {
    table << "  " << inLevel[0][row].first << ": level " << inLevel[0][row].second << " " << inLevel[1][row].second
          << " " << inLevel[STARTS - 1][row].second << ", menu " << inMenu[0][row].second << " "
          << inMenu[1][row].second << " " << inMenu[STARTS - 1][row].second << "\n";
  }
  std::cout << table.str();
  for (int start = 2; start < STARTS; ++start) {
    EXPECT_EQ(inLevel[1], inLevel[size_t(start)]) << "in the level after start " << start + 1 << "\n" << table.str();
    EXPECT_EQ(inMenu[1], inMenu[size_t(start)]) << "in the menu after start " << start + 1 << "\n" << table.str();
  }
}

// A suite for each level: each runs as a test of its own, with a time limit of its own, beside the
// others (a level's five starts take a minute of the sanitizers' build on the software driver).
std::string caseName(const ::testing::TestParamInfo<restart_case_s>& _info) { return _info.param.name; }
INSTANTIATE_TEST_SUITE_P(Demo, level_restarts_test, ::testing::Values(restartCases[0]), caseName);
INSTANTIATE_TEST_SUITE_P(Dogfight, level_restarts_test, ::testing::Values(restartCases[1]), caseName);
INSTANTIATE_TEST_SUITE_P(World, level_restarts_test, ::testing::Values(restartCases[2]), caseName);
INSTANTIATE_TEST_SUITE_P(Arena, level_restarts_test, ::testing::Values(restartCases[3]), caseName);
INSTANTIATE_TEST_SUITE_P(CampaignMission1, level_restarts_test, ::testing::Values(restartCases[4]), caseName);
INSTANTIATE_TEST_SUITE_P(CampaignMission2, level_restarts_test, ::testing::Values(restartCases[5]), caseName);

}  // namespace level_restarts
}  // namespace
