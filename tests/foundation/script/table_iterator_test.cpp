/*
 * Drives lua_table_iterator_c over globals that small Lua scripts create, and checks the walk, the
 * key and value conversions and the Lua stack. A test runs its script through the fixture, opens a
 * table by global name and calls next until it returns -1, reading the current entry in between.
 * Nested tables are walked with the same iterator, between enter and leave. Script and iterator
 * share one Lua state, so a stack top of 0 shows that the iterator has removed everything it
 * pushed.
 */
#include <gtest/gtest.h>

#include <lua.hpp>
#include <map>
#include <string>

#include "foundation/script/script.h"
#include "foundation/script/table_iterator.h"

namespace {

// Iterators are locals of the test bodies, so they are destroyed before script_, whose state they
// use.
class TableIteratorTest : public ::testing::Test {
protected:
  void run(const char* _source)
  {
    script_.load("tables.lua", nullptr, _source);
    script_.call(nullptr);
  }

  script_c script_;
  lua_State* state() { return script_.getState(); }
};

}  // namespace

TEST_F(TableIteratorTest, WalksNestedTablesWithEnterAndLeave)
{
  run("t = {a = {1, 2}, b = 3}");
  lua_table_iterator_c it(state());
  ASSERT_EQ(0, it.open("t"));

  // Lua promises no order for string keys, so the sorted map makes the final comparison
  // independent of visiting order.
  std::map<std::string, std::string> seen;
  int keyType = -1, valueType = -1;
  while (it.next(keyType, valueType) != -1) {
    EXPECT_EQ(LUA_TSTRING, keyType);
    const std::string key = it.keyString();
    if (key == "a") {
      EXPECT_EQ(LUA_TTABLE, valueType);
      ASSERT_EQ(0, it.enter());
      EXPECT_EQ(1, it.getDepth());
      std::string inner;
      while (it.next(keyType, valueType) != -1) {
        EXPECT_EQ(LUA_TNUMBER, keyType);
        EXPECT_EQ(LUA_TNUMBER, valueType);
        inner += std::to_string(it.keyInt()) + "=" + std::to_string(it.valueInt()) + ";";
      }
      EXPECT_EQ(0, it.leave());
      EXPECT_EQ(0, it.getDepth());
      seen[key] = inner;
    } else {
      EXPECT_EQ(-1, it.enter());  // 3 is no table
      seen[key] = it.valueString();
    }
  }
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1=1;2=2;"}, {"b", "3"}}), seen);
  EXPECT_EQ(-1, it.next(keyType, valueType));  // the end stays the end
  // Leaving the outermost level closes the iterator: the depth drops from 0 to -1.
  EXPECT_EQ(0, it.leave());
  EXPECT_EQ(-1, it.getDepth());
  EXPECT_EQ(0, lua_gettop(state()));
}

// lua_tolstring turns a number on the stack into a string in place, and lua_next then fails to
// find that key. Reading keyString between steps must leave the key used for the walk a number.
TEST_F(TableIteratorTest, NumericKeysReadAsTextDoNotBreakTheWalk)
{
  run("t = {10, 20, 30}");
  lua_table_iterator_c it(state());
  ASSERT_EQ(0, it.open("t"));
  int keyType, valueType;
  std::string keys;
  while (it.next(keyType, valueType) != -1) keys += it.keyString() + ",";
  EXPECT_EQ("1,2,3,", keys);
}

TEST_F(TableIteratorTest, ValuesAndKeysOfEveryKind)
{
  run("t = {[1.75] = true, ['12'] = '34', flag = false, f = print, n = -2.5}");
  lua_table_iterator_c it(state());
  ASSERT_EQ(0, it.open("t"));
  int keyType, valueType, visited = 0;
  while (it.next(keyType, valueType) != -1) {
    ++visited;
    if (keyType == LUA_TNUMBER) {
      // Integer reads drop the fraction, so 1.75 gives 1.
      EXPECT_EQ(1, it.keyInt());
      EXPECT_EQ("1.75", std::string(it.keyString()));
      EXPECT_EQ(LUA_TBOOLEAN, valueType);
      EXPECT_EQ("", std::string(it.valueString()));
    } else if (it.keyString() == "12") {
      EXPECT_EQ(12, it.keyInt());  // a string holding a number
      EXPECT_EQ(34, it.valueInt());
      EXPECT_EQ("34", std::string(it.valueString()));
    } else if (it.keyString() == "f") {
      EXPECT_EQ(LUA_TFUNCTION, valueType);
      EXPECT_EQ(0, it.valueInt());
      EXPECT_EQ("", std::string(it.valueString()));
    } else if (it.keyString() == "n") {
      // Truncation goes toward zero: -2.5 gives -2, not -3.
      EXPECT_EQ(-2, it.valueInt());
      EXPECT_EQ(-2.5, it.valueNumber());
      EXPECT_EQ("-2.5", std::string(it.valueString()));
    } else {
      EXPECT_EQ(0, it.keyInt());  // "flag"
    }
  }
  // Without this count, a skipped entry would go unnoticed, since its branch would simply never
  // run.
  EXPECT_EQ(5, visited);
}

TEST_F(TableIteratorTest, OpeningAndClosedState)
{
  run("t = {1} n = 5");
  lua_table_iterator_c it(state());
  int keyType, valueType;
  EXPECT_EQ(-1, it.next(keyType, valueType));
  EXPECT_EQ(-1, it.enter());
  EXPECT_EQ(-1, it.leave());
  EXPECT_EQ("", std::string(it.keyString()));
  EXPECT_EQ("", std::string(it.valueString()));

  // A failed open must leave nothing on the stack, whether the global is a number or nil.
  EXPECT_EQ(-1, it.open("n"));
  EXPECT_EQ(-1, it.open("missing"));
  EXPECT_EQ(0, lua_gettop(state()));
  ASSERT_EQ(0, it.open("t"));
  ASSERT_NE(-1, it.next(keyType, valueType));
  EXPECT_EQ(0, it.open("n"));  // already open: the depth, nothing else
  EXPECT_EQ(1, it.valueInt());
}

TEST_F(TableIteratorTest, NestingBeyondTwentyLevelsIsRefused)
{
  run("t = {} local c = t for n = 1, 30 do c.inner = {} c = c.inner end");
  {
    lua_table_iterator_c it(state());
    ASSERT_EQ(0, it.open("t"));
    int keyType, valueType;
    int depth = 0;
    while (it.next(keyType, valueType) != -1 && it.enter() == 0) ++depth;
    // Depth counts from 0 and open takes the first level, so only MAX_DEPTH - 1 calls to enter
    // succeed.
    EXPECT_EQ(lua_table_iterator_c::MAX_DEPTH - 1, depth);
    EXPECT_EQ(lua_table_iterator_c::MAX_DEPTH - 1, it.getDepth());
    // Unwinding from the deepest level leaves the stack as it was.
    while (it.getDepth() >= 0) {
      while (it.next(keyType, valueType) != -1) {
      }
      it.leave();
    }
    EXPECT_EQ(0, lua_gettop(state()));
  }
  {
    lua_table_iterator_c it(state());
    ASSERT_EQ(0, it.open("t"));
    int keyType, valueType;
    it.next(keyType, valueType);
    it.enter();
    it.next(keyType, valueType);
  }  // the destructor pops what the walk still holds
  EXPECT_EQ(0, lua_gettop(state()));
}
