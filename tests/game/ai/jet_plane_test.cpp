// The AI jet and its brain: start modes, the tracker's tuning, command groups and the hand-over,
// orders on a dead jet, low flight, messages, skill scaling and pilot profiles, the debug overlay
// and saves.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/random.h"
#include "game/ai/boat.h"
#include "game/ai/jet_ai.h"
#include "game/ai/jet_plane.h"
#include "game/ai/player_fighter.h"
#include "game/ai/tracker_plane.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/effect_defs.h"
#include "game/objects/object_collisions.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/physics/world.h"
#include "scene/null_object.h"
#include "scene/physics/rigid_body.h"
#include "tests/game/ai/follow_camera_fake.h"
#include "tests/game/ai/tracker_fixture.h"

namespace {

// The level of the jets: a player game area, the smoke effect, view 0's camera at the origin
// looking along +z, the debug overlay's lines and the objects the level forgot.
class jet_level_c : public tracker_test_level_c {
public:
  using tracker_test_level_c::tracker_test_level_c;
  // The single effect definition this level hands out. The fixture fills in effect_file
  // ("smoke.ent") before it makes a jet, and that text is what the effects log shows when a jet's
  // set-up makes its visual.
  vfx_def_c smoke;
  bool dynamicLights = false;
  camera_c viewCamera;
  // A bit mask of object types whose overlay is shown. At 0 no type matches, so an update adds no
  // text to debugLines unless a test sets a bit first.
  uint32_t statsTypes = 0;
  // Grows with each overlay line and is not emptied between updates, so a test that counts the
  // lines of a second update has to clear it before that update.
  std::vector<std::string> debugLines;
  // Plain pointers for comparing addresses. The list owns nothing, and an entry may outlive its
  // object, so compare entries but do not follow them after the object manager has been cleared.
  std::vector<game_object_c*> forgotten;
  const vfx_def_c* findFixedVisual(const char* _name) const override
  {
    return std::string(_name) == "fx_dym" ? &smoke : nullptr;
  }
  // The collision handler the bodies' contacts go through (none unless a test sets one).
  object_collisions_c* collisions = nullptr;
  // Null unless a test points the member at its own handler. That handler is usually a local
  // variable, so the test must put null back before the local ends; the fixture's destructor runs
  // later and still deletes jets.
  object_collisions_c* getCollisions() override { return collisions; }
  bool hasDynamicLights() const override { return dynamicLights; }
  camera_c* getViewCamera(int _slot) override { return _slot == 0 ? &viewCamera : nullptr; }
  // One shared bit is enough: with statsTypes set to OBJ_BUILDING a jet's type bit finds no match,
  // and the jet prints nothing.
  bool showsObjectStats(uint32_t _type) const override { return (statsTypes & _type) != 0; }
  // The screen position is dropped and the text is copied into a std::string, so a caller may
  // reuse its character buffer for the next line.
  void addDebugText(float, float, const char* _text) override { debugLines.push_back(_text); }
  void forgetObject(game_object_c* _object) override { forgotten.push_back(_object); }
  // The aim scatter handed out and the distance it was asked for.
  vec3_c scatter{0, 0, 0};
  // Mutable because the query that records it is const. The start value -1 cannot be a distance,
  // so it tells "not asked" from "asked"; a test that loops over cases sets it back to -1 each
  // time.
  mutable float scatterDistance = -1.0f;
  vec3_c getAimScatter(float _distance) const override
  {
    scatterDistance = _distance;
    return scatter;
  }
  // The rays of the sensors made.
  struct sensor_call_s {
    // The direction is not of unit length: it reaches from the origin of the ray to its end. For a
    // target 300 ahead and a ray starting 12 ahead it would be (0, 0, 288).
    vec3_c origin, direction;
    unsigned bits;
  };
  std::vector<sensor_call_s> sensorCalls;
  // Notes the ray, then lets the base level make the sensor, so the brain receives a real handle.
  // Tests that compare gun_sensor or request_sensor with 0, or switch a sensor on and off, depend
  // on that handle.
  int createSensor(const vec3_c& _origin, const vec3_c& _direction, unsigned _bits, bool _closest) override
  {
    sensorCalls.push_back({_origin, _direction, _bits});
    return tracker_test_level_c::createSensor(_origin, _direction, _bits, _closest);
  }
};

// Effects that record the visuals made and removed.
class jet_fx_c : public weapon_fx_c {
public:
  // Writes "create", the effect's file and the force flag as 1 or 0, then answers a fresh uid. As
  // uids count up, a later "remove" line with the same number can be matched to exactly one
  // creation.
  int createVisual(const vfx_def_c& _def, bool _force, int) override
  {
    log.push_back("create " + _def.effect_file + (_force ? " 1" : " 0"));
    return nextUid++;
  }
  void removeVisual(int _uid) override { log.push_back("remove " + std::to_string(_uid)); }
};

// The base script of the suite's jets. Many expected numbers come from its speeds: min_speed 50
// and max_speed_init 200 give a speed span of 150, a waypoint radius of 50 + 30 and a longest leg
// of 10 x 200. Changing a value here means working those numbers out again. The machine gun is
// number 1 of the library, whose bullet reaches 300.
constexpr const char* JET = "type = 'jet_plane_c' category = 16 model = 'jet.vo' model_coll = 'box' material = 1 "
                            "energy = 100 min_speed = 50 max_speed_init = 200 machine_gun = 1 "
                            "dynamics = { shape = 'box', mass = 1, size = {6, 2, 8} }\n";

// Scripts pick weapons by their place in the last list, counted from 1: weapons = {2} is the bomb,
// whose kind is 5, and {3} the torpedo, kind 6. The messages and getWeaponState work with the
// kind, not the place. The bullet's range 300, speed 500 and mask 16 are used by the gun and
// shot-test expectations, and ammo_medium is the ammunition a jet starts with here (3 bombs, 2
// torpedoes).
constexpr const char* JET_LIBRARY =
    "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "bullet_types = {'gb'}\n"
    "mg = {type = 1, bullet = 1, period = 0.1}\n"
    "machine_guns = {'mg'}\n"
    "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 1, ammo_medium = 5}\n"
    "bomb = {type = 2, kind = 5, missile = 'p_bomb.lua', load_time = 1, ammo_medium = 3}\n"
    "torpedo = {type = 3, kind = 6, missile = 'p_torpedo.lua', load_time = 1, ammo_medium = 2}\n"
    "weapons = {'aa', 'bomb', 'torpedo'}\n";

// Gives each test a level, recording effects and an object manager of its own on top of the
// tracker fixture's world, scene and library. The level is made current for both the object
// services and the AI, since the jets' code asks each of them.
class jet_plane_test : public tracker_fixture_c {
protected:
  // Everything a jet needs while it is being made has to be ready here: its class registered, its
  // models saved, the library read and the level's pointers filled in. The level becomes current
  // last, when it is complete.
  jet_plane_test()
  {
    // Other suites of this program may register the class too.
    if (!isObjectTypeRegistered("jet_plane_c"))
      registerObjectType("jet_plane_c", OBJ_JET_PLANE, makeGameObject<jet_plane_c>);
    const color_c grey(0.5f, 0.5f, 0.5f);
    // The box has the size given under dynamics in the base script, so the visible model and the
    // physics body agree: half the height is 1, which is how high the jet's centre stands above a
    // deck.
    saveModel(geom_object_c::createBox("jet", vec3_c(6, 2, 8), &grey), "jet.vo");
    // A hull with a wheel, so the gear has an animation that can leave its start.
    auto* gear = new aggregate_c("gear");
    gear->addObject(geom_object_c::createBox("hull", vec3_c(6, 2, 8), &grey));
    gear->addObject(geom_object_c::createBox("wheel_main", vec3_c(0.5f, 0.5f, 0.5f), &grey));
    saveModel(gear, "gear.vo");
    // Read before a jet exists, because a jet's script names its gun and weapons by their number
    // in this library.
    readLibrary(JET_LIBRARY);
    jetLevel.world = &world;
    jetLevel.scene = &scene;
    jetLevel.effects = &jetFx;
    jetLevel.objects = &jets;
    jetLevel.library = &library;
    jetLevel.bullets = bullets.get();
    // A start time away from 0 lets timers lie up to a second in the past without going negative.
    // Tests with fixed times count from this 10.
    jetLevel.gameTime = 10.0;
    jetLevel.smoke.effect_file = "smoke.ent";
    level_services_c::setCurrent(&jetLevel);
    ai_level_c::setCurrent(&jetLevel);
  }
  // The jets go first, while their level is still current and its effects still exist, because
  // ending a jet calls back into the level. After that the earlier levels are restored, so no
  // pointer to this fixture's member stays behind for the next suite.
  ~jet_plane_test() override
  {
    jets.clear();
    level_services_c::setCurrent(previousLevel);
    ai_level_c::setCurrent(previousAi);
  }

  // Runs the base script with _keys appended, so a key given twice takes its later value: "model =
  // 'gear.vo'" replaces the plain model. The default height of 1000 keeps a jet far above the
  // low-flight limit. The manager owns the jet, and the reference ends with it. Several jets may
  // share the default place, since update() does not step the physics.
  jet_plane_c& jet(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 1000, 0), const char* _name = "j")
  {
    game_object_c* made =
        jets.spawnObject(_name, "planes/j.lua", (std::string(JET) + _keys).c_str(), &_at, nullptr, nullptr, -1);
    return *static_cast<jet_plane_c*>(made);
  }
  // The player's plane, made directly so the suite leaves its registration to its own tests.
  player_fighter_c* playerFighter()
  {
    auto script = run("category = 16 model = 'jet.vo' model_coll = 'box' material = 1\n", "planes/p.lua");
    // A plane made without spawnObject must take its uid by hand: read the next one, then move the
    // counter on, or the next spawned jet would be given the same uid.
    const uint32_t uid = jets.getNextUid();
    jets.setNextUid(uid + 1);
    return new player_fighter_c(uid, OBJ_PLAYER_FIGHTER, "p", script.get(), nullptr, 0, &jets);
  }
  // Valid only while the jet has a brain with a tracker. Killing the jet removes the brain and
  // resetting the brain removes the tracker, so neither may have happened before the call.
  tracker_plane_c& tracker(jet_plane_c& _jet) { return *_jet.getBrain()->getTracker(); }
  // Moves the clock on and updates this one jet. Other jets, the level and the physics world stand
  // still, so a velocity set by a test keeps its value and positions do not drift. A test that
  // needs an exact time sets gameTime itself and calls the jet's update directly.
  void update(jet_plane_c& _jet, double _step = 0.02)
  {
    jetLevel.gameTime += _step;
    _jet.update(jetLevel.gameTime, 1);
  }
  static std::string saved(jet_plane_c& _jet)
  {
    std::ostringstream out;
    _jet.saveState(out, 0);
    return out.str();
  }

  // Declared before the manager that is built from its address. Members end in reverse order, so
  // the manager goes first and the level and effects outlast it.
  jet_level_c jetLevel{{}};
  jet_fx_c jetFx;
  object_manager_c jets{&jetLevel};
};

// --- Start modes and set-up.

TEST_F(jet_plane_test, AGroundedJetTakesOffStartDelayAfterTheStartOrderAndRaisesItsGearAtMinSpeed) {
  jet_plane_c& j = jet("start_on_ground = true");
  EXPECT_EQ(TS_GROUNDED, tracker(j).getState());
  // The delay is the rotors' starting time multiplied by their slow fraction. Without a rotors
  // table that is 14 x 0.7 = 9.8 seconds, the limit that the times 9.7 and 9.81 below stand on
  // either side of.
  EXPECT_FLOAT_EQ(14.0f * 0.7f, j.getStartDelay());
  // Twenty seconds are more than twice the delay, yet nothing happens: the delay counts from the
  // start order, not from the making of the jet.
  update(j, 20.0);
  EXPECT_EQ(TS_GROUNDED, tracker(j).getState());

  j.aiStart();
  const float start = j.getStartTime();
  EXPECT_FLOAT_EQ(static_cast<float>(jetLevel.gameTime), start);
  jetLevel.gameTime = start + 9.7;
  j.update(jetLevel.gameTime, 1);
  EXPECT_EQ(TS_GROUNDED, tracker(j).getState());
  jetLevel.gameTime = start + 9.81;
  j.update(jetLevel.gameTime, 1);
  EXPECT_EQ(TS_STARTING, tracker(j).getState());
  // Once the take-off is ordered the start time returns to -1, which stands for "no start
  // pending". The pending gear flag takes over from it and waits for the run to gain speed.
  EXPECT_EQ(-1.0f, j.getStartTime());
  EXPECT_EQ(1.0f, j.getGearUpPending());

  // The gear stays down below the take-off speed and goes up once the run reaches it.
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 40));
  update(j);
  update(j);
  EXPECT_EQ(1.0f, j.getGearUpPending());
  // min_speed is 50, so 40 leaves the flag standing and exactly 50 clears it: the limit itself
  // counts as reached. Two updates follow each change of speed before the flag is looked at.
  j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 50));
  update(j);
  update(j);
  EXPECT_EQ(0.0f, j.getGearUpPending());
}

TEST_F(jet_plane_test, TheStartKeysChooseGroundCarrierOrFlightWithGearUp) {
  EXPECT_EQ(TS_ONCARRIER, tracker(jet("start_on_boat = true")).getState());
  // Ground wins over the deck.
  EXPECT_EQ(TS_GROUNDED, tracker(jet("start_on_boat = true start_on_ground = true")).getState());
  // With neither start key the jet begins in the air, and its tracker is idle until it gets an
  // order.
  EXPECT_EQ(TS_IDLE, tracker(jet()).getState());
  // A flying start has the gear up at once; a grounded one keeps it down.
  EXPECT_EQ(object_body_c::PARTS_AT_END, jet("model = 'gear.vo'").getBody().getWheelsState());
  jet_plane_c& grounded = jet("model = 'gear.vo' start_on_ground = true");
  EXPECT_EQ(object_body_c::PARTS_AT_START, grounded.getBody().getWheelsState());
  // The take-off raises it with its animation once the run reaches the minimum speed.
  grounded.aiStart();
  // Ten seconds exceed the 9.8 of the start delay, so this update gives the take-off order. The
  // speed is raised only afterwards, as the gear waits for a run that has already begun.
  update(grounded, 10.0);
  grounded.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 60));
  update(grounded);
  update(grounded);
  // The gear is on its way up rather than at its end. This is the difference from a flying start,
  // which sets the parts to their end position at once and plays no animation.
  EXPECT_EQ(object_body_c::PARTS_RUNNING_FORWARD, grounded.getBody().getWheelsState());
  EXPECT_FLOAT_EQ(3.0f * 0.5f, jet("rotors = { starting_time = 3, slow_frac = 0.5 }").getStartDelay());
}

// The tracker gets its numbers from the jet while the jet is set up. With speeds 50 and 200 the
// waypoint radii are 80 and 250, the longest leg is 2000 and the sidestep runs from 2r + 50 to 2r
// + 600, r being the jet's extent. The extent is read from the jet, so a change of model does not
// break the test.
TEST_F(jet_plane_test, TheTrackerIsTunedFromTheJetsRadiusSpeedsAndThePlayerArea) {
  jet_plane_c& j = jet("ground_margin = 120 sky_margin = 900");
  const tracker_plane_c& t = tracker(j);
  const float r = j.getExtent();
  ASSERT_GT(r, 0.0f);
  EXPECT_FLOAT_EQ(50.0f, t.min_speed);
  EXPECT_FLOAT_EQ(200.0f, t.max_speed);
  EXPECT_FLOAT_EQ(50.0f + 30.0f, t.min_waypoint_radius);
  EXPECT_FLOAT_EQ(50.0f + 200.0f, t.full_speed_waypoint_radius);
  EXPECT_FLOAT_EQ(2.0f * r + 50.0f, t.sidestep_min);
  EXPECT_FLOAT_EQ(2.0f * r + 3.0f * 200.0f, t.sidestep_max);
  EXPECT_EQ(220.0f, t.climb_offset);
  EXPECT_FLOAT_EQ(10.0f * 200.0f, t.max_leg_length);
  // This is 15 degrees in radians (pi / 12).
  EXPECT_FLOAT_EQ(0.2617994f, t.low_probe_pitch);
  EXPECT_TRUE(t.two_probes);
  EXPECT_TRUE(t.isBoxEnabled());
  // The x and z bounds come from the player's game area and the y bounds from the script's two
  // margins, which are heights here and not distances from the edge of the area.
  expectNear(vec3_c(-5000, 120, -5000), t.getBoxMin(), 1e-3f);
  expectNear(vec3_c(5000, 900, 5000), t.getBoxMax(), 1e-3f);
  EXPECT_EQ(120.0f, t.ground_margin);
  EXPECT_EQ(900.0f, t.sky_margin);
  EXPECT_FLOAT_EQ(200.0f, t.cruise_speed);
  // getSpeed answers a fraction of the span between the speed limits. The cruise speed starts at
  // the top speed, so the answer is (200 - 50) / (200 - 50) = 1.
  EXPECT_FLOAT_EQ(1.0f, j.getSpeed());
}

TEST_F(jet_plane_test, TheSetUpMakesTheSmokeReadsTheKeysAndStartsPatrollingWhereTheJetIs) {
  jet_plane_c& j = jet("ace = true GUARD_RADIUS_1 = 11 GUARD_RADIUS_2 = 22 PATROL_RADIUS = 33 path_threshold = 44 "
                       "follow_camera_params = { rot_speed = 2, shift = {1, 2, 3} } low_flight_limit = 70");
  EXPECT_NE(0, j.getSmokeEffect());
  // The trailing 1 is the force flag: the smoke is asked for with it set. It is also the last
  // visual that the set-up makes.
  EXPECT_EQ("create smoke.ent 1", jetFx.log.back());
  EXPECT_TRUE(j.isAce());
  EXPECT_EQ(11.0f, j.getGuardRadius1());
  EXPECT_EQ(22.0f, j.getGuardRadius2());
  EXPECT_EQ(33.0f, j.getPatrolRadius());
  EXPECT_EQ(44.0f, j.path_threshold);
  EXPECT_EQ(70.0f, j.low_flight_limit);
  follow_camera_fake_c camera;
  // The follow camera's values are kept by the jet and handed over when a camera is attached, so
  // the fake camera has them straight after this call.
  j.attachCamera(&camera);
  expectNear(vec3_c(1, 2, 3), camera.shift, 0.0f);
  EXPECT_EQ(2.0f, camera.speed);
  EXPECT_TRUE(camera.levelHorizon);

  const ai_state_c& state = j.getBrain()->getState();
  // A new brain patrols round the place where the jet was made, so a jet without orders has
  // something to do. The state asks for a speed of 1000, well above the top speed of 200.
  EXPECT_EQ(AI_PATROL, state.kind);
  expectNear(vec3_c(0, 1000, 0), state.point, 0.0f);
  EXPECT_EQ(1000.0f, state.speed);
  // Every timer starts up to a second before now; the pause is up to a second.
  const jet_ai_c& brain = *j.getBrain();
  for (double timer : {brain.last_decision_time, brain.last_execution_time, brain.last_tracker_time,
                       brain.last_scan_time, brain.burst_start, brain.last_weapon_time}) {
    EXPECT_LE(timer, 10.0);
    EXPECT_GE(timer, 9.0);
  }
  // The last tick, unlike the timers above, gets no random offset. The pause is measured from it,
  // so an offset would shorten or lengthen the first pause.
  EXPECT_EQ(10.0, brain.last_tick_time);
  EXPECT_GE(brain.pause, 0.0);
  EXPECT_LE(brain.pause, 1.0);

  // Death removes the smoke.
  const int smoke = j.getSmokeEffect();
  j.kill();
  EXPECT_EQ("remove " + std::to_string(smoke), jetFx.log.back());
}

// --- Command groups.

TEST_F(jet_plane_test, KillingACommanderHandsTheGroupToItsFirstSubordinateInOrder) {
  jet_plane_c& boss = jet();
  jet_plane_c& top = jet();
  jet_plane_c& a = jet();
  jet_plane_c& b = jet();
  jet_plane_c& c = jet();
  // Gives the boss a commander of its own, to show that the successor does not inherit it: after
  // the kill the first subordinate commands the group and has no commander.
  top.addSubordinate(&boss);
  for (jet_plane_c* j : {&a, &b, &c}) boss.addSubordinate(j);
  EXPECT_EQ(&top, boss.getAICommander());
  boss.kill();
  EXPECT_EQ(nullptr, a.getAICommander());
  // The rest of the group follows in the order in which it was added. The new commander is not in
  // its own list.
  EXPECT_EQ((std::vector<jet_plane_c*>{&b, &c}), a.getSubordinates());
  EXPECT_EQ(&a, b.getAICommander());
  EXPECT_EQ(&a, c.getAICommander());
  EXPECT_TRUE(boss.getSubordinates().empty());
  // The boss was top's last subordinate: top has no commander of its own any more.
  EXPECT_TRUE(top.getSubordinates().empty());
}

// The rule reaches one level up. When mid loses its last subordinate, the link from mid to top is
// cleared as well, although neither of those two jets was hit.
TEST_F(jet_plane_test, KillingTheLastSubordinateClearsTheCommandersOwnCommander) {
  jet_plane_c& top = jet();
  jet_plane_c& mid = jet();
  jet_plane_c& last = jet();
  top.addSubordinate(&mid);
  mid.addSubordinate(&last);
  last.kill();
  EXPECT_TRUE(mid.getSubordinates().empty());
  EXPECT_EQ(nullptr, mid.getAICommander());
}

TEST_F(jet_plane_test, AJetHasOneCommanderAndIsListedOnce) {
  jet_plane_c& first = jet();
  jet_plane_c& second = jet();
  jet_plane_c& j = jet();
  // A jet cannot command itself: the call leaves both the list and the commander link as they
  // were.
  first.addSubordinate(&first);
  EXPECT_EQ(nullptr, first.getAICommander());
  EXPECT_TRUE(first.getSubordinates().empty());

  first.addSubordinate(&j);
  first.addSubordinate(&j);
  EXPECT_EQ((std::vector<jet_plane_c*>{&j}), first.getSubordinates());
  // Taking on a jet that already has a commander moves it. The old list loses it in the same step,
  // so the commander link and the lists agree.
  second.addSubordinate(&j);
  EXPECT_TRUE(first.getSubordinates().empty());
  EXPECT_EQ((std::vector<jet_plane_c*>{&j}), second.getSubordinates());
  EXPECT_EQ(&second, j.getAICommander());

  // Removing through another jet still takes it out of its real commander's list.
  first.removeSubordinate(&j);
  EXPECT_EQ(nullptr, j.getAICommander());
  EXPECT_TRUE(second.getSubordinates().empty());

  second.addSubordinate(&j);
  second.addSubordinate(&first);
  // Dissolving the group frees each member: the list is emptied and the link of both former
  // subordinates is null.
  second.deleteCommand();
  EXPECT_TRUE(second.getSubordinates().empty());
  EXPECT_EQ(nullptr, j.getAICommander());
  EXPECT_EQ(nullptr, first.getAICommander());
}

// A killed jet takes no subordinate and becomes none (a dead commander's list is never cleared
// again, so it would grow with every jet a script makes and hands it): the jet stays where it was.
TEST_F(jet_plane_test, AKilledJetNeitherCommandsNorFollows) {
  // The jet gets a living commander first. Without that, a refused order and a half-done one that
  // had already cut the old link would look alike.
  jet_plane_c& first = jet();
  jet_plane_c& dead = jet();
  jet_plane_c& j = jet();
  first.addSubordinate(&j);
  dead.kill();
  dead.addSubordinate(&j);
  EXPECT_EQ((std::vector<jet_plane_c*>{&j}), first.getSubordinates());
  EXPECT_EQ(&first, j.getAICommander());
}

// The player's list and the wingman's pointer to its leader refer to each other. Killing the
// wingman has to undo both, or the player would go on giving commands to a dead jet.
TEST_F(jet_plane_test, AKilledWingmanLeavesThePlayersList) {
  player_fighter_c* fighter = playerFighter();
  jet_plane_c& wingman = jet();
  jet_plane_c& other = jet();
  fighter->addWingman(&wingman);
  fighter->addWingman(&other);
  EXPECT_EQ(fighter, wingman.getPlayerLeader());
  wingman.kill();
  EXPECT_EQ((std::vector<game_object_c*>{&other}), fighter->getWingmen());
  EXPECT_EQ(nullptr, wingman.getPlayerLeader());

  // The wingman commands reach a real jet as commands of its brain.
  other.aiClearOrders();
  other.aiGuard(fighter, other.getGuardRadius1(), other.getGuardRadius2());
  ASSERT_EQ(1u, other.getBrain()->getCommands().size());
  const jet_command_c& guard = *other.getBrain()->getCommands()[0];
  EXPECT_EQ(unsigned(AI_GUARD), guard.kind);
  EXPECT_EQ(fighter->getUID(), guard.target);
  // 200 and 400 are the guard radii of a jet whose script sets neither key.
  EXPECT_EQ(200.0f, guard.radius1);
  EXPECT_EQ(400.0f, guard.radius2);
}

// --- Hits.

TEST_F(jet_plane_test, ALethalHitMakesTheLevelForgetTheJetAndKillsIt) {
  jet_plane_c& shooter = jet();
  jet_plane_c& j = jet();
  const int smoke = j.getSmokeEffect();
  // A hit of 10 leaves 90 of the 100 energy. The jet lives, keeps its brain, and the level is not
  // told to forget it.
  EXPECT_TRUE(j.hit(10, &shooter, nullptr));
  EXPECT_FALSE(j.isKilled());
  EXPECT_NE(nullptr, j.getBrain());
  EXPECT_TRUE(jetLevel.forgotten.empty());

  EXPECT_TRUE(j.hit(game_object_c::LETHAL_DAMAGE, &shooter, nullptr));
  EXPECT_TRUE(j.isKilled());
  // Killing removes the brain, so code that reaches a jet through a stored pointer must test
  // getBrain() for null. The jet object itself still exists and may be asked whether it is killed.
  EXPECT_EQ(nullptr, j.getBrain());
  EXPECT_EQ((std::vector<game_object_c*>{&j}), jetLevel.forgotten);
  EXPECT_EQ("remove " + std::to_string(smoke), jetFx.log.back());
  // A dead jet takes no more hits and no update runs its parts.
  EXPECT_FALSE(j.hit(10, &shooter, nullptr));
  update(j);
}

// --- Orders.

TEST_F(jet_plane_test, OrdersBecomeCommandsWithTheirKindRadiiAndPriority) {
  jet_plane_c& j = jet("path_threshold = 80");
  // Made by hand and not by spawnObject, so its uid is taken from the manager and the counter
  // moved on in the following line, before the next jet is spawned.
  test_object_c& ground = *new test_object_c(jets.getNextUid(), OBJ_BUILDING, "g", nullptr, nullptr, 0, &jets);
  jets.setNextUid(jets.getNextUid() + 1);
  ground.setCategory(0x2);
  jet_plane_c& air = jet();
  // Set-up may have left the flag on. Clearing it here makes the check after the four orders show
  // that the orders themselves set it.
  j.getBrain()->orders_changed = false;
  j.aiAttack(&ground, true);
  j.aiAttackWithPriority(&air, 4);
  j.aiGoto(vec3_c(1, 2, 3), 50);
  j.aiFollowPathWithPriority("road", 3);
  const auto& commands = j.getBrain()->getCommands();
  ASSERT_EQ(4u, commands.size());
  EXPECT_EQ(unsigned(AI_ATTACKGROUND), commands[0]->kind);
  // The order's argument lands in param: 1 for true here, 4 for the order with a priority. The
  // command's own priority field stays 0 when the order is stored.
  EXPECT_EQ(1, commands[0]->param);
  EXPECT_EQ(0u, commands[0]->priority);
  EXPECT_EQ(unsigned(AI_ATTACK), commands[1]->kind);
  EXPECT_EQ(4, commands[1]->param);
  EXPECT_EQ(unsigned(AI_GOTO), commands[2]->kind);
  expectNear(vec3_c(1, 2, 3), commands[2]->point, 0.0f);
  EXPECT_EQ(50.0f, commands[2]->radius1);
  EXPECT_EQ(unsigned(AI_FOLLOW_PATH), commands[3]->kind);
  EXPECT_STREQ("road", commands[3]->pathName.c_str());
  // A path order carries no radius of its own. The command takes it from the jet's path_threshold,
  // 80 in this script.
  EXPECT_EQ(80.0f, commands[3]->radius1);
  EXPECT_TRUE(j.getBrain()->orders_changed);
  j.aiClearOrders();
  EXPECT_TRUE(j.getBrain()->getCommands().empty());
}

// A fraction f stands for min + f x (max - min): 0.25 between 50 and 200 is a speed of 87.5. A
// value above 1 is refused and not cut to 1, so the earlier fraction stays.
TEST_F(jet_plane_test, TheCruiseSpeedIsAFractionBetweenTheSpeedLimits) {
  jet_plane_c& j = jet();
  j.setSpeed(0.25f);
  EXPECT_FLOAT_EQ(0.25f, j.getSpeed());
  j.setSpeed(1.5f);
  EXPECT_FLOAT_EQ(0.25f, j.getSpeed());
  // With equal limits the span is 0 and no fraction can be worked out. The answer is then 0
  // instead of the result of a division by zero.
  EXPECT_EQ(0.0f, jet("min_speed = 100 max_speed_init = 100").getSpeed());
}

// Scripts may keep a reference to a jet after its death. Each of these calls has to find the
// missing brain and do nothing, and each question has to give a neutral answer: 0, null or false.
TEST_F(jet_plane_test, AKilledJetIgnoresOrdersAndAnswersZero) {
  jet_plane_c& j = jet();
  j.kill();
  EXPECT_EQ(nullptr, j.getBrain());
  j.aiGoto(vec3_c(1, 2, 3), 10);
  j.aiPatrol(vec3_c(1, 2, 3), 10);
  j.aiClearOrders();
  j.flapWings();
  j.setSpeed(0.5f);
  j.setRadarRange(500);
  j.setGroundMargin(5);
  EXPECT_EQ(0.0f, j.getSpeed());
  EXPECT_EQ(0.0f, j.getRadarRange());
  EXPECT_EQ(0.0f, j.getGroundMargin());
  EXPECT_EQ(nullptr, j.getTarget());
  EXPECT_FALSE(j.requestFire(1, &j));
  update(j);
}

// --- The update.

TEST_F(jet_plane_test, ADescendingJetBelowTheLowFlightLimitIsPulledTowardLevel) {
  // The weight of the pull is 1 - height / limit. The limit is 60 when the script does not set it,
  // so a height of 30 gives 0.5, and a height of 60 or more gives no pull.
  jet_plane_c& j = jet("", vec3_c(0, 30, 0));
  // The state is written directly because a new jet is idle, and the pull applies to a jet that is
  // going somewhere.
  tracker(j).state = TS_GOING;
  mat3x3_c orientation;
  orientation.setIdentity();
  // Already of unit length (0.36 + 0.64 = 1), with 0.6 of it pointing down. Its level direction is
  // (0, 0, 1), so the expected nose row is (0, -0.3, 0.9): the plain mix of the two, not stretched
  // back to length 1.
  const vec3_c nose = normalizedVec3(vec3_c(0, -0.6f, 0.8f));
  orientation.getRow(2) = nose;
  orientation.getRow(1) = normalizedVec3(cross(nose, vec3_c(1, 0, 0)));
  orientation.getRow(0) = vec3_c(1, 0, 0);
  j.setOrientation(orientation);
  j.setLinearVelocity(vec3_c(0, 0, 0));
  // Hands the orientation set above on before the update runs, so that the update starts from it.
  j.applyTransformation();
  j.update(jetLevel.gameTime, 1);
  // Half-way (t = 0.5) from the nose to the level direction (0, 0, 1).
  expectNear(nose + (vec3_c(0, 0, 1) - nose) * 0.5f, j.getOrientation().getRow(2), 1e-3f);
  expectNear(vec3_c(1, 0, 0), j.getOrientation().getRow(0), 1e-3f);

  // Climbing or high above the limit, nothing changes.
  jet_plane_c& high = jet("", vec3_c(0, 100, 0));
  tracker(high).state = TS_GOING;
  high.setOrientation(orientation);
  high.applyTransformation();
  high.update(jetLevel.gameTime, 1);
  expectNear(nose, high.getOrientation().getRow(2), 1e-3f);
}

TEST_F(jet_plane_test, TheFiringStageIsOffOnTheGroundAndOnAgainForTheTakeOff) {
  jet_plane_c& j = jet("start_on_ground = true");
  // The first update on the ground is what turns the firing stage off. Being made grounded is
  // followed by this tick before the flag is read.
  update(j);
  EXPECT_FALSE(j.getBrain()->firing_enabled);
  j.aiStart();
  // Puts the clock past the start delay, so this update moves the tracker to the take-off state.
  // The flag is checked after one further update, which sees the new state from its start.
  update(j, 10.0);
  EXPECT_EQ(TS_STARTING, tracker(j).getState());
  update(j);
  EXPECT_TRUE(j.getBrain()->firing_enabled);
  j.disableAllFiring();
  EXPECT_FALSE(j.getBrain()->firing_enabled);
  j.enableAllFiring();
  EXPECT_TRUE(j.getBrain()->firing_enabled);
}

// --- Messages.

TEST_F(jet_plane_test, GunsOutOfBulletRangeStopFiringAndInRangeAimTheShotTest) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_plane_c& far = jet("", vec3_c(0, 1000, 500));
  jet_plane_c& near = jet("", vec3_c(0, 1000, 200));
  // Set by hand so that the message has something to switch off. A flag that was false already
  // would prove nothing.
  j.firing = true;
  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_GUNS, 0, &far);
  // The target is 500 away and the bullets reach 300. The message therefore ends the firing, and
  // no shot test is begun.
  EXPECT_FALSE(j.isFiring());
  EXPECT_EQ(0, j.getBrain()->gun_sensor);

  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_GUNS, 0, &near);
  EXPECT_NE(0, j.getBrain()->gun_sensor);
  // The target stands still and the level's scatter is 0, so the aim point is the target's own
  // position.
  expectNear(vec3_c(0, 1000, 200), j.getBrain()->aim_point, 1e-3f);

  // Behind the jet nothing happens.
  jet_plane_c& behind = jet("", vec3_c(0, 1000, -100));
  jet_plane_c& other = jet("", vec3_c(0, 1000, 0));
  game_object_c::sendObjectMessage(&other, jet_plane_c::MSG_GUNS, 0, &behind);
  EXPECT_EQ(0, other.getBrain()->gun_sensor);
}

TEST_F(jet_plane_test, ALeadPointOffTheNoseIsPulledTowardThePointAheadOfTheJet) {
  jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
  jet_plane_c& target = jet("", vec3_c(100, 1000, 100));
  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_GUNS, 0, &target);
  // c = cos 45 degrees, below 0.8: w = 0.8 / (1 - c) mixes the lead point with the point d ahead
  // of the jet's position.
  const float d = std::sqrt(2.0f) * 100.0f;
  const float c = 1.0f / std::sqrt(2.0f);
  const float w = 0.8f / (1.0f - c);
  const vec3_c expected = vec3_c(100, 1000, 100) * w + vec3_c(0, 1000, d) * (1.0f - w);
  expectNear(expected, j.getBrain()->aim_point, 1e-2f);
  // While that shot test is pending the aim stays.
  jet_plane_c& ahead = jet("", vec3_c(0, 1000, 100));
  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_GUNS, 0, &ahead);
  expectNear(expected, j.getBrain()->aim_point, 1e-2f);
}

TEST_F(jet_plane_test, AMissileRequestIsRefusedOnTheGroundAndAcceptedInFlight) {
  jet_plane_c& target = jet("", vec3_c(0, 1000, 300));
  jet_plane_c& grounded = jet("start_on_ground = true weapons = {1}");
  game_object_c::sendObjectMessage(&grounded, jet_plane_c::MSG_MISSILE, 0, &target);
  // A request is held as the target's uid, with 0 for none. Neither a parked jet nor one on its
  // take-off run stores one.
  EXPECT_EQ(0u, grounded.getBrain()->request_target);
  grounded.aiStart();
  update(grounded, 10.0);
  ASSERT_EQ(TS_STARTING, tracker(grounded).getState());
  game_object_c::sendObjectMessage(&grounded, jet_plane_c::MSG_MISSILE, 0, &target);
  EXPECT_EQ(0u, grounded.getBrain()->request_target);
  jet_plane_c& flying = jet("weapons = {1}");
  game_object_c::sendObjectMessage(&flying, jet_plane_c::MSG_MISSILE, 0, &target);
  EXPECT_EQ(target.getUID(), flying.getBrain()->request_target);
  EXPECT_EQ(1, flying.getBrain()->request_kind);
  // The answer is true although the request from the message is still pending, so it does not mean
  // that a new request was stored. A jet whose script names no weapons answers false.
  EXPECT_TRUE(flying.requestFire(1, &target));
  EXPECT_FALSE(jet().requestFire(1, &target));
}

TEST_F(jet_plane_test, StopFiringEndsTheBurstAndBombsDropOnlyWhenReady) {
  jet_plane_c& j = jet("round_period = 2 round_pause_min = 1 round_pause_max = 1 weapons = {2}");
  j.firing = true;
  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_STOP_FIRING, 0, nullptr);
  EXPECT_FALSE(j.isFiring());
  EXPECT_FALSE(j.getBrain()->burst_active);
  // The pause is round_period plus a drawn part between round_pause_min and round_pause_max. Both
  // bounds are 1, which takes the chance out: 2 + 1 = 3.
  EXPECT_FLOAT_EQ(3.0f, j.getBrain()->burst_pause);

  jet_plane_c& target = jet("", vec3_c(0, 0, 100));
  unsigned ammo = 0;
  j.getWeapons().getWeaponState(5, &ammo);
  EXPECT_EQ(3u, ammo);
  // The bomb needs a load time of 1 second before it is ready. Two seconds are enough, and the
  // second bomb message below, sent without moving the clock, finds the weapon reloading.
  jetLevel.gameTime += 2.0;
  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_BOMB, 0, &target);
  j.getWeapons().getWeaponState(5, &ammo);
  EXPECT_EQ(2u, ammo);
  // Reloading: not ready, nothing dropped; no torpedo at all.
  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_BOMB, 0, &target);
  game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_TORPEDO, 0, &target);
  j.getWeapons().getWeaponState(5, &ammo);
  EXPECT_EQ(2u, ammo);

  // Torpedoes are entry 3 of the library and kind 6. The jet starts with 2, so one torpedo message
  // leaves 1.
  jet_plane_c& torpedoes = jet("weapons = {3}");
  jetLevel.gameTime += 2.0;
  game_object_c::sendObjectMessage(&torpedoes, jet_plane_c::MSG_TORPEDO, 0, &target);
  torpedoes.getWeapons().getWeaponState(6, &ammo);
  EXPECT_EQ(1u, ammo);
  // A bomb message to a jet without bombs drops nothing and fires no torpedo.
  jetLevel.gameTime += 2.0;
  game_object_c::sendObjectMessage(&torpedoes, jet_plane_c::MSG_BOMB, 0, &target);
  torpedoes.getWeapons().getWeaponState(6, &ammo);
  EXPECT_EQ(1u, ammo);
}

// --- The brain's parameters.

struct skill_case_s {
  // One skill value with what it makes of the script's numbers. The expected factors for a skill s
  // are: radar (1 + s) x 2/3, dodge time 2 - 2s, scan period (2 - s) x 2/3, player score 2s,
  // frequency 0, 1 or 4 for s = 0, 0.5 or 1, and speeds 0.8 + 0.4s.
  float skills;
  float radar, dodge, scan;
  uint32_t playerScore, attackScore;
  double frequency;
  float speedFactor;
};

TEST_F(jet_plane_test, TheSkillScalesTheBrainAndTheTrackersAirValues) {
  // The three rows are the ends and the middle of the skill range. At 0.5 the factors are 1 or
  // next to it, so a script that sets no skill keeps its numbers. The attack score uses the speed
  // factor rounded up to a whole number: 0.8 and 1.0 give 1, so 3 stays 3, while 1.2 gives 2 and
  // so 6.
  const skill_case_s cases[] = {
      {0.0f, 1000 * 0.6666667f, 4, 10 * 1.3333334f, 0, 3, 0.0, 0.8f},
      {0.5f, 1000, 2, 10 * 1.0000000298f, 7, 3, 0.2, 1.0f},
      {1.0f, 1000 * 1.3333334f, 0, 10 * 0.6666667f, 14, 6, 0.8, 1.2f},
  };
  for (const skill_case_s& c : cases) {
    SCOPED_TRACE(c.skills);
    jet_plane_c& j = jet("radar_range = 1000 prepare_dodge_time = 2 radar_scan_period = 10 player_score = 7 "
                         "attack_score = 3 player_score_frequency = 0.2 air_acc = 10 air_yaw = 1 skills = " +
                         std::to_string(c.skills));
    const jet_ai_c& brain = *j.getBrain();
    EXPECT_NEAR(c.radar, brain.radar_range, 1e-3);
    EXPECT_NEAR(c.dodge, brain.prepare_dodge_time, 1e-6);
    EXPECT_NEAR(c.scan, brain.radar_scan_period, 1e-5);
    EXPECT_EQ(c.playerScore, brain.player_score);
    EXPECT_EQ(c.attackScore, brain.attack_score);
    EXPECT_NEAR(c.frequency, brain.player_score_frequency, 1e-6);
    EXPECT_NEAR(200.0f * c.speedFactor, tracker(j).max_speed, 1e-3);
    EXPECT_NEAR(200.0f * c.speedFactor, tracker(j).max_speed_init, 1e-3);
    EXPECT_NEAR(10.0f * c.speedFactor, tracker(j).air_acc, 1e-4);
    EXPECT_NEAR(1.0f * c.speedFactor, tracker(j).air_yaw, 1e-5);
  }
  // The frequency is capped at 1; a negative score wraps.
  const jet_ai_c& capped =
      *jet("player_score_frequency = 0.5 skills = 1 goto_score = -1 land_score = 4294967301 guard_score = 2.9")
           .getBrain();
  // The skill 1 multiplies the frequency by 4: 0.5 x 4 = 2, which is cut to 1.
  EXPECT_EQ(1.0, capped.player_score_frequency);
  // Scores are unsigned 32-bit numbers and are stored modulo 2^32. So -1 becomes 0xffffffff,
  // 4294967301 - 4294967296 leaves 5, and the fraction of 2.9 is dropped.
  EXPECT_EQ(0xffffffffu, capped.goto_score);
  EXPECT_EQ(5u, capped.land_score);
  EXPECT_EQ(2u, capped.guard_score);
}

TEST_F(jet_plane_test, AnAiSpecificsTableOverridesAllButDodgeTimeAndPlayerScores) {
  const jet_ai_c& brain = *jet("prepare_dodge_time = 3 player_score = 4 radar_range = 100 round_period = 1 "
                               "ai_specifics = 'Pro' Pro = { prepare_dodge_time = 9, player_score = 9, "
                               "player_score_frequency = 0.25, radar_range = 300, round_period = 5, "
                               "CloseDistance = 77 }")
                              .getBrain();
  // The table's 9 is not taken, and the script's own 3 stays; the default skill multiplies it by
  // 1. The player score behaves the same way, and the frequency stays 0 because the script itself
  // does not set it.
  EXPECT_EQ(3.0, brain.prepare_dodge_time);
  EXPECT_EQ(4u, brain.player_score);
  EXPECT_EQ(0.0, brain.player_score_frequency);
  EXPECT_FLOAT_EQ(300.0f, brain.radar_range);
  EXPECT_EQ(5.0f, brain.round_period);
  // The table also reaches the values kept in the brain's current state, not just the members of
  // the brain.
  EXPECT_EQ(77.0f, brain.getState().CloseDistance);
  // A name without a table changes nothing.
  EXPECT_FLOAT_EQ(100.0f, jet("radar_range = 100 ai_specifics = 'None'").getBrain()->radar_range);
  // The table's skill scales what both readings left: 100 x (1 + 1) x 0.6666667.
  EXPECT_FLOAT_EQ(100.0f * 1.3333334f,
                  jet("radar_range = 100 skills = 0 ai_specifics = 'Ace' Ace = { skills = 1 }").getBrain()->radar_range);
}

// Each stage of the brain runs when the time since its last run exceeds its interval. A missing
// key leaves the interval at the largest float, a time that never passes, so a jet whose script
// says nothing about the brain flies without it.
TEST_F(jet_plane_test, ABrainWithoutKeysNeverStepsItsTracker) {
  jet_plane_c& j = jet();
  const jet_ai_c& brain = *j.getBrain();
  for (double interval : {brain.decision_making_interval, brain.track_finding_interval, brain.tracker_process_interval,
                          brain.prepare_dodge_time, brain.shot_test_delay})
    EXPECT_EQ(static_cast<double>(FLT_MAX), interval);
  // The default skill scales the scan period by 1.0000000298023224: just above FLT_MAX, never either.
  EXPECT_DOUBLE_EQ(static_cast<double>(FLT_MAX) * 1.0000000298023224, brain.radar_scan_period);
  EXPECT_EQ(0xffffffffu, brain.target_category_mask);
  for (int n = 0; n < 20; ++n) update(j, 0.5);
  // The tracker clears this flag on its first step. It is still set after 10 seconds of updates,
  // so not one step has been made.
  EXPECT_TRUE(tracker(j).first_update);

  // A negative interval runs the stage on every tick.
  jet_plane_c& always = jet("tracker_process_interval = -1");
  // Sets the elapsed time to exactly 0, since the update below runs at the same game time. 0 is
  // greater than -1, so the stage runs; an interval of 0 would not have let it.
  always.getBrain()->last_tracker_time = jetLevel.gameTime;
  always.update(jetLevel.gameTime, 1);
  EXPECT_FALSE(tracker(always).first_update);

  // With an interval the tracker is stepped.
  jet_plane_c& stepped = jet("tracker_process_interval = 0.1");
  // Two seconds in all, far more than the interval of 0.1, whatever random offset the timer was
  // given at set-up.
  update(stepped, 0.5);
  update(stepped, 1.5);
  EXPECT_FALSE(tracker(stepped).first_update);
}

// The waggle starts with flap_time at max_flap_wings_time, and each tracker step takes off the
// time since the step before: 2, then 1.5, then 1. It is counted in the tracker's stage, so a jet
// whose tracker is not stepped would not run the waggle down.
TEST_F(jet_plane_test, AWingWaggleHandsTheTrackerItsPhaseAndRunsDown) {
  jet_plane_c& j = jet("tracker_process_interval = 0 max_flap_wings_time = 2");
  jet_ai_c& brain = *j.getBrain();
  // The timer gets a random offset of up to a second at set-up. Starting it at the present time
  // makes the first step measure exactly the 0.5 of the update.
  brain.last_tracker_time = jetLevel.gameTime;
  j.flapWings();
  EXPECT_EQ(2.0, brain.flap_time);
  update(j, 0.5);
  EXPECT_NEAR(1.5, brain.flap_time, 1e-9);
  update(j, 0.5);
  EXPECT_NEAR(1.0, brain.flap_time, 1e-9);
}

TEST_F(jet_plane_test, TheTrackerStepsAtItsIntervalAndThePauseHoldsTheRestOfTheTick) {
  jet_plane_c& j = jet("tracker_process_interval = 0.1");
  jet_ai_c& brain = *j.getBrain();
  // Both timers are set to the present time, so the counts below start at a known moment and not
  // at the random one of the set-up.
  brain.last_tracker_time = jetLevel.gameTime;
  brain.last_tick_time = jetLevel.gameTime;
  brain.pause = 0.5;
  const double start = jetLevel.gameTime;
  std::vector<double> steps;
  for (int n = 0; n < 10; ++n) {
    const double before = brain.last_tracker_time;
    // Ten updates of 0.04 make 0.4 seconds, which stays inside the pause of 0.5. The tracker must
    // step during that time all the same: its stage comes before the pause is looked at.
    update(j, 0.04);
    if (brain.last_tracker_time != before) steps.push_back(brain.last_tracker_time - start);
  }
  // Stepped when more than 0.1 s have passed: at 0.12, 0.24 and 0.36 s (and so on).
  ASSERT_GE(steps.size(), 3u);
  EXPECT_NEAR(0.12, steps[0], 1e-9);
  EXPECT_NEAR(0.24, steps[1], 1e-9);
  // The pause of 0.5 s keeps the tick's time where it was, then ends.
  EXPECT_EQ(start, brain.last_tick_time);
  // The pause is not counted down. It keeps its value and is compared with the time since the last
  // tick, which is why that time has to stand still while the pause lasts.
  EXPECT_EQ(0.5, brain.pause);
  // Four more updates bring the time since the last tick to 0.56. The third, at 0.52, is the first
  // beyond 0.5; the pause then becomes 0 and the tick's time follows the clock again.
  for (int n = 0; n < 4; ++n) update(j, 0.04);
  EXPECT_EQ(0.0, brain.pause);
  EXPECT_EQ(jetLevel.gameTime, brain.last_tick_time);
}

// The rotors' throttle is the speed over the tracker's current top speed: 100 / 400 = 0.25, so
// the fast phase turns at 1.1 + 4 x (1 - 0.25) = 4.1 (the top speed of the script, 200, would give
// 3.1).
TEST_F(jet_plane_test, TheRotorThrottleIsTheSpeedOverTheTrackersTopSpeed) {
  jet_plane_c& j = jet();
  tracker(j).max_speed = 400;
  // Confirms that the script's top speed is untouched, so that the two possible divisors, 400 and
  // 200, differ and the result shows which one is used.
  ASSERT_EQ(200.0f, tracker(j).max_speed_init);
  j.setLinearVelocity(vec3_c(0, 0, 100));
  update(j);
  EXPECT_FLOAT_EQ(4.1f, j.getBody().getRotorSet().getFastSpeed());
}

TEST_F(jet_plane_test, ADeckParkedJetSentSomewhereWaitsGroundedAndStillTakesOffWhenStarted) {
  jet_plane_c& j = jet("start_on_boat = true");
  // An order given to a jet parked on a deck moves its tracker from the carrier state to the
  // grounded one. It does not start the jet: the start order below is still needed, and its delay
  // of 9.8 seconds runs as usual.
  tracker(j).order(TO_GOTO, vec3_c(0, 500, 3000), vec3_c(0, 0, 1), 200, 100);
  EXPECT_EQ(TS_GROUNDED, tracker(j).getState());
  j.aiStart();
  update(j, 9.9);
  EXPECT_EQ(TS_STARTING, tracker(j).getState());
}

TEST_F(jet_plane_test, AJetMadeOnACarrierDeckWaitsOnTheCarrierUntilItsStartMessage) {
  if (!isObjectTypeRegistered("boat_c")) registerObjectType("boat_c", OBJ_BOAT, makeGameObject<boat_c>);
  const color_c grey(0.5f, 0.5f, 0.5f);
  auto* carrierModel = new aggregate_c("carrier");
  carrierModel->addObject(geom_object_c::createBox("hull", vec3_c(30, 10, 100), &grey));
  geom_object_c* carriage = geom_object_c::createBox("carriage", vec3_c(2, 1, 4), &grey);
  // The hull is 10 high and centred on the model's origin, so 5 is the height of its upper face,
  // where the carriage stands.
  carriage->setTranslation(vec3_c(0, 5, 0));
  carrierModel->addObject(carriage);
  saveModel(carrierModel, "carrier.vo");
  // The deck's plane script: a jet script with neither start key of its own.
  fs.files["deck_jet.lua"] = JET;
  const std::string carrierScript =
      "type = 'boat_c' category = 0x2000 model = 'carrier.vo' energy = 1000 max_speed_init = 10 carriages = {'carriage'}\n";
  const vec3_c sea(0, 0, 0);
  auto* carrier = static_cast<boat_c*>(
      jets.spawnObject("c", "boats/c.lua", carrierScript.c_str(), &sea, nullptr, nullptr, 1));
  ASSERT_NE(nullptr, carrier);
  carrier->aiAddPlanes("deck_jet.lua", 1);
  // A carriage keeps the uid of its plane and not a pointer, with 0 for an empty one. The plane is
  // looked up through the manager, and the cast checks that the script really made a jet.
  auto* j = dynamic_cast<jet_plane_c*>(jets.getObject(carrier->getDeck().carriages[0]->plane));
  ASSERT_NE(nullptr, j);
  EXPECT_EQ(TS_ONCARRIER, tracker(*j).getState());
  // Runs carrier and jet on one clock in steps of 0.1, the carrier first, so that the jet's update
  // in the same step already sees where the carrier has put it or what it has been told.
  auto both = [&](double _seconds) {
    for (double t = 0; t < _seconds; t += 0.1) {
      jetLevel.gameTime += 0.1;
      carrier->update(jetLevel.gameTime, 1);
      j->update(jetLevel.gameTime, 1);
    }
  };
  // Parked, whatever time passes, and still standing on its carriage.
  both(20.0);
  EXPECT_EQ(TS_ONCARRIER, tracker(*j).getState());
  EXPECT_EQ(j->getUID(), carrier->getDeck().carriages[0]->plane);
  // Launched: the stroke takes 5 s, the start message comes at its end and the take-off the
  // jet's start delay after it.
  carrier->aiStartPlanes(1);
  // Just short of the stroke's 5 seconds. The jet has had no start message yet, which its negative
  // start time shows.
  both(4.9);
  EXPECT_EQ(TS_ONCARRIER, tracker(*j).getState());
  EXPECT_LT(j->getStartTime(), 0.0f);
  // Brings the total since the launch to 5.2 seconds, past the end of the stroke. The message only
  // sets the start time; the state stays as it was until the jet's own delay is over.
  both(0.3);
  EXPECT_GE(j->getStartTime(), 0.0f);
  EXPECT_EQ(TS_ONCARRIER, tracker(*j).getState());
  both(j->getStartDelay() + 0.2);
  EXPECT_EQ(TS_STARTING, tracker(*j).getState());
}

// A carrier under way launches a jet: between the end of its stroke and its take-off (the start
// delay, 9.8 s) nothing places the jet on the deck any more, yet it stays where the deck carries
// it instead of hanging in the air where the stroke left it. Grounded instead (its script's
// "start_on_ground" read first), its stepping tracker would hold it still while the deck sails on.
TEST_F(jet_plane_test, AJetLaunchedFromACarrierUnderWayStaysOnTheDeckUntilItTakesOff) {
  if (!isObjectTypeRegistered("boat_c")) registerObjectType("boat_c", OBJ_BOAT, makeGameObject<boat_c>);
  const color_c grey(0.5f, 0.5f, 0.5f);
  // A flat deck (top at y = 0 of the model), 40 wide and 300 long, with a carriage at z = -100.
  auto* carrierModel = new aggregate_c("carrier");
  geom_object_c* hull = geom_object_c::createBox("hull", vec3_c(40, 10, 300), &grey);
  hull->setTranslation(vec3_c(0, -5, 0));
  carrierModel->addObject(hull);
  // A null object marks the carriage's place without adding a surface the jet could touch, so the
  // jet rests on the hull alone.
  carrierModel->addObject(new null_object_c("carriage"))->setTranslation(vec3_c(0, 0, -100));
  saveModel(carrierModel, "moving_carrier.vo");
  // The brain steps its tracker as a level's jets do (every 0.05 s), so that a grounded tracker
  // would stop the jet.
  fs.files["deck_jet.lua"] = std::string(JET) + "tracker_process_interval = 0.05\n";
  const std::string carrierScript = "type = 'boat_c' category = 0x2000 model = 'moving_carrier.vo' model_coll = 'box' "
                                    "material = 4 energy = 1000 max_speed_init = 10 carriages = {'carriage'}\n";
  const vec3_c sea(0, 0, 0);
  auto* carrier = static_cast<boat_c*>(
      jets.spawnObject("c", "boats/c.lua", carrierScript.c_str(), &sea, nullptr, nullptr, 1));
  ASSERT_NE(nullptr, carrier);
  carrier->aiAddPlanes("deck_jet.lua", 1);
  auto* j = dynamic_cast<jet_plane_c*>(jets.getObject(carrier->getDeck().carriages[0]->plane));
  ASSERT_NE(nullptr, j);
  // The deck holds the jet up through the contacts of the jet's and the deck's surfaces, as the
  // shipped levels' contact table has them: without friction, since the boat moves its deck by
  // placing it and the physics sees the deck standing still. The collision handler runs as well.
  surface_parameters_c deck;
  deck.mu = deck.mu2 = 0.0f;
  // The two numbers are the materials of the scripts: 1 for the jet and 4 for the carrier. The
  // setting applies to contacts between that pair.
  world.setSurfaceParameters(1, 4, deck);
  object_collisions_c collisions(&jetLevel);
  jetLevel.collisions = &collisions;
  // The carrier sails along +z at 10; each step moves it, then runs the deck, the jet and the
  // physics.
  const vec3_c velocity(0, 0, 10);
  world.step(jetLevel.gameTime);
  // The parameter is game time in seconds, run in steps of 0.04. The order within a step matters:
  // the deck moves first, then carrier and jet react to its new place, and the physics settles the
  // contacts last.
  auto sail = [&](double _seconds) {
    for (double t = 0; t < _seconds; t += 0.04) {
      jetLevel.gameTime += 0.04;
      // The shift of 10 x 0.04 = 0.4 per step fits the velocity set in the next line, so code that
      // reads the carrier's speed and code that compares its positions get the same motion.
      carrier->setPosition(carrier->getPosition() + velocity * 0.04f);
      carrier->setLinearVelocity(velocity);
      carrier->applyTransformation();
      carrier->update(jetLevel.gameTime, 1);
      j->update(jetLevel.gameTime, 1);
      world.step(jetLevel.gameTime);
    }
  };
  carrier->aiStartPlanes(1);
  sail(5.2);
  ASSERT_GE(j->getStartTime(), 0.0f);
  // After the stroke the carriage is empty again (uid 0), so from here on the carrier no longer
  // places this jet.
  ASSERT_EQ(0u, carrier->getDeck().carriages[0]->plane);
  const vec3_c released = carrier->getPosition();
  // Taken relative to the carrier. World positions would differ by the 30 the ship sails in the
  // meantime even if the jet kept its place perfectly.
  const vec3_c onDeck = j->getPosition() - released;
  // Three seconds, well inside the 9.8 of the start delay, so the jet is still waiting when it is
  // measured.
  sail(3.0);
  // The deck has moved on by about 30.
  ASSERT_NEAR(30.0f, carrier->getPosition().z - released.z, 0.5f);
  ASSERT_GE(j->getStartTime(), 0.0f);  // still waiting for its take-off
  const vec3_c later = j->getPosition() - carrier->getPosition();
  // Along the deck and across it the jet keeps its place, and it stands on the deck.
  EXPECT_NEAR(onDeck.x, later.x, 0.5f);
  EXPECT_NEAR(onDeck.z, later.z, 0.5f);
  EXPECT_NEAR(1.0f, later.y, 0.1f);  // half the jet's height above the deck's top
  EXPECT_NEAR(onDeck.y, later.y, 0.1f);
  // The handler is a local of this test and ends with it, while the level lives on until the
  // fixture has deleted the jets. Leaving the pointer set would leave the level with a dead
  // object.
  jetLevel.collisions = nullptr;
  world.setSurfaceParameters(1, 4, surface_parameters_c());
}

// --- Pilot profiles.

TEST_F(jet_plane_test, AProfileReadsTheJetsAndTheBrainsKeysAndScalesAgainWhatItDoesNotSet) {
  fs.files["rookie.lua"] = "skills = 1 patrol_radius = 1234 ace = true name = 'rookie' low_flight_limit = 80\n";
  jet_plane_c& j = jet("radar_range = 300");
  j.setPilotProfile("rookie.lua");
  // The profile sets the skill to 1 but no radar range, so the value from the jet's own script is
  // scaled: 300 x 1.3333334 = 400. That script had the default skill, whose factor is 1.
  EXPECT_NEAR(300.0f * 1.3333334f, j.getRadarRange(), 1e-3);
  EXPECT_EQ(1234.0f, j.getPatrolRadius());
  EXPECT_TRUE(j.isAce());
  EXPECT_EQ(80.0f, j.low_flight_limit);
  EXPECT_STREQ("rookie", j.getNameA());
  // Applying the same profile twice is not neutral. The radar range is scaled from its present
  // value and not from the script's: 300, 400, then about 533. Values the profile sets itself are
  // simply set again.
  j.setPilotProfile("rookie.lua");
  EXPECT_NEAR(300.0f * 1.3333334f * 1.3333334f, j.getRadarRange(), 1e-2);
}

TEST_F(jet_plane_test, ARefusedOrFailingProfileChangesNothing) {
  fs.files["broken.lua"] = "patrol_radius = 5 radar_range = 1 error('bad profile')\n";
  jet_plane_c& j = jet("radar_range = 300");
  // Kept before the refused calls. broken.lua assigns a radar range and a patrol radius before its
  // error, so a profile that was applied while it ran would show up in the comparisons at the end.
  const float radar = j.getRadarRange();
  EXPECT_ANY_THROW(j.setPilotProfile("../rookie.lua"));
  EXPECT_THROW(j.setPilotProfile("broken.lua"), std::runtime_error);
  EXPECT_ANY_THROW(j.setPilotProfile("missing.lua"));
  EXPECT_EQ(radar, j.getRadarRange());
  // 800 is the patrol radius of a jet whose script sets none; the 5 of the failing profile must
  // not have reached the jet.
  EXPECT_EQ(800.0f, j.getPatrolRadius());
}

// --- The debug overlay.

TEST_F(jet_plane_test, TheDebugOverlayPrintsItsLinesInOrder) {
  jet_plane_c& j = jet("", vec3_c(0, 0, 100), "leader");
  jetLevel.statsTypes = OBJ_JET_PLANE;
  // The brain's steering text is the overlay's second line, straight after the jet's name.
  j.getBrain()->debug_text = "attack!";
  update(j);
  // The count fixes the overlay of a jet without a target: no target line and no mark of a new
  // state. Lines whose numbers depend on the moment are checked by their beginning alone.
  ASSERT_EQ(12u, jetLevel.debugLines.size());
  const std::vector<std::string> expected = {"leader",          "attack!",       "ai_state: AI_PATROL",
                                             "avel: 0.00, 0.00, 0.00", "tracker_state: TS_IDLE", "maneuvre: null"};
  for (size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(expected[n], jetLevel.debugLines[n]);
  EXPECT_EQ(0u, jetLevel.debugLines[6].find("tracker_endspd: "));
  EXPECT_EQ(0u, jetLevel.debugLines[7].find("body spd.: "));
  EXPECT_EQ("ai flags.: 0", jetLevel.debugLines[8]);
  EXPECT_EQ("energy: 100.00", jetLevel.debugLines[9]);
  EXPECT_EQ(0u, jetLevel.debugLines[10].find("engine: "));
  EXPECT_EQ("fire: 0", jetLevel.debugLines[11]);

  // An attack shows its target; a dodge replaces the steering text; a fresh state is marked at
  // the jet.
  jet_plane_c& enemy = jet("", vec3_c(0, 0, 300), "bandit");
  ai_state_c& state = j.getBrain()->getState();
  state.kind = AI_ATTACK;
  state.setTarget(&enemy);
  state.fresh = true;
  // A dodge in progress is shown by a negative timer of -1; the idle value, which reset()
  // restores, is -2. The overlay then prints "dodge" in place of the steering text.
  j.getBrain()->dodge_timer = -1.0;
  jetLevel.debugLines.clear();
  update(j);
  // Two lines more than before. The target line comes fourth, after the AI state, and pushes the
  // rest down by one; the mark of the fresh state comes last.
  ASSERT_EQ(14u, jetLevel.debugLines.size());
  EXPECT_EQ("dodge", jetLevel.debugLines[1]);
  EXPECT_EQ("ai_state: AI_ATTACK", jetLevel.debugLines[2]);
  EXPECT_EQ("target: bandit", jetLevel.debugLines[3]);
  EXPECT_EQ("state change", jetLevel.debugLines[13]);
  EXPECT_EQ(&enemy, j.getTarget());

  // Other types shown, not jets: nothing.
  jetLevel.debugLines.clear();
  jetLevel.statsTypes = OBJ_BUILDING;
  update(j);
  EXPECT_TRUE(jetLevel.debugLines.empty());
}

// --- Saves.

TEST_F(jet_plane_test, ASaveReadsBackToTheSameTextAndDropsTheAceFlag) {
  jet_plane_c& j = jet("ace = true beginning_pause = true radar_range = 700 tracker_process_interval = 0.5 "
                       "round_period = 1.5 CloseDistance = 40 air_mg = 0.75 start_on_ground = true");
  // Waypoints of kind 1 with a tag of 0 come back from a record as they were. Other tags and kinds
  // would not, so these values are needed for the comparison of the two texts.
  j.getBrain()->path.emplace_back(vec3_c(10, 500, 20), vec3_c(0, 0, 1), 120.0f, 75.0f, 0.0f, 1);
  j.getBrain()->path.emplace_back(vec3_c(30, 600, 40), vec3_c(1, 0, 0), 130.0f, 75.0f, 0.0f, 1);
  const std::string first = saved(j);
  // round_period, round_pause_min, round_pause_max, then beginning_pause as the float 1.
  EXPECT_NE(std::string::npos, first.find(" 1.5 0 0 1 "));
  std::istringstream in(first);
  // A stream in place of a script makes the jet from the record. The copy is a local with a uid of
  // its own, so it lives beside the original and ends before the fixture clears the manager.
  jet_plane_c copy(900, OBJ_JET_PLANE, "copy", nullptr, &in, 0, &jets);
  EXPECT_FALSE(copy.isAce());
  EXPECT_TRUE(copy.getBrain()->beginning_pause);
  EXPECT_EQ(2u, copy.getBrain()->getPath().size());
  EXPECT_EQ(1, copy.getBrain()->getPath()[1].kind);
  EXPECT_EQ(TS_GROUNDED, tracker(copy).getState());
  // Saving the copy must give the same text as the original. This covers each written value at
  // once, including those that have no getter to ask.
  EXPECT_EQ(saved(j), saved(copy));
}

// A save has two halves: saveState holds the jet's own values and saveLinks its references to
// other objects. The links are read back in a second pass because they name objects by uid, and
// those objects have to exist before they can be found.
TEST_F(jet_plane_test, TheLinksOfLeaderCommanderGroupContactsAndCommandsRoundTrip) {
  player_fighter_c* fighter = playerFighter();
  jet_plane_c& boss = jet();
  jet_plane_c& j = jet();
  jet_plane_c& a = jet();
  jet_plane_c& b = jet();
  boss.addSubordinate(&j);
  j.addSubordinate(&a);
  j.addSubordinate(&b);
  fighter->addWingman(&j);
  jet_ai_c& brain = *j.getBrain();
  // The contact is put in directly, with a time and a target of its own, so that the loaded one
  // can be told from a contact made afresh.
  brain.contacts.push_back(std::make_unique<jet_contact_c>(&a, 3.5));
  brain.contacts.back()->target = b.getUID();
  j.aiAttack(&a, true);
  j.aiGoto(vec3_c(1, 2, 3), 40);
  j.aiFollowPath("road 1");
  brain.request_target = b.getUID();
  brain.path.emplace_back(vec3_c(10, 500, 20), vec3_c(0, 0, 1), 120.0f, 75.0f, 0.0f, 1);
  std::ostringstream links;
  // Written before the jet is deleted. Deleting it may not come first, as the links of leader,
  // commander and group are read from the living jet.
  j.saveLinks(links, 0);
  const std::string state = saved(j);

  // The jet is gone and comes back from its records under its uid.
  const uint32_t uid = j.getUID();
  // Frees the uid, so the copy can take it and the records of other objects would still find it.
  // From here on j refers to nothing and must not be used; its uid was kept for that reason.
  delete &j;
  std::istringstream stateIn(state);
  // Made with new, as the manager deletes it at the end. The commander, the subordinates and the
  // player's plane are all still there when the links are read in the next lines.
  jet_plane_c& copy = *new jet_plane_c(uid, OBJ_JET_PLANE, "copy", nullptr, &stateIn, 0, &jets);
  std::istringstream linksIn(links.str());
  copy.loadLinks(linksIn, 0);
  EXPECT_EQ(fighter, copy.getPlayerLeader());
  EXPECT_EQ(&boss, copy.getAICommander());
  EXPECT_EQ((std::vector<jet_plane_c*>{&a, &b}), copy.getSubordinates());
  ASSERT_EQ(1u, copy.getBrain()->getContacts().size());
  EXPECT_EQ(a.getUID(), copy.getBrain()->getContacts()[0]->object);
  EXPECT_FALSE(copy.getBrain()->getContacts()[0]->attacked_me);
  EXPECT_EQ(3u, copy.getBrain()->getCommands().size());
  EXPECT_EQ(b.getUID(), copy.getBrain()->request_target);
  std::ostringstream again;
  // Writing the loaded links again and comparing the texts also covers what has not been asked for
  // one by one, such as the last-seen time of the contact and the values inside the commands.
  copy.saveLinks(again, 0);
  EXPECT_EQ(links.str(), again.str());
  EXPECT_EQ(state, saved(copy));
  EXPECT_EQ(1u, copy.getBrain()->getPath().size());

  // Counts beyond any group or list are damaged records, not allocations.
  const std::string text = links.str();
  // Loads a changed links record into the same copy and expects the exact error text. An accepted
  // record is reported through ADD_FAILURE, which lets the remaining cases run too. The copy may
  // be partly loaded after a failure, so nothing is checked on it afterwards.
  const auto expectDamaged = [&](const std::string& _links) {
    std::istringstream in(_links);
    try {
      copy.loadLinks(in, 0);
      ADD_FAILURE() << "accepted " << _links;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("Damaged object record", e.what());
    }
  };
  // Leader, commander, then the subordinate count.
  const size_t third = text.find(' ', text.find(' ') + 1) + 1;
  // Swaps the third number for 5000 and keeps the rest. The reader has to refuse the count itself;
  // trusting it would mean reading or reserving room for thousands of links that are not there.
  expectDamaged(text.substr(0, third) + "5000 " + text.substr(text.find(' ', third) + 1));
  // The brain's contact count follows the base links and the owner's uid.
  const std::string contacts = " " + std::to_string(uid) + " 1 ";
  const size_t at = text.find(contacts);
  // If the layout of the record changes, the search finds nothing, and the test stops here instead
  // of building a senseless record from the position npos.
  ASSERT_NE(std::string::npos, at);
  expectDamaged(text.substr(0, at) + " " + std::to_string(uid) + " 5000 " + text.substr(at + contacts.size()));
  // Cut short.
  expectDamaged(text.substr(0, text.size() / 2));
}

TEST_F(jet_plane_test, ARecordCutAnywhereIsADamagedRecord) {
  jet_plane_c& j = jet("radar_range = 700");
  j.getBrain()->path.emplace_back(vec3_c(10, 500, 20), vec3_c(0, 0, 1), 120.0f, 75.0f, 0.0f, 1);
  const std::string text = saved(j);
  // Cut at every value boundary past the base record.
  std::ostringstream base;
  // The qualified call writes the base class's part alone. Its length tells where the jet's own
  // part of the text begins.
  j.game_object_c::saveState(base, 0);
  // The bound leaves out the last character. A record ends in a space, and cutting there would
  // remove no value, so the reader would rightly accept it.
  for (size_t end = base.str().size(); end + 1 < text.size(); ++end) {
    if (text[end] != ' ') continue;
    std::istringstream in(text.substr(0, end));
    try {
      // The constructor itself must throw, so there is no half-made jet to clean up in the test.
      // The check after the loop makes sure that the manager has no entry left for the uid either.
      jet_plane_c cut(950, OBJ_JET_PLANE, "cut", nullptr, &in, 0, &jets);
      ADD_FAILURE() << "accepted a record cut at " << end;
    } catch (const std::runtime_error& e) {
      // The weapon system names its own record.
      const std::string what = e.what();
      EXPECT_TRUE(what == "Damaged object record" || what == "Corrupted weapon system record") << what << " at " << end;
    }
  }
  EXPECT_EQ(nullptr, jets.getObject(950));

  // A path count beyond any path is damaged, not an allocation.
  std::string huge = text;
  const std::string tail = "1 " + text.substr(text.rfind(" 10 500 20") + 1);
  // Replaces the end of the record, the path's count 1 with its single waypoint, by a count of
  // 5000 with nothing behind it. The tail is found from the waypoint's coordinates, which is why
  // the path above uses numbers that are easy to search for.
  huge.replace(huge.size() - tail.size(), tail.size(), "5000 ");
  std::istringstream in(huge);
  try {
    jet_plane_c bad(951, OBJ_JET_PLANE, "bad", nullptr, &in, 0, &jets);
    ADD_FAILURE() << "accepted 5000 waypoints";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Damaged object record", e.what());
  }
}

// --- Further set-up, update, message and save checks.

TEST_F(jet_plane_test, TheFlightBoxTakesEachBoundOfTheTrackerFromItsOwnAxisOfThePlayerArea) {
  // The six bounds all differ, so a mix-up of axes or of lower and upper bound would show. The
  // area's own heights, -50 and 8000, must not appear in the box: its y bounds are the margins 120
  // and 900.
  jetLevel.playerMin = vec3_c(-1000, -50, -3000);
  jetLevel.playerMax = vec3_c(2000, 8000, 4000);
  const tracker_plane_c& t = tracker(jet("ground_margin = 120 sky_margin = 900"));
  expectNear(vec3_c(-1000, 120, -3000), t.getBoxMin(), 1e-3f);
  expectNear(vec3_c(2000, 900, 4000), t.getBoxMax(), 1e-3f);
}

TEST_F(jet_plane_test, TheBrainDrawsThePauseAndThenEachTimersOffsetInItsOrder) {
  jet_plane_c& j = jet();
  jet_ai_c& brain = *j.getBrain();
  // A copy of the generator taken just before init(): it yields the same numbers without using up
  // any of the original's, so the test can foretell each draw.
  mersenne_twister_c draws = globalRandom();
  brain.init(nullptr);
  const double now = jetLevel.gameTime;
  EXPECT_EQ(draws.uniform(0.0, 1.0), brain.pause);
  const double* timers[] = {&brain.last_decision_time, &brain.last_execution_time, &brain.last_tracker_time,
                            &brain.last_scan_time,     &brain.burst_start,         &brain.last_weapon_time};
  // One number is drawn for each timer, in the order of the list. Seeded runs depend on that
  // order: an extra draw or two swapped lines in init() would change everything drawn afterwards.
  for (const double* timer : timers) EXPECT_EQ(now - draws.uniform(0.0, 1.0), *timer);
  EXPECT_EQ(now, brain.last_tick_time);

  // The first patrol runs along the jet's nose.
  mat3x3_c orientation;
  orientation.setIdentity();
  // A turn that puts the nose along +x and the right wing along -z. The nose differs from the
  // default +z, so a patrol direction that ignored the orientation would fail.
  orientation.getRow(0) = vec3_c(0, 0, -1);
  orientation.getRow(2) = vec3_c(1, 0, 0);
  j.setOrientation(orientation);
  brain.startPatrolHere();
  expectNear(vec3_c(1, 0, 0), brain.getState().direction, 0.0f);
}

TEST_F(jet_plane_test, AKilledCommanderThatComesBackCommandsNobody) {
  jet_plane_c& top = jet();
  jet_plane_c& boss = jet();
  jet_plane_c& a = jet();
  jet_plane_c& b = jet();
  top.addSubordinate(&boss);
  boss.addSubordinate(&a);
  boss.addSubordinate(&b);
  boss.kill();
  // Brings the same object back to life with no new place or script. Whatever kill() had not
  // cleaned up would be active again, which is why the links are checked after it.
  boss.respawn(nullptr, nullptr, nullptr, nullptr, 0, -1.0f, nullptr, nullptr);
  ASSERT_FALSE(boss.isKilled());
  // The successor a keeps the group it took over. The jet that returns gets neither its old
  // command nor its old commander back.
  EXPECT_EQ(nullptr, a.getAICommander());
  EXPECT_EQ(&a, b.getAICommander());
  EXPECT_EQ(nullptr, boss.getAICommander());
  EXPECT_TRUE(boss.getSubordinates().empty());

  // Dissolving a group also drops the dissolving jet's own commander.
  jet_plane_c& leader = jet();
  leader.addSubordinate(&a);
  EXPECT_EQ(&leader, a.getAICommander());
  // By now a stands between leader and b. The call cuts the links in both directions.
  a.deleteCommand();
  EXPECT_EQ(nullptr, a.getAICommander());
  EXPECT_EQ(nullptr, b.getAICommander());
  EXPECT_TRUE(a.getSubordinates().empty());
}

TEST_F(jet_plane_test, OnlyADescendingGoingJetBelowTheLimitIsPulledAndItsRowsStayUpright) {
  const vec3_c nose = normalizedVec3(vec3_c(0, -0.6f, 0.8f));
  const vec3_c climb = normalizedVec3(vec3_c(0, 0.6f, 0.8f));
  const vec3_c level(0, 0, 1);
  struct low_case_s {
    float height;
    vec3_c forward;
    int state;
    vec3_c expected;
  };
  // With the default limit of 60 the weights are 1 - 30/60 = 0.5 and 1 - 45/60 = 0.25. A height of
  // -30 would give 1.5 and overshoot the level direction, so the weight is cut to 1. The last four
  // rows each break one condition: not descending, wrong state twice, and too high.
  const low_case_s cases[] = {
      {30, nose, TS_GOING, nose + (level - nose) * 0.5f},
      {45, nose, TS_GOING, nose + (level - nose) * 0.25f},
      // Below the terrain the weight stops at 1: level flight.
      {-30, nose, TS_GOING, level},
      {30, climb, TS_GOING, climb},
      {30, nose, TS_IDLE, nose},
      {30, nose, TS_STARTING, nose},
      {100, nose, TS_GOING, nose},
  };
  for (const low_case_s& c : cases) {
    SCOPED_TRACE(c.height);
    SCOPED_TRACE(c.state);
    jet_plane_c& j = jet("", vec3_c(0, c.height, 0));
    tracker(j).state = c.state;
    mat3x3_c orientation;
    orientation.getRow(0) = vec3_c(1, 0, 0);
    // Up is forward x right. For a level nose (0, 0, 1) and a right of (1, 0, 0) this gives (0, 1,
    // 0), so the three rows form a proper upright frame.
    orientation.getRow(1) = normalizedVec3(cross(c.forward, vec3_c(1, 0, 0)));
    orientation.getRow(2) = c.forward;
    j.setOrientation(orientation);
    j.setLinearVelocity(vec3_c(0, 0, 0));
    j.applyTransformation();
    j.update(jetLevel.gameTime, 1);
    const mat3x3_c& now = j.getOrientation();
    expectNear(c.expected, now.getRow(2), 1e-3f);
    // right = (0, 1, 0) x forward, up = forward x right, both of unit length.
    const vec3_c right = normalizedVec3(cross(vec3_c(0, 1, 0), c.expected));
    expectNear(right, now.getRow(0), 1e-3f);
    expectNear(normalizedVec3(cross(c.expected, right)), now.getRow(1), 1e-3f);
  }
}

TEST_F(jet_plane_test, TheGunAimLeadsAMovingTargetAndTakesTheLevelsScatterForItsDistance) {
  struct aim_case_s {
    const char* what;
    vec3_c target;
    vec3_c velocity;
    bool aims;
    vec3_c expected;
  };
  // A target 200 ahead moving sideways at 50: the bullets (speed 500) need 0.4 s.
  const float s = std::sqrt(1.0f - 0.85f * 0.85f);
  // The first row: 200 / 500 = 0.4 seconds of flight, in which the target moves 0.4 x 50 = 20 to
  // the side. The second lies 100 away at a cosine of 0.85, above the 0.8 below which the aim is
  // corrected. The third is about 100 away with a cosine near -0.3.
  const aim_case_s cases[] = {
      {"moving", vec3_c(0, 1000, 200), vec3_c(50, 0, 0), true, vec3_c(20, 1000, 200)},
      // Cosine 0.85: above the correction limit, the lead point itself.
      {"off the nose", vec3_c(100 * s, 1000, 85), vec3_c(0, 0, 0), true, vec3_c(100 * s, 1000, 85)},
      // Slightly behind the wing: no aim.
      {"behind", vec3_c(95.4f, 1000, -30), vec3_c(0, 0, 0), false, vec3_c(0, 0, 0)},
  };
  jetLevel.scatter = vec3_c(1, -2, 3);
  for (const aim_case_s& c : cases) {
    SCOPED_TRACE(c.what);
    // Set back for each case, so the distance read below was asked for in this case and not left
    // over from the one before.
    jetLevel.scatterDistance = -1.0f;
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
    jet_plane_c& target = jet("", c.target);
    target.setLinearVelocity(c.velocity);
    game_object_c::sendObjectMessage(&j, jet_plane_c::MSG_GUNS, 0, &target);
    EXPECT_EQ(c.aims, j.getBrain()->gun_sensor != 0);
    if (!c.aims) continue;
    expectNear(c.expected + jetLevel.scatter, j.getBrain()->aim_point, 1e-2f);
    // The scatter is asked for the distance to the target and not to the lead point. In the first
    // case that is 200, while the lead point lies almost 201 away, so the tolerance tells the two
    // apart.
    EXPECT_NEAR((c.target - vec3_c(0, 1000, 0)).getMagnitude(), jetLevel.scatterDistance, 1e-3f);
  }
}

TEST_F(jet_plane_test, TheGunSoundFollowsTheBurstsWhileTheTargetIsInBulletRange) {
  struct firing_case_s {
    const char* what;
    float distance;
    bool burst;
    float targetEnergy;
    bool firing;
  };
  // The bullets reach 300, so a distance of 100 is in range and 400 is not. The last row is out of
  // range and between bursts, two reasons to be silent, and still keeps the flag on, because those
  // checks are made for a living target.
  const firing_case_s cases[] = {
      {"in range during a burst", 100, true, 100, true},
      {"in range between bursts", 100, false, 100, false},
      {"beyond the bullets' range", 400, true, 100, false},
      // A dead target leaves the flag as the guns set it.
      {"dead target out of range", 400, false, 0, true},
  };
  for (const firing_case_s& c : cases) {
    SCOPED_TRACE(c.what);
    jet_plane_c& j = jet("", vec3_c(0, 1000, 0));
    jet_plane_c& enemy = jet("", vec3_c(0, 1000, c.distance));
    jet_ai_c& brain = *j.getBrain();
    brain.getState().kind = AI_ATTACK;
    brain.getState().setTarget(&enemy);
    enemy.setEnergy(c.targetEnergy, 0.0f);
    brain.burst_active = c.burst;
    // Started at the present time with a pause of 5 seconds: the update moves the clock by 0.02,
    // so neither a burst nor a pause can end in between and change the case.
    brain.burst_start = jetLevel.gameTime;
    brain.burst_pause = 5.0f;
    // Stands for "the guns have fired". The update passes it on to the firing flag, subject to
    // range and burst.
    brain.gun_fired = true;
    update(j);
    EXPECT_EQ(c.firing, j.isFiring());
  }
  // Without the guns' flag the sound stays off.
  jet_plane_c& quiet = jet();
  update(quiet);
  EXPECT_FALSE(quiet.isFiring());
}

TEST_F(jet_plane_test, TheEngineValueRampsOnTheGroundAndFollowsTheSpeedInFlight) {
  struct engine_case_s {
    const char* what;
    bool startPending;
    int state;
    float speed;
    float engine;
  };
  // min_speed 50, max_speed 200.
  const engine_case_s cases[] = {
      {"flying", false, TS_GOING, 150, (150 - 50) / 200.0f * 1.15f + 0.4f},
      {"flying slowly", false, TS_IDLE, 20, (20 - 50) / 200.0f * 1.15f + 0.4f},
      {"start pending", true, TS_GROUNDED, 25, 25 / 50.0f * 0.3f + 0.1f},
      {"start pending and fast", true, TS_GROUNDED, 100, 1.0f * 0.3f + 0.1f},
      {"take-off run", false, TS_STARTING, 25, 25 / 50.0f * 0.3f + 0.1f},
      {"take-off run at speed", false, TS_STARTING, 100, (100 - 50) / 200.0f * 1.15f + 0.4f},
  };
  for (const engine_case_s& c : cases) {
    SCOPED_TRACE(c.what);
    jet_plane_c& j = jet();
    tracker(j).state = c.state;
    // Marks a start as pending without calling aiStart(). At this very time the delay has only
    // begun, so the update does not give the take-off order and the state stays the one under
    // test.
    if (c.startPending) j.start_time = static_cast<float>(jetLevel.gameTime);
    j.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, c.speed));
    update(j);
    EXPECT_NEAR(c.engine, j.getEngineValue(), 1e-5f);
  }
}

TEST_F(jet_plane_test, TheTakeOffOrderComesExactlyAtTheEndOfTheStartDelay) {
  jet_plane_c& j = jet("start_on_ground = true");
  // A grounded jet begins with its rotors still. The start order gives them their start time, the
  // same moment from which the jet's own delay counts.
  EXPECT_EQ(0.0f, j.getBody().getRotorSet().getSpin());
  j.aiStart();
  EXPECT_EQ(static_cast<float>(jetLevel.gameTime), j.getBody().getRotorSet().getStartTime());
  // The exact end of the delay, added in double precision from the two float values. The jet must
  // already go at equality and not just after it.
  jetLevel.gameTime = static_cast<double>(j.getStartTime()) + j.getStartDelay();
  j.update(jetLevel.gameTime, 1);
  EXPECT_EQ(TS_STARTING, tracker(j).getState());
  // A flying start has its rotors at full speed at once.
  EXPECT_EQ(1.0f, jet().getBody().getRotorSet().getSpin());
}

TEST_F(jet_plane_test, AnAttackOrderChoosesTheAirKindForCategoryBits0x10And0x8) {
  struct category_case_s {
    uint32_t category;
    int kind;
  };
  // The bits 0x8 and 0x10 choose the air kind, and a target with both of them does too. The others
  // make it a ground attack. The target is a jet each time, so it is the category and not the
  // object's class that decides.
  const category_case_s cases[] = {
      {0x2, AI_ATTACKGROUND}, {0x4, AI_ATTACKGROUND}, {0x8, AI_ATTACK},
      {0x10, AI_ATTACK},      {0x40, AI_ATTACKGROUND}, {0x18, AI_ATTACK},
  };
  jet_plane_c& j = jet();
  for (const category_case_s& c : cases) {
    SCOPED_TRACE(c.category);
    jet_plane_c& target = jet();
    // Replaces the 16 that the base script has given the jet.
    target.setCategory(c.category);
    j.aiClearOrders();
    j.aiAttack(&target, false);
    ASSERT_EQ(1u, j.getBrain()->getCommands().size());
    EXPECT_EQ(unsigned(c.kind), j.getBrain()->getCommands()[0]->kind);
    EXPECT_EQ(target.getUID(), j.getBrain()->getCommands()[0]->target);
  }
}

// The spelling depends on where the key stands: the jet's own script uses GUARD_RADIUS_1,
// GUARD_RADIUS_2 and PATROL_RADIUS in capitals, a pilot profile the same names in lower case.
// Capitals in a profile have no effect and leave the defaults 200, 400 and 800.
TEST_F(jet_plane_test, AProfileSetsTheJetsOwnKeysByTheirLowerCaseNames) {
  fs.files["wing.lua"] = "guard_radius_1 = 1 guard_radius_2 = 2 patrol_radius = 3 path_threshold = 4 "
                         "low_flight_limit = 5 ace = true\n";
  fs.files["upper.lua"] = "GUARD_RADIUS_1 = 7 GUARD_RADIUS_2 = 8 PATROL_RADIUS = 9\n";
  jet_plane_c& j = jet();
  j.setPilotProfile("upper.lua");
  EXPECT_EQ(200.0f, j.getGuardRadius1());
  EXPECT_EQ(400.0f, j.getGuardRadius2());
  EXPECT_EQ(800.0f, j.getPatrolRadius());
  j.setPilotProfile("wing.lua");
  EXPECT_EQ(1.0f, j.getGuardRadius1());
  EXPECT_EQ(2.0f, j.getGuardRadius2());
  EXPECT_EQ(3.0f, j.getPatrolRadius());
  EXPECT_EQ(4.0f, j.path_threshold);
  EXPECT_EQ(5.0f, j.low_flight_limit);
  EXPECT_TRUE(j.isAce());
}

TEST_F(jet_plane_test, DisablingAllFiringForgetsThatTheGunsFiredAndKillingSilencesThem) {
  jet_plane_c& j = jet();
  j.getBrain()->gun_fired = true;
  j.disableAllFiring();
  EXPECT_FALSE(j.getBrain()->gun_fired);
  // Turned on after the guns were disabled, so the check at the end shows what kill() does and not
  // an effect of the call before.
  j.firing = true;
  j.kill();
  EXPECT_FALSE(j.isFiring());
}

TEST_F(jet_plane_test, AnAreaHitLandsOnTheAreaCentreInTheWorldOrElseAtTheJet) {
  // Area 3 covers the left front corner of the plan, area 4 the rest, the jet's centre too.
  const char* parts = "energy = 100000 parts = { corner = { size = { 0, 0, 0.25, 0.25 }, bind = 3 },"
                      " rest = { size = { 0.25, 0.25, 1, 1 }, bind = 4 } }";
  struct area_case_s {
    int slot;
    bool cornerHit;
  };
  for (const area_case_s& c : {area_case_s{3, true}, area_case_s{4, false}, area_case_s{14, false},
                                area_case_s{-1, false}}) {
    SCOPED_TRACE(c.slot);
    // Placed away from the world's origin. An area centre left in the jet's own coordinates would
    // then lie far from the jet and fail to find its area. The energy of 100000 keeps the jet
    // alive through a hit of 50.
    jet_plane_c& j = jet(parts, vec3_c(300, 900, -200));
    damage_model_c& damage = *j.getDamageModel();
    // Asserted first, because the ratios of areas that were never bound to their slots would tell
    // nothing.
    ASSERT_NE(nullptr, damage.slotElements[3]);
    ASSERT_NE(nullptr, damage.slotElements[4]);
    EXPECT_TRUE(j.hit_area(50, nullptr, c.slot));
    // A ratio below 1 means the area has lost strength. Slots 14 and -1 have no area, so the hit
    // is placed at the jet itself, which area 4 covers.
    EXPECT_EQ(c.cornerHit, damage.ratios[3] < 1.0f);
    EXPECT_EQ(!c.cornerHit, damage.ratios[4] < 1.0f);
  }
}

TEST_F(jet_plane_test, TheJetsSaveLineHoldsItsValuesInTheirOrder) {
  jet_plane_c& j = jet("follow_camera_params = { rot_speed = 2, shift = {1, 2, 3} } attackground_dist = 1234 "
                       "low_flight_limit = 70 GUARD_RADIUS_1 = 11 GUARD_RADIUS_2 = 22 PATROL_RADIUS = 33 "
                       "path_threshold = 44 rotors = { starting_time = 3, slow_frac = 0.5 } start_on_ground = true");
  j.aiStart();
  j.firing = true;
  j.gear_up_pending = 1.0f;
  std::ostringstream base;
  j.game_object_c::saveState(base, 0);
  const std::string text = saved(j);
  // From the left: the camera's speed 2 and shift 1 2 3, a 1, the start time 10, another 1, the
  // start delay 3 x 0.5 = 1.5, attackground_dist, the low-flight limit, the uid of the smoke, both
  // guard radii, the patrol radius and the path threshold. Loading reads by position, so a value
  // moved here makes older records unreadable.
  const std::string expected = "2 1 2 3 1 10 1 1.5 1234 70 " + std::to_string(j.getSmokeEffect()) + " 11 22 33 44 ";
  EXPECT_EQ(expected, text.substr(base.str().size(), expected.size()));
}

// Nearly every member gets a number of its own, counting up in the order of the record, so the
// expected text is close to a plain count and two swapped members show at once. A member added to
// the record needs its place in this list too.
TEST_F(jet_plane_test, TheBrainsSaveRecordHoldsItsValuesInTheirOrder) {
  jet_plane_c& j = jet();
  jet_ai_c& b = *j.getBrain();
  double* doubles[] = {&b.last_decision_time, &b.last_execution_time, &b.last_tracker_time, &b.last_scan_time,
                       &b.dodge_timer,        &b.last_weapon_time,    &b.last_tick_time,    &b.pause};
  // The first eight values of the brain's part are its timers, 1 to 8. The array's order is the
  // order in the record, which differs from the order in which init() draws their offsets.
  for (int n = 0; n < 8; ++n) *doubles[n] = n + 1;
  b.last_target_position = vec3_c(9, 10, 11);
  b.state_switched = true;
  b.orders_changed = false;
  b.flap_time = 12;
  b.gun_fired = true;
  b.firing_enabled = false;
  b.dodge_enabled = true;
  b.burst_start = 13;
  b.burst_active = false;
  b.burst_pause = 14;
  b.gun_sensor = 15;
  b.request_sensor = 16;
  b.aim_point = vec3_c(17, 18, 19);
  b.request_kind = 20;
  b.round_period = 21;
  b.round_pause_min = 22;
  b.round_pause_max = 23;
  b.beginning_pause = true;
  b.dynamic_expiration = 24;
  b.static_expiration = 25;
  b.max_target_shift = 26;
  b.decision_making_interval = 27;
  b.track_finding_interval = 28;
  b.tracker_process_interval = 29;
  b.max_flap_wings_time = 30;
  b.prepare_dodge_time = 31;
  b.radar_range = 32;
  b.radar_scan_period = 33;
  b.target_category_mask = 34;
  b.shot_test_delay = 35;
  uint32_t* scores[] = {&b.priority_score,          &b.guard_radius_1_score,          &b.guard_radius_2_score,
                        &b.attack_score,            &b.patrol_score,                  &b.guard_score,
                        &b.land_score,              &b.goto_score,                    &b.follow_path_score,
                        &b.dynamic_attacks_me_score, &b.attacks_guarded_score,        &b.attacks_friendly_score,
                        &b.static_attacks_me_score_range, &b.persistency_score,      &b.player_score};
  // The scores take 36 to 50. The frequency stands after them as 0.5 in place of a 51, and the
  // weights go on from 52 to 63.
  for (int n = 0; n < 15; ++n) *scores[n] = 36 + n;
  b.player_score_frequency = 0.5;
  float* weights[] = {&b.air_mg,    &b.air_missile,    &b.air_ww2bomb,    &b.air_torpedo,
                      &b.water_mg,  &b.water_missile,  &b.water_ww2bomb,  &b.water_torpedo,
                      &b.ground_mg, &b.ground_missile, &b.ground_ww2bomb, &b.ground_torpedo};
  for (int n = 0; n < 12; ++n) *weights[n] = 52 + n;
  b.path.clear();
  b.path.emplace_back(vec3_c(64, 500, 65), vec3_c(0, 0, 1), 66.0f, 67.0f, 0.0f, 1);

  // The brain's record is made of parts written by others: the tracker's first, then the brain's
  // numbers, then the state's values, then the weights and the path. Writing the parts on their
  // own lets the test cut them out without knowing their contents.
  std::ostringstream record, trackerRecord, stateRecord;
  b.saveState(record, 0);
  b.getTracker()->saveState(trackerRecord);
  b.getState().saveValues(stateRecord);
  const std::string text = record.str();
  ASSERT_EQ(0u, text.find(trackerRecord.str()));
  const std::string values =
      "1 2 3 4 5 6 7 8 9 10 11 1 0 12 1 0 1 13 0 14 15 16 17 18 19 20 21 22 23 1 24 25 26 27 28 29 30 31 32 33 34 35 "
      "36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 0.5 ";
  EXPECT_EQ(values, text.substr(trackerRecord.str().size(), values.size()));
  const std::string rest = text.substr(trackerRecord.str().size() + values.size());
  ASSERT_EQ(0u, rest.find(stateRecord.str()));
  // After the twelve weights come the path's count, 1, and for the waypoint its position,
  // direction and two numbers. Its tag and kind are not written.
  EXPECT_EQ("52 53 54 55 56 57 58 59 60 61 62 63 1 64 500 65 0 0 1 66 67 ", rest.substr(stateRecord.str().size()));
}

// The player score is multiplied first and rounded up afterwards. For the attack score the factor
// is rounded up before it is used: 3 x 1.1 = 3.3 would round up to 4, but the factor 1.1 becomes 2
// and the score 6.
TEST_F(jet_plane_test, TheSkillRoundsThePlayerScoreUpAndMultipliesTheAttackScoreByAWholeFactor) {
  struct rounding_case_s {
    float skills;
    uint32_t playerScore, attackScore;
  };
  // 7 x 0.5 = 3.5 and 7 x 1.5 = 10.5 round up; w = 0.9 and 1.1 round up to 1 and 2.
  const rounding_case_s cases[] = {{0.25f, 4, 3}, {0.75f, 11, 6}};
  for (const rounding_case_s& c : cases) {
    SCOPED_TRACE(c.skills);
    const jet_ai_c& brain =
        *jet("player_score = 7 attack_score = 3 skills = " + std::to_string(c.skills)).getBrain();
    EXPECT_EQ(c.playerScore, brain.player_score);
    EXPECT_EQ(c.attackScore, brain.attack_score);
  }
}

// Skill 1 gives the factor 0.8 + 0.4 = 1.2: 10 becomes 12, 2 becomes 2.4 and 3 becomes 3.6.
TEST_F(jet_plane_test, TheSkillScalesEveryAirRateOfTheTrackerAndTheKeysReachTheirMembers) {
  const jet_plane_c& j = jet("skills = 1 air_dec = 10 air_pitch = 2 air_roll = 3 target_category_mask = 18 "
                             "LowHeight = 25 beginning_pause = 2");
  const tracker_plane_c& t = *j.getBrain()->getTracker();
  EXPECT_NEAR(12.0f, t.air_dec, 1e-4);
  EXPECT_NEAR(2.4f, t.air_pitch, 1e-5);
  EXPECT_NEAR(3.6f, t.air_roll, 1e-5);
  EXPECT_EQ(18u, j.getBrain()->target_category_mask);
  EXPECT_EQ(25.0f, j.getBrain()->getState().LowHeight);
  // A number other than 0 counts as true.
  EXPECT_TRUE(j.getBrain()->beginning_pause);
  EXPECT_FALSE(jet("beginning_pause = 0").getBrain()->beginning_pause);
}

TEST_F(jet_plane_test, AProfileRereadsTheTrackersKeys) {
  fs.files["slow.lua"] = "min_speed = 70\n";
  jet_plane_c& j = jet();
  // A profile reaches the tracker as well as the jet and its brain. The minimum speed of 50 from
  // the jet's script is replaced by 70.
  j.setPilotProfile("slow.lua");
  EXPECT_EQ(70.0f, tracker(j).min_speed);
}

TEST_F(jet_plane_test, AWingWaggleStartsAboveTheEpsilonWithItsPhaseOfTheWholeTime) {
  struct flap_case_s {
    double flapTime, maxTime;
    bool ordered;
    vec3_c up;
  };
  // Phase 0.25 levels the wings; a time within the epsilon gives no order at all.
  const flap_case_s cases[] = {{1.0, 4.0, true, vec3_c(0, 1, 0)}, {1e-7, 4.0, false, vec3_c(1, 0, 0)}};
  // The phase is the remaining time over the whole time, 1 / 4 = 0.25, taken before the step's 0.5
  // seconds are subtracted. The second row's 1e-7 counts as a finished waggle.
  for (const flap_case_s& c : cases) {
    SCOPED_TRACE(c.flapTime);
    jet_plane_c& j = jet("tracker_process_interval = 0");
    jet_ai_c& brain = *j.getBrain();
    brain.max_flap_wings_time = c.maxTime;
    brain.flap_time = c.flapTime;
    brain.last_tracker_time = jetLevel.gameTime;
    // Filled with an order and an up vector that the waggle would not leave behind, so that an
    // order given and an order left out can be told apart.
    tracker(j).last_order = TO_GOTO;
    tracker(j).up_target = vec3_c(1, 0, 0);
    // A pause holds the rest of the tick (deciding and flying give the tracker new orders), so
    // the tracker's last order is the waggle's.
    brain.pause = 10.0;
    update(j, 0.5);
    EXPECT_EQ(c.ordered, tracker(j).last_order == TO_FLAP_WINGS);
    expectNear(c.up, tracker(j).up_target, 1e-6f);
  }
}

// Two things hold back a new request: a request target that is still set, and a shot test that is
// still running. The test clears them one at a time; the second target is taken only when both are
// gone.
TEST_F(jet_plane_test, AFireRequestWaitsForThePendingOneAndForItsShotTest) {
  jet_plane_c& j = jet();
  jet_plane_c& first = jet("", vec3_c(0, 1000, 300));
  jet_plane_c& second = jet("", vec3_c(0, 1000, 400));
  jet_ai_c& brain = *j.getBrain();
  brain.requestFire(1, &first);
  // The first request has started a shot test at once. The steps below work on this handle, so a 0
  // would make them meaningless.
  ASSERT_NE(0, brain.request_sensor);
  // The test has been answered, the request still stands.
  jetLevel.deactivateSensor(brain.request_sensor);
  brain.requestFire(5, &second);
  EXPECT_EQ(first.getUID(), brain.request_target);
  EXPECT_EQ(1, brain.request_kind);
  // The request is gone, its test still runs.
  brain.request_target = 0;
  jetLevel.activateSensor(brain.request_sensor);
  brain.requestFire(5, &second);
  EXPECT_EQ(0u, brain.request_target);
  jetLevel.deactivateSensor(brain.request_sensor);
  brain.requestFire(5, &second);
  EXPECT_EQ(second.getUID(), brain.request_target);
  EXPECT_EQ(5, brain.request_kind);
}

TEST_F(jet_plane_test, AShotTestRayStartsOutsideTheJetAndHitsWhatTheGunsBulletsHit) {
  struct ray_case_s {
    const char* keys;
    unsigned mask;
  };
  // With a machine gun the ray uses the mask of its bullet, 16 in the library, and so stops at
  // what the bullets would hit. Without a gun a fixed mask takes its place.
  const ray_case_s cases[] = {{"", 16u}, {"machine_gun = 0", 0x1013u}};
  for (const ray_case_s& c : cases) {
    SCOPED_TRACE(c.keys);
    jet_plane_c& j = jet(c.keys, vec3_c(0, 1000, 0));
    jet_plane_c& target = jet("", vec3_c(0, 1000, 300));
    // Making the jets may create sensors too. Emptying the list just before the request makes the
    // count of 1 belong to the request alone.
    jetLevel.sensorCalls.clear();
    j.getBrain()->requestFire(1, &target);
    ASSERT_EQ(1u, jetLevel.sensorCalls.size());
    // The start lies one and a half extents ahead, so the ray does not meet the jet that sends it.
    // The ray is shortened by the same amount and still ends at the target: 300 in all, less the
    // offset.
    const float offset = 1.5f * j.getExtent();
    ASSERT_GT(offset, 0.0f);
    EXPECT_FLOAT_EQ(offset, j.getBrain()->shot_ray_offset);
    expectNear(vec3_c(0, 1000, offset), jetLevel.sensorCalls[0].origin, 1e-3f);
    expectNear(vec3_c(0, 0, 300 - offset), jetLevel.sensorCalls[0].direction, 1e-3f);
    EXPECT_EQ(c.mask, jetLevel.sensorCalls[0].bits);
  }
}

TEST_F(jet_plane_test, TheGunBurstsAlternateWithPauses) {
  struct burst_case_s {
    const char* what;
    bool active;
    double startAgo;
    bool answer, activeAfter, restarted, newPause;
  };
  // burst_pause 2: a pause has passed after 2 s; a start older than 3 s is a long break.
  const burst_case_s cases[] = {
      {"during a burst", true, 10.0, true, true, false, false},
      {"within the pause", false, 1.5, false, false, false, false},
      {"after the pause", false, 2.5, true, true, true, false},
      {"after a long break", false, 3.5, false, false, true, true},
  };
  for (const burst_case_s& c : cases) {
    SCOPED_TRACE(c.what);
    jet_plane_c& j = jet("round_pause_min = 5 round_pause_max = 6");
    jet_ai_c& brain = *j.getBrain();
    const double now = jetLevel.gameTime;
    brain.burst_active = c.active;
    brain.burst_start = now - c.startAgo;
    brain.burst_pause = 2.0f;
    // Copied before the call, so that the random pause of the last row can be foretold. The other
    // rows draw nothing, and their pause must still be 2.
    mersenne_twister_c draws = globalRandom();
    EXPECT_EQ(c.answer, brain.canFireGuns());
    EXPECT_EQ(c.activeAfter, brain.burst_active);
    EXPECT_EQ(c.restarted ? now : now - c.startAgo, brain.burst_start);
    // A long break draws a fresh pause of up to round_pause_max.
    EXPECT_EQ(c.newPause ? draws.uniform(0.0f, 6.0f) : 2.0f, brain.burst_pause);
  }
}

TEST_F(jet_plane_test, TheBrainsResetRestoresItsIdleValues) {
  // The script sets both values, so the checks at the end show that reset() goes back to the
  // built-in defaults and not to what the script said.
  jet_plane_c& j = jet("radar_scan_period = 3 target_category_mask = 2");
  jet_ai_c& brain = *j.getBrain();
  brain.dodge_timer = 1.0;
  brain.shot_ray_offset = 9.0f;
  brain.firing_enabled = brain.dodge_enabled = brain.burst_active = false;
  brain.orders_changed = true;
  jet_plane_c& enemy = jet("", vec3_c(0, 0, 500));
  ai_state_c& state = brain.getState();
  state.kind = AI_ATTACK;
  state.setTarget(&enemy);
  state.weaponMessage = jet_plane_c::MSG_GUNS;
  state.speed = 150.0f;
  // Also deletes the tracker, so the tracker() helper must not be used on this jet from here on.
  brain.reset();
  // The state is cleared: grounded, no target, the stop-firing message (103).
  EXPECT_EQ(GROUNDED, state.kind);
  EXPECT_EQ(nullptr, state.getTarget());
  EXPECT_EQ(103, state.weaponMessage);
  EXPECT_EQ(0.0f, state.speed);
  EXPECT_EQ(-2.0, brain.dodge_timer);
  EXPECT_EQ(-1.0f, brain.shot_ray_offset);
  EXPECT_TRUE(brain.firing_enabled);
  EXPECT_TRUE(brain.dodge_enabled);
  EXPECT_TRUE(brain.burst_active);
  EXPECT_FALSE(brain.orders_changed);
  EXPECT_EQ(static_cast<double>(FLT_MAX), brain.radar_scan_period);
  EXPECT_EQ(0xffffffffu, brain.target_category_mask);
  EXPECT_EQ(nullptr, brain.getTracker());
}

TEST_F(jet_plane_test, ClearingOrdersMarksThemChangedAndAGroundAttackHasATarget) {
  jet_plane_c& j = jet();
  j.getBrain()->orders_changed = false;
  j.aiClearOrders();
  EXPECT_TRUE(j.getBrain()->orders_changed);

  jet_plane_c& tank = jet("", vec3_c(0, 0, 500));
  ai_state_c& state = j.getBrain()->getState();
  state.setTarget(&tank);
  state.kind = AI_ATTACKGROUND;
  // A target is reported for the two attack kinds. Under a guard order the state still holds its
  // target, but getTarget() answers null.
  EXPECT_EQ(&tank, j.getTarget());
  state.kind = AI_GUARD;
  EXPECT_EQ(nullptr, j.getTarget());

  // A contact is seen now and remembers what its object aimed at.
  state.kind = AI_ATTACK;
  const jet_contact_c contact(&j, 7.5);
  EXPECT_EQ(j.getUID(), contact.object);
  EXPECT_EQ(7.5, contact.last_seen);
  // The jet attacks the tank at this moment, so the contact made of it stores the tank's uid. Its
  // kind was set back to an attack first, since under a guard order there would be no target to
  // remember.
  EXPECT_EQ(tank.getUID(), contact.target);
  EXPECT_FALSE(contact.attacked_me);
}

TEST_F(jet_plane_test, ALoadedPathHasTagZeroAndKindOne) {
  jet_plane_c& j = jet();
  // A tag of 5 and a kind of 3, both different from what loading fills in. The record holds
  // neither, so each loaded waypoint gets tag 0 and kind 1.
  j.getBrain()->path.emplace_back(vec3_c(10, 500, 20), vec3_c(0, 0, 1), 120.0f, 75.0f, 5.0f, 3);
  std::istringstream in(saved(j));
  jet_plane_c copy(900, OBJ_JET_PLANE, "copy", nullptr, &in, 0, &jets);
  ASSERT_EQ(1u, copy.getBrain()->getPath().size());
  EXPECT_EQ(0.0f, copy.getBrain()->getPath()[0].tag);
  EXPECT_EQ(1, copy.getBrain()->getPath()[0].kind);
}

TEST_F(jet_plane_test, TheBodysLightsAreSetUpWithDynamicLightsAndDetailOnly) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  geom_object_c* hull = geom_object_c::createBox("hull", vec3_c(6, 2, 8), &grey);
  // Used as a marker: setting up the lights switches additivity off, so a surface that is still
  // additive shows that the set-up was not run.
  hull->getSurface(0)->setAdditivity(true);
  saveModel(hull, "lit.vo");
  struct lights_case_s {
    bool dynamic;
    int lod;
    bool setUp;
  };
  // Both conditions are needed. The first row has detail without dynamic lights, the second
  // dynamic lights at detail 0, and the third is the lowest detail that is enough.
  const lights_case_s cases[] = {{false, 2, false}, {true, 0, false}, {true, 1, true}};
  for (const lights_case_s& c : cases) {
    SCOPED_TRACE(c.lod);
    jetLevel.dynamicLights = c.dynamic;
    jetLevel.lodQuality = c.lod;
    jet_plane_c& j = jet("model = 'lit.vo'");
    auto* model = dynamic_cast<geom_object_c*>(j.getEntity());
    ASSERT_NE(nullptr, model);
    // Set-up lights make every surface opaque and lit.
    EXPECT_EQ(!c.setUp, model->getSurface(0)->isAdditive());
  }
}

TEST_F(jet_plane_test, AJetDivingStraightDownBelowTheLimitKeepsItsOrientation) {
  jet_plane_c& j = jet("", vec3_c(0, 30, 0));
  tracker(j).state = TS_GOING;
  mat3x3_c orientation;
  orientation.getRow(0) = vec3_c(1, 0, 0);
  orientation.getRow(1) = vec3_c(0, 0, 1);
  // A nose of (0, -1, 0) has no horizontal part, so the level direction would come from a vector
  // of length 0. At a height of 30 the jet is otherwise a clear case for the pull.
  orientation.getRow(2) = vec3_c(0, -1, 0);
  j.setOrientation(orientation);
  j.applyTransformation();
  // No level direction: nothing to pull toward, and no zero rows handed to the physics body.
  j.update(jetLevel.gameTime, 1);
  for (int row = 0; row < 3; ++row) expectNear(orientation.getRow(row), j.getOrientation().getRow(row), 1e-5f);
  update(j);
  expectNear(vec3_c(0, -1, 0), j.getOrientation().getRow(2), 1e-5f);
}

TEST_F(jet_plane_test, AKilledWingmanThatComesBackIsNoLongerThePlayersWingman) {
  player_fighter_c* fighter = playerFighter();
  jet_plane_c& wingman = jet();
  fighter->addWingman(&wingman);
  // Has to cut the tie on both sides, since a respawn uses the same object: a leader pointer left
  // over from before would make the jet a wingman again without the player's list knowing.
  wingman.kill();
  wingman.respawn(nullptr, nullptr, nullptr, nullptr, 0, -1.0f, nullptr, nullptr);
  ASSERT_FALSE(wingman.isKilled());
  EXPECT_TRUE(fighter->getWingmen().empty());
  EXPECT_EQ(nullptr, wingman.getPlayerLeader());
}

TEST_F(jet_plane_test, AJetWithoutEnergyTakesNoOrdersAndIsNotUpdated) {
  jet_plane_c& j = jet("start_on_ground = true");
  j.aiStart();
  // Energy 0 without a kill: the jet counts as dead for orders and updates but still has its
  // brain, so tests for a null brain alone would not stop it.
  j.setEnergy(0.0f, 0.0f);
  ASSERT_FALSE(j.isKilled());
  // Twenty seconds are past the start delay, and the start was ordered while the jet had energy.
  // As its update does nothing, the start stays pending and the tracker stays grounded.
  update(j, 20.0);
  EXPECT_EQ(TS_GROUNDED, tracker(j).getState());
  EXPECT_GE(j.getStartTime(), 0.0f);
  j.aiGoto(vec3_c(1, 2, 3), 10);
  j.aiAttack(&j, true);
  EXPECT_TRUE(j.getBrain()->getCommands().empty());
}

TEST_F(jet_plane_test, ANamedNullGivesItsWorldPositionOrElseTheJetsPositionIsGiven) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  auto* plane = new aggregate_c("plane");
  plane->addObject(geom_object_c::createBox("hull", vec3_c(6, 2, 8), &grey));
  auto* wing = new aggregate_c("wing");
  geom_object_c* tip = geom_object_c::createBox("tip", vec3_c(0.5f, 0.5f, 0.5f), &grey);
  tip->setTranslation(vec3_c(1, 0, 0));
  wing->addObject(tip);
  wing->setTranslation(vec3_c(3, 0, 0));
  plane->addObject(wing);
  saveModel(plane, "wing.vo");
  jet_plane_c& j = jet("model = 'wing.vo'", vec3_c(100, 500, 200));
  // Brings the model to the jet's position before the parts are asked for. The offsets then add up
  // along the tree: 100 + 3 for the wing and 1 more for the tip inside it. "nose" names no part,
  // so the jet's own position is the answer.
  j.syncTransform();
  expectNear(vec3_c(104, 500, 200), j.getNamedNullPosition("tip"), 1e-3f);
  expectNear(vec3_c(103, 500, 200), j.getNamedNullPosition("wing"), 1e-3f);
  expectNear(vec3_c(100, 500, 200), j.getNamedNullPosition("nose"), 1e-3f);
}

TEST_F(jet_plane_test, ALethalHitBlowsTheBodyUpBeforeTheJetIsKilled) {
  jet_plane_c& j = jet("boom = {q7e = 'fx/boom.vo'}");
  // Drops the visuals made during set-up. The first entry after the hit is then the explosion,
  // which proves that it comes before the kill and its removal of the smoke.
  jetFx.log.clear();
  EXPECT_TRUE(j.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr));
  ASSERT_TRUE(j.isKilled());
  ASSERT_FALSE(jetFx.log.empty());
  EXPECT_EQ(0u, jetFx.log.front().find("take fx/boom.vo")) << jetFx.log.front();
}

// --- Pinned rules of the jet.

// A hit that leaves the jet alive makes a contact of the shooter; the next hit marks it as an
// attacker, whose attack candidate then gains priority_score. Both hits arm the dodge once.
TEST_F(jet_plane_test, AHitNotesTheShooterAndTheNextMarksItAnAttacker) {
  jet_plane_c& j = jet("priority_score = 100 prepare_dodge_time = 3");
  jet_plane_c& shooter = jet("", vec3_c(0, 1000, -500), "s");
  // Opposite signs put the two jets on opposite sides, so the shooter can become an attack
  // candidate when the brain decides.
  j.setIFF(1);
  shooter.setIFF(-1);
  jet_ai_c& b = *j.getBrain();
  ASSERT_TRUE(j.hit(1.0f, &shooter, nullptr));
  ASSERT_EQ(1u, b.getContacts().size());
  EXPECT_EQ(shooter.getUID(), b.getContacts()[0]->object);
  EXPECT_FALSE(b.getContacts()[0]->attacked_me);
  // The timer is armed with prepare_dodge_time, which the default skill leaves at 3.
  EXPECT_EQ(3.0, b.dodge_timer);
  ASSERT_TRUE(j.hit(1.0f, &shooter, nullptr));
  ASSERT_EQ(1u, b.getContacts().size());
  EXPECT_TRUE(b.getContacts()[0]->attacked_me);
  jet_command_c chosen;
  b.decide(chosen);
  EXPECT_EQ(shooter.getUID(), chosen.target);
  // No other score is set in the script, so the priority is just the 100 that is added for having
  // attacked this jet. After one hit the contact would not yet have earned it.
  EXPECT_EQ(100u, chosen.priority);
}

// Between bursts the update turns the firing flag off, while the target is alive and in range;
// during a burst it stays on.
TEST_F(jet_plane_test, BetweenBurstsTheFiringFlagGoesOff) {
  for (bool burst : {false, true}) {
    SCOPED_TRACE(burst);
    jet_plane_c& j = jet("round_period = 5", vec3_c(0, 1000, 0));
    jet_plane_c& enemy = jet("", vec3_c(0, 1000, 100), "e");
    jet_ai_c& brain = *j.getBrain();
    brain.getState().kind = AI_ATTACK;
    brain.getState().setTarget(&enemy);
    brain.burst_active = burst;
    brain.burst_start = jetLevel.gameTime;
    // Longer than the 0.02 seconds of the update, so the pause cannot end and start a new burst
    // within this test.
    brain.burst_pause = 5.0f;
    j.firing = true;
    update(j);
    EXPECT_EQ(burst, j.isFiring());
  }
}

// aiClearOrders is an order method like the others: a jet at energy 0 that is not killed counts as
// dead (its update does nothing), keeps its commands and its brain is not told of a change.
TEST_F(jet_plane_test, AJetWithoutEnergyKeepsItsCommandsOnAClearOrder) {
  jet_plane_c& j = jet();
  // Ordered while the jet still has energy, so there is a command that the later call could take
  // away.
  j.aiGoto(vec3_c(1, 2, 3), 10);
  ASSERT_EQ(1u, j.getBrain()->getCommands().size());
  j.getBrain()->orders_changed = false;
  j.setEnergy(0.0f, 0.0f);
  ASSERT_FALSE(j.isKilled());
  j.aiClearOrders();
  EXPECT_EQ(1u, j.getBrain()->getCommands().size());
  EXPECT_FALSE(j.getBrain()->orders_changed);
}

// The skill scales the scan period by (2 - s) x 0.6666667 taken in double precision: at the default
// skill 0.5 that is 1.5 x 0.666666686534881591796875 = 1.0000000298023224, so a period of 10
// becomes 10.000000298023224; skills 0 and 1 give 2 and 1 times 0.6666667 exactly.
TEST_F(jet_plane_test, TheScanPeriodFactorOfTheDefaultSkillIsJustAbove1) {
  struct row_s {
    const char* skills;
    double period;
  } rows[] = {{"", 10.000000298023224}, {"skills = 0", 13.333333730697632}, {"skills = 1", 6.6666668653488159}};
  for (const row_s& r : rows) {
    // The tolerance is narrow enough to tell 10.000000298 from 10. Working out the factor in float
    // precision, or using an exact 2/3, would miss the expected values.
    const jet_ai_c& brain = *jet(std::string("radar_scan_period = 10 ") + r.skills).getBrain();
    EXPECT_NEAR(r.period, brain.radar_scan_period, 1e-12) << r.skills;
  }
}

}  // namespace
