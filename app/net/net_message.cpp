/*
 * Builds a message by adding values at the end of a fixed buffer and takes them back from a
 * separate read position. Single flags share a byte: the writer sets bits in the last byte
 * written, the reader tests the byte just before its position. Whole values therefore put the bit
 * index back to 0; otherwise the next flag would land in the byte of that value.
 */
#include "app/net/net_message.h"

#include <cstring>

net_message_c::net_message_c() { std::memset(data, 0, sizeof(data)); }

void net_message_c::clear() {
  writeBitIndex = readBitIndex = 0;
  readFailed = false;
  readPos = 0;
  // The bytes in data stay as they are; with length 0 no read reaches them.
  length = 0;
  time = -2.0f;
  arrived = 0;
  latest = 0;
  held = false;
  quiet = false;
}

bool net_message_c::appendString(const std::string& _text) {
  // The 1 is for the terminator: at length 4090, five characters fit exactly and six are refused.
  if (_text.size() + 1 > capacity - length) return false;
  std::memcpy(data + length, _text.data(), _text.size());
  data[length + _text.size()] = 0;
  length = uint16_t(length + _text.size() + 1);
  writeBitIndex = 0;
  return true;
}

bool net_message_c::appendBytes(const void* _data, size_t _size) {
  if (_size > capacity - length) return false;
  // memcpy must not be given a null pointer, even for zero bytes.
  if (_size) std::memcpy(data + length, _data, _size);
  length = uint16_t(length + _size);
  writeBitIndex = 0;
  return true;
}

// Values come off in the reverse order of writing: from an 18-byte object update, the first 4
// bytes removed are the age at 14, the next 4 the id at 10. The read position is pulled back so
// that it does not pass the new end.
bool net_message_c::removeBytes(void* _out, size_t _size) {
  if (_size > length) return false;
  length = uint16_t(length - _size);
  if (_size) std::memcpy(_out, data + length, _size);
  if (readPos > length) readPos = length;
  return true;
}

void net_message_c::writeShort(uint16_t _value) {
  writeBitIndex = 0;
  if (length > capacity - 2) return;
  putU16(data + length, _value);
  length = uint16_t(length + 2);
}

void net_message_c::writeInt(uint32_t _value) {
  writeBitIndex = 0;
  if (length > capacity - 4) return;
  putU32(data + length, _value);
  length = uint16_t(length + 4);
}

void net_message_c::writeFloat(float _value) {
  uint32_t bits;
  std::memcpy(&bits, &_value, 4);
  writeInt(bits);
}

void net_message_c::writeByte(uint8_t _value) {
  writeBitIndex = 0;
  if (length > capacity - 1) return;
  data[length++] = _value;
}

void net_message_c::writeVec3(const vec3_c& _value) {
  writeFloat(_value.x);
  writeFloat(_value.y);
  writeFloat(_value.z);
}

void net_message_c::writeMatrix(const mat4x3_c& _value) {
  const float* rows = _value.data();
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) writeFloat(rows[i]);
}

void net_message_c::writeString(const std::string& _value) {
  // The terminator ends the string: a flag after it takes a byte of its own, as the reader expects.
  writeBitIndex = 0;
  if (length + _value.size() + 1 > capacity) return;
  std::memcpy(data + length, _value.data(), _value.size());
  data[length + _value.size()] = 0;
  length = uint16_t(length + _value.size() + 1);
}

void net_message_c::writeBit(bool _value) {
  if (writeBitIndex == 0) {
    // No room for a new flag byte: the flag is dropped like any value that does not fit.
    if (length >= capacity) return;
    data[length++] = 0;
  }
  // Flags true, false, true set 0x80 and then 0x20, giving 0xA0. After the eighth flag the index
  // wraps to 0 and the next one opens a new byte.
  if (_value) data[length - 1] = uint8_t(data[length - 1] | (0x80u >> writeBitIndex));
  writeBitIndex = uint8_t((writeBitIndex + 1) & 7);
}

bool net_message_c::readString(std::string& _out, size_t _maxLength) {
  if (readPos >= length) return fail();
  const uint8_t* start = data + readPos;
  // The search stops at the written length, so a string without a terminator fails instead of
  // running into older bytes.
  const void* end = std::memchr(start, 0, length - readPos);
  if (!end) return fail();
  size_t n = size_t(static_cast<const uint8_t*>(end) - start);
  if (n > _maxLength) return fail();
  _out.assign(reinterpret_cast<const char*>(start), n);
  readPos = uint16_t(readPos + n + 1);
  readBitIndex = 0;
  return true;
}

bool net_message_c::readShort(uint16_t& _out) {
  if (remaining() < 2) return fail();
  _out = getU16(data + readPos);
  readPos = uint16_t(readPos + 2);
  readBitIndex = 0;
  return true;
}

bool net_message_c::readInt(uint32_t& _out) {
  if (remaining() < 4) return fail();
  _out = getU32(data + readPos);
  readPos = uint16_t(readPos + 4);
  readBitIndex = 0;
  return true;
}

bool net_message_c::readFloat(float& _out) {
  uint32_t bits;
  if (!readInt(bits)) return false;
  std::memcpy(&_out, &bits, 4);
  return true;
}

bool net_message_c::readByte(uint8_t& _out) {
  if (remaining() < 1) return fail();
  _out = data[readPos++];
  readBitIndex = 0;
  return true;
}

bool net_message_c::readVec3(vec3_c& _out) {
  // All 12 bytes are checked at once: failing at the second float would leave the position moved.
  if (remaining() < 12) return fail();
  float v[3];
  for (float& f : v) readFloat(f);
  _out = vec3_c(v[0], v[1], v[2]);
  return true;
}

bool net_message_c::readMatrix(mat4x3_c& _out) {
  if (remaining() < 4 * mat4x3_c::ELEMENTS) return fail();
  float* rows = _out.data();
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) readFloat(rows[i]);
  return true;
}

net_message_c& net_message_c::readBit(bool& _out) {
  if (readBitIndex == 0) {
    if (remaining() < 1) {
      _out = false;
      fail();
      return *this;
    }
    // The position passes the flag byte at its first bit, so its eight flags are all read from
    // readPos - 1.
    ++readPos;
  } else if (readPos == 0) {
    // A bit position without a flag byte before it: nothing to read from.
    _out = false;
    fail();
    return *this;
  }
  _out = (data[readPos - 1] & (0x80u >> readBitIndex)) != 0;
  readBitIndex = uint8_t((readBitIndex + 1) & 7);
  return *this;
}
