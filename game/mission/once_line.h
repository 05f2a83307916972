#pragma once

// A refusal told once a level: the first refusal writes its line to the log stream, the ones after
// it are silent until the level ends (reset), so that a script repeating a refused call every frame
// fills neither the log nor the frame with lines. The line goes out as a told line of the level's
// refusals (foundation/text/told_line.h): cut to TOLD_LINE_BYTES and made one line; the names a
// script handed it are cut with toldText where it is made.

#include <string>

class told_lines_c;

// The level's refusals told once a level: every line is told (each is said once a level), a
// level's worth at once and a few a second after that.
told_lines_c& levelRefusalLines();
// A level's other lines that hold a name from its data or scripts (a file not loaded, a refused
// event): on the log stream, or the error stream (levelErrorLines) where the line needs a look;
// each line once and a few a second.
told_lines_c& levelLogLines();
told_lines_c& levelErrorLines();

class once_line_c {
public:
  // Writes the line _make() returns on the first call since the last reset; _make is not called
  // after that.
  template <class F>
  void say(F&& _make)
  {
    if (said_) return;
    said_ = true;
    tell(_make());
  }
  void reset() { said_ = false; }

private:
  static void tell(const std::string& _line);
  bool said_ = false;
};
