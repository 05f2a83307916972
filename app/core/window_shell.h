#pragma once
// What the application core asks of the main window and the desktop: the topmost style, the
// foreground, movies, cursors and the millisecond clock. The window layer implements it and
// installs itself; with none installed these calls do nothing (the clock still runs).

#include <cstdint>

// A cursor built from an image with its hot spot.
class app_cursor_c {
public:
  virtual ~app_cursor_c();
  // Makes it the current cursor.
  virtual void apply() = 0;
};

class window_shell_c {
public:
  // System cursor indices.
  static constexpr int CURSOR_HIDDEN = 0;
  static constexpr int CURSOR_ARROW = 2;
  static constexpr int CURSOR_HOURGLASS = 14;
  // The movie player's mode.
  static constexpr int MOVIE_MODE = 2;

  virtual ~window_shell_c();
  // Extended style with or without the topmost bit, and the window moved in the z-order without
  // sizing, moving or activating it.
  virtual void setTopmost(bool _topmost) = 0;
  virtual void setForeground() = 0;
  // Plays a movie file into the main window; returns when it has ended.
  virtual void playMovie(const char* _path, int _mode) = 0;
  // The system cursors 0..14 of the cursor module: 0 hides the cursor, 2 is the arrow, 14 the
  // hourglass.
  virtual void setSystemCursor(int _index) = 0;
  // Milliseconds of a monotonic clock; wraps around like a 32-bit count.
  virtual uint32_t getTickMilliseconds() = 0;

  // The installed shell, or null. Not owned.
  static window_shell_c* getCurrent();
  static void setCurrent(window_shell_c* _shell);
};

// The shell's clock, or a monotonic millisecond clock when no shell is installed.
uint32_t shellTickMilliseconds();
