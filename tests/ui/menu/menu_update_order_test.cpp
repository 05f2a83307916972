// One menu update: a quit asked for in the same frame as a level start wins, and while a key
// binding is captured with no dialog open the menu pages get no input.

#include "tests/app/core/test_state.h"
#include "tests/ui/menu/menu_fixture.h"

using namespace menu_test;

namespace {
namespace menu_update_order {

const char* const PAGE_XML = "<menu><page><name>Main</name></page></menu>";
const char* const MENU_LUA =
    "menu_file = 'menu/main.xml'\n"
    "level_descriptions = { 'g1' }\n"
    "g1 = { name = 'demo', levels = 'demo_levels' }\n"
    "demo_levels = { 'levels/one.lua' }\n";

TEST_F(menu_fixture_c, AQuitInTheSameUpdateAsALevelStartWins) {
  write("menu/main.xml", PAGE_XML);
  write("menu/menu.lua", MENU_LUA);
  game_menu_c& menu = makeCore();
  test_state_c level("level", log);
  menu.loadMenu(0);
  menu.startMenu();
  menu.startLevel("demo", false);
  menu.Quit();
  EXPECT_FALSE(menu.update(0));
  EXPECT_EQ(application_c::STATUS_QUIT, core->getStatus());
  EXPECT_TRUE(calls("activate").empty());
}

TEST_F(menu_fixture_c, CapturingABindingWithoutADialogFeedsTheMenuNothing) {
  write("menu/main.xml", PAGE_XML);
  write("menu/menu.lua", MENU_LUA);
  menu_bridges_s& bridges = services.bridges;
  bridges.pollCapture = [] { return false; };
  bridges.saveBindings = [] {};
  game_menu_c& menu = startedMenu();
  key_probe_c* onPage = new key_probe_c(menu.menuApp->getCurrentPage());
  menu.beginDefiningAction("fire");
  ASSERT_FALSE(menu.dialogOpen);
  core->pushKeyDown('X', 1, false);
  EXPECT_TRUE(menu.update(0));
  EXPECT_TRUE(menu.definingAction);
  EXPECT_TRUE(onPage->keys.empty());

  // Once the capture is over the page gets its keys again.
  core->tick();
  menu.definingAction = false;
  core->pushKeyDown('Y', 1, false);
  menu.update(0);
  EXPECT_EQ(std::vector<int>{'Y'}, onPage->keys);
}

}  // namespace menu_update_order
}  // namespace
