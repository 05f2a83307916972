// Lookups that run once per drawn object: the renderer's texture cache by key (case-insensitive)
// and a shader parameter set by name.

#include <benchmark/benchmark.h>

#include "scene/shader.h"
#include "tests/render/fake/recording_renderer.h"

namespace {

// Fetches every texture once and keeps the pointers, so the timed lookups ask only for keys
// already fetched, in turn rather than the same one each time. The pointers are dropped before the
// flush, and the current renderer is cleared because this one is a local about to be destroyed.
void BM_TextureCacheHit(benchmark::State& _state) {
  recording_renderer_c renderer;
  std::vector<texture_source_c> sources;
  for (int i = 0; i < _state.range(0); ++i) sources.emplace_back("textures/objects/part_" + std::to_string(i) + ".png");
  std::vector<boost::shared_ptr<texture_res_c>> held;
  for (const auto& source : sources) held.push_back(renderer.getTexture(source));
  size_t n = 0;
  for (auto _ : _state) benchmark::DoNotOptimize(renderer.getTexture(sources[n++ % sources.size()]));
  held.clear();
  renderer.flushAll();
  renderer_c::makeCurrent(nullptr);
}
BENCHMARK(BM_TextureCacheHit)->Arg(16)->Arg(1024);

void BM_ShaderParameterSet(benchmark::State& _state) {
  shader_c shader("fx/object.fx");
  const char* names[] = {"WorldViewProjection", "LightDirection", "Diffuse", "Time", "Scale", "Fog"};
  // Each name is set once beforehand, so the timed calls replace existing parameters instead of
  // adding them. The first six also change the value from a float to a vector.
  for (const char* name : names) shader.setParameter(name, 0.0f);
  size_t n = 0;
  for (auto _ : _state) shader.setParameter(names[n++ % 6], vec4_c(1, 2, 3, 4));
}
BENCHMARK(BM_ShaderParameterSet);

}  // namespace
