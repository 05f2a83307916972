// The jet brain's decision and execution: candidates and scores, the contacts, the command upkeep
// and the state switch, path waypoints, the flight envelope, the dodge, gun bursts, shot tests
// with real ray sensors, the weapon choice, and a short fight over real physics.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "content/params/walk_path.h"
#include "foundation/math/random.h"
#include "game/ai/jet_ai.h"
#include "game/ai/jet_plane.h"
#include "game/ai/tracker_plane.h"
#include "game/ai/weapon_choice.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/util/geometry.h"
#include "game/objects/util/scene_tree.h"
#include "scene/geom_object.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/sensor.h"
#include "tests/content/params/linear_walk_path.h"
#include "tests/game/ai/tracker_fixture.h"

namespace {

// The level of the fights: named paths and a player object.
class fight_level_c : public tracker_test_level_c {
public:
  using tracker_test_level_c::tracker_test_level_c;
  // The level owns its paths by name. The fixture's path replaces the entry when a name is used
  // again, which destroys the old path, so a reference kept from an earlier call with that name
  // must not be used afterwards.
  std::map<std::string, std::unique_ptr<walk_path_c>> paths;
  game_object_c* player = nullptr;
  // Names that were not registered go on to the base class, whose answer is the level's error.
  // AnUnknownPathRaisesTheLevelsErrorAtTheNextDecision relies on that, so an unknown name must not
  // be answered with an empty path here.
  walk_path_c& getWalkPath(const char* _name) override
  {
    // A null name is looked up as an empty string, because building a std::string from a null
    // pointer is undefined.
    auto found = paths.find(_name ? _name : "");
    if (found == paths.end()) return level_services_c::getWalkPath(_name);
    return *found->second;
  }
  game_object_c* getPlayerObject() const override { return player; }
};

// A unit that aims at a settable object.
class aiming_unit_c : public game_object_c {
public:
  using game_object_c::game_object_c;
  // Not owned and null at first. The brain reads it through getTarget to tell whom a contact aims
  // at, so setting it turns a passive unit into an attacker of the jet, of the guarded unit or of
  // a friend.
  game_object_c* aim = nullptr;
  game_object_c* getTarget() override { return aim; }
};

// The base script of the fixture's jets. The keys of a test are appended after it and a later
// assignment wins in Lua, so "max_fire_range = 1" in a test replaces the 0.9 here. Category 16 is
// 0x10, so jets match a radar mask of 0x10 themselves.
constexpr const char* FIGHT_JET =
    "type = 'jet_plane_c' category = 16 model = 'jet.vo' model_coll = 'box' material = 1 energy = 100 "
    "min_speed = 50 max_speed_init = 200 machine_gun = 1 max_fire_range = 0.9 sky_margin = 3000 "
    "dynamics = { shape = 'box', mass = 1, size = {6, 2, 8} }\n";

// Sets up a level with real physics, sensors and objects around the brain. The usual path is: jet
// and unit make the players, noteAttacker or the ai orders feed the brain, decided asks for a
// command, switchState takes it on and executeState turns it into an order for the tracker. Tests
// of whole ticks use fly instead, which steps the physics and then updates the jet.
class jet_ai_test : public tracker_fixture_c {
protected:
  jet_ai_test()
  {
    // The fixture is built anew for each test while the type registry lives on in the process, so
    // the type is registered only when an earlier test has not done it.
    if (!isObjectTypeRegistered("jet_plane_c"))
      registerObjectType("jet_plane_c", OBJ_JET_PLANE, makeGameObject<jet_plane_c>);
    const color_c grey(0.5f, 0.5f, 0.5f);
    // FIGHT_JET names this model, so the file has to exist before the first jet is spawned. The
    // box has the same 6 x 2 x 8 size as the dynamics in that script.
    saveModel(geom_object_c::createBox("jet", vec3_c(6, 2, 8), &grey), "jet.vo");
    fight.world = &world;
    fight.scene = &scene;
    fight.effects = &fx;
    fight.objects = &units;
    fight.library = &library;
    fight.bullets = bullets.get();
    // The game starts at 10 and not at 0, and the physics is stepped to the same absolute time.
    // Otherwise the first advanceFight would hand the world a jump of about ten seconds instead of
    // one step.
    fight.gameTime = 10.0;
    world.step(fight.gameTime);
    level_services_c::setCurrent(&fight);
    ai_level_c::setCurrent(&fight);
    // A fixed seed makes the random draws of a run repeatable. Tests that predict a draw seed the
    // generator again right before it.
    globalRandom().seed(79);
  }
  // Clears the units in the destructor's body, before the members go, so that the objects are
  // taken down while the level, the scene and the physics world they use still stand.
  ~jet_ai_test() override { units.clear(); }

  // Spawns a jet from the base script plus _keys and gives it its side afterwards. The object
  // manager keeps the jet, so callers hold a plain reference that ends with the jet's removal.
  // With the default arguments the jet stands at (0, 1000, 0) on side 1 with its nose along +z.
  jet_plane_c& jet(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 1000, 0), int _iff = 1)
  {
    game_object_c* made =
        units.spawnObject("j", "planes/j.lua", (std::string(FIGHT_JET) + _keys).c_str(), &_at, nullptr, nullptr, -1);
    made->setIFF(_iff);
    return *static_cast<jet_plane_c*>(made);
  }
  // The type id of the units made by unit.
  uint32_t unitType = OBJ_VEHICLE;
  // A unit of side _iff and category _category at _at with 100 energy, aiming at _aim.
  aiming_unit_c& unit(const vec3_c& _at, int _iff = -1, uint32_t _category = 0x10, game_object_c* _aim = nullptr,
                      const char* _name = "unit")
  {
    auto script = run("energy = 100\n");
    // Made by hand and not through spawnObject, so that the object is of the test's own class.
    // Passing &units is what lets later lookups by uid find it, and what lets clear remove it.
    auto* made = new aiming_unit_c(units.getNextUid(), unitType, _name, script.get(), nullptr, 0, &units);
    // The uid above was only read from the counter, so the counter is moved on here; otherwise the
    // next unit could be given the same uid.
    units.setNextUid(units.getNextUid() + 1);
    made->setPosition(_at);
    made->setIFF(_iff);
    made->setCategory(_category);
    // Full energy is 100 here. The score of a static attacker depends on the share left, so a test
    // that sets 25 or 50 means a quarter or a half.
    made->setEnergy(100, 0);
    made->aim = _aim;
    return *made;
  }
  static jet_ai_c& brain(jet_plane_c& _jet) { return *_jet.getBrain(); }
  walk_path_c& path(const char* _name, std::initializer_list<vec3_c> _points)
  {
    auto& made = fight.paths[_name];
    made = std::make_unique<walk_path_c>();
    makeLinearWalkPath(*made, _points);
    return *made;
  }
  // Asks for a decision without taking it on; switchState does that separately. Asking is not free
  // of effects: a decision uses up the attacked_me flags and may draw from the global generator,
  // so two calls in a row can give different priorities.
  static jet_command_c decided(jet_ai_c& _brain)
  {
    jet_command_c out;
    _brain.decide(out);
    return out;
  }
  // What _ask answers _seconds later; the game time is put back afterwards.
  template <class F>
  auto later(double _seconds, F _ask)
  {
    // Moves only the game time, not the physics, so it suits questions that depend on the clock
    // alone. The answer is stored before the time is put back, since it has to be worked out at
    // the later time.
    const double now = fight.gameTime;
    fight.gameTime = now + _seconds;
    const auto answer = _ask();
    fight.gameTime = now;
    return answer;
  }
  // Advances the game time and the physics (the rays of the sensors).
  void advanceFight(double _step = 0.04)
  {
    // The time moves first, because the world is stepped to an absolute time. Sensor rays set up
    // before this call have their results after it, which is why shot tests aim, advance and then
    // ask.
    fight.gameTime += _step;
    world.step(fight.gameTime);
  }
  // The same, then the jet's update.
  void fly(jet_plane_c& _jet, double _step = 0.04)
  {
    // The physics runs before the update, so the jet's brain sees the new position and the
    // finished rays of this same frame.
    advanceFight(_step);
    _jet.update(fight.gameTime, 1);
  }

  fight_level_c fight{{}};
  // Declared after the level because it is built with the level's address; members are destroyed
  // in reverse order, so the manager also goes first.
  object_manager_c units{&fight};
};

// --- Candidates and scores.

TEST_F(jet_ai_test, WithNothingToDoTheJetPatrolsWhereItIsWithRadius500) {
  // The weight of 7 is there to show that it adds nothing: a patrol's score grows with the
  // distance to its point, and the default point is the jet's own place, so 7 x 0 / 500 = 0.
  jet_plane_c& j = jet("patrol_score = 7", vec3_c(100, 900, 50));
  const jet_command_c out = decided(brain(j));
  EXPECT_EQ(unsigned(AI_PATROL), out.kind);
  EXPECT_EQ(vec3_c(100, 900, 50), out.point);
  EXPECT_EQ(500.0f, out.radius1);
  EXPECT_EQ(0u, out.priority);
}

TEST_F(jet_ai_test, AWingmanGuardsThePlayerUntilItIsGivenAnyCommand) {
  jet_plane_c& j = jet();
  aiming_unit_c& player = unit(vec3_c(0, 1000, 300), 1);
  j.setPlayerLeader(&player);
  jet_command_c out = decided(brain(j));
  EXPECT_EQ(unsigned(AI_GUARD), out.kind);
  EXPECT_EQ(player.getUID(), out.target);
  // The radii 400 and 600 belong to the wingman's built-in guard; no key and no order in the test
  // sets them.
  EXPECT_EQ(400.0f, out.radius1);
  EXPECT_EQ(600.0f, out.radius2);

  // Clearing the orders does not count as being given a command, so the built-in guard survives
  // it. The goto that follows does count, and it wins although it has no priority of its own.
  j.aiClearOrders();
  EXPECT_EQ(unsigned(AI_GUARD), decided(brain(j)).kind);
  j.aiGoto(vec3_c(0, 1000, 4000), 100);
  out = decided(brain(j));
  EXPECT_EQ(unsigned(AI_GOTO), out.kind);
}

TEST_F(jet_ai_test, AnAttackOrderOnAKnownEnemyMergesIntoItsCandidate) {
  jet_plane_c& j = jet("priority_score = 100 attack_score = 1");
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, -500));
  b.noteAttacker(&enemy);
  // The first note of an attacker only makes the contact. The second finds it known and marks it
  // as having attacked the jet, which is worth one priority_score, here 100.
  b.noteAttacker(&enemy);
  j.aiAttack(&enemy, true, 3);
  const jet_command_c out = decided(b);
  EXPECT_EQ(unsigned(AI_ATTACK), out.kind);
  EXPECT_EQ(enemy.getUID(), out.target);
  EXPECT_EQ(3, out.param);
  // One candidate: the attacker's bonus, the attack score (ceil of the skill's weight 1) and the
  // order's priority add up; a copy would have scored 301 and the contact 101.
  EXPECT_EQ(100u + 1u + 300u, out.priority);
}

TEST_F(jet_ai_test, AnEnemyThatHitTwiceScoresItsBonusOnceThenTheFlagIsCleared) {
  jet_plane_c& j = jet("priority_score = 100");
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, -500), -1, 0x2);
  b.noteAttacker(&enemy);
  ASSERT_EQ(1u, b.getContacts().size());
  EXPECT_FALSE(b.getContacts()[0]->attacked_me);
  // One hit has made the contact but not set the flag, so there is no bonus yet, and with no
  // attack score given the candidate stands at 0.
  EXPECT_EQ(0u, decided(b).priority);
  b.noteAttacker(&enemy);
  EXPECT_TRUE(b.getContacts()[0]->attacked_me);
  const jet_command_c out = decided(b);
  EXPECT_EQ(unsigned(AI_ATTACKGROUND), out.kind);
  EXPECT_EQ(100u, out.priority);
  // The decision uses the flag up. Without that one old hit would go on adding its bonus to every
  // later decision; the next line shows the score back at 0.
  EXPECT_FALSE(b.getContacts()[0]->attacked_me);
  EXPECT_EQ(0u, decided(b).priority);
}

TEST_F(jet_ai_test, AStaticAttackerAtAQuarterOfItsEnergyWrapsBelowZeroAndWins) {
  // A static attacker adds range x (2 x energy share - 1): the full range at full energy, nothing
  // at half. At a quarter it is 1000 x (0.5 - 1) = -500. Priorities are unsigned, so this becomes
  // 4294966796 and beats the goto's 5000.
  jet_plane_c& j = jet("static_attacks_me_score_range = 1000 goto_score = 5000");
  jet_ai_c& b = brain(j);
  aiming_unit_c& bunker = unit(vec3_c(0, 0, -500), -1, 0x2, &j);
  bunker.setEnergy(25, 0);
  b.noteAttacker(&bunker);
  j.aiGoto(vec3_c(0, 1000, 3000), 100);
  const jet_command_c out = decided(b);
  EXPECT_EQ(unsigned(AI_ATTACKGROUND), out.kind);
  EXPECT_EQ(static_cast<uint32_t>(-500), out.priority);

  // A moving attacker scores dynamic_attacks_me_score instead.
  jet_plane_c& other = jet("dynamic_attacks_me_score = 42");
  // Aims at the second jet and is of category 0x10, which counts as moving, so the flat score
  // applies and its energy does not enter.
  aiming_unit_c& fighter = unit(vec3_c(0, 1000, -500), -1, 0x10, &other);
  brain(other).noteAttacker(&fighter);
  EXPECT_EQ(42u, decided(brain(other)).priority);
}

TEST_F(jet_ai_test, TermsOfTheAttackScoreWhileGuarding) {
  // The weights are powers of ten, so each term shows in a digit of its own. The persistency
  // weight of 10000 is set to show that it stays out: the current state guards a unit and does not
  // attack this enemy.
  jet_plane_c& j = jet("guard_radius_1_score = 1 guard_radius_2_score = 10 attacks_guarded_score = 100 "
                       "attacks_friendly_score = 1000 persistency_score = 10000");
  jet_ai_c& b = brain(j);
  aiming_unit_c& friendUnit = unit(vec3_c(0, 1000, 200), 1);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, 450), -1, 0x10, &friendUnit);
  jet_command_c guard(AI_GUARD, &friendUnit, 200.0f, 300.0f, 0u);
  // The guard terms are read from the current state and not from the orders, so the jet must
  // already be guarding before the enemy is scored. The radii 200 and 300 put the enemy, 250 away
  // from the ward, between them.
  b.switchState(guard);
  b.noteAttacker(&enemy);
  j.aiAttack(&enemy, true, 0);
  // 250 from the guarded unit: inside radius 2 only; aims at the guarded unit, a friend.
  EXPECT_EQ(10u + 100u + 1000u, decided(b).priority);
}

TEST_F(jet_ai_test, PatrolAndGuardScoreGrowWithTheDistanceAndRadius0AddsNothing) {
  jet_plane_c& j = jet("patrol_score = 10 guard_score = 10");
  jet_ai_c& b = brain(j);
  j.aiPatrol(vec3_c(0, 1000, 250), 100);
  // 10 x 250 / 100 = 25: the weight times the distance in radii, so a jet that has strayed further
  // is drawn back more strongly.
  EXPECT_EQ(25u, decided(b).priority);
  j.aiClearOrders();
  // The distance is divided by the radius, so a radius of 0 needs a case of its own. It adds
  // nothing, where a plain division would give infinity.
  j.aiPatrol(vec3_c(0, 1000, 250), 0);
  EXPECT_EQ(0u, decided(b).priority);
  // Rounded down: 10 x 275 / 500 = 5.5 gives 5, for a patrol point and for a guarded unit.
  j.aiClearOrders();
  j.aiPatrol(vec3_c(0, 1000, 275), 500);
  EXPECT_EQ(5u, decided(b).priority);
  j.aiClearOrders();
  j.aiGuard(&unit(vec3_c(0, 1000, 275), 1), 500, 600);
  EXPECT_EQ(5u, decided(b).priority);
}

TEST_F(jet_ai_test, TiesAreBrokenByTheSeededGenerator) {
  jet_plane_c& j = jet();
  jet_ai_c& b = brain(j);
  aiming_unit_c& a = unit(vec3_c(0, 1000, -500));
  aiming_unit_c& c = unit(vec3_c(0, 1000, -600));
  b.noteAttacker(&a);
  b.noteAttacker(&c);
  for (int seed : {1, 2, 3, 4, 5, 6}) {
    globalRandom().seed(seed);
    // The expected pick is drawn in advance with the seed that the decision gets afterwards. This
    // pins two things: the tie is broken by the decision's first draw, and the candidates are
    // numbered in the order their contacts were made, so 0 is the first unit. Another draw before
    // the tie-break would make the test fail.
    const int pick = randomInt(0, 1);
    globalRandom().seed(seed);
    EXPECT_EQ(pick == 0 ? a.getUID() : c.getUID(), decided(b).target) << seed;
  }
}

TEST_F(jet_ai_test, AUnitNamedPlayerGainsItsScoreOnlyAboveTheDrawnFrequency) {
  jet_plane_c& j = jet("player_score = 50 player_score_frequency = 0.5 skills = 0.5");
  jet_ai_c& b = brain(j);
  aiming_unit_c& player = unit(vec3_c(0, 1000, -500), -1, 0x10, nullptr, "player");
  b.noteAttacker(&player);
  for (int seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    globalRandom().seed(seed);
    // The same first draw is predicted here. It is compared with the brain's field and not with
    // the key's 0.5, so the test does not depend on what loading makes of the key. The comparison
    // is strict: a draw equal to the frequency adds nothing.
    const bool above = static_cast<double>(random01()) > b.player_score_frequency;
    globalRandom().seed(seed);
    EXPECT_EQ(above ? b.player_score : 0u, decided(b).priority) << seed;
  }
}

// --- Contacts and commands.

TEST_F(jet_ai_test, ContactsExpireByCategory) {
  // The two lifetimes differ, so the two expiring groups can be told apart: 0x10 goes by the
  // dynamic time, 0x2 by the static one. Category 0x20 belongs to neither group.
  jet_plane_c& j = jet("static_expiration = 5 dynamic_expiration = 2");
  jet_ai_c& b = brain(j);
  aiming_unit_c& other = unit(vec3_c(0, 0, 500), -1, 0x20);
  aiming_unit_c& building = unit(vec3_c(0, 0, 600), -1, 0x2);
  aiming_unit_c& fighter = unit(vec3_c(0, 0, 700), -1, 0x10);
  for (game_object_c* object : {static_cast<game_object_c*>(&other), static_cast<game_object_c*>(&building),
                                static_cast<game_object_c*>(&fighter)})
    b.noteAttacker(object);
  // Dead units are not seen any more.
  building.setEnergy(0, 0);
  fighter.setEnergy(0, 0);
  other.setEnergy(0, 0);
  // 2.5 s is past the dynamic 2 but within the static 5, so only the fighter is forgotten. The 2.6
  // s added later make 5.1 s, which also ends the building's contact.
  fight.gameTime += 2.5;
  b.scanContacts();
  ASSERT_EQ(2u, b.getContacts().size());
  EXPECT_EQ(other.getUID(), b.getContacts()[0]->object);
  EXPECT_EQ(building.getUID(), b.getContacts()[1]->object);
  fight.gameTime += 2.6;
  b.scanContacts();
  ASSERT_EQ(1u, b.getContacts().size());
  EXPECT_EQ(other.getUID(), b.getContacts()[0]->object);
  // Even a thousand seconds do not remove the 0x20 unit, although it is dead and is no longer
  // refreshed.
  fight.gameTime += 1000.0;
  b.scanContacts();
  EXPECT_EQ(1u, b.getContacts().size());
}

// A jet without a commander looks around with its radar: units of its target mask within radar
// range become contacts, friends too; a subordinate learns only from its commander and its hits.
TEST_F(jet_ai_test, AJetWithoutACommanderFindsItsContactsByRadar) {
  jet_plane_c& boss = jet("radar_range = 1000 target_category_mask = 0x10", vec3_c(0, 1000, 0));
  jet_plane_c& j = jet("radar_range = 1000 target_category_mask = 0x10", vec3_c(0, 1000, 0));
  jet_plane_c& wing = jet("radar_range = 1000 target_category_mask = 0x10", vec3_c(0, 1000, 0));
  // Being a subordinate is what switches the wingman's radar off. Both jets stand at the same
  // place with the same keys, so the commander is the only difference between them.
  boss.addSubordinate(&wing);
  aiming_unit_c& near = unit(vec3_c(0, 1000, 900), -1, 0x10);
  aiming_unit_c& friendly = unit(vec3_c(0, 1000, -900), 1, 0x10);
  aiming_unit_c& far = unit(vec3_c(0, 1000, 1100), -1, 0x10);
  aiming_unit_c& ground = unit(vec3_c(0, 1000, 500), -1, 0x2);
  fight.gameTime += 1.0;
  for (jet_plane_c* scanning : {&j, &wing}) brain(*scanning).scanContacts();
  // Range 1000 and mask 0x10 decide: 900 away is seen on either side of the jet and for either
  // side in the war, 1100 is too far, and the unit of category 0x2 is near enough but not in the
  // mask.
  const struct {
    game_object_c* object;
    bool seen;
  } cases[] = {{&near, true}, {&friendly, true}, {&far, false}, {&ground, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.seen, brain(j).findContact(c.object->getUID()) != nullptr) << c.object->getPosition().z;
    EXPECT_EQ(nullptr, brain(wing).findContact(c.object->getUID())) << c.object->getPosition().z;
  }
  // The commander itself becomes a contact of its subordinate, although the subordinate does not
  // use its radar.
  EXPECT_NE(nullptr, brain(wing).findContact(boss.getUID()));
}

// The radar sees units where they are now, also when they moved since they were made and no tick
// of the object manager ran since, and new contacts are listed in uid order wherever the units
// stand. The range counts squared: a negative one sees as far as its size, NaN nothing.
TEST_F(jet_ai_test, TheRadarSeesUnitsWhereTheyAreAndListsThemInUidOrder) {
  const vec3_c here(20000, 1000, -20000);
  // Made 50000 away, out of range, and moved to 800 below. A scan that went by the place where a
  // unit was made would miss it.
  aiming_unit_c& first = unit(here + vec3_c(0, 0, 50000), -1, 0x10);
  aiming_unit_c& second = unit(vec3_c(0, 1000, 0), 1, 0x10);
  aiming_unit_c& third = unit(here + vec3_c(0, 0, 900), -1, 0x10);
  aiming_unit_c& beyond = unit(here + vec3_c(40000, 0, 0), -1, 0x10);
  // After the moves the distances are 800, then the square root of 900² + 300², about 949, then
  // the square root of 700² + 600², about 922: all within 1000, while the fourth unit stays 40000
  // away.
  first.setPosition(here + vec3_c(0, 0, 800));
  second.setPosition(here + vec3_c(900, 0, -300));
  // The third unit is moved by its whole transformation and not by setPosition, because both ways
  // of moving have to reach the radar's view of where units are.
  mat4x3_c place = third.getTransformation();
  place.getTranslation() = here + vec3_c(-700, 0, 600);
  third.setTransformation(place);
  const struct {
    const char* range;
    std::vector<game_object_c*> contacts;
  } rows[] = {
      {"1000", {&first, &second, &third}},
      {"-1000", {&first, &second, &third}},
      {"1/0", {&first, &second, &third, &beyond}},
      {"0/0", {}},
  };
  for (const auto& row : rows) {
    jet_plane_c& j = jet(std::string("target_category_mask = 0x10 radar_range = ") + row.range, here);
    brain(j).scanContacts();
    std::vector<game_object_c*> listed;
    for (const auto& contact : brain(j).getContacts()) listed.push_back(units.getObject(contact->object));
    // Jets carry category 0x10 too and may be picked up by the radar, so they are taken out and
    // only the units of the table are compared.
    listed.erase(std::remove_if(listed.begin(), listed.end(), [](game_object_c* _o) { return _o->getType() == OBJ_JET_PLANE; }),
                 listed.end());
    // The vectors are compared in order. Units get rising uids as they are made, so the order
    // first, second, third is also the uid order.
    EXPECT_EQ(row.contacts, listed) << row.range;
    j.kill();
  }
}

// The radar scan against a plain reference that walks every registered object in uid order (as
// the scan did before it used the object manager's grid): a seeded random fight of units that
// move across grid cells and around the grid's repeat, stand on the range's edge, change sides
// and categories, die, come back or are deleted, some with uids beyond the uid table; the jet
// moves and its range changes. After every scan the contacts must be the reference's, in its
// order, with the same times.
TEST_F(jet_ai_test, TheRadarScanFindsWhatAWalkOverEveryObjectFinds) {
  // Contacts are kept by uid and not by pointer, because the test deletes units while they are
  // still listed.
  struct contact_s {
    uint32_t uid;
    double seen;
    // The times are compared exactly. That holds because both sides copy the current game time and
    // do no arithmetic on it.
    bool operator==(const contact_s& _o) const { return uid == _o.uid && seen == _o.seen; }
  };
  // The mask 0x112 is 0x100, 0x10 and 0x2 together. Units of other categories do not come in by
  // radar, only by a hit.
  jet_plane_c& j = jet("target_category_mask = 0x112 dynamic_expiration = 3 static_expiration = 7", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  // A jet with a commander would not use its radar, and the comparison below would then be about
  // something else.
  ASSERT_EQ(nullptr, j.getAICommander());
  std::vector<contact_s> reference;
  // The rule in plain form, in four steps: known contacts that still exist count as seen, then
  // whatever the radar reaches; dead, carried and own units are passed over; the rest is refreshed
  // or appended; last, old contacts are dropped. Expiry comes last so that a contact seen in this
  // scan cannot be lost in it.
  const auto referenceScan = [&] {
    const double t = fight.gameTime;
    std::vector<game_object_c*> seen;
    for (const contact_s& c : reference)
      if (game_object_c* object = units.getObject(c.uid)) seen.push_back(object);
    // Squaring makes a negative range work like its size. The distance is compared in squares as
    // well, so no root is taken and a unit exactly on the edge counts as inside.
    const float range2 = b.radar_range * b.radar_range;
    // The manager lists its objects in uid order, and new contacts are appended as they are met,
    // so this walk also sets the order the brain has to match.
    for (const auto& entry : units.getObjects()) {
      game_object_c* object = entry.second;
      if (object->isAlive() && (object->getCategory() & b.target_category_mask) &&
          (object->getPosition() - j.getPosition()).getSquareMagnitude() <= range2)
        seen.push_back(object);
    }
    for (game_object_c* object : seen) {
      // Dead contacts are not refreshed but stay on the list until their time is up. The jet
      // itself is in the mask's reach as well and must not become its own contact.
      if (object == &j || object->isDead()) continue;
      const uint32_t category = object->getCategory();
      // The categories are compared as whole values, not as bits: a unit of 0x12 that is carried
      // by another is still seen, one of exactly 0x10 is not.
      if ((category == 0x8 || category == 0x10 || category == 0x1000) && object->getNotCollidingObject()) continue;
      auto known = std::find_if(reference.begin(), reference.end(),
                                [&](const contact_s& _c) { return _c.uid == object->getUID(); });
      if (known != reference.end())
        known->seen = t;
      else
        reference.push_back({object->getUID(), t});
    }
    // A contact whose object is gone is dropped at once. Otherwise the dynamic bits 0x54 are asked
    // first, so a unit of category 0x12, which has a bit in both groups, lives 3 s and not 7. The
    // comparison is strict, so a contact exactly 3 s old is kept.
    reference.erase(std::remove_if(reference.begin(), reference.end(),
                                   [&](const contact_s& _c) {
                                     const game_object_c* object = units.getObject(_c.uid);
                                     if (!object) return true;
                                     if (object->getCategory() & 0x54) return t > _c.seen + 3.0;
                                     if (object->getCategory() & 0x10A) return t > _c.seen + 7.0;
                                     return false;
                                   }),
                    reference.end());
  };

  // The script of the fight has a generator of its own, so draws that the jet's brain takes from
  // the global one do not change what happens next.
  std::mt19937 random(1061);
  const auto pick = [&](int _n) { return static_cast<int>(random() % static_cast<unsigned>(_n)); };
  const auto uniform = [&](float _a, float _b) { return std::uniform_real_distribution<float>(_a, _b)(random); };
  // 0x2, 0x10, 0x100 and 0x12 meet the jet's mask. The others do not and become contacts only
  // through the hit case below.
  const uint32_t categories[] = {0x2, 0x10, 0x100, 0x4, 0x1000, 0x12, 0x40, 0x8};
  // The list includes the odd values: 0 sees only what stands exactly at the jet, -600 acts as
  // 600, and 16000 is as long as the grid's repeat.
  const float ranges[] = {1000.0f, 250.0f, 1700.0f, 0.0f, -600.0f, 16000.0f};
  // Holds the units that have not been deleted. Killed ones and those without energy stay in it,
  // so they can be hit, moved or brought back.
  std::vector<aiming_unit_c*> alive;
  // A place for a unit: near the jet, on the range's edge (also along a diagonal, where the squares
  // round), near the edge, a whole grid repeat (16000) away, or far.
  const auto place = [&]() {
    const vec3_c at = j.getPosition();
    // The range may be negative, and the places are laid out by its size.
    const float r = std::fabs(b.radar_range);
    switch (pick(6)) {
      case 0: return at + vec3_c(uniform(-1.3f, 1.3f) * r, uniform(-300, 300), uniform(-1.3f, 1.3f) * r);
      case 1: {
        // Directions of length one, so that the place lies on the range's edge up to rounding. The
        // last axis points straight up, since height counts in the distance too.
        const vec3_c axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0.6f, 0, 0.8f}, {-0.8f, 0, 0.6f}, {0, 1, 0}};
        return at + axes[pick(7)] * r;
      }
      case 2: return at + vec3_c(r + uniform(-0.01f, 0.01f), 0, uniform(-1, 1));
      // Each draw gives -1, 0 or 1, so the unit lands a whole repeat of the grid away on either
      // axis, on both or on none. Far units then share the grid cells of near ones, and the scan
      // has to tell them apart by distance.
      case 3: return at + vec3_c(16000.0f * static_cast<float>(pick(3) - 1), 0, 16000.0f * static_cast<float>(pick(3) - 1)) +
                     vec3_c(uniform(-200, 200), 0, uniform(-200, 200));
      case 4: return vec3_c(uniform(-2000, 2000), uniform(0, 2000), uniform(-2000, 2000));
      default: return vec3_c(uniform(-40000, 40000), 1000, uniform(-40000, 40000));
    }
  };
  const auto make = [&]() {
    // Most uids in order, some far beyond the uid table.
    if (pick(5) == 0) units.setNextUid((1u << 20) + static_cast<uint32_t>(pick(1 << 20)) * 2u + 1u);
    // A random jump can land on a uid that is already in use, so the counter is checked before the
    // unit is made.
    if (units.getObject(units.getNextUid()) || units.findRegistered(units.getNextUid()))
      units.setNextUid(units.getNextUid() + 7u);
    aiming_unit_c& u = unit(place(), pick(3) - 1, categories[pick(8)]);
    // One unit in ten counts as carried by the jet. This matters only while its category is
    // exactly 0x8, 0x10 or 0x1000, and the category can change later in the fight.
    if (pick(10) == 0) u.setNotCollidingObject(&j);
    alive.push_back(&u);
  };
  for (int n = 0; n < 60; ++n) make();

  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const int actions = 1 + pick(8);
    for (int a = 0; a < actions && !alive.empty(); ++a) {
      // The reference is good for this one action only: the delete case below frees the unit.
      aiming_unit_c& u = *alive[static_cast<size_t>(pick(static_cast<int>(alive.size())))];
      switch (pick(12)) {
        case 0: case 1: case 2: u.setPosition(place()); break;
        case 3: {
          // The second way of moving a unit, by its whole transformation; setPosition is covered
          // by the cases above.
          mat4x3_c m = u.getTransformation();
          m.getTranslation() = place();
          u.setTransformation(m);
          break;
        }
        case 4: u.kill(); break;
        // A unit without energy is dead but not killed. It stays registered, so the scan has to
        // notice the energy itself.
        case 5: u.setEnergy(pick(2) ? 0.0f : -5.0f, 0); break;
        case 6: {
          const vec3_c at = place();
          // Brings back a unit that may have been killed before, at another place and on a new
          // side. The scan must treat it as present again under its uid.
          u.respawn(nullptr, &at, nullptr, nullptr, pick(3) - 1, 100.0f, nullptr, nullptr);
          break;
        }
        case 7: u.setCategory(categories[pick(8)]); break;
        case 8: u.setIFF(pick(3) - 1); break;
        case 9: {
          // Taken off the list before the delete, since the search needs the address and a later
          // step must not pick a freed unit. The brain may still hold a contact with this uid,
          // which both sides have to drop in the next scan.
          alive.erase(std::find(alive.begin(), alive.end(), &u));
          delete &u;
          break;
        }
        case 10: make(); break;
        default: {
          // A hit makes a contact of what the radar may not see.
          b.noteAttacker(&u);
          auto known = std::find_if(reference.begin(), reference.end(),
                                    [&](const contact_s& _c) { return _c.uid == u.getUID(); });
          if (known != reference.end())
            known->seen = fight.gameTime;
          else
            reference.push_back({u.getUID(), fight.gameTime});
          break;
        }
      }
    }
    if (pick(4) == 0) j.setPosition(j.getPosition() + vec3_c(uniform(-900, 900), 0, uniform(-900, 900)));
    if (pick(10) == 0) b.radar_range = ranges[pick(6)];
    // Up to 1.5 s pass between scans against lifetimes of 3 and 7 s, so a contact out of reach
    // outlives a few scans and then expires.
    fight.gameTime += uniform(0.0f, 1.5f);
    // Both scans run at the same game time over the same objects. Neither may change the units, or
    // the second one would see a different fight.
    b.scanContacts();
    referenceScan();
    std::vector<contact_s> listed;
    for (const auto& contact : b.getContacts()) listed.push_back({contact->object, contact->last_seen});
    // Stops at the first difference. The reference is carried from scan to scan, so the steps
    // after a mismatch would only repeat it.
    ASSERT_TRUE(listed == reference) << "contacts " << listed.size() << " reference " << reference.size();
  }
}

TEST_F(jet_ai_test, TheScanRefreshesContactsAndAddsTheCommander) {
  jet_plane_c& boss = jet();
  jet_plane_c& j = jet("static_expiration = 5 dynamic_expiration = 100");
  boss.addSubordinate(&j);
  jet_ai_c& b = brain(j);
  aiming_unit_c& building = unit(vec3_c(0, 0, 600), -1, 0x2);
  b.noteAttacker(&building);
  // 4 s are within the static lifetime of 5, so the building is still listed and the scan gives it
  // the present time. The commander is new and comes after it.
  fight.gameTime += 4.0;
  b.scanContacts();
  ASSERT_EQ(2u, b.getContacts().size());
  EXPECT_EQ(fight.gameTime, b.getContacts()[0]->last_seen);
  EXPECT_EQ(boss.getUID(), b.getContacts()[1]->object);
  // A fighter carried by another unit stays off the list.
  aiming_unit_c& carried = unit(vec3_c(0, 0, 700), -1, 0x10);
  // A hit lists the carried unit all the same; only the scan passes over it. Its time therefore
  // stays at the moment of the hit, and it will run out although the unit is alive.
  carried.setNotCollidingObject(&boss);
  b.noteAttacker(&carried);
  const double noted = fight.gameTime;
  fight.gameTime += 1.0;
  b.scanContacts();
  EXPECT_EQ(noted, b.findContact(carried.getUID())->last_seen);
}

TEST_F(jet_ai_test, AGotoOfRadius100IsDoneWithin94Point87) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  // The goto ends at 0.9 of the squared radius: 100 x sqrt(0.9) = 94.868. A point 94.9 away is
  // still ahead, one 94.8 away is reached.
  j.aiGoto(vec3_c(0, 1000, 94.9f), 100);
  b.pruneCommands();
  EXPECT_EQ(1u, b.getCommands().size());
  j.aiClearOrders();
  j.aiGoto(vec3_c(0, 1000, 94.8f), 100);
  b.pruneCommands();
  EXPECT_TRUE(b.getCommands().empty());
}

// A script ordering a jet in a loop: the jet holds at most 256 commands, and an order naming a path
// in more than 256 bytes is not taken; each refusal goes to the level's line.
TEST_F(jet_ai_test, AJetHoldsAtMost256CommandsAndRefusesLongPathNames) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  fight.refusals.clear();
  // The points lie 5000 and more away, so none of the orders is done and pruned while the list
  // fills. 300 orders against a limit of 256 leave 44 refused.
  for (int i = 0; i < 300; ++i) j.aiGoto(vec3_c(0, 1000, 5000.0f + float(i)), 100);
  EXPECT_EQ(256u, b.getCommands().size());
  ASSERT_EQ(44u, fight.refusals.size());
  EXPECT_EQ("a jet's order: the jet \"" + std::string(j.getNameA()) +
                "\" already holds 256 commands, the most it keeps; the order is not taken",
            fight.refusals.front());
  j.aiClearOrders();
  fight.refusals.clear();
  // One byte over the limit. The name is refused by its length before it is looked up, so no path
  // of that name has to exist.
  j.aiFollowPath(std::string(257, 'p').c_str());
  EXPECT_TRUE(b.getCommands().empty());
  ASSERT_EQ(1u, fight.refusals.size());
  EXPECT_EQ("aiFollowPath: a path name of 257 bytes is longer than the 256 a path's name may have; the unit's path "
            "is left as it was",
            fight.refusals.front());
}

TEST_F(jet_ai_test, OrdersOnDeadTargetsArePruned) {
  jet_plane_c& j = jet();
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, 500));
  aiming_unit_c& ward = unit(vec3_c(0, 1000, 600), 1);
  j.aiAttack(&enemy, true, 1);
  j.aiGuard(&ward, 100, 200);
  j.aiPatrol(vec3_c(0, 0, 0), 10);
  b.pruneCommands();
  EXPECT_EQ(3u, b.getCommands().size());
  // The two targets end in different ways, one without energy and one killed, and either way must
  // drop the order on it. The patrol names no unit and stays.
  enemy.setEnergy(0, 0);
  ward.kill();
  b.pruneCommands();
  ASSERT_EQ(1u, b.getCommands().size());
  EXPECT_EQ(unsigned(AI_PATROL), b.getCommands()[0]->kind);
}

// The units a jet's orders name are killed and freed from the pool of killed units (boats, never
// made again from it; 513 killed first, so that one stands as their class's remains, then the two
// named ones, longest waiting after those, and 512 more) while the jet still holds the orders: the orders name them by uid, so the save
// writes their uids without reading them, and the next decision drops the orders; nothing reads
// freed memory (the sanitizer's build).
TEST_F(jet_ai_test, OrdersOnUnitsFreedFromThePoolNeverReadThem) {
  jet_plane_c& j = jet();
  jet_ai_c& b = brain(j);
  // Units made from here on are boats. The fixture is built anew for each test, so the setting
  // does not reach other tests.
  unitType = OBJ_BOAT;
  std::vector<game_object_c*> first;
  // The loop runs to MAX_POOLED inclusive and so makes one unit more than the pool holds; the tick
  // below has one that no longer fits, which the next line checks.
  for (size_t n = 0; n <= object_manager_c::MAX_POOLED; ++n) first.push_back(&unit(vec3_c(0, 0, 0)));
  for (game_object_c* unit : first) unit->kill();
  units.tick(fight.gameTime, 1);
  ASSERT_EQ(1u, units.getRemainsCount());
  aiming_unit_c* enemy = &unit(vec3_c(0, 1000, 500));
  aiming_unit_c* ward = &unit(vec3_c(0, 1000, 600), 1);
  aiming_unit_c& live = unit(vec3_c(0, 1000, 400));
  const uint32_t enemyUid = enemy->getUID(), wardUid = ward->getUID();
  j.aiAttack(enemy, true, 1);
  j.aiGuard(ward, 100, 200);
  // Priority 9 against 1 makes the live unit win the decision, so the state's target stays alive
  // and its death cannot set off a new decision.
  j.aiAttack(&live, true, 9);
  b.switchState(decided(b));
  // A new decision would prune the orders before the test can look at them, so both reasons for
  // one are taken away: there are no new orders and the last decision is now.
  b.orders_changed = false;
  b.last_decision_time = fight.gameTime;
  ASSERT_EQ(live.getUID(), b.state->getTargetUid());
  std::vector<game_object_c*> fillers;
  for (size_t n = 0; n < object_manager_c::MAX_POOLED; ++n) fillers.push_back(&unit(vec3_c(0, 0, 0)));
  // The two named units are killed before the fillers, so they have waited longest when the tick
  // makes room, and they are the ones freed.
  enemy->kill();
  ward->kill();
  for (game_object_c* filler : fillers) filler->kill();
  units.tick(fight.gameTime, 1);
  ASSERT_EQ(nullptr, units.findKept(enemyUid));
  ASSERT_EQ(nullptr, units.findKept(wardUid));
  // The jet has not decided since: its orders still name the freed units.
  ASSERT_EQ(3u, b.getCommands().size());
  std::ostringstream out;
  b.saveLinks(out, 0);
  const std::string saved = out.str();
  // The uid is searched with a space on each side, so that it cannot match as part of a longer
  // number.
  EXPECT_NE(std::string::npos, saved.find(" " + std::to_string(enemyUid) + " 0 ")) << saved;
  EXPECT_NE(std::string::npos, saved.find(" " + std::to_string(wardUid) + " 0 ")) << saved;
  b.pruneCommands();
  ASSERT_EQ(1u, b.getCommands().size());
  EXPECT_EQ(live.getUID(), b.getCommands()[0]->target);
  // A few whole frames afterwards: a pointer to a freed unit left anywhere in the brain would be
  // read here.
  for (int frame = 0; frame < 5; ++frame) fly(j);
}

// --- The state switch and paths.

TEST_F(jet_ai_test, TheSwitchSetsTheStateByKind) {
  jet_plane_c& j = jet();
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, 500));
  aiming_unit_c& ward = unit(vec3_c(0, 900, 600), 1);
  // A recognisable value. An attack leaves the state's point as it was, since the target's
  // position is read when the attack is flown; the guard further down overwrites it.
  b.getState().point = vec3_c(1, 2, 3);
  b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
  EXPECT_EQ(AI_ATTACK, b.getState().kind);
  EXPECT_EQ(&enemy, b.getState().getTarget());
  EXPECT_EQ(vec3_c(1, 2, 3), b.getState().point);
  EXPECT_EQ(&enemy, j.getTarget());
  EXPECT_TRUE(b.state_switched);

  // A guard stores its inner radius in the state's speed and its outer one in value. The same two
  // fields hold other things for other kinds, so they have meaning only together with kind.
  b.switchState(jet_command_c(AI_GUARD, &ward, 150.0f, 250.0f, 0u));
  EXPECT_EQ(&ward, b.getState().getTarget());
  EXPECT_EQ(vec3_c(0, 900, 600), b.getState().point);
  EXPECT_EQ(150.0f, b.getState().speed);
  EXPECT_EQ(250.0f, b.getState().value);
  // A guarded unit is the state's target but not the jet's: the weapons must not take a friend for
  // something to shoot at.
  EXPECT_EQ(nullptr, j.getTarget());

  b.switchState(jet_command_c(AI_GOTO, vec3_c(0, 1000, 400), 10.0f, 0u));
  EXPECT_EQ(nullptr, b.getState().getTarget());
  // The direction of a goto runs from the jet, at (0, 1000, 0), to the point 400 ahead, and has
  // length one.
  expectNear(vec3_c(0, 0, 1), b.getState().direction);
  EXPECT_EQ(fight.gameTime, b.last_decision_time);
}

TEST_F(jet_ai_test, FollowingAPathTurnsAvoidanceAndDodgesOffUntilItEnds) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  // The ends lie 140 apart, more than the 75 at which a path counts as closed. 140 / 150 rounds
  // down to 0, and two more waypoints than that number are built: 2.
  path("open", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 140)});
  j.aiFollowPath("open");
  jet_command_c out = decided(b);
  ASSERT_EQ(unsigned(AI_FOLLOW_PATH), out.kind);
  b.switchState(out);
  EXPECT_FALSE(b.getTracker()->collision_avoidance);
  EXPECT_FALSE(b.dodge_enabled);
  EXPECT_FALSE(b.path_closed);
  EXPECT_EQ(2u, b.getPath().size());
  // Used up, an open path ends its command.
  b.path.clear();
  b.pruneCommands();
  EXPECT_TRUE(b.getCommands().empty());
  EXPECT_TRUE(b.getTracker()->collision_avoidance);
  EXPECT_TRUE(b.dodge_enabled);
}

TEST_F(jet_ai_test, AUsedUpClosedPathIsBuiltAgain) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  // The last point lies 10 from the first, which is under 75, so the path is closed and flown
  // round and round.
  path("loop", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 100), vec3_c(50, 1000, 50), vec3_c(0, 1000, 10)});
  j.aiFollowPath("loop");
  b.switchState(decided(b));
  EXPECT_TRUE(b.path_closed);
  const size_t built = b.getPath().size();
  b.path.clear();
  b.pruneCommands();
  // The order is kept, and the pruning itself lays out the waypoints again. The jet has not moved,
  // so the closest place on the path is the same and the count is too.
  EXPECT_EQ(1u, b.getCommands().size());
  EXPECT_EQ(built, b.getPath().size());
}

TEST_F(jet_ai_test, PathWaypointsAreAboutOnePer150UnitsAndEndOnThePathsEnd) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 145));
  jet_ai_c& b = brain(j);
  // The measure of a path leaves out the last hundredth of its last span: ending on a repeated
  // point gives the full length.
  walk_path_c& short_ = path("short", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 290), vec3_c(0, 1000, 290)});
  ASSERT_EQ(290.0f, short_.getLength());
  const float t0 = closestCurveParam(short_, j.getPosition());
  ASSERT_NEAR(0.5f, t0, 0.01f);
  // 290 / 150 rounds down to 1, which gives 1 + 2 = 3 waypoints half a path apart. Starting at
  // 0.5, where the jet is, the parameters would be 0.5, 1 and 1.5; the last is held at 1, so two
  // waypoints share the end.
  b.buildPathWaypoints(short_);
  ASSERT_EQ(3u, b.getPath().size());
  EXPECT_NEAR(145.0f, b.getPath()[0].position.z, 0.5f);
  EXPECT_NEAR(290.0f, b.getPath()[1].position.z, 0.5f);
  EXPECT_NEAR(290.0f, b.getPath()[2].position.z, 0.5f);
  expectNear(vec3_c(0, 0, 1), b.getPath()[0].direction);
  EXPECT_EQ(75.0f, b.getPath()[0].radius);
  // Waypoints are flown at the tracker's top speed and count as reached within 75, half of the 150
  // between them.
  EXPECT_EQ(b.getTracker()->max_speed, b.getPath()[0].speed);

  // A path whose curves run on past its end: the last waypoints still lie on the end itself
  // (parameters 0.5, 1 and 1), not beyond it.
  walk_path_c& onward = path("onward", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 290)});
  // With this setting the curve goes on in a straight line past its last point. Parameters beyond
  // 1 would then give places beyond the end, so the limit of 1 has to be applied to the parameter
  // itself.
  for (int axis = 0; axis < 3; ++axis) onward.getAxis(axis)->setPostBehaviour(envelope_c::linear);
  ASSERT_NEAR(0.5f, closestCurveParam(onward, j.getPosition()), 0.01f);
  b.buildPathWaypoints(onward);
  ASSERT_EQ(3u, b.getPath().size());
  EXPECT_NEAR(145.0f, b.getPath()[0].position.z, 1.0f);
  EXPECT_NEAR(290.0f, b.getPath()[1].position.z, 0.5f);
  EXPECT_NEAR(290.0f, b.getPath()[2].position.z, 0.5f);

  walk_path_c& exact = path("exact", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 300), vec3_c(0, 1000, 300)});
  ASSERT_EQ(300.0f, exact.getLength());
  // 300 / 150 is exactly 2, so a path only 10 longer gets one waypoint more: 2 + 2 = 4.
  b.buildPathWaypoints(exact);
  EXPECT_EQ(4u, b.getPath().size());
  // A path of no length gives one waypoint and no NaN.
  b.buildPathWaypoints(path("point", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 0)}));
  ASSERT_EQ(1u, b.getPath().size());
  EXPECT_FALSE(std::isnan(b.getPath()[0].direction.x));
}

TEST_F(jet_ai_test, AnUnknownPathRaisesTheLevelsErrorAtTheNextDecision) {
  jet_plane_c& j = jet("decision_making_interval = 1");
  // The pause is set to zero so that this one update gets as far as the decision.
  brain(j).pause = 0.0;
  // The order is taken without looking the name up, which is why it stands outside the try block.
  // The lookup, and with it the level's error, comes with the decision.
  j.aiFollowPath("nope");
  try {
    fly(j);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ("There is no such path (nope)", error.what());
  }
}

// --- Decision details.

TEST_F(jet_ai_test, ADecisionIsDueForNewOrdersAGroundedStateADeadTargetOrTheInterval) {
  struct case_s {
    const char* what;
    int kind;
    bool ordersChanged;
    int targetFate;  // 0 alive, 1 energy 0, 2 killed
    double elapsed;
    bool due;
  };
  // The row at the end has exactly the interval of 5 and is due, the first with 4 is not: the
  // comparison includes the limit. The three rows in between that concern new orders or a lost
  // target are due at once, with no time passed.
  const case_s cases[] = {
      {"nothing", AI_ATTACK, false, 0, 4.0, false},
      {"new orders", AI_ATTACK, true, 0, 0.0, true},
      {"grounded", GROUNDED, false, 0, 0.0, true},
      {"target without energy", AI_ATTACK, false, 1, 0.0, true},
      {"target killed", AI_ATTACK, false, 2, 0.0, true},
      {"exactly the interval", AI_ATTACK, false, 0, 5.0, true},
  };
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("decision_making_interval = 5");
    jet_ai_c& b = brain(j);
    aiming_unit_c& enemy = unit(vec3_c(0, 1000, 500));
    // The switch stamps the decision time and clears the mark for new orders, so afterwards no
    // reason for a decision is left and each row adds just the one it names.
    b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
    b.getState().kind = c.kind;
    b.orders_changed = c.ordersChanged;
    if (c.targetFate == 1) enemy.setEnergy(0, 0);
    if (c.targetFate == 2) enemy.kill();
    EXPECT_EQ(c.due, later(c.elapsed, [&] { return b.isDecisionDue(); })) << c.what;
  }
}

TEST_F(jet_ai_test, AGotoIsDoneOnceTheSquaredDistanceReachesNinetyPercentOfItsRadiusSquared) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  // 90² + 30² = 9000 = 0.9 × 100².
  struct case_s {
    vec3_c point;
    bool done;
  };
  // The second point misses by little: 90² + 31² = 9061 is over 9000. The third is the jet's own
  // place, at distance 0.
  for (const case_s& c : {case_s{vec3_c(90, 1000, 30), true}, case_s{vec3_c(90, 1000, 31), false},
                          case_s{vec3_c(0, 1000, 0), true}}) {
    j.aiClearOrders();
    j.aiGoto(c.point, 100);
    b.pruneCommands();
    EXPECT_EQ(c.done, b.getCommands().empty()) << c.point.z;
  }
}

TEST_F(jet_ai_test, EachCategoryExpiresAfterItsOwnTime) {
  struct case_s {
    uint32_t category;
    double lifetime;  // 0: never forgotten
  };
  // The rows cover single bits and pairs from one group: 0x14 is 0x10 with 0x4, 0x102 is 0x100
  // with 0x2. A combined category expires like its parts.
  const case_s cases[] = {{0x4, 2.0},  {0x10, 2.0}, {0x40, 2.0}, {0x14, 2.0}, {0x2, 5.0},  {0x8, 5.0},
                          {0x100, 5.0}, {0x102, 5.0}, {0x1, 0.0}, {0x20, 0.0}, {0x80, 0.0}, {0x1000, 0.0}};
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("static_expiration = 5 dynamic_expiration = 2");
    jet_ai_c& b = brain(j);
    aiming_unit_c& seen = unit(vec3_c(0, 0, 500), -1, c.category);
    b.noteAttacker(&seen);
    // A dead unit is not refreshed by the scan.
    seen.setEnergy(0, 0);
    const double noted = fight.gameTime;
    // The times include both limits themselves. A contact exactly 2.0 or 5.0 s old is still kept
    // and the one half a second later is not, because the age has to exceed the lifetime.
    for (double after : {2.0, 2.5, 5.0, 5.5, 1000.0}) {
      fight.gameTime = noted + after;
      b.scanContacts();
      const bool kept = c.lifetime == 0.0 || after <= c.lifetime;
      EXPECT_EQ(kept, b.findContact(seen.getUID()) != nullptr) << std::hex << c.category << std::dec << ' ' << after;
    }
    // The clock goes back, so that the next row's jet and unit start from the same time.
    fight.gameTime = noted;
  }
}

TEST_F(jet_ai_test, OnlyAirUnitsOfExactlyTheCarriedCategoriesAreLeftOffWhileCarried) {
  struct case_s {
    uint32_t category;
    bool carried;
    bool refreshed;
  };
  // 0x18 and 0x1010 contain the bits of carried categories but are not equal to one, so those
  // units are refreshed even while carried. The last row has the right category and is not
  // carried.
  const case_s cases[] = {{0x8, true, false},   {0x10, true, false},  {0x1000, true, false}, {0x18, true, true},
                          {0x2, true, true},    {0x1010, true, true}, {0x10, false, true}};
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("static_expiration = 100 dynamic_expiration = 100");
    jet_ai_c& b = brain(j);
    aiming_unit_c& seen = unit(vec3_c(0, 0, 700), -1, c.category);
    if (c.carried) seen.setNotCollidingObject(&j);
    // The hit makes the contact in each row, so the check below is about the refresh alone: either
    // the time of the scan or still that of the hit.
    b.noteAttacker(&seen);
    const double noted = fight.gameTime;
    fight.gameTime += 1.0;
    b.scanContacts();
    ASSERT_NE(nullptr, b.findContact(seen.getUID()));
    EXPECT_EQ(c.refreshed ? fight.gameTime : noted, b.findContact(seen.getUID())->last_seen)
        << std::hex << c.category << ' ' << c.carried;
  }
}

TEST_F(jet_ai_test, ANewHitByAKnownShooterRefreshesItsContact) {
  jet_plane_c& j = jet();
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, -500));
  b.noteAttacker(&enemy);
  fight.gameTime += 3.0;
  // A second hit does two things to the known contact: it gives it the present time and sets its
  // flag. It must not add a second entry, or the enemy would become two candidates.
  b.noteAttacker(&enemy);
  ASSERT_EQ(1u, b.getContacts().size());
  EXPECT_EQ(fight.gameTime, b.getContacts()[0]->last_seen);
  EXPECT_TRUE(b.getContacts()[0]->attacked_me);
}

TEST_F(jet_ai_test, OnlyEnemyContactsBecomeCandidatesOfTheKindTheirCategoryGives) {
  struct case_s {
    int iff;
    uint32_t category;
    unsigned kind;  // AI_PATROL: no candidate, the default wins
    int own = 1;    // the jet's side
  };
  // A bit of 0x18 in the category makes an air attack, everything else in the table a ground
  // attack. An enemy is a unit whose side has the opposite sign; 0 and equal signs give no
  // candidate, also where both sides are INT_MIN.
  const case_s cases[] = {{-1, 0x10, AI_ATTACK},       {-1, 0x8, AI_ATTACK},         {-1, 0x18, AI_ATTACK},
                          {-1, 0x2, AI_ATTACKGROUND},  {-1, 0x4, AI_ATTACKGROUND},   {-1, 0x20, AI_ATTACKGROUND},
                          {-1, 0x1000, AI_ATTACKGROUND}, {0, 0x10, AI_PATROL},       {1, 0x10, AI_PATROL},
                          // Sides whose product an int does not hold: the signs decide.
                          {INT_MIN, 0x10, AI_ATTACK, 65536}, {65536, 0x10, AI_PATROL, 65536},
                          {INT_MIN, 0x10, AI_PATROL, INT_MIN}};
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0), c.own);
    jet_ai_c& b = brain(j);
    aiming_unit_c& seen = unit(vec3_c(0, 1000, -500), c.iff, c.category);
    b.noteAttacker(&seen);
    EXPECT_EQ(c.kind, decided(b).kind) << c.iff << ' ' << c.own << ' ' << std::hex << c.category;
  }
}

TEST_F(jet_ai_test, AnOrderOnAKnownEnemyGivesItsCandidateTheOrdersKindRadiiAndPriority) {
  jet_plane_c& j = jet();
  jet_ai_c& b = brain(j);
  // The high score is what makes the merge visible. Had the order become a candidate of its own,
  // the contact's 5000 would win with AI_ATTACK; since the order takes over the contact's
  // candidate, the winner is a guard, even of an enemy.
  b.attack_score = 5000;
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, -500));
  b.noteAttacker(&enemy);
  j.aiGuard(&enemy, 150, 250, 2);
  const jet_command_c out = decided(b);
  EXPECT_EQ(unsigned(AI_GUARD), out.kind);
  EXPECT_EQ(enemy.getUID(), out.target);
  EXPECT_EQ(150.0f, out.radius1);
  EXPECT_EQ(250.0f, out.radius2);
  EXPECT_EQ(2, out.param);
}

TEST_F(jet_ai_test, EveryScoreTermAddsItsWeight) {
  // Each row sets the brain up with one winning candidate and names the score it must have. The
  // weights are distinct powers of ten, so a term added wrongly shows in its own digit.
  struct case_s {
    const char* what;
    std::function<void(jet_plane_c&, jet_ai_c&)> setUp;
    // Unsigned like the priority itself, so a negative sum wraps: a goto score of 1 with script
    // priority -1 and weight 7 is 1 - 7, which is 4294967290.
    uint32_t score;
  };
  // Makes an enemy with its category first, since the rows vary that most, and with the name left
  // at its default so that the score for a unit named player stays out.
  const auto enemyAt = [this](const vec3_c& _at, uint32_t _category = 0x10, game_object_c* _aim = nullptr,
                              int _iff = -1) -> aiming_unit_c& { return unit(_at, _iff, _category, _aim); };
  // Behind the jet, so the nose term stays out.
  const vec3_c behind(0, 1000, -500);
  const case_s cases[] = {
      {"goto", [](jet_plane_c& _j, jet_ai_c&) { _j.aiGoto(vec3_c(0, 1000, 3000), 10); }, 1},
      {"follow path", [](jet_plane_c& _j, jet_ai_c&) { _j.aiFollowPath("any"); }, 10},
      {"goto, persisting",
       [](jet_plane_c& _j, jet_ai_c& _b) {
         // The state is first put on the same goto as the order, so the candidate equals what the
         // jet is doing and gains the persistency weight.
         _b.switchState(jet_command_c(AI_GOTO, vec3_c(0, 1000, 3000), 10.0f, 0u));
         _j.aiGoto(vec3_c(0, 1000, 3000), 10);
       },
       1 + 100000},
      {"goto, moved half a unit",
       [](jet_plane_c& _j, jet_ai_c& _b) {
         // The order's point is moved by half a unit against the state's. That is already another
         // goto, so the persistency weight is not added.
         _b.switchState(jet_command_c(AI_GOTO, vec3_c(0, 1000, 3000), 10.0f, 0u));
         _j.aiGoto(vec3_c(0.5f, 1000, 3000), 10);
       },
       1},
      {"patrol, persisting",
       [](jet_plane_c& _j, jet_ai_c& _b) {
         // The patrol weight is 0 and the jet stands on the point, so the 100000 comes from
         // persistency alone.
         _b.switchState(jet_command_c(AI_PATROL, vec3_c(0, 1000, 0), 300.0f, 0u));
         _j.aiPatrol(vec3_c(0, 1000, 0), 300);
       },
       100000},
      {"guard at 2.5 radii",
       [&](jet_plane_c& _j, jet_ai_c&) { _j.aiGuard(&unit(vec3_c(0, 1000, 250), 1), 100, 200); }, 2500},
      {"attack, persisting",
       [&](jet_plane_c&, jet_ai_c& _b) {
         aiming_unit_c& enemy = enemyAt(behind);
         _b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
         _b.noteAttacker(&enemy);
       },
       10000 + 100000},
      {"attack, another target persisting",
       [&](jet_plane_c&, jet_ai_c& _b) {
         // The jet is busy with a different unit, so the enemy it knows gains only the attack
         // score. Persistency belongs to one target, not to attacking in general.
         _b.switchState(jet_command_c(AI_ATTACK, &enemyAt(vec3_c(0, 1000, -9000), 0x20), 0u));
         _b.noteAttacker(&enemyAt(behind));
       },
       10000},
      {"aims at a friend",
       [&](jet_plane_c&, jet_ai_c& _b) { _b.noteAttacker(&enemyAt(behind, 0x10, &unit(vec3_c(0, 0, 0), 1))); },
       10000 + 1000000},
      {"aims at a neutral",
       [&](jet_plane_c&, jet_ai_c& _b) { _b.noteAttacker(&enemyAt(behind, 0x10, &unit(vec3_c(0, 0, 0), 0))); },
       10000},
      // Sides whose products an int does not hold (a script may set any): the signs decide.
      {"aims at a friend, sides past the square root of the int range",
       [&](jet_plane_c& _j, jet_ai_c& _b) {
         // The side 65536 times INT_MAX or INT_MIN does not fit an int. With a plain product the
         // sign could come out wrong and the unit aimed at would not count as a friend.
         _j.setIFF(65536);
         _b.noteAttacker(&enemyAt(behind, 0x10, &unit(vec3_c(0, 0, 0), INT_MAX), INT_MIN));
       },
       10000 + 1000000},
      {"aims at another enemy",
       [&](jet_plane_c&, jet_ai_c& _b) { _b.noteAttacker(&enemyAt(behind, 0x10, &unit(vec3_c(0, 0, 0), -1))); },
       10000},
      {"moving attacker 0x4", [&](jet_plane_c& _j, jet_ai_c& _b) { _b.noteAttacker(&enemyAt(behind, 0x4, &_j)); },
       10000 + 10000000},
      {"moving attacker 0x40", [&](jet_plane_c& _j, jet_ai_c& _b) { _b.noteAttacker(&enemyAt(behind, 0x40, &_j)); },
       10000 + 10000000},
      {"static attacker 0x8 at full energy",
       [&](jet_plane_c& _j, jet_ai_c& _b) { _b.noteAttacker(&enemyAt(behind, 0x8, &_j)); }, 10000 + 300},
      {"static attacker 0x2 at half energy",
       [&](jet_plane_c& _j, jet_ai_c& _b) {
         aiming_unit_c& bunker = enemyAt(behind, 0x2, &_j);
         // At half energy the static term is 300 x (2 x 0.5 - 1) = 0, so the attack score stands
         // alone.
         bunker.setEnergy(50, 0);
         _b.noteAttacker(&bunker);
       },
       10000},
      {"straight ahead",
       [&](jet_plane_c&, jet_ai_c& _b) { _b.noteAttacker(&enemyAt(vec3_c(0, 1000, 500))); }, 10000 + 7},
      {"script priority",
       [](jet_plane_c& _j, jet_ai_c&) { _j.aiGoto(vec3_c(0, 1000, 3000), 10, 3); }, 1 + 3 * 7},
      {"negative script priority",
       [](jet_plane_c& _j, jet_ai_c&) { _j.aiGoto(vec3_c(0, 1000, 3000), 10, -1); }, 1u - 7u},
  };
  // Every row has a jet of its own. Units of earlier rows are still in the level, but a brain
  // scores only its own contacts, and no scan runs here.
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    b.priority_score = 7;
    b.goto_score = 1;
    b.follow_path_score = 10;
    b.patrol_score = 0;
    b.guard_score = 1000;
    b.attack_score = 10000;
    b.persistency_score = 100000;
    b.attacks_friendly_score = 1000000;
    b.dynamic_attacks_me_score = 10000000;
    b.static_attacks_me_score_range = 300;
    // The guard terms are switched off because they have tests of their own.
    b.guard_radius_1_score = b.guard_radius_2_score = b.attacks_guarded_score = 0;
    // Runs after the weights are set, since a row is free to change the brain again.
    c.setUp(j, b);
    EXPECT_EQ(c.score, decided(b).priority) << c.what;
  }
}

TEST_F(jet_ai_test, AGuardRadiusScoresOnlyStrictlyInside) {
  struct case_s {
    float distance;
    uint32_t score;
  };
  // At 199 the enemy is inside both radii and scores 1 + 10. At 200 it has left the inner one, at
  // 300 the outer one as well: a unit exactly on a radius counts as outside.
  for (const case_s& c : {case_s{199, 1 + 10}, case_s{200, 10}, case_s{299, 10}, case_s{300, 0}}) {
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    b.guard_radius_1_score = 1;
    b.guard_radius_2_score = 10;
    b.attack_score = b.attacks_guarded_score = b.priority_score = 0;
    aiming_unit_c& ward = unit(vec3_c(0, 1000, -300), 1);
    b.switchState(jet_command_c(AI_GUARD, &ward, 200.0f, 300.0f, 0u));
    // Placed straight behind the ward, so that its distance from the ward is exactly the row's
    // number.
    b.noteAttacker(&unit(vec3_c(0, 1000, -300 - c.distance)));
    EXPECT_EQ(c.score, decided(b).priority) << c.distance;
  }
}

TEST_F(jet_ai_test, TheSwitchAimsAGotoAtItsPointTakesAGroundTargetAndStartsAPathFromTheJet) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  j.aiGoto(vec3_c(300, 1000, 0), 10);
  // Shows that the flag was really set by the order, so the check after the switch means
  // something.
  ASSERT_TRUE(b.orders_changed);
  b.switchState(jet_command_c(AI_GOTO, vec3_c(300, 1000, 0), 10.0f, 0u));
  EXPECT_FALSE(b.orders_changed);
  expectNear(vec3_c(1, 0, 0), b.getState().direction);
  EXPECT_EQ(vec3_c(300, 1000, 0), b.getState().point);

  aiming_unit_c& bunker = unit(vec3_c(0, 0, 500), -1, 0x2);
  b.switchState(jet_command_c(AI_ATTACKGROUND, &bunker, 0u));
  EXPECT_EQ(AI_ATTACKGROUND, b.getState().kind);
  EXPECT_EQ(&bunker, b.getState().getTarget());
  EXPECT_EQ(&bunker, b.getAttackTarget());

  // The jet needs a speed of its own, because the switch to a path records it. The update
  // afterwards lets the jet take it over from its body.
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 120));
  fly(j);
  path("line", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 600)});
  // Built by hand and not taken from a decision, so that radius1 can be a recognisable 42. For a
  // path it ends up in the state's value.
  jet_command_c follow;
  follow.kind = AI_FOLLOW_PATH;
  follow.radius1 = 42.0f;
  follow.pathName = "line";
  b.switchState(follow);
  EXPECT_EQ(nullptr, b.getState().getTarget());
  // A path starts from the jet as it is: its place, its nose (row 2 of the orientation) and its
  // speed go into the state, not values of the path.
  EXPECT_EQ(j.getPosition(), b.getState().point);
  EXPECT_EQ(j.getOrientation().getRow(2), b.getState().direction);
  EXPECT_NEAR(120.0f, b.getState().speed, 1.0f);
  EXPECT_EQ(42.0f, b.getState().value);
}

// --- Execution.

TEST_F(jet_ai_test, TheEnvelopeClampsBetweenTerrainAndSky) {
  jet_plane_c& j = jet();
  jet_ai_c& b = brain(j);
  tracker_plane_c& t = *b.getTracker();
  t.ground_margin = 100.0f;
  t.sky_margin = 2000.0f;
  fight.terrain = [](float, float) { return 300.0f; };
  // Too far out on all three axes. The sides are held at 5000 and -5000, the height at the sky
  // margin of 2000.
  vec3_c p(9000, 2500, -9000);
  b.clampToEnvelope(p);
  EXPECT_EQ(vec3_c(5000, 2000, -5000), p);
  // Terrain 300 plus margin 100 gives a floor of 400, so a point at 350 is lifted by 50.
  p = vec3_c(0, 350, 0);
  b.clampToEnvelope(p);
  EXPECT_EQ(400.0f, p.y);
  // Terrain plus margin above the sky: the clamp keeps the ground, the order keeps the sky.
  t.sky_margin = 350.0f;
  // The floor of 400 now lies above the sky of 350, so the two limits contradict each other and
  // the result shows which one is applied last.
  p = vec3_c(0, 390, 1000);
  b.clampToEnvelope(p);
  EXPECT_EQ(400.0f, p.y);
  b.flyTo(vec3_c(0, 390, 1000), vec3_c(0, 0, 1), 100, 50);
  ASSERT_NE(nullptr, t.destination());
  EXPECT_EQ(350.0f, t.destination()->position.y);
  // The point the order carries, before the tracker's own margins.
  EXPECT_EQ(350.0f, t.target_point.y);
}

TEST_F(jet_ai_test, ExecutionWaitsForATrafficDetourAndRunsWhenThePointChangesSector) {
  jet_plane_c& j = jet("track_finding_interval = 100");
  jet_ai_c& b = brain(j);
  b.state_switched = true;
  // A detour round traffic outranks even a fresh switch, which would otherwise be reason enough.
  // The state must wait, or its order would overwrite the detour.
  b.getTracker()->traffic_avoided = true;
  EXPECT_FALSE(b.isExecutionDue());
  b.getTracker()->traffic_avoided = false;
  EXPECT_TRUE(b.isExecutionDue());
  b.getState().point = vec3_c(0, 1000, 500);
  // Executing clears the switch mark and remembers on which side of the jet the point lay; the
  // later checks compare with that. The interval of 100 s keeps the clock from being the reason.
  b.executeState();
  EXPECT_FALSE(b.state_switched);
  ASSERT_EQ(TS_GOING, b.getTracker()->getState());
  EXPECT_FALSE(b.isExecutionDue());
  // The point falls behind the jet.
  b.getState().point = vec3_c(0, 1000, -500);
  EXPECT_TRUE(b.isExecutionDue());
  b.getTracker()->traffic_avoided = true;
  EXPECT_FALSE(b.isExecutionDue());
}

TEST_F(jet_ai_test, APatrolStepFliesInsideAlongTheNoseAndOutsideBackToThePoint) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  tracker_plane_c& t = *b.getTracker();
  b.switchState(jet_command_c(AI_PATROL, vec3_c(0, 1000, 100), 300.0f, 0u));
  // The vector goes in as the patrol's centre and comes out as the point to fly to, so it has to
  // be set again before the next call.
  vec3_c p = b.getState().point, d;
  float s = 0.0f, r = 0.0f;
  b.patrolStep(p, d, s, r);
  // The centre is 100 away, inside the radius of 300, so the jet flies on along its nose by one
  // radius: from z = 0 to z = 300. Outside, as in the next step, the centre itself is the goal.
  EXPECT_EQ(vec3_c(0, 1000, 300), p);
  EXPECT_EQ(vec3_c(0, 0, 1), d);
  EXPECT_EQ(t.max_speed, s);
  EXPECT_EQ(t.min_waypoint_radius, r);  // the jet stands still
  p = vec3_c(1000, 1000, 0);
  b.patrolStep(p, d, s, r);
  EXPECT_EQ(vec3_c(1000, 1000, 0), p);
  EXPECT_EQ(vec3_c(1, 0, 0), d);
  // One speed only: the least reach radius, no NaN.
  t.max_speed = t.min_speed;
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 100));
  fly(j);
  b.patrolStep(p, d, s, r);
  EXPECT_EQ(t.min_waypoint_radius, r);
}

TEST_F(jet_ai_test, AttackingExplainsItselfInTheDebugText) {
  // The two distances are thresholds: beyond 3000 the jet only closes in, within 300 it may have
  // to dodge.
  jet_plane_c& j = jet("VeryFarDistance = 3000 CloseDistance = 300 prepare_dodge_time = 1 skills = 0.5");
  jet_ai_c& b = brain(j);
  aiming_unit_c& far = unit(vec3_c(0, 1000, 5000));
  b.switchState(jet_command_c(AI_ATTACK, &far, 0u));
  b.executeState();
  EXPECT_EQ("attack! ... but I'm very far away", std::string(b.debug_text.c_str()));
  EXPECT_EQ(vec3_c(0, 1000, 5000), b.last_target_position);

  // Head-on and close: the dodge countdown starts.
  aiming_unit_c& close = unit(vec3_c(0, 1000, 200));
  // Turns the target round to face the jet. The right axis is turned along with the nose, so the
  // matrix stays a rotation and not a mirror image.
  mat3x3_c turned;
  turned.setIdentity();
  turned.getRow(0) = vec3_c(-1, 0, 0);
  turned.getRow(2) = vec3_c(0, 0, -1);
  close.setOrientation(turned);
  b.switchState(jet_command_c(AI_ATTACK, &close, 0u));
  b.executeState();
  // The timer is loaded with the brain's own preparation time, as it stands after loading, and
  // counts down from there in the ticks.
  EXPECT_EQ(b.prepare_dodge_time, b.dodge_timer);
  // Ahead and not flying the same way: the chase manoeuvre (none in this library).
  EXPECT_EQ("attack! he's trying to fly away!", std::string(b.debug_text.c_str()));
  EXPECT_EQ(nullptr, b.getTracker()->getManeuvre());
}

TEST_F(jet_ai_test, AGroundTargetFarBehindTurnsTheJetBack) {
  jet_plane_c& j = jet("VeryFarDistance = 3000 TooCloseDistance = 100");
  jet_ai_c& b = brain(j);
  aiming_unit_c& bunker = unit(vec3_c(0, 0, -5000), -1, 0x2);
  b.switchState(jet_command_c(AI_ATTACKGROUND, &bunker, 0u));
  b.executeState();
  EXPECT_EQ("Turning back. But I'm very far away.", std::string(b.debug_text.c_str()));
  ASSERT_NE(nullptr, b.getTracker()->destination());
  // The goal keeps the jet's height of 1000 although the bunker stands at 0, so turning back does
  // not become a dive.
  EXPECT_EQ(vec3_c(0, 1000, -5000), b.getTracker()->target_point);
}

TEST_F(jet_ai_test, AGuardLeadsTheGuardedUnitAndManoeuvresUnlessItIsVeryFar) {
  jet_plane_c& j = jet("VeryFarDistance = 3000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  aiming_unit_c& ward = unit(vec3_c(0, 1000, 500), 1);
  ward.setLinearVelocity(vec3_c(0, 0, 10));
  b.switchState(jet_command_c(AI_GUARD, &ward, 200.0f, 300.0f, 0u));
  b.executeState();
  // 100 s ahead of the ward: outside the radius, straight there at top speed.
  EXPECT_EQ("Guarding...  flying around him.", std::string(b.debug_text.c_str()));
  // The ward moves at 10 along +z, so its place 100 s on is 500 + 1000 = 1500. That is further
  // from the jet than the inner radius of 200.
  EXPECT_EQ(vec3_c(0, 1000, 1500), b.getTracker()->target_point);
  EXPECT_EQ(b.getTracker()->max_speed, b.getTracker()->target_speed);
  // The remembered position is where the ward is now, not the lead point that the order goes to.
  EXPECT_EQ(vec3_c(0, 1000, 500), b.last_target_position);

  // 5000 is beyond the very far distance of 3000, so the text changes.
  ward.setPosition(vec3_c(0, 1000, 5000));
  b.executeState();
  EXPECT_EQ("Guarding...  but I'm very far away.", std::string(b.debug_text.c_str()));
}

TEST_F(jet_ai_test, AFollowedPathDropsReachedWaypointsAndFliesOnWhenItIsUsedUp) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  path("line", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 600), vec3_c(0, 1000, 600)});
  j.aiFollowPath("line");
  b.switchState(decided(b));
  // 600 is a multiple of 150: one waypoint more, 120 apart.
  ASSERT_EQ(6u, b.getPath().size());
  b.executeState();
  // The first waypoint lies at the jet: reached and dropped.
  ASSERT_EQ(5u, b.getPath().size());
  // 600 / 150 is 4, so the spacing is a fifth of the path: 600 / 5 = 120. With the waypoint at the
  // jet dropped, the next one is the goal.
  EXPECT_NEAR(120.0f, b.getTracker()->target_point.z, 2.0f);
  EXPECT_EQ(75.0f, b.getTracker()->arrival_radius);
  // With no waypoint left the execution must not reach into the empty list. The jet is ordered to
  // where it took up the path, at top speed.
  b.path.clear();
  b.executeState();
  EXPECT_EQ(vec3_c(0, 1000, 0), b.getTracker()->target_point);
  EXPECT_EQ(b.getTracker()->max_speed, b.getTracker()->target_speed);
}

TEST_F(jet_ai_test, GroundAttacksByAiCategoryAndWhereTheTargetIs) {
  fight.maneuvres.addAICategory(1, "direct");
  maneuvre_c* turn = fight.maneuvres.addManeuvre();
  // The manoeuvre is found by this id and by a category bit it shares with the jet. The bit 1 is
  // the one that the line before gives to "direct".
  turn->id = jet_ai_c::TURN_AROUND_MANEUVRE_ID;
  turn->category = 1;
  struct case_s {
    const char* category;
    vec3_c target;
    const char* text;
    bool turns;
  };
  // With the nose along +z, 2000 lies ahead beyond the far distance, -300 lies behind within the
  // close distance of 400, and 50 is ahead but under the too-close 100. The last row's category is
  // not in the level's table.
  const case_s cases[] = {
      {"direct", vec3_c(0, 0, 2000), "Flying to the target. It's just in front of me.", false},
      {"direct", vec3_c(0, 1000, -300), "Flying off. I have to turn around.", true},
      {"direct", vec3_c(0, 1000, 50), "Flying off. It's just in front of me.", false},
      {"none", vec3_c(0, 0, 2000), "before It's just in front of me.", false},
  };
  for (const case_s& c : cases) {
    jet_plane_c& j = jet(std::string("detailed_category = '") + c.category +
                             "' TooCloseDistance = 100 CloseDistance = 400 FarDistance = 1000 VeryFarDistance = 3000",
                         vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    aiming_unit_c& target = unit(c.target, -1, 0x2);
    b.switchState(jet_command_c(AI_ATTACKGROUND, &target, 0u));
    // A starting text that shows what the execution writes. A known category replaces it, while
    // for the unknown one the note about the target's place is merely appended to it.
    b.debug_text = "before";
    b.executeState();
    EXPECT_EQ(c.text, std::string(b.debug_text.c_str())) << c.category << ' ' << c.target.z;
    EXPECT_EQ(c.target, b.last_target_position);
    EXPECT_EQ(c.turns ? turn : nullptr, b.getTracker()->getManeuvre());
  }
}

TEST_F(jet_ai_test, TheRestOfTheTickRunsEveryStepWhileTheTrackerWaitsItsInterval) {
  jet_plane_c& j = jet("tracker_process_interval = 0.1 radar_scan_period = 0");
  // The period of 0 makes a scan due whenever time has passed, so the scan time shows that the
  // tick went on after the tracker's part.
  jet_ai_c& b = brain(j);
  b.pause = 0.0;
  b.last_tracker_time = fight.gameTime;
  int trackerSteps = 0;
  for (int n = 0; n < 10; ++n) {
    const double before = b.last_tracker_time;
    fly(j, 0.04);
    if (b.last_tracker_time != before) ++trackerSteps;
    EXPECT_EQ(fight.gameTime, b.last_tick_time);
    EXPECT_EQ(fight.gameTime, b.last_scan_time);
  }
  // The tracker runs when more than 0.1 s have passed. Steps of 0.04 add up to 0.12 on every third
  // frame, so it runs on frames 3, 6 and 9 of ten.
  EXPECT_EQ(3, trackerSteps);
}

TEST_F(jet_ai_test, ExecutionIsDueBySwitchTrackerStateSectorAndInterval) {
  struct case_s {
    const char* what;
    int trackerState;
    bool switched;
    bool pointBehind;
    double elapsed;
    bool due;
  };
  // Unlike the decision's interval, this one has to be exceeded: 10.0 is not due, 10.5 is. On the
  // ground, when starting or stopping and on a carrier neither the time nor the point counts, only
  // a switch.
  const case_s cases[] = {
      {"idle", TS_IDLE, false, false, 0.0, true},
      {"grounded", TS_GROUNDED, false, false, 50.0, false},
      {"starting", TS_STARTING, false, false, 50.0, false},
      {"stopping", TS_STOPPING, false, false, 50.0, false},
      {"on a carrier", TS_ONCARRIER, false, true, 50.0, false},
      {"grounded, switched", TS_GROUNDED, true, false, 0.0, true},
      {"going", TS_GOING, false, false, 5.0, false},
      {"going, exactly the interval", TS_GOING, false, false, 10.0, false},
      {"going, past the interval", TS_GOING, false, false, 10.5, true},
      {"going, point behind", TS_GOING, false, true, 0.0, true},
  };
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("track_finding_interval = 10", vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    b.getState().point = vec3_c(0, 1000, 500);
    // One real execution first, so that the time stamp and the remembered side of the point are
    // fresh. After that the row's values are written over the tracker's state and the brain's
    // mark.
    b.executeState();
    b.getTracker()->state = c.trackerState;
    b.state_switched = c.switched;
    if (c.pointBehind) b.getState().point = vec3_c(0, 1000, -500);
    EXPECT_EQ(c.due, later(c.elapsed, [&] { return b.isExecutionDue(); })) << c.what;
  }
}

TEST_F(jet_ai_test, ATargetOnTheEdgeOfTheFiringConeGainsTheNoseTerm) {
  // A cone of cosine 1 has no width, so only a target exactly on the nose line fits. It still
  // counts, which shows that the edge belongs to the cone. The gain is one priority_score.
  jet_plane_c& j = jet("max_fire_range = 1", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  b.priority_score = 7;
  b.attack_score = 0;
  b.noteAttacker(&unit(vec3_c(0, 1000, 500)));
  EXPECT_EQ(7u, decided(b).priority);
}

TEST_F(jet_ai_test, EachStateKindSetsTheOrdersSpeedRadiusAndManoeuvre) {
  fight.maneuvres.addAICategory(1, "none");
  maneuvre_c* flying = fight.maneuvres.addManeuvre();
  aiming_unit_c& far = unit(vec3_c(2000, 1000, 0));
  struct case_s {
    int kind;
    vec3_c point;
    bool keepsManeuvre;
    float speed;  // < 0: the tracker's top speed
    float radius;
  };
  const case_s cases[] = {
      // A goto flies at top speed with the reach radius left in the state.
      {AI_GOTO, vec3_c(0, 1000, 800), false, -1.0f, 33.0f},
      // Any other kind flies the state's values as they are, and keeps the manoeuvre.
      {AI_AIM, vec3_c(0, 1000, 800), true, 120.0f, 33.0f},
  };
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    tracker_plane_c& t = *b.getTracker();
    t.setManeuvre(flying);
    // Put down on purpose: an execution has to set it again, whichever kind of state it flies.
    t.two_probes = false;
    b.getState().kind = c.kind;
    b.getState().point = c.point;
    b.getState().speed = 120.0f;
    b.getState().value = 33.0f;
    // The target stands elsewhere than the point. The order goes to the point, while the target's
    // place is only remembered.
    b.getState().setTarget(&far);
    b.executeState();
    EXPECT_TRUE(t.two_probes) << c.kind;
    EXPECT_EQ(vec3_c(2000, 1000, 0), b.last_target_position) << c.kind;
    EXPECT_EQ(c.point, t.target_point) << c.kind;
    EXPECT_EQ(c.speed < 0.0f ? t.max_speed : c.speed, t.target_speed) << c.kind;
    EXPECT_EQ(c.radius, t.arrival_radius) << c.kind;
    EXPECT_EQ(c.keepsManeuvre ? flying : nullptr, t.getManeuvre()) << c.kind;
  }
  // A patrol drops the manoeuvre too.
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  b.getTracker()->setManeuvre(flying);
  // The switch is done after the manoeuvre is set, so the manoeuvre can only be dropped by the
  // switch or the execution that follows.
  b.switchState(jet_command_c(AI_PATROL, vec3_c(0, 1000, 0), 300.0f, 0u));
  b.executeState();
  EXPECT_EQ(nullptr, b.getTracker()->getManeuvre());
}

TEST_F(jet_ai_test, APatrolStepOnItsRadiusIsInsideAndTheReachRadiusGrowsWithTheSpeed) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  tracker_plane_c& t = *b.getTracker();
  b.switchState(jet_command_c(AI_PATROL, vec3_c(0, 1000, 0), 300.0f, 0u));
  // 180² + 240² = 300²: on the circle counts as inside, so the jet flies on along its nose.
  vec3_c p(180, 1000, 240), d;
  float s = 0.0f, r = 0.0f;
  b.patrolStep(p, d, s, r);
  EXPECT_EQ(vec3_c(0, 1000, 300), p);
  EXPECT_EQ(vec3_c(0, 0, 1), d);

  // The difference of the speeds is 150 and that of the radii 170, so the slope is 170 / 150. At a
  // speed of 120 the reach radius is 80 + 136 = 216.
  t.min_speed = 50.0f;
  t.max_speed = 200.0f;
  t.min_waypoint_radius = 80.0f;
  t.full_speed_waypoint_radius = 250.0f;
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 120));
  fly(j);
  const float v = j.getLinearSpeed();
  ASSERT_GT(v, 100.0f);
  // The limits are written again after the update, so that nothing the update does to them enters
  // the expected figure.
  t.min_speed = 50.0f;
  t.max_speed = 200.0f;
  b.patrolStep(p, d, s, r);
  // 80 + (250 - 80) / (200 - 50) × the speed.
  EXPECT_NEAR(80.0f + 170.0f / 150.0f * v, r, 0.01f);
}

TEST_F(jet_ai_test, AGuardLeadsAlongTheWardsLevelHeadingAndCirclesItAtTheJetsSpeed) {
  jet_plane_c& j = jet("VeryFarDistance = 3000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  tracker_plane_c& t = *b.getTracker();
  aiming_unit_c& ward = unit(vec3_c(0, 1000, 500), 1);
  // The ward climbs: its nose points up and ahead.
  mat3x3_c climbing;
  climbing.setIdentity();
  // The up axis is tilted back with the nose, so the two stay at right angles: 0.8 x 0.6 - 0.6 x
  // 0.8 = 0.
  climbing.getRow(1) = vec3_c(0, 0.8f, -0.6f);
  climbing.getRow(2) = vec3_c(0, 0.6f, 0.8f);
  ward.setOrientation(climbing);
  ward.setLinearVelocity(vec3_c(0, 0, 10));
  b.switchState(jet_command_c(AI_GUARD, &ward, 200.0f, 300.0f, 0u));
  b.executeState();
  // The lead point lies 100 s ahead along the level heading.
  expectNear(vec3_c(0, 1000, 1500), t.target_point, 0.01f);

  // A ward standing still inside a wide circle: the point moves along the ward's nose, the jet
  // keeps its own speed.
  mat3x3_c east;
  east.setIdentity();
  east.getRow(0) = vec3_c(0, 0, -1);
  east.getRow(2) = vec3_c(1, 0, 0);
  ward.setOrientation(east);
  ward.setLinearVelocity(vec3_c(0, 0, 0));
  // A speed between least and top, so that flying at its own speed can be told from flying at the
  // tracker's top speed.
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 120));
  fly(j);
  ASSERT_GT(j.getLinearSpeed(), 100.0f);
  b.switchState(jet_command_c(AI_GUARD, &ward, 2000.0f, 3000.0f, 0u));
  b.executeState();
  // The standing ward gives no lead, and the jet is within the inner radius of 2000, so the goal
  // lies one such radius along the ward's nose, which now points to +x.
  expectNear(vec3_c(2000, 1000, 500), t.target_point, 0.01f);
  EXPECT_NEAR(j.getLinearSpeed(), t.target_speed, 0.01f);
  EXPECT_LT(t.target_speed, t.max_speed);
}

TEST_F(jet_ai_test, AnAttackDodgesOnlyHeadOnAndChasesOnlyATargetFlyingAway) {
  struct case_s {
    vec3_c at;
    vec3_c nose;
    bool arms;
    const char* text;
  };
  // The jet's nose is +z, so the z of a target's nose is the cosine between the two. At distance
  // 200, -0.866 arms the dodge and -0.75 does not. At distance 1000, 0.45 still passes for a
  // target to chase while 0.5 and 0.55 do not. A target behind the jet is not chased, whatever its
  // heading.
  const case_s cases[] = {
      {vec3_c(0, 1000, 200), vec3_c(0, 0, -1), true, "attack! he's trying to fly away!"},
      {vec3_c(0, 1000, 200), vec3_c(0.6614378f, 0, -0.75f), false, "attack! he's trying to fly away!"},
      {vec3_c(0, 1000, 200), vec3_c(0.5f, 0, -0.8660254f), true, "attack! he's trying to fly away!"},
      {vec3_c(0, 1000, 1000), vec3_c(0.8660254f, 0, 0.5f), false, "attack! I have to find a clear position..."},
      {vec3_c(0, 1000, 1000), vec3_c(0.8354102f, 0, 0.55f), false, "attack! I have to find a clear position..."},
      {vec3_c(0, 1000, 1000), vec3_c(0.8930286f, 0, 0.45f), false, "attack! he's trying to fly away!"},
      {vec3_c(0, 1000, -1000), vec3_c(0, 0, -1), false, "attack! I have to find a clear position..."},
      // Head-on and ahead, but beyond the close distance 300: no dodge.
      {vec3_c(0, 1000, 1000), vec3_c(0, 0, -1), false, "attack! he's trying to fly away!"},
  };
  for (const case_s& c : cases) {
    jet_plane_c& j = jet("VeryFarDistance = 3000 CloseDistance = 300 prepare_dodge_time = 1 skills = 0.5");
    jet_ai_c& b = brain(j);
    aiming_unit_c& target = unit(c.at);
    mat3x3_c turned;
    turned.setIdentity();
    turned.getRow(2) = c.nose;
    target.setOrientation(turned);
    // A new jet in each row starts with its dodge idle, so an armed timer comes from this one
    // execution.
    b.switchState(jet_command_c(AI_ATTACK, &target, 0u));
    b.executeState();
    EXPECT_EQ(c.arms, b.dodge_timer != jet_ai_c::DODGE_IDLE) << c.nose.x << ' ' << c.at.z;
    EXPECT_EQ(c.text, std::string(b.debug_text.c_str())) << c.nose.x << ' ' << c.at.z;
  }
}

TEST_F(jet_ai_test, AJetThatFliesStraightAtTargetsKeepsItsManoeuvre) {
  fight.maneuvres.addAICategory(1, "direct");
  maneuvre_c* flying = fight.maneuvres.addManeuvre();
  flying->category = 1;
  jet_plane_c& j = jet("detailed_category = 'direct' VeryFarDistance = 3000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  b.getTracker()->setManeuvre(flying);
  // 4000 is past the very far distance of 3000. A jet of this category attacks straight on all the
  // same, and the text carries no remark on the distance.
  aiming_unit_c& target = unit(vec3_c(0, 1000, 4000));
  b.switchState(jet_command_c(AI_ATTACK, &target, 0u));
  b.executeState();
  EXPECT_EQ("attack!", std::string(b.debug_text.c_str()));
  EXPECT_EQ(flying, b.getTracker()->getManeuvre());
  EXPECT_EQ(b.getTracker()->max_speed, b.getTracker()->target_speed);
}

TEST_F(jet_ai_test, ADirectGroundAttackFliesInSlowOnlyFromFarAheadAndHighEnough) {
  fight.maneuvres.addAICategory(1, "direct");
  struct case_s {
    const char* what;
    vec3_c target;
    float terrain;
    vec3_c nose;
    const char* text;
    float speed;  // 0: top speed
    vec3_c point;
  };
  // The run at the target goes to 100 above the ground under it, at the least speed of 50. It
  // needs a target further than 1000 ahead and the jet above ground plus margin; with terrain at
  // 950 that is 1050, over the jet's 1000. Otherwise the jet flies off to a point 3000 ahead on
  // its level heading, in the low case lifted to 1050.
  const case_s cases[] = {
      {"far ahead", vec3_c(0, 0, 2000), 0.0f, vec3_c(0, 0, 1), "Flying to the target. It's just in front of me.", 50.0f,
       vec3_c(0, 100, 2000)},
      {"ahead, not far", vec3_c(0, 1000, 800), 0.0f, vec3_c(0, 0, 1), "Flying off. It's just in front of me.", 0.0f,
       vec3_c(0, 1000, 3000)},
      {"far ahead, flying low", vec3_c(0, 950, 2000), 950.0f, vec3_c(0, 0, 1),
       "Flying off. It's just in front of me.", 0.0f, vec3_c(0, 1050, 3000)},
      {"diving", vec3_c(0, 1000, 50), 0.0f, vec3_c(0, -0.6f, 0.8f), "Flying off. It's just in front of me.", 0.0f,
       vec3_c(0, 1000, 3000)},
      {"behind, not close", vec3_c(0, 1000, -1000), 0.0f, vec3_c(0, 0, 1), "Flying off. Maneuvring to get there.",
       0.0f, vec3_c(0, 1000, 3000)},
      {"very far ahead", vec3_c(0, 0, 4000), 0.0f, vec3_c(0, 0, 1), "Flying to the target. But I'm very far away.",
       50.0f, vec3_c(0, 100, 4000)},
  };
  for (const case_s& c : cases) {
    // Copied by value into the lambda: the level keeps the function after the row has ended, when
    // a reference to the row's variable would be dead.
    const float ground = c.terrain;
    fight.terrain = [ground](float, float) { return ground; };
    jet_plane_c& j = jet("detailed_category = 'direct' TooCloseDistance = 100 CloseDistance = 400 "
                         "FarDistance = 1000 VeryFarDistance = 3000 min_speed = 50",
                         vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    tracker_plane_c& t = *b.getTracker();
    // Set on the tracker before the execution, since both the height of the attack point and the
    // test for flying low use it.
    t.ground_margin = 100.0f;
    mat3x3_c turned;
    turned.setIdentity();
    turned.getRow(2) = c.nose;
    j.setOrientation(turned);
    aiming_unit_c& target = unit(c.target, -1, 0x2);
    b.switchState(jet_command_c(AI_ATTACKGROUND, &target, 0u));
    b.executeState();
    EXPECT_EQ(c.text, std::string(b.debug_text.c_str())) << c.what;
    EXPECT_EQ(c.speed == 0.0f ? t.max_speed : c.speed, t.target_speed) << c.what;
    expectNear(c.point, t.target_point, 0.01f);
  }
}

TEST_F(jet_ai_test, AFollowedPathDropsAWaypointOnItsReachRadiusAndFliesTheNextOnesRadius) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  b.getState().kind = AI_FOLLOW_PATH;
  // The state's value of 10 must not be taken as the reach radius while waypoints are there. It
  // differs from both waypoints' radii, so a mix-up would show in the last check.
  b.getState().value = 10.0f;
  b.path.clear();
  // Exactly 75 away with a reach radius of 75: reaching the edge is enough, and the waypoint is
  // dropped. The goal, the speed of 140 and the radius of 60 then all come from the second one.
  b.path.emplace_back(vec3_c(0, 1000, 75), vec3_c(0, 0, 1), 150.0f, 75.0f, 0.0f, 1);
  b.path.emplace_back(vec3_c(0, 1000, 500), vec3_c(1, 0, 0), 140.0f, 60.0f, 0.0f, 1);
  b.executeState();
  ASSERT_EQ(1u, b.getPath().size());
  EXPECT_EQ(vec3_c(0, 1000, 500), b.getTracker()->target_point);
  EXPECT_EQ(140.0f, b.getTracker()->target_speed);
  EXPECT_EQ(60.0f, b.getTracker()->arrival_radius);
}

TEST_F(jet_ai_test, TheLastPathWaypointsStayOnThePathsEndAndA75UnitGapClosesIt) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 150));
  jet_ai_c& b = brain(j);
  // Beyond its last point this path would go on straight.
  b.buildPathWaypoints(path("open", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 300)}));
  ASSERT_EQ(3u, b.getPath().size());
  EXPECT_NEAR(300.0f, b.getPath()[2].position.z, 0.01f);
  EXPECT_FALSE(b.path_closed);
  struct case_s {
    float gap;
    bool closed;
  };
  // The gap between the first and the last point has to be under 75: 74.9 closes the path and 75
  // does not.
  for (const case_s& c : {case_s{74.0f, true}, case_s{74.9f, true}, case_s{75.0f, false}, case_s{70.0f, true},
                          case_s{76.0f, false}}) {
    b.buildPathWaypoints(
        path("loop", {vec3_c(0, 1000, 0), vec3_c(0, 1000, 600), vec3_c(c.gap, 1000, 0), vec3_c(c.gap, 1000, 0)}));
    EXPECT_EQ(c.closed, b.path_closed) << c.gap;
  }
}

// --- The dodge.

TEST_F(jet_ai_test, AHitArmsTheDodgeOnceAndTheStateWaitsWhileItFlies) {
  jet_plane_c& j = jet("prepare_dodge_time = 1 skills = 1");
  jet_ai_c& b = brain(j);
  // Loading combines the key with the jet's skill: the full skill of 1 turns the preparation time
  // of 1 into 0. The hit below therefore starts the dodge without any countdown.
  EXPECT_EQ(0.0, b.prepare_dodge_time);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, -300), -1, 0x10, &j);
  b.pause = 0.0;
  b.last_tick_time = fight.gameTime;
  // Keeps the decision stage out, so that the state is not switched by it while the dodge is
  // timed.
  b.decision_making_interval = 1000.0;
  j.hit(1.0f, &enemy, nullptr);
  // The timer has three ranges: above zero it counts down to the dodge, from zero down it measures
  // the dodge in flight, and a separate idle value means neither. Zero already counts as dodging.
  EXPECT_EQ(0.0, b.dodge_timer);
  EXPECT_TRUE(b.isDodging());
  // A dodge half a second under way. A further hit must leave it alone, or a jet under steady fire
  // would start over and over and not come back to its state.
  b.dodge_timer = -0.5;
  j.hit(1.0f, &enemy, nullptr);
  EXPECT_EQ(-0.5, b.dodge_timer);
  b.dodge_timer = 0.0;
  // For about 2 s the state is not executed.
  int executed = 0;
  double last = b.last_execution_time;
  for (int n = 0; n < 60; ++n) {
    // Makes the state due in every frame, so the dodge is the one thing that can hold it back and
    // the first execution marks the dodge's end.
    b.state_switched = true;
    fly(j, 0.04);
    if (b.last_execution_time != last) {
      last = b.last_execution_time;
      if (!executed) EXPECT_NEAR(2.0, n * 0.04, 0.08);
      ++executed;
    }
  }
  EXPECT_GT(executed, 0);
  EXPECT_FALSE(b.isDodging());
}

TEST_F(jet_ai_test, TheDodgePointStaysInTheBoxAndAboveTheGround) {
  jet_plane_c& j = jet("", vec3_c(0, 120, 0));
  jet_ai_c& b = brain(j);
  tracker_plane_c& t = *b.getTracker();
  fight.terrain = [](float, float) { return 50.0f; };
  aiming_unit_c& enemy = unit(vec3_c(0, 120, -300), -1, 0x10, &j);
  b.noteAttacker(&enemy);
  // At a speed near 200 the offset of five speeds reaches about 1000 to any side, far more than
  // the 120 of height, so draws that point down would lie under the terrain.
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 200));
  fly(j);
  // The dodge's angle is drawn at random, so a number of seeds is tried to get points on various
  // sides, low ones among them.
  for (int seed = 0; seed < 20; ++seed) {
    globalRandom().seed(seed);
    b.startDodge();
    ASSERT_NE(nullptr, t.destination());
    const vec3_c p = t.destination()->position;
    EXPECT_GE(p.y, 50.0f + t.ground_margin - 1e-3f);
    if (t.isBoxEnabled()) {
      EXPECT_LE(p.x, t.getBoxMax().x);
      EXPECT_GE(p.x, t.getBoxMin().x);
    }
  }
  // Nobody aims at the jet: no dodge point.
  enemy.aim = nullptr;
  // The path of the last dodge is removed first. Otherwise its destination would still be there
  // and hide that no new one was set.
  t.clearPath();
  b.startDodge();
  EXPECT_EQ(nullptr, t.destination());
}

// --- Guns.

TEST_F(jet_ai_test, BurstsAndPausesFollowTheRoundTimes) {
  jet_plane_c& j = jet("round_period = 1 round_pause_min = 2 round_pause_max = 3");
  jet_ai_c& b = brain(j);
  b.burst_start = fight.gameTime;
  b.burst_active = true;
  EXPECT_TRUE(b.canFireGuns());
  fight.gameTime += 0.9;
  b.updateGunRound();
  EXPECT_TRUE(b.burst_active);
  // 0.9 + 0.2 = 1.1 s is past the round period of 1, so the burst ends. From then on burst_start
  // holds the start of the pause and no longer that of the burst.
  fight.gameTime += 0.2;
  b.updateGunRound();
  EXPECT_FALSE(b.burst_active);
  EXPECT_EQ(fight.gameTime, b.burst_start);
  EXPECT_GE(b.burst_pause, 2.0f);
  EXPECT_LE(b.burst_pause, 3.0f);
  EXPECT_FALSE(b.canFireGuns());
  fight.gameTime += b.burst_pause + 0.01;
  EXPECT_TRUE(b.canFireGuns());
  // Ending a round by hand adds the round period to the drawn pause, so the range moves from 2 to
  // 3 up to 3 to 4.
  b.endGunRound();
  EXPECT_GE(b.burst_pause, 3.0f);
  EXPECT_LE(b.burst_pause, 4.0f);
  // After a long break a fresh pause comes first.
  fight.gameTime += 100.0;
  EXPECT_FALSE(b.canFireGuns());
  EXPECT_LE(b.burst_pause, 3.0f);
}

TEST_F(jet_ai_test, ShotTestsPassAnEnemysPartAndAClearLineButNotTerrain) {
  jet_plane_c& j = jet("radar_range = 5000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  jet_plane_c& enemy = jet("", vec3_c(0, 1000, 200), -1);
  jet_plane_c& friendJet = jet("", vec3_c(200, 1000, 0), 1);
  // A wall that the ray to (-400, 1000, 0) has to cross. It belongs to no unit, so it counts as
  // terrain in the way.
  box("terrain", vec3_c(-310, 900, -50), vec3_c(-290, 1100, 50));
  struct case_s {
    vec3_c aim;
    bool passes;
    int own = 1;  // the jet's side; a product past the int range is taken by its signs
    int others = 1;
  };
  for (const case_s& c : {case_s{enemy.getPosition(), true}, case_s{vec3_c(-400, 1000, 0), false},
                          case_s{vec3_c(0, 1500, 0), true}, case_s{friendJet.getPosition(), false},
                          case_s{enemy.getPosition(), true, 65536, INT_MAX},
                          case_s{friendJet.getPosition(), false, 65536, INT_MAX}}) {
    // The sides are set anew in each row. 65536 x INT_MAX is beyond an int, and the enemy must
    // still be an enemy and the friend a friend.
    j.setIFF(c.own);
    enemy.setIFF(-c.others);
    friendJet.setIFF(c.others);
    b.aimGuns(c.aim);
    // A test is pending: a second aim changes nothing.
    b.aimGuns(vec3_c(1, 2, 3));
    EXPECT_EQ(c.aim, b.aim_point);
    advanceFight();
    // Asking uses the result up: the finished test is put away, so the second question is answered
    // with no, and the next row can aim again.
    EXPECT_EQ(c.passes, b.shotTestResult(b.gun_sensor)) << c.aim.x << ' ' << c.aim.y << ' ' << c.aim.z;
    EXPECT_FALSE(b.shotTestResult(b.gun_sensor));
  }
}

TEST_F(jet_ai_test, TheTargetTestRefusesFriendsTargetsOutsideTheConeAndBeyondRadar) {
  jet_plane_c& j = jet("radar_range = 1000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  struct case_s {
    vec3_c at;
    int iff;
    bool passes;
    int own = 1;  // the jet's side; a product past the int range is taken by its signs
  };
  // The cone is the base script's 0.9. A target at right angles has cosine 0 and fails on it, one
  // 1500 away fails on the radar range of 1000, and the friend straight ahead fails on its side
  // alone.
  for (const case_s& c : {case_s{vec3_c(0, 1000, 500), -1, true}, case_s{vec3_c(0, 1000, 500), 1, false},
                          case_s{vec3_c(500, 1000, 0), -1, false}, case_s{vec3_c(0, 1000, 1500), -1, false},
                          case_s{vec3_c(0, 1000, 500), INT_MAX, false, 65536},
                          case_s{vec3_c(0, 1000, 500), INT_MIN, true, 65536}}) {
    j.setIFF(c.own);
    aiming_unit_c& target = unit(c.at, c.iff);
    b.switchState(jet_command_c(AI_ATTACK, &target, 0u));
    b.aimGuns(c.at);
    advanceFight();
    EXPECT_EQ(c.passes, b.targetTest(b.gun_sensor)) << c.at.x << ' ' << c.at.z << ' ' << c.iff;
    // While a test is pending aimGuns takes no new aim, so the sensor is put away before the next
    // row uses the same jet.
    fight.deactivateSensor(b.gun_sensor);
  }
}

TEST_F(jet_ai_test, FireRequestsWaitForTheirTestAndADeadTargetIsDropped) {
  jet_plane_c& j = jet("radar_range = 5000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, 500));
  aiming_unit_c& other = unit(vec3_c(0, 1000, 600));
  aiming_unit_c& aside = unit(vec3_c(500, 1000, 0));
  // The state's target lies outside the firing cone: the tests wait.
  b.switchState(jet_command_c(AI_ATTACK, &aside, 0u));
  b.decision_making_interval = 1000.0;
  b.pause = 0.0;
  b.requestFire(jet_plane_c::KIND_MISSILE, &enemy);
  // There is room for one request. The second is ignored and does not queue, which the kind and
  // the target below show.
  b.requestFire(jet_plane_c::KIND_BOMB, &other);
  EXPECT_EQ(enemy.getUID(), b.request_target);
  EXPECT_EQ(jet_plane_c::KIND_MISSILE, b.request_kind);
  fly(j);
  EXPECT_EQ(enemy.getUID(), b.request_target);
  // The tick drops a dead target, and the next request is taken.
  enemy.setEnergy(0, 0);
  fly(j);
  EXPECT_EQ(0u, b.request_target);
  b.requestFire(jet_plane_c::KIND_MISSILE, &other);
  EXPECT_EQ(other.getUID(), b.request_target);

  // A test that ends blocked frees the request for the next one.
  b.switchState(jet_command_c(AI_PATROL, j.getPosition(), 500.0f, 0u));
  // The wall stands at 540 to 560, between the jet and the target at 600, so the ray ends blocked.
  box("wall", vec3_c(-50, 900, 540), vec3_c(50, 1100, 560));
  b.dropRequest();
  b.requestFire(jet_plane_c::KIND_MISSILE, &other);
  advanceFight();
  b.fireWeapons();
  EXPECT_EQ(0u, b.request_target);
  b.requestFire(jet_plane_c::KIND_MISSILE, &other);
  EXPECT_EQ(other.getUID(), b.request_target);
}

// --- The weapon choice.

TEST_F(jet_ai_test, TheWeaponChoiceSendsGunsAboveHalfAndRepeatsBetweenChoices) {
  // With the gun weighted 2 and the target straight ahead, where guns score 1, the choice comes to
  // 2.0.
  jet_plane_c& j = jet("shot_test_delay = 0.2 air_mg = 2 air_missile = 1", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, 250));
  b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
  // The last choice is dated back by more than the delay of 0.2, so that a new one is due.
  b.last_weapon_time = fight.gameTime - 1.0;
  b.chooseWeapon();
  EXPECT_EQ(jet_plane_c::MSG_GUNS, b.getState().weaponMessage);
  EXPECT_FLOAT_EQ(2.0f, b.getState().weaponScore);
  // The message went to the jet, which aimed its gun test.
  EXPECT_NE(0, b.gun_sensor);
  const double chosenAt = fight.gameTime;
  EXPECT_EQ(chosenAt, b.last_weapon_time);
  // Within the delay the choice stands.
  fight.gameTime += 0.1;
  b.chooseWeapon();
  EXPECT_EQ(chosenAt, b.last_weapon_time);
  EXPECT_EQ(jet_plane_c::MSG_GUNS, b.getState().weaponMessage);

  // Off the nose the guns score 0: nothing is sent.
  aiming_unit_c& aside = unit(vec3_c(250, 1000, 0));
  b.switchState(jet_command_c(AI_ATTACK, &aside, 0u));
  fight.gameTime += 1.0;
  b.chooseWeapon();
  EXPECT_EQ(jet_ai_c::MSG_NO_WEAPON, b.getState().weaponMessage);
  EXPECT_EQ(0.0f, b.getState().weaponScore);
}

TEST_F(jet_ai_test, ACategoryOutsideTheTablesUsesUnweightedScores) {
  // The gun weights of the three tables are 0, so a target found in a table gives the guns 0 and
  // nothing is sent. Category 0x20 is in none of them and keeps the plain score of 1.
  jet_plane_c& j = jet("shot_test_delay = 0.2 air_mg = 0 ground_mg = 0 water_mg = 0", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  struct case_s {
    uint32_t category;
    int message;
  };
  for (const case_s& c : {case_s{0x20, jet_plane_c::MSG_GUNS}, case_s{0x10, jet_ai_c::MSG_NO_WEAPON},
                          case_s{0x2, jet_ai_c::MSG_NO_WEAPON}}) {
    aiming_unit_c& target = unit(vec3_c(0, 1000, 250), -1, c.category);
    b.switchState(jet_command_c(AI_ATTACK, &target, 0u));
    fight.gameTime += 1.0;
    b.chooseWeapon();
    EXPECT_EQ(c.message, b.getState().weaponMessage) << c.category;
  }
}

// A dodge point under terrain + ground margin (here 50 + 1000, above any point the offsets reach)
// is raised before the direction toward it is taken: the order flies toward the raised point.
TEST_F(jet_ai_test, TheDodgeFliesTowardItsPointRaisedOverTheGround) {
  jet_plane_c& j = jet("", vec3_c(0, 120, 0));
  jet_ai_c& b = brain(j);
  tracker_plane_c& t = *b.getTracker();
  fight.terrain = [](float, float) { return 50.0f; };
  aiming_unit_c& enemy = unit(vec3_c(0, 120, -300), -1, 0x10, &j);
  b.noteAttacker(&enemy);
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 200));
  fly(j);
  t.ground_margin = 1000.0f;
  t.sky_margin = 3000.0f;
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    globalRandom().seed(seed);
    b.startDodge();
    ASSERT_NE(nullptr, t.destination());
    EXPECT_NEAR(1050.0f, t.target_point.y, 1e-3f);
    // The expected direction is taken from the raised point. Had it been worked out before the
    // raising, it would point lower than the goal.
    expectNear(normalizedVec3(t.target_point - j.getPosition()), t.target_direction, 1e-5f);
  }
}

TEST_F(jet_ai_test, TheDodgePointLiesFiveSpeedsAsideAndTwoAheadAndIsReachedAtTheLeastSpeed) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  tracker_plane_c& t = *b.getTracker();
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, -300), -1, 0x10, &j);
  b.noteAttacker(&enemy);
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 100));
  fly(j);
  const float v = j.getLinearSpeed();
  ASSERT_GT(v, 50.0f);
  const vec3_c at = j.getPosition();
  const mat3x3_c& o = j.getOrientation();
  for (int seed : {1, 2, 3, 4, 5}) {
    globalRandom().seed(seed);
    // The angle is drawn in advance with the same seed, over a full turn, so it has to be the
    // first draw that startDodge takes.
    const float a = randomRange(0.0f, 2.0f * 3.14159265f);
    globalRandom().seed(seed);
    b.startDodge();
    ASSERT_NE(nullptr, t.destination());
    // Five speeds along the jet's right and up axes by the drawn angle, two along its nose.
    const vec3_c expected =
        at + o.getRow(0) * (std::cos(a) * 5.0f * v) + o.getRow(1) * (std::sin(a) * 5.0f * v) + o.getRow(2) * (2.0f * v);
    expectNear(expected, t.destination()->position, 0.05f);
    // The least speed is used as a distance here. Later tests tell a dodge's order from a state's
    // by just this value.
    EXPECT_EQ(t.min_speed, t.arrival_radius) << seed;
    EXPECT_EQ(t.max_speed, t.target_speed) << seed;
  }
}

TEST_F(jet_ai_test, ABurstEndsOnlyAfterMoreThanItsRoundPeriod) {
  jet_plane_c& j = jet("round_period = 1 round_pause_min = 2 round_pause_max = 3");
  jet_ai_c& b = brain(j);
  b.burst_start = fight.gameTime;
  b.burst_active = true;
  // Exactly one round period. The burst goes on, since the period has to be exceeded, and a
  // thousandth of a second more ends it.
  fight.gameTime += 1.0;
  b.updateGunRound();
  EXPECT_TRUE(b.burst_active);
  fight.gameTime += 0.001;
  b.updateGunRound();
  EXPECT_FALSE(b.burst_active);
}

TEST_F(jet_ai_test, TheTargetTestPassesNeutralsAndTargetsOnTheEdgeOfConeAndRange) {
  struct case_s {
    const char* what;
    const char* keys;
    vec3_c at;
    int iff;
    bool passes;
  };
  // Neutral targets pass here, although a ray that meets a neutral's part fails the shot test:
  // this one only rules out friends. Range and cone include their edges, so 1000 passes and 1001
  // does not.
  const case_s cases[] = {
      {"neutral", "radar_range = 1000", vec3_c(0, 1000, 500), 0, true},
      {"at radar range", "radar_range = 1000", vec3_c(0, 1000, 1000), -1, true},
      {"beyond radar range", "radar_range = 1000", vec3_c(0, 1000, 1001), -1, false},
      {"on the cone's edge", "radar_range = 1000 max_fire_range = 1", vec3_c(0, 1000, 500), -1, true},
  };
  for (const case_s& c : cases) {
    jet_plane_c& j = jet(c.keys, vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    aiming_unit_c& target = unit(c.at, c.iff);
    b.switchState(jet_command_c(AI_ATTACK, &target, 0u));
    b.aimGuns(c.at);
    advanceFight();
    EXPECT_EQ(c.passes, b.targetTest(b.gun_sensor)) << c.what;
  }
}

TEST_F(jet_ai_test, AShotTestThatHitsANeutralsPartFails) {
  jet_plane_c& j = jet("radar_range = 5000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  // Side 0 is neither friend nor enemy. Only an enemy's part may stop the ray and still let the
  // shot pass.
  jet_plane_c& neutral = jet("", vec3_c(0, 1000, 200), 0);
  b.aimGuns(neutral.getPosition());
  advanceFight();
  EXPECT_FALSE(b.shotTestResult(b.gun_sensor));
}

TEST_F(jet_ai_test, FiringTellsTheJetAndAPassedRequestIsDoneEvenWithoutAWeaponReady) {
  jet_plane_c& j = jet("radar_range = 5000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, 500));
  b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
  b.aimGuns(enemy.getPosition());
  // Both rays are set up before the one physics step that casts them, so both results are there
  // when fireWeapons runs.
  b.requestFire(jet_plane_c::KIND_TORPEDO, &enemy);
  advanceFight();
  b.fireWeapons();
  EXPECT_TRUE(b.gun_fired);
  EXPECT_TRUE(j.isFiring());
  // The jet has no torpedo to launch. A request whose test has passed is finished anyway; if it
  // stayed, it would keep the place and block the next one.
  EXPECT_EQ(0u, b.request_target);
}

TEST_F(jet_ai_test, TheWeaponChoiceStandsForItsWholeDelayAndRepeatsFromATenth) {
  struct case_s {
    float score;
    bool repeated;
  };
  for (const case_s& c : {case_s{0.15f, true}, case_s{0.1f, true}, case_s{0.05f, false}}) {
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    aiming_unit_c& enemy = unit(vec3_c(0, 1000, 250));
    b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
    // 0.25 and the game time are exact in binary, so the age equals the delay exactly. The old
    // choice still stands at that point.
    b.shot_test_delay = 0.25;
    b.last_weapon_time = fight.gameTime - 0.25;
    b.getState().weaponScore = c.score;
    b.getState().weaponMessage = jet_plane_c::MSG_GUNS;
    b.chooseWeapon();
    // The time of the choice is unchanged in each row, so what reaches the jet is the old message
    // sent again, and that only from a score of 0.1 up.
    EXPECT_EQ(fight.gameTime - 0.25, b.last_weapon_time) << c.score;
    // A repeated gun message makes the jet aim its gun test.
    EXPECT_EQ(c.repeated, b.gun_sensor != 0) << c.score;
  }
}

TEST_F(jet_ai_test, AWeaponIsSentOnlyAboveHalf) {
  struct case_s {
    float weight;
    int message;
  };
  // Straight ahead the guns score 1 before the weight, so the weight is the final score. 0.5
  // itself is not enough.
  for (const case_s& c : {case_s{0.45f, jet_ai_c::MSG_NO_WEAPON}, case_s{0.5f, jet_ai_c::MSG_NO_WEAPON},
                          case_s{0.55f, jet_plane_c::MSG_GUNS}}) {
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    b.air_mg = c.weight;
    b.air_missile = 0.0f;
    b.shot_test_delay = 0.2;
    aiming_unit_c& enemy = unit(vec3_c(0, 1000, 250));
    b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
    b.last_weapon_time = fight.gameTime - 1000.0;
    b.chooseWeapon();
    EXPECT_EQ(c.message, b.getState().weaponMessage) << c.weight;
    // A choice that is not sent is stored as a score of 0 and not as its real 0.45 or 0.5, so it
    // is not repeated between choices either.
    EXPECT_EQ(c.message == jet_plane_c::MSG_GUNS ? c.weight : 0.0f, b.getState().weaponScore) << c.weight;
    EXPECT_EQ(c.message == jet_plane_c::MSG_GUNS, b.gun_sensor != 0) << c.weight;
  }
}

TEST_F(jet_ai_test, WeaponWeightsFollowTheTargetsCategory) {
  jet_plane_c& j = jet("max_fire_range = 1", vec3_c(0, 1000, 0));
  // All weights within a table are equal, so the score tells which table was used and not which
  // weapon.
  const weapon_weights_t air{2, 2, 2, 2}, water{3, 3, 3, 3}, ground{4, 4, 4, 4};
  struct case_s {
    uint32_t category;
    float score;
  };
  // Categories are matched as whole values. 0x18 is made of two air categories but equals neither,
  // so it falls outside the tables and is weighted 1.
  const case_s cases[] = {{0x2, 4},   {0x4, 4},   {0x8, 2},    {0x10, 2},   {0x1000, 2}, {0x40, 3},
                          {0x100, 3}, {0x2000, 3}, {0x20, 1},  {0x18, 1},   {0x1, 1}};
  for (const case_s& c : cases) {
    // Straight ahead on the edge of a cone of cosine 1: the guns score 1 before the weight.
    aiming_unit_c& target = unit(vec3_c(0, 1000, 250), -1, c.category);
    const weapon_choice_s best = chooseBestWeapon(j, &j.getWeapons(), target, air, water, ground);
    EXPECT_EQ(c.score, best.score) << std::hex << c.category;
    EXPECT_EQ(jet_plane_c::MSG_GUNS, best.message) << std::hex << c.category;
  }
  // Without weapons every score is 0 or below: the guns stay first.
  const weapon_choice_s none = chooseBestWeapon(j, nullptr, unit(vec3_c(0, 1000, 250)), air, water, ground);
  EXPECT_EQ(0.0f, none.score);
  // The guns are where the comparison starts, and another weapon has to score more to replace
  // them. The message alone therefore does not mean that there is something to fire; the score has
  // to be looked at as well.
  EXPECT_EQ(jet_plane_c::MSG_GUNS, none.message);
}

TEST_F(jet_ai_test, AShotTestRayStartsOneAndAHalfRadiiOutWithTheGunsBulletMask) {
  struct case_s {
    const char* keys;
    unsigned mask;
  };
  // The level's gun 1 fires bullets of mask 16; without a gun the ray hits the default 0x1013.
  for (const case_s& c : {case_s{"", 16u}, case_s{"machine_gun = 0", 0x1013u}}) {
    jet_plane_c& j = jet(c.keys, vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    ASSERT_GT(j.getExtent(), 0.0f);
    b.aimGuns(vec3_c(0, 1000, 500));
    sensor_c* sensor = fight.sensors.find(b.gun_sensor);
    ASSERT_NE(nullptr, sensor) << c.keys;
    vec3_c origin, direction;
    sensor->getRay(origin, direction);
    // The ray starts outside the jet, so that it does not hit the jet itself. Its direction is not
    // of length one but reaches from there right to the aim point, so what lies beyond the target
    // is not tested.
    expectNear(vec3_c(0, 1000, 1.5f * j.getExtent()), origin, 1e-3f);
    expectNear(vec3_c(0, 1000, 500), origin + direction, 1e-3f);
    EXPECT_EQ(c.mask, sensor->getCollideBits()) << c.keys;
  }
}

TEST_F(jet_ai_test, AfterALongBreakTheGunsWaitAFreshPauseFromZero) {
  jet_plane_c& j = jet("round_period = 1 round_pause_min = 2 round_pause_max = 3");
  jet_ai_c& b = brain(j);
  const double start = fight.gameTime;
  // A pause of 2 since the last start: fire after 2.5 s, but not after 3.5 s (more than 1.5 pauses).
  struct case_s {
    double after;
    bool fires;
  };
  // With a pause of 2 the long break begins after 1.5 x 2 = 3 s. 2.5 s are past the pause and
  // short of the break, 3.5 s are past both.
  for (const case_s& c : {case_s{2.5, true}, case_s{3.5, false}}) {
    b.burst_active = false;
    b.burst_start = start;
    b.burst_pause = 2.0f;
    fight.gameTime = start + c.after;
    EXPECT_EQ(c.fires, b.canFireGuns()) << c.after;
    // The start is renewed in both cases, for the burst that begins or for the fresh pause.
    EXPECT_EQ(fight.gameTime, b.burst_start) << c.after;
  }
  int belowTheLeast = 0;
  for (int seed = 1; seed <= 20; ++seed) {
    globalRandom().seed(seed);
    b.burst_active = false;
    b.burst_start = start;
    b.burst_pause = 2.0f;
    fight.gameTime = start + 3.5;
    ASSERT_FALSE(b.canFireGuns());
    EXPECT_GE(b.burst_pause, 0.0f);
    EXPECT_LE(b.burst_pause, 3.0f);
    // A pause under round_pause_min shows that the fresh one is drawn from 0 up to the greatest
    // pause and not from the usual range. Among 20 draws over 0 to 3, some are practically sure to
    // lie under 2.
    if (b.burst_pause < 2.0f) ++belowTheLeast;
  }
  EXPECT_GT(belowTheLeast, 0);
}

TEST_F(jet_ai_test, ARequestWaitsWhileAnotherIsPendingEvenWithItsTestEnded) {
  jet_plane_c& j = jet("radar_range = 5000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  aiming_unit_c& first = unit(vec3_c(0, 1000, 500));
  aiming_unit_c& second = unit(vec3_c(0, 1000, 600));
  b.requestFire(jet_plane_c::KIND_MISSILE, &first);
  // The test has ended, but the request has not been settled by fireWeapons, so it keeps its
  // place. What counts is the pending target and not whether a sensor is running.
  fight.deactivateSensor(b.request_sensor);
  b.requestFire(jet_plane_c::KIND_BOMB, &second);
  EXPECT_EQ(first.getUID(), b.request_target);
  EXPECT_EQ(jet_plane_c::KIND_MISSILE, b.request_kind);
}

TEST_F(jet_ai_test, TheTicksStagesRunOnlyAfterMoreThanTheirIntervals) {
  // Steps of 1/16 s keep the game times exact.
  jet_plane_c& j = jet("tracker_process_interval = 0.0625 radar_scan_period = 0.0625 max_flap_wings_time = 2");
  jet_ai_c& b = brain(j);
  b.pause = 0.0;
  b.last_tracker_time = b.last_scan_time = b.last_tick_time = fight.gameTime;
  j.flapWings();
  const double start = fight.gameTime;
  // Exactly one interval has passed since the stamps, and neither the tracker nor the scan runs;
  // both need more than that. The second step makes it 0.125.
  fly(j, 0.0625);
  EXPECT_EQ(start, b.last_tracker_time);
  EXPECT_EQ(start, b.last_scan_time);
  fly(j, 0.0625);
  EXPECT_EQ(fight.gameTime, b.last_tracker_time);
  EXPECT_EQ(fight.gameTime, b.last_scan_time);
  // The wing waggle runs down by the time between tracker steps.
  EXPECT_DOUBLE_EQ(2.0 - 0.125, b.flap_time);
}

TEST_F(jet_ai_test, TheDodgeStartsWhenItsCountdownReachesZeroAndAnIdleDodgeLetsTheStateRun) {
  struct case_s {
    double timer;
    bool executes;
    bool dodges;
  };
  // The first timer equals one step, so it gets to exactly 0 in this update, and the dodge must
  // start in that same tick and hold the state back.
  for (const case_s& c : {case_s{0.0625, false, true}, case_s{jet_ai_c::DODGE_IDLE, true, false}}) {
    jet_plane_c& j = jet("decision_making_interval = 1000", vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    aiming_unit_c& enemy = unit(vec3_c(0, 1000, -300), -1, 0x10, &j);
    b.noteAttacker(&enemy);
    b.switchState(jet_command_c(AI_PATROL, vec3_c(0, 1000, 0), 300.0f, 0u));
    b.pause = 0.0;
    b.last_tick_time = fight.gameTime;
    b.dodge_timer = c.timer;
    const double before = b.last_execution_time;
    // Removes any order left from before, so that the reach radius checked below comes from this
    // update.
    b.getTracker()->clearPath();
    fly(j, 0.0625);
    EXPECT_EQ(c.executes, b.last_execution_time != before) << c.timer;
    // The dodge flies to its point with the least speed as reach radius; a patrol does not.
    EXPECT_EQ(c.dodges, b.getTracker()->arrival_radius == b.getTracker()->min_speed) << c.timer;
  }
}

TEST_F(jet_ai_test, TheTickClearsTheGunFlagAfterTheFiringStage) {
  jet_plane_c& j = jet("radar_range = 5000 decision_making_interval = 1000 shot_test_delay = 1000", vec3_c(0, 1000, 0));
  jet_ai_c& b = brain(j);
  aiming_unit_c& enemy = unit(vec3_c(0, 1000, 500));
  b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
  b.pause = 0.0;
  b.aimGuns(enemy.getPosition());
  // Steps the physics without updating the jet, so the ray is ready but not yet used. The tick is
  // then called by itself and goes through the firing stage once.
  advanceFight();
  b.tick();
  // The guns fired in this tick: the jet was told, and the flag is down again.
  EXPECT_TRUE(j.isFiring());
  // The flag lives for one tick only. Left up, it would report a shot in ticks where the guns were
  // silent.
  EXPECT_FALSE(b.gun_fired);
}

// --- A fight.

TEST_F(jet_ai_test, AJetOrderedToAttackAStaticTargetFiresItsGuns) {
  jet_plane_c& j = jet("tracker_process_interval = 0 decision_making_interval = 1 track_finding_interval = 0.5 "
                       "radar_range = 3000 radar_scan_period = 1 shot_test_delay = 0.2 air_mg = 1 ground_mg = 1 "
                       "round_period = 1 round_pause_min = 0.5 round_pause_max = 1",
                       vec3_c(0, 1000, 0));
  // Category 0x8 is a static target that is still attacked like an air unit, hence the AI_ATTACK
  // expected at the end.
  aiming_unit_c& bunker = unit(vec3_c(0, 1000, 600), -1, 0x8);
  // The target has to outlast the guns, otherwise the state would change before it is checked.
  bunker.setImmortal(true);
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 100));
  j.aiAttack(&bunker, true, 1);
  double firedAt = -1.0;
  const double start = fight.gameTime;
  // Up to 250 frames of 0.04 s, ten seconds in all, while the first shot is expected within five.
  // A jet that does not fire leaves firedAt at -1 and fails the first check.
  for (int n = 0; n < 250 && firedAt < 0.0; ++n) {
    fly(j);
    if (j.isFiring()) firedAt = fight.gameTime - start;
  }
  EXPECT_EQ(AI_ATTACK, brain(j).getState().kind);
  EXPECT_GE(firedAt, 0.0);
  EXPECT_LT(firedAt, 5.0);
  EXPECT_TRUE(bunker.isAlive());
}

// --- The shipped demo jet.

TEST_F(jet_ai_test, TheDemoJetReadsEveryKeyAndFliesTheLevelsManoeuvres) {
  for (const char* file : {"models/demo_jet.ent", "models/demo_jet_wreck.ent"}) {
    // The 7 skips "models/" in the name on disk; the game's file system keeps the file under the
    // same name with a backslash. Both files must be there before the jet is spawned.
    std::string& bytes = fs.files[std::string("models\\") + (file + 7)];
    bytes = shippedFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
  }
  const std::string tables = shippedFile("levels/initialize.lua");
  auto data = run(tables.c_str(), "levels/initialize.lua");
  fight.maneuvres.load(*data);
  const std::string script = shippedFile("units/demo_jet.lua");
  ASSERT_FALSE(script.empty());
  const vec3_c at(0, 600, 0);
  auto* j = static_cast<jet_plane_c*>(units.spawnObject("demo", "units/demo_jet.lua", script.c_str(), &at, nullptr,
                                                        nullptr, -1));
  ASSERT_NE(nullptr, j);
  jet_ai_c& b = brain(*j);
  EXPECT_TRUE(j->getWeapons().hasMachineGun());
  EXPECT_NE(nullptr, j->getBody().getBody());
  // The level's table names the jet's category, and manoeuvres 7 and 3 are open to it.
  EXPECT_NE(0, fight.maneuvres.getAICategory(j));
  EXPECT_NE(nullptr, fight.maneuvres.getManeuvre(jet_ai_c::CHASE_MANEUVRE_ID, j));
  EXPECT_NE(nullptr, fight.maneuvres.getManeuvre(jet_ai_c::TURN_AROUND_MANEUVRE_ID, j));
  // Launchers on the model for the missiles, found by the slot name of the level's missile (else
  // missiles leave from the jet's centre).
  std::vector<entity_c*> launchers;
  findEntitiesContaining(launchers, j->getEntity(), "launcher", true);
  EXPECT_EQ(2u, launchers.size());
  const std::string slot = data->getTableString("demo_missile", "slot_name", "");
  ASSERT_FALSE(slot.empty());
  std::vector<entity_c*> slots;
  findEntitiesContaining(slots, j->getEntity(), slot.c_str(), true);
  EXPECT_EQ(2u, slots.size()) << slot;
  // Every stage has an interval, every score and weight is set, and so is every threshold.
  for (double interval : {b.decision_making_interval, b.track_finding_interval, b.tracker_process_interval,
                          b.radar_scan_period, b.shot_test_delay, b.prepare_dodge_time})
    EXPECT_LT(interval, jet_ai_c::NEVER);
  for (uint32_t score : {b.priority_score, b.guard_radius_1_score, b.guard_radius_2_score, b.attack_score, b.patrol_score,
                         b.guard_score, b.goto_score, b.follow_path_score, b.dynamic_attacks_me_score,
                         b.attacks_guarded_score, b.attacks_friendly_score, b.static_attacks_me_score_range,
                         b.persistency_score, b.player_score})
    EXPECT_GT(score, 0u);
  for (float weight : {b.air_mg, b.air_missile, b.air_ww2bomb, b.air_torpedo, b.water_mg, b.water_missile,
                       b.water_ww2bomb, b.water_torpedo, b.ground_mg, b.ground_missile, b.ground_ww2bomb,
                       b.ground_torpedo})
    EXPECT_GT(weight, 0.0f);
  const ai_state_c& state = b.getState();
  for (float threshold : {state.AreaRadius, state.StopSpeed, state.SlowSpeed, state.FastSpeed, state.TooCloseDistance,
                          state.CloseDistance, state.FarDistance, state.VeryFarDistance, state.LowHeight})
    EXPECT_GT(threshold, 0.0f);
  EXPECT_GT(b.getTracker()->air_yaw, 0.0f);
  EXPECT_GT(b.getTracker()->emergency_coefficient, 0.0f);

  // Sent after a target behind it, it manoeuvres by the library.
  j->getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 150));
  fly(*j);
  // Behind the jet and 1500 away, so there is no chase; the jet has to manoeuvre for a position,
  // and the shipped library must have something for its category.
  aiming_unit_c& enemy = unit(vec3_c(0, 600, -1500));
  b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
  b.executeState();
  EXPECT_EQ("attack! I have to find a clear position...", std::string(b.debug_text.c_str()));
  EXPECT_NE(nullptr, b.getTracker()->getManeuvre());
}

// --- Pinned rules of the execution.

// A bomber (AI category bit 0x2) with a bomb or a torpedo ready flies over its ground target at
// top speed, level toward it: at its own height, kept between 1.1 ground margins (100) over the
// ground under the target and the sky margin 3000 x 0.9090909 = 2727.2727.
TEST_F(jet_ai_test, ABomberFliesOverItsTargetLevelBetweenItsMargins)
{
  readLibrary(std::string(AI_LIBRARY) +
              "bomb = {type = 2, kind = 5, missile = 'p_bomb.lua', load_time = 1, ammo_medium = 3}\n"
              "torpedo = {type = 3, kind = 6, missile = 'p_torpedo.lua', load_time = 1, ammo_medium = 2}\n"
              "weapons = {'aa', 'bomb', 'torpedo'}\n");
  // The bit 2 makes the jet a bomber. The bomb and the torpedo are entries 2 and 3 of the weapons
  // list above, and the rows equip the jet by these numbers.
  fight.maneuvres.addAICategory(2, "bomber");
  // The ground beyond z = 1000 lies at 40.
  fight.terrain = [](float, float _z) { return _z > 1000.0f ? 40.0f : 0.0f; };
  struct row_s {
    const char* what;
    const char* weapons;
    float height;
    // In the first row (1200, 1600) is 2000 long, so the direction is (0.6, 0, 0.8). It stays
    // level although the target lies 1000 lower.
    vec3_c target, point, direction;
  } rows[] = {
      {"at its own height, horizontally toward the target", "weapons = {2}", 1000, {1200, 0, 1600},
       {1200, 1000, 1600}, {0.6f, 0, 0.8f}},
      // 100 x 1.1 + 40.
      {"low: 1.1 ground margins over the target's ground", "weapons = {2}", 50, {0, 0, 2000}, {0, 150, 2000},
       {0, 0, 1}},
      {"high: under the sky margin over 1.1", "weapons = {2}", 2900, {0, 0, 2000}, {0, 2727.2727f, 2000}, {0, 0, 1}},
      {"with a torpedo", "weapons = {3}", 1000, {0, 0, 2000}, {0, 1000, 2000}, {0, 0, 1}},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    jet_plane_c& j = jet(std::string("detailed_category = 'bomber' VeryFarDistance = 5000 TooCloseDistance = 100 ") +
                             r.weapons,
                         vec3_c(0, r.height, 0));
    jet_ai_c& b = brain(j);
    aiming_unit_c& target = unit(r.target, -1, 0x2);
    b.switchState(jet_command_c(AI_ATTACKGROUND, &target, 0u));
    b.executeState();
    EXPECT_EQ("Flying over the target. It's just in front of me.", std::string(b.debug_text.c_str()));
    const tracker_plane_c& t = *b.getTracker();
    expectNear(r.point, t.target_point, 1e-3f);
    expectNear(r.direction, t.target_direction, 1e-5f);
    EXPECT_EQ(t.max_speed, t.target_speed);
  }
  // Without a bomb or a torpedo the bomber does not make its run.
  jet_plane_c& j = jet("detailed_category = 'bomber' VeryFarDistance = 5000 TooCloseDistance = 100");
  jet_ai_c& b = brain(j);
  aiming_unit_c& target = unit(vec3_c(0, 0, 2000), -1, 0x2);
  b.switchState(jet_command_c(AI_ATTACKGROUND, &target, 0u));
  // Emptied so that what the execution adds can be seen alone: only the note on where the target
  // is, with no word of a run over it.
  b.debug_text = "";
  b.executeState();
  EXPECT_EQ(" It's just in front of me.", std::string(b.debug_text.c_str()));
}

// Chasing a target that flies away, the jet flies the chase manoeuvre with the reference direction
// toward the target: (300, 0, 400) away gives (0.6, 0, 0.8).
TEST_F(jet_ai_test, TheChaseManoeuvreTakesTheDirectionToTheTarget)
{
  fight.maneuvres.addAICategory(4, "fighter");
  maneuvre_c* chase = fight.maneuvres.addManeuvre();
  chase->id = jet_ai_c::CHASE_MANEUVRE_ID;
  chase->category = 4;
  jet_plane_c& j = jet("detailed_category = 'fighter' VeryFarDistance = 3000 CloseDistance = 300");
  jet_ai_c& b = brain(j);
  // 500 away and off the nose by a cosine of 0.8: ahead, and beyond the close distance of 300.
  aiming_unit_c& target = unit(vec3_c(300, 1000, 400));
  mat3x3_c across;
  across.setIdentity();
  across.getRow(0) = vec3_c(0, 0, -1);
  across.getRow(2) = vec3_c(1, 0, 0);
  target.setOrientation(across);  // head cosine 0
  b.switchState(jet_command_c(AI_ATTACK, &target, 0u));
  b.executeState();
  EXPECT_EQ("attack! he's trying to fly away!", std::string(b.debug_text.c_str()));
  EXPECT_EQ(chase, b.getTracker()->getManeuvre());
  expectNear(vec3_c(0.6f, 0, 0.8f), b.getTracker()->getManeuvreReference(), 1e-5f);
}

// A manoeuvre the tracker flies is dropped when a guarded unit is very far, and when a ground target
// is very far or ahead.
TEST_F(jet_ai_test, TheManoeuvreIsDroppedForAFarWardAndAFarOrAheadGroundTarget)
{
  fight.maneuvres.addAICategory(1, "direct");
  struct row_s {
    const char* what;
    int kind;
    vec3_c at;
    uint32_t category;
    const char* text;
  } rows[] = {
      {"a guarded unit very far", AI_GUARD, {0, 1000, 5000}, 0x10, "Guarding...  but I'm very far away."},
      // On a hill, so that the destination lies above the ground margin (where the tracker keeps a
      // manoeuvre).
      {"a ground target ahead", AI_ATTACKGROUND, {0, 500, 2000}, 0x2, "Flying to the target. It's just in front of me."},
      {"a ground target very far", AI_ATTACKGROUND, {0, 0, -5000}, 0x2, "Turning back. But I'm very far away."},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    jet_plane_c& j = jet("detailed_category = 'direct' TooCloseDistance = 100 CloseDistance = 400 FarDistance = 1000 "
                         "VeryFarDistance = 3000",
                         vec3_c(0, 1000, 0));
    jet_ai_c& b = brain(j);
    aiming_unit_c& other = unit(r.at, r.kind == AI_GUARD ? 1 : -1, r.category);
    b.switchState(r.kind == AI_GUARD ? jet_command_c(AI_GUARD, &other, 200.0f, 300.0f, 0u)
                                     : jet_command_c(AI_ATTACKGROUND, &other, 0u));
    // Set after the switch and just before the execution, so it is the execution that must drop
    // it.
    b.getTracker()->setManeuvre(fight.maneuvres.addManeuvre());
    b.executeState();
    EXPECT_EQ(r.text, std::string(b.debug_text.c_str()));
    EXPECT_EQ(nullptr, b.getTracker()->getManeuvre());
  }
}

// While dodges are off (a path is followed) the dodge countdown neither runs nor holds the state
// back; with them on it runs by the tick's time and a flying dodge holds the state.
TEST_F(jet_ai_test, WithDodgesOffTheCountdownStandsAndTheStateRuns)
{
  struct row_s {
    bool enabled;
    double timer, after;
    // A positive timer is a countdown, during which the state goes on. A negative one is a dodge
    // in flight, which holds the state only while dodges are on. One step takes off 0.04.
    bool executes;
  } rows[] = {{true, 0.5, 0.46, true}, {false, 0.5, 0.5, true}, {true, -1.0, -1.04, false}, {false, -1.0, -1.0, true}};
  for (const row_s& r : rows) {
    jet_plane_c& j = jet();
    jet_ai_c& b = brain(j);
    b.pause = 0.0;
    b.last_tick_time = fight.gameTime;
    b.dodge_enabled = r.enabled;
    b.dodge_timer = r.timer;
    b.state_switched = true;
    advanceFight(0.04);
    b.tick();
    EXPECT_NEAR(r.after, b.dodge_timer, 1e-9) << r.enabled << ' ' << r.timer;
    EXPECT_EQ(r.executes, b.last_execution_time == fight.gameTime) << r.enabled << ' ' << r.timer;
  }
}

// The firing stage (bursts, tested shots, the weapon choice) runs only while firing is enabled:
// not after disableAllFiring, not on the ground.
TEST_F(jet_ai_test, TheFiringStageRunsOnlyWhileFiringIsEnabled)
{
  struct row_s {
    const char* what;
    const char* keys;
    bool disable;
    bool chooses;
  } rows[] = {
      {"in flight", "shot_test_delay = 0", false, true},
      {"after disableAllFiring", "shot_test_delay = 0", true, false},
      {"on the ground", "shot_test_delay = 0 start_on_ground = true", false, false},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    jet_plane_c& j = jet(r.keys);
    jet_ai_c& b = brain(j);
    aiming_unit_c& enemy = unit(vec3_c(0, 1000, 500));
    b.switchState(jet_command_c(AI_ATTACK, &enemy, 0u));
    b.pause = 0.0;
    b.last_tick_time = fight.gameTime;
    // With a delay of 0 and the last choice 5 s old, a new choice is due in this update. Its time
    // stamp then shows whether the firing stage ran at all.
    b.last_weapon_time = fight.gameTime - 5.0;
    const double before = b.last_weapon_time;
    if (r.disable) j.disableAllFiring();
    fly(j);
    EXPECT_EQ(r.chooses ? fight.gameTime : before, b.last_weapon_time);
  }
}

// A passed gun test counts as the guns firing only when the machine gun was ready: right after a
// shot it reloads (period 0.1).
TEST_F(jet_ai_test, TheGunsCountAsFiredOnlyWhenTheyWereReady)
{
  jet_plane_c& j = jet("radar_range = 5000");
  jet_ai_c& b = brain(j);
  b.aimGuns(vec3_c(0, 1000, 200));
  advanceFight(0.01);
  b.fireWeapons();
  ASSERT_TRUE(b.gun_fired);
  b.gun_fired = false;
  b.aimGuns(vec3_c(0, 1000, 200));
  // Only 0.01 s pass between the shots against a reload of 0.1 s. The ray passes again, but the
  // gun cannot have fired.
  advanceFight(0.01);
  ASSERT_FALSE(j.getWeapons().isMachineGunReady());
  b.fireWeapons();
  EXPECT_FALSE(b.gun_fired);
}

// The pauses between bursts are drawn across [round_pause_min, round_pause_max] (plus the round
// period after a stop message), not always at one end.
TEST_F(jet_ai_test, BurstPausesAreDrawnAcrossTheirRange)
{
  jet_plane_c& j = jet("round_period = 1 round_pause_min = 2 round_pause_max = 3");
  jet_ai_c& b = brain(j);
  float lowest = 10.0f, highest = 0.0f, lowestStop = 10.0f, highestStop = 0.0f;
  for (int n = 0; n < 20; ++n) {
    b.burst_active = true;
    // The burst began 1.5 s ago and the period is 1, so the update ends it and draws a pause.
    b.burst_start = fight.gameTime - 1.5;
    b.updateGunRound();
    ASSERT_FALSE(b.burst_active);
    lowest = std::min(lowest, b.burst_pause);
    highest = std::max(highest, b.burst_pause);
    b.endGunRound();
    lowestStop = std::min(lowestStop, b.burst_pause);
    highestStop = std::max(highestStop, b.burst_pause);
  }
  EXPECT_GE(lowest, 2.0f);
  EXPECT_LE(highest, 3.0f);
  // Over 20 draws the lowest should lie in the lower half of the range and the highest in the
  // upper half. A pause fixed at one end or in the middle would fail one of the two checks.
  EXPECT_LT(lowest, 2.5f);
  EXPECT_GT(highest, 2.5f);
  EXPECT_GE(lowestStop, 3.0f);
  EXPECT_LE(highestStop, 4.0f);
  EXPECT_LT(lowestStop, 3.5f);
  EXPECT_GT(highestStop, 3.5f);
}

}  // namespace
