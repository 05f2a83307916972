/*
 * Measures elapsed time by subtracting a start reading and the total of finished pauses from a
 * monotonic microsecond source. Because every reading goes through now(), a replaced time source
 * also affects clocks already running.
 */
#include "app/sound/sound_clock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<int64_t (*)()> timeSource{nullptr};

}  // namespace

int64_t sound_clock_c::now() {
  if (int64_t (*source)() = timeSource.load()) {
    return source();
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sound_clock_c::setTimeSource(int64_t (*_source)()) { timeSource.store(_source); }

sound_clock_c::sound_clock_c() : start(now()) {}

int64_t sound_clock_c::getMicroseconds() const { return now() - start; }

double sound_clock_c::getSeconds() const {
  return double((paused ? pauseStart : getMicroseconds()) - pausedTotal) * 1e-6;
}

void sound_clock_c::pause() {
  if (!paused) {
    pauseStart = getMicroseconds();
    paused = true;
  }
}

void sound_clock_c::resume() {
  if (paused) {
    paused = false;
    // Paused at 2 s and resumed at 5 s, the total grows by 3 s, so getSeconds continues from 2.
    pausedTotal += getMicroseconds() - pauseStart;
  }
}
