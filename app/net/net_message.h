// The network message record: up to 4096 payload bytes with a write length, a read position and
// a time stamp. Everything the transport sends or hands to the game is one of these. Every read
// is bounded by the length: a read that would pass it fails and leaves the position unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class net_message_c {
 public:
  static const size_t capacity = 4096;

  // Where the game's bit-wise writer and reader stand within their current flag byte (0: the
  // next flag takes a new byte).
  uint8_t writeBitIndex = 0;
  uint8_t readBitIndex = 0;
  uint16_t readPos = 0;
  uint8_t data[capacity];
  uint16_t length = 0;
  // -2 in a fresh message; the sender's network time, or -1 when it sent none.
  float time = -2.0f;
  // The network clock's counter when the transport took the message off the wire (0 for one made
  // on this machine): rates are judged by when messages came, not by when a frame that stalled
  // gets round to them. What a network thread held up finds waiting is stamped as spread over the
  // time it was away, in the order it came: each such stamp is a guess, which may be earlier than
  // the message came. latest is when the transport read it, which it came no later than (0 for one
  // made on this machine).
  uint64_t arrived = 0;
  uint64_t latest = 0;
  // Set by any read that found its value not all there (a flag included); the game's handler
  // drops such a message. clear() resets it.
  bool readFailed = false;
  // Set by the host's game check on a message it keeps to relay and hand on itself later: the
  // transport neither passes it on now nor counts it as dropped.
  bool held = false;
  // Set by the host's game check on a message it drops without a word (a shot of a fighter it
  // holds, a report of a unit already gone): the transport neither passes it on nor counts it as
  // dropped, and writes no line of it.
  bool quiet = false;

  net_message_c();

  void clear();

  // Appends a zero-terminated string when it fits with its terminator; false otherwise.
  bool appendString(const std::string& _text);
  bool appendBytes(const void* _data, size_t _size);
  // Removes _size bytes from the end, copying them out; false when there are fewer.
  bool removeBytes(void* _out, size_t _size);

  // The game's writers: a value that does not fit is dropped. Every number written puts the
  // flag writer back to a new byte.
  void writeByte(uint8_t _value);
  void writeShort(uint16_t _value);
  void writeInt(uint32_t _value);
  void writeFloat(float _value);
  // Three floats x, y, z.
  void writeVec3(const vec3_c& _value);
  // The 12 floats of a 4x3 transformation, rows x axis, y axis, z axis, position.
  void writeMatrix(const mat4x3_c& _value);
  // The 8-bit characters and a terminator, written only when all of it fits.
  void writeString(const std::string& _value);
  // One flag: a new zero byte when the writer stands at a new byte, then the flag in the next
  // bit of that byte, most significant first; eight flags share a byte.
  void writeBit(bool _value);

  // Reads at the read position; false (position unchanged) when the value is not all there. A
  // string must end with its terminator inside the length, and hold at most _maxLength bytes.
  bool readString(std::string& _out, size_t _maxLength = capacity - 1);
  bool readShort(uint16_t& _out);
  bool readInt(uint32_t& _out);
  bool readFloat(float& _out);
  bool readByte(uint8_t& _out);
  bool readVec3(vec3_c& _out);
  bool readMatrix(mat4x3_c& _out);
  // The next flag (the mirror of writeBit). A flag past the written length reads false and sets
  // readFailed. Returns the message, so that reads chain.
  net_message_c& readBit(bool& _out);

  size_t remaining() const { return readPos <= length ? size_t(length - readPos) : 0; }

 private:
  bool fail() {
    readFailed = true;
    return false;
  }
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
