// The AI helicopter: construction, the script orders, the state machine's patrol, goto and attack
// choice, messages and hits, the main-rotor animation and the save record.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/math/noise.h"
#include "game/ai/ai.h"
#include "game/ai/helicopter.h"
#include "game/ai/tracker_heli.h"
#include "game/ai/maneuvre.h"
#include "tests/game/ai/follow_camera_fake.h"
#include "tests/game/ai/helicopter_fixture.h"


TEST_F(helicopter_fixture_c, ANewHelicopterHoversOnItsDefaultPatrolWithItsRotorsSpunUp)
{
  helicopter_c& h = heli();
  ASSERT_NE(nullptr, h.getBrain());
  ASSERT_NE(nullptr, h.getTracker());
  EXPECT_TRUE(h.getTracker()->two_probes);
  EXPECT_EQ(-14.0, h.getSpinStart());
  EXPECT_EQ(1.0f, h.getSpin());
  // The two step clocks start at separate random phases in [-1, 0].
  EXPECT_LT(h.getLastTrackerStep(), 0.0);
  EXPECT_GE(h.getLastTrackerStep(), -1.0);
  EXPECT_LT(h.getLastStateStep(), 0.0);
  EXPECT_GE(h.getLastStateStep(), -1.0);
  EXPECT_NE(h.getLastTrackerStep(), h.getLastStateStep());

  const ai_state_c* order = h.getBrain()->getCurrentOrder();
  ASSERT_NE(nullptr, order);
  EXPECT_EQ(AI_PATROL, order->kind);
  EXPECT_EQ(0.0f, order->speed);
  h.stateStep();
  EXPECT_STREQ("AI_PATROL_0", h.getStateName().c_str());
  EXPECT_EQ(TO_STOP, h.getTracker()->last_order);
}

TEST_F(helicopter_fixture_c, ScriptOrdersPushTheirOrdersAndAreIgnoredWhenDead)
{
  helicopter_c& h = heli();
  ai_c& ai = *h.getBrain();
  h.aiGoto(vec3_c(100, 50, 200));
  ASSERT_EQ(1u, ai.getOrderCount());
  const ai_state_c* o = ai.getCurrentOrder();
  EXPECT_EQ(AI_GOTO, o->kind);
  EXPECT_EQ(20.0f, o->value);
  EXPECT_EQ(0.0f, o->speed);
  EXPECT_EQ(0x1u, o->flags);
  EXPECT_EQ(ai_c::SCRIPT_GOTO, ai.scriptOrder);
  EXPECT_TRUE(h.isScriptOrdered());

  h.aiPatrol(vec3_c(5, 6, 7), 300.0f);
  o = ai.getCurrentOrder();
  EXPECT_EQ(AI_PATROL, o->kind);
  EXPECT_EQ(300.0f, o->speed);
  EXPECT_EQ(0u, o->flags);
  EXPECT_EQ(ai_c::SCRIPT_PATROL, ai.scriptOrder);

  armed_object_c& guarded = target(vec3_c(0, 0, 500));
  h.aiGuard(&guarded, 80.0f, 400.0f);
  ASSERT_EQ(1u, ai.getOrderCount());
  o = ai.getCurrentOrder();
  EXPECT_EQ(AI_GUARD, o->kind);
  EXPECT_EQ(80.0f, o->speed);
  EXPECT_EQ(400.0f, o->value);
  EXPECT_EQ(400.0f, o->AreaRadius);
  EXPECT_EQ(0x2000u, o->flags);
  EXPECT_EQ(&guarded, o->getGuarded());
  EXPECT_EQ(ai_c::SCRIPT_GUARD, ai.scriptOrder);

  armed_object_c& enemy = target(vec3_c(0, 0, 900));
  h.aiAttack(&enemy);
  h.aiAttack(&enemy);
  EXPECT_EQ(1u, ai.getOrderCount());
  EXPECT_EQ(1, ai.attackCount);
  h.aiAttack(&enemy, false);
  EXPECT_EQ(2u, ai.getOrderCount());
  EXPECT_EQ(2, ai.attackCount);
  EXPECT_EQ(AI_ATTACK, ai.getCurrentOrder()->kind);
  EXPECT_EQ(ai_c::SCRIPT_ATTACK, ai.scriptOrder);

  helicopter_c& dead = heli("", vec3_c(500, 100, 0), "d");
  dead.setEnergy(0.0f, 0.0f);
  dead.aiGoto(vec3_c(1, 2, 3));
  EXPECT_EQ(AI_PATROL, dead.getBrain()->getCurrentOrder()->kind);
  EXPECT_FALSE(dead.isScriptOrdered());
}

TEST_F(helicopter_fixture_c, FiringSwitchesEditTheDisabledList)
{
  helicopter_c& h = heli();
  EXPECT_FALSE(h.isFiringDisabled(1));
  h.disableFiring(1);
  EXPECT_TRUE(h.isFiringDisabled(1));
  h.enableFiring(1);
  EXPECT_FALSE(h.isFiringDisabled(1));
  h.enableFiring(1, false);
  EXPECT_TRUE(h.isFiringDisabled(1));
  // No weapon of kind 3: not ready, no shot.
  EXPECT_FALSE(h.requestFire(3, &target(vec3_c(0, 100, 200))));
}

TEST_F(helicopter_fixture_c, TheAttackChoicePushesOneSubOrderPerBranch)
{
  // Thresholds: stop 5, slow 20, fast 100, too close 150, close 300, very far 700.
  const struct {
    const char* name;
    vec3_c at, velocity, facing;
    int kind;
    float speed, value;
    uint32_t flags;
  } rows[] = {
      {"stopped, close, facing", {0, 100, 200}, {0, 0, 0}, {0, 0, -1}, AI_DODGE, 0, 0, 0x800},
      {"stopped, too close", {0, 100, 100}, {0, 0, 0}, {0, 0, 1}, AI_GOTO, 0, 15, 0x800},
      {"stopped, close, high", {0, 150, 200}, {0, 0, 0}, {0, 0, 1}, AI_GOTO, 0, 15, 0x800},
      {"stopped, close", {0, 100, 200}, {0, 0, 0}, {0, 0, 1}, AI_AIM, 0.0872665f, 0, 0x900},
      // The climb needs more than 30 of height difference.
      {"stopped, close, 31 higher", {0, 131, 200}, {0, 0, 0}, {0, 0, 1}, AI_GOTO, 0, 15, 0x800},
      {"stopped, close, 29 higher", {0, 129, 200}, {0, 0, 0}, {0, 0, 1}, AI_AIM, 0.0872665f, 0, 0x900},
      {"moving, close, 31 lower", {0, 69, 200}, {0, 0, 50}, {0, 0, 1}, AI_GOTO, 0, 15, 0x800},
      {"moving, close, 29 lower", {0, 71, 200}, {0, 0, 50}, {0, 0, 1}, AI_AIM, 0.0872665f, 0, 0x900},
      {"stopped, very far", {0, 100, 1000}, {0, 0, 0}, {0, 0, 1}, AI_GOTO, 40, 100, 0x841},
      {"stopped, far", {0, 100, 500}, {0, 0, 0}, {0, 0, 1}, AI_GOTO, 0, 25, 0x801},
      {"moving, slow", {0, 100, 500}, {0, 0, 10}, {0, 0, 1}, AI_GOTO, 40, 100, 0x841},
      {"moving, not close", {0, 100, 500}, {0, 0, 50}, {0, 0, 1}, AI_FOLLOW, 149, 0, 0x850},
      {"moving, close, high", {0, 150, 200}, {0, 0, 50}, {0, 0, 1}, AI_GOTO, 0, 15, 0x800},
      {"moving, close, fast", {0, 100, 200}, {0, 0, 150}, {0, 0, 1}, AI_FOLLOW, 150, 0, 0x810},
      {"moving, too close", {0, 100, 100}, {0, 0, 50}, {0, 0, 1}, AI_DODGE, 0, 0, 0x800},
      {"moving, close", {0, 100, 200}, {0, 0, 50}, {0, 0, 1}, AI_AIM, 0.0872665f, 0, 0x900},
  };
  for (const auto& row : rows) {
    helicopter_c& h = heli("", vec3_c(0, 100, 0), row.name);
    armed_object_c& t = target(row.at, row.velocity);
    mat3x3_c facing;
    facing.setIdentity();
    if (row.facing.z < 0) {
      facing.getRow(0) = vec3_c(-1, 0, 0);
      facing.getRow(2) = vec3_c(0, 0, -1);
    }
    t.setOrientation(facing);
    h.aiAttack(&t);
    ai_c& ai = *h.getBrain();
    ai.clearNewOrderFlag();
    h.chooseAttack(*ai.getCurrentOrder());
    ASSERT_EQ(2u, ai.getOrderCount()) << row.name;
    const ai_state_c& o = *ai.getCurrentOrder();
    EXPECT_EQ(row.kind, o.kind) << row.name;
    EXPECT_NEAR(row.speed, o.speed, 1e-4f) << row.name;
    if (row.kind == AI_GOTO) EXPECT_EQ(row.value, o.value) << row.name;
    EXPECT_EQ(row.flags, o.flags) << row.name;
    if (row.kind != AI_GOTO) EXPECT_EQ(&t, o.getTarget()) << row.name;
  }
}

TEST_F(helicopter_fixture_c, TheAttackChoicePointsFollowTheTarget)
{
  helicopter_c& h = heli();
  armed_object_c& near = target(vec3_c(0, 100, 100));
  h.aiAttack(&near);
  h.chooseAttack(*h.getBrain()->getCurrentOrder());
  // Too close: 20 straight back.
  const vec3_c back = h.getBrain()->getCurrentOrder()->point;
  EXPECT_NEAR(0.0f, back.x, 1e-4f);
  EXPECT_NEAR(100.0f, back.y, 1e-4f);
  EXPECT_NEAR(-20.0f, back.z, 1e-4f);
  armed_object_c& far = target(vec3_c(0, 100, 1000));
  h.aiAttack(&far);
  h.chooseAttack(*h.getBrain()->getCurrentOrder());
  // Very far: half-way.
  EXPECT_NEAR(500.0f, h.getBrain()->getCurrentOrder()->point.z, 1e-3f);
  // Close and 50 higher: 20 along (-0.5 d.x, 0.75 d.y, -0.5 d.z), up and away.
  armed_object_c& high = target(vec3_c(0, 150, 200));
  h.aiAttack(&high);
  h.chooseAttack(*h.getBrain()->getCurrentOrder());
  const vec3_c climb = h.getBrain()->getCurrentOrder()->point;
  EXPECT_NEAR(0.0f, climb.x, 1e-4f);
  EXPECT_NEAR(107.02247f, climb.y, 1e-3f);
  EXPECT_NEAR(-18.72658f, climb.z, 1e-3f);
}

TEST_F(helicopter_fixture_c, TheGotoOrderProbesTheTerrainThenFlies)
{
  helicopter_c& h = heli();
  h.aiGoto(vec3_c(300, 0, 400));
  ai_state_c* o = h.getBrain()->getCurrentOrder();
  ASSERT_TRUE(o->fresh);
  h.stateStep();
  ASSERT_NE(nullptr, o->probe);
  EXPECT_EQ(10.0f, o->probe->minHeight);
  EXPECT_EQ(20.0f, o->probe->value);
}

TEST_F(helicopter_fixture_c, MessagesNeedAGunAFlightAndRange)
{
  helicopter_c& h = heli();
  armed_object_c& t = target(vec3_c(0, 100, 200));
  // The stop message ends the burst.
  h.firing = true;
  h.onMessage(helicopter_c::MSG_STOP_FIRING, 0.0f, nullptr);
  EXPECT_FALSE(h.isFiring());
  // Grounded: no shot asked for, even in a burst and in range.
  h.getBrain()->roundRunning = true;
  h.getTracker()->order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.0f, 0.0f);
  h.onMessage(helicopter_c::MSG_GUNS, 0.0f, &t);
  EXPECT_FALSE(h.getBrain()->firedAtPoint);
  EXPECT_EQ(0, h.getBrain()->pointSensor);
}

TEST_F(helicopter_fixture_c, AHitFromALiveSameSideShooterTellsItToStopFiring)
{
  helicopter_c& h = heli();
  h.setIFF(1);
  helicopter_c& friendly = heli("", vec3_c(100, 100, 0), "f");
  friendly.setIFF(1);
  friendly.firing = true;
  EXPECT_TRUE(h.hit(1.0f, &friendly, nullptr));
  EXPECT_FALSE(friendly.isFiring());
  helicopter_c& enemy = heli("", vec3_c(-100, 100, 0), "e");
  enemy.setIFF(-1);
  enemy.firing = true;
  h.hit(1.0f, &enemy, nullptr);
  EXPECT_TRUE(enemy.isFiring());
  // A side product of 0 (a shooter of no side) is no same side either.
  helicopter_c& neutral = heli("", vec3_c(-200, 100, 0), "n");
  neutral.setIFF(0);
  neutral.firing = true;
  h.hit(1.0f, &neutral, nullptr);
  EXPECT_TRUE(neutral.isFiring());
  // A dead shooter of the same side is told nothing.
  helicopter_c& wreck = heli("", vec3_c(200, 100, 0), "w");
  wreck.setIFF(1);
  wreck.firing = true;
  wreck.setEnergy(0.0f, 0.0f);
  h.hit(1.0f, &wreck, nullptr);
  EXPECT_TRUE(wreck.isFiring());
  // Sides whose product an int does not hold (a script may set any): the signs decide.
  h.setIFF(65536);
  helicopter_c& far = heli("", vec3_c(300, 100, 0), "g");
  far.setIFF(INT_MAX);
  far.firing = true;
  h.hit(1.0f, &far, nullptr);
  EXPECT_FALSE(far.isFiring());
  helicopter_c& farEnemy = heli("", vec3_c(-300, 100, 0), "h");
  farEnemy.setIFF(INT_MIN);
  farEnemy.firing = true;
  h.hit(1.0f, &farEnemy, nullptr);
  EXPECT_TRUE(farEnemy.isFiring());
}

TEST_F(helicopter_fixture_c, TheMainRotorsSwitchDirectionAtSevenTenthsOfTheSpinUp)
{
  helicopter_c& h = heli();
  h.spinStart = 0.0;
  const double step = 0.01;
  const auto speedAt = [&](double _time) {
    const float before = h.getRotorAngle();
    h.animateRotors(_time, step);
    return (h.getRotorAngle() - before) / static_cast<float>(step);
  };
  EXPECT_NEAR(16.0f, speedAt(0.69999 / 0.071428575), 0.01f);
  EXPECT_NEAR(-15.0f, speedAt(0.70001 / 0.071428575), 0.01f);
  EXPECT_NEAR(-1.1f, speedAt(20.0), 0.01f);
  // Slow nodes show below 0.7, fast ones above; the signs alternate within a list.
  h.animateRotors(5.0, step);
  const std::vector<entity_c*>& fast = h.getFastRotorY();
  ASSERT_EQ(2u, fast.size());
  EXPECT_FALSE(dynamic_cast<null_object_c*>(fast[0])->isVisible());
  h.animateRotors(12.0, step);
  EXPECT_TRUE(dynamic_cast<null_object_c*>(fast[0])->isVisible());
  EXPECT_FLOAT_EQ(h.getRotorAngle(), fast[0]->getRotation().h);
  EXPECT_FLOAT_EQ(-h.getRotorAngle(), fast[1]->getRotation().h);
  // In the slow phase the X rotors pitch and the Y rotors turn by their heading.
  h.animateRotors(6.0, step);
  ASSERT_EQ(1u, h.slowRotorX.size());
  ASSERT_EQ(2u, h.slowRotorY.size());
  EXPECT_FLOAT_EQ(h.getRotorAngle(), h.slowRotorX[0]->getRotation().p);
  EXPECT_EQ(0.0f, h.slowRotorX[0]->getRotation().h);
  EXPECT_FLOAT_EQ(h.getRotorAngle(), h.slowRotorY[0]->getRotation().h);
  EXPECT_EQ(0.0f, h.slowRotorY[0]->getRotation().p);

  // The take-off restarts the spin-up.
  h.getBrain()->trackerResult = TE_TAKEOFF_BEGUN;
  h.animateRotors(30.0, step);
  EXPECT_EQ(30.0, h.getSpinStart());
  EXPECT_EQ(0.0f, h.getSpin());

  helicopter_c& bare = heli("model = 'bare.vo'", vec3_c(300, 100, 0), "b");
  const float angle = bare.getRotorAngle();
  bare.spinStart = 0.0;
  bare.animateRotors(5.0, step);
  EXPECT_EQ(angle, bare.getRotorAngle());
}

TEST_F(helicopter_fixture_c, TheRecordRoundTripsAndATruncatedOneThrows)
{
  helicopter_c& h = heli();
  h.aiGoto(vec3_c(100, 50, 200));
  h.stateStep();
  ASSERT_NE(nullptr, h.getBrain()->getCurrentOrder()->probe);
  std::ostringstream state, links;
  h.saveState(state, 0);
  h.saveLinks(links, 0);

  std::istringstream in(state.str());
  helicopter_c loaded(helis.getNextUid(), OBJ_HELICOPTER, "h", nullptr, &in, 0, &helis);
  std::istringstream linksIn(links.str());
  loaded.loadLinks(linksIn, 0);
  std::ostringstream again, againLinks;
  loaded.saveState(again, 0);
  loaded.saveLinks(againLinks, 0);
  EXPECT_EQ(state.str(), again.str());
  EXPECT_EQ(links.str(), againLinks.str());

  const std::string text = state.str();
  std::istringstream cut(text.substr(0, text.size() / 2));
  EXPECT_THROW(helicopter_c(helis.getNextUid(), OBJ_HELICOPTER, "c", nullptr, &cut, 0, &helis), std::runtime_error);
}

// Real physics: the goto order lifts the point above the ground, the helicopter flies there and
// the level script hears "Goto" once, for the named helicopter and then for any.
TEST_F(helicopter_fixture_c, AGotoFliesAboveTheGroundAndReportsOnce)
{
  box("ground", vec3_c(-3000, -20, -3000), vec3_c(3000, 0, 3000));
  helicopter_c& h = heli("air_acc = 10 air_dec = 10 air_yaw = 1 air_pitch = 1 air_roll = 1", vec3_c(0, 40, 0));
  const vec3_c goal(120, 0, 160);
  h.aiGoto(goal);
  bool reported = false;
  float lowest = 1e9f;
  for (int i = 0; i < 4000 && !reported; ++i) {
    fly(h);
    if (i > 200) lowest = std::min(lowest, h.getPosition().y);
    reported = !heliLevel.calls().empty();
  }
  ASSERT_TRUE(reported) << h.getPosition().x << ' ' << h.getPosition().y << ' ' << h.getPosition().z << " state "
                        << h.getTracker()->getState() << " kind " << h.getBrain()->getCurrentOrder()->kind << " probe "
                        << (h.getBrain()->getCurrentOrder()->probe != nullptr) << " dead " << h.isDead() << " t "
                        << heliLevel.gameTime << " body " << (h.getBody().getBody() != nullptr);
  const std::string uid = std::to_string(h.getUID());
  EXPECT_EQ(heliLevel.calls(), (std::vector<std::string>{"onAiGotoFinish_h " + uid, "onAiGotoFinish " + uid}));
  const vec3_c at = h.getPosition();
  EXPECT_LT((vec3_c(at.x, 0, at.z) - vec3_c(goal.x, 0, goal.z)).getMagnitude(), 25.0f);
  // 10 to 15 above the ground's top at 0.
  EXPECT_GE(at.y, 9.0f);
  EXPECT_LE(at.y, 17.0f);
  EXPECT_GE(lowest, 9.0f);
  // It never lands by itself after a script order.
  for (int i = 0; i < 500; ++i) {
    fly(h);
  }
  EXPECT_NE(GROUNDED, h.getBrain()->getCurrentOrder()->kind);
  EXPECT_EQ(2u, heliLevel.calls().size());
}

TEST_F(helicopter_fixture_c, AnIdleHelicopterNearTheGroundLandsUnlessAScriptOrderedIt)
{
  // The model is 3 high: within 2.25 of the ground at 0, slow, hovering.
  const struct {
    float height, speed;
    bool scripted, lands;
  } rows[] = {{2.0f, 1.0f, false, true}, {2.5f, 1.0f, false, false}, {2.0f, 2.5f, false, false},
              {2.0f, 1.0f, true, false}};
  for (const auto& row : rows) {
    helicopter_c& h = heli("", vec3_c(0, row.height, 0), row.scripted ? "s" : "h");
    h.setLinearVelocity(vec3_c(row.speed, 0, 0));
    if (row.scripted) h.aiPatrol(vec3_c(0, 0, 0), 0.0f);
    ASSERT_EQ(TS_IDLE, h.getTracker()->getState());
    h.landingCheck();
    EXPECT_EQ(row.lands, h.getBrain()->getCurrentOrder()->kind == GROUNDED) << row.height << ' ' << row.speed;
    EXPECT_EQ(row.lands, h.getTracker()->getState() == TS_GROUNDED) << row.height << ' ' << row.speed;
  }
}

TEST_F(helicopter_fixture_c, GunAndMissileMessagesNeedTheirWeaponsAndAFlight)
{
  helicopter_c& h = heli();
  armed_object_c& near = target(vec3_c(0, 100, 200));
  armed_object_c& far = target(vec3_c(0, 100, 900));
  ai_c& ai = *h.getBrain();
  // A burst under way.
  ai.roundRunning = true;
  // Out of the bullet range of 300: no shot, firing ends.
  h.firing = true;
  h.onMessage(helicopter_c::MSG_GUNS, 0.0f, &far);
  EXPECT_FALSE(h.isFiring());
  EXPECT_EQ(0, ai.pointSensor);
  // In range: a tested shot at the intercept point.
  h.onMessage(helicopter_c::MSG_GUNS, 0.0f, &near);
  EXPECT_NE(0, ai.pointSensor);
  // No missile launcher: the missile message asks for nothing.
  h.onMessage(helicopter_c::MSG_MISSILE, 0.0f, &near);
  EXPECT_EQ(0, ai.objectSensor);
  // Without a machine gun the gun message does nothing either.
  helicopter_c& unarmed = heli("machine_gun = 0", vec3_c(400, 100, 0), "u");
  unarmed.getBrain()->roundRunning = true;
  unarmed.onMessage(helicopter_c::MSG_GUNS, 0.0f, &near);
  EXPECT_EQ(0, unarmed.getBrain()->pointSensor);
}

TEST_F(helicopter_fixture_c, TheRecordRoundTripsInEveryState)
{
  armed_object_c& t = target(vec3_c(0, 100, 250));
  const std::vector<std::function<void(helicopter_c&)>> setups = {
      [](helicopter_c&) {},
      [](helicopter_c& _h) { _h.aiPatrol(vec3_c(100, 50, 100), 300.0f); },
      [&](helicopter_c& _h) { _h.aiGuard(&t, 80.0f, 400.0f); },
      [&](helicopter_c& _h) { _h.aiAttack(&t); },
      [](helicopter_c& _h) { _h.getBrain()->clearOrders(); _h.getBrain()->pushOrderOfKind(GROUNDED); },
  };
  int n = 0;
  for (const auto& setup : setups) {
    helicopter_c& h = heli("", vec3_c(0, 100, 0), ("r" + std::to_string(n++)).c_str());
    setup(h);
    h.stateStep();
    h.stateStep();
    std::ostringstream state, links;
    h.saveState(state, 0);
    h.saveLinks(links, 0);
    std::istringstream in(state.str());
    helicopter_c loaded(helis.getNextUid(), OBJ_HELICOPTER, "l", nullptr, &in, 0, &helis);
    std::istringstream linksIn(links.str());
    loaded.loadLinks(linksIn, 0);
    std::ostringstream again, againLinks;
    loaded.saveState(again, 0);
    loaded.saveLinks(againLinks, 0);
    EXPECT_EQ(state.str(), again.str()) << n;
    EXPECT_EQ(links.str(), againLinks.str()) << n;
  }
}

TEST_F(helicopter_fixture_c, APatrolWandersInsideItsCircleComesBackFromOutsideAndAttacksARadarEnemy)
{
  helicopter_c& h = heli();
  ai_c& ai = *h.getBrain();
  // Inside the circle: nothing on the fresh step, then a wander step at the centre's height.
  h.aiPatrol(vec3_c(50, 80, 0), 300.0f);
  h.stateStep();
  EXPECT_EQ(1u, ai.getOrderCount());
  EXPECT_FALSE(ai.getCurrentOrder()->fresh);
  h.stateStep();
  ASSERT_EQ(2u, ai.getOrderCount());
  const ai_state_c& wander = *ai.getCurrentOrder();
  EXPECT_EQ(AI_GOTO, wander.kind);
  EXPECT_EQ(15.0f, wander.value);
  EXPECT_EQ(0.0f, wander.speed);
  EXPECT_EQ(0x3u, wander.flags);
  EXPECT_EQ(80.0f, wander.point.y);
  EXPECT_LT((wander.point - vec3_c(50, 80, 0)).getMagnitude(), 300.0f);

  // Outside: back toward the centre, to 0.9 of the radius, at a quarter of the top speed.
  h.aiPatrol(vec3_c(1000, 80, 0), 300.0f);
  h.stateStep();
  const ai_state_c& back = *ai.getCurrentOrder();
  EXPECT_EQ(AI_GOTO, back.kind);
  EXPECT_NEAR(730.0f, back.point.x, 1e-3f);
  EXPECT_EQ(80.0f, back.point.y);
  EXPECT_EQ(10.0f, back.speed);
  EXPECT_EQ(30.0f, back.value);
  EXPECT_EQ(0x3u, back.flags);

  // A radar enemy is attacked.
  armed_object_c& enemy = target(vec3_c(0, 100, 600));
  h.aiPatrol(vec3_c(0, 100, 0), 300.0f);
  ai.radarEnemy = enemy.getUID();
  h.stateStep();
  EXPECT_EQ(AI_ATTACK, ai.getCurrentOrder()->kind);
  EXPECT_EQ(&enemy, ai.getCurrentOrder()->getTarget());
  EXPECT_EQ(0x800u, ai.getCurrentOrder()->flags);
}

TEST_F(helicopter_fixture_c, AGuardCirclesItsObjectAttacksInsideTheAreaAndEndsWithTheObject)
{
  helicopter_c& h = heli();
  ai_c& ai = *h.getBrain();
  armed_object_c& guarded = target(vec3_c(0, 100, 500), vec3_c(0, 0, 0), -1);
  h.aiGuard(&guarded, 0.0f, 400.0f);
  h.stateStep();
  EXPECT_STREQ("AI_GUARD_0", h.getStateName().c_str());

  h.aiGuard(&guarded, 80.0f, 400.0f);
  h.stateStep();
  ASSERT_GE(ai.getOrderCount(), 2u);
  // Far from the object: a goto near it, then the circling step on top, above the climb offset.
  const ai_state_c& circle = *ai.getCurrentOrder();
  EXPECT_EQ(AI_GOTO, circle.kind);
  EXPECT_EQ(15.0f, circle.value);
  // The sub-orders keep the guard's flags beside their own.
  EXPECT_EQ(0x2003u, circle.flags);
  EXPECT_GE(circle.point.y, h.getTracker()->climb_offset);

  // An enemy inside the area is attacked.
  armed_object_c& enemy = target(vec3_c(0, 100, 700));
  h.aiGuard(&guarded, 80.0f, 400.0f);
  ai.radarEnemy = enemy.getUID();
  h.stateStep();
  EXPECT_EQ(AI_ATTACK, ai.getCurrentOrder()->kind);
  EXPECT_EQ(0x2804u, ai.getCurrentOrder()->flags);

  // An enemy outside the area is neither attacked nor does the guard circle while it is seen.
  armed_object_c& far = target(vec3_c(0, 100, 1500));
  h.aiGuard(&guarded, 80.0f, 400.0f);
  ai.radarEnemy = far.getUID();
  h.stateStep();
  EXPECT_EQ(1u, ai.getOrderCount());
  EXPECT_EQ(AI_GUARD, ai.getCurrentOrder()->kind);
  ai.radarEnemy = 0;
  h.stateStep();
  EXPECT_EQ(AI_GOTO, ai.getCurrentOrder()->kind);

  // The guarded object destroyed: the guard ends with its report.
  ai.radarEnemy = 0;
  h.aiGuard(&guarded, 80.0f, 400.0f);
  h.stateStep();
  guarded.setEnergy(0.0f, 0.0f);
  for (int i = 0; i < 5 && ai.getCurrentOrder()->kind != AI_PATROL; ++i) ai.update(heliLevel.gameTime);
  EXPECT_EQ(AI_PATROL, ai.getCurrentOrder()->kind);
  const std::string uid = std::to_string(h.getUID());
  EXPECT_EQ(heliLevel.calls(), (std::vector<std::string>{"onAiGuardFinish_h " + uid, "onAiGuardFinish " + uid}));
}

TEST_F(helicopter_fixture_c, TheDebugOverlayPrintsEveryLabel)
{
  helicopter_c& h = heli("", vec3_c(0, 0, 100));
  heliLevel.statsTypes = OBJ_HELICOPTER;
  h.aiGoto(vec3_c(0, 0, 300));
  // No state step in this update: the order is still fresh.
  h.lastStateStep = heliLevel.gameTime + 10.0;
  h.stateName = "AI_GOTO";
  fly(h);
  const std::vector<std::string> labels = {"AI_GOTO", "vec: ", "float: ", "tracker_state: ", "tracker_vec: ",
                                           "tracker_float: ", "tracker_endspd: ", "body spd.: ", "ai flags.: ",
                                           "energy: ", "fire: "};
  ASSERT_GE(heliLevel.debugLines.size(), labels.size());
  for (size_t n = 0; n < labels.size(); ++n) EXPECT_EQ(0u, heliLevel.debugLines[n].find(labels[n])) << n;
  EXPECT_EQ("ai flags.: 1", heliLevel.debugLines[8]);
  EXPECT_EQ("state change", heliLevel.debugLines.back());
  // Other types shown: nothing.
  heliLevel.debugLines.clear();
  heliLevel.statsTypes = OBJ_BUILDING;
  fly(h);
  EXPECT_TRUE(heliLevel.debugLines.empty());
}

TEST_F(helicopter_fixture_c, RequestFireAsksForAShotOnlyWithAReadyWeapon)
{
  helicopter_c& h = heli("weapons = { 1 }");
  armed_object_c& t = target(vec3_c(0, 100, 300));
  ai_c& ai = *h.getBrain();
  ASSERT_TRUE(h.getWeapons().hasLoadedWeapon(1));
  h.disableFiring(1);
  EXPECT_FALSE(h.requestFire(1, &t));
  EXPECT_EQ(0, ai.objectSensor);
  h.enableFiring(1);
  heliLevel.gameTime += 5.0;
  ASSERT_TRUE(h.getWeapons().isWeaponReady(1));
  EXPECT_TRUE(h.requestFire(1, &t));
  EXPECT_NE(0, ai.objectSensor);
  EXPECT_EQ(t.getUID(), ai.shotTarget);
}

// The circling (guard) and wander (patrol) steps of a helicopter at (0, 100, 0), at rest and
// facing +z: its side axis p is +x. Each row gives the order and the goto the step pushes.
TEST_F(helicopter_fixture_c, CirclingAndWanderStepsAimAtTheLeadPointAndFallBackInsideTheCircle)
{
  struct {
    const char* name;
    bool guard;
    vec3_c centre, velocity;
    float radius;
    vec3_c point;
    float speed;
  } cases[] = {
      // Lead point ahead and below: s = -(f . t + 1) / 2 with t in three dimensions, a step of
      // 3 x 10; the goto no lower than the tracker's climb offset.
      {"guard ahead", true, {0, 20, 100}, {0, 0, 0}, 200.0f, {-26.71303f, 80, 30}, 0.0f},
      // The guarded object is led by ten seconds of its velocity; the goto keeps its speed.
      {"guard leads", true, {0, 120, 100}, {1, 0, 0}, 200.0f, {-26.71080f, 120, 30}, 1.0f},
      // A step of 0.4 r leaving the circle: from 0.9 of the way to the lead point instead.
      {"guard falls back", true, {0, 120, 100}, {0, 0, 0}, 50.0f, {-19.80581f, 120, 110}, 0.0f},
      // Lead point straight ahead within the circle: s = -1 and a step of 0.4 x 60 = 24 (below
      // 3 x 10); (-24, 100, 24) lies 28.8 from the lead point, inside the radius.
      {"guard near", true, {0, 100, 40}, {0, 0, 0}, 60.0f, {-24, 100, 24}, 0.0f},
      // Wander: the centre's height, speed 0; t points at the centre in three dimensions.
      {"wander", false, {0, 80, 100}, {0, 0, 0}, 200.0f, {-29.70871f, 80, 30}, 0.0f},
      // Wander falling back: from half the radius toward the centre.
      {"wander falls back", false, {0, 80, 100}, {0, 0, 0}, 50.0f, {-19.80581f, 80, 44.51452f}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    helicopter_c& h = heli("", vec3_c(0, 100, 0), c.name);
    ai_c& ai = *h.getBrain();
    ASSERT_EQ(80.0f, h.getTracker()->climb_offset);
    if (c.guard) {
      armed_object_c& guarded = target(c.centre, c.velocity, -1);
      h.aiGuard(&guarded, c.radius, 1000.0f);
      h.circleStep(*ai.getCurrentOrder());
    } else {
      h.aiPatrol(c.centre, c.radius);
      h.wanderStep(*ai.getCurrentOrder());
    }
    ASSERT_EQ(2u, ai.getOrderCount());
    const ai_state_c& step = *ai.getCurrentOrder();
    EXPECT_EQ(AI_GOTO, step.kind);
    EXPECT_NEAR(c.point.x, step.point.x, 1e-3f);
    EXPECT_NEAR(c.point.y, step.point.y, 1e-3f);
    EXPECT_NEAR(c.point.z, step.point.z, 1e-3f);
    EXPECT_EQ(c.speed, step.speed);
    EXPECT_EQ(15.0f, step.value);
    EXPECT_EQ(c.guard ? 0x2003u : 0x3u, step.flags);
  }
}

// FOLLOW probes a point led by the target's velocity over the time to cover the distance (at most
// 30 s of the top speed of 40), less the share the target flies toward or away from the helicopter.
TEST_F(helicopter_fixture_c, AFollowProbesTheLeadPointTwoHundredAboveTheGround)
{
  struct {
    vec3_c at;
    vec3_c aim;
  } cases[] = {
      // |d| = 500, g = 0.8: 20 x 500 / 40 x 0.2 = 50 ahead.
      {{300, 100, 400}, {350, 100, 400}},
      // |d| = 5000, capped at 1200: 20 x 30 x 0.2 = 120 ahead.
      {{3000, 100, 4000}, {3120, 100, 4000}},
  };
  for (const auto& c : cases) {
    helicopter_c& h = heli();
    ai_c& ai = *h.getBrain();
    ASSERT_EQ(40.0f, h.getTracker()->max_speed);
    armed_object_c& enemy = target(c.at, vec3_c(20, 0, 0));
    ai.pushTargetOrderWithSpeed(AI_FOLLOW, &enemy, 149.0f, 0x850, 0);
    h.stateStep();
    const ai_state_c& follow = *ai.getCurrentOrder();
    ASSERT_TRUE(follow.probe);
    EXPECT_NEAR(c.aim.x, follow.probe->point.x, 1e-3f);
    EXPECT_NEAR(c.aim.z, follow.probe->point.z, 1e-3f);
    EXPECT_EQ(20.0f, follow.probe->speed);
    EXPECT_EQ(0.0f, follow.probe->value);
    EXPECT_EQ(200.0f, follow.probe->minHeight);
  }
}

// A fresh DODGE goes 20 across the line to the target, along u x n with n the noise direction of
// the game time, at the top speed; the goto carries the dodge's flags.
TEST_F(helicopter_fixture_c, ADodgeGoesAcrossTheTargetLineByTheNoiseOfTheGameTime)
{
  for (double time : {10.0, 137.5}) {
    const float t = static_cast<float>(time);
    const float nx = (perlinNoise(0.011f * t, 1) - 0.5f) * 0.25f, ny = 2.0f * perlinNoise(0.009f * t, 1) - 1.0f,
                nz = (perlinNoise(0.012f * t, 1) - 0.5f) * 0.25f;
    struct {
      vec3_c at;
      vec3_c across;  // u x n, not yet of unit length
    } cases[] = {{{0, 100, 300}, {-ny, nx, 0}}, {{300, 100, 0}, {0, -nz, ny}}};
    for (const auto& c : cases) {
      heliLevel.gameTime = time;
      helicopter_c& h = heli();
      ai_c& ai = *h.getBrain();
      armed_object_c& enemy = target(c.at);
      ai.pushTargetOrder(AI_DODGE, &enemy, 0x800, 0);
      h.stateStep();
      ASSERT_EQ(3u, ai.getOrderCount());
      const ai_state_c& dodge = *ai.getCurrentOrder();
      const float length = c.across.getMagnitude();
      ASSERT_GT(length, 1e-3f);
      EXPECT_EQ(AI_GOTO, dodge.kind);
      EXPECT_NEAR(20.0f * c.across.x / length, dodge.point.x, 1e-3f) << time;
      EXPECT_NEAR(100.0f + 20.0f * c.across.y / length, dodge.point.y, 1e-3f) << time;
      EXPECT_NEAR(20.0f * c.across.z / length, dodge.point.z, 1e-3f) << time;
      EXPECT_EQ(40.0f, dodge.speed);
      EXPECT_EQ(10.0f, dodge.value);
      EXPECT_EQ(0x800u, dodge.flags);
    }
  }
}

// The gun message aims at the intercept point (bullet speed 500) plus the level's scatter for the
// distance; a target at exactly the bullet range of 300 is out of reach.
TEST_F(helicopter_fixture_c, TheGunMessageAimsAtTheInterceptPointPlusTheScatter)
{
  helicopter_c& h = heli();
  ai_c& ai = *h.getBrain();
  ai.roundRunning = true;
  heliLevel.scatter = vec3_c(1, -2, 3);
  armed_object_c& moving = target(vec3_c(0, 100, 200), vec3_c(10, 0, 5));
  h.onMessage(helicopter_c::MSG_GUNS, 0.0f, &moving);
  ASSERT_NE(0, ai.pointSensor);
  EXPECT_EQ(200.0f, heliLevel.scatterDistance);
  EXPECT_NEAR(4.0f + 1.0f, ai.shotPoint.x, 1e-4f);
  EXPECT_NEAR(100.0f - 2.0f, ai.shotPoint.y, 1e-4f);
  EXPECT_NEAR(202.0f + 3.0f, ai.shotPoint.z, 1e-4f);

  helicopter_c& other = heli("", vec3_c(1000, 100, 0), "o");
  other.getBrain()->roundRunning = true;
  other.firing = true;
  armed_object_c& edge = target(vec3_c(1000, 100, 300));
  other.onMessage(helicopter_c::MSG_GUNS, 0.0f, &edge);
  EXPECT_FALSE(other.isFiring());
  EXPECT_EQ(0, other.getBrain()->pointSensor);
}

// The engine sound follows the spin-up (half of it) until full spin, then the speed over the
// tracker's top speed of 40 plus a half, at most 1.
TEST_F(helicopter_fixture_c, TheSoundLevelFollowsTheSpinUpThenTheSpeed)
{
  struct {
    double spunFor;
    float speed;
    float level;
  } cases[] = {{7.0, 30.0f, 0.25f}, {13.9, 0.0f, 0.49642855f}, {14.0, 8.0f, 0.7f}, {20.0, 0.0f, 0.5f}, {20.0, 30.0f, 1.0f}};
  for (const auto& c : cases) {
    helicopter_c& h = heli();
    const double now = heliLevel.gameTime;
    h.spinStart = now - c.spunFor;
    // No tracker or state step in this update.
    h.lastTrackerStep = h.lastStateStep = now;
    h.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, c.speed));
    h.update(now, 1);
    EXPECT_NEAR(c.level, h.getSoundLevel(), 1e-5f) << c.spunFor << " " << c.speed;
  }
}

// The tracker steps every 0.33 s and the state machine every 0.5 s of game time, from phases
// drawn separately in [-1, 0] so that a group of helicopters does not step together.
TEST_F(helicopter_fixture_c, TheTrackerAndTheStateMachineStepOnTheirOwnClocks)
{
  helicopter_c& h = heli();
  EXPECT_GE(h.getLastTrackerStep(), -1.0);
  EXPECT_LT(h.getLastTrackerStep(), 0.0);
  EXPECT_GE(h.getLastStateStep(), -1.0);
  EXPECT_LT(h.getLastStateStep(), 0.0);
  EXPECT_NE(h.getLastTrackerStep(), h.getLastStateStep());
  h.update(10.0, 1);
  EXPECT_EQ(10.0, h.getLastTrackerStep());
  EXPECT_EQ(10.0, h.getLastStateStep());
  struct {
    double time, tracker, state;
  } steps[] = {{10.3299, 10.0, 10.0}, {10.3301, 10.3301, 10.0}, {10.4999, 10.3301, 10.0}, {10.5001, 10.3301, 10.5001}};
  for (const auto& s : steps) {
    h.update(s.time, 1);
    EXPECT_EQ(s.tracker, h.getLastTrackerStep()) << s.time;
    EXPECT_EQ(s.state, h.getLastStateStep()) << s.time;
  }
}

// AIM: the fresh step turns toward where the target will be in one second (the heading is the
// stop order's speed); later steps end it within the order's tolerance of the target's bearing
// from the helicopter's nose (+z here, heading pi / 2), or once the tracker is idle.
TEST_F(helicopter_fixture_c, AnAimTurnsToTheLeadBearingAndEndsWithinItsTolerance)
{
  struct {
    const char* name;
    vec3_c at;
    float heading;  // toward the target one second ahead, wrapped into [0, 2 pi)
    bool idle;
    bool done;
  } cases[] = {
      {"off by 45 degrees", {100, 100, 100}, 0.0f, false, false},
      {"off by 45 degrees, tracker idle", {100, 100, 100}, 0.0f, true, true},
      {"within 5 degrees", {5, 100, 100}, 0.0f, false, true},
      {"behind", {0, 100, -100}, 4.712389f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    helicopter_c& h = heli("", vec3_c(0, 100, 0), c.name);
    ai_c& ai = *h.getBrain();
    armed_object_c& enemy = target(c.at, vec3_c(0, 0, -100));
    ai.pushTargetOrderWithSpeed(AI_AIM, &enemy, helicopter_c::AIM_TOLERANCE, 0x900, 0);
    h.stateStep();
    EXPECT_NEAR(c.heading, h.getTracker()->target_speed, 1e-5f);
    EXPECT_EQ(TS_STOPPING, h.getTracker()->getState());
    if (c.idle) h.getTracker()->state = TS_IDLE;
    h.stateStep();
    EXPECT_EQ(c.done ? AI_PATROL : AI_AIM, ai.getCurrentOrder()->kind);
  }
}

// During an attack the update keeps the gun firing only while a burst runs (the machine gun's
// burst ends after its period) and the target is within the bullet range of 300.
TEST_F(helicopter_fixture_c, FiringLastsWhileTheBurstRunsAndTheTargetIsInRange)
{
  struct {
    const char* name;
    float distance;
    bool running;
    double burstAge;
    bool firing;
  } cases[] = {
      {"burst under way, in range", 200.0f, true, 0.0, true},
      {"burst under way, out of range", 400.0f, true, 0.0, false},
      {"burst over its period", 200.0f, true, 100.0, false},
      {"no burst", 200.0f, false, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    helicopter_c& h = heli("", vec3_c(0, 100, 0), c.name);
    ai_c& ai = *h.getBrain();
    armed_object_c& enemy = target(vec3_c(0, 100, c.distance));
    h.aiAttack(&enemy);
    const double now = heliLevel.gameTime;
    h.lastTrackerStep = h.lastStateStep = now;
    ai.roundRunning = c.running;
    ai.roundTime = now - c.burstAge;
    h.firing = true;
    h.update(now, 1);
    EXPECT_EQ(c.firing, h.isFiring());
  }
}

// trackerGoto clamps each coordinate of the point into the player game area, then orders the
// tracker there.
TEST_F(helicopter_fixture_c, TrackerGotoClampsThePointIntoThePlayerArea)
{
  heliLevel.playerMin = vec3_c(-100, 20, -200);
  heliLevel.playerMax = vec3_c(100, 500, 200);
  struct {
    vec3_c point, clamped;
  } cases[] = {{{500, 5, -300}, {100, 20, -200}}, {{-150, 900, 250}, {-100, 500, 200}}, {{10, 30, 40}, {10, 30, 40}}};
  for (const auto& c : cases) {
    helicopter_c& h = heli();
    helicopter_c::trackerGoto(*h.getTracker(), &heliLevel, c.point, vec3_c(0, 0, 1), 12.0f, 7.0f);
    EXPECT_EQ(TS_GOING, h.getTracker()->getState());
    EXPECT_EQ(c.clamped.x, h.getTracker()->target_point.x);
    EXPECT_EQ(c.clamped.y, h.getTracker()->target_point.y);
    EXPECT_EQ(c.clamped.z, h.getTracker()->target_point.z);
  }
}

// A grounded helicopter given an attack without replacing leaves the ground order behind: the
// attack is then the only order.
TEST_F(helicopter_fixture_c, AnAddedAttackReplacesTheGroundOrder)
{
  helicopter_c& h = heli("", vec3_c(0, 2, 0));
  ai_c& ai = *h.getBrain();
  h.landingCheck();
  ASSERT_EQ(GROUNDED, ai.getCurrentOrder()->kind);
  armed_object_c& enemy = target(vec3_c(0, 0, 900));
  h.aiAttack(&enemy, false);
  EXPECT_EQ(1u, ai.getOrderCount());
  EXPECT_EQ(AI_ATTACK, ai.getCurrentOrder()->kind);
}

// --- Pinned rules of the state machine, the messages and the update.

// With a patrol or guard radius of 0 the helicopter stops and hovers without turning to a heading.
TEST_F(helicopter_fixture_c, ARadiusOfZeroHoldsPositionWithoutAHeading)
{
  for (bool guard : {false, true}) {
    helicopter_c& h = heli("", vec3_c(0, 100, 0), guard ? "g" : "p");
    if (guard) h.aiGuard(&target(vec3_c(0, 100, 300)), 0.0f, 400.0f);
    h.stateStep();
    EXPECT_STREQ(guard ? "AI_GUARD_0" : "AI_PATROL_0", h.getStateName().c_str());
    EXPECT_EQ(TS_STOPPING, h.getTracker()->getState());
    EXPECT_EQ(-667.0f, h.getTracker()->target_speed);
  }
}

// A patrol attacks a radar enemy only when it has a weapon to do it with.
TEST_F(helicopter_fixture_c, APatrolWithoutWeaponsLeavesARadarEnemyAlone)
{
  helicopter_c& h = heli("machine_gun = 0");
  ASSERT_FALSE(h.getWeapons().hasAnyWeapon());
  armed_object_c& enemy = target(vec3_c(0, 100, 600), vec3_c(0, 0, 0), -1);
  h.getBrain()->radarEnemy = enemy.getUID();
  h.stateStep();
  EXPECT_EQ(1u, h.getBrain()->getOrderCount());
  EXPECT_EQ(AI_PATROL, h.getBrain()->getCurrentOrder()->kind);
  EXPECT_STREQ("AI_PATROL_0", h.getStateName().c_str());
}

// The dodge's goto carries the dodge order's own finish bits, whatever they are.
TEST_F(helicopter_fixture_c, TheDodgeGotoKeepsTheDodgesFlags)
{
  helicopter_c& h = heli();
  ai_c& ai = *h.getBrain();
  armed_object_c& enemy = target(vec3_c(0, 100, 300));
  ai.pushTargetOrder(AI_DODGE, &enemy, 0x1844, 0xffffffffu);
  h.stateStep();
  ASSERT_EQ(3u, ai.getOrderCount());
  EXPECT_EQ(AI_GOTO, ai.getCurrentOrder()->kind);
  EXPECT_EQ(0x1844u, ai.getCurrentOrder()->flags);
}

// A fresh guard far from its moving object first flies back beside it at the object's speed: to
// 0.9 of the circle radius on the side of the helicopter, at the object's height; the circling
// goto goes on top.
TEST_F(helicopter_fixture_c, AGuardFarFromItsObjectReturnsAtTheObjectsSpeed)
{
  helicopter_c& h = heli("", vec3_c(0, 100, 0));
  ai_c& ai = *h.getBrain();
  armed_object_c& ward = target(vec3_c(0, 120, 500), vec3_c(0, 0, 7));
  h.aiGuard(&ward, 80.0f, 400.0f);
  h.stateStep();
  ASSERT_EQ(3u, ai.getOrderCount());
  ai.finishCurrentOrder();  // the circling goto
  const ai_state_c& back = *ai.getCurrentOrder();
  EXPECT_EQ(AI_GOTO, back.kind);
  EXPECT_EQ(7.0f, back.speed);
  EXPECT_EQ(30.0f, back.value);
  EXPECT_EQ(0x2003u, back.flags);
  // (0, 120, 500) + (0, 0, -1) x 72.
  EXPECT_EQ(vec3_c(0, 120, 428), back.point);
}

// A fired tested point shot makes the helicopter fire (its gun sound); with no target there is
// no burst or range to end it.
TEST_F(helicopter_fixture_c, AFiredPointShotSetsFiring)
{
  world.step(heliLevel.gameTime);  // the next physics step casts the shot test's ray
  helicopter_c& h = heli();
  ai_c& ai = *h.getBrain();
  ai.requestShotAtPoint(vec3_c(0, 100, 200));
  ASSERT_NE(0, ai.pointSensor);
  heliLevel.gameTime += 0.02;
  world.step(heliLevel.gameTime);
  h.lastTrackerStep = h.lastStateStep = heliLevel.gameTime;
  ASSERT_FALSE(h.isFiring());
  h.update(heliLevel.gameTime, 1);
  EXPECT_TRUE(ai.firedAtPoint);
  EXPECT_TRUE(h.isFiring());
}

// The gun message in a pause between bursts ends the firing without a shot; the missile message
// asks for a shot only in flight; the stop message ends the burst with a fresh pause of the
// period 1.5 plus [2, 3].
TEST_F(helicopter_fixture_c, GunMessagesWaitForTheBurstMissilesForTheFlightAndStopResetsTheBurst)
{
  helicopter_c& paused = heli("", vec3_c(0, 100, 0), "paused");
  armed_object_c& near = target(vec3_c(0, 100, 200));
  ai_c& brain = *paused.getBrain();
  brain.roundRunning = false;
  brain.roundTime = heliLevel.gameTime;
  brain.roundPause = 2.0f;
  paused.firing = true;
  paused.onMessage(helicopter_c::MSG_GUNS, 0.0f, &near);
  EXPECT_FALSE(paused.isFiring());
  EXPECT_EQ(0, brain.pointSensor);

  struct row_s {
    const char* name;
    std::vector<int> orders;
    bool asks;
  } rows[] = {
      {"grounded", {TO_GROUND}, false},
      {"taking off", {TO_GROUND, TO_START}, false},
      {"hovering", {}, true},
  };
  std::vector<helicopter_c*> launchers;
  for (const row_s& r : rows) launchers.push_back(&heli("weapons = { 1 }", vec3_c(0, 100, 0), r.name));
  heliLevel.gameTime += 5.0;  // the launchers have loaded
  for (size_t n = 0; n < launchers.size(); ++n) {
    helicopter_c& h = *launchers[n];
    ASSERT_TRUE(h.getWeapons().isWeaponReady(1));
    for (int order : rows[n].orders) h.getTracker()->order(order, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.0f, 0.0f);
    h.onMessage(helicopter_c::MSG_MISSILE, 0.0f, &near);
    EXPECT_EQ(rows[n].asks, h.getBrain()->objectSensor != 0) << rows[n].name;
  }

  brain.roundRunning = true;
  paused.firing = true;
  paused.onMessage(helicopter_c::MSG_STOP_FIRING, 0.0f, nullptr);
  EXPECT_FALSE(paused.isFiring());
  EXPECT_FALSE(brain.roundRunning);
  EXPECT_GE(brain.roundPause, 1.5f + 2.0f);
  EXPECT_LE(brain.roundPause, 1.5f + 3.0f);
}

// The automatic landing is checked only in flight: a grounded or starting helicopter keeps its
// order however low and slow it is.
TEST_F(helicopter_fixture_c, TheLandingCheckSkipsGroundedAndStartingHelicopters)
{
  const std::vector<int> rows[] = {{TO_GROUND}, {TO_GROUND, TO_START}};
  for (const auto& orders : rows) {
    helicopter_c& h = heli("", vec3_c(0, 2, 0), orders.size() == 1 ? "g" : "s");
    for (int order : orders) h.getTracker()->order(order, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.0f, 0.0f);
    const int state = h.getTracker()->getState();
    h.landingCheck();
    EXPECT_EQ(AI_PATROL, h.getBrain()->getCurrentOrder()->kind) << state;
    EXPECT_EQ(state, h.getTracker()->getState());
  }
}

// Each update starts with a cleared tracker result, also when the tracker does not step.
TEST_F(helicopter_fixture_c, EachUpdateClearsTheTrackerResult)
{
  helicopter_c& h = heli();
  const double now = heliLevel.gameTime;
  h.lastTrackerStep = h.lastStateStep = now;
  h.getBrain()->trackerResult = TE_ARRIVED;
  h.update(now, 1);
  EXPECT_EQ(0, h.getBrain()->trackerResult);
}

// trackerGoto hands the tracker's manoeuvre the look direction as its reference.
TEST_F(helicopter_fixture_c, TrackerGotoGivesTheManoeuvreItsReference)
{
  helicopter_c& h = heli();
  maneuvre_c* turn = heliLevel.maneuvres.addManeuvre();
  turn->reference = vec3_c(0, 0, 1);
  h.getTracker()->setManeuvre(turn);
  helicopter_c::trackerGoto(*h.getTracker(), &heliLevel, vec3_c(10, 100, 40), vec3_c(1, 0, 0), 12.0f, 7.0f);
  EXPECT_EQ(vec3_c(1, 0, 0), turn->reference);
  EXPECT_EQ(vec3_c(1, 0, 0), h.getTracker()->getManeuvreReference());
}

// The follow camera takes the helicopter's offset and speed and keeps the horizon level; a
// missing null of the model, or a model without nulls, gives the helicopter's own position.
TEST_F(helicopter_fixture_c, TheCameraFollowsLevelAndMissingNullsGiveTheHelicoptersPosition)
{
  helicopter_c& h = heli("follow_camera_params = { rot_speed = 2.5, shift = {1, 2, 3} }", vec3_c(40, 100, 60));
  follow_camera_fake_c camera;
  h.attachCamera(&camera);
  EXPECT_EQ(vec3_c(1, 2, 3), camera.shift);
  EXPECT_EQ(2.5f, camera.speed);
  EXPECT_TRUE(camera.levelHorizon);

  EXPECT_EQ(vec3_c(40, 100, 60), h.getNamedNullPosition("no_such_node"));
  EXPECT_EQ(vec3_c(40, 100, 60), h.getNamedNullPosition(nullptr));
  helicopter_c& bare = heli("model = 'bare.vo'", vec3_c(-40, 100, 60), "b");
  EXPECT_EQ(vec3_c(-40, 100, 60), bare.getNamedNullPosition("fastrotory_1"));
}

// The helicopter's own values follow the object's record in a fixed order: spin, rotor angle,
// spin start, camera speed and offset, the tracker's clock, the state machine's clock, the
// script flag and the firing flag.
TEST_F(helicopter_fixture_c, TheRecordWritesItsValuesInTheirOrder)
{
  helicopter_c& h = heli();
  h.spin = 0.25f;
  h.rotorAngle = 1.5f;
  h.spinStart = 3.5;
  h.rot_speed = 2.0f;
  h.shift = vec3_c(4, 5, 6);
  h.lastTrackerStep = 7.5;
  h.lastStateStep = 8.5;
  h.firing = true;
  std::ostringstream base, whole;
  h.game_object_c::saveState(base, 0);
  h.saveState(whole, 0);
  const std::string values = "0.25 1.5 3.5 2 4 5 6 7.5 8.5 0 1 ";
  ASSERT_EQ(0u, whole.str().find(base.str()));
  EXPECT_EQ(values, whole.str().substr(base.str().size(), values.size()));
}
