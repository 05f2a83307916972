// Ground vehicles: one object-manager tick of 50 armed vehicles in five convoys driving round a
// closed road, their gunners tracking enemies beside it. The goal of the tick is well below 1 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "content/params/walk_path.h"
#include "foundation/math/color.h"
#include "foundation/script/script.h"
#include "game/ai/creature_formation.h"
#include "game/ai/vehicle.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/weapons/weapon_library.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

// Vehicle k belongs to convoy k / MEMBERS, and the first index of each block of ten is its leader.
constexpr int CONVOYS = 5;
constexpr int MEMBERS = 10;
// The road: a square of this side; members start this far apart along it.
constexpr float SIDE = 400.0f;
constexpr float SPACING = 30.0f;

// Stands in for a running level. The three pointers are not owned; road_world_s sets them once
// their targets are filled.
class road_level_c : public level_services_c {
public:
  double time = 1.0;
  walk_path_c* road = nullptr;
  const weapon_library_c* library = nullptr;
  bullet_manager_c* bullets = nullptr;

  double getGameTime() const override { return time; }
  int getTickCount() const override { return 100; }
  bool getViewCameraPosition(vec3_c&) const override { return false; }
  script_c* getScript() override { return nullptr; }
  bool isMissionOver() const override { return false; }
  bool hasSession() const override { return false; }
  pilot_statistics_c* getPlayers() override { return nullptr; }
  // Equals the step the benchmark loop adds to the time, so one measured tick spans one sub-step.
  double getSubStepLength() const override { return 0.04; }
  const weapon_library_c* getWeaponLibrary() const override { return library; }
  bullet_manager_c* getBulletManager() override { return bullets; }
  // The name is ignored once road is set, so any path name yields the same road.
  walk_path_c& getWalkPath(const char* _name) override { return road ? *road : level_services_c::getWalkPath(_name); }
};

// Member order matters: level and groups come before objects, and level before bullets, because
// their constructors take them.
struct road_world_s {
  memory_fs_c fs;
  // Read before the constructor body installs fs, so it still holds the file system to restore.
  vfs_c* previous = vfs_c::getCurrent();
  road_level_c level;
  unit_group_factory_c groups;
  object_manager_c objects{&level, &groups};
  walk_path_c road;
  weapon_library_c library;
  std::unique_ptr<bullet_manager_c> bullets = std::make_unique<bullet_manager_c>(level);

  road_world_s()
  {
    // Static because the library may run the benchmark function several times, each with a new
    // world, while the type registration outlasts them.
    static bool registered = false;
    registerObjectTypeOnce(registered, "vehicle_c", OBJ_VEHICLE, makeGameObject<vehicle_c>);
    vfs_c::setCurrent(&fs);
    const color_c grey(0.4f, 0.4f, 0.4f);
    std::unique_ptr<null_object_c> model(geom_object_c::createBox("truck", vec3_c(2, 2, 5), &grey));
    // The vehicles' text names this file as their model, so it must exist before the first spawn.
    model->save("truck.vo", &fs);
    const vec3_c corners[] = {vec3_c(0, 0, 0), vec3_c(0, 0, SIDE), vec3_c(SIDE, 0, SIDE), vec3_c(SIDE, 0, 0),
                              vec3_c(0, 0, 0)};
    // One key per corner and axis, at times 1 to 5: k = 2 puts (400, 0, 400) at time 3. The fifth
    // key repeats the first corner, which closes the road.
    for (size_t k = 0; k < 5; ++k) {
      const float time = static_cast<float>(k + 1);
      road.getAxis(0)->setKey(k, envelope_key_c(corners[k].x, time, envelope_key_c::linear));
      road.getAxis(1)->setKey(k, envelope_key_c(corners[k].y, time, envelope_key_c::linear));
      road.getAxis(2)->setKey(k, envelope_key_c(corners[k].z, time, envelope_key_c::linear));
    }
    // Needs every key in place, since arc length depends on the whole path.
    road.retimeByArcLength();
    level.road = &road;
    script_c data;
    const char* text = "-- levels/initialize.lua\n"
                       "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
                       "bullet_types = {'gb'}\n"
                       "mg = {type = 1, bullet = 1, period = 0.1}\n"
                       "machine_guns = {'mg'}\n";
    data.load("levels/initialize.lua", nullptr, text);
    // Running the script defines its tables, so this comes before the library and the bullet
    // manager read them.
    data.call(nullptr, 0);
    library.readScript(data, 1);
    bullets->readConfig(data);
    level.library = &library;
    level.bullets = bullets.get();
  }
  ~road_world_s()
  {
    // Bullets, library and road are declared after objects and would be destroyed first, so the
    // objects go while these still exist.
    objects.clear();
    vfs_c::setCurrent(previous);
  }
  vehicle_c& vehicle(const vec3_c& _at, int _iff)
  {
    const char* text =
        "type = 'vehicle_c' category = 8 model = 'truck.vo' material = 1 energy = 100 max_speed_init = 10 "
        "grnd_acc = 2 grnd_dec = 2 machine_gun = 1 radar_range = 300 radar_scan_period = 1\n";
    // The cast holds because the text's type is registered above to make a vehicle_c. The result
    // is dereferenced unchecked, so the spawn must succeed.
    return *static_cast<vehicle_c*>(objects.spawnObject("v", "truck.lua", text, &_at, nullptr, nullptr, _iff));
  }
};

void BM_VehicleTickOfFiftyInFiveConvoys(benchmark::State& _state)
{
  road_world_s world;
  // Members start one after another up the first side and along the second.
  std::vector<vehicle_c*> all;
  for (int k = 0; k < CONVOYS * MEMBERS; ++k) {
    const float along = static_cast<float>(k) * SPACING;
    // For k = 13, along is 390 and the place is (0, 0, 390); for k = 14 it is 420, which turns the
    // corner to (20, 0, 400).
    const vec3_c at = along <= SIDE ? vec3_c(0, 0, along) : vec3_c(along - SIDE, 0, SIDE);
    vehicle_c& v = world.vehicle(at, 1);
    v.aiFollowPath("road");
    all.push_back(&v);
  }
  // Starting m at 1 keeps a leader from joining itself: for c = 2, vehicle 20 takes in 21 to 29.
  for (int c = 0; c < CONVOYS; ++c)
    for (int m = 1; m < MEMBERS; ++m) all[size_t(c * MEMBERS)]->joinConvoy(all[size_t(c * MEMBERS + m)]);
  // Enemies beside the road for the gunners.
  for (int k = 0; k < 8; ++k) world.vehicle(vec3_c(-50, 0, 50.0f * static_cast<float>(k)), -1);
  world.objects.setObjTable();
  int tick = 0;
  for (auto _ : _state) {
    // Time moves first, so the level and the manager agree on it during the tick: the first runs
    // at 1.04 as tick 1.
    world.level.time += 0.04;
    world.objects.tick(world.level.time, ++tick);
  }
  // Averages the convoy vehicles only, as the enemies were never added to the list; a figure near
  // zero would show that the convoys had stalled.
  float speed = 0.0f;
  for (const vehicle_c* v : all) speed += v->getSpeed();
  _state.counters["mean_speed"] = speed / static_cast<float>(all.size());
}
BENCHMARK(BM_VehicleTickOfFiftyInFiveConvoys)->Unit(benchmark::kMicrosecond);

}  // namespace
