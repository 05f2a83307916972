#pragma once
// The OpenAL entry points the sound system calls, resolved by name from a library loaded at run
// time. Nothing links against OpenAL: a machine without it runs without sound.

#include <AL/al.h>
#include <AL/alc.h>

#include "app/sound/openal_entry_points.h"

#include <string>

// The library name that an empty name stands for, and the usual fallback.
extern const char* const openal_primary_library;
extern const char* const openal_fallback_library;

// A loaded OpenAL library with its table of entry points. Empty (not loaded, every entry null)
// unless load succeeded.
class openal_api_c {
public:
  openal_api_c() = default;
  ~openal_api_c();
  openal_api_c(const openal_api_c&) = delete;
  openal_api_c& operator=(const openal_api_c&) = delete;

  // Loads the named library (the primary library for an empty name) and resolves every entry
  // point. When one is missing the table is cleared and the library freed; answers whether the
  // library is usable. Any library already loaded is unloaded first.
  bool load(const std::string& _libraryName);
  // Clears the table and frees the library.
  void unload();
  bool isLoaded() const { return library != nullptr; }

  // Number of entry points in the table.
  static size_t entryPointCount();

#define VO_OPENAL_DECLARE(name, type) type name = nullptr;
  VO_OPENAL_ENTRY_POINTS(VO_OPENAL_DECLARE)
#undef VO_OPENAL_DECLARE

private:
  void clearTable();

  void* library = nullptr;
};
