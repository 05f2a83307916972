#pragma once
// What the generated code of every script package calls through the shared hooks of the binding
// generator (foundation/script/binding_hooks.lua): the test of self, the conversion of number
// arguments, the collector of values the generated code boxes, and the exception boundary of
// script_error.h. Generated sources include this header first.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <lua.hpp>
#include <tolua++.h>

#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_number.h"

// True when the value at _index is a live value of the class _type, of its read-only form
// "const _type", or of a class derived from either. Nil, a missing value, values of other
// classes, numbers, strings and class tables are refused, and with _writes (a method or a field's
// set function that changes its value) so is a read-only value marked by scriptMarkHeldReadOnly;
// then _err names the argument and the expected class for tolua_error, as the generator's own
// tests do.
bool scriptIsSelf(lua_State* _state, int _index, const char* _type, tolua_Error* _err, bool _writes = false);

// Marks the read-only value at _index as one the program holds and goes on changing (a unit's
// position): methods that write and the set functions of fields and array members refuse it as
// self, also in release mode, while reading methods and get functions take it. Read-only copies
// and parts of values the script owns stay unmarked and writable.
void scriptMarkHeldReadOnly(lua_State* _state, int _index);

// True when the value at _index is a read-only value marked by scriptMarkHeldReadOnly, or the
// table through which an array member of one is reached.
bool scriptIsHeldReadOnly(lua_State* _state, int _index);

// The generator's test of an object argument (tolua_isusertype), which also refuses a value of the
// class whose box was cleared (collected early or deleted by the script): its address is null, and
// the bound function would read or write through it. Nil still passes where the test lets it.
int scriptIsUsertypeArgument(lua_State* _state, int _index, const char* _type, int _def, tolua_Error* _err);

// Run at the end of every package's open function. The runtime's metatables are the class tables
// that scripts hold, so its events and collectors are reachable (vec3_c.__gc(nil),
// vec3_c[".collector"](v), vec3_c.__index({})); __gc, .collector, __index and __newindex are
// wrapped so that such a call does nothing harmful (see script_binding.cpp). In the table tolua,
// cast, takeownership and releaseownership are replaced by forms that cannot retype, free or read
// memory that is not the value's (cast: only along the class tree, downcasts only where the
// package's test says the object is of the class; takeownership: only values the script made with
// new); setpeer and inherit are removed.
void scriptGuardRuntime(lua_State* _state);

// Records the test that tells whether an object typed as the class _base is an object of _derived,
// a class derived from it: tolua.cast downcasts only along such tests.
void scriptSetDowncastTest(lua_State* _state, const char* _derived, const char* _base, lua_CFunction _test);

// The downcast test of Derived from Base: argument 1 is a light userdata holding a Base*.
template <class Base, class Derived>
int scriptDowncastTest(lua_State* _state)
{
  Base* const value = static_cast<Base*>(lua_touserdata(_state, 1));
  lua_pushboolean(_state, value != nullptr && dynamic_cast<Derived*>(value) != nullptr);
  return 1;
}

// Called by every package's open function for each class with a base: a polymorphic base lets
// tolua.cast test the object's own class; a class whose base has no virtual function cannot be
// reached by a downcast.
template <class Base, class Derived>
void scriptRegisterDowncast(lua_State* _state, const char* _derived, const char* _base)
{
  if constexpr (std::is_polymorphic<Base>::value)
    scriptSetDowncastTest(_state, _derived, _base, &scriptDowncastTest<Base, Derived>);
}

// Truncation toward zero into 64 bits; NaN and values outside the int64 range give INT64_MIN
// (the processor's rule for 64-bit conversions).
inline int64_t scriptTruncateWide(double _value)
{
  if (!(_value >= -9223372036854775808.0 && _value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(_value);
}

// A script number on its way into a C++ variable of any arithmetic type. The generated code
// casts it to the parameter's or field's type; integer types never see the plain conversion of a
// double, which is undefined for values out of range (1e300, NaN):
//  * signed types of up to 32 bits take scriptTruncate (out of range: INT32_MIN), narrowed;
//  * unsigned types and 64-bit types take scriptTruncateWide, reduced modulo their range, so a
//    packed colour such as 0xff000000 arrives whole and -1 gives all bits set;
//  * floating types and bool convert as before.
struct script_number_s {
  double value;

  template <class T, std::enable_if_t<std::is_arithmetic<T>::value, int> = 0>
  operator T() const
  {
    if constexpr (std::is_same<T, bool>::value) {
      return value != 0;
    } else if constexpr (std::is_floating_point<T>::value) {
      return static_cast<T>(value);
    } else if constexpr (std::is_signed<T>::value && sizeof(T) <= 4) {
      return static_cast<T>(scriptTruncate(value));
    } else {
      return static_cast<T>(static_cast<uint64_t>(scriptTruncateWide(value)));
    }
  }
};

// Argument _index (the default when it is missing), read as tolua_tonumber reads it.
inline script_number_s scriptNumberArgument(lua_State* _state, int _index, double _default)
{
  return script_number_s{tolua_tonumber(_state, _index, _default)};
}

// Entry _field of the table at _index, read as tolua_tofieldnumber reads it.
inline script_number_s scriptNumberField(lua_State* _state, int _index, int _field, double _default)
{
  return script_number_s{tolua_tofieldnumber(_state, _index, _field, _default)};
}

// The collector of a value made with new T: deletes it as a T.
template <class T>
int scriptDeleteBoxed(lua_State* _state)
{
  delete static_cast<T*>(tolua_tousertype(_state, 1, nullptr));
  return 0;
}

// Gives the metatable of the value at _index the collector _collector when it has none, so a
// type without a class of its own in this state (an enumeration returned by value, a class of
// another package that is not open) is not freed with free().
void scriptEnsureCollector(lua_State* _state, int _index, lua_CFunction _collector);

// The same for the metatable of the user type _type (nothing when the type is not declared):
// a package gives the types it returns by value their collector when it declares them.
void scriptEnsureTypeCollector(lua_State* _state, const char* _type, lua_CFunction _collector);

// Gives the user type _type and its read-only twin, when they have no cache of one script value per
// address (a type a package names without a class table), one cache of their own as a class table
// has. Without it they share the runtime's common cache, and values of two such types at one
// address (a matrix and its rotation part) would be one value, retyped at each push.
void scriptEnsureTypeCache(lua_State* _state, const char* _type);

// An object the generated code made with new and has not handed to the state's collector yet. The
// interpreter raises its errors (a memory error at the state's cap while the object's box is made
// or registered) with a long jump that skips the generated code's clean-up, so each state keeps
// the one object on its way in a slot of its own: the slot deletes an object a raise left there
// when the next one comes in, and when the state closes. Made by scriptGuardRuntime.
struct script_new_hold_s {
  void* object = nullptr;
  void (*destroy)(void*) = nullptr;
  // The cache of boxes of the object's type was noted (scriptPushUsertype): a box made for it
  // can be found there and is cleared before the object is deleted.
  bool cacheNoted = false;
};

// The slot of _state; null when no package guarded its runtime. Allocates nothing, raises nothing.
script_new_hold_s* scriptNewHold(lua_State* _state);
// Deletes the object a raise left in the slot, clearing the box made for it; raises nothing.
void scriptDropHeld(lua_State* _state, script_new_hold_s* _hold);

template <class T>
void scriptDestroyHeld(void* _object)
{
  delete static_cast<T*>(_object);
}

// Mtolua_new of the generated code: the object made is held until the state owns it.
template <class T>
T* scriptHoldNew(lua_State* _state, T* _object)
{
  script_new_hold_s* hold = scriptNewHold(_state);
  if (!hold) return _object;
  if (hold->object) scriptDropHeld(_state, hold);
  hold->object = const_cast<void*>(static_cast<const void*>(_object));
  hold->destroy = &scriptDestroyHeld<T>;
  hold->cacheNoted = false;
  return _object;
}

// The state owns _object now (its collector deletes it): the slot lets it go.
void scriptReleaseHeld(lua_State* _state, const void* _object);

// Hands the boxed value at _index, made with new T, to the state's collector.
template <class T>
void scriptOwnBoxed(lua_State* _state, int _index)
{
  scriptEnsureCollector(_state, _index, &scriptDeleteBoxed<T>);
  tolua_register_gc(_state, _index);
  scriptReleaseHeld(_state, *static_cast<void* const*>(lua_touserdata(_state, _index)));
}

// Gives a value made by the constructor new (not owned by the state) to the state for its last
// moment: it stays reachable while the state lives and is deleted when the state closes. A value
// the state already owns is left as it is.
void scriptAdoptUnowned(lua_State* _state, int _value);

// tolua_pushusertype for the generated code: the class table's cache of one script value per
// address and its collector are put back as the runtime registered them (scripts can overwrite
// both), and a cached value that does not hold _value is dropped, so the value pushed always holds
// _value and is never another value retyped. A type declared without a class table gets the entry
// of base classes the runtime reads when it finds a cached value (without it the runtime pushed
// the type's metatable in place of the value).
void scriptPushUsertype(lua_State* _state, void* _value, const char* _type);

// Run by a bound delete before it deletes the value at _index: the value leaves the collector and
// the table of values made by new, and its box is cleared, so the collector never deletes it again
// and every later use of it is a script error (a dead value).
void scriptForgetDeleted(lua_State* _state, int _index);

// Keeps the value at _owner alive while the reference at _reference lives (a weak-keyed table of
// the registry, which scripts cannot reach, maps the reference to its owner).
void scriptKeepOwnerAlive(lua_State* _state, int _reference, int _owner);

// The chunk name (the file) of the innermost script function on the stack of _state: what a
// service's refusal line names as the script that asked. Empty when no script function runs.
// A name longer than MAX_CALLER_NAME, or a chunk of text, is given in the interpreter's short form
// ([string "..."]).
constexpr size_t MAX_CALLER_NAME = 256;
std::string scriptCallerName(lua_State* _state);

// A program object at _value is deleted while scripts may still hold it: in every state open now
// (made by scriptNewState) the script value that holds it as one of the classes sharing the cache
// of _type (its base class) has its box cleared, so that a later use of it is a script error (a dead
// value), never a use of freed memory.
void scriptForgetDeletedEverywhere(void* _value, const char* _type);

// What a script value standing in for a deleted value still answers as its own: the function
// named (of the value's class or a base) gives the number, or the text when isText, whatever the
// stand-in would answer.
struct script_own_answer_s {
  const char* function;
  bool isText;
  double number;
  std::string text;
};

// As scriptForgetDeletedEverywhere, but the script value that held _value holds _standIn from now
// on: an object of the same class that answers for it (a later use acts on the stand-in), except
// for the functions of _answers, which keep giving the deleted value's own results (its identity).
// The answers are kept in the state beside the script value (within the state's memory) and go
// when the value is collected. A state that cannot keep them (at its memory cap) is given a dead
// value instead.
void scriptStandInEverywhere(void* _value, void* _standIn, const char* _type,
                             const std::vector<script_own_answer_s>& _answers = {});
// The stand-in _standIn is deleted: every script value that holds it in place of another
// (scriptStandInEverywhere) becomes a dead value. Its own value goes by scriptForgetDeletedEverywhere.
void scriptForgetStandInEverywhere(void* _standIn);
