#include "foundation/script/script_binding.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/script/script_memory.h"

namespace {

// The absolute position of a stack index (Lua 5.1 has no lua_absindex).
int absoluteIndex(lua_State* _state, int _index)
{
  return _index > 0 || _index <= LUA_REGISTRYINDEX ? _index : lua_gettop(_state) + _index + 1;
}

// Its address is the registry key of the table that maps a reference into a value to its owner.
const char ownerKey = 0;
// Its address is the registry key of the table that keeps adopted values reachable.
const char adoptedKey = 0;
// Its address is the registry key of the weak-keyed table of the read-only values the program
// holds (scriptMarkHeldReadOnly).
const char heldReadOnlyKey = 0;

bool isHeldReadOnly(lua_State* _state, int _index);
void markHeldReadOnly(lua_State* _state, int _index);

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

const char* className(lua_State* _state, int _index);

// Its address is the registry key of the table that keeps, for each class table, the runtime's own
// entries "tolua_ubox" (the cache of one script value per address) and ".collector" as they were
// when the class was registered. Scripts hold the class tables and can overwrite both: a cache
// entry pointing at another value, or the collector of another class, would make the runtime read
// or delete a value as what it is not.
const char internalsKey = 0;

// Saves the entries of the class table at _meta, unless they were saved before.
void saveInternals(lua_State* _state, int _meta)
{
  pushRegistryTable(_state, &internalsKey);
  lua_pushvalue(_state, _meta);
  lua_rawget(_state, -2);
  const bool saved = !lua_isnil(_state, -1);
  lua_pop(_state, 1);
  if (!saved) {
    lua_pushvalue(_state, _meta);
    lua_createtable(_state, 0, 2);
    for (const char* name : {"tolua_ubox", ".collector"}) {
      lua_pushstring(_state, name);
      lua_pushstring(_state, name);
      lua_rawget(_state, _meta);
      lua_rawset(_state, -3);
    }
    lua_rawset(_state, -3);
  }
  lua_pop(_state, 1);
}

// Puts the saved entries back into the class table at _meta.
void restoreInternals(lua_State* _state, int _meta)
{
  pushRegistryTable(_state, &internalsKey);
  lua_pushvalue(_state, _meta);
  lua_rawget(_state, -2);
  if (lua_istable(_state, -1)) {
    for (const char* name : {"tolua_ubox", ".collector"}) {
      lua_pushstring(_state, name);
      lua_pushstring(_state, name);
      lua_rawget(_state, -3);
      lua_rawset(_state, _meta);
    }
  }
  lua_pop(_state, 2);
}

// The box being collected by guardedGcEvent; its collector runs only for it.
thread_local const void* t_collecting = nullptr;

bool isOwned(lua_State* _state, void* _value)
{
  lua_pushliteral(_state, "tolua_gc");
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (!lua_istable(_state, -1)) {
    lua_pop(_state, 1);
    return false;
  }
  lua_pushlightuserdata(_state, _value);
  lua_rawget(_state, -2);
  const bool owned = !lua_isnil(_state, -1);
  lua_pop(_state, 2);
  return owned;
}

// Forgets the runtime's cached box of _value in the cache table of the metatable at _meta.
void forgetCachedBox(lua_State* _state, int _meta, void* _value)
{
  lua_pushliteral(_state, "tolua_ubox");
  lua_rawget(_state, _meta);
  if (lua_istable(_state, -1)) {
    lua_pushlightuserdata(_state, _value);
    lua_pushnil(_state);
    lua_rawset(_state, -3);
  }
  lua_pop(_state, 1);
}

// __gc of every class: upvalue 1 is the runtime's own event. A script reaches it through the class
// table (vec3_c.__gc) with any argument: anything but a value does nothing, and a value collected
// early is deleted once and its box cleared, so it reads as a dead value (a script error as self)
// and the collector never sees it again.
int guardedGcEvent(lua_State* _state)
{
  void** box = className(_state, 1) ? static_cast<void**>(lua_touserdata(_state, 1)) : nullptr;
  if (!box || !*box) return 0;
  void* const value = *box;
  // The runtime's event deletes with the collector of the value's class table.
  lua_getmetatable(_state, 1);
  restoreInternals(_state, lua_gettop(_state));
  lua_pop(_state, 1);
  const bool owned = isOwned(_state, value);
  const void* const outer = t_collecting;
  t_collecting = box;
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_pushvalue(_state, 1);
  const int status = lua_pcall(_state, 1, 0, 0);
  t_collecting = outer;
  if (status != 0) return lua_error(_state);
  if (owned && !isOwned(_state, value)) {
    *box = nullptr;
    if (lua_getmetatable(_state, 1)) {
      forgetCachedBox(_state, lua_gettop(_state), value);
      lua_pop(_state, 1);
    }
  }
  return 0;
}

// .collector of every class: upvalue 1 is the collector. It runs only inside the __gc event of
// the same value, never when a script calls it (vec3_c[".collector"](v) would delete a value that
// the runtime still owns and deletes again later).
int guardedCollector(lua_State* _state)
{
  if (lua_type(_state, 1) != LUA_TUSERDATA || lua_touserdata(_state, 1) != t_collecting) return 0;
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_pushvalue(_state, 1);
  lua_call(_state, 1, 0);
  return 0;
}

// __index and __newindex of every class: upvalue 1 is the runtime's event. The virtual machine
// calls them with (value, key) and (value, key, new value); a script calling them through the class
// table may pass anything, which the runtime's events do not survive. Only values and tables with
// a key that is not nil get through, with exactly the arguments the machine would pass.
int guardedIndexEvent(lua_State* _state)
{
  lua_settop(_state, 2);
  const int kind = lua_type(_state, 1);
  if ((kind != LUA_TUSERDATA && kind != LUA_TTABLE) || lua_isnil(_state, 2)) return 0;
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_pushvalue(_state, 1);
  lua_pushvalue(_state, 2);
  lua_call(_state, 2, 1);
  // The table through which an array member of a held read-only value is reached (its ".self" is
  // the value's address) is held as well, so the array's set function refuses it.
  const char* name = kind == LUA_TUSERDATA ? className(_state, 1) : nullptr;
  if (name && std::strncmp(name, "const ", 6) == 0 && lua_istable(_state, -1) && isHeldReadOnly(_state, 1)) {
    lua_pushliteral(_state, ".self");
    lua_rawget(_state, -2);
    const bool arrayOwner = lua_islightuserdata(_state, -1) != 0;
    lua_pop(_state, 1);
    if (arrayOwner) markHeldReadOnly(_state, -1);
  }
  return 1;
}

int guardedNewindexEvent(lua_State* _state)
{
  lua_settop(_state, 3);
  const int kind = lua_type(_state, 1);
  if (kind != LUA_TUSERDATA && kind != LUA_TTABLE) return luaL_error(_state, "attempt to index a %s value", luaL_typename(_state, 1));
  if (lua_isnil(_state, 2)) return luaL_error(_state, "table index is nil");
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_insert(_state, 1);
  lua_call(_state, 3, 0);
  return 0;
}

// Replaces the function at field _name of the table at _table by a closure of _guard over it,
// unless it is missing or already guarded.
void guardField(lua_State* _state, int _table, const char* _name, lua_CFunction _guard)
{
  lua_pushstring(_state, _name);
  lua_rawget(_state, _table);
  if (!lua_isfunction(_state, -1) || lua_tocfunction(_state, -1) == _guard) {
    lua_pop(_state, 1);
    return;
  }
  lua_pushcclosure(_state, _guard, 1);
  lua_pushstring(_state, _name);
  lua_insert(_state, -2);
  lua_rawset(_state, _table);
}

// Its address is the registry key of the table of downcast tests: name of a derived class ->
// {name of its base, test}.
const char downcastKey = 0;

// The class name of the value at _index: the runtime's registry[metatable] for a full userdata of a
// class, with room for the pointer the runtime keeps in it; null for anything else.
const char* className(lua_State* _state, int _index)
{
  if (lua_type(_state, _index) != LUA_TUSERDATA || lua_objlen(_state, _index) < sizeof(void*)) return nullptr;
  if (!lua_getmetatable(_state, _index)) return nullptr;
  lua_rawget(_state, LUA_REGISTRYINDEX);
  const char* name = lua_type(_state, -1) == LUA_TSTRING ? lua_tostring(_state, -1) : nullptr;
  lua_pop(_state, 1);  // the name stays alive as the registry's key of the class
  return name;
}

// True when the class _name is registered with the runtime (and is not some other registry entry).
bool isClassName(lua_State* _state, const char* _name)
{
  luaL_getmetatable(_state, _name);
  bool registered = false;
  if (lua_istable(_state, -1)) {
    lua_rawget(_state, LUA_REGISTRYINDEX);
    registered = lua_type(_state, -1) == LUA_TSTRING && std::strcmp(lua_tostring(_state, -1), _name) == 0;
  }
  lua_pop(_state, 1);
  return registered;
}

// True when the runtime records _base among the base classes of _derived.
bool isBaseOf(lua_State* _state, const std::string& _base, const std::string& _derived)
{
  lua_pushliteral(_state, "tolua_super");
  lua_rawget(_state, LUA_REGISTRYINDEX);
  bool base = false;
  if (lua_istable(_state, -1)) {
    luaL_getmetatable(_state, _derived.c_str());
    lua_rawget(_state, -2);
    if (lua_istable(_state, -1)) {
      lua_pushstring(_state, _base.c_str());
      lua_rawget(_state, -2);
      base = lua_toboolean(_state, -1) != 0;
      lua_pop(_state, 1);
    }
    lua_pop(_state, 1);
  }
  lua_pop(_state, 1);
  return base;
}

// True when the object _value, now typed as the class _from, is an object of the class _to, which
// derives from _from: every step down the class tree needs a test registered by the package
// (scriptRegisterDowncast) and must pass it.
bool passesDowncastTests(lua_State* _state, void* _value, const std::string& _from, const std::string& _to)
{
  std::vector<std::pair<std::string, int>> steps;  // (class, stack index of its test), from _to up
  const int top = lua_gettop(_state);
  pushRegistryTable(_state, &downcastKey);
  const int tests = lua_gettop(_state);
  std::string current = _to;
  bool known = true;
  while (known && current != _from) {
    lua_getfield(_state, tests, current.c_str());
    if (!lua_istable(_state, -1)) {
      known = false;
      break;
    }
    lua_rawgeti(_state, -1, 1);
    lua_rawgeti(_state, -2, 2);
    if (lua_type(_state, -2) != LUA_TSTRING || !lua_iscfunction(_state, -1) || steps.size() > 64) {
      known = false;
      break;
    }
    steps.emplace_back(current, lua_gettop(_state));
    current = lua_tostring(_state, -2);
  }
  // From the class nearest to _from down to _to, each test sees a pointer of its base class.
  for (auto step = steps.rbegin(); known && step != steps.rend(); ++step) {
    lua_pushvalue(_state, step->second);
    lua_pushlightuserdata(_state, _value);
    lua_call(_state, 1, 1);
    known = lua_toboolean(_state, -1) != 0;
    lua_pop(_state, 1);
  }
  lua_settop(_state, top);
  return known;
}

// tolua.cast(value, class name) in a safe form: the runtime's own cast retypes any pointer, light
// userdata included, as any class. Here the value must be a live value of a class, and the class
// asked for must be its own, one of its bases, or a derived class that the object really is (as
// the package's downcast tests tell); a read-only value stays read-only, and a value the state owns
// is not retyped to a class without a collector of its own. The result is the same script value
// (the runtime retypes it in place when it is a downcast); anything else gives nil.
int safeCast(lua_State* _state)
{
  const char* from = className(_state, 1);
  const char* to = lua_type(_state, 2) == LUA_TSTRING ? lua_tostring(_state, 2) : nullptr;
  void* const value = from ? *static_cast<void**>(lua_touserdata(_state, 1)) : nullptr;
  if (!value || !to || !isClassName(_state, to)) {
    lua_pushnil(_state);
    return 1;
  }
  const std::string constPrefix = "const ";
  const bool fromConst = std::strncmp(from, "const ", 6) == 0;
  const bool toConst = std::strncmp(to, "const ", 6) == 0;
  const std::string fromPlain = fromConst ? from + 6 : from;
  const std::string toPlain = toConst ? to + 6 : to;
  bool allowed = !(fromConst && !toConst);
  if (allowed && fromPlain != toPlain && !isBaseOf(_state, toPlain, fromPlain)) {
    allowed = isBaseOf(_state, fromPlain, toPlain) && passesDowncastTests(_state, value, fromPlain, toPlain);
    if (allowed && isOwned(_state, value)) {
      luaL_getmetatable(_state, to);
      lua_pushliteral(_state, ".collector");
      lua_rawget(_state, -2);
      allowed = lua_isfunction(_state, -1);
      lua_pop(_state, 2);
    }
  }
  if (!allowed) {
    lua_pushnil(_state);
    return 1;
  }
  scriptPushUsertype(_state, value, to);
  if (!lua_rawequal(_state, -1, 1)) {
    lua_pop(_state, 1);
    lua_pushnil(_state);
  }
  return 1;
}

// tolua.takeownership(value) in a safe form: the runtime's own one hands any value to the
// collector, which then deletes what the program still uses, or frees with free() what was made
// with new. Here only a value that the script made with the constructor new passes: the state
// already holds it for its closing, and from now on the collector deletes it as soon as it is
// unreachable. The result tells whether that happened.
int safeTakeOwnership(lua_State* _state)
{
  bool taken = false;
  if (className(_state, 1)) {
    pushRegistryTable(_state, &adoptedKey);
    lua_pushvalue(_state, 1);
    lua_rawget(_state, -2);
    taken = lua_toboolean(_state, -1) != 0;
    lua_pop(_state, 1);
    if (taken) {
      lua_pushvalue(_state, 1);
      lua_pushnil(_state);
      lua_rawset(_state, -3);
    }
    lua_pop(_state, 1);
  }
  lua_pushboolean(_state, taken);
  return 1;
}

// tolua.releaseownership(value): upvalue 1 is the runtime's own function, which reads through any
// userdata it is given, light ones included; it sees values of a class only.
int guardedReleaseOwnership(lua_State* _state)
{
  if (!className(_state, 1)) {
    lua_pushboolean(_state, 0);
    return 1;
  }
  lua_settop(_state, 1);
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_insert(_state, 1);
  lua_call(_state, 1, 1);
  return 1;
}

// Pushes the weak-keyed registry table under the address _key, made on first use.
void pushWeakRegistryTable(lua_State* _state, const char* _key)
{
  pushRegistryTable(_state, _key);
  if (lua_getmetatable(_state, -1)) {
    lua_pop(_state, 1);
    return;
  }
  lua_createtable(_state, 0, 1);
  lua_pushliteral(_state, "__mode");
  lua_pushliteral(_state, "k");
  lua_rawset(_state, -3);
  lua_setmetatable(_state, -2);
}

void markHeldReadOnly(lua_State* _state, int _index)
{
  _index = absoluteIndex(_state, _index);
  pushWeakRegistryTable(_state, &heldReadOnlyKey);
  lua_pushvalue(_state, _index);
  lua_pushboolean(_state, 1);
  lua_rawset(_state, -3);
  lua_pop(_state, 1);
}

bool isHeldReadOnly(lua_State* _state, int _index)
{
  _index = absoluteIndex(_state, _index);
  pushWeakRegistryTable(_state, &heldReadOnlyKey);
  lua_pushvalue(_state, _index);
  lua_rawget(_state, -2);
  const bool held = lua_toboolean(_state, -1) != 0;
  lua_pop(_state, 2);
  return held;
}

}  // namespace

void scriptMarkHeldReadOnly(lua_State* _state, int _index)
{
  if (lua_type(_state, _index) == LUA_TUSERDATA) markHeldReadOnly(_state, _index);
}

bool scriptIsHeldReadOnly(lua_State* _state, int _index)
{
  return isHeldReadOnly(_state, _index);
}

namespace {
void ensureNewHold(lua_State* _state);
}

void scriptGuardRuntime(lua_State* _state)
{
  ensureNewHold(_state);
  // The table of saved entries exists before the walk: no key may be added to the registry while
  // lua_next walks it.
  pushRegistryTable(_state, &internalsKey);
  lua_pop(_state, 1);
  // The runtime keeps registry[name] = metatable and registry[metatable] = name for each type.
  lua_pushnil(_state);
  while (lua_next(_state, LUA_REGISTRYINDEX)) {
    if (lua_type(_state, -2) == LUA_TSTRING && lua_istable(_state, -1)) {
      lua_pushvalue(_state, -1);
      lua_rawget(_state, LUA_REGISTRYINDEX);
      const bool typeTable = lua_type(_state, -1) == LUA_TSTRING && lua_rawequal(_state, -1, -3);
      lua_pop(_state, 1);
      if (typeTable) {
        const int meta = lua_gettop(_state);
        guardField(_state, meta, "__gc", guardedGcEvent);
        guardField(_state, meta, ".collector", guardedCollector);
        guardField(_state, meta, "__index", guardedIndexEvent);
        guardField(_state, meta, "__newindex", guardedNewindexEvent);
        saveInternals(_state, meta);
      }
    }
    lua_pop(_state, 1);
  }
  // The runtime's table of functions for scripts. Retyping a value and taking or releasing
  // ownership stay, in forms that cannot reach memory that is not the value's; replacing a peer
  // table and tolua.inherit, which writes into its first argument whatever it is, are removed.
  lua_getglobal(_state, "tolua");
  if (lua_istable(_state, -1)) {
    const int tolua = lua_gettop(_state);
    for (const char* name : {"setpeer", "inherit"}) {
      lua_pushstring(_state, name);
      lua_pushnil(_state);
      lua_rawset(_state, tolua);
    }
    lua_pushliteral(_state, "cast");
    lua_pushcfunction(_state, safeCast);
    lua_rawset(_state, tolua);
    lua_pushliteral(_state, "takeownership");
    lua_pushcfunction(_state, safeTakeOwnership);
    lua_rawset(_state, tolua);
    guardField(_state, tolua, "releaseownership", guardedReleaseOwnership);
  }
  lua_pop(_state, 1);
}

void scriptSetDowncastTest(lua_State* _state, const char* _derived, const char* _base, lua_CFunction _test)
{
  pushRegistryTable(_state, &downcastKey);
  lua_createtable(_state, 2, 0);
  lua_pushstring(_state, _base);
  lua_rawseti(_state, -2, 1);
  lua_pushcfunction(_state, _test);
  lua_rawseti(_state, -2, 2);
  lua_setfield(_state, -2, _derived);
  lua_pop(_state, 1);
}

bool scriptIsSelf(lua_State* _state, int _index, const char* _type, tolua_Error* _err, bool _writes)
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
  if (!tolua_isusertype(_state, _index, _type, 0, &ignored)) {
    if (!tolua_isusertype(_state, _index, readOnly, 0, &ignored)) return false;
    if (_writes && isHeldReadOnly(_state, _index)) return false;
  }
  if (tolua_tousertype(_state, _index, nullptr) != nullptr) return true;
  // A value of the class whose box was cleared by an early collection.
  thread_local char liveText[160];
  std::snprintf(liveText, sizeof liveText, "live %s", _type);
  _err->type = liveText;
  return false;
}

int scriptIsUsertypeArgument(lua_State* _state, int _index, const char* _type, int _def, tolua_Error* _err)
{
  if (!tolua_isusertype(_state, _index, _type, _def, _err)) return 0;
  if (lua_type(_state, _index) != LUA_TUSERDATA || tolua_tousertype(_state, _index, nullptr) != nullptr) return 1;
  thread_local char liveText[160];
  std::snprintf(liveText, sizeof liveText, "live %s", _type);
  _err->index = _index;
  _err->array = 0;
  _err->type = liveText;
  return 0;
}

namespace {

// scriptEnsureCollector for the metatable at _meta.
void ensureCollector(lua_State* _state, int _meta, lua_CFunction _collector)
{
  const int meta = _meta;
  restoreInternals(_state, meta);
  lua_pushliteral(_state, ".collector");
  lua_rawget(_state, meta);
  const bool present = lua_isfunction(_state, -1);
  lua_pop(_state, 1);
  if (!present) {
    lua_pushliteral(_state, ".collector");
    lua_pushcfunction(_state, _collector);
    lua_pushcclosure(_state, guardedCollector, 1);
    lua_rawset(_state, meta);
    // The collector given here is the class's own from now on: restoring keeps it.
    pushRegistryTable(_state, &internalsKey);
    lua_pushvalue(_state, meta);
    lua_rawget(_state, -2);
    if (lua_istable(_state, -1)) {
      lua_pushliteral(_state, ".collector");
      lua_pushliteral(_state, ".collector");
      lua_rawget(_state, meta);
      lua_rawset(_state, -3);
    }
    lua_pop(_state, 2);
    saveInternals(_state, meta);
  }
}

}  // namespace

void scriptEnsureCollector(lua_State* _state, int _index, lua_CFunction _collector)
{
  if (!lua_getmetatable(_state, _index)) return;
  ensureCollector(_state, lua_gettop(_state), _collector);
  lua_pop(_state, 1);
}

void scriptEnsureTypeCollector(lua_State* _state, const char* _type, lua_CFunction _collector)
{
  luaL_getmetatable(_state, _type);
  if (lua_istable(_state, -1)) ensureCollector(_state, lua_gettop(_state), _collector);
  lua_pop(_state, 1);
}

void scriptEnsureTypeCache(lua_State* _state, const char* _type)
{
  luaL_getmetatable(_state, _type);
  lua_pushfstring(_state, "const %s", _type);
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (lua_istable(_state, -2) && lua_istable(_state, -1)) {
    lua_pushliteral(_state, "tolua_ubox");
    lua_rawget(_state, -3);
    const bool cached = !lua_isnil(_state, -1);
    lua_pop(_state, 1);
    if (!cached) {
      // Weak values, as the runtime makes its caches: a value no script holds can be collected.
      lua_newtable(_state);
      lua_createtable(_state, 0, 1);
      lua_pushliteral(_state, "__mode");
      lua_pushliteral(_state, "v");
      lua_rawset(_state, -3);
      lua_setmetatable(_state, -2);
      lua_pushliteral(_state, "tolua_ubox");
      lua_pushvalue(_state, -2);
      lua_rawset(_state, -5);
      lua_pushliteral(_state, "tolua_ubox");
      lua_pushvalue(_state, -2);
      lua_rawset(_state, -4);
      lua_pop(_state, 1);
    }
  }
  lua_pop(_state, 2);
}

namespace {

// The registry key of the slot of objects on their way in.
const char newHoldKey = 0;

int dropHeldAtClose(lua_State* _state)
{
  script_new_hold_s* hold = static_cast<script_new_hold_s*>(lua_touserdata(_state, 1));
  if (hold && hold->object) scriptDropHeld(_state, hold);
  return 0;
}

// Makes the slot of _state when it has none (may raise: no object is on its way in then).
void ensureNewHold(lua_State* _state)
{
  lua_pushlightuserdata(_state, const_cast<char*>(&newHoldKey));
  lua_rawget(_state, LUA_REGISTRYINDEX);
  const bool present = lua_type(_state, -1) == LUA_TUSERDATA;
  lua_pop(_state, 1);
  if (present) return;
  lua_pushlightuserdata(_state, const_cast<char*>(&newHoldKey));
  new (lua_newuserdata(_state, sizeof(script_new_hold_s))) script_new_hold_s();
  lua_createtable(_state, 0, 1);
  lua_pushcfunction(_state, dropHeldAtClose);
  lua_setfield(_state, -2, "__gc");
  lua_setmetatable(_state, -2);
  lua_rawset(_state, LUA_REGISTRYINDEX);
}

// Pushes the slot's userdata, or nothing (false).
bool pushNewHold(lua_State* _state)
{
  lua_pushlightuserdata(_state, const_cast<char*>(&newHoldKey));
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (lua_type(_state, -1) == LUA_TUSERDATA) return true;
  lua_pop(_state, 1);
  return false;
}

}  // namespace

script_new_hold_s* scriptNewHold(lua_State* _state)
{
  if (!lua_checkstack(_state, 4) || !pushNewHold(_state)) return nullptr;
  script_new_hold_s* hold = static_cast<script_new_hold_s*>(lua_touserdata(_state, -1));
  lua_pop(_state, 1);
  return hold;
}

void scriptDropHeld(lua_State* _state, script_new_hold_s* _hold)
{
  void* const object = _hold->object;
  if (!object) return;
  // A box made for the object is in the cache noted in the slot's environment for as long as its
  // memory is there (the cache's values are weak): it is cleared, so it never reaches the object.
  // Rawget and the rawset of a present key to nil allocate nothing.
  if (_hold->cacheNoted && lua_checkstack(_state, 4) && pushNewHold(_state)) {
    lua_getfenv(_state, -1);
    if (lua_istable(_state, -1)) {
      lua_pushlightuserdata(_state, object);
      lua_rawget(_state, -2);
      void** box = lua_type(_state, -1) == LUA_TUSERDATA ? static_cast<void**>(lua_touserdata(_state, -1)) : nullptr;
      lua_pop(_state, 1);
      if (box && *box == object) {
        *box = nullptr;
        lua_pushlightuserdata(_state, object);
        lua_pushnil(_state);
        lua_rawset(_state, -3);
      }
    }
    lua_pop(_state, 2);
  }
  _hold->object = nullptr;
  _hold->cacheNoted = false;
  _hold->destroy(object);
}

void scriptReleaseHeld(lua_State* _state, const void* _object)
{
  script_new_hold_s* hold = scriptNewHold(_state);
  if (hold && hold->object == _object) {
    hold->object = nullptr;
    hold->cacheNoted = false;
  }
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
  if (owned) {
    scriptReleaseHeld(_state, *box);
    return;
  }
  // Owned by the collector first: a memory error after it leaves a value the collector deletes.
  tolua_register_gc(_state, _value);
  scriptReleaseHeld(_state, *box);
  pushRegistryTable(_state, &adoptedKey);
  lua_pushvalue(_state, _value);
  lua_pushboolean(_state, 1);
  lua_rawset(_state, -3);
  lua_pop(_state, 1);
}

namespace {

// Gives the type whose metatable is at _meta an entry in the runtime's table of base classes when
// it has none. A type declared without a class table (vec3_c in a state without the math package)
// has none, and the runtime's push of an address it has cached then works on a stack one entry
// short: it hands back the metatable instead of the value and gives the metatable a metatable.
void ensureBaseTable(lua_State* _state, int _meta)
{
  _meta = absoluteIndex(_state, _meta);
  lua_pushliteral(_state, "tolua_super");
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (lua_istable(_state, -1)) {
    lua_pushvalue(_state, _meta);
    lua_rawget(_state, -2);
    const bool present = lua_istable(_state, -1);
    lua_pop(_state, 1);
    if (!present) {
      lua_pushvalue(_state, _meta);
      lua_newtable(_state);
      lua_rawset(_state, -3);
    }
  }
  lua_pop(_state, 1);
}

}  // namespace

void scriptPushUsertype(lua_State* _state, void* _value, const char* _type)
{
  if (_value) {
    luaL_getmetatable(_state, _type);
    if (lua_istable(_state, -1)) {
      const int meta = lua_gettop(_state);
      restoreInternals(_state, meta);
      ensureBaseTable(_state, meta);
      // The cache the runtime looks in: the class table's, else the registry's for a type without
      // one. A cached value must be a value of a class holding this very address, and its type
      // needs its entry of base classes as well.
      lua_pushliteral(_state, "tolua_ubox");
      lua_rawget(_state, meta);
      if (lua_isnil(_state, -1)) {
        lua_pop(_state, 1);
        lua_pushliteral(_state, "tolua_ubox");
        lua_rawget(_state, LUA_REGISTRYINDEX);
      }
      if (lua_istable(_state, -1)) {
        lua_pushlightuserdata(_state, _value);
        lua_rawget(_state, -2);
        const bool stale = !lua_isnil(_state, -1) &&
                           (!className(_state, -1) || *static_cast<void**>(lua_touserdata(_state, -1)) != _value);
        if (!stale && lua_getmetatable(_state, -1)) {
          ensureBaseTable(_state, -1);
          lua_pop(_state, 1);
        }
        lua_pop(_state, 1);
        if (stale) {
          lua_pushlightuserdata(_state, _value);
          lua_pushnil(_state);
          lua_rawset(_state, -3);
        }
        // An object on its way in: the runtime's push makes its box and then adds the box to this
        // cache. The key is added here first (a node stays for a key set to nil until the table
        // grows, and only a new key makes it grow), so that insertion allocates nothing and a box
        // made is always in the cache, where scriptDropHeld finds it; the slot notes the cache.
        script_new_hold_s* hold = scriptNewHold(_state);
        if (hold && hold->object == _value) {
          lua_pushlightuserdata(_state, _value);
          lua_rawget(_state, -2);
          const bool cached = !lua_isnil(_state, -1);
          lua_pop(_state, 1);
          if (!cached) {
            lua_pushlightuserdata(_state, _value);
            lua_pushboolean(_state, 0);
            lua_rawset(_state, -3);
            lua_pushlightuserdata(_state, _value);
            lua_pushnil(_state);
            lua_rawset(_state, -3);
          }
          if (pushNewHold(_state)) {
            lua_pushvalue(_state, -2);
            lua_setfenv(_state, -2);
            lua_pop(_state, 1);
            hold->cacheNoted = true;
          }
        }
      }
      lua_pop(_state, 1);
    }
    lua_pop(_state, 1);
  }
  tolua_pushusertype(_state, _value, _type);
}

void scriptForgetDeleted(lua_State* _state, int _index)
{
  _index = absoluteIndex(_state, _index);
  if (!className(_state, _index)) return;
  void** const box = static_cast<void**>(lua_touserdata(_state, _index));
  void* const value = *box;
  if (!value) return;
  lua_pushliteral(_state, "tolua_gc");
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (lua_istable(_state, -1)) {
    lua_pushlightuserdata(_state, value);
    lua_pushnil(_state);
    lua_rawset(_state, -3);
  }
  lua_pop(_state, 1);
  pushRegistryTable(_state, &adoptedKey);
  lua_pushvalue(_state, _index);
  lua_pushnil(_state);
  lua_rawset(_state, -3);
  lua_pop(_state, 1);
  *box = nullptr;
  if (lua_getmetatable(_state, _index)) {
    forgetCachedBox(_state, lua_gettop(_state), value);
    lua_pop(_state, 1);
  }
}

void scriptKeepOwnerAlive(lua_State* _state, int _reference, int _owner)
{
  _reference = absoluteIndex(_state, _reference);
  _owner = absoluteIndex(_state, _owner);
  // The tie lives in a table of the registry with weak keys, out of the scripts' reach: a peer
  // table would do as well, but the runtime hands peer tables to scripts (tolua.getpeer), which
  // could drop the owner while the reference is still in use.
  pushWeakRegistryTable(_state, &ownerKey);
  lua_pushvalue(_state, _reference);
  lua_pushvalue(_state, _owner);
  lua_rawset(_state, -3);
  lua_pop(_state, 1);
}

std::string scriptCallerName(lua_State* _state)
{
  lua_Debug frame;
  for (int level = 0; _state && lua_getstack(_state, level, &frame); ++level) {
    if (!lua_getinfo(_state, "S", &frame) || !frame.what || std::strcmp(frame.what, "C") == 0) continue;
    const char* source = frame.source ? frame.source : "";
    if (*source == '@' || *source == '=') ++source;
    // The game names its chunks by their files; a chunk of text made at run time, or a name that
    // would fill the line, goes by the interpreter's short form.
    const size_t length = std::strlen(source);
    if (length > MAX_CALLER_NAME || std::memchr(source, '\n', length)) return frame.short_src;
    return source;
  }
  return std::string();
}

namespace {

struct forget_task_s {
  void* value;
  const char* type;
  void* standIn = nullptr;
  const std::vector<script_own_answer_s>* answers = nullptr;
};

// Its address is the registry key of the weak-keyed table of the boxes that hold a stand-in for a
// deleted value (scriptStandInEverywhere): box -> the table of its own answers (function name ->
// result), or true when it has none.
const char standInKey = 0;

// A class's function that a stand-in answers as its own (scriptStandInEverywhere): upvalue 1 is
// the class's function, upvalue 2 its name. A box noted as holding a stand-in, with an answer of
// that name, gets the answer; every other call goes to the class's function as it was made.
int ownAnswerEvent(lua_State* _state)
{
  if (className(_state, 1) && *static_cast<void**>(lua_touserdata(_state, 1))) {
    const int top = lua_gettop(_state);
    lua_pushlightuserdata(_state, const_cast<char*>(&standInKey));
    lua_rawget(_state, LUA_REGISTRYINDEX);
    if (lua_istable(_state, -1)) {
      lua_pushvalue(_state, 1);
      lua_rawget(_state, -2);
      if (lua_istable(_state, -1)) {
        lua_pushvalue(_state, lua_upvalueindex(2));
        lua_rawget(_state, -2);
        if (!lua_isnil(_state, -1)) return 1;
      }
    }
    lua_settop(_state, top);
  }
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_insert(_state, 1);
  lua_call(_state, lua_gettop(_state) - 1, LUA_MULTRET);
  return lua_gettop(_state);
}

// Makes the function named _name that the box at _box finds (in its class table or the first
// base that has it, where a call through the class table finds it as well) answer through
// ownAnswerEvent, once.
void answerOwnFunction(lua_State* _state, int _box, const char* _name)
{
  const int top = lua_gettop(_state);
  lua_pushvalue(_state, _box);
  while (lua_getmetatable(_state, -1)) {
    lua_remove(_state, -2);
    const int meta = lua_gettop(_state);
    lua_pushstring(_state, _name);
    lua_rawget(_state, meta);
    if (lua_isfunction(_state, -1)) {
      if (lua_tocfunction(_state, -1) != ownAnswerEvent) {
        lua_pushstring(_state, _name);
        lua_pushcclosure(_state, ownAnswerEvent, 2);
        lua_pushstring(_state, _name);
        lua_insert(_state, -2);
        lua_rawset(_state, meta);
      }
      break;
    }
    lua_pop(_state, 1);
  }
  lua_settop(_state, top);
}

// Inside a protected call: a state at its memory cap that cannot push a name raises a memory error
// here, never a panic.
int forgetTask(lua_State* _state)
{
  const forget_task_s* task = static_cast<const forget_task_s*>(lua_touserdata(_state, 1));
  luaL_getmetatable(_state, task->type);
  if (!lua_istable(_state, -1)) return 0;
  const int meta = lua_gettop(_state);
  restoreInternals(_state, meta);
  lua_pushliteral(_state, "tolua_ubox");
  lua_rawget(_state, meta);
  if (!lua_istable(_state, -1)) return 0;
  lua_pushlightuserdata(_state, task->value);
  lua_rawget(_state, -2);
  if (lua_type(_state, -1) != LUA_TUSERDATA) return 0;
  const int box = lua_gettop(_state);
  if (!task->standIn || !className(_state, box) || *static_cast<void**>(lua_touserdata(_state, box)) != task->value) {
    scriptForgetDeleted(_state, box);
    return 0;
  }
  // The box leaves the collector and the cache as for a deleted value, then holds the stand-in.
  // It is noted, with its own answers, before it changes: a state that cannot note it clears it
  // instead (runInEveryState).
  pushWeakRegistryTable(_state, &standInKey);
  lua_pushvalue(_state, box);
  if (!task->answers || task->answers->empty()) {
    lua_pushboolean(_state, 1);
  } else {
    lua_createtable(_state, 0, int(task->answers->size()));
    for (const script_own_answer_s& answer : *task->answers) {
      answerOwnFunction(_state, box, answer.function);
      lua_pushstring(_state, answer.function);
      if (answer.isText)
        lua_pushlstring(_state, answer.text.data(), answer.text.size());
      else
        lua_pushnumber(_state, lua_Number(answer.number));
      lua_rawset(_state, -3);
    }
  }
  lua_rawset(_state, -3);
  scriptForgetDeleted(_state, box);
  *static_cast<void**>(lua_touserdata(_state, box)) = task->standIn;
  return 0;
}

// Clears every box noted as holding the stand-in task->value.
int forgetStandInTask(lua_State* _state)
{
  const forget_task_s* task = static_cast<const forget_task_s*>(lua_touserdata(_state, 1));
  pushWeakRegistryTable(_state, &standInKey);
  const int boxes = lua_gettop(_state);
  lua_pushnil(_state);
  while (lua_next(_state, boxes)) {
    lua_pop(_state, 1);
    void** box = className(_state, -1) ? static_cast<void**>(lua_touserdata(_state, -1)) : nullptr;
    if (box && *box == task->value) {
      *box = nullptr;
      // Setting a present key to nil is allowed while the walk goes on.
      lua_pushvalue(_state, -1);
      lua_pushnil(_state);
      lua_rawset(_state, boxes);
    }
  }
  return 0;
}

// Room past a state's memory cap for dropping a deleted value: the protected call's own closure
// and a registry table made on first use.
constexpr size_t FORGET_RESERVE = 64 * 1024;

void runInEveryState(lua_CFunction _task, forget_task_s& _data)
{
  for (lua_State* state : scriptOpenStates()) {
    const int top = lua_gettop(state);
    bool done = lua_cpcall(state, _task, &_data) == 0;
    lua_settop(state, top);
    if (!done) {
      // A state at its memory cap: no box may keep what is deleted, so the task runs again without
      // a stand-in (the value is dead there) and with a little room past the cap.
      forget_task_s plain{_data.value, _data.type};
      script_memory_s* memory = scriptMemoryOf(state);
      const size_t limit = memory ? memory->limit : 0;
      if (memory) memory->limit = limit + FORGET_RESERVE;
      done = lua_cpcall(state, _task, &plain) == 0;
      if (memory) memory->limit = limit;
      lua_settop(state, top);
    }
    if (!done) std::fprintf(stderr, "script: a state at its memory limit could not drop a deleted unit's value\n");
  }
}

}  // namespace

void scriptForgetDeletedEverywhere(void* _value, const char* _type)
{
  if (!_value || !_type) return;
  forget_task_s task{_value, _type};
  runInEveryState(forgetTask, task);
}

void scriptForgetStandInEverywhere(void* _standIn)
{
  if (!_standIn) return;
  forget_task_s task{_standIn, nullptr};
  runInEveryState(forgetStandInTask, task);
}

void scriptStandInEverywhere(void* _value, void* _standIn, const char* _type,
                             const std::vector<script_own_answer_s>& _answers)
{
  if (!_value || !_type) return;
  forget_task_s task{_value, _type, _standIn, &_answers};
  runInEveryState(forgetTask, task);
}
