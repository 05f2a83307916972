// The speed dial of the demo fighter's heads-up display on the shipped data, in-process: the
// dogfight's level start (level flight toward enemies still far ahead) flown hands off the throttle
// and then with the throttle key held, in fixed 0.04 s steps.
// The dial reads 0 to 900 km/h clockwise over three quarters of a turn (hud/demo_fighter_hud.lua
// with the dial of tools/demodata), the unit the readout counts in (the speed times player_vel,
// 3.6): its needle points at the readout's km/h, 475 at the cruise of 132 hands off and 720 at the
// 200 of the throttle held, and it moves between the two. Each gauge the display turns is the
// needle of its name, and every needle turns clockwise as the player sees it, as its dial's figures
// run.

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <cmath>
#include <sstream>
#include <string>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "foundation/text/string.h"
#include "game/mission/level_clock.h"
#include "main/hooks/game_hooks.h"
#include "tests/game/mission/fakes.h"
#include "tools/demodata/interface_look.h"
#include "ui/hud/hud.h"

namespace {
namespace speed_dial_cases {

constexpr double SUB_STEP = 0.04;
// Long enough for the speed to settle after a change of throttle.
constexpr double SETTLE_TIME = 5.0;
constexpr float KMH_PER_SPEED = 3.6f;
constexpr float PI = 3.14159265f;

class speed_dial_test : public demo_level_fixture_c {};

// Where a needle points as the player sees it, in radians clockwise from up: the direction of its
// tip (the node's up) in the heads-up model, whose camera shows +x on the right and +y up (a dial's
// figure for the angle a stands at x + r sin a, y + r cos a from its centre).
float clockwiseFromUp(const entity_c& _needle)
{
  mat3x3_c rotation;
  rotation.setRotation(_needle.getRotation());
  const vec3_c tip = rotation.getRow(1);
  return std::atan2(tip.x, tip.y);
}

// What the dial shows: where its needle points, read on the dial's scale.
float dialKmh(const hud_c& _hud)
{
  return (clockwiseFromUp(*_hud.getSpeedNode()) + interface_look::SPEED_DIAL_SWEEP) /
         (2.0f * interface_look::SPEED_DIAL_SWEEP) * interface_look::SPEED_DIAL_KMH;
}

// The readout's km/h: the first number of its second line.
int readoutKmh(const hud_c& _hud)
{
  std::istringstream in(std::string(string_c(_hud.getFlightText())));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  return std::stoi(line);
}

TEST_F(speed_dial_test, TheNeedlePointsAtTheReadoutsKmhHandsOffAndWithTheThrottleHeld)
{
  useShippedMission();
  devicePlatform.devices = true;
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  app_c* application = app_c::getInstance();
  ASSERT_NE(application, nullptr);
  ASSERT_NE(application->getControllers(), nullptr);
  const int thrust = application->getActions().getBindingIndex(action_thrust_up);
  ASSERT_GE(thrust, 0);
  const uint32_t throttleKey = application->getControllers()->getBindings()[size_t(thrust)].objectKey;

  startRandomAt(1);
  const std::unique_ptr<app_state_c> state = createGameLevelState();
  auto& level = static_cast<state_game_c&>(*state);
  core.changeState("level", const_cast<char*>("levels/dogfight/dogfight.lua"));
  ASSERT_EQ(core.getCurrentState(), &level);
  game_object_c* player = level.getPlayerObject();
  ASSERT_NE(player, nullptr);
  auto* hud = dynamic_cast<hud_c*>(level.getHud());
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(hud->getSpeedNode(), nullptr);
  // 250 of the game's speed is the dial's full 900 km/h.
  EXPECT_FLOAT_EQ(250.0f, hud->getSpeedMax());
  // The display finds a gauge by the start of a node's name: each gauge is the needle of its name,
  // not a dial's face or marks whose name begins the same.
  const struct {
    entity_c* node;
    const char* name;
  } gauges[] = {{hud->getSpeedNode(), "speed"},
                {hud->getAltitudeCoarseNode(), "altitude_coarse"},
                {hud->getAltitudeFineNode(), "altitude_fine"},
                {hud->getAmmoTensNode(), "ammo_tens"},
                {hud->getAmmoUnitsNode(), "ammo_units"}};
  for (const auto& gauge : gauges) {
    ASSERT_NE(gauge.node, nullptr) << gauge.name;
    EXPECT_EQ(std::string(gauge.node->getName()), gauge.name);
    EXPECT_EQ(1, gauge.node->countControllers()) << gauge.name;
  }

  double now = 10.0;
  for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level.tick(now += 0.01);
  const auto flyFor = [&](double _seconds) {
    const double until = level.getGameTime() + _seconds;
    // Twice the steps the time takes: a game whose clock stood still fails instead of running on.
    int steps = int(2.0 * _seconds / SUB_STEP);
    while (steps-- > 0 && core.getCurrentState() == &level && level.getGameTime() < until) level.tick(now += SUB_STEP);
    return core.getCurrentState() == &level && player->isAlive() && level.getGameTime() >= until;
  };
  struct reading_s {
    float speed, dial;
    int readout;
  };
  const auto read = [&] { return reading_s{player->getLinearSpeed(), dialKmh(*hud), readoutKmh(*hud)}; };

  ASSERT_TRUE(flyFor(SETTLE_TIME));
  const reading_s handsOff = read();
  devicePlatform.keyboard->press(throttleKey, true);
  ASSERT_TRUE(flyFor(SETTLE_TIME));
  const reading_s held = read();
  devicePlatform.keyboard->press(throttleKey, false);

  // Hands off: some 132 of speed, 475 km/h on the readout and on the dial (the needle 7.5 degrees
  // right of up); with the throttle held: some 200, 720 km/h (81 degrees right of up).
  const struct {
    const char* name;
    reading_s reading;
    float speed, kmh;
  } cases[] = {{"hands off", handsOff, 132.0f, 475.0f}, {"throttle held", held, 200.0f, 720.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.speed, c.reading.speed, 3.0f);
    EXPECT_NEAR(c.kmh, c.reading.dial, 3.0f * KMH_PER_SPEED);
    // The needle shows the fighter's speed in km/h, as the readout does (which truncates them).
    EXPECT_NEAR(c.reading.speed * KMH_PER_SPEED, c.reading.dial, 1.0f);
    EXPECT_NEAR(float(c.reading.readout), c.reading.dial, 2.0f);
  }
  // The needle turned by the 245 km/h between the two.
  EXPECT_GT(held.dial - handsOff.dial, 200.0f);
  // The altimeter's and the ammunition counter's needles turn clockwise as well, once round their
  // clock faces over times 0..1.
  for (const auto& gauge : gauges) {
    const float turn = 2.0f * PI * gauge.node->getTime();
    const float off = std::remainder(clockwiseFromUp(*gauge.node) - turn, 2.0f * PI);
    if (gauge.node != hud->getSpeedNode()) EXPECT_NEAR(0.0f, off, 1e-3f) << gauge.name << " at " << gauge.node->getTime();
  }
  core.changeState("menu", nullptr);
}

}  // namespace speed_dial_cases
}  // namespace
