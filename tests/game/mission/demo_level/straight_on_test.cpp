// Every mission start of the shipped data flown straight on, in-process: the level state with the
// game's own bridges runs the shipped level script, seeded, with the shipped bindings read from
// the fake keyboard. Each start is flown five minutes of game time hands off and five with the
// throttle key held. Whatever edge of the player's area the fighter reaches, the turn back keeps it
// in the air: the fighter is never lost without a shooter (into the ground or anything else),
// though an enemy may shoot it down. The mission may end on its own and leave the level. The demo
// is flown once more with the fighter turned toward the valley's side, so that it reaches the
// eastern and western edges too, over the hills beside the valley's floor.
//
// The frames are the game's longest, 0.2 s (its cap on a frame), each cut into six physics
// sub-steps of 1/30 s as the game cuts it: ten minutes of game time then take 3000 frames.
// Every start is flown again at a player's uneven frame rate, each frame 1/15 s to 1/5 s long,
// drawn anew for every frame, and on several seeds: the sub-steps then differ in length from
// frame to frame, as they do on a slow machine.

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <cmath>
#include <deque>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "app/net/game_net_manager.h"
#include "game/mission/level_bridges.h"
#include "game/mission/level_clock.h"
#include "game/mission/multiplayer/multiplayer_session.h"
#include "game/mission/profile/players.h"
#include "main/hooks/game_hooks.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/mission/multiplayer/hosting_network.h"
#include "tests/platform/system/environment_guard.h"

namespace {
namespace straight_on_cases {

constexpr double FRAME = 0.2;
// A player's frames at 5 to 15 a second.
constexpr double SHORTEST_FRAME = 1.0 / 15.0, LONGEST_FRAME = 1.0 / 5.0;
constexpr double FLIGHT_TIME = 300.0;
constexpr unsigned SEED = 7;
// The fighter's path over the last seconds before a loss, in the failure's message.
constexpr double TRACE_TIME = 12.0;

struct start_s {
  const char* script;
  bool throttle;
  // Flown as a campaign's mission, by a pilot profile of the campaign "campaign1".
  bool campaign = false;
  // Not 0: once the level runs, the fighter is put at SIDE_START with this heading in radians
  // (pi/2: east), flying level toward a side of the player's area.
  float heading = 0.0f;
  // The game's random seed; with uneven frames also the seed of the frames' lengths.
  unsigned seed = SEED;
  bool uneven = false;
};

// The next frame's length: FRAME, or with uneven frames one drawn from [SHORTEST_FRAME,
// LONGEST_FRAME] by the test's own generator (the game's is left to the game).
class frame_steps_c {
public:
  frame_steps_c(bool _uneven, unsigned _seed) : uneven_(_uneven), draws_(_seed) {}
  double next()
  {
    if (!uneven_) return FRAME;
    const double u = double(draws_()) / 4294967296.0;
    return SHORTEST_FRAME + (LONGEST_FRAME - SHORTEST_FRAME) * u;
  }

private:
  bool uneven_;
  std::mt19937 draws_;
};

// Over the middle of the demo's valley, as low as its floor lets the fighter fly unsteered.
const vec3_c SIDE_START(0.0f, 300.0f, 3000.0f);
constexpr float EAST = 1.5707963f;

const start_s demo[] = {{"levels/demo/demo.lua", false}, {"levels/demo/demo.lua", true}};
const start_s campaign1[] = {{"levels/campaign/mission1.lua", false, true}, {"levels/campaign/mission1.lua", true, true}};
const start_s campaign2[] = {{"levels/campaign/mission2.lua", false, true}, {"levels/campaign/mission2.lua", true, true}};
const start_s dogfight[] = {{"levels/dogfight/dogfight.lua", false}, {"levels/dogfight/dogfight.lua", true}};
const start_s world[] = {{"levels/world/world.lua", false}, {"levels/world/world.lua", true}};
// The demo's fighter turned toward the valley's side: it reaches the eastern and western edges of
// the player's area, over the hills either side of the valley's floor.
const start_s demoSideways[] = {{"levels/demo/demo.lua", false, false, EAST}, {"levels/demo/demo.lua", true, false, EAST}};

// Wraps the death callback of the unit named NAME: "player_shooter" becomes its shooter's uid (0
// for none) when it goes down; the level's own callback still runs.
std::string shooterRecorder(const std::string& _name)
{
  return "player_shooter = -1\n"
         "local name = 'onObjectDeath_" + _name + "'\n"
         "local before = _G[name]\n"
         "_G[name] = function(u, s) player_shooter = s or 0 if before then before(u, s) end end\n";
}

class straight_on_test : public demo_level_fixture_c, public ::testing::WithParamInterface<start_s> {};

TEST_P(straight_on_test, TheFighterFlyingStraightOnIsNeverLostToTheGround)
{
  useShippedMission();
  devicePlatform.devices = true;
  environment_guard_c folders;
  shipped_app_s app(devicePlatform);
  // The pilot profile a campaign's mission records its outcome in, its files in the scratch folder,
  // made once the shipped configuration has named the default plane.
  std::optional<players_c> players;
  if (GetParam().campaign) {
    players.emplace();
    players->createProfile(u"Ace", "campaign1", 1);
  }
  application_c& core = app.core;
  app_c* application = app_c::getInstance();
  ASSERT_NE(application, nullptr);
  drawNoScenery();
  ASSERT_NE(application->getControllers(), nullptr);
  const int thrust = application->getActions().getBindingIndex(action_thrust_up);
  const auto& bindings = application->getControllers()->getBindings();
  ASSERT_GE(thrust, 0);
  ASSERT_LT(size_t(thrust), bindings.size());
  ASSERT_EQ(bindings[size_t(thrust)].deviceGuid, devicePlatform.keyboard->info.instanceGuid);
  const uint32_t throttleKey = bindings[size_t(thrust)].objectKey;

  startRandomAt(GetParam().seed);
  const std::unique_ptr<app_state_c> state = createGameLevelState();
  auto& level = static_cast<state_game_c&>(*state);
  level.setCampaignMission(GetParam().campaign);
  core.changeState("level", const_cast<char*>(GetParam().script));
  ASSERT_EQ(core.getCurrentState(), &level);
  ASSERT_NE(level.getScene(), nullptr);
  drawNoScenery(level);
  game_object_c* player = level.getPlayerObject();
  ASSERT_NE(player, nullptr);
  script_c* script = level.getScript();
  ASSERT_NE(script, nullptr);
  const std::string recorder = shooterRecorder(player->getNameA());
  script->load("recorder.lua", nullptr, recorder.c_str());
  ASSERT_EQ(0, script->call(nullptr, 0));
  if (GetParam().throttle) devicePlatform.keyboard->press(throttleKey, true);

  double now = 10.0;
  for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level.tick(now += 0.01);
  if (GetParam().heading != 0.0f) {
    mat4x3_c placement;
    placement.setRotation(hpb_c(GetParam().heading, 0.0f, 0.0f));
    placement.getTranslation() = SIDE_START;
    player->setTransformation(placement);
    player->setLinearVelocity(placement.getRotationPart().getRow(2) * player->getLinearSpeed());
    player->setAngularVelocity(vec3_c(0, 0, 0));
    player->applyTransformation();
  }
  const double start = level.getGameTime();
  std::deque<std::string> trace;
  double nextTrace = start;
  float lowest = 1e30f;
  int shooter = -1;
  // The mission's end leaves the level with its units: the fighter is looked at while it runs.
  bool alive = true;
  double flown = 0.0;
  // Twice the frames the flight takes: a game whose clock stood still fails instead of running on.
  const int maxFrames = int(2.0 * FLIGHT_TIME / (GetParam().uneven ? SHORTEST_FRAME : FRAME));
  int frames = 0;
  frame_steps_c steps(GetParam().uneven, GetParam().seed);
  while (core.getCurrentState() == &level && flown < FLIGHT_TIME && frames++ < maxFrames) {
    level.tick(now += steps.next());
    if (core.getCurrentState() != &level) break;
    flown = level.getGameTime() - start;
    shooter = script->getInt("player_shooter", -2);
    alive = player->isAlive();
    if (!alive) break;
    const vec3_c p = player->getPosition();
    lowest = std::min(lowest, p.y - level.getTerrainHeightAt(p.x, p.z));
    if (level.getGameTime() >= nextTrace) {
      nextTrace += 0.5;
      const hpb_c a(player->getOrientation());
      std::ostringstream line;
      line << "t " << level.getGameTime() - start << " at (" << p.x << ", " << p.y << ", " << p.z << ") ground "
           << level.getTerrainHeightAt(p.x, p.z) << " hpb (" << a.h * 57.3f << ", " << a.p * 57.3f << ", "
           << a.b * 57.3f << ") speed " << player->getLinearSpeed();
      trace.push_back(line.str());
      if (trace.size() > size_t(TRACE_TIME / 0.5)) trace.pop_front();
    }
  }
  devicePlatform.keyboard->press(throttleKey, false);
  std::string path;
  for (const std::string& line : trace) path += line + "\n";
  EXPECT_TRUE(flown >= FLIGHT_TIME || !alive || core.getCurrentState() != &level)
      << "the game time stood at " << flown << " s after " << maxFrames << " frames";
  // Lost only to an enemy's fire, if at all.
  EXPECT_TRUE(alive || shooter > 0) << "lost after " << flown << " s, shooter " << shooter << "\n" << path;
  std::cout << GetParam().script << (GetParam().heading != 0.0f ? " toward the side" : "")
            << (GetParam().throttle ? " with the throttle held" : " hands off")
            << (GetParam().uneven ? " at uneven frames, seed " + std::to_string(GetParam().seed) : std::string())
            << ": flown "
            << flown << " s, at the lowest " << lowest << " over the ground\n";
  if (core.getCurrentState() == &level) core.changeState("menu", nullptr);
}

// The arena hosted as a network game, its host alone: the host's fighter starts on the ground of the
// spawn circle. Left alone (the throttle at its middle) it stays on the ground; with the throttle
// key held it takes off and flies on with the stick centred, steered up over the ground by the
// player's area, whose floor is at 200. Either way five minutes of game time pass without a death.
class arena_straight_on_test : public demo_level_fixture_c, public ::testing::WithParamInterface<bool> {};

TEST_P(arena_straight_on_test, TheHostsFighterInTheArenaIsNeverLost)
{
  useShippedMission();
  useTestNetworkSettings(5000);
  devicePlatform.devices = true;
  environment_guard_c folders;
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  app_c* application = app_c::getInstance();
  ASSERT_NE(application, nullptr);
  drawNoScenery();
  ASSERT_NE(application->getControllers(), nullptr);
  const int thrust = application->getActions().getBindingIndex(action_thrust_up);
  const auto& bindings = application->getControllers()->getBindings();
  ASSERT_GE(thrust, 0);
  ASSERT_LT(size_t(thrust), bindings.size());
  const uint32_t throttleKey = bindings[size_t(thrust)].objectKey;

  GameNetManager hostNet;
  hostNet.open(1);
  level_bridges_s bridges = createGameLevelBridges();
  session_settings_s settings;
  settings.sessionName = settings.gameName = "arena";
  settings.maxPlayers = 4;
  settings.limitType = multiplayer_session_c::TIME_LIMIT;
  settings.limit = 20;
  auto network = std::make_unique<hosting_network_c>(hostNet, settings);
  hosting_network_c& hosting = *network;
  bridges.network = std::move(network);
  startRandomAt(SEED);
  state_game_c level(std::move(bridges));
  core.changeState("level", const_cast<char*>("levels/arena/arena.lua"));
  ASSERT_EQ(core.getCurrentState(), &level);
  ASSERT_NE(level.getScene(), nullptr);
  drawNoScenery(level);
  ASSERT_NE(nullptr, hosting.session);
  // The player's area keeps 100 from the ground's edges, and its floor, where the steering up
  // begins 100 higher, at 200 over the flat ground at 0.
  EXPECT_EQ(vec3_c(-1900, 200, -1900), level.getPlayerGameAreaMin());
  EXPECT_EQ(vec3_c(1900, 2500, 1900), level.getPlayerGameAreaMax());
  game_object_c* player = level.getPlayerObject();
  ASSERT_NE(player, nullptr);
  const uint32_t fighter = player->getUID();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  if (GetParam()) devicePlatform.keyboard->press(throttleKey, true);

  double now = 10.0;
  for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level.tick(now += 0.01);
  const double start = level.getGameTime();
  std::deque<std::string> trace;
  double nextTrace = start;
  float highest = -1e30f;
  double flown = 0.0;
  bool alive = true;
  const int maxFrames = int(2.0 * FLIGHT_TIME / FRAME);
  int frames = 0;
  while (core.getCurrentState() == &level && flown < FLIGHT_TIME && frames++ < maxFrames) {
    level.tick(now += FRAME);
    if (core.getCurrentState() != &level) break;
    flown = level.getGameTime() - start;
    player = level.getObjects()->getObject(fighter);
    alive = player && player->isAlive();
    if (!alive) break;
    const vec3_c p = player->getPosition();
    highest = std::max(highest, p.y - level.getTerrainHeightAt(p.x, p.z));
    if (level.getGameTime() >= nextTrace) {
      nextTrace += 0.5;
      const hpb_c a(player->getOrientation());
      std::ostringstream line;
      line << "t " << flown << " at (" << p.x << ", " << p.y << ", " << p.z << ") hpb (" << a.h * 57.3f << ", "
           << a.p * 57.3f << ", " << a.b * 57.3f << ") speed " << player->getLinearSpeed();
      trace.push_back(line.str());
      if (trace.size() > size_t(TRACE_TIME / 0.5)) trace.pop_front();
    }
  }
  devicePlatform.keyboard->press(throttleKey, false);
  std::string path;
  for (const std::string& line : trace) path += line + "\n";
  EXPECT_TRUE(core.getCurrentState() == &level && flown >= FLIGHT_TIME)
      << "the level ran " << flown << " s of game time in " << maxFrames << " frames";
  EXPECT_TRUE(alive) << "lost after " << flown << " s\n" << path;
  const player_record_c* record = hosting.session->findRecord(hostId);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(0, record->deaths);
  // Held, the throttle took the fighter up; left alone, it stayed on the ground.
  if (GetParam())
    EXPECT_GT(highest, 100.0f) << path;
  else
    EXPECT_LT(highest, 10.0f) << path;
  std::cout << "arena " << (GetParam() ? "with the throttle held" : "hands off") << ": flown " << flown
            << " s, at the highest " << highest << " over the ground\n";
  if (core.getCurrentState() == &level) core.changeState("menu", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Arena, arena_straight_on_test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& _info) {
                           return _info.param ? "ThrottleHeld" : "HandsOff";
                         });

std::string startName(const ::testing::TestParamInfo<start_s>& _info)
{
  if (_info.param.uneven) return "Seed" + std::to_string(_info.param.seed);
  return _info.param.throttle ? "ThrottleHeld" : "HandsOff";
}

// Each start at uneven frames on three seeds, hands off or with the throttle held.
const unsigned SEEDS[] = {7, 11, 23};
std::vector<start_s> uneven(const start_s& _start)
{
  std::vector<start_s> starts;
  for (unsigned seed : SEEDS) {
    start_s start = _start;
    start.seed = seed;
    start.uneven = true;
    starts.push_back(start);
  }
  return starts;
}

// One suite a mission, each run on its own.
INSTANTIATE_TEST_SUITE_P(Demo, straight_on_test, ::testing::ValuesIn(demo), startName);
INSTANTIATE_TEST_SUITE_P(CampaignMission1, straight_on_test, ::testing::ValuesIn(campaign1), startName);
INSTANTIATE_TEST_SUITE_P(CampaignMission2, straight_on_test, ::testing::ValuesIn(campaign2), startName);
INSTANTIATE_TEST_SUITE_P(Dogfight, straight_on_test, ::testing::ValuesIn(dogfight), startName);
INSTANTIATE_TEST_SUITE_P(World, straight_on_test, ::testing::ValuesIn(world), startName);
INSTANTIATE_TEST_SUITE_P(DemoTowardTheSide, straight_on_test, ::testing::ValuesIn(demoSideways), startName);
// At uneven frames: one suite a start.
INSTANTIATE_TEST_SUITE_P(DemoHandsOffUneven, straight_on_test, ::testing::ValuesIn(uneven(demo[0])), startName);
INSTANTIATE_TEST_SUITE_P(DemoThrottleHeldUneven, straight_on_test, ::testing::ValuesIn(uneven(demo[1])), startName);
INSTANTIATE_TEST_SUITE_P(CampaignMission1HandsOffUneven, straight_on_test, ::testing::ValuesIn(uneven(campaign1[0])),
                         startName);
INSTANTIATE_TEST_SUITE_P(CampaignMission1ThrottleHeldUneven, straight_on_test,
                         ::testing::ValuesIn(uneven(campaign1[1])), startName);
INSTANTIATE_TEST_SUITE_P(CampaignMission2HandsOffUneven, straight_on_test, ::testing::ValuesIn(uneven(campaign2[0])),
                         startName);
INSTANTIATE_TEST_SUITE_P(CampaignMission2ThrottleHeldUneven, straight_on_test,
                         ::testing::ValuesIn(uneven(campaign2[1])), startName);
INSTANTIATE_TEST_SUITE_P(DogfightHandsOffUneven, straight_on_test, ::testing::ValuesIn(uneven(dogfight[0])), startName);
INSTANTIATE_TEST_SUITE_P(DogfightThrottleHeldUneven, straight_on_test, ::testing::ValuesIn(uneven(dogfight[1])),
                         startName);
INSTANTIATE_TEST_SUITE_P(WorldHandsOffUneven, straight_on_test, ::testing::ValuesIn(uneven(world[0])), startName);
INSTANTIATE_TEST_SUITE_P(WorldThrottleHeldUneven, straight_on_test, ::testing::ValuesIn(uneven(world[1])), startName);
INSTANTIATE_TEST_SUITE_P(DemoTowardTheSideHandsOffUneven, straight_on_test, ::testing::ValuesIn(uneven(demoSideways[0])),
                         startName);
INSTANTIATE_TEST_SUITE_P(DemoTowardTheSideThrottleHeldUneven, straight_on_test,
                         ::testing::ValuesIn(uneven(demoSideways[1])), startName);

}  // namespace straight_on_cases
}  // namespace
