#pragma once
// The process-wide start-up values that the application core reads: the loading screens, the
// configured cursors and the skip-movies flag. The start-up code fills them before the core
// exists; the core deletes the cursors when it is destroyed.

#include <map>
#include <memory>
#include <vector>

#include "app/core/window_shell.h"
#include "foundation/text/string.h"

class startup_values_c {
public:
  // Loading-screen texts, in order.
  std::vector<string_c> loadingScreens;
  // Level name to index into loadingScreens; names compared ignoring case.
  std::map<string_c, int, nocase_less_c> loadingScreensMap;
  // From "config.lua"; null when not configured.
  std::unique_ptr<app_cursor_c> arrowCursor;
  std::unique_ptr<app_cursor_c> hourglassCursor;
  // The command line held "skipmovies".
  bool skipMovies = false;

  static startup_values_c& get();
};
