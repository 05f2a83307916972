// One object-manager tick of AI jets in two sides (100, 300 and 1000 jets), each ordered to attack
// a jet of the other side: the brains' radar scans, decisions and executions and the trackers'
// steering (no physics world is stepped and nothing is drawn). Every jet sees most of the others on
// its radar, so the scans and decisions grow with the number of jets. Reports the mean tick and the
// worst; the goals of the mean: well below 1 ms for 100 jets, under 2 ms for 1000.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/random.h"
#include "game/ai/jet_plane.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "scene/geom_object.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

class jet_bench_level_c : public level_services_c {
public:
  double time = 1.0;

  double getGameTime() const override { return time; }
  double getFrameStep() const override { return 0.04; }
  int getTickCount() const override { return 100; }
  bool getViewCameraPosition(vec3_c&) const override { return false; }
  script_c* getScript() override { return nullptr; }
  bool isMissionOver() const override { return false; }
  bool hasSession() const override { return false; }
  pilot_statistics_c* getPlayers() override { return nullptr; }
  double getSubStepLength() const override { return 0.04; }
};

void BM_JetTick(benchmark::State& _state)
{
  static bool registered = false;
  registerObjectTypeOnce(registered, "jet_plane_c", OBJ_JET_PLANE, makeGameObject<jet_plane_c>);
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  globalRandom().seed(85);
  {
    jet_bench_level_c level;
    object_manager_c objects(&level);
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<null_object_c> model(geom_object_c::createBox("jet", vec3_c(6, 2, 8), &grey));
    model->save("jet.vo", &fs);
    const char* text = "type = 'jet_plane_c' category = 16 model = 'jet.vo' material = 1 energy = 100 "
                       "min_speed = 80 max_speed_init = 180 machine_gun = 1 radar_range = 2500 "
                       "radar_scan_period = 1 decision_making_interval = 1 track_finding_interval = 1\n";
    const int count = static_cast<int>(_state.range(0)), half = count / 2;
    std::vector<jet_plane_c*> jets;
    for (int k = 0; k < count; ++k) {
      // Side 1 in the south, side -1 in the north, 10 abreast; row r of a side 80 further out.
      const int row = (k % half) / 10;
      const vec3_c at(static_cast<float>(k % 10) * 80.0f, 800.0f + static_cast<float>(k % 5) * 20.0f,
                      k < half ? -1000.0f - static_cast<float>(row) * 80.0f : 1000.0f + static_cast<float>(row) * 80.0f);
      jets.push_back(static_cast<jet_plane_c*>(
          objects.spawnObject("j", "jet.lua", text, &at, nullptr, nullptr, k < half ? 1 : -1)));
    }
    for (int k = 0; k < count; ++k) jets[size_t(k)]->aiAttack(jets[size_t((k + half) % count)], true);
    // Two seconds of the fight first, untimed: every jet has scanned with its radar (once a second)
    // and decided, so that the timed ticks are those of a running fight rather than of first sight.
    int tick = 0;
    for (; level.time < 3.0; ++tick) {
      level.time += 0.04;
      objects.tick(level.time, tick + 1);
    }
    const int warm = tick;
    double worst = 0.0, total = 0.0;
    for (auto _ : _state) {
      level.time += 0.04;
      const auto start = std::chrono::steady_clock::now();
      objects.tick(level.time, ++tick);
      const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      worst = std::max(worst, took);
      total += took;
    }
    _state.counters["mean_us"] = tick > warm ? total / (tick - warm) : 0.0;
    _state.counters["worst_us"] = worst;
    objects.clear();
  }
  vfs_c::setCurrent(previous);
}
BENCHMARK(BM_JetTick)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
