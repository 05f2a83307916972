/*
 * Checks missiles from launch to explosion: script keys, orders, step timing, blast damage, script
 * callbacks, network messages and saved records. The first fixture spawns a missile at game time
 * 10 from a rocket script with extra lines appended, then moves the clock by hand, so an age of 5
 * seconds is time 15. Explosions come from a lethal hit or an expired life, and their effects are
 * read from victims that log hits and from calls recorded in Lua. A second fixture fires through a
 * weapon system and steps the level. The closing tests check how a constructor picks record or
 * script and resets after a failure.
 */
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/script/script.h"
#include "game/ai/missile.h"
#include "game/ai/object_construction.h"
#include "game/objects/core/object_types.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/object_collisions.h"
#include "game/objects/units/building.h"
#include "scene/aggregate.h"
#include "scene/light.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "scene/geom_object.h"
#include "tests/game/ai/ordnance_fixture.h"

namespace {

// A rocket: power 100, range 50, fragile, top speed 300.
constexpr const char* ROCKET =
    "type = 'missile_c' category = 64 model = 'round.vo' model_coll = 'box' material = 1 energy = 0.5\n"
    "model_coll_expand_z = 300\n"
    "dynamics = {shape = 'box', mass = 1, size = {0.4, 0.4, 2}}\n"
    "time_to_live = 5 power = 100 range = 50 min_speed = 50 max_speed_init = 300\n"
    "air_acc = 300 air_dec = 100 air_yaw = 3 air_pitch = 3 air_roll = 3\n"
    "follow_camera_params = {rot_speed = 2, shift = {1, 2, 3}}\n";

// Fixture for missiles spawned directly, without a launcher. It gives the base fixture the
// callback name onMissileHit_rocket, so the hits of a missile named "rocket" can be read back
// through hitCalls(); an unnamed missile leaves that list empty.
class MissileTest : public ordnance_fixture_c {
protected:
  MissileTest() : ordnance_fixture_c({"onMissileHit_rocket"})
  {
    // Tolerant: the fixtures that make the game's own registration may have registered it.
    registerTestType<missile_c>("missile_c", OBJ_MISSILE);
    // The same text is stored under two paths: missile() spawns from units/rocket.lua, while the
    // weapon library further down names its missile as rocket.lua.
    fs.files["units/rocket.lua"] = ROCKET;
    fs.files["rocket.lua"] = ROCKET;
  }

  // The extra keys are appended after the rocket's own text, so in Lua the later assignment wins:
  // "energy = 2" replaces the 0.5, and "power = nil" removes the key so that its default is read.
  // The returned reference does not give the caller ownership.
  missile_c& missile(const std::string& _keys = "", const char* _name = "rocket",
                     const vec3_c& _at = vec3_c(0, 100, 0), int _iff = 1)
  {
    game_object_c* made = objects_.spawnObject(_name, "units/rocket.lua", (std::string(ROCKET) + _keys).c_str(), &_at,
                                               nullptr, nullptr, _iff);
    auto* m = dynamic_cast<missile_c*>(made);
    EXPECT_NE(m, nullptr);
    return *m;
  }
  // The level clock and the time argument are set to the same value, because the missile is given
  // one and can ask the level for the other; a test that moved just one of them would mix two
  // times.
  void updateAt(missile_c& _m, double _time)
  {
    level_.gameTime = _time;
    _m.update(_time, 1);
  }
};

TEST_F(MissileTest, ScriptKeysAndDefaults)
{
  missile_c& m = missile();
  EXPECT_FLOAT_EQ(m.getTimeToLive(), 5.0f);
  EXPECT_FLOAT_EQ(m.getRamDamage(), 100.0f);
  EXPECT_FLOAT_EQ(m.getBlastRadius(), 50.0f);
  EXPECT_FLOAT_EQ(m.getCameraRotationSpeed(), 2.0f);
  EXPECT_EQ(m.getCameraShift(), vec3_c(1, 2, 3));
  // The rocket text has no agility_amp, so 20 is the default; the second missile sets 7 to show
  // that the key is read. The launch time of 10 is the fixture's clock at the moment of spawning.
  EXPECT_FLOAT_EQ(m.getAgility(), 20.0f);
  EXPECT_DOUBLE_EQ(m.getLaunchTime(), 10.0);
  EXPECT_TRUE(m.isFragile());
  ASSERT_NE(m.getTracker(), nullptr);
  EXPECT_EQ(m.getTracker()->getBody(), m.getBody().getBody());
  EXPECT_FLOAT_EQ(m.getTracker()->max_speed, 300.0f);
  EXPECT_FLOAT_EQ(m.getTracker()->agility, 20.0f);
  EXPECT_FALSE(m.getTracker()->fast_start);
  ASSERT_NE(m.getAI(), nullptr);
  EXPECT_EQ(m.getAI()->radar_scan_period, ai_c::RADAR_OFF);
  // No dynamic lights in this level.
  EXPECT_EQ(m.getLight(), nullptr);

  missile_c& plain = missile("time_to_live = nil power = nil follow_camera_params = nil fast_start = true "
                             "agility_amp = 7 energy = 2\n");
  EXPECT_FLOAT_EQ(plain.getTimeToLive(), 5.0f);
  EXPECT_FLOAT_EQ(plain.getRamDamage(), 0.0f);
  EXPECT_FLOAT_EQ(plain.getCameraRotationSpeed(), 1.0f);
  EXPECT_EQ(plain.getCameraShift(), vec3_c(0, 6, -15));
  EXPECT_FLOAT_EQ(plain.getTracker()->agility, 7.0f);
  EXPECT_TRUE(plain.getTracker()->fast_start);
  // Two reasons keep this missile from being fragile: its power is gone and its energy of 2 is not
  // below 1. The boundaries of both conditions are tested separately in
  // FragileOnlyWithPowerAndLessThanOneEnergy.
  EXPECT_FALSE(plain.isFragile());

  unit_camera_record_c camera;
  m.attachCamera(&camera);
  EXPECT_EQ(camera.shift, vec3_c(1, 2, 3));
  EXPECT_FLOAT_EQ(camera.speed, 2.0f);
}

// A light needs both conditions, dynamic lights switched on and a free one in the level. The rows
// fail each condition in turn before meeting both.
TEST_F(MissileTest, LightOnlyWithDynamicLightsAndRoomForOne)
{
  struct case_s {
    bool lights, free, made;
  };
  for (const case_s& c : {case_s{false, true, false}, case_s{true, false, false}, case_s{true, true, true}}) {
    level_.dynamicLights = c.lights;
    level_.lightFree = c.free;
    // Counted anew for each row, since the missiles of earlier rows are still in the scene; the
    // check is on the difference this one missile makes.
    const int before = scene.countLights();
    missile_c& m = missile();
    EXPECT_EQ(m.getLight() != nullptr, c.made) << c.lights << c.free;
    EXPECT_EQ(scene.countLights(), before + (c.made ? 1 : 0));
    if (c.made) {
      EXPECT_EQ(m.getLight()->getParent(), m.getEntity());
      EXPECT_EQ(m.getLight()->getType(), light_c::TYPE_POINT);
      EXPECT_FLOAT_EQ(m.getLight()->getFalloffNominalDistance(), 10.0f);
      EXPECT_FLOAT_EQ(m.getLight()->getIntensity(), 1.0f);
      bool falloff = false, squared = true;
      m.getLight()->getIntensityFalloff(falloff, squared);
      EXPECT_TRUE(falloff);
      EXPECT_FALSE(squared);
      // The explosion takes the light away.
      m.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
      EXPECT_EQ(m.getLight(), nullptr);
      EXPECT_EQ(scene.countLights(), before);
    }
  }
}

// The missile was launched at 10 with 5 seconds to live. At 15.0 its age is exactly 5 and it still
// flies, so the limit is passed only by a greater age; at 15.04 it explodes. The id is taken
// beforehand to compare with what the level was told to forget.
TEST_F(MissileTest, TimeToLiveEndsTheFlightWithAnExplosion)
{
  missile_c& m = missile();
  const uint32_t uid = m.getUID();
  updateAt(m, 15.0);
  EXPECT_FALSE(m.isKilled());
  updateAt(m, 15.04);
  EXPECT_TRUE(m.isKilled());
  EXPECT_EQ(m.getEnergy(), 0.0f);
  EXPECT_EQ(level_.forgotten, std::vector<uint32_t>{uid});
  EXPECT_EQ(m.getTracker(), nullptr);
}

// A factor above 1 is refused and leaves the life as it was, while exactly 1 is accepted and
// changes nothing. Accepted factors multiply the current value: 5 x 0.5 = 2.5, then 2.5 x 1 = 2.5.
TEST_F(MissileTest, ScaleTimeToLiveOnlyShortens)
{
  missile_c& m = missile();
  EXPECT_FALSE(m.scaleTimeToLive(1.5f));
  EXPECT_FLOAT_EQ(m.getTimeToLive(), 5.0f);
  EXPECT_TRUE(m.scaleTimeToLive(0.5f));
  EXPECT_FLOAT_EQ(m.getTimeToLive(), 2.5f);
  EXPECT_TRUE(m.scaleTimeToLive(1.0f));
  EXPECT_FLOAT_EQ(m.getTimeToLive(), 2.5f);
}

// Object targets stack when the clear argument is false, with the newest as the current order,
// whereas a point target replaces the whole stack: two orders become one. The point order takes
// its speed of 300 from max_speed_init and its value of 50 from range.
TEST_F(MissileTest, TargetOrdersForObjectAndPoint)
{
  missile_c& m = missile();
  hit_log_object_c& a = unitAt(vec3_c(0, 100, 400), -1);
  hit_log_object_c& b = unitAt(vec3_c(0, 100, 600), -1);
  m.setTargetObject(&a, true);
  ASSERT_EQ(m.getAI()->getOrderCount(), 1u);
  EXPECT_EQ(m.getAI()->getCurrentOrder()->kind, AI_ATTACK);
  EXPECT_EQ(m.getAI()->getCurrentOrder()->flags, 0x800u);
  EXPECT_EQ(m.getAI()->getCurrentOrder()->getTarget(), &a);
  // Without clearing the new target goes on top.
  m.setTargetObject(&b, false);
  EXPECT_EQ(m.getAI()->getOrderCount(), 2u);
  EXPECT_EQ(m.getAI()->getCurrentOrder()->getTarget(), &b);

  m.setTargetPoint(vec3_c(5, 6, 7));
  ASSERT_EQ(m.getAI()->getOrderCount(), 1u);
  const ai_state_c& point = *m.getAI()->getCurrentOrder();
  EXPECT_EQ(point.kind, AI_GOTO);
  EXPECT_EQ(point.point, vec3_c(5, 6, 7));
  EXPECT_EQ(point.direction, vec3_c(0, 0, 0));
  EXPECT_FLOAT_EQ(point.speed, 300.0f);
  EXPECT_FLOAT_EQ(point.value, 50.0f);
  EXPECT_EQ(point.flags, 1u);
  EXPECT_EQ(m.getAI()->scriptOrder, ai_c::SCRIPT_GOTO);

  // A dead missile takes no target.
  m.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
  // There is nothing to compare here: the explosion has already removed the tracker, and these
  // calls must simply return without using it.
  m.setTargetObject(&a, true);
  m.setTargetPoint(vec3_c(1, 1, 1));
}

// The updates are 0.15 seconds apart, more than the homing interval of 0.1, so each of them runs a
// homing step. That spacing matters, because giving up takes two steps: the first drops the attack
// order and keeps the old point, the second finds no order and lets the tracker go idle.
TEST_F(MissileTest, HomingLeadsTheTargetAndGivesItUpOnceBehind)
{
  missile_c& m = missile();
  hit_log_object_c& target = unitAt(vec3_c(0, 100, 300), -1);
  target.setLinearVelocity(vec3_c(30, 0, 0));
  m.setTargetObject(&target, true);
  updateAt(m, 10.2);
  // This reference is good only while the missile flies, as the explosion removes the tracker and
  // getTracker() then returns null.
  tracker_missile_c& t = *m.getTracker();
  ASSERT_EQ(t.state, TS_GOING);
  // Led by the time to cover 300 at 300: one second of the target's velocity.
  EXPECT_NEAR(t.target_point.x, 30.0f, 0.01f);
  EXPECT_NEAR(t.target_point.z, 300.0f, 0.01f);
  EXPECT_FLOAT_EQ(t.destination()->speed, 45.0f);
  EXPECT_FLOAT_EQ(t.arrival_radius, 0.0f);

  // The target passes behind: the order ends, the tracker flies on to its last point.
  target.setPosition(vec3_c(0, 100, -50));
  updateAt(m, 10.35);
  EXPECT_NE(m.getAI()->getCurrentOrder()->kind, AI_ATTACK);
  EXPECT_EQ(t.state, TS_GOING);
  EXPECT_NEAR(t.target_point.z, 300.0f, 0.01f);
  // The next homing step has no target order any more: the tracker goes idle and flies straight.
  updateAt(m, 10.5);
  EXPECT_EQ(t.state, TS_IDLE);
}

// The two checks cover separate parts: an idle tracker shows that no homing step set a
// destination, and the dead target still in the order shows that the brain was not updated.
TEST_F(MissileTest, LowAgilityNeitherThinksNorHomes)
{
  missile_c& m = missile("agility_amp = 0.1\n");
  hit_log_object_c& target = unitAt(vec3_c(0, 100, 300), -1);
  m.setTargetObject(&target, true);
  target.setEnergy(0, 0);  // a brain update would drop the dead target
  updateAt(m, 10.2);
  EXPECT_EQ(m.getTracker()->state, TS_IDLE);
  EXPECT_EQ(m.getAI()->getCurrentOrder()->getTarget(), &target);
}

TEST_F(MissileTest, PointOrderFliesToThePoint)
{
  missile_c& m = missile();
  m.setTargetPoint(vec3_c(100, 100, 500));
  updateAt(m, 10.1);
  tracker_missile_c& t = *m.getTracker();
  ASSERT_EQ(t.state, TS_GOING);
  EXPECT_EQ(t.target_point, vec3_c(100, 100, 500));
  // For a point the arrival radius is the blast range of 50, so coming that close is enough.
  // Homing on an object uses 0 instead, as the test of the leading point shows.
  EXPECT_FLOAT_EQ(t.arrival_radius, 50.0f);
}

// One victim near an explosion of power 100 and range 50. Half of the extent is taken off the
// distance before the damage falls off linearly: at 20 with extent 4 the surface is 20 - 2 = 18
// away, giving 100 x (1 - 18 / 50) = 64. At 1 with the same extent the result would be negative,
// so it counts as 0 and the damage is the full 100.
struct blast_case_s {
  const char* what;
  vec3_c at;
  int iff;
  float extent;
  bool callback;
  float damage;  // 0: none
  int shooterIff = 1;
};

// The callback reaches further than the damage: a victim at 120 is reported to the script but
// takes nothing, and one at 170 is not reported either. A friend of the shooter takes a quarter,
// 25 of 100. The missile is made on side 1 in each row, so the full damage in the last row comes
// from the shooter being neutral.
TEST_F(MissileTest, BlastDamagesByDistanceAndSideAndCallsTheLevel)
{
  // The shooter is on side 1 (unless a case says otherwise); the missile explodes at (0, 100, 0).
  const blast_case_s cases[] = {
      {"friend at the centre", {0, 100, 0}, 1, 0, true, 25.0f},
      {"enemy at the centre", {0, 100, 0}, -1, 0, true, 100.0f},
      {"enemy whose surface is 18 away", {0, 100, 20}, -1, 4, true, 64.0f},
      {"enemy inside its own extent", {0, 100, 1}, -1, 4, true, 100.0f},
      {"enemy beyond the range", {0, 100, 120}, -1, 0, true, 0.0f},
      {"enemy beyond the callbacks", {0, 100, 170}, -1, 0, false, 0.0f},
      {"a neutral shooter's friend at the centre", {0, 100, 0}, 1, 0, true, 100.0f, 0},
  };
  for (const blast_case_s& c : cases) {
    // The shooter stands 5000 away, far outside the blast and the callbacks, so it never shows up
    // among the recorded calls while still being named as the author of the hit.
    hit_log_object_c& shooter = unitAt(vec3_c(0, 0, 5000), c.shooterIff);
    missile_c& m = missile();
    m.setParent(&shooter);
    hit_log_object_c& victim = unitAt(c.at, c.iff, c.extent);
    // Cleared after spawning and just before the explosion, so that the comparison below sees
    // nothing but the calls of this row.
    clearCalls();
    ASSERT_TRUE(m.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr));
    EXPECT_TRUE(m.isKilled()) << c.what;
    const std::vector<std::string> expected =
        c.callback ? std::vector<std::string>{"onMissileHit_rocket " + std::to_string(victim.getUID())}
                   : std::vector<std::string>{};
    EXPECT_EQ(hitCalls(), expected) << c.what;
    if (c.damage > 0.0f) {
      ASSERT_EQ(victim.hits.size(), 1u) << c.what;
      EXPECT_NEAR(victim.hits[0].damage, c.damage, 1e-3f) << c.what;
      EXPECT_EQ(victim.hits[0].by, &shooter) << c.what;
      EXPECT_EQ(victim.hits[0].point, vec3_c(0, 100, 0)) << c.what;
    } else {
      EXPECT_TRUE(victim.hits.empty()) << c.what;
    }
    // The explosions of all rows happen at the same point. A victim still standing from the row
    // before would be reported again and break the expected list of a single call.
    victim.setEnergy(0, 0);
    victim.kill();
    objects_.setObjTable();
  }
}

TEST_F(MissileTest, BlastWithoutRangeOrPowerAndSkippedCallbacks)
{
  // In this table a damage above 0 only marks that a hit is expected. The amount checked is 80 for
  // those rows: the victim is 10 away, so 100 x (1 - 10 / 50).
  struct case_s {
    const char* what;
    const char* keys;
    const char* name;
    bool session;
    bool damageOff;
    bool callback;
    float damage;
  };
  // Power without range still calls the script, but with both at 0 nothing happens at all. A
  // network session or a missing name suppresses the callback and leaves the damage as it is,
  // while a victim with collision damage off gets neither.
  const case_s cases[] = {
      {"no range, no power", "range = 0 power = 0\n", "rocket", false, false, false, 0},
      {"no range", "range = 0\n", "rocket", false, false, true, 0},
      {"network game", "", "rocket", true, false, false, 100},
      {"unnamed", "", nullptr, false, false, false, 100},
      {"collision damage off", "", "rocket", false, true, false, 0},
  };
  for (const case_s& c : cases) {
    level_.session = c.session;
    missile_c& m = missile(c.keys, c.name);
    hit_log_object_c& victim = unitAt(vec3_c(0, 100, 10), -1);
    victim.setCollisionDamageOff(c.damageOff ? 1 : 0);
    // Read after the victim is set up, so that a row without damage can show that the energy did
    // not move, in addition to the empty hit log.
    const float energy = victim.getEnergy();
    clearCalls();
    m.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
    EXPECT_EQ(hitCalls().size(), c.callback ? 1u : 0u) << c.what;
    if (c.damage > 0.0f) {
      ASSERT_EQ(victim.hits.size(), 1u) << c.what;
      EXPECT_NEAR(victim.hits[0].damage, 80.0f, 1e-3f) << c.what;
    } else {
      EXPECT_TRUE(victim.hits.empty()) << c.what;
      EXPECT_FLOAT_EQ(victim.getEnergy(), energy) << c.what;
    }
    victim.kill();
    objects_.setObjTable();
  }
}

TEST_F(MissileTest, BlastDamageBelowTheFloorIsNotDealt)
{
  // A weak warhead (power 0.002, range 50): a friend at the centre takes a quarter, 0.0005; an
  // enemy 49.8 away would take 0.000008, under the floor of 0.00001.
  struct case_s {
    const char* what;
    vec3_c at;
    int iff;
    float damage;  // 0: none
  };
  const case_s cases[] = {
      {"friend at the centre", {0, 100, 0}, 1, 0.0005f},
      {"enemy near the edge", {0, 100, 49.8f}, -1, 0.0f},
  };
  for (const case_s& c : cases) {
    hit_log_object_c& shooter = unitAt(vec3_c(0, 0, 5000), 1);
    missile_c& m = missile("power = 0.002\n");
    m.setParent(&shooter);
    hit_log_object_c& victim = unitAt(c.at, c.iff);
    m.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
    if (c.damage > 0.0f) {
      ASSERT_EQ(victim.hits.size(), 1u) << c.what;
      // The tolerance has to be far below the expected 0.0005. With the 0.001 used by the other
      // blast tests a damage of nearly nothing would pass as well.
      EXPECT_NEAR(victim.hits[0].damage, c.damage, 1e-7f) << c.what;
    } else {
      EXPECT_TRUE(victim.hits.empty()) << c.what;
    }
    victim.kill();
    objects_.setObjTable();
  }
}

// The callback is replaced by one that raises a Lua error, and a unit 10 away makes sure that it
// is called. The error must come out of hit() as a C++ exception and not be swallowed on the way.
TEST_F(MissileTest, ScriptErrorOfTheHitCallbackReachesTheCaller)
{
  missile_c& m = missile();
  unitAt(vec3_c(0, 100, 10), -1);
  ASSERT_EQ(luaL_dostring(level_.script->getState(), "onMissileHit_rocket = function() error('no') end"), 0);
  EXPECT_ANY_THROW(m.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr));
}

TEST_F(MissileTest, NetworkGameGetsTheStateEveryNinetyMillisecondsAndTheKill)
{
  missile_c& quiet = missile();
  updateAt(quiet, 10.1);
  EXPECT_TRUE(level_.unitStates.empty());

  // The first missile was updated without a session and sent nothing. It is not updated again, so
  // the states and the kill recorded from here on belong to the second missile.
  level_.session = true;
  missile_c& m = missile();
  const uint32_t uid = m.getUID();
  for (double t : {10.1, 10.15, 10.19, 10.2, 10.25, 10.3}) updateAt(m, t);
  // Sent at 10.1, 10.2 and 10.3 (10.19 is only 0.09 after the first).
  EXPECT_EQ(level_.unitStates, (std::vector<uint32_t>{uid, uid, uid}));
  // At 16.0 the missile is 6 seconds old, past its life of 5, so this update ends the flight and
  // the kill is announced to the session.
  updateAt(m, 16.0);
  EXPECT_EQ(level_.kills, std::vector<std::string>{std::to_string(uid) + " 0"});
}

// Each interval runs from the last step that was taken, not from a fixed grid. After the tracker
// step at 10.08, the update at 10.11 is just 0.03 later and is skipped, and 10.14 is 0.06 later
// and steps. Homing last ran at 10.02, so 10.11 is too early for it at 0.09 and 10.14 runs it at
// 0.12.
TEST_F(MissileTest, TrackerStepsEveryFiftyAndHomingEveryHundredMilliseconds)
{
  missile_c& m = missile();
  struct step_s {
    double time, tracker, homing;
    int result;  // what the brain is told of the tracker
  };
  // The first tracker step enters idle; the brain hears of it in that update only.
  const step_s steps[] = {
      {10.02, 10.02, 10.02, TE_IDLE_ENTERED}, {10.05, 10.02, 10.02, 0}, {10.08, 10.08, 10.02, 0},
      {10.11, 10.08, 10.02, 0}, {10.14, 10.14, 10.14, 0}, {10.2, 10.2, 10.14, 0}, {10.26, 10.26, 10.26, 0},
  };
  for (const step_s& s : steps) {
    updateAt(m, s.time);
    EXPECT_DOUBLE_EQ(m.getLastTrackerTime(), s.tracker) << s.time;
    EXPECT_DOUBLE_EQ(m.getLastHomingTime(), s.homing) << s.time;
    EXPECT_EQ(m.getAI()->trackerResult, s.result) << s.time;
  }
}

// Both limits are strict: an energy of exactly 1 is not fragile and 0.99 is, and a power of
// exactly 0.001 counts as none while 0.0011 is enough.
TEST_F(MissileTest, FragileOnlyWithPowerAndLessThanOneEnergy)
{
  struct case_s {
    const char* keys;
    bool fragile;
  };
  const case_s cases[] = {
      {"energy = 0.99 power = 100\n", true},
      {"energy = 1 power = 100\n", false},
      {"energy = 0.5 power = 0.001\n", false},
      {"energy = 0.5 power = 0.0011\n", true},
  };
  for (const case_s& c : cases) EXPECT_EQ(missile(c.keys).isFragile(), c.fragile) << c.keys;
}

TEST_F(MissileTest, FastStartIsAtTheLeastSpeedAtOnce)
{
  for (const bool fast : {true, false}) {
    missile_c& m = missile(fast ? "fast_start = true\n" : "");
    updateAt(m, 10.02);
    // Along the nose (+z) at min_speed 50; without a fast start the throttle has not begun.
    EXPECT_NEAR(m.getLinearVelocity().z, fast ? 50.0f : 0.0f, 1e-3f) << fast;
    // The velocity is kept twice, in the game object and in its rigid body. Both must have the
    // starting speed, or the object would report a motion that its body does not make.
    EXPECT_NEAR(m.getBody().getBody()->getLinearVelocity().z, fast ? 50.0f : 0.0f, 1e-3f) << fast;
    EXPECT_NEAR(m.getLinearVelocity().x, 0.0f, 1e-3f) << fast;
  }
}

TEST_F(MissileTest, TrackerRadiusIsTheExtentAndTheScriptCannotTurnTheRadarOn)
{
  // The script asks for a radar scan period, and the missile must override it with RADAR_OFF
  // whatever the key says.
  missile_c& m = missile("radar_scan_period = 1\n");
  EXPECT_GT(m.getExtent(), 0.0f);
  EXPECT_FLOAT_EQ(m.getTracker()->own_radius, m.getExtent());
  EXPECT_EQ(m.getAI()->radar_scan_period, ai_c::RADAR_OFF);
}

TEST_F(MissileTest, WithoutAnOrderAnIdleTrackerIsLeftAlone)
{
  missile_c& m = missile();
  updateAt(m, 10.1);
  updateAt(m, 10.2);
  // No stop order was given to the idle tracker: it keeps flying straight from its launch.
  EXPECT_EQ(m.getTracker()->last_order, -1);
  EXPECT_FALSE(m.getTracker()->idle_entered);
}

// The expected list fixes the order: the missile's own hit comes first, then the level's callback
// for the victim, and the victim's damage last, so a script can act before the damage is dealt.
// The missile has a parent, yet its own hit reports shooter 0, because it ended by age and not by
// somebody's shot.
TEST_F(MissileTest, LevelHearsOfEachObjectBeforeItIsHitAndTheEndOfLifeHasNoShooter)
{
  hit_log_object_c& shooter = unitAt(vec3_c(0, 0, 5000), 1);
  missile_c& m = missile();
  m.setParent(&shooter);
  hit_log_object_c& victim = unitAt(vec3_c(0, 100, 10), -1);
  ASSERT_EQ(luaL_dostring(level_.script->getState(),
                          "onObjectHit_u = function(uid) calls[#calls + 1] = 'hit ' .. uid end\n"
                          "onObjectHit_rocket = function(uid, damage, shooter) calls[#calls + 1] = 'self ' .. shooter end"),
            0);
  clearCalls();
  updateAt(m, 15.5);
  ASSERT_TRUE(m.isKilled());
  const std::string v = std::to_string(victim.getUID());
  EXPECT_EQ(level_.calls(), (std::vector<std::string>{"self 0", "onMissileHit_rocket " + v, "hit " + v}));
}

TEST_F(MissileTest, AMissileTheCollisionStepDestroysSendsNoState)
{
  object_collisions_c collisions(&level_);
  level_.collisions = &collisions;
  // The session must be on, since without one no state is ever sent and the empty list at the end
  // would prove nothing.
  level_.session = true;
  missile_c& m = missile();
  hit_log_object_c& wall = unitAt(vec3_c(0, 100, 3), -1);
  // The wall object is never told about this body or shape. Their name, "#" followed by the wall's
  // id, is what ties a contact with them to the wall.
  rigid_body_c* body = new rigid_body_c(("#" + std::to_string(wall.getUID())).c_str(), &world);
  body->setMass(1.0f);
  shape_c other(("#" + std::to_string(wall.getUID())).c_str(), aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1)), nullptr,
                body);
  ASSERT_NE(m.getBody().getCollider(), nullptr);
  // The contact is written into the collider by hand, in place of a physics step, so the collision
  // handling inside the next update finds it and destroys the missile.
  m.getBody().getCollider()->recordContact(&other, 0.01f, vec3_c(0, 100, 2), vec3_c(0, 0, -1));
  updateAt(m, 10.1);
  EXPECT_TRUE(m.isKilled());
  EXPECT_TRUE(level_.unitStates.empty());
  // The collision object is a local of this test while the level belongs to the fixture, so the
  // pointer is taken out before the local goes away.
  level_.collisions = nullptr;
}

TEST_F(MissileTest, WreckMessageLeavesAnIntactBodyAndEveryCodeGivesZero)
{
  // Only a body that is blowing up turns to its wreck; a flying missile stays whole.
  missile_c& m = missile();
  EXPECT_EQ(game_object_c::sendObjectMessage(&m, missile_c::MSG_SHOW_WRECK, 0, nullptr), 0);
  EXPECT_EQ(m.onMessage(101, 0, nullptr), 0);
  EXPECT_EQ(m.getBody().getModelState(), object_body_c::STATE_INTACT);
}

// A record is written, read into a new missile and written again, and the two texts must be equal.
// Flags 0 is a saved game and 1 the network transfer, which carries less: the copy's launch time
// stays 0 and its target order is not checked.
TEST_F(MissileTest, FlyingMissileRecordRoundTripsAndCutShortIsDamaged)
{
  missile_c& m = missile();
  hit_log_object_c& target = unitAt(vec3_c(0, 100, 300), -1);
  m.setTargetObject(&target, true);
  updateAt(m, 10.2);
  // The network transfer is the bit 1 of the flags, whatever other bits come with it.
  {
    std::ostringstream transfer, withMore, links, linksWithMore;
    m.saveState(transfer, 1);
    m.saveState(withMore, 3);
    m.saveLinks(links, 1);
    m.saveLinks(linksWithMore, 3);
    EXPECT_EQ(withMore.str(), transfer.str());
    EXPECT_EQ(linksWithMore.str(), links.str());
  }
  for (int flags : {0, 1}) {
    std::ostringstream state, links;
    m.saveState(state, flags);
    m.saveLinks(links, flags);
    // The copy is constructed directly and not spawned, so its id is reserved by hand; otherwise
    // the next spawned object would be given the same one.
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    std::istringstream in(state.str());
    auto* copy = new missile_c(uid, OBJ_MISSILE, "rocket", nullptr, &in, flags, &objects_);
    // Links are read in a second pass, after the object's own values. They are what ties the
    // copy's order back to the existing target object.
    std::istringstream linksIn(links.str());
    copy->loadLinks(linksIn, flags);
    std::ostringstream again, againLinks;
    copy->saveState(again, flags);
    copy->saveLinks(againLinks, flags);
    EXPECT_EQ(again.str(), state.str()) << flags;
    EXPECT_EQ(againLinks.str(), links.str()) << flags;
    EXPECT_DOUBLE_EQ(copy->getLaunchTime(), flags == 0 ? 10.0 : 0.0);
    if (flags == 0) EXPECT_EQ(copy->getAI()->getCurrentOrder()->getTarget(), &target);

    const std::string& line = state.str();
    // Within the base and body values, and (saved only for a game) within the brain's.
    for (size_t cut : {line.size() / 2, flags == 0 ? line.size() - 10 : line.size() / 3}) {
      std::istringstream shortIn(line.substr(0, cut));
      try {
        // The constructor must throw, so this object normally never exists and the next line is
        // reached only on failure. Its id is 100 higher to keep clear of the copy's.
        missile_c broken(uid + 100, OBJ_MISSILE, "rocket", nullptr, &shortIn, flags, &objects_);
        ADD_FAILURE() << "no error for a record cut at " << cut << " flags " << flags;
      } catch (const std::runtime_error& _e) {
        EXPECT_STREQ(_e.what(), game_object_c::badRecordError) << cut;
      }
    }
  }
}

}  // namespace

namespace {

// Two weapons fire the same rocket: type 21 of kind 1 is the guided one, type 22 of kind 4 is
// flak. A launcher's script lists them by type, whereas fire() in the tests below selects by kind.
constexpr const char* ROCKET_LIBRARY =
    "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "bullet_types = {'gb'}\n"
    "mg = {type = 1, bullet = 1, period = 0.1}\n"
    "machine_guns = {'mg'}\n"
    "rk = {type = 21, kind = 1, missile = 'rocket.lua', load_time = 1, ammo_medium = 5}\n"
    "fk = {type = 22, kind = 4, missile = 'rocket.lua', load_time = 1, ammo_medium = 5, flak = true}\n"
    "weapons = {'rk', 'fk'}\n";

// Missiles launched by a real weapon system in a level with physics and collisions.
class LaunchedMissile : public MissileTest {
protected:
  // The bunker model is generated and saved here because the building's script refers to bunker.vo
  // by name. The collision object is connected to the level so that launched missiles can really
  // hit something.
  LaunchedMissile()
  {
    registerTestType<building_c>("building_c", OBJ_BUILDING);
    readLibrary(ROCKET_LIBRARY);
    level_.collisions = &collisions_;
    const color_c grey(0.5f, 0.5f, 0.5f);
    saveModel(geom_object_c::createBox("bunker", vec3_c(30, 30, 30), &grey), "bunker.vo");
  }
  // This body runs before the member collisions_ is destroyed, while objects_ lives in the base
  // and would outlast it. Clearing here lets the objects go while the collision object that the
  // level points to still exists.
  ~LaunchedMissile() override { objects_.clear(); }

  // A launcher of side 1 at _at facing +z with the rocket and the flak rocket.
  std::pair<armed_object_c*, weapon_system_c*> launcher(const vec3_c& _at)
  {
    return ordnance_fixture_c::launcher(_at, "weapons = {21, 22}\n");
  }

  // Returns the last missile met in the table, which is the newest as long as the table runs in
  // ascending order of id. Null when there is no missile.
  missile_c* newestMissile()
  {
    missile_c* found = nullptr;
    for (const auto& entry : objects_.getObjects())
      if (auto* m = dynamic_cast<missile_c*>(entry.second)) found = m;
    return found;
  }
  object_collisions_c collisions_{&level_};
};

TEST_F(LaunchedMissile, TargetObjectGivesOneTargetOrderAndTheMissileStartsAtTheLauncher)
{
  auto [unit, weapons] = launcher(vec3_c(20, 150, -40));
  hit_log_object_c& target = unitAt(vec3_c(20, 150, 400), -1);
  ASSERT_TRUE(weapons->fire(1, &target, nullptr, false));
  missile_c* m = newestMissile();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getParent(), unit);
  ASSERT_EQ(m->getAI()->getOrderCount(), 1u);
  EXPECT_EQ(m->getAI()->getCurrentOrder()->kind, AI_ATTACK);
  EXPECT_EQ(m->getAI()->getCurrentOrder()->flags, 0x800u);
  EXPECT_EQ(m->getAI()->getCurrentOrder()->getTarget(), &target);
  // The body was placed where the launcher stands.
  EXPECT_EQ(m->getBody().getPosition(), vec3_c(20, 150, -40));
  subStep();
  // Sideways and in height the missile must still be where it was launched after one step. The z
  // position is left unchecked, since that is the direction of flight.
  EXPECT_NEAR(m->getPosition().x, 20.0f, 0.5f);
  EXPECT_NEAR(m->getPosition().y, 150.0f, 0.5f);
}

TEST_F(LaunchedMissile, TargetPointGivesAGotoAndFlakShortensTheLife)
{
  auto [unit, weapons] = launcher(vec3_c(0, 150, 0));
  const vec3_c point(0, 150, 800);
  ASSERT_TRUE(weapons->fire(1, nullptr, &point, false));
  missile_c* m = newestMissile();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getAI()->getOrderCount(), 1u);
  EXPECT_EQ(m->getAI()->getCurrentOrder()->kind, AI_GOTO);
  EXPECT_EQ(m->getAI()->getCurrentOrder()->flags, 1u);
  EXPECT_EQ(m->getAI()->getCurrentOrder()->point, point);
  EXPECT_EQ(m->getAI()->scriptOrder, ai_c::SCRIPT_GOTO);
  EXPECT_FLOAT_EQ(m->getTimeToLive(), 5.0f);

  // A flak round at a target 300 away bursts after 300 / (0.3 * reach 1500) of its life.
  hit_log_object_c& target = unitAt(vec3_c(0, 150, 300), -1);
  ASSERT_TRUE(weapons->fire(4, &target, nullptr, false));
  missile_c* flak = newestMissile();
  ASSERT_NE(flak, m);
  EXPECT_EQ(flak->getAI()->getCurrentOrder()->kind, AI_GOTO);
  // The reach of 1500 is 5 seconds at 300. The life is scaled by 300 / 450, about 0.667, which
  // gives about 3.33 seconds. Although it is fired at an object, the flak round gets a point
  // order, so it does not home.
  EXPECT_NEAR(flak->getTimeToLive(), 5.0f * 300.0f / 450.0f, 1e-3f);
  (void)unit;
}

TEST_F(LaunchedMissile, HomingMissileHitsAStationaryTargetAheadWithinItsLife)
{
  // A bunker made before the missile (the usual case: buildings come with the level) and one made
  // after it; a building never runs the collision step itself, so the missile must meet both.
  for (const bool bunkerFirst : {true, false}) {
    // Each case has a lane of its own.
    const float lane = bunkerFirst ? 0.0f : 1000.0f;
    auto [unit, weapons] = launcher(vec3_c(lane, 150, 0));
    // The two ids are chosen in advance, 100 apart, so the bunker's can be placed below or above
    // the missile's. The bunker takes the next id when it is spawned, and the counter is then set
    // again right before firing.
    const uint32_t firstUid = objects_.getNextUid();
    const uint32_t missileUid = bunkerFirst ? firstUid + 100 : firstUid;
    objects_.setNextUid(bunkerFirst ? firstUid : firstUid + 100);
    game_object_c* bunker =
        objects_.spawnObject("bunker", "units/bunker.lua",
                             "type = 'building_c' category = 16 model = 'bunker.vo' model_coll = 'box' material = 1 "
                             "energy = 1000\n",
                             nullptr, nullptr, nullptr, -1);
    ASSERT_NE(bunker, nullptr);
    EXPECT_EQ(bunker->getUID() < missileUid, bunkerFirst);
    bunker->setPosition(vec3_c(lane + 30, 150, 500));
    bunker->applyTransformation();
    const float energy = bunker->getEnergy();
    objects_.setNextUid(missileUid);
    ASSERT_TRUE(weapons->fire(1, bunker, nullptr, false));
    missile_c* m = newestMissile();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getUID(), missileUid);
    const double launched = level_.gameTime;
    bool hit = false;
    // A hit shows as a drop in the bunker's energy. The loop gives up after 5 seconds, the
    // rocket's whole life, so a missile that never arrives ends the test with a failure and not an
    // endless loop.
    while (!hit && level_.gameTime < launched + 5.0) {
      subStep();
      hit = bunker->getEnergy() < energy;
    }
    EXPECT_TRUE(hit) << bunkerFirst;
    // The missile went with the explosion.
    game_object_c* gone = objects_.findRegistered(missileUid);
    EXPECT_TRUE(!gone || gone->isKilled()) << bunkerFirst;
    (void)unit;
  }
}

}  // namespace

namespace {

// Keeps the shipped scripts consistent with each other: the missile's own script must have its
// flight and warhead keys, and the level script must define a weapon that launches it. A missing
// key reads as 0 and so fails the check for a positive value.
TEST_F(MissileTest, ShippedDemoMissileAndItsWeaponType)
{
  const std::string missileText = shippedFile("units/demo_missile.lua");
  const std::string levelText = shippedFile("levels/initialize.lua");
  ASSERT_FALSE(missileText.empty());
  ASSERT_FALSE(levelText.empty());
  shipWeaponScripts();

  auto keys = run(missileText, "units/demo_missile.lua");
  EXPECT_STREQ(keys->getString("type", ""), "missile_c");
  for (const char* key : {"time_to_live", "power", "range", "min_speed", "max_speed_init", "air_acc", "air_pitch",
                          "air_yaw", "air_roll", "agility_amp"})
    EXPECT_GT(keys->getFloat(key, 0.0f), 0.0f) << key;
  EXPECT_GT(keys->getFloat("max_speed_init", 0.0f), keys->getFloat("min_speed", 0.0f));

  weapon_library_c shipped;
  auto level = run(levelText, "levels/initialize.lua");
  shipped.readScript(*level, 1);
  const weapon_def_c* missile = nullptr;
  // The scan stops at the first weapon of kind 1, so the test does not depend on which type number
  // the level script gives it.
  for (int type = 1; type <= 99 && !missile; ++type) {
    const weapon_def_c* def = shipped.getWeapon(type);
    if (def && def->kind == 1) missile = def;
  }
  ASSERT_NE(missile, nullptr);
  EXPECT_EQ(missile->missile, "units/demo_missile.lua");
  EXPECT_FALSE(missile->slot_name.empty());
  EXPECT_GT(missile->ammo, 0);
  // The weapon's record and the missile's script must give the same top speed.
  EXPECT_FLOAT_EQ(missile->max_speed_init, keys->getFloat("max_speed_init", 0.0f));
}

}  // namespace

// The constructor's body that missiles share with the other objects made from a saved record or
// their object script: which of the two is read, and the reset when reading throws.

namespace {

// What a construction did, in order: "record", "script", "reset".
struct construction_log_s {
  std::string steps;
  bool loadThrows = false;
  bool readThrows = false;
  bool resetThrows = false;

  // Each step writes its word before it throws, so a failed step still appears in the log: "record
  // reset " means that reading began, failed and was followed by the reset.
  void construct(script_c* _script, std::istream* _in) {
    constructOrReset(
        _script, _in,
        [&](std::istream&) {
          steps += "record ";
          if (loadThrows) throw std::runtime_error("bad record");
        },
        [&](script_c&) {
          steps += "script ";
          if (readThrows) throw std::runtime_error("bad script");
        },
        [&] {
          steps += "reset ";
          // A different exception type from the reading's error. If it escaped, the handler for
          // runtime_error in the test would not catch it, and the test would fail.
          if (resetThrows) throw std::logic_error("reset failed");
        });
  }
};

// With both sources given the record wins and the script is not touched; with neither, nothing
// runs, not even the reset. When reading fails, the caller gets the reading's error after the
// reset. The one record stream can serve several rows because the logging step never reads from
// it.
TEST(ObjectConstruction, ReadsTheRecordElseTheScriptAndResetsWhenEitherThrows) {
  script_c script;
  std::istringstream record("1 2 3");
  const struct {
    const char* what;
    bool withScript, withRecord, loadThrows, readThrows, resetThrows;
    const char* steps;
    const char* error;  // null: none
  } cases[] = {
      {"both", true, true, false, false, false, "record ", nullptr},
      {"script only", true, false, false, false, false, "script ", nullptr},
      {"neither", false, false, false, false, false, "", nullptr},
      {"bad record", true, true, true, false, false, "record reset ", "bad record"},
      {"bad script", true, false, false, true, false, "script reset ", "bad script"},
      // The reset's own error is swallowed; the reading's goes on.
      {"bad record, failing reset", false, true, true, false, true, "record reset ", "bad record"},
  };
  for (const auto& c : cases) {
    construction_log_s log;
    log.loadThrows = c.loadThrows;
    log.readThrows = c.readThrows;
    log.resetThrows = c.resetThrows;
    std::string error;
    try {
      log.construct(c.withScript ? &script : nullptr, c.withRecord ? &record : nullptr);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(c.steps, log.steps) << c.what;
    EXPECT_EQ(c.error ? c.error : "", error) << c.what;
  }
}

TEST(ObjectConstruction, AQuietResetSwallowsItsError) {
  int resets = 0;
  resetQuietly([&] {
    ++resets;
    throw std::runtime_error("reset failed");
  });
  // The count shows that the reset really ran, and was not repeated after its error.
  EXPECT_EQ(1, resets);
}

}  // namespace
