// The global math functions of the script states. They work on plain numbers and on vectors
// written as tables {x, y, z}; a call with an argument count other than the one a function takes
// returns nothing.

#include <cmath>

#include <lua.hpp>

#include "foundation/math/noise.h"
#include "foundation/math/random.h"
#include "foundation/math/vector.h"
#include "foundation/script/math_package.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_number.h"

namespace {

// x times single-precision pi over 180, and its reciprocal.
constexpr double RADIANS_PER_DEGREE = 0.017453293005625408;
constexpr double DEGREES_PER_RADIAN = 57.29577791868204;
// Double precision, unlike the two factors above: radians(180) gives about 3.14159274, not the
// 3.14159265 of PI, so a script cannot compare the two for equality.
constexpr double SCRIPT_PI = 3.141592653589793;

// lua_tonumber also takes numeric strings and gives 0 for a value it cannot convert, so a wrong
// argument type raises no error here.
double number(lua_State* _state, int _index)
{
  return lua_tonumber(_state, _index);
}

int pushNumber(lua_State* _state, double _value)
{
  lua_pushnumber(_state, _value);
  return 1;
}

// Entries 1, 2 and 3 of a table argument, read with ordinary indexing; an entry that is not a
// number counts as 0 and an argument that is not a table as the zero vector.
vec3_c readVectorTable(lua_State* _state, int _index)
{
  vec3_c v(0.0f, 0.0f, 0.0f);
  if (!lua_istable(_state, _index)) return v;
  float* components = v.data();
  for (int n = 0; n < 3; ++n) {
    // _index has to be positive: once the key is pushed, a negative index would count from the new
    // top and miss the table.
    lua_pushinteger(_state, n + 1);
    lua_gettable(_state, _index);
    // lua_isnumber also accepts numeric strings, so {"2", 0, 0} has 2 as its x.
    if (lua_isnumber(_state, -1)) components[n] = static_cast<float>(lua_tonumber(_state, -1));
    lua_pop(_state, 1);
  }
  return v;
}

int pushVectorTable(lua_State* _state, const vec3_c& _v)
{
  lua_createtable(_state, 3, 0);
  for (int n = 0; n < 3; ++n) {
    lua_pushnumber(_state, _v.data()[n]);
    lua_rawseti(_state, -2, n + 1);
  }
  return 1;
}

// A function of one number, called with exactly one argument.
template <double (*F)(double)>
int unary(lua_State* _state)
{
  if (lua_gettop(_state) != 1) return 0;
  return pushNumber(_state, F(number(_state, 1)));
}

// A function of two numbers, called with exactly two arguments.
template <double (*F)(double, double)>
int binary(lua_State* _state)
{
  if (lua_gettop(_state) != 2) return 0;
  return pushNumber(_state, F(number(_state, 1), number(_state, 2)));
}

double radians(double _x) { return _x * RADIANS_PER_DEGREE; }
double degrees(double _x) { return _x * DEGREES_PER_RADIAN; }
// Both comparisons fail for NaN, so it gives 0, as zero of either sign does.
double sign(double _x) { return _x > 0 ? 1.0 : (_x < 0 ? -1.0 : 0.0); }
// Measured from the floor, not from zero: -1.25 - (-2) gives 0.75.
double frac(double _x) { return _x - std::floor(_x); }
double absolute(double _x) { return std::fabs(_x); }
double sine(double _x) { return std::sin(_x); }
double cosine(double _x) { return std::cos(_x); }
double tangent(double _x) { return std::tan(_x); }
double arcSine(double _x) { return std::asin(_x); }
double arcCosine(double _x) { return std::acos(_x); }
double arcTangent(double _x) { return std::atan2(_x, 1.0); }
// The signs of both arguments pick the quadrant, and y comes first: atan2(1, -1) is three quarters
// of pi.
double arcTangent2(double _y, double _x) { return std::atan2(_y, _x); }
double ceiling(double _x) { return std::ceil(_x); }
double flooring(double _x) { return std::floor(_x); }
double roundEven(double _x) { return scriptRoundEven(_x); }
// The result takes the sign of _x: fmod(-7, 3) is -1, where Lua's % operator gives 2.
double remainderOf(double _x, double _y) { return std::fmod(_x, _y); }
double squareRoot(double _x) { return std::sqrt(_x); }
double power(double _x, double _y) { return std::pow(_x, _y); }
double logarithm(double _x) { return std::log(_x); }
double logarithm10(double _x) { return std::log10(_x); }
double exponential(double _x) { return std::exp(_x); }

// t is not confined to 0..1, so values outside it extrapolate: lerp(10, 20, 1.5) is 10 + 1.5 * 10
// = 25.
int lerp(lua_State* _state)
{
  if (lua_gettop(_state) != 3) return 0;
  const double a = number(_state, 1), b = number(_state, 2), t = number(_state, 3);
  return pushNumber(_state, a + t * (b - a));
}

// Smallest selects min or max. One or more arguments are accepted and the first starts the result,
// so max(3, 7, 5) goes 3, 7, 7. A comparison with NaN is false: as the first argument NaN stays
// the result, as a later one it is passed over.
template <bool Smallest>
int extreme(lua_State* _state)
{
  const int count = lua_gettop(_state);
  if (count < 1) return 0;
  double result = number(_state, 1);
  for (int n = 2; n <= count; ++n) {
    const double x = number(_state, n);
    if (Smallest ? x < result : x > result) result = x;
  }
  return pushNumber(_state, result);
}

int clamp(lua_State* _state)
{
  if (lua_gettop(_state) != 3) return 0;
  const double x = number(_state, 1), lo = number(_state, 2), hi = number(_state, 3);
  // The upper bound is applied last and wins when the bounds are crossed: clamp(5, 10, 1) goes to
  // 10 and then to 1.
  double result = x < lo ? lo : x;
  if (result > hi) result = hi;
  return pushNumber(_state, result);
}

// The argument count selects the form: none, or two bounds, which are narrowed to float. A single
// argument gives nothing.
int randomNumber(lua_State* _state)
{
  switch (lua_gettop(_state)) {
    case 0:
      return pushNumber(_state, random01());
    case 2:
      return pushNumber(_state, randomRange(static_cast<float>(number(_state, 1)), static_cast<float>(number(_state, 2))));
    default:
      return 0;
  }
}

int noise(lua_State* _state)
{
  const int count = lua_gettop(_state);
  if (count != 1 && count != 2) return 0;
  // Without a second argument one octave is used; a given count loses its fraction.
  const int octaves = count == 2 ? scriptTruncate(number(_state, 2)) : 1;
  return pushNumber(_state, perlinNoise(static_cast<float>(number(_state, 1)), octaves));
}

int magnitude(lua_State* _state)
{
  if (lua_gettop(_state) != 1) return 0;
  return pushNumber(_state, readVectorTable(_state, 1).getMagnitude());
}

// Works on a copy: the script's own table stays as it was and the result is a new table.
int normalize(lua_State* _state)
{
  if (lua_gettop(_state) != 1) return 0;
  vec3_c v = readVectorTable(_state, 1);
  v.normalize();
  return pushVectorTable(_state, v);
}

// An argument that is no table counts as the origin, so distance(v, nil) is the length of v.
int distance(lua_State* _state)
{
  if (lua_gettop(_state) != 2) return 0;
  return pushNumber(_state, (readVectorTable(_state, 1) - readVectorTable(_state, 2)).getMagnitude());
}

int dotProduct(lua_State* _state)
{
  if (lua_gettop(_state) != 2) return 0;
  return pushNumber(_state, dot(readVectorTable(_state, 1), readVectorTable(_state, 2)));
}

int crossProduct(lua_State* _state)
{
  if (lua_gettop(_state) != 2) return 0;
  return pushVectorTable(_state, cross(readVectorTable(_state, 1), readVectorTable(_state, 2)));
}

// Every function passes through the exception boundary, although none of them throws today.
template <lua_CFunction F>
int guarded(lua_State* _state)
{
  return scriptGuard(_state, [_state] { return F(_state); });
}

// The wrappers are template instances, so each entry is a plain function pointer without upvalues.
// The list has no null entry at its end because a range loop walks it; luaL_register could not
// take it as it stands. pow and __pow share one function, as do magnitude and length.
const luaL_Reg mathFunctions[] = {
    {"radians", guarded<unary<radians>>},
    {"degrees", guarded<unary<degrees>>},
    {"sign", guarded<unary<sign>>},
    {"frac", guarded<unary<frac>>},
    {"abs", guarded<unary<absolute>>},
    {"sin", guarded<unary<sine>>},
    {"cos", guarded<unary<cosine>>},
    {"tan", guarded<unary<tangent>>},
    {"asin", guarded<unary<arcSine>>},
    {"acos", guarded<unary<arcCosine>>},
    {"atan", guarded<unary<arcTangent>>},
    {"atan2", guarded<binary<arcTangent2>>},
    {"ceil", guarded<unary<ceiling>>},
    {"floor", guarded<unary<flooring>>},
    {"round", guarded<unary<roundEven>>},
    {"fmod", guarded<binary<remainderOf>>},
    {"sqrt", guarded<unary<squareRoot>>},
    {"pow", guarded<binary<power>>},
    {"__pow", guarded<binary<power>>},
    {"log", guarded<unary<logarithm>>},
    {"log10", guarded<unary<logarithm10>>},
    {"exp", guarded<unary<exponential>>},
    {"lerp", guarded<lerp>},
    {"min", guarded<extreme<true>>},
    {"max", guarded<extreme<false>>},
    {"clamp", guarded<clamp>},
    {"random", guarded<randomNumber>},
    {"noise", guarded<noise>},
    {"magnitude", guarded<magnitude>},
    {"length", guarded<magnitude>},
    {"normalize", guarded<normalize>},
    {"distance", guarded<distance>},
    {"dot", guarded<dotProduct>},
    {"cross", guarded<crossProduct>},
};

}  // namespace

void openMathFunctions(lua_State* _state)
{
  for (const luaL_Reg& f : mathFunctions) lua_register(_state, f.name, f.func);
  lua_pushnumber(_state, SCRIPT_PI);
  lua_setglobal(_state, "PI");
}
