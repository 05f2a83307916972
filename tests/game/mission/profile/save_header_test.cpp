// The save header: every field at its offset, the round trip through a profile and the
// validity tests.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "game/mission/profile/pilot_profile.h"
#include "game/mission/profile/save_header.h"
#include "platform/system/system.h"

namespace {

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
  _p.setStatus(0, 3, PROFILE_CONFIRMED);
  _p.setRank(16, 9, PROFILE_WORKING);
  _p.setMedal(1, 31, true, PROFILE_CONFIRMED);
  _p.setKillCounter(2, 11, 77, PROFILE_WORKING);
  _p.disableMission(29, PROFILE_CONFIRMED);
  _p.disablePlaneInMission(1, 2, PROFILE_WORKING);
  _p.setFloatGlobal(15, 1.5f, PROFILE_CONFIRMED);
  _p.setBoolGlobal(0, true, PROFILE_WORKING);
}

const local_time_s TIME{2026, 12, 13, 8, 30, 15};

}  // namespace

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
  EXPECT_EQ(u32(h, 270 + 60 + 8), 0x80000000u);    // pilot 1 medals
  EXPECT_EQ(u32(h, 1290), 5u);
  EXPECT_EQ(u32(h, 1294 + 16 * 60 + 4), 9u);       // pilot 16 rank, working
  EXPECT_EQ(u32(h, 1294 + 2 * 60 + 12 + 44), 77u); // pilot 2 counter 11, working
  EXPECT_EQ(u32(h, 2314), 6u);
  EXPECT_EQ(b[2318 + 29], 1);
  EXPECT_EQ(b[2348 + 29], 0);
  EXPECT_EQ(b[2678 + 12], 1);                      // mission 1 plane 2, working
  EXPECT_EQ(b[2378 + 12], 0);
  float f;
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
  profile.setCampaign(std::string(40, 'c'));
  profile.setSelectedPlane(std::string(70, 'p'));
  save_header_c h;
  h.write(profile, 0, TIME);
  EXPECT_EQ(h.data()[36 + 60], 'x');  // unit 30, the last
  EXPECT_EQ(h.data()[36 + 62], 0);    // the terminator, the field's last unit
  EXPECT_EQ(h.data()[36 + 63], 0);
  EXPECT_EQ(h.data()[100], 'c');

  pilot_profile_c loaded;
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
  h.parse(loaded);
  EXPECT_EQ(loaded.getPilotName(), wstring_c(32, u'y'));

  // Names that would leave the data folder are not taken.
  std::memcpy(h.data() + save_header_c::PLANE_AT, "../../etc/x\0", 12);
  std::memcpy(h.data() + save_header_c::DECAL_AT, "/abs\0", 5);
  h.parse(loaded);
  EXPECT_EQ(loaded.getSelectedPlane(), std::string(64, 'p'));
  EXPECT_EQ(loaded.getSelectedDecal(), "");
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
  const case_s cases[] = {
      {"current", "QX_2", 0x0021000C, 0, true, true, true},
      {"current in mission", "QX_2", 0x0021000C, 1, true, true, true},
      {"older build, outside a mission", "QX_2", 0x0005000C, 0, true, true, true},
      {"older build, in a mission", "QX_2", 0x0005000C, 1, false, false, false},
      {"low half 11", "QX_2", 0x0021000B, 0, false, false, false},
      {"another magic", "QX_3", 0x0021000C, 0, false, true, false},
      {"flag 2", "QX_2", 0x0021000C, 2, true, true, false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    save_header_c h;
    h.write(profile, c.flag, TIME);
    std::memcpy(h.data(), c.magic, 4);
    h.setU32(save_header_c::VERSION_AT, c.version);
    EXPECT_EQ(h.isValidSave(), c.save);
    EXPECT_EQ(h.passesVersionTest(), c.quicksave);
    pilot_profile_c target;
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
