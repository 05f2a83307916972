#include "foundation/script/script_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "foundation/script/script.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/told_line.h"

void* scriptAllocate(void* _memory, void* _block, size_t _oldSize, size_t _newSize)
{
  script_memory_s* memory = static_cast<script_memory_s*>(_memory);
  if (_newSize == 0) {
    std::free(_block);
    memory->used -= _oldSize;
    return nullptr;
  }
  if (_newSize > _oldSize && memory->used - _oldSize + _newSize > memory->limit) {
    memory->refused = true;
    return nullptr;
  }
  void* block = std::realloc(_block, _newSize);
  if (!block) return nullptr;
  memory->used = memory->used - _oldSize + _newSize;
  return block;
}

bool scriptCollectionDue(lua_State* _state)
{
  const script_memory_s* memory = scriptMemoryOf(_state);
  if (!memory || memory->limit == 0) return false;
  return memory->used >= (memory->collectAt ? memory->collectAt : memory->limit / COLLECT_SHARE_DIVISOR);
}

void scriptKeepCollectorAhead(lua_State* _state)
{
  if (!scriptCollectionDue(_state)) return;
  script_memory_s* memory = scriptMemoryOf(_state);
  // Set first: a finaliser that raises leaves the next collection due later, not at every check.
  memory->collectAt = memory->limit;
  // Values with finalisers are freed by the cycle after the one that finalised them.
  lua_gc(_state, LUA_GCCOLLECT, 0);
  lua_gc(_state, LUA_GCCOLLECT, 0);
  const size_t live = memory->used < memory->limit ? memory->used : memory->limit;
  const size_t step = std::max(memory->limit / COLLECT_SHARE_DIVISOR, live / 2);
  memory->collectAt = live + std::min(step, (memory->limit - live) / 2);
}

script_memory_s* scriptMemoryOf(lua_State* _state)
{
  void* memory = nullptr;
  if (lua_getallocf(_state, &memory) != scriptAllocate) return nullptr;
  return static_cast<script_memory_s*>(memory);
}

namespace {

// As the auxiliary library's states: an error outside any protected call is written out before
// the interpreter ends the process.
int reportScriptStatePanic(lua_State* _state)
{
  // The message may be a script's text of any length: the line shows its start.
  const char* message = lua_tostring(_state, -1);
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
               message ? toldText(message, TOLD_LINE_BYTES).c_str() : "?");
  std::fflush(stderr);
  return 0;
}

std::vector<lua_State*>& openStates()
{
  static std::vector<lua_State*> states;
  return states;
}

}  // namespace

const std::vector<lua_State*>& scriptOpenStates() { return openStates(); }

lua_State* scriptNewState(size_t _limit)
{
  script_memory_s* memory = new script_memory_s;
  memory->limit = _limit;
  lua_State* state = lua_newstate(scriptAllocate, memory);
  if (!state) {
    delete memory;
    return nullptr;
  }
  lua_atpanic(state, reportScriptStatePanic);
  try {
    openStates().push_back(state);
  } catch (...) {
    lua_close(state);
    delete memory;
    return nullptr;
  }
  return state;
}

void scriptCloseState(lua_State* _state, const char* _name)
{
  if (!_state) return;
  script_memory_s* memory = scriptMemoryOf(_state);
  std::vector<lua_State*>& states = openStates();
  for (size_t k = 0; k < states.size(); ++k)
    if (states[k] == _state) {
      states.erase(states.begin() + std::ptrdiff_t(k));
      break;
    }
  {
    const std::string text = std::string("closing the script state of ") + (_name ? _name : "?");
    script_section_c section = scriptWorkSection(text.c_str());
    lua_close(_state);
  }
  delete memory;
}
