#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "scene/physics/sensor.h"
#include "tests/game/ai/tracker_fixture.h"

namespace {

// The base with no order handling of its own: update runs the path maintenance.
class plain_tracker_c : public tracker_c {
public:
  using tracker_c::tracker_c;
  void order(int, const vec3_c&, const vec3_c&, float, float) override {}
  tracker_event_e update() override
  {
    stepPath();
    return TE_NONE;
  }
};

class Tracker : public tracker_fixture_c {
protected:
  // A tracker at _at moving at _velocity with plain limits: speeds 50 to 200.
  plain_tracker_c& make(const vec3_c& _at = vec3_c(0, 200, 0), const vec3_c& _velocity = vec3_c(0, 0, 100))
  {
    trackers.push_back(std::make_unique<plain_tracker_c>(makeBody(_at, _velocity), nullptr));
    plain_tracker_c& t = *trackers.back();
    t.min_speed = 50;
    t.max_speed = t.max_speed_init = 200;
    t.air_dec = 20;
    t.setRadius(10);
    return t;
  }
  static waypoint_c& push(tracker_c& _t, const vec3_c& _at, int _kind, bool _probed, float _speed = 100)
  {
    _t.path.push_back(std::make_unique<waypoint_c>(_at, vec3_c(0, 0, 1), _speed, 20.0f, 0.0f, _kind));
    _t.path.back()->probed = _probed;
    return *_t.path.back();
  }
  // One step of the tracker and the physics (the probes cast in one step are read in the next).
  void stepTracker(tracker_c& _t)
  {
    _t.update();
    advance(0.04);
  }
  std::vector<std::unique_ptr<plain_tracker_c>> trackers;
};

TEST_F(Tracker, ConstructionAndResetValues)
{
  plain_tracker_c& t = make();
  EXPECT_EQ(t.last_order, -1);
  EXPECT_EQ(t.no_destination, -1);
  EXPECT_FLOAT_EQ(t.sidestep_tilt, -1.0f);
  EXPECT_FLOAT_EQ(t.min_waypoint_radius, 15.0f);
  EXPECT_FLOAT_EQ(t.max_leg_length, 700.0f);
  EXPECT_FALSE(t.two_probes);
  EXPECT_FLOAT_EQ(t.low_probe_pitch, 0.01745329f);
  EXPECT_EQ(t.probe_collide_mask, 3);
  EXPECT_FALSE(t.isBoxEnabled());
  EXPECT_FLOAT_EQ(t.air_yaw, 0.5235988f);  // reset's rates until the parameters are read

  t.collision_avoidance = false;
  t.setBox(vec3_c(-1, -1, -1), vec3_c(1, 1, 1));
  push(t, vec3_c(0, 0, 100), 0, false);
  t.reset();
  EXPECT_TRUE(t.getPath().empty());
  EXPECT_FLOAT_EQ(t.air_yaw, 0.5235988f);
  EXPECT_FLOAT_EQ(t.grnd_yaw, 0.5235988f);
  EXPECT_FLOAT_EQ(t.water_yaw, 0.5235988f);
  EXPECT_FLOAT_EQ(t.air_pitch, 1.0471976f);
  EXPECT_FLOAT_EQ(t.water_pitch, 0.10471976f);
  EXPECT_FLOAT_EQ(t.water_roll, 0.10471976f);
  EXPECT_FLOAT_EQ(t.air_roll, 1.7453293f);
  EXPECT_FLOAT_EQ(t.max_speed, 0.0f);
  EXPECT_FLOAT_EQ(t.min_speed, 0.0f);
  EXPECT_FLOAT_EQ(t.air_dec, 0.0f);
  EXPECT_FLOAT_EQ(t.emergency_coefficient, 1.2f);
  EXPECT_FLOAT_EQ(t.emergency_duration, 25.0f);
  EXPECT_FLOAT_EQ(t.emergency_time, 25.0f);
  EXPECT_FLOAT_EQ(t.sidestep_max, 0.0f);
  // The path tuning from the defaults 15, 30, 30, 700 and 80 down to 0.
  EXPECT_FLOAT_EQ(t.min_waypoint_radius, 0.0f);
  EXPECT_FLOAT_EQ(t.full_speed_waypoint_radius, 0.0f);
  EXPECT_FLOAT_EQ(t.sidestep_min, 0.0f);
  EXPECT_FLOAT_EQ(t.max_leg_length, 0.0f);
  EXPECT_FLOAT_EQ(t.climb_offset, 0.0f);
  EXPECT_FLOAT_EQ(t.low_probe_pitch, 0.2617994f);
  EXPECT_TRUE(t.two_probes);
  EXPECT_TRUE(t.collision_avoidance);
  EXPECT_FALSE(t.isBoxEnabled());
  EXPECT_EQ(t.getCurrentWaypointSpeed(), -1.0f);
}

TEST_F(Tracker, ParametersKeepWhatIsMissingAndDefaultAvoidanceToTrue)
{
  plain_tracker_c& t = make();
  auto full = run(
      "min_speed = 40 max_speed_init = 250 air_yaw = 1 air_acc = 30 air_dec = 15 water_acc = 7\n"
      "emergency_duration = 9 collision_avoidance = false\n");
  t.readParams(*full);
  EXPECT_FLOAT_EQ(t.max_speed, 250.0f);
  EXPECT_FLOAT_EQ(t.max_speed_init, 250.0f);
  EXPECT_FLOAT_EQ(t.water_dec, 7.0f);
  EXPECT_FLOAT_EQ(t.emergency_time, 9.0f);
  EXPECT_FALSE(t.collision_avoidance);

  t.max_speed = 120;  // the script's top speed comes back with every read
  auto sparse = run("air_dec = 3\n");
  t.rereadParams(*sparse);
  EXPECT_TRUE(t.collision_avoidance);
  EXPECT_FLOAT_EQ(t.max_speed, 250.0f);
  EXPECT_FLOAT_EQ(t.min_speed, 40.0f);
  EXPECT_FLOAT_EQ(t.air_yaw, 1.0f);
  EXPECT_FLOAT_EQ(t.air_acc, 30.0f);
  EXPECT_FLOAT_EQ(t.air_dec, 3.0f);
  EXPECT_FLOAT_EQ(t.water_dec, 7.0f);
}

TEST_F(Tracker, BrakingTest)
{
  // Speed 100 toward a destination 250.5 ahead; deceleration 20.
  plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
  t.target_point = vec3_c(0, 200, 250.5f);
  struct case_s {
    float target;
    bool brake;
  } cases[] = {{100, false}, {150, false}, {30, false} /* 70^2/20 = 245 < 250 */, {29, true} /* 252.05 */, {40, false} /* 180 */,
                   {29.25f, true} /* 250.28: within 250.5 - 0.5 only */};
  for (const case_s& c : cases) EXPECT_EQ(t.isTimeToBrake(c.target), c.brake) << c.target;
  EXPECT_TRUE(tracker_c::isBrakingDistanceReached(0.5f, 0.0f, 1e9f));
  EXPECT_FALSE(tracker_c::isBrakingDistanceReached(0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(tracker_c::isBrakingDistanceReached(-1.0f, 1.0f, -5.0f));
}

TEST_F(Tracker, SmoothStepAndBoxClamp)
{
  EXPECT_EQ(tracker_c::smoothStep(1, 3, 0.5), 0.0);
  EXPECT_EQ(tracker_c::smoothStep(1, 3, 3), 1.0);
  EXPECT_DOUBLE_EQ(tracker_c::smoothStep(1, 3, 2), 0.5);
  plain_tracker_c& t = make();
  EXPECT_EQ(t.clampToBox(vec3_c(5000, -5, 0)), vec3_c(5000, -5, 0));
  t.setBox(vec3_c(-100, 50, -100), vec3_c(100, 400, 100));
  EXPECT_EQ(t.clampToBox(vec3_c(5000, -5, 0)), vec3_c(100, 50, 0));
}

TEST_F(Tracker, ArrivalClearsTheWholePath)
{
  plain_tracker_c& t = make(vec3_c(0, 200, 0));
  t.goTo(vec3_c(0, 200, 30), vec3_c(0, 0, 1), 100, 40);
  push(t, vec3_c(500, 200, 500), 0, false);  // a detour still ahead
  stepTracker(t);
  EXPECT_TRUE(t.getPath().empty());
}

TEST_F(Tracker, ReachedWaypointsAreDeletedAndOnePerStepWhileIdle)
{
  plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 0));
  t.target_point = vec3_c(0, 200, 600);
  push(t, vec3_c(0, 200, 600), 0, true);
  push(t, vec3_c(0, 200, 300), 0, true);
  push(t, vec3_c(0, 200, 10), 0, true);  // inside its radius of 20
  t.state = TS_GOING;
  stepTracker(t);
  ASSERT_EQ(t.getPath().size(), 2u);
  EXPECT_FLOAT_EQ(t.current()->position.z, 300.0f);
  t.state = TS_IDLE;
  stepTracker(t);
  EXPECT_EQ(t.getPath().size(), 1u);
  stepTracker(t);
  EXPECT_TRUE(t.getPath().empty());
}

TEST_F(Tracker, LongLegGainsASplitPointAndIsNotProbed)
{
  // Onto the current waypoint: the split becomes current.
  plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
  t.goTo(vec3_c(0, 200, 2000), vec3_c(0, 0, 1), 100, 10);
  t.state = TS_GOING;
  stepTracker(t);
  ASSERT_EQ(t.getPath().size(), 2u);
  EXPECT_EQ(t.current()->tag, tracker_c::TAG_DETOUR);
  EXPECT_NEAR(t.current()->position.z, 700.0f - 80.0f - 200.0f, 1e-3f);
  EXPECT_EQ(t.forward_probe, 0);

  // Onward from a probed current waypoint: the split follows it.
  plain_tracker_c& u = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
  u.target_point = vec3_c(0, 200, 3000);
  push(u, vec3_c(0, 200, 3000), 0, false);
  push(u, vec3_c(0, 200, 400), 0, true);
  u.state = TS_GOING;
  stepTracker(u);
  ASSERT_EQ(u.getPath().size(), 3u);
  EXPECT_FLOAT_EQ(u.current()->position.z, 400.0f);
  EXPECT_NEAR(u.next()->position.z, 400.0f + 420.0f, 1e-3f);
  EXPECT_EQ(u.forward_probe, 0);
}

// A destination's speed is held within the speed limits, in the order and in its waypoint; a new
// destination lets the next detour draw its own tilt.
TEST_F(Tracker, ADestinationsSpeedIsClampedAndItsTiltDrawnAnew)
{
  struct row_s {
    float speed, clamped;
  } rows[] = {{500, 200}, {10, 50}, {120, 120}};
  for (const row_s& r : rows) {
    plain_tracker_c& t = make();
    t.sidestep_tilt = 0.3f;
    t.goTo(vec3_c(0, 200, 900), vec3_c(0, 0, 1), r.speed, 25);
    EXPECT_FLOAT_EQ(t.target_speed, r.clamped) << r.speed;
    ASSERT_EQ(t.getPath().size(), 1u);
    EXPECT_FLOAT_EQ(t.destination()->speed, r.clamped) << r.speed;
    EXPECT_FLOAT_EQ(t.sidestep_tilt, -1.0f) << r.speed;
  }
}

// Re-aiming the destination keeps it within the game area and at least 60 high, or puts it on the
// terrain when the tracker's waypoints are ground waypoints; the leg must be probed again.
TEST_F(Tracker, ARetargetedDestinationGoesOnTheGroundForGroundWaypoints)
{
  trackLevel.terrain = [](float, float) { return 40.0f; };
  struct row_s {
    bool ground;
    vec3_c point, placed;
  } rows[] = {
      {false, {100, 500, 900}, {100, 500, 900}},
      {false, {100, 20, 900}, {100, 60, 900}},
      {true, {100, 500, 900}, {100, 40, 900}},
      {false, {30000, 500, 900}, {10000, 500, 900}},  // the game area ends at 10000
  };
  for (const row_s& r : rows) {
    plain_tracker_c& t = make();
    t.ground_waypoints = r.ground;
    t.goTo(vec3_c(0, 200, 900), vec3_c(0, 0, 1), 120, 25);
    t.destination()->probed = true;
    t.retargetDestination(r.point, vec3_c(1, 0, 0), 80, 30);
    ASSERT_EQ(t.getPath().size(), 1u);
    EXPECT_EQ(t.destination()->position, r.placed) << r.ground << " " << r.point.y;
    EXPECT_EQ(t.destination()->direction, vec3_c(1, 0, 0));
    EXPECT_FLOAT_EQ(t.destination()->speed, 80.0f);
    EXPECT_FLOAT_EQ(t.destination()->radius, 30.0f);
    EXPECT_FALSE(t.destination()->probed);
  }
}

// A reached waypoint takes the probes of its leg with it.
TEST_F(Tracker, AReachedWaypointSwitchesTheProbesOff)
{
  plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
  t.two_probes = true;
  t.state = TS_GOING;
  t.target_point = vec3_c(0, 200, 3000);
  push(t, vec3_c(0, 200, 3000), 0, true);
  push(t, vec3_c(0, 200, 10), 0, true);  // inside its radius of 20
  // Cast in this step: their results are not ready yet, nothing reads them off.
  t.castProbes(vec3_c(0, 200, 0), vec3_c(0, 0, 300));
  ASSERT_TRUE(trackLevel.isSensorActive(t.forward_probe));
  ASSERT_TRUE(trackLevel.isSensorActive(t.low_probe));
  t.stepPath();
  ASSERT_EQ(t.getPath().size(), 1u);
  EXPECT_FALSE(trackLevel.isSensorActive(t.forward_probe));
  EXPECT_FALSE(trackLevel.isSensorActive(t.low_probe));
}

// Both probes start at the same origin; the low one covers 0.33 of the ray's horizontal length h,
// pitched down by p = 15 degrees together with the ray's own slope: horizontal length
// 0.33 h cos p + ray.y sin p, height ray.y cos p - 0.33 h sin p, in the ray's horizontal direction.
// cos p = 0.9659258, sin p = 0.2588190.
TEST_F(Tracker, TheLowProbeTiltsTheRaysOwnSlopeDown)
{
  struct row_s {
    const char* what;
    vec3_c ray, low;
  } rows[] = {
      // l = 99: (0, -99 x 0.2588190, 99 x 0.9659258).
      {"level", {0, 0, 300}, {0, -25.6230866f, 95.6266565f}},
      // l = 99: horizontal 95.6266565 + 100 x 0.2588190 = 121.5085622; height 96.5925823 - 25.6230866.
      {"climbing", {0, 100, 300}, {0, 70.9694957f, 121.5085622f}},
      // h = 500, l = 165: horizontal 159.3777610 - 15.5291389 = 143.8486221 along (0.6, 0, 0.8);
      // height -57.9555494 - 42.7051444.
      {"descending to the side", {300, -60, 400}, {86.3091704f, -100.6606938f, 115.0788939f}},
      // No horizontal direction: the ray's own x and z (0).
      {"straight down", {0, -100, 0}, {0, -96.5925823f, 0}},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    plain_tracker_c& t = make();
    t.two_probes = true;
    t.low_probe_pitch = 0.2617994f;
    const vec3_c origin(10, 200, 20);
    t.castProbes(origin, r.ray);
    vec3_c forwardOrigin, forwardRay, lowOrigin, lowRay;
    ASSERT_NE(trackLevel.sensors.find(t.forward_probe), nullptr);
    ASSERT_NE(trackLevel.sensors.find(t.low_probe), nullptr);
    trackLevel.sensors.find(t.forward_probe)->getRay(forwardOrigin, forwardRay);
    trackLevel.sensors.find(t.low_probe)->getRay(lowOrigin, lowRay);
    expectNear(origin, forwardOrigin, 1e-4f);
    expectNear(r.ray, forwardRay, 1e-3f);
    expectNear(origin, lowOrigin, 1e-4f);
    expectNear(r.low, lowRay, 1e-3f);
  }
}

class TrackerProbes : public Tracker {
protected:
  // A tracker at height 200 going along +z toward z = 400, with both probes.
  plain_tracker_c& flying()
  {
    plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
    t.two_probes = true;
    t.low_probe_pitch = 0.2617994f;
    t.goTo(vec3_c(0, 200, 400), vec3_c(0, 0, 1), 100, 10);
    return t;
  }
  struct hit_s {
    bool hit = false;
    vec3_c point{0, 0, 0}, normal{0, 0, 0};
  };
  // Casts the probes in one step and reads them in the next (keeping what they found); the
  // detour is then current.
  void probe(plain_tracker_c& _t)
  {
    stepTracker(_t);
    ASSERT_NE(_t.forward_probe, 0);
    ASSERT_NE(_t.low_probe, 0);
    for (int i = 0; i < 2; ++i) {
      const int id = i ? _t.low_probe : _t.forward_probe;
      hits[i] = {trackLevel.sensorHasHit(id), trackLevel.getSensorHitPoint(id), trackLevel.getSensorHitNormal(id)};
    }
    _t.update();
  }
  // The detour the tracker would insert for the hit of probe _index (0 forward, 1 low), without
  // offset.
  vec3_c plainDetour(plain_tracker_c& _t, int _index)
  {
    const vec3_c p = hits[_index].point;
    vec3_c away = p - vec3_c(0, 200, 0);
    away.normalize();
    away += hits[_index].normal;
    return _t.clampToBox(_t.detourPoint(p, _t.sidestepVector(away)));
  }
  hit_s hits[2];
};

TEST_F(TrackerProbes, ForwardOnlyHitMakesALevelDetour)
{
  box("cloud", vec3_c(-100, 190, 300), vec3_c(100, 210, 320));
  plain_tracker_c& t = flying();
  probe(t);
  ASSERT_EQ(t.getPath().size(), 2u);
  EXPECT_EQ(t.current()->tag, tracker_c::TAG_DETOUR);
  EXPECT_TRUE(hits[0].hit);
  EXPECT_FALSE(hits[1].hit);
  EXPECT_NEAR(t.current()->position.y, plainDetour(t, 0).y, 1e-3f);
  EXPECT_EQ(t.getManeuvre(), nullptr);
}

TEST_F(TrackerProbes, BothHitsClimbByTheOffset)
{
  box("wall", vec3_c(-100, 0, 60), vec3_c(100, 400, 80));
  plain_tracker_c& t = flying();
  probe(t);
  ASSERT_EQ(t.getPath().size(), 2u);
  EXPECT_TRUE(hits[0].hit);
  EXPECT_TRUE(hits[1].hit);
  EXPECT_NEAR(t.current()->position.y, plainDetour(t, 1).y + t.climb_offset, 1e-3f);
}

TEST_F(TrackerProbes, LowOnlyHitClimbsThirtyToEighty)
{
  box("ridge", vec3_c(-100, 0, 20), vec3_c(100, 180, 600));
  plain_tracker_c& t = flying();
  t.climb_offset = 200;  // the rise of both hits, not this one's
  probe(t);
  ASSERT_EQ(t.getPath().size(), 2u);
  EXPECT_FALSE(hits[0].hit);
  ASSERT_TRUE(hits[1].hit);
  const float rise = t.current()->position.y - plainDetour(t, 1).y;
  EXPECT_GE(rise, 30.0f - 1e-3f);
  EXPECT_LE(rise, 80.0f + 1e-3f);
}

TEST_F(TrackerProbes, ClearLegIsFlaggedProbed)
{
  plain_tracker_c& t = flying();
  probe(t);
  ASSERT_EQ(t.getPath().size(), 1u);
  EXPECT_TRUE(t.current()->probed);
}

// The forward probe reaches past the waypoint by the look-ahead share of the speed; the low one
// covers only a third of the horizontal length.
TEST_F(TrackerProbes, ProbeReach)
{
  // Going along +z at half the top speed toward z = 400: the forward ray is 440 long, the low one
  // ends about 140 ahead and 38 lower.
  box("past the waypoint", vec3_c(-100, 190, 420), vec3_c(100, 210, 430));
  box("beyond the low reach", vec3_c(900, 0, 150), vec3_c(1100, 170, 300));
  struct case_s {
    float x;
    bool detour;
  } cases[] = {{0, true}, {1000, false}};
  for (const case_s& c : cases) {
    plain_tracker_c& t = make(vec3_c(c.x, 200, 0), vec3_c(0, 0, 100));
    t.two_probes = true;
    t.low_probe_pitch = 0.2617994f;
    t.goTo(vec3_c(c.x, 200, 400), vec3_c(0, 0, 1), 100, 10);
    probe(t);
    EXPECT_EQ(t.getPath().size(), c.detour ? 2u : 1u) << c.x;
  }
}

TEST_F(TrackerProbes, DetoursStayHighAndInTheBox)
{
  plain_tracker_c& t = make(vec3_c(0, 20, 0));
  t.sidestep_tilt = 0;
  EXPECT_GE(t.detourPoint(vec3_c(0, 0, 100), vec3_c(30, 0, 0)).y, 100.0f);
  t.setBox(vec3_c(-50, 0, -50), vec3_c(50, 90, 50));
  const vec3_c p = t.detourPoint(vec3_c(0, 0, 100), vec3_c(300, 0, 0));
  EXPECT_EQ(p, t.clampToBox(p));
  EXPECT_LE(p.y, 90.0f);

  // A climb offset does not lift a terrain detour out of the box either.
  plain_tracker_c& u = make(vec3_c(0, 200, 0));
  u.sidestep_tilt = 0;
  u.setBox(vec3_c(-1000, 0, -1000), vec3_c(1000, 300, 1000));
  push(u, vec3_c(0, 200, 900), 0, false);
  u.insertTerrainAvoidance(vec3_c(0, 200, 100), vec3_c(0, 0, -1), vec3_c(0, 500, 0));
  ASSERT_EQ(u.getPath().size(), 2u);
  EXPECT_FLOAT_EQ(u.current()->position.y, 300.0f);
}

// The three placements of a terrain detour, by the current waypoint's kind and probed flag.
TEST_F(TrackerProbes, TerrainDetourPlacement)
{
  struct case_s {
    int kind;
    bool probed;
    std::vector<float> tags;  // the path's tags from the destination to the current waypoint
    std::vector<float> zs;    // their z (the detour lies near z = 100)
  } cases[] = {
      {1, true, {0, 1, 7}, {900, -1, 300}},  // placed after the probed transient point
      {1, false, {0, 1}, {900, -1}},          // replaces the unprobed one
      {0, false, {0, 7, 1}, {900, 300, -1}},  // placed before a kind-0 point
  };
  for (const case_s& c : cases) {
    plain_tracker_c& t = make(vec3_c(0, 200, 0));
    t.sidestep_tilt = 0;
    push(t, vec3_c(0, 200, 900), 0, false, 120);
    push(t, vec3_c(0, 200, 300), c.kind, c.probed, 120).tag = 7;
    t.insertTerrainAvoidance(vec3_c(0, 200, 100), vec3_c(0, 0, -1), vec3_c(0, 0, 0));
    ASSERT_EQ(t.getPath().size(), c.tags.size()) << c.kind << c.probed;
    for (size_t i = 0; i < c.tags.size(); ++i) {
      EXPECT_EQ(t.getPath()[i]->tag, c.tags[i]) << c.kind << c.probed << i;
      if (c.tags[i] == tracker_c::TAG_DETOUR) EXPECT_FLOAT_EQ(t.getPath()[i]->speed, 60.0f);  // half of 120
      if (c.zs[i] >= 0) EXPECT_FLOAT_EQ(t.getPath()[i]->position.z, c.zs[i]);
    }
  }
}

// A detour from a probe turns away from the hit: the away vector is the hit normal plus the unit
// vector from the probe's origin, which is the current waypoint when that waypoint is probed and
// the body otherwise. The forward probe from (0, 200, 0) hits the wall at P = (0, 200, 300) with
// the normal (0, 0, -1); the body then flies at (-300, 200, 0) at half the top speed (sidestep
// 30 + 0.5 x 90 = 75), the current waypoint lies at (300, 200, 0); the tilt is 0.
TEST_F(TrackerProbes, ADetourTurnsAwayFromTheHitSeenFromTheProbesOrigin)
{
  box("wall", vec3_c(-100, 0, 300), vec3_c(100, 400, 320));
  struct row_s {
    const char* what;
    bool probed;
    vec3_c detour;
  } rows[] = {
      // away = (0, 0, -1) + (0.7071068, 0, 0.7071068); its unit (0.9238795, 0, -0.3826834) gives
      // the side (-0.3826834, 0, -0.9238795) x 75 = (-28.701257, 0, -69.290965); the detour lies
      // |P - body| = 424.264069 from the body toward P + side: (23.201679, 200, 274.846639).
      {"from the body", false, {23.201679f, 200, 274.846639f}},
      // away = (0, 0, -1) + (-0.7071068, 0, 0.7071068): side (-28.701257, 0, 69.290965), the
      // detour toward P + side: (-48.813506, 200, 341.914237).
      {"from the probed waypoint", true, {-48.813506f, 200, 341.914237f}},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
    t.sidestep_tilt = 0;
    t.setManeuvre(trackLevel.maneuvres.addManeuvre());
    push(t, vec3_c(300, 200, 0), 0, r.probed, 120);
    t.castProbes(vec3_c(0, 200, 0), vec3_c(0, 0, 500));
    advance(0.04);
    ASSERT_TRUE(trackLevel.sensorHasHit(t.forward_probe));
    expectNear(vec3_c(0, 200, 300), trackLevel.getSensorHitPoint(t.forward_probe), 1e-3f);
    expectNear(vec3_c(0, 0, -1), trackLevel.getSensorHitNormal(t.forward_probe), 1e-5f);
    t.getBody()->setPosition(vec3_c(-300, 200, 0));
    t.getBody()->setLinearVelocity(vec3_c(0, 0, 100));
    t.avoidFromSensor(t.forward_probe, vec3_c(0, 0, 0));
    ASSERT_EQ(t.getPath().size(), 2u);
    EXPECT_EQ(t.current()->tag, tracker_c::TAG_DETOUR);
    expectNear(r.detour, t.current()->position, 1e-2f);
    EXPECT_FLOAT_EQ(t.current()->speed, 60.0f);
    EXPECT_NEAR(t.current()->direction.getMagnitude(), 1.0f, 1e-5f);
    EXPECT_EQ(t.getManeuvre(), nullptr);
  }
}

// The sidestep tilt is drawn once per destination, at its first detour, within [0, 1].
TEST_F(TrackerProbes, TheSidestepTiltIsDrawnOnceForADestination)
{
  box("wall", vec3_c(-100, 0, 300), vec3_c(100, 400, 320));
  plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
  t.goTo(vec3_c(0, 200, 900), vec3_c(0, 0, 1), 120, 25);
  ASSERT_FLOAT_EQ(t.sidestep_tilt, -1.0f);
  t.castProbes(vec3_c(0, 200, 0), vec3_c(0, 0, 500));
  advance(0.04);
  ASSERT_TRUE(trackLevel.sensorHasHit(t.forward_probe));
  std::vector<float> tilts;
  for (int i = 0; i < 4; ++i) {
    t.avoidFromSensor(t.forward_probe, vec3_c(0, 0, 0));
    tilts.push_back(t.sidestep_tilt);
  }
  EXPECT_GE(tilts[0], 0.0f);
  EXPECT_LE(tilts[0], 1.0f);
  for (float tilt : tilts) EXPECT_EQ(tilt, tilts[0]);
}

// A terrain detour first drops the traffic detours at the end of the path, and in front of a
// probed transient point it drops a second transient point under it as well.
TEST_F(TrackerProbes, ATerrainDetourDropsTrailingTrafficDetoursAndASecondTransientPoint)
{
  struct point_s {
    float z;
    int kind;
    bool probed;
    float tag;
  };
  struct row_s {
    const char* what;
    std::vector<point_s> path;  // from the destination to the current waypoint
    std::vector<float> tags;    // afterwards
  } rows[] = {
      {"a traffic detour at the end", {{900, 0, false, 0}, {300, 0, false, 5}, {150, 0, false, 2}}, {0, 5, 1}},
      {"two transient points", {{900, 0, false, 0}, {600, 1, false, 6}, {300, 1, true, 7}}, {0, 1, 7}},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    plain_tracker_c& t = make(vec3_c(0, 200, 0));
    t.sidestep_tilt = 0;
    for (const point_s& w : r.path) push(t, vec3_c(0, 200, w.z), w.kind, w.probed, 120).tag = w.tag;
    t.insertTerrainAvoidance(vec3_c(0, 200, 100), vec3_c(0, 0, -1), vec3_c(0, 0, 0));
    ASSERT_EQ(t.getPath().size(), r.tags.size());
    for (size_t i = 0; i < r.tags.size(); ++i) EXPECT_EQ(t.getPath()[i]->tag, r.tags[i]) << i;
  }
}

class TrackerTraffic : public Tracker {
protected:
  plain_tracker_c& going()
  {
    plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
    t.goTo(vec3_c(0, 200, 600), vec3_c(0, 0, 1), 100, 10);
    return t;
  }
};

TEST_F(TrackerTraffic, OncomingObjectGetsADetourThatGoesWhenItHasPassed)
{
  game_object_c& other = traffic(vec3_c(5, 200, 150), vec3_c(0, 0, -100), 10);
  plain_tracker_c& t = going();
  t.current()->speed = 140;
  t.current()->probed = true;
  t.setManeuvre(trackLevel.maneuvres.addManeuvre());
  t.checkTraffic();
  EXPECT_TRUE(t.traffic_avoided);
  ASSERT_EQ(t.getPath().size(), 2u);
  EXPECT_EQ(t.current()->tag, tracker_c::TAG_TRAFFIC);
  EXPECT_FLOAT_EQ(t.current()->speed, 70.0f);  // half the speed of the point it leads to
  EXPECT_FALSE(t.destination()->probed);       // the leg must be probed again
  EXPECT_GE(t.current()->position.y, 100.0f);

  other.setLinearVelocity(vec3_c(0, 0, 300));  // now receding
  t.checkTraffic();
  EXPECT_EQ(t.getPath().size(), 1u);

  // Both legs probed clear, toward a point on the way and on to the destination: after the detour
  // both are probed again.
  push(t, vec3_c(0, 200, 300), 0, true, 140);
  t.destination()->probed = true;
  other.setLinearVelocity(vec3_c(0, 0, -100));
  t.checkTraffic();
  EXPECT_TRUE(t.traffic_avoided);
  ASSERT_EQ(t.getPath().size(), 3u);
  EXPECT_EQ(t.current()->tag, tracker_c::TAG_TRAFFIC);
  EXPECT_FALSE(t.getPath()[1]->probed);
  EXPECT_FALSE(t.destination()->probed);
}

TEST_F(TrackerTraffic, SmallOrRecedingObjectsCauseNoDetour)
{
  game_object_c& small = traffic(vec3_c(5, 200, 150), vec3_c(0, 0, -100), 1.9f);  // under a fifth of 10
  plain_tracker_c& t = going();
  t.checkTraffic();
  EXPECT_FALSE(t.traffic_avoided);
  EXPECT_EQ(t.getPath().size(), 1u);

  small.setPosition(vec3_c(3000, 200, 3000));
  traffic(vec3_c(0, 200, 60), vec3_c(0, 0, 150), 10);  // ahead but faster
  t.checkTraffic();
  EXPECT_FALSE(t.traffic_avoided);
  EXPECT_EQ(t.getPath().size(), 1u);
}

// A wingman flying alongside at the same velocity never comes closer: no closest approach lies
// ahead, however near it flies (13 apart, within the radii 10 + 10).
TEST_F(TrackerTraffic, AWingmanAlongsideAtTheSameVelocityIsNoTraffic)
{
  traffic(vec3_c(13, 200, 0), vec3_c(0, 0, 100), 10);
  plain_tracker_c& t = going();
  t.checkTraffic();
  EXPECT_FALSE(t.traffic_avoided);
  ASSERT_EQ(t.getPath().size(), 1u);
  EXPECT_EQ(t.current()->tag, tracker_c::TAG_DESTINATION);
}

// The traffic query looks half its radius ahead of the unit, and only above a speed of 3.
TEST_F(TrackerTraffic, AheadAndAboveWalkingSpeed)
{
  struct case_s {
    float speed;
    vec3_c at;  // an oncoming unit of radius 10
    bool detour;
  } cases[] = {
      {100, {0, 200, 250}, true},  // 150 from the query centre 100 ahead, 250 from the unit
      {4, {5, 200, 40}, true},
      {2, {5, 200, 40}, false},    // too slow to look
  };
  for (const case_s& c : cases) {
    game_object_c& other = traffic(c.at, vec3_c(0, 0, -100), 10);
    plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, c.speed));
    t.goTo(vec3_c(0, 200, 600), vec3_c(0, 0, 1), 100, 10);
    t.update();
    EXPECT_EQ(t.traffic_avoided, c.detour) << c.speed << " " << c.at.z;
    other.kill();
    aiObjects.tick(trackLevel.gameTime, 1);
  }
}

// The other unit's radius is its extent, the measure its owner gives setRadius: it counts whole
// in the fifth-radius rule and in the clearance of the closest approach.
TEST_F(TrackerTraffic, OtherUnitsCountWithTheirExtent)
{
  struct case_s {
    float extent, side;  // the oncoming unit's extent and its sideways offset
    bool detour;
  } cases[] = {
      {3.0f, 5.0f, true},     // above a fifth of the own 10: not ignored
      {1.9f, 5.0f, false},    // under a fifth
      {2.0f, 5.0f, false},    // exactly a fifth: still ignored
      {10.0f, 17.0f, true},   // passes within 10 + 10
      {10.0f, 21.0f, false},  // passes clear of it
  };
  for (const case_s& c : cases) {
    game_object_c& other = traffic(vec3_c(c.side, 200, 150), vec3_c(0, 0, -100), c.extent);
    plain_tracker_c& t = going();
    t.checkTraffic();
    EXPECT_EQ(t.traffic_avoided, c.detour) << c.extent << " " << c.side;
    other.kill();
    aiObjects.tick(trackLevel.gameTime, 1);
  }
}

// The traffic query is a sphere of radius 2 x speed (at least 50) half its radius ahead, and sees
// units of categories 0x10 and 0x1000; each row is an oncoming unit of radius 10 that would pass 5
// beside the unit.
TEST_F(TrackerTraffic, TheQueryReachesTwiceTheSpeedAndSeesCategories0x10And0x1000)
{
  struct row_s {
    const char* what;
    float speed;
    vec3_c at;
    uint32_t category;
    bool detour;
  } rows[] = {
      // Radius 200 around (0, 200, 100).
      {"190 from the centre", 100, {5, 200, 290}, 0x10, true},
      {"220 from the centre", 100, {5, 200, 320}, 0x10, false},
      // Radius 50 around (0, 200, 25).
      {"slow, 45 from the centre", 4, {5, 200, 70}, 0x10, true},
      {"slow, 55 from the centre", 4, {5, 200, 80}, 0x10, false},
      {"category 0x1000", 100, {5, 200, 150}, 0x1000, true},
      {"category 0x8", 100, {5, 200, 150}, 0x8, false},
      {"category 0x20", 100, {5, 200, 150}, 0x20, false},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    game_object_c& other = traffic(r.at, vec3_c(0, 0, -100), 10);
    other.setCategory(r.category);
    plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, r.speed));
    t.goTo(vec3_c(0, 200, 600), vec3_c(0, 0, 1), 100, 10);
    t.checkTraffic();
    EXPECT_EQ(t.traffic_avoided, r.detour);
    EXPECT_EQ(t.getPath().size(), r.detour ? 2u : 1u);
    // A traffic detour keeps the course of the point it leads to.
    if (r.detour) EXPECT_EQ(t.current()->direction, vec3_c(0, 0, 1));
    other.kill();
    aiObjects.tick(trackLevel.gameTime, 1);
  }
}

// Reach radius, sidestep, blended direction, turn time and the probed flag of the next leg.
TEST_F(Tracker, PathGeometry)
{
  plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));  // half the top speed
  t.min_waypoint_radius = 10;
  t.full_speed_waypoint_radius = 60;
  EXPECT_FLOAT_EQ(t.waypointRadiusForSpeed(), 30.0f);
  t.min_waypoint_radius = 40;
  EXPECT_FLOAT_EQ(t.waypointRadiusForSpeed(), 40.0f);

  // Sidesteps: to the right of the motion, lengthened with speed, tilted up by sidestep_tilt.
  struct sidestep_s {
    vec3_c v;
    float tilt;
    vec3_c expected;
  } sidesteps[] = {
      {{0, 0, 5}, 0.0f, {75, 0, 0}},  // 30 + 0.5 x (120 - 30)
      {{3, 0, 0}, 0.0f, {0, 0, -75}},
      {{0, 0, 1}, 1.5707964f, {0, 75, 0}},
  };
  for (const sidestep_s& c : sidesteps) {
    t.sidestep_tilt = c.tilt;
    const vec3_c s = t.sidestepVector(c.v);
    EXPECT_NEAR((s - c.expected).getMagnitude(), 0.0f, 1e-3f) << c.v.x << " " << c.v.z << " " << c.tilt;
  }

  // The direction of a point 100 away toward a next point 300 beyond it: a quarter nose, three
  // quarters toward the next point.
  waypoint_c w(vec3_c(0, 200, 100), vec3_c(0, 0, 0), 100, 20, 1, 0);
  waypoint_c n(vec3_c(300, 200, 100), vec3_c(0, 0, 0), 100, 20, 0, 0);
  t.blendWaypointDirection(vec3_c(0, 0, 1), n, w);
  vec3_c expected(0.75f, 0, 0.25f);
  expected.normalize();
  EXPECT_NEAR((w.direction - expected).getMagnitude(), 0.0f, 1e-5f);

  // The turn time: the largest component of nose x direction, each over 0.85 of its rate.
  t.air_pitch = 1;
  t.air_yaw = 2;
  t.air_roll = 4;
  EXPECT_NEAR(t.turnTimeEstimate(vec3_c(0, 0, 1), vec3_c(1, 0, 0)), 1.0f / (0.85f * 2), 1e-5f);  // yaw
  EXPECT_NEAR(t.turnTimeEstimate(vec3_c(0, 0, 1), vec3_c(0, -1, 0)), 1.0f / 0.85f, 1e-5f);       // pitch

  // A probed current point passes the flag on to the next one.
  push(t, vec3_c(0, 200, 900), 0, false);
  push(t, vec3_c(0, 200, 300), 0, true);
  t.flagLegProbed();
  EXPECT_TRUE(t.next()->probed);
}

// Damping never does more than stop the body within one sub-step of the level.
TEST_F(Tracker, LinearDampingIsLimitedBySubStep)
{
  for (float k : {1.0f, 1000.0f}) {
    plain_tracker_c& t = make(vec3_c(0, 200, 0), vec3_c(0, 0, 100));
    advance(0.0);  // the world catches up with the game time first
    t.dampLinearVelocity(k);
    advance(0.04);
    EXPECT_NEAR(t.bodyVelocity().z, k == 1.0f ? 96.0f : 0.0f, 0.05f) << k;
  }
}

// The save line holds its groups in a fixed order: each field gets its place number.
TEST_F(Tracker, SaveLineOrder)
{
  plain_tracker_c& t = make();
  float* floats[] = {&t.min_speed, &t.max_speed_init, &t.max_speed, &t.air_yaw, &t.grnd_yaw, &t.water_yaw,
                     &t.air_pitch, &t.water_pitch, &t.air_roll, &t.water_roll, &t.air_acc, &t.air_dec,
                     &t.grnd_acc, &t.grnd_dec, &t.water_acc, &t.water_dec, &t.emergency_coefficient,
                     &t.emergency_duration, &t.emergency_time};
  float n = 1;
  for (float* f : floats) *f = n++;
  t.state = 20;
  t.last_order = 21;
  t.no_destination = 22;
  t.target_point = vec3_c(23, 24, 25);
  t.target_direction = vec3_c(26, 27, 28);
  t.target_speed = 29;
  t.arrival_radius = 30;
  t.own_radius = 31;
  t.first_update = false;
  float* tuning[] = {&t.min_waypoint_radius, &t.full_speed_waypoint_radius, &t.traffic_clearance_factor,
                     &t.sidestep_min, &t.sidestep_max, &t.max_leg_length};
  n = 32;
  for (float* f : tuning) *f = n++;
  t.two_probes = true;
  t.low_probe_pitch = 38;
  t.climb_offset = 39;
  t.probe_lookahead = 40;
  t.probe_collide_mask = 41;
  t.ground_waypoints = true;
  t.fast_start = false;
  t.collision_avoidance = true;
  t.setBox(vec3_c(42, 43, 44), vec3_c(45, 46, 47));
  EXPECT_EQ(saved(t),
            "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 "
            "32 33 34 35 36 37 1 38 39 40 41 1 0 1 0 1 42 43 44 45 46 47 0 ");
}

TEST_F(Tracker, SaveLineRoundTripsWithTheManoeuvreByName)
{
  maneuvre_c* loop = trackLevel.maneuvres.addManeuvre();
  loop->setName("Loop");
  plain_tracker_c& t = make();
  t.goTo(vec3_c(10, 200, 900), vec3_c(0, 0, 1), 120, 25);
  push(t, vec3_c(0, 250, 300), 1, true).tag = 2;
  t.setBox(vec3_c(-100, 0, -100), vec3_c(100, 500, 1000));
  t.setManeuvre(loop);
  const std::string line = saved(t);

  std::string upper = line;  // looked up in any letter case
  upper.replace(upper.find("\"Loop\""), 6, "\"LOOP\"");
  std::istringstream in(upper);
  plain_tracker_c loaded(t.getBody(), &in);
  EXPECT_EQ(loaded.getManeuvre(), loop);
  EXPECT_EQ(saved(loaded), line);
  EXPECT_EQ(loaded.forward_probe, 0);

  loop->setName("other");
  std::istringstream unknown(line);
  plain_tracker_c without(t.getBody(), &unknown);
  EXPECT_EQ(without.getManeuvre(), nullptr);
}

TEST_F(Tracker, DamagedSaveLinesThrow)
{
  plain_tracker_c& t = make();
  t.goTo(vec3_c(10, 200, 900), vec3_c(0, 0, 1), 120, 25);
  const std::string line = saved(t);
  std::vector<std::string> bad = {line.substr(0, line.size() / 2), line.substr(0, line.size() - 3), "x y z"};
  for (const std::string& text : bad) {
    std::istringstream in(text);
    try {
      plain_tracker_c loaded(t.getBody(), &in);
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Damaged object record");
    }
  }
}

TEST_F(Tracker, TooManySavedWaypointsThrow)
{
  plain_tracker_c& t = make();
  std::string line = saved(t);
  // The count follows the thirteenth group: three booleans after the collide mask " 3 ".
  const size_t at = line.find(" 3 0 0 1 0 ");
  ASSERT_NE(at, std::string::npos);
  line.replace(at, 11, " 3 0 0 1 4097 ");
  std::istringstream in(line);
  EXPECT_THROW(plain_tracker_c(t.getBody(), &in), std::runtime_error);
}

}  // namespace
