// 100 plane trackers flying through one another over flat ground toward destinations spread around
// them: path maintenance with asynchronous probes, traffic checks among the planes and steering.
// Only the trackers' own work per 0.04 s sub-step is timed; the physics step, the sync of the
// units from their bodies and the object grid are not.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/ai/tracker_plane.h"
#include "game/mission/ray_sensors.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/world.h"

namespace {

// Times the update of plane trackers that steer physics bodies through shared airspace. Each
// tracker drives one body, and a unit with the same index mirrors that body in the object manager.
// Before each timed part the clock advances, the world steps, units copy position and velocity
// from their bodies, and the manager ticks. The level ties this together: it hands out the manager
// and forwards sensor calls to its own ray sensors, using the one shared clock.
class bench_level_c : public level_services_c {
public:
  double time = 1.0;
  // World and manager are set after construction, because the manager itself needs the level's
  // address first.
  world_c* world = nullptr;
  object_manager_c* objects = nullptr;
  ray_sensors_c sensors;

  double getGameTime() const override { return time; }
  int getTickCount() const override { return 100; }
  bool getViewCameraPosition(vec3_c&) const override { return false; }
  script_c* getScript() override { return nullptr; }
  bool isMissionOver() const override { return false; }
  bool hasSession() const override { return false; }
  pilot_statistics_c* getPlayers() override { return nullptr; }
  object_manager_c* getObjectManager() override { return objects; }
  double getSubStepLength() const override { return 0.04; }
  bool getPlayerArea(vec3_c& _min, vec3_c& _max) const override
  {
    // Horizontally the same 20000 units each way as the box given to every tracker, but with more
    // height: -1000 to 5000 against 100 to 1500.
    _min.set(-20000, -1000, -20000);
    _max.set(20000, 5000, 20000);
    return true;
  }
  int createSensor(const vec3_c& _origin, const vec3_c& _direction, unsigned _bits, bool _closest) override
  {
    // Set before each creation, since the world pointer is still null when the sensors are
    // constructed.
    sensors.setSpace(world);
    return sensors.create(_origin, _direction, _bits, _closest, time);
  }
  void setSensorRay(int _id, const vec3_c& _origin, const vec3_c& _direction) override
  {
    sensors.setRay(_id, _origin, _direction);
  }
  void activateSensor(int _id) override { sensors.activate(_id, time); }
  bool isSensorActive(int _id) const override { return sensors.isActive(_id); }
  // Readiness is judged by the same clock that stamps creation and activation, so a probe's result
  // depends on simulated time, not on real time.
  bool isSensorResultReady(int _id) const override { return sensors.isResultReady(_id, time); }
  void deactivateSensor(int _id) override { sensors.deactivate(_id); }
  bool sensorHasHit(int _id) const override { return sensors.hasHit(_id); }
  vec3_c getSensorHitPoint(int _id) const override { return sensors.getHitPoint(_id); }
  vec3_c getSensorHitNormal(int _id) const override { return sensors.getHitNormal(_id); }
  void deleteSensor(int _id) override { sensors.remove(_id); }
};

// Republishes the inherited constructors and setModelSize, so that the benchmark can build a unit
// directly and give it a size without loading a model.
class traffic_unit_c : public game_object_c {
public:
  using game_object_c::game_object_c;
  using game_object_c::setModelSize;
};

void BM_PlaneTrackers(benchmark::State& _state)
{
  const int count = static_cast<int>(_state.range(0));
  world_c world("world", -3, 8);
  world.enable(true);
  // Without gravity, height changes come from steering and contacts alone.
  world.setGravity(vec3_c(0, 0, 0));
  bench_level_c level;
  object_manager_c objects(&level);
  level.world = &world;
  level.objects = &objects;
  // The level is a local object, so the current pointer is reset to null before this function
  // returns.
  level_services_c::setCurrent(&level);

  std::vector<std::unique_ptr<tracker_plane_c>> trackers;
  std::vector<traffic_unit_c*> units;
  for (int n = 0; n < count; ++n) {
    // Rows of ten, 120 units apart, at seven heights from 300 to 420: n = 37 starts at (240, 340,
    // -240).
    const vec3_c at(float(n % 10) * 120.0f - 600.0f, 300.0f + float(n % 7) * 20.0f, float(n / 10) * 120.0f - 600.0f);
    auto* body = new rigid_body_c("plane", &world);
    body->setMass(1.0f);
    body->setGravityMode(false);
    body->setPosition(at);
    // Starts at 120, between the tracker's limits of 60 and 220, so no plane begins outside its
    // speed range.
    body->setLinearVelocity(vec3_c(0, 0, 120));
    body->enable(true);
    auto tracker = std::make_unique<tracker_plane_c>(body, nullptr);
    tracker->min_speed = 60;
    tracker->max_speed = tracker->max_speed_init = 220;
    tracker->air_acc = 30;
    tracker->air_dec = 40;
    tracker->air_pitch = tracker->air_yaw = tracker->air_roll = 25;
    tracker->two_probes = true;
    tracker->ground_margin = 100;
    tracker->sky_margin = 1500;
    // Must match the extent passed to the unit's setModelSize below.
    tracker->setRadius(24);  // the extent of its unit
    tracker->setCruiseFraction(1);
    tracker->setBox(vec3_c(-20000, 100, -20000), vec3_c(20000, 1500, 20000));
    // Destinations across the swarm, so the planes cross one another's paths.
    tracker->order(TO_GOTO, vec3_c(-at.x * 4.0f, 400.0f, -at.z * 4.0f + 3000.0f), vec3_c(0, 0, 1), 200, 50);
    trackers.push_back(std::move(tracker));
    auto* unit = new traffic_unit_c(objects.getNextUid(), OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &objects);
    // The unit is constructed directly instead of being spawned, so the next id is advanced by
    // hand; otherwise all units would share one.
    objects.setNextUid(objects.getNextUid() + 1);
    unit->setCategory(0x10);
    unit->setIFF(1);
    unit->setEnergy(100, 0);
    unit->setModelSize(vec3_c(24, 6, 24), 24);
    units.push_back(unit);
  }
  for (auto _ : _state) {
    // Everything up to ResumeTiming is the simulation around the trackers and stays out of the
    // result.
    _state.PauseTiming();
    level.time += 0.04;
    world.step(level.time);
    for (int n = 0; n < count; ++n) {
      rigid_body_c* body = trackers[size_t(n)]->getBody();
      // Without this copy the units would stay where they were, and the manager's tick would work
      // with outdated positions and speeds.
      units[size_t(n)]->setPosition(body->getTransformation().getTranslation());
      units[size_t(n)]->setLinearVelocity(body->getLinearVelocity());
    }
    objects.tick(level.time, 100);
    _state.ResumeTiming();
    for (auto& tracker : trackers) {
      // A plane that arrived turns back toward the middle of the swarm.
      if (tracker->update() == TE_ARRIVED)
        tracker->order(TO_GOTO, vec3_c(0, 400, 0), vec3_c(0, 0, 1), 200, 50);
    }
  }
  // One item is one tracker update, so the rate reads as updates per second.
  _state.SetItemsProcessed(_state.iterations() * count);
  // Trackers go first, then the units, while the level is still current and the world still
  // exists.
  trackers.clear();
  objects.clear();
  level_services_c::setCurrent(nullptr);
}
// Goal: under 0.5 ms per sub-step for 100 planes.
BENCHMARK(BM_PlaneTrackers)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
