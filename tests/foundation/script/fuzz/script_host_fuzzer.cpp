// Runs arbitrary bytes as a script of a host state whose current file system holds one script
// inside the data root and has a file outside it: names that leave the data root, precompiled
// chunks through every loader, and calls that never end. The interpreter's memory is capped and a
// call may run for a tenth of a second.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include <lua.hpp>

#include "foundation/fs/vfs.h"
#include "foundation/script/script.h"
#include "tests/foundation/fs/memory_fs.h"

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

int openLibraries(lua_State* _state) {
  openScriptLibraries(_state);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  script_c::setTimeLimits(0.1, 0.1);
  memory_fs_c fs;
  fs.files["scripts/inside.lua"] = "inside = (inside or 0) + 1";
  fs.files["/outside.lua"] = "outside = true";
  fs.files["../outside.lua"] = "outside = true";
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);

  budget_s budget;
  lua_State* state = lua_newstate(cappedAlloc, &budget);
  if (state && lua_cpcall(state, openLibraries, nullptr) == 0) {
    const std::string text(reinterpret_cast<const char*>(_data), _size);
    script_c script(state);
    try {
      script.load("fuzz.lua", nullptr, text.c_str());
      script.call(nullptr);
    } catch (const std::exception&) {
    }
    // A file outside the data root never runs.
    if (script.getBool("outside", false)) std::abort();
  }
  if (state) lua_close(state);
  vfs_c::setCurrent(previous);
  return 0;
}
