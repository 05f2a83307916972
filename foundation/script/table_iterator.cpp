/*
 * Walks a global Lua table and the tables nested in it, keeping its position on the Lua stack: an
 * open level holds its table, the current key and, after a successful next, the value. Since next,
 * enter, leave and the accessors work from the stack top, the caller must restore the stack height
 * between calls.
 */
#include "foundation/script/table_iterator.h"

#include <lua.hpp>

#include "foundation/script/script_error.h"
#include "foundation/script/script_number.h"

lua_table_iterator_c::lua_table_iterator_c(lua_State* _state) : state_(_state) {}

lua_table_iterator_c::~lua_table_iterator_c()
{
  close();
}

void lua_table_iterator_c::close()
{
  if (depth_ < 0) return;
  lua_settop(state_, base_);
  depth_ = -1;
}

int lua_table_iterator_c::open(const char* _name)
{
  // While a walk is open, _name is ignored and the current depth returned.
  if (depth_ >= 0) return depth_;
  if (!lua_checkstack(state_, SLOTS_PER_LEVEL)) return -1;
  base_ = lua_gettop(state_);
  scriptPushGlobal(state_, _name);
  if (!lua_istable(state_, -1)) {
    lua_pop(state_, 1);
    return -1;
  }
  lua_pushnil(state_);
  depth_ = 0;
  levels_[0] = level_s{false, false};
  return 0;
}

int lua_table_iterator_c::next(int& _keyType, int& _valueType)
{
  if (depth_ < 0) return -1;
  level_s& level = levels_[depth_];
  if (level.ended) return -1;
  // lua_next needs the key on top, so the previous value goes first.
  if (level.pending) {
    lua_pop(state_, 1);
    level.pending = false;
  }
  // At the end lua_next has popped the key as well, leaving only the table.
  if (lua_next(state_, -2) == 0) {
    level.ended = true;
    return -1;
  }
  level.pending = true;
  _keyType = lua_type(state_, -2);
  _valueType = lua_type(state_, -1);
  return _keyType;
}

int lua_table_iterator_c::enter()
{
  if (depth_ < 0) return -1;
  level_s& level = levels_[depth_];
  if (!level.pending || !lua_istable(state_, -1) || depth_ + 1 >= MAX_DEPTH) return -1;
  if (!lua_checkstack(state_, SLOTS_PER_LEVEL)) return -1;
  // With the flag cleared, the parent won't pop this value again: leave removes it as the child's
  // table.
  level.pending = false;  // the value stays on the stack as the new level's table
  lua_pushnil(state_);
  ++depth_;
  levels_[depth_] = level_s{false, false};
  return 0;
}

int lua_table_iterator_c::leave()
{
  if (depth_ < 0) return -1;
  const level_s& level = levels_[depth_];
  // On an entry this is 1 + 1 + 1 = 3; after the last one, 1.
  const int held = 1 + (level.ended ? 0 : 1) + (level.pending ? 1 : 0);  // table, key, value
  lua_pop(state_, held);
  // Leaving the outermost level gives -1, which closes the iterator.
  --depth_;
  return 0;
}

int lua_table_iterator_c::keyIndex() const
{
  if (depth_ < 0) return 0;
  const level_s& level = levels_[depth_];
  if (level.ended) return 0;
  return level.pending ? lua_gettop(state_) - 1 : lua_gettop(state_);
}

int lua_table_iterator_c::valueIndex() const
{
  if (depth_ < 0 || !levels_[depth_].pending) return 0;
  return lua_gettop(state_);
}

string_c lua_table_iterator_c::keyString() const
{
  const int index = keyIndex();
  return index ? string_c(scriptScalarText(state_, index)) : string_c();
}

int lua_table_iterator_c::keyInt() const
{
  if (depth_ < 0) return -1;
  const int index = keyIndex();
  // A numeric string key such as "12" counts as a number here.
  if (!index || !lua_isnumber(state_, index)) return 0;
  return scriptTruncate(lua_tonumber(state_, index));
}

int lua_table_iterator_c::valueInt() const
{
  if (depth_ < 0) return -1;
  return scriptTruncate(valueNumber());
}

double lua_table_iterator_c::valueNumber() const
{
  if (depth_ < 0) return -1;
  const int index = valueIndex();
  return index ? lua_tonumber(state_, index) : 0.0;
}

string_c lua_table_iterator_c::valueString() const
{
  const int index = valueIndex();
  return index ? string_c(scriptScalarText(state_, index)) : string_c();
}
