// The game package as a whole: the user types declared from the start, the class tables, the
// openers of the libraries above, a bare state without the math package, and the level's save of
// a state that holds the package.

#include "tests/game/script/unit_fixture.h"

#include <cmath>

#include "foundation/save/save_archive.h"
#include "foundation/script/script_save.h"
#include "tests/foundation/save/loaded_archive.h"

namespace {

// Every name here must be registered twice, plain and with a "const " prefix, so the 26 entries
// stand for 52 lookups. Being declared doesn't imply having a class table: string_c and
// ai_category_e are listed, yet as globals they must be nil.
const char* const declaredTypes[] = {
    "missile_c", "hpb_c", "ww2bomb_c", "game_menu_c", "creature_c", "string_c", "vec3_c",
    "maneuvres_library_c", "game_object_c", "building_c", "app_c", "ingame_menu_c", "boat_c",
    "jet_plane_c", "helicopter_c", "player_fighter_c", "intermission_data_c", "ai_category_e",
    "players_c", "state_game_c", "maneuvre_c", "parachute_c", "mat4x3_c", "mat3x3_c", "torpedo_c",
    "vehicle_c",
};

// A state with the base library only, as the GUI applications' states are.
class bare_state_c {
public:
  // The default member initializer has created state_ before this body runs. The opener is called
  // as a Lua function with no arguments, and asking for 0 results drops whatever it returns, so
  // the stack starts empty.
  bare_state_c()
  {
    lua_pushcfunction(state_, luaopen_base);
    lua_call(state_, 0, 0);
  }
  ~bare_state_c() { lua_close(state_); }
  lua_State* get() const { return state_; }

private:
  lua_State* state_ = luaL_newstate();
};

// Has the signature of a Lua C function so that lua_cpcall can run the opening in protected mode.
// An error raised there comes back as a status code; outside a protected call it would reach Lua's
// panic handler and end the process.
int openInBareState(lua_State* _state)
{
  openGamePackage(_state);
  return 0;
}

// One log for the whole process, shared by both openers. It outlives a test, so a test that counts
// entries has to clear it first.
std::vector<std::string>& openerLog()
{
  static std::vector<std::string> log;
  return log;
}

// The openers a library above would register: each records whether the package was open.
int firstOpener(lua_State* _state)
{
  // Pushes the class table, or nil if the package isn't open yet; the log entry differs by which
  // it is. The pop below takes it off again in either case.
  lua_getglobal(_state, "game_object_c");
  openerLog().push_back(std::string("first") + (lua_istable(_state, -1) ? " after the package" : ""));
  lua_pop(_state, 1);
  return 1;
}

int secondOpener(lua_State* _state)
{
  openerLog().push_back("second");
  return 1;
}

TEST(game_package_test, AllTypesAndTheirTwinsAreDeclaredFromTheStart)
{
  script_c script;
  openGamePackage(script);
  lua_State* state = script.getState();
  for (const char* type : declaredTypes) {
    for (const std::string& name : {std::string(type), std::string("const ") + type}) {
      // The lookup pushes one value even for an unregistered name, namely nil, so the single pop
      // keeps the stack level whether or not the check fails.
      luaL_getmetatable(state, name.c_str());
      EXPECT_TRUE(lua_istable(state, -1)) << name;
      lua_pop(state, 1);
    }
  }
  // The class tables of this package, with their bases; the math classes stay the math package's.
  EXPECT_EQ("", runLua(state,
                       "assert(type(game_object_c) == 'table' and getmetatable(torpedo_c) == game_object_c)\n"
                       "assert(getmetatable(ww2bomb_c) == game_object_c and getmetatable(parachute_c) == game_object_c)\n"
                       "assert(type(vec3_c.set) == 'function' and string_c == nil and ai_category_e == nil)\n"
                       "assert(type(tolua.cast) == 'function' and type(tolua.type) == 'function')\n"
                       "assert(type(tolua.takeownership) == 'function' and type(tolua.releaseownership) == 'function')\n"
                       "local names = {}\n"
                       "for name in pairs(tolua) do names[#names + 1] = name end\n"
                       "table.sort(names)\n"
                       "assert(table.concat(names, ' ') == 'cast releaseownership takeownership type', table.concat(names, ' '))\n"));
}

TEST(game_package_test, OpenersRunOncePerOpeningInOrderAfterThePackage)
{
  // Starts from an empty log, since the checks below compare its entire contents.
  openerLog().clear();
  addGamePackageOpener(firstOpener);
  addGamePackageOpener(secondOpener);
  addGamePackageOpener(firstOpener);  // listed already
  {
    script_c one;
    openGamePackage(one);
    script_c two;
    openGamePackage(two);
  }
  // The list of openers isn't tied to a state, so an opener left in it would also run in later
  // openings. One removal is enough for firstOpener although it was added twice.
  removeGamePackageOpener(firstOpener);
  removeGamePackageOpener(secondOpener);
  EXPECT_EQ((std::vector<std::string>{"first after the package", "second", "first after the package", "second"}),
            openerLog());
  script_c none;
  openGamePackage(none);
  // Still the four entries from two openings with two openers each: the third state ran neither.
  EXPECT_EQ(4u, openerLog().size());
}

TEST(game_package_test, ABareStateHoldsMathValuesWithoutTheirFunctions)
{
  object_manager_c manager;
  recording_unit_c unit(10, OBJ_VEHICLE, "tank", &manager);
  unit.setPosition(vec3_c(1, 2, 3));
  // Declared after the unit, so the state closes before the unit is destroyed.
  bare_state_c bare;
  ASSERT_EQ(0, lua_cpcall(bare.get(), openInBareState, nullptr));
  publishUnit(bare.get(), "u", &unit);
  EXPECT_EQ("", runLua(bare.get(),
                       "assert(vec3_c == nil and mat3x3_c == nil and type(game_object_c) == 'table')\n"
                       "local p = u:getPosition()\n"
                       "assert(tolua.type(p) == 'const vec3_c' and p.x == nil and p.set == nil)\n"
                       "assert(tolua.type(u:getOrientation()) == 'const mat3x3_c')\n"
                       // One value per address and type, as beside the math package: the
                       // transformation and its rotation part share an address.
                       "assert(rawequal(p, u:getPosition()) and tolua.type(u:getPosition()) == 'const vec3_c')\n"
                       "local t, o = u:getTransformation(), u:getOrientation()\n"
                       "assert(not rawequal(t, o) and rawequal(t, u:getTransformation()) and rawequal(o, u:getOrientation()))\n"
                       "assert(tolua.type(t) == 'const mat4x3_c' and tolua.type(o) == 'const mat3x3_c')\n"
                       "u:setTransformation(t) u:setOrientation(o)\n"
                       // A value of a type without a class table passes where the type is declared.
                       "u:setPosition(p)\n"
                       "u:setLinearVelocity(u:getNamedNullPosition('gun'))\n"
                       // Copies returned by value are the state's, deleted by its collector.
                       "for i = 1, 200 do local copy = u:getNamedNullPosition('gun') assert(tolua.type(copy) == 'vec3_c') end\n"
                       "collectgarbage('collect')\n"
                       "kept = u:getNamedNullPosition('gun')\n"));
  // The script handed the unit a view of its own position, so the write leaves 1, 2, 3 in place.
  EXPECT_TRUE(unit.getPosition() == vec3_c(1, 2, 3));
  EXPECT_TRUE(unit.getLinearVelocity() == vec3_c(7, 8, 9));
  // The square root of 49 + 64 + 81 = 194, about 13.93.
  EXPECT_FLOAT_EQ(std::sqrt(7.f * 7 + 8 * 8 + 9 * 9), unit.getLinearSpeed());
}

// luaL_error doesn't return; the return statement only satisfies the signature.
int failingOpener(lua_State* _state) { return luaL_error(_state, "no menu classes"); }

TEST(game_package_test, AFailingOpenerThrowsAtTheHost)
{
  addGamePackageOpener(failingOpener);
  script_c script;
  try {
    openGamePackage(script);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& _error) {
    EXPECT_NE(std::string(_error.what()).find("no menu classes"), std::string::npos) << _error.what();
  }
  removeGamePackageOpener(failingOpener);
  // The package's own tables were set up before the opener failed, and they remain in the state.
  EXPECT_EQ("", runLua(script.getState(), "assert(type(game_object_c) == 'table')"));
}

TEST(game_package_test, OpeningTwiceKeepsTheTablesUsable)
{
  // A state may open the package again (the menus reload): the tables stay usable.
  script_c script;
  openGamePackage(script);
  openGamePackage(script);
  object_manager_c manager;
  recording_unit_c unit(10, OBJ_VEHICLE, "tank", &manager);
  publishUnit(script.getState(), "u", &unit);
  EXPECT_EQ("", runLua(script.getState(), "u:setIFF(-1) assert(u:getIFF() == -1)"));
}

TEST(game_package_test, TheLevelSaveSkipsThePackageAndTheUnits)
{
  object_manager_c manager;
  recording_unit_c unit(10, OBJ_VEHICLE, "tank", &manager);
  save_archive_c archive;
  {
    script_c level;
    openGamePackage(level);
    // Must come before the script runs, because its units table reads target.
    publishUnit(level.getState(), "target", &unit);
    level.load("mission.lua", nullptr,
               "wave = 3\n"
               "names = {'red1', 'red2'}\n"
               "units = {target}\n"
               "function private_init() restored = true end\n"
               "function onObjectDeath_tank() wave = wave + 1 end\n");
    // Runs the loaded chunk itself, which sets the globals and defines the two functions to be
    // saved.
    level.call(nullptr);
    level.save(archive);
  }
  const std::string globals = archive.getText(luaGlobalsEntry);
  EXPECT_NE(std::string::npos, globals.find("wave = 3")) << globals;
  EXPECT_NE(std::string::npos, globals.find("names = {}")) << globals;
  // The units table is left out by name too, as it holds nothing but a unit.
  for (const char* skipped : {"game_object_c", "torpedo_c", "tolua", "target", "units", "vec3_c"})
    EXPECT_EQ(std::string::npos, globals.find(skipped)) << skipped << "\n" << globals;
  const std::string functions = archive.getText(luaFunctionsEntry);
  EXPECT_EQ(std::string::npos, functions.find("getUID")) << functions;

  script_c fresh;
  // The save carries none of the package, so the new state opens it for itself before restoring.
  openGamePackage(fresh);
  fresh.restore(*loadedCopy(archive));
  // Nothing in this test calls private_init; the restore does, and that sets the flag.
  EXPECT_TRUE(fresh.getBool("restored", false));
  EXPECT_EQ(3, fresh.getInt("wave", 0));
  // The index counts from 0 here, so 1 gives the second Lua element, "red2".
  EXPECT_STREQ("red2", fresh.getArrayString("names", 1, ""));
  // The unit wasn't saved either, so the host publishes it again under its old name.
  publishUnit(fresh.getState(), "target", &unit);
  // The restored function still works on the restored global: wave goes from 3 to 4.
  EXPECT_EQ("", runLua(fresh.getState(),
                       "onObjectDeath_tank() assert(wave == 4 and target:getUID() == 10 and type(game_object_c.hit) == 'function')"));
}

}  // namespace
