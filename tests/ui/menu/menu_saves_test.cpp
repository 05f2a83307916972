// The controller's plane list and save pages over a real pilot-profile manager in a scratch
// documents folder: plane parameters, the mission's planes and the repair of the selected plane,
// plane descriptions, the save, quick-save and history lists, deleting saves, creating a pilot
// and the pilot's name; then the script functions that page scripts call them through.

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/startup/startup_config.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/mission/profile/players.h"
#include "game/mission/profile/save_header.h"
#include "game/script/game_package.h"
#include "platform/system/system.h"
#include "tests/app/core/test_state.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/startup/quiet_startup_services.h"
#include "tests/platform/system/environment_guard.h"
#include "tests/render/font/font_test_support.h"
#include "tests/ui/menu/menu_app_fixture.h"
#include "tests/ui/menu/shipped_data.h"
#include "render/font/font_instance.h"
#include "render/font/font_res.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/text_box.h"
#include "ui/menu/ui_package_support.h"

using namespace menu_test;

namespace {
namespace menu_saves {

const char* const STRINGS =
    "[EMPTY,126](empty slot)\n[NOHISTORY,127](not flown)\n[OTHER,128](other version)\n[ROOKIE,180]Rookie\n[FIRST,801]First Strike\n"
    "[SECOND,802]Second Wave\n[DESC,900]A fast fighter\n";

// The image cache may keep a full path, with either slash.
bool endsWith(std::string _name, const std::string& _tail) {
  for (char& c : _name)
    if (c == '\\') c = '/';
  return _name.size() >= _tail.size() && _name.compare(_name.size() - _tail.size(), _tail.size(), _tail) == 0;
}

std::string widget(const char* _type, const char* _name, int _top, int _height, const std::string& _extra = "") {
  return std::string("<widget type='") + _type + "'><name>" + _name + "</name>" + rect(0, _top, 300, _top + _height) +
         _extra + "</widget>";
}

const char* const MENU_LUA =
    "menu_file = 'menu/main.xml'\n"
    "level_descriptions = { 'camp', 'bare' }\n"
    "camp = { name = 'campaign1', levels = 'camp_levels', names = 'camp_names', gfxs = 'camp_gfxs',\n"
    "         planes = 'camp_planes' }\n"
    "camp_levels = { 'levels/one.lua', 'levels/two.lua' }\n"
    "camp_names = { 801, 802 }\n"
    "camp_gfxs = { 'menu/one.png', 'menu/two.png' }\n"
    "camp_planes = { 'planes_a', 'planes_b' }\n"
    "planes_a = { 'planes/Hawk.lua', 'planes/eagle.lua', 'planes/falcon.lua' }\n"
    "planes_b = { 'planes/owl.lua' }\n"
    "bare = { name = 'bare', levels = 'bare_levels', gfxs = 'camp_gfxs' }\n"
    "bare_levels = { 'levels/bare.lua' }\n"
    "plane_params = { 'hawk', 'nofile', 'hawk_again' }\n"
    "hawk = { file = 'planes/hawk.lua', name = 7.9, desc = 900, angle = 90, fov = 180, scale = 2, rot_speed = 3,\n"
    "         object = 'hawk.scn' }\n"
    "nofile = { name = 5 }\n"
    "hawk_again = { file = 'PLANES/HAWK.LUA', desc = 900, angle = 45 }\n"
    "initialized = {}\n"
    "function InitializeGame(campaign)\n"
    "  initialized[#initialized + 1] = campaign\n"
    "  local players = players_c:instance()\n"
    "  players:setRank(0, 4)\n"
    "  players:setFloatGlobal(2, 1.5)\n"
    "end\n";

class menu_saves_test : public menu_app_fixture_c {
protected:
  menu_saves_test() : menu_app_fixture_c(STRINGS) {}
  void SetUp() override {
    menu_app_fixture_c::SetUp();
    write("menu/menu.lua", MENU_LUA);
    write("menu/main.xml",
          "<menu><page><name>Saves</name>" + widget("list_box", "saves", 0, 400, FONT) +
              widget("list_box", "quick", 110, 100, FONT) + widget("list_box", "history", 220, 100, FONT) +
              widget("list_box", "tiny", 330, 10, FONT) + widget("edit_box", "name", 350, 20) +
              widget("edit_box", "difficulty", 380, 20) + widget("text_box", "desc", 410, 40, FONT) +
              widget("picture_box", "pic", 460, 10) + widget("label", "lbl", 470, 10) +
              "</page><page><name>StatusEskadry</name></page></menu>");
    players.reset(new players_c());
    players->initialize();
  }
  void TearDown() override {
    core.reset();
    players.reset();
    menu_app_fixture_c::TearDown();
    startup_config_c::get().reset();
  }

  game_menu_c& loaded() {
    game_menu_c& menu = startedMenu();
    takeErrors();
    return menu;
  }
  template <class T>
  static T* find(game_menu_c& _menu, const char* _class, const char* _name) {
    return static_cast<T*>(_menu.findWidget(_menu.menuApp.get(), _class, _name));
  }
  static std::vector<std::u16string> rows(game_menu_c& _menu, const char* _list) {
    std::vector<std::u16string> texts;
    list_box_c* list = find<list_box_c>(_menu, "list_box_c", _list);
    for (int i = 0; i < list->getItemCount(); ++i) texts.push_back(list->getItemText(i));
    return texts;
  }
  // The hidden data texts of the rows of _list.
  static std::vector<std::u16string> rowData(game_menu_c& _menu, const char* _list) {
    std::vector<std::u16string> texts;
    list_box_c* list = find<list_box_c>(_menu, "list_box_c", _list);
    for (int i = 0; i < list->getItemCount(); ++i) texts.push_back(list->getItemData(i));
    return texts;
  }
  // The start-up configuration with a save slot limit of _max.
  void limitSaveSlots(int _max) {
    script_c config;
    const std::string text =
        "app_name = 'Test Game' reg_key = 'Test Maker' save_slots_max = " + std::to_string(_max) + "\n";
    config.load("config.lua", nullptr, text.c_str());
    config.call(nullptr, 0);
    quiet_startup_services_c startup(services);
    startup_config_c::get().readFrom(config, startup);
  }
  // A save file of slot _slot holding the current profile, saved at a fixed time.
  void writeSlot(int _slot, const local_time_s& _time = local_time_s{2026, 3, 7, 9, 5, 0}) {
    save_header_c header;
    header.write(*players->getProfile(), 0, _time);
    players->writeSave(_slot + 1, header.data(), save_header_c::SIZE);
  }
  void writeQuick(int _slot) {
    save_header_c header;
    header.write(*players->getProfile(), 0, local_time_s{2026, 3, 7, 9, 5, 0});
    players->writeQuicksave(_slot + 1, header.data(), save_header_c::SIZE);
  }
  // A save file of slot _slot (a quick save with _quick) as another version of the game writes it:
  // the right magic, a version this game does not load.
  void writeOtherVersion(int _slot, bool _quick) {
    save_header_c header;
    header.write(*players->getProfile(), 0, local_time_s{2026, 3, 7, 9, 5, 0});
    header.setU32(save_header_c::VERSION_AT, save_header_c::VERSION + 1);
    if (_quick)
      players->writeQuicksave(_slot + 1, header.data(), save_header_c::SIZE);
    else
      players->writeSave(_slot + 1, header.data(), save_header_c::SIZE);
  }
  // The plane stored in the profile file.
  std::string storedPlane() const {
    const save_header_c header = players->getProfileHeader();
    return std::string(reinterpret_cast<const char*>(header.data() + save_header_c::PLANE_AT));
  }

  environment_guard_c guard;
  std::unique_ptr<players_c> players;
};

// --- Plane parameters.

TEST_F(menu_saves_test, PlaneTablesAreKeyedByFileIgnoringCaseAndALaterOneReplaces) {
  game_menu_c& menu = loaded();
  ASSERT_EQ(2u, menu.planeParams.size());
  const game_menu_c::plane_params_s* hawk = menu.findPlaneParams("Planes/Hawk.lua");
  ASSERT_NE(nullptr, hawk);
  // The second table of the file replaced the first whole: its own keys and the defaults.
  EXPECT_EQ(0, hawk->nameId);
  EXPECT_EQ(900, hawk->descriptionId);
  EXPECT_FLOAT_EQ(45 * 0.017453292f, hawk->angle);
  EXPECT_FLOAT_EQ(35 * 0.017453292f, hawk->fov);
  EXPECT_FLOAT_EQ(15, hawk->scale);
  EXPECT_FLOAT_EQ(0, hawk->rotationSpeed);
  EXPECT_EQ("", hawk->object);
  // The table without "file" is kept under the empty key.
  const game_menu_c::plane_params_s* nameless = menu.findPlaneParams("");
  ASSERT_NE(nullptr, nameless);
  EXPECT_EQ(5, nameless->nameId);
}

TEST_F(menu_saves_test, AFullPlaneTableConvertsDegreesAndTruncatesIds) {
  write("menu/menu.lua", std::string(MENU_LUA) + "plane_params = { 'hawk' }\n");
  game_menu_c& menu = makeCore();
  const game_menu_c::plane_params_s* hawk = menu.findPlaneParams("planes/hawk.lua");
  ASSERT_NE(nullptr, hawk);
  EXPECT_EQ(7, hawk->nameId);
  EXPECT_FLOAT_EQ(90 * 0.017453292f, hawk->angle);
  EXPECT_FLOAT_EQ(180 * 0.017453292f, hawk->fov);
  EXPECT_FLOAT_EQ(2, hawk->scale);
  EXPECT_FLOAT_EQ(3, hawk->rotationSpeed);
  EXPECT_EQ("hawk.scn", hawk->object);
}

TEST_F(menu_saves_test, ATableWithoutFileWritesItsLine) {
  makeCore();
  EXPECT_NE(std::string::npos, takeErrors().find("menu error: no file name key for plane params nofile\n"));
}

TEST_F(menu_saves_test, ThePlaneTableArrayEndsAtItsFirstEmptyEntry) {
  write("menu/menu.lua", std::string(MENU_LUA) + "plane_params = { 'hawk', '', 'nofile' }\n");
  game_menu_c& menu = makeCore();
  EXPECT_EQ(1u, menu.planeParams.size());
  EXPECT_NE(nullptr, menu.findPlaneParams("planes/hawk.lua"));
  EXPECT_EQ(nullptr, menu.findPlaneParams(""));
  EXPECT_EQ(std::string::npos, takeErrors().find("no file name key"));
}

TEST_F(menu_saves_test, AnInstalledBridgeReadsThePlaneParametersInstead) {
  int calls = 0;
  services.bridges.readPlaneParams = [&](game_menu_c&, script_c&) { ++calls; };
  game_menu_c& menu = makeCore();
  EXPECT_EQ(1, calls);
  EXPECT_TRUE(menu.planeParams.empty());
}

// --- The planes of the mission.

TEST_F(menu_saves_test, ASelectedPlaneDifferingOnlyInCaseIsTheFirst) {
  game_menu_c& menu = loaded();
  players->selectPlane("PLANES/hawk.LUA");
  EXPECT_EQ(0, menu.getCurrentPlaneIndex("campaign1"));
  EXPECT_EQ("PLANES/hawk.LUA", players->getSelectedPlane());
  players->selectPlane("planes/falcon.lua");
  EXPECT_EQ(2, menu.getCurrentPlaneIndex("campaign1"));
  EXPECT_STREQ("planes/falcon.lua", menu.getCurrentPlane("campaign1"));
}

TEST_F(menu_saves_test, APlaneTheMissionDoesNotOfferIsRepairedToTheFirstAndWritten) {
  game_menu_c& menu = loaded();
  players->selectPlane("planes/owl.lua");
  EXPECT_EQ(0, menu.getCurrentPlaneIndex("campaign1"));
  EXPECT_EQ("planes/Hawk.lua", players->getSelectedPlane());
  EXPECT_EQ("planes/Hawk.lua", storedPlane());
  const string_c other("planes/none.lua");
  players->selectPlane("planes/eagle.lua");
  EXPECT_EQ(0, menu.getMenuPlaneIndex("campaign1", &other));
  EXPECT_EQ("planes/Hawk.lua", players->getSelectedPlane());
}

// A selected plane whose script the data does not hold (removed, renamed, or chosen with another
// data set) would stop every start where the menus load it: loading the menus replaces it with the
// first plane of the pilot's list, names both once on the error stream and writes the profile. A
// plane whose script is there stays, whether the mission offers it or not.
TEST_F(menu_saves_test, APlaneTheDataDoesNotHoldGivesWayToTheFirstOfTheList) {
  std::filesystem::create_directories(std::filesystem::current_path() / "planes");
  write("planes/kept.lua", "model = 'kept.nob'\n");
  const struct {
    const char* campaign;  // the profile's campaign group
    int mission;
    const char* selected;
    const char* flown;
    bool named;
  } cases[] = {
      // No campaign: the first group by name with plane lists ("bare" has none).
      {"", 0, "planes/tornado", "planes/Hawk.lua", true},
      // The campaign's list of the current mission: mission 1 offers the second list.
      {"campaign1", 1, "planes/tornado", "planes/owl.lua", true},
      {"unknown", 0, "planes/tornado", "planes/Hawk.lua", true},
      {"", 0, "planes/kept", "planes/kept", false},
      {"", 0, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected + std::string(" in ") + c.campaign);
    players->createProfile(u"Ace", c.campaign, 1);
    players->getProfile()->setCurrentMission(c.mission);
    players->selectPlane(c.selected);
    // Each row is a start of the game, which tells its lines anew.
    told_lines_c::forgetAll();
    game_menu_c& menu = makeCore();
    takeErrors();
    menu.loadMenu(0);
    EXPECT_EQ(c.flown, players->getSelectedPlane());
    EXPECT_EQ(c.flown, storedPlane());
    const std::string named = "pilot profile: the plane \"" + std::string(c.selected) + "\" is not in the data (no \"" +
                              c.selected + ".lua\"); the first plane of the list, \"" + c.flown + "\", is flown instead\n";
    EXPECT_EQ(c.named ? named : "", takeErrors());
    menu.unloadMenu();
  }
}

// A pilot chosen or a save loaded by a page script after the menus were loaded may bring such a
// plane too: the next frame of the menus, and a level about to start, replace it the same way,
// naming it once.
TEST_F(menu_saves_test, APlaneTheDataDoesNotHoldIsReplacedAfterTheMenusLoadedAndBeforeALevel) {
  game_menu_c& menu = loaded();
  takeErrors();
  // The menus' loading named the fixture's plane already: each line is told once while the game
  // runs, so what was told is forgotten here.
  told_lines_c::forgetAll();
  const std::string named = "pilot profile: the plane \"planes/tornado\" is not in the data (no "
                            "\"planes/tornado.lua\"); the first plane of the list, \"planes/Hawk.lua\", is flown instead\n";
  players->selectPlane("planes/tornado");
  menu.update(0.0);
  EXPECT_EQ("planes/Hawk.lua", players->getSelectedPlane());
  EXPECT_EQ("planes/Hawk.lua", storedPlane());
  EXPECT_EQ(named, takeErrors());
  menu.update(0.0);
  EXPECT_EQ("", takeErrors());

  // Replaced again, told once while the game runs.
  players->selectPlane("planes/tornado");
  menu.startLevel("campaign1", false);
  EXPECT_EQ("planes/Hawk.lua", players->getSelectedPlane());
  EXPECT_EQ("", takeErrors());
}

TEST_F(menu_saves_test, DisabledPlanesAreNotCountedAndTheMissionChoosesTheList) {
  game_menu_c& menu = loaded();
  EXPECT_EQ(3, menu.getPlanesNumber("campaign1"));
  players->disablePlaneInMission(0, 1);
  EXPECT_EQ(2, menu.getPlanesNumber("campaign1"));
  // Mission 5 with two lists offers the second.
  players->getProfile()->setCurrentMission(5);
  EXPECT_EQ(1, menu.getPlanesNumber("campaign1"));
  EXPECT_STREQ("planes/owl.lua", menu.getCurrentPlane("campaign1"));
  EXPECT_EQ("planes/owl.lua", players->getSelectedPlane());
}

TEST_F(menu_saves_test, APlaneCountsAsDisabledOnlyByTheFlagsOfTheCurrentMission) {
  // campaign1 has two lists: even missions offer planes_a (3 planes), odd ones planes_b (1).
  struct case_s {
    int mission;
    int disabledMission;
    int disabledPlane;
    int count;
    const char* firstPlane;
  };
  const case_s cases[] = {
      {2, 2, 1, 2, "planes/Hawk.lua"},  {2, 0, 1, 3, "planes/Hawk.lua"}, {4, 4, 0, 2, "planes/Hawk.lua"},
      {5, 5, 0, 0, "planes/owl.lua"},   {5, 1, 0, 1, "planes/owl.lua"},  {1, 1, 0, 0, "planes/owl.lua"},
      {3, 1, 0, 1, "planes/owl.lua"},
  };
  game_menu_c& menu = loaded();
  for (const case_s& c : cases) {
    for (int mission = 0; mission < 6; ++mission)
      for (int plane = 0; plane < 3; ++plane) players->enablePlaneInMission(mission, plane);
    players->getProfile()->setCurrentMission(c.mission);
    players->disablePlaneInMission(c.disabledMission, c.disabledPlane);
    players->selectPlane("planes/none.lua");
    EXPECT_EQ(c.count, menu.getPlanesNumber("campaign1")) << "mission " << c.mission;
    EXPECT_STREQ(c.firstPlane, menu.getCurrentPlane("campaign1")) << "mission " << c.mission;
  }
}

TEST_F(menu_saves_test, GroupsWithoutListsAnswerNothingAndUnknownGroupsWriteTheirLine) {
  game_menu_c& menu = loaded();
  players->selectPlane("planes/owl.lua");
  const string_c owl("planes/owl.lua");
  EXPECT_EQ(0, menu.getMenuPlaneIndex("bare", &owl));
  EXPECT_EQ(0, menu.getCurrentPlaneIndex("bare"));
  EXPECT_EQ(nullptr, menu.getCurrentPlane("bare"));
  EXPECT_EQ(0, menu.getPlanesNumber("bare"));
  EXPECT_EQ("", takeErrors());
  EXPECT_EQ("planes/owl.lua", players->getSelectedPlane());

  EXPECT_EQ(0, menu.getCurrentPlaneIndex("nowhere"));
  EXPECT_EQ(nullptr, menu.getCurrentPlane("nowhere"));
  EXPECT_EQ(0, menu.getPlanesNumber("nowhere"));
  const std::string errors = takeErrors();
  EXPECT_NE(std::string::npos, errors.find("menu error: no description for level group 'nowhere'\n"));
  EXPECT_EQ("planes/owl.lua", players->getSelectedPlane());
}

TEST_F(menu_saves_test, AnEmptyPlaneListSelectsNothing) {
  write("menu/menu.lua", std::string(MENU_LUA) + "planes_a = {}\n");
  game_menu_c& menu = loaded();
  players->selectPlane("planes/owl.lua");
  EXPECT_EQ(0, menu.getCurrentPlaneIndex("campaign1"));
  EXPECT_EQ(nullptr, menu.getCurrentPlane("campaign1"));
  EXPECT_EQ("planes/owl.lua", players->getSelectedPlane());
}

TEST_F(menu_saves_test, PlaneDescriptionsShowTheirTextOrAnEmptyOneWithALine) {
  game_menu_c& menu = loaded();
  text_box_c* box = find<text_box_c>(menu, "text_box_c", "desc");
  menu.showPlaneDescription("desc", "planes/HAWK.lua");
  EXPECT_EQ(u"A fast fighter", box->getText());
  EXPECT_EQ("", takeErrors());
  menu.showPlaneDescription("desc", "planes/owl.lua");
  EXPECT_EQ(u"", box->getText());
  EXPECT_EQ("menu error: no description for plane planes/owl.lua\n", takeErrors());
}

// --- Save lists.

TEST_F(menu_saves_test, WithoutSavesTheSaveListOffersOneEmptySlot) {
  game_menu_c& menu = loaded();
  menu.refreshSaves("saves", "quick");
  EXPECT_EQ(std::vector<std::u16string>{u"(empty slot)"}, rows(menu, "saves"));
  EXPECT_TRUE(rows(menu, "quick").empty());
}

TEST_F(menu_saves_test, MissingSlotsShowTheEmptyTextAndRowsShowNameTimeAndLevel) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  writeSlot(0);
  players->getProfile()->setCurrentMission(1);
  writeSlot(2, local_time_s{2027, 11, 30, 23, 59, 59});
  writeQuick(1);
  game_menu_c& menu = loaded();
  menu.refreshSaves("saves", "quick");
  const std::vector<std::u16string> expected = {u"Ace 2026-03-07 09:05 First Strike", u"(empty slot)",
                                                u"Ace 2027-11-30 23:59 Second Wave", u"(empty slot)"};
  EXPECT_EQ(expected, rows(menu, "saves"));
  const std::vector<std::u16string> quick = {u"(empty slot)", u"Ace 2026-03-07 09:05 Second Wave"};
  EXPECT_EQ(quick, rows(menu, "quick"));
}

// A slot whose file another version of the game wrote is no free slot: its row says so, in the
// list and as the row for a new save; a slot without a file stays empty.
TEST_F(menu_saves_test, ASlotHoldingASaveOfAnotherVersionSaysSo) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  writeSlot(0);
  writeOtherVersion(1, false);
  writeOtherVersion(0, true);
  writeQuick(2);
  game_menu_c& menu = loaded();
  menu.refreshSaves("saves", "quick");
  const std::vector<std::u16string> saves = {u"Ace 2026-03-07 09:05 First Strike", u"(other version)"};
  EXPECT_EQ(saves, rows(menu, "saves"));
  const std::vector<std::u16string> quick = {u"(other version)", u"(empty slot)", u"Ace 2026-03-07 09:05 First Strike"};
  EXPECT_EQ(quick, rows(menu, "quick"));
  // The page's script tells such a row from an empty one by its data text; no other row has one.
  const std::vector<std::u16string> savesData = {u"", u"other version"};
  EXPECT_EQ(savesData, rowData(menu, "saves"));
  const std::vector<std::u16string> quickData = {u"other version", u"", u""};
  EXPECT_EQ(quickData, rowData(menu, "quick"));
}

TEST_F(menu_saves_test, EachRowShowsThePilotNameItsSaveHolds) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  writeSlot(0);
  players->setPilotName(wstring_c(u"Bob"));
  writeSlot(1);
  players->setPilotName(wstring_c(u"Cid"));
  game_menu_c& menu = loaded();
  menu.refreshSaves("saves", "quick");
  const std::vector<std::u16string> expected = {u"Ace 2026-03-07 09:05 First Strike",
                                                u"Bob 2026-03-07 09:05 First Strike", u"(empty slot)"};
  EXPECT_EQ(expected, rows(menu, "saves"));
}

TEST_F(menu_saves_test, TheEmptyRowForANewSaveFollowsTheConfiguredSlotLimit) {
  limitSaveSlots(3);
  ASSERT_EQ(3, startup_config_c::get().getSaveSlotsMax());
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  game_menu_c& menu = loaded();
  // Slots 0 and 1: files 1 and 2 are below the limit, one empty row follows; with slot 2 the
  // last file is the limit and no row follows.
  const size_t rowsAfter[] = {2, 3, 3};
  for (int slot = 0; slot < 3; ++slot) {
    writeSlot(slot);
    menu.refreshSaves("saves", "quick");
    EXPECT_EQ(rowsAfter[slot], rows(menu, "saves").size()) << "after slot " << slot;
  }
}

TEST_F(menu_saves_test, AFullSlotRangeGetsNoExtraRowAndALevelWithoutTextAddsNothing) {
  players->createProfile(wstring_c(u"Ace"), "elsewhere", 1);
  for (int slot = 0; slot < 20; ++slot) writeSlot(slot);
  game_menu_c& menu = loaded();
  menu.refreshSaves("saves", "quick");
  const std::vector<std::u16string> texts = rows(menu, "saves");
  ASSERT_EQ(20u, texts.size());
  EXPECT_EQ(u"Ace 2026-03-07 09:05 ", texts.back());
}

TEST_F(menu_saves_test, ARememberedRowPastTheEndSelectsNothingAndTheScrollBarFollowsTheRows) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  for (int slot = 0; slot < 4; ++slot) writeSlot(slot);
  game_menu_c& menu = loaded();
  menu.refreshSaves("tiny", "quick");
  list_box_c* list = find<list_box_c>(menu, "list_box_c", "tiny");
  ASSERT_EQ(5, list->getItemCount());
  EXPECT_NE(nullptr, list->getVerticalBar());
  list->select(2);
  menu.refreshSaves("tiny", "quick");
  EXPECT_EQ(2, list->getSelected());
  list->select(4);
  players->deleteSave(3);
  menu.refreshSaves("tiny", "quick");
  EXPECT_EQ(4, list->getItemCount());
  EXPECT_EQ(-1, list->getSelected());

  menu.refreshSaves("saves", "quick");
  EXPECT_EQ(nullptr, find<list_box_c>(menu, "list_box_c", "saves")->getVerticalBar());
}

TEST_F(menu_saves_test, HistoryRowsNameTheLevelOrShowTheMissingText) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);  // history of mission 1
  players->getProfile()->setCurrentMission(2);
  players->writeProfile();  // history of mission 3, at level 2 of two: no name
  game_menu_c& menu = loaded();
  menu.refreshHistory("history");
  const std::vector<std::u16string> expected = {u"First Strike", u"(not flown)", u""};
  EXPECT_EQ(expected, rows(menu, "history"));
}

TEST_F(menu_saves_test, DeletingTakesTheSavesSelectionBeforeTheHistorySelection) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  writeSlot(0);
  writeSlot(1);
  game_menu_c& menu = loaded();
  menu.refreshSaves("saves", "quick");
  menu.refreshHistory("history");
  find<list_box_c>(menu, "list_box_c", "saves")->select(1);
  find<list_box_c>(menu, "list_box_c", "history")->select(0);
  menu.deleteSelectedSave("saves", "history");
  EXPECT_TRUE(players->saveExists(0));
  EXPECT_FALSE(players->saveExists(1));
  EXPECT_TRUE(players->historySaveExists(0));
  // The lists are not refreshed by a delete.
  EXPECT_EQ(3u, rows(menu, "saves").size());

  find<list_box_c>(menu, "list_box_c", "saves")->select(-1);
  menu.deleteSelectedSave("saves", "history");
  EXPECT_FALSE(players->historySaveExists(0));
  EXPECT_TRUE(players->saveExists(0));
}

TEST_F(menu_saves_test, MissingListsDoNothing) {
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  writeSlot(0);
  game_menu_c& menu = loaded();
  find<list_box_c>(menu, "list_box_c", "saves")->addItem(u"kept", nullptr);
  menu.refreshSaves("saves", "nothing");
  menu.refreshHistory("nothing");
  menu.deleteSelectedSave("nothing", "nothing");
  EXPECT_EQ(std::vector<std::u16string>{u"kept"}, rows(menu, "saves"));
  EXPECT_TRUE(players->saveExists(0));
}

TEST_F(menu_saves_test, WithADialogOpenTheListsAndTheNameBoxAreTheMenuPagesOwn) {
  write("menu/menu.lua", std::string(MENU_LUA) + "dialogs_file = 'menu/dialogs.xml'\n");
  write("menu/dialogs.xml", "<menu><page><name>Ask</name>" + widget("list_box", "saves", 0, 100, FONT) +
                                widget("list_box", "quick", 110, 100, FONT) +
                                widget("list_box", "history", 220, 100, FONT) +
                                widget("edit_box", "difficulty", 330, 20) + "</page></menu>");
  players->createProfile(wstring_c(u"Ace"), "campaign1", 1);
  writeSlot(0);
  game_menu_c& menu = loaded();
  menu.showDialog("Ask");
  ASSERT_TRUE(menu.dialogOpen);
  menu.refreshSaves("saves", "quick");
  menu.refreshHistory("history");
  EXPECT_EQ(2u, rows(menu, "saves").size());
  EXPECT_EQ(std::vector<std::u16string>{u"First Strike"}, rows(menu, "history"));
  for (const char* name : {"saves", "quick", "history"}) {
    const list_box_c* list = static_cast<list_box_c*>(menu.findWidget(menu.dialogApp.get(), "list_box_c", name));
    ASSERT_NE(nullptr, list) << name;
    EXPECT_EQ(0, list->getItemCount()) << name;
  }

  // The name is read from the menu page, the difficulty from the chooser of the open dialog.
  find<edit_box_c>(menu, "edit_box_c", "name")->setText(wstring_c(u"Bob"));
  menu.addChooserText("difficulty", 1);
  menu.addChooserText("difficulty", 2);
  menu.setChooserState("difficulty", 1);
  menu.createNewPilot("name", "campaign1", "difficulty");
  EXPECT_EQ(u"Bob", players->getProfile()->getPilotName());
  EXPECT_EQ(1, players->getDifficultyLevel());
}

// A profile that could not be read at start-up was kept aside: the first start of the menus says so
// in the message dialog, with its title and text; later starts do not.
TEST_F(menu_saves_test, ADamagedProfileKeptAsideIsToldOnceInTheMessageDialog) {
  write("menu/menu.lua", std::string(MENU_LUA) + "dialogs_file = 'menu/dialogs.xml'\n");
  write("menu/dialogs.xml", "<menu><page><name>Other</name></page><page><name>Message</name>" +
                                widget("label", "text1", 0, 20, FONT) + widget("label", "text2", 30, 20, FONT) +
                                widget("button", "Button1", 60, 20, FONT) + "</page></menu>");
  write("strings.txt", std::string(STRINGS) + "[OK,47]OK\n[TITLE,1100]Damaged\n[TEXT,1101]Kept aside\n");
  app->loadAppStrings();
  std::ofstream(players->getSavePath(0), std::ios::binary | std::ios::trunc) << "not a profile";
  players->initialize();
  game_menu_c& menu = loaded();
  ASSERT_TRUE(menu.dialogOpen);
  EXPECT_EQ("Message", std::string(menu.dialogApp->getCurrentPage()->getName().c_str()));
  const auto text = [&](const char* _class, const char* _name) {
    return std::u16string(static_cast<label_c*>(menu.findWidget(menu.dialogApp.get(), _class, _name))->getText().c_str());
  };
  EXPECT_EQ(u"Damaged", text("label_c", "text1"));
  EXPECT_EQ(u"Kept aside", text("label_c", "text2"));
  menu.exitDialog();
  menu.startMenu();
  EXPECT_FALSE(menu.dialogOpen);
}

// A damaged profile left where it is, and a save folder that cannot be used: the first start of
// the menus opens the notice with its title and, in its text box, what is wrong, the file or
// folder and what to do, each a paragraph of its own; later starts do not.
TEST_F(menu_saves_test, AProfileLeftInPlaceOrASaveFolderThatCannotBeUsedIsToldOnceInTheNotice) {
  write("menu/menu.lua", std::string(MENU_LUA) + "dialogs_file = 'menu/dialogs.xml'\n");
  write("menu/dialogs.xml", "<menu><page><name>Other</name></page><page><name>Notice</name>" +
                                widget("label", "text1", 0, 20, FONT) + widget("text_box", "notice", 30, 80, FONT) +
                                widget("button", "Button1", 120, 20, FONT) + "</page></menu>");
  write("strings.txt", std::string(STRINGS) +
                           "[OK,47]OK\n[TITLE,1100]Damaged\n[LEFT,1111]Left in place:\n[MOVE,1112]Move it\n"
                           "[OFF,1113]No saving\n[UNUSABLE,1114]Unusable:\n[FIX,1115]Fix it\n");
  app->loadAppStrings();
  const std::string profile = players->getSavePath(0);
  const std::string folder = players->getSaveFolder();
  const auto noticeText = [](game_menu_c& _menu) {
    const text_box_c* box =
        static_cast<text_box_c*>(_menu.findWidget(_menu.dialogApp.get(), "text_box_c", game_menu_c::NOTICE_TEXT_BOX));
    return box ? std::u16string(box->getText().c_str()) : std::u16string(u"(no text box)");
  };
  const auto title = [](game_menu_c& _menu) {
    return std::u16string(
        static_cast<label_c*>(_menu.findWidget(_menu.dialogApp.get(), "label_c", "text1"))->getText().c_str());
  };
  const auto wide = [](const std::string& _text) { return std::u16string(formatWide(u"%hs", _text.c_str()).c_str()); };
  {
    SCOPED_TRACE("a damaged profile left in place");
    std::ofstream(profile, std::ios::binary | std::ios::trunc) << "not a profile";
    std::ofstream(folder + "/save000-damaged.bin") << "kept";
    for (int n = 2; n <= players_c::DAMAGED_PROFILE_NAMES; ++n)
      std::ofstream(folder + "/save000-damaged-" + std::to_string(n) + ".bin") << "kept";
    players->initialize();
    game_menu_c& menu = loaded();
    ASSERT_TRUE(menu.dialogOpen);
    EXPECT_STREQ("Notice", menu.dialogApp->getCurrentPage()->getName().c_str());
    EXPECT_EQ(u"Damaged", title(menu));
    EXPECT_EQ(u"Left in place:\n\n" + wide(profile) + u"\n\nMove it", noticeText(menu));
    menu.exitDialog();
    menu.startMenu();
    EXPECT_FALSE(menu.dialogOpen);
    core.reset();
    std::filesystem::remove_all(folder);
  }
  {
    SCOPED_TRACE("a save folder that is a file");
    std::ofstream(folder) << "a file";
    players->initialize();
    game_menu_c& menu = loaded();
    ASSERT_TRUE(menu.dialogOpen);
    EXPECT_STREQ("Notice", menu.dialogApp->getCurrentPage()->getName().c_str());
    EXPECT_EQ(u"No saving", title(menu));
    EXPECT_EQ(u"Unusable:\n\n" + wide(folder) + u": it is a file, not a folder\n\nFix it", noticeText(menu));
    menu.exitDialog();
    menu.startMenu();
    EXPECT_FALSE(menu.dialogOpen);
    std::filesystem::remove(folder);
  }
}

// --- Pilots.

TEST_F(menu_saves_test, ANewPilotIsCutTo12CharactersSetUpByTheMenuScriptAndConfirmed) {
  game_menu_c& menu = loaded();
  find<edit_box_c>(menu, "edit_box_c", "name")->setText(wstring_c(u"Fifteen-Letter!"));
  menu.addChooserText("difficulty", 1);
  menu.addChooserText("difficulty", 2);
  menu.addChooserText("difficulty", 3);
  menu.setChooserState("difficulty", 2);
  menu.createNewPilot("name", "campaign1", "difficulty");
  EXPECT_EQ(u"Fifteen-Lett", players->getProfile()->getPilotName());
  EXPECT_EQ(2, players->getDifficultyLevel());
  EXPECT_STREQ("campaign1", players->getCampaign2());
  EXPECT_TRUE(players->canContinue());
  EXPECT_STREQ("StatusEskadry", menu.currentPageName());
  EXPECT_EQ("campaign1", std::string(menu.configLua->getArrayString("initialized", 0, "")));
  // What InitializeGame set is the confirmed copy: cancelling keeps it.
  players->cancelPilotsChanges();
  players->cancelGlobalsChanges();
  EXPECT_EQ(4, players->getRank(0));
  EXPECT_FLOAT_EQ(1.5f, players->getFloatGlobal(2));
  // The new profile was written.
  EXPECT_EQ(u"Fifteen-Lett", players->getProfileHeader().getPilotName());
}

TEST_F(menu_saves_test, ARangeChooserGivesItsStateAsTheDifficulty) {
  game_menu_c& menu = loaded();
  find<edit_box_c>(menu, "edit_box_c", "name")->setText(wstring_c(u"Ace"));
  // States 0..2 show the numbers 1..3; the profile takes the state.
  menu.setChooserMin("difficulty", 1);
  menu.setChooserMax("difficulty", 3);
  menu.setChooserState("difficulty", 2);
  ASSERT_EQ(3, menu.getChooserState("difficulty"));
  menu.createNewPilot("name", "campaign1", "difficulty");
  EXPECT_EQ(2, players->getDifficultyLevel());
}

TEST_F(menu_saves_test, WithoutAnInitializeFunctionNothingIsCalled) {
  write("menu/menu.lua", std::string(MENU_LUA) + "InitializeGame = 5\n");
  game_menu_c& menu = loaded();
  find<edit_box_c>(menu, "edit_box_c", "name")->setText(wstring_c(u"Ace"));
  menu.addChooserText("difficulty", 1);
  menu.createNewPilot("name", "campaign1", "difficulty");
  EXPECT_EQ(u"Ace", players->getProfile()->getPilotName());
  EXPECT_EQ(0, players->getRank(0));
  EXPECT_STREQ("StatusEskadry", menu.currentPageName());
}

TEST_F(menu_saves_test, AFailingInitializeFunctionPropagates) {
  write("menu/menu.lua", std::string(MENU_LUA) + "function InitializeGame() error('no campaign data') end\n");
  game_menu_c& menu = loaded();
  find<edit_box_c>(menu, "edit_box_c", "name")->setText(wstring_c(u"Ace"));
  menu.addChooserText("difficulty", 1);
  try {
    menu.createNewPilot("name", "campaign1", "difficulty");
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("no campaign data"));
  }
  EXPECT_STREQ("Saves", menu.currentPageName());
}

TEST_F(menu_saves_test, ANewPilotNeedsBothWidgets) {
  game_menu_c& menu = loaded();
  find<edit_box_c>(menu, "edit_box_c", "name")->setText(wstring_c(u"Ace"));
  // "difficulty" has no chooser record yet.
  menu.createNewPilot("name", "campaign1", "difficulty");
  menu.addChooserText("difficulty", 1);
  menu.createNewPilot("missing", "campaign1", "difficulty");
  EXPECT_FALSE(players->canContinue());
  EXPECT_EQ("", std::string(menu.configLua->getArrayString("initialized", 0, "")));
  EXPECT_STREQ("Saves", menu.currentPageName());
}

TEST_F(menu_saves_test, ThePilotNameIsEditedThroughAnEditBox) {
  game_menu_c& menu = loaded();
  edit_box_c* box = find<edit_box_c>(menu, "edit_box_c", "name");
  box->setText(wstring_c(u"Thirteen-char"));
  menu.setPlayersName("NAME");
  EXPECT_EQ(u"Thirteen-cha", players->getProfile()->getPilotName());
  EXPECT_EQ(u"Thirteen-cha", players->getProfileHeader().getPilotName());
  box->setText(wstring_c(u"other"));
  menu.insertPlayersName("name");
  EXPECT_EQ(u"Thirteen-cha", box->getText());
}

// --- The script functions.

class menu_saves_script_test : public menu_saves_test {
protected:
  void SetUp() override {
    addGamePackageOpener(tolua_ui_package_open);
    menu_saves_test::SetUp();
  }
  void TearDown() override {
    menu_saves_test::TearDown();
    removeGamePackageOpener(tolua_ui_package_open);
  }
  // Runs _code in the menu page set's state (a bare state: check stands in for assert); the error
  // message, empty on success.
  std::string run(game_menu_c& _menu, const std::string& _code) {
    lua_State* state = _menu.menuLua;
    const std::string code = "local function check(c) if not c then error('check failed', 2) end end\n" + _code;
    if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
      const std::string message = lua_tostring(state, -1);
      lua_pop(state, 1);
      return message;
    }
    return "";
  }
};

// Each function's self and argument checks: its declared types in order, the arguments it needs, a
// surplus argument. No call gets through a check, so nothing is called: the page stays.
TEST_F(menu_saves_script_test, EachFunctionChecksItsSelfAndArguments) {
  game_menu_c& menu = loaded();
  const std::string cases = R"lua(
local S, N, P = "string", "number", "const string_c"
local functions = {
  {"getMenuPlaneIndex", {S, P}}, {"getCurrentPlaneIndex", {S}}, {"getCurrentPlane", {S}},
  {"getPlanesNumber", {S}}, {"showPlaneBigImage", {S, S}}, {"showPlaneSmallImage", {S, S}},
  {"showPlaneDescription", {S, S}}, {"showPlaneName", {S, S}}, {"planeBig_Refresh", {S, S, S, S}},
  {"planeSmall_Refresh", {S, S, S, S}}, {"plane_Prev", {S}}, {"plane_Next", {S}}, {"plane_Refresh", {S}},
  {"plane_PrevDecal", {}}, {"plane_NextDecal", {}}, {"plane_isPrevDecal", {}}, {"plane_isNextDecal", {}},
  {"getCurrentLevel", {S}}, {"setCurrentLevel", {S, N}}, {"getNumberOfLevels", {S}},
  {"shouldAskForSkipLevel", {}}, {"showLevelImage", {S, N, S}}, {"showLevelImageFromSave", {S, N}},
  {"showLevelImageFromHistorySave", {S, N}}, {"showLevelImageFromQuickSave", {S, N}},
  {"showLevelName", {S, N, S}}, {"showLevelBriefing", {S, N, S}}, {"levelRefresh", {S, N, S, S, S}},
  {"createNewPilot", {S, S, S}}, {"showPlayersName", {S}}, {"refreshSaves", {S, S}}, {"refreshHistory", {S}},
  {"deleteSelectedSave", {S, S}}, {"refreshKillboard", {}},
}
local menu = game_menu_c:instance()
local valid = {[S] = "x", [N] = 1}
local function message(f, self, args, count)
  local ok, text = pcall(f, self, unpack(args, 1, count))
  if ok then return "(no error)" end
  return text
end
local function wanted(name, position, given, declared)
  return "error in function '" .. name .. "'.\n     argument #" .. position .. " is '" .. given .. "'; '" ..
         declared .. "' expected.\n"
end
local function expect(got, want, what)
  if got ~= want then error(what .. ": [" .. tostring(got) .. "] instead of [" .. want .. "]", 0) end
end
for _, entry in ipairs(functions) do
  local name, declared = entry[1], entry[2]
  local f = game_menu_c[name]
  local n = #declared
  local args = {}
  for i = 1, n do args[i] = valid[declared[i]] end
  expect(message(f, nil, args, n), "invalid 'self' in function '" .. name .. "'", name .. " nil self")
  expect(message(f, 5, args, n), wanted(name, 1, "number", "game_menu_c"), name .. " number self")
  for i = 1, n do
    local wrong = {}
    for j = 1, i - 1 do wrong[j] = args[j] end
    wrong[i] = {}
    expect(message(f, menu, wrong, i), wanted(name, i + 1, "table", declared[i]), name .. " argument " .. i)
  end
  if n > 0 then
    expect(message(f, menu, args, n - 1), wanted(name, n + 1, "[no object]", declared[n]), name .. " missing")
  end
  local surplus = {}
  for i = 1, n do surplus[i] = args[i] end
  surplus[n + 1] = 7
  expect(message(f, menu, surplus, n + 1), wanted(name, n + 2, "number", "[no object]"), name .. " surplus")
end
)lua";
  // A script host state: the menu page set's bare state lacks the base functions this needs.
  script_c script;
  openGamePackage(script);
  lua_State* state = script.getState();
  std::string error;
  if (luaL_loadstring(state, cases.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) error = lua_tostring(state, -1);
  EXPECT_EQ("", error);
  EXPECT_STREQ("Saves", menu.currentPageName());
}

// A script that runs after the frame's check (a dialog's, as a click's does) and both loads such a
// plane and hosts a game: the plane is replaced before the level state starts, however the start
// was asked for.
TEST_F(menu_saves_script_test, APlaneBroughtByTheScriptThatStartsAGameIsReplacedBeforeTheLevel) {
  game_menu_c& menu = loaded();
  // The loading named the fixture's plane already, once while the game runs: forgotten here.
  told_lines_c::forgetAll();
  {
    script_c config;  // a game limit for the hosted game
    config.load("config.lua", nullptr, "app_name = 'Test Game' reg_key = 'Test Maker' net_game_limits = { 5 }\n");
    config.call(nullptr, 0);
    quiet_startup_services_c startup(services);
    startup_config_c::get().readFrom(config, startup);
  }
  menu.dialogOpen = true;
  menu.dialogCloseTime = menuTime() + 0.5;
  advanceSeconds(1.0);
  core->tick();
  menu.dialogScript2 = string_c(
      "players_c:instance():selectPlane2('planes/tornado')\n"
      "game_menu_c:instance():createServer('', 8, 0, 0, 0, '', 'campaign1')\n");
  test_state_c state("level", log);
  EXPECT_FALSE(menu.update(0.0));
  EXPECT_EQ(call_log_t{"activate level levels/one.lua"}, calls("activate"));
  EXPECT_EQ("planes/Hawk.lua", players->getSelectedPlane());
  EXPECT_EQ("planes/Hawk.lua", storedPlane());
  EXPECT_EQ("pilot profile: the plane \"planes/tornado\" is not in the data (no \"planes/tornado.lua\"); the first "
            "plane of the list, \"planes/Hawk.lua\", is flown instead\n",
            takeErrors());
}

TEST_F(menu_saves_script_test, ThePlaneOfGetMenuPlaneIndexIsAStringValueOrNil) {
  game_menu_c& menu = loaded();
  EXPECT_NE(std::string::npos,
            run(menu, "game_menu_c:instance():getMenuPlaneIndex('campaign1', 'planes/hawk.lua')")
                .find("error in function 'getMenuPlaneIndex'.\n     argument #3 is 'string'; 'const string_c' "
                      "expected.\n"));
  players->selectPlane("planes/owl.lua");
  EXPECT_EQ("", run(menu, "check(game_menu_c:instance():getMenuPlaneIndex('campaign1', nil) == 0)"));
  EXPECT_EQ("planes/Hawk.lua", players->getSelectedPlane());
  EXPECT_EQ("", run(menu,
                    "local m = game_menu_c:instance()\n"
                    "players_c:instance():selectPlane2('planes/falcon.lua')\n"
                    "check(m:getCurrentPlaneIndex('campaign1') == 2)\n"
                    "check(m:getCurrentPlane('campaign1') == 'planes/falcon.lua')\n"
                    "check(m:getCurrentPlane('bare') == nil)\n"
                    "check(m:getPlanesNumber('campaign1') == 3)\n"
                    "check(m:getNumberOfLevels('campaign1') == 2)\n"
                    "m:setCurrentLevel('campaign1', 1) check(m:getCurrentLevel('campaign1') == 1)\n"
                    "check(m:shouldAskForSkipLevel() == false)\n"));
}

TEST_F(menu_saves_script_test, PlaneImagesChangeNothingAndBothRefreshesAreOneOperation) {
  for (const char* plane : {"hawk", "eagle", "falcon"})
    writePlanePreview(std::string("planes/") + plane + ".lua", "planes/model.nob");
  game_menu_c& menu = loaded();
  picture_box_c* picture = find<picture_box_c>(menu, "picture_box_c", "pic");
  picture->setImage("menu/kept.png");
  text_box_c* box = find<text_box_c>(menu, "text_box_c", "desc");
  box->setText(wstring_c(u"kept"));
  EXPECT_EQ("", run(menu,
                    "local m = game_menu_c:instance()\n"
                    "m:showPlaneBigImage('pic', 'planes/hawk.lua') m:showPlaneSmallImage('pic', 'planes/hawk.lua')\n"
                    "m:planeBig_Refresh('pic', 'desc', 'lbl', 'planes/hawk.lua')\n"
                    "m:planeSmall_Refresh('pic', 'desc', 'lbl', 'planes/hawk.lua')\n"
                    "m:plane_Prev('campaign1') m:plane_Next('campaign1') m:plane_Refresh('campaign1')\n"
                    "m:plane_PrevDecal() m:plane_NextDecal()\n"
                    "check(m:plane_isPrevDecal() == false and m:plane_isNextDecal() == false)\n"
                    "m:showPlaneName('lbl', 'planes/hawk.lua') m:refreshKillboard()\n"));
  EXPECT_TRUE(endsWith(picture->getFilename(), "menu/kept.png")) << picture->getFilename();
  // The refresh shows the plane's description; the picture box only gets the preview ready.
  EXPECT_EQ(u"A fast fighter", box->getText());
  EXPECT_EQ(1u, menu.planePreviews.count("planes/hawk.lua"));
  box->setText(wstring_c(u"kept"));
  // Both refreshes bind the one member: their argument checks name themselves alike.
  for (const char* name : {"planeBig_Refresh", "planeSmall_Refresh"})
    EXPECT_NE(std::string::npos, run(menu, std::string("game_menu_c:instance():") + name + "('pic', 'desc', 'lbl')")
                                     .find(std::string("error in function '") + name +
                                           "'.\n     argument #5 is '[no object]'; 'string' expected.\n"))
        << name;
  EXPECT_EQ("", run(menu, "game_menu_c:instance():showPlaneDescription('desc', 'planes/hawk.lua')"));
  EXPECT_EQ(u"A fast fighter", box->getText());
}

TEST_F(menu_saves_script_test, LevelRefreshOfAGroupWithoutBriefingsStillShowsThePicture) {
  game_menu_c& menu = loaded();
  EXPECT_EQ("", run(menu, "game_menu_c:instance():levelRefresh('campaign1', 1, 'pic', 'desc', 'lbl')"));
  EXPECT_TRUE(endsWith(find<picture_box_c>(menu, "picture_box_c", "pic")->getFilename(), "menu/two.png"));
}

TEST_F(menu_saves_script_test, PagesCreatePilotsAndFillTheSaveLists) {
  game_menu_c& menu = loaded();
  EXPECT_EQ("", run(menu,
                    "local m = game_menu_c:instance()\n"
                    "m:addChooserText('difficulty', 1) m:addChooserText('difficulty', 2)\n"
                    "m:setChooserState('difficulty', 1)\n"));
  find<edit_box_c>(menu, "edit_box_c", "name")->setText(wstring_c(u"Ace"));
  EXPECT_EQ("", run(menu, "game_menu_c:instance():createNewPilot('name', 'campaign1', 'difficulty')"));
  EXPECT_EQ(1, players->getDifficultyLevel());
  EXPECT_STREQ("StatusEskadry", menu.currentPageName());
  menu.goToPage("Saves");
  EXPECT_EQ("", run(menu,
                    "players_c:instance():saveGame(0)\n"
                    "local m = game_menu_c:instance()\n"
                    "m:refreshSaves('saves', 'quick') m:refreshHistory('history') m:showPlayersName('lbl')\n"));
  EXPECT_EQ(2u, rows(menu, "saves").size());
  EXPECT_EQ(std::vector<std::u16string>{u"First Strike"}, rows(menu, "history"));
  EXPECT_EQ("", run(menu, "game_menu_c:instance():deleteSelectedSave('saves', 'history')"));
  EXPECT_TRUE(players->saveExists(0));
}


// --- The shipped pilot pages: their scripts over the real pilot-profile manager.

class shipped_pilot_pages_test : public menu_saves_script_test {
protected:
  void SetUp() override {
    menu_saves_script_test::SetUp();
    write("menu/main.xml", shipped_data::readText("menu/main.xml"));
    write("menu/menu.lua", std::string(MENU_LUA) + "dialogs_file = 'menu/dialogs.xml'\n");
    write("menu/dialogs.xml", shipped_data::readText("menu/dialogs.xml"));
  }
  // Shows _page (when given; showing "NewPilot" empties its name box) and clicks its button _button,
  // with the row _row of the list _list selected first.
  void click(game_menu_c& _menu, const char* _page, const char* _button, const char* _list = nullptr,
             int _row = -1) {
    if (_page) _menu.goToPage(_page);
    if (_list) find<list_box_c>(_menu, "list_box_c", _list)->select(_row);
    ASSERT_EQ("", run(_menu, std::string("Page.ClickObject('") + _button + "')"));
  }
  void create(game_menu_c& _menu, const char16_t* _name) {
    _menu.goToPage("NewPilot");
    find<edit_box_c>(_menu, "edit_box_c", "pilot_name")->setText(wstring_c(_name));
    click(_menu, nullptr, "create");
  }
  // The pilot name of save slot _slot, empty without a valid save.
  std::u16string slotPilot(int _slot) const {
    if (!players->saveExists(_slot)) return u"";
    const save_header_c header = players->getSaveHeader(_slot);
    // 32 code units, ended by a 0 when shorter.
    const std::u16string name(reinterpret_cast<const char16_t*>(header.data() + save_header_c::PILOT_NAME_AT), 32);
    return name.substr(0, name.find(u'\0'));
  }
  std::u16string currentPilot() const { return std::u16string(players->getProfile()->getPilotName().c_str()); }
};

// "Campaign" on Main leads to a new pilot without one, to the squadron page with one.
TEST_F(shipped_pilot_pages_test, CampaignLeadsToANewPilotOrToThePilotsSquadron) {
  game_menu_c& menu = loaded();
  click(menu, "Main", "campaign");
  EXPECT_STREQ("NewPilot", menu.currentPageName());
  create(menu, u"Ace");
  EXPECT_STREQ("StatusEskadry", menu.currentPageName());
  click(menu, "Main", "campaign");
  EXPECT_STREQ("StatusEskadry", menu.currentPageName());
  // Its "New Pilot" leads to the page of a new pilot, whose "Back" returns to the squadron.
  click(menu, nullptr, "new_pilot");
  EXPECT_STREQ("NewPilot", menu.currentPageName());
  click(menu, nullptr, "back");
  EXPECT_STREQ("StatusEskadry", menu.currentPageName());
}

// Delete on the page "Load": a quick save's row deletes nothing, and the message dialog says that
// quick saves are replaced, not deleted; a saved game's row deletes that save without a word.
TEST_F(shipped_pilot_pages_test, DeleteRemovesASavedGameAndSaysThatQuickSavesAreNotDeleted) {
  write("strings.txt", shipped_data::readText("strings.txt"));
  app->loadAppStrings();
  game_menu_c& menu = loaded();
  create(menu, u"Ace");
  players->saveGame(0);
  players->quickSave();
  const auto text = [&](const char* _name) {
    return std::u16string(static_cast<label_c*>(menu.findWidget(menu.dialogApp.get(), "label_c", _name))->getText().c_str());
  };
  menu.goToPage("Load");
  ASSERT_EQ("", run(menu, "game_menu_c:instance():refreshSaves('saves', 'quicksaves')"));
  find<list_box_c>(menu, "list_box_c", "saves")->select(-1);
  click(menu, nullptr, "delete", "quicksaves", 0);
  EXPECT_TRUE(players->quicksaveExists(0));
  EXPECT_TRUE(players->saveExists(0));
  ASSERT_TRUE(menu.dialogOpen);
  EXPECT_STREQ("Message", menu.dialogApp->getCurrentPage()->getName().c_str());
  EXPECT_EQ(u"This save was not deleted", text("text1"));
  // The message is broken into lines between its words, none wider than the label.
  const std::u16string message = text("text2");
  std::u16string joined = message;
  for (char16_t& c : joined)
    if (c == u'\n') c = u' ';
  EXPECT_EQ(u"Quick saves are not deleted: each new quick save replaces the oldest one.", joined);
  EXPECT_NE(std::u16string::npos, message.find(u'\n'));
  auto* label = static_cast<label_c*>(menu.findWidget(menu.dialogApp.get(), "label_c", "text2"));
  ASSERT_TRUE(label->getFont() && label->getFont()->getInstance());
  for (size_t start = 0; start <= message.size();) {
    const size_t end = std::min(message.find(u'\n', start), message.size());
    int width = 0, height = 0;
    label->getFont()->getInstance()->measureText(message.substr(start, end - start), width, height);
    EXPECT_LE(width, control_drawing::screenRect(*label).width) << end;
    start = end + 1;
  }
  menu.exitDialog();

  find<list_box_c>(menu, "list_box_c", "quicksaves")->select(-1);
  click(menu, nullptr, "delete", "saves", 0);
  EXPECT_FALSE(players->saveExists(0));
  EXPECT_TRUE(players->quicksaveExists(0));
  EXPECT_FALSE(menu.dialogOpen);
}

// A new pilot over a current one: the question comes first, and its second button leaves the
// current pilot as he was; its first makes the new pilot. The current pilot's saved game keeps
// his campaign and, loaded from the page "Load", makes him the current pilot again. No pilot slot
// is remembered in the settings.
TEST_F(shipped_pilot_pages_test, ANewPilotOverTheCurrentOneAsksFirstAndHisSavedGameKeepsHim) {
  game_menu_c& menu = loaded();
  create(menu, u"Ace");
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_EQ(u"Ace", currentPilot());
  players->getProfile()->setCurrentMission(1);
  players->saveGame(0);
  players->quickSave();

  create(menu, u"Bravo");
  ASSERT_TRUE(menu.dialogOpen);
  EXPECT_STREQ("ReplacePilot", menu.dialogApp->getCurrentPage()->getName().c_str());
  EXPECT_EQ(u"Ace", currentPilot());
  menu.dialogB2();
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_EQ(u"Ace", currentPilot());
  EXPECT_STREQ("NewPilot", menu.currentPageName());

  create(menu, u"Bravo");
  ASSERT_TRUE(menu.dialogOpen);
  menu.dialogB1();
  EXPECT_EQ(u"Bravo", currentPilot());
  EXPECT_EQ(0, players->getCurrentMission());
  EXPECT_STREQ("StatusEskadry", menu.currentPageName());
  EXPECT_EQ(u"Ace", slotPilot(0));

  struct way_s {
    const char* list;
    bool quick;
  };
  for (const way_s way : {way_s{"saves", false}, way_s{"quicksaves", true}}) {
    SCOPED_TRACE(way.list);
    players->createProfile(wstring_c(u"Bravo"), "campaign1", 1);
    menu.goToPage("Load");
    ASSERT_EQ("", run(menu, "game_menu_c:instance():refreshSaves('saves', 'quicksaves')"));
    for (const char* list : {"saves", "quicksaves"}) find<list_box_c>(menu, "list_box_c", list)->select(-1);
    click(menu, nullptr, "load_game", way.list, 0);
    EXPECT_EQ(u"Ace", currentPilot());
    EXPECT_EQ(1, players->getCurrentMission());
  }
  EXPECT_STREQ("", menu.menuApp->loadValue("Pilots", "slot").c_str());
}

// Load on a saved game that another version of the game wrote calls the load, which refuses the
// file for its version (the menu state's message then tells the player so), whether its row lies
// among the saves or is the row below them; the file stays and the pilot is the same. Load on an
// empty slot among the saves loads nothing and tells nothing; a save of this version still loads.
TEST_F(shipped_pilot_pages_test, LoadOnASavedGameOfAnotherVersionTellsWhyAndOnAnEmptySlotDoesNothing) {
  std::vector<load_refusal_s::reason_e> refusals;
  players_hooks_s hooks;
  hooks.loadRefused = [&](const load_refusal_s& _refusal) { refusals.push_back(_refusal.reason); };
  players.reset(new players_c(hooks));
  players->initialize();
  game_menu_c& menu = loaded();
  create(menu, u"Ace");
  // Slots: another version's save, nothing, a save of this version; the row below them, for a
  // new save, is another version's save too.
  writeOtherVersion(0, false);
  writeSlot(2);
  writeOtherVersion(3, false);
  players->createProfile(wstring_c(u"Bravo"), "campaign1", 1);
  menu.goToPage("Load");
  ASSERT_EQ("", run(menu, "game_menu_c:instance():refreshSaves('saves', 'quicksaves')"));
  ASSERT_EQ(4u, rows(menu, "saves").size());
  find<list_box_c>(menu, "list_box_c", "quicksaves")->select(-1);

  struct case_s {
    const char* what;
    int row;
    std::vector<load_refusal_s::reason_e> refusals;
  };
  const case_s cases[] = {{"another version's save", 0, {load_refusal_s::OTHER_VERSION}},
                          {"an empty slot", 1, {}},
                          {"another version's save in the row for a new save", 3, {load_refusal_s::OTHER_VERSION}}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    refusals.clear();
    click(menu, nullptr, "load_game", "saves", c.row);
    EXPECT_EQ(c.refusals, refusals);
    EXPECT_EQ(u"Bravo", currentPilot());
    EXPECT_STREQ("Load", menu.currentPageName());
  }
  EXPECT_TRUE(players->saveIsOtherVersion(0));
  EXPECT_TRUE(players->saveIsOtherVersion(3));

  refusals.clear();
  click(menu, nullptr, "load_game", "saves", 2);
  EXPECT_TRUE(refusals.empty());
  EXPECT_EQ(u"Ace", currentPilot());
}
}  // namespace menu_saves
}  // namespace
