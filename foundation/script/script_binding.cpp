#include "foundation/script/script_binding.h"

#include <cstdio>

namespace {

// Its address is the key under which a reference's peer table holds the owner.
const char ownerKey = 0;
// Its address is the registry key of the table that keeps adopted values reachable.
const char adoptedKey = 0;

// Pushes the registry table under the address _key, made on first use.
void pushRegistryTable(lua_State* _state, const char* _key)
{
  lua_pushlightuserdata(_state, const_cast<char*>(_key));
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (lua_istable(_state, -1)) return;
  lua_pop(_state, 1);
  lua_newtable(_state);
  lua_pushlightuserdata(_state, const_cast<char*>(_key));
  lua_pushvalue(_state, -2);
  lua_rawset(_state, LUA_REGISTRYINDEX);
}

}  // namespace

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

void scriptAdoptUnowned(lua_State* _state, int _value)
{
  void* const* box = static_cast<void* const*>(lua_touserdata(_state, _value));
  if (!box) return;
  // Values the state owns are listed in the binding runtime's collector table.
  lua_pushstring(_state, "tolua_gc");
  lua_rawget(_state, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(_state, *box);
  lua_rawget(_state, -2);
  const bool owned = !lua_isnil(_state, -1);
  lua_pop(_state, 2);
  if (owned) return;

  pushRegistryTable(_state, &adoptedKey);
  lua_pushvalue(_state, _value);
  lua_pushboolean(_state, 1);
  lua_rawset(_state, -3);
  lua_pop(_state, 1);
  tolua_register_gc(_state, _value);
}

void scriptKeepOwnerAlive(lua_State* _state, int _reference, int _owner)
{
  lua_getfenv(_state, _reference);
  if (!lua_istable(_state, -1) || lua_rawequal(_state, -1, LUA_REGISTRYINDEX)) {
    // No peer table of its own yet (the generator's values share the registry as "no peer").
    lua_pop(_state, 1);
    lua_newtable(_state);
    lua_pushvalue(_state, -1);
    lua_setfenv(_state, _reference);
  }
  lua_pushlightuserdata(_state, const_cast<char*>(&ownerKey));
  lua_pushvalue(_state, _owner);
  lua_rawset(_state, -3);
  lua_pop(_state, 1);
}
