#pragma once

// A refusal told once a level: the first refusal writes its line to the log stream, the ones after
// it are silent until the level ends (reset), so that a script repeating a refused call every frame
// fills neither the log nor the frame with lines.

#include <iostream>
#include <string>

class once_line_c {
public:
  // Writes the line _make() returns on the first call since the last reset; _make is not called
  // after that.
  template <class F>
  void say(F&& _make)
  {
    if (said_) return;
    said_ = true;
    const std::string line = _make();
    std::clog << line << '\n';
    std::clog.flush();
  }
  void reset() { said_ = false; }

private:
  bool said_ = false;
};
