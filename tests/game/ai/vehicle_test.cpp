// Ground vehicles on walk paths: the ends of open and closed paths, speed control alone and in a
// convoy, the gunner, the death blast, hits on areas, the save record; and the convoys: order by
// progress, merging, leaving and their "CONV" records.

#include "tests/game/ai/vehicle_fixture.h"
#include "tests/game/ai/boat_fixture.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "game/objects/core/object_types.h"
#include "tests/game/ai/follow_camera_fake.h"

namespace {

class vehicle_test : public vehicle_fixture_c {};

// --- Reading the script.

TEST_F(vehicle_test, TheScriptGivesSpeedsBlastAndHalfHeightAndDecelerationFallsBackToAcceleration)
{
  vehicle_c& v = vehicle(vec3_c(0, 0, 0), std::string(TRUCK) + "power = 50 range = 20\n");
  EXPECT_EQ(10.0f, v.getMaxSpeed());
  EXPECT_EQ(10.0f, v.getInitialMaxSpeed());
  EXPECT_EQ(2.0f, v.getAcceleration());
  EXPECT_EQ(1.0f, v.getDeceleration());
  EXPECT_NEAR(100.0f / 15.0f, v.getSafeDistance(), 1e-4f);
  EXPECT_EQ(50.0f, v.getRamDamage());
  EXPECT_EQ(20.0f, v.getBlastRadius());
  EXPECT_NEAR(2.0f, v.getHalfHeight(), 1e-4f);
  EXPECT_TRUE(v.walksOnGround());

  vehicle_c& plain =
      vehicle(vec3_c(10, 0, 0),
              "type = 'vehicle_c' category = 8 model = 'truck.vo' energy = 10 max_speed_init = 6 grnd_acc = 3\n");
  EXPECT_EQ(3.0f, plain.getDeceleration());
  EXPECT_NEAR(36.0f / 45.0f, plain.getSafeDistance(), 1e-5f);
}

// --- Following paths.

TEST_F(vehicle_test, APathIsTakenFromTheNearestPointInTheSenseTheVehicleFaces)
{
  road();
  roads.terrain = [](float, float _z) { return _z * 0.1f; };
  vehicle_c& ahead = vehicle(vec3_c(1, 0, 30));
  ahead.aiFollowPath("road");
  EXPECT_NEAR(0.3, ahead.getPathParam(), 5e-3);
  EXPECT_EQ(1.0f, ahead.getPathDirection());
  EXPECT_NEAR(0.0f, ahead.getPosition().x, 1e-3f);
  EXPECT_NEAR(ahead.getPosition().z * 0.1f + 2.0f, ahead.getPosition().y, 1e-3f);
  EXPECT_EQ(AI_FOLLOW_PATH, kind(ahead));
  EXPECT_EQ(ai_c::SCRIPT_FOLLOW_PATH, ahead.getAI()->scriptOrder);

  // Turned around, the same vehicle drives the path backwards.
  vehicle_c& back = vehicle(vec3_c(0, 0, 60));
  mat3x3_c turned;
  turned.getRow(0) = vec3_c(-1, 0, 0);
  turned.getRow(1) = vec3_c(0, 1, 0);
  turned.getRow(2) = vec3_c(0, 0, -1);
  back.setOrientation(turned);
  back.setWalksOnGround(false);
  back.aiFollowPath("road");
  EXPECT_EQ(-1.0f, back.getPathDirection());
  EXPECT_NEAR(0.0f, back.getPosition().y, 1e-4f);
  EXPECT_LT(back.getOrientation().getRow(2).z, -0.99f);

  // Square across the path it takes the path's own sense.
  vehicle_c& across = vehicle(vec3_c(0, 0, 80));
  mat3x3_c sideways;
  sideways.getRow(0) = vec3_c(0, 0, -1);
  sideways.getRow(1) = vec3_c(0, 1, 0);
  sideways.getRow(2) = vec3_c(1, 0, 0);
  across.setOrientation(sideways);
  across.aiFollowPath("road");
  EXPECT_EQ(1.0f, across.getPathDirection());
}

// On a long path a quarter unit is a parameter step below a thousandth; the step taken is a
// thousandth, for every kind of unit. The bend's two legs of 5000 measure 9950 in all, the corner
// at the parameter 4950 / 9950 (each leg's last hundredth is measured with the next leg, the last
// one's not at all). A unit at (4995, 0, 3) is nearest the sample 4945 / 9950, at x = 4994.95; a
// thousandth further on lies 4.95 past the corner, at (5000, 0, -4.95), so the way ahead is
// (5.05, 0, -4.95) and a unit facing (-1, 0, -3) goes the path's own way (dot product 9.8). A
// quarter unit on, still before the corner, would turn it round.
TEST_F(vehicle_test, TheDirectionOnALongPathLooksAThousandthOfItAheadForEveryKindOfUnit)
{
  path("bend", {vec3_c(0, 0, 0), vec3_c(5000, 0, 0), vec3_c(5000, 0, -5000)});
  ASSERT_EQ(9950.0f, roads.paths["bend"]->getLength());
  if (!isObjectTypeRegistered("creature_c")) registerObjectType("creature_c", OBJ_CREATURE, makeGameObject<creature_c>);
  if (!isObjectTypeRegistered("boat_c")) registerObjectType("boat_c", OBJ_BOAT, makeGameObject<boat_c>);
  const color_c grey(0.4f, 0.4f, 0.4f);
  saveModel(geom_object_c::createBox("soldier", vec3_c(0.5f, 1.8f, 0.5f), &grey), "soldier.vo");
  saveModel(geom_object_c::createBox("hull", vec3_c(4, 2, 10), &grey), "boat.vo");
  struct case_s {
    const char* unit;
    std::string script;
  };
  for (const case_s& test : {case_s{"vehicle", TRUCK}, case_s{"creature", SOLDIER}, case_s{"boat", BOAT}}) {
    fs.files["unit.lua"] = test.script;
    const vec3_c at(4995, 0, 3);
    game_object_c* made = vehicles.spawnObject(test.unit, "unit.lua", test.script.c_str(), &at, nullptr, nullptr, 1);
    ASSERT_NE(nullptr, made) << test.unit;
    made->setOrientation(facing(vec3_c(-1, 0, -3)));
    float param = -1.0f, direction = 0.0f;
    if (auto* v = dynamic_cast<vehicle_c*>(made)) {
      v->aiFollowPath("bend");
      param = static_cast<float>(v->getPathParam());
      direction = v->getPathDirection();
    } else if (auto* c = dynamic_cast<creature_c*>(made)) {
      c->aiFollowPath("bend");
      param = static_cast<float>(c->getPathParam());
      direction = c->getPathDirection();
    } else if (auto* b = dynamic_cast<boat_c*>(made)) {
      b->aiFollowPath("bend");
      param = b->getPathParam();
      direction = b->getPathDirection();
    }
    EXPECT_NEAR(4945.0f / 9950.0f, param, 1e-6f) << test.unit;
    EXPECT_EQ(1.0f, direction) << test.unit;
    made->kill();
  }
}

TEST_F(vehicle_test, AClosedPathLoopsAndAnOpenOneStopsTheVehicleAndItsConvoy)
{
  path("square", {vec3_c(0, 0, 0), vec3_c(0, 0, 20), vec3_c(20, 0, 20), vec3_c(20, 0, 0), vec3_c(0, 0, 0)});
  vehicle_c& circler = vehicle(vec3_c(0, 0, 1));
  circler.aiFollowPath("square");
  run({&circler}, 200);
  EXPECT_EQ(AI_FOLLOW_PATH, kind(circler));
  EXPECT_GT(circler.getSpeed(), 9.0f);
  // Past the end of the loop (length 80) it carries on from the start by what it overran.
  circler.setPathParam(0.999);
  circler.setSpeed(10.0f);
  circler.setLinearVelocity(circler.getOrientation().getRow(2) * 10.0f);
  run({&circler}, 1);
  EXPECT_NEAR(0.999 + circler.getSpeed() * 0.1 / 80.0 - 1.0, circler.getPathParam(), 1e-4);

  road();
  vehicle_c& first = onRoad(90, "first");
  vehicle_c& second = onRoad(70, "second");
  first.joinConvoy(&second);
  ASSERT_EQ(first.getConvoy(), second.getConvoy());
  bool stopped = false;
  for (int k = 0; k < 200 && !stopped; ++k) {
    run({&first, &second}, 1);
    stopped = kind(first) != AI_FOLLOW_PATH;
  }
  ASSERT_TRUE(stopped);
  EXPECT_EQ(0.0f, first.getSpeed());
  EXPECT_NE(AI_FOLLOW_PATH, kind(second));
  EXPECT_EQ(0.0f, second.getSpeed());
  EXPECT_EQ(0.0f, second.getLinearSpeed());
  // Nothing moves any more.
  const vec3_c at = second.getPosition();
  run({&first, &second}, 5);
  EXPECT_TRUE(at == second.getPosition());
}

TEST_F(vehicle_test, BackwardsOnAPathWithEndsThreeApartItWrapsBelowZeroButStopsAboveOne)
{
  path("hook", {vec3_c(0, 0, 0), vec3_c(0, 0, 50), vec3_c(30, 0, 50), vec3_c(3, 0, 0)});
  struct case_s {
    double s;
    float direction;
    bool loops;
  };
  for (const case_s& test : {case_s{0.0005, -1.0f, true}, case_s{0.9995, 1.0f, false}}) {
    vehicle_c& v = vehicle(vec3_c(0, 0, 10));
    v.aiFollowPath("hook");
    v.setPathParam(test.s);
    v.setPathDirection(test.direction);
    v.setSpeed(10.0f);
    run({&v}, 1);
    EXPECT_EQ(test.loops, kind(v) == AI_FOLLOW_PATH) << test.s;
    if (test.loops) {
      EXPECT_GT(v.getPathParam(), 0.9) << test.s;
      EXPECT_LE(v.getPathParam(), 1.0) << test.s;
    } else {
      EXPECT_EQ(0.0f, v.getSpeed()) << test.s;
    }
    v.kill();
  }
}

TEST_F(vehicle_test, APathOfNoLengthKeepsTheVehicleAtItsPoint)
{
  path("dot", {vec3_c(5, 0, 5), vec3_c(5, 0, 5)});
  vehicle_c& v = vehicle(vec3_c(5, 0, 6));
  v.aiFollowPath("dot");
  run({&v}, 20);
  EXPECT_TRUE(std::isfinite(v.getPathParam()));
  EXPECT_NEAR(5.0f, v.getPosition().x, 1e-4f);
  EXPECT_NEAR(5.0f, v.getPosition().z, 1e-4f);
}

// A stop ends a path order only; a vehicle at no energy (not yet killed) takes no order and does
// not move.
TEST_F(vehicle_test, AStopEndsOnlyAPathOrderAndAVehicleWithoutEnergyIgnoresOrders)
{
  road();
  path("other", {vec3_c(50, 0, 0), vec3_c(50, 0, 100)});
  vehicle_c& v = onRoad(10);
  run({&v}, 5);
  ASSERT_GT(v.getSpeed(), 0.0f);
  // A stop ends only a path order: the default order of a vehicle without a path stays.
  vehicle_c& parked = vehicle(vec3_c(20, 0, 0));
  const int standing = kind(parked);
  ASSERT_NE(AI_FOLLOW_PATH, standing);
  ASSERT_NE(-1, standing);
  const size_t orders = parked.getAI()->getOrderCount();
  run({&parked}, 1);
  ASSERT_FALSE(parked.getAI()->ordersChanged);
  parked.aiStop();
  EXPECT_EQ(standing, kind(parked));
  EXPECT_EQ(orders, parked.getAI()->getOrderCount());
  EXPECT_FALSE(parked.getAI()->ordersChanged);

  v.setEnergy(0.0f, 0.0f);
  ASSERT_FALSE(v.isKilled());
  const double s = v.getPathParam();
  const float speed = v.getSpeed();
  v.aiStop();
  EXPECT_EQ(AI_FOLLOW_PATH, kind(v));
  EXPECT_EQ(speed, v.getSpeed());
  v.aiFollowPath("other");
  EXPECT_EQ("road", v.getPathName());
  run({&v}, 5);
  EXPECT_EQ(s, v.getPathParam());
}

// An animation runs from the game time less the offset given, up to its end time.
TEST_F(vehicle_test, AnAnimationRunsFromItsOffsetToItsEnd)
{
  vehicle_c& v = vehicle(vec3_c(0, 0, 0));
  roads.gameTime = 10.0;
  v.animate(1.0f, 3.0f);
  ASSERT_TRUE(v.isAnimating());
  run({&v}, 1);
  EXPECT_NEAR(1.1f, v.getBody().getModel()->getTime(), 1e-4f);
  EXPECT_TRUE(v.isAnimating());
  run({&v}, 20);
  EXPECT_NEAR(3.0f, v.getBody().getModel()->getTime(), 1e-4f);
  EXPECT_FALSE(v.isAnimating());
}

// Started at game time 1 with end 0.5: before the end the model follows the clock; at exactly the
// end and after it the model holds the end and the animation is over.
TEST_F(vehicle_test, AnAnimationStopsAtItsEndTimeAndHoldsIt)
{
  struct case_s {
    double now;
    float time;
    bool animating;
  };
  for (const case_s& test : {case_s{1.25, 0.25f, true}, case_s{1.5, 0.5f, false}, case_s{1.75, 0.5f, false}}) {
    vehicle_c& v = vehicle(vec3_c(0, 0, 0));
    roads.gameTime = 1.0;
    v.animate(0.0f, 0.5f);
    roads.gameTime = test.now;
    v.update(test.now, 0);
    EXPECT_EQ(test.time, v.getBody().getModel()->getTime()) << test.now;
    EXPECT_EQ(test.animating, v.isAnimating()) << test.now;
    v.kill();
  }
}

// The forward axis looks a quarter unit of path ahead, f = 0.25 / length, but never less than a
// thousandth of the path (paths longer than 250); near a bend the look-ahead decides how much of
// the next leg the vehicle already faces.
TEST_F(vehicle_test, TheForwardAxisLooksAQuarterUnitAheadAndAtLeastAThousandthOfThePath)
{
  path("bend", {vec3_c(0, 0, 0), vec3_c(0, 0, 50), vec3_c(10, 0, 50)});
  path("mid bend", {vec3_c(0, 0, 0), vec3_c(0, 0, 200), vec3_c(200, 0, 200)});
  path("long bend", {vec3_c(0, 0, 0), vec3_c(0, 0, 500), vec3_c(500, 0, 500)});
  struct case_s {
    const char* path;
    float before;  // path parameter x length where the vehicle is put, short of the bend
    float step;    // the look-ahead f
  };
  // "bend" is about 60 long, so f = 0.25 / 60; "long bend" about 1000 and "mid bend" 398, where
  // 0.25 / 1000 and 0.25 / 398 (above half the least step) are below the least step and f = 0.001.
  const float bendLength = roads.paths["bend"]->getLength(), longLength = roads.paths["long bend"]->getLength();
  ASSERT_LT(bendLength, 250.0f);
  ASSERT_GT(longLength, 250.0f);
  ASSERT_EQ(398.0f, roads.paths["mid bend"]->getLength());
  const case_s cases[] = {
      {"bend", 49.4f, 0.25f / bendLength}, {"mid bend", 197.8f, 0.001f}, {"long bend", 494.8f, 0.001f}};
  for (const case_s& test : cases) {
    const walk_path_c& road = *roads.paths[test.path];
    vehicle_c& v = vehicle(vec3_c(0, 0, 10), TRUCK, test.path);
    v.aiFollowPath(test.path);
    ASSERT_EQ(1.0f, v.getPathDirection()) << test.path;
    v.setPathParam(test.before / road.getLength());
    run({&v}, 1);
    const float s = static_cast<float>(v.getPathParam());
    vec3_c wanted = road.getPosition(s + test.step) - road.getPosition(s);
    wanted.normalize();
    // Half or twice the look-ahead would face otherwise.
    for (float other : {0.5f, 2.0f}) {
      vec3_c elsewhere = road.getPosition(s + other * test.step) - road.getPosition(s);
      elsewhere.normalize();
      ASSERT_GT((wanted - elsewhere).getMagnitude(), 0.05f) << test.path << " x " << other;
    }
    const vec3_c forward = v.getOrientation().getRow(2);
    EXPECT_NEAR(wanted.x, forward.x, 1e-4f) << test.path;
    EXPECT_NEAR(wanted.z, forward.z, 1e-4f) << test.path;
    v.kill();
  }
}

// Within the look-ahead of an end the forward axis is point(s) - point(s - f), the way the
// vehicle came, not point(s + f) - point(s), which reaches to or past the end.
TEST_F(vehicle_test, NearAnEndOfThePathTheVehicleFacesAlongThePointsBehindIt)
{
  // Short hooks bend each path within its last (or first) quarter unit.
  path("end", {vec3_c(0, 0, 0), vec3_c(45, 0, 0), vec3_c(50, 0, 0), vec3_c(50, 0, 0.1f)});
  path("start", {vec3_c(0, 0, 0.2f), vec3_c(0, 0, 0), vec3_c(50, 0, 0)});
  struct case_s {
    const char* path;
    float direction;
    float at;  // path parameter x length; negative: from the end
  };
  for (const case_s& test : {case_s{"end", 1.0f, -0.07f}, case_s{"start", -1.0f, 0.1f}}) {
    const walk_path_c& road = *roads.paths[test.path];
    const float length = road.getLength();
    vehicle_c& v = vehicle(vec3_c(25, 0, 0), TRUCK, test.path);
    v.aiFollowPath(test.path);
    v.setPathDirection(test.direction);
    v.setPathParam((test.at < 0.0f ? length + test.at : test.at) / length);
    run({&v}, 1);
    ASSERT_EQ(AI_FOLLOW_PATH, kind(v)) << test.path;
    expectFacingTheWayItCame(road, static_cast<float>(v.getPathParam()), test.direction * 0.25f / length,
                             v.getOrientation().getRow(2), test.path);
    v.kill();
  }
}

TEST_F(vehicle_test, AnUnknownPathRaisesTheLevelsErrorAfterTheVehicleLeftItsConvoy)
{
  road();
  vehicle_c& a = onRoad(10);
  vehicle_c& b = onRoad(20);
  a.joinConvoy(&b);
  ASSERT_NE(nullptr, a.getConvoy());
  try {
    a.aiFollowPath("nowhere");
    FAIL() << "no error";
  } catch (const std::runtime_error& _error) {
    EXPECT_STREQ("There is no such path (nowhere)", _error.what());
  }
  EXPECT_EQ(nullptr, a.getConvoy());
  EXPECT_EQ("nowhere", a.getPathName());
  EXPECT_EQ((std::vector<vehicle_c*>{&b}), b.getConvoy()->getMembers());
}

// A path named in more than 256 bytes is refused before the unit keeps it: the vehicle stays on its
// path under its name and in its convoy, and the level is told.
TEST_F(vehicle_test, APathNameLongerThan256BytesIsRefusedBeforeItIsKept)
{
  road();
  vehicle_c& a = onRoad(10);
  vehicle_c& b = onRoad(20);
  a.joinConvoy(&b);
  roads.refusals.clear();
  a.aiFollowPath(std::string(257, 'p').c_str());
  EXPECT_EQ("road", a.getPathName());
  EXPECT_NE(nullptr, a.getConvoy());
  ASSERT_EQ(1u, roads.refusals.size());
  EXPECT_EQ("aiFollowPath: a path name of 257 bytes is longer than the 256 a path's name may have; the unit's path "
            "is left as it was",
            roads.refusals.front());
}

// --- Speed.

TEST_F(vehicle_test, AccelerationTwoReachesMaximumSpeedTenAfterFiveSeconds)
{
  path("long", {vec3_c(0, 0, 0), vec3_c(0, 0, 1000)});
  vehicle_c& v = vehicle(vec3_c(0, 0, 0));
  v.aiFollowPath("long");
  run({&v}, 45);
  EXPECT_LT(v.getSpeed(), 10.0f);
  run({&v}, 5);
  EXPECT_GE(v.getSpeed(), 10.0f - 1e-4f);
  EXPECT_LT(v.getSpeed(), 10.0f + 0.2f + 1e-4f);
  run({&v}, 10);
  EXPECT_LT(v.getSpeed(), 10.0f + 0.2f + 1e-4f);
  EXPECT_NEAR(v.getSpeed(), v.getLinearSpeed(), 1e-4f);
}

TEST_F(vehicle_test, AConvoyMemberClosingOnTheOneAheadBrakesWithItsDeceleration)
{
  road();
  struct case_s {
    float deceleration;
    float speedAfter;
  };
  for (const case_s& test : {case_s{1, 10 - 1.5f}, case_s{3, 10 - 4.5f}}) {
    const std::string text = "type = 'vehicle_c' category = 8 model = 'truck.vo' energy = 100 max_speed_init = 10 "
                             "grnd_acc = 2 "
                             "grnd_dec = " +
                             std::to_string(test.deceleration) + "\n";
    vehicle_c& leader = onRoad(50, "leader", text);
    vehicle_c& follower = onRoad(49, "follower", text);
    leader.joinConvoy(&follower);
    ASSERT_EQ(0, leader.getConvoyIndex());
    ASSERT_EQ(1, follower.getConvoyIndex());
    follower.setSpeed(10.0f);
    follower.setLinearVelocity(vec3_c(0, 0, 10));
    leader.setLinearVelocity(vec3_c(0, 0, 0));
    follower.controlSpeed(0.1f);
    EXPECT_NEAR(test.speedAfter, follower.getSpeed(), 1e-4f) << test.deceleration;
    // Far behind, it speeds up again.
    follower.setPosition(vec3_c(0, 0, 0));
    follower.setSpeed(5.0f);
    follower.controlSpeed(0.1f);
    EXPECT_NEAR(5.2f, follower.getSpeed(), 1e-4f) << test.deceleration;
    leader.kill();
    follower.kill();
  }
}

// One step of 0.1 s of the speed control of a truck (maximum 10, acceleration 2, deceleration 1,
// which brakes by 15): alone it holds its speed up to 5 above the maximum; behind another within
// the safe distance (100 / 15) plus both extents (5 each) it brakes or falls back by how fast it
// closes or loses ground, relative to its maximum speed.
TEST_F(vehicle_test, SpeedControlAloneAndBehindTheVehicleAhead)
{
  road();
  const std::string boxed = std::string(TRUCK) + "model_coll = 'box'\n";
  vehicle_c& ahead = onRoad(80, "ahead", boxed);
  vehicle_c& behind = onRoad(20, "behind", boxed);
  vehicle_c& alone = onRoad(50, "alone");
  ahead.joinConvoy(&behind);
  ASSERT_EQ(1, behind.getConvoyIndex());
  ASSERT_EQ(5.0f, behind.getExtent());
  struct case_s {
    const char* what;
    vehicle_c* v;
    float gap;        // to the vehicle ahead
    float speed;      // the controlled speed
    float own;        // own velocity
    float other;      // velocity of the one ahead
    float after;
  };
  const case_s cases[] = {
      {"alone below the maximum", &alone, 0, 5, 5, 0, 5.2f},
      {"alone at the maximum", &alone, 0, 10, 10, 0, 10},
      {"alone within the margin above", &alone, 0, 14.9f, 14.9f, 0, 14.9f},
      {"alone beyond the margin", &alone, 0, 16, 16, 0, 14.5f},
      {"closing at the full rate", &behind, 5, 10, 10, 0, 8.5f},
      {"closing at half the rate", &behind, 5, 10, 10, 5, 9.25f},
      {"losing ground", &behind, 5, 5, 5, 10, 4.9f},
      {"as fast as the one ahead", &behind, 5, 5, 5, 5, 5},
      {"braked below nothing", &behind, 5, 0.5f, 10, 0, 0},
      {"within the extents only", &behind, 15, 10, 10, 0, 8.5f},
      {"beyond distance and extents", &behind, 17, 5, 5, 10, 5.2f},
  };
  for (const case_s& test : cases) {
    behind.setPosition(ahead.getPosition() - vec3_c(0, 0, test.gap));
    ahead.setLinearVelocity(vec3_c(0, 0, test.other));
    test.v->setLinearVelocity(vec3_c(0, 0, test.own));
    test.v->setSpeed(test.speed);
    test.v->controlSpeed(0.1f);
    EXPECT_NEAR(test.after, test.v->getSpeed(), 1e-4f) << test.what;
  }
}

TEST_F(vehicle_test, TheLastMemberLeftInAConvoyDrivesAsIfAlone)
{
  road();
  vehicle_c& a = onRoad(10);
  vehicle_c& b = onRoad(20);
  a.joinConvoy(&b);
  vehicle_convoy_c* convoy = a.getConvoy();
  convoy->remove(&b);
  b.setConvoy(nullptr);
  ASSERT_EQ(1u, convoy->size());
  a.controlSpeed(0.5f);
  EXPECT_NEAR(1.0f, a.getSpeed(), 1e-5f);
}

// --- The gunner.

// Bullets reach 500; the missile of slot 1 reaches 1000 (speed 100 for 10 s), 600 of it usable.
constexpr const char* GUNNER_LIBRARY =
    "gb = {type = 1, mask = 16, power = 10, speed = 100, range = 500}\n"
    "bullet_types = {'gb'}\n"
    "mg = {type = 1, bullet = 1, period = 0.1}\n"
    "machine_guns = {'mg'}\n"
    "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
    "weapons = {'aa'}\n";

TEST_F(vehicle_test, TheGunnerLeadsNearEnemiesWithTheGunAndAsksSlotOneForFarOnes)
{
  readLibrary(GUNNER_LIBRARY);
  struct case_s {
    float distance;
    bool guns;
    bool slotOne;
  };
  roads.scatter = vec3_c(0, 0, 0.5f);
  // Slot 1 only farther than 50: at 50 exactly the gun answers.
  for (const case_s& test :
       {case_s{40, true, false}, case_s{50, true, false}, case_s{60, false, true}, case_s{700, false, false}}) {
    vehicle_c& gunner =
        vehicle(vec3_c(0, 0, 0),
                std::string(TRUCK) + "machine_gun = 1 weapons = {1} radar_scan_period = 0.1 radar_range = 900\n",
                "gunner");
    vehicle_c& enemy = vehicle(vec3_c(0, 0, test.distance), TRUCK, "enemy");
    enemy.setIFF(-1);
    enemy.setLinearVelocity(vec3_c(10, 0, 0));
    vehicles.setObjTable();
    ASSERT_TRUE(gunner.getWeapons().hasMachineGun());
    ASSERT_TRUE(gunner.getWeapons().hasWeapon(1));
    bool fired = false, asked = false;
    // The first burst waits for the brain's pause between bursts (at most 3 s).
    for (int k = 0; k < 80 && !fired && !asked; ++k) {
      run({&gunner}, 1);
      fired = gunner.isFiring();
      asked = gunner.getAI()->getShotTarget() == &enemy && gunner.getAI()->shotSlot == 1;
    }
    EXPECT_EQ(test.guns, fired) << test.distance;
    EXPECT_EQ(test.slotOne, asked) << test.distance;
    if (asked) {
      // Slot 1 takes the far target alone: the gun stays silent through the bursts to come.
      for (int k = 0; k < 40 && !fired; ++k) {
        run({&gunner}, 1);
        fired = gunner.isFiring();
      }
      EXPECT_FALSE(fired) << test.distance;
    }
    EXPECT_EQ(&enemy, gunner.getGunnerTarget()) << test.distance;
    if (fired) {
      // Aimed where the enemy will be when a bullet of speed 100 gets there, plus the level's
      // scatter for that distance.
      const vec3_c& aim = gunner.getAI()->shotPoint;
      EXPECT_NEAR(10.0f * test.distance / 100.0f, aim.x, 1e-3f);
      EXPECT_NEAR(test.distance + 0.5f, aim.z, 1e-3f);
      EXPECT_NEAR(test.distance, roads.scatterDistance, 1e-3f);
      // The burst ends: the gunner stops firing while it waits for the next one.
      bool paused = false;
      for (int k = 0; k < 80 && !paused; ++k) {
        run({&gunner}, 1);
        paused = !gunner.isFiring();
      }
      EXPECT_TRUE(paused);
    }
    gunner.kill();
    enemy.kill();
  }
}

// A target beyond the brain's radar range gives way to what the radar sees (here nothing).
TEST_F(vehicle_test, TheGunnerDropsATargetBeyondItsRadarRange)
{
  readLibrary(GUNNER_LIBRARY);
  vehicle_c& gunner = vehicle(
      vec3_c(0, 0, 0), std::string(TRUCK) + "machine_gun = 1 weapons = {1} radar_scan_period = 0.1 radar_range = 30\n",
      "gunner");
  vehicle_c& near = vehicle(vec3_c(0, 0, 20), TRUCK, "near");
  vehicle_c& far = vehicle(vec3_c(0, 0, 40), TRUCK, "far");
  vehicles.setObjTable();
  for (vehicle_c* target : {&near, &far}) {
    gunner.setGunnerTarget(target);
    run({&gunner}, 1);
    EXPECT_EQ(target == &near ? target : nullptr, gunner.getGunnerTarget()) << target->getName();
  }
}

// --- Hits and the blast.

TEST_F(vehicle_test, ADyingVehicleBlastsWhatStandsAroundItFromItsParent)
{
  vehicle_c& bomb = vehicle(vec3_c(0, 0, 0), std::string(TRUCK) + "power = 50 range = 20\n", "bomb");
  vehicle_c& near = vehicle(vec3_c(0, 0, 10), TRUCK, "near");
  vehicle_c& far = vehicle(vec3_c(0, 0, 200), TRUCK, "far");
  vehicles.setObjTable();
  const float d = 10.0f - near.getExtent() * 0.5f;
  EXPECT_TRUE(bomb.hit(1000, nullptr, nullptr));
  EXPECT_TRUE(bomb.isKilled());
  EXPECT_NEAR(100.0f - (1.0f - d / 20.0f) * 50.0f, near.getEnergy(), 1e-3f);
  EXPECT_EQ(100.0f, far.getEnergy());
}

// The blast's least damage is 0.00001: an object at the dying vehicle's centre (distance 0) takes
// the whole power, and a power of exactly that much still hits.
TEST_F(vehicle_test, TheBlastHitsWithAtLeastAHundredThousandthOfDamage)
{
  const struct {
    const char* power;
    bool hit;
  } cases[] = {{"0.00001", true}, {"0.000009", false}};
  for (const auto& test : cases) {
    vehicle_c& bomb = vehicle(vec3_c(0, 0, 0), std::string(TRUCK) + "power = " + test.power + " range = 20\n", "bomb");
    vehicle_c& beside = vehicle(vec3_c(0, 0, 0), TRUCK, "beside");
    vehicles.setObjTable();
    EXPECT_TRUE(bomb.hit(1000, nullptr, nullptr));
    EXPECT_EQ(test.hit, beside.getEnergy() < 100.0f) << test.power;
    beside.kill();
  }
}

// The blast reaches an object by its centre distance less half its extent, even when its centre
// lies beyond the range, and its damage comes from the dying vehicle's parent; the level forgets
// the vehicle first.
TEST_F(vehicle_test, TheBlastReachesByHalfExtentsAndIsCreditedToTheParent)
{
  ASSERT_EQ(0, luaL_dostring(roads.script->getState(),
                             "onObjectHit_wide = function(uid, damage, shooter)\n"
                             "  calls[#calls + 1] = 'wide ' .. shooter end"));
  vehicle_c& owner = vehicle(vec3_c(500, 0, 0), TRUCK, "owner");
  vehicle_c& bomb = vehicle(vec3_c(0, 0, 0), std::string(TRUCK) + "power = 50 range = 20\n", "bomb");
  bomb.setParent(&owner);
  // Extent 5: 21 from the centre is 18.5 from its side.
  vehicle_c& wide = vehicle(vec3_c(0, 0, 21), std::string(TRUCK) + "model_coll = 'box'\n", "wide");
  ASSERT_EQ(5.0f, wide.getExtent());
  vehicles.setObjTable();
  EXPECT_TRUE(bomb.hit(1000, nullptr, nullptr));
  EXPECT_NEAR(100.0f - (1.0f - 18.5f / 20.0f) * 50.0f, wide.getEnergy(), 1e-3f);
  EXPECT_EQ((std::vector<std::string>{"wide " + std::to_string(owner.getUID())}), roads.calls());
  EXPECT_EQ((std::vector<uint32_t>{bomb.getUID()}), roads.forgotten);
  EXPECT_EQ(100.0f, owner.getEnergy());
}

// Only a script's power on a vehicle that one hit destroys makes it fragile.
TEST_F(vehicle_test, PowerMakesAVehicleOfLessThanOneEnergyFragile)
{
  struct case_s {
    const char* keys;
    bool fragile;
  };
  const case_s cases[] = {
      {"energy = 0.5 power = 50", true},
      {"energy = 100 power = 50", false},
      {"energy = 0.5 power = 0", false},
      {"energy = 1 power = 50", false},  // below 1 only
      {"energy = 0.99 power = 50", true},
      {"energy = 0.5 power = 0.001", false},  // power above 0.001 only
  };
  for (const case_s& test : cases) {
    vehicle_c& v = vehicle(vec3_c(0, 0, 0),
                           std::string("type = 'vehicle_c' category = 8 model = 'truck.vo' ") + test.keys + "\n");
    EXPECT_EQ(test.fragile, v.isFragile()) << test.keys;
    v.kill();
  }
}

TEST_F(vehicle_test, AHitOnAnAreaOutsideTheDamageModelLandsAtTheVehicle)
{
  vehicle_c& v = vehicle(vec3_c(0, 0, 0));
  float energy = v.getEnergy();
  for (int area : {-1, 14, 99, 0}) {
    EXPECT_TRUE(v.hit_area(5, nullptr, area)) << area;
    EXPECT_LT(v.getEnergy(), energy) << area;
    energy = v.getEnergy();
  }
}

// A hit on an area of the damage model lands on that area's centre and so goes to it, through
// the damage model; an area without a slot lands at the vehicle, whose centre lies in the rest.
TEST_F(vehicle_test, AnAreaHitLandsOnTheAreaCentreOrElseAtTheVehicle)
{
  const std::string parts = std::string(TRUCK) +
                            "parts = { corner = { size = { 0, 0, 0.25, 0.25 }, bind = 3 },"
                            " rest = { size = { 0.25, 0.25, 1, 1 }, bind = 4 } }\n";
  struct case_s {
    int slot;
    bool corner;
  };
  for (const case_s& test : {case_s{3, true}, case_s{4, false}, case_s{14, false}, case_s{-1, false}}) {
    vehicle_c& v = vehicle(vec3_c(30, 0, 40), parts);
    damage_model_c& damage = *v.getDamageModel();
    ASSERT_NE(nullptr, damage.slotElements[3]);
    ASSERT_NE(nullptr, damage.slotElements[4]);
    EXPECT_TRUE(v.hit_area(20, nullptr, test.slot)) << test.slot;
    EXPECT_EQ(test.corner, damage.ratios[3] < 1.0f) << test.slot;
    EXPECT_EQ(!test.corner, damage.ratios[4] < 1.0f) << test.slot;
    v.kill();
  }
}

TEST_F(vehicle_test, AttachingACameraSetsTheFollowValuesAndALevelHorizon)
{
  follow_camera_fake_c camera;
  vehicle_c& v = vehicle(vec3_c(0, 0, 0),
                         std::string(TRUCK) + "follow_camera_params = {rot_speed = 3, shift = {1, 2, 3}}\n");
  v.attachCamera(&camera);
  EXPECT_TRUE(camera.shift == vec3_c(1, 2, 3));
  EXPECT_EQ(3.0f, camera.speed);
  EXPECT_TRUE(camera.levelHorizon);
  // Without the table: behind and above, turning at 1.
  vehicle(vec3_c(10, 0, 0)).attachCamera(&camera);
  EXPECT_TRUE(camera.shift == vec3_c(0, 6, -15));
  EXPECT_EQ(1.0f, camera.speed);
}

// --- The debug overlay.

TEST_F(vehicle_test, TheDebugOverlayPrintsItsLabelsAndAStateChangeAtTheEndOfThePath)
{
  level_services_c::setCurrent(&roads);
  road();
  vehicle_c& v = onRoad(60, "v");
  vehicle_c& w = onRoad(40, "w");
  v.joinConvoy(&w);
  roads.statsTypes = OBJ_VEHICLE;
  run({&v}, 1);
  const std::vector<std::string> labels = {"AI_FOLLOW_PATH", "energy: ", "speed: ", "convoy ", "engine: "};
  ASSERT_EQ(labels.size(), roads.debugLines.size());
  for (size_t n = 0; n < labels.size(); ++n) EXPECT_EQ(0u, roads.debugLines[n].find(labels[n])) << n;
  EXPECT_EQ("convoy 0", roads.debugLines[3]);

  // The order that ends at the end of the road is followed by a fresh one: "state change".
  roads.debugLines.clear();
  v.setPathParam(0.999);
  v.setSpeed(10.0f);
  run({&v}, 1);
  ASSERT_FALSE(roads.debugLines.empty());
  EXPECT_EQ("state change", roads.debugLines.back());

  // Other types shown: nothing.
  roads.debugLines.clear();
  roads.statsTypes = OBJ_BUILDING;
  run({&v}, 1);
  EXPECT_TRUE(roads.debugLines.empty());
  level_services_c::setCurrent(nullptr);
}

// The engine value follows the speed the vehicle has after this step's move: it rises on the
// first step from a standstill and drops to nothing on the step that ends an open road.
TEST_F(vehicle_test, TheEngineFollowsTheSpeedOfTheStepJustDriven)
{
  level_services_c::setCurrent(&roads);
  road();
  roads.statsTypes = OBJ_VEHICLE;
  struct case_s {
    double s;
    float speed;
    const char* engine;
  };
  // Maximum speed 10: from 0 one step of 0.1 s at 2 gives 0.2; from 10 at 0.999 the road ends.
  for (const case_s& test : {case_s{0.1, 0.0f, "engine: 0.02"}, case_s{0.999, 10.0f, "engine: 0.00"}}) {
    vehicle_c& v = onRoad(10);
    v.setPathParam(test.s);
    v.setSpeed(test.speed);
    v.setLinearVelocity(vec3_c(0, 0, test.speed));
    roads.debugLines.clear();
    run({&v}, 1);
    ASSERT_GE(roads.debugLines.size(), 4u) << test.s;
    EXPECT_EQ(test.engine, roads.debugLines[3]) << test.s;
    v.kill();
  }
  level_services_c::setCurrent(nullptr);
}

// The rotors take the speed driven (the velocity's length) over the initial maximum speed, not
// over a maximum set later; the engine sound hears that ratio held to [0, 1].
TEST_F(vehicle_test, RotorsAndEngineFollowTheSpeedDrivenOverTheInitialMaximum)
{
  level_services_c::setCurrent(&roads);
  road();
  roads.statsTypes = OBJ_VEHICLE;
  vehicle_c& v = onRoad(10);
  v.setMaxSpeed(20);
  // Driving 5 (the speed held 3): 5 / 10 gives the rotors (1 - 0.5) x 4 + 1.1 = 3.1.
  v.setSpeed(3);
  v.setLinearVelocity(vec3_c(0, 0, 5));
  run({&v}, 1);
  EXPECT_FLOAT_EQ(3.1f, v.getBody().getRotorSet().getFastSpeed());
  // Driving 15 toward 20: one step at 2 gives 15.2, 1.52 of the initial 10, heard as 1.
  v.setSpeed(15);
  v.setLinearVelocity(vec3_c(0, 0, 15));
  roads.debugLines.clear();
  run({&v}, 1);
  EXPECT_NE(std::find(roads.debugLines.begin(), roads.debugLines.end(), "engine: 1.00"), roads.debugLines.end());
  level_services_c::setCurrent(nullptr);
}

// A gunner's target that is killed is saved as 0 in the links.
TEST_F(vehicle_test, TheLinksNameAKilledTargetAsZero)
{
  vehicle_c& v = vehicle(vec3_c(0, 0, 0), TRUCK, "gunner");
  vehicle_c& target = vehicle(vec3_c(0, 0, 30), TRUCK, "target");
  v.setGunnerTarget(&target);
  std::ostringstream base;
  v.game_object_c::saveLinks(base, 0);
  struct case_s {
    bool killed;
    std::string uid;
  };
  for (const case_s& test : {case_s{false, std::to_string(target.getUID())}, case_s{true, "0"}}) {
    if (test.killed) target.game_object_c::kill();
    std::ostringstream links;
    v.saveLinks(links, 0);
    EXPECT_EQ(0u, links.str().find(base.str() + test.uid + " ")) << links.str();
  }
}

// --- Pooling.

TEST_F(vehicle_test, AKilledVehicleLeavesItsConvoyAndComesBackFromThePoolReadyToDrive)
{
  road();
  vehicle_c& v = onRoad(10, "v");
  vehicle_c& w = onRoad(30, "w");
  v.joinConvoy(&w);
  run({&v, &w}, 5);
  ASSERT_EQ(1, v.getConvoyIndex());
  v.kill();
  EXPECT_EQ(nullptr, v.getConvoy());
  EXPECT_EQ(0, v.getConvoyIndex());
  EXPECT_EQ(0.0f, v.getSpeed());
  EXPECT_TRUE(v.getPathName().empty());
  EXPECT_EQ(0, v.getBody().getModelState());
  EXPECT_EQ((std::vector<vehicle_c*>{&w}), w.getConvoy()->getMembers());
  roads.gameTime += 0.1;
  vehicles.tick(roads.gameTime, 1);

  vehicle_c& again = vehicle(vec3_c(0, 0, 60), TRUCK, "again");
  ASSERT_EQ(&v, &again);
  EXPECT_TRUE(again.isAlive());
  EXPECT_EQ(1, again.getBody().getModelState());
  EXPECT_NE(AI_FOLLOW_PATH, kind(again));
  EXPECT_NE(-1, kind(again));
  again.aiFollowPath("road");
  run({&again}, 20);
  EXPECT_GT(again.getSpeed(), 0.0f);
  EXPECT_GT(again.getPathParam(), 0.6);
}

// --- Saving.

TEST_F(vehicle_test, TheRecordAndLinksRoundTripAndACutRecordIsDamaged)
{
  road();
  roads.gameTime = 4.0;
  vehicle_c& v = onRoad(30, "v");
  vehicle_c& w = onRoad(20, "w");
  v.joinConvoy(&w);
  w.setGunnerTarget(&v);
  run({&v, &w}, 3);
  std::ostringstream state, links;
  w.saveState(state, 0);
  w.saveLinks(links, 0);
  const uint32_t uid = w.getUID();
  w.kill();

  std::istringstream in(state.str());
  auto copy = std::make_unique<vehicle_c>(uid + 100, OBJ_VEHICLE, nullptr, nullptr, &in, 0, &vehicles);
  std::istringstream linksIn(links.str());
  copy->loadLinks(linksIn, 0);
  EXPECT_EQ(&v, copy->getGunnerTarget());
  EXPECT_EQ("road", copy->getPathName());
  EXPECT_EQ(AI_FOLLOW_PATH, kind(*copy));
  EXPECT_EQ(1, copy->getConvoyIndex());
  std::ostringstream again, againLinks;
  copy->saveState(again, 0);
  copy->saveLinks(againLinks, 0);
  EXPECT_EQ(state.str(), again.str());
  // The copy's own uid stands where the brain names its owner.
  std::string linksText = againLinks.str();
  const std::string own = " " + std::to_string(uid + 100) + " ";
  const size_t at = linksText.find(own);
  if (at != std::string::npos) linksText.replace(at, own.size(), " " + std::to_string(uid) + " ");
  EXPECT_EQ(links.str(), linksText);

  const std::string text = state.str();
  for (size_t cut : {text.size() / 4, text.size() / 2, text.size() - 3}) {
    std::istringstream shortIn(text.substr(0, cut));
    try {
      vehicle_c broken(uid + 200, OBJ_VEHICLE, nullptr, nullptr, &shortIn, 0, &vehicles);
      ADD_FAILURE() << "no error at " << cut;
    } catch (const std::runtime_error& _error) {
      EXPECT_STREQ(game_object_c::badRecordError, _error.what()) << cut;
    }
  }
}

// Each speed comes back in its own place, and a gunner target killed before the save is no link.
TEST_F(vehicle_test, ALoadedRecordRestoresEachSpeedAndDropsAKilledTarget)
{
  road();
  vehicle_c& v = vehicle(vec3_c(0, 0, 30), TRUCK, "v");
  vehicle_c& target = vehicle(vec3_c(0, 0, 80), TRUCK, "target");
  v.aiFollowPath("road");
  v.setMaxSpeed(7.0f);
  v.setSpeed(3.0f);
  v.setGunnerTarget(&target);
  target.kill();
  std::ostringstream state, links;
  v.saveState(state, 0);
  v.saveLinks(links, 0);
  std::istringstream in(state.str()), linksIn(links.str());
  vehicle_c copy(v.getUID() + 300, OBJ_VEHICLE, nullptr, nullptr, &in, 0, &vehicles);
  copy.loadLinks(linksIn, 0);
  EXPECT_EQ(7.0f, copy.getMaxSpeed());
  EXPECT_EQ(10.0f, copy.getInitialMaxSpeed());
  EXPECT_EQ(2.0f, copy.getAcceleration());
  EXPECT_EQ(1.0f, copy.getDeceleration());
  EXPECT_EQ(3.0f, copy.getSpeed());
  EXPECT_NEAR(49.0f / 15.0f, copy.getSafeDistance(), 1e-5f);
  EXPECT_EQ(nullptr, copy.getGunnerTarget());
  // The killed target is written as no target at all.
  v.setGunnerTarget(nullptr);
  std::ostringstream noTarget;
  v.saveLinks(noTarget, 0);
  EXPECT_EQ(noTarget.str(), links.str());
}

TEST_F(vehicle_test, ALoadedRecordKeepsTheVehicleOnItsPathInOneOfItsSenses)
{
  road();
  vehicle_c& v = onRoad(30, "v");
  struct case_s {
    double s;
    float direction;
    double loadedS;
    float loadedDirection;
  };
  for (const case_s& test :
       {case_s{1e30, 1e30f, 1.0, 1.0f}, case_s{-4.0, -0.5f, 0.0, -1.0f}, case_s{0.5, 0.0f, 0.5, 1.0f}}) {
    v.setPathParam(test.s);
    v.setPathDirection(test.direction);
    std::ostringstream state;
    v.saveState(state, 0);
    std::istringstream in(state.str());
    vehicle_c copy(v.getUID() + 300, OBJ_VEHICLE, nullptr, nullptr, &in, 0, &vehicles);
    EXPECT_EQ(test.loadedS, copy.getPathParam()) << test.s;
    EXPECT_EQ(test.loadedDirection, copy.getPathDirection()) << test.s;
  }
}

// --- Convoys.

TEST_F(vehicle_test, JoiningOrdersByProgressAndAThirdAheadGoesFirst)
{
  road();
  vehicle_c& a = onRoad(20, "a");
  vehicle_c& b = onRoad(40, "b");
  vehicle_c& c = onRoad(60, "c");
  a.joinConvoy(&b);
  vehicle_convoy_c* convoy = a.getConvoy();
  ASSERT_NE(nullptr, convoy);
  EXPECT_EQ((std::vector<vehicle_c*>{&b, &a}), convoy->getMembers());
  c.joinConvoy(&a);
  EXPECT_EQ((std::vector<vehicle_c*>{&c, &b, &a}), convoy->getMembers());
  EXPECT_EQ(0, c.getConvoyIndex());
  EXPECT_EQ(1, b.getConvoyIndex());
  EXPECT_EQ(2, a.getConvoyIndex());
  EXPECT_EQ(&a, convoy->getAhead(0));
  EXPECT_EQ(&c, convoy->getAhead(1));
  EXPECT_EQ(1u, convoyLines().size());
}

TEST_F(vehicle_test, BackwardsTheOneNearerTheStartIsAhead)
{
  road();
  vehicle_c& low = vehicle(vec3_c(0, 0, 20), TRUCK, "low");
  vehicle_c& high = vehicle(vec3_c(0, 0, 70), TRUCK, "high");
  for (vehicle_c* v : {&low, &high}) {
    v->aiFollowPath("road");
    v->setPathDirection(-1.0f);
  }
  low.setPathParam(0.2);
  high.setPathParam(0.7);
  high.joinConvoy(&low);
  EXPECT_EQ((std::vector<vehicle_c*>{&low, &high}), low.getConvoy()->getMembers());
  EXPECT_TRUE(convoyOrder(&low, &high));
  EXPECT_FALSE(convoyOrder(&high, &low));
  // Equal progress puts neither before the other.
  EXPECT_FALSE(convoyOrder(&low, &low));
}

TEST_F(vehicle_test, EqualProgressPutsTheNewestFirst)
{
  road();
  vehicle_c& a = onRoad(20, "a");
  vehicle_c& b = onRoad(20, "b");
  a.joinConvoy(&b);
  EXPECT_EQ((std::vector<vehicle_c*>{&b, &a}), a.getConvoy()->getMembers());
}

// A joining vehicle's progress is rounded to float before it is compared with the members' own:
// at 0.5 + 2e-12 it counts as 0.5, behind a member at 0.5 + 1e-12 (unrounded it would be ahead).
TEST_F(vehicle_test, AJoiningVehicleComparesItsProgressRoundedToFloat)
{
  road();
  vehicle_c& member = onRoad(50, "member");
  vehicle_c& last = onRoad(10, "last");
  member.joinConvoy(&last);
  ASSERT_EQ((std::vector<vehicle_c*>{&member, &last}), member.getConvoy()->getMembers());
  member.setPathParam(0.5 + 1e-12);
  vehicle_c& joining = onRoad(50, "joining");
  joining.setPathParam(0.5 + 2e-12);
  joining.joinConvoy(&member);
  EXPECT_EQ((std::vector<vehicle_c*>{&member, &joining, &last}), member.getConvoy()->getMembers());
}

// Merging takes the other convoy's members into the joining vehicle's convoy, sorted stably by
// progress: members of equal progress keep the joining convoy's first.
TEST_F(vehicle_test, MergingKeepsProgressOrderAndLeavesOneConvoy)
{
  road();
  struct case_s {
    const char* what;
    float a, b, c, d;           // a joins b, c joins d, then a joins c
    std::vector<int> expected;  // the members as indexes of a, b, c, d
  };
  const case_s cases[] = {{"all apart", 10, 30, 20, 40, {3, 1, 2, 0}},
                          {"a and c side by side", 20, 10, 20, 5, {0, 2, 1, 3}}};
  for (const case_s& test : cases) {
    vehicle_c* v[4] = {&onRoad(test.a, "a"), &onRoad(test.b, "b"), &onRoad(test.c, "c"), &onRoad(test.d, "d")};
    v[0]->joinConvoy(v[1]);
    v[2]->joinConvoy(v[3]);
    ASSERT_EQ(2u, convoyLines().size()) << test.what;
    vehicle_convoy_c* kept = v[0]->getConvoy();
    v[0]->joinConvoy(v[2]);
    EXPECT_EQ(1u, convoyLines().size()) << test.what;
    EXPECT_EQ(kept, v[0]->getConvoy()) << test.what;
    std::vector<vehicle_c*> expected;
    for (int k : test.expected) expected.push_back(v[k]);
    EXPECT_EQ(expected, kept->getMembers()) << test.what;
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(kept, expected[k]->getConvoy()) << test.what;
      EXPECT_EQ(static_cast<int>(k), expected[k]->getConvoyIndex()) << test.what;
    }
    for (vehicle_c* member : v) member->kill();
  }
}

TEST_F(vehicle_test, JoiningChangesNothingOffThePathWithinOneConvoyOrWithItself)
{
  road();
  path("other", {vec3_c(50, 0, 0), vec3_c(50, 0, 100)});
  vehicle_c& a = onRoad(10, "a");
  vehicle_c& b = onRoad(30, "b");
  vehicle_c& elsewhere = vehicle(vec3_c(50, 0, 10), TRUCK, "elsewhere");
  elsewhere.aiFollowPath("other");
  a.joinConvoy(&elsewhere);
  a.joinConvoy(&a);
  a.joinConvoy(nullptr);
  EXPECT_EQ(nullptr, a.getConvoy());
  EXPECT_EQ(nullptr, elsewhere.getConvoy());
  EXPECT_TRUE(convoyLines().empty());
  a.joinConvoy(&b);
  vehicle_convoy_c* convoy = a.getConvoy();
  b.joinConvoy(&a);
  a.joinConvoy(&a);
  EXPECT_EQ(convoy, b.getConvoy());
  EXPECT_EQ(2u, convoy->size());
  EXPECT_EQ(1u, convoyLines().size());
}

TEST_F(vehicle_test, AnotherPathTakesAVehicleOutAndTheLastOneLeavingDeletesTheConvoy)
{
  road();
  path("other", {vec3_c(50, 0, 0), vec3_c(50, 0, 100)});
  vehicle_c& a = onRoad(10, "a");
  vehicle_c& b = onRoad(30, "b");
  a.joinConvoy(&b);
  vehicle_convoy_c* convoy = a.getConvoy();
  // The same name in other letters keeps it in.
  roads.paths["ROAD"] = roads.paths["road"];
  a.aiFollowPath("ROAD");
  EXPECT_EQ(convoy, a.getConvoy());
  a.aiFollowPath("other");
  EXPECT_EQ(nullptr, a.getConvoy());
  EXPECT_EQ((std::vector<vehicle_c*>{&b}), convoy->getMembers());
  EXPECT_EQ(0, b.getConvoyIndex());
  EXPECT_EQ(1u, convoyLines().size());
  b.kill();
  EXPECT_EQ(nullptr, b.getConvoy());
  EXPECT_TRUE(convoyLines().empty());
}

// Whoever leaves, the members behind it move up; a vehicle that a later "CONV" line names again
// belongs to that line's convoy only.
TEST_F(vehicle_test, LeavingRenumbersTheRestAndALaterRecordTakesAVehicleOver)
{
  road();
  vehicle_c& a = onRoad(10, "a");
  vehicle_c& b = onRoad(30, "b");
  vehicle_c& c = onRoad(20, "c");
  a.joinConvoy(&b);
  c.joinConvoy(&a);
  ASSERT_EQ((std::vector<vehicle_c*>{&b, &c, &a}), a.getConvoy()->getMembers());
  b.leaveConvoy();
  EXPECT_EQ(0, c.getConvoyIndex());
  EXPECT_EQ(1, a.getConvoyIndex());
  for (vehicle_c* v : {&a, &c}) v->leaveConvoy();

  const std::string ua = std::to_string(a.getUID()), ub = std::to_string(b.getUID());
  std::istringstream first("2 " + ua + " " + ub + " "), second("1 " + ua + " ");
  std::unique_ptr<vehicle_convoy_c> one = vehicle_convoy_c::loadRecord(first, vehicles);
  std::unique_ptr<vehicle_convoy_c> two = vehicle_convoy_c::loadRecord(second, vehicles);
  EXPECT_EQ((std::vector<vehicle_c*>{&b}), one->getMembers());
  EXPECT_EQ((std::vector<vehicle_c*>{&a}), two->getMembers());
  EXPECT_EQ(two.get(), a.getConvoy());
  EXPECT_EQ(one.get(), b.getConvoy());
  one.reset();
  two.reset();
}

TEST_F(vehicle_test, ConvoyRecordsKeepTheirOrderAndSurviveMissingOrCutUids)
{
  road();
  vehicle_c& a = onRoad(30, "a");
  vehicle_c& b = onRoad(10, "b");
  vehicle_c& c = onRoad(20, "c");
  a.joinConvoy(&b);
  a.joinConvoy(&c);
  const std::string wanted = "CONV 3 " + std::to_string(a.getUID()) + " " + std::to_string(c.getUID()) + " " +
                             std::to_string(b.getUID()) + " ";
  ASSERT_EQ((std::vector<std::string>{wanted}), convoyLines());
  std::ostringstream record;
  a.getConvoy()->save(record, 0);
  for (vehicle_c* v : {&a, &b, &c}) v->leaveConvoy();
  ASSERT_TRUE(convoyLines().empty());

  struct case_s {
    const char* what;
    std::string text;
    std::vector<vehicle_c*> members;
    std::vector<int> indexes;
  };
  const std::string ua = std::to_string(a.getUID()), ub = std::to_string(b.getUID()),
                    uc = std::to_string(c.getUID());
  const case_s cases[] = {
      {"whole", record.str(), {&a, &c, &b}, {0, 1, 2}},
      {"unknown uid", "3 " + ua + " 999 " + ub + " ", {&a, &b}, {0, 1}},
      {"count past the values", "5 " + uc + " " + ua, {&c, &a}, {0, 1}},
      {"followed by another record", "4 " + ub + " FORM", {&b}, {0}},
  };
  for (const case_s& test : cases) {
    for (vehicle_c* v : {&a, &b, &c}) v->setConvoyIndex(7);
    std::istringstream in(test.text);
    std::unique_ptr<vehicle_convoy_c> loaded = vehicle_convoy_c::loadRecord(in, vehicles);
    EXPECT_EQ(test.members, loaded->getMembers()) << test.what;
    for (size_t k = 0; k < test.members.size(); ++k) {
      EXPECT_EQ(loaded.get(), test.members[k]->getConvoy()) << test.what;
      // A whole record leaves each vehicle the index its own record restored.
      EXPECT_EQ(std::string(test.what) == "whole" ? 7 : test.indexes[k], test.members[k]->getConvoyIndex())
          << test.what;
    }
    std::string next;
    in.clear();
    in >> next;
    if (std::string(test.what) == "followed by another record") {
      EXPECT_EQ("FORM", next);
    }
    loaded.reset();
    for (vehicle_c* v : {&a, &b, &c}) v->setConvoy(nullptr);
  }
}

// A member killed without leaving (its record still in the convoy) is saved as uid 0.
TEST_F(vehicle_test, AConvoyLineSavesAKilledMemberAsZero)
{
  road();
  vehicle_c& a = onRoad(30, "a");
  vehicle_c& b = onRoad(10, "b");
  a.joinConvoy(&b);
  b.game_object_c::kill();
  ASSERT_EQ(a.getConvoy(), b.getConvoy());
  EXPECT_EQ((std::vector<std::string>{"CONV 2 " + std::to_string(a.getUID()) + " 0 "}), convoyLines());
}

}  // namespace

namespace {

class vehicle_stream_test : public vehicle_fixture_c {};

// The whole manager stream: vehicle records, their links and the convoy line come back in order,
// and saving the loaded level again gives the same records.
TEST_F(vehicle_stream_test, AConvoyOfThreeRoundTripsThroughTheManagersStream)
{
  road();
  roads.gameTime = 2.0;
  vehicle_c& a = onRoad(30, "a");
  vehicle_c& b = onRoad(10, "b");
  vehicle_c& c = onRoad(20, "c");
  a.joinConvoy(&b);
  a.joinConvoy(&c);
  const std::vector<uint32_t> order = {a.getUID(), c.getUID(), b.getUID()};
  std::ostringstream saved;
  vehicles.save(saved, 0);
  vehicles.clear();

  std::istringstream in(saved.str());
  vehicles.load(in, 0);
  const std::vector<std::string> lines = convoyLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("CONV 3 " + std::to_string(order[0]) + " " + std::to_string(order[1]) + " " +
                std::to_string(order[2]) + " ",
            lines[0]);
  auto* first = dynamic_cast<vehicle_c*>(vehicles.getObject(order[0]));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, first->getConvoy());
  for (size_t k = 0; k < order.size(); ++k) {
    auto* member = dynamic_cast<vehicle_c*>(vehicles.getObject(order[k]));
    ASSERT_NE(nullptr, member);
    EXPECT_EQ(first->getConvoy(), member->getConvoy());
    EXPECT_EQ(static_cast<int>(k), member->getConvoyIndex());
    EXPECT_EQ(member, first->getConvoy()->getMembers()[k]);
  }
  // The uid counter line leads; the records after it are the same.
  std::ostringstream again;
  vehicles.save(again, 0);
  const auto records = [](const std::string& _text) { return _text.substr(_text.find('\n')); };
  EXPECT_EQ(records(saved.str()), records(again.str()));
}

}  // namespace
