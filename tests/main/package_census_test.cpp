// The whole game package as the game opens it (the package with the opener main/ installs for the
// interface's classes), counted: its user types and their read-only twins, its class tables with
// their bases and the names each holds, the one global function, and the binding functions the
// generated sources register (one name registered three times). A missing or extra binding in
// any table shows here as a wrong count for that table.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "app/startup/game_services.h"
#include "foundation/script/script.h"
#include "game/script/game_package.h"
#include "main/hooks/game_hooks.h"

namespace {
namespace package_census {

const char* const userTypes[] = {
    "missile_c", "hpb_c", "ww2bomb_c", "game_menu_c", "creature_c", "string_c", "vec3_c",
    "maneuvres_library_c", "game_object_c", "building_c", "app_c", "ingame_menu_c", "boat_c",
    "jet_plane_c", "helicopter_c", "player_fighter_c", "intermission_data_c", "ai_category_e",
    "players_c", "state_game_c", "maneuvre_c", "parachute_c", "mat4x3_c", "mat3x3_c", "torpedo_c",
    "vehicle_c",
};

struct class_table_s {
  const char* name;
  const char* base;  // empty: none
  int names;
  int registrations;
};

const class_table_s classTables[] = {
    {"state_game_c", "", 82, 82},          {"game_object_c", "", 35, 35},
    {"helicopter_c", "game_object_c", 8, 8}, {"jet_plane_c", "game_object_c", 33, 33},
    {"building_c", "game_object_c", 7, 7},   {"vehicle_c", "game_object_c", 10, 10},
    {"creature_c", "game_object_c", 17, 17}, {"player_fighter_c", "game_object_c", 8, 8},
    {"boat_c", "game_object_c", 10, 10},     {"missile_c", "game_object_c", 2, 2},
    {"parachute_c", "game_object_c", 0, 0},  {"ww2bomb_c", "game_object_c", 0, 0},
    {"torpedo_c", "game_object_c", 0, 0},    {"game_menu_c", "", 142, 144},
    {"maneuvre_c", "", 16, 16},              {"maneuvres_library_c", "", 15, 15},
    {"players_c", "", 50, 50},               {"intermission_data_c", "", 6, 6},
    {"ingame_menu_c", "", 3, 3},             {"app_c", "", 2, 2},
};

const int bindingFunctions = 449;

std::string readFile(const std::string& _path) {
  std::ifstream in(_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names a class table holds: its functions, without the runtime's own entries (".get",
// "__index" and the like).
std::vector<std::string> namesOf(lua_State* _state, const char* _class) {
  std::vector<std::string> names;
  lua_getglobal(_state, _class);
  if (!lua_istable(_state, -1)) {
    lua_pop(_state, 1);
    return names;
  }
  lua_pushnil(_state);
  while (lua_next(_state, -2) != 0) {
    if (lua_type(_state, -2) == LUA_TSTRING && lua_isfunction(_state, -1)) {
      const std::string name = lua_tostring(_state, -2);
      if (name[0] != '.' && name.compare(0, 2, "__") != 0) names.push_back(name);
    }
    lua_pop(_state, 1);
  }
  lua_pop(_state, 1);
  return names;
}

// The registrations of the generated sources, by class table ("" for the global table): every
// tolua_function call between the beginmodule and endmodule of a class.
std::map<std::string, int> registrations(const std::vector<std::string>& _sources) {
  std::map<std::string, int> counts;
  const std::regex token(R"re(tolua_beginmodule\(tolua_S,"(\w+)"\)|tolua_beginmodule\(tolua_S,NULL\)|tolua_endmodule\(tolua_S\)|tolua_function\(tolua_S,"(\w+)")re");
  for (const std::string& path : _sources) {
    const std::string text = readFile(path);
    EXPECT_FALSE(text.empty()) << path;
    std::vector<std::string> modules;
    for (std::sregex_iterator i(text.begin(), text.end(), token), end; i != end; ++i) {
      const std::smatch& match = *i;
      const std::string whole = match[0];
      if (whole.compare(0, 17, "tolua_beginmodule") == 0) {
        modules.push_back(match[1].matched ? match[1].str() : "");
      } else if (whole.compare(0, 15, "tolua_endmodule") == 0) {
        if (!modules.empty()) modules.pop_back();
      } else {
        ++counts[modules.empty() ? "" : modules.back()];
      }
    }
  }
  return counts;
}

class windowless_services_c : public game_services_c {
public:
  std::unique_ptr<shell_window_c> createMainWindow(const std::string&) override { return nullptr; }
};

class package_census_test : public ::testing::Test {
protected:
  void SetUp() override {
    // The openers main/ installs with the game's hooks.
    installGameHooks(services);
    openGamePackage(script);
  }
  lua_State* state() { return script.getState(); }

  windowless_services_c services;
  script_c script;
};

TEST_F(package_census_test, TheTypesAndTheirReadOnlyTwinsAreDeclared) {
  for (const char* type : userTypes) {
    for (const std::string& name : {std::string(type), std::string("const ") + type}) {
      luaL_getmetatable(state(), name.c_str());
      EXPECT_TRUE(lua_istable(state(), -1)) << name;
      lua_pop(state(), 1);
    }
  }
  EXPECT_EQ(26u, sizeof userTypes / sizeof *userTypes);
}

// A menu page set's state is bare: what it knows of types is what the package declares there. The
// runtime keeps the name of every declared type under its metatable; counting those names shows
// the package declares the 26 types, each with its read-only twin, and nothing else.
TEST_F(package_census_test, ABareStateKnowsExactlyTheDeclaredTypes) {
  lua_State* bare = luaL_newstate();
  ASSERT_NE(nullptr, bare);
  ASSERT_EQ(0, lua_cpcall(bare, [](lua_State* _state) { return openGamePackage(_state), 0; }, nullptr))
      << lua_tostring(bare, -1);
  std::set<std::string> declared;
  lua_pushnil(bare);
  while (lua_next(bare, LUA_REGISTRYINDEX) != 0) {
    if (lua_istable(bare, -2) && lua_type(bare, -1) == LUA_TSTRING) declared.insert(lua_tostring(bare, -1));
    lua_pop(bare, 1);
  }
  lua_close(bare);
  std::set<std::string> wanted = {"tolua_commonclass"};  // the runtime's own root of every class
  for (const char* type : userTypes) {
    wanted.insert(type);
    wanted.insert(std::string("const ") + type);
  }
  EXPECT_EQ(53u, wanted.size());
  EXPECT_EQ(wanted, declared);
}

// Scripts reach every value through functions: no class table holds a variable, a constant, a
// constructor, a destructor or a collector.
TEST_F(package_census_test, NoClassTableHoldsFieldsConstructorsOrCollectors) {
  for (const class_table_s& table : classTables) {
    SCOPED_TRACE(table.name);
    lua_getglobal(state(), table.name);
    ASSERT_TRUE(lua_istable(state(), -1));
    for (const char* absent : {".get", ".set", ".collector", "new", "new_local", "delete"}) {
      lua_pushstring(state(), absent);
      lua_rawget(state(), -2);
      EXPECT_TRUE(lua_isnil(state(), -1)) << absent;
      lua_pop(state(), 1);
    }
    lua_pushnil(state());
    while (lua_next(state(), -2) != 0) {
      if (lua_type(state(), -2) == LUA_TSTRING) {
        const std::string key = lua_tostring(state(), -2);
        // Besides functions only the runtime's own entries: names starting with "." or "__", and
        // the cache of the values it boxed.
        if (key[0] != '.' && key.compare(0, 2, "__") != 0 && key != "tolua_ubox") {
          EXPECT_TRUE(lua_isfunction(state(), -1)) << key;
        }
      }
      lua_pop(state(), 1);
    }
    lua_pop(state(), 1);
  }
}

TEST_F(package_census_test, EachClassTableHasItsBaseAndItsNames) {
  std::map<std::string, bool> isClass;
  for (const class_table_s& table : classTables) isClass[table.name] = true;
  int names = 0;
  for (const class_table_s& table : classTables) {
    SCOPED_TRACE(table.name);
    lua_getglobal(state(), table.name);
    ASSERT_TRUE(lua_istable(state(), -1));
    // The base is the class table's metatable; a class without base has none of the game's.
    ASSERT_TRUE(lua_getmetatable(state(), -1));
    std::string base;
    for (const class_table_s& other : classTables) {
      lua_getglobal(state(), other.name);
      if (lua_rawequal(state(), -1, -2)) base = other.name;
      lua_pop(state(), 1);
    }
    lua_pop(state(), 2);
    EXPECT_EQ(table.base, base);
    const std::vector<std::string> own = namesOf(state(), table.name);
    EXPECT_EQ(table.names, int(own.size()));
    names += int(own.size());
  }
  EXPECT_EQ(20u, sizeof classTables / sizeof *classTables);
  // The value classes of the math package are named only; the narrow string and the AI category
  // have no table at all.
  for (const char* without : {"string_c", "ai_category_e"}) {
    lua_getglobal(state(), without);
    EXPECT_TRUE(lua_isnil(state(), -1)) << without;
    lua_pop(state(), 1);
  }
  lua_getglobal(state(), "typeToName");
  EXPECT_TRUE(lua_iscfunction(state(), -1));
  lua_pop(state(), 1);
  // The names and typeToName, and the two earlier registrations of the overloaded showDialog.
  EXPECT_EQ(bindingFunctions, names + 1 + 2);
}

// Each name registered once but showDialog, whose three forms hand a call on to each other: the
// one-argument form, the six-argument form and the seven-argument form each take a call of their
// own, and a call matching none fails with the text of the seven-argument form.
TEST_F(package_census_test, ShowDialogIsThreeRegistrations) {
  const std::string code =
      "local f = game_menu_c.showDialog\n"
      "local function message(...)\n"
      "  local ok, text = pcall(f, ...)\n"
      "  return ok and '' or (string.gsub(tostring(text), '^.-:%d+: ', '', 1))\n"
      "end\n"
      "local function refusedAsSeven(text)\n"
      "  return string.find(text, \"error in function 'showDialog'.\", 1, true) ~= nil\n"
      "end\n"
      "one = message(nil, 'p')\n"
      "six = message(nil, 'p', 1, 2, 3, 4, 's')\n"
      "seven = message(nil, 'p', 1, 2, 3, 4, 's', 't')\n"
      "four = message(game_menu_c, 'p', 1, 2, 3)\n"
      "fourRefused = refusedAsSeven(four)\n";
  script.load("showDialog.lua", nullptr, code.c_str());
  script.call(nullptr);
  // Each form took the call as its own: the self test of a form names no argument list.
  for (const char* form : {"one", "six", "seven"})
    EXPECT_EQ("invalid 'self' in function 'showDialog'", std::string(script.getString(form, "?"))) << form;
  EXPECT_TRUE(script.getBool("fourRefused", false)) << script.getString("four", "");
}

TEST(package_census_sources_test, TheGeneratedSourcesRegister449BindingFunctions) {
  const std::map<std::string, int> counts =
      registrations({VO_GAME_PACKAGE_SOURCE, VO_UI_PACKAGE_SOURCE});
  int total = 0;
  for (const auto& entry : counts) total += entry.second;
  for (const class_table_s& table : classTables) {
    const auto found = counts.find(table.name);
    EXPECT_EQ(table.registrations, found == counts.end() ? 0 : found->second) << table.name;
  }
  const auto global = counts.find("");
  EXPECT_EQ(1, global == counts.end() ? 0 : global->second) << "typeToName";
  EXPECT_EQ(bindingFunctions, total);
}

}  // namespace package_census
}  // namespace
