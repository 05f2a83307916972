// AI orders: the pushes of the stack, the finish conditions one by one, the point sector, the
// terrain probe over real ray sensors, the order record and the jet AI's command record.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "scene/physics/sensor.h"
#include "tests/game/ai/ai_fixture.h"

namespace {

// Checks how AI orders are stacked, judged finished, probed against the ground and written to
// text, using units and a brain built by the fixture. Most cases write an order's public fields
// directly and then ask that order for its verdict, so no game loop runs. The probe cases go
// through start, a step of the level and then poll, because only the physics step casts the ray.
// The radar cases set up the object table before they scan. The record cases write values before
// links and read them back from one stream in the same order.
class ai_orders_test : public ai_fixture_c {};

TEST_F(ai_orders_test, APushOntoAnEmptyStackGivesAPatrolWithTheBrainsThresholds)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  ai_c& ai = brain(owner);
  ASSERT_EQ(ai.getOrderCount(), 1u);  // the default order of the construction
  // Emptied first, so that the next push has no current order to copy from.
  ai.clearOrders();
  // Lowered by hand so that the check below proves the push itself raises the flag.
  ai.ordersChanged = false;
  ai_state_c& order = ai.pushOrderOfKind(AI_GOTO);
  EXPECT_TRUE(ai.ordersChanged);
  ai.clearOrders();
  ai_state_c& fresh = ai.pushDefaultOrder();
  EXPECT_EQ(fresh.kind, AI_PATROL);
  EXPECT_EQ(fresh.speed, 0.0f);
  EXPECT_TRUE(fresh.fresh);
  EXPECT_EQ(fresh.ai, &ai);
  EXPECT_EQ(fresh.owner, &owner);
  EXPECT_EQ(fresh.weaponMessage, 103);
  // The two arrays pair up by index, so a threshold added to one needs its value at the same place
  // in the other. CloseDistance and FarDistance are both 300, which leaves a target at exactly 300
  // neither close nor far; the finish table further down relies on these numbers.
  const float thresholds[] = {fresh.AreaRadius,    fresh.SlowSpeed,   fresh.FastSpeed,
                              fresh.StopSpeed,     fresh.TooCloseDistance, fresh.CloseDistance,
                              fresh.FarDistance,   fresh.VeryFarDistance, fresh.LowHeight};
  const float expected[] = {0, 20, 100, 5, 150, 300, 300, 700, 50};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(thresholds[i], expected[i]) << i;
  (void)order;
}

// The last two arguments of a push are the bits to set and the bits to clear from the copied
// flags, with the clearing done first. The flags therefore go 0x5, then 0x5 | 0x800 = 0x805, then
// 0x1 after a mask that clears everything, then 0x10 once 0x1 is cleared.
TEST_F(ai_orders_test, PushesCopyTheCurrentOrderAndMaskItsFlags)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 50));
  ai_c& ai = brain(owner);
  ai.getCurrentOrder()->flags = 0x5;
  ai.getCurrentOrder()->CloseDistance = 77.0f;
  ai.getCurrentOrder()->probe = std::make_unique<terrain_probe_c>(&aiLevel);
  ai_state_c& added = ai.pushTargetOrder(AI_ATTACK, &enemy, 0x800, 0);
  EXPECT_EQ(added.flags, 0x805u);
  EXPECT_EQ(added.getTarget(), &enemy);
  // 77 is not the brain's own threshold of 300, so it can only have come from the order below.
  EXPECT_EQ(added.CloseDistance, 77.0f);
  EXPECT_EQ(added.probe, nullptr);  // a copy never takes the probe
  ai_state_c& replaced = ai.pushGotoOrder(AI_GOTO, vec3_c(1, 2, 3), 9.0f, 4.0f, 0x1, 0xffffffffu);
  EXPECT_EQ(replaced.flags, 0x1u);
  // A goto push names no target, so the one set by the attack order is carried along.
  EXPECT_EQ(replaced.getTarget(), &enemy);
  EXPECT_EQ(replaced.direction, vec3_c(0, 0, 0));
  EXPECT_EQ(replaced.value, 4.0f);
  ai_state_c& cleared = ai.pushValueOrder(AI_AIM, 0.5f, 2.0f, 0x10, 0x1);
  EXPECT_EQ(cleared.flags, 0x10u);
  // The default order plus three pushes: a push leaves the older orders beneath it.
  EXPECT_EQ(ai.getOrderCount(), 4u);
  EXPECT_EQ(ai.getCurrentOrder(), &cleared);
}

// Each row starts from the same baseline, applies its own setup, sets the flags and asks
// isFinished. Rows on either side of a threshold show whether the limit itself counts: 20 is still
// slow, but 5 is no longer stopped, and 300 is neither close nor far. When several bits are set,
// one that holds is enough.
TEST_F(ai_orders_test, EachFinishBitHoldsOnlyUnderItsCondition)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& target = make(vec3_c(0, 0, 100));
  armed_object_c& guarded = make(vec3_c(0, 0, 0), 1);
  armed_object_c& drained = make(vec3_c(0, 0, 100));
  armed_object_c& killed = make(vec3_c(0, 0, 100));
  // Two ways for a target to be gone: this one has no energy left but was never killed, the next
  // one is killed outright. The order must treat both like a missing target.
  drained.setEnergy(0.0f, 0.0f);
  killed.kill();
  ai_c& ai = brain(owner);
  ai_state_c& order = *ai.getCurrentOrder();
  struct row_s {
    const char* name;
    uint32_t flags;
    // Runs after the baseline is restored, so a row states only what differs from it.
    std::function<void()> setup;
    bool finished;
  };
  // The helper returns a closure that runs later, in the loop, so the position is captured by
  // value; a reference to the argument would be dangling by then.
  const auto at = [&](const vec3_c& _p) { return [&target, _p] { target.setPosition(_p); }; };
  const auto speed = [&](float _v) { return [&target, _v] { target.setLinearVelocity(vec3_c(_v, 0, 0)); }; };
  // The sine and cosine of 45°. The "not ahead" row puts the target at z = 0.999 x 0.7071, just
  // under the limit that the raw z has to reach.
  const float r45 = 0.70710677f;
  const row_s rows[] = {
      {"at point", 0x1, [&] { order.point = vec3_c(3, 0, 4); order.value = 5; }, true},
      {"short of point", 0x1, [&] { order.point = vec3_c(3, 0, 4.1f); order.value = 5; }, false},
      {"no guarded", 0x4, [&] { order.setGuarded(nullptr); }, true},
      {"target in area", 0x4, [&] { order.setGuarded(&guarded); order.AreaRadius = 150; }, false},
      {"target out of area (y ignored)", 0x4,
       [&] { order.setGuarded(&guarded); order.AreaRadius = 100; target.setPosition(vec3_c(0, -500, 100)); }, true},
      {"slow at the limit", 0x10, speed(20), true},
      {"not slow", 0x10, speed(20.5f), false},
      {"stopped", 0x8, speed(4.9f), true},
      {"not stopped", 0x8, speed(5), false},
      {"close", 0x40, at(vec3_c(0, 0, 299)), true},
      {"not close", 0x40, at(vec3_c(0, 0, 300)), false},
      {"too close", 0x80, at(vec3_c(0, 0, 149)), true},
      {"not too close at the limit", 0x80, at(vec3_c(0, 0, 150)), false},
      {"far", 0x100, at(vec3_c(0, 0, 301)), true},
      {"not far", 0x100, at(vec3_c(0, 0, 300)), false},
      {"very far", 0x200, at(vec3_c(0, 0, 701)), true},
      {"not very far at the limit", 0x200, at(vec3_c(0, 0, 700)), false},
      {"facing the owner", 0x400,
       [&] { target.setOrientation(mat3x3_c(-1, 0, 0, 0, 1, 0, 0, 0, -1)); }, true},
      {"facing away", 0x400, [] {}, false},
      {"turned toward the owner past the limit", 0x400,
       [&] { target.setOrientation(mat3x3_c(1, 0, 0, 0, 1, 0, 0.9682458f, 0, -0.25f)); }, true},
      {"turned toward the owner within the limit", 0x400,
       [&] { target.setOrientation(mat3x3_c(1, 0, 0, 0, 1, 0, 0.9886859f, 0, -0.15f)); }, false},
      // Above the owner: u = (0, 0.7071068, 0.7071068); only x and z of the nose and of u count.
      // Nose (0, 0.8, -0.6): -0.6 x 0.7071068 = -0.4243 faces the owner (with y it would be 0.1414).
      {"above, its nose up but turned toward the owner", 0x400,
       [&] {
         target.setPosition(vec3_c(0, 100, 100));
         // The third triple of the matrix is the nose. The first axis is -1 so that the three axes
         // still form a proper rotation with the nose turned back.
         target.setOrientation(mat3x3_c(-1, 0, 0, 0, 0.6f, 0.8f, 0, 0.8f, -0.6f));
       },
       true},
      // Nose (0, -0.9682458, -0.25): -0.25 x 0.7071068 = -0.1768 does not (with y -0.8614, with a
      // horizontal u -0.25 it would).
      {"above, its nose down and turned a little toward the owner", 0x400,
       [&] {
         target.setPosition(vec3_c(0, 100, 100));
         // This row narrows the limit: the level rows finish at -0.25 and not at -0.15, and here
         // -0.1768 does not finish either.
         target.setOrientation(mat3x3_c(1, 0, 0, 0, -0.25f, 0.9682458f, 0, -0.9682458f, -0.25f));
       },
       false},
      {"target present", 0x800, [] {}, false},
      {"target at energy 0", 0x800, [&] { order.setTarget(&drained); }, true},
      {"target killed", 0x800, [&] { order.setTarget(&killed); }, true},
      {"target at energy 0 outside the area", 0x4, [&] { order.setGuarded(&guarded); order.AreaRadius = 1000;
         // The drained unit stands 100 from the guarded one, well inside the radius of 1000, so
         // distance alone would not finish the order. Its zero energy does.
         order.setTarget(&drained); }, true},
      {"no target", 0x800, [&] { order.setTarget(nullptr); }, true},
      {"guarded present", 0x2000, [&] { order.setGuarded(&guarded); }, false},
      {"no guarded", 0x2000, [] {}, true},
      {"no radar enemy", 0x2, [] {}, false},
      {"point behind guarded", 0x4000,
       [&] { order.setGuarded(&guarded); order.AreaRadius = 10; order.point = vec3_c(0, 0, -20); }, true},
      {"point behind but inside the area", 0x4000,
       [&] { order.setGuarded(&guarded); order.AreaRadius = 30; order.point = vec3_c(0, 0, -20); }, false},
      {"point behind on the area's edge", 0x4000,
       [&] { order.setGuarded(&guarded); order.AreaRadius = 20; order.point = vec3_c(0, 0, -20); }, false},
      // 20 across but 28.28 away in three dimensions: beyond the radius 25.
      {"point behind, beyond the radius only with its height", 0x4000,
       [&] { order.setGuarded(&guarded); order.AreaRadius = 25; order.point = vec3_c(0, 20, -20); }, true},
      {"point ahead of guarded", 0x4000,
       [&] { order.setGuarded(&guarded); order.AreaRadius = 10; order.point = vec3_c(0, 0, 20); }, false},
      {"just below low height", 0x8000,
       [&] { aiLevel.terrain = [](float, float) { return 30.0f; }; owner.setPosition(vec3_c(0, 79.9f, 0)); }, true},
      {"just above low height", 0x8000,
       [&] { aiLevel.terrain = [](float, float) { return 30.0f; }; owner.setPosition(vec3_c(0, 80.1f, 0)); }, false},
      // The raw vector: 10 away at 60° gives 5, "ahead" although cos 60° is below cos 45°.
      {"ahead on the raw vector", 0x10000,
       at(vec3_c(10 * std::sin(1.0471976f), 0, 10 * std::cos(1.0471976f))), true},
      {"not ahead", 0x10000, at(vec3_c(r45 * 0.99f, 0, 0.999f * r45)), false},
      {"aside", 0x20000, at(vec3_c(5, 0, 0.5f)), true},
      {"not aside", 0x20000, at(vec3_c(0, 0, 2)), false},
      {"square to the side", 0x20000, at(vec3_c(5, 0, 0)), true},
      {"behind", 0x40000, at(vec3_c(0, 0, -0.1f)), true},
      {"not behind", 0x40000, at(vec3_c(0, 0, 0)), false},
      {"bits without a condition", 0x20 | 0x1000, [&] { order.setTarget(nullptr); order.setGuarded(nullptr); }, false},
      {"two bits, the second holds", 0x40 | 0x800, [&] { order.setTarget(nullptr); }, true},
      {"two bits, neither holds", 0x80 | 0x100, at(vec3_c(0, 0, 200)), false},
  };
  // The rows share one order and one set of units, so whatever a setup may change is put back
  // before the next row. order.value is the exception: it carries over, and a row that depends on
  // it has to set it.
  for (const row_s& row : rows) {
    target.setPosition(vec3_c(0, 0, 100));
    target.setLinearVelocity(vec3_c(0, 0, 0));
    target.setOrientation(mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1));
    owner.setPosition(vec3_c(0, 0, 0));
    // The low-height rows install ground at 30, which with LowHeight 50 puts the limit at 80: an
    // owner at 79.9 finishes and one at 80.1 does not. Left in place, that ground would reach the
    // later rows.
    aiLevel.terrain = nullptr;
    // Restored because some rows swap in the drained or killed unit, or no target at all.
    order.setTarget(&target);
    order.setGuarded(nullptr);
    order.point = vec3_c(0, 0, 0);
    order.AreaRadius = 0;
    row.setup();
    order.flags = row.flags;
    // The row's name is printed on failure, and EXPECT lets the remaining rows still run.
    EXPECT_EQ(order.isFinished(), row.finished) << row.name;
  }
}

TEST_F(ai_orders_test, ARadarEnemyFinishesABit2Order)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  make(vec3_c(0, 0, 100), -1);
  aiObjects.setObjTable();
  ai_c& ai = brain(owner, "radar_scan_period = 1\n");
  ai.getCurrentOrder()->flags = 0x2;
  // The enemy is already 100 ahead, but the bit looks at what the radar has found, and nothing has
  // been scanned yet.
  EXPECT_FALSE(ai.getCurrentOrder()->isFinished());
  ai.radarScan(5.0);
  EXPECT_TRUE(ai.getCurrentOrder()->isFinished());
}

TEST_F(ai_orders_test, ThePointSectorFollowsTheRawVectorAlongTheOwnersHeading)
{
  // Placed away from the origin, so a sector measured from the world's centre instead of the owner
  // would fail.
  armed_object_c& owner = make(vec3_c(10, 0, 10), 1);
  ai_state_c& order = *brain(owner).getCurrentOrder();
  // The vector is not normalised: 1 along the heading is ahead although 1.8 long (its cosine is
  // 0.55), 0.6 is beside although straight ahead.
  const std::pair<vec3_c, int> rows[] = {{vec3_c(10, 0, 11), 1},   {vec3_c(10, 5, 10.7f), 2}, {vec3_c(20, 0, 10), 2},
                                         {vec3_c(10, 0, 9), 3},    {vec3_c(11.5f, 0, 11), 1}, {vec3_c(10, 0, 10.6f), 2},
                                         {vec3_c(10, 0, 10.71f), 1}, {vec3_c(10, 0, 10.7f), 2}};
  // Sector 1 is ahead, 2 beside and 3 behind. The rows at 0.7 and 0.71 along the heading enclose
  // the limit near cos 45° = 0.7071, and the one raised by 5 shows that height does not count.
  for (const auto& row : rows) {
    order.point = row.first;
    EXPECT_EQ(order.getPointSector(), row.second) << row.first.x << " " << row.first.z;
  }
}

TEST_F(ai_orders_test, ClearResetsTheCommandButKeepsTheGuardedObject)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& other = make(vec3_c(0, 0, 10), 1);
  // Built from the object manager alone, so this order has no brain and belongs to no stack.
  ai_state_c order(&aiObjects);
  // The fields are filled with values that differ from their cleared state; otherwise the checks
  // after clear would pass even if it did nothing.
  order.kind = AI_GUARD;
  order.point = vec3_c(1, 2, 3);
  order.direction = vec3_c(0, 0, 1);
  order.speed = 4;
  order.value = 5;
  order.pointSector = 2;
  order.weaponScore = 0.9f;
  order.flags = 7;
  order.AreaRadius = 6;
  order.FastSpeed = 7;
  order.LowHeight = 3;
  order.weaponMessage = 101;
  order.setTarget(&other);
  order.setGuarded(&owner);
  order.clear();
  EXPECT_EQ(order.kind, GROUNDED);
  EXPECT_EQ(order.point, vec3_c(0, 0, 0));
  EXPECT_EQ(order.direction, vec3_c(0, 0, 0));
  EXPECT_EQ(order.speed, 0.0f);
  EXPECT_EQ(order.value, 0.0f);
  EXPECT_EQ(order.pointSector, 0);
  EXPECT_EQ(order.weaponScore, 0.0f);
  EXPECT_EQ(order.flags, 0u);
  EXPECT_EQ(order.AreaRadius, 0.0f);
  EXPECT_EQ(order.FastSpeed, 0.0f);
  // Clearing zeroes the thresholds, unlike a default push, which fills in the brain's values such
  // as 50 here. A cleared order needs them set again before its distance, speed or height tests
  // mean anything.
  EXPECT_EQ(order.LowHeight, 0.0f);
  // The one field here that returns to a number other than zero, the same 103 a fresh order starts
  // with.
  EXPECT_EQ(order.weaponMessage, 103);
  EXPECT_EQ(order.getTarget(), nullptr);
  EXPECT_EQ(order.getGuarded(), &owner);
}

// --- The terrain probe over the level's sensors.

TEST_F(ai_orders_test, AProbeThatHitsLiftsThePointAboveTheGround)
{
  box("ground", vec3_c(-50, -10, -50), vec3_c(50, 20, 50));
  // The height given to the point varies with the random generator, so several seeds are tried and
  // the result is checked against a range.
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    globalRandom().seed(seed);
    terrain_probe_c probe(&aiLevel);
    // The ray reaches minHeight below the point: the ground's top at 20 is within it.
    probe.start(vec3_c(5, 25, 5), 3.0f, 4.0f, 10.0f);
    ASSERT_NE(probe.sensor, 0);
    // From 1500 above the point down to minHeight below it, against collide bits 3.
    vec3_c origin, direction;
    aiLevel.sensors.find(probe.sensor)->getRay(origin, direction);
    // The ray starts at 25 + 1500 = 1525 and runs down 1510 to y = 15, which is below the box's
    // top at 20, so it must hit.
    EXPECT_EQ(origin, vec3_c(5, 1525, 5));
    EXPECT_EQ(direction, vec3_c(0, -1510, 0));
    EXPECT_EQ(aiLevel.sensors.find(probe.sensor)->getCollideBits(), 3u);
    EXPECT_TRUE(aiLevel.sensors.find(probe.sensor)->getClosestHit());
    EXPECT_FALSE(probe.poll());  // the physics step has not cast the ray yet
    step();
    EXPECT_TRUE(probe.poll());
    // The point ends 10 to 15 above the ground that was hit, so between 30 and 35 here; the 1e-3
    // allows for float rounding.
    EXPECT_GE(probe.point.y, 20.0f + 10.0f - 1e-3f);
    EXPECT_LE(probe.point.y, 20.0f + 15.0f + 1e-3f);
    EXPECT_EQ(probe.point.x, 5.0f);
    EXPECT_EQ(probe.speed, 3.0f);
    // A successful poll switches the sensor off but does not delete it. That is left to release,
    // which also sets the id to 0.
    EXPECT_FALSE(aiLevel.isSensorActive(probe.sensor));
    probe.release();
    EXPECT_EQ(probe.sensor, 0);
  }
  // One sensor was created per seed, so an empty table shows that release deleted all four.
  EXPECT_EQ(aiLevel.sensors.size(), 0u);
}

TEST_F(ai_orders_test, AProbeThatMissesOnlyRaisesThePointToTheMinimumHeight)
{
  // The world holds no box here, so the ray finds nothing. The minimum then acts as a plain
  // height: 3 is raised to 10, while 40 stays as it is.
  for (float y : {3.0f, 40.0f}) {
    terrain_probe_c probe(&aiLevel);
    probe.start(vec3_c(5, y, 5), 0.0f, 0.0f, 10.0f);
    step();
    EXPECT_TRUE(probe.poll());
    EXPECT_EQ(probe.point, vec3_c(5, std::max(y, 10.0f), 5));
    probe.release();
  }
}

TEST_F(ai_orders_test, DeletingAnOrderDeletesItsProbesSensor)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  ai_c& ai = brain(owner);
  ai_state_c& order = ai.pushDefaultOrder();
  order.probe = std::make_unique<terrain_probe_c>(&aiLevel);
  order.probe->start(vec3_c(0, 0, 0), 1, 1, 10);
  EXPECT_EQ(aiLevel.sensors.size(), 1u);
  // The order owns its probe, and the probe's sensor goes with it. The reference above must not be
  // used after this call.
  ai.finishOrder();
  EXPECT_EQ(aiLevel.sensors.size(), 0u);
}

// --- Records.

TEST_F(ai_orders_test, AnOrderRecordRoundTripsWithItsProbeAndLinks)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& other = make(vec3_c(0, 0, 10), -1);
  ai_c& ai = brain(owner);
  ai_state_c& order = ai.pushTargetOrderWithSpeed(AI_ATTACK, &other, 12.5f, 0x840, 0);
  order.setGuarded(&owner);
  order.point = vec3_c(1, 2, 3);
  order.pointSector = 2;
  order.weaponScore = 0.5f;
  order.probe = std::make_unique<terrain_probe_c>(&aiLevel);
  order.probe->start(vec3_c(4, 5, 6), 7, 8, 9);
  std::ostringstream out;
  order.saveValues(out);
  // Links follow the values in the same stream, so the reader must take them in that order too.
  order.saveLinks(out);
  std::istringstream in(out.str());
  // This constructor reads only the values and leaves the stream at the start of the links. Links
  // need the object manager to turn them back into units, hence the separate step.
  ai_state_c loaded(&ai, &in);
  EXPECT_EQ(loaded.getTarget(), nullptr);  // until the links are restored
  loaded.restoreLinks(in);
  EXPECT_FALSE(loaded.fresh);
  EXPECT_EQ(loaded.getTarget(), &other);
  EXPECT_EQ(loaded.getGuarded(), &owner);
  ASSERT_NE(loaded.probe, nullptr);
  // The record holds the sensor's id and loading creates no new sensor, so two probes now name the
  // same one.
  EXPECT_EQ(loaded.probe->sensor, order.probe->sensor);
  EXPECT_EQ(loaded.probe->minHeight, 9.0f);
  std::ostringstream again;
  loaded.saveValues(again);
  loaded.saveLinks(again);
  // Comparing the whole text also covers the saved fields that have no check of their own above.
  EXPECT_EQ(again.str(), out.str());
  loaded.probe->sensor = 0;  // the sensor is the original order's to delete
}

TEST_F(ai_orders_test, JetCommandsTakeTheirFieldsFromEachConstructorAndRoundTrip)
{
  armed_object_c& carrier = make(vec3_c(7, 8, 9), 1);
  const jet_command_c plain;
  EXPECT_EQ(plain.kind, 0u);
  EXPECT_TRUE(plain.pathName.empty());
  const jet_command_c patrol(AI_PATROL, vec3_c(1, 2, 3), 500.0f, 4);
  EXPECT_EQ(patrol.point, vec3_c(1, 2, 3));
  EXPECT_EQ(patrol.radius1, 500.0f);
  EXPECT_EQ(patrol.radius2, 0.0f);
  EXPECT_EQ(patrol.target, 0u);
  jet_command_c guard(AI_GUARD, &carrier, 400.0f, 600.0f, 5);
  // Built from an object, the command takes that object's position as its point and keeps its uid
  // instead of a pointer.
  EXPECT_EQ(guard.point, vec3_c(7, 8, 9));
  EXPECT_EQ(guard.target, carrier.getUID());
  EXPECT_EQ(guard.param, 0);
  const jet_command_c attack(AI_ATTACK, &carrier, 6);
  EXPECT_EQ(attack.radius1, 0.0f);
  EXPECT_EQ(attack.priority, 6u);
  // A name with a space and quotes in it proves that the record escapes the text; written bare, it
  // would break the reading.
  guard.pathName = "route \"a\"";
  guard.param = -2;
  guard.other = carrier.getUID();
  // The copy is what gets saved, so the checks after loading cover copying as well.
  const jet_command_c copy = guard;
  std::ostringstream out;
  copy.save(out);
  jet_command_c loaded;
  std::istringstream in(out.str());
  loaded.load(in, &aiObjects);
  EXPECT_EQ(loaded.kind, unsigned(AI_GUARD));
  EXPECT_EQ(loaded.target, carrier.getUID());
  EXPECT_EQ(loaded.other, carrier.getUID());
  EXPECT_EQ(loaded.radius2, 600.0f);
  EXPECT_EQ(loaded.param, -2);
  EXPECT_EQ(std::string(loaded.pathName.c_str()), "route \"a\"");
  // Ten characters end well before the path name. A record cut short must throw instead of leaving
  // a half-read command to be used.
  std::istringstream cut(out.str().substr(0, 10));
  EXPECT_THROW(loaded.load(cut, &aiObjects), std::runtime_error);
}

// With a guarded object the radar bit finishes only for an enemy near that object.
TEST_F(ai_orders_test, WithAGuardedObjectOnlyAnEnemyNearItFinishesABit2Order)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& ward = make(vec3_c(0, 0, 500), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  aiObjects.setObjTable();
  ai_c& ai = brain(owner, "radar_scan_period = 1 radar_range = 2000\n");
  ai_state_c& order = *ai.getCurrentOrder();
  order.setGuarded(&ward);
  // The area is measured from the ward, not from the owner: at z = 100 the enemy is 400 away from
  // the ward and outside, at 450 it is 50 away and inside.
  order.AreaRadius = 200;
  order.flags = 0x2;
  ai.radarScan(5.0);
  // Asserted first, so that the unfinished result below is due to the distance and not to a scan
  // that found nobody.
  ASSERT_EQ(ai.getRadarEnemy(), &enemy);
  EXPECT_FALSE(order.isFinished());  // 400 from the ward
  enemy.setPosition(vec3_c(0, 0, 450));
  // The table is set again after the move and before the new scan, whose time of 10 lies more than
  // one scan period after the first at 5.
  aiObjects.setObjTable();
  ai.radarScan(10.0);
  EXPECT_TRUE(order.isFinished());
}

// A target at the fast speed counts as fast.
TEST_F(ai_orders_test, TheFastTestIncludesItsSpeed)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& target = make(vec3_c(0, 0, 100));
  ai_state_c& order = *brain(owner).getCurrentOrder();
  order.setTarget(&target);
  // FastSpeed is 100 by default. The limit itself counts as fast, whereas the stop limit in the
  // finish table does not count as stopped.
  const std::pair<float, bool> rows[] = {{99.9f, false}, {100.0f, true}, {150.0f, true}};
  for (const auto& row : rows) {
    target.setLinearVelocity(vec3_c(0, 0, row.first));
    EXPECT_EQ(order.isTargetFast(), row.second) << row.first;
  }
}

// Reading a record into an order replaces its probe (whose sensor goes) and forgets its target.
TEST_F(ai_orders_test, LoadingValuesReplacesTheProbeAndForgetsTheTarget)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 10), -1);
  ai_c& ai = brain(owner);
  std::ostringstream plain;
  // Taken while the default order is current, so the record describes a patrol with no probe and
  // no target.
  ai.getCurrentOrder()->saveValues(plain);
  ai_state_c& order = ai.pushTargetOrder(AI_ATTACK, &enemy, 0, 0);
  order.probe = std::make_unique<terrain_probe_c>(&aiLevel);
  order.probe->start(vec3_c(0, 0, 0), 1, 1, 10);
  ASSERT_EQ(aiLevel.sensors.size(), 1u);
  std::istringstream in(plain.str());
  order.loadValues(in);
  EXPECT_EQ(order.probe, nullptr);
  EXPECT_EQ(aiLevel.sensors.size(), 0u);
  EXPECT_EQ(order.getTarget(), nullptr);
  // The kind now comes from the record, replacing the attack that was pushed.
  EXPECT_EQ(order.kind, AI_PATROL);
}

// The records word by word: an order with its probe (point, look, speed, value, least height,
// sensor) and a jet command (kind, target, other, point, radius1, radius2, priority, param, path).
TEST_F(ai_orders_test, TheRecordsHoldTheirValuesInTheirOrder)
{
  // Neighbouring fields mostly hold different numbers, such as 10 to 18 for the nine thresholds,
  // so two swapped fields would show. The flags 4101 are 0x1005.
  const std::string record = "6 1 2 3 0 0 1 7 8 2 4101 10 11 12 13 14 15 16 17 18 103 0.5 1 "
                             "21 22 23 0 0 0 24 25 26 0 ";
  std::istringstream in(record);
  ai_state_c loaded(&aiObjects, &in);
  EXPECT_EQ(loaded.kind, AI_GUARD);
  EXPECT_EQ(loaded.point, vec3_c(1, 2, 3));
  EXPECT_EQ(loaded.speed, 7.0f);
  EXPECT_EQ(loaded.value, 8.0f);
  EXPECT_EQ(loaded.pointSector, 2);
  EXPECT_EQ(loaded.flags, 4101u);
  EXPECT_EQ(loaded.AreaRadius, 10.0f);
  EXPECT_EQ(loaded.StopSpeed, 11.0f);
  EXPECT_EQ(loaded.LowHeight, 18.0f);
  ASSERT_NE(loaded.probe, nullptr);
  EXPECT_EQ(loaded.probe->point, vec3_c(21, 22, 23));
  EXPECT_EQ(loaded.probe->speed, 24.0f);
  EXPECT_EQ(loaded.probe->value, 25.0f);
  EXPECT_EQ(loaded.probe->minHeight, 26.0f);
  // With id 0 the loaded probe names no sensor, so nothing has to be detached before the order is
  // destroyed.
  EXPECT_EQ(loaded.probe->sensor, 0);
  std::ostringstream out;
  loaded.saveValues(out);
  // The match is exact, including the space after the last value.
  EXPECT_EQ(out.str(), record);

  armed_object_c& carrier = make(vec3_c(7, 8, 9), 1);
  // The uid is handed out at run time, so it is spliced into the expected text instead of being
  // written as a fixed number.
  const std::string uid = std::to_string(carrier.getUID());
  const std::string command = "6 " + uid + " 0 7 8 9 400 600 5 -2 \"route\" ";
  jet_command_c guard(AI_GUARD, &carrier, 400.0f, 600.0f, 5);
  guard.param = -2;
  guard.pathName = "route";
  std::ostringstream written;
  guard.save(written);
  EXPECT_EQ(written.str(), command);
  jet_command_c read;
  std::istringstream commandIn(command);
  read.load(commandIn, &aiObjects);
  EXPECT_EQ(read.radius1, 400.0f);
  EXPECT_EQ(read.radius2, 600.0f);
  EXPECT_EQ(read.priority, 5u);
  EXPECT_EQ(read.param, -2);
}

}  // namespace
