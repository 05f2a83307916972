// Cutting patches and roads out of a 1025 x 1025 terrain, and reducing a patch mesh.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "content/params/walk_path.h"
#include "game/mission/terrain/mesh_reducer.h"
#include "game/mission/terrain/terrain_builder.h"
#include "render/image/image.h"
#include "scene/controller.h"
#include "scene/terrain.h"
#include "tests/content/params/linear_walk_path.h"

namespace {

// Rolling ground over 8192 x 8192 units.
terrain_c& bigTerrain()
{
  // Built once, on the first call, and then shared by the benchmarks that cut into it. Each of
  // them calls this before its timed loop, so making the ground is not measured.
  static std::unique_ptr<terrain_c> part = [] {
    auto made = std::make_unique<terrain_c>("ground");
    // 1025 samples span 1024 cells, so over 8192 units a cell is 8 units wide.
    image_c heights(1025, 1025, FORMAT_L8);
    // Rows are found through getRowSize() rather than the width, so a padded row would still be
    // addressed rightly. The heights run from 28 to 228 and so fit a byte without wrapping.
    for (int r = 0; r < 1025; ++r)
      for (int c = 0; c < 1025; ++c)
        heights.getPixels()[size_t(r) * heights.getRowSize() + size_t(c)] =
            uint8_t(128 + 100 * std::sin(c * 0.02) * std::cos(r * 0.015));
    made->setHeightField(height_field_c(aa_box_c(vec3_c(0, -50, 0), vec3_c(8192, 200, 8192)), heights));
    // The result is dropped: whatever work the first call does happens here and not inside a timed
    // loop.
    made->getModel();
    return made;
  }();
  return *part;
}

void BM_PatchOnTerrain(benchmark::State& _state)
{
  terrain_c& part = bigTerrain();
  placed_patch_s patch;
  patch.definition.name = "airfield";
  patch.definition.width = 600;
  patch.definition.height = 120;
  // The patch's diagonal is about 612 units, so from here it stays well inside the 8192-unit
  // ground at any rotation.
  patch.position = vec3_c(4000, 0, 4000);
  patch.rotation = 0.3f;
  for (auto _ : _state) {
    // A builder keeps what it has built, so each iteration starts with a new one. Its
    // construction, registration and destruction are part of the time.
    terrain_builder_c builder;
    builder.registerTerrain(&part);
    builder.buildPatch(patch);
    benchmark::DoNotOptimize(builder.getBuilt().size());
  }
}
BENCHMARK(BM_PatchOnTerrain)->Unit(benchmark::kMillisecond);

void BM_RoadOnTerrain(benchmark::State& _state)
{
  terrain_c& part = bigTerrain();
  walk_path_c path;
  // 2500 + about 1803 + about 707: about 5000 units.
  makeLinearWalkPath(path, {vec3_c(1000, 0, 1000), vec3_c(3500, 0, 1000), vec3_c(5000, 0, 2000), vec3_c(5500, 0, 2500)});
  road_definition_s road;
  road.name = "road";
  road.width = 12;
  road.v_scale = 20;
  for (auto _ : _state) {
    terrain_builder_c builder;
    builder.registerTerrain(&part);
    builder.buildRoad(road, path);
    benchmark::DoNotOptimize(builder.getBuilt().size());
  }
  _state.counters["length"] = path.getLength();
}
BENCHMARK(BM_RoadOnTerrain)->Unit(benchmark::kMillisecond);

void BM_ReducePatchMesh(benchmark::State& _state)
{
  // 71 x 71 = 5041 vertices over gently rolling ground.
  q7e::mesh_c source(PRIMITIVE_TRIANGLES);
  const int n = 71;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) source.positions.emplace_back(float(x), std::sin(x * 0.3f) * std::cos(z * 0.2f), float(z));
  for (int z = 0; z + 1 < n; ++z)
    for (int x = 0; x + 1 < n; ++x) {
      // With x = 0 and z = 0 the corners are 0, 1, 71 and 72, giving triangles 0 71 1 and 1 71 72.
      // Both wind so that their normals point up.
      const uint32_t a = uint32_t(z * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
      source.indices.insert(source.indices.end(), {a, c, b, b, c, d});
    }
  for (auto _ : _state) {
    // The reduction works in place, so each iteration needs a full copy, whose cost is in the
    // result.
    q7e::mesh_c mesh = source;
    // 1260 is a quarter of the 5041 vertices, rounded down.
    mesh_reducer_c().reduce(mesh, 1260);
    benchmark::DoNotOptimize(mesh.indices.data());
  }
}
BENCHMARK(BM_ReducePatchMesh)->Unit(benchmark::kMillisecond);

}  // namespace
