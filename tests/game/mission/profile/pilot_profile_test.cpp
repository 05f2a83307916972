// The pilot profile: start values, the table ranges, the two copies and the archive.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "foundation/save/save_archive.h"
#include "game/mission/profile/pilot_profile.h"

namespace {
namespace pilot_profile_cases {

// Checks a pilot profile through its public calls: start values, index and value limits, the
// working and confirmed copies, and the save archive. This function stands in for the game's
// string table and answers id 180 with "Rookie", the name a default or reset profile is expected
// to carry. The fixture installs it before it builds a profile and removes it afterwards. Each
// test then changes the profile and reads it back, naming the copy it means wherever a value is
// kept twice.
wstring_c testStrings(int _id) { return _id == 180 ? wstring_c(u"Rookie") : wstring_c(u"?"); }

class PilotProfile : public ::testing::Test {
protected:
  // The source is set before the profile is made.
  struct string_source_s {
    // The source is a static setting shared by all profiles, so the destructor clears it to keep
    // one test's strings out of the next.
    string_source_s() { pilot_profile_c::setStringSource(testStrings); }
    ~string_source_s() { pilot_profile_c::setStringSource(nullptr); }
  } source;
  // Must stay declared after source: members are built in declaration order and destroyed in
  // reverse, so the string source outlives the profile.
  pilot_profile_c profile;
};

TEST_F(PilotProfile, StartValues) {
  EXPECT_EQ(profile.getPilotName(), wstring_c(u"Rookie"));
  EXPECT_EQ(profile.getCampaign(), "");
  EXPECT_EQ(profile.getCurrentMission(), 0);
  EXPECT_EQ(profile.getDifficultyLevel(), 1);
  EXPECT_EQ(profile.getSelectedPlane(), "planes/tornado");
  EXPECT_EQ(profile.getSelectedDecal(), "");
  EXPECT_FALSE(profile.getMissionSucceeded());
  EXPECT_TRUE(profile.isBlank());
  // A plain read that must leave the flag set; the first take at the end of this test still
  // expects true.
  EXPECT_TRUE(profile.getAskForSkipLevel());
  EXPECT_EQ(profile.getPilotsNumber(PROFILE_WORKING), 1);
  EXPECT_EQ(profile.getPilotsNumber(PROFILE_CONFIRMED), 1);
  // Asking whether an archive exists must not make one, unlike getArchive().
  EXPECT_FALSE(profile.hasArchive());

  pilot_profile_c named(u"Ace", "campaign1", 2);
  EXPECT_EQ(named.getPilotName(), wstring_c(u"Ace"));
  EXPECT_EQ(named.getCampaign(), "campaign1");
  EXPECT_EQ(named.getDifficultyLevel(), 2);
  // A name, a campaign and a difficulty do not by themselves end the blank state.
  EXPECT_TRUE(named.isBlank());

  // Written straight into the confirmed copy, so the check after reset() shows that this copy is
  // cleared too.
  named.setRank(3, 4, PROFILE_CONFIRMED);
  // Called only for its side effect: it makes the archive that reset() has to drop.
  named.getArchive();
  named.setCurrentMission(7);
  named.reset();
  EXPECT_EQ(named.getRank(3, PROFILE_CONFIRMED), 0);
  EXPECT_EQ(named.getCurrentMission(), 0);
  // Reset goes back to the string source's name, not to the "Ace" given to the constructor.
  EXPECT_EQ(named.getPilotName(), wstring_c(u"Rookie"));
  EXPECT_FALSE(named.hasArchive());

  // Taking returns the flag and clears it, so the second take gives false.
  EXPECT_TRUE(profile.takeAskForSkipLevel());
  EXPECT_FALSE(profile.takeAskForSkipLevel());
}

// Bad indexes and values must be refused quietly: reads give -1, 0 or false, and writes change
// nothing. The valid ends seen here are pilot 16, medal 31, kill counter 11, mission 29, plane 9
// and float global 15.
TEST_F(PilotProfile, TableRanges) {
  const profile_copy_e W = PROFILE_WORKING;
  struct case_s {
    const char* what;
    std::function<int()> run;
    int expected;
  };
  // The rows share one profile and run in order, and some depend on earlier ones: "medal cleared"
  // removes the bit set two rows up the list's medal cases, and "kill counter 12 not set" expects
  // the status 3 that the row before it gave pilot 6. Keep such rows together when adding or
  // moving cases.
  const case_s cases[] = {
      {"0 pilots gives 1", [&] { profile.setPilotsNumber(0, W); return profile.getPilotsNumber(W); }, 1},
      {"40 pilots gives 17", [&] { profile.setPilotsNumber(40, W); return profile.getPilotsNumber(W); }, 17},
      {"status of pilot 17", [&] { return profile.getStatus(17, W); }, -1},
      {"rank of pilot -1", [&] { return profile.getRank(-1, W); }, -1},
      {"status -5 ignored", [&] { profile.setStatus(3, 2, W); profile.setStatus(3, -5, W); return profile.getStatus(3, W); }, 2},
      {"rank -1 ignored", [&] { profile.setRank(4, 6, W); profile.setRank(4, -1, W); return profile.getRank(4, W); }, 6},
      {"rank of bad pilot ignored", [&] { profile.setRank(17, 6, W); return profile.getRank(16, W); }, 0},
      {"addRank", [&] { profile.addRank(2, W); return profile.addRank(2, W); }, 2},
      {"addRank of pilot 17", [&] { return profile.addRank(17, W); }, -1},
      {"medal 32 not set", [&] { profile.setMedal(0, 32, true, W); return int(profile.getMedal(0, 32, W)) + int(profile.getMedalMask(0, W)); }, 0},
      {"medal 31 is the top bit", [&] { profile.setMedal(1, 31, true, W); return int(profile.getMedalMask(1, W) == 0x80000000u); }, 1},
      {"medal cleared", [&] { profile.setMedal(1, 31, false, W); return int(profile.getMedalMask(1, W)); }, 0},
      {"medal -1", [&] { return int(profile.getMedal(0, -1, W)); }, 0},
      {"mask of pilot 17", [&] { profile.setMedalMask(17, 5, W); return int(profile.getMedalMask(17, W)); }, 0},
      {"kill counter 11 twice", [&] { profile.addKillCounter(5, 11, W); return profile.addKillCounter(5, 11, W); }, 2},
      {"kill counter 12", [&] { return profile.addKillCounter(5, 12, W); }, -1},
      {"kill counter -1", [&] { return profile.getKillCounter(5, -1, W); }, -1},
      // Counter 12 lies past the table: it reads as -1 and is never written, whatever follows the
      // twelve counters in memory (the next pilot's status here).
      {"kill counter 12 read", [&] { profile.setStatus(6, 3, W); return profile.getKillCounter(5, 12, W); }, -1},
      {"kill counter 12 not set", [&] { profile.setKillCounter(5, 12, 9, W); return profile.getStatus(6, W); }, 3},
      {"status -1 ignored", [&] { profile.setStatus(3, 4, W); profile.setStatus(3, -1, W); return profile.getStatus(3, W); }, 4},
      {"status 0 taken", [&] { profile.setStatus(3, 0, W); return profile.getStatus(3, W); }, 0},
      {"medal 32 of a pilot with medal 0", [&] { profile.setMedalMask(2, 1, W); return int(profile.getMedal(2, 32, W)); }, 0},
      // Counters read from a file or set by a script may already be at the top.
      {"kill counter at the top stays", [&] { profile.setKillCounter(6, 0, INT32_MAX, W); return profile.addKillCounter(6, 0, W); }, INT32_MAX},
      {"rank at the top stays", [&] { profile.setRank(6, INT32_MAX, W); return profile.addRank(6, W); }, INT32_MAX},
      {"kill counter any value", [&] { profile.setKillCounter(0, 0, -9, W); return profile.getKillCounter(0, 0, W); }, -9},
      {"mission 29 disabled", [&] { profile.disableMission(29, W); return int(profile.getDisabledMission(29, W)); }, 1},
      {"mission 30 ignored", [&] { profile.disableMission(30, W); return int(profile.getDisabledMission(30, W)); }, 0},
      {"mission 29 enabled", [&] { profile.enableMission(29, W); return int(profile.getDisabledMission(29, W)); }, 0},
      {"plane 9 of mission 0", [&] { profile.disablePlaneInMission(0, 9, W); return int(profile.getDisabledPlane(0, 9, W)); }, 1},
      {"plane 10 ignored", [&] { profile.disablePlaneInMission(0, 10, W); return int(profile.getDisabledPlane(0, 10, W)) + int(profile.getDisabledPlane(1, 0, W)); }, 0},
      {"plane enabled", [&] { profile.enablePlaneInMission(0, 9, W); return int(profile.getDisabledPlane(0, 9, W)); }, 0},
      {"float global 16", [&] { profile.setFloatGlobal(16, 3.0f, W); return int(profile.getFloatGlobal(16, W)); }, 0},
      {"float global 15", [&] { profile.setFloatGlobal(15, 3.5f, W); return int(profile.getFloatGlobal(15, W) * 2); }, 7},
      {"bool global -1", [&] { profile.setBoolGlobal(-1, true, W); return int(profile.getBoolGlobal(-1, W)); }, 0},
      {"bool global 0", [&] { profile.setBoolGlobal(0, true, W); return int(profile.getBoolGlobal(0, W)); }, 1},
  };
  // The lambdas run here, not while the table is built; a failure prints the row's text.
  for (const case_s& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
  // Everything above changed the working copy only.
  EXPECT_EQ(profile.getPilotsNumber(PROFILE_CONFIRMED), 1);
  // The working counter reached 2 in the table, while the confirmed one must still be 0.
  EXPECT_EQ(profile.getKillCounter(5, 11, PROFILE_CONFIRMED), 0);
  EXPECT_FALSE(profile.getBoolGlobal(0, PROFILE_CONFIRMED));
}

// Plays a failed mission and then a won one. Cancelling brings the working copy back to the last
// confirmed state; confirming makes the working values the new confirmed state.
TEST_F(PilotProfile, FailureRestoresAndSuccessConfirms) {
  const profile_copy_e W = PROFILE_WORKING, C = PROFILE_CONFIRMED;
  profile.addKillCounter(2, 3, W);
  // Sets the point to return to: counter 3 of pilot 2 is 1 in both copies.
  profile.confirmPilots();
  // A mission: kills, a lost pilot, changed flags and globals.
  profile.addKillCounter(2, 3, W);
  profile.setStatus(4, 1, W);
  profile.setMedal(2, 5, true, W);
  profile.setPilotsNumber(6, W);
  profile.disableMission(3, W);
  profile.disablePlaneInMission(3, 2, W);
  profile.setFloatGlobal(1, 2.5f, W);
  profile.setBoolGlobal(2, true, W);

  // The working counter stood at 2 and falls back to the confirmed 1, not to 0. Disabled missions
  // and planes return together with the pilots' data.
  profile.cancelPilots();
  EXPECT_EQ(profile.getKillCounter(2, 3, W), 1);
  EXPECT_EQ(profile.getStatus(4, W), 0);
  EXPECT_FALSE(profile.getMedal(2, 5, W));
  EXPECT_EQ(profile.getPilotsNumber(W), 1);
  EXPECT_FALSE(profile.getDisabledMission(3, W));
  EXPECT_FALSE(profile.getDisabledPlane(3, 2, W));
  // The globals are a copy of their own.
  EXPECT_EQ(profile.getFloatGlobal(1, W), 2.5f);
  // No globals were confirmed before, so they return to their start values, 0 and false.
  profile.cancelGlobals();
  EXPECT_EQ(profile.getFloatGlobal(1, W), 0.0f);
  EXPECT_FALSE(profile.getBoolGlobal(2, W));

  // Counts from the restored 1 to 2; had the cancelled kill survived, the confirmed value below
  // would be 3.
  profile.addKillCounter(2, 3, W);
  profile.disablePlaneInMission(3, 2, W);
  profile.setFloatGlobal(1, 2.5f, W);
  profile.confirmPilots();
  // Pilots and globals are confirmed by separate calls, so a won mission needs both.
  profile.confirmGlobals();
  EXPECT_EQ(profile.getKillCounter(2, 3, C), 2);
  EXPECT_TRUE(profile.getDisabledPlane(3, 2, C));
  EXPECT_EQ(profile.getFloatGlobal(1, C), 2.5f);
  // Confirming leaves the working copy as it was, ready for further changes.
  EXPECT_EQ(profile.getKillCounter(2, 3, W), 2);
}

TEST_F(PilotProfile, ArchiveMadeOnRequestAndDropped) {
  save_archive_c& archive = profile.getArchive();
  // The entry marks this archive, so a fresh one can be told from it by content even if it lands
  // at the same address.
  archive.getOutputStream("sg.txt") << "x";
  // Compares addresses: a second request must return the same archive, not a new one.
  EXPECT_EQ(&profile.getArchive(), &archive);
  profile.dropArchive();
  // Has to come before the next getArchive(), which makes a new, empty archive.
  EXPECT_FALSE(profile.hasArchive());
  EXPECT_FALSE(profile.getArchive().hasTextEntry("sg.txt"));
}

}  // namespace pilot_profile_cases
}  // namespace
