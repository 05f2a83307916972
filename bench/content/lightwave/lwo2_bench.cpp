// Loading a generated object layer of 100,000 triangles with smoothing, a UV map and two weight
// maps through the whole build.

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "content/lightwave/lwo2_object.h"
#include "scene/geom_object.h"
#include "tests/content/lightwave/lwo2_writer.h"

namespace {

// A wavy grid of _side x _side quads, two triangles each.
std::string gridFile(int _side) {
  typedef lwo2_writer_c W;
  const int n = _side + 1;
  W body;
  body.chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Grid").end();
  body.chunk("PNTS");
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) body.vec12(float(x), std::sin(x * 0.3f) * std::cos(z * 0.2f), float(z));
  body.end();
  body.chunk("POLS").id4("FACE");
  for (int z = 0; z < _side; ++z)
    for (int x = 0; x < _side; ++x) {
      const uint32_t a = uint32_t(z * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
      body.u2(3).vx(a).vx(c).vx(b).u2(3).vx(b).vx(c).vx(d);
    }
  body.end();
  body.chunk("TAGS").s0("Ground").end();
  body.chunk("PTAG").id4("SURF");
  for (uint32_t p = 0; p < uint32_t(2 * _side * _side); ++p) body.vx(p).u2(0);
  body.end();
  body.chunk("VMAP").id4("TXUV").u2(2).s0("uv");
  for (int p = 0; p < n * n; ++p) body.vx(uint32_t(p)).f4(float(p % n) / float(_side)).f4(float(p / n) / float(_side));
  body.end();
  for (int m = 0; m < 2; ++m) {
    body.chunk("VMAP").id4("WGHT").u2(1).s0(m ? "Right" : "Left");
    for (int p = 0; p < n * n; ++p) body.vx(uint32_t(p)).f4(m ? float(p % n) / float(_side) : 1.0f - float(p % n) / float(_side));
    body.end();
  }
  const std::string block = W::block("IMAP", W::channel("COLR"), W::sub("PROJ", W::u2s(5)) + W::sub("VMAP", W::s0s("uv")));
  body.bytes(W::surface("Ground", W::sub("SMAN", W::f4s(1.0f)) + block));
  return W::form(body.str());
}

void BM_LoadLayer100kTriangles(benchmark::State& _state) {
  const std::string file = gridFile(224);  // 100,352 triangles
  std::ostringstream sink;
  std::streambuf* old = std::clog.rdbuf(sink.rdbuf());
  for (auto _ : _state) {
    geom_object_c object;
    loadLwo2Layer(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "grid.lwo", 0, &object);
    benchmark::DoNotOptimize(object.countModels());
  }
  std::clog.rdbuf(old);
}
BENCHMARK(BM_LoadLayer100kTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
