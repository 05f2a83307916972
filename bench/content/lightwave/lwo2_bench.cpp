// Loading a generated object layer of 100,000 triangles with smoothing, a UV map and two weight
// maps through the whole build; object and scene files that once cost quadratic time: triangles
// sharing their points, envelope keys in falling time order.

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "content/lightwave/lwo2_chunk.h"
#include "content/lightwave/lwo2_envelope.h"
#include "content/lightwave/lwo2_object.h"
#include "content/lightwave/lwsc3_reader.h"
#include "foundation/fs/fs_file.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"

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

// Loads layer 0 of the file once per iteration, the log stream silenced.
void loadLayerEachIteration(benchmark::State& _state, const std::string& _file, const char* _name) {
  std::ostringstream sink;
  std::streambuf* old = std::clog.rdbuf(sink.rdbuf());
  for (auto _ : _state) {
    geom_object_c object;
    loadLwo2Layer(reinterpret_cast<const uint8_t*>(_file.data()), _file.size(), _name, 0, &object);
    benchmark::DoNotOptimize(object.countModels());
  }
  std::clog.rdbuf(old);
}

void BM_LoadLayer100kTriangles(benchmark::State& _state) {
  loadLayerEachIteration(_state, gridFile(224), "grid.lwo");  // 100,352 triangles
}
BENCHMARK(BM_LoadLayer100kTriangles)->Unit(benchmark::kMillisecond);

// The file of a layer's points and polygons (_body) whose _triangles polygons all carry one surface
// smoothed up to 57 degrees.
std::string smoothedSkinFile(lwo2_writer_c& _body, int _triangles) {
  typedef lwo2_writer_c W;
  _body.chunk("TAGS").s0("Skin").end();
  _body.chunk("PTAG").id4("SURF");
  for (uint32_t t = 0; t < uint32_t(_triangles); ++t) _body.vx(t).u2(0);
  _body.end();
  _body.bytes(W::surface("Skin", W::sub("SMAN", W::f4s(1.0f))));
  return W::form(_body.str());
}

// 16,384 copies of one smoothed triangle on three points (a 196 kB file): every corner's point is
// used by all of them. Goal: under 0.3 s.
std::string sharedPointsFile(int _triangles) {
  typedef lwo2_writer_c W;
  W body;
  body.chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Fan").end();
  body.chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end();
  body.chunk("POLS").id4("FACE");
  for (int t = 0; t < _triangles; ++t) body.u2(3).vx(0).vx(1).vx(2);
  body.end();
  return smoothedSkinFile(body, _triangles);
}

void BM_Smooth16kTrianglesOnThreePoints(benchmark::State& _state) {
  const std::string file = sharedPointsFile(16384);
  loadLayerEachIteration(_state, file, "fan.lwo");
  _state.counters["file_kB"] = double(file.size()) / 1000.0;
}
BENCHMARK(BM_Smooth16kTrianglesOnThreePoints)->Unit(benchmark::kMillisecond);

// A cone of _triangles triangles round its apex: each has its own face normal, so no two corners
// at the apex share a sum. 4,096 triangles smooth in full (16.8 million neighbours looked at);
// 16,384 would look at 268 million, past the smoothing budget, and keep their face normals. Goal:
// under 0.3 s. The strip builder's searches round the apex grow with the square of its triangles
// too: at 16,384 they take most of the time.
std::string coneFile(int _triangles) {
  typedef lwo2_writer_c W;
  W body;
  body.chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Cone").end();
  body.chunk("PNTS").vec12(0, 1, 0);
  for (int i = 0; i < _triangles; ++i) {
    const float a = 6.2831853f * float(i) / float(_triangles);
    body.vec12(std::cos(a), 0, std::sin(a));
  }
  body.end();
  body.chunk("POLS").id4("FACE");
  for (uint32_t t = 0; t < uint32_t(_triangles); ++t) body.u2(3).vx(0).vx(1 + (t + 1) % uint32_t(_triangles)).vx(1 + t);
  body.end();
  return smoothedSkinFile(body, _triangles);
}

void BM_SmoothConeOfDistinctTriangles(benchmark::State& _state) {
  loadLayerEachIteration(_state, coneFile(int(_state.range(0))), "cone.lwo");
}
BENCHMARK(BM_SmoothConeOfDistinctTriangles)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// A flat fan of _triangles triangles round one apex in each of _layers layers: all in one plane
// under one smoothed surface, so the apex is one welded vertex of every triangle of its layer.
// 65,000 triangles make a 1.56 MB file, two such layers 3.12 MB. Goals: under 1 s and under 2 s.
std::string flatFanFile(int _triangles, int _layers) {
  typedef lwo2_writer_c W;
  W body;
  body.chunk("TAGS").s0("Skin").end();
  for (int layer = 0; layer < _layers; ++layer) {
    body.chunk("LAYR").u2(uint16_t(layer)).u2(0).vec12(0, 0, 0).s0("Fan").end();
    body.chunk("PNTS").vec12(0, 0, 0);
    for (int i = 0; i < _triangles; ++i) {
      const float a = 6.2831853f * float(i) / float(_triangles);
      body.vec12(std::cos(a), 0, std::sin(a));
    }
    body.end();
    body.chunk("POLS").id4("FACE");
    for (uint32_t t = 0; t < uint32_t(_triangles); ++t)
      body.u2(3).vx(0).vx(1 + (t + 1) % uint32_t(_triangles)).vx(1 + t);
    body.end();
    body.chunk("PTAG").id4("SURF");
    for (uint32_t t = 0; t < uint32_t(_triangles); ++t) body.vx(t).u2(0);
    body.end();
  }
  body.bytes(W::surface("Skin", W::sub("SMAN", W::f4s(1.0f))));
  return W::form(body.str());
}

void BM_FlatFanRoundOneApex(benchmark::State& _state) {
  const int layers = int(_state.range(1));
  const std::string file = flatFanFile(int(_state.range(0)), layers);
  std::ostringstream sink;
  std::streambuf* old = std::clog.rdbuf(sink.rdbuf());
  for (auto _ : _state) {
    aggregate_c aggregate;
    loadLwo2Layers(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "fan.lwo", &aggregate);
    benchmark::DoNotOptimize(aggregate.countObjects());
  }
  std::clog.rdbuf(old);
  _state.counters["file_MB"] = double(file.size()) / 1e6;
}
// Triangles per layer, layers.
BENCHMARK(BM_FlatFanRoundOneApex)->Args({16384, 1})->Args({65000, 1})->Args({65000, 2})->Unit(benchmark::kMillisecond);

// An envelope of 100,000 keys: in falling time order (a 1.4 MB object file; goal: under 0.3 s), and
// in rising order each with a span, as files are written.
std::string envelopeChunk(bool _falling, bool _spans) {
  typedef lwo2_writer_c W;
  std::string subs;
  for (int k = 0; k < 100000; ++k) {
    subs += W::sub("KEY ", W().f4(float(_falling ? 100000 - k : k)).f4(float(k % 7)).str());
    if (_spans) subs += W::sub("SPAN", W().id4("LINE").str());
  }
  return W::envelope(1, subs);
}

void BM_Envelope100kKeysInAnObject(benchmark::State& _state) {
  const std::string chunk = envelopeChunk(_state.range(0) == 0, _state.range(0) == 1);
  for (auto _ : _state) {
    lwo2_chunk_c cursor = lwo2_chunk_c::openFile(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), "keys.lwo");
    lwo2_envelope_list_t envelopes;
    readLwo2Envelope(cursor, envelopes);
    benchmark::DoNotOptimize(envelopes[0].envelope.countKeys());
  }
  _state.counters["chunk_MB"] = double(chunk.size()) / 1e6;
}
// 0: falling keys; 1: rising keys with spans.
BENCHMARK(BM_Envelope100kKeysInAnObject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A scene whose object's dissolve envelope holds 100,000 keys in falling time order (2.6 MB).
// Goal: under 0.3 s.
void BM_Envelope100kFallingKeysInAScene(benchmark::State& _state) {
  std::string text = "LWSC\n3\n\nAddNullObject N\nObjectDissolve (envelope)\n{ Envelope\n  100000\n";
  for (int k = 0; k < 100000; ++k) text += "  Key 0.5 " + std::to_string(100000 - k) + " 3 0 0 0 0 0 0\n";
  text += "  Behaviors 1 1\n}\n";
  memory_fs_c fs;
  fs.files["keys.lws"] = text;
  current_fs_guard_c current(&fs);
  for (auto _ : _state) {
    ifs_file_c file("keys.lws");
    scene_c scene;
    importLightwaveScene(file, &scene);
    benchmark::DoNotOptimize(scene.countObjects());
  }
  _state.counters["file_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_Envelope100kFallingKeysInAScene)->Unit(benchmark::kMillisecond);

}  // namespace
