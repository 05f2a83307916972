#pragma once
// The constructor's body shared by game objects made from a saved record or from their object
// script, and the reset their destructors run.

#include <istream>

class script_c;

// Reads the saved record with _load when there is one (_in), else the object script with _read
// (when there is one); when either throws, _reset undoes what was read (an error of its own is
// swallowed) before the error goes on.
template <class Load, class Read, class Reset>
void constructOrReset(script_c* _script, std::istream* _in, Load&& _load, Read&& _read, Reset&& _reset);

// Runs _reset and swallows any error, for a destructor.
template <class Reset>
void resetQuietly(Reset&& _reset) noexcept
{
  try {
    _reset();
  } catch (...) {
  }
}

template <class Load, class Read, class Reset>
void constructOrReset(script_c* _script, std::istream* _in, Load&& _load, Read&& _read, Reset&& _reset)
{
  try {
    if (_in) {
      _load(*_in);
    } else if (_script) {
      _read(*_script);
    }
  } catch (...) {
    resetQuietly(_reset);
    throw;
  }
}
