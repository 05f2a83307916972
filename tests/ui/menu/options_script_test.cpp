// The option, display-mode and key-binding functions of the menu controller's script class,
// through the case file options_cases.lua in a script host state that holds the game package and
// the interface's classes, as main/ opens it for "menu/menu.lua".

#include <string>

#include <lua.hpp>

#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "game/script/game_package.h"
#include "tests/foundation/script/case_file.h"
#include "tests/ui/menu/menu_app_fixture.h"
#include "ui/menu/ui_package_support.h"

namespace {

using namespace menu_test;

class options_script_test : public menu_app_fixture_c {
protected:
  options_script_test() : menu_app_fixture_c("[OK,47]OK\n") {}
  void SetUp() override {
    addGamePackageOpener(tolua_ui_package_open);
    menu_app_fixture_c::SetUp();
    write("menu/menu.lua", "menu_file = 'menu/main.xml'\ndialogs_file = 'menu/dialogs.xml'\n");
    write("menu/main.xml", "<menu><page><name>Options</name></page></menu>");
    write("menu/dialogs.xml", "<menu><page><name>NoButtons</name></page></menu>");
  }
  void TearDown() override {
    menu_app_fixture_c::TearDown();
    removeGamePackageOpener(tolua_ui_package_open);
  }
};

TEST_F(options_script_test, EachFunctionFollowsTheBindingRules) {
  game_menu_c& menu = startedMenu();
  script_c script;
  openGamePackage(script);
  scriptPushUsertype(script.getState(), &menu, "game_menu_c");
  lua_setglobal(script.getState(), "m");
  runScriptCaseFile(script, "options_cases.lua");
  // The runtime keeps one script value per object: the read-only value lives in a state of its own.
  script_c readOnly;
  openGamePackage(readOnly);
  scriptPushUsertype(readOnly.getState(), &menu, "const game_menu_c");
  lua_setglobal(readOnly.getState(), "readOnlyMenu");
  runScriptCaseFile(readOnly, "options_cases.lua");
  EXPECT_STREQ("Options", menu.currentPageName());
}

}  // namespace
