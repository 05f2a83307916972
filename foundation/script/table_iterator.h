#pragma once
// Walks a global table and the tables nested in it, level by level, for readers whose keys are
// not fixed in advance. The walk keeps its tables, keys and values on the Lua stack.

#include "foundation/text/string.h"

struct lua_State;

class lua_table_iterator_c {
public:
  // Nesting levels the iterator can hold (depths 0 to MAX_DEPTH - 1).
  static constexpr int MAX_DEPTH = 20;
  // Stack slots a level holds: its table, a key and a value.
  static constexpr int SLOTS_PER_LEVEL = 3;

  // Closed.
  explicit lua_table_iterator_c(lua_State* _state);
  // Pops whatever the walk still holds on the stack.
  ~lua_table_iterator_c();
  lua_table_iterator_c(const lua_table_iterator_c&) = delete;
  lua_table_iterator_c& operator=(const lua_table_iterator_c&) = delete;

  // Starts a walk of the global _name: 0 when it is a table, else -1. When already open, returns
  // the depth and does nothing.
  int open(const char* _name);
  // Advances the current level: the key's type code, with both type codes stored (0 nil,
  // 1 boolean, 2 light userdata, 3 number, 4 string, 5 table, 6 function, 7 userdata, 8 thread);
  // -1 at the end of the level, whose table is then alone on the stack.
  int next(int& _keyType, int& _valueType);
  // Makes the current value, when it is a table, the table of a new level: 0, else -1. A level
  // beyond MAX_DEPTH is refused with -1.
  int enter();
  // Ends the current level (normally after next returned -1): 0; the parent level, if any, then
  // goes on with next.
  int leave();
  // Closes the walk, whatever its depth.
  void close();

  int getDepth() const { return depth_; }

  // The current key as text: a string, or a number converted (on a copy); else empty.
  string_c keyString() const;
  // The current key as an integer, truncated: a number or a string holding one; else 0.
  int keyInt() const;
  // The current value as an integer (truncated) or a number; 0 for values without a number.
  int valueInt() const;
  double valueNumber() const;
  // The current value as text: a string or a number; else empty (booleans too).
  string_c valueString() const;

private:
  struct level_s {
    bool pending;  // the level's current value is on the stack above its key
    bool ended;    // the traversal of the level is over; no key on the stack
  };

  // Stack index of the current key or value; 0 when there is none.
  int keyIndex() const;
  int valueIndex() const;

  lua_State* state_;
  int base_ = 0;  // stack top before the walk
  int depth_ = -1;
  level_s levels_[MAX_DEPTH] = {};
};
