// The demo level as the game runs it: its mission script builds it on the Direct3D renderer at
// 1024 x 768 (llvmpipe under Xvfb), hangars fill it up to 100 units, and every iteration is one
// level frame (simulation, effects, heads-up display, drawing and present) of 1/60 s of game time.
// Counters: "fps", frames per second of wall time (goal 60); "frame_ms_median", "frame_ms_p99" and
// "frame_ms_worst", the median, 99th-percentile and longest frame in milliseconds (goal for the
// 99th: under 25), which show the hitches an average hides; and "load_s", the seconds the level's
// activation took, script and scene files included (goal 2). Needs a display.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/startup_config.h"
#include "foundation/script/script.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "main/hooks/game_hooks.h"
#include "platform/window/window.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/app/startup/quiet_startup_services.h"
#include "tests/app/object/device_platform.h"
#include "tools/demodata/demo_level.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr size_t UNITS = 100;
constexpr int FRAMES = 300;
constexpr double FRAME_STEP = 1.0 / 60.0;
constexpr const char* MISSION = "levels/demo/demo.lua";

// The shipped data as the working folder and current file system, and a registry of its own.
class shipped_data_c {
public:
  shipped_data_c()
  {
    char folder[] = "/tmp/vo-bench-registry-XXXXXX";
    if (mkdtemp(folder)) registry_ = folder;
    setenv("VO_REGISTRY_DIR", registry_.c_str(), 1);
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(VO_GAME_DATA_DIR);
    previousFs_ = vfs_c::getCurrent();
    vfs_c::setCurrent(&files_);
  }
  ~shipped_data_c()
  {
    vfs_c::setCurrent(previousFs_);
    std::error_code ignored;
    std::filesystem::current_path(previousFolder_, ignored);
    if (!registry_.empty()) std::filesystem::remove_all(registry_, ignored);
    unsetenv("VO_REGISTRY_DIR");
  }

private:
  std::string registry_;
  std::filesystem::path previousFolder_;
  vfs_c* previousFs_ = nullptr;
  win32_fs_c files_;
};

// The start-up configuration of the shipped "config.lua" (default plane, loading screens).
void readShippedConfig(core_services_c& _services)
{
  script_c config;
  config.load("config.lua", nullptr, nullptr);
  config.call(nullptr, 0);
  quiet_startup_services_c startup(_services);
  startup_config_c::get().readFrom(config, startup);
}

// The frame time at the fraction _q (0..1) of the sorted times, nearest rank.
double percentile(const std::vector<double>& _sorted, double _q)
{
  if (_sorted.empty()) return 0.0;
  const size_t rank = size_t(std::ceil(_q * double(_sorted.size())));
  return _sorted[std::min(_sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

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
  shipped_data_c data;
  window_c window("demo level bench", WIDTH, HEIGHT, true);
  device_platform_c platform(window);
  call_log_t log;
  app_core_services_c services(log, platform);
  readShippedConfig(services);
  fake_shell_c shell(log);
  window_shell_c::setCurrent(&shell);
  registerObjectTypes();
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    const std::unique_ptr<app_state_c> state = createGameLevelState();
    auto& level = static_cast<state_game_c&>(*state);

    const auto start = std::chrono::steady_clock::now();
    core.changeState("level", const_cast<char*>(MISSION));
    const double load = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fillWithHangars(level, UNITS);

    double now = 10.0;
    std::vector<double> frames;
    frames.reserve(FRAMES);
    for (auto _ : _state) {
      const auto before = std::chrono::steady_clock::now();
      level.tick(now += FRAME_STEP);
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    std::sort(frames.begin(), frames.end());
    _state.counters["fps"] = benchmark::Counter(double(_state.iterations()), benchmark::Counter::kIsRate);
    _state.counters["frame_ms_median"] = percentile(frames, 0.5);
    _state.counters["frame_ms_p99"] = percentile(frames, 0.99);
    _state.counters["frame_ms_worst"] = frames.empty() ? 0.0 : frames.back();
    _state.counters["load_s"] = load;
    _state.counters["units"] = double(level.getObjects()->getObjects().size());
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
  startup_config_c::get().reset();
}
BENCHMARK(BM_DemoLevelFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(FRAMES);

}  // namespace
