#pragma once
// The movie player: plays a movie file into the main window and returns when it has ended or
// the user skipped it with a key or a mouse click.

#include <cstdint>

enum movie_result_e {
  movie_played = 0,    // shown to its end
  movie_skipped = 1,   // a key, a click or closing the window ended it early
  movie_missing = 2,   // no such file: returned at once
  movie_failed = 3     // no window, or the file could not be decoded
};

// The only mode the game uses.
constexpr int movieModeFullWindow = 2;

// Plays the movie at _path (folders separated by `\` or `/`, names found whatever their case)
// into the window with the SDL window id _window, scaled to fit it with its aspect kept.
// Blocks until the movie ends. Closing the window skips the movie and leaves the close request
// in the event queue for the window's own loop. A missing file is told on the standard output
// (movieMissingLog) unless _tellMissing is false: the game's shell tells it itself, by the name's
// start and once a name, since a menu script may name any text.
movie_result_e play(const char* _path, uint32_t _window, int _mode, bool _tellMissing = true);

// The line written to the standard output when the file is missing: "video: no movie file '%s'".
extern const char* const movieMissingLog;
