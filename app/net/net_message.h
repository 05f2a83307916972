// The network message record: up to 4096 payload bytes with a write length, a read position and
// a time stamp. Everything the transport sends or hands to the game is one of these. Every read
// is bounded by the length: a read that would pass it fails and leaves the position unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class net_message_c {
 public:
  static const size_t capacity = 4096;

  // Where the game's bit-wise writer and reader stand within their current byte.
  uint8_t writeBit = 0;
  uint8_t readBit = 0;
  uint16_t readPos = 0;
  uint8_t data[capacity];
  uint16_t length = 0;
  // -2 in a fresh message; the sender's network time, or -1 when it sent none.
  float time = -2.0f;

  net_message_c();

  void clear();

  // Appends a zero-terminated string when it fits with its terminator; false otherwise.
  bool appendString(const std::string& _text);
  bool appendBytes(const void* _data, size_t _size);
  // Removes _size bytes from the end, copying them out; false when there are fewer.
  bool removeBytes(void* _out, size_t _size);

  // The game's writers: a value that does not fit is dropped.
  void writeShort(uint16_t _value);
  void writeInt(uint32_t _value);
  void writeFloat(float _value);
  // 12 floats of a 4x3 transformation, rows x axis, y axis, z axis, position.
  void writeMatrix(const float _rows[12]);

  // Reads at the read position; false (position unchanged) when the value is not all there. A
  // string must end with its terminator inside the length, and hold at most _maxLength bytes.
  bool readString(std::string& _out, size_t _maxLength = capacity - 1);
  bool readShort(uint16_t& _out);
  bool readInt(uint32_t& _out);
  bool readFloat(float& _out);
  bool readByte(uint8_t& _out);

  size_t remaining() const { return readPos <= length ? size_t(length - readPos) : 0; }
};

// Little-endian helpers shared by the wire format.
inline void putU16(uint8_t* _p, uint16_t _v) {
  _p[0] = uint8_t(_v);
  _p[1] = uint8_t(_v >> 8);
}
inline uint16_t getU16(const uint8_t* _p) { return uint16_t(_p[0] | _p[1] << 8); }
inline void putU32(uint8_t* _p, uint32_t _v) {
  for (int i = 0; i < 4; ++i) _p[i] = uint8_t(_v >> (8 * i));
}
inline uint32_t getU32(const uint8_t* _p) {
  return uint32_t(_p[0]) | uint32_t(_p[1]) << 8 | uint32_t(_p[2]) << 16 | uint32_t(_p[3]) << 24;
}
