#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "game/ai/tracker_boat.h"
#include "game/ai/tracker_heli.h"
#include "game/ai/tracker_missile.h"
#include "foundation/math/noise.h"
#include "foundation/math/random.h"
#include "tests/game/ai/tracker_fixture.h"

namespace {

constexpr float HALF_PI = 1.5707964f;

// --- Helicopter.

class HeliTracker : public tracker_fixture_c {
protected:
  tracker_heli_c& make(bool _grounded, const vec3_c& _at = vec3_c(0, 100, 0))
  {
    helis.push_back(std::make_unique<tracker_heli_c>(_grounded, makeBody(_at), nullptr));
    tracker_heli_c& t = *helis.back();
    t.min_speed = 0;
    t.max_speed = t.max_speed_init = 50;
    t.air_acc = 10;
    t.air_dec = 10;
    return t;
  }
  std::vector<std::unique_ptr<tracker_heli_c>> helis;
};

TEST_F(HeliTracker, NewTrackerIsGroundedOrHoveringWithTheReservedValues)
{
  tracker_heli_c& grounded = make(true);
  EXPECT_EQ(grounded.state, TS_GROUNDED);
  EXPECT_FALSE(grounded.capture_hover_point);
  tracker_heli_c& hovering = make(false);
  EXPECT_EQ(hovering.state, TS_IDLE);
  EXPECT_TRUE(hovering.capture_hover_point);
  EXPECT_FLOAT_EQ(hovering.reserved_angle, 0.5235988f);
  EXPECT_FLOAT_EQ(hovering.reserved_value, 15.0f);
  EXPECT_FALSE(hovering.started);
}

TEST_F(HeliTracker, NearDestinationReaimsItAndFarOneRestartsThePathAndTurnDelay)
{
  tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
  t.order(TO_GOTO, vec3_c(0, 100, 500), vec3_c(0, 0, 1), 30, 10);
  ASSERT_EQ(t.state, TS_GOING);
  EXPECT_EQ(t.last_order, TO_GOTO);
  EXPECT_DOUBLE_EQ(t.order_time, 1.0);
  EXPECT_NEAR(t.turn_delay, 230.0 / (500.0 * 500.0), 1e-12);
  ASSERT_EQ(t.getPath().size(), 1u);

  advance(1.0);
  // 40 from the destination: the same path, the destination waypoint moved, no new turn delay.
  t.order(TO_GOTO, vec3_c(40, 100, 500), vec3_c(0, 0, 1), 20, 12);
  ASSERT_EQ(t.getPath().size(), 1u);
  EXPECT_FLOAT_EQ(t.destination()->position.x, 40.0f);
  EXPECT_FLOAT_EQ(t.destination()->speed, 20.0f);
  EXPECT_FLOAT_EQ(t.target_point.x, 40.0f);
  EXPECT_FLOAT_EQ(t.arrival_radius, 12.0f);
  EXPECT_DOUBLE_EQ(t.order_time, 1.0);
  EXPECT_NEAR(t.turn_delay, 230.0 / (500.0 * 500.0), 1e-12);
  // The re-aimed waypoint takes the speed as given, the target speed is clamped to the top speed.
  t.order(TO_GOTO, vec3_c(40, 100, 500), vec3_c(0, 0, 1), 80, 12);
  EXPECT_FLOAT_EQ(t.destination()->speed, 80.0f);
  EXPECT_FLOAT_EQ(t.target_speed, 50.0f);

  // 60 from it: a new path and a turn delay from the new distance.
  t.order(TO_GOTO, vec3_c(100, 100, 500), vec3_c(0, 0, 1), 20, 12);
  const double d = std::sqrt(100.0 * 100.0 + 500.0 * 500.0);
  EXPECT_DOUBLE_EQ(t.order_time, 2.0);
  EXPECT_NEAR(t.turn_delay, 230.0 / (d * d), 1e-9);
  EXPECT_FLOAT_EQ(t.destination()->position.x, 100.0f);

  // A destination at the helicopter itself has no turn delay.
  t.order(TO_GOTO, vec3_c(0, 100, 0), vec3_c(0, 0, 1), 20, 12);
  EXPECT_EQ(t.turn_delay, 0.0);
}

TEST_F(HeliTracker, IdleEnteredIsReportedOncePerEntry)
{
  tracker_heli_c& t = make(false);
  EXPECT_EQ(t.update(), TE_IDLE_ENTERED);
  EXPECT_EQ(t.hover_point, vec3_c(0, 100, 0));
  EXPECT_EQ(t.update(), TE_NONE);
  EXPECT_EQ(t.update(), TE_NONE);
  // A stop at rest with no heading is idle again at once, and reports it once more.
  t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), tracker_heli_c::NO_HEADING, 0);
  EXPECT_EQ(t.state, TS_STOPPING);
  EXPECT_EQ(t.update(), TE_NONE);
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_EQ(t.update(), TE_IDLE_ENTERED);
  EXPECT_EQ(t.update(), TE_NONE);
}

TEST_F(HeliTracker, StopEndsBySpeedAndHeading)
{
  struct case_s {
    vec3_c velocity;
    float heading;
    bool idle;
  };
  // The body faces +z: heading pi / 2.
  const case_s cases[] = {
      {{0, 0, 1.3f}, tracker_heli_c::NO_HEADING, true},   // |v|^2 1.69
      {{0, 0, 1.5f}, tracker_heli_c::NO_HEADING, false},  // |v|^2 2.25
      {{0, 0, 0}, HALF_PI + 0.04f, true},                 // within 3 degrees
      {{0, 0, 0}, HALF_PI + 0.06f, false},                // beyond them
      {{0, 0, 1.5f}, HALF_PI, false},
  };
  for (const case_s& c : cases) {
    tracker_heli_c& t = make(false);
    t.body->setLinearVelocity(c.velocity);
    t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), c.heading, 0);
    t.update();
    EXPECT_EQ(t.state, c.idle ? TS_IDLE : TS_STOPPING) << c.heading << " " << c.velocity.z;
  }
}

TEST_F(HeliTracker, TakeOffWaitsFourteenSecondsLiftsForThreeThenHovers)
{
  tracker_heli_c& t = make(true);
  t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  ASSERT_EQ(t.state, TS_STARTING);
  EXPECT_EQ(t.update(), TE_TAKEOFF_BEGUN);
  EXPECT_DOUBLE_EQ(t.takeoff_time, 1.0);
  advance(13.96);  // 14.96: still on the ground
  EXPECT_EQ(t.update(), TE_NONE);
  advance(0.04);
  EXPECT_FLOAT_EQ(t.body->getLinearVelocity().y, 0.0f);
  advance(0.5);  // 15.5: lifting
  t.update();
  advance(0.04);
  EXPECT_GT(t.body->getLinearVelocity().y, 0.0f);
  EXPECT_EQ(t.state, TS_STARTING);
  advance(2.5);  // past 18
  t.update();
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_TRUE(t.capture_hover_point);

  // Grounded again, the body stops at once; a second take-off goes straight to hovering.
  t.body->setLinearVelocity(vec3_c(3, -2, 8));
  t.body->setAngularVelocity(vec3_c(0.1f, 0.2f, 0.3f));
  t.order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.state, TS_GROUNDED);
  EXPECT_EQ(t.body->getLinearVelocity(), vec3_c(0, 0, 0));
  EXPECT_EQ(t.body->getAngularVelocity(), vec3_c(0, 0, 0));
  t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.update(), TE_NONE);
  EXPECT_EQ(t.state, TS_IDLE);
}

TEST_F(HeliTracker, OrdersDuringTakeOffAndOnTheGround)
{
  tracker_heli_c& t = make(true);
  // A stop on the ground does nothing.
  t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.state, TS_GROUNDED);
  EXPECT_EQ(t.last_order, -1);
  // A destination on the ground starts the take-off with the path set.
  t.order(TO_GOTO, vec3_c(0, 100, 300), vec3_c(0, 0, 1), 20, 5);
  EXPECT_EQ(t.state, TS_STARTING);
  EXPECT_EQ(t.getPath().size(), 1u);
  // During it a destination only moves the target point.
  t.order(TO_GOTO, vec3_c(0, 100, 900), vec3_c(0, 0, 1), 40, 9);
  EXPECT_FLOAT_EQ(t.target_point.z, 900.0f);
  EXPECT_FLOAT_EQ(t.destination()->position.z, 300.0f);
  EXPECT_FLOAT_EQ(t.arrival_radius, 5.0f);
  EXPECT_EQ(t.state, TS_STARTING);
  // Grounding keeps the last order.
  t.order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.last_order, TO_GOTO);
}

TEST_F(HeliTracker, GoingFliesTowardTheWaypointAndHoversAtTheEnd)
{
  tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
  t.update();
  t.order(TO_GOTO, vec3_c(0, 100, 300), vec3_c(0, 0, 1), 30, 20);
  for (int i = 0; i < 50; ++i) {
    t.update();
    advance(0.04);
  }
  EXPECT_GT(t.body->getLinearVelocity().z, 1.0f);
  EXPECT_GT(t.steering_acceleration.getMagnitude(), 0.0f);
  // Near the destination the path ends and the helicopter hovers.
  t.body->setPosition(vec3_c(0, 100, 295));
  t.update();
  t.update();
  EXPECT_EQ(t.state, TS_IDLE);
}

// The path's end hovers at the point where the helicopter then is.
TEST_F(HeliTracker, ThePathsEndTakesTheHoverPointThere)
{
  tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
  t.update();
  t.order(TO_GOTO, vec3_c(0, 100, 300), vec3_c(0, 0, 1), 30, 20);
  t.body->setPosition(vec3_c(0, 100, 295));
  EXPECT_EQ(t.update(), TE_NONE);
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_TRUE(t.capture_hover_point);
  EXPECT_EQ(t.update(), TE_IDLE_ENTERED);
  EXPECT_EQ(t.hover_point, vec3_c(0, 100, 295));
}

// A stopping helicopter takes a new destination; the new point re-aims the old destination only
// within 50 of it.
TEST_F(HeliTracker, AStoppingHelicopterTakesADestinationAndOnlyANearOneReaimsThePath)
{
  tracker_heli_c& stopping = make(false);
  stopping.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), tracker_heli_c::NO_HEADING, 0);
  ASSERT_EQ(stopping.state, TS_STOPPING);
  stopping.order(TO_GOTO, vec3_c(0, 100, 500), vec3_c(0, 0, 1), 30, 10);
  EXPECT_EQ(stopping.state, TS_GOING);
  EXPECT_EQ(stopping.last_order, TO_GOTO);
  EXPECT_EQ(stopping.getPath().size(), 1u);
  // A stop while going leaves the path.
  stopping.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), tracker_heli_c::NO_HEADING, 0);
  EXPECT_EQ(stopping.state, TS_STOPPING);
  EXPECT_TRUE(stopping.getPath().empty());

  struct row_s {
    float offset;
    bool reaimed;
  } rows[] = {{49, true}, {51, false}};
  for (const row_s& r : rows) {
    tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
    t.order(TO_GOTO, vec3_c(0, 100, 500), vec3_c(0, 0, 1), 30, 10);
    const double ordered = t.order_time;
    advance(1.0);
    t.order(TO_GOTO, vec3_c(r.offset, 100, 500), vec3_c(0, 0, 1), 20, 12);
    ASSERT_EQ(t.getPath().size(), 1u);
    EXPECT_FLOAT_EQ(t.destination()->position.x, r.offset);
    EXPECT_EQ(t.order_time, r.reaimed ? ordered : trackLevel.gameTime) << r.offset;
  }
}

TEST_F(HeliTracker, TimeToStopTurningBrakesAtTheYawRateOrTwelveDegrees)
{
  struct case_s {
    float distance, rate;
    bool stop;
  };
  // air_yaw 1: the deceleration is the distance, at least 0.20943952, at most 1.
  const case_s cases[] = {
      {1.0f, 0.0f, false},    // not turning
      {1.0f, 1.0f, true},     // 0.95 <= 1 / 1
      {1.0f, 0.9f, false},    // 0.95 > 0.81 / 1
      {1.0f, -1.0f, true},    // either sense
      {0.1f, 0.1f, false},    // 0.05 > 0.01 / 0.2094
      {0.1f, 0.11f, true},    // 0.05 <= 0.0121 / 0.2094
      {3.0f, 1.7f, false},    // 2.95 > 2.89 / 1 (capped at air_yaw)
  };
  for (const case_s& c : cases) {
    tracker_heli_c& t = make(false);
    t.air_yaw = 1.0f;
    t.body->setAngularVelocity(vec3_c(0, c.rate, 0));
    EXPECT_EQ(t.isTimeToStopTurning(1.0f, 1.0f + c.distance), c.stop) << c.distance << " " << c.rate;
  }
}

TEST_F(HeliTracker, StoppingLevelsATiltedBody)
{
  tracker_heli_c& t = make(false);
  mat4x3_c m = t.body->getTransformation();
  mat3x3_c tilt;
  tilt.setRotation(hpb_c(0.0f, 0.0f, 0.4f));
  m.getRotationPart() = tilt;
  t.body->setTransformation(m);
  t.body->setLinearVelocity(vec3_c(0, 0, 30));
  t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), tracker_heli_c::NO_HEADING, 0);
  const auto tilted = [&] { return std::acos(std::min(1.0f, t.bodyUp().y)); };
  const float before = tilted();
  ASSERT_GT(before, 0.3f);
  for (int i = 0; i < 100; ++i) {
    t.update();
    advance(0.04);
  }
  EXPECT_EQ(t.state, TS_STOPPING);
  EXPECT_LT(tilted(), 0.5f * before);
  EXPECT_LT(t.bodySpeed(), 30.0f);
}

// The accelerations one helicopter update applies, measured over one step of the world.
struct applied_s {
  vec3_c linear, angular;
};

class HeliForces : public HeliTracker {
protected:
  // Brings the world to the game time with no force left over, so that the next step is one
  // sub-step long. Call before setting up the body.
  void sync(tracker_heli_c& _t)
  {
    _t.body->clearForces();
    world.step(trackLevel.gameTime);
  }
  applied_s measure(tracker_heli_c& _t)
  {
    const vec3_c v = _t.body->getLinearVelocity(), w = _t.body->getAngularVelocity();
    _t.update();
    advance(STEP);
    return {(_t.body->getLinearVelocity() - v) * float(1.0 / STEP), (_t.body->getAngularVelocity() - w) * float(1.0 / STEP)};
  }
  static void expectNear(const vec3_c& _actual, const vec3_c& _expected, const char* _what)
  {
    EXPECT_NEAR(_actual.x, _expected.x, 2e-3f) << _what;
    EXPECT_NEAR(_actual.y, _expected.y, 2e-3f) << _what;
    EXPECT_NEAR(_actual.z, _expected.z, 2e-3f) << _what;
  }
  void turn(tracker_heli_c& _t, float _heading)
  {
    mat4x3_c m = _t.body->getTransformation();
    mat3x3_c r;
    r.setRotation(hpb_c(_heading, 0.0f, 0.0f));
    m.getRotationPart() = r;
    _t.body->setTransformation(m);
  }
  static constexpr double STEP = 0.04;
};

TEST_F(HeliForces, HoverDampsDriftsTowardTheHoverPointAndWobbles)
{
  tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
  ASSERT_EQ(t.update(), TE_IDLE_ENTERED);
  trackLevel.gameTime = 7.3;
  sync(t);
  // Ten to the right of the hover point, moving and turning a little.
  t.body->setPosition(vec3_c(10, 100, 0));
  t.body->setLinearVelocity(vec3_c(1, 0.5f, -2));
  t.body->setAngularVelocity(vec3_c(0, 0.2f, 0));
  const float a = 0.2f * 7.3f, b = 0.5f * 7.3f;
  const vec3_c drift(5 * perlinNoise(a, 1) - 0.15f, 5 * perlinNoise(a - 200, 1), 5 * perlinNoise(a + 100, 1));
  const vec3_c wobble(0.7f * perlinNoise(-b, 1), 0.7f * perlinNoise(100 - b, 1), 0.7f * perlinNoise(-b - 90, 1));
  const applied_s got = measure(t);
  expectNear(got.linear, vec3_c(1, 0.5f, -2) * -0.07f + drift, "linear");
  expectNear(got.angular, vec3_c(0, 0.2f, 0) * -0.5f + wobble, "angular");
}

TEST_F(HeliForces, TakeOffLiftsAtAFiftiethOfTheAirAccelerationAndWobbles)
{
  // The noise tables drawn from a fixed seed, whatever earlier tests of the program drew, so the
  // wobble checked below is not near 0.
  globalRandom().seed(1);
  initPerlinTables();
  tracker_heli_c& t = make(true);
  t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  t.update();
  // 15.3 s after the take-off began (the noise is 0 at whole numbers: b = 7.65 is not one).
  trackLevel.gameTime = 16.3;
  sync(t);
  const float b = 0.5f * 16.3f;
  const vec3_c wobble(0.7f * perlinNoise(-b, 1), 0.7f * perlinNoise(100 - b, 1), 0.7f * perlinNoise(-b - 90, 1));
  ASSERT_GT(std::fabs(wobble.x), 0.01f);
  ASSERT_GT(std::fabs(wobble.y), 0.01f);
  ASSERT_GT(std::fabs(wobble.z), 0.01f);
  const applied_s got = measure(t);
  expectNear(got.linear, vec3_c(0, 0.05f * 10, 0), "lift");
  expectNear(got.angular, wobble, "wobble");
}

TEST_F(HeliForces, LevellingIsFourTimesTheTiltAtMostThirtySixDegreesPerSecondSquared)
{
  struct case_s {
    float pitch, bank;
    float x, z;  // magnitudes
  };
  const case_s cases[] = {
      {0.1f, 0.0f, 0.4f, 0.0f},
      {0.3f, 0.0f, 0.62831855f, 0.0f},
      {0.0f, 0.1f, 0.0f, 0.4f},
      {0.0f, -0.3f, 0.0f, 0.62831855f},
  };
  for (const case_s& c : cases) {
    tracker_heli_c& t = make(false);
    sync(t);
    mat4x3_c m = t.body->getTransformation();
    mat3x3_c tilt;
    tilt.setRotation(hpb_c(0.0f, c.pitch, c.bank));
    m.getRotationPart() = tilt;
    t.body->setTransformation(m);
    t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), tracker_heli_c::NO_HEADING, 0);
    const applied_s got = measure(t);
    EXPECT_NEAR(std::fabs(got.angular.x), c.x, 2e-3f) << c.pitch << " " << c.bank;
    EXPECT_NEAR(got.angular.y, 0.0f, 2e-3f) << c.pitch << " " << c.bank;
    EXPECT_NEAR(std::fabs(got.angular.z), c.z, 2e-3f) << c.pitch << " " << c.bank;
  }
}

TEST_F(HeliForces, StoppingDampsAndTurnsByDistanceAndSpeed)
{
  struct case_s {
    const char* what;
    float speed;    // along +z, of the top speed 50
    float heading;  // the wanted one; the body faces pi / 2
    vec3_c linear, angular;
  };
  // air_yaw 1: (speed / 50 * 0.7 + 0.3) * min(2 * distance, 1) * 2.
  const case_s cases[] = {
      {"no heading", 1.0f, tracker_heli_c::NO_HEADING, {0, 0, -0.07f}, {0, -0.07f * 0.4f, 0}},
      {"a quarter radian left at rest", 0.0f, HALF_PI + 0.25f, {0, 0, 0}, {0, 0.3f, 0}},
      {"far, at half the top speed", 25.0f, HALF_PI - 1.0f, {0, 0, -0.07f * 25}, {0, -1.3f, 0}},
  };
  for (const case_s& c : cases) {
    tracker_heli_c& t = make(false);
    sync(t);
    t.air_yaw = 1;
    t.body->setLinearVelocity(vec3_c(0, 0, c.speed));
    if (c.heading == tracker_heli_c::NO_HEADING) t.body->setAngularVelocity(vec3_c(0, 0.4f, 0));
    t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), c.heading, 0);
    const applied_s got = measure(t);
    expectNear(got.linear, c.linear, c.what);
    // Only the sense of a turn depends on the heading convention; its size is the rule's.
    if (c.heading == tracker_heli_c::NO_HEADING) {
      expectNear(got.angular, c.angular, c.what);
    } else {
      EXPECT_NEAR(std::fabs(got.angular.y), std::fabs(c.angular.y), 2e-3f) << c.what;
    }
  }
}

TEST_F(HeliForces, SteeringAcceleratesGentlyFromRestAndDampsSidewaysSpeed)
{
  struct case_s {
    const char* what;
    vec3_c velocity;
    double subStep;
    vec3_c linear;    // besides the sideways damping, which the case computes
    float steering;   // |steering acceleration|
  };
  // Top speed 50, air_acc 10; the waypoint lies far ahead (+z).
  const case_s cases[] = {
      {"at rest: a tenth", {0, 0, 0}, 0.04, {0, 0, 1}, 10},
      // 1.25 is half of 5 % of the top speed: k = 0.5, limit (0.45 + 0.1) * 10.
      {"slow, straight ahead", {0, 0, 1.25f}, 0.04, {0, 0, 5.5f}, 10},
      {"crossing", {4, 0, 0}, 0.04, {0, 0, 0}, 10},
      {"crossing fast, with long sub-steps", {60, 0, -60}, 10.0, {0, 0, 0}, 10},
  };
  for (const case_s& c : cases) {
    trackLevel.subStepLength = c.subStep;
    tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
    t.update();
    t.order(TO_GOTO, vec3_c(0, 100, 4000), vec3_c(0, 0, 1), 50, 20);
    sync(t);
    t.body->setLinearVelocity(c.velocity);
    const vec3_c v = c.velocity;
    // The expected acceleration along dv and the damping across it.
    const vec3_c dv = vec3_c(0, 0, 50) - v;
    const vec3_c along = dv * (1.0f / dv.getMagnitude());
    const float speed = v.getMagnitude();
    const float x = std::min(speed / 2.5f, 1.0f);
    const float k = 3 * x * x - 2 * x * x * x;
    vec3_c expected = along * std::min(dv.getMagnitude(), (0.9f * k + 0.1f) * 10.0f);
    const vec3_c across = v - along * dot(v, along);
    if (across.getMagnitude() > 1e-6f) {
      const float cosine = dot(v * (1.0f / speed), vec3_c(0, 0, 1));
      vec3_c damping = across * (-across.getMagnitude() * (0.5f - 0.5f * cosine) * 0.05f);
      if (damping.getMagnitude() > speed / float(c.subStep)) damping = v * float(-1.0 / c.subStep);
      expected += damping;
    }
    if (c.linear.getMagnitude() > 0) EXPECT_NEAR((expected - c.linear).getMagnitude(), 0.0f, 1e-3f) << c.what;
    const applied_s got = measure(t);
    expectNear(got.linear, expected, c.what);
    EXPECT_NEAR(t.steering_acceleration.getMagnitude(), c.steering, 1e-3f) << c.what;
    trackLevel.subStepLength = 0.04;
  }
}

TEST_F(HeliForces, TheNoseWaitsForTheTurnDelayAndTurnsSlowerNearTheWaypoint)
{
  struct case_s {
    const char* what;
    vec3_c waypoint;
    float radius;
    float yaw;  // |angular acceleration about y|
  };
  // At rest, air_yaw 1, a waypoint a right angle to the right: (0.3) * 1 * 2 = 0.6 at full.
  const case_s cases[] = {
      // 230 / 10^2 = 2.3 s of delay: the spin 0.5 is damped at twice its rate.
      {"within the turn delay", {10, 100, 0}, 1, 1.0f},
      {"far", {4000, 100, 0}, 20, 0.6f},
      // 100 away within 1.5 * 100: x = 2 / 3, 3x^2 - 2x^3 = 20 / 27.
      {"near the waypoint", {100, 100, 0}, 100, 0.6f * 20.0f / 27.0f},
  };
  for (const case_s& c : cases) {
    tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
    t.air_yaw = 1;
    t.update();
    t.order(TO_GOTO, c.waypoint, vec3_c(0, 0, 1), 50, c.radius);
    // 0.05 s on: past the short delays, within the long one.
    trackLevel.gameTime += 0.05;
    sync(t);
    if (c.radius == 1) t.body->setAngularVelocity(vec3_c(0, 0.5f, 0));
    const applied_s got = measure(t);
    EXPECT_NEAR(std::fabs(got.angular.y), c.yaw, 2e-3f) << c.what;
  }
}

// Hovering levels the body like stopping does: four times the tilt, here 0.1 of pitch, on top of
// the wobble (no spin to damp).
TEST_F(HeliForces, HoveringLevelsATiltedBody)
{
  tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
  ASSERT_EQ(t.update(), TE_IDLE_ENTERED);
  trackLevel.gameTime = 7.3;
  sync(t);
  mat4x3_c m = t.body->getTransformation();
  mat3x3_c tilt;
  tilt.setRotation(hpb_c(0.0f, 0.1f, 0.0f));
  m.getRotationPart() = tilt;
  t.body->setTransformation(m);
  const float b = 0.5f * 7.3f;
  const vec3_c wobble(0.7f * perlinNoise(-b, 1), 0.7f * perlinNoise(100 - b, 1), 0.7f * perlinNoise(-b - 90, 1));
  const applied_s got = measure(t);
  EXPECT_NEAR(std::fabs(got.angular.x - wobble.x), 0.4f, 2e-3f);
  EXPECT_NEAR(got.angular.y, wobble.y, 2e-3f);
  EXPECT_NEAR(got.angular.z, wobble.z, 2e-3f);
}

// Going, the wanted velocity is the waypoint's speed once braking for it is due (the excess speed
// squared over air_dec reaches the distance to the destination less 0.5), else the top speed; the
// acceleration is the difference, at most air_acc (10 at speed). At 40 toward a waypoint of speed
// 10: 30^2 / 10 = 90 reaches 49.5 but not 3999.5.
TEST_F(HeliForces, SteeringBrakesForTheWaypointsSpeedWhenItIsTime)
{
  struct row_s {
    float distance;
    vec3_c linear;
  } rows[] = {{50, {0, 0, -10}}, {4000, {0, 0, 10}}};
  for (const row_s& r : rows) {
    tracker_heli_c& t = make(false, vec3_c(0, 100, 0));
    t.update();
    t.order(TO_GOTO, vec3_c(0, 100, r.distance), vec3_c(0, 0, 1), 10, 1);
    sync(t);
    t.body->setLinearVelocity(vec3_c(0, 0, 40));
    const applied_s got = measure(t);
    expectNear(got.linear, r.linear, "braking");
  }
}

// --- Boat.

class BoatTracker : public tracker_fixture_c {
protected:
  // A boat on side 1 at _at facing +z, counting its placements.
  class boat_object_c : public game_object_c {
  public:
    using game_object_c::game_object_c;
    int placed = 0;
    void applyTransformation() override { ++placed; }
  };
  boat_object_c& boat(const vec3_c& _at = vec3_c(0, 3, 0))
  {
    auto* made = new boat_object_c(aiObjects.getNextUid(), OBJ_BOAT, nullptr, nullptr, nullptr, 0, &aiObjects);
    aiObjects.setNextUid(aiObjects.getNextUid() + 1);
    made->setPosition(_at);
    made->setEnergy(100, 0);
    return *made;
  }
  tracker_boat_c& make(game_object_c& _owner)
  {
    boats.push_back(std::make_unique<tracker_boat_c>(&_owner, nullptr));
    tracker_boat_c& t = *boats.back();
    t.max_speed = t.max_speed_init = 10;
    t.water_acc = t.water_dec = 2;
    t.water_yaw = 0.2f;
    return t;
  }
  std::vector<std::unique_ptr<tracker_boat_c>> boats;
};

TEST_F(BoatTracker, SailsTowardTheTargetOnTheWaterPlane)
{
  boat_object_c& owner = boat(vec3_c(0, 3, 0));
  tracker_boat_c& t = make(owner);
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_TRUE(t.arrived);
  EXPECT_FLOAT_EQ(t.last_update, 1.0f);
  t.order(TO_GOTO, vec3_c(200, 50, 200), vec3_c(0, 0, 1), 8, 5);
  ASSERT_EQ(t.state, TS_GOING);
  // The destination waypoint keeps the unclamped speed and no direction.
  EXPECT_FLOAT_EQ(t.destination()->speed, 8.0f);
  EXPECT_EQ(t.destination()->direction, vec3_c(0, 0, 0));
  for (int i = 0; i < 100; ++i) {
    advance(0.1);
    EXPECT_EQ(t.update(), TE_NONE);
    EXPECT_FLOAT_EQ(owner.getPosition().y, 3.0f);
  }
  EXPECT_GT(owner.getPosition().z, 10.0f);
  EXPECT_GT(owner.getPosition().x, 0.0f);
  // The bow has turned toward the target, to the right of where it started.
  EXPECT_GT(owner.getOrientation().getRow(2).x, 0.3f);
  EXPECT_EQ(owner.placed, 100);
  EXPECT_EQ(owner.getLinearVelocity(), t.velocity);
}

TEST_F(BoatTracker, OneStepTurnsAtTheWaterYawRateAndDampsDriftAcrossTheBow)
{
  struct case_s {
    const char* what;
    vec3_c target;
    double dt;
    float yawRate;
  };
  // water_yaw 0.2: the wanted rate is min(0.6, sine of the angle to the target), approached at
  // 0.2 per second (there is no lower bound to the left).
  const case_s cases[] = {
      {"right, a short step", {100, 3, 0}, 0.1, 0.02f},
      {"right, a long step", {100, 3, 0}, 4.0, 0.6f},
      {"left, a long step", {-100, 3, 0}, 4.0, -0.8f},
  };
  for (const case_s& c : cases) {
    boat_object_c& owner = boat(vec3_c(0, 3, 0));
    tracker_boat_c& t = make(owner);
    t.water_dec = 3;
    t.order(TO_GOTO, c.target, vec3_c(0, 0, 1), 8, 5);
    // Drifting sideways and upward: both die away at four times the water rates, the height
    // stays.
    t.velocity = vec3_c(1, 2, 0);
    advance(c.dt);
    t.update();
    EXPECT_NEAR(t.yaw_rate, c.yawRate, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(owner.getPosition().y, 3.0f) << c.what;
    if (c.dt < 1.0) {
      // In the boat's frame before it turned (+x across, +y up), both fall at 4 * 3 per second:
      // 1 to 0 (not beyond), 2 to 0.8; the forward speed rises at water_acc 2.
      EXPECT_NEAR(t.velocity.x, 0.0f, 1e-5f) << c.what;
      EXPECT_NEAR(t.velocity.y, 0.8f, 1e-5f) << c.what;
      EXPECT_NEAR(t.velocity.z, 0.2f, 1e-5f) << c.what;
    }
  }
}

TEST_F(BoatTracker, SpeedsUpToTheTopSpeedWhateverTheOrderedSpeed)
{
  boat_object_c& owner = boat(vec3_c(0, 3, 0));
  tracker_boat_c& t = make(owner);
  t.order(TO_GOTO, vec3_c(0, 3, 5000), vec3_c(0, 0, 1), 15, 5);
  // The waypoint keeps the speed as ordered, the target speed is clamped.
  EXPECT_FLOAT_EQ(t.destination()->speed, 15.0f);
  EXPECT_FLOAT_EQ(t.target_speed, 10.0f);
  t.order(TO_GOTO, vec3_c(0, 3, 5000), vec3_c(0, 0, 1), 4, 5);
  for (int i = 0; i < 80; ++i) {
    advance(0.1);
    t.update();
  }
  EXPECT_NEAR(t.velocity.z, 10.0f, 1e-4f);
}

TEST_F(BoatTracker, AWaypointExactlyAtItsReachRadiusIsReached)
{
  boat_object_c& owner = boat(vec3_c(0, 3, 0));
  tracker_boat_c& t = make(owner);
  t.order(TO_GOTO, vec3_c(0, 3, 4), vec3_c(0, 0, 1), 8, 4);
  advance(0.1);
  t.update();
  EXPECT_TRUE(t.getPath().empty());
  EXPECT_EQ(owner.placed, 0);
}

TEST_F(BoatTracker, NoTimeElapsedChangesNothing)
{
  boat_object_c& owner = boat();
  tracker_boat_c& t = make(owner);
  t.order(TO_GOTO, vec3_c(0, 0, 500), vec3_c(0, 0, 1), 8, 5);
  t.update();
  EXPECT_EQ(owner.getPosition(), vec3_c(0, 3, 0));
  EXPECT_EQ(t.velocity, vec3_c(0, 0, 0));
  EXPECT_EQ(owner.placed, 0);
}

TEST_F(BoatTracker, StopWhileIdleIsIgnoredAndStoppingTakesNoOrder)
{
  boat_object_c& owner = boat();
  tracker_boat_c& t = make(owner);
  t.path.push_back(std::make_unique<waypoint_c>(vec3_c(0, 0, 9), vec3_c(0, 0, 0), 1.0f, 1.0f, 0.0f, 0));
  t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_TRUE(t.getPath().empty());
  EXPECT_EQ(t.last_order, TO_STOP);

  t.order(TO_GOTO, vec3_c(0, 0, 500), vec3_c(0, 0, 1), 8, 5);
  t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.state, TS_STOPPING);
  t.order(TO_GOTO, vec3_c(0, 0, 500), vec3_c(0, 0, 1), 8, 5);
  EXPECT_EQ(t.state, TS_STOPPING);
  advance(0.5);
  EXPECT_EQ(t.update(), TE_NONE);
  EXPECT_EQ(owner.getPosition(), vec3_c(0, 3, 0));
}

TEST_F(BoatTracker, ReachingTheDestinationArrives)
{
  boat_object_c& owner = boat(vec3_c(0, 3, 0));
  tracker_boat_c& t = make(owner);
  t.order(TO_GOTO, vec3_c(0, 3, 4), vec3_c(0, 0, 1), 8, 5);
  t.arrived = false;
  advance(0.1);
  EXPECT_EQ(t.update(), TE_NONE);  // within the reach radius: the waypoint goes
  EXPECT_TRUE(t.getPath().empty());
  EXPECT_EQ(t.update(), TE_ARRIVED);
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_TRUE(t.arrived);
}

TEST_F(BoatTracker, SaveLineAndOwnerLinkRoundTrip)
{
  boat_object_c& owner = boat();
  tracker_boat_c& t = make(owner);
  t.order(TO_GOTO, vec3_c(100, 0, 300), vec3_c(0, 0, 1), 8, 5);
  advance(0.3);
  t.update();
  const std::string line = saved(t);
  std::ostringstream links;
  t.saveLinks(links);
  EXPECT_EQ(links.str(), std::to_string(owner.getUID()) + " ");

  std::istringstream in(line);
  tracker_boat_c copy(nullptr, &in);
  std::istringstream linksIn(links.str());
  copy.loadLinks(linksIn);
  EXPECT_EQ(copy.getOwner(), &owner);
  EXPECT_EQ(saved(copy), line);

  // A uid that names nothing restores no owner; a missing one is a damaged record.
  std::istringstream unknown("999 ");
  copy.loadLinks(unknown);
  EXPECT_EQ(copy.getOwner(), nullptr);
  std::istringstream empty("");
  EXPECT_THROW(copy.loadLinks(empty), std::runtime_error);
  for (size_t cut : {line.size() / 2, line.find_last_of(' ', line.size() - 2) + 1}) {
    std::istringstream shortIn(line.substr(0, cut));
    EXPECT_THROW(tracker_boat_c(nullptr, &shortIn), std::runtime_error) << cut;
  }
}

// --- Missile.

class MissileTracker : public tracker_fixture_c {
protected:
  tracker_missile_c& make(const vec3_c& _velocity = vec3_c(0, 0, 0))
  {
    missiles.push_back(std::make_unique<tracker_missile_c>(makeBody(vec3_c(0, 100, 0), _velocity), nullptr));
    tracker_missile_c& t = *missiles.back();
    t.max_speed = t.max_speed_init = 300;
    t.air_acc = 100;
    t.air_dec = 100;
    t.air_yaw = t.air_pitch = t.air_roll = 100;
    return t;
  }
  // The yaw rate the steering gives toward a waypoint abeam to the right at _sinceLaunch seconds.
  float yawAt(float _sinceLaunch)
  {
    trackLevel.gameTime = 1.0;
    tracker_missile_c& t = make();
    trackLevel.gameTime = 1.0 + _sinceLaunch;
    t.order(TO_GOTO, vec3_c(100, 100, 0), vec3_c(1, 0, 0), 300, 0);
    t.update();
    return t.body->getAngularVelocity().y;
  }
  std::vector<std::unique_ptr<tracker_missile_c>> missiles;
};

TEST_F(MissileTracker, TurnIsUnfadedAtFirstAlmostStopsAtThreeTenthsAndIsFullAfterOneSecond)
{
  // The turn axis toward the right is (0, 1, 0), times the agility 20.
  EXPECT_FLOAT_EQ(yawAt(0.1f), 20.0f);
  EXPECT_FLOAT_EQ(yawAt(0.25f), 20.0f);
  const float justAfter = yawAt(0.31f);
  EXPECT_GT(justAfter, 0.0f);
  EXPECT_LT(justAfter, 0.1f);
  EXPECT_NEAR(yawAt(0.65f), 10.0f, 0.01f);
  EXPECT_FLOAT_EQ(yawAt(1.0f), 20.0f);
  EXPECT_FLOAT_EQ(yawAt(3.0f), 20.0f);
}

TEST_F(MissileTracker, TurnRatesClampTheTurn)
{
  tracker_missile_c& t = make();
  t.air_yaw = 1.5f;
  trackLevel.gameTime = 3.0;
  t.order(TO_GOTO, vec3_c(-100, 100, 0), vec3_c(-1, 0, 0), 300, 0);
  t.update();
  EXPECT_FLOAT_EQ(t.body->getAngularVelocity().y, -1.5f);
}

TEST_F(MissileTracker, EachTurnAxisHasItsOwnRateAndOnlyTurnsAboveATenthOfAPercentAreStretched)
{
  struct case_s {
    const char* what;
    float heading;  // of the body, about y: 0 faces +z
    vec3_c waypoint;
    vec3_c turn;
  };
  // Pitch 1, yaw 2, roll 3 at most; the agility is 20.
  const case_s cases[] = {
      {"right: yaw", 0.0f, {100, 100, 0}, {0, 2, 0}},
      {"above: pitch", 0.0f, {0, 200, 0}, {-1, 0, 0}},
      {"above a body facing sideways: roll", HALF_PI, {0, 200, 0}, {0, 0, 3}},
      // sin of the angle 0.005: stretched to 0.1; 0.0005: left as it is.
      {"a little right", 0.0f, {0.5f, 100, 100}, {0, 0.1f, 0}},
      {"a very little right", 0.0f, {0.05f, 100, 100}, {0, 0.0005f, 0}},
  };
  for (const case_s& c : cases) {
    tracker_missile_c& t = make();
    t.air_pitch = 1;
    t.air_yaw = 2;
    t.air_roll = 3;
    mat4x3_c m = t.body->getTransformation();
    mat3x3_c turned;
    turned.setRotation(hpb_c(c.heading, 0.0f, 0.0f));
    m.getRotationPart() = turned;
    t.body->setTransformation(m);
    if (c.heading != 0.0f) ASSERT_NEAR(std::fabs(t.bodyNose().x), 1.0f, 1e-5f);
    // The roll's sense follows the nose: n x up = (-n.z, 0, n.x).
    const vec3_c expected = c.heading != 0.0f ? c.turn * t.bodyNose().x : c.turn;
    trackLevel.gameTime = 3.0;
    t.order(TO_GOTO, c.waypoint, vec3_c(0, 0, 1), 300, 0);
    t.update();
    const vec3_c w = t.body->getAngularVelocity();
    EXPECT_NEAR(w.x, expected.x, 1e-4f) << c.what;
    EXPECT_NEAR(w.y, expected.y, 1e-4f) << c.what;
    EXPECT_NEAR(w.z, expected.z, 1e-4f) << c.what;
    trackLevel.gameTime = 1.0;
  }
}

TEST_F(MissileTracker, SlowsDownAtItsDecelerationAboveTheTopSpeed)
{
  tracker_missile_c& t = make(vec3_c(0, 0, 400));
  t.air_dec = 40;
  t.order(TO_GOTO, vec3_c(0, 100, 5000), vec3_c(0, 0, 1), 300, 0);
  trackLevel.gameTime = 3.0;
  t.update();
  EXPECT_NEAR(t.body->getLinearVelocity().z, 320.0f, 1e-3f);  // 400 - 40 * 2
}

TEST_F(MissileTracker, ThrottleRampsUnlessFastStart)
{
  struct case_s {
    bool fast;
    double since;
    float speed;
  };
  // From launch + 0.1 s the steering drives from the last update (the launch) over the elapsed time.
  const case_s cases[] = {
      {false, 0.05, 0.0f},    // the ramp is still 0
      {true, 0.05, 5.0f},     // 100 * 0.05
      {false, 0.55, 27.5f},   // the ramp is half: 50 * 0.55
      {false, 1.0, 100.0f},   // full
  };
  for (const case_s& c : cases) {
    tracker_missile_c& t = make();
    t.fast_start = c.fast;
    t.order(TO_GOTO, vec3_c(0, 100, 1000), vec3_c(0, 0, 1), 300, 0);
    trackLevel.gameTime = 1.0 + c.since;
    t.update();
    EXPECT_NEAR(t.body->getLinearVelocity().z, c.speed, 1e-3f) << c.fast << " " << c.since;
    trackLevel.gameTime = 1.0;
  }
}

TEST_F(MissileTracker, AStepUnderTheLeastChangesNoSpeed)
{
  tracker_missile_c& t = make(vec3_c(0, 0, 50));
  t.fast_start = true;
  t.order(TO_GOTO, vec3_c(0, 100, 1000), vec3_c(0, 0, 1), 300, 0);
  trackLevel.gameTime = 1.000005;
  t.update();
  EXPECT_FLOAT_EQ(t.body->getLinearVelocity().z, 50.0f);
}

TEST_F(MissileTracker, IdleFliesStraightAtTheCruiseSpeedAndStopOrderGoesIdle)
{
  tracker_missile_c& t = make(vec3_c(0, 0, 10));
  t.body->setAngularVelocity(vec3_c(0, 1, 0));
  trackLevel.gameTime = 3.0;
  EXPECT_EQ(t.update(), TE_IDLE_ENTERED);
  EXPECT_FLOAT_EQ(t.cruise_speed, 300.0f);
  EXPECT_FLOAT_EQ(t.body->getLinearVelocity().z, 210.0f);  // 10 + 100 * 2
  EXPECT_EQ(t.body->getAngularVelocity(), vec3_c(0, 0, 0));
  // Every idle step ends without rotation, not only the first.
  t.body->setAngularVelocity(vec3_c(0, 1, 0));
  EXPECT_EQ(t.update(), TE_NONE);
  EXPECT_EQ(t.body->getAngularVelocity(), vec3_c(0, 0, 0));

  t.order(TO_GOTO, vec3_c(0, 100, 1000), vec3_c(0, 0, 1), 300, 5);
  EXPECT_EQ(t.state, TS_GOING);
  EXPECT_FLOAT_EQ(t.sidestep_tilt, -1.0f);
  t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_TRUE(t.getPath().empty());
  EXPECT_EQ(t.update(), TE_IDLE_ENTERED);

  // Going with an empty path arrives.
  t.order(TO_GOTO, vec3_c(0, 100, 1000), vec3_c(0, 0, 1), 300, 5);
  t.clearPath();
  EXPECT_EQ(t.update(), TE_ARRIVED);
  EXPECT_EQ(t.state, TS_IDLE);
  EXPECT_TRUE(t.idle_entered);
}

TEST_F(MissileTracker, IdleThrottleRampsUpOverTheFirstSecond)
{
  struct case_s {
    double since;
    float speed;
  };
  // From 10 toward the cruise speed 300 at 100 times the ramp, over the time since launch.
  const case_s cases[] = {{0.05, 10.0f}, {0.55, 37.5f}, {2.0, 210.0f}};
  for (const case_s& c : cases) {
    tracker_missile_c& t = make(vec3_c(0, 0, 10));
    trackLevel.gameTime = 1.0 + c.since;
    t.update();
    EXPECT_NEAR(t.body->getLinearVelocity().z, c.speed, 1e-3f) << c.since;
    trackLevel.gameTime = 1.0;
  }
}

TEST_F(MissileTracker, WaypointIsTheExactPointOutsideTheBox)
{
  tracker_missile_c& t = make();
  t.setBox(vec3_c(-10, -10, -10), vec3_c(10, 10, 10));
  t.min_speed = 100;
  t.order(TO_GOTO, vec3_c(0, 100, 5000), vec3_c(0, 0, 1), 50, 7);
  ASSERT_EQ(t.getPath().size(), 1u);
  EXPECT_EQ(t.destination()->position, vec3_c(0, 100, 5000));
  EXPECT_FLOAT_EQ(t.destination()->speed, 50.0f);
  EXPECT_FLOAT_EQ(t.target_speed, 100.0f);

  // Nor is it held inside the player game area (here +-5000 across, -1000 to 5000 high), as the
  // waypoints of the other trackers are.
  for (const vec3_c& far : {vec3_c(0, 100, 9000), vec3_c(-7000, 100, 0), vec3_c(0, -2500, 300)}) {
    t.order(TO_GOTO, far, vec3_c(0, 0, 1), 50, 7);
    ASSERT_EQ(t.getPath().size(), 1u);
    EXPECT_EQ(t.destination()->position, far);
    EXPECT_EQ(t.target_point, far);
  }
}

// --- Save lines of all three.

TEST_F(HeliTracker, SaveLinesRoundTripAndCutShortAreDamaged)
{
  tracker_heli_c& heli = make(false);
  heli.update();
  heli.order(TO_GOTO, vec3_c(30, 100, 700), vec3_c(0, 0, 1), 30, 10);
  heli.update();
  heli.steering_acceleration = vec3_c(0.25f, -1.5f, 3);
  tracker_missile_c missile(makeBody(vec3_c(0, 0, 0)), nullptr);
  missile.order(TO_GOTO, vec3_c(1, 2, 3), vec3_c(0, 0, 1), 300, 0);
  missile.agility = 7.5f;

  const std::string heliLine = saved(heli), missileLine = saved(missile);
  {
    std::istringstream in(heliLine);
    tracker_heli_c copy(true, makeBody(vec3_c(0, 0, 0)), &in);
    EXPECT_EQ(saved(copy), heliLine);
    EXPECT_EQ(copy.state, TS_GOING);
  }
  {
    std::istringstream in(missileLine);
    tracker_missile_c copy(makeBody(vec3_c(0, 0, 0)), &in);
    EXPECT_EQ(saved(copy), missileLine);
    EXPECT_FLOAT_EQ(copy.agility, 7.5f);
  }
  // Half the line, and the line without its last value.
  const auto withoutLast = [](const std::string& _line) { return _line.find_last_of(' ', _line.size() - 2) + 1; };
  for (size_t cut : {heliLine.size() / 3, withoutLast(heliLine)}) {
    std::istringstream in(heliLine.substr(0, cut));
    EXPECT_THROW(tracker_heli_c(false, nullptr, &in), std::runtime_error) << cut;
  }
  for (size_t cut : {missileLine.size() / 3, withoutLast(missileLine)}) {
    std::istringstream in(missileLine.substr(0, cut));
    EXPECT_THROW(tracker_missile_c(nullptr, &in), std::runtime_error) << cut;
  }
}

}  // namespace
