// One manager tick over a level of trivial units spread over the grid: the grid rebuild, the
// updates in uid order and the pool phase; and a radar-sized radius query.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"

namespace {

class trivial_unit_c : public game_object_c {
public:
  using game_object_c::game_object_c;
  void update(double _time, int _tick) override { ticks += _tick; }
  long long ticks = 0;
};

void fill(object_manager_c& _manager, int _count)
{
  for (int n = 0; n < _count; ++n) {
    auto* unit = new trivial_unit_c(_manager.getNextUid(), OBJ_VEHICLE, nullptr, nullptr, nullptr, 0, &_manager);
    _manager.setNextUid(_manager.getNextUid() + 1);
    unit->setPosition(vec3_c(float(n * 37 % 20000) - 10000.0f, 0, float(n * 91 % 20000) - 10000.0f));
    unit->setIFF(n % 2 ? 1 : -1);
    unit->setCategory(1);
  }
}

void BM_ManagerTick(benchmark::State& _state)
{
  object_manager_c manager;
  fill(manager, static_cast<int>(_state.range(0)));
  double time = 0.0;
  for (auto _ : _state) {
    time += 0.04;
    manager.tick(time, 100);
  }
  _state.SetItemsProcessed(_state.iterations() * _state.range(0));
}
BENCHMARK(BM_ManagerTick)->Arg(1000);

void BM_RadarQuery(benchmark::State& _state)
{
  object_manager_c manager;
  fill(manager, 1000);
  manager.setObjTable();
  std::vector<game_object_c*> found;
  for (auto _ : _state) {
    manager.findObjectsXZ(found, vec3_c(0, 0, 0), 3000.0f, 1, true);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_RadarQuery);

}  // namespace
