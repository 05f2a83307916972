#pragma once
// Bounded reading of an image file held in memory. Every read checks the bytes that remain and
// reports a short file as the file-system error `end_of_file` carrying the file's path.

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/image/image_file_error.h"

class byte_reader_c {
 public:
  byte_reader_c(const uint8_t* _data, size_t _size, const std::string& _path)
      : data(_data), size(_size), path(_path) {}

  size_t tell() const { return position; }
  size_t remaining() const { return size - position; }
  // Moves to an absolute position within the file (end_of_file beyond it).
  void seek(size_t _position) {
    if (_position > size) fail(FILE_END_OF_FILE);
    position = _position;
  }
  void skip(uint64_t _count) {
    need(_count);
    position += static_cast<size_t>(_count);
  }
  void need(uint64_t _count) const {
    if (_count > remaining()) fail(FILE_END_OF_FILE);
  }
  // The next `_count` bytes; the position moves past them.
  const uint8_t* take(uint64_t _count) {
    need(_count);
    const uint8_t* p = data + position;
    position += static_cast<size_t>(_count);
    return p;
  }
  const uint8_t* at(size_t _position) const { return data + _position; }

  uint8_t u8() { return *take(1); }
  uint16_t u16le() {
    const uint8_t* p = take(2);
    return uint16_t(p[0] | p[1] << 8);
  }
  uint32_t u32le() {
    const uint8_t* p = take(4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint16_t u16be() {
    const uint8_t* p = take(2);
    return uint16_t(p[0] << 8 | p[1]);
  }
  uint32_t u32be() {
    const uint8_t* p = take(4);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }

  [[noreturn]] void fail(file_error_kind_e _kind) const { throwImageFileError(path, _kind); }

  const uint8_t* const data;
  const size_t size;
  const std::string path;

 private:
  size_t position = 0;
};

inline uint16_t readU16le(const uint8_t* _p) { return uint16_t(_p[0] | _p[1] << 8); }
inline uint32_t readU32le(const uint8_t* _p) {
  return uint32_t(_p[0]) | uint32_t(_p[1]) << 8 | uint32_t(_p[2]) << 16 | uint32_t(_p[3]) << 24;
}
