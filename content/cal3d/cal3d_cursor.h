#pragma once
// A little-endian reader over the bytes of a loaded file, without alignment. A value that does not
// fit the bytes left reads as 0 and moves the position to the end.

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/fs/fs_file.h"

class cal3d_cursor_c {
public:
  explicit cal3d_cursor_c(const ifs_file_c& _file)
      : data_(_file.data()), size_(_file.size() > 0 ? uint64_t(_file.size()) : 0) {}

  uint64_t left() const { return size_ - position_; }
  // True when _count records of at least _bytes each can still follow.
  bool fits(uint64_t _count, uint64_t _bytes) const {
    return _count == 0 || (_bytes != 0 && _count <= left() / _bytes);
  }
  void skip(uint64_t _bytes) { position_ = _bytes > left() ? size_ : position_ + _bytes; }

  uint8_t readU8() {
    if (left() < 1) return 0;
    return data_[position_++];
  }
  uint32_t readU32() {
    if (left() < 4) {
      position_ = size_;
      return 0;
    }
    const uint8_t* p = data_ + position_;
    position_ += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  int32_t readI32() { return int32_t(readU32()); }
  float readFloat() {
    const uint32_t bits = readU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // A uint32 length and that many bytes; the text ends at the first NUL. False for a length beyond
  // the bytes left.
  bool readCal3dString(std::string& _text) {
    const uint32_t length = readU32();
    if (length > left()) return false;
    const char* start = reinterpret_cast<const char*>(data_ + position_);
    _text.assign(start, strnlen(start, length));
    position_ += length;
    return true;
  }

private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
};
