// The game's writers and readers of a message body: sizes, the flag packing and the bounds.
#include "app/net/net_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

net_message_c withBytes(std::initializer_list<uint8_t> _bytes) {
  net_message_c m;
  for (uint8_t b : _bytes) m.writeByte(b);
  return m;
}

}  // namespace

TEST(NetMessage, FlagsTakeTheMostSignificantBitFirstAndShareAByte) {
  // 0xA0: true, false, true; only the first flag moves the read offset.
  net_message_c m = withBytes({0xA0, 0x55});
  bool a = false, b = true, c = false;
  m.readBit(a);
  EXPECT_EQ(1, m.readPos);
  m.readBit(b).readBit(c);
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  EXPECT_TRUE(c);
  EXPECT_EQ(1, m.readPos);
  EXPECT_FALSE(m.readFailed);

  // 0x01: seven false, then true; the ninth flag is the top bit of the next byte.
  net_message_c n = withBytes({0x01, 0x80});
  for (int i = 0; i < 7; ++i) {
    bool f = true;
    n.readBit(f);
    EXPECT_FALSE(f) << i;
  }
  bool eighth = false, ninth = false;
  n.readBit(eighth).readBit(ninth);
  EXPECT_TRUE(eighth);
  EXPECT_TRUE(ninth);
  EXPECT_EQ(2, n.readPos);
}

TEST(NetMessage, ANumberPutsBothSidesBackToANewFlagByte) {
  net_message_c m;
  m.writeBit(true);
  m.writeInt(0x01020304);
  m.writeBit(true);
  m.writeBit(false);
  m.writeBit(true);
  ASSERT_EQ(6, m.length);
  EXPECT_EQ(0x80, m.data[0]);
  EXPECT_EQ(0xA0, m.data[5]);

  bool first = false, second = false;
  uint32_t number = 0;
  m.readBit(first);
  ASSERT_TRUE(m.readInt(number));
  m.readBit(second);
  EXPECT_TRUE(first);
  EXPECT_EQ(0x01020304u, number);
  EXPECT_TRUE(second);
  EXPECT_EQ(6, m.readPos);

  // Nine flags in a row go on in a second byte.
  net_message_c nine;
  for (int i = 0; i < 9; ++i) nine.writeBit(i == 7 || i == 8);
  ASSERT_EQ(2, nine.length);
  EXPECT_EQ(0x01, nine.data[0]);
  EXPECT_EQ(0x80, nine.data[1]);
}

// A byte and a short are numbers too: a flag written or read after one of them takes a new flag
// byte, on both sides, though the flag byte before them has seven bits left.
TEST(NetMessage, AByteOrAShortPutsBothSidesBackToANewFlagByte) {
  struct case_s {
    const char* name;
    size_t size;
    std::function<void(net_message_c&)> write;
    std::function<bool(net_message_c&)> read;
  };
  const case_s cases[] = {
      {"byte", 1, [](net_message_c& _m) { _m.writeByte(0x5A); },
       [](net_message_c& _m) {
         uint8_t v = 0;
         return _m.readByte(v) && v == 0x5A;
       }},
      {"short", 2, [](net_message_c& _m) { _m.writeShort(0x1234); },
       [](net_message_c& _m) {
         uint16_t v = 0;
         return _m.readShort(v) && v == 0x1234;
       }},
  };
  for (const case_s& c : cases) {
    net_message_c m;
    m.writeBit(true);
    c.write(m);
    m.writeBit(true);
    // flag byte 0x80, the number, a new flag byte 0x80 (not 0xC0 in the first byte).
    ASSERT_EQ(2 + c.size, m.length) << c.name;
    EXPECT_EQ(0x80, m.data[0]) << c.name;
    EXPECT_EQ(0x80, m.data[1 + c.size]) << c.name;

    bool first = false, second = false;
    m.readBit(first);
    EXPECT_TRUE(c.read(m)) << c.name;
    m.readBit(second);
    EXPECT_TRUE(first) << c.name;
    EXPECT_TRUE(second) << c.name;
    EXPECT_EQ(2 + c.size, m.readPos) << c.name;
  }
}

// A string ends with its terminator: a flag after it takes a byte of its own on both sides, and
// the string stays terminated.
TEST(NetMessage, AFlagAfterAStringTakesANewByte) {
  net_message_c m;
  m.writeBit(true);
  m.writeString("ab");
  m.writeBit(true);
  ASSERT_EQ(5, m.length);
  EXPECT_EQ(0, m.data[3]);
  EXPECT_EQ(0x80, m.data[4]);

  bool first = false, second = false;
  std::string text;
  m.readBit(first);
  ASSERT_TRUE(m.readString(text));
  m.readBit(second);
  EXPECT_TRUE(first);
  EXPECT_EQ("ab", text);
  EXPECT_TRUE(second);
  EXPECT_EQ(5, m.readPos);
  EXPECT_FALSE(m.readFailed);
}

TEST(NetMessage, AFlagPastTheWrittenLengthReadsFalseAndMarksTheMessage) {
  net_message_c m = withBytes({0xFF});
  bool f = false;
  uint8_t byte = 0;
  ASSERT_TRUE(m.readByte(byte));
  m.readBit(f);
  EXPECT_FALSE(f);
  EXPECT_TRUE(m.readFailed);
  EXPECT_EQ(1, m.readPos);

  // A number that is not all there fails too and leaves the position.
  net_message_c shortOne = withBytes({1, 2, 3});
  uint32_t v = 0;
  EXPECT_FALSE(shortOne.readInt(v));
  EXPECT_TRUE(shortOne.readFailed);
  EXPECT_EQ(0, shortOne.readPos);
  shortOne.clear();
  EXPECT_FALSE(shortOne.readFailed);
}

TEST(NetMessage, VectorsMatricesAndStringsRoundTrip) {
  net_message_c m;
  const mat4x3_c t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10.5f, -2, 300);
  m.writeString("abc");
  m.writeVec3(vec3_c(1.5f, -2.0f, 3.25f));
  m.writeMatrix(t);
  ASSERT_EQ(4 + 12 + 48, m.length);
  // Rows one after the other, translation last, little-endian floats.
  uint32_t bits;
  std::memcpy(&bits, &t.x, 4);
  EXPECT_EQ(bits, getU32(m.data + 16 + 36));

  std::string s;
  vec3_c v;
  mat4x3_c r;
  ASSERT_TRUE(m.readString(s));
  ASSERT_TRUE(m.readVec3(v));
  ASSERT_TRUE(m.readMatrix(r));
  EXPECT_EQ("abc", s);
  EXPECT_EQ(-2.0f, v.y);
  EXPECT_EQ(0, std::memcmp(r.data(), t.data(), sizeof(float) * 12));
  EXPECT_FALSE(m.readVec3(v));
  EXPECT_TRUE(m.readFailed);
}

TEST(NetMessage, WritersDropWhatDoesNotFit) {
  struct case_s {
    size_t start;  // bytes already written
    int kind;      // 0 byte, 1 short, 2 int, 3 vec3, 4 string "xy", 5 flag
    size_t expected;
  };
  const case_s cases[] = {
      {4095, 0, 4096}, {4096, 0, 4096}, {4094, 1, 4096}, {4095, 1, 4095}, {4092, 2, 4096},
      {4093, 2, 4093}, {4084, 3, 4096}, {4085, 3, 4093}, {4093, 4, 4096}, {4094, 4, 4094},
      {4095, 5, 4096}, {4096, 5, 4096},
  };
  for (const case_s& c : cases) {
    net_message_c m;
    m.length = uint16_t(c.start);
    switch (c.kind) {
      case 0: m.writeByte(7); break;
      case 1: m.writeShort(7); break;
      case 2: m.writeInt(7); break;
      case 3: m.writeVec3(vec3_c(1, 2, 3)); break;
      case 4: m.writeString("xy"); break;
      case 5: m.writeBit(true); break;
    }
    EXPECT_EQ(c.expected, m.length) << c.start << " kind " << c.kind;
  }
}
