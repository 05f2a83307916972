// The game messages' words, sizes and layouts, and the readers' refusals.
#include "game/objects/net/game_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "game/objects/net/peer_transform.h"

using namespace game_message;

// Pins a table of message types against wordOf and fixedSize, then writes default-constructed
// records to show that the writers produce the lengths the table promises. A change to a layout
// has to change both halves together.
TEST(GameMessages, WordsAndSizes) {
  struct row_s {
    int type;
    uint16_t word;
    size_t size;
  };
  // A size of 0 means the length is not fixed by the type. 258 and 259 end in an image of variable
  // length, and 269 takes 6, 8 or 10 bytes depending on its reason.
  const row_s rows[] = {
      {257, 0x1101, 0}, {258, 0x1102, 0},  {259, 0x1103, 0},  {260, 0x0104, 82}, {261, 0x1105, 28},
      {262, 0x0106, 7}, {263, 0, 10},      {264, 0x1108, 15}, {265, 0x1109, 26}, {266, 0x110A, 26},
      {267, 0x010B, 58}, {268, 0x110C, 10}, {269, 0x110D, 0},  {270, 0x010E, 2},  {271, 0x010F, 10},
  };
  for (const row_s& r : rows) {
    EXPECT_EQ(r.word, wordOf(r.type)) << r.type;
    EXPECT_EQ(r.size, fixedSize(r.type)) << r.type;
  }

  // What each writer makes has the size its type fixes.
  net_message_c m;
  // One message object goes through all the writers below. Each length must be that of the latest
  // body alone, so a writer has to start the body afresh instead of appending to what is there.
  write(m, unit_state_s{});
  EXPECT_EQ(82, m.length);
  write(m, kill_s{});
  EXPECT_EQ(28, m.length);
  writeFiring(m, unit_value_s{});
  EXPECT_EQ(7, m.length);
  // This writer takes no message type. It makes the common 10-byte layout of 263 and 271, so one
  // check serves both.
  writeValue(m, unit_value_s{});
  EXPECT_EQ(10, m.length);
  write(m, side_s{});
  EXPECT_EQ(15, m.length);
  write(m, hit_s{});
  EXPECT_EQ(26, m.length);
  write(m, bullet_fired_s{});
  EXPECT_EQ(58, m.length);
  write(m, time_s{});
  EXPECT_EQ(10, m.length);
  writePlayerLeft(m, 5);
  EXPECT_EQ(2, m.length);
  // Every end carries a 2-byte sender and a 4-byte reason, 6 bytes together. A player's end adds a
  // 2-byte id to make 8, a side's end adds a 4-byte integer to make 10, and a time end adds
  // nothing.
  const int ends[3][2] = {{END_PLAYER, 8}, {END_SIDE, 10}, {END_TIME, 6}};
  for (const auto& e : ends) {
    match_over_s over;
    over.reason = e[0];
    write(m, over);
    EXPECT_EQ(e[1], m.length) << e[0];
  }
}

// The killer fields stay at their defaults. The killer's part is still written out in full, so the
// body keeps its fixed 28 bytes and no offset moves when nobody is credited.
TEST(GameMessages, AKillWithoutKillerCarriesUidZeroAndAnEmptyRecord) {
  kill_s kill;
  kill.sender = 3;
  kill.victim = 77;
  kill.victimSide = false;
  kill.victimKills = 2;
  kill.victimDeaths = 5;
  net_message_c m;
  write(m, kill);
  ASSERT_EQ(28, m.length);
  EXPECT_EQ(0x00, m.data[6]);
  // The victim's deaths sit at 11: 2 bytes of sender, 4 of uid, 1 of side flag and 4 of kills come
  // before them.
  EXPECT_EQ(5u, getU32(m.data + 11));
  EXPECT_EQ(0u, getU32(m.data + 15));
  // killerSide defaults to true, so the flag byte is 0x80 even with no killer. The uid of 0 marks
  // the absence, not this flag.
  EXPECT_EQ(0x80, m.data[19]);
  EXPECT_EQ(0u, getU32(m.data + 20));
  EXPECT_EQ(0u, getU32(m.data + 24));

  kill_s back;
  const char* why = nullptr;
  ASSERT_TRUE(read(m, back, why));
  EXPECT_FALSE(back.victimSide);
  EXPECT_TRUE(back.killerSide);
  EXPECT_EQ(77u, back.victim);
}

// Each case pairs a maker that builds one faulty body with the reader that must turn it down. A
// refusal has two parts, a false result and a reason left in the caller's pointer, and both are
// checked.
TEST(GameMessages, ReadersRefuseWrongSizesAndNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct case_s {
    const char* name;
    std::function<void(net_message_c&)> make;
    std::function<bool(net_message_c&, const char*&)> read;
  };
  // Returns a maker for a 260 body. The inner lambda copies the three arguments because it runs in
  // the loop below, long after this call has returned.
  auto state = [](float _matrix, float _energy, int _extra) {
    return [=](net_message_c& _m) {
      unit_state_s s;
      // The rotation is the identity and the tested number goes into the first component of the
      // place, so a refusal comes from that number and not from a bad rotation.
      s.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _matrix, 0, 0);
      s.energy = _energy;
      write(_m, s);
      // A positive _extra makes the 82-byte body 83 bytes long and a negative one makes it 81. A
      // fixed-size reader must refuse both, not just the short one.
      if (_extra > 0) _m.writeByte(0);
      if (_extra < 0) _m.length = uint16_t(_m.length - 1);
    };
  };
  auto readState = [](net_message_c& _m, const char*& _why) {
    unit_state_s s;
    return read(_m, s, _why);
  };
  auto hit = [](float _damage, float _x) {
    return [=](net_message_c& _m) {
      hit_s h;
      h.damage = _damage;
      h.point = vec3_c(_x, 0, 0);
      write(_m, h);
    };
  };
  auto readHit = [](net_message_c& _m, const char*& _why) {
    hit_s h;
    return read(_m, h, _why);
  };
  // Each row spoils one thing. The damage of -0.001 belongs with the accepted damage of 0 further
  // down: together they put the lower bound at zero itself.
  const case_s refused[] = {
      {"260 NaN matrix", state(nan, 1, 0), readState},
      {"260 infinite energy", state(0, inf, 0), readState},
      {"260 a byte short", state(0, 1, -1), readState},
      {"260 a byte long", state(0, 1, 1), readState},
      {"266 negative damage", hit(-1.0f, 0), readHit},
      {"266 a hair below zero", hit(-0.001f, 0), readHit},
      {"266 NaN damage", hit(nan, 0), readHit},
      {"266 NaN point", hit(1.0f, nan), readHit},
      {"269 reason 0 without id", [](net_message_c& _m) { _m.writeShort(1); _m.writeInt(0); },
       [](net_message_c& _m, const char*& _why) { match_over_s o; return read(_m, o, _why); }},
      {"259 image past its body",
       [](net_message_c& _m) {
         // The body is 24 bytes of fields and 10 of image, 34 in all. Cutting the length to 33
         // leaves the stored image length at 10, one more than the bytes that remain.
         object_announce_s a;
         a.image.assign(10, 1);
         write(_m, a);
         _m.length = uint16_t(_m.length - 1);
       },
       [](net_message_c& _m, const char*& _why) { object_announce_s a; return read(_m, a, _why); }},
      {"259 image above 3800",
       [](net_message_c& _m) {
         // Laid out by hand because the writer will not produce an image this long. All 3801 bytes
         // are present, so only the size limit can cause the refusal, not a truncated body.
         _m.writeShort(1); _m.writeShort(1); _m.writeInt(1); _m.writeInt(1); _m.writeInt(0); _m.writeInt(0);
         _m.writeInt(3801);
         for (int i = 0; i < 3801; ++i) _m.writeByte(0);
       },
       [](net_message_c& _m, const char*& _why) { object_announce_s a; return read(_m, a, _why); }},
      {"258 without its terminator", [](net_message_c& _m) { _m.writeByte('a'); },
       [](net_message_c& _m, const char*& _why) { join_answer_s a; return read(_m, a, _why); }},
  };
  for (const case_s& c : refused) {
    net_message_c m;
    c.make(m);
    const char* why = nullptr;
    EXPECT_FALSE(c.read(m, why)) << c.name;
    // The pointer starts as null, so a reader that returns false without giving a reason fails
    // here.
    EXPECT_NE(nullptr, why) << c.name;
  }

  net_message_c good;
  // The same makers with sound values must pass, which shows that the refusals above come from the
  // spoiled values and not from the makers themselves.
  state(5, 1, 0)(good);
  const char* why = nullptr;
  EXPECT_TRUE(readState(good, why));
  net_message_c noDamage;
  hit(0.0f, 0)(noDamage);
  EXPECT_TRUE(readHit(noDamage, why));
}

// The writer enforces the same limit as the reader and reports it through its result, so a caller
// has to check that result before sending.
TEST(GameMessages, AnImageAbove3800IsNotWritten) {
  object_announce_s a;
  a.image.assign(3801, 0);
  net_message_c m;
  EXPECT_FALSE(write(m, a));
  a.image.assign(3800, 0);
  EXPECT_TRUE(write(m, a));
  // The 24 bytes ahead of the image are two 16-bit ids, four 32-bit numbers and the 32-bit image
  // length.
  EXPECT_EQ(24 + 3800, m.length);

  join_answer_s j;
  // The name takes 6 bytes with its terminator, and the offsets of all later fields count from
  // there. A name of another length would move the side flag checked below.
  j.gameName = "arena";
  j.image.assign(100, 7);
  ASSERT_TRUE(write(m, j));
  // The joiner's side is a flag byte of its own after the three integers.
  EXPECT_EQ(0x80, m.data[6 + 12]);
  join_answer_s back;
  const char* why = nullptr;
  ASSERT_TRUE(read(m, back, why));
  EXPECT_EQ("arena", back.gameName);
  // No spawn counter was set on the answer, so the body carries the default, -1.
  EXPECT_EQ(-1, back.spawnCounter);
  EXPECT_EQ(j.image, back.image);
}

// The readers' edges: an image of exactly 3800 bytes is still read (one more is refused); a
// firing flag reads as +1 or -1, never 0; a time that is not finite is refused.
TEST(GameMessages, ReadersTakeTheEdgesOfTheirLayouts) {
  // The body is written field by field because the writer refuses the larger size. Both sizes
  // share the same fields, and the stored length always matches the bytes that follow, leaving the
  // limit as the only difference.
  for (size_t size : {size_t(3800), size_t(3801)}) {
    net_message_c m;
    m.writeShort(1);
    m.writeShort(1);
    m.writeInt(1);
    m.writeInt(1);
    m.writeInt(0);
    m.writeInt(0);
    m.writeInt(uint32_t(size));
    for (size_t i = 0; i < size; ++i) m.writeByte(uint8_t(i));
    object_announce_s a;
    const char* why = nullptr;
    const bool taken = read(m, a, why);
    EXPECT_EQ(size == 3800, taken) << size;
    if (taken && size == 3800) {
      EXPECT_EQ(3800u, a.image.size());
      // The fill wraps at 256, so the last byte is 3799 - 14 * 256 = 215. An image that lost its
      // last byte would end in 214 and be noticed.
      EXPECT_EQ(uint8_t(3799), a.image.back());
    }
  }

  for (bool on : {true, false}) {
    unit_value_s firing;
    firing.sender = 2;
    firing.uid = 9;
    firing.value = on ? 1 : -1;
    net_message_c m;
    writeFiring(m, firing);
    // The flag follows the 2-byte sender and the 4-byte uid. It is stored as 0x80 or 0x00, so the
    // signed value itself never travels.
    EXPECT_EQ(on ? 0x80 : 0x00, m.data[6]);
    unit_value_s back;
    // 7 is neither of the two possible results, so the check below proves that the reader assigned
    // the value.
    back.value = 7;
    const char* why = nullptr;
    ASSERT_TRUE(readFiring(m, back, why));
    EXPECT_EQ(on ? 1 : -1, back.value);
  }

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Only the network time varies while the start time stays finite. The finite 12.5 is there to
  // show that the reader does not refuse everything.
  for (float t : {nan, inf, -inf, 12.5f}) {
    time_s time;
    time.sender = 1;
    time.startTime = 3.0f;
    time.networkTime = t;
    net_message_c m;
    write(m, time);
    time_s back;
    const char* why = nullptr;
    EXPECT_EQ(std::isfinite(t), read(m, back, why)) << t;
    if (std::isfinite(t)) EXPECT_EQ(12.5f, back.networkTime);
  }
}

// A received kill read again from its start and written over with its killer taken out: the body is
// the new record, and the message keeps when it was sent and when it arrived.
TEST(GameMessages, ABodyWrittenOverKeepsItsStamps) {
  kill_s kill;
  kill.sender = 3;
  kill.victim = 500;
  kill.killer = 600;
  kill.killerKills = 4;
  net_message_c received;
  write(received, kill);
  // The stamps are set after the body is written and have values of their own, so any change that
  // rewrite makes to them would show.
  received.time = 12.5f;
  received.arrived = 987654321u;
  const char* why = nullptr;
  kill_s read1;
  // Reading twice in a row works only if readBody starts at the beginning of the body each time
  // and does not go on from where the last read stopped.
  ASSERT_TRUE(readBody(received, read1, why));
  ASSERT_TRUE(readBody(received, read1, why));  // the message itself is left as it was
  EXPECT_EQ(600u, read1.killer);
  // Clearing the uid together with the kill count takes the killer out of the record. The victim's
  // fields stay and must survive the rewrite.
  read1.killer = 0;
  read1.killerKills = 0;
  rewrite(received, read1);
  EXPECT_EQ(12.5f, received.time);
  EXPECT_EQ(987654321u, received.arrived);
  kill_s read2;
  ASSERT_TRUE(readBody(received, read2, why));
  EXPECT_EQ(500u, read2.victim);
  EXPECT_EQ(0u, read2.killer);
  EXPECT_EQ(0, read2.killerKills);
}

// The limit of 32 counts bytes, not characters. The 34-byte name below has a two-byte UTF-8
// character at bytes 31 and 32, so the cut drops that character whole and leaves 31 bytes.
TEST(GameMessages, APeersNameIsShownOnOneLine) {
  EXPECT_EQ("a b c", displayName("a\nb\tc"));
  EXPECT_EQ(std::string(32, 'x'), displayName(std::string(40, 'x')));
  // Not cut inside a character: 31 bytes, then a two-byte one that would end at 33.
  const std::string name = std::string(31, 'x') + "\xC3\xA9" + "y";
  EXPECT_EQ(std::string(31, 'x'), displayName(name));
}

namespace {

// One field of a body at its offset: a 16- or 32-bit integer, a float, a flag byte or raw bytes.
struct field_s {
  size_t offset;
  char kind;  // 's' int16, 'i' int32, 'f' float, 'b' flag byte, 'z' string with its terminator
  // A double holds every 32-bit integer and every float exactly, so one member serves all the
  // numeric kinds. Kind 'z' ignores it and uses the text.
  double value;
  std::string text = {};
};

// Builds the expected bytes without using the writers under test. Each field must fit inside
// _size, since nothing here checks the bounds.
std::vector<uint8_t> laidOut(size_t _size, const std::vector<field_s>& _fields)
{
  // Bytes that no field covers stay 0xEE, so a gap in a case's field list shows up as a mismatch
  // instead of passing as zero.
  std::vector<uint8_t> bytes(_size, 0xEE);
  for (const field_s& f : _fields) {
    uint8_t* at = bytes.data() + f.offset;
    switch (f.kind) {
      // The value goes through the signed type first because converting a negative double straight
      // to an unsigned type is undefined. -1 becomes 0xFFFF here and 0xFFFFFFFF in the 32-bit
      // case.
      case 's': putU16(at, uint16_t(int16_t(f.value))); break;
      case 'i': putU32(at, uint32_t(int32_t(int64_t(f.value)))); break;
      case 'f': {
        const float v = float(f.value);
        // Copied as bytes because a field may start at an odd offset, such as the spawn centre at
        // 19, where a direct float store would be misaligned.
        std::memcpy(at, &v, 4);
        break;
      }
      case 'b': *at = f.value != 0 ? 0x80 : 0x00; break;
      // The extra byte copies the terminator, which is part of the layout.
      case 'z': std::memcpy(at, f.text.c_str(), f.text.size() + 1); break;
    }
  }
  return bytes;
}

// The fields of a matrix (12 floats from _offset) and of a vector (3 floats), values from _first.
void addFloats(std::vector<field_s>& _fields, size_t _offset, int _count, float _first)
{
  // For example, offset 19, count 3 and first value 11 give 11 at 19, 12 at 23 and 13 at 27.
  for (int i = 0; i < _count; ++i) _fields.push_back({_offset + size_t(4 * i), 'f', double(_first + float(i))});
}

// A transform a unit can have, its nine rotation elements distinct and its place counting from
// _first; and its fields as the layout holds them (12 floats from _offset).
mat4x3_c turningMatrix(float _first)
{
  mat4x3_c m;
  // The reader refuses matrices that are not rotations, so the nine elements cannot simply count
  // upwards like the other values. A turn about all three axes keeps them distinct, so swapped
  // elements are noticed.
  m.setRotation(hpb_c(0.5f, 0.3f, 0.2f));
  m.getTranslation().set(_first, _first + 1, _first + 2);
  return m;
}
void addTransform(std::vector<field_s>& _fields, size_t _offset, const mat4x3_c& _m)
{
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) _fields.push_back({_offset + size_t(4 * i), 'f', double(_m.data()[i])});
}

}  // namespace

// Every body laid out field by field at the offsets of its layout, from distinct values: the
// writer makes exactly those bytes, and what the reader takes from them writes the same bytes again.
TEST(GameMessages, EveryBodyHasItsFieldsAtTheirOffsets) {
  struct case_s {
    const char* name;
    size_t size;
    std::vector<field_s> fields;
    std::function<void(net_message_c&)> write;
    // Reads the first message into a record and writes that record to the second. Comparing bytes
    // afterwards covers every field without needing a comparison for each record type.
    std::function<bool(net_message_c&, net_message_c&)> readAndWriteBack;
  };
  std::vector<case_s> cases;

  {
    join_answer_s j;
    j.gameName = "arena";
    j.gameType = 1;
    j.limitType = 7;
    j.limit = 9;
    // The opposite of the default side, so a reader that skipped the flag would write 0x80 back
    // where 0x00 is expected.
    j.side = false;
    j.spawnCentre = vec3_c(11, 12, 13);
    j.spawnCounter = 21;
    j.startTime = 31.5f;
    j.image = {0xA1, 0xA2, 0xA3};
    // The five letters and the terminator fill bytes 0 to 5, which puts the first integer at 6.
    // The three integers end at 18, where the side flag stands.
    std::vector<field_s> f = {{0, 'z', 0, "arena"}, {6, 'i', 1}, {10, 'i', 7}, {14, 'i', 9}, {18, 'b', 0}};
    addFloats(f, 19, 3, 11);
    f.push_back({31, 'i', 21});
    f.push_back({35, 'f', 31.5});
    f.push_back({39, 'i', 3});
    // The writer lambda copies the record. The cases run only after all these blocks have ended,
    // so a reference to the local would dangle.
    cases.push_back({"258", 46, f, [=](net_message_c& m) { write(m, j); },
                     [](net_message_c& in, net_message_c& out) {
                       join_answer_s r;
                       const char* why = nullptr;
                       return read(in, r, why) && write(out, r);
                     }});
  }
  {
    object_announce_s a;
    a.sender = 3;
    a.owner = 4;
    a.uid = 500;
    a.sideSign = -1;
    a.kills = 6;
    a.deaths = 8;
    a.image = {0xB1, 0xB2};
    // The field list ends with the image length at 20. The two image bytes at 24 and 25 are filled
    // in by the loop at the end, giving 26 bytes.
    cases.push_back({"259", 26,
                     {{0, 's', 3}, {2, 's', 4}, {4, 'i', 500}, {8, 'i', -1}, {12, 'i', 6}, {16, 'i', 8}, {20, 'i', 2}},
                     [=](net_message_c& m) { write(m, a); },
                     [](net_message_c& in, net_message_c& out) {
                       object_announce_s r;
                       const char* why = nullptr;
                       return read(in, r, why) && write(out, r);
                     }});
  }
  {
    unit_state_s s;
    s.sender = 3;
    s.uid = 501;
    s.transform = turningMatrix(100);
    s.linear = vec3_c(200, 201, 202);
    s.angular = vec3_c(300, 301, 302);
    s.energy = 0.75f;
    std::vector<field_s> f = {{0, 's', 3}, {2, 'i', 501}};
    // The transform's 12 floats fill bytes 6 to 53. The linear velocity follows at 54, the angular
    // one at 66 and the energy at 78, which ends the body at 82.
    addTransform(f, 6, s.transform);
    addFloats(f, 54, 3, 200);
    addFloats(f, 66, 3, 300);
    f.push_back({78, 'f', 0.75});
    cases.push_back({"260", 82, f, [=](net_message_c& m) { write(m, s); },
                     [](net_message_c& in, net_message_c& out) {
                       unit_state_s r;
                       const char* why = nullptr;
                       if (!read(in, r, why)) return false;
                       write(out, r);
                       return true;
                     }});
  }
  {
    kill_s k;
    k.sender = 3;
    k.victim = 502;
    // The two sides differ, so a writer or reader that exchanged the victim's flag with the
    // killer's would be caught. The counts differ from one another for the same reason.
    k.victimSide = false;
    k.victimKills = 4;
    k.victimDeaths = 5;
    k.killer = 503;
    k.killerSide = true;
    k.killerKills = 6;
    k.killerDeaths = 7;
    cases.push_back({"261", 28,
                     {{0, 's', 3}, {2, 'i', 502}, {6, 'b', 0}, {7, 'i', 4}, {11, 'i', 5}, {15, 'i', 503}, {19, 'b', 1},
                      {20, 'i', 6}, {24, 'i', 7}},
                     [=](net_message_c& m) { write(m, k); },
                     [](net_message_c& in, net_message_c& out) {
                       kill_s r;
                       const char* why = nullptr;
                       if (!read(in, r, why)) return false;
                       write(out, r);
                       return true;
                     }});
  }
  for (int trigger : {1, -1}) {
    unit_value_s v;
    v.sender = 3;
    v.uid = 504;
    v.value = trigger;
    // The expected byte depends only on the sign of the trigger: 1 gives a set flag and -1 a clear
    // one, which must come back as -1 for the second write to match.
    cases.push_back({trigger > 0 ? "262 firing" : "262 stopped", 7, {{0, 's', 3}, {2, 'i', 504}, {6, 'b', double(trigger > 0)}},
                     [=](net_message_c& m) { writeFiring(m, v); },
                     [](net_message_c& in, net_message_c& out) {
                       unit_value_s r;
                       const char* why = nullptr;
                       if (!readFiring(in, r, why)) return false;
                       writeFiring(out, r);
                       return true;
                     }});
  }
  for (int type : {263, 271}) {
    unit_value_s v;
    v.sender = 3;
    v.uid = 505;
    v.value = 4;
    cases.push_back({type == 263 ? "263" : "271", 10, {{0, 's', 3}, {2, 'i', 505}, {6, 'i', 4}},
                     [=](net_message_c& m) { writeValue(m, v); },
                     [type](net_message_c& in, net_message_c& out) {
                       unit_value_s r;
                       const char* why = nullptr;
                       // The two types have identical bodies, so the bytes cannot tell them apart
                       // and the reader is told which type it is handling. The lambda captures the
                       // loop's type by value for that.
                       if (!readValue(in, type, r, why)) return false;
                       writeValue(out, r);
                       return true;
                     }});
  }
  {
    side_s s;
    s.sender = 3;
    s.uid = 506;
    s.side = true;
    s.kills = 8;
    s.deaths = 9;
    cases.push_back({"264", 15, {{0, 's', 3}, {2, 'i', 506}, {6, 'b', 1}, {7, 'i', 8}, {11, 'i', 9}},
                     [=](net_message_c& m) { write(m, s); },
                     [](net_message_c& in, net_message_c& out) {
                       side_s r;
                       const char* why = nullptr;
                       if (!read(in, r, why)) return false;
                       write(out, r);
                       return true;
                     }});
  }
  {
    hit_s h;
    h.owner = 5;
    h.uid = 507;
    h.damage = 2.5f;
    h.shooter = 508;
    h.point = vec3_c(400, 401, 402);
    std::vector<field_s> f = {{0, 's', 5}, {2, 'i', 507}, {6, 'f', 2.5}, {10, 'i', 508}};
    addFloats(f, 14, 3, 400);
    // One record and one 26-byte layout stand for both types, so a single case covers them.
    cases.push_back({"265/266", 26, f, [=](net_message_c& m) { write(m, h); },
                     [](net_message_c& in, net_message_c& out) {
                       hit_s r;
                       const char* why = nullptr;
                       if (!read(in, r, why)) return false;
                       write(out, r);
                       return true;
                     }});
  }
  {
    bullet_fired_s b;
    b.sender = 3;
    b.bulletType = 2;
    b.transform = turningMatrix(500);
    b.shooter = 509;
    std::vector<field_s> f = {{0, 's', 3}, {2, 'i', 2}};
    // The 48 bytes of the transform run from 6 to 53, so the shooter's uid starts at 54 and the
    // body ends at 58.
    addTransform(f, 6, b.transform);
    f.push_back({54, 'i', 509});
    cases.push_back({"267", 58, f, [=](net_message_c& m) { write(m, b); },
                     [](net_message_c& in, net_message_c& out) {
                       bullet_fired_s r;
                       const char* why = nullptr;
                       if (!read(in, r, why)) return false;
                       write(out, r);
                       return true;
                     }});
  }
  {
    time_s t;
    t.sender = 1;
    t.startTime = 12.5f;
    t.networkTime = 99.25f;
    cases.push_back({"268", 10, {{0, 's', 1}, {2, 'f', 12.5}, {6, 'f', 99.25}}, [=](net_message_c& m) { write(m, t); },
                     [](net_message_c& in, net_message_c& out) {
                       time_s r;
                       const char* why = nullptr;
                       if (!read(in, r, why)) return false;
                       write(out, r);
                       return true;
                     }});
  }
  // One reader serves all three ends of a match, because the reason stored in the body decides
  // which tail follows.
  const auto readEnd = [](net_message_c& in, net_message_c& out) {
    match_over_s r;
    const char* why = nullptr;
    if (!read(in, r, why)) return false;
    write(out, r);
    return true;
  };
  {
    match_over_s o;
    o.sender = 1;
    o.reason = END_PLAYER;
    o.player = 6;
    cases.push_back({"269 player", 8, {{0, 's', 1}, {2, 'i', 0}, {6, 's', 6}}, [=](net_message_c& m) { write(m, o); },
                     readEnd});
    // The record still holds player 6 from the case before. The writer must leave it out and write
    // only the side. The earlier case is unaffected, since its lambda holds its own copy.
    o.reason = END_SIDE;
    o.side = 1;
    cases.push_back({"269 side", 10, {{0, 's', 1}, {2, 'i', 1}, {6, 'i', 1}}, [=](net_message_c& m) { write(m, o); },
                     readEnd});
    o.reason = END_TIME;
    // Player and side are both still set here, yet a time end must stop after the reason at 6
    // bytes.
    cases.push_back({"269 time", 6, {{0, 's', 1}, {2, 'i', 2}}, [=](net_message_c& m) { write(m, o); }, readEnd});
  }
  cases.push_back({"270", 2, {{0, 's', 6}}, [](net_message_c& m) { writePlayerLeft(m, 6); },
                   [](net_message_c& in, net_message_c& out) {
                     int16_t id = 0;
                     const char* why = nullptr;
                     if (!readPlayerLeft(in, id, why)) return false;
                     writePlayerLeft(out, id);
                     return true;
                   }});

  for (const case_s& c : cases) {
    std::vector<uint8_t> expected = laidOut(c.size, c.fields);
    // The images' bytes follow their lengths.
    if (std::string(c.name) == "258") expected[43] = 0xA1, expected[44] = 0xA2, expected[45] = 0xA3;
    if (std::string(c.name) == "259") expected[24] = 0xB1, expected[25] = 0xB2;
    net_message_c written;
    c.write(written);
    // A wrong length ends the whole test at this case, so the cases after it do not run.
    ASSERT_EQ(c.size, written.length) << c.name;
    EXPECT_EQ(expected, std::vector<uint8_t>(written.data, written.data + written.length)) << c.name;

    net_message_c laid, again;
    // The reader gets the hand-laid bytes, not the writer's output. A mistake made alike in writer
    // and reader would otherwise cancel out and go unseen.
    laid.appendBytes(expected.data(), expected.size());
    ASSERT_TRUE(c.readAndWriteBack(laid, again)) << c.name;
    EXPECT_EQ(expected, std::vector<uint8_t>(again.data, again.data + again.length)) << c.name;
  }
}

// The transforms of 260 and 267 are ones a unit can have: a rotation within 0.01 of one is taken
// as that rotation, exactly orthonormal; no rotation at all (zero, three rows alike, a mirror, a
// scale, a shear) and a place beyond 1e6 are refused, whatever else the body holds.
TEST(GameMessages, TransformsAreRotationsWithinTheWorld) {
  // The square of s is 0.5, so rows such as (s, 0, -s) and (s, s, 0) have length 1. The three
  // equal rows are therefore refused for pointing the same way, not for their length.
  const float s = std::sqrt(0.5f);
  struct case_s {
    const char* name;
    mat4x3_c sent;
    const char* why;    // null: taken
    mat4x3_c taken;     // when taken
  } const cases[] = {
      {"identity", mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30), nullptr, mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30)},
      {"a turn of 45 degrees", mat4x3_c(s, 0, -s, 0, 1, 0, s, 0, s, -5, 0, 5), nullptr,
       mat4x3_c(s, 0, -s, 0, 1, 0, s, 0, s, -5, 0, 5)},
      // The first row shortened by 0.4 %, the second leaning 0.004 towards it: the first row's
      // direction is kept, the second made square to it, the third their cross product.
      {"off by 0.004", mat4x3_c(0.996f, 0, 0, 0.004f, 1, 0, 0, 0, 1, 1, 2, 3), nullptr,
       mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3)},
      // The third row leaning 0.005 towards the first: made the cross product of the first two.
      {"third row off by 0.005", mat4x3_c(1, 0, 0, 0, 1, 0, 0.005f, 0, 1, 1, 2, 3), nullptr,
       mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3)},
      {"at the edge of the world", mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1e6f, -1e6f, 0), nullptr,
       mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1e6f, -1e6f, 0)},
      {"all zero", mat4x3_c(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3), NOT_A_ROTATION, {}},
      {"three equal rows", mat4x3_c(s, s, 0, s, s, 0, s, s, 0, 1, 2, 3), NOT_A_ROTATION, {}},
      {"one row zero", mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3), NOT_A_ROTATION, {}},
      {"a mirror", mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, -1, 1, 2, 3), NOT_A_ROTATION, {}},
      {"scaled by 1.1", mat4x3_c(1.1f, 0, 0, 0, 1.1f, 0, 0, 0, 1.1f, 1, 2, 3), NOT_A_ROTATION, {}},
      {"off by 0.02", mat4x3_c(1, 0, 0, 0.02f, 1, 0, 0, 0, 1, 1, 2, 3), NOT_A_ROTATION, {}},
      {"beyond the world", mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1.01e6f, 0), OUTSIDE_THE_WORLD, {}},
      {"far beyond", mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, -3e38f, 0, 0), OUTSIDE_THE_WORLD, {}},
  };
  // Every transform travels in both a 260 and a 267 body, and both readers must give the same
  // verdict and the same reason. The other fields hold acceptable values, so the transform alone
  // decides.
  for (const case_s& c : cases) {
    unit_state_s state;
    state.sender = 2;
    state.uid = 9;
    state.transform = c.sent;
    state.energy = 50;
    bullet_fired_s shot;
    shot.bulletType = 1;
    shot.transform = c.sent;
    net_message_c stateBody, shotBody;
    write(stateBody, state);
    write(shotBody, shot);
    unit_state_s stateBack;
    bullet_fired_s shotBack;
    const char* stateWhy = nullptr;
    const char* shotWhy = nullptr;
    const bool stateTaken = read(stateBody, stateBack, stateWhy);
    const bool shotTaken = read(shotBody, shotBack, shotWhy);
    EXPECT_EQ(c.why == nullptr, stateTaken) << c.name;
    EXPECT_EQ(c.why == nullptr, shotTaken) << c.name;
    if (c.why) {
      EXPECT_STREQ(c.why, stateWhy) << c.name;
      EXPECT_STREQ(c.why, shotWhy) << c.name;
      // A refused case has no expected matrix, so the comparison below is for accepted ones only.
      continue;
    }
    for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) {
      // Neighbouring floats near 1e6 are 0.0625 apart, so for the places at the edge of the world
      // this tolerance demands the exact value. It leaves room only for rounding in the corrected
      // rotation.
      EXPECT_NEAR(c.taken.data()[i], stateBack.transform.data()[i], 1e-6f) << c.name << " " << i;
      EXPECT_NEAR(c.taken.data()[i], shotBack.transform.data()[i], 1e-6f) << c.name << " " << i;
    }
  }
}

// A joiner's fighter starts on the circle about the spawn centre of its join answer: a centre
// beyond 1e6 on any axis is refused like a place of a transform.
TEST(GameMessages, AJoinAnswersSpawnCentreIsWithinTheWorld) {
  // The limit holds for each axis separately and includes 1e6 itself. The centre (-1e6, 1e6, 1e6)
  // is about 1.73e6 from the origin and is still taken, while 1.01e6 on a single axis is refused.
  struct case_s {
    vec3_c centre;
    bool taken;
  } const cases[] = {
      {vec3_c(0, 500, 0), true},          {vec3_c(-1e6f, 1e6f, 1e6f), true}, {vec3_c(0, 500, 1.01e6f), false},
      {vec3_c(-1.01e6f, 500, 0), false}, {vec3_c(0, 4.9e26f, 0), false},
  };
  for (const case_s& c : cases) {
    join_answer_s answer;
    answer.gameName = "arena";
    answer.spawnCentre = c.centre;
    answer.image = {1, 2, 3};
    net_message_c body;
    // The write must succeed for every row, even for the centre at 4.9e26: judging the place is
    // left to the reader.
    ASSERT_TRUE(write(body, answer));
    join_answer_s back;
    const char* why = nullptr;
    EXPECT_EQ(c.taken, read(body, back, why)) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    if (c.taken) {
      EXPECT_EQ(c.centre.y, back.spawnCentre.y);
    } else {
      // The reason is the same text that an out-of-range transform gives.
      EXPECT_STREQ(OUTSIDE_THE_WORLD, why);
    }
  }
}
