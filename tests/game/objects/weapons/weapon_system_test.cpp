// The weapon system: installing and reloading, firing projectiles and volleys, the dummy rounds,
// turret aiming, the fall prediction with its sights, ratings and target choice, save and load.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "scene/null_object.h"
#include "tests/game/objects/weapons/weapon_fixture.h"

namespace {

const char* const LIBRARY =
    "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "bullet_types = {'gb'}\n"
    "mg = {type = 1, bullet = 1, period = 0.5}\n"
    "machine_guns = {'mg'}\n"
    "launch = {snd = 'launch.wav'}\n"
    "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 10, ammo_medium = 2, sfx = 'launch'}\n"
    "aa2 = {type = 2, kind = 2, missile = 'p_missile.lua', load_time = 1, ammo_medium = 5}\n"
    "bomb = {type = 3, kind = 5, missile = 'p_bomb.lua', load_time = 1, ammo_medium = 3}\n"
    "torp = {type = 4, kind = 6, missile = 'p_torpedo.lua', load_time = 1, ammo_medium = 2}\n"
    "free = {type = 5, kind = 3, missile = 'p_missile.lua', load_time = 1}\n"
    "flak = {type = 6, kind = 4, missile = 'p_missile.lua', load_time = 1, ammo_medium = 9, flak = true}\n"
    "look = {type = 7, kind = 7, missile = 'p_missile.lua', load_time = 1, ammo_medium = 9, look_at_target = true}\n"
    "rail4 = {type = 8, kind = 8, missile = 'p_missile.lua', load_time = 1, ammo_medium = 4, pre_missile = "
    "'round.vo', slot_name = 'rail'}\n"
    "rail10 = {type = 9, kind = 8, missile = 'p_missile.lua', load_time = 1, ammo_medium = 10, pre_missile = "
    "'round.vo', slot_name = 'rail'}\n"
    "nospeed = {type = 10, kind = 5, missile = 'p_nospeed.lua', load_time = 1, ammo_medium = 3}\n"
    "short = {type = 11, kind = 5, missile = 'p_short.lua', load_time = 1, ammo_medium = 3}\n"
    "long = {type = 12, kind = 5, missile = 'p_long.lua', load_time = 1, ammo_medium = 3}\n"
    "slowtorp = {type = 14, kind = 6, missile = 'p_slowtorp.lua', load_time = 1, ammo_medium = 2}\n"
    "flakrail = {type = 13, kind = 4, missile = 'p_missile.lua', load_time = 1, ammo_medium = 9, flak = true, "
    "slot_name = 'rail'}\n"
    "weapons = {'aa', 'aa2', 'bomb', 'torp', 'free', 'flak', 'look', 'rail4', 'rail10', 'nospeed', 'short', "
    "'long', 'flakrail', 'slowtorp'}\n";

class weapon_system_fixture : public ::testing::Test, public weapon_fixture_c {
protected:
  void SetUp() override
  {
    fs.files["p_nospeed.lua"] = "type = 'test_missile_c' time_to_live = 11 range = 20\n";
    fs.files["p_short.lua"] = "type = 'test_missile_c' max_speed_init = 1 time_to_live = 10.4 range = 20\n";
    fs.files["p_slowtorp.lua"] =
        "type = 'test_torpedo_c' max_speed_init = 20 time_to_live = 200 range = 5 drag_coeff = 0.2\n";
    fs.files["p_long.lua"] = "type = 'test_missile_c' max_speed_init = 1 time_to_live = 40 range = 20\n";
    readLibrary(LIBRARY);
  }
  // The newest object of the manager.
  game_object_c* newest() { return objects.findRegistered(objects.getNextUid() - 1); }
  // The forward axis of a heading and pitch.
  static vec3_c direction(float _h, float _p)
  {
    mat3x3_c m;
    m.setRotation(hpb_c(_h, _p, 0.0f));
    return m.getRow(2);
  }
};

TEST_F(weapon_system_fixture, FirstShotAfterATenthOfTheLoadTime) {
  weapon_system_c& weapons = system(unit(), "weapons = {1}\n");
  unsigned ammo = 0;
  level.gameTime = 0.99;
  EXPECT_FALSE(weapons.isWeaponReady(1));
  EXPECT_EQ(1, weapons.getWeaponState(1, &ammo));
  EXPECT_EQ(2u, ammo);
  EXPECT_FALSE(weapons.fire(1, nullptr, nullptr, false));
  level.gameTime = 1.0;
  EXPECT_TRUE(weapons.isWeaponReady(1));
  EXPECT_EQ(2, weapons.getWeaponState(1));
  EXPECT_EQ(0, weapons.getWeaponState(3, &ammo));
  EXPECT_EQ(0u, ammo);
}

TEST_F(weapon_system_fixture, UnlimitedAmmunitionStaysUnlimited) {
  weapon_system_c& weapons = system(unit(), "weapons = {5}\n");
  ASSERT_NE(nullptr, weapons.getSlot(3));
  EXPECT_EQ(weapon_system_c::UNLIMITED_AMMO, weapons.getSlot(3)->ammo);
  // A saved 5 rounds of it: the smaller of 5 and the table's 0, which is unlimited again.
  std::stringstream record;
  weapons.getSlot(3)->ammo = 5;
  weapons.save(record);
  weapon_system_c loaded;
  loaded.load(&unit(), nullptr, record);
  ASSERT_NE(nullptr, loaded.getSlot(3));
  EXPECT_EQ(weapon_system_c::UNLIMITED_AMMO, loaded.getSlot(3)->ammo);
  EXPECT_FALSE(weapons.refillAmmo());
}

TEST_F(weapon_system_fixture, AWeaponFiredEmptyIsLoadedEmpty) {
  weapon_system_c& weapons = system(unit(), "weapons = {1}\n");
  level.gameTime = 1.0;
  EXPECT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  level.gameTime = 11.0;
  EXPECT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  ASSERT_EQ(0u, weapons.getSlot(1)->ammo);
  std::stringstream record;
  weapons.save(record);
  weapon_system_c loaded;
  loaded.load(&unit(), nullptr, record);
  ASSERT_NE(nullptr, loaded.getSlot(1));
  EXPECT_EQ(0u, loaded.getSlot(1)->ammo);
  EXPECT_FALSE(loaded.hasLoadedWeapon(1));
  level.gameTime = 30.0;
  EXPECT_FALSE(loaded.fire(1, nullptr, nullptr, false));
  // The empty slot is still there to be refilled.
  EXPECT_TRUE(loaded.refillAmmo());
  EXPECT_EQ(2u, loaded.getSlot(1)->ammo);
}

TEST_F(weapon_system_fixture, RunningOutOfAmmoCallsTheLevelOnce) {
  armed_object_c& owner = unit();
  weapon_system_c& weapons = system(owner, "weapons = {1}\n");
  level.gameTime = 1.0;
  EXPECT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  EXPECT_TRUE(level.calls().empty());
  level.gameTime = 11.0;
  EXPECT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  level.gameTime = 30.0;
  EXPECT_FALSE(weapons.fire(1, nullptr, nullptr, false));
  EXPECT_EQ((std::vector<std::string>{"onRunOutOfAmmo " + std::to_string(owner.getUID()) + " 1"}), level.calls());
  EXPECT_FALSE(weapons.hasLoadedWeapon(1));

  // A refill gives the full ammunition again.
  EXPECT_FALSE(system(unit(), "weapons = {1}\n").refillAmmo());
  EXPECT_TRUE(weapons.refillAmmo());
  EXPECT_EQ(2u, weapons.getSlot(1)->ammo);

  level.missionOver = true;
  EXPECT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  level.gameTime = 50.0;
  EXPECT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  EXPECT_EQ(1u, level.calls().size());
}

TEST_F(weapon_system_fixture, FiringSwitches) {
  weapon_system_c& weapons = system(unit(), "weapons = {3}\n");
  level.gameTime = 5.0;
  weapons.enableFiring(5, false);
  weapons.enableFiring(5, false);
  EXPECT_TRUE(weapons.isFiringDisabled(5));
  EXPECT_FALSE(weapons.isWeaponReady(5));
  EXPECT_EQ(2, weapons.getWeaponState(5));
  weapons.enableFiring(5, true);
  EXPECT_FALSE(weapons.isFiringDisabled(5));
  EXPECT_TRUE(weapons.isWeaponReady(5));
}

// A script may switch off any int as a kind: every kind of a slot is kept, and 16 others; one more
// other is not taken, told once, and a place freed by switching one on again takes a new one. A
// record is read within the same bound.
TEST_F(weapon_system_fixture, DisabledKindsAreBounded) {
  weapon_system_c& weapons = system(unit(), "weapons = {3}\n");
  const std::vector<int> others = {INT_MIN, -1, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, INT_MAX};
  ASSERT_EQ(weapon_system_c::MAX_OTHER_DISABLED_KINDS, others.size());
  for (int kind : others) weapons.enableFiring(kind, false);
  for (int kind = 1; kind <= weapon_system_c::MAX_KIND; ++kind) weapons.enableFiring(kind, false);
  weapons.enableFiring(22, false);
  weapons.enableFiring(-2, false);
  for (int kind : others) EXPECT_TRUE(weapons.isFiringDisabled(kind)) << kind;
  for (int kind = 1; kind <= weapon_system_c::MAX_KIND; ++kind) EXPECT_TRUE(weapons.isFiringDisabled(kind)) << kind;
  EXPECT_FALSE(weapons.isFiringDisabled(22));
  EXPECT_FALSE(weapons.isFiringDisabled(-2));
  EXPECT_EQ(weapon_system_c::MAX_DISABLED_KINDS, weapons.getDisabledKinds().size());
  ASSERT_EQ(2u, level.refusals.size());
  EXPECT_EQ("disableFiring: the unit \"unit\" already has 16 weapon kinds outside 1 to 9 switched off, the most it "
            "keeps; kind 22 is not switched off",
            level.refusals[0]);
  // Switching one on frees its place.
  weapons.enableFiring(INT_MIN, true);
  weapons.enableFiring(22, false);
  EXPECT_TRUE(weapons.isFiringDisabled(22));
  EXPECT_FALSE(weapons.isFiringDisabled(INT_MIN));

  // The full list comes back from its record; a record past the bound is malformed.
  std::stringstream saved;
  weapons.save(saved);
  weapon_system_c loaded;
  loaded.load(&unit(), nullptr, saved);
  EXPECT_EQ(weapons.getDisabledKinds(), loaded.getDisabledKinds());
  const std::string head = "0 0 0 0 0 0 0 0 0 0 0 0 0 0.8 0 \"\" \"\" 0.5 ";
  std::string seventeen = "17 ", twentySix = "26 ", repeated = "3 30 30 5 ";
  for (int kind = 30; kind < 47; ++kind) seventeen += std::to_string(kind) + " ";
  for (int kind = 1; kind <= 26; ++kind) twentySix += std::to_string(kind) + " ";
  for (const std::string& kinds : {seventeen, twentySix}) {
    std::stringstream record(head + kinds);
    weapon_system_c refused;
    EXPECT_THROW(refused.load(&unit(), nullptr, record), std::runtime_error) << kinds;
  }
  std::stringstream record(head + repeated);
  weapon_system_c taken;
  taken.load(&unit(), nullptr, record);
  EXPECT_EQ((std::vector<int>{30, 5}), taken.getDisabledKinds());
}

TEST_F(weapon_system_fixture, FourRoundsOnSixLaunchersNeverReappear) {
  aggregate_c* root = model({"rail1", "rail2", "rail3", "rail4", "rail5", "rail6"});
  weapon_system_c& weapons = system(unit(root), "weapons = {8} weapons_use_pre_missile = true\n");
  weapon_slot_c* slot = weapons.getSlot(8);
  ASSERT_NE(nullptr, slot);
  ASSERT_EQ(6u, slot->launchers.size());
  ASSERT_EQ(4u, slot->dummies.size());
  EXPECT_EQ(4, slot->shownRounds);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(slot->launchers[i], slot->dummies[i]->getParent());
  for (int shot = 0; shot < 4; ++shot) {
    level.gameTime = 1.0 + shot;
    EXPECT_EQ(shot, slot->currentLauncher);
    ASSERT_TRUE(weapons.fire(8, nullptr, nullptr, false));
    EXPECT_FLOAT_EQ(1.0f, slot->dummies[size_t(shot)]->getDissolve());
    EXPECT_FLOAT_EQ(0.0f, slot->reappearTimes[size_t(shot)]) << shot;
    EXPECT_EQ(3 - shot, slot->shownRounds);
  }
  level.gameTime = 20.0;
  weapons.update(nullptr);
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(1.0f, slot->dummies[i]->getDissolve());
}

TEST_F(weapon_system_fixture, TenRoundsReappearUntilTheAmmoFallsBelowTheShownCount) {
  aggregate_c* root = model({"rail1", "rail2", "rail3", "rail4", "rail5", "rail6"});
  weapon_system_c& weapons = system(unit(root), "weapons = {9} weapons_use_pre_missile = true\n");
  weapon_slot_c* slot = weapons.getSlot(8);
  ASSERT_EQ(6u, slot->dummies.size());
  const bool reappears[] = {true, true, true, true, false, false, false, false, false, false};
  for (int shot = 0; shot < 10; ++shot) {
    const size_t launcher = size_t(shot % 6);
    const double time = 10.0 * (shot + 1);
    level.gameTime = time;
    ASSERT_TRUE(weapons.fire(8, nullptr, nullptr, false));
    if (reappears[shot]) {
      EXPECT_FLOAT_EQ(float(time) + 2.0f, slot->reappearTimes[launcher]) << shot;
      level.gameTime = time + 1.0;
      weapons.update(nullptr);
      EXPECT_FLOAT_EQ(1.0f - 0.0625f, slot->dummies[launcher]->getDissolve());
      level.gameTime = time + 2.0;
      weapons.update(nullptr);
      EXPECT_FLOAT_EQ(0.0f, slot->dummies[launcher]->getDissolve());
      EXPECT_FLOAT_EQ(0.0f, slot->reappearTimes[launcher]);
    } else {
      EXPECT_FLOAT_EQ(0.0f, slot->reappearTimes[launcher]) << shot;
      level.gameTime = time + 5.0;
      weapons.update(nullptr);
      EXPECT_FLOAT_EQ(1.0f, slot->dummies[launcher]->getDissolve()) << shot;
    }
  }
}

TEST_F(weapon_system_fixture, FallPredictionGoldenValues) {
  armed_object_c& owner = unit();
  weapon_system_c& weapons = system(owner, "");
  int heightQueries = 0;
  level.terrain = [&](float, float) {
    ++heightQueries;
    return 0.0f;
  };
  launch_info_c info;
  info.position = vec3_c(0, 500, 0);
  info.velocity = vec3_c(100, 0, 0);
  info.timeBudget = 11.0f;
  info.stepScale = 500.0f;
  info.largestStep = 2.0f;
  info.smallestStep = 0.05f;
  vec3_c point, velocity;
  float time = 0.0f;
  ASSERT_TRUE(weapons.predictImpact(info, &point, &time, &velocity));
  EXPECT_NEAR(1048.9f, point.x, 0.05f);
  EXPECT_EQ(0.0f, point.y);
  EXPECT_NEAR(0.0f, point.z, 1e-4f);
  EXPECT_NEAR(10.489f, time, 0.002f);
  EXPECT_EQ(27, heightQueries);  // the start and 26 steps
  EXPECT_NEAR(-9.81f * 10.489f, velocity.y, 0.02f);

  // Over a sea floor below the water the bomb stops at the surface.
  level.terrain = [](float, float) { return -50.0f; };
  info.position = vec3_c(0, 100, 0);
  ASSERT_TRUE(weapons.predictImpact(info, &point, &time, &velocity));
  EXPECT_EQ(0.0f, point.y);
  EXPECT_GT(point.x, 0.0f);
  info.position = vec3_c(0, 500, 0);
  level.terrain = nullptr;

  info.timeBudget = 10.4f;
  EXPECT_FALSE(weapons.predictImpact(info, &point, &time, &velocity));
  info.timeBudget = 0.0f;
  EXPECT_FALSE(weapons.predictImpact(info, &point, &time, &velocity));
  info.timeBudget = 11.0f;
  info.position.y = 24.0f;
  EXPECT_FALSE(weapons.predictImpact(info, &point, &time, &velocity));
  // Terrain at 480 leaves 20 units below a unit at 500.
  info.position.y = 500.0f;
  level.terrain = [](float, float) { return 480.0f; };
  EXPECT_FALSE(weapons.predictImpact(info, &point, &time, &velocity));
}

TEST_F(weapon_system_fixture, BombsightFollowsThePredictionAndPicksTheNearestTarget) {
  armed_object_c& owner = unit();
  owner.setPosition(vec3_c(0, 500, 0));
  owner.setLinearVelocity(vec3_c(100, 0, 0));
  weapon_system_c& weapons = system(owner, "weapons = {3} bombsight = 'sight.vo'\n");
  ASSERT_NE(nullptr, weapons.getBombsight());
  EXPECT_FALSE(weapons.getBombsight()->isVisible());
  EXPECT_TRUE(scene.holdsMember(weapons.getBombsight()));
  level.gameTime = 5.0;

  const vec3_c near(1050, 0, 5), far(1060, 0, 0);
  game_object_c* first = objects.spawnObject("t1", "t1.lua", "type = 'test_missile_c' energy = 10", &far, nullptr,
                                             nullptr, -1);
  game_object_c* second = objects.spawnObject("t2", "t2.lua", "type = 'test_missile_c' energy = 10", &near,
                                              nullptr, nullptr, -1);
  first->setCategory(0x2);
  second->setCategory(0x4);
  objects.setObjTable();
  EXPECT_EQ(second, weapons.chooseTarget(5, {}, nullptr, nullptr, 0.8f));
  EXPECT_TRUE(weapons.getBombsight()->isVisible());
  EXPECT_NEAR(1048.9f, weapons.getBombsight()->getTranslation().x, 0.05f);

  // A friendly unit does not qualify.
  second->setIFF(1);
  objects.setObjTable();
  EXPECT_EQ(first, weapons.chooseTarget(5, {}, nullptr, nullptr, 0.8f));

  launch_info_c info;
  weapons.getLaunchInfo(info, &owner);
  info.target = second;
  vec3_c point;
  EXPECT_FLOAT_EQ(1.0f, weapons.rateShotKind5(info, &point));
  EXPECT_NEAR(1048.9f, point.x, 0.05f);
}

TEST_F(weapon_system_fixture, BombRatingFallsOffBeyondTheRangeWithTheDropStepping) {
  // High enough for steps of more than 2 s, so that the largest step counts.
  armed_object_c& owner = unit();
  owner.setPosition(vec3_c(0, 1500, 0));
  owner.setLinearVelocity(vec3_c(100, 0, 0));
  weapon_system_c& weapons = system(owner, "weapons = {12} bombsight = 'sight.vo' bomb_coeff = 0.5\n");
  level.gameTime = 5.0;
  launch_info_c expected;
  weapons.getLaunchInfo(expected, &owner);
  EXPECT_FLOAT_EQ(50.0f, expected.velocity.x);  // the bomb coefficient
  expected.timeBudget = 40.0f;
  expected.stepScale = 500.0f;
  expected.largestStep = 2.0f;
  expected.smallestStep = 0.05f;
  vec3_c impact;
  ASSERT_TRUE(weapons.predictImpact(expected, &impact, nullptr, nullptr));

  // Range 20 and extent 40 (r = 20): a miss of sqrt(600) rates 1 - 200 / 400.
  armed_object_c& aim = target(impact + vec3_c(std::sqrt(600.0f), 0, 0), vec3_c(0, 0, 0), 40.0f);
  launch_info_c info;
  weapons.getLaunchInfo(info, &owner);
  info.target = &aim;
  vec3_c point;
  EXPECT_NEAR(0.5f, weapons.rateShotKind5(info, &point), 1e-3f);
  EXPECT_EQ(impact.x, point.x);
  EXPECT_EQ(impact.z, point.z);
  aim.setPosition(impact + vec3_c(std::sqrt(900.0f), 0, 0));
  EXPECT_FLOAT_EQ(0.0f, weapons.rateShotKind5(info, nullptr));
  aim.setPosition(impact + vec3_c(0, 0, 19.0f));
  EXPECT_FLOAT_EQ(1.0f, weapons.rateShotKind5(info, nullptr));

  // The bombsight marks the same point; only bomb targets (category bits of 0x2146) near it count.
  game_object_c* hut = objects.spawnObject("hut", "hut.lua", "type = 'test_missile_c' energy = 10", &impact,
                                           nullptr, nullptr, -1);
  const vec3_c besideImpact = impact + vec3_c(1, 0, 0);
  game_object_c* cloud = objects.spawnObject("cloud", "cloud.lua", "type = 'test_missile_c' energy = 10",
                                             &besideImpact, nullptr, nullptr, -1);
  hut->setCategory(0x2000);
  cloud->setCategory(0x8);
  objects.setObjTable();
  EXPECT_EQ(hut, weapons.chooseTarget(5, {}, nullptr, nullptr, 0.8f));
  EXPECT_EQ(impact.x, weapons.getBombsight()->getTranslation().x);
  // A big target a little farther away wins: 6² - 8² beats the hut's 2².
  armed_object_c& depot = target(impact + vec3_c(0, 0, 6), vec3_c(0, 0, 0), 16.0f);
  depot.setCategory(0x4);
  hut->setPosition(impact + vec3_c(0, 0, -2));
  objects.setObjTable();
  EXPECT_EQ(&depot, weapons.chooseTarget(5, {}, nullptr, nullptr, 0.8f));
  EXPECT_EQ(impact.z, weapons.getBombsight()->getTranslation().z);
}

TEST_F(weapon_system_fixture, TorpedoRatingAndTargetFollowTheRunOnTheWater) {
  armed_object_c& owner = unit();
  owner.setPosition(vec3_c(0, 100, 0));
  owner.setLinearVelocity(vec3_c(0, 0, 50));
  weapon_system_c& weapons = system(owner, "weapons = {4} torpedosight = 'sight.vo'\n");
  level.gameTime = 5.0;
  launch_info_c expected;
  weapons.getLaunchInfo(expected, &owner);
  expected.timeBudget = 40.0f;
  expected.stepScale = 1000.0f;
  expected.largestStep = 1.0f;
  expected.smallestStep = 0.05f;
  vec3_c impact, velocity;
  float fall = 0.0f;
  ASSERT_TRUE(weapons.predictImpact(expected, &impact, &fall, &velocity));
  ASSERT_LT(velocity.getMagnitude(), 80.0f);

  // The torpedo runs on from the impact at 20 units per second; extent 4 gives r = 2.
  struct case_s {
    vec3_c offset;
    float rating;
  };
  const case_s cases[] = {
      {vec3_c(0, 0, 200), 1.0f},     // met head on
      {vec3_c(1, 0, 200), 0.75f},    // a miss of 1: 1 - 1 / 4
      {vec3_c(3, 0, 200), 0.0f},     // beyond half the extent
      {vec3_c(0, 0, -50), 0.0f},     // behind the drop
      {vec3_c(0, 0, 760), 0.0f},     // 38 s: out of the run time the fall leaves of 40 s
  };
  for (const case_s& c : cases) {
    armed_object_c& ship = target(impact + c.offset);
    launch_info_c info;
    weapons.getLaunchInfo(info, &owner);
    info.target = &ship;
    EXPECT_NEAR(c.rating, weapons.rateShotKind6(info), 1e-4f) << c.offset.x << " " << c.offset.z;
    ship.kill();
  }

  // Only ships (category bits of 0x2140) count, the nearest meeting first; the sight marks the drop.
  armed_object_c& boat = target(impact + vec3_c(0, 0, 100));
  armed_object_c& closer = target(impact + vec3_c(0, 0, 50));
  armed_object_c& further = target(impact + vec3_c(0, 0, 150));
  boat.setCategory(0x40);
  further.setCategory(0x2000);
  closer.setCategory(0x2);  // a bomb target but no ship
  EXPECT_EQ(&boat, weapons.chooseTarget(6, {&further, &closer, &boat}, nullptr, nullptr, 0.8f));
  ASSERT_TRUE(weapons.getTorpedoSight()->isVisible());
  EXPECT_EQ(impact.z, weapons.getTorpedoSight()->getTranslation().z);
  // 38 s of run: within the time to live, not within what the fall leaves of it; 30 s is.
  armed_object_c& distant = target(impact + vec3_c(0, 0, 20.0f * 38.0f));
  distant.setCategory(0x40);
  EXPECT_EQ(nullptr, weapons.chooseTarget(6, {&distant}, nullptr, nullptr, 0.8f));
  distant.setPosition(impact + vec3_c(0, 0, 20.0f * 30.0f));
  EXPECT_EQ(&distant, weapons.chooseTarget(6, {&distant}, nullptr, nullptr, 0.8f));
  // A unit pitched down still runs its torpedo level.
  mat3x3_c pitched;
  pitched.setRotation(hpb_c(0.0f, 0.5f, 0.0f));
  owner.setOrientation(pitched);
  launch_info_c flattened;
  weapons.getLaunchInfo(flattened, &owner);
  flattened.target = &boat;
  EXPECT_NEAR(1.0f, weapons.rateShotKind6(flattened), 1e-4f);
  owner.setOrientation(mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1));

  // A drop too fast to survive the water, or onto land, gives nothing.
  owner.setPosition(vec3_c(0, 1000, 0));
  launch_info_c info;
  weapons.getLaunchInfo(info, &owner);
  info.target = &boat;
  EXPECT_EQ(0.0f, weapons.rateShotKind6(info));
  EXPECT_EQ(nullptr, weapons.chooseTarget(6, {&boat}, nullptr, nullptr, 0.8f));
  EXPECT_FALSE(weapons.getTorpedoSight()->isVisible());
  owner.setPosition(vec3_c(0, 100, 0));
  level.terrain = [](float, float) { return 5.0f; };
  weapons.getLaunchInfo(info, &owner);
  EXPECT_EQ(0.0f, weapons.rateShotKind6(info));
}

TEST_F(weapon_system_fixture, TorpedoDropSteppingOfAThousandAndOneSecond) {
  // A dragged torpedo from 1500 drifting sideways: steps of up to 1 s, and the drift moves the drop
  // across the run, so that any other stepping misses the ship.
  armed_object_c& owner = unit();
  owner.setPosition(vec3_c(0, 1500, 0));
  owner.setLinearVelocity(vec3_c(30, 0, 0));
  weapon_system_c& weapons = system(owner, "weapons = {14} torpedosight = 'sight.vo'\n");
  level.gameTime = 5.0;
  launch_info_c expected;
  weapons.getLaunchInfo(expected, &owner);
  expected.timeBudget = 200.0f;
  expected.drag = 0.2f;
  expected.stepScale = 1000.0f;
  expected.largestStep = 1.0f;
  expected.smallestStep = 0.05f;
  vec3_c impact, velocity;
  ASSERT_TRUE(weapons.predictImpact(expected, &impact, nullptr, &velocity));
  ASSERT_LT(velocity.getMagnitude(), 80.0f);
  armed_object_c& ship = target(impact + vec3_c(0, 0, 300));
  ship.setCategory(0x40);
  launch_info_c info;
  weapons.getLaunchInfo(info, &owner);
  info.target = &ship;
  EXPECT_NEAR(1.0f, weapons.rateShotKind6(info), 1e-4f);
  // Near the edge of the ship (r = 2) the rating moves fast with the drop point.
  ship.setPosition(impact + vec3_c(1.9f, 0, 300));
  EXPECT_NEAR(1.0f - 1.9f * 1.9f / 4.0f, weapons.rateShotKind6(info), 1e-4f);
  EXPECT_EQ(&ship, weapons.chooseTarget(6, {&ship}, nullptr, nullptr, 0.8f));
  EXPECT_EQ(impact.x, weapons.getTorpedoSight()->getTranslation().x);
}

TEST_F(weapon_system_fixture, GunTargetWithinSixTenthsOfTheBulletRange) {
  weapon_system_c& weapons = system(unit(), "machine_gun = 1\n");
  level.gameTime = 5.0;
  // Bullet range 300: the limit is 180.
  armed_object_c& near = target(vec3_c(0, 0, 170));
  armed_object_c& far = target(vec3_c(0, 0, 190));
  EXPECT_EQ(&near, weapons.chooseGunTarget({&far, &near}, nullptr, nullptr, 0.8f));
  EXPECT_EQ(nullptr, weapons.chooseGunTarget({&far}, nullptr, nullptr, 0.8f));
  // Off to the side the cone narrows with the distance: a cosine of 0.98 passes at 10 units, and
  // at 175 it does not (the cone's cosine there is 0.8 + 0.2 x 175² / 180² = 0.989).
  const vec3_c aside(std::sqrt(1.0f - 0.98f * 0.98f), 0, 0.98f);
  armed_object_c& closeAside = target(aside * 10.0f);
  armed_object_c& farAside = target(aside * 175.0f);
  EXPECT_EQ(&closeAside, weapons.chooseGunTarget({&closeAside}, nullptr, nullptr, 0.8f));
  EXPECT_EQ(nullptr, weapons.chooseGunTarget({&farAside}, nullptr, nullptr, 0.8f));
  // Not while the gun reloads.
  weapons.fireMachineGuns(vec3_c(0, 0, 100), nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(nullptr, weapons.chooseGunTarget({&near}, nullptr, nullptr, 0.8f));
}

TEST_F(weapon_system_fixture, BombWithoutEnoughTimeOrSpeedPredictsNothing) {
  for (int type : {11, 10}) {
    armed_object_c& owner = unit();
    owner.setPosition(vec3_c(0, 500, 0));
    owner.setLinearVelocity(vec3_c(100, 0, 0));
    weapon_system_c& weapons =
        system(owner, "weapons = {" + std::to_string(type) + "} bombsight = 'sight.vo'\n");
    level.gameTime = 5.0;
    armed_object_c& aim = target(vec3_c(1048, 0, 0));
    launch_info_c info;
    weapons.getLaunchInfo(info, &owner);
    info.target = &aim;
    EXPECT_EQ(0.0f, weapons.rateShotKind5(info, nullptr)) << type;
    EXPECT_EQ(nullptr, weapons.chooseTarget(5, {&aim}, nullptr, nullptr, 0.8f));
    EXPECT_FALSE(weapons.getBombsight()->isVisible()) << type;
    EXPECT_EQ(0.0f, weapons.getBombsight()->getTranslation().x) << type;
  }
}

TEST_F(weapon_system_fixture, ApproachAngleStepsTheShortWayAcrossTheSeam) {
  weapon_system_c& weapons = system(unit(), "");
  level.frameStep = 0.1;
  struct case_s {
    float current, target, speed, result;
  };
  const float twoPi = 6.28318531f;
  const case_s cases[] = {
      {0.3f, 2.0f, 0.0f, 2.0f},             // speed 0: at once
      {0.3f, 2.0f, 1e-8f, 2.0f},            // below the epsilon
      {0.3f, 1.0f, 1.0f, 0.4f},             // one step of frame step x speed
      {1.0f, 0.35f, 1.0f, 0.9f},            // downwards
      {0.3f, 0.35f, 1.0f, 0.35f},           // not past the target
      {0.35f, 0.3f, 1.0f, 0.3f},            // nor downwards
      {0.3f, 1.0f, 2.0f, 0.5f},             // the speed scales the step
      {-0.2f, 3.5f, 1.0f, -0.3f + twoPi},   // across the seam from below 0
      {0.1f, 5.0f, 1.0f, 0.2f},             // across the seam upwards
      {6.25f, 0.05f, 1.0f, 6.35f - twoPi},  // and wrapped past 2 pi
  };
  for (const case_s& c : cases)
    EXPECT_NEAR(c.result, weapons.approachAngle(c.current, c.target, c.speed), 1e-5f)
        << c.current << " " << c.target << " " << c.speed;
}

TEST_F(weapon_system_fixture, TurretWithOneNodeClampsAtItsStops) {
  // A lone "hrot" is held at the horizontal stop instead of swinging back to 0.
  weapon_system_c& turret = system(unit(model({"hrot"})), "guns_horiz_stops = 1.0\n");
  ASSERT_EQ(nullptr, turret.getVerticalNode());
  vec3_c aim = direction(1.5f, 0.0f) * 100.0f;
  turret.update(&aim);
  EXPECT_NEAR(1.0f, turret.getHorizontalNode()->getRotation().h, 1e-4f);
  // A lone "vrot" turns in heading and pitch, the pitch clamped to the stops.
  weapon_system_c& mount = system(unit(model({"vrot"})), "guns_low_stop = -0.3 guns_high_stop = 0.4\n");
  aim = direction(0.3f, 0.5f) * 100.0f;
  mount.update(&aim);
  EXPECT_NEAR(0.3f, mount.getVerticalNode()->getRotation().h, 1e-4f);
  EXPECT_NEAR(0.4f, mount.getVerticalNode()->getRotation().p, 1e-4f);
  aim = direction(-0.2f, -0.9f) * 100.0f;
  mount.update(&aim);
  EXPECT_NEAR(-0.2f, mount.getVerticalNode()->getRotation().h, 1e-4f);
  EXPECT_NEAR(-0.3f, mount.getVerticalNode()->getRotation().p, 1e-4f);
}

TEST_F(weapon_system_fixture, TurretHoldsAtAHorizontalStopOrSwingsBack) {
  struct case_s {
    float aim;
    float heading;
  };
  // Within 0.2 of a stop the turret holds there; farther out it swings back to 0.
  const case_s cases[] = {{0.5f, 0.5f},     {1.1f, 1.0f},   {1.18f, 1.0f}, {1.5f, 0.0f},
                          {-1.15f, -1.0f}, {-1.18f, -1.0f}, {-1.3f, 0.0f}};
  for (const case_s& c : cases) {
    aggregate_c* root = model({"hrot", "hrot/vrot"});
    weapon_system_c& weapons = system(unit(root), "guns_horiz_stops = 1.0\n");
    ASSERT_NE(nullptr, weapons.getHorizontalNode());
    const vec3_c aim = direction(c.aim, 0.0f) * 100.0f;
    weapons.update(&aim);
    EXPECT_NEAR(c.heading, weapons.getHorizontalNode()->getRotation().h, 1e-4f) << c.aim;
  }
}

TEST_F(weapon_system_fixture, TurretPitchStopsAndSpeed) {
  aggregate_c* root = model({"hrot", "hrot/vrot"});
  weapon_system_c& weapons = system(unit(root), "guns_low_stop = -0.3 guns_high_stop = 0.4 gun_vrot_speed = 10\n");
  // A pitch of 0.5 (below the horizon: a positive pitch lowers) is held at the high stop.
  const vec3_c aim = direction(0.0f, 0.5f) * 100.0f;
  level.frameStep = 1.0;
  weapons.update(&aim);
  EXPECT_NEAR(0.4f, weapons.getVerticalNode()->getRotation().p, 1e-4f);
  // At speed 1 and a step of 0.1 the pitch moves by 0.1 toward the aim.
  weapon_system_c& slow = system(unit(model({"hrot", "hrot/vrot"})), "gun_vrot_speed = 1\n");
  level.frameStep = 0.1;
  slow.update(&aim);
  EXPECT_NEAR(0.1f, slow.getVerticalNode()->getRotation().p, 1e-4f);
}

TEST_F(weapon_system_fixture, RotateGunsBoundsThePitchTheOtherWayRound) {
  aggregate_c* root = model({"hrot", "hrot/vrot"});
  weapon_system_c& weapons = system(
      unit(root), "guns_low_stop = 0.3 guns_high_stop = -0.2 guns_horiz_stops = 1 gun_vrot_speed = 1 gun_hrot_speed = 1\n");
  weapons.rotateGuns(1.0f, 2.0f);
  EXPECT_NEAR(0.3f, weapons.getVerticalNode()->getRotation().p, 1e-5f);
  EXPECT_NEAR(1.0f, weapons.getHorizontalNode()->getRotation().h, 1e-5f);
  weapons.rotateGuns(-5.0f, -0.5f);
  EXPECT_NEAR(-0.2f, weapons.getVerticalNode()->getRotation().p, 1e-5f);
  EXPECT_NEAR(0.5f, weapons.getHorizontalNode()->getRotation().h, 1e-5f);
}

TEST_F(weapon_system_fixture, SaveThenLoadGivesTheSameRecord) {
  aggregate_c* root = model({"hrot", "hrot/vrot", "gun_a"});
  armed_object_c& owner = unit(root);
  // Every value differs from its neighbours, so that no two fields can trade places unseen.
  weapon_system_c& weapons =
      system(owner, "machine_gun = 1 weapons = {1, 3, 5} guns_low_stop = -0.5 guns_high_stop = 0.25 "
                    "guns_horiz_stops = 1.5 gun_hrot_speed = 2 gun_vrot_speed = 3 weapons_use_pre_missile = true "
                    "bomb_coeff = 0.75 range_anglecos = 0.9 bombsight = 'sight.vo' torpedosight = 'round.vo'\n");
  weapons.enableFiring(3, false);
  weapons.enableFiring(5, false);
  level.gameTime = 1.5;
  ASSERT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  std::stringstream first;
  weapons.save(first);
  const std::string text = first.str();
  EXPECT_EQ(0u, text.find("1 ")) << text;
  // Gun 1, the drawn volley time, then five slots, the stops, speeds, gun, flags, weapon list,
  // sights, bomb coefficient, disabled kinds and the slot records (empty kinds 2 and 4).
  const size_t time = text.find(' ') + 1;
  EXPECT_EQ(" 5 1 -0.5 1 0.25 1 1.5 2 3 1 1 0.9 3 1 3 5 \"sight.vo\" \"round.vo\" 0.75 2 3 5 1 1.5 1 0 0 0 "
            "5 -0.9 1000000 0 0 0 3 -0.9 3 ",
            text.substr(text.find(' ', time))) << text;

  weapon_system_c loaded;
  loaded.load(&owner, root, first);
  std::stringstream second;
  loaded.save(second);
  EXPECT_EQ(text, second.str());
  EXPECT_EQ(1u, loaded.getSlot(1)->ammo);
  EXPECT_FLOAT_EQ(1.5f, loaded.getSlot(1)->lastShotTime);
  EXPECT_FLOAT_EQ(0.75f, loaded.getBombCoefficient());
  ASSERT_NE(nullptr, loaded.getTorpedoSight());
  EXPECT_FALSE(loaded.getTorpedoSight()->isVisible());
  EXPECT_EQ(1u, loaded.getBarrels().size());
  EXPECT_NE(nullptr, loaded.getHorizontalNode());
  ASSERT_NE(nullptr, loaded.getBombsight());
  EXPECT_FALSE(loaded.getBombsight()->isVisible());
  EXPECT_TRUE(loaded.isFiringDisabled(5));

  // A machine-gun id the library does not know: the record starts with 0, the script's id stays.
  std::stringstream unknown;
  system(unit(), "machine_gun = 7\n").save(unknown);
  EXPECT_EQ(0u, unknown.str().find("0 ")) << unknown.str();
  EXPECT_NE(std::string::npos, unknown.str().find(" 0 0 0 0 0 0 0 0 0 7 0 0.8 0 ")) << unknown.str();
}

TEST_F(weapon_system_fixture, MalformedRecordFailsClearly) {
  for (const char* text : {"", "1 0.5 99999 ", "1 0.5 2 0 0 0 0 0 0 0 0 0 0 0.8 -4 "}) {
    std::stringstream record(text);
    weapon_system_c loaded;
    EXPECT_THROW(loaded.load(&unit(), nullptr, record), std::runtime_error) << text;
  }
}

TEST_F(weapon_system_fixture, LookAtTargetTurnsTheProjectile) {
  armed_object_c& owner = unit();
  weapon_system_c& weapons = system(owner, "weapons = {7}\n");
  armed_object_c& aim = target(vec3_c(100, 0, 100));
  level.gameTime = 1.0;
  ASSERT_TRUE(weapons.fire(7, &aim, nullptr, true));
  auto* missile = dynamic_cast<test_missile_c*>(newest());
  ASSERT_NE(nullptr, missile);
  const vec3_c forward = missile->getOrientation().getRow(2);
  EXPECT_NEAR(std::sqrt(0.5f), forward.x, 1e-5f);
  EXPECT_NEAR(std::sqrt(0.5f), forward.z, 1e-5f);
  EXPECT_NEAR(0.0f, dot(forward, missile->getOrientation().getRow(1)), 1e-5f);
  // Up = forward x the old right axis (1, 0, 0), right = up x forward, neither renormalised.
  EXPECT_NEAR(std::sqrt(0.5f), missile->getOrientation().getRow(1).y, 1e-5f);
  EXPECT_NEAR(0.5f, missile->getOrientation().getRow(0).x, 1e-5f);
  EXPECT_NEAR(-0.5f, missile->getOrientation().getRow(0).z, 1e-5f);
  EXPECT_EQ(&aim, missile->targetObject);
  EXPECT_EQ(&owner, missile->getParent());
  EXPECT_EQ(1, missile->applied);
  EXPECT_EQ((std::vector<uint32_t>{missile->getUID()}), level.announced);
  EXPECT_EQ((std::vector<std::string>{std::to_string(missile->getUID()) + " 1 1"}), level.follows);
  EXPECT_EQ("somemissile", missile->getName());
}

TEST_F(weapon_system_fixture, FlakAimsAtTheInterceptAndBurstsEarly) {
  weapon_system_c& weapons = system(unit(), "weapons = {6}\n");
  armed_object_c& aim = target(vec3_c(0, 0, 100), vec3_c(1, 0, 0));
  level.gameTime = 1.0;
  ASSERT_TRUE(weapons.fire(4, &aim, nullptr, false));
  auto* missile = dynamic_cast<test_missile_c*>(newest());
  ASSERT_NE(nullptr, missile);
  ASSERT_TRUE(missile->hasPoint);
  EXPECT_EQ(nullptr, missile->targetObject);
  EXPECT_NEAR(3.0f, missile->targetPoint.x, 1e-4f);
  EXPECT_NEAR(100.0f, missile->targetPoint.z, 1e-4f);
  EXPECT_NEAR(std::sqrt(100.0f * 100.0f + 9.0f) / 300.0f, missile->ttlScale, 1e-5f);

  // From a launcher 50 ahead: the intercept is led from the launcher, the burst time from the owner.
  aggregate_c* root = model({"rail1"});
  root->getObject(0)->setTranslation(vec3_c(0, 0, 50));
  weapon_system_c& launcher = system(unit(root), "weapons = {13}\n");
  ASSERT_TRUE(launcher.fire(4, &aim, nullptr, false));
  auto* led = dynamic_cast<test_missile_c*>(newest());
  ASSERT_NE(nullptr, led);
  EXPECT_NEAR(1.5f, led->targetPoint.x, 1e-4f);
  EXPECT_NEAR(std::sqrt(100.0f * 100.0f + 1.5f * 1.5f) / 300.0f, led->ttlScale, 1e-5f);

  // Far away the time to live stays whole.
  armed_object_c& distant = target(vec3_c(0, 0, 500), vec3_c(10, 0, 0));
  level.gameTime = 2.0;
  ASSERT_TRUE(weapons.fire(4, &distant, nullptr, false));
  EXPECT_FLOAT_EQ(1.0f, dynamic_cast<test_missile_c*>(newest())->ttlScale);
}

TEST_F(weapon_system_fixture, UntargetedShotAimsFarAheadAndSoundsOncePerShot) {
  armed_object_c& owner = unit();
  owner.setPosition(vec3_c(1, 2, 3));
  weapon_system_c& weapons = system(owner, "weapons = {1}\n");
  level.gameTime = 1.0;
  ASSERT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  auto* missile = dynamic_cast<test_missile_c*>(newest());
  ASSERT_NE(nullptr, missile);
  ASSERT_TRUE(missile->hasPoint);
  EXPECT_FLOAT_EQ(100003.0f, missile->targetPoint.z);
  EXPECT_FLOAT_EQ(1.0f, missile->targetPoint.x);
  EXPECT_EQ((std::vector<std::string>{"sound launch.wav 1 2 3 1"}), fx.log);
  level.gameTime = 11.0;
  ASSERT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  EXPECT_EQ(2u, fx.log.size());
  EXPECT_TRUE(level.follows.empty());
}

TEST_F(weapon_system_fixture, TorpedoGetsItsLaunchOrientation) {
  armed_object_c& owner = unit();
  owner.setLinearVelocity(vec3_c(0, 0, 40));
  mat3x3_c turned;
  turned.setRotation(hpb_c(0.5f, 0.0f, 0.0f));
  owner.setOrientation(turned);
  weapon_system_c& weapons = system(owner, "weapons = {4} bomb_coeff = 0.25\n");
  level.gameTime = 1.0;
  ASSERT_TRUE(weapons.fire(6, nullptr, nullptr, false));
  auto* torpedo = dynamic_cast<test_torpedo_c*>(newest());
  ASSERT_NE(nullptr, torpedo);
  EXPECT_TRUE(torpedo->launched);
  EXPECT_FLOAT_EQ(turned.getRow(2).x, torpedo->orientation.getRow(2).x);
  EXPECT_FLOAT_EQ(10.0f, torpedo->getLinearVelocity().z);  // the owner's 40 x the bomb coefficient
}

TEST_F(weapon_system_fixture, KindTwoIsRatedWithTheReloadingKindOneSlot) {
  armed_object_c& owner = unit();
  weapon_system_c& weapons = system(owner, "weapons = {1, 2}\n");
  armed_object_c& aim = target(vec3_c(0, 0, 200));
  level.gameTime = 1.0;
  ASSERT_TRUE(weapons.fire(1, nullptr, nullptr, false));
  level.gameTime = 2.0;
  ASSERT_FALSE(weapons.isWeaponReady(1));
  ASSERT_TRUE(weapons.isWeaponReady(2));
  launch_info_c info;
  weapons.getLaunchInfo(info, &owner);
  info.target = &aim;
  EXPECT_FLOAT_EQ(1.0f, weapons.rateShotKind1(info));
  EXPECT_FLOAT_EQ(10.0f, info.timeBudget);  // the kind-1 slot's values
  // Passing 7 units beside the target (range 5, extent 4): 1 - (2 / 4)^2.
  aim.setPosition(vec3_c(7, 0, 200));
  EXPECT_FLOAT_EQ(0.75f, weapons.rateShotKind1(info));
  // 3 beyond the range, between half the extent and the extent: 1 - (3 / 4)^2.
  aim.setPosition(vec3_c(8, 0, 200));
  EXPECT_FLOAT_EQ(1.0f - 0.75f * 0.75f, weapons.rateShotKind1(info));
  aim.setPosition(vec3_c(10, 0, 200));
  EXPECT_FLOAT_EQ(0.0f, weapons.rateShotKind1(info));
  aim.setPosition(vec3_c(4, 0, 200));
  EXPECT_FLOAT_EQ(1.0f, weapons.rateShotKind1(info));
  // Too close: the closest approach comes within 0.3 s.
  aim.setPosition(vec3_c(0, 0, 25));
  EXPECT_FLOAT_EQ(0.0f, weapons.rateShotKind1(info));
}

TEST_F(weapon_system_fixture, ConeSearchPrefersTheStraightestQualifyingTarget) {
  armed_object_c& owner = unit();
  weapon_system_c& weapons = system(owner, "weapons = {2}\n");
  level.gameTime = 5.0;
  armed_object_c& ahead = target(vec3_c(5, 0, 300));
  armed_object_c& aside = target(vec3_c(100, 0, 300));
  armed_object_c& friendly = target(vec3_c(0, 0, 300), vec3_c(0, 0, 0), 4.0f, 1);
  armed_object_c& tooFar = target(vec3_c(0, 0, 650));
  EXPECT_EQ(&ahead, weapons.chooseTarget(2, {&aside, &friendly, &ahead, &tooFar}, nullptr, nullptr, 0.8f));
  EXPECT_EQ(&aside, weapons.chooseTarget(2, {&aside, &friendly, &tooFar}, nullptr, nullptr, 0.8f));
  ahead.kill();
  EXPECT_EQ(&aside, weapons.chooseTarget(2, {&ahead, &aside}, nullptr, nullptr, 0.8f));
  // Within 0.6 of the reach (600) and inside the aim cone (cosine 0.8) of the unit's forward axis.
  EXPECT_TRUE(weapons.canHitTarget(2, &aside));
  EXPECT_FALSE(weapons.canHitTarget(2, &tooFar));
  EXPECT_FALSE(weapons.canHitTarget(2, &target(vec3_c(300, 0, 300))));
  // On the cone's edge: 500 away at cosine 400 / 500, exactly 0.8 in floats, still inside.
  EXPECT_TRUE(weapons.canHitTarget(2, &target(vec3_c(300, 0, 400))));
  EXPECT_FALSE(weapons.canHitTarget(2, &target(vec3_c(301, 0, 400))));
  EXPECT_FALSE(weapons.canHitTarget(2, nullptr));
}

TEST_F(weapon_system_fixture, VolleyFiresFromEveryBarrelAfterTheDrawnOffset) {
  // Every node whose name holds "gun" anywhere is a barrel.
  aggregate_c* root = model({"gun_l", "gun_r", "hull", "turret:mgun"});
  root->getObject(0)->setTranslation(vec3_c(-1, 0, 0));
  root->getObject(1)->setTranslation(vec3_c(1, 0, 0));
  root->getObject(3)->setTranslation(vec3_c(0, 1, 0));
  armed_object_c& owner = unit(root);
  globalRandom().seed(7);
  const float offset = [] {
    globalRandom().seed(7);
    return random01();
  }();
  globalRandom().seed(7);
  weapon_system_c& weapons = system(owner, "machine_gun = 1\n");
  ASSERT_EQ(3u, weapons.getBarrels().size());
  EXPECT_FLOAT_EQ(-0.45f + offset, weapons.getLastVolleyTime());
  EXPECT_EQ(1, weapons.getMachineGunBulletType());
  EXPECT_FLOAT_EQ(500.0f, weapons.getMachineGunBulletSpeed());

  const vec3_c aim(0, 0, 100);
  const vec3_c effectOffset(0, 0, 2);
  const int visuals[] = {41, 42, 43};
  const int sounds[] = {51, 52, 53};
  level.gameTime = double(weapons.getLastVolleyTime()) + double(0.5f);
  EXPECT_FALSE(weapons.isMachineGunReady());
  weapons.fireMachineGuns(aim, visuals, sounds, 3, &effectOffset);
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  level.gameTime += 0.001;
  EXPECT_TRUE(weapons.isMachineGunReady());
  weapons.fireMachineGuns(aim, visuals, sounds, 3, &effectOffset);
  ASSERT_EQ(3u, bullets->getLiveBullets().size());
  auto it = bullets->getLiveBullets().begin();
  for (const vec3_c& origin : {vec3_c(-1, 0, 0), vec3_c(1, 0, 0), vec3_c(0, 1, 0)}) {
    const mat4x3_c& m = (*it++)->transform;
    EXPECT_FLOAT_EQ(origin.x, m.getTranslation().x);
    EXPECT_FLOAT_EQ(origin.y, m.getTranslation().y);
    vec3_c expected = aim - origin;
    expected.normalize();
    EXPECT_NEAR(expected.x, m.getRow(2).x, 1e-5f);
    EXPECT_NEAR(expected.y, m.getRow(2).y, 1e-5f);
    EXPECT_NEAR(expected.z, m.getRow(2).z, 1e-5f);
  }
  // Each flash hangs on its barrel again; only the first two barrels sound, at the offset origin.
  EXPECT_EQ((std::vector<std::string>{"stop 41", "attach 41 gun_l", "sound stop 51", "sound play 51 -1 0 2 1",
                                      "stop 42", "attach 42 gun_r", "sound stop 52", "sound play 52 1 0 2 1",
                                      "stop 43", "attach 43 turret:mgun"}),
            fx.log);
  // Not again within the period.
  level.gameTime += 0.4;
  weapons.fireMachineGuns(aim, visuals, sounds, 3, nullptr);
  EXPECT_EQ(3u, bullets->getLiveBullets().size());
  // Fewer uids than barrels: the others fire without effects.
  fx.log.clear();
  level.gameTime += 1.0;
  weapons.fireMachineGuns(aim, visuals, sounds, 1, nullptr);
  EXPECT_EQ(6u, bullets->getLiveBullets().size());
  EXPECT_EQ((std::vector<std::string>{"stop 41", "attach 41 gun_l", "sound stop 51", "sound play 51 -1 0 0 1"}),
            fx.log);
}

TEST_F(weapon_system_fixture, VolleyWithoutBarrelsLeavesTheOwnersPosition) {
  armed_object_c& owner = unit();
  owner.setPosition(vec3_c(5, 6, 7));
  weapon_system_c& weapons = system(owner, "machine_gun = 1\n");
  level.gameTime = 10.0;
  weapons.fireMachineGuns(vec3_c(5, 6, 100), nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(1u, bullets->getLiveBullets().size());
  const mat4x3_c& m = bullets->getLiveBullets().front()->transform;
  EXPECT_FLOAT_EQ(5.0f, m.getTranslation().x);
  EXPECT_FLOAT_EQ(6.0f, m.getTranslation().y);
  EXPECT_FLOAT_EQ(7.0f, m.getTranslation().z);
  EXPECT_FLOAT_EQ(1.0f, m.getRow(2).z);
  EXPECT_TRUE(fx.log.empty());
  // The first uids go to the one bullet; the flash hangs on the owner's model (none here).
  const int visuals[] = {41, 42};
  const int sounds[] = {51, 52};
  level.gameTime = 20.0;
  weapons.fireMachineGuns(vec3_c(5, 6, 100), visuals, sounds, 2, nullptr);
  EXPECT_EQ(2u, bullets->getLiveBullets().size());
  EXPECT_EQ((std::vector<std::string>{"stop 41", "attach 41 -", "sound stop 51", "sound play 51 5 6 7 1"}), fx.log);
}

TEST_F(weapon_system_fixture, DisarmKeepsTheConfigurationAndClearForgetsIt) {
  aggregate_c* root = model({"gun_a", "rail1"});
  armed_object_c& owner = unit(root);
  weapon_system_c& weapons = system(owner, "machine_gun = 1 weapons = {1, 8} weapons_use_pre_missile = true "
                                           "bombsight = 'sight.vo' guns_low_stop = 0.2\n");
  weapons.disarm();
  EXPECT_FALSE(weapons.hasWeapon(1));
  EXPECT_EQ(nullptr, weapons.getBombsight());
  EXPECT_TRUE(weapons.getBarrels().empty());
  EXPECT_TRUE(weapons.hasMachineGun());
  EXPECT_EQ((std::vector<int>{1, 8}), weapons.getWeaponList());
  // A respawn reads the script again: the listed weapons and the nodes come back.
  auto script = run("");
  weapons.readScript(&owner, *script);
  EXPECT_TRUE(weapons.hasWeapon(1));
  EXPECT_EQ(1u, weapons.getSlot(8)->dummies.size());
  EXPECT_EQ(1u, weapons.getBarrels().size());
  weapons.clear();
  EXPECT_EQ(nullptr, weapons.getOwner());
  EXPECT_FALSE(weapons.hasAnyWeapon());
  EXPECT_TRUE(weapons.getWeaponList().empty());
}

TEST_F(weapon_system_fixture, TurretPitchHoldsWithinTwoTenthsOfAStop) {
  struct case_s {
    float aim;
    float pitch;
  };
  const case_s cases[] = {{0.3f, 0.3f}, {0.58f, 0.4f}, {0.65f, 0.0f}, {-0.48f, -0.3f}, {-0.55f, 0.0f}};
  for (const case_s& c : cases) {
    weapon_system_c& weapons =
        system(unit(model({"hrot", "hrot/vrot"})), "guns_low_stop = -0.3 guns_high_stop = 0.4\n");
    const vec3_c aim = direction(0.0f, c.aim) * 100.0f;
    weapons.update(&aim);
    EXPECT_NEAR(c.pitch, weapons.getVerticalNode()->getRotation().p, 1e-4f) << c.aim;
  }
}

// Bomb targets are units that collision can damage: one with collision damage off is passed over.
TEST_F(weapon_system_fixture, ABombTargetWithCollisionDamageOffIsPassedOver) {
  armed_object_c& owner = unit();
  owner.setPosition(vec3_c(0, 500, 0));
  owner.setLinearVelocity(vec3_c(100, 0, 0));
  weapon_system_c& weapons = system(owner, "weapons = {3} bombsight = 'sight.vo'\n");
  level.gameTime = 5.0;
  armed_object_c& onTheSpot = target(vec3_c(1049, 0, 0));
  armed_object_c& beside = target(vec3_c(1049, 0, 12));
  onTheSpot.setCategory(0x4);
  beside.setCategory(0x4);
  objects.setObjTable();
  EXPECT_EQ(&onTheSpot, weapons.chooseTarget(5, {}, nullptr, nullptr, 0.8f));
  onTheSpot.setCollisionDamageOff(1);
  EXPECT_EQ(&beside, weapons.chooseTarget(5, {}, nullptr, nullptr, 0.8f));
}

// An untargeted round from a launcher aims far ahead along the owner's forward axis, from the
// launcher.
TEST_F(weapon_system_fixture, UntargetedShotFromALauncherAimsAlongTheOwnersAxis) {
  aggregate_c* root = model({"rail1"});
  mat4x3_c sideways;
  sideways.setRotation(hpb_c(1.5707964f, 0, 0));
  sideways.getTranslation() = vec3_c(0, 0, 50);
  root->getObject(0)->setLocalTransformation(sideways, true, true);
  ASSERT_GT(root->getObject(0)->getWorldOrientation().getRow(2).x, 0.99f);
  weapon_system_c& weapons = system(unit(root), "weapons = {8}\n");
  level.gameTime = 1.0;
  ASSERT_TRUE(weapons.fire(8, nullptr, nullptr, false));
  auto* missile = dynamic_cast<test_missile_c*>(newest());
  ASSERT_NE(nullptr, missile);
  ASSERT_TRUE(missile->hasPoint);
  EXPECT_NEAR(0.0f, missile->targetPoint.x, 1e-2f);
  EXPECT_NEAR(100050.0f, missile->targetPoint.z, 1e-2f);
}

}  // namespace

// Target choice measures against half a target's extent: a bomb target's score is its squared
// distance from the impact less its half extent squared, and a ship is a torpedo target only when
// the run passes within half its extent.
TEST_F(weapon_system_fixture, BombAndTorpedoTargetsCountHalfTheirExtent) {
  armed_object_c& bomber = unit();
  bomber.setPosition(vec3_c(0, 500, 0));
  bomber.setLinearVelocity(vec3_c(100, 0, 0));
  weapon_system_c& bombs = system(bomber, "weapons = {3}\n");
  level.gameTime = 5.0;
  launch_info_c drop;
  bombs.getLaunchInfo(drop, &bomber);
  drop.timeBudget = 11.0f;
  drop.stepScale = 500.0f;
  drop.largestStep = 2.0f;
  drop.smallestStep = 0.05f;
  vec3_c impact;
  ASSERT_TRUE(bombs.predictImpact(drop, &impact, nullptr, nullptr));
  // Big, 10 away: 100 - 8² = 36; small, 5 away: 25 - 2² = 21. (Whole extents would reverse it.)
  armed_object_c& big = target(impact + vec3_c(0, 0, 10), vec3_c(0, 0, 0), 16.0f);
  armed_object_c& small = target(impact + vec3_c(0, 0, -5), vec3_c(0, 0, 0), 4.0f);
  big.setCategory(0x4);
  small.setCategory(0x4);
  objects.setObjTable();
  EXPECT_EQ(&small, bombs.chooseTarget(5, {}, nullptr, nullptr, 0.8f));

  armed_object_c& plane = unit();
  plane.setPosition(vec3_c(0, 100, 0));
  plane.setLinearVelocity(vec3_c(0, 0, 50));
  weapon_system_c& torpedoes = system(plane, "weapons = {4}\n");
  launch_info_c run;
  torpedoes.getLaunchInfo(run, &plane);
  run.timeBudget = 40.0f;
  run.stepScale = 1000.0f;
  run.largestStep = 1.0f;
  run.smallestStep = 0.05f;
  vec3_c water;
  ASSERT_TRUE(torpedoes.predictImpact(run, &water, nullptr, nullptr));
  struct row_s {
    float miss;
    bool chosen;
  };
  for (const row_s& r : {row_s{1.5f, true}, row_s{3.0f, false}}) {
    SCOPED_TRACE(r.miss);
    armed_object_c& ship = target(water + vec3_c(r.miss, 0, 200));  // extent 4
    ship.setCategory(0x40);
    EXPECT_EQ(r.chosen ? &ship : nullptr, torpedoes.chooseTarget(6, {&ship}, nullptr, nullptr, 0.8f));
    ship.kill();
  }
}
