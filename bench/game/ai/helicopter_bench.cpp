// One object-manager tick of 100 helicopters, half of them wandering on a patrol and half
// attacking one of the others. The goal of the tick is well below 1 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/random.h"
#include "game/ai/helicopter.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "scene/geom_object.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

// Times one object-manager tick over 100 helicopters that already have their orders. The level
// supplies the clock and fixed answers to the other queries; the benchmark moves that clock
// forward by 0.04 s before each tick, the same step the level reports. The model is saved to an
// in-memory file system, which must be the current one before anything is spawned.
class heli_bench_level_c : public level_services_c {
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

void BM_HelicopterTickOfAHundred(benchmark::State& _state)
{
  // The library may call this function several times while it settles the iteration count, so the
  // flag must outlive a single call.
  static bool registered = false;
  registerObjectTypeOnce(registered, "helicopter_c", OBJ_HELICOPTER, makeGameObject<helicopter_c>);
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  // Seeded on each call, so that repeated calls start from the same random state.
  globalRandom().seed(83);
  {
    // This scope ends the level, the manager and the model before the previous file system is
    // restored and fs goes away.
    heli_bench_level_c level;
    object_manager_c objects(&level);
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<null_object_c> model(geom_object_c::createBox("fastrotory", vec3_c(4, 3, 10), &grey));
    model->save("heli.vo", &fs);
    const char* text = "type = 'helicopter_c' category = 16 model = 'heli.vo' material = 1 energy = 100 "
                       "max_speed_init = 40 radar_range = 2000 radar_scan_period = 1\n";
    std::vector<helicopter_c*> helis;
    for (int k = 0; k < 100; ++k) {
      // A 10 by 10 grid, 60 units apart at height 100: k = 37 stands at x = 420, z = 180.
      const vec3_c at(static_cast<float>(k % 10) * 60.0f, 100.0f, static_cast<float>(k / 10) * 60.0f);
      auto* h = static_cast<helicopter_c*>(objects.spawnObject("h", "heli.lua", text, &at, nullptr, nullptr, k % 2 ? 1 : -1));
      helis.push_back(h);
    }
    for (int k = 0; k < 100; ++k) {
      // The first 50 patrol around their own starting points; helicopter 50 attacks 0, and so on
      // up to 99 attacking 49, so every target is a patrolling one.
      if (k < 50)
        helis[size_t(k)]->aiPatrol(helis[size_t(k)]->getPosition(), 300.0f);
      else
        helis[size_t(k)]->aiAttack(helis[size_t(k - 50)]);
    }
    int tick = 0;
    for (auto _ : _state) {
      // Advanced inside the timed loop, because ticks at an unchanged time would not represent a
      // running game.
      level.time += 0.04;
      objects.tick(level.time, ++tick);
    }
    objects.clear();
  }
  vfs_c::setCurrent(previous);
}
BENCHMARK(BM_HelicopterTickOfAHundred)->Unit(benchmark::kMicrosecond);

}  // namespace
