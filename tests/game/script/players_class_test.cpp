// The pilot-profile script class over a manager in a scratch documents folder: its fifty
// functions and their refusals, the working and confirmed copies, index ranges, save slots and
// the campaign gating as scripts see them.

#include "tests/game/script/unit_fixture.h"

#include <memory>
#include <string>

#include "game/mission/profile/players.h"
#include "game/mission/profile/save_header.h"
#include "platform/system/system.h"
#include "tests/platform/system/environment_guard.h"

namespace {

// Runs Lua snippets against a live pilot-profile manager and checks the outcome from both sides.
// SetUp publishes the manager as the Lua global p, so the asserts inside a snippet and the C++
// calls on players see the same object. The lua helper returns an empty string when a snippet runs
// through and the error text otherwise, which is why most tests compare with "". The campaign flag
// is shared with the hooks and switches the campaign-only functions on in mid-test.
class players_class_test : public ::testing::Test {
protected:
  void SetUp() override {
    // Both lambdas read the member through this at call time, so a test can change campaign after
    // the managers are built.
    hooks.campaignMission = [this] { return campaign; };
    hooks.levelCanSave = [this] { return campaign; };
    // Two levels for any campaign name leave room to advance once, from mission 0 to mission 1.
    hooks.numberOfLevels = [](const char*) { return 2; };
    hooks.requestCredits = [] {};
    // A second manager made first, so that the first stays the instance: a script value is one per
    // address, so the read-only value needs an object of its own.
    readOnly.reset(new players_c(hooks));
    readOnly->initialize();
    players.reset(new players_c(hooks));
    players->initialize();
    openGamePackage(script);
    // The unique_ptr members keep ownership; the Lua globals only refer to the objects, so a
    // snippet must not use p once players has been reset.
    scriptPushUsertype(state(), players.get(), "players_c");
    lua_setglobal(state(), "p");
    // The const in the type name alone makes this value read-only for scripts; the C++ object
    // behind it is an ordinary one.
    scriptPushUsertype(state(), readOnly.get(), "const players_c");
    lua_setglobal(state(), "readOnlyPlayers");
    scriptPushUsertype(state(), &plane, "const string_c");
    lua_setglobal(state(), "plane");
  }
  void TearDown() override {
    // Both managers go while the script state, the hooks and the environment guard still exist.
    // Resetting players again after a test has already done so is harmless.
    players.reset();
    readOnly.reset();
  }
  lua_State* state() const { return script.getState(); }
  std::string lua(const std::string& _code) { return runLua(state(), _code); }
  // Save file _file holding the current profile.
  void writeFile(int _file) {
    // The file is a header with no body, filled from the profile as it stands at the call, so set
    // the current mission before calling this.
    save_header_c header;
    header.write(*players->getProfile(), 0, local_time_s{2026, 1, 2, 3, 4, 5});
    players->writeSave(_file, header.data(), save_header_c::SIZE);
  }

  // Declared first, so it is built before the managers and destroyed after them.
  environment_guard_c guard;
  players_hooks_s hooks;
  bool campaign = false;
  std::unique_ptr<players_c> readOnly;
  std::unique_ptr<players_c> players;
  string_c plane{"planes/hawk.lua"};
  // Declared last and so destroyed first, while the plane string its global refers to is still
  // alive.
  script_c script;
};

TEST_F(players_class_test, EveryFunctionChecksItsSelfAndArguments) {
  runScriptCaseFile(script, "players_cases.lua");
  // Refused calls changed nothing.
  EXPECT_FALSE(players->canContinue());
  EXPECT_EQ(0, players->lastSave());
}

TEST_F(players_class_test, IndexesOutsideTheirRangesChangeNothing) {
  // The pilot count is clamped to 1..17 (0 becomes 1, 40 becomes 17), whereas an index out of
  // range is ignored on writing and reads back as -1, false or 0. The last valid indexes are 16
  // for pilots, 31 for medals, 11 for kill counters, 29 for missions, 9 for planes and 15 for
  // float globals. Leaving out the pilot index means pilot 0.
  EXPECT_EQ("", lua("p:setPilotsNumber(0) assert(p:getPilotsNumber() == 1)\n"
                    "p:setPilotsNumber(40) assert(p:getPilotsNumber() == 17)\n"
                    "p:setRank(0, 3) p:setRank(16, 2)\n"
                    "assert(p:getRank() == 3) assert(p:getRank(17) == -1) assert(p:getRank(-1) == -1)\n"
                    "assert(p:addRank() == 4) assert(p:addRank(17) == -1)\n"
                    "p:setStatus(3, 2) p:setStatus(3, -1) assert(p:getStatus(3) == 2)\n"
                    "p:setStatus(0, 5) assert(p:getStatus() == 5) assert(p:getStatus(17) == -1)\n"
                    "p:setMedal(0, 31, true) p:setMedal(0, 32, true)\n"
                    "assert(p:getMedal(0, 31)) assert(p:getMedal(0, 32) == false)\n"
                    "p:setKillCounter(1, 11, 6) assert(p:addKillCounter(1, 11) == 7)\n"
                    "assert(p:getKillCounter(1, 12) == -1) assert(p:addKillCounter(1, 12) == -1)\n"
                    "p:disableMission(29) p:disableMission(30)\n"
                    "assert(p:getDisabledMission(29)) assert(p:getDisabledMission(30) == false)\n"
                    "p:disablePlaneInMission(2, 9) assert(p:getDisabledPlane(2, 9))\n"
                    "p:enablePlaneInMission(2, 9) assert(p:getDisabledPlane(2, 9) == false)\n"
                    "p:disablePlaneInMission(2, 10) assert(p:getDisabledPlane(2, 10) == false)\n"
                    "p:setFloatGlobal(15, 2.5) p:setFloatGlobal(16, 9)\n"
                    "assert(p:getFloatGlobal(15) == 2.5) assert(p:getFloatGlobal(16) == 0)\n"
                    "p:setBoolGlobal(0, true) assert(p:getBoolGlobal(0)) assert(p:getBoolGlobal(-1) == false)\n"));
  // Pilot 16 is the last valid index, and its rank was set by the snippet above.
  EXPECT_EQ(2, players->getRank(16));
}

TEST_F(players_class_test, GettersAndSettersWorkOnTheWorkingCopy) {
  // Rank 2 and global 4 are confirmed, then overwritten with 5 and 8. Cancelling the pilots
  // restores rank 2 but leaves the global at 8, so the two groups are confirmed and cancelled
  // separately.
  EXPECT_EQ("", lua("p:setRank(0, 2) p:setFloatGlobal(1, 4) p:confirmPilotsChanges() p:confirmGlobalsChanges()\n"
                    "p:setRank(0, 5) p:setFloatGlobal(1, 8) assert(p:getRank(0) == 5)\n"
                    "p:cancelPilotsChanges() assert(p:getRank(0) == 2) assert(p:getFloatGlobal(1) == 8)\n"
                    "p:cancelGlobalsChanges() assert(p:getFloatGlobal(1) == 4)\n"));
}

TEST_F(players_class_test, SlotsAddressTheNextFileAndTheLastSaveIsAFileNumber) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 2);
  writeFile(1);
  players->getProfile()->setCurrentMission(1);
  writeFile(3);
  // File 1 now holds mission 0 and file 3 mission 1, with no file 2. Going back to 0 lets the load
  // below show its effect.
  players->getProfile()->setCurrentMission(0);
  // Slot n is file n + 1: slot 2 loads file 3, and saving to slot 5 makes the last save 6.
  EXPECT_EQ("", lua("assert(p:lastSave() == 3) assert(p:saveExists(0)) assert(not p:saveExists(1))\n"
                    "assert(p:saveExists(2)) assert(p:isSaveInMission(2) == false)\n"
                    "assert(p:isSaved() == false)\n"
                    "p:loadGame(2) assert(p:getCurrentMission() == 1) assert(p:isSaved())\n"
                    "assert(p:getCampaign2() == 'campaign1') assert(p:getDifficultyLevel() == 2)\n"
                    "assert(p:canContinue()) assert(p:lastQuicksave() == 0)\n"
                    "p:deleteSave(0) assert(not p:saveExists(0)) assert(p:lastSave() == 3)\n"
                    "p:saveGame(5) assert(p:lastSave() == 6)\n"
                    "p:enterMultiplayer() assert(p:isSaved() == false)\n"));
}

TEST_F(players_class_test, AFileThatCannotBeLoadedIsAScriptErrorAndTheProfileStays) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 2);
  writeFile(1);
  {
    // The header of file 2 fails its version test.
    save_header_c header;
    header.write(*players->getProfile(), 0, local_time_s{});
    header.setU32(save_header_c::VERSION_AT, 0x00210001);
    players->writeSave(2, header.data(), save_header_c::SIZE);
  }
  // Set after both files are written, so a load that got partly through would show up as a changed
  // mission.
  players->getProfile()->setCurrentMission(4);
  // Slot 1 is file 2, the one with the altered version; slot 7 below is file 8, which does not
  // exist and gives a different message.
  const std::string error = lua("p:loadGame(1)");
  EXPECT_NE(std::string::npos, error.find("Incompatible or corrupted save!")) << error;
  EXPECT_NE(std::string::npos, lua("p:loadGame(7)").find("Can't load game!"));
  EXPECT_EQ(4, players->getCurrentMission());
  EXPECT_FALSE(players->isSaved());
}

TEST_F(players_class_test, TheCampaignFunctionsActOnlyInACampaignMission) {
  players->setRank(0, 3);
  EXPECT_EQ("", lua("assert(p:canSave() == false)\n"
                    "p:missionSucceeded() assert(p:getMissionStatus() == false)\n"
                    "assert(p:updateMissionProgression('campaign1') == false)\n"
                    "assert(p:getCurrentMission() == 0)\n"));
  campaign = true;
  // Success confirms the pilots, so cancelling rank 9 returns to 3; failure drops the unconfirmed
  // 6 in the same way.
  EXPECT_EQ("", lua("assert(p:canSave())\n"
                    "p:missionSucceeded() assert(p:getMissionStatus())\n"
                    "p:setRank(0, 9) p:cancelPilotsChanges() assert(p:getRank(0) == 3)\n"
                    // Advancing still answers false.
                    "assert(p:updateMissionProgression('campaign1') == false)\n"
                    "assert(p:getCurrentMission() == 1) assert(p:getMissionStatus() == false)\n"
                    "p:setRank(0, 6) p:missionFailed() assert(p:getRank(0) == 3)\n"));
}

TEST_F(players_class_test, PlanesAreSelectedFromAStringValueOrAText) {
  // selectPlane takes the published string_c value, while selectPlane2 takes plain Lua text, and
  // nil there clears the selection.
  EXPECT_EQ("", lua("p:selectPlane(plane)"));
  EXPECT_EQ("planes/hawk.lua", players->getSelectedPlane());
  EXPECT_EQ("", lua("p:selectPlane2('planes/owl.lua')"));
  EXPECT_EQ("planes/owl.lua", players->getSelectedPlane());
  EXPECT_EQ("", lua("p:selectPlane2(nil)"));
  EXPECT_EQ("", players->getSelectedPlane());
}

TEST_F(players_class_test, WithoutAManagerInstanceIsNil) {
  // The instance becomes nil although readOnly is still alive, so the remaining manager does not
  // take over.
  players.reset();
  EXPECT_EQ("", lua("assert(players_c:instance() == nil)"));
}

}  // namespace
