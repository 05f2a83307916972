#pragma once
// File-stream forms of the math values: the components in member order as aligned 32-bit floats
// through the buffered file classes. A read past the end gives 0 for the missing components.

#include "foundation/fs/buf_file.h"
#include "foundation/math/color.h"
#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quat.h"
#include "foundation/math/vector.h"

ibuf_file_c& operator>>(ibuf_file_c& _in, vec2_c& _v);
ibuf_file_c& operator>>(ibuf_file_c& _in, vec3_c& _v);
ibuf_file_c& operator>>(ibuf_file_c& _in, vec4_c& _v);
ibuf_file_c& operator>>(ibuf_file_c& _in, mat3x3_c& _m);
ibuf_file_c& operator>>(ibuf_file_c& _in, mat4x3_c& _m);
ibuf_file_c& operator>>(ibuf_file_c& _in, mat4x4_c& _m);
ibuf_file_c& operator>>(ibuf_file_c& _in, hpb_c& _angles);
ibuf_file_c& operator>>(ibuf_file_c& _in, quat_c& _q);
ibuf_file_c& operator>>(ibuf_file_c& _in, color_c& _c);

obuf_file_c& operator<<(obuf_file_c& _out, const vec2_c& _v);
obuf_file_c& operator<<(obuf_file_c& _out, const vec3_c& _v);
obuf_file_c& operator<<(obuf_file_c& _out, const vec4_c& _v);
obuf_file_c& operator<<(obuf_file_c& _out, const mat3x3_c& _m);
obuf_file_c& operator<<(obuf_file_c& _out, const mat4x3_c& _m);
obuf_file_c& operator<<(obuf_file_c& _out, const mat4x4_c& _m);
obuf_file_c& operator<<(obuf_file_c& _out, const hpb_c& _angles);
obuf_file_c& operator<<(obuf_file_c& _out, const quat_c& _q);
obuf_file_c& operator<<(obuf_file_c& _out, const color_c& _c);
