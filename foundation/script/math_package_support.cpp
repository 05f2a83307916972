#include "foundation/script/math_package_support.h"

#include <stdexcept>

#include <lua.hpp>
#include <tolua++.h>

#include "foundation/script/math_package.h"
#include "foundation/script/script_number.h"

int tolua_math_package_open(lua_State* _state);
int tolua_color_package_open(lua_State* _state);

const char* const scriptRowErrorText = "matrix row index out of range";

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

template <class M, class V>
V& rowOf(M* _m, double _row, int _rows)
{
  const int32_t row = scriptTruncate(_row);
  if (row < 1 || row > _rows) throw std::out_of_range(scriptRowErrorText);
  return _m->getRow(row - 1);
}

}  // namespace

vec3_c scriptMatrixRow(const mat3x3_c* _m, double _row) { return rowOf<const mat3x3_c, const vec3_c>(_m, _row, 3); }
vec3_c scriptMatrixRow(const mat4x3_c* _m, double _row) { return rowOf<const mat4x3_c, const vec3_c>(_m, _row, 4); }
vec4_c scriptMatrixRow(const mat4x4_c* _m, double _row) { return rowOf<const mat4x4_c, const vec4_c>(_m, _row, 4); }

void scriptSetMatrixRow(mat3x3_c* _m, double _row, const vec3_c& _value) { rowOf<mat3x3_c, vec3_c>(_m, _row, 3) = _value; }
void scriptSetMatrixRow(mat4x3_c* _m, double _row, const vec3_c& _value) { rowOf<mat4x3_c, vec3_c>(_m, _row, 4) = _value; }
void scriptSetMatrixRow(mat4x4_c* _m, double _row, const vec4_c& _value) { rowOf<mat4x4_c, vec4_c>(_m, _row, 4) = _value; }

void scriptRotateAxis(vec3_c* _v, double _axis, float _angle) { _v->rotate(scriptTruncate(_axis), _angle); }
void scriptSetAxisRotation(mat3x3_c* _m, double _axis, float _angle) { _m->setRotation(scriptTruncate(_axis), _angle); }
void scriptSetAxisRotation(mat4x3_c* _m, double _axis, float _angle) { _m->setRotation(scriptTruncate(_axis), _angle); }
void scriptSetAxisRotation(mat4x4_c* _m, double _axis, float _angle) { _m->setRotation(scriptTruncate(_axis), _angle); }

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

void openMathPackage(lua_State* _state)
{
  openMathFunctions(_state);
  tolua_math_package_open(_state);
}

void openColorBindings(lua_State* _state)
{
  tolua_color_package_open(_state);
}
