/*
 * Feeds timer code a frequency and a tick count that change only when a test writes the public
 * fields, and counts the frequency queries.
 */
#pragma once
// A counter that tests move by hand.

#include "app/clock/timer.h"

class fake_counter_c : public timer_counter_c {
public:
  explicit fake_counter_c(uint64_t _frequency = 1000000, uint64_t _start = 0)
      : frequency(_frequency), counter(_start) {}
  uint64_t getFrequency() const override {
    ++frequencyQueries;
    return frequency;
  }
  uint64_t getCounter() const override { return counter; }

  uint64_t frequency;
  uint64_t counter;
  mutable int frequencyQueries = 0;
};
