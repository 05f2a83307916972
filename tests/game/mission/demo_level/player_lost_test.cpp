// The shipped levels in-process: the level state with the game's own bridges runs the demo's, the
// dogfight's and the world's mission script. When the player's fighter goes down each mission ends
// alike: the script prints its line, the mission is over and lost, view 0 leaves the fighter for a
// camera standing above and behind the wreck, the failure message heads the display's queue in the
// message panel and style, and a few seconds of game time later the level gives way to the menu.

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <string>

#include "foundation/text/string.h"
#include "game/mission/level_clock.h"
#include "main/hooks/game_hooks.h"
#include "tests/game/mission/fakes.h"
#include "ui/hud/hud.h"

namespace {
namespace player_lost_cases {

constexpr double SUB_STEP = 0.04;
// The mission's end leaves the level within this much game time of the failure.
constexpr double END_TIME = 20.0;
// Where the wreck camera stands from the wreck (levels/mission_end.lua), and how far the wreck may
// move in the step after the hit.
const vec3_c WRECK_CAMERA_OFFSET(35.0f, 30.0f, -70.0f);
constexpr float WRECK_MOVE = 20.0f;
// The levels' display scripts (hud/demo_hud.lua, hud/dogfight_hud.lua): the message panel and style.
constexpr int PANEL_MESSAGES = 0, STYLE_MESSAGE = 1;

struct lost_case_s {
  const char* script;
  // What the script prints when the fighter of this uid goes down.
  std::string (*line)(uint32_t _uid);
};

const lost_case_s lostCases[] = {
    {"levels/demo/demo.lua", [](uint32_t _uid) { return "demo: player " + std::to_string(_uid) + " lost\n"; }},
    {"levels/dogfight/dogfight.lua",
     [](uint32_t _uid) { return "dogfight: player " + std::to_string(_uid) + " destroyed by 0\n"; }},
    {"levels/world/world.lua", [](uint32_t _uid) { return "world: player " + std::to_string(_uid) + " lost\n"; }},
};

class player_lost_test : public demo_level_fixture_c, public ::testing::WithParamInterface<lost_case_s> {};

TEST_P(player_lost_test, TheFightersLossEndsTheMissionWithTheWreckCameraAndTheFailureMessage)
{
  // The shipped demo script and strings (the failure message's text).
  useShippedMission();
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  const std::unique_ptr<app_state_c> state = createGameLevelState();
  auto& level = static_cast<state_game_c&>(*state);
  core.changeState("level", const_cast<char*>(GetParam().script));
  ASSERT_EQ(core.getCurrentState(), &level);
  game_object_c* player = level.getPlayerObject();
  ASSERT_NE(player, nullptr);
  const uint32_t uid = player->getUID();
  double now = 10.0;
  for (int i = 0; i < level_clock_c::FIRST_TICKS + 10; ++i) level.tick(now += SUB_STEP);
  ASSERT_EQ(level.getViewObject(0), player);
  EXPECT_FALSE(level.isMissionOver());

  const vec3_c at = player->getPosition();
  ::testing::internal::CaptureStdout();
  player->hit(1.0e6f, nullptr, &at);
  level.tick(now += SUB_STEP);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find(GetParam().line(uid)), std::string::npos) << printed;
  EXPECT_TRUE(level.isMissionOver());
  EXPECT_FALSE(level.isMissionWon());

  // View 0 no longer follows the fighter: its camera stands above and behind the wreck.
  EXPECT_EQ(level.getViewObject(0), nullptr);
  vec3_c eye;
  ASSERT_TRUE(level.getViewCameraPosition(eye));
  const vec3_c expected = at + WRECK_CAMERA_OFFSET;
  EXPECT_NEAR(eye.x, expected.x, WRECK_MOVE);
  EXPECT_NEAR(eye.y, expected.y, WRECK_MOVE);
  EXPECT_NEAR(eye.z, expected.z, WRECK_MOVE);

  // The failure message heads the display's queue, in the message panel and style.
  auto* hud = dynamic_cast<hud_c*>(level.getHud());
  ASSERT_NE(hud, nullptr);
  ASSERT_FALSE(hud->getMessages().empty());
  const hud_message_c& message = hud->getMessages().front();
  EXPECT_EQ(std::string(string_c(message.text)), "Your fighter is down. Mission failed.");
  EXPECT_EQ(message.panel, PANEL_MESSAGES);
  EXPECT_EQ(message.style, STYLE_MESSAGE);

  // The failed mission leaves the level for the menu a few seconds later.
  const double failed = level.getGameTime();
  while (core.getCurrentState() == &level && level.getGameTime() - failed < END_TIME) level.tick(now += SUB_STEP);
  EXPECT_EQ(core.getCurrentState(), &app.menu) << "after " << level.getGameTime() - failed << " s";
  if (core.getCurrentState() == &level) core.changeState("menu", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, player_lost_test, ::testing::ValuesIn(lostCases),
                         [](const ::testing::TestParamInfo<lost_case_s>& _info) {
                           const std::string script = _info.param.script;
                           const size_t slash = script.rfind('/');
                           const size_t dot = script.rfind('.');
                           return script.substr(slash + 1, dot - slash - 1);
                         });

}  // namespace player_lost_cases
}  // namespace
