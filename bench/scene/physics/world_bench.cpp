// Time per world step with many bodies resting and tumbling on a terrain mesh.

#include <benchmark/benchmark.h>

#include <cmath>

#include "scene/mesh.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"

namespace {

// A rolling terrain of _cells x _cells quads, _size units across, facing up.
q7e::mesh_c terrainMesh(int _cells, float _size) {
  q7e::mesh_c m(PRIMITIVE_TRIANGLES);
  // For 64 cells over 200 units a step is 3.125.
  const float step = _size / float(_cells);
  // Both loops include the last index, because n cells need n + 1 vertices: 65 x 65 = 4225 for 64
  // cells.
  for (int z = 0; z <= _cells; ++z)
    for (int x = 0; x <= _cells; ++x) {
      const float px = x * step - _size / 2, pz = z * step - _size / 2;
      m.positions.push_back(vec3_c(px, 2.0f * std::sin(px * 0.1f) * std::cos(pz * 0.13f), pz));
    }
  for (int z = 0; z < _cells; ++z)
    for (int x = 0; x < _cells; ++x) {
      // With 64 cells, x = 0 and z = 1, the corners are 65, 66, 130 and 131. Both triangles wind
      // so that their normals point up.
      const uint32_t a = z * (_cells + 1) + x, b = a + 1, c = a + _cells + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
    }
  return m;
}

// Gives each collider the same category and collide bit, so any two passed through here match each
// other.
template <class T>
T* live(T* _collider) {
  _collider->enable(true);
  _collider->setCategoryBits(1);
  _collider->setCollideBits(1);
  return _collider;
}

void BM_StepBodiesOnTerrain(benchmark::State& _state) {
  const int bodies = int(_state.range(0));
  world_c world("world", -2, 8);
  world.enable(true);
  world.setGravity(vec3_c(0.0f, -9.81f, 0.0f));
  surface_parameters_c contact;
  contact.mu = 0.8f;
  contact.softCfm = 1e-4f;
  world.setSurfaceParameters(0, 0, contact);
  // The terrain has no body, so nothing moves it.
  live(new shape_c("terrain", terrainMesh(64, 200.0f), false, false, &world, nullptr));
  // Rounded up so that side squared holds all bodies: 100 gives 10 and 1000 gives 32.
  const int side = int(std::ceil(std::sqrt(double(bodies))));
  for (int n = 0; n < bodies; ++n) {
    rigid_body_c* body = new rigid_body_c("crate", &world);
    if (n % 2)
      live(new shape_c("box", aa_box_c(vec3_c(1, 1, 1)), &world, body));
    else
      live(new shape_c("ball", vec3_c(0, 0, 0), 0.5f, &world, body));
    // Bodies start 3 units apart at heights 4 to 6, above the terrain's peak of 2. Even 32 a side
    // spans only -48 to 45, inside the ground's -100 to 100.
    body->setPosition(vec3_c((n % side) * 3.0f - side * 1.5f, 4.0f + (n % 3), (n / side) * 3.0f - side * 1.5f));
  }
  double time = 0.0;
  // step() is given the running time, not the increment, so the timed loop goes on from the same
  // variable. These 50 steps cover one second.
  for (int n = 0; n < 50; ++n) world.step(time += 0.02);  // let them land
  for (auto _ : _state) world.step(time += 0.02);
  _state.SetItemsProcessed(_state.iterations() * bodies);
}
BENCHMARK(BM_StepBodiesOnTerrain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
