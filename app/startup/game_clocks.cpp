#include "app/startup/game_clocks.h"

#include <atomic>

#include "app/clock/timer.h"
#include "app/sound/sound_clock.h"

namespace {
// The counter the sound system reads (from its update thread too); set while a game_clocks_c lives.
std::atomic<const timer_counter_c*> soundCounter{nullptr};

// Counter ticks as microseconds without overflowing for counters in nanoseconds.
int64_t toMicroseconds(uint64_t _ticks, uint64_t _frequency) {
  const uint64_t seconds = _ticks / _frequency;
  const uint64_t rest = _ticks % _frequency;
  return int64_t(seconds * 1000000ull + rest * 1000000ull / _frequency);
}
}  // namespace

uint64_t game_clocks_c::counter_net_clock_c::counter() const { return counter_.getCounter(); }

uint64_t game_clocks_c::counter_net_clock_c::frequency() const {
  const uint64_t frequency = counter_.getFrequency();
  return frequency ? frequency : 1;
}

game_clocks_c::game_clocks_c() : game_clocks_c(timer_counter_c::getSystem()) {}

game_clocks_c::game_clocks_c(const timer_counter_c& _counter) : netClock_(_counter) {
  soundCounter = &_counter;
  sound_clock_c::setTimeSource(&game_clocks_c::soundMicroseconds);
  setNetClock(&netClock_);
}

game_clocks_c::~game_clocks_c() {
  setNetClock(nullptr);
  sound_clock_c::setTimeSource(nullptr);
  soundCounter = nullptr;
}

int64_t game_clocks_c::soundMicroseconds() {
  const timer_counter_c* counter = soundCounter.load();
  if (!counter) return 0;
  const uint64_t frequency = counter->getFrequency();
  return toMicroseconds(counter->getCounter(), frequency ? frequency : 1);
}
