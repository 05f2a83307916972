#include "app/net/net_message.h"

#include <cstring>

net_message_c::net_message_c() { std::memset(data, 0, sizeof(data)); }

void net_message_c::clear() {
  writeBit = readBit = 0;
  readPos = 0;
  length = 0;
  time = -2.0f;
}

bool net_message_c::appendString(const std::string& _text) {
  if (_text.size() + 1 > capacity - length) return false;
  std::memcpy(data + length, _text.data(), _text.size());
  data[length + _text.size()] = 0;
  length = uint16_t(length + _text.size() + 1);
  writeBit = 0;
  return true;
}

bool net_message_c::appendBytes(const void* _data, size_t _size) {
  if (_size > capacity - length) return false;
  if (_size) std::memcpy(data + length, _data, _size);
  length = uint16_t(length + _size);
  writeBit = 0;
  return true;
}

bool net_message_c::removeBytes(void* _out, size_t _size) {
  if (_size > length) return false;
  length = uint16_t(length - _size);
  if (_size) std::memcpy(_out, data + length, _size);
  if (readPos > length) readPos = length;
  return true;
}

void net_message_c::writeShort(uint16_t _value) {
  writeBit = 0;
  if (length > capacity - 2) return;
  putU16(data + length, _value);
  length = uint16_t(length + 2);
}

void net_message_c::writeInt(uint32_t _value) {
  writeBit = 0;
  if (length > capacity - 4) return;
  putU32(data + length, _value);
  length = uint16_t(length + 4);
}

void net_message_c::writeFloat(float _value) {
  uint32_t bits;
  std::memcpy(&bits, &_value, 4);
  writeInt(bits);
}

void net_message_c::writeMatrix(const float _rows[12]) {
  for (int i = 0; i < 12; ++i) writeFloat(_rows[i]);
}

bool net_message_c::readString(std::string& _out, size_t _maxLength) {
  if (readPos >= length) return false;
  const uint8_t* start = data + readPos;
  const void* end = std::memchr(start, 0, length - readPos);
  if (!end) return false;
  size_t n = size_t(static_cast<const uint8_t*>(end) - start);
  if (n > _maxLength) return false;
  _out.assign(reinterpret_cast<const char*>(start), n);
  readPos = uint16_t(readPos + n + 1);
  readBit = 0;
  return true;
}

bool net_message_c::readShort(uint16_t& _out) {
  if (remaining() < 2) return false;
  _out = getU16(data + readPos);
  readPos = uint16_t(readPos + 2);
  readBit = 0;
  return true;
}

bool net_message_c::readInt(uint32_t& _out) {
  if (remaining() < 4) return false;
  _out = getU32(data + readPos);
  readPos = uint16_t(readPos + 4);
  readBit = 0;
  return true;
}

bool net_message_c::readFloat(float& _out) {
  uint32_t bits;
  if (!readInt(bits)) return false;
  std::memcpy(&_out, &bits, 4);
  return true;
}

bool net_message_c::readByte(uint8_t& _out) {
  if (remaining() < 1) return false;
  _out = data[readPos++];
  readBit = 0;
  return true;
}
