/*
 * Stores the math values through the buffered file classes, one float at a time. Each operator
 * passes its value to one of two templates, which view the object as an array of floats and hand
 * every element to the stream's own operator. The order of the members in memory is therefore also
 * their order in the file, so moving or adding a member in one of these types changes the file
 * format.
 */
#include "foundation/math/file_stream.h"

#include <type_traits>

namespace {

// Every math value is a run of floats in member order.
template <class T>
ibuf_file_c& readFloats(ibuf_file_c& _in, T& _value)
{
  // Guards the cast below, but it checks only copyability and size: a four-byte integer member
  // would still pass and be read as a float.
  static_assert(std::is_trivially_copyable<T>::value && sizeof(T) % sizeof(float) == 0, "float value type");
  float* f = reinterpret_cast<float*>(&_value);
  // The element count comes from the size, so color_c with its 12 bytes takes three reads.
  for (size_t n = 0; n < sizeof(T) / sizeof(float); ++n) _in >> f[n];
  return _in;
}

// Counterpart of readFloats: both must walk the elements in the same order for a written value to
// read back.
template <class T>
obuf_file_c& writeFloats(obuf_file_c& _out, const T& _value)
{
  static_assert(std::is_trivially_copyable<T>::value && sizeof(T) % sizeof(float) == 0, "float value type");
  const float* f = reinterpret_cast<const float*>(&_value);
  for (size_t n = 0; n < sizeof(T) / sizeof(float); ++n) _out << f[n];
  return _out;
}

}  // namespace

ibuf_file_c& operator>>(ibuf_file_c& _in, vec2_c& _v) { return readFloats(_in, _v); }
ibuf_file_c& operator>>(ibuf_file_c& _in, vec3_c& _v) { return readFloats(_in, _v); }
ibuf_file_c& operator>>(ibuf_file_c& _in, vec4_c& _v) { return readFloats(_in, _v); }
ibuf_file_c& operator>>(ibuf_file_c& _in, mat3x3_c& _m) { return readFloats(_in, _m); }
ibuf_file_c& operator>>(ibuf_file_c& _in, mat4x3_c& _m) { return readFloats(_in, _m); }
ibuf_file_c& operator>>(ibuf_file_c& _in, mat4x4_c& _m) { return readFloats(_in, _m); }
ibuf_file_c& operator>>(ibuf_file_c& _in, hpb_c& _angles) { return readFloats(_in, _angles); }
ibuf_file_c& operator>>(ibuf_file_c& _in, quat_c& _q) { return readFloats(_in, _q); }
ibuf_file_c& operator>>(ibuf_file_c& _in, color_c& _c) { return readFloats(_in, _c); }

obuf_file_c& operator<<(obuf_file_c& _out, const vec2_c& _v) { return writeFloats(_out, _v); }
obuf_file_c& operator<<(obuf_file_c& _out, const vec3_c& _v) { return writeFloats(_out, _v); }
obuf_file_c& operator<<(obuf_file_c& _out, const vec4_c& _v) { return writeFloats(_out, _v); }
obuf_file_c& operator<<(obuf_file_c& _out, const mat3x3_c& _m) { return writeFloats(_out, _m); }
obuf_file_c& operator<<(obuf_file_c& _out, const mat4x3_c& _m) { return writeFloats(_out, _m); }
obuf_file_c& operator<<(obuf_file_c& _out, const mat4x4_c& _m) { return writeFloats(_out, _m); }
obuf_file_c& operator<<(obuf_file_c& _out, const hpb_c& _angles) { return writeFloats(_out, _angles); }
obuf_file_c& operator<<(obuf_file_c& _out, const quat_c& _q) { return writeFloats(_out, _q); }
obuf_file_c& operator<<(obuf_file_c& _out, const color_c& _c) { return writeFloats(_out, _c); }
