#include "content/script/item_script.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <lua.hpp>

#include "content/script/engine_package.h"
#include "foundation/script/math_package.h"
#include "foundation/script/script_error.h"
#include "foundation/text/string.h"
#include "scene/material.h"

const char* const itemScriptTooLongText = "script stopped: it ran too long";

namespace {

// How often the instruction hook runs, in instructions.
const int hookInterval = 1000;

// What the state has allocated, and how many instructions it ran; the state's allocator and hook
// reach it through the allocator's user data.
struct sandbox_s {
  size_t used = 0;
  long instructions = 0;
};

void* sandboxAllocate(void* _sandbox, void* _block, size_t _oldSize, size_t _newSize)
{
  sandbox_s* sandbox = static_cast<sandbox_s*>(_sandbox);
  if (_newSize == 0) {
    std::free(_block);
    sandbox->used -= _oldSize;
    return nullptr;
  }
  // Growth beyond the limit fails (a memory error of the interpreter); shrinking never does.
  if (_newSize > _oldSize && sandbox->used - _oldSize + _newSize > itemScriptMemoryLimit) return nullptr;
  void* block = std::realloc(_block, _newSize);
  if (!block) return nullptr;
  sandbox->used = sandbox->used - _oldSize + _newSize;
  return block;
}

sandbox_s* sandboxOf(lua_State* _state)
{
  void* sandbox = nullptr;
  lua_getallocf(_state, &sandbox);
  return static_cast<sandbox_s*>(sandbox);
}

void countInstructions(lua_State* _state, lua_Debug*)
{
  sandbox_s* sandbox = sandboxOf(_state);
  sandbox->instructions += hookInterval;
  if (sandbox->instructions > itemScriptInstructionLimit) luaL_error(_state, "%s", itemScriptTooLongText);
}

// Opens the three packages and sets this (the item, a light user datum at index 1), in protected
// mode: running out of memory here is an error of the runner, never the interpreter's panic.
int openSandbox(lua_State* _state)
{
  animation_c* item = static_cast<animation_c*>(lua_touserdata(_state, 1));
  script_failure_s failure;
  try {
    openMathPackage(_state);
    openColorBindings(_state);
    registerEngineBindings(_state);
    pushEngineItem(_state, item);
    lua_setglobal(_state, "this");
  } catch (...) {
    scriptCatchCurrent(failure);
  }
  if (failure.raised) return scriptRaiseFailure(_state, failure);
  return 0;
}

// The text of the error value on top of the stack, which it pops: a string or number as text, the
// out-of-memory marker of the script boundary as "bad allocation", anything else empty.
std::string errorText(lua_State* _state)
{
  if (lua_type(_state, -1) == LUA_TSTRING || lua_type(_state, -1) == LUA_TNUMBER) {
    std::string text = scriptScalarText(_state, -1);
    lua_pop(_state, 1);
    return text;
  }
  try {
    scriptThrowError(_state, LUA_ERRRUN);
  } catch (const std::bad_alloc& _error) {
    return _error.what();
  } catch (...) {
  }
  return "";
}

// Closes the state however the runner leaves.
struct state_closer_s {
  lua_State* state;
  ~state_closer_s()
  {
    if (state) lua_close(state);
  }
};

// Runs one chunk; the message, or nothing when it ran. Throws only std::bad_alloc (copying texts).
bool runChunk(const char* _text, animation_c* _item, std::string& _message)
{
  std::string chunk = _text ? _text : "";
  if (compareNoCase(chunk.data(), chunk.size() < 4 ? chunk.size() : 4, "this", 4) != 0) chunk.insert(0, "this:");

  sandbox_s sandbox;
  state_closer_s closer{lua_newstate(sandboxAllocate, &sandbox)};
  if (!closer.state) throw std::bad_alloc();
  lua_State* const state = closer.state;
  lua_sethook(state, countInstructions, LUA_MASKCOUNT, hookInterval);

  int status = lua_cpcall(state, openSandbox, _item);
  if (status == 0) status = luaL_loadbuffer(state, chunk.data(), chunk.size(), chunk.c_str());
  if (status == 0) status = lua_pcall(state, 0, 0, 0);
  if (status == 0) return true;
  _message = errorText(state);
  return false;
}

const char* run(const char* _text, animation_c* _item, std::string& _storage)
{
  std::string message;
  try {
    if (runChunk(_text, _item, message)) return nullptr;
  } catch (const std::bad_alloc&) {
    message = "bad allocation";
  }
  try {
    _storage = message;
  } catch (const std::bad_alloc&) {
    _storage = "bad allocation";  // within the capacity every string has
  }
  return _storage.c_str();
}

std::string itemMessage;
std::string surfaceMessage;

}  // namespace

const char* runItemScript(const char* _text, animation_c* _item) { return run(_text, _item, itemMessage); }

const char* runSurfaceScript(const char* _text, surface_c* _surface) { return run(_text, _surface, surfaceMessage); }
