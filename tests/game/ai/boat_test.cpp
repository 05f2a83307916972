// Boats: creation and tracker values, orders to points and along walk paths, weapons, messages,
// death and the saved record.

#include "tests/game/ai/boat_fixture.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "game/objects/bullet_manager.h"
#include "game/objects/core/unit_camera.h"
#include "scene/aggregate.h"
#include <stdexcept>

using boat_test = boat_fixture_c;

// --- Creation.

TEST_F(boat_test, TheTrackerTakesTheBoatsOwnValues)
{
  // BOAT gives a hull 10 long and max_speed_init = 10, so radius and top speed come out as the
  // same number here. Many of the path tests below rely on this pair: their look-ahead distance of
  // 20 is the one plus the other.
  boat_c& b = boat(BOAT, vec3_c(0, 0, 0));
  const tracker_boat_c* t = b.getTracker();
  ASSERT_NE(nullptr, t);
  struct case_s {
    const char* name;
    float value, expected;
  };
  // The list copies the tracker's fields when it is built, so the loop compares a snapshot. The
  // comparison is exact, without a tolerance.
  for (const case_s& test :
       {case_s{"look-ahead at rest", t->min_waypoint_radius, 5},
        case_s{"look-ahead at full speed", t->full_speed_waypoint_radius, 15},
        case_s{"tuning one", t->traffic_clearance_factor, 0.5f}, case_s{"tuning two", t->sidestep_min, 3},
        case_s{"tuning three", t->sidestep_max, 20}, case_s{"tuning four", t->max_leg_length, 100},
        case_s{"tuning five stays", t->climb_offset, 80}, case_s{"tuning six", t->probe_lookahead, 15},
        case_s{"radius", t->own_radius, 10}, case_s{"top speed from the script", t->max_speed, 10}})
    EXPECT_EQ(test.expected, test.value) << test.name;
  EXPECT_EQ(2, t->probe_collide_mask);
  EXPECT_TRUE(t->ground_waypoints);
  EXPECT_EQ(&b, t->getOwner());
  // The boat and its AI must share one tracker. Other tests read it through the boat while the
  // orders run through the AI, and two separate trackers would drift apart.
  EXPECT_EQ(t, b.getAI()->getTracker());
}

// The same two masks go into an unarmed and an armed boat; only the armed one may show them. The
// AI's target mask is then the union of the gun and missile masks, which here is 256 | 64 = 320.
TEST_F(boat_test, OnlyAnArmedBoatReadsTheTargetMasks)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  const std::string masks = "guntarget_category_mask = 256 missiletarget_category_mask = 64 ";
  boat_c& plain = boat(std::string(BOAT) + masks + "\n", vec3_c(0, 0, 0));
  EXPECT_EQ(0, plain.getGunMask());
  // With no weapon the masks in the script are ignored: the gun mask stays 0 and the AI's own
  // target mask keeps all its bits set.
  EXPECT_EQ(0xffffffffu, plain.getAI()->getTargetMask());
  boat_c& armed = boat(std::string(BOAT) + masks + "machine_gun = 1\n", vec3_c(0, 0, 50));
  EXPECT_EQ(256, armed.getGunMask());
  EXPECT_EQ(64, armed.getMissileMask());
  EXPECT_EQ(256u | 64u, armed.getAI()->getTargetMask());
  // Armed but without masks in its script, the boat falls back to defaults. Their union is 4112 |
  // 2 = 4114; the test does not tell which part belongs to the gun.
  boat_c& defaults = boat(std::string(BOAT) + "machine_gun = 1\n", vec3_c(0, 0, 100));
  EXPECT_EQ(4112u | 2u, defaults.getAI()->getTargetMask());
}

// --- Orders.

TEST_F(boat_test, AGotoIsClampedIntoTheGameAreaAndFinishesOnArrival)
{
  // The area ends at z 40, so the order to z 500 must come out as z 40, with x and y unchanged
  // because 0 lies inside their ranges.
  sea.hasArea = true;
  sea.areaMin = vec3_c(-100, -10, -100);
  sea.areaMax = vec3_c(100, 10, 40);
  boat_c& b = boat(BOAT, vec3_c(0, 0, 0));
  b.aiGoto(vec3_c(0, 0, 500));
  const ai_state_c* order = b.getAI()->getCurrentOrder();
  ASSERT_NE(nullptr, order);
  EXPECT_EQ(AI_GOTO, order->kind);
  EXPECT_EQ(20.0f, order->value);
  EXPECT_EQ(1u, order->flags);
  EXPECT_EQ(0.0f, order->speed);
  EXPECT_EQ(ai_c::SCRIPT_GOTO, b.getAI()->scriptOrder);
  // The clamped point shows up in the tracker only after a steering step. Those steps lie at least
  // 0.2 s apart and the sub-step is 0.1 s, so two updates are the fewest that reach one.
  run(b, 2);
  EXPECT_EQ("AI_GOTO", b.getModeName());
  EXPECT_EQ(vec3_c(0, 0, 40), b.getTracker()->target_point);
  EXPECT_EQ(TS_GOING, b.getTracker()->getState());
  // The boat runs to within 20 of the clamped point, and the order ends.
  for (int k = 0; k < 300 && kind(b) == AI_GOTO; ++k) run(b, 1);
  EXPECT_NE(AI_GOTO, kind(b));
  // Arrival is judged at 20 from the clamped point, so the order should end near z 40 - 20 = 20.
  // The bounds leave 5 below that and rule out a boat that sailed on to the point or beyond it.
  EXPECT_LT(b.getPosition().z, 40.0f);
  EXPECT_GT(b.getPosition().z, 15.0f);
  const std::vector<std::string> calls = sea.calls();
  ASSERT_FALSE(calls.empty());
  // find() returning 0 means the first recorded call starts with this name, so the callback
  // carrying the boat's name comes before anything else.
  EXPECT_EQ(0u, calls.front().find("onAiGotoFinish_b"));
}

// Checks how the starting parameter and direction are chosen. The lane is 400 long, so a boat at x
// 200 gets 200 / 400 = 0.5, and standing 3 to the side does not change that.
TEST_F(boat_test, TheDirectionAlongAPathFollowsTheWayTheBoatFaces)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(400, 0, 0)});
  // The level's map holds a plain pointer to the local path and does not own it.
  sea.paths["road"] = &path;
  struct case_s {
    vec3_c facing;
    float direction;
  };
  for (const case_s& test : {case_s{vec3_c(1, 0, 0), 1}, case_s{vec3_c(-1, 0, 0), -1}, case_s{vec3_c(0, 0, 1), 1}}) {
    boat_c& b = boat(BOAT, vec3_c(200, 0, 3));
    b.setOrientation(facing(test.facing));
    b.aiFollowPath("road");
    // The third case faces straight across the lane, so neither way along it is favoured; the tie
    // must count as forward, 1.
    EXPECT_EQ(test.direction, b.getPathDirection()) << test.facing.x << " " << test.facing.z;
    EXPECT_NEAR(0.5f, b.getPathParam(), 0.01f);
    EXPECT_EQ(AI_FOLLOW_PATH, kind(b));
    EXPECT_EQ(ai_c::SCRIPT_FOLLOW_PATH, b.getAI()->scriptOrder);
    b.kill();
  }
}

TEST_F(boat_test, AClosedPathIsSailedRoundAndRound)
{
  walk_path_c path;
  // A square of side 100 whose end stops 3 short of its start: closed.
  makePath(path, {vec3_c(0, 0, 0), vec3_c(100, 0, 0), vec3_c(100, 0, 100), vec3_c(0, 0, 100), vec3_c(0, 0, 3)});
  sea.paths["loop"] = &path;
  // The four legs add up to 100 + 100 + 100 + 97 = 397, so the boat starts at a parameter of about
  // 50 / 397 = 0.13, heading along the first leg.
  boat_c& b = boat(BOAT, vec3_c(50, 0, 0));
  b.setOrientation(facing(vec3_c(1, 0, 0)));
  b.aiFollowPath("loop");
  ASSERT_EQ(1.0f, b.getPathDirection());
  // Two laps of about 400 at 10 a second, with a margin.
  int wraps = 0;
  float last = b.getPathParam();
  for (int k = 0; k < 1000; ++k) {
    run(b, 1);
    // One update moves the boat about 1 unit, some 0.0025 of the parameter. A fall of more than
    // 0.5 between two updates can therefore only be the jump from the end of the loop back to its
    // start.
    if (b.getPathParam() < last - 0.5f) ++wraps;
    last = b.getPathParam();
    ASSERT_TRUE(allFinite(b.getPosition())) << k;
  }
  EXPECT_GE(wraps, 2);
  EXPECT_EQ(AI_FOLLOW_PATH, kind(b));
  // A closed path has no finish, so after more than two laps the order still stands and no finish
  // callback has been recorded.
  EXPECT_TRUE(sea.calls().empty());
}

TEST_F(boat_test, AnOpenPathEndsNearItsEndWithTheCallbacks)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(150, 0, 0)});
  sea.paths["road"] = &path;
  boat_c& b = boat(BOAT, vec3_c(10, 0, 0));
  b.setOrientation(facing(vec3_c(1, 0, 0)));
  b.aiFollowPath("road");
  // The boat has less than 140 to cover, about 14 s at full speed. The limit of 600 steps, 60 s,
  // leaves room for speeding up and keeps the loop from running on if the order does not end.
  for (int k = 0; k < 600 && kind(b) == AI_FOLLOW_PATH; ++k) run(b, 1);
  EXPECT_NE(AI_FOLLOW_PATH, kind(b));
  // Done once the parameter is within 0.3 x the radius of the end.
  EXPECT_GE(b.getPathParam() * 150.0f, 150.0f - 0.3f * b.getExtent() - 1e-3f);
  // Ending the order must also stop the tracker; if it kept its last target, the boat would go on
  // sailing without an order.
  EXPECT_NE(TS_GOING, b.getTracker()->getState());
  EXPECT_EQ(TO_STOP, b.getTracker()->last_order);
  const std::vector<std::string> names = sea.callNames();
  ASSERT_EQ(2u, names.size());
  // Two callbacks follow one finish, in this order: first the one with the boat's name as its
  // suffix, then the general one.
  EXPECT_EQ("onAiFollowPathFinish_b", names[0]);
  EXPECT_EQ("onAiFollowPathFinish", names[1]);
}

// Drives single steering steps by hand to pin down two results: the parameter found by sampling
// around the old one, and the target point that is then set ahead of it.
TEST_F(boat_test, OneSteeringStepRefinesTheParameterAndAimsAheadOnThePath)
{
  // A straight lane along +x at height 0 whose parameter is x / 1000.
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(1000, 0, 0)});
  sea.paths["lane"] = &path;
  const float length = path.getLength();
  struct case_s {
    const char* what;
    float facing, speed, movedTo;
    int sample;
  };
  // Ten samples from 0.1, each max(speed, 2) / length x 0.3 further along the way the boat sails;
  // the one nearest the boat's new place wins.
  for (const case_s& test : {case_s{"at rest", 1, 0, 104, 7}, case_s{"slow", 1, 1, 104, 7},
                             case_s{"at 10", 1, 10, 104, 1}, case_s{"past the last sample", 1, 2, 110, 9},
                             case_s{"backwards", -1, 10, 96, 1}}) {
    // The boat floats at height 5 above a lane at height 0, which shows whether the target takes
    // its height from the boat or from the path.
    boat_c& b = boat(BOAT, vec3_c(100, 5, 0));
    b.setOrientation(facing(vec3_c(test.facing, 0, 0)));
    b.aiFollowPath("lane");
    ASSERT_NEAR(0.1f, b.getPathParam(), 1e-6f) << test.what;
    // Moving the boat after the order leaves the stored parameter at 0.1 while the boat is
    // elsewhere, which is the gap the sampling has to close.
    b.setPosition(vec3_c(test.movedTo, 5, 0));
    b.setLinearVelocity(vec3_c(test.facing * test.speed, 0, 0));
    // Calling steer() directly gives exactly one steering step, without waiting for the 0.2 s that
    // update() keeps between them.
    b.steer();
    // At rest a sample step is 2 / 1000 x 0.3 = 0.0006, or 0.6 units; the boat moved 4, and sample
    // 7 at 4.2 is nearer than sample 6 at 3.6. At speed 10 the step is 3 units, so sample 1 at 3
    // beats sample 2 at 6. A move of 10 at speed 2 lies beyond sample 9 at 5.4, so the last sample
    // wins and the parameter lags behind the boat.
    const float step = std::max(test.speed, 2.0f) / length * 0.3f;
    const float param = 0.1f + test.facing * static_cast<float>(test.sample) * step;
    EXPECT_NEAR(param, b.getPathParam(), 1e-6f) << test.what;
    // The tracker goes (top speed 10 + radius 10) / length further, at the boat's own height,
    // arriving within 0.3 x the radius.
    const tracker_boat_c& t = *b.getTracker();
    // For the boat at rest the parameter lands at 104.2 units, so the target lies at x 124.2.
    // Sailing backwards from 97 it lies at 77, because the look-ahead takes the sign of the
    // direction.
    EXPECT_NEAR(1000.0f * (param + test.facing * 20.0f / length), t.target_point.x, 1e-2f) << test.what;
    EXPECT_EQ(5.0f, t.target_point.y) << test.what;
    EXPECT_EQ(3.0f, t.arrival_radius) << test.what;
    // The tracker is asked for full speed whatever the boat's present speed, even from rest.
    EXPECT_EQ(10.0f, t.target_speed) << test.what;
    b.kill();
  }
}

// Of two samples equally near the boat the refinement keeps the first (the lower i).
TEST_F(boat_test, TheRefinementKeepsTheFirstOfEquallyNearSamples)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(1000, 0, 0)});
  boat_c& b = sailing(path, "lane", vec3_c(100, 0, 0), vec3_c(1, 0, 0));
  // At rest: samples t_i = frac(p + i x 2 / length x 0.3 + 1).
  const float p = b.getPathParam();
  // The boat is at rest, so the lower limit of 2 stands in for its speed, as in the test above.
  const float step = 2.0f / path.getLength() * 0.3f;
  // The lambda repeats the float arithmetic of the refinement, including the + 1 before the whole
  // part is removed. The last check compares exactly, so a shorter formula that rounds differently
  // would fail it.
  const auto sample = [&](int _i) {
    const float v = p + static_cast<float>(_i) * step + 1.0f;
    return v - std::floor(v);
  };
  const float t0 = sample(0), t1 = sample(1);
  ASSERT_NE(t0, t1);
  // A place halfway between the two samples' points, at exactly equal distances.
  const float x0 = path.getPosition(t0).x, x1 = path.getPosition(t1).x;
  // In floats the midpoint need not be equally far from both points. The loop below moves x by one
  // representable value at a time, towards x0 when k is even and towards x1 when it is odd, until
  // both squared distances match bit for bit.
  float x = 0.5f * (x0 + x1);
  bool equal = false;
  for (int k = 0; k < 8 && !equal; ++k) {
    const vec3_c at(x, 0, 0);
    equal = (path.getPosition(t0) - at).getSquareMagnitude() == (path.getPosition(t1) - at).getSquareMagnitude();
    if (!equal) x = std::nextafter(x, k % 2 ? x1 : x0);
  }
  // Without an exact tie one sample would simply be nearer, and the test would say nothing about
  // which of two equals is kept.
  ASSERT_TRUE(equal);
  b.setPosition(vec3_c(x, 0, 0));
  b.steer();
  EXPECT_EQ(t0, b.getPathParam());
}

// Sailing backwards on an open path short of its start, the target parameter below 0 becomes 0:
// the tracker goes to the start, not to a point before it where the path's data run on.
TEST_F(boat_test, BackwardsBeforeTheStartOfAnOpenPathTheTargetIsTheStart)
{
  walk_path_c road;
  makePath(road, {vec3_c(0, 0, 0), vec3_c(150, 0, 0)});
  // Before its first key the path goes on in a straight line (its envelopes' pre-behaviour).
  for (int axis = 0; axis < 3; ++axis) road.getAxis(axis)->setPreBehaviour(envelope_c::linear);
  // Confirms that the path really runs on before its start: -0.1 of a length of 150 is about x
  // -15. If the path stood still there, a target that had not been limited to 0 would give the
  // same point and go unnoticed.
  ASSERT_LT(road.getPosition(-0.1f).x, -1.0f);
  // At x 15 the target lies (top speed 10 + extent 10) / 150 back, 5 units before the start,
  // while the boat is farther than 0.3 x its extent (3) from the start.
  boat_c& b = sailing(road, "road", vec3_c(15, 0, 0), vec3_c(-1, 0, 0));
  ASSERT_EQ(-1.0f, b.getPathDirection());
  // The parameter is 15 / 150 = 0.1 and the look-ahead 20 / 150 = 0.133, so the target parameter
  // is -0.033 before it is raised to 0.
  b.steer();
  ASSERT_EQ(AI_FOLLOW_PATH, kind(b));
  const tracker_boat_c& t = *b.getTracker();
  EXPECT_NEAR(0.0f, t.target_point.x, 1e-3f);
  EXPECT_NEAR(0.0f, t.target_point.z, 1e-3f);
}

TEST_F(boat_test, SailedBackwardsAClosedPathWrapsAndAnOpenOneEndsAtItsStart)
{
  walk_path_c loop, road;
  makePath(loop, {vec3_c(0, 0, 0), vec3_c(100, 0, 0), vec3_c(100, 0, 100), vec3_c(0, 0, 100), vec3_c(0, 0, 3)});
  makePath(road, {vec3_c(0, 0, 0), vec3_c(150, 0, 0)});
  sea.paths["loop"] = &loop;
  sea.paths["road"] = &road;
  // Round the loop the other way: the parameter jumps from near 0 to near 1 each lap.
  boat_c& b = boat(BOAT, vec3_c(50, 0, 0));
  b.setOrientation(facing(vec3_c(-1, 0, 0)));
  b.aiFollowPath("loop");
  ASSERT_EQ(-1.0f, b.getPathDirection());
  int wraps = 0;
  float last = b.getPathParam();
  for (int k = 0; k < 1000; ++k) {
    run(b, 1);
    // The mirror image of the forward lap count: sailing backwards, the parameter falls steadily,
    // and a rise of more than 0.5 in one update marks the jump from the start to the end.
    if (b.getPathParam() > last + 0.5f) ++wraps;
    last = b.getPathParam();
  }
  EXPECT_GE(wraps, 2);
  EXPECT_EQ(AI_FOLLOW_PATH, kind(b));
  b.kill();

  // Down the road to its start: done within 0.3 x the radius of it.
  boat_c& back = boat(BOAT, vec3_c(140, 0, 0));
  back.setOrientation(facing(vec3_c(-1, 0, 0)));
  back.aiFollowPath("road");
  for (int k = 0; k < 600 && kind(back) == AI_FOLLOW_PATH; ++k) run(back, 1);
  EXPECT_NE(AI_FOLLOW_PATH, kind(back));
  EXPECT_LE(back.getPosition().x, 0.3f * back.getExtent());
  EXPECT_EQ(TO_STOP, back.getTracker()->last_order);
  const std::vector<std::string> names = sea.callNames();
  // The sum covers one call of each name, both from the road; a finish reported for the loop would
  // push it above 2.
  EXPECT_EQ(2, std::count(names.begin(), names.end(), std::string("onAiFollowPathFinish")) +
                   std::count(names.begin(), names.end(), std::string("onAiFollowPathFinish_b")));
}

// A path is closed when its ends lie less than 5 apart: near the end, the target (20 ahead) runs
// on past the start along the first leg; with its ends 5 apart it is open, and the target stops
// at the end.
TEST_F(boat_test, APathIsClosedWhenItsEndsLieLessThanFiveApart)
{
  struct case_s {
    float gap;
    bool closed;
  };
  for (const case_s& test : {case_s{4.9f, true}, case_s{5.0f, false}}) {
    SCOPED_TRACE(test.gap);
    walk_path_c u;
    // The path is a U whose last leg runs along x 0 back towards the start, so the distance
    // between its two ends is exactly the gap, 4.9 or 5.
    makePath(u, {vec3_c(0, 0, 0), vec3_c(100, 0, 0), vec3_c(100, 0, 50), vec3_c(0, 0, 50), vec3_c(0, 0, test.gap)});
    // The boat on the last leg 10 short of the end, heading for it: the target parameter
    // p + (top speed 10 + radius 10) / length lies past 1.
    boat_c& b = sailing(u, "u", vec3_c(0, 0, 15), vec3_c(0, 0, -1));
    ASSERT_EQ(1.0f, b.getPathDirection());
    b.steer();
    ASSERT_EQ(AI_FOLLOW_PATH, kind(b));
    // With a gap of 4.9 the length is 295.1 and the boat stands 285 along it, at 0.966. Adding 20
    // / 295.1 = 0.068 gives 1.034, which wraps to about 9.9 units along the first leg.
    const float target = b.getPathParam() + 20.0f / u.getLength();
    ASSERT_GT(target, 1.0f);
    // Closed: wrapped to target - 1, about 10 along the first leg; open: the end itself.
    const vec3_c expected = test.closed ? u.getPosition(target - 1.0f) : vec3_c(0, 0, test.gap);
    const tracker_boat_c& t = *b.getTracker();
    EXPECT_NEAR(expected.x, t.target_point.x, 1e-2f);
    EXPECT_NEAR(expected.z, t.target_point.z, 1e-2f);
    if (test.closed) {
      // The first leg runs along z 0, so a wrapped target must have z 0 and x near 9.9. This holds
      // independently of getPosition(), which supplied the expected point above.
      EXPECT_NEAR(0.0f, t.target_point.z, 1e-2f);
      EXPECT_GT(t.target_point.x, 5.0f);
      EXPECT_LT(t.target_point.x, 15.0f);
    }
    b.kill();
  }
}

TEST_F(boat_test, AnOpenPathEndsByItsParameterWithTheBoatOffToTheSide)
{
  walk_path_c road;
  makePath(road, {vec3_c(0, 0, 0), vec3_c(150, 0, 0)});
  sea.paths["road"] = &road;
  struct case_s {
    float x;
    bool done;
  };
  // 8 to the side of the lane, farther than 0.3 x the radius from the end: the parameter decides.
  for (const case_s& test : {case_s{149.5f, true}, case_s{140.0f, false}}) {
    boat_c& b = boat(BOAT, vec3_c(test.x, 0, 8));
    b.setOrientation(facing(vec3_c(1, 0, 0)));
    b.aiFollowPath("road");
    b.steer();
    // At x 149.5 the parameter leaves 0.5 of the path, under the limit of 3, so the order ends
    // although the boat itself is about 8 from the end point. At x 140 there are 10 left and it
    // goes on.
    EXPECT_EQ(test.done, kind(b) != AI_FOLLOW_PATH) << test.x;
    b.kill();
  }
}

TEST_F(boat_test, PathErrorsAndDeadBoats)
{
  boat_c& b = boat(BOAT, vec3_c(0, 0, 0));
  try {
    b.aiFollowPath("nowhere");
    FAIL() << "no error";
  } catch (const std::runtime_error& _e) {
    EXPECT_STREQ("There is no such path (nowhere)", _e.what());
  }
  // The failed lookup must come before anything is stored, so the unknown name does not stay
  // behind on the boat.
  EXPECT_TRUE(b.getPathName().empty());
  // A path of no length: no NaN, the boat stays put.
  walk_path_c dot;
  makePath(dot, {vec3_c(3, 0, 3), vec3_c(3, 0, 3)});
  sea.paths["dot"] = &dot;
  b.aiFollowPath("dot");
  // Both keys are the same point, so the length is 0 and any division by it would give an infinity
  // or NaN. Such a value would spread from the parameter into the position, hence the checks on
  // both.
  run(b, 10);
  EXPECT_TRUE(allFinite(b.getPosition()));
  EXPECT_EQ(vec3_c(0, 0, 0), b.getPosition());
  EXPECT_TRUE(std::isfinite(b.getPathParam()));
  // A path of one key likewise.
  walk_path_c single;
  makePath(single, {vec3_c(7, 0, 7)});
  sea.paths["single"] = &single;
  b.aiFollowPath("single");
  run(b, 10);
  EXPECT_EQ(vec3_c(0, 0, 0), b.getPosition());
  EXPECT_TRUE(std::isfinite(b.getPathParam()));
  // One key gives no stretch of path to compare the boat's facing with, so the direction must fall
  // back to forward.
  EXPECT_EQ(1.0f, b.getPathDirection());

  // A dead boat takes neither order.
  walk_path_c road;
  makePath(road, {vec3_c(0, 0, 0), vec3_c(100, 0, 0)});
  sea.paths["road"] = &road;
  boat_c& dead = boat(BOAT, vec3_c(0, 0, 50), "dead");
  // The go-to is given while the boat still has energy, so there is an existing order that the
  // later calls could wrongly replace.
  dead.aiGoto(vec3_c(0, 0, 80));
  dead.setEnergy(0.0f, 0.0f);
  dead.aiFollowPath("road");
  dead.aiStop();
  EXPECT_EQ(AI_GOTO, kind(dead));
  EXPECT_EQ(1, dead.getAI()->scriptOrder);  // still the go-to's state, not the stop's 6
  EXPECT_TRUE(dead.getPathName().empty());
  // Nor does it steer or sail.
  run(dead, 10);
  EXPECT_EQ(vec3_c(0, 0, 50), dead.getPosition());
  // Updates still reach the dead boat, but the steering time stays at its initial 0, which shows
  // that no steering step was taken at all.
  EXPECT_EQ(0.0, dead.getLastSteerTime());
}

TEST_F(boat_test, StopEndsTheOrderWithoutCallbackAndStopsTheTracker)
{
  boat_c& b = boat(BOAT, vec3_c(0, 0, 0));
  b.aiGoto(vec3_c(0, 0, 500));
  run(b, 3);
  ASSERT_EQ(TS_GOING, b.getTracker()->getState());
  b.aiStop();
  EXPECT_NE(AI_GOTO, kind(b));
  EXPECT_EQ(6, b.getAI()->scriptOrder);
  EXPECT_EQ(TS_STOPPING, b.getTracker()->getState());
  // Unlike an arrival, a stop from outside reports nothing: the script that gave the order would
  // otherwise be told of a finish that did not happen.
  EXPECT_TRUE(sea.calls().empty());
  // The speed limit must reach the tracker as well, since the tracker's max_speed is the value
  // that steering and the throttle work with.
  b.setMaxSpeed(3.5f);
  EXPECT_EQ(3.5f, b.getTracker()->max_speed);
}

// The throttle is (speed - min) / (max - min), held between 0 and 1: speed 5 in 0 to 10 gives 0.5,
// while 1 and 20 in 2 to 10 fall outside and give 0 and 1. With min equal to max there is no span
// to divide by, so it becomes a switch: 1 at speed 4, 0 at 3.9.
TEST_F(boat_test, TheThrottleSpansTheTrackersSpeeds)
{
  boat_c& b = boat(BOAT, vec3_c(0, 0, 0));
  tracker_boat_c& t = *b.getTracker();
  struct case_s {
    float minSpeed, maxSpeed, speed, throttle;
  };
  for (const case_s& test :
       {case_s{0, 10, 5, 0.5f}, case_s{2, 10, 1, 0}, case_s{2, 10, 20, 1}, case_s{4, 4, 4, 1}, case_s{4, 4, 3.9f, 0}}) {
    t.min_speed = test.minSpeed;
    t.max_speed = test.maxSpeed;
    b.setLinearVelocity(vec3_c(0, 0, test.speed));
    EXPECT_EQ(test.throttle, b.engineThrottle()) << test.minSpeed << " " << test.maxSpeed << " " << test.speed;
  }
}

TEST_F(boat_test, TheDebugOverlayPrintsEveryLineAndTheStateChange)
{
  // The boat stands at z 100, ahead of the overlay's camera, which sits at the origin and looks
  // along +z.
  boat_c& b = boat(BOAT, vec3_c(0, 0, 100));
  b.aiGoto(vec3_c(0, 0, 400));
  sea.statsTypes = OBJ_BOAT;
  // The order is new until the steering step has taken it.
  sea.gameTime = 0.05;
  b.update(sea.gameTime, 0);
  // At 0.05 s no steering step is due yet. The mode name is therefore empty and the tracker still
  // idle, although the order's point is already shown, and the last line announces the pending
  // change.
  const std::vector<std::string> expected = {"b",           "",           "vec: 0.00, 0.00, 400.00", "float: 0.00",
                                             "tracker_state: TS_IDLE", "tracker_endspd: 0.00", "ai flags.: 1",
                                             "energy: 100.00", "engine: 0.00", "fire: 0", "state change"};
  EXPECT_EQ(expected, sea.debugLines);
  // These two updates bring the clock to 0.25, past the 0.2 s a steering step needs, so the order
  // has been taken before the lines are cleared.
  run(b, 2);
  sea.debugLines.clear();
  run(b, 1);
  // One line fewer than before: the order is no longer new, so "state change" is gone.
  ASSERT_EQ(10u, sea.debugLines.size());
  EXPECT_EQ("AI_GOTO", sea.debugLines[1]);
  EXPECT_EQ("tracker_state: TS_GOING", sea.debugLines[4]);
  // Other types of object stats leave it silent.
  sea.debugLines.clear();
  sea.statsTypes = OBJ_JET_PLANE;
  run(b, 1);
  EXPECT_TRUE(sea.debugLines.empty());
}

TEST_F(boat_test, TheCameraFollowsWithTheScriptsShiftAndSpeed)
{
  // Records the two values a boat passes to its camera. They start at -1, which neither case
  // expects, so a setter that was not called shows up as a failure.
  class follow_camera_c : public unit_camera_c {
  public:
    vec3_c shift{-1, -1, -1};
    float speed = -1.0f;
    void setFollowShift(const vec3_c& _shift) override { shift = _shift; }
    void setFollowSpeed(float _speed) override { speed = _speed; }
    void setLevelHorizon(bool) override {}
    void setHeightLimit(float) override {}
    void clearHeightLimit() override {}
    void setNoise(float, float) override {}
    void setShakeAmounts(float, float) override {}
  };
  follow_camera_c camera;
  boat(std::string(BOAT) + "follow_camera_params = {rot_speed = 2, shift = {1, 2, 3}}\n", vec3_c(0, 0, 0))
      .attachCamera(&camera);
  EXPECT_EQ(vec3_c(1, 2, 3), camera.shift);
  EXPECT_EQ(2.0f, camera.speed);
  // The same camera is attached to a boat without follow_camera_params, so the defaults must
  // overwrite the 1, 2, 3 and the speed 2 left by the first boat.
  boat(BOAT, vec3_c(0, 0, 100)).attachCamera(&camera);
  EXPECT_EQ(vec3_c(0, 6, -15), camera.shift);
  EXPECT_EQ(1.0f, camera.speed);
}

// --- Weapons and messages.

TEST_F(boat_test, GunsFireOnlyWithinTheirBulletsRangeButTrackAllTheSame)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  struct case_s {
    float distance;
    bool fires;
  };
  // The bullets' range must be greater than the distance: 300 exactly is out of range.
  for (const case_s& test : {case_s{100, true}, case_s{299, true}, case_s{300, false}, case_s{400, false}}) {
    // The radar reaches 900 while the bullets reach 300, so a target between the two can be
    // tracked without being shot at. That difference is what the cases at 300 and 400 depend on.
    boat_c& gunner = boat(std::string(BOAT) +
                              "machine_gun = 1 radar_scan_period = 0.1 radar_range = 900 "
                              "guntarget_category_mask = 4\n",
                          vec3_c(0, 0, 0), "gunner");
    game_object_c& target = enemy(vec3_c(0, 0, test.distance), 4);
    // Just the gunner is updated in the loop, so the target keeps its place and its velocity
    // serves purely to give the aim a lead.
    target.setLinearVelocity(vec3_c(10, 0, 0));
    boats.setObjTable();
    bool fired = false;
    // Up to 8 s are allowed, because the burst timing may hold back the first shot; a single check
    // right after the target is found would be too early.
    for (int k = 0; k < 80 && !fired; ++k) {
      run(gunner, 1);
      fired = gunner.isFiring();
    }
    EXPECT_EQ(test.fires, fired) << test.distance;
    // The target is expected in all four cases: range limits the firing, not the choice of target.
    EXPECT_EQ(&target, gunner.getGunTarget()) << test.distance;
    if (fired) {
      // At distance 100 the bullet flies 1 s and the target's 10 a second gives a lead of about
      // 10; at 299 it is about 30. More than 2 is enough to show that the aim is not at the
      // target's present place.
      const vec3_c& aim = gunner.getAI()->shotPoint;
      EXPECT_GT(aim.x, 2.0f);
    }
    gunner.kill();
    target.kill();
  }
}

TEST_F(boat_test, AGunShotAimsAtTheLeadPointPlusTheLevelsScatter)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  // The scatter acts along y and the target moves along x, so each shows in its own component of
  // the aim point and neither can hide a fault in the other.
  sea.scatter = vec3_c(0, 7, 0);
  boat_c& gunner = boat(std::string(BOAT) +
                            "machine_gun = 1 radar_scan_period = 0.1 radar_range = 900 "
                            "guntarget_category_mask = 4\n",
                        vec3_c(0, 0, 0), "gunner");
  game_object_c& target = enemy(vec3_c(0, 0, 200), 4);
  target.setLinearVelocity(vec3_c(10, 0, 0));
  boats.setObjTable();
  for (int k = 0; k < 80 && !gunner.isFiring(); ++k) run(gunner, 1);
  ASSERT_TRUE(gunner.isFiring());
  // 200 away at bullet speed 100: two seconds of the target's 10 a second, then the scatter for
  // that distance.
  EXPECT_NEAR(200.0f, sea.scatterDistance, 1e-3f);
  const vec3_c& aim = gunner.getAI()->shotPoint;
  EXPECT_NEAR(20.0f, aim.x, 0.5f);
  EXPECT_NEAR(7.0f, aim.y, 1e-3f);
  EXPECT_NEAR(200.0f, aim.z, 0.5f);
}

TEST_F(boat_test, GunsFireInBurstsWithPausesBetween)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  // Equal minimum and maximum make the pause a fixed 1 s. Burst and pause together last about 1.5
  // s, or 15 steps, so the 60 steps below leave room for several rounds.
  boat_c& gunner = boat(std::string(BOAT) +
                            "machine_gun = 1 radar_scan_period = 0.1 radar_range = 900 guntarget_category_mask = 4 "
                            "gun_round_period = 0.5 gun_round_pause_min = 1 gun_round_pause_max = 1\n",
                        vec3_c(0, 0, 0), "gunner");
  enemy(vec3_c(0, 0, 100), 4);
  boats.setObjTable();
  std::string pattern;
  for (int k = 0; k < 60; ++k) {
    run(gunner, 1);
    pattern += gunner.isFiring() ? '*' : '.';
  }
  // Once it has begun, the fire stops after the burst and starts again after the pause.
  const size_t first = pattern.find('*');
  ASSERT_NE(std::string::npos, first) << pattern;
  // The search starts from the first shot, so the quiet steps before it are not mistaken for a
  // pause. Just the order fire, pause, fire is checked, not the lengths.
  const size_t pause = pattern.find('.', first);
  ASSERT_NE(std::string::npos, pause) << pattern;
  EXPECT_NE(std::string::npos, pattern.find('*', pause)) << pattern;
}

TEST_F(boat_test, ATargetThatLeavesTheRadarIsDropped)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  // Radar range 300 is the limit that matters here: 250 and exactly 300 must keep the target, 400
  // must lose it.
  boat_c& gunner = boat(std::string(BOAT) +
                            "machine_gun = 1 radar_scan_period = 0.1 radar_range = 300 "
                            "guntarget_category_mask = 4\n",
                        vec3_c(0, 0, 0), "gunner");
  game_object_c& target = enemy(vec3_c(0, 0, 100), 4);
  boats.setObjTable();
  for (int k = 0; k < 10 && !gunner.getGunTarget(); ++k) run(gunner, 1);
  ASSERT_EQ(&target, gunner.getGunTarget());
  // Kept anywhere up to the radar range itself, though a scan would no longer pick it (its
  // category has left the mask).
  target.setCategory(8);
  for (float distance : {250.0f, 300.0f}) {
    target.setPosition(vec3_c(0, 0, distance));
    boats.setObjTable();
    // Three updates are 0.3 s, longer than both the 0.1 s scan period and the 0.2 s between
    // steering steps, so the boat has had the chance to look at the new place.
    run(gunner, 3);
    EXPECT_EQ(&target, gunner.getGunTarget()) << distance;
  }
  target.setPosition(vec3_c(0, 0, 400));
  boats.setObjTable();
  run(gunner, 3);
  EXPECT_EQ(nullptr, gunner.getGunTarget());
}

TEST_F(boat_test, SlotSixShootsAtItsOwnCategoriesWhenSlotOneIsNotReady)
{
  // A weapon is named in a boat's script by its type, not by its place in the list: {3} picks the
  // torpedo, which stands second. Its kind, 6, is the slot it fills.
  readLibrary(
      "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
      "torpedo = {type = 3, kind = 6, missile = 'p_torpedo.lua', load_time = 0.1, ammo_medium = 4}\n"
      "weapons = {'aa', 'torpedo'}\n");
  // A slot of 0 means that no shot may be asked for. In "slot one ready first" neither weapon
  // shoots: slot one does not take category 0x40, and while it is ready slot six is held back.
  struct case_s {
    const char* what;
    const char* weapons;
    uint32_t category;
    float distance;
    int slot;
  };
  for (const case_s& test : {case_s{"0x40", "{3}", 0x40, 100, 6}, case_s{"0x100", "{3}", 0x100, 100, 6},
                             case_s{"an air target", "{3}", 0x10, 100, 0}, case_s{"too close", "{3}", 0x40, 40, 0},
                             case_s{"slot one ready first", "{1, 3}", 0x40, 100, 0},
                             case_s{"slot one takes its own", "{1, 3}", 0x10, 100, 1}}) {
    // The mask 0x150 is 0x100 | 0x40 | 0x10, so every category in the table can become the missile
    // target and a missing shot must come from the slot's own rules.
    boat_c& launcher = boat(std::string(BOAT) + "weapons = " + test.weapons +
                                " radar_scan_period = 0.1 radar_range = 900 missiletarget_category_mask = 0x150\n",
                            vec3_c(0, 0, 0), "launcher");
    ASSERT_TRUE(launcher.getWeapons().hasWeapon(6)) << test.what;
    game_object_c& target = enemy(vec3_c(0, 0, test.distance), test.category);
    boats.setObjTable();
    for (int k = 0; k < 10 && !launcher.getAI()->getShotTarget(); ++k) run(launcher, 1);
    EXPECT_EQ(test.slot ? &target : nullptr, launcher.getAI()->getShotTarget()) << test.what;
    if (test.slot) {
      EXPECT_EQ(static_cast<unsigned>(test.slot), launcher.getAI()->shotSlot) << test.what;
    }
    launcher.kill();
    target.kill();
  }
}

TEST_F(boat_test, AGunOutOfRangeStillTurnsItsTurretToTheTarget)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  // A hull with a turret: "hrot" turns, "vrot" under it lifts the barrel.
  const color_c grey(0.5f, 0.5f, 0.5f);
  auto* model = new aggregate_c("turret_boat");
  model->addObject(geom_object_c::createBox("hull", vec3_c(4, 2, 10), &grey));
  null_object_c* turret = model->addObject(geom_object_c::createBox("hrot", vec3_c(1, 1, 1), &grey));
  turret->setTranslation(vec3_c(0, 1.5f, 2));
  null_object_c* lift = model->addObject(new null_object_c("vrot"));
  lift->setParent(turret);
  null_object_c* barrel = model->addObject(geom_object_c::createBox("gun_1", vec3_c(0.2f, 0.2f, 2), &grey));
  barrel->setParent(lift);
  saveModel(model, "turret_boat.vo");
  // BOAT already sets model to 'boat.vo'. The script is Lua, where a later assignment wins, so the
  // turret model replaces it while the rest of BOAT stays.
  boat_c& gunner = boat(std::string(BOAT) +
                            "model = 'turret_boat.vo' machine_gun = 1 gun_hrot_speed = 2 gun_vrot_speed = 2 "
                            "radar_scan_period = 0.1 radar_range = 900 guntarget_category_mask = 4\n",
                        vec3_c(0, 0, 0), "gunner");
  ASSERT_NE(nullptr, gunner.getWeapons().getHorizontalNode());
  // The turret's turn depends on the level's frame step, so this is set to the same 0.1 s as the
  // sub-step that run() uses.
  sea.frameStep = 0.1;
  // Out of the bullets' reach, off to the right.
  game_object_c& target = enemy(vec3_c(400, 0, 20), 4);
  boats.setObjTable();
  bool fired = false;
  for (int k = 0; k < 40; ++k) {
    run(gunner, 1);
    // isFiring() speaks for the present step, so the result is gathered over all 40; a shot in the
    // middle would otherwise be missed.
    fired = fired || gunner.isFiring();
  }
  EXPECT_FALSE(fired);
  EXPECT_EQ(&target, gunner.getGunTarget());
  // The turret faces the target all the same: heading atan2(400, 20).
  EXPECT_NEAR(std::atan2(400.0f, 20.0f), hpb_c(gunner.getWeapons().getHorizontalNode()->getLocalDirection()).h, 0.01f);
}

TEST_F(boat_test, TheTurretAlsoTurnsToTheMissileTarget)
{
  readLibrary(
      "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
      "weapons = {'aa'}\n");
  const color_c grey(0.5f, 0.5f, 0.5f);
  auto* model = new aggregate_c("launcher_boat");
  model->addObject(geom_object_c::createBox("hull", vec3_c(4, 2, 10), &grey));
  null_object_c* turret = model->addObject(geom_object_c::createBox("hrot", vec3_c(1, 1, 1), &grey));
  turret->setTranslation(vec3_c(0, 1.5f, 2));
  saveModel(model, "launcher_boat.vo");
  sea.frameStep = 0.1;
  boat_c& launcher = boat(std::string(BOAT) +
                              "model = 'launcher_boat.vo' weapons = {1} gun_hrot_speed = 2 radar_scan_period = 0.1 "
                              "radar_range = 900 missiletarget_category_mask = 0x10\n",
                          vec3_c(0, 0, 0), "launcher");
  // With no gun on board, any turn of the turret has to come from the missile target.
  ASSERT_FALSE(launcher.getWeapons().hasMachineGun());
  game_object_c& target = enemy(vec3_c(-300, 0, 20), 0x10);
  boats.setObjTable();
  run(launcher, 40);
  EXPECT_EQ(&target, launcher.getMissileTarget());
  // The target is on the left, so the heading is negative, about -1.50 radians; the gun test above
  // turns right to about 1.52.
  EXPECT_NEAR(std::atan2(-300.0f, 20.0f), hpb_c(launcher.getWeapons().getHorizontalNode()->getLocalDirection()).h,
              0.01f);
}

// Separates choosing a missile target from asking for a shot. Every row must give a missile
// target, since mask 0x58 is 0x40 | 0x10 | 0x8, but the shot also needs a category slot one takes
// and a distance above 50 and within 600, which is 0.6 of the reach.
TEST_F(boat_test, SlotOneShootsAtItsCategoriesBeyondFiftyWithinReach)
{
  // Reach 1000 (speed 100 for 10 s): within 0.6 of it at 60, but 40 is too close.
  readLibrary(
      "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
      "weapons = {'aa'}\n");
  struct case_s {
    float distance;
    uint32_t category;
    bool asks;
  };
  // The limit of 50 is itself excluded: 50 asks for nothing, 51 does. Category 0x40 is refused at
  // a distance where 0x10 and 0x8 are accepted, and 700 is inside the radar but past 600.
  for (const case_s& test : {case_s{60, 0x10, true}, case_s{40, 0x10, false}, case_s{50, 0x10, false},
                             case_s{51, 0x10, true}, case_s{60, 0x8, true},
                             case_s{60, 0x40, false}, case_s{700, 0x10, false}}) {
    boat_c& launcher = boat(std::string(BOAT) +
                                "weapons = {1} radar_scan_period = 0.1 radar_range = 900 "
                                "missiletarget_category_mask = 0x58\n",
                            vec3_c(0, 0, 0), "launcher");
    ASSERT_TRUE(launcher.getWeapons().hasWeapon(1));
    game_object_c& target = enemy(vec3_c(0, 0, test.distance), test.category);
    boats.setObjTable();
    for (int k = 0; k < 10 && !launcher.getAI()->getShotTarget(); ++k) run(launcher, 1);
    EXPECT_EQ(&target, launcher.getMissileTarget()) << test.distance << " " << test.category;
    EXPECT_EQ(test.asks ? &target : nullptr, launcher.getAI()->getShotTarget())
        << test.distance << " " << test.category;
    if (test.asks) {
      EXPECT_EQ(1u, launcher.getAI()->shotSlot);
    }
    launcher.kill();
    target.kill();
  }
}

TEST_F(boat_test, MessageFireGunsFiresAVolleyAtAGivenObjectOnly)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 3000}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  boat_c& gunner = boat(std::string(BOAT) + "machine_gun = 1\n", vec3_c(0, 0, 0), "gunner");
  game_object_c& target = enemy(vec3_c(0, 0, 1000), 4);
  target.setLinearVelocity(vec3_c(50, 0, 0));
  const float before = gunner.getWeapons().getLastVolleyTime();
  // The clock is moved on so that the time of a new volley differs from the one read before.
  sea.gameTime = 3.0;
  EXPECT_EQ(0, gunner.onMessage(boat_c::MSG_FIRE_GUNS, 0, &target));
  // A volley went out; without a target object nothing is fired.
  EXPECT_NE(before, gunner.getWeapons().getLastVolleyTime());
  // Aimed at the lead point for a projectile of 1000 (the bullet type's own speed is 100): the
  // target moves 50 in the second the shot takes.
  ASSERT_EQ(1u, bullets->getLiveBullets().size());
  // Row 2 of the bullet's transform is its forward direction, so x / z is the slope of the shot:
  // 50 / 1000 = 0.05. Had the bullet type's speed of 100 been used, the flight would take 10 s and
  // the slope would be 0.5.
  const vec3_c line = bullets->getLiveBullets().front()->transform.getRow(2);
  EXPECT_NEAR(50.0f / 1000.0f, line.x / line.z, 1e-4f);
  const float after = gunner.getWeapons().getLastVolleyTime();
  // Three seconds later the gun's 0.1 s period has long passed, so it is the missing target and
  // not the rate of fire that keeps the volley back.
  sea.gameTime = 6.0;
  gunner.onMessage(boat_c::MSG_FIRE_GUNS, 0, nullptr);
  EXPECT_EQ(after, gunner.getWeapons().getLastVolleyTime());
}

TEST_F(boat_test, MessagesResetTheBurstAndSwitchTheHold)
{
  boat_c& b = boat(BOAT, vec3_c(0, 0, 0));
  // The flag is set by hand, since an unarmed boat would not start a burst by itself.
  b.getAI()->roundRunning = true;
  EXPECT_EQ(0, b.onMessage(boat_c::MSG_RESET_BURST, 0, nullptr));
  EXPECT_FALSE(b.getAI()->roundRunning);
  EXPECT_FALSE(b.isHolding());
  b.onMessage(boat_c::MSG_HOLD_ON, 0, nullptr);
  EXPECT_TRUE(b.isHolding());
  b.onMessage(boat_c::MSG_HOLD_OFF, 0, nullptr);
  EXPECT_FALSE(b.isHolding());
}

TEST_F(boat_test, ASunkBoatDropsItsOrdersAndIsKilled)
{
  fs.files["turret.lua"] = "type = 'boat_c' model = 'enemy.vo' energy = 10 category = 4\n";
  boat_c& b = boat(std::string(BOAT) + "children = {'t'} t = {name = 'turret', script = 'turret.lua'}\n",
                   vec3_c(0, 0, 0));
  std::vector<game_object_c*> children;
  b.getChildren(children);
  ASSERT_EQ(1u, children.size());
  // The pointer is taken before the hit, because it is used afterwards to ask the child whether it
  // died with its parent.
  game_object_c* turret = children[0];
  b.aiGoto(vec3_c(0, 0, 100));
  // A hit of 1000 against an energy of 100 sinks the boat at once, and hit() reports it by
  // returning true.
  EXPECT_TRUE(b.hit(1000.0f, nullptr, nullptr));
  EXPECT_TRUE(b.isKilled());
  // The level forgets it; its child dies with its death callback.
  EXPECT_EQ(std::vector<game_object_c*>{&b}, sea.forgotten);
  EXPECT_TRUE(turret->isKilled());
  const std::vector<std::string> names = sea.callNames();
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "onObjectDeath_b_turret"));
  // Sinking removes the AI and the tracker while the boat object remains, so callers have to check
  // getAI() for null, as the fixture's kind() does. The updates that follow must also cope without
  // them.
  EXPECT_EQ(nullptr, b.getAI());
  EXPECT_EQ(nullptr, b.getTracker());
  run(b, 3);
  EXPECT_TRUE(allFinite(b.getPosition()));
}

// --- Saving.

TEST_F(boat_test, TheRecordRoundTripsWithItsPath)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(300, 0, 0)});
  sea.paths["road"] = &path;
  sea.gameTime = 4.0;
  boat_c& b = boat(std::string(BOAT) + "follow_camera_params = {rot_speed = 2, shift = {1, 2, 3}}\n", vec3_c(20, 0, 0));
  b.setOrientation(facing(vec3_c(1, 0, 0)));
  b.aiFollowPath("road");
  run(b, 5);

  // Plain values and links to other objects go into separate streams, because links can be
  // resolved only once the objects they name exist.
  std::ostringstream state, links;
  b.saveState(state, 0);
  b.saveLinks(links, 0);
  const uint32_t uid = b.getUID();
  // The original goes before the copy is made, since the copy takes over its uid; with another uid
  // the records could not match text for text.
  boats.clear();
  boats.setNextUid(uid);

  std::istringstream in(state.str());
  // Neither a name nor a script is passed: everything the copy knows comes from the stream. The
  // test deletes the copy itself at the end.
  auto* copy = new boat_c(uid, OBJ_BOAT, nullptr, nullptr, &in, 0, &boats);
  std::istringstream linksIn(links.str());
  copy->loadLinks(linksIn, 0);
  // The record keeps the path's name, and loading looks it up in the level again, so the copy must
  // end up with the very same path object.
  EXPECT_EQ(&path, copy->getPath());
  EXPECT_EQ("road", copy->getPathName());
  EXPECT_EQ(AI_FOLLOW_PATH, kind(*copy));
  EXPECT_EQ(2.0f, copy->getCameraRotationSpeed());
  EXPECT_EQ(vec3_c(1, 2, 3), copy->getCameraShift());
  EXPECT_EQ(copy->getTracker(), copy->getAI()->getTracker());

  std::ostringstream again, againLinks;
  copy->saveState(again, 0);
  copy->saveLinks(againLinks, 0);
  // Comparing the whole text also covers fields that have no getter: a value lost in loading would
  // be written differently the second time.
  EXPECT_EQ(state.str(), again.str());
  EXPECT_EQ(links.str(), againLinks.str());
  delete copy;
}

// The record's own fields after the base object's, token by token.
TEST_F(boat_test, TheRecordKeepsItsValuesInTheirPlaces)
{
  readLibrary(
      "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
      "bullet_types = {'gb'}\n"
      "mg = {type = 1, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n");
  boat_c& b = boat(std::string(BOAT) +
                       "machine_gun = 1 guntarget_category_mask = 256 missiletarget_category_mask = 64 "
                       "follow_camera_params = {rot_speed = 2, shift = {1, 2, 3}}\n",
                   vec3_c(0, 0, 0));
  // Steering steps at least 0.2 s apart: at 0.3 (0.3 after the start at 0), none at 0.45, then
  // at 0.7, 0.4 after the last.
  for (double now : {0.3, 0.45, 0.7}) {
    sea.gameTime = now;
    b.update(now, 0);
  }
  EXPECT_DOUBLE_EQ(0.7, b.getLastSteerTime());
  // The interval is the time between the last two steering steps, 0.7 - 0.3 = 0.4. The update at
  // 0.45 came 0.15 after the first step and must leave no trace in it.
  EXPECT_FLOAT_EQ(0.4f, b.getSteerInterval());
  std::ostringstream base, state;
  // The base class's record is written separately and must be the start of the full one. Cutting
  // off that many characters leaves the boat's own fields at the front, whatever the base wrote.
  b.game_object_c::saveState(base, 0);
  b.saveState(state, 0);
  ASSERT_EQ(0u, state.str().find(base.str()));
  std::istringstream in(state.str().substr(base.str().size()));
  std::vector<std::string> tokens;
  // The size is tested before the read, so exactly the first twelve tokens are taken and the AI's
  // data behind them is left alone.
  for (std::string token; tokens.size() < 12 && in >> token;) tokens.push_back(token);
  ASSERT_EQ(12u, tokens.size());
  // reserved, last steer time, rotation speed, shift (3), path parameter, direction, steer
  // interval, gun mask, missile mask, firing.
  const struct {
    const char* name;
    size_t at;
    double value;
  } fields[] = {{"reserved", 0, 0},        {"last steer time", 1, 0.7}, {"rotation speed", 2, 2},
                {"shift x", 3, 1},         {"shift y", 4, 2},           {"shift z", 5, 3},
                {"path parameter", 6, 0},  {"path direction", 7, 1},    {"steer interval", 8, 0.4},
                {"gun mask", 9, 256},      {"missile mask", 10, 64},    {"firing", 11, 0}};
  // The boat has no path, so parameter 0 and direction 1 are the starting values. A field added or
  // moved in the record shifts the tokens and fails here by name.
  for (const auto& field : fields) EXPECT_NEAR(field.value, std::stod(tokens[field.at]), 1e-6) << field.name;
}

TEST_F(boat_test, AnUnknownPathLeavesTheBoatOnItsPathAndItsSaveLoadable)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(300, 0, 0)});
  sea.paths["road"] = &path;
  boat_c& b = boat(BOAT, vec3_c(20, 0, 0));
  b.aiFollowPath("road");
  EXPECT_THROW(b.aiFollowPath("nowhere"), std::runtime_error);
  // A failed order must change nothing. Had the new name been stored before the lookup, the boat
  // would write "nowhere" into its record, and loading that record would throw.
  EXPECT_EQ("road", b.getPathName());
  EXPECT_EQ(&path, b.getPath());
  std::ostringstream state;
  b.saveState(state, 0);
  std::istringstream in(state.str());
  // The first boat is still alive in the manager, so the copy takes the next uid.
  boat_c copy(b.getUID() + 1, OBJ_BOAT, nullptr, nullptr, &in, 0, &boats);
  EXPECT_EQ(&path, copy.getPath());
}

TEST_F(boat_test, ARecordNamingALostPathOrCutShortThrows)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(300, 0, 0)});
  sea.paths["road"] = &path;
  boat_c& b = boat(BOAT, vec3_c(20, 0, 0));
  b.aiFollowPath("road");
  std::ostringstream state;
  b.saveState(state, 0);
  const std::string text = state.str();
  const uint32_t uid = b.getUID();
  boats.clear();
  // The record names "road", and the level no longer knows it, so the constructor itself has to
  // throw while it reads the stream.
  sea.paths.clear();
  {
    std::istringstream in(text);
    try {
      boat_c copy(uid, OBJ_BOAT, nullptr, nullptr, &in, 0, &boats);
      FAIL() << "no error";
    } catch (const std::runtime_error& _e) {
      EXPECT_STREQ("There is no such path (road)", _e.what());
    }
  }
  // The path is put back first, so the records below can fail only because they are cut short, not
  // because of the missing name.
  sea.paths["road"] = &path;
  for (size_t cut : {text.size() / 4, text.size() / 2, text.size() - 8}) {
    std::istringstream in(text.substr(0, cut));
    EXPECT_THROW(boat_c(uid, OBJ_BOAT, nullptr, nullptr, &in, 0, &boats), std::runtime_error) << cut;
  }
  // A constructor that throws must not leave its half-built object listed in the manager, where a
  // later lookup would find a dead pointer.
  EXPECT_EQ(nullptr, boats.getObject(uid));
}

TEST_F(boat_test, TheLinksBringBackTheGunAndMissileTargets)
{
  boat_c& b = boat(BOAT, vec3_c(0, 0, 0));
  game_object_c& gunTarget = enemy(vec3_c(0, 0, 100), 4);
  game_object_c& missileTarget = enemy(vec3_c(0, 0, 200), 0x10);
  std::ostringstream links;
  {
    // The targets come back through the links record; write one with both set.
    std::ostringstream plain;
    b.saveLinks(plain, 0);
    const std::string text = plain.str();
    // The two uids follow the AI's links: "0 0 " in front of the children's record.
    const std::string children = std::to_string(b.getUID()) + " 0 ";
    // The search runs from the end because a "0 0 " may well occur earlier in the AI's links.
    // Adding the boat's uid and the child count of 0 ties the match to the right place.
    const size_t at = text.rfind("0 0 " + children);
    ASSERT_NE(std::string::npos, at) << text;
    // The two zeros and their spaces are 4 characters, so the text goes on at at + 4 with the
    // children's record untouched.
    links << text.substr(0, at) << gunTarget.getUID() << ' ' << missileTarget.getUID() << ' '
          << text.substr(at + 4);
  }
  std::istringstream in(links.str());
  b.loadLinks(in, 0);
  EXPECT_EQ(&gunTarget, b.getGunTarget());
  EXPECT_EQ(&missileTarget, b.getMissileTarget());
  // Saving again must give the edited text back, which shows that the gun's uid is written first
  // and the missile's second, just as they were read.
  std::ostringstream again;
  b.saveLinks(again, 0);
  EXPECT_EQ(links.str(), again.str());
}

TEST_F(boat_test, AnOpenPathEndsWhereverTheBoatStartsOnIt)
{
  walk_path_c road;
  makePath(road, {vec3_c(0, 0, 0), vec3_c(150, 0, 0)});
  sea.paths["road"] = &road;
  // The sampled parameter can lag a step behind a boat that the tracker has stopped at the end;
  // from every start, either way, the order ends once the boat is within 0.3 x its radius.
  for (float start : {5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 40.0f}) {
    for (float way : {1.0f, -1.0f}) {
      // For the backward way the start is mirrored, 5 becoming 145, so both ways have the same
      // distance left to sail.
      boat_c& b = boat(BOAT, vec3_c(way > 0 ? start : 150 - start, 0, 0));
      b.setOrientation(facing(vec3_c(way, 0, 0)));
      b.aiFollowPath("road");
      for (int k = 0; k < 400 && kind(b) == AI_FOLLOW_PATH; ++k) run(b, 1);
      EXPECT_NE(AI_FOLLOW_PATH, kind(b)) << start << " " << way;
      const float end = way > 0 ? 150.0f : 0.0f;
      // The boat's own place is checked here, not its parameter: at most 3 from the end it was
      // heading for.
      EXPECT_LE(std::fabs(b.getPosition().x - end), 0.3f * b.getExtent()) << start << " " << way;
      EXPECT_EQ(TO_STOP, b.getTracker()->last_order) << start << " " << way;
      b.kill();
    }
  }
  const std::vector<std::string> names = sea.callNames();
  // Six starts and two ways make 12 boats, each with one general callback. The comparison is for
  // the whole name, so the calls ending in _b are not counted.
  EXPECT_EQ(12, std::count(names.begin(), names.end(), std::string("onAiFollowPathFinish")));
}
