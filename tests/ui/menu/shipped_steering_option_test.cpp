// The steering mode on the shipped options page, through its own scripts over the application
// object: the chooser shows the stored mode when the page opens, its arrows store "steers_mode" 0
// (automatic), 2 (manual) and 1 (manual with the mouse's forward and back turned round), "Back"
// writes it to the registry, and a game started again shows it. "Defaults" brings back the
// automatic mode; the in-game options page keeps the chooser. Each of its texts fits its box.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <utility>
#include <vector>

#include "foundation/text/registry_key.h"
#include "game/script/game_package.h"
#include "tests/ui/menu/menu_app_fixture.h"
#include "tests/ui/menu/shipped_data.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/edit_box.h"
#include "ui/menu/ui_package_support.h"

using namespace menu_test;

namespace {
namespace shipped_steering_option {

constexpr const char* REGISTRY_PATH = "Test Maker\\Test Game";

const std::string& shippedStringsText() {
  static const std::string text = shipped_data::readText("strings.txt");
  return text;
}

// The chooser's states in order: the text shown and the "steers_mode" stored.
struct state_s {
  const char16_t* text;
  int stored;
};
const state_s STATES[] = {{u"Automatic", 0}, {u"Manual", 2}, {u"Manual, Y inverted", 1}};

class shipped_steering_option_test : public menu_app_fixture_c {
protected:
  shipped_steering_option_test() : menu_app_fixture_c(shippedStringsText().c_str()) {}
  void SetUp() override {
    addGamePackageOpener(tolua_ui_package_open);
    menu_app_fixture_c::SetUp();
    write("menu/main.xml", shipped_data::readText("menu/main.xml"));
    write("menu/dialogs.xml", shipped_data::readText("menu/dialogs.xml"));
    write("menu/menu.lua",
          "menu_file = 'menu/main.xml'\ningame_menu_file = 'menu/main.xml'\ndialogs_file = 'menu/dialogs.xml'\n");
    // One display mode, so that the page's mode chooser asks no display.
    services.bridges.enumerateModes = [](std::vector<display_mode_c>& _modes) {
      _modes = {display_mode_c{800, 600, 32, 60}};
      return true;
    };
  }
  void TearDown() override {
    menu_app_fixture_c::TearDown();
    removeGamePackageOpener(tolua_ui_package_open);
  }

  // The game started again: a new application object reads the registry, a new controller loads
  // the shipped menus.
  game_menu_c& restarted() {
    core.reset();
    app.reset();
    app.reset(new app_c(platform, nullptr, REGISTRY_PATH, false));
    return startedMenu();
  }
  // A click on a widget of the current page, as the page's scripts take it.
  void click(game_menu_c& _menu, const char* _widget) {
    const std::string code = std::string("Page.ClickObject('") + _widget + "')";
    lua_State* state = _menu.menuLua;
    if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
      const std::string message = lua_tostring(state, -1);
      lua_pop(state, 1);
      FAIL() << _widget << ": " << message;
    }
  }
  static edit_box_c* chooser(game_menu_c& _menu) {
    return static_cast<edit_box_c*>(_menu.findWidget(_menu.menuApp.get(), "edit_box_c", "steering"));
  }
  static std::u16string shown(game_menu_c& _menu) {
    edit_box_c* box = chooser(_menu);
    return box ? std::u16string(box->getText().c_str()) : u"<no chooser>";
  }
  int setting() const { return app->getSettings().general.steersMode; }
  static int stored() {
    registry_reader_c key(hkey_current_user, (std::string("Software\\") + REGISTRY_PATH).c_str());
    uint32_t value = 99;
    key.readDword("steers_mode", value);
    return int(value);
  }
};

// The arrows step through the three modes and stop at the ends; each step stores its mode at once.
TEST_F(shipped_steering_option_test, TheArrowsStoreEachModeAndThePageShowsIt) {
  game_menu_c& menu = startedMenu();
  menu.goToPage("Options");
  ASSERT_STREQ("Options", menu.currentPageName());
  EXPECT_EQ(u"Automatic", shown(menu));
  EXPECT_EQ(0, setting());

  const struct {
    const char* arrow;
    int state;
  } steps[] = {{"steering_next", 1}, {"steering_next", 2}, {"steering_next", 2},
               {"steering_prev", 1}, {"steering_prev", 0}, {"steering_prev", 0}};
  for (const auto& step : steps) {
    ASSERT_NO_FATAL_FAILURE(click(menu, step.arrow));
    EXPECT_EQ(STATES[step.state].text, shown(menu)) << step.arrow << " to " << step.state;
    EXPECT_EQ(STATES[step.state].stored, setting()) << step.arrow << " to " << step.state;
  }
}

// Each mode chosen and the page left with "Back" is in the registry, and the options page of the
// game started again shows it.
TEST_F(shipped_steering_option_test, EachModeIsSavedAndShownAfterARestart) {
  game_menu_c* menu = &startedMenu();
  for (int target : {1, 2, 0}) {
    SCOPED_TRACE(target);
    menu->goToPage("Options");
    const int at = [&] {
      for (int i = 0; i < 3; ++i)
        if (STATES[i].stored == setting()) return i;
      return -1;
    }();
    ASSERT_NE(-1, at) << setting();
    for (int i = at; i < target; ++i) ASSERT_NO_FATAL_FAILURE(click(*menu, "steering_next"));
    for (int i = at; i > target; --i) ASSERT_NO_FATAL_FAILURE(click(*menu, "steering_prev"));
    ASSERT_EQ(STATES[target].stored, setting());
    ASSERT_NO_FATAL_FAILURE(click(*menu, "back"));
    EXPECT_STREQ("Main", menu->currentPageName());
    EXPECT_EQ(STATES[target].stored, stored());

    menu = &restarted();
    EXPECT_EQ(STATES[target].stored, setting());
    menu->goToPage("Options");
    EXPECT_EQ(STATES[target].text, shown(*menu));
  }
}

// A mode in the settings when the game starts is shown; the page's "Defaults" brings back the
// automatic mode and shows it.
TEST_F(shipped_steering_option_test, AStoredModeIsShownAndDefaultsBringBackTheAutomaticMode) {
  for (const state_s& state : STATES) {
    SCOPED_TRACE(state.stored);
    app->getSettings().general.steersMode = state.stored;
    app->saveSettings(true, false);
    game_menu_c& menu = restarted();
    menu.goToPage("Options");
    EXPECT_EQ(state.text, shown(menu));
    ASSERT_NO_FATAL_FAILURE(click(menu, "defaults"));
    EXPECT_EQ(0, setting());
    EXPECT_EQ(u"Automatic", shown(menu));
  }
}

// Inside a level the options page hides the display mode but keeps the steering chooser, whose
// arrows act there too.
TEST_F(shipped_steering_option_test, TheInGameOptionsPageKeepsTheChooser) {
  game_menu_c& menu = startedMenu();
  menu.goToPage("Ingame");
  menu.goToPage("Options");
  ASSERT_STREQ("Options", menu.currentPageName());
  const std::pair<const char*, const char*> widgets[] = {{"label_c", "steering_label"},
                                                         {"button_c", "steering_prev"},
                                                         {"edit_box_c", "steering"},
                                                         {"button_c", "steering_next"},
                                                         {"label_c", "steering_hint"}};
  for (const auto& w : widgets) {
    widget_c* widget = menu.findWidget(menu.menuApp.get(), w.first, w.second);
    ASSERT_NE(nullptr, widget) << w.second;
    EXPECT_TRUE(widget->isVisible()) << w.second;
  }
  widget_c* mode = menu.findWidget(menu.menuApp.get(), "edit_box_c", "video_mode");
  ASSERT_NE(nullptr, mode);
  EXPECT_FALSE(mode->isVisible());
  ASSERT_NO_FATAL_FAILURE(click(menu, "steering_next"));
  EXPECT_EQ(2, setting());
}

// Each of the chooser's texts fits inside its box, the box's margins kept free.
TEST_F(shipped_steering_option_test, EachTextFitsItsBox) {
  game_menu_c& menu = startedMenu();
  menu.goToPage("Options");
  edit_box_c* box = chooser(menu);
  ASSERT_NE(nullptr, box);
  ASSERT_NE(nullptr, box->getFont());
  const int margin = control_drawing::toScreen(*box, 0, 0, edit_box_c::MARGIN, 1).width;
  const int room = control_drawing::screenRect(*box).width - 2 * margin;
  ASSERT_EQ(3, menu.getChooserNumStates("steering"));
  for (int state = 0; state < 3; ++state) {
    menu.setChooserState("steering", state);
    const std::u16string text(box->getText().c_str());
    EXPECT_EQ(STATES[state].text, text);
    int width = 0, height = 0;
    box->getFont()->measureText(text, width, height);
    EXPECT_GT(width, room / 4) << state;
    EXPECT_LE(width, room) << state;
  }
}

}  // namespace shipped_steering_option
}  // namespace
