#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <stdexcept>
#include <string>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/fs/data_file.h"
#include "foundation/fs/file.h"
#include "foundation/save/save_archive.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_memory.h"
#include "foundation/fs/bad_allocation.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/told_line.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/save/loaded_archive.h"
#include "tests/foundation/script/script_fixture.h"
#include "tests/foundation/stream_capture.h"

namespace {

const char* const configScript =
    "-- start-up values\r\n"
    "app_name = \"Test App\"\r\n"
    "count = 2.9\n"
    "negative = -2.9\n"
    "text_number = \"5\"\n"
    "flag_zero = 0\n"
    "flag_one = 1\n"
    "flag_text = \"yes\"\n"
    "flag_true = true\n"
    "heading = {90, 0, 0}\n"
    "position = {4, 5, 6}\n"
    "text_position = {\"4\", 5, \"6\"}\n"
    "screen = {\n"
    "  width = 640.7, title = \"Main\", windowed = false, depth = 1,\n"
    "  tint = {255, 0, 0, 128}, wrapped = {300, 0, 0, 0}, partial = {nil, 7},\n"
    "  angles = {0, 45, 180}, corner = {2, 3, 4, 5}, origin = {1, 2, 3},\n"
    "}\n"
    "colors = { {255, 128, 0.5}, {0.25, 1, 2} }\n"
    "points = { {1, nil, 3}, {8, 9} }\n"
    "names = { \"first\", 2, true }\n"
    "listed = { 'a', 5, {}, 'b', nil, 'c' }\n";

pack_builder_c configPack()
{
  pack_builder_c pack;
  pack.add("config.lua", configScript, true);
  pack.add("scripts\\lib.lua", "lib_value = (lib_value or 0) + 21\nreturn 99\n");
  pack.add("scripts\\broken.lua", "x = = 1\n");
  return pack;
}

// The message of the exception of type E that _action throws; "<no exception>" when none.
template <class E, class F>
std::string messageOf(F&& _action)
{
  try {
    _action();
  } catch (const E& e) {
    return e.what();
  }
  return "<no exception>";
}

class ScriptHostTest : public ::testing::Test {
protected:
  ScriptHostTest() : pack_(configPack()) { script_.load("config.lua"); script_.call(nullptr); }

  script_pack_c pack_;
  script_c script_;
};

}  // namespace

TEST_F(ScriptHostTest, GlobalsReadFromAPackedConfigWithTheirDefaults)
{
  lua_State* L = script_.getState();
  const int top = lua_gettop(L);

  EXPECT_STREQ("Test App", script_.getString("app_name", "none"));
  EXPECT_STREQ("none", script_.getString("count", "none"));  // a number is not text
  EXPECT_STREQ("none", script_.getString("missing", "none"));
  EXPECT_STREQ("config.lua", script_.getString("script_file", ""));

  EXPECT_EQ(2, script_.getInt("count", 7));
  EXPECT_EQ(-2, script_.getInt("negative", 7));
  EXPECT_EQ(7, script_.getInt("text_number", 7));  // a numeric string is not a number
  EXPECT_FLOAT_EQ(2.9f, script_.getFloat("count", 0));
  EXPECT_FLOAT_EQ(1.5f, script_.getFloat("text_number", 1.5f));

  EXPECT_FALSE(script_.getBool("flag_zero", true));
  EXPECT_TRUE(script_.getBool("flag_one", false));
  EXPECT_FALSE(script_.getBool("flag_text", false));
  EXPECT_TRUE(script_.getBool("flag_text", true));
  EXPECT_TRUE(script_.getBool("flag_true", false));
  EXPECT_TRUE(script_.getBool("negative", false));  // any number but 0 is true

  EXPECT_TRUE(script_.isTable("screen"));
  EXPECT_FALSE(script_.isTable("count"));
  EXPECT_FALSE(script_.isTable("missing"));

  EXPECT_EQ(vec3_c(4, 5, 6), script_.getVec3("position", vec3_c(0, 0, 0)));
  EXPECT_EQ(vec3_c(1, 2, 3), script_.getVec3("count", vec3_c(1, 2, 3)));
  EXPECT_EQ(vec3_c(1, 5, 3), script_.getVec3("text_position", vec3_c(1, 2, 3)));  // numeric strings keep the default

  const hpb_c heading = script_.getHpb("heading", hpb_c(0, 0, 0));
  EXPECT_FLOAT_EQ(1.5707964f, heading.h);
  EXPECT_EQ(0.0f, heading.p);
  const hpb_c fallback = script_.getHpb("missing", hpb_c(1, -0.5f, 2));
  EXPECT_EQ(1.0f * script_c::DEGREES_PER_RADIAN * script_c::RADIANS_PER_DEGREE, fallback.h);
  EXPECT_EQ(-0.5f * script_c::DEGREES_PER_RADIAN * script_c::RADIANS_PER_DEGREE, fallback.p);

  EXPECT_EQ(top, lua_gettop(L));
}

TEST_F(ScriptHostTest, TableAndArrayFieldsReadWithTheirDefaults)
{
  lua_State* L = script_.getState();
  const int top = lua_gettop(L);

  EXPECT_STREQ("Main", script_.getTableString("screen", "title", ""));
  EXPECT_STREQ("first", script_.getArrayString("names", 0, ""));
  EXPECT_STREQ("-", script_.getArrayString("names", 1, "-"));
  EXPECT_EQ(640, script_.getTableInt("screen", "width", 0));
  EXPECT_FLOAT_EQ(640.7f, script_.getTableFloat("screen", "width", 0));
  EXPECT_EQ(2, script_.getArrayInt("names", 1, 0));
  EXPECT_FLOAT_EQ(2.0f, script_.getArrayFloat("names", 1, 0));
  EXPECT_TRUE(script_.getTableBool("screen", "depth", false));
  EXPECT_FALSE(script_.getTableBool("screen", "windowed", true));
  EXPECT_TRUE(script_.getArrayBool("names", 2, false));
  EXPECT_EQ(5, script_.getTableInt("count", "width", 5));  // the global is not a table
  EXPECT_EQ(5, script_.getTableInt("missing", "width", 5));
  // The names of a list: other entries passed over, up to the first missing one.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), script_.getArrayStrings("listed"));
  EXPECT_EQ((std::vector<std::string>{"first"}), script_.getArrayStrings("names"));
  EXPECT_TRUE(script_.getArrayStrings("count").empty());
  EXPECT_TRUE(script_.getArrayStrings("missing").empty());

  EXPECT_EQ(vec3_c(1, 2, 3), script_.getTableVec3("screen", "origin", vec3_c(0, 0, 0)));
  EXPECT_EQ(vec3_c(1, -1, 3), script_.getArrayVec3("points", 0, vec3_c(-1, -1, -1)));
  EXPECT_EQ(vec2_c(8, 9), script_.getArrayVec2("points", 1, vec2_c(0, 0)));
  EXPECT_EQ(vec4_c(-1, 7, -3, -4), script_.getTableVec4("screen", "partial", vec4_c(-1, -2, -3, -4)));
  EXPECT_EQ(vec4_c(2, 3, 4, 5), script_.getTableVec4("screen", "corner", vec4_c(0, 0, 0, 0)));

  const color_c scaled = script_.getArrayColor("colors", 0, color_c(0, 0, 0));
  EXPECT_FLOAT_EQ(1.0f, scaled.r);
  EXPECT_NEAR(0.50196f, scaled.g, 1e-5);
  EXPECT_FLOAT_EQ(0.5f, scaled.b);
  const color_c mixed = script_.getArrayColor("colors", 1, color_c(0, 0, 0));
  EXPECT_FLOAT_EQ(0.25f, mixed.r);
  EXPECT_FLOAT_EQ(1.0f, mixed.g);  // exactly 1 stays 1
  EXPECT_FLOAT_EQ(2 * script_c::COLOR_BYTE_SCALE, mixed.b);

  EXPECT_EQ(0x80FF0000u, script_.getTableColor32("screen", "tint", 0));
  EXPECT_EQ(0x002C0000u, script_.getTableColor32("screen", "wrapped", 0));  // 300 keeps its low byte
  EXPECT_EQ(0x11223344u, script_.getTableColor32("screen", "missing", 0x11223344u));

  const hpb_c angles = script_.getTableHpb("screen", "angles", hpb_c(0, 0, 0));
  EXPECT_FLOAT_EQ(45 * script_c::RADIANS_PER_DEGREE, angles.p);
  EXPECT_FLOAT_EQ(180 * script_c::RADIANS_PER_DEGREE, angles.b);

  EXPECT_EQ(top, lua_gettop(L));
}

// A value of the wrong type still gives the default; while a reader is named (a unit's object),
// it is also named on the error stream with the script file, the reader, the key, the type
// expected and what was found, once per script file and key in the process, whichever state or
// reader meets it again.
TEST_F(ScriptHostTest, MistypedValuesAreReportedOnceWhileAReaderIsNamed)
{
  {
    error_capture_c errors;
    EXPECT_FLOAT_EQ(1.5f, script_.getFloat("text_number", 1.5f));
    EXPECT_EQ("", errors.str());
  }
  script_.setReader("object \"hangar_1\"");
  error_capture_c errors;
  EXPECT_FLOAT_EQ(1.5f, script_.getFloat("text_number", 1.5f));
  EXPECT_EQ(7, script_.getInt("text_number", 7));  // the same key: not again
  EXPECT_STREQ("-", script_.getString("count", "-"));
  EXPECT_TRUE(script_.getBool("flag_text", true));
  EXPECT_EQ(vec3_c(1, 2, 3), script_.getVec3("app_name", vec3_c(1, 2, 3)));
  EXPECT_EQ(5, script_.getTableInt("screen", "title", 5));
  EXPECT_STREQ("-", script_.getArrayString("names", 2, "-"));
  EXPECT_EQ(vec3_c(8, 9, -1), script_.getArrayVec3("points", 1, vec3_c(-1, -1, -1)));  // a missing entry is no error
  EXPECT_EQ(vec3_c(1, 2, 3), script_.getVec3("names", vec3_c(1, 2, 3)));
  // Right types and missing values say nothing.
  EXPECT_STREQ("Test App", script_.getString("app_name", ""));
  EXPECT_EQ(2, script_.getInt("count", 0));
  EXPECT_FALSE(script_.getBool("flag_zero", true));
  EXPECT_EQ(0, script_.getInt("missing", 0));
  EXPECT_EQ(0, script_.getTableInt("missing", "width", 0));
  {
    // Another state of the same file, read for another object: the keys met are not named again,
    // whatever type was asked for; a new one is.
    script_c again;
    again.load("config.lua");
    again.call(nullptr);
    again.setReader("object \"hangar_2\"");
    EXPECT_FLOAT_EQ(0.0f, again.getFloat("text_number", 0.0f));
    EXPECT_FLOAT_EQ(0.0f, again.getFloat("app_name", 0.0f));
    EXPECT_FLOAT_EQ(0.0f, again.getFloat("heading", 0.0f));
  }
  EXPECT_EQ(
      "config.lua, object \"hangar_1\": \"text_number\" should be a number, not a string \"5\"; it is passed over\n"
      "config.lua, object \"hangar_1\": \"count\" should be a string, not a number 2.9; it is passed over\n"
      "config.lua, object \"hangar_1\": \"flag_text\" should be a boolean, not a string \"yes\"; it is passed over\n"
      "config.lua, object \"hangar_1\": \"app_name\" should be a table of numbers, not a string \"Test App\"; it is "
      "passed over\n"
      "config.lua, object \"hangar_1\": \"screen.title\" should be a number, not a string \"Main\"; it is passed over\n"
      "config.lua, object \"hangar_1\": \"names[3]\" should be a string, not a boolean; it is passed over\n"
      "config.lua, object \"hangar_1\": \"names\" should be a table of numbers, not a string \"first\"; it is passed "
      "over\n"
      "config.lua, object \"hangar_2\": \"heading\" should be a number, not a table; it is passed over\n",
      errors.str());

  EXPECT_EQ("config.lua: \"count\" should be a string, not a number", script_.describeMistyped("count", "string"));
  EXPECT_EQ("", script_.describeMistyped("app_name", "string"));
  EXPECT_EQ("", script_.describeMistyped("missing", "string"));
}

// A value that must lie within a range gives the default when it lies outside or is not finite,
// and while a reader is named the file, the reader, the key, the range, the value and the default
// are reported, once per script file and key like a mistyped value.
TEST_F(ScriptHostTest, ValuesOutsideTheirRangeGiveTheDefaultAndAreReportedOnce)
{
  script_c s;
  s.load("ranges.lua", nullptr,
         "rate = -1 big = 1e6 nothing = 0/0 far = 1/0 share = 2 low = 11 word = 'x'\n"
         "rates = { 1, -2, 3 } spin = { 1, -(0/0), 2 } fine = { 1, 2, 3 }\n");
  s.call(nullptr);
  {
    // Without a reader: the default, silently.
    error_capture_c errors;
    EXPECT_FLOAT_EQ(5.0f, s.getFloatWithin("rate", 5.0f, 0.0f, FLT_MAX));
    EXPECT_EQ("", errors.str());
  }
  s.setReader("object \"p\"");
  error_capture_c errors;
  EXPECT_FLOAT_EQ(5.0f, s.getFloatWithin("rate", 5.0f, 0.0f, FLT_MAX));
  EXPECT_FLOAT_EQ(1e6f, s.getFloatWithin("big", 5.0f, 0.0f, FLT_MAX));
  EXPECT_FLOAT_EQ(1.0f, s.getFloatWithin("nothing", 1.0f, -FLT_MAX, FLT_MAX));
  EXPECT_FLOAT_EQ(1.0f, s.getFloatWithin("far", 1.0f, -FLT_MAX, FLT_MAX));
  EXPECT_FLOAT_EQ(0.5f, s.getFloatWithin("share", 0.5f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(0.25f, s.getFloatWithin("share", 0.25f, 0.0f, 1.0f));  // the same key: not again
  EXPECT_FLOAT_EQ(3.0f, s.getFloatWithin("low", 3.0f, -FLT_MAX, 10.0f));
  EXPECT_FLOAT_EQ(4.0f, s.getFloatWithin("word", 4.0f, 0.0f, 10.0f));
  EXPECT_FLOAT_EQ(6.0f, s.getFloatWithin("missing", 6.0f, 0.0f, 1.0f));
  EXPECT_EQ(vec3_c(1, 1, 1), s.getVec3Within("rates", vec3_c(1, 1, 1), 0.0f, FLT_MAX));
  EXPECT_EQ(vec3_c(0, 0, 0), s.getVec3Within("spin", vec3_c(0, 0, 0), -FLT_MAX, FLT_MAX));
  EXPECT_EQ(vec3_c(1, 2, 3), s.getVec3Within("fine", vec3_c(0, 0, 0), 0.0f, 3.0f));
  EXPECT_EQ(vec3_c(0, 0, 0), s.getVec3Within("fine", vec3_c(0, 0, 0), 0.0f, 2.5f));
  EXPECT_EQ(
      "ranges.lua, object \"p\": \"rate\" should be a finite number of at least 0, not -1; the default 5 is used\n"
      "ranges.lua, object \"p\": \"nothing\" should be a finite number, not nan; the default 1 is used\n"
      "ranges.lua, object \"p\": \"far\" should be a finite number, not inf; the default 1 is used\n"
      "ranges.lua, object \"p\": \"share\" should be a number from 0 to 1, not 2; the default 0.5 is used\n"
      "ranges.lua, object \"p\": \"low\" should be a finite number of at most 10, not 11; the default 3 is used\n"
      "ranges.lua, object \"p\": \"word\" should be a number, not a string \"x\"; it is passed over\n"
      "ranges.lua, object \"p\": \"rates\" should be a table of finite numbers of at least 0, not { 1, -2, 3 }; the "
      "default { 1, 1, 1 } is used\n"
      "ranges.lua, object \"p\": \"spin\" should be a table of finite numbers, not { 1, nan, 2 }; the default "
      "{ 0, 0, 0 } is used\n"
      "ranges.lua, object \"p\": \"fine\" should be a table of numbers from 0 to 2.5, not { 1, 2, 3 }; the default "
      "{ 0, 0, 0 } is used\n",
      errors.str());
}

TEST_F(ScriptHostTest, SettersWriteNumbersAndTablesInDegrees)
{
  script_.setFloat("f", 1.25f);
  script_.setInt("i", -3);
  script_.setBool("b", true);
  script_.setVec3("v", vec3_c(1, 2, 3));
  script_.setHpb("a", hpb_c(script_c::RADIANS_PER_DEGREE * 90, 0, 0));
  script_.load("check.lua", nullptr,
               "ok = f == 1.25 and i == -3 and b == true and v[1] == 1 and v[3] == 3 and #v == 3 "
               "and a[1] > 89.99 and a[1] < 90.01");
  script_.call(nullptr);
  EXPECT_TRUE(script_.getBool("ok", false));
  EXPECT_EQ(vec3_c(1, 2, 3), script_.getVec3("v", vec3_c(0, 0, 0)));
}

TEST_F(ScriptHostTest, StatesCarryTheDataLibrariesOnly)
{
  script_.load("libs.lua", nullptr,
               "has = {string = type(string) == 'table', table = type(table) == 'table', "
               "coroutine = type(coroutine) == 'table', io = io ~= nil, os = os ~= nil, "
               "debug = debug ~= nil, math = math ~= nil, vec3 = vec3_c ~= nil, sin = sin ~= nil, "
               "newproxy = newproxy ~= nil, quat = quat_c ~= nil, mat4x4 = mat4x4_c ~= nil, color = color_c ~= nil}");
  script_.call(nullptr);
  for (const char* present : {"string", "table", "coroutine", "vec3", "sin", "quat", "mat4x4"})
    EXPECT_TRUE(script_.getTableBool("has", present, false)) << present;
  // newproxy would let a script give a userdata a finaliser of its own. The colour classes belong
  // to the scripts of imported scenes only.
  for (const char* absent : {"io", "os", "debug", "math", "newproxy", "color"})
    EXPECT_FALSE(script_.getTableBool("has", absent, true)) << absent;
}

TEST_F(ScriptHostTest, DofileReadsThroughTheUnionAndReturnsNothing)
{
  script_.load("main.lua", nullptr,
               "results = select('#', dofile('scripts/lib.lua'))\n"
               "dofile('scripts\\\\lib.lua')\n"
               "ok, message = pcall(dofile, 'scripts/missing.lua')\n"
               "syntax_ok, syntax_message = pcall(dofile, 'scripts/broken.lua')\n");
  script_.call(nullptr);
  EXPECT_EQ(42, script_.getInt("lib_value", 0));
  EXPECT_EQ(0, script_.getInt("results", -1));
  // A file-system failure inside dofile becomes a script error that the script can catch.
  EXPECT_FALSE(script_.getBool("ok", true));
  EXPECT_NE(nullptr, std::strstr(script_.getString("message", ""), "missing.lua"));
  EXPECT_FALSE(script_.getBool("syntax_ok", true));
  EXPECT_NE(nullptr, std::strstr(script_.getString("syntax_message", ""), "broken.lua\"]:1:"));
}

TEST_F(ScriptHostTest, FilesBesideThePackLoadThroughTheFolderFileSystem)
{
  // Carriage returns are dropped and NUL bytes read as spaces.
  const std::string path = pack_.writeFile("plain.lua", std::string("plain = 'yes'\r\n\0x = 1", 21));
  script_.load(path.c_str());
  script_.call(nullptr);
  EXPECT_STREQ("yes", script_.getString("plain", ""));
  EXPECT_EQ(1, script_.getInt("x", 0));
  EXPECT_STREQ(path.c_str(), script_.getString("script_file", ""));
}

TEST_F(ScriptHostTest, ErrorsNameTheFileAndLine)
{
  const std::string syntax = messageOf<std::runtime_error>([&] { script_.load("scripts/broken.lua"); });
  EXPECT_NE(std::string::npos, syntax.find("scripts/broken.lua\"]:1:")) << syntax;

  script_.load("level.lua", nullptr, "local a = 1\nlocal t = nil\nt.x = a\n");
  const std::string run = messageOf<std::runtime_error>([&] { script_.call(nullptr); });
  EXPECT_NE(std::string::npos, run.find("level.lua\"]:3:")) << run;

  // An error value that is no text gives an empty message.
  script_.load("thrower.lua", nullptr, "error({})");
  EXPECT_EQ("", messageOf<std::runtime_error>([&] { script_.call(nullptr); }));

  EXPECT_THROW(script_.load("scripts/absent.lua"), boost::filesystem::filesystem_error);
  EXPECT_EQ(script_c::nothingToCallText, messageOf<std::logic_error>([&] { script_.call(nullptr); }));
  EXPECT_THROW(script_.call(nullptr, 3), std::logic_error);
  EXPECT_THROW(script_.call("no_such_function"), std::runtime_error);
  EXPECT_EQ(0, lua_gettop(script_.getState()));
}

TEST_F(ScriptHostTest, ChunkNamesAndCallsByName)
{
  script_.load("level.lua", "main", "function onStart() started = (started or 0) + 1 end\nran = true");
  EXPECT_EQ(0, lua_gettop(script_.getState()));
  EXPECT_THROW(script_.call("onStart"), std::runtime_error);  // defined only once the chunk runs
  EXPECT_FALSE(script_.getBool("ran", false));
  script_.call("main");
  EXPECT_TRUE(script_.getBool("ran", false));
  script_.call("onStart");
  script_.call("onStart");
  EXPECT_EQ(2, script_.getInt("started", 0));

  // Without a name the function under its arguments is called with them.
  script_.load("args.lua", nullptr, "sum = select(1, ...) + select(2, ...)");
  lua_pushnumber(script_.getState(), 2);
  lua_pushnumber(script_.getState(), 3);
  script_.call(nullptr, 2);
  EXPECT_EQ(5, script_.getInt("sum", 0));
}

TEST_F(ScriptHostTest, ProgressHookCountsReturnsOnlyWithAProgressBar)
{
  progress_counter_c progress;
  int bar = 0;
  script_.load("loader.lua", "loader", "local function f() return 1 end\nfor n = 1, 10 do f() end");

  script_.call("loader");
  EXPECT_EQ(0, progress.calls);

  script_.call("loader", 0, &bar);
  EXPECT_EQ(11, progress.calls);  // ten returns of f and the chunk's own
  EXPECT_EQ(script_c::PROGRESS_PER_RETURN, progress.last);
  EXPECT_FLOAT_EQ(0.055f, static_cast<float>(progress.total));

  // The hook goes away with the call, also when the call fails.
  script_.load("failing.lua", "failing", "error('stop')");
  EXPECT_THROW(script_.call("failing", 0, &bar), std::runtime_error);
  const int afterFailure = progress.calls;
  script_.call("loader");
  EXPECT_EQ(afterFailure, progress.calls);
  EXPECT_EQ(0, lua_gethookmask(script_.getState()) & LUA_MASKRET);
}

TEST_F(ScriptHostTest, ReadsThroughAFailingMetatableThrowInsteadOfAborting)
{
  script_.load("strict.lua", nullptr,
               "setmetatable(_G, {__index = function(t, k) error('undefined ' .. k) end,"
               "                  __newindex = function(t, k) error('read only ' .. k) end})");
  script_.call(nullptr);
  EXPECT_STREQ("Test App", script_.getString("app_name", ""));
  EXPECT_THROW(script_.getInt("undefined_name", 1), std::runtime_error);
  EXPECT_THROW(script_.setInt("new_name", 1), std::runtime_error);
  EXPECT_THROW(script_.call("undefined_name"), std::runtime_error);
  EXPECT_EQ(0, lua_gettop(script_.getState()));
}

namespace {

// Allocator of a state with a ceiling, to make the interpreter run out of memory.
struct limited_memory_s {
  size_t used = 0;
  size_t limit = 0;
};

void* limitedAlloc(void* _ud, void* _ptr, size_t _old, size_t _new)
{
  auto* memory = static_cast<limited_memory_s*>(_ud);
  if (_new == 0) {
    std::free(_ptr);
    memory->used -= _old;
    return nullptr;
  }
  if (_new > _old && memory->used + (_new - _old) > memory->limit) return nullptr;
  void* result = std::realloc(_ptr, _new);
  if (result) memory->used = memory->used + _new - _old;
  return result;
}

}  // namespace

TEST(ScriptHostMemory, MemoryErrorsBecomeBadAllocation)
{
  limited_memory_s memory;
  memory.limit = 256 * 1024;
  lua_State* L = lua_newstate(limitedAlloc, &memory);
  ASSERT_NE(nullptr, L);
  {
    script_c wrapper(L);
    EXPECT_FALSE(wrapper.ownsState());
    wrapper.load("grow.lua", nullptr, "local t = {} for n = 1, 1e7 do t[n] = n end");
    EXPECT_EQ("bad allocation", messageOf<std::bad_alloc>([&] { wrapper.call(nullptr); }));

    const std::string huge(300 * 1024, 'x');
    const std::string source = "s = '" + huge + "'";
    EXPECT_THROW(wrapper.load("big.lua", nullptr, source.c_str()), std::bad_alloc);
  }
  lua_close(L);  // the wrapper did not close it
}

namespace {
int throwsRuntime(lua_State* _state)
{
  return scriptGuard(_state, []() -> int { throw std::runtime_error("engine failure"); });
}
int throwsBadAlloc(lua_State* _state)
{
  return scriptGuard(_state, []() -> int { throw std::bad_alloc(); });
}
}  // namespace

// A script's print writes its values' texts, a tab between them, as one told line of the log: a text
// of 1 MiB is cut to 4096 bytes (its line feeds kept), and a script printing in a loop is told 64
// lines at once, then one line saying the rest are not (more a second later).
TEST(ScriptHostPrint, PrintedLinesAreCutAndToldAFewASecond)
{
  script_c script;
  scriptPrintLines().setClock([] { return 0.0; });
  stream_capture_c out(std::cout);
  script.load("print.lua", nullptr,
              "print('a', 1, nil, true)\nprint('two\\nlines')\nprint()\n"
              "local big = string.rep('x', 1048576)\nfor i = 1, 1000 do print(i, big) end");
  script.call(nullptr);
  std::istringstream lines(out.str());
  std::vector<std::string> told;
  for (std::string line; std::getline(lines, line);) told.push_back(line);
  scriptPrintLines().setClock(nullptr);
  ASSERT_EQ(4u + 61u + 1u, told.size()) << out.str().substr(0, 300);
  EXPECT_EQ("a\t1\tnil\ttrue", told[0]);
  EXPECT_EQ("two", told[1]);
  EXPECT_EQ("lines", told[2]);
  EXPECT_EQ("", told[3]);
  EXPECT_EQ("1\t" + std::string(4091, 'x') + "...", told[4]);
  EXPECT_EQ("script print: further lines of this kind are not told while they come faster than 8 a second", told.back());
}

TEST(ScriptHostBoundary, CppExceptionsCrossAsScriptErrors)
{
  script_c script;
  lua_register(script.getState(), "throwsRuntime", throwsRuntime);
  lua_register(script.getState(), "throwsBadAlloc", throwsBadAlloc);
  script.load("boundary.lua", nullptr, "ok, message = pcall(throwsRuntime)");
  script.call(nullptr);
  EXPECT_FALSE(script.getBool("ok", true));
  EXPECT_STREQ("engine failure", script.getString("message", ""));

  script.load("boundary.lua", nullptr, "throwsRuntime()");
  EXPECT_THROW(script.call(nullptr), std::runtime_error);
  script.load("boundary.lua", nullptr, "throwsBadAlloc()");
  EXPECT_EQ("bad allocation", messageOf<std::bad_alloc>([&] { script.call(nullptr); }));
}

namespace {

int appendDump(lua_State*, const void* _piece, size_t _size, void* _out)
{
  static_cast<std::string*>(_out)->append(static_cast<const char*>(_piece), _size);
  return 0;
}

// A chunk precompiled by this interpreter: it sets the global "compiled_ran".
std::string precompiledChunk()
{
  lua_State* state = luaL_newstate();
  std::string dump;
  if (luaL_loadstring(state, "compiled_ran = true") == 0) lua_dump(state, appendDump, &dump);
  lua_close(state);
  return dump;
}

pack_builder_c loaderPack()
{
  pack_builder_c pack;
  pack.add("config.lua", "");
  pack.add("scripts\\compiled.lua", precompiledChunk());
  return pack;
}

// Watches a file for being opened, read or changed by anyone.
class open_watch_c {
public:
  explicit open_watch_c(const std::string& _path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
  {
    if (fd_ >= 0) inotify_add_watch(fd_, _path.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY);
  }
  ~open_watch_c()
  {
    if (fd_ >= 0) ::close(fd_);
  }
  bool valid() const { return fd_ >= 0; }
  // True when an event arrived since the watch began.
  bool touched() const
  {
    char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

private:
  int fd_;
};

class ScriptLoaderTest : public ::testing::Test {
protected:
  ScriptLoaderTest() : pack_(loaderPack()) {}

  // Runs _code as a chunk; false with the message when it fails.
  bool run(const std::string& _code, std::string& _message)
  {
    try {
      script_.load("loader.lua", nullptr, _code.c_str());
      script_.call(nullptr);
    } catch (const std::runtime_error& e) {
      _message = e.what();
      return false;
    }
    return true;
  }

  script_pack_c pack_;
  script_c script_;
};

}  // namespace

// A script names a file outside the data root, by its absolute path and by climbing out of the
// working folder with "../": dofile and loadfile treat it as a missing file (one log line each)
// and never open it, though the file is there and would set a global.
TEST_F(ScriptLoaderTest, DofileAndLoadfileOfANameOutsideTheDataRootAreMissingFiles)
{
  const std::string outside = pack_.writeFile("outside.lua", "escaped = true\n");
  ASSERT_EQ('/', outside[0]);
  std::string climb;
  for (boost::filesystem::path folder = boost::filesystem::current_path(); folder.has_relative_path();
       folder = folder.parent_path())
    climb += "../";
  const std::string climbing = climb + outside.substr(1);
  ASSERT_TRUE(boost::filesystem::exists(climbing));  // the name reaches the file

  for (const std::string& name : {outside, climbing}) {
    SCOPED_TRACE(name);
    open_watch_c watch(outside);
    ASSERT_TRUE(watch.valid());
    log_capture_c logged;
    std::string message;
    EXPECT_FALSE(run("dofile('" + name + "')", message));
    EXPECT_NE(std::string::npos, message.find(name)) << message;
    EXPECT_TRUE(run("f, loadfile_message = loadfile('" + name + "')", message)) << message;
    EXPECT_FALSE(script_.isTable("f"));
    EXPECT_EQ(nullptr, script_.getString("f", nullptr));
    EXPECT_NE(nullptr, std::strstr(script_.getString("loadfile_message", ""), name.c_str()));
    EXPECT_FALSE(script_.getBool("escaped", false));
    // dofile's and loadfile's refusals of the one name are one line, told once.
    EXPECT_EQ(1, logged.lines()) << logged.str();
    EXPECT_NE(std::string::npos, logged.str().find(std::string(dataPathRefusedText) + name)) << logged.str();
    EXPECT_FALSE(watch.touched()) << "the file outside was opened";
  }
}

// A precompiled chunk reaches no state: through each loader a script has, and through the host's
// own load, it is a script error naming the chunk, and the chunk's code never runs.
TEST_F(ScriptLoaderTest, APrecompiledChunkThroughEveryLoaderIsAScriptError)
{
  script_.load("setup.lua", nullptr, "function make() compiled_ran = true end");
  script_.call(nullptr);
  struct case_s {
    const char* loader;
    const char* code;
    const char* chunk;
  };
  const case_s cases[] = {
      {"loadstring", "local f = loadstring(string.dump(make)) f()", "(loadstring)"},
      {"loadstring named", "loadstring(string.dump(make), 'named')()", "named"},
      {"load", "local d = string.dump(make) load(function() local p = d d = nil return p end)()", "=(load)"},
      {"load in pieces",
       "local d = string.dump(make) local n = 0\n"
       "load(function() n = n + 1 if n <= #d then return d:sub(n, n) end end, 'pieces')()",
       "pieces"},
      {"loadfile", "loadfile('scripts/compiled.lua')()", "scripts/compiled.lua"},
      {"dofile", "dofile('scripts/compiled.lua')", "scripts/compiled.lua"},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.loader);
    std::string message;
    EXPECT_FALSE(run(c.code, message));
    EXPECT_NE(std::string::npos, message.find("a precompiled chunk is not loaded")) << message;
    EXPECT_NE(std::string::npos, message.find(c.chunk)) << message;
    EXPECT_FALSE(script_.getBool("compiled_ran", false));
  }

  // The host's own loads: a file of data and a text handed in.
  EXPECT_NE(std::string::npos, messageOf<std::runtime_error>([&] { script_.load("scripts/compiled.lua"); })
                                   .find("scripts/compiled.lua: a precompiled chunk is not loaded"));
  const std::string chunk = precompiledChunk();
  EXPECT_NE(std::string::npos, messageOf<std::runtime_error>([&] { script_.load("given.lua", "main", chunk.c_str()); })
                                   .find("given.lua: a precompiled chunk is not loaded"));
  EXPECT_FALSE(script_.getBool("compiled_ran", false));

  // Source still loads through each of them.
  std::string message;
  EXPECT_TRUE(run("loadstring('a = 1')() load(function() local p = 'b = 2' if p then end return nil end)\n"
                  "local pieces = {'c ', '= 3'} local n = 0\n"
                  "load(function() n = n + 1 return pieces[n] end)()",
                  message))
      << message;
  EXPECT_EQ(1, script_.getInt("a", 0));
  EXPECT_EQ(3, script_.getInt("c", 0));
  // Compile errors keep Lua's answer: nil and the message.
  EXPECT_TRUE(run("f, compile_message = loadstring('x = = 1', 'bad')", message)) << message;
  EXPECT_NE(nullptr, std::strstr(script_.getString("compile_message", ""), "bad\"]:1:"));
}

// A script is bounded by the script bound whatever its name and file system: a pack keeps an entry
// named ".png" up to the image bound (384 MB), and a folder's file has no bound of its own, yet a
// script read of either refuses more than 16 MB before any of it runs, naming the file, its size
// and the bound, through each loader a script has and the host's own load. A script of exactly
// the bound still runs.
TEST_F(ScriptLoaderTest, AScriptIsBoundedAsAScriptWhateverItsNameAndFileSystem)
{
  const uint32_t bound = dpk_fs_c::maxScriptEntry;
  ASSERT_GT(dpk_fs_c::maxEntryClaim("scripts/big.png"), bound);
  // A line that says the script ran, then spaces up to the size; compressed lightly, so the pack
  // believes the claim (a deflate stream of spaces is near the most a stored byte can hold).
  const auto script = [](const std::string& _global, uint32_t _size) {
    std::string text = _global + " = true\n";
    text.resize(_size, ' ');
    return text;
  };
  pack_builder_c packed;
  packed.add("scripts\\big.png", script("big_ran", bound + 1), true, 0, 1);
  packed.add("scripts\\full.png", script("full_ran", bound), true, 0, 1);
  script_pack_c pack(packed);
  ASSERT_TRUE(fileExists("scripts/big.png"));
  ASSERT_TRUE(fileExists("scripts/full.png"));
  const std::string tooLarge = "scripts/big.png holds " + std::to_string(bound + 1) + " bytes, more than the " +
                               std::to_string(bound) + " bytes a script may hold";

  struct case_s {
    const char* loader;
    const char* code;
  };
  const case_s cases[] = {{"dofile", "dofile('scripts/big.png')"}, {"loadfile", "loadfile('scripts/big.png')()"}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.loader);
    std::string message;
    EXPECT_FALSE(run(c.code, message));
    EXPECT_NE(std::string::npos, message.find(tooLarge)) << message;
    EXPECT_FALSE(script_.getBool("big_ran", false));
  }
  EXPECT_NE(std::string::npos, messageOf<std::runtime_error>([&] { script_.load("scripts/big.png"); }).find(tooLarge));

  // A folder's file, named as a script, one byte past the bound (most of it a hole in the file).
  const std::string folderFile = pack.writeFile("big.lua", "folder_ran = true\n");
  ASSERT_EQ(0, ::truncate(folderFile.c_str(), off_t(bound) + 1));
  EXPECT_NE(std::string::npos, messageOf<std::runtime_error>([&] { script_.load(folderFile.c_str()); })
                                   .find(folderFile + " holds " + std::to_string(bound + 1) + " bytes"));
  EXPECT_FALSE(script_.getBool("folder_ran", false));

  std::string message;
  EXPECT_TRUE(run("dofile('scripts/full.png')", message)) << message;
  EXPECT_TRUE(script_.getBool("full_ran", false));
}

namespace {

// Sets the call time limits (both) while it lives.
struct call_limits_s {
  explicit call_limits_s(double _seconds) { script_c::setTimeLimits(_seconds, _seconds); }
  ~call_limits_s()
  {
    script_c::setTimeLimits(script_c::CALL_TIME_LIMIT, script_c::SET_UP_TIME_LIMIT);
    script_c::setCloseCheck(nullptr);
  }
};

std::atomic<bool> closeAsked{false};
bool closeAskedCheck() { return closeAsked.load(); }

}  // namespace

// A call that runs past the limit is stopped with a script error that names the file and line it
// was at and the function called: by name, or the global holding a function pushed as a value (an
// event handler). A script that catches the error with pcall is stopped all the same.
TEST(ScriptCallWatch, ACallRunningPastTheLimitIsStoppedNamingFileAndFunction)
{
  call_limits_s limits(0.5);
  script_c script;
  script.load("levels/spin.lua", nullptr,
              "function onSpin()\n  while true do end\nend\n"
              "function onStubborn()\n  while true do pcall(function() while true do end end) end\nend\n"
              "function quick() done = (done or 0) + 1 end\n");
  script.call(nullptr);

  const std::string byName = messageOf<std::runtime_error>([&] { script.call("onSpin"); });
  EXPECT_NE(std::string::npos, byName.find("[string \"levels/spin.lua\"]:2: the call of onSpin ran longer than 1 s"))
      << byName;

  lua_getglobal(script.getState(), "onStubborn");
  const std::string pushed = messageOf<std::runtime_error>([&] { script.call(nullptr, 0); });
  EXPECT_NE(std::string::npos, pushed.find("levels/spin.lua\"]:5: the call of onStubborn ran longer than 1 s"))
      << pushed;

  // The state goes on serving calls, each with a time of its own.
  script.call("quick");
  script.call("quick");
  EXPECT_EQ(2, script.getInt("done", 0));
  EXPECT_EQ(0, lua_gettop(script.getState()));
}

// While the game is asked to close, a running call is stopped with script_stopped_c.
TEST(ScriptCallWatch, ACallIsStoppedWhenTheGameIsClosing)
{
  call_limits_s limits(script_c::CALL_TIME_LIMIT);
  closeAsked = false;
  script_c::setCloseCheck(closeAskedCheck);
  script_c script;
  script.load("levels/spin.lua", nullptr, "function onSpin() n = 0 while true do n = n + 1 if n == 100000 then ask() end end end");
  lua_register(script.getState(), "ask", [](lua_State*) {
    closeAsked = true;
    return 0;
  });
  script.call(nullptr);
  const std::string message = messageOf<script_stopped_c>([&] { script.call("onSpin"); });
  EXPECT_NE(std::string::npos, message.find("the call of onSpin was stopped: the game is closing")) << message;
  EXPECT_GE(script.getInt("n", 0), 100000);
}

// A save's globals are a script like any other, restored under the call watch: a text that loops
// is stopped at the call's limit and the restore fails; while the game is closing it is stopped
// with script_stopped_c.
TEST(ScriptCallWatch, SavedGlobalsThatLoopAreStoppedLikeACall)
{
  save_archive_c saved;
  saved.setText("lua_funs.txt", "");
  saved.setText("lua_globals.txt", "looped = 0\nwhile true do looped = looped + 1 end\n");
  script_c level;
  {
    call_limits_s limits(0.5);
    EXPECT_THROW(level.restore(*loadedCopy(saved)), std::runtime_error);
    EXPECT_GT(level.getInt("looped", 0), 0);
  }
  call_limits_s limits(script_c::CALL_TIME_LIMIT);
  closeAsked = true;
  script_c::setCloseCheck(closeAskedCheck);
  const std::string message = messageOf<script_stopped_c>([&] { level.restore(*loadedCopy(saved)); });
  EXPECT_NE(std::string::npos, message.find("the call of set_vars was stopped: the game is closing")) << message;
  closeAsked = false;
}

// An error handler given to xpcall is an ordinary call of the script: a handler that never
// returns is stopped like any other code, whether the call it guards failed on its own or was
// itself stopped. xpcall still answers true and the results, or false and the handler's result.
TEST(ScriptCallWatch, AnErrorHandlerThatNeverReturnsIsStopped)
{
  call_limits_s limits(0.5);
  script_c script;
  script.load("levels/trap.lua", nullptr,
              "function spin() while true do end end\n"
              "function onFailing() xpcall(function() error('x') end, spin) end\n"
              "function onSpinning() xpcall(spin, spin) end\n"
              "function answers()\n"
              "  ok, a, b = xpcall(function() return 4, 5 end, spin)\n"
              "  failed, handled = xpcall(function() error('x', 0) end, function(m) return m .. '!' end)\n"
              "  broken, why = xpcall(function() error('x') end, function() error('y') end)\n"
              "end\n");
  script.call(nullptr);

  for (const char* name : {"onFailing", "onSpinning"}) {
    SCOPED_TRACE(name);
    const std::string message = messageOf<std::runtime_error>([&] { script.call(name); });
    EXPECT_NE(std::string::npos, message.find(std::string("the call of ") + name + " ran longer than 1 s")) << message;
  }

  script.call("answers");
  EXPECT_TRUE(script.getBool("ok", false));
  EXPECT_EQ(4, script.getInt("a", 0));
  EXPECT_EQ(5, script.getInt("b", 0));
  EXPECT_FALSE(script.getBool("failed", true));
  EXPECT_STREQ("x!", script.getString("handled", ""));
  EXPECT_FALSE(script.getBool("broken", true));
  EXPECT_STREQ("error in error handling", script.getString("why", ""));
  EXPECT_EQ(0, lua_gettop(script.getState()));
}

// A modder's ways around the watch: a loop inside a coroutine (one made by an earlier call too),
// a loop in the globals' __index reached by a call, a coroutine that catches the stop with pcall.
// Each call is stopped naming its function; an error value whose __tostring loops is never
// turned into text by the host (its message is empty): the failing call returns.
TEST(ScriptCallWatch, LoopsInCoroutinesAndMetamethodsAreStoppedToo)
{
  call_limits_s limits(0.5);
  script_c script;
  script.load("levels/tricks.lua", nullptr,
              "function spin() while true do end end\n"
              "function onWrapped() coroutine.wrap(function() while true do pcall(spin) end end)() end\n"
              "function makeLater() later = coroutine.create(spin) end\n"
              "function onLater() while true do coroutine.resume(later) end end\n"
              "function onIndexed() setmetatable(_G, {__index = spin}) return missing end\n"
              "function onToString() error(setmetatable({}, {__tostring = spin})) end\n");
  script.call(nullptr);
  script.call("makeLater");
  for (const char* name : {"onWrapped", "onLater", "onIndexed"}) {
    SCOPED_TRACE(name);
    const std::string message = messageOf<std::runtime_error>([&] { script.call(name); });
    EXPECT_NE(std::string::npos, message.find(std::string("the call of ") + name + " ran longer than 1 s")) << message;
    EXPECT_NE(std::string::npos, message.find("levels/tricks.lua")) << message;
  }
  EXPECT_EQ("", messageOf<std::runtime_error>([&] { script.call("onToString"); }));
  EXPECT_EQ(0, lua_gettop(script.getState()));
}

// The level's set-up call (the one with a loading bar) has a limit of its own, longer than an
// ordinary call's: a script busy for a second or more passes there and is stopped as an event.
// The second is measured by the host (a steady clock), not by counting work.
TEST(ScriptCallWatch, TheSetUpCallHasTheLongerLimit)
{
  script_c::setTimeLimits(0.25, 600);
  struct restore_s {
    ~restore_s() { script_c::setTimeLimits(script_c::CALL_TIME_LIMIT, script_c::SET_UP_TIME_LIMIT); }
  } restore;
  script_c script;
  lua_register(script.getState(), "seconds", [](lua_State* _state) {
    lua_pushnumber(_state, std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    return 1;
  });
  script.load("levels/busy.lua", nullptr,
              "function busy() local from = seconds() while seconds() - from < 1 do end finished = true end");
  script.call(nullptr);

  int bar = 0;
  script.call("busy", 0, &bar);
  EXPECT_TRUE(script.getBool("finished", false));

  script.load("levels/busy.lua", nullptr, "finished = false");
  script.call(nullptr);
  const std::string message = messageOf<std::runtime_error>([&] { script.call("busy"); });
  EXPECT_NE(std::string::npos, message.find("the call of busy ran longer than 1 s")) << message;
  EXPECT_FALSE(script.getBool("finished", true));
}

// A pattern's items are matched by recursion on the machine's stack: a pattern longer than the
// bound is a script error through each matching function (a plain find excepted), and one of
// the bound's length is matched. 300,000 optional items would overflow the stack.
TEST(ScriptPatterns, APatternLongerThanTheBoundIsAScriptError)
{
  script_c script;
  script.load("levels/match.lua", nullptr,
              "subject = string.rep('a', 300000)\n"
              "huge = string.rep('a?', 150000)\n"
              "longest = string.rep('a?', 2048)\n"
              "function try(code) local ok, m = pcall(loadstring(code)) return m end\n");
  script.call(nullptr);
  // gsub's argument 4 is its count, no plain flag: with it the pattern is bounded all the same.
  for (const char* code : {"string.find(subject, huge)", "subject:match(huge)", "for w in string.gmatch(subject, huge) do end",
                           "for w in string.gfind(subject, huge) do end", "string.gsub(subject, huge, 'b')",
                           "string.gsub(subject, huge, 'b', 1)"}) {
    SCOPED_TRACE(code);
    script.load("levels/match.lua", nullptr, (std::string("failure = try([[") + code + "]])").c_str());
    script.call(nullptr);
    EXPECT_NE(nullptr, std::strstr(script.getString("failure", ""), "pattern of 300000 bytes is longer than 4096"))
        << script.getString("failure", "");
  }
  script.load("levels/match.lua", nullptr,
              "from, to = string.find(subject, longest)\n"
              "plain = string.find(subject .. huge, huge, 1, true)\n");
  script.call(nullptr);
  EXPECT_EQ(1, script.getInt("from", 0));
  EXPECT_EQ(2048, script.getInt("to", 0));
  EXPECT_EQ(300001, script.getInt("plain", 0));
}

// The bound is 4096 bytes, the same through every function of the string library that takes a
// pattern: a pattern of 4096 bytes is matched, one of 4097 refused. The functions come from the
// library itself: each one that reads its argument 2 as a pattern (it calls a malformed one
// malformed) must have a row, so a pattern function the bound leaves out (gfind, gmatch's older
// name) is a failing row. gsub with a count and find whose plain flag is false match a pattern
// too; only find's plain search takes a longer text.
TEST(ScriptPatterns, TheBoundIs4096BytesThroughEveryPatternFunctionOfTheLibrary)
{
  script_c script;
  script.load("levels/match.lua", nullptr,
              "subject = string.rep('a', 5000)\n"
              "function try(code, n)\n"
              "  local ok, m = pcall(loadstring(code), string.rep('a', n))\n"
              "  return ok and 'matched' or m\n"
              "end\n"
              "-- Whether string[name] reads its argument 2 as a pattern: an iterator it returns is run,\n"
              "-- and gsub needs a replacement before it looks at the pattern.\n"
              "function takesPattern(name)\n"
              "  local f = string[name]\n"
              "  for _, extra in ipairs({{}, {'x'}}) do\n"
              "    local ok, m = pcall(function()\n"
              "      local r = f('a', '%', unpack(extra))\n"
              "      if type(r) == 'function' then r() end\n"
              "    end)\n"
              "    if not ok and string.find(tostring(m), 'malformed pattern', 1, true) then return true end\n"
              "  end\n"
              "  return false\n"
              "end\n"
              "found = {}\n"
              "for name, f in pairs(string) do\n"
              "  if type(f) == 'function' and takesPattern(name) then found[#found + 1] = name end\n"
              "end\n"
              "table.sort(found)\n");
  script.call(nullptr);
  const std::vector<std::string> found = script.getArrayStrings("found");
  // The library's own pattern functions are found at all (the probe works).
  for (const char* name : {"find", "gmatch", "gsub", "match"})
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), name)) << name;

  const struct {
    const char* function;
    const char* code;
  } rows[] = {
      {"find", "local p = ... return string.find(subject, p)"},
      {"find", "local p = ... return string.find(subject, p, 1, false)"},
      {"match", "local p = ... return subject:match(p)"},
      {"gmatch", "local p = ... for w in string.gmatch(subject, p) do end"},
      {"gfind", "local p = ... for w in string.gfind(subject, p) do end"},
      {"gsub", "local p = ... return string.gsub(subject, p, 'b')"},
      {"gsub", "local p = ... return string.gsub(subject, p, 'b', 1)"},
  };
  for (const std::string& function : found) {
    SCOPED_TRACE("string." + function);
    int covered = 0;
    for (const auto& row : rows) {
      if (function != row.function) continue;
      ++covered;
      for (int length : {4096, 4097}) {
        SCOPED_TRACE(std::string(row.code) + " with " + std::to_string(length) + " bytes");
        script.load("levels/match.lua", nullptr,
                    (std::string("result = try([[") + row.code + "]], " + std::to_string(length) + ")").c_str());
        script.call(nullptr);
        const std::string result = script.getString("result", "");
        if (length == 4096)
          EXPECT_EQ("matched", result);
        else
          EXPECT_NE(std::string::npos, result.find("pattern of 4097 bytes is longer than 4096")) << result;
      }
    }
    EXPECT_GT(covered, 0) << "string." << function << " takes a pattern and has no row";
  }
  script.load("levels/match.lua", nullptr,
              "needle = string.rep('b', 5000)\n"
              "plain = string.find(subject .. needle, needle, 1, true)\n");
  script.call(nullptr);
  EXPECT_EQ(5001, script.getInt("plain", 0));
}

namespace {

// The process's peak resident memory so far, in bytes.
size_t peakMemory()
{
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return size_t(usage.ru_maxrss) * 1024;
}

// The call time limit of the memory tests' calls. A call that fills the cap takes a second or two,
// and many times that on a busy machine: under the game's limit (CALL_TIME_LIMIT) such a call was
// stopped as a runaway now and then, which tells nothing about memory. The limit still ends a call
// that never stops in bounded time.
constexpr double MEMORY_TEST_CALL_SECONDS = 240.0;

}  // namespace

// Every state the host makes holds at most MEMORY_LIMIT (128 MiB): a script that builds more (one
// huge string, a table that grows without end, many strings of 16 MiB) fails its call with a script
// error that names the script and the function, and the process never holds much more than that.
// The state goes on serving calls.
TEST(ScriptMemory, AStateHoldsAtMostItsLimitAndTheCallPastItNamesTheScript)
{
  EXPECT_EQ(size_t(128) << 20, script_c::MEMORY_LIMIT);
  const size_t peakBefore = peakMemory();
  const call_limits_s unhurried(MEMORY_TEST_CALL_SECONDS);
  script_c script;
  script.load("levels/hungry.lua", nullptr,
              "kilo = string.rep('x', 1024)\n"
              "function bigString() s = string.rep(kilo, 2^20) end\n"
              "function bigTable() t = {} for n = 1, 1e9 do t[n] = n end end\n"
              "function manyStrings() t = {} for n = 1, 1000 do t[n] = string.rep(kilo, 2^14) .. n end end\n"
              "function release() s = nil t = nil collectgarbage() released = (released or 0) + 1 end\n");
  script.call(nullptr);
  const script_memory_s* memory = scriptMemoryOf(script.getState());
  ASSERT_NE(nullptr, memory);
  EXPECT_EQ(script_c::MEMORY_LIMIT, memory->limit);
  const size_t usedBefore = memory->used;
  for (const char* name : {"bigString", "bigTable", "manyStrings"}) {
    SCOPED_TRACE(name);
    const std::string message = messageOf<std::runtime_error>([&] { script.call(name); });
    EXPECT_EQ("[string \"levels/hungry.lua\"]: the call of " + std::string(name) +
                  " needed more than 128 MB of script memory and was stopped",
              message);
    EXPECT_LE(memory->used, script_c::MEMORY_LIMIT);
    script.call("release");
  }
  // A function pushed as a value (an event handler) is named by the global that holds it.
  lua_getglobal(script.getState(), "bigTable");
  const std::string pushed = messageOf<std::runtime_error>([&] { script.call(nullptr, 0); });
  EXPECT_NE(std::string::npos, pushed.find("the call of bigTable needed more than 128 MB")) << pushed;
  script.call("release");
  EXPECT_EQ(0, lua_gettop(script.getState()));
  EXPECT_EQ(4, script.getInt("released", 0));
  EXPECT_LT(memory->used, usedBefore + (size_t(16) << 20));
  // Without the limit the huge string (a gigabyte in one library call) alone took gigabytes.
  EXPECT_LT(peakMemory() - peakBefore, size_t(1) << 30);
}

namespace {

int openLibrariesForTest(lua_State* _state)
{
  openScriptLibraries(_state);
  return 0;
}

}  // namespace

// Garbage alone never reaches the cap: a call that makes many short-lived values (boxes with a
// collector each) runs to completion however often it is called, and the state's memory stays far
// below the cap, while a script whose live memory grows past it is still stopped. The rule is the
// same at any cap: a state capped at 16 MB sees garbage many times its cap for an eighth of the
// work that the game's 128 MB would take, which a busy machine does in seconds.
TEST(ScriptMemory, ShortLivedValuesNeverReachTheCap)
{
  const call_limits_s unhurried(MEMORY_TEST_CALL_SECONDS);
  constexpr size_t cap = size_t(16) << 20;
  lua_State* state = scriptNewState(cap);
  ASSERT_NE(nullptr, state);
  const std::unique_ptr<lua_State, void (*)(lua_State*)> closed(
      state, [](lua_State* _state) { scriptCloseState(_state, "temporaries"); });
  ASSERT_EQ(0, lua_cpcall(state, openLibrariesForTest, nullptr));
  script_c script(state);
  script.load("levels/temporaries.lua", nullptr,
              "function temporaries() for i = 1, 12500 do local v = vec3_c(i, 0, 0) local h = hpb_c(0, 0, 0) end end\n"
              "function keep() kept = kept or {} for i = 1, 1e8 do kept[#kept + 1] = {i} end end\n");
  script.call(nullptr);
  const script_memory_s* memory = scriptMemoryOf(state);
  ASSERT_NE(nullptr, memory);
  EXPECT_EQ(cap, memory->limit);
  size_t most = 0;
  for (int n = 0; n < 20; ++n) {
    SCOPED_TRACE(n);
    ASSERT_NO_THROW(script.call("temporaries"));
    most = std::max(most, memory->used);
  }
  EXPECT_LT(most, cap / 2);
  const std::string message = messageOf<std::runtime_error>([&] { script.call("keep"); });
  EXPECT_EQ("[string \"levels/temporaries.lua\"]: the call of keep needed more than 16 MB of script memory and was "
            "stopped",
            message);
}

// A call stopped at the cap while it makes values (the memory error lands at any allocation,
// also while a value's box is made or handed to the collector) leaves no object behind: the
// process's leak check passes. Caps a few hundred bytes apart land the error at different points.
TEST(ScriptMemory, ACallStoppedAtTheCapWhileMakingValuesLeavesNoObjectBehind)
{
  for (size_t cap = (size_t(3) << 20); cap < (size_t(3) << 20) + 24 * 97; cap += 97) {
    SCOPED_TRACE(cap);
    lua_State* state = scriptNewState(cap);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(0, lua_cpcall(state, openLibrariesForTest, nullptr));
    ASSERT_EQ(0, luaL_loadstring(state, "t = {} for i = 1, 1e7 do t[i] = hpb_c(i, 0, 0) local v = vec3_c(i, 0, 0) "
                                        "t[-i] = vec3_c(v.x, 1, 1) end"));
    const script_call_s result = scriptWatchedCall(state, 0, "fill");
    EXPECT_EQ(LUA_ERRMEM, result.status) << lua_tostring(state, -1);
    EXPECT_FALSE(result.memoryText.empty());
    scriptCloseState(state, "fill");
  }
}

// The default limits of a fresh process: ten seconds for a call, two minutes for the level's
// set-up call (tests change them, so a process of its own reads them).
TEST(ScriptCallWatch, TheDefaultLimitsAreTenSecondsAndTwoMinutesForTheSetUp)
{
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "call %g s, set-up %g s\n", script_c::callTimeLimit(), script_c::setUpTimeLimit());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "call 10 s, set-up 120 s");
  GTEST_FLAG_SET(death_test_style, style);
}

namespace {

// A script whose function _call never returns where the call watch's hook could stop it, run in
// a process of its own under the watchdog with the given limits.
struct held_case_s {
  const char* what;
  const char* script;
  const char* call;
  bool endRequested;  // the process was told to end before the call
  const char* line;   // what the watchdog writes
};

[[noreturn]] void runHeld(const held_case_s& _case)
{
  // A watchdog that fails to end the process must not leave it running: the alarm's signal ends
  // it, which the test sees as the wrong end.
  ::alarm(60);
  script_c::setTimeLimits(_case.endRequested ? 60 : 0.5, 60);
  script_watchdog_c::start(_case.endRequested ? 60 : 0.5, 0.5);
  if (_case.endRequested) script_watchdog_c::noteEndRequest();
  {
    script_c script;
    script.load("levels/held.lua", nullptr, _case.script);
    script.call(nullptr);
    try {
      if (_case.call) script.call(_case.call);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the call failed: %s\n", e.what());
    }
  }
  std::fprintf(stderr, "the script ended\n");
  std::_Exit(0);
}

}  // namespace

// Where the hook cannot stop a script (the interpreter runs finalisers with hooks off; a library
// call is one instruction), the watchdog ends the process with a line that names the script: once
// the work has run past its limit and the grace, or the grace after the process was told to end.
TEST(ScriptWatchdog, ScriptWorkOutOfTheHooksReachEndsTheProcessNamingTheScript)
{
  const char* const loopingFinaliser =
      "function collect()\n"
      "  vec3_c.__gc = function() while true do end end\n"
      "  for n = 1, 10 do local v = vec3_c(1, 2, 3) end\n"
      "  collectgarbage()\n"
      "end\n";
  const held_case_s cases[] = {
      {"a class table's finaliser that loops", loopingFinaliser, "collect", false,
       "levels/held\\.lua\"]: the call of collect ran longer than 1 s where it could not be stopped; the game ends"},
      {"a pattern that backtracks without end",
       "function match() return (string.rep('a', 40)):find(string.rep('a*', 15) .. 'b') end\n", "match", false,
       "levels/held\\.lua\"]: the call of match ran longer than 1 s where it could not be stopped; the game ends"},
      {"a finaliser that loops while the state closes",
       "vec3_c.__gc = function() while true do end end\nkept = vec3_c(1, 2, 3)\n", nullptr, false,
       "closing the script state of levels/held\\.lua ran longer than 1 s where it could not be stopped"},
      {"a finaliser that loops after the process was told to end", loopingFinaliser, "collect", true,
       "levels/held\\.lua\"]: the call of collect did not stop when the game was told to end; the game ends"},
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const held_case_s& held : cases) {
    SCOPED_TRACE(held.what);
    EXPECT_EXIT(runHeld(held), ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS), held.line);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

namespace {

// Runs _statement in a process of its own (a death test) and gives the seconds it took.
template <class F>
double secondsOf(F&& _run)
{
  const auto from = std::chrono::steady_clock::now();
  _run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A piece of script work of the watched thread whose deadline was _late seconds ago (negative:
// is still ahead), holding the thread for ever after it opened _opened (when given).
[[noreturn]] void holdWork(double _late, bool _endRequested, const char* _opened)
{
  // A watchdog that fails to end the process in time must not leave it running: the alarm's
  // signal ends it, which the test sees as the wrong end.
  ::alarm(12);
  script_watchdog_c::start();
  if (_endRequested) script_watchdog_c::noteEndRequest();
  const auto now = std::chrono::steady_clock::now();
  script_section_c work("levels/held.lua: the call of main",
                        now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(_late)),
                        1);
  memory_fs_c files;
  files.files["levels\\part.png"] = "part";
  if (_opened) ifile_c opened(_opened, &files);
  for (volatile unsigned n = 0;; n = n + 1) {
  }
}

}  // namespace

// The watchdog of the game (its default graces) ends held work 10 s past its limit, and 5 s after
// the process was told to end, whatever the limit: work 7 s past its limit ends 3 s later, work
// told to end 5 s later. Its line names the file the work opened last, as it was named: a load
// that holds the game names itself.
TEST(ScriptWatchdog, TheGracesAreTenSecondsPastTheLimitAndFiveAfterTheEndRequest)
{
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const double pastLimit = secondsOf([] {
    EXPECT_EXIT(holdWork(7, false, "levels/part.png"), ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS),
                "levels/held\\.lua: the call of main ran longer than 1 s where it could not be stopped; the game ends "
                "\\(the last file it opened: \"levels/part\\.png\"\\)");
  });
  EXPECT_GE(pastLimit, 3.0);
  const double told = secondsOf([] {
    EXPECT_EXIT(holdWork(-60, true, nullptr), ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS),
                "levels/held\\.lua: the call of main did not stop when the game was told to end; the game ends\n");
  });
  EXPECT_GE(told, 5.0);
  GTEST_FLAG_SET(death_test_style, style);
}

// Work that ends in time is never touched: a loop the hook stops, and calls that return, under a
// watchdog with a short grace, even after the process was told to end.
TEST(ScriptWatchdog, WorkThatEndsInTimeIsLeftAlone)
{
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        script_c::setTimeLimits(0.5, 0.5);
        script_watchdog_c::start(1, 1);
        script_c script;
        script.load("levels/quick.lua", nullptr,
                    "function spin() while true do end end\n"
                    "function quick() n = (n or 0) + 1 end\n");
        script.call(nullptr);
        try {
          script.call("spin");
        } catch (const std::runtime_error& e) {
          std::fprintf(stderr, "%s\n", e.what());
        }
        script_watchdog_c::noteEndRequest();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) script.call("quick");
        script_watchdog_c::stop();
        std::fprintf(stderr, "still here after %d calls\n", script.getInt("n", 0));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "the call of spin ran longer than 1 s and was stopped\n(.|\n)*still here after");
  GTEST_FLAG_SET(death_test_style, style);
}

namespace {

// The watched thread in a turn of its loop, told to end and held there (or in the script work
// _sectioned opens), after what the case does first; the watchdog's end grace is half a second.
struct held_turn_s {
  const char* what;
  void (*before)(memory_fs_c& _files);  // what the thread did before the held turn (or null)
  void (*during)(memory_fs_c& _files);  // what it does in the turn before it is held (or null)
  const char* decoding;                 // the file it opens and decodes while held (or null)
  bool sectioned;                       // held inside script work that opened nothing
  const char* line;                     // what the watchdog writes, to the end of the line
};

[[noreturn]] void holdTurn(const held_turn_s& _case)
{
  // A watchdog that fails to end the process must not leave it running: the alarm's signal ends
  // it, which the test sees as the wrong end.
  ::alarm(30);
  script_watchdog_c::start(60, 0.5);
  memory_fs_c files;
  files.files["menu\\a.png"] = "a";
  files.files["menu\\old.png"] = "old";
  files.files["menu\\other.png"] = "other";
  if (_case.before) _case.before(files);
  watched_turn_c turn("a frame");
  busy_with_c state("the state", "menu");
  if (_case.during) _case.during(files);
  std::unique_ptr<busy_with_c> decode;
  if (_case.decoding) {
    decode.reset(new busy_with_c("decoding", _case.decoding));
    ifile_c opened(_case.decoding, &files);
  }
  script_watchdog_c::noteEndRequest();
  std::unique_ptr<script_section_c> section;
  if (_case.sectioned)
    section.reset(new script_section_c("menu/main.lua: the call of draw", std::chrono::steady_clock::now() +
                                                                             std::chrono::seconds(60), 60));
  for (volatile unsigned n = 0;; n = n + 1) {
  }
}

void openOld(memory_fs_c& _files) { ifile_c opened("menu/old.png", &_files); }

}  // namespace

// After the process was told to end, a turn of the watched thread's loop that does not come back
// within the end grace ends the process with a line naming what it was busy with (the labels open
// then, not those closed before) and the file that turn, or its script work, opened last: not one
// an earlier turn or piece of work opened, nor one another thread opened.
TEST(ScriptWatchdog, ATurnHeldAfterTheEndRequestEndsTheProcessNamingWhatItWasBusyWith)
{
  const held_turn_s cases[] = {
      {"a decode in the menu's frame", nullptr, nullptr, "menu/a.png", false,
       "the game was busy with a frame: the state \"menu\": decoding \"menu/a.png\" and did not move on for 1 s after "
       "it was told to end; the game ends \\(the last file it opened: \"menu/a\\.png\"\\)\n"},
      {"a label closed before the hold",
       nullptr,
       [](memory_fs_c&) { busy_with_c drawn("drawing the menu"); }, nullptr, false,
       "the game was busy with a frame: the state \"menu\" and did not move on for 1 s after it was told to "
       "end; the game ends\n"},
      {"a file an earlier turn opened",
       [](memory_fs_c& _files) {
         watched_turn_c earlier("a frame");
         openOld(_files);
       },
       nullptr, nullptr, false,
       "the game was busy with a frame: the state \"menu\" and did not move on for 1 s after it was told to "
       "end; the game ends\n"},
      {"a file another thread opened", nullptr,
       [](memory_fs_c& _files) { std::thread([&_files] { ifile_c opened("menu/other.png", &_files); }).join(); },
       nullptr, false,
       "the game was busy with a frame: the state \"menu\" and did not move on for 1 s after it was told to "
       "end; the game ends\n"},
      {"script work after a piece of work that opened a file", nullptr,
       [](memory_fs_c& _files) {
         script_section_c earlier("menu/main.lua: the call of load",
                                  std::chrono::steady_clock::now() + std::chrono::seconds(60), 60);
         openOld(_files);
       },
       nullptr, true, "menu/main\\.lua: the call of draw did not stop when the game was told to end; the game ends\n"},
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const held_turn_s& held : cases) {
    SCOPED_TRACE(held.what);
    EXPECT_EXIT(holdTurn(held), ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS), held.line);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

// A turn that keeps moving on after the end request (a load opening file after file, beginning and
// ending labels) is still ended once it has held the thread for the cap, with a line of its own.
TEST(ScriptWatchdog, ATurnThatKeepsMovingOnIsEndedAtTheCap)
{
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(30);
        script_watchdog_c::start(60, 2, 3);
        memory_fs_c files;
        files.files["menu\\a.png"] = "a";
        watched_turn_c turn("a window message");
        busy_with_c state("loading the state", "menu");
        script_watchdog_c::noteEndRequest();
        for (;;) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ifile_c opened("menu/a.png", &files);
          busy_with_c decoding("decoding", "menu/a.png");
        }
      },
      ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS),
      "the game was busy with a window message: loading the state \"menu\"(: decoding \"menu/a\\.png\")? and did not come back to its loop "
      "within 3 s of being told to end; the game ends \\(the last file it opened: \"menu/a\\.png\"\\)\n");
  GTEST_FLAG_SET(death_test_style, style);
}

namespace {

// The watched thread told to end and then held in what _hold does (which never returns), under a
// watchdog whose end grace is half a second and whose cap is two seconds.
struct held_end_s {
  const char* what;
  void (*hold)();
  const char* line;  // what the watchdog writes, to the end of the line
};

[[noreturn]] void spin()
{
  for (volatile unsigned n = 0;; n = n + 1) {
  }
}

[[noreturn]] void holdAfterTheEndRequest(const held_end_s& _case)
{
  // A watchdog that fails to end the process must not leave it running: the alarm's signal ends
  // it, which the test sees as the wrong end.
  ::alarm(15);
  script_watchdog_c::start(60, 0.5, 2);
  script_watchdog_c::noteEndRequest();
  _case.hold();
  std::_Exit(0);
}

}  // namespace

// From the end request on, the process ends within the cap whatever the watched thread is in: a
// shutdown step that never ends (after the loop, or inside the turn that closed the window, where
// the turn's half-second grace gives way to the cap), or nothing watched at all (script work that
// comes back in time is in WithTheDefaultGraces below). The line names what held it.
TEST(ScriptWatchdog, WhateverHoldsTheThreadAfterTheEndRequestTheProcessEndsAtTheCap)
{
  const held_end_s cases[] = {
      {"a shutdown step after the loop",
       [] {
         shutting_down_c down;
         busy_with_c step("the renderer");
         spin();
       },
       "the game was busy with shutting down: the renderer and did not end within 2 s of being told to end; the "
       "game ends\n"},
      {"a shutdown step inside the turn that closed the window",
       [] {
         watched_turn_c turn("a window message");
         shutting_down_c down;
         busy_with_c step("the level");
         spin();
       },
       "the game was busy with a window message: shutting down: the level and did not end within 2 s of being told "
       "to end; the game ends\n"},
      {"nothing watched", [] { spin(); },
       "the game did not end within 2 s of being told to end; the game ends\n"},
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const held_end_s& held : cases) {
    SCOPED_TRACE(held.what);
    const double seconds = secondsOf([&held] {
      EXPECT_EXIT(holdAfterTheEndRequest(held), ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS), held.line);
    });
    // Not before the cap: the turn's and the script work's half-second graces did not end it.
    EXPECT_GE(seconds, 2.0);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

namespace {

// A clock the test sets for the watchdog, in seconds from the end request, and the looks the
// watchdog took (its thread reads the clock once a look).
namespace set_clock {
const std::chrono::nanoseconds told(std::chrono::seconds(1000));
std::atomic<long long> at{told.count()};
std::atomic<unsigned> looks{0};
std::thread::id watched;

std::chrono::steady_clock::time_point now()
{
  if (std::this_thread::get_id() != watched) ++looks;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at.load()));
}

// Sets the clock to _seconds from the request and waits for the watchdog to take a whole look at
// that time: a look begun after the change, and the next one.
void to(double _seconds)
{
  at.store(told.count() + std::llround(_seconds * 1e9));
  const unsigned seen = looks.load();
  while (looks.load() < seen + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Whether the process lived through a time: a line the expectation reads before the watchdog's.
void lived(const char* _when) { std::fprintf(stderr, "alive at %s\n", _when); }

}  // namespace set_clock

struct graced_end_s {
  const char* what;
  double endGrace, turnCap;
  void (*hold)();  // from before the request on; returns when nothing ended the process
  const char* line;  // what the process writes, to the end of the line
};

}  // namespace

// The watchdog's figures on a clock the test sets, so that the order of its rules does not depend
// on the machine's pace: a turn that does not move on ends 5 s after the request ("5 s" in the line),
// a labelled step's beginning and its end each count as moving on, the cap ends a turn that keeps
// moving on 10 s after the request, even one begun after it, and script work that comes back in
// time, over and over, inside one turn, is named when the cap finds the thread in it.
TEST(ScriptWatchdog, WithTheDefaultGracesTheTurnRuleAndTheCapEndTheProcessOnTime)
{
  using set_clock::lived;
  using set_clock::to;
  const graced_end_s cases[] = {
      {"a turn that does not move on, begun before the request", script_watchdog_c::END_GRACE,
       script_watchdog_c::TURN_CAP,
       [] {
         to(-1.0);
         watched_turn_c turn("a frame");
         to(0.0);
         script_watchdog_c::noteEndRequest();
         to(5.0);
         lived("5 s");
         to(5.001);
       },
       "alive at 5 s\nthe game was busy with a frame and did not move on for 5 s after it was told to end; the "
       "game ends\n"},
      {"a labelled step begins and ends", script_watchdog_c::END_GRACE, 60,
       [] {
         watched_turn_c turn("a frame");
         script_watchdog_c::noteEndRequest();
         {
           to(4.0);
           busy_with_c step("loading");
           to(8.9);
           lived("8.9 s");
           to(9.0);
         }
         to(13.9);
         lived("13.9 s");
         to(14.001);
       },
       "alive at 8\\.9 s\nalive at 13\\.9 s\nthe game was busy with a frame and did not move on for 5 s after it "
       "was told to end; the game ends\n"},
      {"a turn begun after the request that moves on every 4 s", script_watchdog_c::END_GRACE,
       script_watchdog_c::TURN_CAP,
       [] {
         script_watchdog_c::noteEndRequest();
         to(1.0);
         watched_turn_c turn("a window message");
         for (double t = 1.0; t <= 9.0; t += 4.0) {
           to(t);
           busy_with_c step("loading");
         }
         to(10.0);
         lived("10 s");
         to(10.001);
       },
       "alive at 10 s\nthe game was busy with a window message and did not come back to its loop within 10 s of "
       "being told to end; the game ends\n"},
      {"script work that comes back in time, over and over, inside one turn", script_watchdog_c::END_GRACE,
       script_watchdog_c::TURN_CAP,
       [] {
         watched_turn_c turn("a frame");
         script_watchdog_c::noteEndRequest();
         // Each call of 3 s moves the turn on with its label: neither the call's grace nor the
         // turn's runs out, in a call or between two.
         const char* const tick = "levels/a.lua: the call of tick";
         for (double t = 0.0; t < 9.0; t += 3.0) {
           to(t);
           script_section_c work(tick, set_clock::now() + std::chrono::seconds(60), 60);
           busy_with_c step("the level script");
           to(t + 3.0);
         }
         script_section_c work(tick, set_clock::now() + std::chrono::seconds(60), 60);
         busy_with_c step("the level script");
         to(10.0);
         lived("10 s");
         to(10.001);
       },
       "alive at 10 s\nlevels/a\\.lua: the call of tick did not stop when the game was told to end; the game "
       "ends\n"},
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const graced_end_s& held : cases) {
    SCOPED_TRACE(held.what);
    EXPECT_EXIT(
        {
          ::alarm(30);
          set_clock::watched = std::this_thread::get_id();
          set_clock::at.store(set_clock::told.count());
          script_watchdog_c::useClock(set_clock::now);
          script_watchdog_c::start(script_watchdog_c::LIMIT_GRACE, held.endGrace, held.turnCap);
          held.hold();
          // Nothing ended the process: a wrong end, seen in the status and the lines.
          std::fprintf(stderr, "not ended\n");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS), held.line);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

// Turns are watched only after the end request, and each one from its own start or its last move:
// a long turn before the request, turns that each come back just inside the end grace after it,
// and a long turn that keeps moving on (a load opening file after file, then beginning and ending
// labels) are left alone. On a clock the test sets, so that a busy machine's pace (a sleep that
// oversleeps the grace) cannot end the process.
TEST(ScriptWatchdog, TurnsThatComeBackInTimeAreLeftAlone)
{
  using set_clock::to;
  const double grace = script_watchdog_c::END_GRACE, step = grace - 0.1;
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(30);
        set_clock::watched = std::this_thread::get_id();
        set_clock::at.store(set_clock::told.count());
        script_watchdog_c::useClock(set_clock::now);
        // The cap is far past the minute the turns take.
        script_watchdog_c::start(script_watchdog_c::LIMIT_GRACE, grace, 600);
        to(-100.0);
        {
          watched_turn_c turn("a frame");
          to(-1.0);
        }
        to(0.0);
        script_watchdog_c::noteEndRequest();
        double t = 0.0;
        int turns = 0;
        for (; turns < 4; ++turns, t += step) {
          watched_turn_c turn("a frame");
          to(t + step);
        }
        memory_fs_c files;
        files.files["menu\\a.png"] = "a";
        {
          watched_turn_c loading("a window message");
          for (int n = 0; n < 4; ++n) {
            t += step;
            to(t);
            ifile_c opened("menu/a.png", &files);
          }
          for (int n = 0; n < 4; ++n) {
            t += step;
            to(t);
            busy_with_c decoding("decoding", "menu/a.png");
          }
          to(t + step);
        }
        script_watchdog_c::stop();
        std::fprintf(stderr, "still here after %d turns, %.1f s after the request\n", turns, t + step);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "still here after 4 turns, 63\\.7 s after the request\n");
  GTEST_FLAG_SET(death_test_style, style);
}

// A shutdown that ends within the cap after the end request is left alone, also one whose step
// takes longer than a turn's grace without moving on; the process ends as it would have.
TEST(ScriptWatchdog, AShutdownThatEndsInTimeIsLeftAlone)
{
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(30);
        // The cap is far past the two seconds the steps take: a busy machine does not reach it.
        script_watchdog_c::start(60, 0.5, 10);
        script_watchdog_c::noteEndRequest();
        {
          watched_turn_c turn("a window message");
          shutting_down_c down;
          busy_with_c step("the level");
          std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        {
          shutting_down_c down;
          busy_with_c step("the renderer");
          std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        script_watchdog_c::stop();
        std::fprintf(stderr, "shut down\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "shut down\n");
  GTEST_FLAG_SET(death_test_style, style);
}

// Memory that runs out names the file the current turn opened last, never one an earlier turn
// opened: a turn that opened nothing names no file.
TEST(ScriptWatchdog, OutOfMemoryNamesOnlyTheFileItsOwnTurnOpened)
{
  memory_fs_c files;
  files.files["levels\\old.lua"] = "a";
  files.files["menu\\new.xml"] = "b";
  const auto starve = [] {
    try {
      std::get_new_handler()();
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  };
  script_watchdog_c::start();
  {
    watched_turn_c turn("a frame");
    ifile_c opened("levels/old.lua", &files);
  }
  {
    watched_turn_c turn("a frame");
    busy_with_c busy("loading the menu", "menu/x.xml");
    EXPECT_TRUE(starve());
  }
  EXPECT_EQ("out of memory while the game was busy with a frame: loading the menu \"menu/x.xml\"",
            script_watchdog_c::outOfMemoryText());
  {
    watched_turn_c turn("a frame");
    busy_with_c busy("loading the menu", "menu/x.xml");
    ifile_c opened("menu/new.xml", &files);
    EXPECT_TRUE(starve());
  }
  EXPECT_EQ("out of memory while the game was busy with a frame: loading the menu \"menu/x.xml\" (the last file it "
            "opened: \"menu/new.xml\")",
            script_watchdog_c::outOfMemoryText());
  // Inside a script's call (a service that keeps what the script hands it), the script is named;
  // a piece of script work that is over names nothing.
  {
    watched_turn_c turn("a frame");
    busy_with_c busy("the state", "level");
    {
      script_section_c call("levels/m.lua: the call of onHoard",
                            std::chrono::steady_clock::now() + std::chrono::seconds(10), 10);
      EXPECT_TRUE(starve());
    }
    // The host raises the failure again once the call is over: the script stays named.
    const bad_allocation_c again;
  }
  EXPECT_EQ("out of memory while the game was busy with a frame: the state \"level\" (the script at work: "
            "levels/m.lua: the call of onHoard)",
            script_watchdog_c::outOfMemoryText());
  // A failure of other work after it in the same turn names no script.
  {
    watched_turn_c turn("a frame");
    {
      script_section_c call("levels/m.lua: the call of onHoard",
                            std::chrono::steady_clock::now() + std::chrono::seconds(10), 10);
      EXPECT_TRUE(starve());
    }
    busy_with_c drawing("drawing the scene");
    EXPECT_TRUE(starve());
  }
  EXPECT_EQ("out of memory while the game was busy with a frame: drawing the scene",
            script_watchdog_c::outOfMemoryText());
  {
    watched_turn_c turn("a frame");
    {
      script_section_c call("levels/m.lua: the call of onHoard",
                            std::chrono::steady_clock::now() + std::chrono::seconds(10), 10);
    }
    EXPECT_TRUE(starve());
  }
  EXPECT_EQ("out of memory while the game was busy with a frame", script_watchdog_c::outOfMemoryText());
  script_watchdog_c::stop();
}

// A start forgets an end request noted before it (a shell closed earlier in the same process): the
// new run is not ended for it, however old it is.
TEST(ScriptWatchdog, AStartForgetsAnEarlierEndRequest)
{
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(30);
        script_watchdog_c::start(60, 0.5, 0.5);
        script_watchdog_c::noteEndRequest();
        script_watchdog_c::stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        script_watchdog_c::start(60, 0.5, 0.5);
        {
          watched_turn_c turn("a frame");
          std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        script_watchdog_c::stop();
        std::fprintf(stderr, "still here\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "still here\n");
  GTEST_FLAG_SET(death_test_style, style);
}
