// Costs of the script host's typed reads (each runs in protected mode) and of the math package.

#include <benchmark/benchmark.h>

#include "foundation/script/script.h"

namespace {

script_c& configured()
{
  static script_c script;
  static bool loaded = false;
  if (!loaded) {
    script.load("bench.lua", nullptr,
                "speed = 12.5\n"
                "plane = {mass = 9000, position = {1, 2, 3}}\ncolors = {{255, 128, 0}}\n"
                "function work(n) local v, m = vec3_c(1, 2, 3), mat4x3_c() m:setIdentity()\n"
                "  for i = 1, n do v:setProduct(v, m) end end\n"
                "function fields(n) local v = vec3_c(1, 2, 3)\n"
                "  for i = 1, n do v.x = v.y + v.z end end\n");
    script.call(nullptr);
    loaded = true;
  }
  return script;
}

void globalFloat(benchmark::State& _state)
{
  script_c& script = configured();
  for (auto _ : _state) benchmark::DoNotOptimize(script.getFloat("speed", 0));
}
BENCHMARK(globalFloat);

void tableVec3(benchmark::State& _state)
{
  script_c& script = configured();
  for (auto _ : _state) benchmark::DoNotOptimize(script.getTableVec3("plane", "position", vec3_c(0, 0, 0)));
}
BENCHMARK(tableVec3);

void arrayColor(benchmark::State& _state)
{
  script_c& script = configured();
  for (auto _ : _state) benchmark::DoNotOptimize(script.getArrayColor("colors", 0, color_c(0, 0, 0)));
}
BENCHMARK(arrayColor);

void vectorTimesMatrixInScript(benchmark::State& _state)
{
  script_c& script = configured();
  for (auto _ : _state) {
    script.load("call.lua", nullptr, "work(1000)");
    script.call(nullptr);
  }
}
BENCHMARK(vectorTimesMatrixInScript);

// Field reads and writes of a math value: every access passes the class's index events.
void vectorFieldsInScript(benchmark::State& _state)
{
  script_c& script = configured();
  for (auto _ : _state) {
    script.load("call.lua", nullptr, "fields(1000)");
    script.call(nullptr);
  }
}
BENCHMARK(vectorFieldsInScript);

}  // namespace
