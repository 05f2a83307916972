/*
 * Failures cross between C++ and the interpreter here in both directions. scriptCatchCurrent
 * flattens the exception in flight into a plain record, scriptRaiseFailure turns that record into
 * an error value once the catch block has ended, and scriptThrowError pops such a value on the
 * host side and throws again. Running out of memory keeps its identity on the way through the
 * address of a static byte; other error values come back as their text alone.
 */
#include "foundation/script/script_error.h"

#include <cstring>
#include <stdexcept>

#include <lua.hpp>

#include "foundation/script/script.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/string.h"

namespace {
// Its address marks the error value of an out-of-memory failure raised from C++.
const char outOfMemoryMarker = 0;

int fetchGlobal(lua_State* _state)
{
  lua_gettable(_state, LUA_GLOBALSINDEX);
  return 1;
}

void copyMessage(script_failure_s& _failure, const char* _text) noexcept
{
  // Text beyond 1023 bytes is cut, and strncpy then writes no terminator, so the last byte is set
  // by hand.
  std::strncpy(_failure.message, _text ? _text : "", sizeof _failure.message - 1);
  _failure.message[sizeof _failure.message - 1] = '\0';
}
}  // namespace

script_past_limit_c::script_past_limit_c(const std::string& _service, int _limitSeconds)
    : std::runtime_error(formatString(script_c::RUNAWAY_TEXT, _service.c_str(), _service.c_str(), _limitSeconds).c_str()),
      limitSeconds_(_limitSeconds)
{
}

void scriptStopWhenPastLimit(const char* _service)
{
  if (script_section_c::pastDeadline())
    throw script_past_limit_c(_service ? _service : "?", script_section_c::openLimitSeconds());
}

void scriptCatchCurrent(script_failure_s& _failure) noexcept
{
  _failure.raised = true;
  try {
    // Rethrowing lets the handlers sort the exception by type; the two specific ones must precede
    // std::exception, their common base.
    throw;
  } catch (const script_past_limit_c& e) {
    _failure.pastLimit = true;
    copyMessage(_failure, e.what());
  } catch (const std::bad_alloc&) {
    _failure.outOfMemory = true;
    copyMessage(_failure, bad_allocation_c().what());
  } catch (const std::exception& e) {
    copyMessage(_failure, e.what());
  } catch (...) {
    copyMessage(_failure, "unknown exception");
  }
}

int scriptRaiseFailure(lua_State* _state, const script_failure_s& _failure)
{
  if (_failure.pastLimit) return scriptStopPastLimit(_state);
  // A light userdata needs no allocation, so raising this error cannot run out of memory itself,
  // as pushing a string could.
  if (_failure.outOfMemory)
    lua_pushlightuserdata(_state, const_cast<char*>(&outOfMemoryMarker));
  else
    lua_pushstring(_state, _failure.message);
  return lua_error(_state);
}

std::string scriptScalarText(lua_State* _state, int _index)
{
  const int type = lua_type(_state, _index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::string();
  size_t length = 0;
  // lua_tolstring converts a number in place; work on a copy so the value itself is untouched.
  lua_pushvalue(_state, _index);
  const char* text = lua_tolstring(_state, -1, &length);
  std::string result(text, length);
  lua_pop(_state, 1);
  return result;
}

void scriptThrowError(lua_State* _state, int _status)
{
  // For a value that is not userdata lua_touserdata gives null, which never equals the marker's
  // address.
  const bool marker = lua_touserdata(_state, -1) == &outOfMemoryMarker;
  if (_status == LUA_ERRMEM || marker) {
    lua_pop(_state, 1);
    throw bad_allocation_c();
  }
  // Copied before the pop, after which the interpreter may collect the string; an error value that
  // is a table gives empty text.
  std::string text = scriptScalarText(_state, -1);
  lua_pop(_state, 1);
  throw std::runtime_error(text);
}

void scriptPushGlobal(lua_State* _state, const char* _name)
{
  lua_pushcfunction(_state, fetchGlobal);
  lua_pushstring(_state, _name ? _name : "");
  // The call consumes function and name and leaves one value, the global or the error.
  const int status = lua_pcall(_state, 1, 1, 0);
  if (status != 0) scriptThrowError(_state, status);
}

int scriptStoreGlobal(lua_State* _state)
{
  // Takes the value from the top and the key below it, hence the argument order name, value.
  lua_settable(_state, LUA_GLOBALSINDEX);
  return 0;
}
