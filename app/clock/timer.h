#pragma once
// The high-resolution clock: microseconds accumulated from a monotonic counter, with pause and
// resume so that time spent without the focus does not count.

#include <cstdint>

// Where a timer reads its counter. The default source is the system's monotonic clock in
// nanoseconds; tests hand in counters of their own.
class timer_counter_c {
public:
  virtual ~timer_counter_c();
  // Counts per second (never 0).
  virtual uint64_t getFrequency() const = 0;
  // The current counter value.
  virtual uint64_t getCounter() const = 0;

  // The monotonic system clock; lives as long as the process.
  static const timer_counter_c& getSystem();
};

class timer_c {
public:
  // The frequency is queried again on every READS_PER_FREQUENCY-th read.
  static constexpr int READS_PER_FREQUENCY = 200;

  // Reads the counter once. The source is not owned and must outlive the timer.
  explicit timer_c(const timer_counter_c& _counter = timer_counter_c::getSystem());

  // Microseconds accumulated since construction. A counter that went backwards adds nothing.
  int64_t getMicroseconds();
  // Seconds since construction without the time spent paused; stands still while paused.
  double getSeconds();
  // Stops the clock; a second pause without a resume between does nothing.
  void pause();
  // Starts the clock again; nothing when it is not paused.
  void resume();
  bool isPaused() const { return paused_; }

private:
  const timer_counter_c* counter_;
  uint64_t frequency_;
  int readCount_ = 0;
  uint64_t lastCounter_;
  int64_t microseconds_ = 0;
  int64_t pausedMicroseconds_ = 0;
  int64_t pauseStart_ = 0;
  bool paused_ = false;
};
