// Restores a script state from a save whose function entry and globals text are damaged: the
// first half of the input overwrites bytes of a good precompiled function behind its header, the
// rest is the globals text; the restored function is then called. The interpreter's memory is capped, so that sizes read from damaged
// chunks end in its memory error instead of exhausting the process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include <lua.hpp>

#include "foundation/save/save_archive.h"
#include "foundation/script/script_save.h"
#include "tests/foundation/save/loaded_archive.h"

namespace {

const size_t memoryCap = size_t(64) << 20;

struct budget_s {
  size_t used = 0;
};

void* cappedAlloc(void* _budget, void* _block, size_t _old, size_t _new) {
  budget_s& budget = *static_cast<budget_s*>(_budget);
  if (_new == 0) {
    budget.used -= _old;
    std::free(_block);
    return nullptr;
  }
  if (_new > _old && budget.used + (_new - _old) > memoryCap) return nullptr;
  void* block = std::realloc(_block, _new);
  if (block) budget.used = budget.used - _old + _new;
  return block;
}

// Damaged code may loop: every run is cut off after a bounded number of instructions.
void stopLongRuns(lua_State* _state, lua_Debug*) { luaL_error(_state, "instruction budget spent"); }

int appendDump(lua_State*, const void* _piece, size_t _size, void* _out) {
  static_cast<std::string*>(_out)->append(static_cast<const char*>(_piece), _size);
  return 0;
}

const std::string& goodFunction() {
  static std::string dump;
  if (dump.empty()) {
    lua_State* state = luaL_newstate();
    luaL_loadstring(state, "local a = {1, 'x', n = 2.5} function q(x) return x + #a end return q(2), a.n");
    lua_dump(state, appendDump, &dump);
    lua_close(state);
  }
  return dump;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  const std::string& good = goodFunction();
  const size_t header = 12;
  std::string function = good;
  const size_t half = _size / 2;
  for (size_t i = 0; i + 1 < half; i += 2)
    function[header + (_data[i] * 251u + _data[i + 1]) % (function.size() - header)] = static_cast<char>(_data[i + 1]);

  save_archive_c archive;
  archive.setText("lua_funs.txt", "f\n");
  archive.setText("lua_globals.txt", std::string(reinterpret_cast<const char*>(_data) + half, _size - half));
  archive.getBinaryEntry("f").append(function.data(), function.size());

  budget_s budget;
  lua_State* state = lua_newstate(cappedAlloc, &budget);
  if (!state) return 0;
  lua_sethook(state, stopLongRuns, LUA_MASKCOUNT, 1000000);
  try {
    loadScriptState(state, *loadedCopy(archive));
    lua_getglobal(state, "f");
    lua_pcall(state, 0, 0, 0);
  } catch (const std::exception&) {
  }
  lua_close(state);
  return 0;
}
