// The frame clock is read every frame and by every sound source: one read should cost about one
// monotonic-clock query.

#include <benchmark/benchmark.h>

#include <ctime>

#include "app/clock/timer.h"

namespace {

void BM_TimerSeconds(benchmark::State& _state) {
  timer_c timer;
  for (auto _ : _state)
    benchmark::DoNotOptimize(timer.getSeconds());
}
BENCHMARK(BM_TimerSeconds);

void BM_MonotonicClock(benchmark::State& _state) {
  timespec now{};
  for (auto _ : _state) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_MonotonicClock);

}  // namespace
