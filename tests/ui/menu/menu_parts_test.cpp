#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>
#include <tolua++.h>

#include "foundation/math/vector.h"
#include "foundation/script/script.h"
#include "game/script/game_package.h"
#include "scene/scene.h"
#include "tests/app/core/test_state.h"
#include "tests/foundation/stream_capture.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/ui/menu/menu_app_fixture.h"
#include "tests/ui/menu/menu_fixture.h"
#include "ui/menu/ingame_menu.h"
#include "ui/menu/intermission_data.h"
#include "ui/menu/loading_screen.h"
#include "ui/menu/ui_package_support.h"

using namespace menu_test;

namespace {

const char* const INGAME_LUA =
    "ingame_menu_file = 'menu/ingame.xml'\n"
    "level_descriptions = { 'g' }\ng = { name = 'demo', levels = 'l' }\nl = { 'levels/demo.lua' }\n";
const char* const INGAME_XML =
    "<menu><page><name>Other</name></page><page><name>Ingame</name></page></menu>";

// Runs _code in a script state with the game package and the interface's; returns the error
// message, empty on success.
std::string run(script_c& _script, const char* _code) {
  lua_State* state = _script.getState();
  if (luaL_loadstring(state, _code) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
    const std::string message = lua_tostring(state, -1);
    lua_pop(state, 1);
    return message;
  }
  return "";
}

class ui_package_fixture_c : public menu_fixture_c {
protected:
  void SetUp() override {
    menu_fixture_c::SetUp();
    addGamePackageOpener(tolua_ui_package_open);
  }
  void TearDown() override {
    removeGamePackageOpener(tolua_ui_package_open);
    menu_fixture_c::TearDown();
  }
};

// The menus over a renderer, whose fonts measure the list boxes' rows.
class quick_click_fixture_c : public menu_app_fixture_c {
protected:
  quick_click_fixture_c() : menu_app_fixture_c("") {}
};

}  // namespace

TEST_F(menu_fixture_c, TheInGameMenuKeepsItsExitRequestUntilShownOrOpenedAgain) {
  write("menu/menu.lua", INGAME_LUA);
  write("menu/ingame.xml", INGAME_XML);
  game_menu_c& menu = makeCore();
  ingame_menu_c ingame;
  test_state_c menuState("menu", log);
  EXPECT_EQ(&ingame, ingame_menu_c::instance());
  ingame.open();
  ASSERT_NE(nullptr, menu.menuApp);
  EXPECT_TRUE(menu.inGame);
  ingame.show();
  EXPECT_TRUE(ingame.isShown());
  EXPECT_STREQ("Ingame", menu.currentPageName());
  EXPECT_EQ(application_c::CURSOR_ARROW, core->getCursorKind());

  // An empty page name does not leave the level.
  ingame.exitToPage("");
  EXPECT_TRUE(ingame.update(0));
  EXPECT_TRUE(calls("activate").empty());
  // Leaving for the main menu wins over a page, and the request stays until the next show.
  ingame.exitToPage("Options");
  ingame.exitToMain();
  EXPECT_FALSE(ingame.update(0));
  EXPECT_EQ(call_log_t{"activate menu -"}, calls("activate"));
  EXPECT_FALSE(ingame.update(0));
  ingame.show();
  EXPECT_TRUE(ingame.update(0));

  ingame.hide();
  EXPECT_FALSE(ingame.isShown());
  EXPECT_EQ(application_c::CURSOR_NONE, core->getCursorKind());
  ingame.close();
  EXPECT_EQ(nullptr, menu.menuApp);
}

// The in-game menu runs the controller: showing starts its page sets and hiding shuts them down,
// it draws the controller, answers whether a key is being captured there, and ends the level when
// the controller's update asks for a level start.
TEST_F(menu_fixture_c, TheInGameMenuStartsDrawsAsksAndEndsThroughTheController) {
  write("menu/menu.lua", INGAME_LUA);
  write("menu/ingame.xml", INGAME_XML);
  int drawn = 0;
  services.bridges.drawBackground = [&](game_menu_c&) { ++drawn; };
  game_menu_c& menu = makeCore();
  ingame_menu_c ingame;
  test_state_c levelState("level", log);
  test_state_c menuState("menu", log);
  // Before it is opened there is no controller to ask or draw.
  menu.definingAction = true;
  EXPECT_FALSE(ingame.isDefiningAction());
  ingame.draw();
  EXPECT_EQ(0, drawn);
  menu.definingAction = false;

  ingame.open();
  ASSERT_NE(nullptr, menu.menuApp);
  EXPECT_FALSE(menu.menuApp->isStarted());
  ingame.show();
  EXPECT_TRUE(menu.menuApp->isStarted());
  ingame.draw();
  EXPECT_EQ(1, drawn);
  for (bool defining : {true, false, true}) {
    menu.definingAction = defining;
    EXPECT_EQ(defining, ingame.isDefiningAction());
  }
  menu.definingAction = false;

  EXPECT_TRUE(ingame.update(0));
  menu.startLevel("g", false);
  log.clear();
  EXPECT_FALSE(ingame.update(0));
  ASSERT_EQ(1u, calls("activate").size());
  EXPECT_EQ(0u, calls("activate")[0].rfind("activate level", 0)) << calls("activate")[0];
  menu.levelStartRequested = false;

  ingame.hide();
  EXPECT_FALSE(menu.menuApp->isStarted());
  ingame.close();
}

TEST_F(menu_fixture_c, EachExitRequestLeavesTheLevelForItsPage) {
  write("menu/menu.lua", INGAME_LUA);
  write("menu/ingame.xml", INGAME_XML);
  game_menu_c& menu = makeCore();
  ingame_menu_c ingame;
  test_state_c levelState("level", log);
  test_state_c menuState("menu", log);
  ingame.open();
  struct exit_case_s {
    bool toMain;
    const char* page;
    bool leaves;
    const char* pageAfter;
  };
  const exit_case_s cases[] = {
      {false, nullptr, false, "Ingame"}, {false, "", false, "Ingame"},  {false, "other", true, "Other"},
      {true, nullptr, true, "Ingame"},   {true, "Other", true, "Ingame"},
  };
  for (const exit_case_s& c : cases) {
    const std::string name = std::string(c.toMain ? "main " : "") + (c.page ? c.page : "-");
    core->changeState("level", nullptr);
    ingame.show();
    log.clear();
    if (c.page) ingame.exitToPage(c.page);
    if (c.toMain) ingame.exitToMain();
    EXPECT_EQ(!c.leaves, ingame.update(0)) << name;
    EXPECT_EQ(c.leaves ? call_log_t{"activate menu -"} : call_log_t{}, calls("activate")) << name;
    EXPECT_STREQ(c.pageAfter, menu.currentPageName()) << name;
  }
  // Opening the in-game menu again clears a request as showing it does.
  ingame.exitToMain();
  ingame.open();
  EXPECT_TRUE(ingame.update(0));
  ingame.exitToPage("Other");
  ingame.open();
  EXPECT_TRUE(ingame.update(0));
  ingame.close();
}

TEST(intermission_data, KeysRepeatAndCompareWithoutCase) {
  intermission_data_c* data = intermission_data_c::create();
  ASSERT_EQ(data, intermission_data_c::instance());
  EXPECT_EQ(data, intermission_data_c::create());
  data->push_back("a", "1");
  data->push_back("A", "2");
  data->push_back(nullptr, nullptr);
  EXPECT_EQ(3, data->size());
  EXPECT_STREQ("1", data->get("a"));
  data->remove("a");
  EXPECT_STREQ("2", data->get("a"));
  EXPECT_EQ(2, data->size());
  EXPECT_STREQ("", data->get(nullptr));
  data->remove(nullptr);
  ASSERT_NE(nullptr, data->get("missing"));
  EXPECT_STREQ("", data->get("missing"));
  data->remove("missing");
  EXPECT_EQ(1, data->size());
  intermission_data_c::destroy();
  EXPECT_EQ(nullptr, intermission_data_c::instance());
}

// What a script leaves in the intermission data is kept in the program, beside the script's own
// capped memory: at most 1024 entries and 1 MiB of keys and values; the first refusal is told in
// one line naming the script, until the data is cleared.
TEST(intermission_data, EntriesPastTheBoundsAreRefusedWithOneLineNamingTheScript) {
  const std::string half(intermission_data_c::MAX_BYTES / 2, 'v');
  const std::string whole(intermission_data_c::MAX_BYTES, 'k');
  struct case_s {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    int kept;
    size_t bytes;
    std::string line;
  };
  std::vector<case_s> cases;
  {
    case_s many{"1025 entries", {}, 1024, 1024 * 2, ""};
    for (int i = 0; i < 1025; ++i) many.entries.emplace_back("k", "v");
    many.line = "m.lua: intermission_data_c:push_back: the entry \"k\" is not kept: the intermission data holds "
                "1024 entries and 2048 bytes, at most 1024 entries and 1048576 bytes of keys and values together\n";
    cases.push_back(many);
  }
  cases.push_back({"values past 1 MiB together",
                   {{"a", half}, {"b", half}, {"c", ""}},
                   2,
                   half.size() + 2,
                   "m.lua: intermission_data_c:push_back: the entry \"b\" is not kept: the intermission data holds 1 "
                   "entries and 524289 bytes, at most 1024 entries and 1048576 bytes of keys and values together\n"});
  // A key as long as the bound: its line names it by its first 64 bytes.
  cases.push_back({"a key of 1 MiB and a value",
                   {{whole, "v"}, {"x", ""}},
                   1,
                   1,
                   "m.lua: intermission_data_c:push_back: the entry \"" + whole.substr(0, 64) +
                       "\" is not kept: the intermission data holds 0 entries and 0 bytes, at most 1024 entries and "
                       "1048576 bytes of keys and values together\n"});
  cases.push_back({"exactly 1 MiB", {{whole.substr(1), "v"}}, 1, intermission_data_c::MAX_BYTES, ""});
  for (const case_s& c : cases) {
    intermission_data_c data;
    log_capture_c lines;
    for (const auto& entry : c.entries) data.push_back(entry.first.c_str(), entry.second.c_str(), "m.lua");
    EXPECT_EQ(c.kept, data.size()) << c.what;
    EXPECT_EQ(c.bytes, data.bytes()) << c.what;
    EXPECT_EQ(c.line, lines.str()) << c.what;
    // Room made, entries fit again; once cleared, the next refusal is told again.
    if (c.line.empty()) continue;
    data.remove(c.entries.front().first.c_str());
    EXPECT_TRUE(data.push_back("r", "")) << c.what;
    data.clear();
    EXPECT_EQ(0u, data.bytes());
    for (const auto& entry : c.entries) data.push_back(entry.first.c_str(), entry.second.c_str(), "m.lua");
    EXPECT_EQ(c.line + c.line, lines.str()) << c.what;
  }
}

// The single types and the ghosts of a peer's fighter, missiles, bombs and torpedoes; the last
// two are named too, since a peer's bombs and torpedoes are ghosts here as its missiles are.
TEST(type_to_name, NamesSingleTypesAndTheFourGhostTypes) {
  const std::pair<long long, const char*> cases[] = {
      {1, "jet_plane_c"},          {2, "helicopter_c"},      {4, "player_fighter_c"},
      {8, "vehicle_c"},            {16, "building_c"},       {32, "boat_c"},
      {64, "missile_c"},           {128, "ww2bomb_c"},       {256, "torpedo_c"},
      {512, "creature_c"},         {1024, "parachute_c"},    {-2147483644LL, "shadow_fighter_c"},
      {-2147483584LL, "shadow_missile_c"},                   {-2147483520LL, "shadow_ww2bomb_c"},
      {-2147483392LL, "shadow_torpedo_c"},                   {3, nullptr},
      {0, nullptr},                {2048, nullptr},          {-1, nullptr},
      {-2147483648LL, nullptr},    {-2147483647LL, nullptr},  // the ghost bit alone, and on a jet plane
      {-2147483136LL, nullptr},    {-2147483519LL, nullptr},  // the ghost bit on a creature; next to the bomb
      {-2147483391LL, nullptr},    {-2147483640LL, nullptr}};  // next to the torpedo; on a vehicle
  for (const auto& c : cases) {
    const char* name = typeToName(int(c.first));
    if (c.second)
      EXPECT_STREQ(c.second, name) << c.first;
    else
      EXPECT_EQ(nullptr, name) << c.first;
  }
}

TEST_F(ui_package_fixture_c, ScriptsReachTheIntermissionDataTheInGameMenuAndTypeNames) {
  write("menu/menu.lua", INGAME_LUA);
  makeCore();
  intermission_data_c data;
  ingame_menu_c ingame;
  script_c script;
  openGamePackage(script);
  EXPECT_EQ("", run(script,
                    "local d = intermission_data_c:instance()\n"
                    "d:push_back('a', '1') d:push_back('A', '2')\n"
                    "assert(d:get('A') == '1' and d:size() == 2)\n"
                    "d:remove('a') assert(d:get('a') == '2')\n"
                    "assert(d:get('none') == '')\n"
                    "d:clear() assert(d:size() == 0)\n"
                    "assert(typeToName(3) == nil)\n"
                    "assert(typeToName(-2147483644) == 'shadow_fighter_c')\n"
                    "assert(typeToName(2147483652) == nil and typeToName(2147483712) == nil)\n"
                    "assert(typeToName(-2147483584) == 'shadow_missile_c')\n"
                    "assert(typeToName(-2147483520) == 'shadow_ww2bomb_c')\n"
                    "assert(typeToName(-2147483392) == 'shadow_torpedo_c')\n"
                    "assert(typeToName(-2147483136) == nil)\n"
                    "d:push_back('k', nil) assert(d:get('K') == '' and d:size() == 1)\n"
                    "d:push_back(nil, 'v') assert(d:get('') == 'v')\n"
                    "d:clear()\n"
                    "ingame_menu_c:instance():exitToPage('Load')\n"
                    "game_menu_c:instance():startLevel('demo', false)\n"));
  EXPECT_EQ("Load", ingame.getExitPage());
  EXPECT_TRUE(game_menu_c::instance()->levelStartRequested);
  EXPECT_EQ("demo", game_menu_c::instance()->levelToStart);
  // A nil page name counts as empty: the level goes on.
  EXPECT_EQ("", run(script, "ingame_menu_c:instance():exitToPage(nil)"));
  EXPECT_EQ("", ingame.getExitPage());
  // Without an application object the movie request reaches nothing and nothing breaks.
  EXPECT_EQ("", run(script, "assert(app_c:instance() == nil)"));
  // An entry past the bounds is refused, the script going on; the line names the script's chunk.
  {
    log_capture_c lines;
    EXPECT_EQ("", run(script,
                      "local d = intermission_data_c:instance()\n"
                      "for i = 1, 1100 do d:push_back('k' .. i, 'v') end\n"
                      "assert(d:size() == 1024 and d:get('k1024') == 'v' and d:get('k1025') == '')\n"
                      "d:clear()\n"));
    EXPECT_EQ(0, data.size());
    EXPECT_EQ(0u, lines.str().find("[string \"local d = intermission_data_c:instance()...\"]: "
                                   "intermission_data_c:push_back: the entry \"k1025\" is not kept"))
        << lines.str();
  }
  // A nil self names the function as scripts call it.
  EXPECT_NE(std::string::npos, run(script, "app_c.setMovieToPlay(nil, 'intro.ogv')")
                                   .find("invalid 'self' in function 'setMovieToPlay'"));
}

TEST_F(ui_package_fixture_c, AVectorReturnedByValueInAPageSetStateIsDeletedByItsCollector) {
  write("menu/menu.lua", "menu_file = 'menu/main.xml'\n");
  write("menu/main.xml", "<menu><page><name>Main</name></page></menu>");
  game_menu_c& menu = makeCore();
  menu.loadMenu(0);
  ASSERT_NE(nullptr, menu.menuLua);
  lua_State* state = menu.menuLua;
  // As the generated code boxes a result returned by value.
  tolua_pushusertype(state, new vec3_c(1, 2, 3), "vec3_c");
  tolua_register_gc(state, lua_gettop(state));
  lua_pop(state, 1);
  lua_gc(state, LUA_GCCOLLECT, 0);
  menu.unloadMenu();
}

TEST_F(menu_fixture_c, TheLoadingScreenClampsItsProgressAndSurvivesAMissingScene) {
  write("menu/menu.lua", "");
  makeCore();
  loading_screen_c screen;
  screen.setProgress(1.5f);
  EXPECT_EQ(1.0f, screen.getProgress());
  screen.setProgress(-1.0f);
  EXPECT_EQ(0.0f, screen.getProgress());

  std::ostringstream logged;
  std::streambuf* previous = std::clog.rdbuf(logged.rdbuf());
  write("menu/not_a_scene.png", "\x89PNG\r\n\x1a\n");
  for (const char* name : {"menu/missing.scn", "", "menu/not_a_scene.png"}) {
    logged.str("");
    screen.load(name, true);
    EXPECT_EQ(nullptr, screen.getScene()) << name;
    const std::string text = logged.str();
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << name << ": " << text;
    EXPECT_EQ(0u, text.find(loading_screen_c::LOAD_ERROR_LOG)) << text;
  }
  std::clog.rdbuf(previous);
  screen.setProgress(0.5f);
  EXPECT_EQ(0.5f, screen.getProgress());
}

TEST_F(menu_fixture_c, EveryLoadingScreenDrawFillsBothBuffersOfTheSwapChain) {
  write("menu/menu.lua", "");
  makeCore();
  recording_renderer_c renderer;
  renderer_c::makeCurrent(&renderer);
  std::ostringstream logged;
  std::streambuf* previous = std::clog.rdbuf(logged.rdbuf());
  loading_screen_c screen;
  screen.load("menu/missing.scn", true);
  std::clog.rdbuf(previous);
  const std::vector<std::string> frame = {"clearBuffers", "beginRendering", "endRendering", "swapBuffers"};
  std::vector<std::string> twice = frame;
  twice.insert(twice.end(), frame.begin(), frame.end());
  EXPECT_EQ(twice, renderer.calls);
  EXPECT_EQ(call_log_t{"full viewport"}, calls("full viewport"));
  renderer.calls.clear();
  log.clear();
  screen.setProgress(0.25f);
  EXPECT_EQ(twice, renderer.calls);
  EXPECT_EQ(call_log_t{"full viewport"}, calls("full viewport"));
  renderer_c::makeCurrent(nullptr);
}

// The fire button held through the end of a mission is still down when the menus open over the
// spot where Start was clicked: its release is no click. The next press and release is one.
TEST_F(ui_package_fixture_c, AButtonHeldAsTheMenusOpenClicksNothingUntilReleasedOnce) {
  write("menu/menu.lua", "menu_file = 'menu/main.xml'\n");
  write("menu/main.xml",
        "<menu><page><name>Main</name><widget type='button'><name>b</name><left>100</left><top>100</top>"
        "<right>200</right><bottom>150</bottom><click_script>clicks = (clicks or 0) + 1</click_script></widget>"
        "</page></menu>");
  game_menu_c& menu = makeCore();
  const auto clicks = [&] {
    lua_getglobal(menu.menuLua, "clicks");
    const int n = lua_isnumber(menu.menuLua, -1) ? int(lua_tonumber(menu.menuLua, -1)) : 0;
    lua_pop(menu.menuLua, 1);
    return n;
  };
  const auto frame = [&] {
    EXPECT_TRUE(menu.update(0));
    core->tick();
  };
  core->mouseMove(150, 120);
  core->leftButtonDown();
  core->tick();
  menu.loadMenu(0);
  menu.startMenu();
  frame();
  frame();
  core->leftButtonUp();
  frame();
  EXPECT_EQ(0, clicks());

  core->leftButtonDown();
  frame();
  core->leftButtonUp();
  frame();
  EXPECT_EQ(1, clicks());

  // A menu opened with the button up takes the first release as a click, wherever it was pressed.
  menu.unloadMenu();
  menu.loadMenu(0);
  menu.startMenu();
  core->leftButtonDown();
  core->leftButtonUp();
  frame();
  EXPECT_EQ(1, clicks());

  // The held button's release, a press and a release read in one frame: the release clicks
  // nothing, the press and release after it click (the reloaded page set counts afresh).
  core->leftButtonDown();
  core->tick();
  menu.unloadMenu();
  menu.loadMenu(0);
  menu.startMenu();
  core->leftButtonUp();
  core->leftButtonDown();
  core->leftButtonUp();
  frame();
  EXPECT_EQ(1, clicks());
}

// A click made as the pointer arrives (the move, the press and the release read in one frame, as a
// busy game reads a quick click) is the click of the widget under the pointer, in every page set
// the controller feeds: the menu's, a dialog's and the in-game menu's. Two such clicks in one frame
// are two, each on its own button; a list box selects the row pressed, a slider steps by the arrow
// pressed.
TEST_F(quick_click_fixture_c, AClickMadeAsThePointerArrivesIsTheClickOfTheWidgetUnderIt) {
  const auto page = [](const std::string& _name) {
    std::string items;
    for (const char* text : {"one", "two", "three"}) items += std::string("<item><text>") + text + "</text></item>";
    return "<page><name>" + _name + "</name>" +
           "<widget type='button'><name>a</name>" + rect(100, 100, 200, 150) +
           "<click_script>clicks = (clicks or '') .. 'a'</click_script></widget>"
           "<widget type='button'><name>b</name>" + rect(300, 100, 400, 150) +
           "<click_script>clicks = (clicks or '') .. 'b'</click_script></widget>"
           "<widget type='list_box'><name>l</name>" + rect(100, 200, 300, 400) + FONT + items + "</widget>"
           "<widget type='slider'><name>s</name>" + rect(400, 200, 600, 216) +
           "<style>1</style><minimum>0</minimum><maximum>10</maximum></widget></page>";
  };
  write("menu/menu.lua",
        "menu_file = 'menu/main.xml'\ndialogs_file = 'menu/dialogs.xml'\ningame_menu_file = 'menu/ingame.xml'\n"
        "level_descriptions = { 'g' }\ng = { name = 'demo', levels = 'l' }\nl = { 'levels/demo.lua' }\n");
  write("menu/main.xml", "<menu>" + page("Main") + "</menu>");
  write("menu/dialogs.xml", "<menu>" + page("Decoration") + "</menu>");
  write("menu/ingame.xml", "<menu>" + page("Ingame") + "</menu>");
  game_menu_c& menu = makeCore();
  test_state_c menuState("menu", log);

  enum set_e { MENU, DIALOG, INGAME };
  for (const set_e set : {MENU, DIALOG, INGAME}) {
    SCOPED_TRACE(set == MENU ? "menu" : set == DIALOG ? "dialog" : "in-game menu");
    ingame_menu_c ingame;
    if (set == INGAME) {
      ingame.open();
      ingame.show();
    } else {
      menu.loadMenu(0);
      menu.startMenu();
    }
    if (set == DIALOG) menu.showDialog("Decoration", 0, 0, 0, 0, "");
    gui_application_c* pages = set == DIALOG ? menu.dialogApp.get() : menu.menuApp.get();
    lua_State* state = set == DIALOG ? menu.dialogLua : menu.menuLua;
    ASSERT_NE(nullptr, pages);
    const auto frame = [&] {
      EXPECT_TRUE(set == INGAME ? ingame.update(0) : menu.update(0));
      core->tick();
    };
    // At a page point, in the screen's pixels.
    const auto quickClick = [&](int _x, int _y) {
      pages->pageToScreen(_x, _y);
      core->mouseMove(_x, _y);
      core->leftButtonDown();
      core->leftButtonUp();
    };
    // The pointer rests away from every widget.
    core->mouseMove(10, 10);
    frame();

    quickClick(150, 120);
    quickClick(350, 120);
    frame();
    lua_getglobal(state, "clicks");
    EXPECT_STREQ("ab", lua_tostring(state, -1));
    lua_pop(state, 1);

    list_box_c* list = static_cast<list_box_c*>(menu.findWidget(pages, "list_box_c", "l"));
    ASSERT_NE(nullptr, list);
    ASSERT_GT(list->getRowHeight(), 0);
    ASSERT_EQ(-1, list->getSelected());
    // The middle of the second row, below the list's border and margin (the row height in the
    // screen's pixels).
    int x = 150, y = 200 + list_box_c::MARGIN;
    pages->pageToScreen(x, y);
    y += 1 + list->getRowHeight() * 3 / 2;
    core->mouseMove(x, y);
    core->leftButtonDown();
    core->leftButtonUp();
    frame();
    EXPECT_EQ(1, list->getSelected());

    slider_c* slider = static_cast<slider_c*>(menu.findWidget(pages, "slider_c", "s"));
    ASSERT_NE(nullptr, slider);
    ASSERT_EQ(0, slider->getPosition());
    // The increase arrow at the slider's right end.
    quickClick(600 - slider_c::CELL_SIZE / 2, 208);
    frame();
    EXPECT_EQ(1, slider->getPosition());

    if (set == INGAME) {
      ingame.hide();
      ingame.close();
    } else {
      menu.unloadMenu();
    }
  }
}

TEST_F(ui_package_fixture_c, ClicksRunTheControllersScriptsFromBothPageSets) {
  write("menu/menu.lua",
        "menu_file = 'menu/main.xml'\ndialogs_file = 'menu/dialogs.xml'\n"
        "level_descriptions = { 'g' }\ng = { name = 'demo', levels = 'l' }\nl = { 'levels/demo.lua' }\n");
  const std::string button =
      "<widget type='button'><name>b</name><left>100</left><top>100</top><right>200</right><bottom>150</bottom>"
      "<click_script>";
  write("menu/main.xml", "<menu><page><name>Main</name>" + button +
                             "game_menu_c:instance():startLevel('demo', false)</click_script></widget></page></menu>");
  write("menu/dialogs.xml", "<menu><page><name>Decoration</name>" + button +
                                "game_menu_c:instance():dialogB1()</click_script></widget></page></menu>");
  game_menu_c& menu = makeCore();
  test_state_c level("level", log);
  menu.loadMenu(0);
  menu.startMenu();
  const auto click = [&] {
    core->mouseMove(150, 120);
    menu.update(0);
    core->tick();
    core->leftButtonDown();
    menu.update(0);
    core->tick();
    core->leftButtonUp();
  };

  // The dialog's button closes the dialog from its own click and runs its script in the menu page set.
  menu.showDialog("Decoration", 0, 0, 0, 0, "clicked = 'yes'");
  click();
  EXPECT_TRUE(menu.update(0));
  core->tick();
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_FALSE(menu.dialogApp->isStarted());
  EXPECT_STREQ("yes", (lua_getglobal(menu.menuLua, "clicked"), lua_tostring(menu.menuLua, -1)));
  lua_pop(menu.menuLua, 1);

  // The menu page's button starts the level in the same frame.
  click();
  EXPECT_FALSE(menu.update(0));
  ASSERT_EQ(1u, calls("activate").size());
  EXPECT_EQ(0u, calls("activate")[0].rfind("activate level", 0)) << calls("activate")[0];
}
