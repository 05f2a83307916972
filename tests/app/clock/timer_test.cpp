#include "app/clock/timer.h"

#include <gtest/gtest.h>

#include "tests/app/clock/fake_counter.h"

namespace {

TEST(Timer, CountsMicrosecondsAndDropsBackwardSteps) {
  struct step_s {
    uint64_t counter;
    int64_t expected;
  };
  // Frequency 3 MHz: 3 counts per microsecond, the remainder of each step is dropped.
  const step_s steps[] = {
      {3000, 1000},  // forward
      {3005, 1001},  // 5 counts: 1 microsecond, 2 counts dropped
      {1000, 1001},  // backwards: adds nothing
      {1300, 1101},  // forward again from the new (lower) counter
      {1300, 1101},  // no change
  };
  fake_counter_c counter(3000000, 0);
  timer_c timer(counter);
  for (const auto& step : steps) {
    counter.counter = step.counter;
    EXPECT_EQ(timer.getMicroseconds(), step.expected) << step.counter;
  }
}

TEST(Timer, LongGapsDoNotOverflow) {
  // Ten days of nanoseconds: counts * 1e6 would not fit in 64 bits.
  fake_counter_c counter(1000000000ull, 0);
  timer_c timer(counter);
  counter.counter = 864000ull * 1000000000ull + 1999;
  EXPECT_EQ(timer.getMicroseconds(), 864000ll * 1000000ll + 1);
}

TEST(Timer, FrequencyIsQueriedEvery200thRead) {
  fake_counter_c counter(1000000, 0);
  timer_c timer(counter);
  EXPECT_EQ(counter.frequencyQueries, 1);
  for (int i = 0; i < 199; ++i)
    timer.getMicroseconds();
  EXPECT_EQ(counter.frequencyQueries, 1);
  counter.frequency = 2000000;  // picked up by the 200th read
  counter.counter = 4000;
  EXPECT_EQ(timer.getMicroseconds(), 2000);
  EXPECT_EQ(counter.frequencyQueries, 2);
  // The count starts again: reads 201 to 399 keep the frequency, read 400 asks again.
  for (int i = 0; i < 199; ++i)
    timer.getMicroseconds();
  EXPECT_EQ(counter.frequencyQueries, 2);
  counter.frequency = 4000000;
  counter.counter = 8000;  // 4000 counts at 4 MHz: 1000 microseconds more
  EXPECT_EQ(timer.getMicroseconds(), 3000);
  EXPECT_EQ(counter.frequencyQueries, 3);
}

TEST(Timer, TimeStandsStillDuringAPause) {
  fake_counter_c counter;
  timer_c timer(counter);
  counter.counter = 1500000;
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.5);
  timer.pause();
  counter.counter = 4000000;
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.5);
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.5);
  timer.resume();
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.5);  // continues from the paused value
  counter.counter = 4250000;
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.75);
}

TEST(Timer, PausesDoNotNestAndResumeWithoutPauseDoesNothing) {
  fake_counter_c counter;
  timer_c timer(counter);
  timer.resume();  // not paused: nothing
  counter.counter = 1000000;
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.0);
  timer.pause();
  counter.counter = 2000000;
  timer.pause();  // second pause keeps the first start
  counter.counter = 3000000;
  timer.resume();  // one resume is enough
  EXPECT_FALSE(timer.isPaused());
  counter.counter = 3500000;
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.5);
}

// A resume without a pause counts nothing as paused, also after time has passed; the paused
// spans of two pauses add up.
TEST(Timer, PausedSpansAddUp) {
  fake_counter_c counter;
  timer_c timer(counter);
  counter.counter = 1000000;
  timer.resume();
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 1.0);
  timer.pause();  // paused from 1 s to 2 s
  counter.counter = 2000000;
  timer.resume();
  counter.counter = 3000000;
  timer.pause();  // and from 3 s to 5 s
  counter.counter = 5000000;
  timer.resume();
  counter.counter = 6000000;
  EXPECT_DOUBLE_EQ(timer.getSeconds(), 3.0);  // 6 s less 1 s and 2 s paused
}

TEST(Timer, SystemClockAdvances) {
  timer_c timer;
  const int64_t first = timer.getMicroseconds();
  EXPECT_GE(first, 0);
  int64_t later = first;
  for (int i = 0; i < 100000 && later == first; ++i)
    later = timer.getMicroseconds();
  EXPECT_GT(later, first);
}

}  // namespace
