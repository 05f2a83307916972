// Energy and hits: setEnergy, the immortal floor, kill counters and pilot statuses, and the
// level-script callbacks of a hit in their order.

#include <gtest/gtest.h>

#include "game/objects/core/object_manager.h"
#include "tests/game/objects/fakes.h"

namespace {

// The names the recording level is given as callbacks. Those ending in _X belong to an object
// named X; the tests use that name when they want them called.
const std::vector<std::string> allCallbacks = {
    "onPilotHit",   "onObjectHit_X",        "onObjectDeath_X",      "onObjectDeath",
    "onObjectAlmostDead_X", "onObjectAlmostDead", "gdzieStrzelaszMatole", "level_youkilledafriend"};

// Each test gets a fresh fixture, so uids start at 10 again and the expected call texts can name
// them. The level is declared before the manager because the manager is given its address; members
// are destroyed in reverse order, so the level also outlives it.
class hits_test : public ::testing::Test {
protected:
  recording_level_c level{allCallbacks};
  object_manager_c manager{&level};
  uint32_t uid = 10;

  // Makes an object whose maximum and current energy are both _max. The script is gone when this
  // returns, so what the object needs from it must be read during construction.
  std::unique_ptr<test_object_c> make(uint32_t _type, const char* _name, int _iff = 0, float _max = 10.0f)
  {
    script_c script;
    const std::string text = "energy = " + std::to_string(_max);
    script.load("e.lua", nullptr, text.c_str());
    script.call(nullptr, 0);
    auto object = std::make_unique<test_object_c>(uid++, _type, _name, &script, nullptr, 0, &manager);
    object->setIFF(_iff);
    return object;
  }
};

TEST_F(hits_test, SetEnergy) {
  // A damage above 0 is subtracted from the current energy and the value is ignored: 10 with
  // damage 3 gives 7 although the value is 0. Otherwise the value is set, limited to the maximum,
  // so 12 becomes 10. A vanishing share counts as dead: 1e-8 of 10 becomes 0, while 1e-6 stays and
  // has its share of 1e-7 raised.
  const struct {
    float start, value, damage, energy, normalized;
  } rows[] = {
      {10, 5, 0, 5, 0.5f}, {10, 0, 10, 0, 0}, {10, 12, 0, 10, 1}, {10, 0, 3, 7, 0.7f},
      {10, 1e-8f, 0, 0, 0}, {4, 0, 9.9999999f, 0, 0}, {10, 0, -2, 0, 0},  // no damage: the value
      {10, 1.0e-6f, 0, 1.0e-6f, 1.1920929e-7f},  // raised to 2^-23
  };
  for (const auto& row : rows) {
    auto object = make(OBJ_BUILDING, nullptr);
    // With damage 0 this sets the starting energy directly; the call under test follows.
    object->setEnergy(row.start, 0);
    object->setEnergy(row.value, row.damage);
    EXPECT_FLOAT_EQ(row.energy, object->getEnergy()) << row.value << " " << row.damage;
    EXPECT_FLOAT_EQ(row.normalized, object->getNormalizedEnergy()) << row.value << " " << row.damage;
  }
  auto object = make(OBJ_BUILDING, nullptr);
  object->setEnergy(std::nanf(""), 0);
  // NaN is ignored rather than stored, since it would spoil later comparisons and subtractions.
  EXPECT_EQ(10.0f, object->getEnergy());
}

TEST_F(hits_test, ImmortalFloorAndUnstoppableDamage) {
  auto object = make(OBJ_BUILDING, "X", 0, 200);
  object->setImmortal(true);
  EXPECT_TRUE(object->hit(1000, nullptr, nullptr));
  // The floor for an immortal object is a thousandth of its maximum, here 200 * 0.001 = 0.2. The
  // first hit is accepted because it still lowers the energy to that floor; the next one changes
  // nothing and is refused.
  EXPECT_FLOAT_EQ(0.2f, object->getEnergy());
  EXPECT_FLOAT_EQ(0.001f, object->getNormalizedEnergy());
  EXPECT_FALSE(object->hit(1000, nullptr, nullptr));
  EXPECT_FLOAT_EQ(0.2f, object->getEnergy());
  // A damage this large goes through immortality and kills.
  EXPECT_TRUE(object->hit(9999999, nullptr, nullptr));
  EXPECT_EQ(0.0f, object->getEnergy());
  EXPECT_FALSE(object->hit(5, nullptr, nullptr));  // no energy: refused
  // Refused hits call nothing, so just the two accepted ones appear: one ending at the floor, one
  // in death. The callback with the name of the object comes before the general one.
  EXPECT_EQ((std::vector<std::string>{"onObjectHit_X", "onObjectAlmostDead_X", "onObjectAlmostDead",
                                      "onObjectHit_X", "onObjectDeath_X", "onObjectDeath"}),
            level.callNames());
  // A damage that is not above 0 is refused instead of emptying the energy.
  auto other = make(OBJ_BUILDING, nullptr);
  EXPECT_FALSE(other->hit(0, nullptr, nullptr));
  EXPECT_FALSE(other->hit(-4, nullptr, nullptr));
  // NaN is not above 0 either, so it must not slip through the test.
  EXPECT_FALSE(other->hit(std::nanf(""), nullptr, nullptr));
  EXPECT_EQ(10.0f, other->getEnergy());
}

TEST_F(hits_test, PilotHitReportsEachNewTwentyPercentStep) {
  auto pilot = make(OBJ_JET_PLANE, nullptr, 1, 100);
  pilot->setPilotID(2);
  const struct {
    float damage;
    bool reported;
    // The step is the energy in percent rounded down to a multiple of 20. The energies run 95, 81,
    // 79 and 0, giving 80, 80, 60 and 0; the second hit stays within its step and is not reported.
    int level;
  } rows[] = {{5, true, 80}, {14, false, 80}, {2, true, 60}, {79, true, 0}};
  size_t reports = 0;
  for (const auto& row : rows) {
    pilot->hit(row.damage, nullptr, nullptr);
    if (row.reported) ++reports;
    EXPECT_EQ(reports, level.calls().size()) << row.damage;
    EXPECT_EQ(row.level, pilot->getLastPilotHitLevel()) << row.damage;
  }
  // The arguments are the victim, the damage, the shooter, which is 0 when there is none, and the
  // share of energy left. The long number is the float 0.95 widened to a double.
  EXPECT_EQ("onPilotHit 10 5 0 0.94999998807907", level.calls()[0]);
  // Its death sets the pilot's status.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 1}}), level.players.statuses);

  // An immortal pilot at its floor has reported step 0 already; its death reports again.
  auto ace = make(OBJ_JET_PLANE, nullptr, 1, 100);
  ace->setPilotID(3);
  ace->setImmortal(true);
  ace->hit(500, nullptr, nullptr);
  EXPECT_EQ(0, ace->getLastPilotHitLevel());
  ace->hit(9999999, nullptr, nullptr);
  // The calls of the first pilot are still in the list, so the last two are looked at.
  const std::vector<std::string> calls = level.calls();
  ASSERT_LE(2u, calls.size());
  EXPECT_EQ("onPilotHit 11 500 0 0.0010000000474975", calls[calls.size() - 2]);
  EXPECT_EQ("onPilotHit 11 9999999 0 0", calls.back());
}

TEST_F(hits_test, PilotHitNeedsAPilotOnEitherSide) {
  const struct {
    int victimPilot, shooterPilot;
    bool shooterKilled, reported;
  } rows[] = {
      {-1, -1, false, false},  // no pilot anywhere
      {-1, 2, false, true},    // a live shooter with a pilot
      {-1, 2, true, false},    // a shooter already killed
      {5, -1, false, true},    // the victim's own pilot
      {5, 5, false, true},
  };
  for (const auto& row : rows) {
    // A level and a manager for each row let the uids be used again and keep the calls of one row
    // out of the next.
    recording_level_c rowLevel{{"onPilotHit"}};
    object_manager_c rowManager{&rowLevel};
    test_object_c shooter(10, OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &rowManager);
    shooter.setPilotID(row.shooterPilot);
    if (row.shooterKilled) shooter.kill();
    test_object_c victim(11, OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &rowManager);
    victim.setPilotID(row.victimPilot);
    victim.hit(3, &shooter, nullptr);
    EXPECT_EQ(row.reported ? 1u : 0u, rowLevel.calls().size()) << row.victimPilot << " " << row.shooterPilot;
  }
}

TEST_F(hits_test, PlayerKillingAFriendlyJet) {
  auto player = make(OBJ_PLAYER_FIGHTER, nullptr, 1);
  player->setPilotID(0);
  auto jet = make(OBJ_JET_PLANE, "X", 2);
  jet->setCategory(5);
  // Sides 1 and 2 have a product above 0, so the two are friends although their numbers differ.
  EXPECT_TRUE(jet->hit(12, player.get(), nullptr));
  // The hit is reported first, then the death, and the two callbacks about the player last. Those
  // get the victim, the shooter, the side 2, the category 5 and the damage 12 of the jet.
  EXPECT_EQ((std::vector<std::string>{"onPilotHit 11 12 10 0", "onObjectHit_X 11 12 10 0", "onObjectDeath_X 11 10",
                                      "onObjectDeath 11 10", "gdzieStrzelaszMatole 11 10 2 5 12",
                                      "level_youkilledafriend 11 10 2 5 12"}),
            level.calls());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}}), level.players.kills);

  // Hitting the dead jet again is refused: no second kill credit, no callbacks.
  EXPECT_FALSE(jet->hit(12, player.get(), nullptr));
  EXPECT_EQ(6u, level.calls().size());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}}), level.players.kills);
}

// Only an immortal unit is reported almost dead: a mortal one below the same floor is just hit.
TEST_F(hits_test, AMortalUnitBelowTheFloorIsNotAlmostDead) {
  // 9995 of 10000 leaves 5, a share of 0.0005, which is below the floor of 0.001 for immortal
  // units.
  auto object = make(OBJ_BUILDING, "X", 0, 10000);
  EXPECT_TRUE(object->hit(9995, nullptr, nullptr));
  EXPECT_FLOAT_EQ(0.0005f, object->getNormalizedEnergy());
  EXPECT_EQ((std::vector<std::string>{"onObjectHit_X"}), level.callNames());
}

// The player is on side 1, so the sign of victimIff is the relation. Enemies and others of one
// type have neighbouring counters, such as 0 and 1 for jets or 4 and 5 for buildings. A neutral
// creature goes to 10, as the missile does. The first player callback is for victims that are not
// enemies and the second for friends; ram damage on a neutral silences the first but leaves the
// counter alone.
TEST_F(hits_test, KillCountersAndPlayerCallbacksBySide) {
  const struct {
    uint32_t victimType;
    int victimIff;
    float ramDamage;
    int counter;
    std::vector<std::string> playerCalls;
  } rows[] = {
      {OBJ_CREATURE, 0, 0, 10, {"gdzieStrzelaszMatole"}},
      {OBJ_BUILDING, 0, 0, 5, {"gdzieStrzelaszMatole"}},
      {OBJ_BUILDING, 0, 3, 5, {}},  // a neutral that rams is fair game
      {OBJ_CREATURE, 1, 0, 3, {"gdzieStrzelaszMatole", "level_youkilledafriend"}},
      {OBJ_CREATURE, -1, 0, 2, {}},
      {OBJ_HELICOPTER, -1, 0, 8, {}},
      {OBJ_VEHICLE, 1, 0, 7, {"gdzieStrzelaszMatole", "level_youkilledafriend"}},
      {OBJ_JET_PLANE, -2, 0, 0, {}},
      {OBJ_JET_PLANE, 0, 0, 1, {"gdzieStrzelaszMatole"}},
      {OBJ_HELICOPTER, 3, 0, 9, {"gdzieStrzelaszMatole", "level_youkilledafriend"}},
      {OBJ_VEHICLE, -1, 0, 6, {}},
      {OBJ_BUILDING, -1, 0, 4, {}},
      {OBJ_BUILDING, 2, 0, 5, {"gdzieStrzelaszMatole", "level_youkilledafriend"}},
      {OBJ_MISSILE, -1, 0, 10, {}},
  };
  for (const auto& row : rows) {
    recording_level_c rowLevel{allCallbacks};
    object_manager_c rowManager{&rowLevel};
    test_object_c player(10, OBJ_PLAYER_FIGHTER, nullptr, nullptr, nullptr, 0, &rowManager);
    player.setIFF(1);
    player.setPilotID(4);
    test_object_c victim(11, row.victimType, nullptr, nullptr, nullptr, 0, &rowManager);
    victim.setIFF(row.victimIff);
    victim.setRamDamage(row.ramDamage);
    // The damage equals the default energy, so one hit kills.
    victim.hit(10, &player, nullptr);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{4, row.counter}}), rowLevel.players.kills) << row.victimType;
    std::vector<std::string> names = rowLevel.callNames();
    names.erase(names.begin());  // onPilotHit: the shooter has a pilot
    EXPECT_EQ(row.playerCalls, names) << row.victimType << " " << row.victimIff;
  }
}

TEST_F(hits_test, ShootingOneselfCreditsNothing) {
  auto player = make(OBJ_PLAYER_FIGHTER, "X", 1);
  player->setPilotID(4);
  EXPECT_TRUE(player->hit(20, player.get(), nullptr));
  EXPECT_TRUE(level.players.kills.empty());
  // The death of the pilot is still recorded, but neither a kill nor the two callbacks about
  // shooting friends follow from it.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{4, 1}}), level.players.statuses);
  EXPECT_EQ((std::vector<std::string>{"onPilotHit", "onObjectHit_X", "onObjectDeath_X", "onObjectDeath"}),
            level.callNames());
}

TEST_F(hits_test, NoDeathCallbacksWithoutANameAndNoneInASession) {
  // This shooter has no pilot, which keeps onPilotHit out of the way of the check.
  auto shooter = make(OBJ_JET_PLANE, nullptr, 1);
  auto unnamed = make(OBJ_BUILDING, nullptr, -1);
  unnamed->hit(100, shooter.get(), nullptr);
  EXPECT_TRUE(level.calls().empty());

  auto immortal = make(OBJ_BUILDING, nullptr, -1);
  immortal->setImmortal(true);
  immortal->hit(100, nullptr, nullptr);
  EXPECT_TRUE(level.calls().empty());

  // In a session the damage itself still counts, but callbacks, kills and pilot statuses are all
  // left out. The names and pilots are set so that outside a session this hit would have caused
  // them.
  level.session = true;
  auto player = make(OBJ_PLAYER_FIGHTER, nullptr, 1);
  player->setPilotID(1);
  auto friendJet = make(OBJ_JET_PLANE, "X", 1);
  friendJet->setPilotID(2);
  EXPECT_TRUE(friendJet->hit(20, player.get(), nullptr));
  EXPECT_EQ(0.0f, friendJet->getEnergy());
  EXPECT_TRUE(level.calls().empty());
  EXPECT_TRUE(level.players.kills.empty());
  EXPECT_TRUE(level.players.statuses.empty());

  // Mission over or no script: statistics but no callbacks.
  level.session = false;
  level.missionOver = true;
  auto late = make(OBJ_JET_PLANE, "X", 1);
  late->hit(20, player.get(), nullptr);
  EXPECT_TRUE(level.calls().empty());
  EXPECT_EQ(1u, level.players.kills.size());
}

TEST_F(hits_test, ScriptErrorsOfACallbackLeaveAsExceptions) {
  level.script->load("broken.lua", nullptr, "function onObjectHit_X() error('boom') end\nonPilotHit = 5");
  level.script->call(nullptr, 0);
  auto object = make(OBJ_BUILDING, "X");
  object->setPilotID(1);  // onPilotHit is a number: skipped
  EXPECT_THROW(object->hit(1, nullptr, nullptr), std::runtime_error);
  // The energy is lowered before the callbacks run, 10 to 9, so the damage stands even when a
  // script error leaves hit early.
  EXPECT_EQ(9.0f, object->getEnergy());
}

}  // namespace
