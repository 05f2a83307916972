#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <lua.hpp>
#include <tolua++.h>

#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "tests/foundation/script/package/probe_types.h"

int tolua_probe_package_open(lua_State* _state);
int tolua_probe_release_package_open(lua_State* _state);

namespace {

// A state with the base library and one probe package only (no math package).
class probe_state_c {
public:
  explicit probe_state_c(int (*_open)(lua_State*) = tolua_probe_package_open)
  {
    lua_pushcfunction(state_, luaopen_base);
    lua_call(state_, 0, 0);
    _open(state_);
    if (_open == tolua_probe_package_open) EXPECT_EQ(run("p = probe_c:new_local()"), "");
  }
  ~probe_state_c() { lua_close(state_); }

  lua_State* get() const { return state_; }

  // Runs _code; the error message, or empty on success.
  std::string run(const std::string& _code)
  {
    if (luaL_loadstring(state_, _code.c_str()) != 0 || lua_pcall(state_, 0, 0, 0) != 0) {
      std::string message = lua_tostring(state_, -1) ? lua_tostring(state_, -1) : "(no message)";
      lua_pop(state_, 1);
      return message.empty() ? "(empty message)" : message;
    }
    return std::string();
  }

  // The number the expression evaluates to (NaN on an error).
  double number(const std::string& _expression)
  {
    const std::string code = "return " + _expression;
    if (luaL_loadstring(state_, code.c_str()) != 0 || lua_pcall(state_, 0, 1, 0) != 0) {
      ADD_FAILURE() << _expression << ": " << lua_tostring(state_, -1);
      lua_pop(state_, 1);
      return 0.0 / 0.0;
    }
    const double value = lua_tonumber(state_, -1);
    lua_pop(state_, 1);
    return value;
  }

private:
  lua_State* state_ = luaL_newstate();
};

TEST(ProbePackage, IntegerArgumentsAndFieldsAreTruncatedNeverCast)
{
  probe_state_c lua;
  const struct {
    const char* code;
    const char* read;
    double expected;
  } table[] = {
      {"p:takeInt(2.9)", "p.lastInt", 2},
      {"p:takeInt(-2.9)", "p.lastInt", -2},
      {"p:takeInt(2147483647)", "p.lastInt", INT32_MAX},
      {"p:takeInt(1e300)", "p.lastInt", INT32_MIN},
      {"p:takeInt(-1e300)", "p.lastInt", INT32_MIN},
      {"p:takeInt(0/0)", "p.lastInt", INT32_MIN},
      {"p:takeInt(2147483648)", "p.lastInt", INT32_MIN},
      {"p:takeUnsigned(4278190080)", "p.lastUnsigned", 4278190080.0},  // a packed colour arrives whole
      {"p:takeUnsigned(-1)", "p.lastUnsigned", 4294967295.0},
      {"p:takeUnsigned(1e300)", "p.lastUnsigned", 0},
      {"p:takeShort(-7.5)", "p.lastShort", -7},
      {"p:takeShort(70000)", "p.lastShort", 4464},
      {"p.count = 1e300", "p.count", INT32_MIN},
      {"p.count = -3.99", "p.count", -3},
      {"p.packed = 4294967295", "p.packed", 4294967295.0},
      {"p.values[1] = 7.9", "p.values[1]", 7},
      {"p.values[3] = -1e300", "p.values[3]", INT32_MIN},
      {"s = p:sum(1e300, 5)", "s", static_cast<double>(INT32_MIN) + 5},
  };
  for (const auto& row : table) {
    EXPECT_EQ(lua.run(row.code), "") << row.code;
    EXPECT_EQ(lua.number(row.read), row.expected) << row.code;
  }
}

TEST(ProbePackage, ArgumentTestsAreKeptOutsideReleaseMode)
{
  probe_state_c lua;
  const struct {
    const char* code;
    const char* part;
  } table[] = {
      {"p:takeInt('x')", "argument #2 is 'string'"},
      {"p:takeInt({})", "argument #2 is 'table'"},
      {"p:takeInt()", "argument #2"},
      {"p:sum(1)", "argument #3"},
      {"probeKindValue(5)", "argument #1"},
      {"probeTokenValue(nil)", "argument #1 is 'nil'"},
      {"local v = p.values[4]", "array indexing out of range"},
      {"local v = p.values[-1]", "array indexing out of range"},
      {"local v = p.values[1e300]", "array indexing out of range"},
      {"p.values[-1e300] = 1", "array indexing out of range"},
      {"p.values['x'] = 1", "invalid type in array indexing"},
  };
  for (const auto& row : table) EXPECT_NE(lua.run(row.code).find(row.part), std::string::npos) << row.code;
  EXPECT_EQ(lua.number("p.lastInt"), 0);  // no refused call reached the object
}

TEST(ProbePackage, SelfIsTestedAlongTheClassTree)
{
  probe_state_c lua;
  probe_c readOnly;
  tolua_pushusertype(lua.get(), &readOnly, "const probe_c");
  lua_setglobal(lua.get(), "ro");

  // With the argument tests kept, self goes through the generator's own test: a missing self, a
  // value of another kind or class, and a read-only value where a plain one is declared fail it
  // with the message of the argument tests; nil passes that test and stops at "invalid 'self'".
  const struct {
    const char* code;
    const char* part;
  } refused[] = {
      {"probe_c.takeInt(nil, 1)", "invalid 'self' in function 'takeInt'"},
      {"probe_c.takeInt()", "argument #1 is '[no object]'; 'probe_c' expected"},
      {"probe_c.takeInt(5, 1)", "argument #1 is 'number'"},
      {"probe_c.takeInt({}, 1)", "argument #1 is 'table'"},
      {"probe_c.takeInt(probe_c, 1)", "argument #1 is"},
      {"probe_c.takeInt(probe_base_c(), 1)", "argument #1 is 'probe_base_c'"},  // a base value is no derived value
      {"probe_c.takeInt(ro, 1)", "argument #1 is 'const probe_c'; 'probe_c' expected"},
      {"probe_base_c.setCount(ro, 1)", "argument #1 is 'const probe_c'; 'probe_base_c' expected"},
      {"probe_c.sum(nil, 1, 2)", "invalid 'self' in function 'sum'"},
      {"probe_c.kindOf(nil, 1)", "invalid 'self' in function 'kindOf'"},
      {"probe_c.token(nil, 1)", "invalid 'self' in function 'token'"},
      {"probe_base_c.setCount(nil, 1)", "invalid 'self' in function 'setCount'"},
      {"probe_base_c.baseValue('p')", "argument #1 is 'string'"},
      {"local v = probe_c['.get'].lastInt(nil)", "argument #1 is 'nil'"},
      {"probe_c['.set'].lastInt(nil, 1)", "argument #1 is 'nil'"},
      {"local v = probe_base_c['.get'].count(probe_base_c)", "argument #1 is"},
  };
  for (const auto& row : refused) EXPECT_NE(lua.run(row.code).find(row.part), std::string::npos) << row.code << ": " << lua.run(row.code);
  EXPECT_EQ(readOnly.lastInt, 0);
  EXPECT_EQ(readOnly.count, 0);

  // A derived value is a valid self of the base's methods; a read-only value is one of const
  // methods and of the field accessors.
  EXPECT_EQ(lua.run("probe_base_c.setCount(p, 4)"), "");
  EXPECT_EQ(lua.number("probe_base_c.baseValue(p)"), 40);
  readOnly.count = 5;
  EXPECT_EQ(lua.number("probe_base_c.baseValue(ro) + probe_c.sum(ro, 1, 2)"), 53);
  EXPECT_EQ(lua.number("ro.count + probe_base_c['.get'].count(ro)"), 10);
}

// A read-only value the program holds is seen, never written: its fields and array members refuse
// assignment through every path a script has, while an unmarked read-only copy stays writable.
TEST(ProbePackage, AHeldReadOnlyValueRefusesFieldAndArrayWrites)
{
  probe_state_c lua;
  probe_c held, copy;
  held.lastInt = 7;
  held.values[1] = 5;
  tolua_pushusertype(lua.get(), &held, "const probe_c");
  scriptMarkHeldReadOnly(lua.get(), -1);
  lua_setglobal(lua.get(), "held");
  tolua_pushusertype(lua.get(), &copy, "const probe_c");
  lua_setglobal(lua.get(), "copy");

  const struct {
    const char* code;
    const char* part;
  } refused[] = {
      {"held.lastInt = 3", "error in accessing variable 'lastInt'.\n     argument #1 is 'const probe_c'; 'probe_c' expected"},
      {"held.count = 3", "argument #1 is 'const probe_c'; 'probe_base_c' expected"},  // a field of the base
      {"probe_c['.set'].lastInt(held, 3)", "argument #1 is 'const probe_c'"},
      {"held.values[1] = 3", "read-only 'self' in accessing array 'values'"},
      {"local a = held.values; a[2] = 3", "read-only 'self' in accessing array 'values'"},
  };
  for (const auto& row : refused) EXPECT_NE(lua.run(row.code).find(row.part), std::string::npos) << row.code << ": " << lua.run(row.code);
  EXPECT_EQ(held.lastInt, 7);
  EXPECT_EQ(held.count, 0);
  EXPECT_EQ(held.values[1], 5);
  EXPECT_EQ(held.values[2], 0);
  EXPECT_EQ(lua.number("held.lastInt + held.values[1]"), 12);  // reads go on

  EXPECT_EQ(lua.run("copy.lastInt = 3; copy.count = 4; copy.values[1] = 6; p.values[1] = 8"), "");
  EXPECT_EQ(copy.lastInt, 3);
  EXPECT_EQ(copy.count, 4);
  EXPECT_EQ(copy.values[1], 6);
  EXPECT_EQ(lua.number("p.values[1]"), 8);
}

TEST(ProbePackage, BoxedValuesAreDeletedAsTheyWereMade)
{
  ASSERT_EQ(probe_token_c::live, 0);
  {
    probe_state_c lua;
    // A class this package does not declare, returned by value.
    EXPECT_EQ(lua.run("t = p:token(7)"), "");
    EXPECT_EQ(lua.number("probeTokenValue(t)"), 7);
    EXPECT_EQ(probe_token_c::live, 1);
    EXPECT_EQ(lua.run("t = nil; collectgarbage('collect')"), "");
    EXPECT_EQ(probe_token_c::live, 0);  // destroyed, not just freed

    // An enumeration and a class of a package the state lacks; AddressSanitizer reports a value
    // made with new and released with free.
    EXPECT_EQ(lua.run("k = p:kindOf(5); v = p:position()"), "");
    EXPECT_EQ(lua.number("probeKindValue(k)"), probe_kind_large);
    EXPECT_EQ(lua.number("probeKindValue(p:kindOf(1))"), probe_kind_small);
    EXPECT_EQ(lua.run("k = nil; v = nil; collectgarbage('collect')"), "");

    // Values still held when the state closes go the same way.
    EXPECT_EQ(lua.run("t1, t2 = p:token(1), p:token(2); k = p:kindOf(0)"), "");
    EXPECT_EQ(probe_token_c::live, 2);
  }
  EXPECT_EQ(probe_token_c::live, 0);
}

TEST(ProbePackage, ReleaseModeIsTheLibrarysChoice)
{
  probe_state_c lua(tolua_probe_release_package_open);
  ASSERT_EQ(lua.run("h = probe_holder_c()"), "");
  // Numbers missing or of another kind count as 0; integers are still truncated.
  const struct {
    const char* code;
    double expected;
  } numbers[] = {
      {"h:takeInt()", 0}, {"h:takeInt('x')", 0}, {"h:takeInt('7.5')", 7}, {"h:takeInt(1e300)", INT32_MIN},
  };
  for (const auto& row : numbers) {
    EXPECT_EQ(lua.run(row.code), "") << row.code;
    EXPECT_EQ(lua.number("h.lastInt"), row.expected) << row.code;
  }
  // Self and object values are still tested, fields included.
  const struct {
    const char* code;
    const char* part;
  } refused[] = {
      {"probe_holder_c.takeInt(nil, 1)", "argument #1 is 'nil'"},
      {"probe_holder_c.here(5)", "argument #1 is 'number'"},
      {"probe_holder_c.takeInt(probe_holder_c, 1)", "argument #1 is"},
      {"probe_holder_c.takeInt({}, 1)", "argument #1 is 'table'"},
      {"h.where = nil", "invalid type in variable assignment"},
      {"h.where = 5", "invalid type in variable assignment"},
      {"h.where = h", "invalid type in variable assignment"},
  };
  for (const auto& row : refused) EXPECT_NE(lua.run(row.code).find(row.part), std::string::npos) << row.code;
  EXPECT_EQ(lua.run("h.where = h:here()"), "");
  EXPECT_EQ(lua.number("h:whereX()"), 4);

  // In release mode a read-only value is a valid self of every method, as the math package's read-only
  // row copies are.
  probe_holder_c readOnly;
  tolua_pushusertype(lua.get(), &readOnly, "const probe_holder_c");
  lua_setglobal(lua.get(), "ro");
  EXPECT_EQ(lua.run("ro:takeInt(9)"), "");
  EXPECT_EQ(readOnly.lastInt, 9);

  // A read-only value the program holds and marks refuses the methods that write (outside
  // release mode the generator's own test does that for every read-only value) and field
  // assignments; reading methods and field reads still take it.
  probe_holder_c held;
  held.where = vec3_c(2, 0, 0);
  tolua_pushusertype(lua.get(), &held, "const probe_holder_c");
  scriptMarkHeldReadOnly(lua.get(), -1);
  lua_setglobal(lua.get(), "held");
  EXPECT_NE(lua.run("held:takeInt(5)").find("argument #1 is 'const probe_holder_c'; 'probe_holder_c' expected"),
            std::string::npos);
  EXPECT_EQ(lua.number("held:whereX() + held.lastInt"), 2 - 1);
  EXPECT_NE(lua.run("held.lastInt = 3").find("argument #1 is 'const probe_holder_c'; 'probe_holder_c' expected"),
            std::string::npos);
  EXPECT_EQ(lua.run("ro:takeInt(10); ro.lastInt = ro.lastInt + 1"), "");  // the unmarked one is still taken
  EXPECT_EQ(readOnly.lastInt, 11);
  EXPECT_EQ(held.lastInt, -1);
}

// A script past its time limit is stopped on entry to its next call of a bound function (a method,
// a constructor, a function), at the line of the call, in either mode, though the hook that stops
// scripts (every few thousand instructions) has not run yet: thousands of calls of a service that
// takes a while fit between two of its runs. Nothing of the call, nor after it, runs. A limit of 0
// puts every call past it.
TEST(ProbePackage, ACallPastTheTimeLimitStopsTheScriptAtItsLine)
{
  struct limits_s {
    limits_s() { script_c::setTimeLimits(0, 0); }
    ~limits_s() { script_c::setTimeLimits(script_c::CALL_TIME_LIMIT, script_c::SET_UP_TIME_LIMIT); }
  };
  const struct {
    int (*open)(lua_State*);
    const char* value;  // made before the limit
    const char* call;
    const char* check;  // 1 when the call did not run
  } calls[] = {
      {tolua_probe_package_open, "p = probe_c:new_local()", "p:takeInt(5)", "p.lastInt == 0"},
      {tolua_probe_package_open, "made = 0", "made = probe_c:new_local()", "made == 0"},
      {tolua_probe_package_open, "kind = 0", "kind = probeKindValue(1)", "kind == 0"},
      {tolua_probe_release_package_open, "h = probe_holder_c()", "h:takeInt(5)", "h.lastInt == -1"},
  };
  for (const auto& row : calls) {
    SCOPED_TRACE(row.call);
    probe_state_c lua(row.open);
    ASSERT_EQ(lua.run(row.value), "");
    const std::string code = std::string("done = 0\n") + row.call + "\ndone = 1";
    ASSERT_EQ(luaL_loadbuffer(lua.get(), code.data(), code.size(), "probe"), 0);
    script_call_s call;
    {
      limits_s limits;
      call = scriptWatchedCall(lua.get(), 0, "probe");
    }
    ASSERT_NE(call.status, 0);
    EXPECT_STREQ(lua_tostring(lua.get(), -1), "[string \"probe\"]:2: the call of probe ran longer than 0 s and was stopped");
    lua_pop(lua.get(), 1);
    EXPECT_EQ(lua.number("done"), 0);
    EXPECT_EQ(lua.number(std::string("(") + row.check + ") and 1 or 0"), 1);
  }
}

TEST(ProbePackage, RuntimeCallsStayInsideTheValue)
{
  const int liveBefore = probe_base_c::live;
  {
    probe_state_c lua;
    // Program objects, seen by the script as their base class, as a game package returns units.
    probe_c derived, readOnlyDerived;
    probe_base_c base;
    tolua_pushusertype(lua.get(), &derived, "probe_base_c");
    lua_setglobal(lua.get(), "asBase");
    tolua_pushusertype(lua.get(), &base, "probe_base_c");
    lua_setglobal(lua.get(), "plainBase");
    tolua_pushusertype(lua.get(), &readOnlyDerived, "const probe_base_c");
    lua_setglobal(lua.get(), "readOnlyBase");

    // Down the class tree only to the class the object really is; up and to itself always.
    EXPECT_EQ(lua.run("d = tolua.cast(asBase, 'probe_c'); d:takeInt(3)"), "");
    EXPECT_EQ(derived.lastInt, 3);
    EXPECT_EQ(lua.number("(rawequal(d, asBase) and 1 or 0) + (rawequal(tolua.cast(p, 'probe_base_c'), p) and 2 or 0)"), 3);
    const char* refusedCasts[] = {
        "tolua.cast(plainBase, 'probe_c')",       // a base object is no derived object
        "tolua.cast(readOnlyBase, 'probe_c')",    // read-only stays read-only
        "tolua.cast(p, 'probe_token_c')",         // not on the class tree
        "tolua.cast(p, 'probe_kind_e')",
        "tolua.cast(rawget(p.values, '.self'), 'probe_c')",  // a bare address
        "tolua.cast(p, 'tolua_gc')",
        "tolua.cast(p, 'no_such_c')",
    };
    for (const char* cast : refusedCasts) EXPECT_EQ(lua.run(std::string("assert(") + cast + " == nil)"), "") << cast;
    // A refused cast leaves the value's class as it was.
    EXPECT_NE(lua.run("probe_c.takeInt(plainBase, 1)").find("argument #1 is 'probe_base_c'"), std::string::npos);
    EXPECT_EQ(lua.number("tolua.cast(readOnlyBase, 'const probe_c') ~= nil and 1 or 0"), 1);

    // Ownership: only what the script made with new goes to the collector, which deletes it.
    const int live = probe_base_c::live;
    EXPECT_EQ(lua.run("made = probe_c:new(); assert(tolua.takeownership(made)); assert(not tolua.takeownership(made))"), "");
    EXPECT_EQ(probe_base_c::live, live + 1);
    EXPECT_EQ(lua.run("made = nil; collectgarbage('collect')"), "");
    EXPECT_EQ(probe_base_c::live, live);
    const char* refusedTakes[] = {
        "tolua.takeownership(asBase)", "tolua.takeownership(plainBase)", "tolua.takeownership(p)",
        "tolua.takeownership(rawget(p.values, '.self'))", "tolua.takeownership(5)",
    };
    for (const char* take : refusedTakes) EXPECT_EQ(lua.run(std::string("assert(not ") + take + ")"), "") << take;
    EXPECT_EQ(lua.run("assert(not tolua.releaseownership(rawget(p.values, '.self')))"), "");
    EXPECT_EQ(lua.run("asBase, plainBase, d = nil; collectgarbage('collect')"), "");
    EXPECT_EQ(lua.run("assert(tolua.setpeer == nil and tolua.inherit == nil)"), "");
  }
  EXPECT_EQ(probe_base_c::live, liveBefore);
}

TEST(ProbePackage, ADeletedValueIsDeadAndDeletedOnce)
{
  const int liveBefore = probe_base_c::live;
  {
    probe_state_c lua;
    const int live = probe_base_c::live;
    // Owned by the state (the call form), made by new, and returned as a base value.
    EXPECT_EQ(lua.run("owned, made = probe_c(), probe_c:new(); asBase = tolua.cast(owned, 'probe_base_c')"), "");
    EXPECT_EQ(probe_base_c::live, live + 2);
    EXPECT_EQ(lua.run("owned:delete(); made:delete()"), "");
    EXPECT_EQ(probe_base_c::live, live);  // deleted at once
    const char* dead[] = {"owned:takeInt(1)", "asBase:baseValue()", "made:delete()", "local n = owned.count",
                          "owned.lastInt = 2", "probe_base_c.delete(owned)"};
    for (const char* code : dead) EXPECT_NE(lua.run(code), "") << code;
    // The collector and the closing state delete nothing twice.
    EXPECT_EQ(lua.run("owned, made, asBase = nil; collectgarbage('collect'); kept = probe_c()"), "");
    EXPECT_EQ(probe_base_c::live, live + 1);
    EXPECT_EQ(lua.run("again = probe_c:new(); again:delete()"), "");
  }
  EXPECT_EQ(probe_base_c::live, liveBefore);
}

TEST(ProbePackage, AClassTableKeepsItsOwnCollector)
{
  const int tokensBefore = probe_token_c::live;
  const int probesBefore = probe_base_c::live;
  {
    probe_state_c lua;
    // A script gives one class the collector of another, or none, before values are collected.
    EXPECT_EQ(lua.run("local t = p:token(1); rawset(probe_base_c, '.collector', getmetatable(t)['.collector'])"), "");
    EXPECT_EQ(lua.run("rawset(probe_c, '.collector', function() end)"), "");
    EXPECT_EQ(lua.run("local b, c = probe_base_c(), probe_c(); b, c = nil; collectgarbage('collect')"), "");
    EXPECT_EQ(probe_token_c::live, tokensBefore);
    EXPECT_EQ(probe_base_c::live, probesBefore + 1);  // p only
  }
  EXPECT_EQ(probe_token_c::live, tokensBefore);
  EXPECT_EQ(probe_base_c::live, probesBefore);
}

TEST(ProbePackage, ATypeWithoutAClassTableKeepsOneValuePerAddress)
{
  // Types a package names without a class table, as vec3_c is beside a package that has no math
  // classes: the runtime's common cache holds their values.
  lua_State* state = luaL_newstate();
  lua_pushcfunction(state, luaopen_base);
  lua_call(state, 0, 0);
  tolua_open(state);
  tolua_usertype(state, "probe_whole_c");
  tolua_usertype(state, "probe_part_c");
  float values[12] = {};
  auto push = [&](const char* _global, const char* _type) {
    scriptPushUsertype(state, values, _type);
    lua_setglobal(state, _global);
  };
  auto run = [&](const char* _code) {
    std::string message;
    if (luaL_loadstring(state, _code) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
      message = lua_tostring(state, -1) ? lua_tostring(state, -1) : "(no message)";
      lua_pop(state, 1);
    }
    return message;
  };
  // The same address pushed again is the same value of its type, never the type's metatable.
  push("a", "const probe_whole_c");
  push("b", "const probe_whole_c");
  EXPECT_EQ(run("assert(rawequal(a, b) and type(b) == 'userdata' and tolua.type(b) == 'const probe_whole_c')"), "");
  // Another type at the address takes the value over (the runtime's one value per address)...
  push("c", "const probe_part_c");
  EXPECT_EQ(run("assert(rawequal(a, c) and tolua.type(a) == 'const probe_part_c')"), "");
  // ...unless each type has a cache of its own, as a class table has.
  scriptEnsureTypeCache(state, "probe_whole_c");
  scriptEnsureTypeCache(state, "probe_part_c");
  push("whole", "const probe_whole_c");
  push("part", "const probe_part_c");
  push("wholeAgain", "probe_whole_c");
  EXPECT_EQ(run("assert(not rawequal(whole, part) and tolua.type(whole) == 'probe_whole_c')\n"
                "assert(tolua.type(part) == 'const probe_part_c' and rawequal(whole, wholeAgain))"),
            "");
  lua_close(state);
}

}  // namespace
