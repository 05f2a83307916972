// The end of a timed match in the running arena on 127.0.0.1: the host's match of one minute ends
// when its clock has run a minute, every player hears the end at once, and the host's level shows
// its final board 8 s more before it leaves for the menus and closes the session; only then do the
// players hear that the host has gone.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/net/game_net_manager.h"
#include "game/mission/level_clock.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/objects/net/game_messages.h"
#include "main/hooks/game_hooks.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/hosting_network.h"

namespace {
namespace match_end_cases {

using namespace game_message;

// The game's longest frame: the level's clock moves by this a tick.
constexpr double FRAME = 0.2;
// The transport's own notification of a session that ended.
constexpr int DISCONNECTED = 6;

class match_end_test : public demo_level_fixture_c {};

TEST_F(match_end_test, TheHostShowsTheFinalBoardEightSecondsBeforeItClosesTheSession)
{
  useShippedMission();
  useTestNetworkSettings(5000);
  hosted_arena_s arena(devicePlatform, multiplayer_session_c::TIME_LIMIT, 1);
  application_c& core = arena.app.core;
  GameNetManager& hostNet = arena.hostNet;
  hosting_network_c& hosting = *arena.hosting;
  state_game_c& level = arena.level;
  ASSERT_EQ(&level, core.getCurrentState());
  ASSERT_NE(nullptr, hosting.session);
  multiplayer_session_c& session = *hosting.session;

  test_peer_c red;
  double now = 10.0;
  for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level.tick(now += 0.01);
  // The match's clock starts with the level's on its second tick.
  const double start = level.getGameTime() - (level_clock_c::FIRST_TICKS - 2) * level_clock_c::FIRST_TICK_STEP;
  // One frame of the host and of Red; false once the host's level is left.
  auto frame = [&] {
    level.tick(now += FRAME);
    red.net.update(float(FRAME));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return core.getCurrentState() == &level;
  };
  auto until = [&](const std::function<bool()>& _done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      if (_done()) return true;
      if (!frame()) return _done();
    }
    return false;
  };
  red.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
  ASSERT_TRUE(until([&] { return red.count(7) > 0; }));
  red.net.join("Red");
  ASSERT_TRUE(until([&] { return red.net.getOwnId() != 0; }));

  // A minute of the match's clock: the host's level ends the match in the frame that passes it.
  ASSERT_TRUE(until([&] { return level.isMissionOver(); }));
  const double over = level.getGameTime();
  EXPECT_GE(over - start, 60.0);
  EXPECT_LE(over - start, 60.0 + FRAME);
  EXPECT_TRUE(session.isGameOver());
  EXPECT_NE(std::string::npos, session.getText(0).find("0:00")) << session.getText(0);

  // 8 s of the final board from the end's sub-step: the level runs and the session stays open, Red
  // still in it; the end reaches Red meanwhile.
  while (level.getGameTime() + FRAME <= over - FRAME + 8.0) {
    ASSERT_TRUE(frame()) << "the level ended " << level.getGameTime() - over << " s after the match";
    ASSERT_EQ(0u, red.count(DISCONNECTED)) << "the session closed " << level.getGameTime() - over
                                           << " s after the match";
    ASSERT_NE(nullptr, hostNet.findPlayer(red.net.getOwnId()));
  }
  EXPECT_EQ(1u, red.count(MATCH_OVER));
  // Then the level leaves for the menus and the host's session closes: Red hears it.
  ASSERT_TRUE(until([&] { return core.getCurrentState() != &level; }));
  EXPECT_GT(level.getGameTime(), over - FRAME + 8.0);
  EXPECT_LE(level.getGameTime(), over + 8.0 + FRAME);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (red.count(DISCONNECTED) == 0 && std::chrono::steady_clock::now() < deadline) {
    red.net.update(0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(1u, red.count(DISCONNECTED));
  EXPECT_TRUE(red.hasLog("Server has closed your connection!"));
}

}  // namespace match_end_cases
}  // namespace
