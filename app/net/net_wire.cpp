/*
 * Converts messages between the wire packet (time, word, payload) and the in-memory record (word,
 * payload, four sender bytes). A sender scrambles the payload first, if at all, and then encodes
 * it, so the seed travels as the payload's last two bytes. On arrival the packet becomes a record,
 * and the sender must be taken off its end before unscrambling. Each builder checks sizes before
 * it touches its output.
 */
#include "app/net/net_wire.h"

#include <cstring>

void netScrambleBytes(uint8_t* _data, size_t _size, uint16_t _seed) {
  uint32_t state = _seed;
  for (size_t i = 0; i < _size; ++i) {
    // Unsigned arithmetic wraps at 32 bits and only the low byte is used as key: with seed 1 the
    // first one is 0xB5 + 0x67 = 0x11C, cut to 0x1C.
    state = state * net_scramble_multiplier + net_scramble_addend;
    _data[i] ^= uint8_t(state);
  }
}

bool netScramble(net_message_c& _message, uint16_t _seed) {
  if (_message.length > net_message_c::capacity - 2) return false;
  netScrambleBytes(_message.data, _message.length, _seed);
  putU16(_message.data + _message.length, _seed);
  _message.length = uint16_t(_message.length + 2);
  return true;
}

bool netUnscrambleRecord(net_message_c& _record) {
  if (_record.length < 4) return false;
  uint8_t seed[2];
  _record.removeBytes(seed, 2);
  // A 10-byte record is 2 of word, 6 of payload and 2 of seed; with the seed gone, bytes 2 to 7
  // are unscrambled and the word stays as it was.
  if (_record.length > 2) netScrambleBytes(_record.data + 2, _record.length - 2, getU16(seed));
  return true;
}

bool netEncodePacket(float _time, uint16_t _word, const net_message_c& _payload, std::vector<uint8_t>& _out) {
  size_t size = net_packet_header + _payload.length;
  if (size > net_max_packet) return false;
  float time = (_word & net_word::no_time) ? -1.0f : _time;
  _out.resize(size);
  uint32_t bits;
  std::memcpy(&bits, &time, 4);
  putU32(_out.data(), bits);
  putU16(_out.data() + 4, _word);
  if (_payload.length) std::memcpy(_out.data() + net_packet_header, _payload.data, _payload.length);
  return true;
}

bool netReceivedRecord(const uint8_t* _packet, size_t _size, uint32_t _sender, net_message_c& _out) {
  if (_size < net_packet_header || _size > net_max_packet) return false;
  _out.clear();
  uint32_t bits = getU32(_packet);
  std::memcpy(&_out.time, &bits, 4);
  _out.appendBytes(_packet + 4, _size - 4);
  uint8_t sender[4];
  putU32(sender, _sender);
  return _out.appendBytes(sender, 4);
}

bool netLocalRecord(uint16_t _word, const net_message_c& _payload, float _time, net_message_c& _out) {
  if (size_t(_payload.length) + 2 + net_sender_size > net_message_c::capacity) return false;
  // The payload is read after this, so _payload and _out must be different messages.
  _out.clear();
  _out.time = (_word & net_word::no_time) ? -1.0f : _time;
  uint8_t word[2];
  putU16(word, _word);
  _out.appendBytes(word, 2);
  _out.appendBytes(_payload.data, _payload.length);
  uint8_t sender[4];
  putU32(sender, net_local_sender);
  return _out.appendBytes(sender, 4);
}

bool netReliable(int _type) { return _type != 16 && _type != 260; }
