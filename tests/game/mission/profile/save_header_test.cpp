// The save header: every field at its offset, the round trip through a profile and the
// validity tests.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "game/mission/profile/pilot_profile.h"
#include "game/mission/profile/save_header.h"
#include "platform/system/system.h"

namespace {

// Builds pilot profiles with known values, has save_header_c::write turn them into bytes, and
// compares those bytes with offsets and values worked out by hand. The way back goes through parse
// into a second profile, often after single bytes were changed through data() or setU32, to stand
// for headers that write would not produce. fill sets a few telling fields for the first two
// tests, while fillEverything and expectedHeader form a pair: one sets the profile, the other
// builds the same content as raw bytes, so their formulas have to change together. The shared TIME
// is fixed so that the bytes come out the same on each run.
uint32_t u32(const save_header_c& _h, size_t _at) { return _h.u32(_at); }

// A profile with a distinct value in every field.
void fill(pilot_profile_c& _p) {
  _p.setPilotName(u"Ace");
  _p.setCampaign("campaign1");
  _p.setCurrentMission(4);
  _p.setDifficultyLevel(2);
  _p.setMissionSucceeded(true);
  _p.setBlank(false);
  _p.setSelectedPlane("planes/f16");
  _p.setSelectedDecal("decal_7");
  _p.setPilotsNumber(5, PROFILE_CONFIRMED);
  _p.setPilotsNumber(6, PROFILE_WORKING);
  // Several indices are the last of their tables: pilot 16 of 17, counter 11 of 12, mission 29 of
  // 30, global 15 of 16. A wrong record size or table length therefore moves a byte that the tests
  // look at.
  _p.setStatus(0, 3, PROFILE_CONFIRMED);
  _p.setRank(16, 9, PROFILE_WORKING);
  _p.setMedal(1, 31, true, PROFILE_CONFIRMED);
  _p.setKillCounter(2, 11, 77, PROFILE_WORKING);
  _p.disableMission(29, PROFILE_CONFIRMED);
  _p.disablePlaneInMission(1, 2, PROFILE_WORKING);
  _p.setFloatGlobal(15, 1.5f, PROFILE_CONFIRMED);
  _p.setBoolGlobal(0, true, PROFILE_WORKING);
}

// The order here is year, month, day, hour, minute, second, but the header stores hour, minute,
// second, day, month, year. The six values all differ, so two swapped fields show up.
const local_time_s TIME{2026, 12, 13, 8, 30, 15};

}  // namespace

// Offsets are plain numbers here and not the constants of save_header_c, so that moving a constant
// by mistake fails the test instead of moving the expectation with it.
TEST(SaveHeader, GoldenOffsets) {
  pilot_profile_c profile;
  fill(profile);
  save_header_c h;
  h.write(profile, 1, TIME);
  const uint8_t* b = h.data();
  EXPECT_EQ(std::memcmp(b, "QX_2", 4), 0);
  EXPECT_EQ(u32(h, 4), 0x0021000Cu);
  EXPECT_EQ(u32(h, 8), 1u);
  EXPECT_EQ(u32(h, 12), 8u);
  EXPECT_EQ(u32(h, 16), 30u);
  EXPECT_EQ(u32(h, 20), 15u);
  EXPECT_EQ(u32(h, 24), 13u);
  EXPECT_EQ(u32(h, 28), 12u);
  EXPECT_EQ(u32(h, 32), 2026u);
  // The name has 32 units of two bytes, low byte first, from 36 up to the campaign at 100. "Ace"
  // takes bytes 36 to 41, which puts its terminator at 42 and 43.
  EXPECT_EQ(b[36], 'A');
  EXPECT_EQ(b[37], 0);
  EXPECT_EQ(b[38], 'c');
  EXPECT_EQ(b[42], 0);
  EXPECT_EQ(b[43], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 100)), "campaign1");
  EXPECT_EQ(u32(h, 132), 4u);
  EXPECT_EQ(u32(h, 136), 2u);
  EXPECT_EQ(b[140], 1);
  EXPECT_EQ(b[141], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 142)), "planes/f16");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 206)), "decal_7");
  // Copy 1 (confirmed) first.
  EXPECT_EQ(u32(h, 270), 3u);                      // pilot 0 status
  // A pilot record is 60 bytes: status at 0, rank at 4, medal mask at 8 and twelve 4-byte counters
  // from 12. Medal 31 is the top bit of the mask, hence 0x80000000. The 17 records end at 270 +
  // 1020 = 1290, where the pilot count follows.
  EXPECT_EQ(u32(h, 270 + 60 + 8), 0x80000000u);    // pilot 1 medals
  EXPECT_EQ(u32(h, 1290), 5u);
  EXPECT_EQ(u32(h, 1294 + 16 * 60 + 4), 9u);       // pilot 16 rank, working
  EXPECT_EQ(u32(h, 1294 + 2 * 60 + 12 + 44), 77u); // pilot 2 counter 11, working
  EXPECT_EQ(u32(h, 2314), 6u);
  // Mission 29 is the last byte of the confirmed table, 2347; the working table begins right after
  // it at 2348 and must not show the flag.
  EXPECT_EQ(b[2318 + 29], 1);
  EXPECT_EQ(b[2348 + 29], 0);
  EXPECT_EQ(b[2678 + 12], 1);                      // mission 1 plane 2, working
  EXPECT_EQ(b[2378 + 12], 0);
  float f;
  // Copied out instead of read through a float pointer, because 3038 is not a multiple of four.
  // Global 15 lies 15 * 4 = 60 bytes into the table.
  std::memcpy(&f, b + 2978 + 60, 4);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(b[3122], 1);
  EXPECT_EQ(b[3106], 0);
  EXPECT_EQ(b[3137], 0);
}

TEST(SaveHeader, RoundTripAndFieldLimits) {
  pilot_profile_c profile;
  fill(profile);
  // The name is cut to 31 units plus the terminator; the other names to their fields.
  profile.setPilotName(wstring_c(40, u'x'));
  // Unlike the pilot name, these fields give up no room to a terminator: 40 characters leave 32
  // and 70 leave 64, and the reader has to stop at the field's end.
  profile.setCampaign(std::string(40, 'c'));
  profile.setSelectedPlane(std::string(70, 'p'));
  save_header_c h;
  h.write(profile, 0, TIME);
  EXPECT_EQ(h.data()[36 + 60], 'x');  // unit 30, the last
  EXPECT_EQ(h.data()[36 + 62], 0);    // the terminator, the field's last unit
  EXPECT_EQ(h.data()[36 + 63], 0);
  EXPECT_EQ(h.data()[100], 'c');

  pilot_profile_c loaded;
  // Gives parse an old rank to keep. The header holds 9 for this pilot until the next line
  // replaces it, so reading back 4 shows that neither 9 nor -1 was taken.
  loaded.setRank(16, 4, PROFILE_WORKING);
  h.setU32(save_header_c::PILOTS_WORKING_AT + 16 * 60 + 4, uint32_t(-1));  // a negative rank keeps the old
  h.data()[save_header_c::MISSIONS_WORKING_AT + 3] = 7;                     // reads back as 1
  h.parse(loaded);
  EXPECT_EQ(loaded.getPilotName(), wstring_c(31, u'x'));
  EXPECT_EQ(loaded.getCampaign(), std::string(32, 'c'));
  EXPECT_EQ(loaded.getSelectedPlane(), std::string(64, 'p'));
  EXPECT_EQ(loaded.getRank(16, PROFILE_WORKING), 4);
  EXPECT_TRUE(loaded.getDisabledMission(3, PROFILE_WORKING));
  EXPECT_EQ(loaded.getKillCounter(2, 11, PROFILE_WORKING), 77);
  EXPECT_EQ(loaded.getMedalMask(1, PROFILE_CONFIRMED), 0x80000000u);
  EXPECT_TRUE(loaded.getDisabledPlane(1, 2, PROFILE_WORKING));
  EXPECT_EQ(loaded.getFloatGlobal(15, PROFILE_CONFIRMED), 1.5f);
  EXPECT_EQ(loaded.getPilotsNumber(PROFILE_CONFIRMED), 5);
  EXPECT_FALSE(loaded.getAskForSkipLevel());
  EXPECT_FALSE(loaded.isBlank());

  // A whole 32-unit name without a terminator reads whole.
  for (size_t i = 0; i < 32; ++i) h.data()[36 + 2 * i] = 'y';
  // The loop replaced the low bytes only; the high bytes are already 0 from the earlier name. The
  // terminator in unit 31 is gone, so reading on past it would run into the campaign at byte 100.
  h.parse(loaded);
  EXPECT_EQ(loaded.getPilotName(), wstring_c(32, u'y'));

  // Names that would leave the data folder are not taken.
  std::memcpy(h.data() + save_header_c::PLANE_AT, "../../etc/x\0", 12);
  std::memcpy(h.data() + save_header_c::DECAL_AT, "/abs\0", 5);
  h.parse(loaded);
  EXPECT_EQ(loaded.getSelectedPlane(), std::string(64, 'p'));
  EXPECT_EQ(loaded.getSelectedDecal(), "");
}

// Every mission and plane byte of both copies is a flag: any non-zero byte reads as disabled, and
// is written back as 1.
TEST(SaveHeader, DisabledBytesAreFlagsReadAndWrittenAsZeroOrOne) {
  struct case_s {
    const char* name;
    size_t at;
    uint8_t stored;
    bool disabled;
  };
  // Mission 4 of each copy; plane 3 of mission 1 of each copy (mission-major, 10 planes a mission).
  const case_s cases[] = {
      {"mission, confirmed", save_header_c::MISSIONS_CONFIRMED_AT + 4, 7, true},
      {"mission, working", save_header_c::MISSIONS_WORKING_AT + 4, 0x80, true},
      {"plane, confirmed", save_header_c::PLANES_CONFIRMED_AT + 13, 7, true},
      {"plane, working", save_header_c::PLANES_WORKING_AT + 13, 0xFF, true},
      {"plane, working, 0", save_header_c::PLANES_WORKING_AT + 13, 0, false},
  };
  // Each case begins with a new profile and header, so the one changed byte is what decides the
  // result.
  for (const case_s& c : cases) {
    pilot_profile_c profile;
    save_header_c h;
    h.write(profile, 0, TIME);
    h.data()[c.at] = c.stored;
    pilot_profile_c loaded;
    h.parse(loaded);
    // Both mission tables lie before the first plane table, so the offset alone tells which getter
    // to ask.
    const bool mission = c.at < save_header_c::PLANES_CONFIRMED_AT;
    // The copy is found by matching the exact offsets of the confirmed cases. A new confirmed case
    // at another index must be added here, or it is looked up in the working copy.
    const profile_copy_e copy =
        (c.at == save_header_c::MISSIONS_CONFIRMED_AT + 4 || c.at == save_header_c::PLANES_CONFIRMED_AT + 13)
            ? PROFILE_CONFIRMED
            : PROFILE_WORKING;
    EXPECT_EQ(c.disabled, mission ? loaded.getDisabledMission(4, copy) : loaded.getDisabledPlane(1, 3, copy)) << c.name;
    save_header_c again;
    again.write(loaded, 0, TIME);
    EXPECT_EQ(c.disabled ? 1 : 0, again.data()[c.at]) << c.name;
  }
}

TEST(SaveHeader, Validity) {
  pilot_profile_c profile;
  struct case_s {
    const char* what;
    const char* magic;
    uint32_t version;
    uint32_t flag;
    bool save;       // magic and version test (save and history files)
    bool quicksave;  // version test only
    bool parses;
  };
  // The low half of the version is tested in each case: 12 passes and 11 does not. The high half
  // counts only with flag 1, so 0x0005000C passes with flag 0 and fails with flag 1. Parsing needs
  // the save test to pass and also a flag of 0 or 1.
  const case_s cases[] = {
      {"current", "QX_2", 0x0021000C, 0, true, true, true},
      {"current in mission", "QX_2", 0x0021000C, 1, true, true, true},
      {"older build, outside a mission", "QX_2", 0x0005000C, 0, true, true, true},
      {"older build, in a mission", "QX_2", 0x0005000C, 1, false, false, false},
      {"low half 11", "QX_2", 0x0021000B, 0, false, false, false},
      {"another magic", "QX_3", 0x0021000C, 0, false, true, false},
      {"flag 2", "QX_2", 0x0021000C, 2, true, true, false},
      // Only the flag 1 asks for the high half.
      {"flag 2, older build", "QX_2", 0x0005000C, 2, true, true, false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    save_header_c h;
    h.write(profile, c.flag, TIME);
    // Done after write, which puts in the current magic and version and would undo the change.
    std::memcpy(h.data(), c.magic, 4);
    h.setU32(save_header_c::VERSION_AT, c.version);
    EXPECT_EQ(h.isValidSave(), c.save);
    EXPECT_EQ(h.passesVersionTest(), c.quicksave);
    pilot_profile_c target;
    // A marker: a refused header must leave the target untouched, so parse has to make its tests
    // before it sets anything, and 9 is looked for again after the throw.
    target.setCurrentMission(9);
    if (c.parses) {
      EXPECT_NO_THROW(h.parse(target));
    } else {
      try {
        h.parse(target);
        ADD_FAILURE() << "parsed";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Incompatible or corrupted save!");
      }
      EXPECT_EQ(target.getCurrentMission(), 9);
    }
  }
}

namespace {

// Distinct values in every field of both copies, so that a field written at another offset or
// taken from the other copy changes the bytes.
void fillEverything(pilot_profile_c& _p) {
  // The last character, 0x4E2D, has a high byte that is not 0, so a writer that kept only the low
  // byte of each unit would be caught.
  _p.setPilotName(u"Zo\u00eb\u4e2d");
  _p.setCampaign("campaign2");
  // Four different bytes, stored as 04 03 02 01, so a wrong byte order cannot pass.
  _p.setCurrentMission(0x01020304);
  _p.setDifficultyLevel(0x05060708);
  _p.setMissionSucceeded(true);
  _p.setBlank(false);
  _p.setSelectedPlane("planes/spit");
  _p.setSelectedDecal("decals/d9");
  const profile_copy_e copies[] = {PROFILE_CONFIRMED, PROFILE_WORKING};
  for (int c = 0; c < 2; ++c) {
    const profile_copy_e copy = copies[c];
    _p.setPilotsNumber(3 + c * 10, copy);
    for (int p = 0; p < pilot_profile_c::MAX_PILOTS; ++p) {
      // Pilots are 1000 apart and copies 100000 apart, while one record uses only base to base +
      // 14, so no two values meet. Pilot 16 of the working copy starts at 116001.
      const int base = 1 + c * 100000 + p * 1000;
      _p.setStatus(p, base, copy);
      _p.setRank(p, base + 1, copy);
      _p.setMedalMask(p, uint32_t(base + 2) | 0x80000000u, copy);
      for (int k = 0; k < pilot_profile_c::KILL_COUNTERS; ++k) _p.setKillCounter(p, k, base + 3 + k, copy);
    }
    for (int m = 0; m < pilot_profile_c::MISSIONS; ++m) {
      // Shifting by c makes the copies differ: missions 0, 3, 6 and so on are disabled in the
      // confirmed one, 2, 5, 8 and so on in the working one.
      if ((m + c) % 3 == 0) _p.disableMission(m, copy);
      for (int q = 0; q < pilot_profile_c::PLANES; ++q)
        if ((m * 7 + q + c) % 4 == 0) _p.disablePlaneInMission(m, q, copy);
    }
    for (int i = 0; i < pilot_profile_c::GLOBALS; ++i) {
      _p.setFloatGlobal(i, 0.25f + float(i) + 100.0f * float(c), copy);
      _p.setBoolGlobal(i, (i + c) % 2 == 0, copy);
    }
  }
}

// The header of fillEverything's profile, byte by byte from the file layout.
std::vector<uint8_t> expectedHeader(uint32_t _flag, const local_time_s& _time) {
  std::vector<uint8_t> b(3138, 0);
  // Writes the low byte first by shifting, so the expected bytes do not depend on the byte order
  // of the machine.
  auto put = [&b](size_t _at, uint32_t _v) {
    for (int i = 0; i < 4; ++i) b[_at + size_t(i)] = uint8_t(_v >> (8 * i));
  };
  std::memcpy(b.data(), "QX_2", 4);
  put(4, 0x0021000C);
  put(8, _flag);
  put(12, uint32_t(_time.hour));
  put(16, uint32_t(_time.minute));
  put(20, uint32_t(_time.second));
  put(24, uint32_t(_time.day));
  put(28, uint32_t(_time.month));
  put(32, uint32_t(_time.year));
  const char16_t name[] = u"Zo\u00eb\u4e2d";
  for (size_t i = 0; i < 4; ++i) {
    b[36 + 2 * i] = uint8_t(name[i]);
    b[37 + 2 * i] = uint8_t(name[i] >> 8);
  }
  std::memcpy(&b[100], "campaign2", 9);
  put(132, 0x01020304);
  put(136, 0x05060708);
  b[140] = 1;
  b[141] = 0;
  std::memcpy(&b[142], "planes/spit", 11);
  std::memcpy(&b[206], "decals/d9", 9);
  // Copy 1 (confirmed) before copy 0 (working) in every table.
  const size_t pilots[] = {270, 1294}, counts[] = {1290, 2314}, missions[] = {2318, 2348}, planes[] = {2378, 2678},
               floats[] = {2978, 3042}, bools[] = {3106, 3122};
  // c means the same as in fillEverything: 0 is confirmed, 1 is working. The table sizes are
  // written as numbers, so a changed profile constant does not change the expected layout.
  for (int c = 0; c < 2; ++c) {
    put(counts[c], uint32_t(3 + c * 10));
    for (int p = 0; p < 17; ++p) {
      const int base = 1 + c * 100000 + p * 1000;
      const size_t at = pilots[c] + size_t(p) * 60;
      put(at, uint32_t(base));
      put(at + 4, uint32_t(base + 1));
      put(at + 8, uint32_t(base + 2) | 0x80000000u);
      for (int k = 0; k < 12; ++k) put(at + 12 + 4 * size_t(k), uint32_t(base + 3 + k));
    }
    for (int m = 0; m < 30; ++m) {
      b[missions[c] + size_t(m)] = (m + c) % 3 == 0 ? 1 : 0;
      for (int q = 0; q < 10; ++q) b[planes[c] + size_t(m * 10 + q)] = (m * 7 + q + c) % 4 == 0 ? 1 : 0;
    }
    for (int i = 0; i < 16; ++i) {
      const float f = 0.25f + float(i) + 100.0f * float(c);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put(floats[c] + 4 * size_t(i), bits);
      b[bools[c] + size_t(i)] = (i + c) % 2 == 0 ? 1 : 0;
    }
  }
  return b;
}

}  // namespace

TEST(SaveHeader, EveryByteOfAFullProfileAndItsRoundTrip) {
  pilot_profile_c profile;
  fillEverything(profile);
  save_header_c h;
  h.write(profile, 1, TIME);
  const std::vector<uint8_t> expected = expectedHeader(1, TIME);
  for (size_t i = 0; i < save_header_c::SIZE; ++i) {
    if (h.data()[i] != expected[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      // One shifted field makes nearly all later bytes differ, so only the first difference is
      // worth reporting.
      break;
    }
  }

  // Parsed into a profile that holds other values everywhere, it writes the same bytes again.
  pilot_profile_c loaded;
  loaded.setMissionSucceeded(false);
  loaded.setDifficultyLevel(9);
  for (int p = 0; p < pilot_profile_c::MAX_PILOTS; ++p) {
    loaded.setStatus(p, 77, PROFILE_WORKING);
    loaded.setStatus(p, 77, PROFILE_CONFIRMED);
  }
  // With true in each slot beforehand, the zero bytes of the header have to clear flags; a parse
  // that only ever set them would fail the comparison below.
  for (int i = 0; i < pilot_profile_c::GLOBALS; ++i) {
    loaded.setBoolGlobal(i, true, PROFILE_WORKING);
    loaded.setBoolGlobal(i, true, PROFILE_CONFIRMED);
  }
  h.parse(loaded);
  save_header_c again;
  again.write(loaded, 1, TIME);
  for (size_t i = 0; i < save_header_c::SIZE; ++i) {
    if (again.data()[i] != expected[i]) {
      ADD_FAILURE() << "round trip differs first at byte " << i;
      break;
    }
  }
  const local_time_s t = again.getTime();
  EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
            std::vector<int>({2026, 12, 13, 8, 30, 15}));
}
