#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/math/matrix.h"
#include "scene/frustum.h"
#include "scene/height_field.h"
#include "scene/mesh.h"
#include "scene/terrain_patch.h"

namespace {

const int side = 1025;

// Rolling hills over 1025 x 1025 samples.
height_field_c hills()
{
  image_c image(side, side, FORMAT_L8);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      image.getPixels()[r * image.getRowSize() + c] =
          uint8_t(127.0f + 60.0f * std::sin(c * 0.02f) + 60.0f * std::cos(r * 0.015f));
  return height_field_c(aa_box_c(vec3_c(-5120, 0, -5120), vec3_c(5120, 800, 5120)), image);
}

struct built_s {
  terrain_patch_c root;
  std::vector<q7e::mesh_c> meshes;
};

void build(const height_field_c& _field, built_s& _out)
{
  image_c normals(*_field.heights);
  normals.makeNormalMap(FORMAT_Q8W8V8U8, false);
  _out.meshes.clear();
  buildTerrainIndexMeshes(_out.meshes);
  _out.root.subdivideRoot(_field.extent, _field.heights->getWidth());
  _out.root.buildPatchMeshes(*_field.heights, normals, true, vec3_c(1, 1, 1), _out.meshes);
}

// The whole model of a 1025 x 1025 terrain: tree, index meshes and 1365 patch meshes.
void buildTerrain(benchmark::State& _state)
{
  const height_field_c field = hills();
  for (auto _ : _state) {
    built_s built;
    build(field, built);
    benchmark::DoNotOptimize(built.meshes.data());
  }
}
BENCHMARK(buildTerrain)->Unit(benchmark::kMillisecond);

// One drawing pass over the built tree: split decisions, frustum culling of the quads, the level
// image and the seam type of every drawn patch, for a camera flying low over the terrain.
void cullTerrain(benchmark::State& _state)
{
  const height_field_c field = hills();
  built_s built;
  build(field, built);

  const projection_c projection(1.0f, 0.75f, 1.0f, 20000.0f);
  image_c levels;
  std::vector<terrain_patch_c*> drawn;
  float heading = 0.0f;
  size_t patches = 0;
  for (auto _ : _state) {
    mat4x3_c world;
    world.setRotation(vec3_c::Y, heading);
    world.getTranslation().set(1000.0f * std::sin(heading), 900.0f, 1000.0f * std::cos(heading));
    mat4x3_c view;
    view.setInverse(world);

    terrain_view_s pass;
    pass.camera = world.getTranslation();
    pass.isVisible = [&](const aa_box_c& _box) {
      return frustumContainsBox(projection, oriented_box_c(_box, view, true));
    };
    drawn.clear();
    built.root.collectRoot(pass, levels, drawn);
    int seams = 0;
    for (terrain_patch_c* p : drawn) seams += p->getSeamType(levels);
    benchmark::DoNotOptimize(seams);
    patches += drawn.size();
    heading += 0.05f;
  }
  _state.counters["patches"] = benchmark::Counter(double(patches), benchmark::Counter::kAvgIterations);
}
BENCHMARK(cullTerrain)->Unit(benchmark::kMicrosecond);

}  // namespace
