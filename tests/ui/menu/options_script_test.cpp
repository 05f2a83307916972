// The option, display-mode and key-binding functions of the menu controller's script class,
// through the case file options_cases.lua in a script host state that holds the game package and
// the interface's classes, as main/ opens it for "menu/menu.lua".

#include <fstream>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "game/script/game_package.h"
#include "tests/ui/menu/menu_app_fixture.h"
#include "ui/menu/ui_package_support.h"

namespace {

using namespace menu_test;

std::string readTestFile(const std::string& _path) {
  std::ifstream in(_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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

  // Runs the foundation's case runner and then _name of this folder in _script; every case passes.
  static void runCaseFile(script_c& _script, const char* _name) {
    const std::string runner = readTestFile(std::string(VO_TEST_SOURCE_DIR) + "/../../foundation/script/case_runner.lua");
    const std::string cases = readTestFile(std::string(VO_TEST_SOURCE_DIR) + "/" + _name);
    ASSERT_FALSE(runner.empty());
    ASSERT_FALSE(cases.empty()) << _name;
    _script.load("case_runner.lua", nullptr, runner.c_str());
    _script.call(nullptr);
    _script.load(_name, nullptr, cases.c_str());
    _script.call(nullptr);
    EXPECT_EQ(0, _script.getInt("failure_count", -1)) << _script.getString("failure_text", "");
  }
};

TEST_F(options_script_test, EachFunctionFollowsTheBindingRules) {
  game_menu_c& menu = makeCore();
  menu.loadMenu(0);
  menu.startMenu();
  script_c script;
  openGamePackage(script);
  scriptPushUsertype(script.getState(), &menu, "game_menu_c");
  lua_setglobal(script.getState(), "m");
  runCaseFile(script, "options_cases.lua");
  // The runtime keeps one script value per object: the read-only value lives in a state of its own.
  script_c readOnly;
  openGamePackage(readOnly);
  scriptPushUsertype(readOnly.getState(), &menu, "const game_menu_c");
  lua_setglobal(readOnly.getState(), "readOnlyMenu");
  runCaseFile(readOnly, "options_cases.lua");
  EXPECT_STREQ("Options", menu.currentPageName());
}

}  // namespace
