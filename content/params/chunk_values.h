#pragma once
// Chunk values of the parameter objects that are not plain bytes in memory: a bool is one byte
// (any non-zero byte reads as true), vectors, angles and colours are three little-endian floats.
// A missing chunk leaves the value as it was; a short one fills only its leading components.

#include "foundation/chunk/chunk_saver.h"
#include "foundation/math/color.h"
#include "foundation/math/euler.h"
#include "foundation/math/vector.h"

inline void chunkValue(CChunkSaver& _stream, const char* _tag, bool& _value) {
  uint8_t byte = _value ? 1 : 0;
  _stream.valueOf(_tag, byte);
  _value = byte != 0;
}

inline void chunkValue(CChunkSaver& _stream, const char* _tag, float (&_values)[3]) {
  _stream.value(_tag, sizeof _values, _values);
}

inline void chunkValue(CChunkSaver& _stream, const char* _tag, vec3_c& _value) {
  float v[3] = {_value.x, _value.y, _value.z};
  chunkValue(_stream, _tag, v);
  _value = vec3_c(v[0], v[1], v[2]);
}

inline void chunkValue(CChunkSaver& _stream, const char* _tag, hpb_c& _value) {
  float v[3] = {_value.h, _value.p, _value.b};
  chunkValue(_stream, _tag, v);
  _value = hpb_c(v[0], v[1], v[2]);
}

inline void chunkValue(CChunkSaver& _stream, const char* _tag, color_c& _value) {
  float v[3] = {_value.r, _value.g, _value.b};
  chunkValue(_stream, _tag, v);
  _value = color_c(v[0], v[1], v[2]);
}

inline void chunkValue(CChunkSaver& _stream, const char* _tag, float& _value) { _stream.valueOf(_tag, _value); }
inline void chunkValue(CChunkSaver& _stream, const char* _tag, int32_t& _value) { _stream.valueOf(_tag, _value); }
inline void chunkValue(CChunkSaver& _stream, const char* _tag, uint32_t& _value) { _stream.valueOf(_tag, _value); }
inline void chunkValue(CChunkSaver& _stream, const char* _tag, string_c& _value) { _stream.textValue(_tag, _value); }
