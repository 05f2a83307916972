// The unit class game_object_c in a level's script state: the refusals of the binding rules with
// their exact texts, what each function reads and writes in the unit's record, views that follow
// the unit, copies the state owns, and exceptions of the unit's operations.

#include "tests/game/script/unit_fixture.h"

#include "foundation/script/script_memory.h"

#include "tests/app/object/app_fixture.h"

namespace {

TEST_F(unit_script_test, RefusedCallsGiveTheExactTexts)
{
  runCaseFile("unit_error_cases.lua");
  // Nothing refused reached a unit.
  EXPECT_TRUE(unit.log.empty());
  EXPECT_EQ(0, unit.getIFF());
  EXPECT_EQ(0, readOnlyUnit.getIFF());
  EXPECT_EQ(nullptr, unit.getNotCollidingObject());
  EXPECT_TRUE(unit.getPosition() == vec3_c(0, 0, 0));
  EXPECT_TRUE(unit.getTransformation() == mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));
}

TEST_F(unit_script_test, EveryFunctionChecksItsSelfAndArguments)
{
  runCaseFile("unit_signature_cases.lua");
  // Refused calls reached no unit.
  EXPECT_TRUE(unit.log.empty());
  EXPECT_TRUE(readOnlyUnit.log.empty());
  EXPECT_FALSE(unit.isKilled());
  EXPECT_FALSE(readOnlyUnit.isKilled());
}

TEST_F(unit_script_test, FunctionsReadAndWriteTheUnit)
{
  other.setParent(&unit);
  runCaseFile("unit_cases.lua");
  EXPECT_EQ(-2147483648, unit.getIFF());
  EXPECT_FALSE(unit.isImmortal());
  EXPECT_EQ("tank column", unit.getDetailedCategory());
  EXPECT_TRUE(unit.getLinearVelocity() == vec3_c(3, 4, 0));
  EXPECT_TRUE(unit.getAngularVelocity() == vec3_c(0, 1, 0));
  EXPECT_TRUE(unit.getOrientation() == mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0));
  EXPECT_TRUE(unit.getPosition() == vec3_c(10, 11, 12));
  EXPECT_EQ(2, unit.getPilotID());
  EXPECT_EQ(&other, unit.getNotCollidingObject());
  EXPECT_EQ(nullptr, other.getNotCollidingObject());
  EXPECT_TRUE(other.isKilled());
  EXPECT_EQ((std::vector<std::string>{"hit 5 none none", "hit 1 11 1,2,3", "hit_area 2 11 3", "hit_area 0 none -2147483648",
                                      "animate 0.5 1.5",
                                      "apply"}),
            unit.log);
}

// A unit's placement, motion and hit point are checked where a script hands them: a number not
// finite or past the world (1e6), or a turn that is not a rotation, leaves the unit as it was.
TEST_F(unit_script_test, APlacementMotionOrHitPointNotFiniteOrPastTheWorldLeavesTheUnitAsItWas)
{
  unit.setPosition(vec3_c(1, 2, 3));
  const char* const refused[] = {
      "u:setPosition(vec3_c(0/0, 0, 0))",
      "u:setPosition(vec3_c(0, 1.000001e6, 0))",
      "u:setPosition(vec3_c(0, 0, -1/0))",
      "u:setLinearVelocity(vec3_c(0/0, 0, 0))",
      "u:setAngularVelocity(vec3_c(0, 1/0, 0))",
      "u:setOrientation(mat3x3_c(2, 0, 0, 0, 1, 0, 0, 0, 1))",   // a scale
      "u:setOrientation(mat3x3_c(-1, 0, 0, 0, 1, 0, 0, 0, 1))",  // a mirror image
      "u:setOrientation(mat3x3_c(0/0, 0, 0, 0, 1, 0, 0, 0, 1))",
      "u:setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1e7, 0))",
      "u:setTransformation(mat4x3_c(0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5))",
      "u:hit(1, nil, vec3_c(1/0, 0, 0))",
  };
  for (const char* code : refused) {
    EXPECT_EQ("", run(code)) << code;
    EXPECT_TRUE(unit.getPosition() == vec3_c(1, 2, 3)) << code;
    EXPECT_TRUE(unit.getOrientation() == mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1)) << code;
    EXPECT_TRUE(unit.getLinearVelocity() == vec3_c(0, 0, 0)) << code;
    EXPECT_TRUE(unit.getAngularVelocity() == vec3_c(0, 0, 0)) << code;
  }
  EXPECT_TRUE(unit.log.empty());
  // The world's own numbers and a rotation within rounding are taken.
  EXPECT_EQ("", run("u:setPosition(vec3_c(-1e6, 0, 1e6)) u:hit(1, nil, vec3_c(0, 0, 1e6))"));
  EXPECT_TRUE(unit.getPosition() == vec3_c(-1e6f, 0, 1e6f));
  EXPECT_EQ(unit.log, std::vector<std::string>{"hit 1 none 0,0,1e+06"});
}

TEST_F(unit_script_test, AReadPositionFollowsTheUnitWithoutANewCall)
{
  ASSERT_EQ("", run("p = u:getPosition() v = u:getLinearVelocity() t = u:getTransformation()"));
  unit.setPosition(vec3_c(4, 5, 6));
  unit.setLinearVelocity(vec3_c(0, 0, -2));
  EXPECT_EQ("", run("assert(p.x == 4 and p.y == 5 and p.z == 6 and t.y == 5 and v.z == -2)"));
}

TEST_F(unit_script_test, AReadPositionCannotBeWrittenThrough)
{
  unit.setPosition(vec3_c(1, 2, 3));
  const struct {
    const char* code;
    const char* part;
  } refused[] = {
      {"u:getPosition().x = 7", "error in accessing variable 'x'.\n     argument #1 is 'const vec3_c'; 'vec3_c' expected."},
      {"p = u:getPosition(); p.z = 7", "argument #1 is 'const vec3_c'; 'vec3_c' expected."},
      {"u:getPosition():set(7, 7, 7)", "argument #1 is 'const vec3_c'; 'vec3_c' expected."},
      {"u:getTransformation().y = 7", "argument #1 is 'const mat4x3_c'"},
  };
  for (const auto& row : refused) {
    const std::string error = run(row.code);
    EXPECT_NE(error.find(row.part), std::string::npos) << row.code << ": " << error;
  }
  // A row assigned to the read-only transformation never reaches the unit.
  run("u:getTransformation()[4] = vec3_c(7, 7, 7)");
  EXPECT_TRUE(unit.getPosition() == vec3_c(1, 2, 3));
  EXPECT_TRUE(unit.getTransformation() == mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3));
  EXPECT_EQ("", run("assert(u:getPosition().x == 1)"));
}

TEST_F(unit_script_test, ThrownExceptionsArriveAsScriptErrorsAndAtTheHost)
{
  unit.failApply = true;
  // In the script: a Lua error carrying the message.
  EXPECT_EQ("", run("ok, message = pcall(u.applyTransformation, u)"));
  EXPECT_FALSE(script.getBool("ok", true));
  EXPECT_STREQ(recording_unit_c::applyFailure, script.getString("message", ""));
  // At the host: the level's call turns it back into std::runtime_error.
  script.load("mission.lua", "main", "u:applyTransformation()");
  try {
    script.call("main");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& _error) {
    EXPECT_NE(std::string(_error.what()).find(recording_unit_c::applyFailure), std::string::npos) << _error.what();
  }
  // The state goes on working.
  unit.failApply = false;
  EXPECT_EQ("", run("u:applyTransformation()"));
  EXPECT_EQ(std::vector<std::string>{"apply"}, unit.log);
}

TEST_F(unit_script_test, UnitsStayTheProgramsAndOneValueEach)
{
  int deleted = 0;
  {
    script_c other;
    openGamePackage(other);
    recording_unit_c* pooled = new recording_unit_c(20, OBJ_TORPEDO, "fish", &manager, &deleted);
    for (int i = 0; i < 3; ++i) {
      scriptPushUsertype(other.getState(), pooled, "game_object_c");
      scriptPushUsertype(other.getState(), pooled, "game_object_c");
      EXPECT_TRUE(lua_rawequal(other.getState(), -1, -2));
      lua_pop(other.getState(), 2);
      lua_gc(other.getState(), LUA_GCCOLLECT, 0);
    }
    publishUnit(other.getState(), "kept", pooled);
    EXPECT_EQ("", runLua(other.getState(), "kept:kill() kept = nil collectgarbage('collect')"));
    EXPECT_EQ(0, deleted);
    EXPECT_TRUE(pooled->isKilled());
    delete pooled;
    EXPECT_EQ(1, deleted);
  }
  // Closing a state deletes none of the units it held.
  recording_unit_c* unitOfClosedState = new recording_unit_c(21, OBJ_BOAT, "ship", &manager, &deleted);
  {
    script_c closed;
    openGamePackage(closed);
    publishUnit(closed.getState(), "ship", unitOfClosedState);
  }
  EXPECT_EQ(1, deleted);
  delete unitOfClosedState;
}

// Units made and killed for ever: the pool lets go of the one that waited longest past its bound
// among the kinds never made again (jets here), never of a vehicle, building or person on foot. The
// first one let go of stays as its class's remains; every script state that still holds a later
// one, whatever class it was handed as, finds those remains there: a dead unit that answers every
// call (isDead() true), never an error or the freed unit, but with the freed unit's own uid and
// name. At the level's end the values are dead.
TEST_F(unit_script_test, AUnitThePoolLetsGoOfAnswersAsADeadUnitInEveryScriptThatHeldIt)
{
  int deleted = 0;
  object_manager_c units;
  script_c menu;
  openGamePackage(menu);
  auto* first = new recording_unit_c(100, OBJ_JET_PLANE, "first", &units, &deleted);
  auto* vehicle = new recording_unit_c(101, OBJ_VEHICLE, "vehicle", &units, &deleted);
  auto* later = new recording_unit_c(102, OBJ_JET_PLANE, "later", &units, &deleted);
  auto* second = new recording_unit_c(103, OBJ_JET_PLANE, "second", &units, &deleted);
  publishUnit(state(), "first", first, "jet_plane_c");
  publishUnit(state(), "vehicle", vehicle, "vehicle_c");
  publishUnit(state(), "later", later, "jet_plane_c");
  publishUnit(state(), "second", second);
  publishUnit(menu.getState(), "later", later);
  const auto killJets = [&](uint32_t _from, size_t _count) {
    for (uint32_t uid = _from; uid < _from + _count; ++uid)
      (new recording_unit_c(uid, OBJ_JET_PLANE, "filler", &units, &deleted))->kill();
    units.tick(0, 0);
  };
  first->kill();
  vehicle->kill();
  units.tick(0, 0);
  later->kill();
  second->kill();
  units.tick(0, 0);
  killJets(200, object_manager_c::MAX_POOLED - 3);
  // 512 jets wait; the vehicle is not counted.
  EXPECT_EQ(0, deleted);
  killJets(1000, 1);
  // The first jet went and stays as the jets' remains, its value its own.
  EXPECT_EQ(0, deleted);
  EXPECT_EQ(1u, units.getRemainsCount());
  EXPECT_EQ("", runLua(state(), "assert(first:isDead() and first:getNameA() == 'first')"));
  killJets(1001, 2);
  // The later jet and the second are freed: both states find the remains in the later one's value,
  // as the jet it was handed as or as a unit, answering as a dead unit with its own uid and name,
  // asked as a method or through a class table.
  EXPECT_EQ(2, deleted);
  for (lua_State* holder : {state(), menu.getState()})
    EXPECT_EQ("", runLua(holder, "assert(later:isDead() and not later:isAlive() and later:getNameA() == 'later' "
                                 "and later:getUID() == 102)\n"
                                 "assert(game_object_c.getUID(later) == 102 and game_object_c.getNameA(later) == 'later')\n"
                                 "later:kill() assert(later:getPosition() ~= nil and later:getIFF() == 0)"));
  // A table keyed by uid keeps both freed jets, each under its own uid and name; the remains keep
  // theirs.
  EXPECT_EQ("", runLua(state(), "local byUid = {}\n"
                                "for _, jet in ipairs({first, later, second}) do byUid[jet:getUID()] = jet end\n"
                                "assert(byUid[100] == first and byUid[102] == later and byUid[103] == second)\n"
                                "assert(second:isDead() and second:getNameA() == 'second')\n"
                                "assert(first:getUID() == 100 and first:getNameA() == 'first')"));
  // Each freed value's own answers live in its state, within its memory, and go when the script
  // lets go of the value: 64 jets named with 16 KiB each, held and then freed, take their names'
  // bytes in the state until the script drops them.
  const std::string longName(16384, 'n');
  for (uint32_t i = 0; i < 64; ++i) {
    auto* jet = new recording_unit_c(3000 + i, OBJ_JET_PLANE, (longName + std::to_string(i)).c_str(), &units, &deleted);
    publishUnit(state(), ("held" + std::to_string(i)).c_str(), jet, "jet_plane_c");
    jet->kill();
  }
  units.tick(0, 0);
  // A value with a finaliser goes in the second full collection after the script let go of it,
  // and what a weak-keyed entry kept for it in the third.
  const auto used = [&] {
    for (int i = 0; i < 3; ++i) lua_gc(state(), LUA_GCCOLLECT, 0);
    return scriptMemoryOf(state())->used;
  };
  const size_t held = used();
  killJets(4000, object_manager_c::MAX_POOLED);
  EXPECT_EQ(2 + 64 + int(object_manager_c::MAX_POOLED), deleted);
  EXPECT_EQ("", runLua(state(), "assert(held7:getUID() == 3007 and held7:getNameA() == string.rep('n', 16384) .. '7')"));
  const size_t freed = used();
  EXPECT_GE(freed, held + 64 * longName.size());
  EXPECT_EQ("", runLua(state(), "for i = 0, 63 do _G['held' .. i] = nil end"));
  EXPECT_LT(used(), held + longName.size());
  // A state at its memory cap when a unit it holds is let go of has no room for its answers: the
  // value is dead there (a script error naming the function), never the freed unit.
  auto* capped = new recording_unit_c(6000, OBJ_JET_PLANE, "capped", &units, &deleted);
  publishUnit(state(), "capped", capped, "jet_plane_c");
  capped->kill();
  units.tick(0, 0);
  script_memory_s* memory = scriptMemoryOf(state());
  const size_t limit = memory->limit;
  memory->limit = used();
  killJets(6100, object_manager_c::MAX_POOLED);
  memory->limit = limit;
  EXPECT_EQ(nullptr, units.findKept(6000));
  const std::string cappedError = runLua(state(), "return capped:getUID()");
  EXPECT_NE(std::string::npos, cappedError.find("getUID")) << cappedError;
  // The vehicle waits to be made again however many jets go.
  const int before = deleted;
  killJets(5000, 3 * object_manager_c::MAX_POOLED);
  EXPECT_EQ(before + 3 * int(object_manager_c::MAX_POOLED), deleted);
  EXPECT_EQ(vehicle, units.findKept(101));
  EXPECT_EQ("", runLua(state(), "assert(vehicle:isDead() and vehicle:getNameA() == 'vehicle')"));
  // The level ends: the remains go with the others, and a value that held them is dead as well as
  // the units' own, in the menu's script as in the level's, a unit still alive included.
  auto* survivor = new recording_unit_c(950, OBJ_VEHICLE, "survivor", &units, &deleted);
  publishUnit(menu.getState(), "survivor", survivor);
  units.clear();
  EXPECT_EQ(0u, units.getRemainsCount());
  const struct {
    const char* code;
    const char* function;
  } dead[] = {{"return later:getNameA()", "getNameA"}, {"return later:getUID()", "getUID"},
              {"return first:isDead()", "isDead"},    {"return vehicle:isDead()", "isDead"},
              {"return second:getUID()", "getUID"}};
  for (lua_State* holder : {state(), menu.getState()})
    for (const auto& call : dead) {
      if (holder != state() && std::string(call.code).find("later") == std::string::npos) continue;
      const std::string error = runLua(holder, call.code);
      EXPECT_NE(std::string::npos, error.find(call.function)) << call.code << ": " << error;
      EXPECT_EQ(std::string::npos, error.find("nil value")) << call.code << ": " << error;
    }
  EXPECT_NE(std::string::npos, runLua(menu.getState(), "return survivor:getNameA()").find("getNameA"));
}

TEST_F(unit_script_test, ATorpedoCastHasExactlyTheFunctionsOfTheUnitClass)
{
  recording_unit_c torpedo(30, OBJ_TORPEDO, "fish", &manager);
  recording_unit_c bomb(31, OBJ_WW2BOMB, "egg", &manager);
  recording_unit_c parachute(32, OBJ_PARACHUTE, "chute", &manager);
  publishUnit(state(), "torpedo", &torpedo);
  publishUnit(state(), "bomb", &bomb);
  publishUnit(state(), "parachute", &parachute);
  EXPECT_EQ("", run(
      // Every function a value reaches through its class table and the tables of its bases.
      "local function functionsOf(value)\n"
      "  local names, class = {}, getmetatable(value)\n"
      "  while class do\n"
      "    for name, entry in pairs(class) do\n"
      "      if type(entry) == 'function' and string.sub(name, 1, 1) ~= '.' and string.sub(name, 1, 2) ~= '__' then\n"
      "        names[name] = names[name] or entry\n"
      "      end\n"
      "    end\n"
      "    class = getmetatable(class)\n"
      "  end\n"
      "  return names\n"
      "end\n"
      "local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end\n"
      "local unitFunctions = functionsOf(u)\n"
      "assert(count(unitFunctions) == 35, count(unitFunctions))\n"
      "local t = tolua.cast(torpedo, 'torpedo_c')\n"
      "assert(t ~= nil and rawequal(t, torpedo) and tolua.type(t) == 'torpedo_c')\n"
      "local reached = functionsOf(t)\n"
      "assert(count(reached) == 35)\n"
      "for name, f in pairs(reached) do assert(unitFunctions[name] == f, name) end\n"
      "assert(t:getUID() == 30 and t:getType() == 256)\n"
      "for _, class in ipairs {torpedo_c, ww2bomb_c, parachute_c} do\n"
      "  assert(count(functionsOf(setmetatable({}, class))) == 35)\n"
      "  assert(getmetatable(class) == game_object_c)\n"
      "  for name, entry in pairs(class) do\n"
      "    assert(type(entry) ~= 'function' or string.sub(name, 1, 1) == '.' or string.sub(name, 1, 2) == '__', name)\n"
      "  end\n"
      "end\n"
      "assert(tolua.type(tolua.cast(bomb, 'ww2bomb_c')) == 'ww2bomb_c')\n"
      "assert(tolua.type(tolua.cast(parachute, 'parachute_c')) == 'parachute_c')\n"
      // A unit of another class is not cast down; a class whose table comes later is declared.
      "assert(tolua.cast(u, 'torpedo_c') == nil and tolua.cast(bomb, 'parachute_c') == nil)\n"
      "assert(tolua.cast(u, 'jet_plane_c') == nil and tolua.type(u) == 'game_object_c')\n"
      "assert(tolua.cast(ghost, 'torpedo_c') == nil)\n"));
}

class unit_application_test : public app_fixture_c {};

TEST_F(unit_application_test, MissionNamesAreApplicationStrings)
{
  start();
  object_manager_c manager;
  recording_unit_c unit(10, OBJ_BUILDING, "depot", &manager);
  script_c script;
  openGamePackage(script);
  publishUnit(script.getState(), "u", &unit);
  EXPECT_EQ("", runLua(script.getState(), "u:setMissionName(1)"));
  EXPECT_EQ(u"one", unit.getMissionName());
  // An unknown id raises the application's error and keeps the old name.
  for (const char* id : {"424242", "-1", "3e10"}) {
    EXPECT_EQ("", runLua(script.getState(), std::string("ok, message = pcall(u.setMissionName, u, ") + id + ")"));
    EXPECT_FALSE(script.getBool("ok", true)) << id;
    EXPECT_STREQ("app_c::getStr() wrong _id", script.getString("message", "")) << id;
    EXPECT_EQ(u"one", unit.getMissionName()) << id;
  }
  EXPECT_EQ("", runLua(script.getState(), "u:setMissionName(0)"));
  EXPECT_TRUE(unit.getMissionName().empty());
}

}  // namespace
