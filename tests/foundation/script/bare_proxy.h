#pragma once
// A bare userdata for tests that need a value of no class (and, with a metatable of its own, one
// whose finaliser a test sets): the host does not offer the base library's newproxy to scripts.

#include <lua.hpp>

// newproxy(withMetatable): an empty userdata, with a fresh metatable when the argument is true.
inline int testNewproxy(lua_State* _state)
{
  lua_newuserdata(_state, 0);
  if (lua_toboolean(_state, 1)) {
    lua_newtable(_state);
    lua_setmetatable(_state, -2);
  }
  return 1;
}

// Offers testNewproxy as the global newproxy of _state.
inline void registerTestNewproxy(lua_State* _state) { lua_register(_state, "newproxy", testNewproxy); }
