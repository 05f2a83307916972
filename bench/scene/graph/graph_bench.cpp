// Per-frame costs of the scene graph: collecting a grid of geometry objects through a camera, and
// blending skeletal animations into a skeleton.
#include <benchmark/benchmark.h>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "tests/scene/model/cube_mesh.h"

namespace {

// Supplies the cube geometry for the first of two benchmarks; the second makes its own bones and
// animations. Both build everything before the timed loop and then repeat one per-frame call:
// collecting the scene's render items through a camera, or moving an animated object to a new
// time. Items are counted as objects or bones, so results for different sizes can be compared per
// item.
geometry_source_c boxSource() {
  geometry_source_c source("box");
  source.addMesh(makeCubeMesh(2));
  return source;
}

void BM_CollectGrid(benchmark::State& _state) {
  const int side = int(_state.range(0));
  scene_c scene("grid");
  camera_c* camera = scene.addCamera(new camera_c("eye"));
  // The camera stands back by one unit per grid column, so it starts further away from a larger
  // grid.
  camera->setTranslation(vec3_c(0, 10, -float(side)));
  const geometry_source_c source = boxSource();
  for (int x = 0; x < side; ++x)
    for (int z = 0; z < side; ++z) {
      geom_object_c* object = new geom_object_c("box");
      model_c* model = object->addModel(new model_c("box", source, false, false));
      model->setSurface(0, object->addSurface(new surface_c("paint")));
      // Objects are 4 units apart. For a side of 10, x runs from -20 to 16 and z from 0 to 36, all
      // ahead of the camera at z = -10.
      object->setTranslation(vec3_c(4.0f * (x - side / 2), 0, 4.0f * z));
      scene.addObject(object);
    }
  render_layers_c layers;
  render_options_c options;
  scene.flush();
  for (auto _ : _state) {
    // The same layers are reused, so they are emptied first to keep one iteration's items out of
    // the next.
    layers.clear();
    scene.collectRenderItems(camera, nullptr, &options, layers);
    benchmark::DoNotOptimize(layers[RENDER_LAYER_OPAQUE].data());
  }
  _state.SetItemsProcessed(_state.iterations() * side * side);
}
BENCHMARK(BM_CollectGrid)->Arg(10)->Arg(40);

void BM_BlendSkeleton(benchmark::State& _state) {
  const int bones = int(_state.range(0));
  rigged_object_c object("body");
  for (int i = 0; i < bones; ++i) object.addBone(new bone_c("bone"));
  for (int a = 0; a < 3; ++a) {
    rig_animation_c* animation = new rig_animation_c("move");
    animation->setWeight(0.5f);
    // Integer division gives layers 0, 0 and 1: two animations share a layer and the third has its
    // own.
    animation->setLayer(float(a / 2));
    animation->setLength(2);
    for (int i = 0; i < bones; ++i) {
      rig_track_c* track = animation->addTrack(new rig_track_c("track"));
      // Nine keys at 0.25 intervals run from 0 to 2, exactly the length set above.
      for (int k = 0; k <= 8; ++k)
        track->addKey(rig_key_c(vec3_c(float(k), float(a), 0), quat_c(vec3_c(0, 1, 0), 0.2f * k), 0.25f * k));
    }
    object.addAnimation(animation);
  }
  float t = 0;
  for (auto _ : _state) {
    t += 0.016f;
    // The time is never wrapped here, so it passes the animations' length of 2 after about 125
    // iterations.
    object.setTime(t);
  }
  _state.SetItemsProcessed(_state.iterations() * bones);
}
BENCHMARK(BM_BlendSkeleton)->Arg(32)->Arg(128);

}  // namespace
