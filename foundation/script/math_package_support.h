#pragma once
// What the generated bindings of the math and colour packages call besides the math classes
// themselves: matrix rows by script index and rotations by a script axis index.

#include "foundation/math/color.h"
#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quat.h"
#include "foundation/math/vector.h"
#include "foundation/script/script_error.h"

struct lua_State;

extern const char* const scriptRowErrorText;  // "matrix row index out of range"

// Row _row (counted from 1, truncated toward zero) as a copy, and assignment of a row. A row
// outside the matrix throws std::out_of_range with scriptRowErrorText.
vec3_c scriptMatrixRow(const mat3x3_c* _m, double _row);
vec3_c scriptMatrixRow(const mat4x3_c* _m, double _row);
vec4_c scriptMatrixRow(const mat4x4_c* _m, double _row);
void scriptSetMatrixRow(mat3x3_c* _m, double _row, const vec3_c& _value);
void scriptSetMatrixRow(mat4x3_c* _m, double _row, const vec3_c& _value);
void scriptSetMatrixRow(mat4x4_c* _m, double _row, const vec4_c& _value);

// Rotations about the axis index _axis (truncated toward zero; an index that is no axis leaves
// the value as the engine method does).
void scriptRotateAxis(vec3_c* _v, double _axis, float _angle);
void scriptSetAxisRotation(mat3x3_c* _m, double _axis, float _angle);
void scriptSetAxisRotation(mat4x3_c* _m, double _axis, float _angle);
void scriptSetAxisRotation(mat4x4_c* _m, double _axis, float _angle);

