/*
 * Loads an OpenAL library at run time and fills a table of function pointers from it, all or
 * nothing. One list macro is expanded with different helpers to count, resolve and clear the
 * entries, so an entry added to the list reaches all three.
 */
#include "app/sound/openal_api.h"

#include <dlfcn.h>

const char* const openal_primary_library = "libopenal.so.1";
const char* const openal_fallback_library = "libopenal.so";

openal_api_c::~openal_api_c() { unload(); }

size_t openal_api_c::entryPointCount() {
  size_t count = 0;
#define VO_OPENAL_COUNT(name, type) ++count;
  VO_OPENAL_ENTRY_POINTS(VO_OPENAL_COUNT)
#undef VO_OPENAL_COUNT
  return count;
}

bool openal_api_c::load(const std::string& _libraryName) {
  unload();
  const std::string name = _libraryName.empty() ? openal_primary_library : _libraryName;
  // RTLD_NOW makes a library with unresolved functions fail here and not at some later call;
  // RTLD_LOCAL keeps its symbols out of the lookups of other libraries.
  library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return false;
  }
  // After the first missing name the rest are not looked up, and unload clears those already
  // found.
  bool complete = true;
#define VO_OPENAL_RESOLVE(name, type)                                          \
  if (complete) {                                                              \
    name = reinterpret_cast<type>(dlsym(library, #name));                      \
    complete = name != nullptr;                                                \
  }
  VO_OPENAL_ENTRY_POINTS(VO_OPENAL_RESOLVE)
#undef VO_OPENAL_RESOLVE
  if (!complete) {
    unload();
  }
  return complete;
}

void openal_api_c::unload() {
  // Cleared before the library is closed, so no entry is left pointing into unloaded code.
  clearTable();
  if (library != nullptr) {
    dlclose(library);
    library = nullptr;
  }
}

void openal_api_c::clearTable() {
#define VO_OPENAL_CLEAR(name, type) name = nullptr;
  VO_OPENAL_ENTRY_POINTS(VO_OPENAL_CLEAR)
#undef VO_OPENAL_CLEAR
}
