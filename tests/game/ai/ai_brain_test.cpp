// The AI brain: its keys and overrides, the radar, the finishing of script orders with their
// callbacks, the weapon choice, the shot tests over real ray sensors, the gun bursts and the
// save record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/tracker.h"
#include "game/ai/weapon_choice.h"
#include "scene/physics/sensor.h"
#include "tests/game/ai/ai_fixture.h"

namespace {

// Drives single brains over units that the fixture makes and checks them by the state and traces
// they leave: public fields, callbacks recorded in the level script, messages sent to the owner,
// ammunition and sensors. A test either calls one step by itself, such as radarScan, finishOrder
// or startGunRound, or runs a whole update. Time reaches a brain both as an argument and through
// aiLevel.gameTime, so the two have to agree where timing counts. A scan works from the object
// table, which is rebuilt after units are added or moved. Some fields are drawn at random during
// construction, so a test seeds globalRandom before making the brain or overwrites the drawn
// values.
class ai_brain_test : public ai_fixture_c {
protected:
  // Steps the game time from _from to _to by _step, updating the brain, until _done holds; the
  // time it held at, or -1.
  double runUntil(ai_c& _ai, double _from, double _to, double _step, const std::function<bool()>& _done)
  {
    // Repeated addition of a step such as 0.05 drifts by rounding; the 1e-9 keeps the step at _to
    // itself from being lost to that drift.
    for (double t = _from; t <= _to + 1e-9; t += _step) {
      // The clock is set before the update, so code that reads the level's time and code that uses
      // the argument see the same moment.
      aiLevel.gameTime = t;
      _ai.update(t);
      if (_done()) return t;
    }
    // The callers start at 0, so -1 cannot be mistaken for a time at which the condition held.
    return -1.0;
  }
};

// An object whose children the shot test asks for.
class parent_object_c : public armed_object_c {
public:
  using armed_object_c::armed_object_c;
  // getChildren hands this out as it is, null included, so a test has to set it before a shot test
  // asks for the children.
  game_object_c* child = nullptr;
  void getChildren(std::vector<game_object_c*>& _children) override { _children.push_back(child); }
};

// --- Keys.

TEST_F(ai_brain_test, KeysDefaultAndTheSpecificsTableOverridesAllButMaskAndShotDelay)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  ai_c& plain = brain(owner);
  // With no script keys given, these are the defaults. A scan period of FLT_MAX is the value that
  // means the radar is off.
  EXPECT_EQ(plain.radar_range, 1000.0f);
  EXPECT_EQ(plain.radar_scan_period, double(FLT_MAX));
  EXPECT_EQ(plain.target_category_mask, 0xffffffffu);
  EXPECT_EQ(plain.gun_round_period, 1.5f);
  EXPECT_FLOAT_EQ(float(plain.shotTestDelay), 0.2f);
  EXPECT_EQ(plain.air_mg, 0.0f);
  EXPECT_EQ(plain.lastWeaponChoice, -1.0);
  EXPECT_EQ(plain.rayStartOffset, -1.0f);
  // The pause is a random draw between the default limits 2 and 3, so only its range can be
  // checked. The round time is then drawn between minus that pause and 0, which puts the first
  // burst at a random point of a pause already under way.
  EXPECT_GE(plain.roundPause, 2.0f);
  EXPECT_LE(plain.roundPause, 3.0f);
  EXPECT_LE(plain.roundTime, 0.0);
  EXPECT_GE(plain.roundTime, -double(plain.roundPause));
  // The first burst may begin anywhere within the first pause.
  double earliest = 0.0;
  // A single draw could land near 0 by chance. The earliest of five seeded draws has to lie below
  // -1, which a start time confined to the last second before 0 would not reach.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    globalRandom().seed(seed);
    earliest = std::min(earliest, brain(owner).roundTime);
  }
  EXPECT_LT(earliest, -1.0);

  // The specifics table names its burst keys without the gun_ prefix. Keys it leaves out keep the
  // object's own value, as water_torpedo does with 2, and its values for the mask (1) and the shot
  // delay (9) are ignored in favour of 24 and 0.5.
  ai_c& special = brain(owner,
                        "gun_round_period = 1 shotTestDelay = 0.5 target_category_mask = 24 water_torpedo = 2\n"
                        "gun_round_pause_min = 4 gun_round_pause_max = 5\n"
                        "ai_specifics = 'spec'\n"
                        "spec = {round_period = 4, round_pause_min = 10, round_pause_max = 11, radar_range = 50,\n"
                        "  radar_scan_period = 7, shotTestDelay = 9, target_category_mask = 1, ground_mg = 0.25}\n");
  EXPECT_EQ(special.gun_round_period, 4.0f);
  EXPECT_EQ(special.gun_round_pause_min, 10.0f);
  EXPECT_EQ(special.gun_round_pause_max, 11.0f);
  EXPECT_EQ(special.radar_range, 50.0f);
  EXPECT_EQ(special.radar_scan_period, 7.0);
  EXPECT_FLOAT_EQ(float(special.shotTestDelay), 0.5f);
  EXPECT_EQ(special.target_category_mask, 24u);
  EXPECT_EQ(special.ground_mg, 0.25f);
  EXPECT_EQ(special.water_torpedo, 2.0f);
  // The first pause comes from the object script's own range, before the overrides.
  EXPECT_GE(special.roundPause, 4.0f);
  EXPECT_LE(special.roundPause, 5.0f);
  // The first scan time is drawn from the overridden period: it lies between -7 and 0, so the
  // first scan comes due somewhere in the first 7 seconds. The pause above is drawn before the
  // overrides, this one after them.
  EXPECT_LE(special.lastRadarScan, 0.0);
  EXPECT_GE(special.lastRadarScan, -7.0);
}

// --- Radar.

TEST_F(ai_brain_test, TheDefaultRadarNeverRuns)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  make(vec3_c(0, 0, 100));
  aiObjects.setObjTable();
  ai_c& ai = brain(owner);
  // Here -1 is the wanted outcome: in 101 updates, from time 0 to 100, no enemy turned up.
  EXPECT_EQ(runUntil(ai, 0.0, 100.0, 1.0, [&] { return ai.getRadarEnemy() != nullptr; }), -1.0);
  EXPECT_TRUE(ai.radarObjects.empty());
  EXPECT_EQ(ai.getOrderTarget(), nullptr);
}

// The first scan is spread at random over the first period so that brains made together do not all
// have to scan at the same moment.
TEST_F(ai_brain_test, AFiniteRadarScansFirstWithinItsFirstPeriodAndGivesTheOrderItsEnemy)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  make(vec3_c(0, 0, 100), 1);
  armed_object_c& enemy = make(vec3_c(30, 0, 0), -1);
  make(vec3_c(0, 0, 1500), -1);  // beyond the range
  aiObjects.setObjTable();
  std::vector<double> firsts;
  // The seed has to be set before brain(), because the time of the first scan is drawn while the
  // brain is constructed.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    globalRandom().seed(seed);
    ai_c& ai = brain(owner, "radar_scan_period = 2\n");
    const double first = runUntil(ai, 0.0, 3.0, 0.05, [&] { return !ai.radarObjects.empty(); });
    EXPECT_GE(first, 0.0) << seed;
    EXPECT_LE(first, 2.0 + 1e-9) << seed;
    firsts.push_back(first);
    EXPECT_EQ(ai.getRadarEnemy(), &enemy);
    EXPECT_EQ(ai.getOrderTarget(), &enemy);
    EXPECT_EQ(ai.radarObjects.size(), 3u);  // the owner, the friend and the enemy in range
  }
  // Seeds 1 and 5 must give different times; a fixed first scan would pass the range checks above
  // but not this one.
  EXPECT_NE(firsts.front(), firsts.back());
  EXPECT_LT(*std::min_element(firsts.begin(), firsts.end()), 1.0);  // the draw spans the whole period
}

// An empty result and a result without enemies are two cases. When nothing at all is in range the
// scan changes no target, but when it finds objects and none is an enemy, the old enemy is
// cleared.
TEST_F(ai_brain_test, AScanThatFindsNothingKeepsTheEnemyAndOneWithOnlyFriendsDropsIt)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  aiObjects.setObjTable();
  ai_c& ai = brain(owner, "radar_scan_period = 1 target_category_mask = 8\n");
  ai.radarScan(10.0);
  EXPECT_EQ(ai.getRadarEnemy(), &enemy);
  // The mask is 8, so moving the owner to category 16 takes it out of its own scan. Otherwise the
  // list would never be empty and the first case could not be reached.
  owner.setCategory(16);  // the owner no longer shows on its own radar
  enemy.setPosition(vec3_c(0, 0, 5000));
  aiObjects.setObjTable();
  ai.radarScan(10.5);  // within the period: no scan
  EXPECT_EQ(ai.lastRadarScan, 10.0);
  // Exactly one period has passed since the scan at 10.0, and that is enough for the next one; at
  // 10.5 it was not.
  ai.radarScan(11.0);
  EXPECT_TRUE(ai.radarObjects.empty());
  // The enemy now stands 5000 away, far outside the range, yet it is still the radar enemy because
  // the scan came back empty.
  EXPECT_EQ(ai.getRadarEnemy(), &enemy);
  make(vec3_c(0, 0, 50), 1);
  aiObjects.setObjTable();
  ai.radarScan(12.0);
  EXPECT_EQ(ai.radarObjects.size(), 1u);
  EXPECT_EQ(ai.getRadarEnemy(), nullptr);
}

// While the current order guards an object, two enemies are tracked: the first one on the owner's
// radar and the first one inside the guarded area. getRadarTarget gives the second while there is
// a guarded object, and the first without one.
TEST_F(ai_brain_test, WithAGuardedObjectTheRadarTargetIsTheFirstEnemyNearIt)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& ward = make(vec3_c(400, 0, 0), 1, 16);
  armed_object_c& far = make(vec3_c(0, 0, 100), -1);
  // It is about 989 from the owner, just inside the radar range of 1000, and 90 from the ward once
  // height is left out. Counting height it would be over 900 from the ward and outside both radii
  // used below.
  armed_object_c& near = make(vec3_c(400, 900, 90), -1);  // height does not count
  aiObjects.setObjTable();
  ai_c& ai = brain(owner, "radar_scan_period = 1\n");
  ai.radarScan(5.0);
  EXPECT_EQ(ai.getRadarTarget(), &far);  // no guarded object yet
  EXPECT_EQ(ai.getGuardEnemy(), nullptr);
  ai_state_c& guard = ai.pushOrderOfKind(AI_GUARD);
  guard.setGuarded(&ward);
  guard.AreaRadius = 100.0f;
  ai.radarScan(10.0);
  EXPECT_EQ(ai.getRadarEnemy(), &far);
  EXPECT_EQ(ai.getGuardEnemy(), &near);
  EXPECT_EQ(ai.getRadarTarget(), &near);
  EXPECT_EQ(ai.scanForEnemy(8), &near);
  // Only the ward has category 16, and it is on the owner's side, so the search by category finds
  // no enemy.
  EXPECT_EQ(ai.scanForEnemy(16), nullptr);
  // The near enemy is 90 from the ward: inside the radius of 100 used before, outside 80. This
  // time the scan does clear the guard enemy, since there is a guarded object to measure from.
  guard.AreaRadius = 80.0f;
  ai.radarScan(20.0);
  EXPECT_EQ(ai.getGuardEnemy(), nullptr);
  EXPECT_EQ(ai.scanForEnemy(8), nullptr);
  // Without a guarded object a scan leaves the guard enemy as it was.
  guard.AreaRadius = 100.0f;
  ai.radarScan(30.0);
  // This pops the guard order and with it the guarded object. The next scan leaves the guard enemy
  // alone, but getRadarTarget goes back to the ordinary radar enemy.
  ai.finishOrder();
  ai.radarScan(40.0);
  EXPECT_EQ(ai.getGuardEnemy(), &near);
  EXPECT_EQ(ai.getRadarTarget(), &far);
}

// --- Finishing orders.

TEST_F(ai_brain_test, ANamedUnitFinishingAScriptGotoCallsTheNamedThenTheGeneralCallback)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1, 8, "hangar");
  ai_c& ai = brain(owner);
  ai.scriptOrder = ai_c::SCRIPT_GOTO;
  ai.trackerResult = 3;
  // The point lies 1 from the unit, so the first update already finishes the order.
  ai.pushGotoOrder(AI_GOTO, vec3_c(0, 0, 1), 10, 5, 0x1, 0xffffffffu);
  // The push marks the orders as changed too. Clearing the mark first means that ordersChanged at
  // the end can only come from the finish.
  ai.clearNewOrderFlag();
  ai.update(1.0);
  const std::string uid = std::to_string(owner.getUID());
  EXPECT_EQ(aiLevel.calls(), (std::vector<std::string>{"onAiGotoFinish_hangar " + uid, "onAiGotoFinish " + uid}));
  // The goto has been popped and the default patrol beneath it is what remains.
  EXPECT_EQ(ai.getOrderCount(), 1u);
  EXPECT_EQ(ai.getCurrentOrder()->kind, AI_PATROL);
  EXPECT_EQ(ai.scriptOrder, 0);
  EXPECT_EQ(ai.trackerResult, 0);
  EXPECT_TRUE(ai.ordersChanged);
}

// A finish that cannot be reported is spread over two updates: the first clears scriptOrder but
// leaves the order on the stack, and the second, with no script order left to report, pops it
// without a callback.
TEST_F(ai_brain_test, NoReportWithoutANameOrAfterTheMissionEndsAndTheOrderIsPoppedSilentlyLater)
{
  // Each pass tests one reason for silence: first a unit with no name in a running mission, then a
  // named unit in a mission that is over.
  for (bool named : {false, true}) {
    armed_object_c& owner = make(vec3_c(0, 0, 0), 1, 8, named ? "hangar" : "");
    aiLevel.missionOver = named;
    ai_c& ai = brain(owner);
    ai.scriptOrder = ai_c::SCRIPT_GOTO;
    ai.pushGotoOrder(AI_GOTO, vec3_c(0, 0, 1), 10, 5, 0x1, 0);
    ai.update(1.0);
    EXPECT_EQ(ai.getOrderCount(), 2u) << named;
    EXPECT_EQ(ai.scriptOrder, 0);
    // The mission runs again and the second unit has a name, so a report would now be possible. It
    // still does not come, because the first update dropped the script order.
    aiLevel.missionOver = false;
    ai.update(2.0);
    EXPECT_EQ(ai.getOrderCount(), 1u);
    EXPECT_TRUE(aiLevel.calls().empty()) << named;
  }
}

// attackCount holds how many attack finishes the script order still expects. A finish with more
// than one left only counts down and keeps the order; the last one reports and pops.
TEST_F(ai_brain_test, TwoExpectedAttackFinishesKeepTheTopOrderOnceThenReportAndLeaveTheOneBeneath)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1, 8, "hangar");
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  ai_c& ai = brain(owner);
  ai.pushTargetOrder(AI_ATTACK, &enemy, 0, 0);
  ai.pushTargetOrder(AI_ATTACK, &enemy, 0, 0);
  ai.scriptOrder = ai_c::SCRIPT_ATTACK;
  ai.attackCount = 2;
  ai.trackerResult = 2;
  ai.finishOrder();
  // The stack holds the default order and two attacks. The first finish takes attackCount from 2
  // to 1 and removes nothing.
  EXPECT_EQ(ai.getOrderCount(), 3u);
  EXPECT_EQ(ai.attackCount, 1);
  EXPECT_EQ(ai.trackerResult, 0);
  EXPECT_TRUE(aiLevel.calls().empty());
  ai.finishOrder();
  EXPECT_EQ(ai.getOrderCount(), 2u);
  const std::string uid = std::to_string(owner.getUID());
  EXPECT_EQ(aiLevel.calls(), (std::vector<std::string>{"onAiAttackFinish_hangar " + uid, "onAiAttackFinish " + uid}));
  // The report has used up the script order, so the second attack is popped without callbacks and
  // the list stays at two entries.
  ai.finishOrder();
  EXPECT_EQ(ai.getOrderCount(), 1u);
  EXPECT_EQ(aiLevel.calls().size(), 2u);
}

// A report needs the order's kind and the script code to match. A pair that does not match is
// popped and its code stays as it was, while a report, or a missing level script, sets the code to
// 0.
TEST_F(ai_brain_test, EachScriptOrderReportsUnderItsWordAndOtherPairsPopSilently)
{
  struct row_s {
    int kind, code;
    std::vector<std::string> calls;
    size_t orders;    // left on the stack, the default order beneath included
    int codeAfter;    // scriptOrder afterwards
    bool withScript;
  };
  const std::vector<std::string> none;
  const row_s rows[] = {
      {AI_GOTO, 1, {"onAiGotoFinish_hangar", "onAiGotoFinish"}, 1, 0, true},
      {AI_GUARD, 3, {"onAiGuardFinish_hangar", "onAiGuardFinish"}, 1, 0, true},
      {AI_ATTACK, 4, {"onAiAttackFinish_hangar", "onAiAttackFinish"}, 1, 0, true},
      {AI_FOLLOW_PATH, 5, {"onAiFollowPathFinish_hangar", "onAiFollowPathFinish"}, 1, 0, true},
      {AI_PATROL, 2, none, 1, 2, true},     // patrols never report
      {AI_GOTO, 3, none, 1, 3, true},       // a kind and a code that do not belong together
      {AI_GUARD, 1, none, 1, 1, true},
      {AI_FOLLOW, 5, none, 1, 5, true},
      {AI_GOTO, 1, none, 2, 0, false},      // no level script: the order stays
  };
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1, 8, "hangar");
  for (const row_s& row : rows) {
    // Running this chunk empties the call list kept inside the script, so a row does not see the
    // callbacks of the row before it.
    aiLevel.script->load("reset.lua", nullptr, "calls = {}");
    aiLevel.script->call(nullptr, 0);
    aiLevel.withScript = row.withScript;
    ai_c& ai = brain(owner);
    ai.pushOrderOfKind(row.kind);
    ai.scriptOrder = row.code;
    // With one finish expected the attack row reports at once; a higher count would only be
    // counted down and the order kept.
    ai.attackCount = 1;
    ai.finishOrder();
    // The script is switched back on before the recorded calls are read, as the list lives in it,
    // and so that the next row can reset it.
    aiLevel.withScript = true;
    EXPECT_EQ(aiLevel.callNames(), row.calls) << row.kind << " " << row.code;
    EXPECT_EQ(ai.getOrderCount(), row.orders) << row.kind << " " << row.code;
    EXPECT_EQ(ai.scriptOrder, row.codeAfter) << row.kind << " " << row.code;
  }
}

// The escort is on the owner's own side, so the order's target stays whatever its side is: a scan
// fills the target only when it is empty.
TEST_F(ai_brain_test, TheRadarEnemyOnlyFillsAnOrderWithoutATarget)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  armed_object_c& escort = make(vec3_c(0, 0, 200), 1);
  aiObjects.setObjTable();
  ai_c& ai = brain(owner, "radar_scan_period = 1\n");
  ai.setOrderTarget(&escort);
  ai.update(5.0);
  EXPECT_EQ(ai.getRadarEnemy(), &enemy);
  EXPECT_EQ(ai.getOrderTarget(), &escort);
}

TEST_F(ai_brain_test, ARadarThatWasOffStaysOffAfterALoad)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  make(vec3_c(0, 0, 100), -1);
  aiObjects.setObjTable();
  ai_c& ai = brain(owner);
  // With this value the time elapsed at 0 already equals the whole period of FLT_MAX, so comparing
  // times alone would let a scan run. Only treating that period as switched off prevents it.
  ai.lastRadarScan = -double(FLT_MAX);  // the first-scan draw at the top of its range
  std::ostringstream out;
  ai.save(out);
  ai.saveLinks(out);
  // Values and links go into one stream. The loading side has to read them in the same order, the
  // values in the constructor and the links after it.
  std::istringstream in(out.str());
  ai_c loaded(&owner, nullptr, in);
  loaded.loadLinks(in);
  EXPECT_EQ(loaded.radar_scan_period, ai_c::RADAR_OFF);
  for (double t : {0.0, 1.0, 100.0}) loaded.update(t);
  EXPECT_TRUE(loaded.radarObjects.empty());
  EXPECT_EQ(loaded.getOrderTarget(), nullptr);
}

TEST_F(ai_brain_test, AFinishThatEmptiesTheStackPushesTheDefaultOrder)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  ai_c& ai = brain(owner);
  // Without the default order beneath it, the attack is the only entry, and popping it leaves the
  // stack empty.
  ai.clearOrders();
  // The order carries a flag that finishes it once its target is dead. The update at 1.0, with the
  // target alive, leaves it in place.
  ai.pushTargetOrder(AI_ATTACK, &enemy, 0x800, 0xffffffffu);
  ai.clearNewOrderFlag();
  ai.update(1.0);
  EXPECT_EQ(ai.getOrderCount(), 1u);
  EXPECT_FALSE(ai.ordersChanged);  // the target lives
  enemy.kill();
  ai.update(2.0);
  // The count is 1 before and after the finish, so it is the kind, the cleared flags and the
  // change mark that show the attack was replaced.
  ASSERT_EQ(ai.getOrderCount(), 1u);
  EXPECT_EQ(ai.getCurrentOrder()->kind, AI_PATROL);  // a fresh default, not a copy
  EXPECT_EQ(ai.getCurrentOrder()->flags, 0u);
  EXPECT_TRUE(ai.ordersChanged);
}

TEST_F(ai_brain_test, AKilledTargetIsDroppedAndStaysDroppedWhenItsUnitComesBack)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  ai_c& ai = brain(owner);
  // No finish flags are given, so losing the target leaves the follow order on the stack and only
  // empties its target.
  ai.pushTargetOrder(AI_FOLLOW, &enemy, 0, 0);
  ai.update(1.0);
  EXPECT_EQ(ai.getOrderTarget(), &enemy);
  enemy.kill();
  ai.update(2.0);
  // The same unit is alive again at this point. The target was removed from the order by the
  // update at 2.0, so its return does not bring it back.
  enemy.respawn(nullptr, nullptr, nullptr, nullptr, -1, 100.0f);
  ASSERT_FALSE(enemy.isKilled());
  EXPECT_EQ(ai.getOrderTarget(), nullptr);
  EXPECT_EQ(ai.getOrderCount(), 2u);  // no finish conditions
}

// An order's target is dropped once it is killed or its energy is exactly 0; any energy left keeps it.
TEST_F(ai_brain_test, ATargetIsDroppedWhenKilledOrAtEnergyZero)
{
  const struct {
    const char* what;
    bool kill;
    float energy;
    bool kept;
  } rows[] = {{"killed", true, 50.0f, false}, {"energy 0", false, 0.0f, false}, {"energy 0.01", false, 0.01f, true}};
  for (const auto& r : rows) {
    armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
    armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
    ai_c& ai = brain(owner);
    ai.pushTargetOrder(AI_FOLLOW, &enemy, 0, 0);
    ai.update(1.0);
    ASSERT_EQ(ai.getOrderTarget(), &enemy) << r.what;
    enemy.setEnergy(r.energy, 0.0f);
    if (r.kill) enemy.kill();
    // The energy rows need a unit that is not killed, and the killed row still has energy 50. Each
    // row therefore has just one reason for dropping the target.
    ASSERT_EQ(enemy.isKilled(), r.kill) << r.what;
    ai.update(2.0);
    EXPECT_EQ(ai.getOrderTarget(), r.kept ? &enemy : nullptr) << r.what;
  }
}

// --- Weapon choice.

class ai_weapon_test : public ai_brain_test {
protected:
  // The target stands 100 straight ahead of the owner, so the gun's cosine is 1 and its score
  // equals its weight. Category 8 selects the air weights, which is why the tests below mostly set
  // air_mg and air_missile.
  void SetUp() override
  {
    aiLevel.gameTime = 10.0;  // the machine gun is ready
    owner = &make(vec3_c(0, 0, 0), 1);
    target = &make(vec3_c(0, 0, 100), -1, 8);
    weapons = &armed(*owner, "machine_gun = 1 weapons = {1}\n");
  }
  // Each call makes a new brain over the same owner and weapons. A new brain has made no choice
  // yet (lastWeaponChoice is -1), so its first update chooses afresh and does not repeat a choice
  // from an earlier row.
  ai_c& armedBrain(const std::string& _weights)
  {
    ai_c& ai = brain(*owner, _weights, weapons);
    ai.setOrderTarget(target);
    return ai;
  }
  // A float as a script number that reads back exactly.
  static std::string number(float _value)
  {
    // Nine significant digits are enough to bring any finite float back unchanged. The tie and
    // cone tests compare scores for equality and depend on this.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(_value));
    return text;
  }
  armed_object_c* owner = nullptr;
  armed_object_c* target = nullptr;
  weapon_system_c* weapons = nullptr;
};

TEST_F(ai_weapon_test, TiesKeepTheEarlierWeaponAndAStrictlyBetterScoreWins)
{
  launch_info_c info;
  weapons->getLaunchInfo(info, owner);
  info.target = target;
  const float missile = weapons->rateShotKind1(info);
  // A new choice is sent only above 0.75, so the missile's own rating has to exceed that for a
  // message to appear in the first two rows.
  ASSERT_GT(missile, 0.75f);
  struct row_s {
    float mg, rocket;
    int message;
  };
  // The gun scores 1 times its weight, the missile its rating times its weight. Giving the gun the
  // missile's rating as weight makes a tie, which the gun wins because it is looked at first. A
  // missile weight of 1.01 tips it to 102, and a weight of 0 leaves the gun alone.
  const row_s rows[] = {{missile, 1.0f, 101}, {missile, 1.01f, 102}, {1.0f, 0.0f, 101}};
  for (const row_s& row : rows) {
    ai_c& ai = armedBrain("air_mg = " + number(row.mg) + " air_missile = " + number(row.rocket) + "\n");
    owner->messages.clear();
    ai.update(10.0);
    EXPECT_EQ(ai.weaponMessage, row.message) << row.mg << " " << row.rocket;
    EXPECT_EQ(owner->messages, std::vector<int>{row.message});
  }
}

TEST_F(ai_weapon_test, BetweenChoicesTheLastMessageRepeatsFromScore0_1ButANewChoiceSendsAbove0_75)
{
  struct row_s {
    float weight;
    std::vector<int> sent;
  };
  // The gun's score equals the weight. At 0.5 the choice is too weak to send and the repeat sends
  // once; at 0.76 both send. The limits differ at the edge: 0.75 is not enough for a new choice,
  // while 0.1 is enough for a repeat and 0.09 is not.
  const row_s rows[] = {{0.5f, {101}}, {0.1f, {101}}, {0.09f, {}}, {0.76f, {101, 101}}, {0.75f, {101}}};
  for (const row_s& row : rows) {
    ai_c& ai = armedBrain("air_mg = " + number(row.weight) + "\n");
    owner->messages.clear();
    ai.update(10.0);   // a choice
    ai.update(10.19);  // within the delay: the repeat
    EXPECT_EQ(owner->messages, row.sent) << row.weight;
    // The second update came 0.19 after the first, inside the default delay of 0.2, so it must not
    // have chosen again.
    EXPECT_EQ(ai.lastWeaponChoice, 10.0);
  }
}

TEST_F(ai_weapon_test, ATargetOfAnotherCategoryGetsUnweightedScores)
{
  target->setCategory(0x20);
  // No weights are given and air_mg defaults to 0, so a weighted gun would score 0. The score of 1
  // shows that no weight was applied.
  ai_c& ai = armedBrain("");
  ai.update(10.0);
  EXPECT_FLOAT_EQ(ai.weaponScore, 1.0f);
  EXPECT_EQ(owner->messages, std::vector<int>{101});
}

TEST_F(ai_weapon_test, OutsideTheFireConeTheGunScoresNothing)
{
  // With the missile switched off, only the gun is left to decide the score.
  weapons->enableFiring(1, false);
  // The direction to this point has a cosine of about 0.2 with the owner's nose, which is too low
  // for the fire cone.
  target->setPosition(vec3_c(100, 0, 20));
  ai_c& ai = armedBrain("air_mg = 1\n");
  ai.update(10.0);
  EXPECT_EQ(ai.weaponScore, 0.0f);
  // The gun remains the choice when everything scores 0, but a score of 0 is below both limits for
  // sending, so the owner gets no message.
  EXPECT_EQ(ai.weaponMessage, 101);
  EXPECT_TRUE(owner->messages.empty());
}

TEST_F(ai_weapon_test, TheTargetsCategoryValueChoosesTheWeightsOfItsMedium)
{
  const std::pair<uint32_t, float> rows[] = {
      {2, 0.82f},    {4, 0.82f},    {8, 0.81f}, {16, 0.81f}, {4096, 0.81f}, {64, 0.83f},
      {256, 0.83f},  {8192, 0.83f}, {6, 1.0f},  {0x20, 1.0f}, {0, 1.0f},  // values, not bits
  };
  for (const auto& row : rows) {
    target->setCategory(row.first);
    // The three weights differ, and the gun's cosine is 1, so the score alone tells which medium
    // was used. A score of 1 means the category belongs to none of them.
    ai_c& ai = armedBrain("air_mg = 0.81 ground_mg = 0.82 water_mg = 0.83\n");
    ai.update(10.0);
    EXPECT_FLOAT_EQ(ai.weaponScore, row.second) << row.first;
    EXPECT_EQ(ai.weaponMessage, 101) << row.first;
  }
}

TEST_F(ai_weapon_test, TheGunScoresItsCosineFromTheConesEdgeOnAndOnlyWithAReadyGun)
{
  // Row 2 of the orientation is the owner's forward axis. The expected score is worked out in
  // float from the same vectors, because the rows compare it for equality.
  const float c =
      dot(owner->getOrientation().getRow(2), normalizedVec3(target->getPosition() - owner->getPosition()));
  struct row_s {
    float cone;
    double time;
    float score;
  };
  const row_s rows[] = {
      {c, 10.0, c},                          // on the edge of the cone
      {std::nextafter(c, 2.0f), 10.0, 0.0f},  // just outside
      {0.5f, 0.05, 0.0f},                    // the gun has not reloaded yet
  };
  for (const row_s& row : rows) {
    // The cone is read from the unit's own script, so each row needs its own unit. The value goes
    // through number() so that the limit is the same float as the cosine it is set against.
    armed_object_c& shooter = make(vec3_c(0, 0, 0), 1, 8, "unit", "energy = 100 max_fire_range = " + number(row.cone) + "\n");
    weapon_system_c& guns = armed(shooter);
    ai_c& ai = brain(shooter, "air_mg = 1\n", &guns);
    ai.setOrderTarget(target);
    aiLevel.gameTime = row.time;
    ai.update(row.time);
    EXPECT_EQ(ai.weaponScore, row.score) << row.cone << " " << row.time;
  }
}

// A choice stands for the whole delay: 0.24 s after it the last message is repeated, at 0.25 s a
// new choice is made.
TEST_F(ai_weapon_test, ANewChoiceComesWhenTheWholeDelayHasPassed)
{
  // 0.25 and 10.25 have exact binary forms, so the elapsed time at the second row is exactly the
  // delay, and equality counts as passed.
  const std::pair<double, double> rows[] = {{10.24, 10.0}, {10.25, 10.25}};
  for (const auto& row : rows) {
    ai_c& ai = armedBrain("air_mg = 1 shotTestDelay = 0.25\n");
    ai.update(10.0);
    ai.update(row.first);
    EXPECT_EQ(ai.lastWeaponChoice, row.second) << row.first;
  }
}

// A tested point shot fires only when the machine gun is ready: right after a shot it reloads
// (period 0.1) and the next passed test fires nothing.
TEST_F(ai_weapon_test, APointShotFiresOnlyWithTheGunReady)
{
  ai_c& ai = brain(*owner, "", weapons);
  ai.setOrderTarget(target);
  world.step(aiLevel.gameTime);
  ai.requestShotAtPoint(target->getPosition());
  step();
  ai.fireTestedShots();
  ASSERT_TRUE(ai.firedAtPoint);
  // The flag is cleared by hand so that the check at the end can only see a second shot.
  ai.firedAtPoint = false;
  ai.requestShotAtPoint(target->getPosition());
  step();
  // Were the gun ready again after this one step, the missing shot below would prove nothing about
  // reloading.
  ASSERT_FALSE(weapons->isMachineGunReady());
  ai.fireTestedShots();
  EXPECT_FALSE(ai.firedAtPoint);
  EXPECT_FALSE(aiLevel.isSensorActive(ai.pointSensor));  // the test was used up all the same
}

// The categories a bomb or a torpedo is rated against: bombs 0x2146 (0x2, 0x4, 0x40, 0x100,
// 0x2000), torpedoes 0x2140; against any other target the weapon scores -1. A bomber 200 above the
// ground with its bomb ready rates a target at its bomb's impact point 1.
TEST_F(ai_brain_test, BombsAndTorpedoesAreRatedOnlyAgainstTheirCategories)
{
  // The library is extended by a bomb, which takes the second place in the weapon list; weapons =
  // {2} below then loads it onto the bomber.
  readLibrary(std::string(AI_LIBRARY) +
              "bomb = {type = 2, kind = 5, missile = 'p_bomb.lua', load_time = 1, ammo_medium = 3}\n"
              "weapons = {'aa', 'bomb'}\n");
  armed_object_c& bomber = make(vec3_c(0, 200, 0), 1);
  // The forward speed carries the bomb along x, so its impact point lies well ahead of the bomber
  // and not under it.
  bomber.setLinearVelocity(vec3_c(100, 0, 0));
  weapon_system_c& weapons = armed(bomber, "machine_gun = 1 weapons = {2}\n");
  aiLevel.gameTime += 5.0;
  ASSERT_TRUE(weapons.isWeaponReady(5));
  armed_object_c& marker = make(vec3_c(0, 0, 0), -1, 0x2);
  launch_info_c info;
  weapons.getLaunchInfo(info, &bomber);
  info.target = &marker;
  vec3_c impact(0, 0, 0);
  // Besides rating the shot, this call writes the predicted impact point. The rows place their
  // targets there so that the bomb scores 1.
  weapons.rateShotKind5(info, &impact);
  ASSERT_GT(impact.x, 100.0f);

  // Weights 1: the bomb's 1 beats the guns' 0 (the target is far off the nose) where it is rated.
  // Torpedo weights -1 and the others 0: an unrated torpedo's -1 becomes 1, a rated one (0, none
  // loaded) stays 0.
  const weapon_weights_t ones{1, 1, 1, 1}, torpedoOnly{0, 0, 0, -1};
  // Against 0x2 an unrated torpedo gives -1 times -1, which is 1, and wins with 105. Against 0x40
  // it is rated 0 and ties with the gun, which keeps 101. With all weights at 1, a bomb that is
  // not rated scores -1 against 0x8 and loses to the gun's 0.
  struct row_s {
    uint32_t category;
    int bombMessage, torpedoMessage;
  } rows[] = {{0x2, 104, 105},   {0x4, 104, 105},    {0x40, 104, 101},   {0x100, 104, 101},
              {0x2000, 104, 101}, {0x8, 101, 105},   {0x10, 101, 105},   {0x1000, 101, 105}};
  for (const row_s& r : rows) {
    armed_object_c& aim = make(impact, -1, r.category);
    // The same weights are passed for all three media, so the category can affect the result only
    // through what each weapon is rated against.
    const weapon_choice_s bomb = chooseBestWeapon(bomber, &weapons, aim, ones, ones, ones);
    EXPECT_EQ(bomb.message, r.bombMessage) << r.category;
    EXPECT_EQ(bomb.score, r.bombMessage == 104 ? 1.0f : 0.0f) << r.category;
    const weapon_choice_s torpedo = chooseBestWeapon(bomber, &weapons, aim, torpedoOnly, torpedoOnly, torpedoOnly);
    EXPECT_EQ(torpedo.message, r.torpedoMessage) << r.category;
  }
}

// Every way of finishing an order leaves the tracker result cleared: popped without a report, kept
// for an attack still expected, reported, or kept for a later silent pop.
TEST_F(ai_brain_test, EveryFinishClearsTheTrackerResult)
{
  // The pushed order sits on the default one. A count of 1 afterwards means it was popped, and 2
  // means it was kept, either for another attack or because an unnamed unit cannot report.
  struct row_s {
    const char* what;
    const char* name;
    int kind, scriptOrder, attackCount;
    size_t orders;  // afterwards
  } rows[] = {
      {"a silent pop", "unit", AI_PATROL, ai_c::SCRIPT_NONE, 0, 1},
      {"an attack still expected", "hangar", AI_ATTACK, ai_c::SCRIPT_ATTACK, 2, 2},
      {"a reported goto", "hangar", AI_GOTO, ai_c::SCRIPT_GOTO, 0, 1},
      {"an unnamed unit's goto", "", AI_GOTO, ai_c::SCRIPT_GOTO, 0, 2},
  };
  for (const row_s& r : rows) {
    armed_object_c& owner = make(vec3_c(0, 0, 0), 1, 8, r.name);
    ai_c& ai = brain(owner);
    ai.pushOrderOfKind(r.kind);
    ai.scriptOrder = r.scriptOrder;
    ai.attackCount = r.attackCount;
    ai.trackerResult = TE_ARRIVED;
    ai.finishCurrentOrder();
    EXPECT_EQ(ai.trackerResult, 0) << r.what;
    EXPECT_EQ(ai.getOrderCount(), r.orders) << r.what;
  }
}

// A reset puts the counts, the scan time, the weapon message and the shot state back.
TEST_F(ai_brain_test, AResetClearsTheCountsTheScanTimeAndTheWeaponMessage)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  ai_c& ai = brain(owner, "radar_scan_period = 2\n");
  ai.scriptOrder = ai_c::SCRIPT_ATTACK;
  ai.trackerResult = TE_ARRIVED;
  ai.attackCount = 2;
  ai.lastRadarScan = 7.5;
  ai.weaponMessage = 102;
  ai.firedAtPoint = true;
  ai.rayStartOffset = 3.0f;
  // The three fields hold object numbers, which their getters turn into objects; that is why the
  // checks below expect null pointers.
  ai.radarEnemy = ai.guardEnemy = ai.shotTarget = enemy.getUID();
  ai.shotSlot = 2;
  ai.reset();
  // A reset leaves the stack empty and does not push the default order.
  EXPECT_EQ(ai.getOrderCount(), 0u);
  EXPECT_EQ(ai.scriptOrder, 0);
  EXPECT_EQ(ai.trackerResult, 0);
  EXPECT_EQ(ai.attackCount, 0);
  // The scan time becomes 0 and is not drawn again as it was in the constructor.
  EXPECT_EQ(ai.lastRadarScan, 0.0);
  EXPECT_EQ(ai.weaponMessage, 0);
  EXPECT_FALSE(ai.firedAtPoint);
  EXPECT_EQ(ai.rayStartOffset, -1.0f);
  EXPECT_EQ(ai.getRadarEnemy(), nullptr);
  EXPECT_EQ(ai.getGuardEnemy(), nullptr);
  EXPECT_EQ(ai.getShotTarget(), nullptr);
  EXPECT_EQ(ai.shotSlot, 0u);
}

// --- Shot tests.

TEST_F(ai_brain_test, TheShotTestFiresAtEnemiesAndThroughSceneryButNotThroughItsOwnFamily)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 25), -1);
  armed_object_c& friendly = make(vec3_c(0, 0, 25), 1);
  aiUnits.push_back(std::make_unique<parent_object_c>(aiObjects.getNextUid(), OBJ_BOAT, "ship", nullptr, nullptr, 0,
                                                      &aiObjects));
  // The unit is built here directly, so the next number has to be moved on by hand or the
  // following unit would get the same one.
  aiObjects.setNextUid(aiObjects.getNextUid() + 1);
  auto& ship = static_cast<parent_object_c&>(*aiUnits.back());
  // Having the owner as its child is what makes the ship a parent to the shot test.
  ship.child = &owner;
  ship.setIFF(1);
  weapon_system_c& weapons = armed(owner);
  ai_c& ai = brain(owner, "", &weapons);
  // A collider named with # and a number stands for the object with that number. Other names, and
  // numbers that no object has, count as scenery.
  const auto part = [](const game_object_c& _o) { return "#" + std::to_string(_o.getUID()); };
  struct row_s {
    std::string collider;  // empty: nothing in the way
    bool fire;
    bool stillActive;
  };
  // An enemy, nothing at all or scenery lets the shot go and ends the test. Another friend ends it
  // without a shot. The owner itself or its parent gives no shot yet and leaves the sensor
  // running.
  const row_s rows[] = {
      {part(enemy), true, false},   {part(friendly), false, false}, {part(ship), false, true},
      {part(owner), false, true},   {"", true, false},              {"rock", true, false},
      {"#0", true, false},          {"#99999", true, false},
  };
  for (const row_s& row : rows) {
    if (!row.collider.empty()) box(row.collider.c_str(), vec3_c(-2, -2, 20), vec3_c(2, 2, 30));
    // The family rows leave the sensor active, and a request is ignored while it is. Switching it
    // off lets the next row start its own test.
    aiLevel.deactivateSensor(ai.pointSensor);
    ai.requestShotAtPoint(vec3_c(0, 0, 50));
    ASSERT_NE(ai.pointSensor, 0);
    EXPECT_EQ(ai.shotPoint, vec3_c(0, 0, 50));
    step();
    EXPECT_EQ(ai.getShotResult(ai.pointSensor), row.fire) << row.collider;
    EXPECT_EQ(aiLevel.isSensorActive(ai.pointSensor), row.stillActive) << row.collider;
    if (!row.collider.empty()) colliders.pop_back();
  }
  // The bullet type's mask for the rays of a unit with a machine gun, 4115 without one.
  EXPECT_EQ(aiLevel.sensors.find(ai.pointSensor)->getCollideBits(), 16u);
  ai_c& unarmed = brain(enemy);
  unarmed.requestShotAtPoint(vec3_c(0, 0, 0));
  EXPECT_EQ(aiLevel.sensors.find(unarmed.pointSensor)->getCollideBits(), 4115u);
}

TEST_F(ai_brain_test, AShotTestThatMeetsTheOwnersOwnChildEndsAsAFriendlyHit)
{
  // Only a parent of the owner keeps the test running; the owner's own child is another friend.
  aiUnits.push_back(std::make_unique<parent_object_c>(aiObjects.getNextUid(), OBJ_BOAT, "ship", nullptr, nullptr, 0,
                                                      &aiObjects));
  aiObjects.setNextUid(aiObjects.getNextUid() + 1);
  auto& ship = static_cast<parent_object_c&>(*aiUnits.back());
  ship.setIFF(1);
  armed_object_c& turret = make(vec3_c(0, 0, 25), 1);
  ship.child = &turret;
  box(("#" + std::to_string(turret.getUID())).c_str(), vec3_c(-2, -2, 20), vec3_c(2, 2, 30));
  // The roles are the reverse of the test above: the brain belongs to the parent and the part that
  // is hit belongs to the child, so the sensor ends here where it kept running there.
  ai_c& ai = brain(ship);
  ai.requestShotAtPoint(vec3_c(0, 0, 50));
  step();
  EXPECT_FALSE(ai.getShotResult(ai.pointSensor));
  EXPECT_FALSE(aiLevel.isSensorActive(ai.pointSensor));
}

// A point shot and an object shot each have a sensor of their own. A new request is dropped while
// the earlier one of its kind is pending, so the first target or point stands.
TEST_F(ai_brain_test, RequestsWaitForThePendingTestAndTheRayStartsClearOfTheFamily)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& carrier = make(vec3_c(0, 0, 0), 1);
  owner.setExtent(2.0f);
  carrier.setExtent(10.0f);
  owner.setParent(&carrier);
  armed_object_c& a = make(vec3_c(0, 0, 100), -1);
  armed_object_c& b = make(vec3_c(100, 0, 0), -1);
  ai_c& ai = brain(owner);
  ai.requestShotAtObject(1, &a);
  // The offset has to clear the carrier's extent of 10 as well as the owner's 2, or the ray would
  // start inside the family it must get past.
  EXPECT_EQ(ai.rayStartOffset, 15.0f);
  vec3_c origin, direction;
  aiLevel.sensors.find(ai.objectSensor)->getRay(origin, direction);
  EXPECT_EQ(origin, vec3_c(0, 0, 15));
  // The ray starts 15 along the line and its direction vector covers the rest of the way, 100 - 15
  // = 85. It is not a unit vector.
  EXPECT_EQ(direction, vec3_c(0, 0, 85));
  ai.requestShotAtObject(2, &b);  // the first test is pending
  EXPECT_EQ(ai.getShotTarget(), &a);
  EXPECT_EQ(ai.shotSlot, 1u);
  ai.requestShotAtPoint(vec3_c(0, 0, 40));
  ai.requestShotAtPoint(vec3_c(0, 0, 60));  // still active: ignored
  EXPECT_EQ(ai.shotPoint, vec3_c(0, 0, 40));
  EXPECT_NE(ai.pointSensor, ai.objectSensor);
  EXPECT_EQ(aiLevel.sensors.size(), 2u);
  ai.reset();
  // The reset removes both sensors from the level, not just the brain's numbers for them.
  EXPECT_EQ(aiLevel.sensors.size(), 0u);
  EXPECT_EQ(ai.pointSensor, 0);
  EXPECT_EQ(ai.getShotTarget(), nullptr);
  EXPECT_EQ(ai.rayStartOffset, -1.0f);
  EXPECT_EQ(ai.getOrderCount(), 0u);
}

TEST_F(ai_weapon_test, TestedShotsFireInsideTheConeAndAnEndedObjectTestTakesTheNextRequest)
{
  armed_object_c& behind = make(vec3_c(0, 0, -100), -1);
  armed_object_c& friendly = make(vec3_c(0, 0, 50), 1);
  armed_object_c& other = make(vec3_c(10, 0, 100), -1);
  const auto part = [](const game_object_c& _o) { return "#" + std::to_string(_o.getUID()); };
  box(part(*target).c_str(), vec3_c(-2, -2, 98), vec3_c(2, 2, 102));
  ai_c& ai = brain(*owner, "", weapons);
  unsigned ammo = 0, before = 0;
  // The ammunition of weapon 1 is counted beforehand, as a drop of one is the sign that an object
  // shot was fired.
  weapons->getWeaponState(1, &before);

  // A point shot waits while the order's target is outside the cone, and fires once it is not.
  ai.requestShotAtPoint(target->getPosition());
  step();
  // The point being tested is still straight ahead; it is the order's target behind the unit that
  // holds the shot back. The passed test is kept and not used up, so turning the order to a target
  // in the cone fires it without a new request.
  ai.setOrderTarget(&behind);
  ai.fireTestedShots();
  EXPECT_FALSE(ai.firedAtPoint);
  EXPECT_TRUE(aiLevel.isSensorActive(ai.pointSensor));
  ai.setOrderTarget(target);
  ai.fireTestedShots();
  EXPECT_TRUE(ai.firedAtPoint);
  EXPECT_FALSE(aiLevel.isSensorActive(ai.pointSensor));

  // An object shot with a clear line fires its weapon kind at the target.
  ai.requestShotAtObject(1, target);
  step();
  ai.fireTestedShots();
  weapons->getWeaponState(1, &ammo);
  EXPECT_EQ(ammo, before - 1);
  // Clearing the shot target is what frees the brain for the next object request, both after a
  // shot and after a blocked test.
  EXPECT_EQ(ai.getShotTarget(), nullptr);

  // A friend in the way blocks the shot; the ended test lets the next request through.
  box(part(friendly).c_str(), vec3_c(-2, -2, 48), vec3_c(2, 2, 52));
  aiLevel.gameTime += 2.0;  // the launcher has reloaded
  ai.requestShotAtObject(1, target);
  step();
  ai.fireTestedShots();
  weapons->getWeaponState(1, &ammo);
  // The friend's box at 48 to 52 comes before the target's at 98 on the ray, so the test ends on
  // the friend and no ammunition is spent.
  EXPECT_EQ(ammo, before - 1);
  EXPECT_EQ(ai.getShotTarget(), nullptr);
  ai.requestShotAtObject(1, &other);
  EXPECT_EQ(ai.getShotTarget(), &other);
  // While that shot is pending no other is taken, even with its sensor switched off.
  aiLevel.deactivateSensor(ai.objectSensor);
  ai.requestShotAtObject(1, target);
  EXPECT_EQ(ai.getShotTarget(), &other);
}

// --- Bursts.

TEST_F(ai_brain_test, BurstsRunForThePeriodAndPauseBetween)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  ai_c& ai = brain(owner, "gun_round_period = 1 gun_round_pause_min = 2 gun_round_pause_max = 3\n");
  // The constructor drew these at random; fixed values let the rows follow from each other by
  // calculation.
  ai.roundTime = 0.0;
  ai.roundPause = 2.0f;
  ai.roundRunning = false;
  enum op_e { START, END, RESET };
  struct row_s {
    double time;
    op_e op;
    bool result;       // of START
    bool running;      // afterwards
    double roundTime;  // afterwards
    float pauseMin, pauseMax;
  };
  // The rows run in order and each builds on the state left by the last. The burst from 2.5 is 0.9
  // old at 3.4 and goes on, and 1.1 old at 3.6, past its period of 1, so it ends. At 20.0 the wait
  // is 16.4, more than 1.5 times a pause of at most 4, so a new pause is drawn from 0 to 3.
  const row_s rows[] = {
      {1.0, START, false, false, 0.0, 2, 2},     // the pause runs
      {2.5, START, true, true, 2.5, 2, 2},       // over: a burst starts
      {3.0, START, true, true, 2.5, 2, 2},       // running
      {3.4, END, false, true, 2.5, 2, 2},        // the burst is not over yet
      {3.6, END, false, false, 3.6, 2, 3},       // over: a new pause
      {3.7, START, false, false, 3.6, 2, 3},
      {4.0, RESET, false, false, 3.6, 3, 4},     // pause + period
      {4.0, END, false, false, 3.6, 3, 4},       // not running: nothing
      {20.0, START, false, false, 20.0, 0, 3},   // waited past 1.5 pauses: a fresh draw, no burst
  };
  for (const row_s& row : rows) {
    aiLevel.gameTime = row.time;
    bool result = false;
    switch (row.op) {
      // This call starts a burst itself when one is due, so it changes roundTime and roundRunning
      // as well as giving an answer.
      case START: result = ai.canFireBurst(); break;
      case END: ai.endFinishedGunRound(); break;
      case RESET: ai.resetGunRound(); break;
    }
    EXPECT_EQ(result, row.result) << row.time;
    EXPECT_EQ(ai.roundRunning, row.running) << row.time;
    EXPECT_DOUBLE_EQ(ai.roundTime, row.roundTime) << row.time;
    EXPECT_GE(ai.roundPause, row.pauseMin) << row.time;
    EXPECT_LE(ai.roundPause, row.pauseMax) << row.time;
  }
  // Right after the fresh pause a burst starts unless that pause is too short to wait for.
  const float pause = ai.roundPause;
  // The wait is the pause plus 0.01. It goes past 1.5 pauses only if half the pause is below 0.01,
  // so a drawn pause under 0.02 gives another draw and any longer one starts the burst.
  aiLevel.gameTime = 20.0 + pause + 0.01;
  EXPECT_EQ(ai.startGunRound(), !(aiLevel.gameTime - 1.5 * pause > 20.0));
}

TEST_F(ai_brain_test, ABurstStartsWithinOneAndAHalfPausesAfterThatAFreshPauseFromZeroIsDrawn)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  // With a pause of 2 the burst may start after 2 and up to 3. At 2.0 the pause has not been
  // exceeded, 2.1 and 2.9 start a burst, and 3.1 and 10.0 are too late and draw a new pause.
  const std::pair<double, bool> rows[] = {{2.0, false}, {2.1, true}, {2.9, true}, {3.1, false}, {10.0, false}};
  bool belowMin = false;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    globalRandom().seed(seed);
    for (const auto& row : rows) {
      ai_c& ai = brain(owner, "gun_round_pause_min = 2 gun_round_pause_max = 3\n");
      ai.roundTime = 0.0;
      ai.roundPause = 2.0f;
      aiLevel.gameTime = row.first;
      EXPECT_EQ(ai.startGunRound(), row.second) << row.first;
      // The time is taken over both when a burst starts and when a late call draws a new pause;
      // only a call during the pause leaves it at 0.
      EXPECT_EQ(ai.roundTime, row.first > 2.0 ? row.first : 0.0);
      if (row.first > 3.0) {
        EXPECT_GE(ai.roundPause, 0.0f);
        EXPECT_LE(ai.roundPause, 3.0f);
        belowMin = belowMin || ai.roundPause < 2.0f;
      }
    }
  }
  // The redraw begins at 0 and not at the configured minimum of 2. One short pause among the seeds
  // is enough to show it, as no single draw has to be short.
  EXPECT_TRUE(belowMin);
}

// --- Saving.

TEST_F(ai_brain_test, ARecordRoundTripsToTheSameTextAndACutRecordIsDamaged)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1, 8, "hangar");
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  armed_object_c& ward = make(vec3_c(50, 0, 0), 1);
  aiObjects.setObjTable();
  weapon_system_c& weapons = armed(owner);
  ai_c& ai = brain(owner, "radar_scan_period = 2 air_mg = 0.5 ground_torpedo = 3\n", &weapons);
  ai.radarScan(5.0);
  ai.scriptOrder = ai_c::SCRIPT_ATTACK;
  ai.attackCount = 2;
  ai_state_c& guard = ai.pushTargetOrder(AI_GUARD, &enemy, 0x2004, 0);
  guard.setGuarded(&ward);
  ai_state_c& go = ai.pushGotoOrder(AI_GOTO, vec3_c(10, 20, 30), 5, 6, 0x1, 0xffffffffu);
  // A running terrain probe is attached so that the record also covers an order that owns one,
  // sensor number included.
  go.probe = std::make_unique<terrain_probe_c>(&aiLevel);
  go.probe->start(go.point, 5, 6, 40);
  ai.requestShotAtObject(1, &enemy);
  ASSERT_EQ(ai.getOrderCount(), 3u);
  ASSERT_EQ(ai.radarObjects.size(), 3u);

  std::ostringstream out;
  ai.save(out);
  ai.saveLinks(out);
  const std::string text = out.str();
  std::istringstream in(text);
  ai_c loaded(&owner, &weapons, in);
  // The constructor reads only the values. The orders come with loadLinks, so the stack is empty
  // between the two.
  EXPECT_EQ(loaded.getOrderCount(), 0u);
  loaded.loadLinks(in);
  ASSERT_EQ(loaded.getOrderCount(), 3u);
  EXPECT_EQ(loaded.getCurrentOrder()->probe->sensor, go.probe->sensor);
  // A loaded order is one already under way and must not be treated as newly given.
  EXPECT_FALSE(loaded.getCurrentOrder()->fresh);
  EXPECT_EQ(loaded.getShotTarget(), &enemy);
  EXPECT_EQ(loaded.getRadarEnemy(), &enemy);
  std::ostringstream again;
  loaded.save(again);
  loaded.saveLinks(again);
  // Equal text shows that every written value is read back into its place; a value skipped or read
  // out of order would alter the second record.
  EXPECT_EQ(again.str(), text);

  // Cut after any value.
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != ' ') continue;
    std::istringstream cut(text.substr(0, at));
    try {
      // A cut can fall among the values, where the constructor throws, or among the links, where
      // loadLinks does, so both are inside the try.
      ai_c broken(&owner, &weapons, cut);
      broken.loadLinks(cut);
      ADD_FAILURE() << "no error when cut at " << at;
    } catch (const std::runtime_error& _e) {
      EXPECT_STREQ(_e.what(), "Damaged object record") << at;
    }
  }
}

TEST_F(ai_brain_test, HugeCountsAreDamagedRecords)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  ai_c& ai = brain(owner);
  // The third number is the count of orders, here 4097 and -1. With no orders, the fifth is the
  // count of radar objects, here 5000.
  for (const char* links : {"0 0 4097 ", "0 0 0 0 5000 ", "0 0 -1 "}) {
    std::istringstream in(links);
    EXPECT_THROW(ai.loadLinks(in), std::runtime_error) << links;
  }
}

TEST_F(ai_brain_test, LoadingThroughTheBrainInterfaceEmptiesTheStackUntilTheLinks)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  ai_c& ai = brain(owner, "gun_round_period = 2.5\n");
  ai.pushOrderOfKind(AI_GUARD);
  std::ostringstream out;
  ai.save(out);
  ai.saveLinks(out);
  ai_c& other = brain(owner);
  ai_brain_c& asBrain = other;
  std::istringstream in(out.str());
  asBrain.load(in);
  // The brain had its default order before the load. Emptying the stack keeps that order from
  // ending up beneath the loaded ones.
  EXPECT_EQ(other.getOrderCount(), 0u);
  EXPECT_EQ(other.gun_round_period, 2.5f);
  asBrain.loadLinks(in);
  // The two orders are the saved brain's default one and the guard order pushed on top of it.
  ASSERT_EQ(other.getOrderCount(), 2u);
  EXPECT_EQ(other.getCurrentOrder()->kind, AI_GUARD);
}

// The exact text is checked because a round trip alone would still pass if saving and loading
// changed their order together.
TEST_F(ai_brain_test, TheRecordWritesItsValuesAndLinksInTheirFixedOrder)
{
  armed_object_c& owner = make(vec3_c(0, 0, 0), 1);
  armed_object_c& enemy = make(vec3_c(0, 0, 100), -1);
  armed_object_c& ward = make(vec3_c(50, 0, 0), 1);
  ai_c& ai = brain(owner);
  ai.clearOrders();
  ai.scriptOrder = 4;
  ai.trackerResult = 3;
  ai.attackCount = 2;
  ai.radar_range = 500;
  ai.radar_scan_period = 7;
  ai.target_category_mask = 24;
  ai.lastRadarScan = -1.5;
  ai.firedAtPoint = true;
  ai.roundTime = 2.25;
  ai.roundRunning = true;
  ai.gun_round_period = 1.25f;
  ai.gun_round_pause_min = 2;
  ai.gun_round_pause_max = 3;
  ai.roundPause = 2.5f;
  ai.shotPoint = vec3_c(1, 2, 3);
  ai.shotSlot = 1;
  ai.shotTestDelay = 0.25;
  // Each of the 21 fields gets its own number, so two fields written in swapped places would show
  // in the text.
  float v = 1;
  for (float* f : {&ai.AreaRadius, &ai.StopSpeed, &ai.SlowSpeed, &ai.FastSpeed, &ai.TooCloseDistance,
                   &ai.CloseDistance, &ai.FarDistance, &ai.VeryFarDistance, &ai.LowHeight, &ai.air_mg,
                   &ai.air_missile, &ai.air_ww2bomb, &ai.air_torpedo, &ai.water_mg, &ai.water_missile,
                   &ai.water_ww2bomb, &ai.water_torpedo, &ai.ground_mg, &ai.ground_missile, &ai.ground_ww2bomb,
                   &ai.ground_torpedo})
    *f = v++;
  ai.lastWeaponChoice = 22.5;
  ai.weaponScore = 0.75f;
  ai.weaponMessage = 102;
  ai.rayStartOffset = 15;
  ai.radarEnemy = enemy.getUID();
  ai.shotTarget = enemy.getUID();
  ai.radarObjects = {ward.getUID(), enemy.getUID()};
  ai_state_c& order = ai.pushPointOrder(AI_GUARD, vec3_c(4, 5, 6), vec3_c(0, 0, 1), 30, 40, 0x2004, 0xffffffffu);
  order.pointSector = 2;
  order.weaponMessage = 101;
  order.weaponScore = 0.5f;
  order.setGuarded(&ward);
  order.setTarget(&enemy);
  std::ostringstream out;
  ai.save(out);
  EXPECT_EQ(out.str(),
            "4 3 2 500 7 24 -1.5 1 2.25 1 1.25 2 3 2.5 0 0 1 2 3 1 0.25 "
            "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22.5 0.75 102 15 ");
  std::ostringstream links;
  ai.saveLinks(links);
  // The text begins with the radar enemy, a 0 and the count of one order. After that order come
  // the shot target, the count 2 and the two radar objects. The flags 0x2004 appear as 8196, and
  // the order's nine thresholds repeat the brain's first nine values, 1 to 9.
  const std::string e = std::to_string(enemy.getUID()), w = std::to_string(ward.getUID());
  // The order: kind, point, direction, speed, value, sector, flags, the thresholds (area, stop,
  // slow, fast, too close, close, far, very far, low), weapon message and score, no probe; then
  // its guarded object and target.
  EXPECT_EQ(links.str(), e + " 0 1 6 4 5 6 0 0 1 30 40 2 8196 1 2 3 4 5 6 7 8 9 101 0.5 0 " + w + " " + e + " " + e +
                             " 2 " + w + " " + e + " ");

  // A push copies every field of the record.
  std::ostringstream top, copy;
  order.saveValues(top);
  order.saveLinks(top);
  // With an order on the stack, the default push repeats the top one. Only an empty stack gets a
  // fresh patrol.
  ai_state_c& pushed = ai.pushDefaultOrder();
  pushed.saveValues(copy);
  pushed.saveLinks(copy);
  EXPECT_EQ(copy.str(), top.str());
}

}  // namespace
