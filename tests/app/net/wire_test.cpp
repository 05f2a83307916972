/*
 * Pins down the byte layout of network packets and the bounds of the message buffer, without
 * opening a connection. A payload is built in a net_message_c, scrambled in place in some tests,
 * and encoded behind a four-byte time and a two-byte word. On arrival the packet becomes a record:
 * the time moves to a field, the word stays in front of the payload and the sender's four bytes go
 * at the end. Those four must come off before unscrambling, so that the seed is last again.
 */
#include "app/net/net_message.h"
#include "app/net/net_wire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const std::vector<uint8_t>& _bytes) {
  std::string out;
  // Room for a space, two digits and the closing zero.
  char b[4];
  for (size_t i = 0; i < _bytes.size(); ++i) {
    std::snprintf(b, sizeof(b), i ? " %02x" : "%02x", _bytes[i]);
    out += b;
  }
  return out;
}

std::vector<uint8_t> bytesOf(const net_message_c& _m) { return std::vector<uint8_t>(_m.data, _m.data + _m.length); }

}  // namespace

TEST(NetWire, BulletFiredMessageInAPacket) {
  net_message_c m;
  m.writeShort(0x0102);  // sender
  m.writeInt(5);         // bullet type
  const mat4x3_c transform(1, 0, 0, 0, 1, 0, 0, 0, 1, 10.5f, -2, 300);
  m.writeMatrix(transform);
  m.writeInt(77);  // shooter uid
  // 2 for the sender, 4 for the type, 12 floats of 4 for the matrix and 4 for the uid.
  ASSERT_EQ(m.length, 58);

  std::vector<uint8_t> packet;
  ASSERT_TRUE(netEncodePacket(12.5f, 0x010B | net_word::relay, m, packet));
  // Values go out low byte first: 12.5f is 0x41480000, and the word with its relay bit is 0x210b,
  // sent as 0b 21.
  EXPECT_EQ(hex(packet),
            "00 00 48 41 0b 21 02 01 05 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 28 41 00 00 00 c0 00 00 96 43 4d 00 00 00");

  net_message_c record;
  ASSERT_TRUE(netReceivedRecord(packet.data(), packet.size(), 0x11223344u, record));
  EXPECT_EQ(record.time, 12.5f);
  EXPECT_EQ(record.length, 2 + 58 + 4);
  EXPECT_EQ(getU32(record.data + record.length - 4), 0x11223344u);
}

TEST(NetWire, ScrambledPacketWithFixedSeed) {
  net_message_c m;
  m.writeShort(7);
  m.appendString("hi");
  // Scrambling changes the message in place and appends the seed, so m stays as the plain copy to
  // compare with at the end.
  net_message_c scrambled = m;
  ASSERT_TRUE(netScramble(scrambled, 0x1234));
  std::vector<uint8_t> packet;
  uint16_t word = net_word::no_time | net_word::scrambled | 12;
  ASSERT_TRUE(netEncodePacket(99.0f, word, scrambled, packet));
  EXPECT_EQ(hex(packet), "00 00 80 bf 0c 90 2c ce 65 f1 df 34 12");  // no_time: -1.0 whatever the clock

  net_message_c record;
  ASSERT_TRUE(netReceivedRecord(packet.data(), packet.size(), 9, record));
  uint8_t sender[4];
  ASSERT_TRUE(record.removeBytes(sender, 4));
  ASSERT_TRUE(netUnscrambleRecord(record));
  // Skips the word; equality also shows that the seed was taken off.
  EXPECT_EQ(std::vector<uint8_t>(record.data + 2, record.data + record.length), bytesOf(m));
}

TEST(NetWire, EmptyScrambledPayloadIsEightBytes) {
  net_message_c m;
  ASSERT_TRUE(netScramble(m, 0xBEEF));
  std::vector<uint8_t> packet;
  ASSERT_TRUE(netEncodePacket(3.5f, net_word::scrambled | 300, m, packet));
  // Four bytes of time, the word 0x812c (300 is 0x012c) and the seed, with nothing between them.
  EXPECT_EQ(hex(packet), "00 00 60 40 2c 81 ef be");

  net_message_c record;
  ASSERT_TRUE(netReceivedRecord(packet.data(), packet.size(), 1, record));
  uint8_t sender[4];
  record.removeBytes(sender, 4);
  ASSERT_TRUE(netUnscrambleRecord(record));
  EXPECT_EQ(record.length, 2);  // only the word is left
}

TEST(NetWire, ScramblesDifferAndBothUndo) {
  net_message_c m;
  m.appendString("the same payload");
  net_message_c a = m, b = m;
  ASSERT_TRUE(netScramble(a, 1));
  ASSERT_TRUE(netScramble(b, 2));
  EXPECT_NE(bytesOf(a), bytesOf(b));
  for (net_message_c* s : {&a, &b}) {
    uint16_t seed = getU16(s->data + s->length - 2);
    // Scrambling again with the same seed undoes it. The last two bytes are the seed itself and
    // stay out of the range.
    netScrambleBytes(s->data, s->length - 2u, seed);
    EXPECT_EQ(std::vector<uint8_t>(s->data, s->data + m.length), bytesOf(m));
  }
  // A full message has no room for the seed and is left as it was.
  net_message_c full;
  // Leaves one byte of the 4096, and the seed needs two.
  std::vector<uint8_t> filler(4095, 'a');
  full.appendBytes(filler.data(), filler.size());
  EXPECT_FALSE(netScramble(full, 3));
  EXPECT_EQ(full.length, 4095);
  EXPECT_EQ(full.data[0], 'a');
}

TEST(NetWire, ArrivalSizeLimits) {
  struct case_c {
    size_t size;
    bool accepted;
  };
  // Six bytes are a time and a word with no payload. A record trades the four time bytes for four
  // sender bytes, so a packet of 4096 just fills it.
  for (case_c c : {case_c{4097, false}, case_c{4096, true}, case_c{6, true}, case_c{5, false}, case_c{0, false}}) {
    std::vector<uint8_t> packet(c.size, 0x41);
    net_message_c record;
    EXPECT_EQ(netReceivedRecord(packet.data(), packet.size(), 1, record), c.accepted) << c.size;
  }
  // The largest payload that fits a packet, and one byte more.
  net_message_c m;
  // 4090 and the 6 bytes in front make exactly 4096.
  std::vector<uint8_t> filler(4090, 1);
  m.appendBytes(filler.data(), filler.size());
  std::vector<uint8_t> packet;
  EXPECT_TRUE(netEncodePacket(0, 300, m, packet));
  m.appendBytes(filler.data(), 1);
  EXPECT_FALSE(netEncodePacket(0, 300, m, packet));
}

TEST(NetWire, LocalRecordStampsTime) {
  net_message_c payload;
  payload.writeShort(5);
  net_message_c record;
  // The no_time bit wins over the clock passed in: -1, not 42.
  ASSERT_TRUE(netLocalRecord(net_word::no_time | 3, payload, 42.0f, record));
  EXPECT_EQ(record.time, -1.0f);
  ASSERT_TRUE(netLocalRecord(3, payload, 42.0f, record));
  EXPECT_EQ(record.time, 42.0f);
  EXPECT_EQ(getU32(record.data + record.length - 4), net_local_sender);
}

TEST(NetMessage, StringLimit) {
  net_message_c m;
  // The closing zero counts: 4096 characters need 4097 bytes, and nothing is written in part.
  EXPECT_FALSE(m.appendString(std::string(4096, 'x')));
  EXPECT_EQ(m.length, 0);
  EXPECT_TRUE(m.appendString(std::string(4095, 'x')));
  EXPECT_EQ(m.length, 4096);
  EXPECT_EQ(m.data[4095], 0);
  std::string back;
  EXPECT_TRUE(m.readString(back));
  EXPECT_EQ(back.size(), 4095u);
}

TEST(NetMessage, ReadsStayInsideTheLength) {
  net_message_c m;
  const uint8_t unterminated[3] = {'a', 'b', 'c'};
  m.appendBytes(unterminated, 3);
  m.data[3] = 0;  // a zero past the length does not end the string
  std::string s;
  EXPECT_FALSE(m.readString(s));
  // A failed read leaves the position alone, so the reads below start from the first byte.
  EXPECT_EQ(m.readPos, 0);

  uint32_t v;
  uint16_t w;
  EXPECT_FALSE(m.readInt(v));
  EXPECT_TRUE(m.readShort(w));
  EXPECT_FALSE(m.readShort(w));  // one byte left
  EXPECT_EQ(m.readPos, 2);

  // Writers drop what does not fit.
  net_message_c full;
  std::vector<uint8_t> filler(4093, 0);
  full.appendBytes(filler.data(), filler.size());
  // Three bytes are left: the int is dropped whole, yet the short after it still fits.
  full.writeInt(1);
  EXPECT_EQ(full.length, 4093);
  full.writeShort(1);
  EXPECT_EQ(full.length, 4095);
  full.writeShort(1);
  EXPECT_EQ(full.length, 4095);
}
