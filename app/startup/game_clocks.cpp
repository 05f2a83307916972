/*
 * Hands one timer counter to the sound system directly and to the network layer through netClock_,
 * and withdraws both in the destructor.
 */
#include "app/startup/game_clocks.h"

#include "app/clock/timer.h"
#include "app/sound/sound_system.h"

uint64_t game_clocks_c::counter_net_clock_c::counter() const { return counter_.getCounter(); }

uint64_t game_clocks_c::counter_net_clock_c::frequency() const {
  const uint64_t frequency = counter_.getFrequency();
  // A counter that reports a frequency of 0 becomes 1, so that ticks can be divided by it.
  return frequency ? frequency : 1;
}

game_clocks_c::game_clocks_c() : game_clocks_c(timer_counter_c::getSystem()) {}

game_clocks_c::game_clocks_c(const timer_counter_c& _counter) : netClock_(_counter) {
  setSoundCounter(&_counter);
  setNetClock(&netClock_);
}

game_clocks_c::~game_clocks_c() {
  setNetClock(nullptr);
  setSoundCounter(nullptr);
}
