#include "content/script/item_script.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <lua.hpp>

#include "content/script/engine_package.h"
#include "foundation/script/math_package.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_memory.h"
#include "foundation/text/string.h"
#include "scene/material.h"

const char* const itemScriptTooLongText = "script stopped: it ran too long";

namespace {

// How often the instruction hook runs, in instructions.
const int hookInterval = 1000;

// What the state has allocated (the host's capped allocator, first so that the allocator's user
// data is the sandbox), and how many instructions it ran; the hook reaches it through the
// allocator's user data.
struct sandbox_s {
  script_memory_s memory;
  long instructions = 0;
};

sandbox_s* sandboxOf(lua_State* _state)
{
  return reinterpret_cast<sandbox_s*>(scriptMemoryOf(_state));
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

  // The chunk, its finalisers included (they run when the state closes), is watched by the
  // watchdog: a finaliser runs where the instruction count does not reach it.
  const std::string text = "the item script \"" + chunk.substr(0, 48) + (chunk.size() > 48 ? "...\"" : "\"");
  script_section_c section = scriptWorkSection(text.c_str());
  sandbox_s sandbox;
  sandbox.memory.limit = itemScriptMemoryLimit;
  state_closer_s closer{lua_newstate(scriptAllocate, &sandbox.memory)};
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
