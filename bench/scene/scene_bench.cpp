/*
 * Times four kinds of scene work: reading an envelope, moving an animated entity in time,
 * computing the world matrix at the end of a parent chain, and stripping a quad grid. Each
 * benchmark builds its input before the timed loop, so only the loop body is measured. Results go
 * to DoNotOptimize, which stops the compiler from dropping the work.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/controller.h"
#include "scene/entity.h"
#include "scene/strip.h"

namespace {

// The caller takes over the raw pointer: envelopeValue wraps it in a unique_ptr, animatedEntity
// hands it to addController.
envelope_c* curve(int _channel, int _keys, int _shape) {
  auto* e = new envelope_c("curve", _channel);
  for (int i = 0; i < _keys; ++i) e->insertKey(envelope_key_c(float(i % 7), float(i), _shape));
  e->setPostBehaviour(envelope_c::repeat);
  return e;
}

// Evaluating one envelope of many keys across its range and past it.
void envelopeValue(benchmark::State& _state) {
  std::unique_ptr<envelope_c> e(curve(0, int(_state.range(0)), int(_state.range(1))));
  float t = 0.0f;
  for (auto _ : _state) {
    benchmark::DoNotOptimize(e->getValue(t));
    t += 0.37f;
    // With 8 keys t climbs to 24 in steps of 0.37, then starts over.
    if (t > 3.0f * _state.range(0)) t = 0.0f;
  }
}
BENCHMARK(envelopeValue)->Args({8, envelope_key_c::tcb})->Args({64, envelope_key_c::tcb})->Args({64, envelope_key_c::bezier2});

// setTime on an entity with nine animated channels, then its world matrix.
void animatedEntity(benchmark::State& _state) {
  entity_c e("animated");
  for (int ch = channel_position_x; ch <= channel_scale_z; ++ch) e.addController(curve(ch, 16, envelope_key_c::tcb));
  float t = 0.0f;
  for (auto _ : _state) {
    e.setTime(t);
    benchmark::DoNotOptimize(e.getWorldTransformation());
    t += 0.01f;
  }
}
BENCHMARK(animatedEntity);

// The world matrix of the leaf of a parent chain after its root moved.
void worldChain(benchmark::State& _state) {
  entity_c group("group");
  std::vector<std::unique_ptr<entity_c>> chain;
  for (int i = 0; i < _state.range(0); ++i) {
    chain.emplace_back(new entity_c("link"));
    chain.back()->setOwner(&group);
    chain.back()->setTranslation(vec3_c(0, 1, 0));
    chain.back()->setRotation(hpb_c(0.1f, 0.0f, 0.0f));
    if (i) chain.back()->setParent(chain[i - 1].get());
  }
  float x = 0.0f;
  for (auto _ : _state) {
    // x grows on every pass, so the leaf's matrix from the pass before no longer holds.
    chain.front()->setTranslation(vec3_c(x += 0.001f, 0, 0));
    benchmark::DoNotOptimize(chain.back()->getWorldTransformation());
  }
}
BENCHMARK(worldChain)->Arg(4)->Arg(32);

// Stripping a grid of quads with the mesh's cache size.
void stripGrid(benchmark::State& _state) {
  const int n = int(_state.range(0));
  std::vector<uint32_t> indices;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // A row has n + 1 vertices: for n = 16, the quad at x = 0, y = 1 has corners 17, 18, 34 and
      // 35.
      const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  }
  setStripCacheSize(24);
  for (auto _ : _state) {
    std::unique_ptr<primitive_group_c[]> groups;
    uint16_t count = 0;
    generate_strips(indices.data(), uint32_t(indices.size()), groups, count);
    benchmark::DoNotOptimize(groups[0].numIndices);
  }
  // An item is one triangle: n = 16 gives 512 per pass.
  _state.SetItemsProcessed(_state.iterations() * int64_t(indices.size() / 3));
}
BENCHMARK(stripGrid)->Arg(16)->Arg(64);

}  // namespace
