// The clouds' per-frame cost: three layers of 12 copies around a camera, once with every seen cell
// alive (the steady frame), once with the seen cells made anew from the warm pools each frame.

#include <benchmark/benchmark.h>

#include "foundation/script/script.h"
#include "game/mission/sky/clouds.h"
#include "scene/aggregate.h"
#include "scene/camera.h"

namespace {

const char* const PATTERNS =
    "cloud_patterns = { 'puff' }\n"
    "puff = { name = 'puff', shader = 'fx/cloud.fx', seed = 7, parts = 'puff_parts' }\n"
    "puff_parts = { 'core' }\n"
    "core = { count = 24, pos_min = {-150, -40, -150}, pos_max = {150, 60, 150}, sca_min = 600, sca_max = 1200 }\n";

struct sky_s {
  script_c script;
  clouds_c clouds{[] { return 3; }};
  camera_c camera{"view"};
  aggregate_c scene{"scene"};

  sky_s()
  {
    script.load("patterns", nullptr, PATTERNS);
    script.call(nullptr);
    clouds.read_cloud_patterns(script);
    for (int layer = 0; layer < 3; ++layer)
      clouds.addCloudsLayer("puff", 12, 600.0f + 500.0f * float(layer), 900.0f + 500.0f * float(layer), nullptr, 0, 111 + layer);
    camera.setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
    camera.setTranslation(vec3_c(0, 1000, 0));
  }
  ~sky_s() { clouds.clear(); }
};

void steadyUpdate(benchmark::State& _state)
{
  sky_s sky;
  double now = 1.0;
  sky.clouds.update(now, &sky.camera, &sky.scene);
  for (auto _ : _state) {
    now += 0.016;
    sky.clouds.update(now, &sky.camera, &sky.scene);
  }
}
BENCHMARK(steadyUpdate);

void refillFromPools(benchmark::State& _state)
{
  sky_s sky;
  double now = 1.0;
  // Warm the pools: every later frame retires the cells of the last one and fills the seen ones.
  sky.clouds.update(now, &sky.camera, &sky.scene);
  int step = 0;
  for (auto _ : _state) {
    now += 4.0;
    sky.camera.setTranslation(vec3_c(float(step++ % 2) * 2500.0f, 1000, 0));
    sky.clouds.update(now, &sky.camera, &sky.scene);
  }
}
BENCHMARK(refillFromPools);

}  // namespace
