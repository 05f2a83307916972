// The arena hosted as a network game, its host alone: a fighter of the shipped plane is put on each
// of the first eight points of the spawn circle (300 round the centre, a point every 45 degrees),
// standing on the flat ground at 1. Left alone, every one of them stands: none falls through the
// ground, takes damage or dies, though the ground's triangles meet right under some points (the
// points at 45 degrees lie on the diagonals of the ground's collision mesh).
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/net/game_net_manager.h"
#include "foundation/script/script.h"
#include "game/mission/level_clock.h"
#include "game/mission/multiplayer/multiplayer_session.h"
#include "game/objects/core/object_manager.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/hosting_network.h"

namespace {
namespace arena_spawn_cases {

constexpr double FRAME = 0.05;
constexpr double STAND_TIME = 4.0;
constexpr float GROUND = 1.0f;
constexpr size_t POINTS = 8;

class arena_spawn_test : public demo_level_fixture_c {};

TEST_F(arena_spawn_test, AFighterStandsOnEachOfTheFirstEightSpawnPoints)
{
  useShippedMission();
  useTestNetworkSettings(5000);
  hosted_arena_s arena(devicePlatform, multiplayer_session_c::TIME_LIMIT, 20);
  state_game_c& level = arena.level;
  ASSERT_EQ(&level, arena.app.core.getCurrentState());
  drawNoScenery(level);
  ASSERT_NE(nullptr, arena.hosting->session);
  multiplayer_session_c& session = *arena.hosting->session;
  const vec3_c centre = session.getSpawnCentre();
  EXPECT_EQ(vec3_c(0, 400, 0), centre);

  // The host's first fighter stands on point 0; the next ones are made as the level makes a
  // respawned player's, each on the next point.
  std::vector<uint32_t> fighters;
  ASSERT_NE(nullptr, level.getPlayerObject());
  fighters.push_back(level.getPlayerObject()->getUID());
  for (size_t point = 1; point < POINTS; ++point) {
    script_c plane;
    plane.setBool(state_game_c::PLAYER_GLOBAL, true);
    plane.setBool(state_game_c::MULTIPLAYER_GLOBAL, true);
    plane.load((level.getSelectedPlane() + state_game_c::PLANE_SCRIPT_EXTENSION).c_str());
    plane.call(nullptr, 0);
    game_object_c* made = session.spawnPlayer(plane);
    ASSERT_NE(nullptr, made) << point;
    fighters.push_back(made->getUID());
  }
  EXPECT_EQ(int(POINTS) - 1, session.getSpawnCounter());

  // Point k lies at the angle of the circle's order: 0, 180, 90, 270, 45, 225, 135, 315 degrees.
  const float angles[POINTS] = {0, 180, 90, 270, 45, 225, 135, 315};
  std::vector<float> energy;
  for (size_t point = 0; point < POINTS; ++point) {
    SCOPED_TRACE(point);
    const game_object_c* fighter = level.getObjects()->getObject(fighters[point]);
    ASSERT_NE(nullptr, fighter);
    const float a = angles[point] * float(M_PI) / 180.0f;
    EXPECT_NEAR(fighter->getPosition().x, 300.0f * std::sin(a), 0.01f);
    EXPECT_NEAR(fighter->getPosition().z, -300.0f * std::cos(a), 0.01f);
    energy.push_back(fighter->getEnergy());
    EXPECT_GT(energy.back(), 0.0f);
  }

  double now = 10.0;
  for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level.tick(now += 0.01);
  const double start = level.getGameTime();
  std::vector<float> lowest(POINTS, 1e30f);
  std::vector<vec3_c> last(POINTS, vec3_c(0, 0, 0));
  std::vector<std::string> lost(POINTS);
  const int maxFrames = int(4.0 * STAND_TIME / FRAME);
  int frames = 0;
  while (level.getGameTime() - start < STAND_TIME && frames++ < maxFrames) {
    level.tick(now += FRAME);
    ASSERT_EQ(&level, arena.app.core.getCurrentState());
    for (size_t point = 0; point < POINTS; ++point) {
      if (!lost[point].empty()) continue;
      const game_object_c* fighter = level.getObjects()->getObject(fighters[point]);
      std::ostringstream line;
      line << "after " << level.getGameTime() - start << " s ";
      if (!fighter) {
        line << "gone, last at (" << last[point].x << ", " << last[point].y << ", " << last[point].z << ")";
        lost[point] = line.str();
        continue;
      }
      last[point] = fighter->getPosition();
      lowest[point] = std::min(lowest[point], last[point].y);
      if (fighter->isAlive() && fighter->getEnergy() == energy[point]) continue;
      line << "at (" << last[point].x << ", " << last[point].y << ", " << last[point].z << "), energy "
           << fighter->getEnergy();
      lost[point] = line.str();
    }
  }
  EXPECT_GE(level.getGameTime() - start, STAND_TIME) << "in " << maxFrames << " frames";
  for (size_t point = 0; point < POINTS; ++point) {
    SCOPED_TRACE(point);
    EXPECT_TRUE(lost[point].empty()) << lost[point];
    // Standing on the ground, never below it.
    EXPECT_GT(lowest[point], GROUND);
    EXPECT_LT(last[point].y, GROUND + 10.0f);
  }
  const player_record_c* record = session.findRecord(int16_t(arena.hostNet.getOwnId()));
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(0, record->deaths);
  arena.app.core.changeState("menu", nullptr);
}

}  // namespace arena_spawn_cases
}  // namespace
