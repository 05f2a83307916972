// The 4x4 product and the fast inverse square root against the plain expressions, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/scalar.h"

namespace {

// Times matrix products, matrix inverses and inverse square roots over batches of prepared inputs,
// with plain versions of the product and the root for comparison. Inputs come from fixed seeds and
// are made before timing, so rival benchmarks work on identical data. One iteration handles a
// whole batch, and the item count is scaled by BATCH to give a rate per single operation.
constexpr int BATCH = 256;

std::vector<mat4x4_c> randomMatrices(unsigned _seed)
{
  std::mt19937 gen(_seed);
  std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
  std::vector<mat4x4_c> out(BATCH);
  for (mat4x4_c& m : out)
    for (int n = 0; n < mat4x4_c::ELEMENTS; ++n) m.data()[n] = dist(gen);
  return out;
}

std::vector<float> positiveFloats()
{
  std::mt19937 gen(7);
  // The lower bound keeps zero out, so 1 / sqrt stays finite.
  std::uniform_real_distribution<float> dist(0.001f, 1000.0f);
  std::vector<float> out(BATCH);
  for (float& f : out) f = dist(gen);
  return out;
}

// Row by column product over row-major storage: for row 1, column 2 it sums a[4..7] times b[2],
// b[6], b[10], b[14] into c[6]. Results are written while the inputs are still being read, so _c
// must not be _a or _b.
void naiveProduct(const mat4x4_c& _a, const mat4x4_c& _b, mat4x4_c& _c)
{
  const float* a = _a.data();
  const float* b = _b.data();
  float* c = _c.data();
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
      c[row * 4 + col] = sum;
    }
}

void BM_Mat4x4Product(benchmark::State& _state)
{
  const std::vector<mat4x4_c> a = randomMatrices(1), b = randomMatrices(2);
  std::vector<mat4x4_c> c(BATCH);
  for (auto _ : _state) {
    for (int n = 0; n < BATCH; ++n) c[n].setProduct(a[n], b[n]);
    benchmark::DoNotOptimize(c.data());
    // Together with the escaped pointer above, this makes the compiler treat the results as read,
    // so it can't drop the stores of a batch.
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(_state.iterations() * BATCH);
}
BENCHMARK(BM_Mat4x4Product);

void BM_Mat4x4ProductNaiveLoop(benchmark::State& _state)
{
  // Same seeds as in BM_Mat4x4Product, so both multiply the same pairs.
  const std::vector<mat4x4_c> a = randomMatrices(1), b = randomMatrices(2);
  std::vector<mat4x4_c> c(BATCH);
  for (auto _ : _state) {
    for (int n = 0; n < BATCH; ++n) naiveProduct(a[n], b[n], c[n]);
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(_state.iterations() * BATCH);
}
BENCHMARK(BM_Mat4x4ProductNaiveLoop);

void BM_Mat4x4Inverse(benchmark::State& _state)
{
  // Elements are drawn independently, so these are general matrices rather than rotations or other
  // special forms.
  const std::vector<mat4x4_c> a = randomMatrices(3);
  std::vector<mat4x4_c> c(BATCH);
  for (auto _ : _state) {
    for (int n = 0; n < BATCH; ++n) c[n].setInverse(a[n]);
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(_state.iterations() * BATCH);
}
BENCHMARK(BM_Mat4x4Inverse);

void BM_FastInvSqrt(benchmark::State& _state)
{
  const std::vector<float> in = positiveFloats();
  std::vector<float> out(BATCH);
  for (auto _ : _state) {
    // Stored as float, like the library version's results, so both loops write the same amount of
    // memory.
    for (int n = 0; n < BATCH; ++n) out[n] = static_cast<float>(fastInvSqrt(in[n]));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(_state.iterations() * BATCH);
}
BENCHMARK(BM_FastInvSqrt);

void BM_InvSqrtLibrary(benchmark::State& _state)
{
  const std::vector<float> in = positiveFloats();
  std::vector<float> out(BATCH);
  for (auto _ : _state) {
    for (int n = 0; n < BATCH; ++n) out[n] = 1.0f / std::sqrt(in[n]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(_state.iterations() * BATCH);
}
BENCHMARK(BM_InvSqrtLibrary);

}  // namespace
