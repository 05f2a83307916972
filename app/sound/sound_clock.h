#pragma once
// The clocks of the sound system and its sources: monotonic microseconds that can be paused.

#include <cstdint>

class sound_clock_c {
public:
  // Started now.
  sound_clock_c();

  // Microseconds since construction, paused time included.
  int64_t getMicroseconds() const;
  // Seconds since construction without the paused time; stands still while paused.
  double getSeconds() const;
  void pause();
  void resume();
  bool isPaused() const { return paused; }

  // Monotonic microseconds of the process; the test hook's value when one is set.
  static int64_t now();
  // Replaces the time source (null restores the monotonic clock). For tests only.
  static void setTimeSource(int64_t (*_source)());

private:
  int64_t start;
  int64_t pausedTotal = 0;
  int64_t pauseStart = 0;
  bool paused = false;
};
