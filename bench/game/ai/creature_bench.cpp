// People on foot over a 256 x 256 passability map with a long wall: route requests that must go
// round the wall, and one object-manager tick of 100 creatures walking over the map. The goal of
// the tick is below 1 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/math/color.h"
#include "foundation/math/random.h"
#include "game/ai/creature.h"
#include "game/mission/terrain/passability_map.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "scene/geom_object.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

constexpr int MAP_CELLS = 256;

class walk_level_c : public level_services_c {
public:
  double time = 1.0;
  const passability_c* map = nullptr;

  double getGameTime() const override { return time; }
  int getTickCount() const override { return 100; }
  bool getViewCameraPosition(vec3_c&) const override { return false; }
  script_c* getScript() override { return nullptr; }
  bool isMissionOver() const override { return false; }
  bool hasSession() const override { return false; }
  pilot_statistics_c* getPlayers() override { return nullptr; }
  double getSubStepLength() const override { return 0.04; }
  const passability_c* getPassabilityMap() const override { return map; }
};

// A map of one-unit cells, all passable but a wall across x = 128 from z = 0 to 200.
struct walk_world_s {
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  walk_level_c level;
  object_manager_c objects{&level};
  passability_map_c map{MAP_CELLS, MAP_CELLS, 16, vec3_c(0, 0, 0), vec3_c(MAP_CELLS, 0, MAP_CELLS)};

  walk_world_s()
  {
    static bool registered = false;
    registerObjectTypeOnce(registered, "creature_c", OBJ_CREATURE, makeGameObject<creature_c>);
    vfs_c::setCurrent(&fs);
    const color_c green(0, 1, 0);
    std::unique_ptr<null_object_c> model(geom_object_c::createBox("soldier", vec3_c(0.5f, 1.8f, 0.5f), &green));
    model->save("soldier.vo", &fs);
    for (int i = 0; i < MAP_CELLS; ++i)
      for (int j = 0; j < MAP_CELLS; ++j) map.setCell(i, j, !(i == 128 && j <= 200));
    level.map = &map;
    globalRandom().seed(76);
  }
  ~walk_world_s()
  {
    objects.clear();
    vfs_c::setCurrent(previous);
  }
  creature_c& walker(const vec3_c& _at)
  {
    const char* text =
        "type = 'creature_c' category = 4 model = 'soldier.vo' material = 1 energy = 10 max_speed = 4 acc = 2 "
        "use_passability = 1 use_astar = 1\n";
    return *static_cast<creature_c*>(objects.spawnObject("s", "soldier.lua", text, &_at, nullptr, nullptr, 1));
  }
};

// 100 route requests from the left of the wall to the right of it, round its open end (the
// straight lines all meet the wall).
void BM_CreatureRoutesRoundAWall(benchmark::State& _state)
{
  walk_world_s world;
  creature_c& c = world.walker(vec3_c(126.5f, 1, 198.5f));
  c.setMovingRandomly(false);
  int found = 0;
  for (auto _ : _state) {
    for (int k = 0; k < 100; ++k) {
      c.aiGoto(vec3_c(130.5f + static_cast<float>(k % 3), 0, 196.5f), false);
      found += c.getWaypoints().empty() ? 0 : 1;
    }
  }
  _state.counters["routes_found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CreatureRoutesRoundAWall)->Unit(benchmark::kMillisecond);

// One manager tick of 100 creatures wandering over the map.
void BM_CreatureTickOfAHundredWalkers(benchmark::State& _state)
{
  walk_world_s world;
  for (int k = 0; k < 100; ++k)
    world.walker(vec3_c(20.5f + static_cast<float>(k % 10) * 20, 1, 20.5f + static_cast<float>(k / 10) * 20));
  int tick = 0;
  for (auto _ : _state) {
    world.level.time += 0.04;
    world.objects.tick(world.level.time, ++tick);
  }
}
BENCHMARK(BM_CreatureTickOfAHundredWalkers)->Unit(benchmark::kMicrosecond);

}  // namespace
