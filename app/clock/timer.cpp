/*
 * Turns a raw counter into running time. Each read adds the gap since the previous one to a
 * microsecond sum, and the seconds are that sum less the time spent paused. Pausing freezes the
 * reported value while the sum itself keeps growing.
 */
#include "app/clock/timer.h"

#include <ctime>

namespace {

class monotonic_counter_c : public timer_counter_c {
public:
  uint64_t getFrequency() const override { return 1000000000ull; }
  uint64_t getCounter() const override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
  }
};

// Counts to microseconds, rounded down, without the overflow of counts * 1e6 for long gaps.
int64_t countsToMicroseconds(uint64_t _counts, uint64_t _frequency) {
  // 2,500,000,123 counts at 1,000,000,000 a second give whole = 2 and rest = 500,000,123, so
  // 2,000,000 + 500,000 microseconds.
  const uint64_t whole = _counts / _frequency;
  const uint64_t rest = _counts % _frequency;
  return int64_t(whole * 1000000ull + rest * 1000000ull / _frequency);
}

// The result is used as a divisor, so 0 becomes 1.
uint64_t validFrequency(uint64_t _frequency) { return _frequency ? _frequency : 1; }

}  // namespace

timer_counter_c::~timer_counter_c() = default;

const timer_counter_c& timer_counter_c::getSystem() {
  static const monotonic_counter_c counter;
  return counter;
}

timer_c::timer_c(const timer_counter_c& _counter)
    : counter_(&_counter),
      frequency_(validFrequency(_counter.getFrequency())),
      lastCounter_(_counter.getCounter()) {}

int64_t timer_c::getMicroseconds() {
  if (readCount_++ == READS_PER_FREQUENCY - 1) {
    readCount_ = 0;
    frequency_ = validFrequency(counter_->getFrequency());
  }
  const uint64_t now = counter_->getCounter();
  if (now > lastCounter_)
    microseconds_ += countsToMicroseconds(now - lastCounter_, frequency_);
  // Taken over even when the counter fell: after 1000 then 400 nothing is added, and a following
  // 700 adds 300 counts.
  lastCounter_ = now;
  return microseconds_;
}

double timer_c::getSeconds() {
  const int64_t at = paused_ ? pauseStart_ : getMicroseconds();
  return double(at - pausedMicroseconds_) * 1e-6;
}

void timer_c::pause() {
  if (paused_)
    return;
  pauseStart_ = getMicroseconds();
  paused_ = true;
}

void timer_c::resume() {
  if (!paused_)
    return;
  paused_ = false;
  // Paused at 5 s and resumed at 8 s, this adds 3 s, so getSeconds() continues from 5.
  pausedMicroseconds_ += getMicroseconds() - pauseStart_;
}
