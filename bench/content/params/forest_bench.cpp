// Forests: a full refresh of one segment of 128 x 128 texels (goal: under 1 ms in a release
// build), and whole frames of a 1025 x 1025 terrain at 1024 x 768 without and with a forest on it
// (goal: the forest keeps at least half the bare terrain's frame rate). The frames need a display
// (Xvfb will do).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "content/params/forest_object.h"
#include "content/params/forest_segment.h"
#include "foundation/fs/fs_file.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/effect_module.h"
#include "render/image/image.h"
#include "scene/camera.h"
#include "scene/frustum.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tools/demodata/forest_scenery.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

std::string readShipped(const char* _path)
{
  std::ifstream in(std::filesystem::path(VO_GAME_DATA_DIR) / _path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A memory file system, current while it lives, with the shipped tree effect, the tree models
// and a density map "woods.png": with _side above 0 one of _side texels, every one holding a
// tree; otherwise the shipped forest scenery's map (128 x 128 texels, five round stands).
class forest_files_c {
public:
  explicit forest_files_c(int _side) : previous_(vfs_c::getCurrent())
  {
    vfs_c::setCurrent(&fs);
    std::string native = forest_scenery::TREE_EFFECT;
    std::replace(native.begin(), native.end(), '/', '\\');
    fs.files[native] = readShipped(forest_scenery::TREE_EFFECT);
    writeTree("tree.ent", 8);
    writeTree("tree_low.ent", 3);
    if (_side <= 0) {
      fs.files["woods.png"] = readShipped(forest_scenery::DENSITY_MAP);
      return;
    }
    image_c density(_side, _side, FORMAT_L8);
    for (int y = 0; y < _side; ++y) std::fill_n(density.getPixels() + size_t(y) * density.getRowSize(), _side, uint8_t(200));
    std::vector<uint8_t> png;
    density.saveToMemory(png, image_c::TYPE_PNG, 1.0f, "woods.png");
    fs.files["woods.png"] = std::string(png.begin(), png.end());
  }
  ~forest_files_c() { vfs_c::setCurrent(previous_); }

  memory_fs_c fs;

private:
  void writeTree(const char* _path, int _sides)
  {
    std::unique_ptr<geom_object_c> tree(forest_scenery::makeTree(_path, _sides, 14.0f, 4.0f, 3.0f));
    ofs_file_c out(_path);
    writeObject(out, tree.get());
    out.close();
  }
  vfs_c* previous_;
};

// A flat terrain of _samples x _samples heights over _extent units, added to the scene.
terrain_c* addGround(scene_c& _scene, int _samples, float _extent)
{
  auto* ground = static_cast<terrain_c*>(_scene.addObject(new terrain_c("ground")));
  image_c heights(_samples, _samples, FORMAT_L8);
  for (int r = 0; r < _samples; ++r)
    for (int c = 0; c < _samples; ++c)
      heights.getPixels()[size_t(r) * heights.getRowSize() + size_t(c)] = uint8_t((c * 3 + r * 5) % 64);
  const float half = _extent / 2;
  ground->setHeightField(height_field_c(aa_box_c(vec3_c(-half, 0, -half), vec3_c(half, 60, half)), heights));
  return ground;
}

// One segment of 128 x 128 texels of 8 units; the camera steps between two texels in its middle,
// so that every update scatters, sorts and hands out all the trees within reach.
void BM_SegmentRefresh(benchmark::State& _state)
{
  forest_files_c files(128);
  scene_c scene("bench");
  camera_c* camera = scene.addCamera(new camera_c("eye"));
  terrain_c* ground = addGround(scene, 129, 1024.0f);
  image_c density(128, 128, FORMAT_L8);
  for (int y = 0; y < 128; ++y) std::fill_n(density.getPixels() + size_t(y) * density.getRowSize(), 128, uint8_t(200));
  forest_segment_c segment(&scene, ground, density, 1.0f, "tree.ent", "tree_low.ent", "",
                           aa_box_c(vec3_c(-512, -30, -512), vec3_c(512, 30, 512)), true);
  segment.setVisibilityRange(300.0f, 1200.0f);
  bool flip = false;
  for (auto _ : _state) {
    camera->setTranslation(vec3_c(flip ? 4.0f : 12.0f, 50.0f, 0.0f));
    flip = !flip;
    segment.update();
    benchmark::DoNotOptimize(segment.getTreesPlaced());
  }
  _state.counters["trees"] = double(segment.getTreesPlaced());
  _state.counters["batches"] = double(segment.getBatchesShown());
}
BENCHMARK(BM_SegmentRefresh)->Unit(benchmark::kMicrosecond);

// The processor time used so far by all the process's threads.
double processSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The forest's batches shown, those whose bounds the camera's view holds, and the tree vertices
// those draw per frame.
void countInView(const forest_object_c& _forest, camera_c& _camera, benchmark::State& _state)
{
  int shown = 0, inView = 0;
  double vertices = 0;
  for (int s = 0; s < _forest.countSegments(); ++s) {
    const forest_segment_c& segment = *_forest.getSegment(s);
    for (int m = 0; m < forest_segment_c::MODELS; ++m) {
      for (int b = 0; b < segment.getShownBatches(m); ++b) {
        geom_object_c* batch = segment.getBatch(m, b);
        ++shown;
        const oriented_box_c box(batch->getBoundingBox(),
                                 batch->getWorldTransformation() * _camera.getInverseWorldTransformation(), true);
        if (!frustumContainsBox(_camera.getProjection(), box)) continue;
        ++inView;
        const int limit = batch->getModel(0)->getCountLimit(0);
        vertices += 3.0 * (limit < 0 ? forest_segment_c::BATCH_TREES * segment.getTrianglesPerTree(m) : limit);
      }
    }
  }
  _state.counters["batches"] = shown;
  _state.counters["in_view"] = inView;
  _state.counters["tree_vertices"] = vertices;
}

// Frames of a 1025 x 1025 terrain seen from above its middle, at the default detail setting's
// tree distances (450 and 2250). Argument 0: bare. Argument 1: a forest as a level has one, the
// shipped forest scenery's density map (five round stands) stretched over the terrain, which
// gives texels of 32 units like the world level's; the goal is at least half the bare rate.
// Argument 2: a stress case, a 512 x 512 map (the largest a forest takes) with a tree on every
// texel of 8 units, all the terrain one wood.
void BM_TerrainFrame(benchmark::State& _state)
{
  const bool withForest = _state.range(0) != 0;
  forest_files_c files(_state.range(0) == 2 ? 512 : 0);
  installDirect3DEffects();
  window_c window("forest bench", WIDTH, HEIGHT, true);
  std::unique_ptr<d3d_renderer_c> renderer(
      new d3d_renderer_c(&window, true, nullptr, nullptr, false, false, false, false, false, false));
  renderer_c::makeCurrent(renderer.get());
  {
    scene_c scene("bench");
    scene.enableDepthTest(true);
    camera_c* camera = scene.addCamera(new camera_c("eye"));
    camera->setTranslation(vec3_c(0, 150, -600));
    camera->setRotation(hpb_c(0, 0.3f, 0));
    camera->setClipPlanes(1.0f, 6000.0f);
    terrain_c* ground = addGround(scene, 1025, 4096.0f);
    std::unique_ptr<forest_object_c> forest;
    if (withForest) {
      forest.reset(new forest_object_c);
      forest->densityMap = "woods.png";
      forest->highDetailModel = "tree.ent";
      forest->lowDetailModel = "tree_low.ent";
      forest->setSceneAggregate(&scene);
      forest->setTerrain(ground);
      forest->rebuild();
      forest->setVisibilityRange(450.0f, 2250.0f);
    }
    auto frame = [&] {
      if (forest) forest->update(camera);
      renderer->clearBuffers(color_c(0.3f, 0.4f, 0.6f), 1.0f, true, true, true);
      renderer->beginRendering();
      scene.render(camera, nullptr, nullptr);
      renderer->endRendering();
      renderer->swapBuffers(true);
    };
    // The first frames compile the shaders (Mesa turns each into machine code when first drawn),
    // which would otherwise weigh on the few frames of a slow case.
    for (int i = 0; i < 3; ++i) frame();
    const double cpuBefore = processSeconds();
    for (auto _ : _state) frame();
    _state.counters["fps"] = benchmark::Counter(double(_state.iterations()), benchmark::Counter::kIsRate);
    // The processor time of every thread (Mesa rasterizes on threads of its own) per frame: on a
    // busy machine a steadier measure than the frame rate.
    _state.counters["process_ms"] =
        (processSeconds() - cpuBefore) * 1000.0 / double(std::max<benchmark::IterationCount>(_state.iterations(), 1));
    if (forest) {
      _state.counters["trees"] = double(forest->getInstanceCount());
      countInView(*forest, *camera, _state);
    }
    // The forest's batches leave the scene before it goes.
    forest.reset();
  }
  renderer->flushGeometryCache();
  renderer->flushTextureCache();
  renderer->flushShaderCache();
  renderer.reset();
  renderer_c::makeCurrent(nullptr);
}
BENCHMARK(BM_TerrainFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
