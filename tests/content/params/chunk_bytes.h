#pragma once
// Chunk files written by hand for the tests of the scene content: little-endian values, chunks of
// a tag, a 32-bit length and a body, and streams over memory to write and read them. Also a
// capture of the log stream, for the reports that reading such files writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "foundation/chunk/chunk_saver.h"
#include "tests/foundation/stream_capture.h"


namespace bytes {

inline std::string u32(uint32_t _v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(_v >> (8 * i));
  return out;
}
inline std::string i32(int32_t _v) { return u32(static_cast<uint32_t>(_v)); }
inline std::string f32(float _v) {
  uint32_t bits;
  std::memcpy(&bits, &_v, 4);
  return u32(bits);
}
inline std::string u8(uint8_t _v) { return std::string(1, static_cast<char>(_v)); }
inline std::string f32x3(float _a, float _b, float _c) { return f32(_a) + f32(_b) + f32(_c); }

inline std::string chunk(const std::string& _tag, const std::string& _body) {
  return _tag + u32(static_cast<uint32_t>(_body.size())) + _body;
}
// A text chunk: the text and its NUL.
inline std::string text(const std::string& _tag, const std::string& _text) {
  return chunk(_tag, _text + std::string(1, '\0'));
}

}  // namespace bytes

// Runs _write on a stream writing to memory and returns the bytes.
template <class F>
std::string writtenBytes(F _write) {
  CChunkSaver saver;
  EXPECT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
  _write(saver);
  EXPECT_EQ(saver.getDepth(), -1) << "unbalanced chunks";
  ofs_file_c* out = saver.getOutputFile();
  std::string result(reinterpret_cast<const char*>(out->data()), static_cast<size_t>(out->size()));
  saver.close();
  return result;
}

// Runs _read on a stream reading the bytes.
template <class F>
void readBytes(const std::string& _bytes, F _read) {
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, _bytes.data(), static_cast<uint32_t>(_bytes.size())));
  _read(saver);
  EXPECT_EQ(saver.getDepth(), -1) << "unbalanced chunks";
}

// The float's bits, to compare values bit for bit.
inline uint32_t bitsOf(float _v) {
  uint32_t bits;
  std::memcpy(&bits, &_v, 4);
  return bits;
}
