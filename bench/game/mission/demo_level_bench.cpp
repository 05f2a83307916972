// The demo level as the game runs it: its mission script builds it on the Direct3D renderer at
// 1024 x 768 (llvmpipe under Xvfb), hangars fill it up to 100 units, and every iteration is one
// level frame (simulation, effects, heads-up display, drawing and present) of 1/60 s of game time.
// Counters: "fps", frames per second of wall time (goal 60); "frame_ms_median", "frame_ms_p99" and
// "frame_ms_worst", the median, 99th-percentile and longest frame in milliseconds (goal for the
// 99th: under 25), which show the hitches an average hides; "other_cpu_ms", the processor time per
// frame of the process's other threads (the rasterizer's: the pixel work of a frame); and "load_s",
// the seconds the level's activation took, script and scene files included (goal 2). Needs a
// display. With VO_BENCH_FRAME_LOG set, each frame's wall time, this thread's processor time and the
// other threads' processor time during it are written in order (see level_bench::writeFrameLog).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/game/mission/level_bench_setup.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "main/hooks/game_hooks.h"
#include "tests/app/core/test_state.h"
#include "tools/demodata/demo_level.h"

namespace {
namespace demo_level_bench {

constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr size_t UNITS = 100;
constexpr int FRAMES = 300;
constexpr double FRAME_STEP = 1.0 / 60.0;
constexpr const char* MISSION = "levels/demo/demo.lua";

// Hangars in rows either side of the flight line on the valley floor, until the level holds _units.
void fillWithHangars(state_game_c& _level, size_t _units)
{
  for (int i = 0; _level.getObjects()->getObjects().size() < _units; ++i) {
    const float side = i % 2 == 0 ? -1.0f : 1.0f;
    const vec3_c at(side * (100.0f + 35.0f * float((i / 2) % 6)), demo_level::HANGAR_HALF_HEIGHT,
                    demo_level::AIR_START.z + 300.0f + 150.0f * float(i / 12));
    const std::string name = "bench_hangar_" + std::to_string(i);
    if (!_level.createObject(name.c_str(), "units/demo_hangar.lua", &at, nullptr, nullptr, -1, -1.0f, nullptr,
                             nullptr))
      break;
  }
}

void BM_DemoLevelFrame(benchmark::State& _state)
{
  level_bench::environment_c environment("demo level bench", WIDTH, HEIGHT);
  {
    application_c core(environment.services, false);
    test_state_c menu("menu", environment.log);
    const std::unique_ptr<app_state_c> state = createGameLevelState();
    auto& level = static_cast<state_game_c&>(*state);

    const auto start = std::chrono::steady_clock::now();
    core.changeState("level", const_cast<char*>(MISSION));
    const double load = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fillWithHangars(level, UNITS);

    double now = 10.0;
    std::vector<double> frames, cpu, other;
    frames.reserve(FRAMES);
    cpu.reserve(FRAMES);
    other.reserve(FRAMES);
    const double processBefore = level_bench::processCpuMs();
    double threadTotal = 0.0;
    for (auto _ : _state) {
      const auto before = std::chrono::steady_clock::now();
      const double cpuBefore = level_bench::threadCpuMs();
      const double processFrameBefore = level_bench::processCpuMs();
      level.tick(now += FRAME_STEP);
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
      cpu.push_back(level_bench::threadCpuMs() - cpuBefore);
      other.push_back(level_bench::processCpuMs() - processFrameBefore - cpu.back());
      threadTotal += cpu.back();
    }
    const double otherThreads = level_bench::processCpuMs() - processBefore - threadTotal;
    level_bench::writeFrameLog("demo", frames, cpu, other);
    std::sort(frames.begin(), frames.end());
    _state.counters["fps"] = benchmark::Counter(double(_state.iterations()), benchmark::Counter::kIsRate);
    _state.counters["frame_ms_median"] = level_bench::percentileOfSorted(frames, 0.5);
    _state.counters["frame_ms_p99"] = level_bench::percentileOfSorted(frames, 0.99);
    _state.counters["frame_ms_worst"] = frames.empty() ? 0.0 : frames.back();
    _state.counters["other_cpu_ms"] = frames.empty() ? 0.0 : otherThreads / double(frames.size());
    _state.counters["load_s"] = load;
    _state.counters["units"] = double(level.getObjects()->getObjects().size());
    core.changeState("menu", nullptr);
  }
}
BENCHMARK(BM_DemoLevelFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(FRAMES);

}  // namespace demo_level_bench
}  // namespace
