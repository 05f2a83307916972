#include "foundation/script/script_binding.h"

#include <cstdio>

bool scriptIsSelf(lua_State* _state, int _index, const char* _type, tolua_Error* _err)
{
  _err->index = _index;
  _err->array = 0;
  _err->type = _type;
  // tolua_isusertype takes nil for any class; self never may be nil.
  const int kind = lua_type(_state, _index);
  if (kind != LUA_TUSERDATA && kind != LUA_TTABLE) return false;
  char readOnly[160];
  std::snprintf(readOnly, sizeof readOnly, "const %s", _type);
  tolua_Error ignored;
  if (!tolua_isusertype(_state, _index, _type, 0, &ignored) &&
      !tolua_isusertype(_state, _index, readOnly, 0, &ignored))
    return false;
  return tolua_tousertype(_state, _index, nullptr) != nullptr;
}

void scriptEnsureCollector(lua_State* _state, int _index, lua_CFunction _collector)
{
  if (!lua_getmetatable(_state, _index)) return;
  lua_pushliteral(_state, ".collector");
  lua_rawget(_state, -2);
  const bool present = lua_isfunction(_state, -1);
  lua_pop(_state, 1);
  if (!present) {
    lua_pushliteral(_state, ".collector");
    lua_pushcfunction(_state, _collector);
    lua_rawset(_state, -3);
  }
  lua_pop(_state, 1);
}
