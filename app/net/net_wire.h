// The message word, the wire packet and the payload scrambler.
//
// Wire packet (one transport payload, little-endian):
//   0  4  time stamp: the sender's network time as a float, or -1.0 when the word has no_time
//   4  2  message word: type in the low 10 bits, flags above
//   6  n  payload; when scrambled, the scrambled bytes followed by their 16-bit seed
// A packet must fit 4096 bytes, so an arriving payload holds at most 4090 bytes (4088 scrambled).
#pragma once

#include "app/net/net_message.h"

#include <cstdint>
#include <vector>

namespace net_word {
const uint16_t type_mask = 0x03FF;
const uint16_t no_time = 0x1000;    // the packet carries -1.0 instead of a time
const uint16_t relay = 0x2000;      // the host passes the message on to every other player
const uint16_t carried = 0x4000;    // carried unchanged, never interpreted
const uint16_t scrambled = 0x8000;  // payload scrambled, seed appended

inline int type(uint16_t _word) { return _word & type_mask; }
}  // namespace net_word

const size_t net_packet_header = 6;
const size_t net_max_packet = 4096;
const size_t net_sender_size = 4;
const uint32_t net_local_sender = 0xFFFFFFFFu;

// The scrambler hides payloads from casual inspection only. It is not encryption: anyone can
// undo it, and nothing relies on it for trust or integrity.
const uint32_t net_scramble_multiplier = 0x2C9277B5u;
const uint32_t net_scramble_addend = 0x6A09E667u;

// XORs the bytes with the key stream of the seed; the same call undoes it.
void netScrambleBytes(uint8_t* _data, size_t _size, uint16_t _seed);

// Scrambles the payload in place and appends the seed; false (message unchanged) when the seed
// does not fit.
bool netScramble(net_message_c& _message, uint16_t _seed);

// On a record that starts with the message word (the sender already cut off): removes the seed
// and unscrambles what follows the word. False when the record is too short to hold both.
bool netUnscrambleRecord(net_message_c& _record);

// Builds the packet; false when it would exceed 4096 bytes.
bool netEncodePacket(float _time, uint16_t _word, const net_message_c& _payload, std::vector<uint8_t>& _out);

// Turns an arriving packet into a received record: time stamp from the packet, data the word and
// payload followed by the sender. False for a packet without a word or over 4096 bytes.
bool netReceivedRecord(const uint8_t* _packet, size_t _size, uint32_t _sender, net_message_c& _out);

// The record of a message delivered to this machine itself (sender -1).
bool netLocalRecord(uint16_t _word, const net_message_c& _payload, float _time, net_message_c& _out);

// Delivery per message type: everything reliable and ordered, except per-frame motion that a
// newer copy replaces anyway.
//   1-18 (transport)              reliable: joins, ids, names, chat, pings, leaving
//   16 (replicated object update) unreliable
//   257-271 (game)                reliable, except 260 (unit state, sent many times a second)
bool netReliable(int _type);
