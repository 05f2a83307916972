/*
 * Keeps one process-wide clock pointer, atomic so that threads can read it while another swaps it,
 * and turns the steady clock into nanosecond counts.
 */
#include "app/net/net_clock.h"

#include <atomic>
#include <chrono>

namespace {
monotonic_net_clock_c monotonicClock;
std::atomic<net_clock_c*> currentClock{&monotonicClock};
}  // namespace

uint64_t monotonic_net_clock_c::counter() const {
  using namespace std::chrono;
  return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

net_clock_c& netClock() { return *currentClock.load(); }

void setNetClock(net_clock_c* _clock) { currentClock = _clock ? _clock : &monotonicClock; }
