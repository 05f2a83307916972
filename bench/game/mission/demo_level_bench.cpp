// The demo level as the game runs it: its mission script builds it on the Direct3D renderer at
// 1024 x 768 (llvmpipe under Xvfb), hangars fill it up to 100 units, and every iteration is one
// level frame (simulation, effects, heads-up display, drawing and present) of 1/60 s of game time.
// Three cases: BM_DemoLevelFrame, 5 s of flight; BM_DemoLevelWreck, the first 5 s after the player's
// fighter is shot down (its explosion, the falling wreck and the camera that watches it);
// BM_DemoLevelFireNearby, 5 s of the level's explosion and smoke effects seen from close by (a
// still camera 24 behind and 6 above them, as the chase camera sees its own fighter; the explosion
// started again whenever it ends).
// Counters, per frame of the timed frames:
// - "fps", frames per second of wall time; "frame_ms_median", "frame_ms_p99" and
//   "frame_ms_worst", the median, 99th-percentile and longest frame in milliseconds, which show
//   the hitches an average hides;
// - processor time in milliseconds per frame, which a loaded machine disturbs far less than the
//   wall time: "engine_cpu_ms", this thread's (the game, and its drawing calls into the driver,
//   unless the driver's GL thread takes those; also the benchmark's CPU column), "raster_cpu_ms",
//   the software rasterizer's threads' (the pixel work), "other_cpu_ms", all threads but this one
//   (the rasterizer's, the driver's GL thread and any other);
// - Mesa's HUD counters: "primitives", "fragments" (fragment shader invocations, counted by the
//   rasterizer in blocks of 4 x 4 pixels before the depth test, so occluded and edge pixels
//   count), "fragments_per_screen" (fragments over the 1024 x 768 pixels) and "depth_passed"
//   (fragments that passed the depth test); -1 when the HUD is not available;
// - "load_s", the seconds the level's activation took, script and scene files included.
// Needs a display. With VO_BENCH_FRAME_LOG set, each frame's wall time, this thread's processor
// time, the other threads' processor time during it and the threads' scheduler times (run and
// waiting for a processor) are written in order (see level_bench::writeFrameLog).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/game/mission/level_bench_setup.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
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
// Damage far beyond any fighter's energy.
constexpr float FATAL_DAMAGE = 1e9f;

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

enum class scenario_e { flight, wreck, fire };

// The fire seen from close by: the level's effects "explosion" (3 s, two bursts of its sprites)
// and "smoke" (8 s) at this point, from the chase camera's place behind and above it.
const vec3_c FIRE_AT = demo_level::AIR_START;
const vec3_c FIRE_EYE = FIRE_AT + vec3_c(0.0f, demo_level::CAMERA_HEIGHT, -demo_level::CAMERA_BEHIND);

// Starts the level's visual effect of that name at the point: the seconds it runs, 0 when the level
// has no such effect or did not start it.
double startEffect(state_game_c& _level, const char* _name, const vec3_c& _at)
{
  fx_manager_c* effects = dynamic_cast<fx_manager_c*>(_level.getEffects());
  if (!effects) return 0.0;
  for (const vfx_def_c& def : effects->getVisualDefinitions()) {
    if (def.name != _name) continue;
    vfx_def_c placed = def;
    placed.transformation.getTranslation() = _at;
    placed.cut_dist = 0.0f;  // started whatever the camera saw last
    return effects->startVisual(placed, static_cast<game_object_c*>(nullptr)) != 0 ? double(def.time) : 0.0;
  }
  return 0.0;
}

void measureLevel(benchmark::State& _state, scenario_e _scenario, const char* _logName)
{
  level_bench::hud_counters_c hud;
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
    if (_scenario == scenario_e::wreck) {
      // Shot down where the level starts it: the level's script turns the camera on the wreck.
      if (game_object_c* fighter = level.getPlayerObject()) fighter->hit(FATAL_DAMAGE, nullptr, nullptr);
    }
    double nextExplosion = 0.0, fireTime = 0.0;
    if (_scenario == scenario_e::fire) {
      level.setStationaryCamera(FIRE_EYE, FIRE_AT - FIRE_EYE, false);
      if (startEffect(level, "smoke", FIRE_AT) <= 0.0) _state.SkipWithError("the level started no smoke");
    }

    std::vector<double> frames, cpu, other;
    std::vector<level_bench::thread_times_c::sums_s> scheduler;
    const bool logged = level_bench::frameLogWanted();
    level_bench::thread_times_c schedulerTimes;
    frames.reserve(FRAMES);
    cpu.reserve(FRAMES);
    other.reserve(FRAMES);
    level_bench::thread_split_c threads;
    threads.start();
    const size_t hudStart = hud.mark();
    for (auto _ : _state) {
      // Started outside the frame's time: the frame measures the drawing of what runs.
      if (_scenario == scenario_e::fire && fireTime >= nextExplosion) {
        const double lasts = startEffect(level, "explosion", FIRE_AT);
        if (lasts <= 0.0) {
          _state.SkipWithError("the level started no explosion");
          break;
        }
        nextExplosion += lasts;
      }
      fireTime += FRAME_STEP;
      if (logged) schedulerTimes.snapshot();
      const auto before = std::chrono::steady_clock::now();
      const double cpuBefore = level_bench::threadCpuMs();
      const double processFrameBefore = level_bench::processCpuMs();
      level.tick(now += FRAME_STEP);
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
      cpu.push_back(level_bench::threadCpuMs() - cpuBefore);
      other.push_back(level_bench::processCpuMs() - processFrameBefore - cpu.back());
      if (logged) {
        schedulerTimes.snapshot();
        scheduler.push_back(schedulerTimes.sinceLast());
      }
    }
    const level_bench::thread_split_c::sums_s split = threads.stop();
    const level_bench::hud_counters_c::per_frame_s counted = hud.between(hudStart, hud.mark());
    level_bench::writeFrameLog(_logName, frames, cpu, other, scheduler);

    const double n = frames.empty() ? 1.0 : double(frames.size());
    std::sort(frames.begin(), frames.end());
    _state.counters["fps"] = benchmark::Counter(double(_state.iterations()), benchmark::Counter::kIsRate);
    _state.counters["frame_ms_median"] = level_bench::percentileOfSorted(frames, 0.5);
    _state.counters["frame_ms_p99"] = level_bench::percentileOfSorted(frames, 0.99);
    _state.counters["frame_ms_worst"] = frames.empty() ? 0.0 : frames.back();
    _state.counters["engine_cpu_ms"] = split.engine / n;
    _state.counters["raster_cpu_ms"] = split.raster / n;
    _state.counters["other_cpu_ms"] = (split.raster + split.other) / n;
    _state.counters["primitives"] = counted.primitives;
    _state.counters["fragments"] = counted.fragments;
    _state.counters["fragments_per_screen"] =
        counted.fragments < 0.0 ? -1.0 : counted.fragments / double(WIDTH * HEIGHT);
    _state.counters["depth_passed"] = counted.passed;
    _state.counters["load_s"] = load;
    _state.counters["units"] = double(level.getObjects()->getObjects().size());
    core.changeState("menu", nullptr);
  }
}

void BM_DemoLevelFrame(benchmark::State& _state) { measureLevel(_state, scenario_e::flight, "demo"); }
BENCHMARK(BM_DemoLevelFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(FRAMES);

void BM_DemoLevelWreck(benchmark::State& _state) { measureLevel(_state, scenario_e::wreck, "wreck"); }
BENCHMARK(BM_DemoLevelWreck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(FRAMES);

void BM_DemoLevelFireNearby(benchmark::State& _state) { measureLevel(_state, scenario_e::fire, "fire"); }
BENCHMARK(BM_DemoLevelFireNearby)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(FRAMES);

}  // namespace demo_level_bench
}  // namespace
