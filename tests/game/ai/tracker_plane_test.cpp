#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "game/ai/tracker_plane.h"
#include "tests/game/ai/tracker_fixture.h"

namespace {

bool finite(const vec3_c& _v) { return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z); }

class PlaneTracker : public tracker_fixture_c {
protected:
  PlaneTracker() { trackLevel.terrain = [this](float, float) { return ground; }; }
  // A jet at _at flying +z at _speed: speeds 50 to 200, acceleration 20, deceleration 30.
  tracker_plane_c& make(const vec3_c& _at = vec3_c(0, 300, 0), float _speed = 100)
  {
    planes.push_back(std::make_unique<tracker_plane_c>(makeBody(_at, vec3_c(0, 0, _speed)), nullptr));
    tracker_plane_c& t = *planes.back();
    t.min_speed = 50;
    t.max_speed = t.max_speed_init = 200;
    t.air_acc = 20;
    t.air_dec = 30;
    t.grnd_acc = 40;
    t.air_pitch = t.air_yaw = t.air_roll = 1.0f;
    t.setCruiseFraction(0.5f);
    t.ground_margin = 100;
    t.sky_margin = 1000;
    t.setRadius(10);
    return t;
  }
  // One physics sub-step, then one tracker step.
  tracker_event_e step(tracker_plane_c& _t, double _dt = 0.04)
  {
    advance(_dt);
    return _t.update();
  }
  float ground = 0.0f;
  std::vector<std::unique_ptr<tracker_plane_c>> planes;
};

TEST_F(PlaneTracker, NewTrackerIsIdleWithItsMargins)
{
  tracker_plane_c t(makeBody(vec3_c(0, 300, 0)), nullptr);
  EXPECT_EQ(t.getState(), TS_IDLE);
  EXPECT_TRUE(t.arrived);
  EXPECT_FLOAT_EQ(t.ground_margin, 50.0f);
  EXPECT_FLOAT_EQ(t.sky_margin, 500.0f);
  EXPECT_DOUBLE_EQ(t.last_update, trackLevel.gameTime);
  EXPECT_EQ(t.up_target, vec3_c(0, 1, 0));
  EXPECT_STREQ(trackerStateText(t.getState()), "tracker_state: TS_IDLE");
}

TEST_F(PlaneTracker, MarginsFromTheScriptAndItsAiTable)
{
  tracker_plane_c& t = make();
  auto plain = run("max_speed_init = 300\n");
  t.readParams(*plain);
  EXPECT_FLOAT_EQ(t.ground_margin, 100.0f);
  EXPECT_FLOAT_EQ(t.sky_margin, 500.0f);
  EXPECT_FLOAT_EQ(t.max_speed, 300.0f);

  auto specific = run("ground_margin = 120 ai_specifics = 'jet_ai' jet_ai = {sky_margin = 800}\n");
  t.readParams(*specific);
  EXPECT_FLOAT_EQ(t.ground_margin, 120.0f);
  EXPECT_FLOAT_EQ(t.sky_margin, 800.0f);
  t.rereadParams(*plain);  // the current values are the defaults now
  EXPECT_FLOAT_EQ(t.ground_margin, 120.0f);
  EXPECT_FLOAT_EQ(t.sky_margin, 800.0f);
}

TEST_F(PlaneTracker, DestinationsAreKeptBetweenTheMarginsAndInTheArea)
{
  ground = 40;
  tracker_plane_c& t = make();
  maneuvre_c* turn = trackLevel.maneuvres.addManeuvre();
  struct case_s {
    vec3_c point, direction;
    vec3_c position;
    float directionY;
    bool keepsManeuvre;
  } cases[] = {
      {{100, 130, 100}, {0, 0.5f, 1}, {100, 140, 100}, 0.0f, false},      // 10 below terrain + margin
      {{100, 980, 100}, {0, 0.5f, 1}, {100, 980, 100}, 0.2f, true},       // 20 below the sky margin
      {{100, 1200, 100}, {0, 0.5f, 1}, {100, 1000, 100}, 0.0f, true},     // above it
      {{100, 190, 100}, {0, 0.5f, 1}, {100, 190, 100}, 0.25f, true},      // half the margin above it
      {{6000, 400, 100}, {0, 0.5f, 1}, {0, 400, 100}, 0.5f, false},       // outside the area on x
      {{100, 400, -7000}, {0, 0.5f, 1}, {100, 400, 0}, 0.5f, false},      // and on z
      // On the area's edge (where far destinations are clamped to) is inside.
      {{5000, 400, -5000}, {0, 0.5f, 1}, {5000, 400, -5000}, 0.5f, true},
      {{-5000, 400, 5000}, {0, 0.5f, 1}, {-5000, 400, 5000}, 0.5f, true},
      {{5000.5f, 400, 100}, {0, 0.5f, 1}, {0, 400, 100}, 0.5f, false},
  };
  for (const case_s& c : cases) {
    waypoint_c w;
    w.position = c.point;
    w.direction = c.direction;
    t.setManeuvre(turn);
    t.adjustWaypoint(w);
    EXPECT_EQ(w.position, c.position) << c.point.x << " " << c.point.y << " " << c.point.z;
    EXPECT_NEAR(w.direction.y, c.directionY, 1e-5f) << c.point.y;
    EXPECT_EQ(t.getManeuvre() != nullptr, c.keepsManeuvre) << c.point.y;
  }
}

TEST_F(PlaneTracker, CruiseFractionAndWingWaggle)
{
  tracker_plane_c& t = make();
  EXPECT_FLOAT_EQ(t.cruise_speed, 125.0f);
  t.setCruiseFraction(1.5f);
  EXPECT_FLOAT_EQ(t.cruise_speed, 125.0f);
  t.setCruiseFraction(-0.1f);
  EXPECT_FLOAT_EQ(t.cruise_speed, 125.0f);
  t.setCruiseFraction(1.0f);
  EXPECT_FLOAT_EQ(t.cruise_speed, 200.0f);

  t.order(TO_FLAP_WINGS, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.4f, 0);
  const vec3_c first = t.up_target;
  t.order(TO_FLAP_WINGS, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.9f, 0);
  const vec3_c second = t.up_target;
  EXPECT_NEAR(first.getMagnitude(), 1.0f, 1e-5f);
  EXPECT_GT(first.y, 0.8f);
  EXPECT_LT(first.x * second.x, 0.0f);  // tilted to opposite sides
  EXPECT_NEAR(first.x, -second.x, 1e-5f);
  t.order(TO_FLAP_WINGS, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.1f, 0);
  EXPECT_EQ(t.up_target, vec3_c(0, 1, 0));
  // Nose along +z: the first half tilts toward -x, the second toward +x; the ends of the level
  // quarters belong to them.
  EXPECT_LT(first.x, 0.0f);
  struct phase_s {
    float phase;
    float side;  // sign of the up target's x, 0 for level
  } phases[] = {{0.0f, -1}, {0.25f, 0}, {0.5f, -1}, {0.75f, 0}, {0.76f, 1}};
  for (const phase_s& c : phases) {
    t.flapWings(c.phase);
    EXPECT_EQ((t.up_target.x > 0.0f) - (t.up_target.x < 0.0f), int(c.side)) << c.phase;
  }
}

TEST_F(PlaneTracker, Orders)
{
  tracker_plane_c& t = make();
  t.order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.getState(), TS_GROUNDED);
  EXPECT_EQ(t.getBody()->getLinearVelocity(), vec3_c(0, 0, 0));
  EXPECT_FALSE(t.getBody()->isEnabled());

  t.order(TO_GOTO, vec3_c(0, 400, 3000), vec3_c(0, 0, 1), 150, 50);
  EXPECT_EQ(t.getState(), TS_GROUNDED);
  EXPECT_EQ(t.no_destination, 0);
  EXPECT_EQ(t.target_point, vec3_c(0, 400, 3000));
  EXPECT_EQ(t.last_order, TO_GOTO);

  // What the table leaves out changes nothing.
  t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.getState(), TS_GROUNDED);
  EXPECT_EQ(t.getPath().size(), 1u);

  t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.getState(), TS_STARTING);
  EXPECT_TRUE(t.getBody()->isEnabled());
  t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.getState(), TS_STARTING);

  t.order(TO_CARRIER, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(t.getState(), TS_ONCARRIER);
  EXPECT_EQ(t.getBody()->getLinearVelocity(), vec3_c(0, 0, 0));

  tracker_plane_c& u = make();
  u.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);  // idle: no take-off
  EXPECT_EQ(u.getState(), TS_IDLE);
  u.order(TO_GOTO, vec3_c(0, 400, 3000), vec3_c(0, 0, 1), 150, 50);
  EXPECT_EQ(u.getState(), TS_GOING);
  EXPECT_EQ(u.no_destination, -1);
  u.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(u.getState(), TS_IDLE);
  EXPECT_TRUE(u.getPath().empty());
}

TEST_F(PlaneTracker, TakeOffRun)
{
  for (bool ordered : {false, true}) {
    tracker_plane_c& t = make(vec3_c(0, 0, 0), 0);
    t.order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
    step(t);  // the first update happens on the ground and gives no speed
    if (ordered) t.order(TO_GOTO, vec3_c(0, 400, 3000), vec3_c(0, 0, 1), 150, 50);
    t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
    bool climbed = false;
    for (int i = 0; i < 400 && t.getState() == TS_STARTING; ++i) {
      const float speed = t.bodySpeed();
      step(t);
      const vec3_c v = t.getBody()->getLinearVelocity();
      if (t.getState() != TS_STARTING) break;
      if (speed < t.min_speed) {
        EXPECT_NEAR(v.y, 0.0f, 1e-4f) << speed;
      } else {
        EXPECT_NEAR(v.y / std::sqrt(v.x * v.x + v.z * v.z), 0.2f, 1e-3f) << speed;
        climbed = true;
      }
    }
    EXPECT_TRUE(climbed);
    EXPECT_GE(t.bodySpeed(), 0.75f * t.max_speed);
    EXPECT_EQ(t.getState(), ordered ? TS_GOING : TS_IDLE);
  }
}

TEST_F(PlaneTracker, NearerSecondWaypointSkipsTheFirst)
{
  tracker_plane_c& t = make(vec3_c(0, 300, 0));
  t.goTo(vec3_c(0, 300, 3000), vec3_c(0, 0, 1), 150, 20);
  t.path.push_back(std::make_unique<waypoint_c>(vec3_c(0, 300, 1000), vec3_c(0, 0, 1), 150.0f, 20.0f, 0.0f, 0));
  t.path.push_back(std::make_unique<waypoint_c>(vec3_c(0, 300, -1500), vec3_c(0, 0, 1), 150.0f, 20.0f, 0.0f, 0));
  t.steer(0.04f);
  ASSERT_EQ(t.getPath().size(), 2u);
  EXPECT_FLOAT_EQ(t.current()->position.z, 1000.0f);

  // Not in a step that inserted a traffic detour.
  t.path.push_back(std::make_unique<waypoint_c>(vec3_c(0, 300, -1500), vec3_c(0, 0, 1), 150.0f, 20.0f, 2.0f, 0));
  t.traffic_avoided = true;
  t.steer(0.04f);
  EXPECT_EQ(t.getPath().size(), 3u);
}

TEST_F(PlaneTracker, TrafficDetourDropsTheManoeuvre)
{
  tracker_plane_c& t = make(vec3_c(0, 300, 0), 100);
  t.order(TO_GOTO, vec3_c(0, 300, 600), vec3_c(0, 0, 1), 150, 20);
  t.setManeuvre(trackLevel.maneuvres.addManeuvre());
  traffic(vec3_c(5, 300, 150), vec3_c(0, 0, -100), 10);
  EXPECT_EQ(step(t), TE_NONE);
  EXPECT_TRUE(t.traffic_avoided);
  EXPECT_EQ(t.getManeuvre(), nullptr);
  EXPECT_EQ(t.current()->tag, tracker_c::TAG_TRAFFIC);
}

TEST_F(PlaneTracker, TurnCommandGrowsPastOneForAnAimBehind)
{
  const vec3_c nose(0, 0, 1);
  EXPECT_NEAR(tracker_plane_c::turnCommand(nose, vec3_c(1, 0, 0)).getMagnitude(), 1.0f, 1e-5f);
  vec3_c behind(0.6f, 0, -0.8f);
  EXPECT_NEAR(tracker_plane_c::turnCommand(nose, behind).getMagnitude(), 2.0f - 0.6f, 1e-5f);
  vec3_c ahead(0.6f, 0, 0.8f);
  EXPECT_NEAR(tracker_plane_c::turnCommand(nose, ahead).getMagnitude(), 0.6f, 1e-5f);
}

// The speed goal stays in the speed range and each component of the velocity moves at most the
// acceleration (or deceleration) of one step from the speed along the nose.
TEST_F(PlaneTracker, SpeedChangesStayWithinTheLimits)
{
  struct case_s {
    float speed;
    vec3_c aim;
  } cases[] = {{100, {0, 300, 3000}}, {30, {0, 300, 3000}}, {260, {0, 300, 3000}},
               {150, {0, 300, -3000}}, {150, {2000, 300, 0}}, {199, {0, 300, 150}}};
  const float dt = 0.1f;
  for (const case_s& c : cases) {
    tracker_plane_c& t = make(vec3_c(0, 300, 0), c.speed);
    t.setCruiseFraction(1.0f);
    t.goTo(c.aim, vec3_c(0, 0, 1), 60, 20);
    t.steer(dt);
    const vec3_c v = t.getBody()->getLinearVelocity();
    const float s = std::min(std::max(c.speed, t.min_speed), t.max_speed);
    const float components[3][2] = {{v.x, 0.0f}, {v.y, 0.0f}, {v.z, s}};
    for (const auto& pair : components) {
      EXPECT_LE(pair[0] - pair[1], t.air_acc * dt + 1e-3f) << c.speed;
      EXPECT_GE(pair[0] - pair[1], -t.air_dec * dt - 1e-3f) << c.speed;
    }
    EXPECT_GE(v.getMagnitude(), t.min_speed - t.air_dec * dt - 1e-3f);
    EXPECT_LE(v.getMagnitude(), t.max_speed + t.air_acc * dt + 1e-3f);
  }
}

// One step of the speed control: braking for the waypoint's speed, slowing when badly aligned
// near the aim, cruising when far and aligned; the change is one step of air_acc or air_dec.
TEST_F(PlaneTracker, SpeedGoal)
{
  struct case_s {
    float speed;
    vec3_c aim;
    float waypointSpeed;
    int change;  // +1 accelerates, -1 brakes
  } cases[] = {
      {150, {0, 300, 100}, 50, -1},     // brakes for the waypoint's 50
      {120, {106, 300, 106}, 200, -1},  // near, 45 degrees off: goal about 103
      {160, {424, 300, 424}, 200, -1},  // 600 away, 45 degrees off: goal about 141
      {120, {0, 300, 3000}, 200, +1},   // far and aligned: cruise
  };
  const float dt = 0.1f;
  for (const case_s& c : cases) {
    tracker_plane_c& t = make(vec3_c(0, 300, 0), c.speed);
    t.setCruiseFraction(1.0f);
    t.goTo(c.aim, vec3_c(0, 0, 1), c.waypointSpeed, 20);
    t.current()->position = c.aim;  // exactly the aim, whatever the margins
    t.steer(dt);
    const float expected = c.speed + (c.change > 0 ? t.air_acc * dt : -t.air_dec * dt);
    EXPECT_NEAR(t.bodySpeed(), expected, 1e-3f) << c.speed << " " << c.aim.x << " " << c.aim.z;
  }
}

// The angular velocity is held within each rate x dt on its own axis before the torque.
TEST_F(PlaneTracker, AngularVelocityIsHeldWithinTheRates)
{
  tracker_plane_c& t = make(vec3_c(0, 300, 0), 120);
  t.air_pitch = 1;
  t.air_yaw = 2;
  t.air_roll = 3;
  t.goTo(vec3_c(0, 300, 3000), vec3_c(0, 0, 1), 200, 20);
  t.getBody()->setAngularVelocity(vec3_c(5, -5, 5));
  t.steer(0.1f);
  const vec3_c w = t.getBody()->getAngularVelocity();
  EXPECT_NEAR(w.x, 0.1f, 1e-5f);
  EXPECT_NEAR(w.y, -0.2f, 1e-5f);
  EXPECT_NEAR(w.z, 0.3f, 1e-5f);
}

// The guards turn the aim: up when under the ground margin, toward the origin outside the box.
TEST_F(PlaneTracker, HeightAndAreaGuardsTurnTheAim)
{
  struct case_s {
    vec3_c at;
    vec3_c aim;
    int pitchUp;  // sign of the pitch-up turn (rotation about -x)
    int yawLeft;  // sign of the turn toward -x (rotation about -y)
  } cases[] = {
      {{0, 300, 0}, {0, 0, 400}, -1, 0},      // a low aim high above the ground: nose down
      {{0, 60, 0}, {0, 0, 400}, +1, 0},       // the same under the ground margin: nose up
      {{4000, 300, 0}, {4000, 300, 3000}, 0, 0},
      {{4900, 300, 0}, {4900, 300, 3000}, -1, +1},  // outside the box: toward the origin (and down to it)
  };
  for (const case_s& c : cases) {
    tracker_plane_c& t = make(c.at, 120);
    t.setBox(vec3_c(-4500, 100, -4500), vec3_c(4500, 1000, 4500));
    advance(0.0);  // the world catches up with the game time first
    t.goTo(c.aim, vec3_c(0, 0, 1), 200, 20);
    t.current()->position = c.aim;
    t.steer(0.04f);
    advance(0.04);
    const vec3_c w = t.getBody()->getAngularVelocity();
    auto sign = [](float _v) { return std::fabs(_v) < 1e-4f ? 0 : _v > 0 ? 1 : -1; };
    EXPECT_EQ(sign(-w.x), c.pitchUp) << c.at.x << " " << c.at.y;
    EXPECT_EQ(sign(-w.y), c.yawLeft) << c.at.x << " " << c.at.y;
  }
}

// The level's manoeuvre records are shared by all its planes and every look-up rewrites the
// record's reference: each plane still flies toward the reference it was given, not the last one.
TEST_F(PlaneTracker, EachPlaneFliesTheReferenceItsManoeuvreWasGivenWith)
{
  maneuvre_c* chase = trackLevel.maneuvres.addManeuvre();
  chase->type = maneuvre_c::TYPE_REFERENCE;
  tracker_plane_c& left = make(vec3_c(-500, 300, 0), 120);
  tracker_plane_c& right = make(vec3_c(500, 300, 0), 120);
  advance(0.0);  // the world catches up with the game time first
  const struct {
    tracker_plane_c* plane;
    vec3_c reference;
  } given[] = {{&left, vec3_c(-1, 0, 0)}, {&right, vec3_c(1, 0, 0)}};
  for (const auto& g : given) {
    g.plane->goTo(g.plane->getBody()->getTransformation().getTranslation() + vec3_c(0, 0, 2000), vec3_c(0, 0, 1), 200, 20);
    chase->reference = g.reference;
    g.plane->setManeuvre(chase);
  }
  for (const auto& g : given) g.plane->steer(0.04f);
  advance(0.04);
  for (const auto& g : given) {
    EXPECT_EQ(g.reference.x, g.plane->getManeuvreReference().x);
    // Turning toward -x is a rotation about -y.
    const float yawLeft = -g.plane->getBody()->getAngularVelocity().y;
    EXPECT_GT(yawLeft * -g.reference.x, 1e-3f) << g.reference.x;
  }
}

// Too close to turn into the waypoint's direction in time, the plane aims at a lead-in point back
// along that direction: here to the left of a waypoint straight ahead that points right.
TEST_F(PlaneTracker, LeadInPointForATightTurn)
{
  for (bool tight : {false, true}) {
    tracker_plane_c& t = make(vec3_c(0, 300, 0), 120);
    advance(0.0);  // the world catches up with the game time first
    t.goTo(vec3_c(0, 300, tight ? 200 : 2000), vec3_c(1, 0, 0), 200, 20);
    t.steer(0.04f);
    advance(0.04);
    const float yawLeft = -t.getBody()->getAngularVelocity().y;
    if (tight)
      EXPECT_GT(yawLeft, 1e-3f);
    else
      EXPECT_NEAR(yawLeft, 0.0f, 1e-4f);
  }
}

// The roll command: levelling toward the up target at low speed only, rolling against the yaw
// rate, and banking into a yaw error at speed.
TEST_F(PlaneTracker, RollCommand)
{
  struct case_s {
    float speed;
    vec3_c omega;  // the angular velocity before the step
    vec3_c aim;
    float phase;   // the wing-waggle phase that sets the up target (0.1: level)
    int roll;      // sign of the resulting roll rate
  } cases[] = {
      {50, {0, 0, 0}, {0, 300, 3000}, 0.4f, +1},     // levels toward the tilted up target
      {50, {0, 0, 0}, {0, 300, 3000}, 0.9f, -1},     // the other side
      {250, {0, 0, 0}, {0, 300, 3000}, 0.4f, 0},     // |v|^2 >= 50000: no levelling
      {50, {0, 0.5f, 0}, {0, 300, 3000}, 0.1f, -1},  // against the yaw rate
      {120, {0, 0.2f, 0}, {2000, 300, 2000}, 0.1f, -1},  // bank into the yaw error
      {90, {0, 0.02f, 0}, {2000, 300, 2000}, 0.4f, -1},  // at 90 the bank outweighs the levelling
      {55, {0, 0.02f, 0}, {2000, 300, 2000}, 0.4f, +1},  // up to 60 there is no bank
      {120, {0, 0.2f, 0}, {-2000, 300, 2000}, 0.1f, -1},  // no bank while yawing away from the error
  };
  for (const case_s& c : cases) {
    tracker_plane_c& t = make(vec3_c(0, 300, 0), c.speed);
    t.air_pitch = t.air_yaw = t.air_roll = 25.0f;
    advance(0.0);  // the world catches up with the game time first
    t.goTo(c.aim, vec3_c(0, 0, 1), 200, 20);
    t.current()->position = c.aim;
    t.flapWings(c.phase);
    t.getBody()->setAngularVelocity(c.omega);
    t.steer(0.04f);
    advance(0.04);
    const float z = t.getBody()->getAngularVelocity().z;
    EXPECT_EQ(std::fabs(z) < 1e-4f ? 0 : z > 0 ? 1 : -1, c.roll) << c.speed << " " << c.phase << " " << c.omega.y;
  }
}

// The first update gives a plane at rest its least speed; idle keeps the speed within the limits;
// the nose's share of the velocity decides the braking.
TEST_F(PlaneTracker, FirstUpdateIdleSpeedAndBrakingAlongTheNose)
{
  tracker_plane_c& rest = make(vec3_c(0, 300, 0), 0);
  step(rest);
  EXPECT_NEAR(rest.bodySpeed(), 50.0f, 1e-3f);
  tracker_plane_c& fast = make(vec3_c(0, 300, 0), 300);
  step(fast);
  EXPECT_NEAR(fast.bodySpeed(), 200.0f, 1e-3f);

  tracker_plane_c& t = make(vec3_c(0, 300, 0), 100);
  t.target_point = vec3_c(0, 300, 250.5f);
  t.air_dec = 30;
  EXPECT_TRUE(t.isTimeToBrake(0));  // 100^2 / 30 > 250
  t.getBody()->setLinearVelocity(vec3_c(60, 0, 80));
  EXPECT_FALSE(t.isTimeToBrake(0));  // only 80 along the nose: 213
}

TEST_F(PlaneTracker, ZeroStepChangesNoSpeed)
{
  tracker_plane_c& t = make(vec3_c(0, 300, 0), 120);
  t.order(TO_GOTO, vec3_c(500, 300, 3000), vec3_c(0, 0, 1), 200, 20);
  t.getBody()->setAngularVelocity(vec3_c(0.3f, 0.2f, 0.1f));
  t.last_update = trackLevel.gameTime;
  EXPECT_EQ(t.update(), TE_NONE);
  EXPECT_NEAR(t.bodySpeed(), 120.0f, 1e-3f);
  EXPECT_EQ(t.getBody()->getAngularVelocity(), vec3_c(0, 0, 0));
}

TEST_F(PlaneTracker, ResetTrackerWithoutLimitsStepsWithoutNaN)
{
  tracker_plane_c& t = make(vec3_c(0, 300, 0), 80);
  t.order(TO_GOTO, vec3_c(500, 300, 3000), vec3_c(0, 0, 1), 200, 20);
  t.reset();
  t.goTo(vec3_c(500, 300, 3000), vec3_c(0, 0, 1), 200, 20);
  for (int i = 0; i < 20; ++i) step(t);
  EXPECT_TRUE(finite(t.getBody()->getLinearVelocity()));
  EXPECT_TRUE(finite(t.getBody()->getAngularVelocity()));
  EXPECT_TRUE(finite(t.bodyPosition()));
}

TEST_F(PlaneTracker, SaveLineRoundTripsAndCutLinesThrow)
{
  maneuvre_c* roll = trackLevel.maneuvres.addManeuvre();
  roll->setName("roll");
  tracker_plane_c& t = make();
  t.order(TO_GOTO, vec3_c(100, 400, 3000), vec3_c(0, 0, 1), 150, 50);
  t.setManeuvre(roll);
  t.flapWings(0.4f);
  const std::string line = saved(t);
  std::istringstream in(line);
  tracker_plane_c loaded(t.getBody(), &in);
  EXPECT_EQ(saved(loaded), line);
  EXPECT_EQ(loaded.getManeuvre(), roll);
  EXPECT_EQ(loaded.up_target, vec3_c(0, 1, 0));
  EXPECT_EQ(loaded.getState(), TS_GOING);

  std::istringstream cut(line.substr(0, line.size() - 4));
  try {
    tracker_plane_c broken(t.getBody(), &cut);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Damaged object record");
  }
}

// Real physics at fixed 0.04 s sub-steps over flat terrain: the jet reaches a point 2 km ahead.
TEST_F(PlaneTracker, FliesToADestinationBetweenItsMargins)
{
  tracker_plane_c& t = make(vec3_c(0, 300, 0), 100);
  // The turn rates bound the angular velocity to rate x step: 1 rad/s at 0.04 s.
  t.air_pitch = t.air_yaw = t.air_roll = 25.0f;
  t.setBox(vec3_c(-5000, 100, -5000), vec3_c(5000, 1000, 5000));
  t.order(TO_GOTO, vec3_c(300, 350, 2000), vec3_c(0, 0, 1), 150, 60);
  float lowest = 1e9f, highest = -1e9f;
  double arrivedAt = -1.0;
  const double start = trackLevel.gameTime;
  for (int i = 0; i < 1500 && arrivedAt < 0; ++i) {
    if (step(t) == TE_ARRIVED) arrivedAt = trackLevel.gameTime - start;
    lowest = std::min(lowest, t.bodyPosition().y);
    highest = std::max(highest, t.bodyPosition().y);
  }
  EXPECT_GT(arrivedAt, 0.0);
  EXPECT_LT(arrivedAt, 25.0);  // about 15.5 s at 120 units per second
  EXPECT_EQ(t.getState(), TS_IDLE);
  EXPECT_GE(lowest, ground + t.ground_margin - 20.0f);
  EXPECT_LE(highest, t.sky_margin + 20.0f);
  EXPECT_LT((t.bodyPosition() - vec3_c(300, 350, 2000)).getMagnitude(), 60.0f + 20.0f);
}

}  // namespace
