// The game messages' words, sizes and layouts, and the readers' refusals.
#include "game/objects/net/game_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace game_message;

TEST(GameMessages, WordsAndSizes) {
  struct row_s {
    int type;
    uint16_t word;
    size_t size;
  };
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
  write(m, unit_state_s{});
  EXPECT_EQ(82, m.length);
  write(m, kill_s{});
  EXPECT_EQ(28, m.length);
  writeFiring(m, unit_value_s{});
  EXPECT_EQ(7, m.length);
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
  const int ends[3][2] = {{END_PLAYER, 8}, {END_SIDE, 10}, {END_TIME, 6}};
  for (const auto& e : ends) {
    match_over_s over;
    over.reason = e[0];
    write(m, over);
    EXPECT_EQ(e[1], m.length) << e[0];
  }
}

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
  EXPECT_EQ(5u, getU32(m.data + 11));
  EXPECT_EQ(0u, getU32(m.data + 15));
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

TEST(GameMessages, ReadersRefuseWrongSizesAndNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct case_s {
    const char* name;
    std::function<void(net_message_c&)> make;
    std::function<bool(net_message_c&, const char*&)> read;
  };
  auto state = [](float _matrix, float _energy, int _extra) {
    return [=](net_message_c& _m) {
      unit_state_s s;
      s.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _matrix, 0, 0);
      s.energy = _energy;
      write(_m, s);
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
  const case_s refused[] = {
      {"260 NaN matrix", state(nan, 1, 0), readState},
      {"260 infinite energy", state(0, inf, 0), readState},
      {"260 a byte short", state(0, 1, -1), readState},
      {"260 a byte long", state(0, 1, 1), readState},
      {"266 negative damage", hit(-1.0f, 0), readHit},
      {"266 NaN damage", hit(nan, 0), readHit},
      {"266 NaN point", hit(1.0f, nan), readHit},
      {"269 reason 0 without id", [](net_message_c& _m) { _m.writeShort(1); _m.writeInt(0); },
       [](net_message_c& _m, const char*& _why) { match_over_s o; return read(_m, o, _why); }},
      {"259 image past its body",
       [](net_message_c& _m) {
         object_announce_s a;
         a.image.assign(10, 1);
         write(_m, a);
         _m.length = uint16_t(_m.length - 1);
       },
       [](net_message_c& _m, const char*& _why) { object_announce_s a; return read(_m, a, _why); }},
      {"259 image above 3800",
       [](net_message_c& _m) {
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
    EXPECT_NE(nullptr, why) << c.name;
  }

  net_message_c good;
  state(5, 1, 0)(good);
  const char* why = nullptr;
  EXPECT_TRUE(readState(good, why));
}

TEST(GameMessages, AnImageAbove3800IsNotWritten) {
  object_announce_s a;
  a.image.assign(3801, 0);
  net_message_c m;
  EXPECT_FALSE(write(m, a));
  a.image.assign(3800, 0);
  EXPECT_TRUE(write(m, a));
  EXPECT_EQ(24 + 3800, m.length);

  join_answer_s j;
  j.gameName = "arena";
  j.image.assign(100, 7);
  ASSERT_TRUE(write(m, j));
  // The joiner's side is a flag byte of its own after the three integers.
  EXPECT_EQ(0x80, m.data[6 + 12]);
  join_answer_s back;
  const char* why = nullptr;
  ASSERT_TRUE(read(m, back, why));
  EXPECT_EQ("arena", back.gameName);
  EXPECT_EQ(-1, back.spawnCounter);
  EXPECT_EQ(j.image, back.image);
}

TEST(GameMessages, APeersNameIsShownOnOneLine) {
  EXPECT_EQ("a b c", displayName("a\nb\tc"));
  EXPECT_EQ(std::string(32, 'x'), displayName(std::string(40, 'x')));
  // Not cut inside a character: 31 bytes, then a two-byte one that would end at 33.
  const std::string name = std::string(31, 'x') + "\xC3\xA9" + "y";
  EXPECT_EQ(std::string(31, 'x'), displayName(name));
}
