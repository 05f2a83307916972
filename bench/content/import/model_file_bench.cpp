// Loading a scene whose script lines import further scenes: scenes of under 200 bytes, each
// importing the next ten times, ask for 10^depth loads (depth 8: the deepest nesting allowed).
// Goal: depth 8 ends within a second, with its refusal.

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "content/import/model_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/script/scene_services.h"
#include "scene/null_object.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

// Scenes s0 to s(depth - 1) each import the next ten times; s(depth) is a leaf.
void BM_NestedImports(benchmark::State& _state) {
  const int depth = int(_state.range(0));
  memory_fs_c fs;
  for (int n = 0; n < depth; ++n)
    fs.files["s" + std::to_string(n) + ".lws"] = "LWSC\n3\n\nAddNullObject N\n// this:setDissolve(0) for i = 1, 10 do "
                                                "null_object_c:import('s" + std::to_string(n + 1) + ".lws') end\n";
  fs.files["s" + std::to_string(depth) + ".lws"] = "LWSC\n3\n\nAddNullObject Leaf\n";
  current_fs_guard_c current(&fs);
  setModelLoader(loadModelFile);
  std::ostringstream sink;
  std::streambuf* old = std::clog.rdbuf(sink.rdbuf());
  for (auto _ : _state) {
    ifs_file_c file("s0.lws");
    std::unique_ptr<null_object_c> scene(loadModelFile(file));
    benchmark::DoNotOptimize(scene.get());
  }
  std::clog.rdbuf(old);
  setModelLoader(nullptr);
  _state.counters["opens"] = benchmark::Counter(double(fs.opens), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NestedImports)->Arg(4)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
