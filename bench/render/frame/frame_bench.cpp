// Whole frames through the Direct3D renderer at 1024 x 768: 100 lit geometry objects, a terrain
// and 2,000 particles, cleared, drawn and presented. Needs a display (Xvfb will do). A second of
// frames is drawn untimed first (shaders compiled, resources made, the rasterizer's threads
// started), then at least five seconds are timed, so that a run is steady from one to the next.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/math/euler.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/image/image.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/light.h"
#include "scene/particle_emission.h"
#include "scene/scene.h"
#include "scene/terrain.h"

namespace {

// Sets up a window, a renderer and a fixed scene, then times complete frames from clear to swap.
// The renderer is made current before the scene is built and stays so until the scene is gone;
// only then are its caches flushed and the renderer destroyed. The scene clock moves by a constant
// step instead of following real time, so each run draws the same sequence of frames however fast
// the machine is.
constexpr int WIDTH = 1024, HEIGHT = 768;

// The add calls hand back the object just added, which is then configured in place. Nothing made
// with new is deleted here.
void buildScene(scene_c& _scene) {
  camera_c* camera = _scene.addCamera(new camera_c("eye"));
  camera->setTranslation(vec3_c(0, 30, -80));
  camera->setRotation(hpb_c(0, 0.35f, 0));
  light_c* sun = _scene.addLight(new light_c("sun"));
  sun->setType(light_c::TYPE_DISTANT);
  sun->enableLightFlags(light_c::DIFFUSE);
  sun->setColor(color_c(1, 1, 1));
  sun->setIntensity(1.0f);
  sun->setRotation(hpb_c(0.5f, 0.8f, 0));

  const color_c grey(0.6f, 0.6f, 0.6f);
  for (int i = 0; i < 100; ++i) {
    null_object_c* box = _scene.addObject(geom_object_c::createBox("box", vec3_c(2, 2, 2), &grey));
    // Ten columns by ten rows, 6 units apart: x runs from -27 to 27 and z from -10 to 44. Box 37
    // is column 7, row 3, at x = 15, z = 8. The height of 4 is the top of the ground's bounding
    // box.
    box->setTranslation(vec3_c(float(i % 10) * 6 - 27, 4, float(i / 10) * 6 - 10));
    box->enableLighting(true);
  }

  // The cast down is valid because the object added is the terrain made in the same expression.
  terrain_c* ground = static_cast<terrain_c*>(_scene.addObject(new terrain_c("ground")));
  // 129 samples make 128 cells, each 4 units wide over the 512-unit ground.
  image_c heights(129, 129, FORMAT_L8);
  for (int r = 0; r < 129; ++r)
    for (int c = 0; c < 129; ++c) heights.getPixels()[r * heights.getRowSize() + c] = uint8_t((c * 3 + r * 5) % 40);
  // The samples stay between 0 and 39, a sawtooth along both axes, so the ground uses only the low
  // part of a byte's range.
  ground->setHeightField(height_field_c(aa_box_c(vec3_c(-256, 0, -256), vec3_c(256, 4, 256)), heights));

  emitter_c* sparks = static_cast<emitter_c*>(_scene.addObject(new emitter_c("sparks")));
  sparks->setMode(EMITTER_EXPLOSION);
  sparks->setParticleCount(2000);
  sparks->setEmissionRadius(10.0f);
  sparks->setVelocity(1.0f, 3.0f);
  // The clock gains 0.016 a frame, so it needs 6250 frames to cover a span of 100.
  sparks->setLifetime(100.0f, 100.0f);
  sparks->setParticleSize(0.3f, 0.1f);
  sparks->setParticleColor(color_c(1, 0.8f, 0.2f), color_c(1, 0.2f, 0));
  sparks->setParticleOpacity(1.0f, 0.5f);
  sparks->enableCameraFacing(true);
  sparks->setAdditivity(true);
  sparks->setTranslation(vec3_c(0, 10, 10));
}

void BM_SceneFrame(benchmark::State& _state) {
  window_c window("frame bench", WIDTH, HEIGHT, true);
  device_settings_c settings;
  settings.setFlag(device_settings_c::STENCIL, true);
  std::unique_ptr<d3d_renderer_c> renderer(
      new d3d_renderer_c(&window, true, &settings, nullptr, false, false, false, false, false, false));
  renderer_c::makeCurrent(renderer.get());
  {
    // The inner block ends the scene's life while the renderer still exists and is current.
    // Without it the scene would outlive the renderer reset below.
    scene_c scene("bench");
    scene.enableDepthTest(true);
    buildScene(scene);
    float time = 0.0f;
    for (auto _ : _state) {
      // The step comes before the frame, so the first one is drawn at 0.016 and not at 0.
      scene.setTime(time += 0.016f);
      renderer->clearBuffers(color_c(0.3f, 0.4f, 0.6f), 1.0f, true, true, true);
      renderer->beginRendering();
      scene.render();
      renderer->endRendering();
      renderer->swapBuffers(true);
    }
    _state.counters["fps"] = benchmark::Counter(double(_state.iterations()), benchmark::Counter::kIsRate);
  }
  // The caches are emptied after the scene has dropped its resources and before the renderer goes.
  // The last call leaves no current renderer behind for whatever runs next.
  renderer->flushGeometryCache();
  renderer->flushTextureCache();
  renderer->flushShaderCache();
  renderer.reset();
  renderer_c::makeCurrent(nullptr);
}
// Wall time is used because work done on other threads does not show in the main thread's CPU
// time.
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(5.0);

}  // namespace
