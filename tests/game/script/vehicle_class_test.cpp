// The script classes of buildings, vehicles, boats and missiles: exactly their functions, and
// level scripts that drive two vehicles as a convoy and meet the refusals of the vehicle class.

#include "tests/game/ai/vehicle_fixture.h"
#include "tests/game/script/unit_fixture.h"

#include <string>

namespace {

// Checks the script classes from the Lua side: first that each class table holds an exact set of
// functions, then that scripts can drive vehicles and get the expected errors. Vehicles come from
// the base fixture, are published and cast by scripted(), and are afterwards inspected directly in
// C++. SetUp opens the package before a unit is published and makes roads the current level
// services; TearDown takes that pointer back.
class vehicle_class_test : public vehicle_fixture_c {
protected:
  // Level scripts of this program register every class at once.
  vehicle_class_test() : vehicle_fixture_c(true) {}
  void SetUp() override
  {
    openGamePackage(script);
    level_services_c::setCurrent(&roads);
  }
  void TearDown() override { level_services_c::setCurrent(nullptr); }
  lua_State* state() const { return script.getState(); }
  std::string lua(const std::string& _code) { return runLua(state(), _code); }
  // A vehicle as a script gets it: a unit, cast to its class.
  vehicle_c& scripted(const vec3_c& _at, const char* _global)
  {
    vehicle_c& made = vehicle(_at, TRUCK, _global);
    // The global "unit" serves only as a step to the cast and is reused by the next call, so
    // scripts use the name in _global.
    publishUnit(state(), "unit", &made);
    EXPECT_EQ("", lua(std::string(_global) + " = tolua.cast(unit, 'vehicle_c')"));
    return made;
  }

  script_c script;
};

// Builds the binding's message without the chunk position, which the caller puts in front.
// Positions count the object itself as 1, so the first argument written in a script is 2.
std::string argumentError(const char* _name, int _position, const char* _given, const char* _declared)
{
  return std::string("error in function '") + _name + "'.\n     argument #" + std::to_string(_position) + " is '" +
         _given + "'; '" + _declared + "' expected.\n";
}

TEST_F(vehicle_class_test, EachClassHoldsExactlyItsFunctions)
{
  struct case_s {
    const char* name;
    const char* functions;
  };
  // Each list must be in alphabetical order and separated by single spaces, because it is compared
  // as one string with the sorted names. Inherited functions do not belong here, since pairs()
  // sees only the class's own table.
  const case_s cases[] = {
      {"building_c", "disableFiring enableFiring installWeapon isFiringDisabled requestFire setEnergyDisplay "
                     "setPlayerControl"},
      {"vehicle_c", "aiFollowPath aiStop disableFiring enableFiring isFiringDisabled joinConvoy requestFire "
                    "setMaxSpeed setWalksOnGround walksOnGround"},
      {"boat_c", "aiAddPlanes aiFollowPath aiGoto aiStartPlanes aiStop disableFiring enableFiring "
                 "isFiringDisabled requestFire setMaxSpeed"},
      {"missile_c", "aiAttack aiGoto"},
  };
  for (const case_s& test : cases) {
    // Names starting with an underscore or a dot are the binding's own entries and are skipped.
    // Sorting is needed because pairs() has no fixed order, and the assert's second argument shows
    // the actual list on failure.
    EXPECT_EQ("", lua(std::string("local names = {}\n"
                                  "for name, value in pairs(") +
                      test.name +
                      ") do\n"
                      "  if type(value) == 'function' and not string.find(name, '^[_.]') then "
                      "names[#names + 1] = name end\n"
                      "end\n"
                      "table.sort(names)\n"
                      "assert(table.concat(names, ' ') == '" +
                      test.functions + "', table.concat(names, ' '))\n"))
        << test.name;
  }
}

TEST_F(vehicle_class_test, ALevelScriptDrivesTwoVehiclesAsAConvoyAlongAPath)
{
  road();
  path("other", {vec3_c(50, 0, 0), vec3_c(50, 0, 100)});
  vehicle_c& a = scripted(vec3_c(0, 0, 10), "a");
  vehicle_c& b = scripted(vec3_c(0, 0, 30), "b");
  vehicle_c& c = scripted(vec3_c(50, 0, 10), "c");
  // Vehicle c follows another path than a, so joining it has no effect and raises no error.
  // Joining b, which is on the same path, then forms the convoy.
  EXPECT_EQ("", lua("a:aiFollowPath('road') b:aiFollowPath('road') c:aiFollowPath('other')\n"
                    "a:joinConvoy(c)\n"
                    "a:joinConvoy(b)\n"
                    "a:setMaxSpeed(8)\n"
                    "assert(a:walksOnGround() == true)\n"
                    "a:setWalksOnGround(false)\n"
                    "assert(a:walksOnGround() == false)\n"));
  EXPECT_EQ(nullptr, c.getConvoy());
  ASSERT_NE(nullptr, a.getConvoy());
  // The order matters: b, the vehicle that was joined, stands before a.
  EXPECT_EQ((std::vector<vehicle_c*>{&b, &a}), a.getConvoy()->getMembers());
  EXPECT_EQ(8.0f, a.getMaxSpeed());
  run({&a, &b}, 30);
  EXPECT_GT(a.getPathParam(), 0.1);
  EXPECT_GT(b.getPathParam(), 0.3);
  EXPECT_EQ("", lua("a:aiStop()"));
  // No update runs between the order and this check, so aiStop itself must bring the speed to
  // zero.
  EXPECT_EQ(0.0f, a.getSpeed());
  EXPECT_NE(AI_FOLLOW_PATH, kind(a));

  // An unknown path: the level's error, after the vehicle left its convoy.
  EXPECT_EQ("There is no such path (x)", lua("b:aiFollowPath('x')"));
  // The order fails with an error but is not undone: b has already left the convoy by then.
  EXPECT_EQ(nullptr, b.getConvoy());
}

TEST_F(vehicle_class_test, NilUnitsAreRefusedWithThePackagesTexts)
{
  road();
  vehicle_c& a = scripted(vec3_c(0, 0, 10), "a");
  const std::string prefix = "test:1: ";
  EXPECT_EQ(prefix + argumentError("joinConvoy", 2, "nil", "value"), lua("a:joinConvoy(nil)"));
  // The weapon number is argument 2 here, which makes the nil unit argument 3.
  EXPECT_EQ(prefix + argumentError("requestFire", 3, "nil", "value"), lua("a:requestFire(1, nil)"));
  // The refused call must not have left a half-made convoy behind.
  EXPECT_EQ(nullptr, a.getConvoy());
  EXPECT_EQ("", lua("a:disableFiring(1) a:disableFiring(1) assert(a:isFiringDisabled(1))\n"
                    "a:enableFiring(1) assert(not a:isFiringDisabled(1))"));
  EXPECT_TRUE(a.getWeapons().getDisabledKinds().empty());
}

}  // namespace
