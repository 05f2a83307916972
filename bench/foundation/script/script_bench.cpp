// Costs of the script host's typed reads (each runs in protected mode), of the math package, and
// of the check of the call's time limit that every bound function makes on entry.

#include <benchmark/benchmark.h>

#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "foundation/script/script_error.h"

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

// A cheap bound method in the shape the generator writes (vec3_c:getSquareMagnitude), with and
// without the limit check on entry: the same body, so that the two differ by the check alone.
template <bool CHECKED>
int squareMagnitude(lua_State* _state)
{
  if (CHECKED) scriptStopIfDue(_state);
  tolua_Error err;
  if (!tolua_isusertype(_state, 1, "const vec3_c", 0, &err) || !tolua_isnoobj(_state, 2, &err)) {
    tolua_error(_state, "#ferror in function 'getSquareMagnitude'.", &err);
    return 0;
  }
  const vec3_c* self = static_cast<const vec3_c*>(tolua_tousertype(_state, 1, nullptr));
  if (!self) tolua_error(_state, "invalid 'self' in function 'getSquareMagnitude'", nullptr);
  script_failure_s failure;
  try {
    tolua_pushnumber(_state, lua_Number(self->getSquareMagnitude()));
  } catch (...) {
    scriptCatchCurrent(failure);
  }
  if (failure.raised) return scriptRaiseFailure(_state, failure);
  return 1;
}

script_c& calling()
{
  static script_c script;
  static bool loaded = false;
  if (!loaded) {
    lua_register(script.getState(), "checkedSquare", &squareMagnitude<true>);
    lua_register(script.getState(), "uncheckedSquare", &squareMagnitude<false>);
    script.load("bench.lua", nullptr,
                "function calls(f, n) local v = vec3_c(1, 2, 3)\n"
                "  for i = 1, n do f(v) end end\n"
                "function methodCalls(n) local v = vec3_c(1, 2, 3)\n"
                "  for i = 1, n do v:getSquareMagnitude() end end\n");
    script.call(nullptr);
    loaded = true;
  }
  return script;
}

constexpr int CALLS_PER_RUN = 10000;

// Runs _line (CALLS_PER_RUN calls of a bound function) inside a watched call, as a level script's
// call runs, and reports the bound calls a second.
void boundCalls(benchmark::State& _state, const char* _line)
{
  script_c& script = calling();
  for (auto _ : _state) {
    script.load("call.lua", nullptr, _line);
    script.call(nullptr);
  }
  _state.counters["calls"] =
      benchmark::Counter(double(_state.iterations()) * CALLS_PER_RUN, benchmark::Counter::kIsRate);
}

void boundCallWithLimitCheck(benchmark::State& _state) { boundCalls(_state, "calls(checkedSquare, 10000)"); }
BENCHMARK(boundCallWithLimitCheck);

void boundCallWithoutLimitCheck(benchmark::State& _state) { boundCalls(_state, "calls(uncheckedSquare, 10000)"); }
BENCHMARK(boundCallWithoutLimitCheck);

// The generated method itself (its check included), through the class's index event.
void generatedMethodCall(benchmark::State& _state) { boundCalls(_state, "methodCalls(10000)"); }
BENCHMARK(generatedMethodCall);

// The check alone, inside a watched call (the branch a bound function takes in a script's call).
int checkOnly(lua_State* _state)
{
  for (int n = 0; n < CALLS_PER_RUN; ++n) scriptStopIfDue(_state);
  return 0;
}

void limitCheckAlone(benchmark::State& _state)
{
  script_c& script = calling();
  lua_register(script.getState(), "checkOnly", &checkOnly);
  for (auto _ : _state) {
    script.load("call.lua", nullptr, "checkOnly()");
    script.call(nullptr);
  }
  _state.counters["checks"] =
      benchmark::Counter(double(_state.iterations()) * CALLS_PER_RUN, benchmark::Counter::kIsRate);
}
BENCHMARK(limitCheckAlone);

}  // namespace
