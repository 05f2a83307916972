#include <algorithm>
#include <cmath>
#include <map>
#include <functional>
#include <sstream>
#include <vector>

#include <lua.hpp>

#include "foundation/text/told_line.h"
#include "game/mission/state_game.h"
#include "tests/app/core/test_state.h"
#include "tests/foundation/stream_capture.h"
#include "tests/ui/menu/menu_fixture.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/label.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/list_box.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"

using namespace menu_test;

namespace {

const char* const MAIN_XML =
    "<menu><page><name>Main</name>"
    "<widget type='label'><name>grdb_shdw_x</name><left>0</left><top>0</top><right>10</right><bottom>10</bottom>"
    "</widget>"
    "<widget type='label'><name>shdw_only</name><left>0</left><top>0</top><right>10</right><bottom>10</bottom>"
    "</widget>"
    "<widget type='text_box'><name>credit0</name><left>0</left><top>0</top><right>9</right><bottom>9</bottom></widget>"
    "<widget type='text_box'><name>credit1</name><left>0</left><top>0</top><right>9</right><bottom>9</bottom></widget>"
    "<widget type='text_box'><name>credit2</name><left>0</left><top>0</top><right>9</right><bottom>9</bottom></widget>"
    "</page>"
    "<page><name>Multiplayer</name>"
    "<widget type='edit_box'><name>IP</name><left>0</left><top>0</top><right>90</right><bottom>20</bottom></widget>"
    "</page></menu>";
const char* const DIALOGS_XML = "<menu><page><name>Decoration</name></page></menu>";

const char* const MENU_LUA =
    "menu_file = 'menu/main.xml'\n"
    "dialogs_file = 'menu/dialogs.xml'\n"
    "gradient_large_file = 'menu/large.png'\n"
    "level_descriptions = { 'g1' }\n"
    "g1 = { name = 'demo', levels = 'demo_levels' }\n"
    "demo_levels = { 'levels/one.lua', 'levels/two.lua' }\n";

label_c* labelNamed(game_menu_c& _menu, const char* _name) {
  return static_cast<label_c*>(_menu.findWidget(_menu.menuApp.get(), "label_c", _name));
}

}  // namespace

TEST_F(menu_fixture_c, AMenuLuaWithoutKeysConstructsWithTheDefaults) {
  write("menu/menu.lua", "-- nothing\n");
  game_menu_c& menu = makeCore();
  EXPECT_EQ(&menu, game_menu_c::instance());
  for (const string_c* text : {&menu.menuFile, &menu.ingameMenuFile, &menu.dialogsFile, &menu.scrollerImageFile,
                               &menu.gradientSmallFile, &menu.gradientLargeFile, &menu.defaultMissionPreview,
                               &menu.trainingMission, &menu.ambientScene, &menu.loadingScreen})
    EXPECT_TRUE(text->empty());
  EXPECT_FLOAT_EQ(1.0f, menu.fontYScale);
  EXPECT_FLOAT_EQ(30.0f, menu.jetScale);
  EXPECT_NEAR(45.0 * M_PI / 180.0, menu.jetFov, 1e-6);
  EXPECT_EQ(2, menu.minPlayers);
  EXPECT_EQ(32, menu.maxPlayers);
  EXPECT_EQ(16, menu.defPlayers);
  EXPECT_EQ(32, menu.maxBots);
  EXPECT_FLOAT_EQ(4.0f, menu.creditsInterval);
  EXPECT_FLOAT_EQ(0.5f, menu.jetRotSpeed);
  EXPECT_NEAR(5.0 * M_PI / 180.0, menu.jetAngle, 1e-6);
  EXPECT_EQ(1, menu.defGameLimit);
  EXPECT_EQ(0, menu.defGameMode);
  EXPECT_EQ(12, menu.serverNameMaxLength);
  EXPECT_TRUE(menu.levelGroups.getGroups().empty());
  EXPECT_TRUE(menu.defaultServerName.empty());
  // Without page sets every page operation does nothing.
  menu.loadMenu(0);
  menu.startMenu();
  EXPECT_EQ(nullptr, menu.currentPageName());
  EXPECT_TRUE(menu.update(0));
  core.reset();
  EXPECT_EQ(nullptr, game_menu_c::instance());
}

TEST_F(menu_fixture_c, ArraysEndAtTheirFirstMissingEmptyOrMinusOneEntry) {
  write("menu/menu.lua",
        "level_descriptions = { 'first', '', 'third' }\n"
        "first = { name = 'one' }\nthird = { name = 'three' }\n"
        "multi_modes = { 3, -1, 5 }\nmulti_limits = { 5, 10 }\n"
        "movies = { 'a.mpg', 'b.mpg' }\nmovie_missions = { 2, -1 }\n"
        "action_dark = 0x102030\n");
  game_menu_c& menu = makeCore();
  ASSERT_EQ(1u, menu.levelGroups.getGroups().size());
  EXPECT_EQ("one", menu.levelGroups.getGroups().begin()->first);
  EXPECT_EQ(std::vector<int>{3}, menu.multiModes);
  EXPECT_EQ((std::vector<int>{5, 10}), menu.multiLimits);
  ASSERT_EQ(1u, menu.missionMovies.size());
  EXPECT_EQ("a.mpg", menu.missionMovies[2]);
  EXPECT_NEAR(0x10 / 255.0, menu.actionDarkColor.r, 1e-6);
  EXPECT_NEAR(0x30 / 255.0, menu.actionDarkColor.b, 1e-6);
}

TEST_F(menu_fixture_c, AnErrorInMenuLuaPropagatesAndLeavesNoInstance) {
  write("menu/menu.lua", "this is not lua\n");
  EXPECT_ANY_THROW(makeCore());
  EXPECT_EQ(nullptr, game_menu_c::instance());
}

TEST_F(menu_fixture_c, AMenuFileCutShortEndsTheGameNamingItsPlaceButMissingDialogsDoNot) {
  // MENU_LUA names a dialogs file that is not there: the menus then work without dialogs.
  write("menu/menu.lua", MENU_LUA);
  write("menu/main.xml", "<menu>\n<page><name>Main</name>\n<widget type='button'><left>2");
  game_menu_c& menu = makeCore();
  try {
    menu.loadMenu(0);
    ADD_FAILURE() << "a cut menu file was taken";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    EXPECT_NE(std::string::npos, text.find("menu/main.xml")) << text;
    EXPECT_NE(std::string::npos, text.find("row: 3, column: 30")) << text;
  }
  EXPECT_EQ(nullptr, menu.menuApp);
  menu.unloadMenu();
  write("menu/main.xml", MAIN_XML);
  menu.loadMenu(0);
  EXPECT_NE(nullptr, menu.menuApp);
  EXPECT_EQ(nullptr, menu.dialogApp);
}

TEST_F(menu_fixture_c, LabelPrefixesStackAndNeedAGradientFile) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML, MENU_LUA);
  label_c* both = labelNamed(menu, "grdb_shdw_x");
  ASSERT_NE(nullptr, both);
  EXPECT_FLOAT_EQ(0.8f, both->getShadowOpacity());
  EXPECT_NE(std::string::npos, both->getTextImageName().find("large.png")) << both->getTextImageName();
  EXPECT_FLOAT_EQ(0.8f, labelNamed(menu, "shdw_only")->getShadowOpacity());
  menu.unloadMenu();

  // With both gradient names empty no label is touched, not even a "shdw_" one.
  menu.gradientLargeFile.clear();
  menu.loadMenu(0);
  menu.startMenu();
  EXPECT_FLOAT_EQ(0.0f, labelNamed(menu, "grdb_shdw_x")->getShadowOpacity());
  EXPECT_TRUE(labelNamed(menu, "grdb_shdw_x")->getTextImageName().empty());
  EXPECT_FLOAT_EQ(0.0f, labelNamed(menu, "shdw_only")->getShadowOpacity());
}

TEST_F(menu_fixture_c, StartLevelSwitchesToTheGroupsCurrentLevelOnTheNextUpdate) {
  write("menu/menu.lua", MENU_LUA);
  game_menu_c& menu = makeCore();
  test_state_c level("level", log);
  menu.setCurrentLevel("DEMO", 1);
  menu.startLevel("demo", false);
  EXPECT_TRUE(calls("activate").empty());
  EXPECT_FALSE(menu.update(0));
  EXPECT_EQ(call_log_t{"activate level levels/two.lua"}, calls("activate"));
  EXPECT_EQ("", takeErrors());

  // An unknown group: one line, and the level state gets an empty parameter.
  log.clear();
  menu.startLevel("nowhere", true);
  EXPECT_FALSE(menu.update(0));
  EXPECT_EQ(call_log_t{"activate level "}, calls("activate"));
  EXPECT_EQ("menu error: no description for level group 'nowhere'\n", takeErrors());
}

double standingSeconds() { return 1000.0; }

// Every menu call that writes a "menu error" line naming what the script handed it: a name of 1 MiB
// is shown by its first 253 bytes and "...", told once however often the call comes (a start-up
// script looping over such calls wrote gigabytes); a new name at each call is told 64 times at once
// and then one line says the rest are not (the clock stands still here).
TEST_F(menu_fixture_c, AScriptsNameInAMenuErrorIsCutAndToldOnce) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML,
                                  std::string(MENU_LUA) + "g2 = { name = 'bare', levels = 'demo_levels' }\n"
                                                          "level_descriptions = { 'g1', 'g2' }\n");
  menuErrorLines().setClock(standingSeconds);
  std::string name(1 << 20, 'n');
  const std::string shown = std::string(253, 'n') + "...";
  const struct {
    const char* call;
    std::function<void(const char*)> make;
    std::string line;  // the line for the name of 1 MiB, whose start "shown" is
  } cases[] = {
      {"showPlaneDescription", [&](const char* _n) { menu.showPlaneDescription("credit0", _n); },
       "menu error: no description for plane " + shown},
      {"showPlaneName", [&](const char* _n) { menu.showPlaneName("grdb_shdw_x", _n); },
       "menu error: no description for plane " + shown},
      {"showLevelName", [&](const char* _n) { menu.showLevelName(_n, 0, "grdb_shdw_x"); },
       "menu error: no description for level group '" + shown + "'"},
      {"showLevelBriefing", [&](const char* _n) { menu.showLevelBriefing(_n, 0, "credit0"); },
       "menu error: no description for level group '" + shown + "'"},
      {"getNumberOfLevels", [&](const char* _n) { menu.getNumberOfLevels(_n); },
       "menu error: no description for level group '" + shown + "'"},
      {"setCurrentLevel", [&](const char* _n) { menu.setCurrentLevel(_n, 1); },
       "menu error: no description for level group '" + shown + "'"},
      {"showLevelImage", [&](const char* _n) { menu.showLevelImage(_n, 0, "nobox"); },
       "menu error: no description for level group '" + shown + "'"},
      {"getPlanesNumber", [&](const char* _n) { menu.getPlanesNumber(_n); },
       "menu error: no description for level group '" + shown + "'"},
      {"startLevel", [&](const char* _n) {
         menu.startLevel(_n, false);
         menu.getCurrentLevelFile(menu.levelToStart.c_str());
       },
       "menu error: no description for level group '" + shown + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    told_lines_c::forgetAll();
    takeErrors();
    std::fill(name.begin(), name.end(), 'n');
    for (int n = 0; n < 100; ++n) c.make(name.c_str());
    EXPECT_EQ(c.line + "\n", takeErrors());
    // A new name at each call: the 63 lines left of the 64 told at once, then the one that says the
    // rest are not told.
    for (int n = 0; n < 100; ++n) {
      const std::string number = std::to_string(n);
      std::copy(number.begin(), number.end(), name.begin());
      c.make(name.c_str());
    }
    std::istringstream lines(takeErrors());
    std::vector<std::string> told;
    for (std::string line; std::getline(lines, line);) told.push_back(line);
    ASSERT_EQ(64u, told.size());
    EXPECT_EQ(0u, told[0].find("menu error: no"));
    for (const std::string& line : told) EXPECT_LE(line.size(), 320u);
    EXPECT_EQ("menu error: further lines of this kind are not told while they come faster than 4 a second", told[63]);
  }
  // A level group without names or briefings, and an index past its levels, name the group the same way.
  told_lines_c::forgetAll();
  for (int n = 0; n < 100; ++n) {
    menu.showLevelName("bare", 0, "grdb_shdw_x");
    menu.showLevelBriefing("bare", 0, "credit0");
  }
  EXPECT_EQ("menu error: no names for level group 'bare'\nmenu error: no briefings for level group 'bare'\n",
            takeErrors());
  menuErrorLines().setClock(nullptr);
}

TEST_F(menu_fixture_c, StartLevelAndLegalLevelSetTheCampaignFlagOfTheLevelState) {
  write("menu/menu.lua", MENU_LUA);
  game_menu_c& menu = makeCore();
  state_game_c level{level_bridges_s()};
  int singlePlay = 0;
  menu.getBridges().setSinglePlay = [&] { ++singlePlay; };
  menu.startLevel("demo", true);
  EXPECT_TRUE(level.isCampaignMission());
  menu.startLevel("demo", false);
  EXPECT_FALSE(level.isCampaignMission());
  EXPECT_EQ(2, singlePlay);
  menu.legalLevel();
  EXPECT_TRUE(level.isCampaignMission());
}

TEST_F(menu_fixture_c, TheMenuStateDrivesTheController) {
  write("menu/main.xml", MAIN_XML);
  write("menu/dialogs.xml", DIALOGS_XML);
  write("menu/menu.lua", MENU_LUA);
  game_menu_c& menu = makeCore();
  state_menu_c state("menu");
  core->changeState("menu", nullptr);
  ASSERT_NE(nullptr, menu.menuApp);
  EXPECT_TRUE(menu.menuApp->isStarted());
  EXPECT_STREQ("Main", menu.currentPageName());
  menu.goToPage("multiplayer");
  advanceSeconds(0.1);
  core->tick();
  EXPECT_EQ(call_log_t{"music create music/menu.ogg"}, calls("music create"));
  EXPECT_FALSE(calls("swap").empty());
  // The "ip" box of the page "Multiplayer" takes at most 16 characters.
  edit_box_c* ip = static_cast<edit_box_c*>(menu.findActiveWidget("edit_box_c", "ip"));
  ASSERT_NE(nullptr, ip);
  EXPECT_EQ(game_menu_c::IP_MAX_LENGTH, ip->getMaxLength());

  // Leaving remembers the page and unloads both page sets.
  core->changeState(nullptr, nullptr);
  EXPECT_EQ("Multiplayer", state.getLastPage());
  EXPECT_EQ(nullptr, menu.menuApp);
  EXPECT_EQ(nullptr, menu.dialogApp);
}

TEST_F(menu_fixture_c, WithADialogOpenOnlyTheDialogPageSetGetsInput) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML, MENU_LUA);
  key_probe_c* inMenu = new key_probe_c(menu.menuApp->getCurrentPage());
  menu.showDialog("Decoration", 573, 574, 47, 0, "Page.Jump('Credits')");
  ASSERT_TRUE(menu.dialogOpen);
  EXPECT_EQ("Page.Jump('Credits')", menu.dialogScript1);
  key_probe_c* inDialog = new key_probe_c(menu.dialogApp->getCurrentPage());

  core->pushKeyDown('A', 1, false);
  EXPECT_TRUE(menu.update(0));
  EXPECT_EQ(std::vector<int>{'A'}, inDialog->keys);
  EXPECT_TRUE(inMenu->keys.empty());
  core->tick();

  menu.exitDialog();
  EXPECT_FALSE(menu.dialogApp->isStarted());
  core->pushKeyDown('B', 1, false);
  menu.update(0);
  EXPECT_EQ(std::vector<int>{'B'}, inMenu->keys);
  EXPECT_EQ(std::vector<int>{'A'}, inDialog->keys);
}

TEST_F(menu_fixture_c, EscapeEndsABindingCaptureAndWritesTheBindings) {
  write("menu/main.xml", MAIN_XML);
  write("menu/dialogs.xml", DIALOGS_XML);
  write("menu/menu.lua", MENU_LUA);
  menu_bridges_s& bridges = services.bridges;
  int polls = 0, saves = 0;
  bridges.pollCapture = [&] {
    ++polls;
    return false;
  };
  bridges.saveBindings = [&] { ++saves; };
  game_menu_c& menu = startedMenu();
  menu.showDialog("Decoration", 0, 0, 0, 0, "");
  menu.beginDefiningAction("fire");
  key_probe_c* inDialog = new key_probe_c(menu.dialogApp->getCurrentPage());

  // Nothing bound and no Escape: the capture goes on, and the dialog gets no input meanwhile.
  core->pushKeyDown('X', 1, false);
  menu.update(0);
  core->tick();
  EXPECT_TRUE(menu.definingAction);
  EXPECT_TRUE(inDialog->keys.empty());
  EXPECT_EQ(0, saves);

  core->pushKeyDown(game_menu_c::ESCAPE_KEY, 1, false);
  menu.update(0);
  EXPECT_FALSE(menu.definingAction);
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_FALSE(menu.dialogApp->isStarted());
  EXPECT_EQ(1, saves);
  EXPECT_EQ(2, polls);
}

TEST_F(menu_fixture_c, CreditsFadeInTurnAlongHalfASineWave) {
  write("menu/main.xml", MAIN_XML);
  write("menu/menu.lua", MENU_LUA);
  services.bridges.collectCredits = [](game_menu_c& _menu, gui_application_c& _app) {
    std::vector<text_box_c*> found;
    for (const char* name : {"credit0", "credit1", "credit2"})
      found.push_back(static_cast<text_box_c*>(_menu.findWidget(&_app, "text_box_c", name)));
    return found;
  };
  game_menu_c& menu = startedMenu();
  ASSERT_EQ(3u, menu.credits.size());
  for (text_box_c* credit : menu.credits) EXPECT_FALSE(credit->isSelfVisible());

  core->tick();
  menu.startCredits();
  // Each credit stays up for the interval, from its start: half-way through it is at full opacity
  // and the others are hidden; just past the interval the next one starts from 0.
  const int expected[] = {0, 1, 2, 0};
  for (int step = 0; step < 4; ++step) {
    advanceSeconds(2.0);
    core->tick();
    menu.update(0);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(i == expected[step], menu.credits[size_t(i)]->isSelfVisible()) << step << " " << i;
    EXPECT_NEAR(1.0f, menu.credits[size_t(expected[step])]->getSelfOpacity(), 1e-3) << step;
    advanceSeconds(2.01);
    core->tick();
    menu.update(0);
    EXPECT_EQ(0.0f, menu.credits[size_t(expected[step])]->getSelfOpacity()) << step;
  }
  // A quarter into the interval the opacity is sin(pi / 4).
  advanceSeconds(1.0);
  core->tick();
  menu.update(0);
  EXPECT_EQ(1, menu.currentCredit);
  EXPECT_NEAR(std::sin(M_PI / 4), menu.credits[1]->getSelfOpacity(), 1e-3);

  menu.stopCredits();
  for (text_box_c* credit : menu.credits) EXPECT_FALSE(credit->isSelfVisible());
}

TEST(game_menu_mod, KeepsTheSignOfTheDividend) {
  const int cases[][3] = {{7, 3, 1}, {-7, 3, -1}, {7, -3, 1}, {-7, -3, -1}, {INT32_MIN, -1, 0}};
  for (const auto& c : cases) EXPECT_EQ(c[2], game_menu_c::mod(c[0], c[1])) << c[0] << " " << c[1];
  EXPECT_THROW(game_menu_c::mod(5, 0), std::domain_error);
}

TEST_F(menu_fixture_c, SavePicturesComeFromTheGroupAndLevelInTheSaveHeader) {
  write("menu/menu.lua",
        "menu_file = 'menu/main.xml'\ndefault_mission_preview = 'menu/preview.png'\n"
        "level_descriptions = { 'g1', 'g2' }\n"
        "g1 = { name = 'camp', levels = 'l', gfxs = 'g', sggfxs = 's' }\ng2 = { name = 'bare', levels = 'l' }\n"
        "l = { 'l0', 'l1', 'l2' }\ng = { 'menu/g0.png', 'menu/g1.png' }\ns = { 'menu/s0.png', 'menu/s1.png' }\n");
  write("menu/main.xml",
        "<menu><page><name>Main</name><widget type='picture_box'><name>pic</name>"
        "<left>0</left><top>0</top><right>10</right><bottom>10</bottom></widget></page></menu>");
  // Saves by kind (0 slot, 1 history, 2 quick-save) and number: group and level of each header.
  std::map<std::pair<int, int>, std::pair<std::string, int32_t>> saves = {
      {{0, 1}, {"camp", 1}}, {{1, 4}, {"CAMP", 2}}, {{2, 0}, {"gone", 0}}, {{0, 2}, {"bare", 0}},
      {{0, 3}, {"camp", -1}}};
  services.bridges.readSaveHeader = [&](int _kind, int _number, std::vector<uint8_t>& _header) {
    const auto found = saves.find({_kind, _number});
    if (found == saves.end()) return false;
    _header.assign(save_header_level_s::MIN_HEADER_SIZE, 0);
    std::copy(found->second.first.begin(), found->second.first.end(), _header.begin() + 100);
    for (int b = 0; b < 4; ++b) _header[132 + size_t(b)] = uint8_t(uint32_t(found->second.second) >> (8 * b));
    return true;
  };
  game_menu_c& menu = startedMenu();
  // The "menu error" lines written (the pictures themselves are missing files, which the image
  // loader reports on its own).
  const auto menuErrors = [&] {
    std::istringstream lines(takeErrors());
    std::string line, found;
    while (std::getline(lines, line))
      if (line.compare(0, 11, "menu error:") == 0) found += line + "\n";
    return found;
  };
  // The picture's file name (as the image cache keeps it: it may have become a full path).
  const auto shows = [&](const std::string& _file) {
    std::string name = static_cast<picture_box_c*>(menu.findActiveWidget("picture_box_c", "pic"))->getFilename();
    std::replace(name.begin(), name.end(), '\\', '/');
    return name.size() >= _file.size() && name.compare(name.size() - _file.size(), _file.size(), _file) == 0;
  };
  ASSERT_NE(nullptr, menu.findActiveWidget("picture_box_c", "PIC"));
  struct save_case_s {
    void (game_menu_c::*show)(const char*, int);
    int number;
    const char* image;
    const char* line;
  } cases[] = {
      {&game_menu_c::showLevelImageFromSave, 1, "menu/s1.png", ""},
      {&game_menu_c::showLevelImageFromHistorySave, 4, "menu/s0.png", ""},
      {&game_menu_c::showLevelImageFromQuickSave, 0, nullptr, "menu error: no description for level group 'gone'\n"},
      {&game_menu_c::showLevelImageFromSave, 2, nullptr, "menu error: no save images for level group 'bare'\n"},
      {&game_menu_c::showLevelImageFromSave, 3, nullptr, ""},
      {&game_menu_c::showLevelImageFromQuickSave, 1, nullptr, ""},
  };
  for (const save_case_s& c : cases) {
    menu.showLevelImage("camp", 0, "pic");
    takeErrors();
    (menu.*c.show)("pic", c.number);
    EXPECT_TRUE(shows(c.image ? c.image : "menu/preview.png")) << c.number;
    EXPECT_EQ(c.line, menuErrors()) << c.number;
  }
  // The chooser's picture: the level index modulo the picture count; without pictures it stays.
  menu.showLevelImage("camp", 2, "pic");
  EXPECT_TRUE(shows("menu/g0.png"));
  menu.showLevelImage("bare", 1, "pic");
  EXPECT_TRUE(shows("menu/g0.png"));
  EXPECT_EQ("menu error: no images for level group 'bare'\n", menuErrors());
}

namespace {

// Every widget kind the styles touch, once in each page set.
const char* const STYLED_WIDGETS =
    "<widget type='button'><name>b</name><left>0</left><top>0</top><right>9</right><bottom>9</bottom></widget>"
    "<widget type='edit_box'><name>e</name><left>0</left><top>0</top><right>9</right><bottom>9</bottom></widget>"
    "<widget type='list_box'><name>l</name><left>0</left><top>0</top><right>9</right><bottom>9</bottom></widget>"
    "<widget type='slider'><name>s</name><left>0</left><top>0</top><right>9</right><bottom>9</bottom></widget>";

const char* const STYLED_LUA =
    "menu_file = 'menu/main.xml'\n"
    "dialogs_file = 'menu/dialogs.xml'\n";

// Records the frame's events and draws that reach it, in order, in a log shared with the test.
class event_probe_c : public widget_c {
public:
  event_probe_c(gui_page_c* _page, const char* _tag, std::vector<std::string>& _events)
      : widget_c("probe", _page, nullptr), tag_(_tag), events_(_events) {}
  bool mouseMove(int _x, int _y) override {
    add("move " + std::to_string(_x) + "," + std::to_string(_y));
    return false;
  }
  void mouseWheel(int _notches) override { add("wheel " + std::to_string(_notches)); }
  void mouseUp(int _button) override { add("up " + std::to_string(_button)); }
  void mouseDown(int _button) override { add("down " + std::to_string(_button)); }
  void keyUp(int _key) override { add("keyup " + std::to_string(_key)); }
  void keyDown(const key_down_t& _key) override {
    add("keydown " + std::to_string(_key.key) + " " + std::to_string(_key.repeat) + " " + std::to_string(_key.wasDown));
  }
  void charInput(char16_t _c) override { add("char " + std::to_string(int(_c))); }
  void draw() override { add("draw"); }

private:
  void add(const std::string& _event) { events_.push_back(tag_ + " " + _event); }
  std::string tag_;
  std::vector<std::string>& events_;
};

std::string globalText(lua_State* _state, const char* _name) {
  lua_getglobal(_state, _name);
  const char* text = lua_tostring(_state, -1);
  const std::string result = text ? text : "";
  lua_pop(_state, 1);
  return result;
}

}  // namespace

// The texts a script hands the controller to keep outside the widgets are at most 65536 bytes: a
// dialog's button scripts and the script run after the settings are applied are kept whole up to
// it and not at all past it (one line naming the call; none runs), the level group to start is cut
// there before a character. Each slot holds one text, replaced at the next call.
TEST_F(menu_fixture_c, TextsKeptOutsideTheWidgetsAreAtMost65536Bytes) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML, MENU_LUA);
  ASSERT_EQ(65536u, game_menu_c::MAX_KEPT_SCRIPT_TEXT);
  const std::string longest = "ran = 1 --" + std::string(65536 - 10, 'x');
  const std::string longer = longest + "x";
  stream_capture_c log(std::clog);
  menu.showDialog("Decoration", 0, 0, 0, 0, longest.c_str(), longer.c_str());
  EXPECT_EQ(longest, menu.dialogScript1);
  EXPECT_EQ("", menu.dialogScript2);
  menu.changeSpecialSettings(longer.c_str());
  EXPECT_EQ("", menu.pendingApplyScript);
  menu.changeSpecialSettings(longest.c_str());
  EXPECT_EQ(longest, menu.pendingApplyScript);
  menu.pendingApplyScript.clear();
  EXPECT_EQ("showDialog: a script of more than the 65536 bytes the menu keeps of one is not kept; none runs\n"
            "changeSpecialSettings: a script of more than the 65536 bytes the menu keeps of one is not kept; none "
            "runs\n",
            log.str());
  // The second button runs nothing; the first its script.
  menu.dialogB2();
  EXPECT_EQ("", globalText(menu.menuLua, "ran"));
  menu.showDialog("Decoration", 0, 0, 0, 0, longest.c_str(), nullptr);
  menu.dialogB1();
  EXPECT_EQ("1", globalText(menu.menuLua, "ran"));

  // A group name of 1 MiB is kept by its first 65536 bytes, never half a character: "é" is two.
  std::string group(1 << 20, 'g');
  menu.startLevel(group.c_str(), false);
  EXPECT_EQ(65536u, menu.levelToStart.size());
  for (size_t i = 1; i < group.size(); i += 2) group[i - 1] = '\xC3', group[i] = '\xA9';
  group = "g" + group;
  menu.startLevel(group.c_str(), false);
  EXPECT_EQ(65535u, menu.levelToStart.size());
  EXPECT_EQ(group.substr(0, 65535), menu.levelToStart);
  menu.startLevel("demo", false);
  EXPECT_EQ("demo", menu.levelToStart);
  menu.levelStartRequested = false;
}

TEST_F(menu_fixture_c, LoadMenuStylesBothPageSetsButSlidersOnlyInTheMenuOneAndCountsItsSteps) {
  write("menu/main.xml", std::string("<menu><page><name>Main</name>") + STYLED_WIDGETS + "</page></menu>");
  write("menu/dialogs.xml", std::string("<menu><page><name>Decoration</name>") + STYLED_WIDGETS + "</page></menu>");
  write("menu/menu.lua", STYLED_LUA);
  game_menu_c& menu = makeCore();
  core->beginLoading("menus", false);
  menu.loadMenu(0);
  // One step before the menu page set, eleven for it, one before the dialogs, nine for them and one
  // for the background.
  EXPECT_NEAR(2.3, core->getLoadingProgress(), 1e-4);

  const color_c border(70.0f / 255.0f, 78.0f / 255.0f, 86.0f / 255.0f);
  struct set_case_s {
    const char* name;
    gui_application_c* app;
    int sliderStyle;
  } sets[] = {{"menu", menu.menuApp.get(), 1}, {"dialogs", menu.dialogApp.get(), 0}};
  for (const set_case_s& set : sets) {
    SCOPED_TRACE(set.name);
    ASSERT_NE(nullptr, set.app);
    const auto* button = static_cast<button_c*>(menu.findWidget(set.app, "button_c", "b"));
    const auto* edit = static_cast<edit_box_c*>(menu.findWidget(set.app, "edit_box_c", "e"));
    const auto* list = static_cast<list_box_c*>(menu.findWidget(set.app, "list_box_c", "l"));
    const auto* slider = static_cast<slider_c*>(menu.findWidget(set.app, "slider_c", "s"));
    ASSERT_TRUE(button && edit && list && slider);
    EXPECT_FLOAT_EQ(0.8f, button->getHitThreshold());
    EXPECT_TRUE(edit->hasBorder());
    EXPECT_TRUE(list->hasBorder());
    for (const color_c* color : {&edit->getBorderColor(), &list->getBorderColor()}) {
      EXPECT_FLOAT_EQ(border.r, color->r);
      EXPECT_FLOAT_EQ(border.g, color->g);
      EXPECT_FLOAT_EQ(border.b, color->b);
    }
    EXPECT_FLOAT_EQ(0.1f, list->getBgOpacity());
    EXPECT_FLOAT_EQ(1.0f, edit->getBgOpacity());
    EXPECT_EQ(set.sliderStyle, slider->getStyle());
  }
  menu.unloadMenu();

  // Without a dialogs file: one step before the menu page set, eleven for it, then the dialogs'
  // step and the background's.
  menu.dialogsFile.clear();
  core->beginLoading("menus", false);
  menu.loadMenu(0);
  EXPECT_EQ(nullptr, menu.dialogApp);
  EXPECT_NEAR(1.4, core->getLoadingProgress(), 1e-4);
}

// The pointer's moves, presses and releases reach the page set in the order the window told them
// (moves in a row as one, the last), each press and release after the move that brought the
// pointer there; the key releases, key presses and characters that came before a pointer event go
// before it; then the wheel and the keyboard's input after the pointer's last event.
TEST_F(menu_fixture_c, TheFramesInputReachesThePageSetInItsOrder) {
  write("menu/main.xml", MAIN_XML);
  write("menu/menu.lua", MENU_LUA);
  game_menu_c& menu = startedMenu();
  std::vector<std::string> events;
  new event_probe_c(menu.menuApp->getCurrentPage(), "menu", events);

  core->pushChar('z');
  core->pushKeyDown('K', 3, true);
  core->pushKeyUp('J');
  core->mouseMove(12, 34);
  core->mouseWheel(-1.7f);
  core->middleButtonDown();
  core->mouseMove(40, 41);
  core->mouseMove(50, 51);
  core->rightButtonDown();
  core->leftButtonDown();
  core->leftButtonUp();
  core->pushKeyDown('Q', 1, false);
  core->pushChar('q');
  core->mouseMove(60, 61);
  core->leftButtonDown();
  core->pushChar('r');
  core->leftButtonUp();
  core->pushKeyUp('Q');
  core->pushChar('s');
  menu.update(0);
  EXPECT_EQ((std::vector<std::string>{"menu keyup 74", "menu keydown 75 3 1", "menu char 122", "menu move 12,34",
                                      "menu down 4", "menu move 50,51", "menu down 2", "menu down 1", "menu up 1",
                                      "menu keydown 81 1 0", "menu char 113", "menu move 60,61", "menu down 1",
                                      "menu char 114", "menu up 1", "menu wheel -1", "menu keyup 81", "menu char 115"}),
            events);

  // A button released this frame goes up; one that did not change sends nothing.
  core->tick();
  events.clear();
  core->rightButtonUp();
  menu.update(0);
  EXPECT_EQ(std::vector<std::string>{"menu up 2"}, events);

  // A frame of more changes than the core keeps (INPUT_BUFFER_SIZE, 20) gives the first 20 in
  // their order, then the pointer's last position and the buttons' last states.
  core->tick();
  events.clear();
  std::vector<std::string> expected;
  for (int i = 0; i < 15; ++i) {
    core->mouseMove(i, 100 + i);
    core->leftButtonDown();
    core->leftButtonUp();
    for (const std::string& e : {"menu move " + std::to_string(i) + "," + std::to_string(100 + i),
                                 std::string("menu down 1"), std::string("menu up 1")})
      if (expected.size() < size_t(application_c::INPUT_BUFFER_SIZE)) expected.push_back(e);
  }
  core->middleButtonUp();
  expected.insert(expected.end(), {"menu move 14,114", "menu up 1", "menu up 4"});
  menu.update(0);
  EXPECT_EQ(expected, events);
}

// A click that opens a dialog takes the input from the menu page set: the rest of the frame's input
// is not the menu's (nor the dialog's, which takes the input from the next frame on).
TEST_F(menu_fixture_c, TheInputAfterAClickThatOpensADialogIsNotTheMenusAnyMore) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML, MENU_LUA);
  std::vector<std::string> events;
  struct opener_c : event_probe_c {
    opener_c(gui_page_c* _page, std::vector<std::string>& _events, game_menu_c& _menu)
        : event_probe_c(_page, "menu", _events), menu(_menu) {}
    void mouseUp(int _button) override {
      event_probe_c::mouseUp(_button);
      menu.showDialog("Decoration", 0, 0, 0, 0, "");
    }
    game_menu_c& menu;
  };
  new opener_c(menu.menuApp->getCurrentPage(), events, menu);
  ASSERT_FALSE(menu.dialogOpen);
  core->mouseMove(12, 34);
  core->leftButtonDown();
  core->leftButtonUp();
  core->mouseMove(56, 78);
  core->leftButtonDown();
  core->pushKeyDown('K', 1, false);
  menu.update(0);
  EXPECT_TRUE(menu.dialogOpen);
  // Opening the dialog tells both page sets where the pointer is (the frame's last position).
  EXPECT_EQ((std::vector<std::string>{"menu move 12,34", "menu down 1", "menu up 1", "menu move 56,78"}), events);
}

TEST_F(menu_fixture_c, DrawingGoesBackgroundMenuPlanePreviewThenDialog) {
  write("menu/main.xml", MAIN_XML);
  write("menu/dialogs.xml", DIALOGS_XML);
  write("menu/menu.lua", MENU_LUA);
  std::vector<std::string> events;
  services.bridges.drawBackground = [&](game_menu_c&) { events.push_back("background"); };
  services.bridges.drawPlanePreview = [&](game_menu_c&) { events.push_back("plane"); };
  game_menu_c& menu = makeCore();
  // Without page sets nothing is drawn, not even the background.
  menu.draw();
  EXPECT_TRUE(events.empty());

  menu.loadMenu(0);
  menu.startMenu();
  new event_probe_c(menu.menuApp->getCurrentPage(), "menu", events);
  new event_probe_c(menu.dialogApp->getCurrentPage(), "dialog", events);
  menu.draw();
  EXPECT_EQ((std::vector<std::string>{"background", "menu draw"}), events);

  menu.showDialog("Decoration", 0, 0, 0, 0, "");
  menu.planeViewActive = true;
  events.clear();
  menu.draw();
  EXPECT_EQ((std::vector<std::string>{"background", "menu draw", "plane", "dialog draw"}), events);
}

// Opening and closing a dialog hands the pointer's position to both page sets, so that the one
// taking the input next knows where the pointer is.
TEST_F(menu_fixture_c, OpeningAndClosingADialogSyncsThePointer) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML, MENU_LUA);
  std::vector<std::string> events;
  new event_probe_c(menu.menuApp->getCurrentPage(), "menu", events);
  new event_probe_c(menu.dialogApp->getCurrentPage(), "dialog", events);
  core->mouseMove(12, 34);
  menu.showDialog("Decoration", 0, 0, 0, 0, "");
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "dialog move 12,34"));
  events.clear();
  core->tick();
  core->mouseMove(56, 78);
  menu.exitDialog();
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "menu move 56,78"));
}

TEST_F(menu_fixture_c, DialogButtonsAndTheCloseTimeRunTheirScriptsInTheMenuPageSet) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML, MENU_LUA);
  struct close_case_s {
    const char* how;
    std::function<void()> close;
    const char* ran;
  } cases[] = {
      {"exitDialog", [&] { menu.exitDialog(); }, ""},
      {"dialogB1", [&] { menu.dialogB1(); }, "one"},
      {"dialogB2", [&] { menu.dialogB2(); }, "two"},
      {"close time", [&] {
         menu.dialogCloseTime = menuTime() + 1.0;
         advanceSeconds(0.5);
         core->tick();
         menu.update(0);
         ASSERT_TRUE(menu.dialogOpen);
         advanceSeconds(1.0);
         core->tick();
         menu.update(0);
       }, "two"},
  };
  for (const close_case_s& c : cases) {
    SCOPED_TRACE(c.how);
    lua_pushnil(menu.menuLua);
    lua_setglobal(menu.menuLua, "ran");
    menu.showDialog("Decoration", 0, 0, 0, 0, "ran = 'one'");
    menu.dialogScript2 = "ran = 'two'";
    ASSERT_TRUE(menu.dialogOpen);
    ASSERT_TRUE(menu.dialogApp->isStarted());
    c.close();
    EXPECT_FALSE(menu.dialogOpen);
    EXPECT_FALSE(menu.dialogApp->isStarted());
    EXPECT_EQ(c.ran, globalText(menu.menuLua, "ran"));
    EXPECT_EQ("", globalText(menu.dialogLua, "ran"));
  }
}

TEST_F(menu_fixture_c, QuitEndsTheProgramAndThePlaneViewNeedsItsPictureBox) {
  write("menu/main.xml",
        "<menu><page><name>Main</name></page>"
        "<page><name>Planes</name><widget type='picture_box'><name>PlaneView</name><left>0</left><top>0</top>"
        "<right>9</right><bottom>9</bottom></widget></page></menu>");
  write("menu/menu.lua", MENU_LUA);
  game_menu_c& menu = startedMenu();
  menu.goToPage("planes");
  menu.planeViewActive = true;
  EXPECT_TRUE(menu.update(0));
  EXPECT_TRUE(menu.planeViewActive);
  menu.goToPage("Main");
  EXPECT_TRUE(menu.update(0));
  EXPECT_FALSE(menu.planeViewActive);

  menu.Quit();
  EXPECT_FALSE(menu.update(0));
  EXPECT_EQ(application_c::STATUS_QUIT, core->getStatus());
}

TEST_F(menu_fixture_c, FindWidgetMatchesTheClassExactlyAndTheNameIgnoringCase) {
  game_menu_c& menu = startedMenu(MAIN_XML, DIALOGS_XML, MENU_LUA);
  gui_application_c* app = menu.menuApp.get();
  struct find_case_s {
    gui_application_c* app;
    const char* className;
    const char* name;
    bool found;
  } cases[] = {
      {app, "label_c", "SHDW_ONLY", true}, {app, "LABEL_C", "shdw_only", false},
      {app, "label", "shdw_only", false},  {app, "text_box_c", "shdw_only", false},
      {app, "", "shdw_only", false},       {app, nullptr, "shdw_only", false},
      {app, "label_c", "", false},         {app, "label_c", nullptr, false},
      {nullptr, "label_c", "shdw_only", false},
      // Only the current page is searched.
      {app, "edit_box_c", "ip", false},
  };
  for (const find_case_s& c : cases) {
    widget_c* found = menu.findWidget(c.app, c.className, c.name);
    EXPECT_EQ(c.found, found != nullptr) << (c.className ? c.className : "null") << " " << (c.name ? c.name : "null");
  }
  // The active page set is the dialogs' while a dialog is open.
  EXPECT_NE(nullptr, menu.findActiveWidget("label_c", "shdw_only"));
  menu.showDialog("decoration", 0, 0, 0, 0, "");
  EXPECT_STREQ("Decoration", menu.dialogApp->getCurrentPage()->getName().c_str());
  EXPECT_EQ(nullptr, menu.findActiveWidget("label_c", "shdw_only"));
}

TEST_F(menu_fixture_c, TheBridgesRunAtTheirStepsOfLoadingTheFrameAndUnloading) {
  write("menu/main.xml", MAIN_XML);
  write("menu/dialogs.xml", DIALOGS_XML);
  write("menu/menu.lua", MENU_LUA);
  std::vector<std::string> events;
  menu_bridges_s& bridges = services.bridges;
  // The settings waiting to be applied show as "pending": the apply comes after the network tick
  // and before the page set's frame.
  const auto pending = [] { return game_menu_c::instance()->pendingApplyScript.empty() ? "" : " pending"; };
  bridges.tickNetwork = [&](double _step) {
    events.push_back("tick " + std::to_string(int(_step * 1000 + 0.5)) + pending());
  };
  bridges.chooseBackground = [&](game_menu_c&) { events.push_back(std::string("choose") + pending()); };
  bridges.clearPlanePreviews = [&](game_menu_c&) { events.push_back("previews"); };
  bridges.releaseBackground = [&](game_menu_c&) { events.push_back("release"); };
  game_menu_c& menu = makeCore();
  menu.loadMenu(0);
  EXPECT_FALSE(menu.inGame);
  menu.showDialog("Decoration", 0, 0, 0, 0, "");
  ASSERT_TRUE(menu.dialogApp->isStarted());
  core->setCursor(application_c::CURSOR_HOURGLASS);
  // Starting closes any dialog and shows the arrow.
  menu.startMenu();
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_FALSE(menu.dialogApp->isStarted());
  EXPECT_EQ(application_c::CURSOR_ARROW, core->getCursorKind());

  advanceSeconds(0.25);
  core->tick();
  menu.update(0);
  menu.pendingApplyScript = "x = 1";
  menu.update(0);
  menu.unloadMenu();
  EXPECT_EQ((std::vector<std::string>{"choose", "tick 250", "choose", "tick 250 pending", "choose", "previews",
                                      "release"}),
            events);

  // The in-game menu file in mode 1, where no menu music is asked for; any other mode is the main menu.
  menu.ingameMenuFile = "menu/main.xml";
  core->playMusic("music/level.ogg");
  menu.loadMenu(1);
  EXPECT_TRUE(menu.inGame);
  menu.startMenu();
  menu.update(0);
  EXPECT_EQ("music/level.ogg", core->getMusicName());
  menu.unloadMenu();
  menu.loadMenu(2);
  EXPECT_FALSE(menu.inGame);
  // The bridges record into this test's log: the controller goes before it.
  core.reset();
}
