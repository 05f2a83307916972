#pragma once
// Chunk files written by hand for the tests of the chunk stream: a little-endian 32-bit value, and
// a chunk of a four-letter tag, the body's length and the body.

#include <cstdint>
#include <string>

namespace chunk_bytes {

inline std::string u32(uint32_t _v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(_v >> (8 * i));
  return out;
}

inline std::string chunk(const std::string& _tag, const std::string& _body) {
  return _tag + u32(static_cast<uint32_t>(_body.size())) + _body;
}

}  // namespace chunk_bytes
