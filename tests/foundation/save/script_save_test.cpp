// The level script's state in a save game: the text and entries a save writes, and restoring
// them into a state that ran the level script again.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/save/save_archive.h"
#include "tests/foundation/save/loaded_archive.h"
#include "foundation/script/script.h"
#include "foundation/script/script_save.h"
#include "tests/peak_memory.h"

namespace {

// A state with the host's libraries that has run _text.
void run(script_c& _script, const std::string& _text) {
  _script.load("level.lua", nullptr, _text.c_str());
  _script.call(nullptr, 0);
}

// A state with no libraries at all, so that its globals are only what the test makes.
class bare_state_c {
public:
  explicit bare_state_c(const char* _text) : state_(luaL_newstate()), script_(state_) {
    if (luaL_loadstring(state_, _text) != 0 || lua_pcall(state_, 0, 0, 0) != 0) {
      std::string message = lua_tostring(state_, -1);
      ADD_FAILURE() << message;
    }
  }
  ~bare_state_c() { lua_close(state_); }
  lua_State* state() { return state_; }
  script_c& script() { return script_; }

  // The global names in the order a traversal meets them.
  std::vector<std::string> globalOrder() {
    std::vector<std::string> names;
    lua_pushnil(state_);
    while (lua_next(state_, LUA_GLOBALSINDEX)) {
      names.push_back(lua_tostring(state_, -2));
      lua_pop(state_, 1);
    }
    return names;
  }

private:
  lua_State* state_;
  script_c script_;
};

// The text a save writes for each global, in the traversal order of the globals.
std::string inGlobalOrder(bare_state_c& _state, const std::map<std::string, std::string>& _blocks) {
  std::string text;
  for (const std::string& name : _state.globalOrder()) {
    auto block = _blocks.find(name);
    if (block != _blocks.end()) text += block->second;
  }
  return text;
}

std::string runtimeErrorOf(std::function<void()> _call) {
  try {
    _call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

const char* const levelScript =
    "x = 3\n"
    "t = {1, n = 2}\n"
    "function f() return 'saved' end\n"
    "g = f\n"
    "function private_init() initialised = (initialised or 0) + 1 end\n";

}  // namespace

TEST(ScriptSave, ExampleStateWritesTheExactText) {
  bare_state_c level(levelScript);
  save_archive_c archive;
  level.script().save(archive);

  // f and g are one function: it is dumped under the name the traversal meets first, and the
  // other name is written as an alias of it.
  std::vector<std::string> order = level.globalOrder();
  const bool fFirst = std::find(order.begin(), order.end(), "f") < std::find(order.begin(), order.end(), "g");
  const std::string saved = fFirst ? "f" : "g";
  const std::string alias = fFirst ? "g" : "f";

  const std::string functions = archive.getText("lua_funs.txt");
  EXPECT_TRUE(functions == saved + "\nprivate_init\n" || functions == "private_init\n" + saved + "\n") << functions;
  ASSERT_TRUE(archive.hasBinaryEntry(saved));
  EXPECT_FALSE(archive.hasBinaryEntry(alias));
  EXPECT_GT(archive.getBinaryEntry(saved).getSize(), 12);
  EXPECT_EQ(std::memcmp(archive.getBinaryEntry(saved).getData(), LUA_SIGNATURE, 4), 0);

  EXPECT_EQ(archive.getText("lua_globals.txt"),
            inGlobalOrder(level, {{"x", "x = 3.000000\n"},
                                  {"t", "t = {}\nt[1.000000] = 1.000000\nt[\"n\"] = 2.000000\n"},
                                  {alias, alias + " = " + saved + "\n"}}));

  // Saving again into the same archive replaces what the first save wrote.
  level.script().save(archive);
  EXPECT_EQ(archive.getText("lua_funs.txt"), functions);
  const std::string again = archive.getText("lua_globals.txt");
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 5);
}

TEST(ScriptSave, RestoreBringsBackFunctionsValuesAndAliasesThenRunsPrivateInit) {
  save_archive_c archive;
  {
    script_c saved;
    run(saved, levelScript);
    run(saved, "x = 7 t.n = 5 t[2] = 'two' flag = true small = 1e-7 big = 5");
    saved.save(archive);
  }

  // The level script runs again in a new state, then the save is restored over it.
  script_c restored;
  run(restored, std::string(levelScript) + "function f() return 'new run' end\n");
  restored.restore(*loadedCopy(archive));

  run(restored,
      "assert(x == 7) assert(t[1] == 1 and t.n == 5 and t[2] == 'two') assert(flag == true)\n"
      "assert(small == 0) assert(big == 5)\n"
      "assert(f() == 'saved') assert(g == f)\n"
      "assert(initialised == 1)\n");
}

TEST(ScriptSave, FunctionNamesDifferingOnlyInCaseKeepTheFirst) {
  // Byte entries are named ignoring case: Foo and foo cannot both have one.
  bare_state_c level(
      "function Foo() return 'Foo saved' end\n"
      "function foo() return 'foo saved' end\n"
      "function private_init() end\n");
  std::vector<std::string> order = level.globalOrder();
  const bool upperFirst = std::find(order.begin(), order.end(), "Foo") < std::find(order.begin(), order.end(), "foo");
  const std::string kept = upperFirst ? "Foo" : "foo";
  const std::string dropped = upperFirst ? "foo" : "Foo";

  save_archive_c archive;
  testing::internal::CaptureStderr();
  level.script().save(archive);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("\"" + dropped + "\""), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

  const std::string functions = archive.getText("lua_funs.txt");
  EXPECT_NE(functions.find(kept + "\n"), std::string::npos) << functions;
  EXPECT_EQ(functions.find(dropped + "\n"), std::string::npos) << functions;

  // The kept function comes back as itself; the other keeps what the new run of the script made.
  script_c restored;
  run(restored,
      "function Foo() return 'Foo new run' end\n"
      "function foo() return 'foo new run' end\n"
      "function private_init() end\n");
  restored.restore(*loadedCopy(archive));
  run(restored, "assert(" + kept + "() == '" + kept + " saved')\n"
                "assert(" + dropped + "() == '" + dropped + " new run')\n");
}

TEST(ScriptSave, SharedAndSelfContainingTables) {
  bare_state_c level(
      "shared = {v = 1}\n"
      "holder = {a = shared, b = shared}\n"
      "loop = {name = 'loop'}\n"
      "loop.self = loop\n"
      "ring1 = {} ring2 = {next = ring1} ring1.next = ring2\n");
  save_archive_c archive;
  level.script().save(archive);
  const std::string text = archive.getText("lua_globals.txt");

  // One of the names of each shared table is written as the table, the others as that name.
  EXPECT_NE(text.find("loop[\"self\"] = loop\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '{'), 5);

  bare_state_c restored("");
  luaL_openlibs(restored.state());
  saveScriptState(level.state(), archive);
  loadScriptState(restored.state(), *loadedCopy(archive));
  ASSERT_EQ(luaL_dostring(restored.state(),
                          "assert(holder.a == holder.b and holder.a == shared and shared.v == 1)\n"
                          "assert(loop.self == loop and loop.name == 'loop')\n"
                          "assert(ring1.next.next == ring1 and ring2.next == ring1)\n"),
            0)
      << lua_tostring(restored.state(), -1);
}

TEST(ScriptSave, WhatCannotBeRestoredIsLeftOut) {
  bare_state_c level(
      "kept = 1\n"
      "function lua_fun() end\n"
      "own = {lua_fun = lua_fun}\n"        // a saved function under its own saved name
      "alias = {cb = lua_fun}\n"           // an alias inside a table is kept
      "with_g = {_g = 1}\n"
      "_G2 = 2\n");
  lua_pushcfunction(level.state(), [](lua_State*) { return 0; });
  lua_setglobal(level.state(), "system_fun");
  luaL_dostring(level.state(), "with_system = {system_fun}");
  lua_newuserdata(level.state(), 8);
  lua_setglobal(level.state(), "object");
  luaL_dostring(level.state(), "with_object = {object}");
  lua_pushboolean(level.state(), 1);
  lua_setglobal(level.state(), "not a name");

  save_archive_c archive;
  level.script().save(archive);
  EXPECT_EQ(archive.getText("lua_funs.txt"), "lua_fun\n");
  EXPECT_EQ(archive.getText("lua_globals.txt"),
            inGlobalOrder(level, {{"kept", "kept = 1.000000\n"},
                                  {"alias", "alias = {}\nalias[\"cb\"] = lua_fun\n"},
                                  {"_G2", "_G2 = 2.000000\n"}}));
}

TEST(ScriptSave, StringsNumbersAndKeysRoundTrip) {
  std::string longText(30000, 'w');
  longText[12345] = '"';
  bare_state_c level("");
  lua_pushlstring(level.state(), "a\0b\nc\r\"d\\e", 10);
  lua_setglobal(level.state(), "odd");
  lua_pushlstring(level.state(), longText.data(), longText.size());
  lua_setglobal(level.state(), "long");
  luaL_dostring(level.state(),
                "huge = 1/0 tiny = -1/0 half = 0.5\n"
                "keys = {[true] = 'yes', [false] = 'no', [0.25] = 'quarter', [1/0] = 'inf'}\n");

  save_archive_c archive;
  level.script().save(archive);
  const std::string text = archive.getText("lua_globals.txt");
  EXPECT_NE(text.find("odd = \"a\\000b\\\nc\\r\\\"d\\\\e\"\n"), std::string::npos) << text.substr(0, 200);
  EXPECT_NE(text.find("half = 0.500000\n"), std::string::npos);
  EXPECT_NE(text.find("keys[true] = \"yes\"\n"), std::string::npos);
  EXPECT_NE(text.find("keys[0.250000] = \"quarter\"\n"), std::string::npos);

  bare_state_c restored("");
  luaL_openlibs(restored.state());
  loadScriptState(restored.state(), *loadedCopy(archive));
  lua_getglobal(restored.state(), "odd");
  size_t length = 0;
  const char* odd = lua_tolstring(restored.state(), -1, &length);
  EXPECT_EQ(std::string(odd, length), std::string("a\0b\nc\r\"d\\e", 10));
  lua_getglobal(restored.state(), "long");
  EXPECT_EQ(std::string(lua_tostring(restored.state(), -1)), longText);
  lua_pop(restored.state(), 2);
  ASSERT_EQ(luaL_dostring(restored.state(),
                          "assert(huge == 1/0 and tiny == -1/0)\n"
                          "assert(keys[true] == 'yes' and keys[false] == 'no' and keys[0.25] == 'quarter')\n"
                          "assert(keys[1/0] == 'inf')\n"),
            0)
      << lua_tostring(restored.state(), -1);
}

TEST(ScriptSave, TableKeyIsReportedAndLeftOut) {
  bare_state_c level("t = {[{}] = 1, a = 2}\n");
  save_archive_c archive;
  testing::internal::CaptureStderr();
  level.script().save(archive);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error! Tabela uzyta jako klucz\n");
  EXPECT_EQ(archive.getText("lua_globals.txt"), "t = {}\nt[\"a\"] = 2.000000\n");

  bare_state_c restored("");
  loadScriptState(restored.state(), *loadedCopy(archive));
  ASSERT_EQ(luaL_loadstring(restored.state(), "return t.a"), 0);
  ASSERT_EQ(lua_pcall(restored.state(), 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(restored.state(), -1), 2);
}

// An empty line ends the list of saved functions: the names after it are not loaded.
TEST(ScriptSave, AnEmptyLineEndsTheFunctionList) {
  script_c level;
  save_archive_c archive;
  archive.setText("lua_funs.txt", "first\n\nsecond\n");
  archive.setText("lua_globals.txt", "function private_init() end\n");
  level.restore(*loadedCopy(archive));
  run(level, "assert(type(first) == 'function') assert(second == nil)");
}

TEST(ScriptSave, RestoreFailures) {
  script_c level;
  save_archive_c empty;
  EXPECT_EQ(runtimeErrorOf([&] { level.restore(*loadedCopy(empty)); }), "Can't load game! Critical error!");
  empty.setText("lua_funs.txt", "");
  EXPECT_EQ(runtimeErrorOf([&] { level.restore(*loadedCopy(empty)); }), "Can't load game! Critical error!");

  // A listed function without its entry comes back as an empty function.
  save_archive_c archive;
  archive.setText("lua_funs.txt", "missing\n");
  archive.setText("lua_globals.txt", "alias = missing\nfunction private_init() end\n");
  level.restore(*loadedCopy(archive));
  run(level, "assert(type(missing) == 'function' and missing() == nil and alias == missing)");

  // Function entries must be this interpreter's precompiled chunks: no source, no other header.
  save_archive_c source;
  source.setText("lua_funs.txt", "evil\n");
  source.setText("lua_globals.txt", "");
  source.getBinaryEntry("evil").append("return 1", 8);
  EXPECT_EQ(runtimeErrorOf([&] { level.restore(*loadedCopy(source)); }),
            "Saved function \"evil\" was not made by this interpreter.");

  save_archive_c foreign;
  run(level, "function probe() return 1 end");
  level.save(foreign);
  save_binary_entry_c& probe = foreign.getBinaryEntry("probe");
  probe.getData()[4] = 0x50;  // another interpreter version
  EXPECT_EQ(runtimeErrorOf([&] { level.restore(*loadedCopy(foreign)); }),
            "Saved function \"probe\" was not made by this interpreter.");

  // A damaged chunk body is reported by the interpreter.
  save_archive_c damaged;
  level.save(damaged);
  damaged.getBinaryEntry("probe").resize(20);
  // The chunk is loaded under the function's name, which the interpreter's message names.
  const std::string damage = runtimeErrorOf([&] { level.restore(*loadedCopy(damaged)); });
  EXPECT_NE(damage.find("probe"), std::string::npos) << damage;

  // The globals text: precompiled code is refused, a syntax error names the chunk, a run error
  // has an empty message.
  save_archive_c globals;
  globals.setText("lua_funs.txt", "");
  globals.setText("lua_globals.txt", std::string(LUA_SIGNATURE) + "junk");
  EXPECT_EQ(runtimeErrorOf([&] { level.restore(*loadedCopy(globals)); }), "The saved globals are not Lua source.");
  globals.setText("lua_globals.txt", "x = = 1\n");
  EXPECT_NE(runtimeErrorOf([&] { level.restore(*loadedCopy(globals)); }).find("set_vars"), std::string::npos);
  globals.setText("lua_globals.txt", "x = nil + 1\n");
  EXPECT_EQ(runtimeErrorOf([&] { level.restore(*loadedCopy(globals)); }), "");
  EXPECT_EQ(lua_gettop(level.getState()), 0);
}

namespace {

// A bare state whose globals g00 ... g<_count - 1> all hold one string of _length bytes ('x').
void shareOneString(bare_state_c& _state, int _count, size_t _length) {
  const std::string text(_length, 'x');
  for (int n = 0; n < _count; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "g%02d", n);
    lua_pushlstring(_state.state(), text.data(), text.size());
    lua_setglobal(_state.state(), name);
  }
}

}  // namespace

// What a save writes for a script is at most 64 MiB (67,108,864 bytes). Each line of a global
// "gNN" holding a string of L bytes is 3 + 3 + (L + 2) + 1 = L + 9 bytes: 64 lines of
// L = 1,048,567 make exactly 64 MiB and are written; one byte more a string and the 64th line no
// longer fits (63 lines of 1,048,577 bytes, 66,060,351, leave 1,048,513) and the save fails with
// its message, the text stopped before that line.
TEST(ScriptSave, TheWriterStopsAtSixtyFourMebibytesAndFailsTheSave) {
  EXPECT_EQ(MAX_SCRIPT_SAVE, size_t(67108864));
  {
    bare_state_c level("");
    shareOneString(level, 64, 1048567);
    save_archive_c archive;
    saveScriptState(level.state(), archive);
    EXPECT_EQ(archive.getText("lua_globals.txt").size(), size_t(67108864));
  }
  bare_state_c level("");
  shareOneString(level, 64, 1048568);
  save_archive_c archive;
  EXPECT_EQ(runtimeErrorOf([&] { saveScriptState(level.state(), archive); }),
            "Can't save game! The level script's values need more than 64 MB.");
  EXPECT_EQ(archive.getText("lua_globals.txt").size(), size_t(66060351));
  EXPECT_EQ(lua_gettop(level.state()), 0);
}

// One 16 MB string held by 2^20 entries of a table asks for 16 TB of text: the writer stops at the
// bound, having held no more than the bound's text and a few copies of one string beside the
// state. Names made of long keys and function dumps count the same.
TEST(ScriptSave, AStringSharedByManyEntriesStopsTheWriterAtTheBound) {
  bare_state_c level("");
  const std::string big(size_t(16) << 20, 'x');
  lua_pushlstring(level.state(), big.data(), big.size());
  lua_createtable(level.state(), 1 << 20, 0);
  for (int n = 1; n <= (1 << 20); ++n) {
    lua_pushvalue(level.state(), -2);
    lua_rawseti(level.state(), -2, n);
  }
  lua_setglobal(level.state(), "t");
  lua_settop(level.state(), 0);
  {
    const peak_memory_c peak;
    save_archive_c archive;
    EXPECT_EQ(runtimeErrorOf([&] { saveScriptState(level.state(), archive); }),
              "Can't save game! The level script's values need more than 64 MB.");
    EXPECT_LE(archive.getText("lua_globals.txt").size(), MAX_SCRIPT_SAVE);
    // The text, one literal being made and the test's copies: far below what the entries ask for.
    EXPECT_LT(peak.used(), 512L << 20);
    EXPECT_EQ(lua_gettop(level.state()), 0);
  }

  // A chain of tables each keyed by the big string: the names grow by 16 MB a level, and the
  // third level's line passes the bound.
  bare_state_c chained("");
  lua_State* state = chained.state();
  lua_pushlstring(state, big.data(), big.size());
  lua_newtable(state);
  lua_pushvalue(state, -1);
  lua_setglobal(state, "chain");
  for (int n = 0; n < 64; ++n) {
    lua_newtable(state);
    lua_pushvalue(state, 1);
    lua_pushvalue(state, -2);
    lua_rawset(state, -4);
    lua_remove(state, -2);
  }
  lua_settop(state, 0);
  {
    const peak_memory_c peak;
    save_archive_c archive;
    EXPECT_EQ(runtimeErrorOf([&] { saveScriptState(state, archive); }),
              "Can't save game! The level script's values need more than 64 MB.");
    EXPECT_LT(peak.used(), 512L << 20);
  }

  // Functions: each closure of one prototype is dumped whole, its 16 MB constant with it.
  script_c script;
  run(script, "local text = string.rep('y', 2^24)\n"
              "local make = loadstring('return function() return \"' .. text .. '\" end')\n"
              "for n = 1, 8 do _G['f' .. n] = make() end\n");
  save_archive_c functions;
  EXPECT_EQ(runtimeErrorOf([&] { script.save(functions); }),
            "Can't save game! The level script's values need more than 64 MB.");
}
