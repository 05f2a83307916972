#include "game/mission/control_area.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <unistd.h>

#include <cstdlib>

#include "foundation/script/script.h"
#include "foundation/script/script_watchdog.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_bullets.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

namespace {

// Every global "onObject..." the level looks up records "name uid area" in the array "calls".
const char* const RECORDING_SCRIPT =
    "calls = {}\n"
    "local function rec(name) return function(uid, area)\n"
    "  calls[#calls + 1] = name .. ' ' .. tostring(uid) .. ' ' .. tostring(area) end end\n"
    "setmetatable(_G, {__index = function(t, k)\n"
    "  if type(k) == 'string' and string.find(k, '^onObject') then return rec(k) end end})\n";

class counting_bullets_c : public level_bullets_c {
public:
  explicit counting_bullets_c(int& _updates) : updates(_updates) {}
  void update(double, double) override { ++updates; }
  int& updates;
};

}  // namespace

class control_area_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    level_fixture_c::SetUp();
    fs.files["m.lua"] = RECORDING_SCRIPT;
  }
  // An object of the level with category 1 at _position.
  test_object_c* object(const char* _name, const vec3_c& _position, uint32_t _category = 1)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    auto* made = new test_object_c(nextUid++, OBJ_VEHICLE, _name, &script, nullptr, 0, level->getObjects());
    made->setCategory(_category);
    made->setIFF(1);  // objects without a side are not in the search grid
    made->setPosition(_position);
    return made;  // the level's object manager owns it
  }
  control_area_c* area(const char* _name, int _count, int _mask = 1, int _shape = control_point_c::SPHERE)
  {
    control_point_c point;
    point.name = _name;
    point.position = vec3_c(0, 0, 0);
    point.radius = 10.0f;
    point.triggerCount = _count;
    point.categoryMask = _mask;
    point.shape = _shape;
    return level->addControlArea(point);
  }
  void step() { level->updateControlPoints(time += 0.1, 0.1); }
  std::vector<std::string> calls()
  {
    std::vector<std::string> lines;
    for (int i = 0;; ++i) {
      const char* line = level->getScript()->getArrayString("calls", i, nullptr);
      if (!line) return lines;
      lines.push_back(line);
    }
  }
  int entries()
  {
    int count = 0;
    for (const std::string& line : calls()) count += line.rfind("onObjectEnter_gate ", 0) == 0;
    return count;
  }

  uint32_t nextUid = 100;
  double time = 0.0;
  const vec3_c in{1, 0, 0};
  const vec3_c out{50, 0, 0};
};

TEST_F(control_area_test, TriggerCountLimitsTheEntries)
{
  for (int count : {2, 0}) {
    makeLevel();
    start();
    control_area_c* gate = area("gate", count);
    test_object_c* a = object("a", out);
    for (int round = 0; round < 4; ++round) {
      a->setPosition(in);
      step();
      a->setPosition(out);
      step();
    }
    EXPECT_EQ(entries(), count == 2 ? 2 : 4) << count;
    EXPECT_EQ(gate->point.triggerCount, count == 2 ? -1 : 0);
    core->changeState("menu", nullptr);
  }
}

TEST_F(control_area_test, CallbacksComeInOrderAndAStayRaisesNone)
{
  start();
  area("gate", 0);
  test_object_c* a = object("a", in);
  step();
  step();  // staying inside: nothing
  object("b", in);
  a->setPosition(out);
  step();
  const std::string uidA = std::to_string(a->getUID()), uidB = std::to_string(a->getUID() + 1);
  const std::vector<std::string> expected = {
      "onObjectEnter_gate_a " + uidA + " gate", "onObjectEnter_gate " + uidA + " gate",
      "onObjectLeave_gate_a " + uidA + " gate", "onObjectLeave_gate " + uidA + " gate",
      "onObjectEnter_gate_b " + uidB + " gate", "onObjectEnter_gate " + uidB + " gate",
  };
  EXPECT_EQ(calls(), expected);
  ASSERT_EQ(level->findControlArea("GATE")->inside.size(), 1u);
  EXPECT_EQ(level->findControlArea("gate")->inside[0].uid, a->getUID() + 1);
}

TEST_F(control_area_test, AnUnnamedObjectIsTrackedWithoutCallbacksOrCount)
{
  start();
  control_area_c* gate = area("gate", 1);
  object("", in);
  step();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(gate->inside.size(), 1u);
  EXPECT_EQ(gate->point.triggerCount, 1);
}

TEST_F(control_area_test, AnAreaWithoutMaskWatchesOnlyTheDefaultObject)
{
  start();
  control_area_c* gate = area("gate", 0, 0, control_point_c::CYLINDER);
  test_object_c* a = object("a", vec3_c(1, 500, 0));  // inside the cylinder, high above
  object("b", in);
  step();
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(gate->inside.empty());
  level->setControlPointsDefault(a);
  step();
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0], "onObjectEnter_gate_a " + std::to_string(a->getUID()) + " gate");

  // A sphere does not reach it.
  control_area_c* ball = area("ball", 0, 0);
  step();
  EXPECT_TRUE(ball->inside.empty());
}

TEST_F(control_area_test, ACylinderReachesUpAndDownASphereDoesNot)
{
  start();
  control_area_c* tower = area("tower", 0, 1, control_point_c::CYLINDER);
  control_area_c* ball = area("ball", 0, 1, control_point_c::SPHERE);
  object("high", vec3_c(1, 500, 0));
  step();
  EXPECT_EQ(tower->inside.size(), 1u);
  EXPECT_TRUE(ball->inside.empty());
}

TEST_F(control_area_test, AnObjectDeletedInsideLeavesUnderItsName)
{
  start();
  control_area_c* gate = area("gate", 0);
  test_object_c* a = object("a", in);
  const uint32_t uid = a->getUID();
  step();
  delete a;
  step();
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_EQ(calls()[2], "onObjectLeave_gate_a " + std::to_string(uid) + " gate");
  EXPECT_TRUE(gate->inside.empty());
}

TEST_F(control_area_test, EndingTheMissionStopsTheRestOfTheStep)
{
  level.reset();
  level_bridges_s bridges;
  bridges.input = std::make_unique<recording_input_c>();
  int bulletUpdates = 0;
  bridges.makeBullets = [&] { return std::make_unique<counting_bullets_c>(bulletUpdates); };
  bridges.openPackage = [](script_c& _script) {
    lua_register(_script.getState(), "missionFailed", [](lua_State*) {
      state_game_c::instance->missionFailed();
      return 0;
    });
  };
  level = std::make_unique<state_game_c>(std::move(bridges));
  fs.files["m.lua"] = std::string(RECORDING_SCRIPT) +
                      "function onObjectEnter_a1(uid, area) calls[#calls + 1] = 'a1' missionFailed() end\n"
                      "function late() calls[#calls + 1] = 'late' end\n";
  start();
  area("a1", 0);
  area("a2", 0);
  test_object_c* a = object("a", in);
  level->timeEvent("late", 0.5, 0);
  step();
  EXPECT_EQ(calls(), (std::vector<std::string>{"onObjectEnter_a1_a " + std::to_string(a->getUID()) + " a1", "a1"}));
  EXPECT_TRUE(level->isMissionOver());
  EXPECT_TRUE(level->findControlArea("a2")->inside.empty());
  // Objects and bullets go on without callbacks or events.
  const size_t updates = a->updates.size();
  time += 1.0;
  step();
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(level->getTimeEvents().size(), 1u);
  EXPECT_EQ(a->updates.size(), updates + 1);
  EXPECT_EQ(bulletUpdates, 2);
}

// The mission's end stops the areas after the one whose callback ended it; that area's turn
// runs to its end, every entry of the step with its callbacks.
TEST_F(control_area_test, EndingTheMissionFinishesTheAreasTurn)
{
  level.reset();
  level_bridges_s bridges;
  bridges.input = std::make_unique<recording_input_c>();
  bridges.openPackage = [](script_c& _script) {
    lua_register(_script.getState(), "missionFailed", [](lua_State*) {
      state_game_c::instance->missionFailed();
      return 0;
    });
  };
  level = std::make_unique<state_game_c>(std::move(bridges));
  fs.files["m.lua"] = std::string(RECORDING_SCRIPT) + "function onObjectEnter_a1(uid, area) missionFailed() end\n";
  start();
  control_area_c* first = area("a1", 3);
  control_area_c* second = area("a2", 0);
  object("a", in);
  object("b", in);
  step();
  EXPECT_TRUE(level->isMissionOver());
  int entered = 0;
  for (const std::string& line : calls()) entered += line.rfind("onObjectEnter_a1_", 0) == 0;
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(first->point.triggerCount, 1);
  EXPECT_EQ(first->inside.size(), 2u);
  EXPECT_TRUE(second->inside.empty());
}

TEST_F(control_area_test, AnUnnamedObjectLeavesWithoutCallbacks)
{
  start();
  control_area_c* gate = area("gate", 0);
  test_object_c* nobody = object("", in);
  step();
  nobody->setPosition(out);
  step();
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(gate->inside.empty());
}

TEST_F(control_area_test, ADisabledAreaTracksAndFiresNothing)
{
  start();
  control_area_c* gate = area("gate", 2);
  gate->point.enabled = false;
  object("a", in);
  step();
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(gate->inside.empty());
  EXPECT_EQ(gate->point.triggerCount, 2);
}

// The entry that uses up the count empties the inside list, so nothing of it leaves later.
TEST_F(control_area_test, TheLastCountedEntryEmptiesTheInsideList)
{
  start();
  control_area_c* gate = area("gate", 1);
  test_object_c* a = object("a", in);
  object("b", in);
  object("", in);
  step();
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(gate->point.triggerCount, -1);
  EXPECT_TRUE(gate->inside.empty());
  a->setPosition(out);
  step();
  EXPECT_EQ(calls().size(), 2u);
}

// Compacting fills each blank with the last entry after it: x, y, z inside and x leaving gives
// z, y.
TEST_F(control_area_test, CompactingFillsBlanksFromTheEnd)
{
  start();
  control_area_c* gate = area("gate", 0);
  test_object_c* x = object("x", in);
  test_object_c* y = object("y", in);
  test_object_c* z = object("z", in);
  step();
  ASSERT_EQ(gate->inside.size(), 3u);
  EXPECT_EQ(gate->inside[0].uid, x->getUID());
  EXPECT_EQ(gate->inside[1].uid, y->getUID());
  EXPECT_EQ(gate->inside[2].uid, z->getUID());
  x->setPosition(out);
  step();
  ASSERT_EQ(gate->inside.size(), 2u);
  EXPECT_EQ(gate->inside[0].uid, z->getUID());
  EXPECT_EQ(gate->inside[1].uid, y->getUID());
  EXPECT_TRUE(gate->inside[0].present && gate->inside[1].present);
}

// The watched object is inside only strictly within the radius.
TEST_F(control_area_test, TheWatchedObjectMustBeStrictlyWithinTheRadius)
{
  start();
  control_area_c* ball = area("ball", 0, 0, control_point_c::SPHERE);
  control_area_c* tower = area("tower", 0, 0, control_point_c::CYLINDER);
  test_object_c* a = object("a", vec3_c(0, 0, 10));
  level->setControlPointsDefault(a);
  struct row_s {
    vec3_c at;
    bool inBall, inTower;
  };
  for (const row_s& row : {row_s{vec3_c(0, 0, 10), false, false}, row_s{vec3_c(6, 0, 8), false, false},
                           row_s{vec3_c(0, 0, 9.99f), true, true}, row_s{vec3_c(6, 50, 7.99f), false, true}}) {
    SCOPED_TRACE(row.at.z);
    a->setPosition(row.at);
    step();
    EXPECT_EQ(ball->inside.size(), row.inBall ? 1u : 0u);
    EXPECT_EQ(tower->inside.size(), row.inTower ? 1u : 0u);
  }
}

TEST_F(control_area_test, EachStepStartsWithoutDebugTexts)
{
  start();
  level->addDebugText(0.1f, 0.2f, "probe");
  ASSERT_EQ(level->getDebugTexts().size(), 1u);
  step();
  EXPECT_TRUE(level->getDebugTexts().empty());
}

// Finding an area's callback and making its arguments (the area's name is a new string) can start
// a collection step, which runs finalisers with the interpreter's hooks off. A finaliser that never
// returns there is script work the watchdog watches: it ends the process with a line naming the
// callback, where it would otherwise hold the game for ever.
TEST_F(control_area_test, AFinaliserRunWhileACallbackIsPreparedIsWatched)
{
  fs.files["m.lua"] =
      "function onObjectEnter_gate_a() end\n"
      "vec3_c.__gc = function() while true do end end\n"
      "collectgarbage('stop')\n"
      "for n = 1, 10 do local v = vec3_c(1, 2, 3) end\n";
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A watchdog that fails to end the process must not leave it running.
        ::alarm(60);
        script_c::setTimeLimits(0.5, 60);
        script_watchdog_c::start(0.5, 0.5);
        start();
        area("gate", 0);
        object("a", in);
        // The garbage is collected, whole, at the next new value of the level's state.
        lua_State* state = level->getLuaState();
        lua_gc(state, LUA_GCSETSTEPMUL, 0);
        lua_gc(state, LUA_GCRESTART, 0);
        step();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS),
      "m\\.lua: the call of onObjectEnter_gate_a ran longer than 1 s where it could not be stopped; the game ends");
  GTEST_FLAG_SET(death_test_style, style);
}

namespace {

// Stands between a state and its allocator and counts the new blocks of the size of the area's
// name as a string that the state makes on the watchdog's thread while no script work is open
// there. (Other work outside it, a table of the level's that grows, makes blocks of other sizes.)
struct outside_work_s {
  lua_Alloc allocate = nullptr;
  void* memory = nullptr;
  bool measuring = false;  // the next new block is the string that measures stringSize
  size_t stringSize = 0;   // the size of a new string as long as the area's name
  int made = 0;
};

void* countOutsideWork(void* _record, void* _block, size_t _oldSize, size_t _newSize)
{
  outside_work_s* record = static_cast<outside_work_s*>(_record);
  if (!_block && _newSize > 0) {
    if (record->measuring) {
      record->stringSize = _newSize;
      record->measuring = false;
    } else if (_newSize == record->stringSize && script_section_c::outermost()) {
      ++record->made;
    }
  }
  return record->allocate(record->memory, _block, _oldSize, _newSize);
}

}  // namespace

// Making an area callback's arguments (the area's name is a new string) is script work the
// watchdog watches, as the lookup before it: the level's state makes no string of the name
// outside it while the callbacks of an entry are prepared and run.
TEST_F(control_area_test, ACallbacksArgumentsAreMadeInsideTheWatchedWork)
{
  start();
  area("gate", 0);
  test_object_c* a = object("a", in);
  lua_State* state = level->getLuaState();
  outside_work_s record;
  record.allocate = lua_getallocf(state, &record.memory);
  struct watching_s {
    watching_s(lua_State* _state, outside_work_s& _record) : state(_state), record(_record)
    {
      lua_setallocf(state, countOutsideWork, &record);
      // The size of a new string of four bytes, as "gate" is: the first block the push makes, with
      // the collector stopped so that no step of it comes first (a grown string table comes after).
      lua_gc(state, LUA_GCSTOP, 0);
      record.measuring = true;
      lua_pushlstring(state, "\x01\x02\x03\x04", 4);
      lua_pop(state, 1);
      record.measuring = false;
      lua_gc(state, LUA_GCRESTART, 0);
      script_watchdog_c::start(60, 60);
    }
    ~watching_s()
    {
      script_watchdog_c::stop();
      lua_setallocf(state, record.allocate, record.memory);
    }
    lua_State* state;
    outside_work_s& record;
  };
  {
    watching_s watching(state, record);
    ASSERT_GT(record.stringSize, 4u);
    step();
  }
  EXPECT_EQ(record.made, 0);
  const std::string uid = std::to_string(a->getUID());
  EXPECT_EQ(calls(), (std::vector<std::string>{"onObjectEnter_gate_a " + uid + " gate", "onObjectEnter_gate " + uid + " gate"}));
}
