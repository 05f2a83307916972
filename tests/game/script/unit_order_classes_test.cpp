// Level scripts commanding boats (with the carrier deck), missiles and buildings through their
// script classes.

#include "tests/game/ai/vehicle_fixture.h"
#include "tests/game/script/unit_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "game/ai/boat.h"
#include "game/ai/missile.h"
#include "game/ai/tracker_missile.h"
#include "scene/aggregate.h"

namespace {

// Spawns boats, missiles and buildings from Lua descriptions held in a memory file system, hands
// them to a level script as globals, and checks on the C++ objects what the script's calls
// changed. The fixture's constructor writes the carrier model and the plane script, and SetUp
// opens the game package, which must happen before a unit is published. From there scripted()
// spawns and casts a unit, and lua() runs a chunk and returns its error text, so a comparison with
// "" means the chunk succeeded and its Lua asserts held.
constexpr uint32_t SCRIPT_DECK_PLANE_TYPE = 0x7301;

// A carrier with two carriages, up to 10 units a second.
constexpr const char* CARRIER =
    "type = 'boat_c' category = 4 model = 'carrier.vo' material = 1 energy = 100 max_speed_init = 10 "
    "water_acc = 5 water_yaw = 1 carriages = {'cat1', 'cat2'}\n";
constexpr const char* ROCKET =
    "type = 'missile_c' category = 64 model = 'round.vo' material = 1 energy = 0.5\n"
    "time_to_live = 5 power = 100 range = 50 min_speed = 50 max_speed_init = 300\n"
    "air_acc = 300 air_dec = 100 air_yaw = 3 air_pitch = 3 air_roll = 3\n";

class unit_order_classes_test : public vehicle_fixture_c {
protected:
  unit_order_classes_test() : vehicle_fixture_c(true)
  {
    // The type registry outlives a fixture while each test constructs a new one, so the type is
    // registered just the first time.
    if (!isObjectTypeRegistered("script_deck_plane_c"))
      registerObjectType("script_deck_plane_c", SCRIPT_DECK_PLANE_TYPE, makeGameObject<test_object_c>);
    fs.files["plane.lua"] = "type = 'script_deck_plane_c' energy = 10\n";
    const color_c grey(0.5f, 0.5f, 0.5f);
    auto root = std::make_unique<aggregate_c>("carrier");
    // Owns the boxes, since the aggregate gets plain pointers. They must stay alive until save()
    // has written the model, and are released while the root still exists.
    std::vector<std::unique_ptr<null_object_c>> parts;
    struct node_s {
      const char* name;
      vec3_c size, at;
    };
    // The names cat1 and cat2 have to match the carriages list in CARRIER, which refers to these
    // nodes by name.
    for (const node_s& node : {node_s{"hull", vec3_c(30, 10, 100), vec3_c(0, 0, 0)},
                               node_s{"cat1", vec3_c(2, 1, 20), vec3_c(5, 5, 20)},
                               node_s{"cat2", vec3_c(2, 1, 20), vec3_c(-5, 5, 20)}}) {
      geom_object_c* box = geom_object_c::createBox(node.name, node.size, &grey);
      box->setTranslation(node.at);
      root->addObject(box);
      parts.emplace_back(box);
    }
    root->save("carrier.vo", &fs);
    parts.clear();
  }
  void SetUp() override
  {
    openGamePackage(script);
    level_services_c::setCurrent(&roads);
  }
  // Clears the global pointer so that it does not outlive the fixture's roads.
  void TearDown() override { level_services_c::setCurrent(nullptr); }
  lua_State* state() const { return script.getState(); }
  std::string lua(const std::string& _code) { return runLua(state(), _code); }
  // A unit made from _text, published to the script as _global cast to _class.
  game_object_c& scripted(const std::string& _text, const vec3_c& _at, const char* _global, const char* _class)
  {
    // The file is named after the global, so "c" becomes "c.lua". Two units of one test need
    // different globals, or the second would overwrite the first one's file.
    const std::string file = std::string(_global) + ".lua";
    fs.files[file] = _text;
    game_object_c* made = vehicles.spawnObject(_global, file.c_str(), _text.c_str(), &_at, nullptr, nullptr, 1);
    // The unit goes in under its base type first, as a level script would receive it, and the cast
    // gives access to the derived class's functions. The global "unit" is overwritten by each
    // call; the one named _global stays.
    publishUnit(state(), "unit", made);
    EXPECT_EQ("", lua(std::string(_global) + " = tolua.cast(unit, '" + _class + "')"));
    return *made;
  }
  int planesOnDeck(const boat_c& _carrier)
  {
    int count = 0;
    // A carriage with plane 0 is empty. Planes still waiting in the deck's queue are not counted.
    for (const auto& carriage : const_cast<boat_c&>(_carrier).getDeck().carriages) count += carriage->plane != 0;
    return count;
  }

  // As a member of the derived class it is destroyed before the base fixture's members, so the
  // script state goes before the units its globals point to.
  script_c script;
};

TEST_F(unit_order_classes_test, ASunkBoatStillTakesAGotoAndTheDeckTakesPlanesAndLaunches)
{
  auto& carrier = static_cast<boat_c&>(scripted(CARRIER, vec3_c(0, 0, 0), "c", "boat_c"));
  // A count of 0 and a nil file are both ignored without a script error, leaving carriages and
  // queue empty.
  EXPECT_EQ("", lua("c:aiAddPlanes('plane.lua', 0) c:aiAddPlanes(nil, 3)"));
  EXPECT_EQ(0, planesOnDeck(carrier));
  EXPECT_TRUE(carrier.getDeck().queue.empty());
  // Three planes for two carriages: two are placed at once and the remaining 3 - 2 = 1 stays in a
  // single queue entry.
  EXPECT_EQ("", lua("c:aiAddPlanes('plane.lua', 3)"));
  EXPECT_EQ(2, planesOnDeck(carrier));
  ASSERT_EQ(1u, carrier.getDeck().queue.size());
  EXPECT_EQ(1, carrier.getDeck().queue.front().count);
  EXPECT_EQ("", lua("c:aiStartPlanes(1)"));
  EXPECT_EQ(1, carrier.getDeck().pendingLaunches);
  // The launch request is only pending until update() works it off, so game time is moved on in
  // sub-steps together with the carrier.
  for (int k = 0; k < 100; ++k) {
    roads.gameTime += roads.subStep;
    carrier.update(roads.gameTime, 0);
  }
  EXPECT_EQ(0, carrier.getDeck().pendingLaunches);
  // One plane went; the other still waits on its carriage (the queued one took no free one yet or
  // took the emptied one: either way one launch only).
  int launched = 0;
  // The cast picks the planes out of all units, the carrier included. A plane counts as launched
  // once it has received a message.
  for (const auto& entry : vehicles.getObjects())
    if (auto* plane = dynamic_cast<test_object_c*>(entry.second)) launched += !plane->messages.empty();
  EXPECT_EQ(1, launched);
  // Disabling is not counted: one enable undoes two disables.
  EXPECT_EQ("", lua("c:disableFiring(2) c:disableFiring(2) assert(c:isFiringDisabled(2))\n"
                    "c:enableFiring(2) assert(not c:isFiringDisabled(2))"));

  // Sunk (its energy gone), it still takes a new order in place of the old ones, while a path is
  // refused.
  EXPECT_EQ("", lua("c:aiGoto(vec3_c(5, 0, 5)) c:aiGoto(vec3_c(6, 0, 6))"));
  carrier.setEnergy(0.0f, 0.0f);
  ASSERT_TRUE(carrier.isDead());
  // Makes the path exist, so that the order below is refused because the boat is dead and not
  // because the name is unknown.
  road();
  EXPECT_EQ("", lua("c:aiFollowPath('road')"));
  // The refusal raises no script error, so it shows only in the current order.
  EXPECT_NE(AI_FOLLOW_PATH, carrier.getAI()->getCurrentOrder()->kind);
  EXPECT_EQ("", lua("c:aiGoto(vec3_c(100, 0, 300))"));
  ASSERT_NE(nullptr, carrier.getAI());
  EXPECT_EQ(1u, carrier.getAI()->getOrderCount());
  EXPECT_EQ(AI_GOTO, carrier.getAI()->getCurrentOrder()->kind);
  EXPECT_TRUE(carrier.getAI()->getCurrentOrder()->point == vec3_c(100, 0, 300));
}

TEST_F(unit_order_classes_test, AMissileAttacksAUnitOrGoesToAPoint)
{
  const color_c grey(0.5f, 0.5f, 0.5f);
  // ROCKET names this model, so it is saved before the missile is spawned.
  saveModel(geom_object_c::createBox("round", vec3_c(0.2f, 0.2f, 1), &grey), "round.vo");
  auto& rocket = static_cast<missile_c&>(scripted(ROCKET, vec3_c(0, 100, 0), "m", "missile_c"));
  game_object_c& target = vehicle(vec3_c(0, 0, 500), TRUCK, "t");
  publishUnit(state(), "t", &target);
  ASSERT_NE(nullptr, rocket.getAI());
  // The second argument decides whether earlier orders are dropped: false appends, giving two
  // orders, while leaving it out replaces them, as the later call shows by bringing the count back
  // to one.
  EXPECT_EQ("", lua("m:aiAttack(t) m:aiAttack(t, false)"));
  EXPECT_EQ(2u, rocket.getAI()->getOrderCount());
  EXPECT_EQ(AI_ATTACK, rocket.getAI()->getCurrentOrder()->kind);
  EXPECT_EQ(&target, rocket.getAI()->getOrderTarget());
  EXPECT_EQ("", lua("m:aiAttack(t)"));
  EXPECT_EQ(1u, rocket.getAI()->getOrderCount());
  EXPECT_EQ("", lua("m:aiGoto(vec3_c(1, 2, 3))"));
  const ai_state_c* order = rocket.getAI()->getCurrentOrder();
  EXPECT_EQ(1u, rocket.getAI()->getOrderCount());
  EXPECT_EQ(AI_GOTO, order->kind);
  EXPECT_TRUE(order->point == vec3_c(1, 2, 3));
  ASSERT_NE(nullptr, rocket.getTracker());
  // The script gives only a point; the order takes its speed from the tracker's max_speed and its
  // value from the tracker's min_speed.
  EXPECT_EQ(rocket.getTracker()->max_speed, order->speed);
  EXPECT_EQ(rocket.getTracker()->min_speed, order->value);
  // The object before the colon is argument 1, so the target is reported as argument 2.
  EXPECT_EQ("test:1: error in function 'aiAttack'.\n     argument #2 is 'nil'; 'value' expected.\n",
            lua("m:aiAttack(nil)"));
}

TEST_F(unit_order_classes_test, ABuildingSwitchesItsFiringAndTakesItsDisplayFromTheScript)
{
  auto& hangar = static_cast<building_c&>(
      scripted("type = 'building_c' category = 16 model = 'truck.vo' material = 1 energy = 100\n", vec3_c(0, 0, 0),
               "h", "building_c"));
  game_object_c& shown = vehicle(vec3_c(0, 0, 50), TRUCK, "shown");
  publishUnit(state(), "s", &shown);
  EXPECT_EQ("", lua("h:disableFiring(2) h:disableFiring(2)"));
  // The kind is stored once however often it is disabled, which is why a single enable empties the
  // list.
  EXPECT_EQ(1u, hangar.getWeapons().getDisabledKinds().size());
  EXPECT_EQ("", lua("assert(h:isFiringDisabled(2)) h:enableFiring(2) assert(not h:isFiringDisabled(2))"));
  EXPECT_TRUE(hangar.getWeapons().getDisabledKinds().empty());
  EXPECT_EQ("", lua("h:setPlayerControl(true) h:setEnergyDisplay(s)"));
  EXPECT_TRUE(hangar.hasPlayerControl());
  EXPECT_EQ(&shown, hangar.getEnergyDisplay());
  // Unlike a missile's attack target, the display accepts nil and is cleared by it. The fire
  // request is answered false because this building has no weapon.
  EXPECT_EQ("", lua("h:setEnergyDisplay(nil) assert(h:requestFire(1, s) == false)"));
  EXPECT_EQ(nullptr, hangar.getEnergyDisplay());
}

// A boat's fire request with a ready slot hands the target to the brain and answers true; a
// building's installed weapon comes with its full ammunition.
TEST_F(unit_order_classes_test, ABoatAnswersAFireRequestAndABuildingInstallsAFullWeapon)
{
  readLibrary("aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
              "weapons = {'aa'}\n");
  auto& gunboat = static_cast<boat_c&>(scripted(
      "type = 'boat_c' category = 4 model = 'truck.vo' material = 1 energy = 100 max_speed_init = 10 weapons = {1}\n",
      vec3_c(0, 0, 0), "b", "boat_c"));
  game_object_c& target = vehicle(vec3_c(0, 0, 60), TRUCK, "target");
  publishUnit(state(), "t", &target);
  ASSERT_TRUE(gunboat.getWeapons().hasWeapon(1));
  // One second is well past the load_time of 0.1, so the slot is ready when the request comes.
  roads.gameTime += 1.0;
  EXPECT_EQ("", lua("assert(b:requestFire(1, t) == true)"));
  EXPECT_EQ(&target, gunboat.getAI()->getShotTarget());
  EXPECT_EQ(1u, gunboat.getAI()->shotSlot);
  // The boat carries just the library's one weapon, numbered 1, so a request for 2 finds nothing
  // and is answered false without an error.
  EXPECT_EQ("", lua("assert(b:requestFire(2, t) == false)"));

  auto& hangar = static_cast<building_c&>(
      scripted("type = 'building_c' category = 16 model = 'truck.vo' material = 1 energy = 100\n", vec3_c(0, 0, 90),
               "h", "building_c"));
  ASSERT_FALSE(hangar.getWeapons().hasWeapon(1));
  EXPECT_EQ("", lua("h:installWeapon(1)"));
  // Starts at 0 so that the 4 checked below can only come from the call; it equals the library's
  // ammo_medium.
  unsigned ammo = 0;
  hangar.getWeapons().getWeaponState(1, &ammo);
  EXPECT_EQ(4u, ammo);
}

}  // namespace
