/*
 * Converts the row and axis numbers that scripts pass as doubles into the integers the math
 * classes take, and opens the script packages. Row reads and writes share one template that checks
 * the range and shifts the count to start at 0, while axis numbers are only truncated and passed
 * on.
 */
#include "foundation/script/math_package_support.h"

#include <stdexcept>

#include <lua.hpp>
#include <tolua++.h>

#include "foundation/script/math_package.h"
#include "foundation/script/script_number.h"

int tolua_math_package_open(lua_State* _state);
int tolua_color_package_open(lua_State* _state);

const char* const scriptRowErrorText = "matrix row index out of range";

namespace {

// A const M goes with a const V, so one body serves readers and writers. The reference points into
// *_m: readers copy it on return, writers assign through it.
template <class M, class V>
V& rowOf(M* _m, double _row, int _rows)
{
  const int32_t row = scriptTruncate(_row);
  // Checked after truncation: 2.9 becomes 2 and selects getRow(1), while 0.5 becomes 0 and throws.
  if (row < 1 || row > _rows) throw std::out_of_range(scriptRowErrorText);
  return _m->getRow(row - 1);
}

}  // namespace

vec3_c scriptMatrixRow(const mat3x3_c* _m, double _row) { return rowOf<const mat3x3_c, const vec3_c>(_m, _row, 3); }
vec3_c scriptMatrixRow(const mat4x3_c* _m, double _row) { return rowOf<const mat4x3_c, const vec3_c>(_m, _row, 4); }
vec4_c scriptMatrixRow(const mat4x4_c* _m, double _row) { return rowOf<const mat4x4_c, const vec4_c>(_m, _row, 4); }

void scriptSetMatrixRow(mat3x3_c* _m, double _row, const vec3_c& _value) { rowOf<mat3x3_c, vec3_c>(_m, _row, 3) = _value; }
void scriptSetMatrixRow(mat4x3_c* _m, double _row, const vec3_c& _value) { rowOf<mat4x3_c, vec3_c>(_m, _row, 4) = _value; }
void scriptSetMatrixRow(mat4x4_c* _m, double _row, const vec4_c& _value) { rowOf<mat4x4_c, vec4_c>(_m, _row, 4) = _value; }

void scriptRotateAxis(vec3_c* _v, double _axis, float _angle) { _v->rotate(scriptTruncate(_axis), _angle); }
void scriptSetAxisRotation(mat3x3_c* _m, double _axis, float _angle) { _m->setRotation(scriptTruncate(_axis), _angle); }
void scriptSetAxisRotation(mat4x3_c* _m, double _axis, float _angle) { _m->setRotation(scriptTruncate(_axis), _angle); }
void scriptSetAxisRotation(mat4x4_c* _m, double _axis, float _angle) { _m->setRotation(scriptTruncate(_axis), _angle); }

void openMathPackage(lua_State* _state)
{
  openMathFunctions(_state);
  tolua_math_package_open(_state);
}

void openColorBindings(lua_State* _state)
{
  tolua_color_package_open(_state);
}
