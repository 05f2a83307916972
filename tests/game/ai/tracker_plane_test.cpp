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
  // The table's own ground margin wins over the plain key.
  auto both = run("ground_margin = 120 ai_specifics = 'jet_ai' jet_ai = {ground_margin = 150, sky_margin = 800}\n");
  t.readParams(*both);
  EXPECT_FLOAT_EQ(t.ground_margin, 150.0f);
  EXPECT_FLOAT_EQ(t.sky_margin, 800.0f);
  t.readParams(*specific);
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

// The approach to the ground counts in the plane's own ground margin: with a margin of 60 over
// terrain at 40 the floor is 100, and the direction's y is scaled by the height above it over 60
// only within 60 of it.
TEST_F(PlaneTracker, TheGroundApproachScalesByTheOwnMargin)
{
  ground = 40;
  tracker_plane_c& t = make();
  t.ground_margin = 60;
  struct case_s {
    float y;
    float directionY;
  } cases[] = {
      {130, 0.25f},  // 30 above the floor: 0.5 x 30 / 60
      {145, 0.375f},  // 45 above it: 0.5 x 45 / 60
      {180, 0.5f},   // 80 above it, beyond the margin: unscaled
  };
  for (const case_s& c : cases) {
    waypoint_c w;
    w.position = vec3_c(100, c.y, 100);
    w.direction = vec3_c(0, 0.5f, 1);
    t.adjustWaypoint(w);
    EXPECT_EQ(w.position, vec3_c(100, c.y, 100)) << c.y;
    EXPECT_NEAR(w.direction.y, c.directionY, 1e-5f) << c.y;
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

  // A destination given during the take-off run is kept for its end.
  tracker_plane_c& run = make();
  run.order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  run.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  ASSERT_EQ(run.getState(), TS_STARTING);
  EXPECT_NE(run.no_destination, 0);
  run.order(TO_GOTO, vec3_c(0, 400, 3000), vec3_c(0, 0, 1), 150, 50);
  EXPECT_EQ(run.getState(), TS_STARTING);
  EXPECT_EQ(run.no_destination, 0);
  EXPECT_EQ(run.target_point, vec3_c(0, 400, 3000));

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

// |H| = |nose x aim| ahead; from abeam on (nose . aim below 1.1920929e-7) it grows to 2 - |H|.
TEST_F(PlaneTracker, TurnCommandGrowsPastOneForAnAimBehind)
{
  const vec3_c nose(0, 0, 1);
  struct row_s {
    vec3_c aim;
    float magnitude;
  } rows[] = {
      {{1, 0, 0}, 1.0f},                // abeam: 2 - 1
      {{0.6f, 0, -0.8f}, 2.0f - 0.6f},  // behind
      {{0.6f, 0, 0.8f}, 0.6f},          // ahead: as it is
      {{0.9f, 0, -0.436f}, 1.1f},       // a little behind (about 116 degrees off): 2 - 0.9
  };
  for (const row_s& r : rows)
    EXPECT_NEAR(tracker_plane_c::turnCommand(nose, r.aim).getMagnitude(), r.magnitude, 1e-5f) << r.aim.z;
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
    int change;  // +1 accelerates, -1 brakes, 0 holds
    float top;   // the top speed at the step
  } cases[] = {
      {150, {0, 300, 100}, 50, -1, 200},     // brakes for the waypoint's 50
      {120, {106, 300, 106}, 200, -1, 200},  // near, 45 degrees off: goal about 103
      {160, {424, 300, 424}, 200, -1, 200},  // 600 away, 45 degrees off: goal about 141
      {120, {0, 300, 3000}, 200, +1, 200},   // far and aligned: cruise
      // The top speed lowered to 150 under the cruise speed 200: far and aligned the goal
      // 50 + (200 - 50) x 1 x 1 = 200 is held at 150, which the plane already flies.
      {150, {0, 300, 3000}, 200, 0, 150},
  };
  const float dt = 0.1f;
  for (const case_s& c : cases) {
    tracker_plane_c& t = make(vec3_c(0, 300, 0), c.speed);
    t.setCruiseFraction(1.0f);
    t.goTo(c.aim, vec3_c(0, 0, 1), c.waypointSpeed, 20);
    t.current()->position = c.aim;  // exactly the aim, whatever the margins
    t.max_speed = c.top;
    t.steer(dt);
    const float expected = c.speed + (c.change > 0 ? t.air_acc * dt : c.change < 0 ? -t.air_dec * dt : 0.0f);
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
  // The distance is measured 0.5 short of the target point: at 30, 30^2 / 30 = 30 reaches a
  // point 30.4 away, not one 30.6 away.
  t.getBody()->setLinearVelocity(vec3_c(0, 0, 30));
  t.target_point = vec3_c(0, 300, 30.4f);
  EXPECT_TRUE(t.isTimeToBrake(0));
  t.target_point = vec3_c(0, 300, 30.6f);
  EXPECT_FALSE(t.isTimeToBrake(0));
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
  // The arrived flag goes into the line as it is, either way.
  EXPECT_TRUE(loaded.arrived);
  t.arrived = false;
  std::istringstream notArrived(saved(t));
  EXPECT_FALSE(tracker_plane_c(t.getBody(), &notArrived).arrived);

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

// --- Golden values of one steering step.

// The axes of a plane: right, up and nose (the rows of its rotation).
struct plane_axes_s {
  vec3_c right, up, nose;
};
const plane_axes_s LEVEL_AXES{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Nose down by the angle whose sine is 0.6.
const plane_axes_s NOSE_DOWN_AXES{{1, 0, 0}, {0, 0.8f, 0.6f}, {0, -0.6f, 0.8f}};
// Turned left by the angle whose sine is 0.6.
const plane_axes_s TURNED_AXES{{0.8f, 0, 0.6f}, {0, 1, 0}, {-0.6f, 0, 0.8f}};

// A plane of speeds 50 to 200 (acceleration 20, deceleration 30, cruise 125) over flat ground at
// 0 with its margins 100 and 1000; the rows place it, give it one waypoint and steer it once.
class PlaneSteering : public PlaneTracker {
protected:
  PlaneSteering()
  {
    // A ridge west of x = -50 when a row asks for it.
    trackLevel.terrain = [this](float _x, float) { return ridge && _x < -50.0f ? 250.0f : ground; };
  }
  // A plane at _at with the axes _axes moving along its nose at _speed and turning at _omega, all
  // three turn rates _rate, aiming at one waypoint at _aim with _direction and the speed _wanted.
  tracker_plane_c& aimed(const vec3_c& _at, const plane_axes_s& _axes, float _speed, const vec3_c& _omega, float _rate,
                         const vec3_c& _aim, const vec3_c& _direction, float _wanted)
  {
    world.step(trackLevel.gameTime);  // the next physics step is exactly one steering step long
    tracker_plane_c& t = make(_at, 0);
    t.air_pitch = t.air_yaw = t.air_roll = _rate;
    const plane_axes_s& a = _axes;
    t.getBody()->setTransformation(mat4x3_c(a.right.x, a.right.y, a.right.z, a.up.x, a.up.y, a.up.z, a.nose.x, a.nose.y,
                                            a.nose.z, _at.x, _at.y, _at.z));
    t.getBody()->setLinearVelocity(_axes.nose * _speed);
    t.getBody()->setAngularVelocity(_omega);
    t.goTo(_aim, _direction, _wanted, 20);
    // Exactly this waypoint, whatever the margins make of a destination.
    t.current()->position = _aim;
    t.current()->direction = _direction;
    return t;
  }
  bool ridge = false;
};

// The angular acceleration of one step (the body's inertia is the identity, so it is the torque):
// turn axis H = nose x aim direction (grown to 2 - |H| when the aim is abeam or behind), U = H - w
// in the plane's frame, y = the yaw rate;
//   roll into the yaw rate: U.z -= k1 y, k1 = smooth(|y| / 0.1) (1 from 0.1);
//   extra bank for a yaw error at speed, when y and U.y have the same sign:
//     U.z += (1 - k2) k3 U.y (-8), k2 = smooth(|U.y| / 4), k3 = smooth((speed - 60) x 0.025);
//   gains: U.x x 5, U.z x 5.5;
//   levelling: L = (up x up target) x 6.4 (1 - e), e = smooth((|v|^2 - 3600) x 2.1551725e-5)
//     (0 up to 3600, 1 from 50000): U.x += 0.1 L.x, U.z += L.z;
//   components under 0.0001 are dropped.
// The plane sits at (0, 300, 0) over flat ground at 0 unless the row moves it; "ahead" is +z.
TEST_F(PlaneSteering, TheTorqueOfOneStep)
{
  struct row_s {
    const char* what;
    vec3_c at;
    const plane_axes_s* axes;
    float speed;
    vec3_c omega;  // within rate x 0.04 on every axis, so the clamp keeps it
    float rate;
    vec3_c aim;        // relative to the plane
    vec3_c direction;  // of the waypoint; along the nose it needs no turn time (no lead-in point)
    float phase;       // wing waggle phase setting the up target (0: level)
    bool box, ridge;
    vec3_c torque;
  };
  const vec3_c ahead(0, 0, 1);
  const row_s rows[] = {
      // H = (0, 0, 1) x (0, 0.6, 0.8) = (-0.6, 0, 0); x 5.
      {"pitch up toward an aim above", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25, {0, 600, 800}, ahead, 0, false,
       false, {-3, 0, 0}},
      // H = (0, 0.6, 0); no yaw rate yet: y = 0 and U.y > 0 differ in sign, no bank.
      {"yaw toward an aim to the right", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25, {600, 0, 800}, ahead, 0, false,
       false, {0, 0.6f, 0}},
      // U.y = 0.6 - 0.05 = 0.55; k1 = smooth(0.5) = 0.5: U.z = -0.025; k2 = smooth(0.1375) = 0.0515195,
      // k3 = smooth(20 x 0.025) = 0.5: U.z += 0.9484805 x 0.5 x 0.55 x -8 = -2.0866571;
      // (-0.025 - 2.0866571) x 5.5 = -11.6141137.
      {"a slow yaw rate at 80: half of each bank term", {0, 300, 0}, &LEVEL_AXES, 80, {0, 0.05f, 0}, 25, {600, 0, 800},
       ahead, 0, false, false, {0, 0.55f, -11.6141137f}},
      // U.y = 0.4; k1 = 1: U.z = -0.2; k2 = smooth(0.1) = 0.028, k3 = 1:
      // U.z += 0.972 x 0.4 x -8 = -3.1104; -3.3104 x 5.5 = -18.2072.
      {"yawing fast at 110: full bank terms", {0, 300, 0}, &LEVEL_AXES, 110, {0, 0.2f, 0}, 25, {600, 0, 800}, ahead, 0,
       false, false, {0, 0.4f, -18.2072f}},
      // Just under 100 the bank term is not yet full: k3 = smooth(35 x 0.025) = smooth(0.875) =
      // 0.765625 x 1.25 = 0.9570313; U.z = -0.2 + 0.972 x 0.9570313 x 0.4 x -8 = -3.17675;
      // x 5.5 = -17.472125.
      // From 100 on the bank term is full: at 101 the same as at 110.
      {"yawing at 101: full bank terms", {0, 300, 0}, &LEVEL_AXES, 101, {0, 0.2f, 0}, 25, {600, 0, 800}, ahead, 0,
       false, false, {0, 0.4f, -18.2072f}},
      {"yawing at 95: the bank term not yet full", {0, 300, 0}, &LEVEL_AXES, 95, {0, 0.2f, 0}, 25, {600, 0, 800}, ahead,
       0, false, false, {0, 0.4f, -17.472125f}},
      // k3 = 0 at 55: only -0.2 x 5.5.
      {"at 55 no bank for the yaw error", {0, 300, 0}, &LEVEL_AXES, 55, {0, 0.2f, 0}, 25, {600, 0, 800}, ahead, 0, false,
       false, {0, 0.4f, -1.1f}},
      // n . D = -0.8: |H| = 0.6 grows to 2 - 0.6.
      {"an aim behind: the command grows past 1", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25, {600, 0, -800}, ahead,
       0, false, false, {0, 1.4f, 0}},
      // Up target for the phase 0.4 with the nose along +z: normalize(-0.3333, 0.6667, 0) =
      // (-0.4471599, 0.8944625, 0); up x target = (0, 0, 0.4471599); x 6.4 = 2.8618236.
      {"at 50 the wings level fully toward the up target", {0, 300, 0}, &LEVEL_AXES, 50, {0, 0, 0}, 25, {0, 0, 3000},
       ahead, 0.4f, false, false, {0, 0, 2.8618236f}},
      // |v|^2 = 26800: e = smooth(23200 x 2.1551725e-5) = smooth(0.5) = 0.5.
      {"half way to 50000 the levelling is half", {0, 300, 0}, &LEVEL_AXES, 163.70706f, {0, 0, 0}, 25, {0, 0, 3000},
       ahead, 0.4f, false, false, {0, 0, 1.4309118f}},
      // |v|^2 = 45000 (212.13203^2): e = smooth(41400 x 2.1551725e-5) = smooth(0.8922414) =
      // 0.7960947 x 1.2155172 = 0.9676668; 2.8618236 x 0.0323332 = 0.0925318.
      {"short of 50000 a little levelling is left", {0, 300, 0}, &LEVEL_AXES, 212.13203f, {0, 0, 0}, 25, {0, 0, 3000},
       ahead, 0.4f, false, false, {0, 0, 0.0925318f}},
      // |v|^2 = 52900 >= 50000: e = 1.
      {"fast, no levelling", {0, 300, 0}, &LEVEL_AXES, 230, {0, 0, 0}, 25, {0, 0, 3000}, ahead, 0.4f, false, false,
       {0, 0, 0}},
      // Flying at its aim: H = 0. up x (0, 1, 0) = (0, 0.8, 0.6) x (0, 1, 0) = (-0.6, 0, 0); x 6.4 =
      // -3.84 on the plane's right axis; a tenth of it pitches: U = (-0.384, 0, 0), in the world
      // along the right axis (1, 0, 0).
      {"nose down: a tenth of the levelling pitches", {0, 300, 0}, &NOSE_DOWN_AXES, 50, {0, 0, 0}, 25, {0, -600, 800},
       {0, -0.6f, 0.8f}, 0, false, false, {-0.384f, 0, 0}},
      // 0.015 up over 1000: H.x = -1.5e-5, x 5 = -7.5e-5 is dropped; the yaw stays.
      {"a pitch command under 0.0001 is dropped", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25, {600, 0.015f, 800},
       ahead, 0, false, false, {0, 0.6f, 0}},
      // 0.1 up over 1000: -5e-4 is kept.
      {"a pitch command over 0.0001 is kept", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25, {600, 0.1f, 800}, ahead, 0,
       false, false, {-5e-4f, 0.6f, 0}},
      // Under the ground margin (60 < 0 + 100) a level aim is lifted to D = normalize(0, 0.5, 1) =
      // (0, 0.4472136, 0.8944272): H.x = -0.4472136, x 5.
      {"under the ground margin the aim climbs at least at a half", {0, 60, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25,
       {0, 0, 3000}, ahead, 0, false, false, {-2.236068f, 0, 0}},
      // Over the ridge (330 < 250 + 100) the same.
      {"the ground margin counts from the terrain under the plane", {-100, 330, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25,
       {0, 0, 3000}, ahead, 0, false, true, {-2.236068f, 0, 0}},
      {"an aim steeper than a half is kept", {0, 60, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25, {0, 600, 800}, ahead, 0, false,
       false, {-3, 0, 0}},
      // Above the sky margin (1100 > 0 + 1000): normalize(0, -0.5, 1).
      {"above the sky margin the aim descends at least at a half", {0, 1100, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25,
       {0, 0, 3000}, ahead, 0, false, false, {2.236068f, 0, 0}},
      // Outside the box x range (4900 > 4500): D = normalize(-4900, -300, 0) = (-0.9981310,
      // -0.0611100, 0), abeam: H = (0.0611100, -0.9981310, 0) of length 1 (2 - 1 = 1); x 5 on x.
      {"outside the flight box: back toward the origin", {4900, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 25, {0, 0, 3000},
       ahead, 0, true, false, {0.3055503f, -0.9981310f, 0}},
      // Turn time 1 / (0.85 x 1) = 1.1764706 s against 200 / 200 = 1 s to the waypoint: the lead-in
      // point T' = (0, 300, 200) - (1, 0, 0) x 0.5 x 200 = (-100, 300, 200); D = (-0.4472136, 0,
      // 0.8944272); H = (0, -0.4472136, 0).
      {"too close to turn: the lead-in point back along the waypoint's direction", {0, 300, 0}, &LEVEL_AXES, 100,
       {0, 0, 0}, 1, {0, 0, 200}, {1, 0, 0}, 0, false, false, {0, -0.4472136f, 0}},
      // 300 / 200 = 1.5 s is time enough: straight at the waypoint, nothing to turn.
      {"far enough to turn: the waypoint itself", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 1, {0, 0, 300}, {1, 0, 0}, 0,
       false, false, {0, 0, 0}},
      // Behind (n . D < 0) there is no lead-in point: D = (0.4472136, 0, -0.8944272), H grows to
      // (0, 2 - 0.4472136, 0).
      {"behind: no lead-in point", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 1, {100, 0, -200}, {1, 0, 0}, 0, false,
       false, {0, 1.5527864f, 0}},
      // Turn time 1 / (0.85 x 0.2) = 5.882 s against 921.95 / 200 = 4.61 s: T' = (0, 1200, 200) -
      // (1, 0, 0) x 460.977 lowered to the sky margin: (-460.977, 1000, 200); D = normalize(-460.977,
      // 700, 200) = (-0.5349722, 0.8123624, 0.2321035); H = (-0.8123624, -0.5349722, 0); x 5 on x.
      {"a lead-in point above the sky margin is lowered to it", {0, 300, 0}, &LEVEL_AXES, 100, {0, 0, 0}, 0.2f,
       {0, 900, 200}, {1, 0, 0}, 0, false, false, {-4.0618120f, -0.5349722f, 0}},
      // T' = (-100, 300, 200) over the ridge (250): raised to 350; D = normalize(-100, 50, 200) =
      // (-0.4364358, 0.2182179, 0.8728716); H = (-0.2182179, -0.4364358, 0); x 5 on x. The ground
      // under the plane and under the waypoint is 0.
      {"a lead-in point is raised to the ground margin over the terrain under it", {0, 300, 0}, &LEVEL_AXES, 100,
       {0, 0, 0}, 1, {0, 0, 200}, {1, 0, 0}, 0, false, true, {-1.0910895f, -0.4364358f, 0}},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    ridge = r.ridge;
    tracker_plane_c& t = aimed(r.at, *r.axes, r.speed, r.omega, r.rate, r.at + r.aim, r.direction, 200);
    if (r.box) t.setBox(vec3_c(-4500, 0, -4500), vec3_c(4500, 2000, 4500));
    if (r.phase > 0.0f) t.flapWings(r.phase);
    t.steer(0.04f);
    advance(0.04);
    const vec3_c torque = (t.getBody()->getAngularVelocity() - r.omega) * (1.0f / 0.04f);
    for (int axis = 0; axis < 3; ++axis) {
      const float expected = r.torque.data()[axis];
      EXPECT_NEAR(torque.data()[axis], expected, 2e-5f + 2e-5f * std::fabs(expected)) << "axis " << axis;
    }
  }
}

// The speed of one step of 0.1 s: s = the speed within [50, 200]; the target is the waypoint's
// speed S when the braking distance (s - S)^2 / deceleration reaches the aim, else the cruise
// speed; goal = 50 + (target - 50) q (d + (1 - d) k) with d = smoothStep(200, 1000, distance),
// q = (nose . aim direction + 1) / 2, k = max(4q - 3, 0); above the goal by more than the
// deceleration x 0.1 the plane brakes, below it by more than the acceleration x 0.1 it speeds up,
// else it holds s; each velocity component moves toward the new velocity at most by those steps.
// Rows on either side of a goal bracket it to a tenth.
TEST_F(PlaneSteering, TheSpeedOfOneStep)
{
  struct row_s {
    const char* what;
    const plane_axes_s* axes;
    float speed;
    vec3_c aim;  // relative to the plane at (0, 300, 0)
    vec3_c direction;
    float wanted, cruise;  // the waypoint's speed and the cruise fraction
    float acc, dec, rate;
    vec3_c velocity;
  };
  const vec3_c ahead(0, 0, 1);
  const row_s rows[] = {
      // Far and aligned: q = 1, d = 1: the goal is the cruise speed 125.
      {"1.9 under the cruise speed holds", &LEVEL_AXES, 123.1f, {0, 0, 3000}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 123.1f}},
      {"2.1 under it speeds up by 20 x 0.1", &LEVEL_AXES, 122.9f, {0, 0, 3000}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 124.9f}},
      {"2.9 over it holds", &LEVEL_AXES, 127.9f, {0, 0, 3000}, ahead, 200, 0.5f, 20, 30, 25, {0, 0, 127.9f}},
      {"3.1 over it brakes by 30 x 0.1", &LEVEL_AXES, 128.1f, {0, 0, 3000}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 125.1f}},
      // Far, 45 degrees off: q = 0.8535534; goal = 50 + 75 q = 114.0165.
      {"far and 45 degrees off, 1.9 under the goal", &LEVEL_AXES, 112.1165f, {2000, 0, 2000}, ahead, 200, 0.5f, 20, 30,
       25, {0, 0, 112.1165f}},
      {"far and 45 degrees off, 2.9 over the goal", &LEVEL_AXES, 116.9165f, {2000, 0, 2000}, ahead, 200, 0.5f, 20, 30,
       25, {0, 0, 116.9165f}},
      // Near (141 < 200: d = 0), 45 degrees off: k = 0.4142136; goal = 50 + 75 q k = 76.5165.
      {"near and 45 degrees off, 1.9 under the goal", &LEVEL_AXES, 74.6165f, {100, 0, 100}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 74.6165f}},
      {"near and 45 degrees off, 2.9 over the goal", &LEVEL_AXES, 79.4165f, {100, 0, 100}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 79.4165f}},
      // 600 away (d = smooth(0.5) = 0.5), 45 degrees off: goal = 50 + 75 q (0.5 + 0.5 k) = 95.2665.
      {"half way, 1.9 under the goal", &LEVEL_AXES, 93.3665f, {424.26407f, 0, 424.26407f}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 93.3665f}},
      {"half way, 2.9 over the goal", &LEVEL_AXES, 98.1665f, {424.26407f, 0, 424.26407f}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 98.1665f}},
      // q = 0: the goal is the least speed 50.
      {"an aim behind, 2.9 over the least speed", &LEVEL_AXES, 52.9f, {0, 0, -3000}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 52.9f}},
      {"an aim behind, 3.1 over the least speed", &LEVEL_AXES, 53.1f, {0, 0, -3000}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 50.1f}},
      {"under the least speed the step starts from it", &LEVEL_AXES, 30, {0, 0, 3000}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 52}},
      {"over the top speed the step starts from it", &LEVEL_AXES, 260, {0, 0, 3000}, ahead, 200, 0.5f, 20, 30, 25,
       {0, 0, 197}},
      // 400 ahead, waypoint speed 60, cruise 200: 110^2 / 30 = 403.3 >= 400 brakes toward 60 ...
      {"in braking distance of the waypoint's speed", &LEVEL_AXES, 170, {0, 0, 400}, ahead, 60, 1, 20, 30, 25,
       {0, 0, 167}},
      // ... 109^2 / 30 = 396 < 400 flies on toward the cruise speed.
      {"just out of braking distance", &LEVEL_AXES, 169, {0, 0, 400}, ahead, 60, 1, 20, 30, 25, {0, 0, 171}},
      // The lead-in point (-200, 300, 400) is 447.2 away, the waypoint 400: 65^2 / 10 = 422.5 brakes
      // only for the waypoint. Toward T': d = smooth(0.309017) = 0.2274575, q = 0.9472136,
      // k = 0.7888544: goal = 50 + 150 q (d + (1 - d) k) = 168.906, 3.9 over s: speed up.
      {"the braking distance is measured to the lead-in point", &LEVEL_AXES, 165, {0, 0, 400}, {1, 0, 0}, 100, 1, 20, 10,
       0.2f, {0, 0, 167}},
      // Nose (-0.6, 0, 0.8), speeding up at 40: the new velocity (-62.4, 0, 83.2) is reached on z
      // (+3.2 within 40 x 0.1) but x may only fall by the deceleration 10 x 0.1.
      {"each component moves at most by the acceleration up and the deceleration down", &TURNED_AXES, 100,
       {-1800, 0, 2400}, {-0.6f, 0, 0.8f}, 200, 0.5f, 40, 10, 25, {-61, 0, 83.2f}},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    const vec3_c at(0, 300, 0);
    tracker_plane_c& t = aimed(at, *r.axes, r.speed, vec3_c(0, 0, 0), r.rate, at + r.aim, r.direction, r.wanted);
    t.setCruiseFraction(r.cruise);
    t.air_acc = r.acc;
    t.air_dec = r.dec;
    t.getBody()->enable(false);
    t.steer(0.1f);
    expectNear(r.velocity, t.getBody()->getLinearVelocity(), 1e-3f);
    EXPECT_TRUE(t.getBody()->isEnabled());
  }
}

// The take-off run over a step of 0.04 s with the ground acceleration 40: flat along the nose
// under the least speed, climbing at 0.2 from it, along the nose from 0.75 of the top speed (150),
// where the run ends. The spin becomes (nose x wanted direction - spin) x 0.04. On the first
// update a plane at rest gets the least speed along its nose first.
TEST_F(PlaneTracker, TakeOffStep)
{
  struct row_s {
    const char* what;
    float speed;
    vec3_c spin;
    bool firstUpdate, ordered;
    vec3_c velocity, newSpin;
    int state;
  };
  // normalize(0, 0.2, 1) = (0, 0.1961161, 0.9805807); nose x it = (-0.1961161, 0, 0).
  const row_s rows[] = {
      {"under the least speed: flat", 30, {0, 0, 0}, false, false, {0, 0, 31.6f}, {0, 0, 0}, TS_STARTING},
      {"from the least speed: climbing", 100, {0.5f, 0, 0}, false, false, {0, 19.92540f, 99.62700f},
       {(-0.1961161f - 0.5f) * 0.04f, 0, 0}, TS_STARTING},
      {"just under three quarters of the top speed", 149.9f, {0, 0, 0}, false, false, {0, 29.71160f, 148.55797f},
       {-0.00784465f, 0, 0}, TS_STARTING},
      {"at three quarters without a destination: idle", 150, {0, 0, 0}, false, false, {0, 0, 151.6f}, {0, 0, 0},
       TS_IDLE},
      {"at three quarters with a destination: going", 150, {0, 0, 0}, false, true, {0, 0, 151.6f}, {0, 0, 0}, TS_GOING},
      // 50 along the nose first, then climbing: (0, 0.1961161, 0.9805807) x 51.6.
      {"at rest on the first update", 0, {0, 0, 0}, true, false, {0, 10.11959f, 50.59796f}, {-0.00784465f, 0, 0},
       TS_STARTING},
      {"moving on the first update: its own speed", 20, {0, 0, 0}, true, false, {0, 0, 21.6f}, {0, 0, 0}, TS_STARTING},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    tracker_plane_c& t = make(vec3_c(0, 300, 0), 0);
    t.order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
    if (r.ordered) t.order(TO_GOTO, vec3_c(0, 400, 3000), vec3_c(0, 0, 1), 150, 50);
    t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
    t.first_update = r.firstUpdate;
    t.getBody()->setLinearVelocity(vec3_c(0, 0, r.speed));
    t.getBody()->setAngularVelocity(r.spin);
    t.last_update = trackLevel.gameTime - 0.04;
    EXPECT_EQ(t.update(), TE_NONE);
    expectNear(r.velocity, t.getBody()->getLinearVelocity(), 1e-3f);
    expectNear(r.newSpin, t.getBody()->getAngularVelocity(), 1e-6f);
    EXPECT_EQ(t.getState(), r.state);
    EXPECT_FALSE(t.first_update);
  }
}

// Parking on a carrier lets gravity act on the body; the take-off run switches it off again and
// wakes the body.
TEST_F(PlaneTracker, GravityOnForTheCarrierOffForTheTakeOff)
{
  tracker_plane_c& t = make();
  const dBodyID body = t.getBody()->getBodyId();
  ASSERT_EQ(dBodyGetGravityMode(body), 0);
  t.order(TO_CARRIER, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(dBodyGetGravityMode(body), 1);
  t.getBody()->enable(false);
  t.order(TO_START, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
  EXPECT_EQ(dBodyGetGravityMode(body), 0);
  EXPECT_TRUE(t.getBody()->isEnabled());
}

// Going idle keeps the speed but puts the whole of it along the nose: on a stop order and at the
// end of the path.
TEST_F(PlaneTracker, GoingIdleTurnsTheVelocityAlongTheNose)
{
  for (bool arrive : {false, true}) {
    SCOPED_TRACE(arrive ? "arriving" : "stopped");
    tracker_plane_c& t = make(vec3_c(0, 300, 0), 0);
    t.order(TO_GOTO, vec3_c(0, 300, arrive ? 10 : 3000), vec3_c(0, 0, 1), 150, 50);
    t.getBody()->setLinearVelocity(vec3_c(30, 0, 40));
    if (arrive) {
      t.last_update = trackLevel.gameTime;
      EXPECT_EQ(t.update(), TE_ARRIVED);
    } else {
      t.order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0, 0);
    }
    EXPECT_EQ(t.getState(), TS_IDLE);
    expectNear(vec3_c(0, 0, 50), t.getBody()->getLinearVelocity(), 1e-4f);
  }
}

// The path upkeep (arrival, probes, traffic) runs only with collision avoidance on: without it the
// plane flies on through its arrival radius.
TEST_F(PlaneTracker, ThePathIsKeptUpOnlyWithCollisionAvoidance)
{
  for (bool avoidance : {true, false}) {
    SCOPED_TRACE(avoidance);
    tracker_plane_c& t = make(vec3_c(0, 300, 0), 100);
    t.order(TO_GOTO, vec3_c(0, 300, 30), vec3_c(0, 0, 1), 150, 50);
    t.collision_avoidance = avoidance;
    t.last_update = trackLevel.gameTime;
    EXPECT_EQ(t.update(), avoidance ? TE_ARRIVED : TE_NONE);
    EXPECT_EQ(t.getPath().size(), avoidance ? 0u : 1u);
    EXPECT_EQ(t.getState(), avoidance ? TS_IDLE : TS_GOING);
  }
}

// A waypoint skipped because the next one is nearer switches both probes off (their leg is gone);
// without a skip they stay on.
TEST_F(PlaneTracker, ASkippedWaypointSwitchesTheProbesOff)
{
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip);
    tracker_plane_c& t = make(vec3_c(0, 300, 0));
    t.two_probes = true;
    t.goTo(vec3_c(0, 300, 3000), vec3_c(0, 0, 1), 150, 20);
    // Behind the plane, farther than the next waypoint: skipped; ahead of it, nearer: kept.
    t.path.push_back(std::make_unique<waypoint_c>(vec3_c(0, 300, 1000), vec3_c(0, 0, 1), 150.0f, 20.0f, 0.0f, 0));
    t.path.push_back(std::make_unique<waypoint_c>(vec3_c(0, 300, skip ? -1500 : 500), vec3_c(0, 0, 1), 150.0f,
                                                  20.0f, 0.0f, 0));
    t.castProbes(vec3_c(0, 300, 0), vec3_c(0, 0, 500));
    ASSERT_TRUE(trackLevel.isSensorActive(t.forward_probe));
    ASSERT_TRUE(trackLevel.isSensorActive(t.low_probe));
    t.steer(0.04f);
    EXPECT_EQ(t.getPath().size(), skip ? 2u : 3u);
    EXPECT_EQ(trackLevel.isSensorActive(t.forward_probe), !skip);
    EXPECT_EQ(trackLevel.isSensorActive(t.low_probe), !skip);
  }
}

}  // namespace
