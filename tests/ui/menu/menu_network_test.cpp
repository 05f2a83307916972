// Network games from the menus: the session name a hosted game announces, the session settings
// the multiplayer pages read, hosting, joining, the server browser fed with the transport's
// answers (and one real search on 127.0.0.1), and the script functions of the pages.

#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <lua.hpp>

#include "app/net/net_message.h"
#include "app/net/network_object.h"
#include "app/startup/startup_config.h"
#include "foundation/script/script.h"
#include "game/mission/profile/players.h"
#include "game/mission/state_game.h"
#include "game/script/game_package.h"
#include "tests/app/core/test_state.h"
#include "tests/app/net/net_test_support.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/startup/quiet_startup_services.h"
#include "tests/foundation/script/case_file.h"
#include "tests/peak_memory.h"
#include "tests/render/font/font_test_support.h"
#include "tests/ui/menu/menu_fixture.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/menu/session_name.h"
#include "ui/menu/ui_package_support.h"

using namespace menu_test;

namespace {
namespace menu_network {

// --- Session names.

TEST(session_name_test, EncodingCleansTheNameAndAppendsFourGroupsThatParseBack) {
  // The order of the fields is level, mode, limit, fourth, and encode writes the groups in that
  // same order.
  session_name::values_s values{3, 1, 2, 0};
  // The name holds a no-break space, the two bytes C2 A0 that also separate the groups, so encode
  // has to turn it into a plain space or parse would end the name at "a". The literal is split
  // before "b" because b is a hex digit and would be taken into the \xA0 escape.
  const std::string encoded = session_name::encode("a\xC2\xA0" "b", values);
  EXPECT_EQ("a b\xC2\xA0" "3\xC2\xA0" "1\xC2\xA0" "2\xC2\xA0" "0", encoded);
  // Starting from 9 everywhere makes a field that parse leaves unwritten show up as 9 in the
  // checks below.
  session_name::values_s parsed{9, 9, 9, 9};
  EXPECT_EQ("a b", session_name::parse(encoded, parsed));
  EXPECT_EQ(3, parsed.level);
  EXPECT_EQ(1, parsed.mode);
  EXPECT_EQ(2, parsed.limit);
  EXPECT_EQ(0, parsed.fourth);
  // Negative values round-trip too.
  values = {-1, -20, 0, INT_MIN};
  session_name::values_s back;
  // INT_MIN is the lowest value an int can hold, so its text must be scanned without being negated
  // as an int on the way.
  EXPECT_EQ("x", session_name::parse(session_name::encode("x", values), back));
  EXPECT_EQ(-1, back.level);
  EXPECT_EQ(-20, back.mode);
  EXPECT_EQ(INT_MIN, back.fourth);
}

TEST(session_name_test, ParsingScansPrintfIntegersAndKeepsTheCallersValuesForTheRest) {
  const std::string sep = session_name::SEPARATOR;
  // Numbers follow the C prefixes: "0x1f" gives 31 and the octal "010" gives 8. Scanning stops at
  // the first group that is no number, so "5", "x", "6", "7" sets level to 5 and leaves the other
  // three at 7, even though 6 and 7 could be read. A number too large for an int is held at
  // INT_MAX, and a fifth group is ignored.
  const struct {
    std::string session;
    std::string name;
    session_name::values_s values;  // parsed over {7, 7, 7, 7}
  } cases[] = {
      {"no separator", "", {7, 7, 7, 7}},
      {"", "", {7, 7, 7, 7}},
      {"s" + sep + "0x1f" + sep + "010" + sep + "-3" + sep + "+4", "s", {31, 8, -3, 4}},
      {"s" + sep + "5" + sep + "x" + sep + "6" + sep + "7", "s", {5, 7, 7, 7}},
      {"s" + sep + "5" + sep, "s", {5, 7, 7, 7}},
      {"s" + sep + "5 6", "s", {5, 7, 7, 7}},  // a space is no separator
      {"s" + sep + "5, 6", "s", {5, 7, 7, 7}},  // nor are two other bytes
      {"s" + sep + sep + "1", "s", {7, 7, 7, 7}},
      {sep + "1" + sep + "2" + sep + "3" + sep + "4" + sep + "5", "", {1, 2, 3, 4}},
      {"s" + sep + "99999999999", "s", {INT_MAX, 7, 7, 7}},
      // A lone A0 byte (inside "à") is no separator.
      {"\xC3\xA0" + sep + "1", "\xC3\xA0", {1, 7, 7, 7}},
      {"\xC3\xA0" "1", "", {7, 7, 7, 7}},
  };
  for (const auto& c : cases) {
    // Each case starts again from 7s, since parse writes just the fields it could read and the
    // rest would otherwise carry over from the case before.
    session_name::values_s values{7, 7, 7, 7};
    EXPECT_EQ(c.name, session_name::parse(c.session, values)) << c.session;
    EXPECT_EQ(c.values.level, values.level) << c.session;
    EXPECT_EQ(c.values.mode, values.mode) << c.session;
    EXPECT_EQ(c.values.limit, values.limit) << c.session;
    EXPECT_EQ(c.values.fourth, values.fourth) << c.session;
  }
  // The shown name is the whole text when there is no separator.
  EXPECT_EQ("no separator", session_name::serverName("no separator"));
  // Unlike parse, which returns an empty name for a text without a separator, serverName falls
  // back to the whole text; with a separator both stop at the first one.
  EXPECT_EQ("a", session_name::serverName("a" + sep + "1"));
}

TEST(session_name_test, CuttingCountsCharactersAndNeverSplitsOne) {
  // The count is in characters, not bytes: two of three "é" keep four bytes, and "a" followed by a
  // four-byte emoji is two characters in five bytes. A count beyond the length returns the text as
  // it is, and a count of 0 returns an empty one.
  const struct {
    std::string text;
    size_t count;
    std::string cut;
  } cases[] = {
      {"Vaz Odiz server", 12, "Vaz Odiz ser"},
      {"short", 12, "short"},
      {"", 3, ""},
      {"abc", 0, ""},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
      {"a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80"},
      {"a\xE2\x82\xAC", 1, "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cut, session_name::cutCharacters(c.text, c.count)) << c.text;
  EXPECT_EQ("a b c", session_name::clean("a\xC2\xA0" "b\xC2\xA0" "c"));
  // The letter "à" is C3 A0, so its second byte equals the second byte of the separator; clean
  // must match the pair C2 A0 and leave a single A0 byte alone.
  EXPECT_EQ("\xC3\xA0", session_name::clean("\xC3\xA0"));
}

// --- The controller.

const char* const STRINGS =
    "[ARENA,660]Arena\n[CANYON,661]Canyon\n[DM,650]Deathmatch\n[TEAM,651]Team game\n"
    "[K5,652]5 kills\n[K10,653]10 kills\n[T20,654]20 minutes\n[NONE,1130]No game\n[CHOOSE,1131]Choose one\n";

// Every widget is 300 wide and 20 high, so callers step _top by 30 to keep them apart. The type
// and name go into the XML unescaped and must hold no markup characters or quotes.
std::string widgetXml(const char* _type, const char* _name, int _top) {
  return std::string("<widget type='") + _type + "'><name>" + _name + "</name><left>0</left><top>" +
         std::to_string(_top) + "</top><right>300</right><bottom>" + std::to_string(_top + 20) +
         "</bottom><font><name>DejaVu Sans</name><size>12</size></font></widget>";
}

// The menu's configuration with the multiplayer group of two levels (the second without a name).
std::string menuLua(const std::string& _extra) {
  // There are three levels but two name ids, so level index 2 can be hosted or announced but has
  // no name to show. Index 1 is canyon with string 661. _extra comes last, and as these are plain
  // Lua assignments a key given there replaces an earlier one.
  return "menu_file = 'menu/main.xml'\ndialogs_file = 'menu/dialogs.xml'\n"
         "level_descriptions = { 'mp' }\n"
         "mp = { name = 'multiplayer', levels = 'mp_levels', names = 'mp_names' }\n"
         "mp_levels = { 'levels/arena.lua', 'levels/canyon.lua', 'levels/nameless.lua' }\n"
         "mp_names = { 660, 661 }\n"
         "multi_modes = { 650, 651 }\nmulti_limits = { 652, 653, 654 }\n"
         "serverlist_tabstops = { 120, 160, 240, 320, 400 }\n" +
         _extra;
}

// Network messages the transport delivers to the menus.
net_message_c hostFound(const std::string& _session, const std::string& _address, uint32_t _players,
                        uint32_t _maxPlayers) {
  // The fields are read back by position, so this order is the format of an answer: session text,
  // address, player count, maximum, then the password flag. Here the flag is a whole zero byte;
  // the test of the password column writes it as a single bit.
  net_message_c message;
  message.appendString(_session);
  message.appendString(_address);
  message.writeInt(_players);
  message.writeInt(_maxPlayers);
  const uint8_t password = 0;
  message.appendBytes(&password, 1);
  return message;
}

// The numbers are indexes into the tables of menuLua, not string ids: level 1, mode 1 and limit 2
// stand for Canyon, Team game and 20 minutes.
std::string session(const std::string& _name, int _level, int _mode, int _limit, int _fourth = 0) {
  return session_name::encode(_name, {_level, _mode, _limit, _fourth});
}

// Fixture with one menu page that holds the server list, the refresh button and the three edit
// boxes, plus a dialog file with a single plain page. Tests may rewrite the files or the
// configuration before they call loaded(), which is what creates the core and the menu.
class menu_network_test : public menu_fixture_c {
protected:
  void SetUp() override {
    menu_fixture_c::SetUp();
    registerDejaVu();
    write("config.lua", "decals = {}\n");
    // The strings have to be on disk before app_c is made; a test that changes them later must
    // make app_c again.
    write("strings.txt", STRINGS);
    app.reset(new app_c(platform, nullptr, "Test Maker\\Test Game", false));
    write("menu/menu.lua", menuLua(""));
    write("menu/main.xml", "<menu><page><name>Multiplayer</name>" + widgetXml("list_box", "servers", 0) +
                               widgetXml("button", "refresh", 30) + widgetXml("edit_box", "ip", 60) +
                               widgetXml("edit_box", "name", 90) + widgetXml("edit_box", "pilot", 120) +
                               "</page></menu>");
    write("menu/dialogs.xml", "<menu><page><name>Decoration</name></page></menu>");
    // The two tables are parallel: limit index 0 is 5 of type 0, index 1 is 10 of type 1, index 2
    // is 20 of type 1. The valid indexes are therefore 0 to 2.
    readConfig("net_game_limits = { 5, 10, 20 }\nnet_game_limit_types = { 0, 1, 1 }\n");
  }
  // The core goes first, while the application and the startup configuration still exist. The
  // startup configuration is a singleton, so it is reset here or the port and limits of one test
  // would reach the next.
  void TearDown() override {
    core.reset();
    app.reset();
    startup_config_c::get().reset();
    menu_fixture_c::TearDown();
  }

  void readConfig(const std::string& _text) {
    script_c config;
    // The script text is handed over as a string under the name "config.lua", so the file of that
    // name written in SetUp is not changed. The application name set here is also the one that a
    // server without a name box is called after.
    config.load("config.lua", nullptr, ("app_name = 'Vaz Odiz' reg_key = 'Test Maker'\n" + _text).c_str());
    config.call(nullptr, 0);
    quiet_startup_services_c startup(services);
    startup_config_c::get().readFrom(config, startup);
  }
  game_menu_c& loaded() {
    game_menu_c& menu = startedMenu();
    // Drops the error lines written while the menu started, so that a later takeErrors() returns
    // just what the test itself caused.
    takeErrors();
    return menu;
  }
  template <class T>
  static T* find(game_menu_c& _menu, const char* _class, const char* _name) {
    // The cast is unchecked: the class text and T have to name the same class. The search covers
    // menuApp alone, so a widget of the same name in an open dialog is not found. A null result
    // passes through as null.
    return static_cast<T*>(_menu.findWidget(_menu.menuApp.get(), _class, _name));
  }
  static list_box_c* serverBox(game_menu_c& _menu) { return find<list_box_c>(_menu, "list_box_c", "servers"); }
  static edit_box_c* box(game_menu_c& _menu, const char* _name) {
    return find<edit_box_c>(_menu, "edit_box_c", _name);
  }
  static std::vector<std::u16string> rows(game_menu_c& _menu) {
    std::vector<std::u16string> texts;
    list_box_c* list = serverBox(_menu);
    // Each text is the whole row with its columns separated by tabs, in list order, so an index
    // here is also a row number for select().
    for (int i = 0; i < list->getItemCount(); ++i) texts.push_back(list->getItemText(i));
    return texts;
  }
  // Delivers a message as the network object's callback would.
  static void deliver(game_menu_c& _menu, int _type, net_message_c _message) {
    // The handler takes the message by reference, while this helper takes it by value, so callers
    // can pass a temporary and their own message is not read from.
    _menu.onNetworkMessage(_type, _message);
  }
  application_c::network_settings_c& settings() { return core->getNetworkSettings(); }

  // Declared before app, which is built on it, because members are destroyed in reverse order and
  // the platform must outlive the application.
  fake_platform_c platform;
  std::unique_ptr<app_c> app;
};

TEST_F(menu_network_test, TheDefaultsOfTheMenuAreTheSessionSettingsTheGettersRead) {
  // Without keys the menu falls back to 16 players, mode 0, limit index 1 and an empty name. The
  // server name is a string id: 660 is "Arena" in strings.txt, while 999 has no line there and
  // gives an empty name.
  const struct {
    std::string keys;
    int players, mode, limit;
    std::string serverName;
  } cases[] = {
      {"", 16, 0, 1, ""},
      {"def_players = 6 def_game_mode = 1 def_game_limit = 2 default_server_name = 660\n", 6, 1, 2, "Arena"},
      {"default_server_name = 999\n", 16, 0, 1, ""},
  };
  for (const auto& c : cases) {
    // The file must be rewritten before makeCore(), which reads it; dropping the core at the end
    // of the pass lets the next one start from its own file.
    write("menu/menu.lua", menuLua(c.keys));
    game_menu_c& menu = makeCore();
    EXPECT_EQ(c.players, menu.getCurrentMaxPlayers()) << c.keys;
    EXPECT_EQ(c.mode, menu.getGameMode()) << c.keys;
    EXPECT_EQ(c.limit, menu.getGameLimit()) << c.keys;
    EXPECT_EQ(c.serverName, settings().sessionName) << c.keys;
    // No case sets the range, so the built-in bounds of 2 to 32 players and 32 bots hold in all of
    // them.
    EXPECT_EQ(2, menu.getMinPlayers());
    EXPECT_EQ(32, menu.getMaxPlayers());
    EXPECT_EQ(32, menu.getMaxBots());
    core.reset();
  }
}

TEST_F(menu_network_test, CreateServerHostsTheGroupsCurrentLevelWithTheLimitOfTheIndex) {
  game_menu_c& menu = loaded();
  // The level to host is not an argument of createServer: it is the current level of the group,
  // which this sets to index 1, canyon.
  menu.setCurrentLevel("multiplayer", 1);
  // The typed no-break space would read as a separator inside the session name; it is expected
  // back as a plain space, "Base One".
  box(menu, "name")->setText(wstring_c(u"Base\u00A0One"));
  {
    // A real level state marked as a campaign mission, to show that hosting clears the mark. The
    // block ends its life before a test state takes the name "level" further down.
    state_game_c level{level_bridges_s()};
    level.setCampaignMission(true);
    // A game name from an earlier session must not survive into the hosted one.
    settings().gameName = "left over";
    menu.createServer("name", 8, 1, 1, 4, "ignored", "multiplayer");
    EXPECT_FALSE(level.isCampaignMission());
  }
  EXPECT_TRUE(settings().flag);
  EXPECT_EQ(game_menu_c::NETWORK_HOST, settings().mode);
  EXPECT_EQ("levels/canyon.lua", settings().levelFile);
  EXPECT_EQ(session("Base One", 1, 1, 1, 4), settings().sessionName);
  EXPECT_EQ("", settings().gameName);
  EXPECT_EQ(8, settings().maxPlayers);
  EXPECT_EQ(1, settings().gameType);
  // Limit index 1 is looked up in net_game_limits and net_game_limit_types: { 5, 10, 20 } gives 10
  // and { 0, 1, 1 } gives type 1. The index itself is kept as well, because the session name and
  // getGameLimit() use it.
  EXPECT_EQ(10, settings().limit);
  EXPECT_EQ(1, settings().limitType);
  EXPECT_EQ(1, settings().limitIndex);
  EXPECT_EQ(4, settings().fourth);
  // createServer just asks for the start; the level state is entered by the next update().
  EXPECT_TRUE(menu.levelStartRequested);
  EXPECT_EQ("multiplayer", menu.levelToStart);
  EXPECT_EQ(8, menu.getCurrentMaxPlayers());
  EXPECT_EQ(1, menu.getGameLimit());
  // The name box shows the name without the groups.
  box(menu, "name")->setText(wstring_c(u"else"));
  // The box was overwritten with "else" first, so the name found in it afterwards can only have
  // come from the session settings.
  menu.insertServerName("name");
  EXPECT_EQ(u"Base One", box(menu, "name")->getText());
  EXPECT_EQ("", takeErrors());

  // Stands in for the level state and writes its activation to the log. It has to exist before
  // update(), which looks for a state of that name.
  test_state_c state("level", log);
  // update() returns false once it has handed over to the level state; while the page goes on
  // running it returns true.
  EXPECT_FALSE(menu.update(0));
  EXPECT_EQ(call_log_t{"activate level levels/canyon.lua"}, calls("activate"));
}

TEST_F(menu_network_test, ALimitIndexOutsideTheTableHostsNothing) {
  game_menu_c& menu = loaded();
  // The table has three entries, so 3 is the first index past its end; 7 lies well beyond and -1
  // before its start.
  for (int index : {3, 7, -1}) {
    std::ostringstream logged;
    // std::clog writes into a local buffer for this one call. The old buffer goes back before the
    // checks, since logged is destroyed at the end of the pass and the stream must not keep
    // pointing at it.
    std::streambuf* previous = std::clog.rdbuf(logged.rdbuf());
    menu.createServer("name", 8, 1, index, 0, nullptr, "multiplayer");
    std::clog.rdbuf(previous);
    EXPECT_EQ(std::string(game_menu_c::BAD_GAME_LIMIT_LINE) + std::to_string(index) + "\n", logged.str());
    // The index is refused before a setting is touched: the network flag and mode stay clear, and
    // the limit stays at its default index 1.
    EXPECT_FALSE(settings().flag) << index;
    EXPECT_EQ(0, settings().mode) << index;
    EXPECT_FALSE(menu.levelStartRequested) << index;
    EXPECT_EQ(1, menu.getGameLimit()) << index;
  }
}

TEST_F(menu_network_test, ThePlayerLimitIsHeldToTheMenusRange) {
  game_menu_c& menu = loaded();
  // Pairs of the requested and the hosted number. A number out of range is moved to the nearer
  // bound rather than refused: 1 and -5 become 2, 33 and INT_MAX become 32.
  const int cases[][2] = {{1, 2}, {2, 2}, {32, 32}, {33, 32}, {-5, 2}, {INT_MAX, 32}};
  for (const auto& c : cases) {
    menu.createServer("name", c[0], 0, 0, 0, "", "multiplayer");
    EXPECT_EQ(c[1], settings().maxPlayers) << c[0];
  }
}

TEST_F(menu_network_test, ServerNamesAreCutToTwelveCharactersWithoutSplittingOne) {
  game_menu_c& menu = loaded();
  // The first name has 20 accented letters; the 12 that are kept take 24 bytes in UTF-8, so a cut
  // by bytes would stop at the sixth. In the second the no-break space becomes a plain one, and at
  // 11 characters nothing is cut. An empty box hosts an empty name.
  const struct {
    std::u16string typed;
    const char* hosted;
  } cases[] = {
      {u"\u00e9\u00e0\u00fc\u00f6\u00e7\u00e8\u00ea\u00eb\u00ef\u00ee\u00f4\u00fb\u00e2\u00e4\u00f9\u00ff\u00e6"
       u"\u0153\u00e1\u00ed",
       "\xC3\xA9\xC3\xA0\xC3\xBC\xC3\xB6\xC3\xA7\xC3\xA8\xC3\xAA\xC3\xAB\xC3\xAF\xC3\xAE\xC3\xB4\xC3\xBB"},
      {u"Caf\u00e9\u00a0\u00e0 deux", "Caf\xC3\xA9 \xC3\xA0 deux"},
      {u"", ""},
  };
  for (const auto& c : cases) {
    box(menu, "name")->setText(wstring_c(c.typed));
    menu.createServer("name", 8, 0, 0, 0, "", "multiplayer");
    EXPECT_EQ(session(c.hosted, 0, 0, 0), settings().sessionName) << c.hosted;
  }
  // Without the box the name is the application's name and " server", cut.
  menu.createServer("missing", 8, 0, 0, 0, "", "multiplayer");
  // "Vaz Odiz server" has 15 characters, and the first 12 are "Vaz Odiz ser". A missing box leads
  // here, while the empty box above does not.
  EXPECT_EQ(session("Vaz Odiz ser", 0, 0, 0), settings().sessionName);
}

TEST_F(menu_network_test, JoiningTakesTheTypedAddressWithTheNetworkPort) {
  game_menu_c& menu = loaded();
  // A password left from an earlier join, which must be gone after a join with a null one.
  settings().password = "old";
  menu.levelToStart = "campaign1";  // a start asked for earlier names no group of the join
  box(menu, "ip")->setText(wstring_c(u"192.168.0.5"));
  {
    state_game_c level{level_bridges_s()};
    level.setCampaignMission(true);
    // The box holds no port, so the network port is appended; with none configured that is 20202.
    menu.joinNetworkGame("ip", nullptr);
    EXPECT_FALSE(level.isCampaignMission());
  }
  EXPECT_EQ("192.168.0.5:20202", settings().address);
  EXPECT_EQ("", settings().password);
  EXPECT_TRUE(settings().flag);
  EXPECT_EQ(game_menu_c::NETWORK_CLIENT, settings().mode);
  EXPECT_TRUE(menu.levelStartRequested);
  // The group name left above has to be cleared, or update() would look up a level of that group
  // instead of joining without one.
  EXPECT_EQ("", menu.levelToStart);

  // The level state is entered with an empty parameter and no menu error line.
  test_state_c state("level", log);
  EXPECT_FALSE(menu.update(0));
  // The log line ends in a space because the state name is followed by an empty parameter: a
  // client does not name a level file here.
  EXPECT_EQ(call_log_t{"activate level "}, calls("activate"));
  EXPECT_EQ("", takeErrors());
}

TEST_F(menu_network_test, WithoutAnAddressNothingStarts) {
  game_menu_c& menu = loaded();
  // An empty box, a box that does not exist and no name at all have to end the same way.
  const char* boxes[] = {"ip", "missing", nullptr};
  for (const char* name : boxes) {
    // An earlier join's address and password do not stay.
    settings().address = "10.0.0.9:20202";
    settings().password = "old";
    // Even the password passed in is dropped when there is no address, so the settings are left
    // empty instead of half filled.
    menu.joinNetworkGame(name, "x");
    EXPECT_FALSE(menu.levelStartRequested);
    EXPECT_FALSE(settings().flag);
    EXPECT_EQ("", settings().address);
    EXPECT_EQ("", settings().password);
  }
}

TEST_F(menu_network_test, TheTypedAddressGetsTheConfiguredPort) {
  // The port has to be read before loaded() creates the core and the menu, so that the join below
  // finds 3000 and not the default.
  readConfig("network_port = 3000\nnet_game_limits = { 5 }\n");
  game_menu_c& menu = loaded();
  box(menu, "ip")->setText(wstring_c(u"host.example"));
  menu.joinNetworkGame("ip", "");
  EXPECT_EQ("host.example:3000", settings().address);
}

TEST_F(menu_network_test, ThePasswordPageJoinsWithTheIpBox) {
  game_menu_c& menu = loaded();
  box(menu, "ip")->setText(wstring_c(u"10.1.2.3"));
  // The name "Password" is not looked up as a dialog page, and dialogs.xml has none of that name:
  // showDialog joins at once with the address from the "ip" box and leaves no dialog open.
  menu.showDialog("Password");
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_TRUE(menu.levelStartRequested);
  EXPECT_EQ("10.1.2.3:20202", settings().address);
}

TEST_F(menu_network_test, AnswersBecomeRowsAndRecordsInAnswerOrder) {
  game_menu_c& menu = loaded();
  // Setting the list by hand does what refreshServers would do first, so answers can be delivered
  // without a network object or a search.
  menu.serverList = serverBox(menu);
  // Message type 9 is a host's answer and type 10 the end of a search. Level 0, mode 0 and limit 1
  // are looked up as strings 660, 650 and 653, which makes the row "First", "3/8", "Arena",
  // "Deathmatch", "10 kills" and "0" for no password.
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), "x-net:/hostname=10.0.0.1;port=1", 3, 8));
  deliver(menu, 9, hostFound(session("Second", 1, 1, 2, 5), "x-net:/hostname=10.0.0.2;port=2", 1, 4));
  const std::vector<std::u16string> expected = {u"First\t3/8\tArena\tDeathmatch\t10 kills\t0",
                                                u"Second\t1/4\tCanyon\tTeam game\t20 minutes\t0"};
  EXPECT_EQ(expected, rows(menu));
  ASSERT_EQ(2u, menu.servers.size());
  const game_menu_c::server_s& second = menu.servers[1];
  EXPECT_EQ("Second", second.name);
  EXPECT_EQ(4, second.maxPlayers);
  EXPECT_EQ(1, second.players);
  EXPECT_EQ("x-net:/hostname=10.0.0.2;port=2", second.address);
  EXPECT_EQ(1, second.level);
  EXPECT_EQ(1, second.mode);
  EXPECT_EQ(2, second.limit);
  // The fourth value is kept in the record but has no column in the row.
  EXPECT_EQ(5, second.fourth);
  EXPECT_FALSE(second.password);

  // A host that answers again is listed again; the answer's flag bit is the password column.
  net_message_c withPassword;
  withPassword.appendString(session("Third", 0, 1, 0));
  withPassword.appendString("x-net:/hostname=10.0.0.3;port=3");
  withPassword.writeInt(2);
  withPassword.writeInt(2);
  // One bit is enough for the flag; the row shows it as "1" in the last column.
  withPassword.writeBit(true);
  deliver(menu, 9, withPassword);
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), "x-net:/hostname=10.0.0.1;port=1", 3, 8));
  // Rows and records grow together and are not merged by address. Join uses the selected row as an
  // index into the records, so the two must keep the same length and order.
  ASSERT_EQ(4u, menu.servers.size());
  EXPECT_TRUE(menu.servers[2].password);
  EXPECT_EQ(u"Third\t2/2\tArena\tTeam game\t5 kills\t1", rows(menu)[2]);
  EXPECT_EQ(expected[0], rows(menu)[3]);
  EXPECT_EQ("x-net:/hostname=10.0.0.1;port=1", menu.servers[3].address);

  // Row 1 joins the second server; the address box is ignored.
  box(menu, "ip")->setText(wstring_c(u"192.168.0.5"));
  serverBox(menu)->select(1);
  menu.joinNetworkGame("ip", "");
  // A listed address already carries its port, so it is taken as it is and gets no network port
  // appended.
  EXPECT_EQ("x-net:/hostname=10.0.0.2;port=2", settings().address);
  EXPECT_EQ(game_menu_c::NETWORK_CLIENT, settings().mode);
}

// A found server's name shows in its column: cut to the twelve characters a name typed here may
// hold, never splitting one, on one line, control characters and ill-formed bytes dropped and
// spaces run together.
TEST_F(menu_network_test, FoundServerNamesAreCutToTheirColumn) {
  game_menu_c& menu = loaded();
  menu.serverList = serverBox(menu);
  std::string accents;
  for (int i = 0; i < 20; ++i) accents += "\xC3\xA9";
  // Tabs separate the columns of a row, so a tab in a name has to become a space or it would push
  // the later columns along. In the ill-formed name FF, FE and a C3 without its second byte are
  // dropped, and so is the control character 01; the two spaces become one and the last one goes,
  // which leaves "Na me".
  const struct {
    const char* what;
    std::string name;
    std::u16string shown;
  } cases[] = {
      {"twelve characters", "Twelve chars", u"Twelve chars"},
      {"a name of 3,000 characters", std::string(3000, 'W'), u"WWWWWWWWWWWW"},
      {"accents", accents, std::u16string(12, u'\u00e9')},
      {"a tab and a line feed", "Tab\tand\nline", u"Tab and line"},
      {"1,000 line feeds before a word", std::string(1000, '\n') + "Word", u"Word"},
      {"ill-formed UTF-8 and runs of spaces", "\xFF\xFE\xC3Na  \x01me ", u"Na me"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows of earlier cases stay in the list, so the check is that exactly one was added, and
    // the newest is read from the back.
    const size_t before = rows(menu).size();
    deliver(menu, 9, hostFound(session(c.name, 0, 0, 1), "x-net:/hostname=10.0.0.1;port=1", 3, 8));
    ASSERT_EQ(before + 1, rows(menu).size());
    EXPECT_EQ(c.shown + u"\t3/8\tArena\tDeathmatch\t10 kills\t0", rows(menu).back());
  }
}

// A row shows a widget's text of the strings it is made of: a level, a mode and a limit named in
// lines of "strings.txt" of millions of letters cost each server found no more than that, however
// many answer.
TEST_F(menu_network_test, LongStringsCostAFoundServersRowNoMoreThanAWidgetsText) {
  write("strings.txt", "[ARENA,660]" + std::string(5000000, 'A') + "\n[DM,650]" + std::string(3000000, 'D') +
                           "\n[K10,653]" + std::string(3000000, 'K') + "\n");
  // The strings were loaded by the application made in SetUp, so it has to be made again to read
  // the long ones. The old one is released first, so that the two never exist side by side.
  app.reset();
  app.reset(new app_c(platform, nullptr, "Test Maker\\Test Game", false));
  game_menu_c& menu = loaded();
  menu.serverList = serverBox(menu);
  // Created after the strings and the menu are loaded, so that their own millions of letters do
  // not count against the rows.
  const peak_memory_c peak;
  for (int i = 0; i < 8; ++i)
    deliver(menu, 9, hostFound(session("First", 0, 0, 1), "x-net:/hostname=10.0.0.1;port=1", 3, 8));
  const long used = peak.used();
  ASSERT_EQ(8u, rows(menu).size());
  // "First", a tab, "3/8" and a tab are 10 characters, so 65536 - 10 letters of the level name
  // fill the row to its limit, and the mode, limit and password columns no longer fit.
  EXPECT_EQ(u"First\t3/8\t" + std::u16string(65536 - 10, u'A'), rows(menu)[7]);
  // Each row made whole would take some 22 MB of the strings, and as much again while it grows.
  EXPECT_LT(used, 48L << 20) << (used >> 20) << " MiB";
}

TEST_F(menu_network_test, ServersTheMenuCannotNameAndOtherMessagesAddNothing) {
  game_menu_c& menu = loaded();
  menu.serverList = serverBox(menu);
  // With two modes the valid indexes are 0 and 1, and with three limits 0 to 2, so mode 2, limit 3
  // and mode -1 all fall just outside. Level 2 exists but lacks a name, and level 9 does not exist
  // at all. One bad index is enough to skip the server.
  const std::string skipped[] = {
      session("mode", 0, 2, 0), session("limit", 0, 0, 3), session("negative", 0, -1, 0),
      session("nameless", 2, 0, 0),  // the third level has no name id
      session("level", 9, 0, 0),
  };
  for (const std::string& s : skipped) deliver(menu, 9, hostFound(s, "a", 1, 2));
  // The content is a complete answer, so it must be the type alone that keeps these messages out
  // of the list.
  for (int type : {0, 3, 4, 6, 7, 8, 11, 257}) deliver(menu, type, hostFound(session("x", 0, 0, 0), "a", 1, 2));
  // A truncated answer is no server.
  net_message_c truncated;
  // Only the session text is there; the address, the counts and the flag are missing, so reading
  // must fail without leaving a half-filled record.
  truncated.appendString(session("cut", 0, 0, 0));
  deliver(menu, 9, truncated);
  EXPECT_TRUE(rows(menu).empty());
  EXPECT_TRUE(menu.servers.empty());
  EXPECT_EQ("", takeErrors());
  // Without a list nothing is recorded either.
  menu.serverList = nullptr;
  // A record without a row would break the match between row numbers and records, so with no list
  // neither is added.
  deliver(menu, 9, hostFound(session("x", 0, 0, 0), "a", 1, 2));
  EXPECT_TRUE(menu.servers.empty());
}

TEST_F(menu_network_test, UnloadingThePagesForgetsTheBrowsersWidgets) {
  game_menu_c& menu = loaded();
  menu.serverList = serverBox(menu);
  menu.refreshButton = find<button_c>(menu, "button_c", "refresh");
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), "x-net:/hostname=10.0.0.1;port=1", 1, 2));
  // With a row selected, a choice that outlived the unloading would win over the address typed
  // further down.
  serverBox(menu)->select(0);
  menu.unloadMenu();
  // The pages own these widgets, so both pointers must be cleared when the pages go, or later
  // messages would write to destroyed objects.
  EXPECT_EQ(nullptr, menu.serverList);
  EXPECT_EQ(nullptr, menu.refreshButton);
  // Messages and a join after the pages came back touch none of the old widgets.
  menu.loadMenu(0);
  menu.startMenu();
  // The end of a search enables the button it was started with; with that pointer cleared it must
  // do nothing. The answer after it is ignored too, since the new pages have a list but no search
  // has named it.
  deliver(menu, 10, net_message_c());
  deliver(menu, 9, hostFound(session("Second", 0, 0, 1), "x-net:/hostname=10.0.0.2;port=2", 1, 2));
  box(menu, "ip")->setText(wstring_c(u"10.1.1.1"));
  menu.joinNetworkGame("ip", "");
  // The typed address is joined, so neither the old selection nor the old record took part.
  EXPECT_EQ("10.1.1.1:20202", settings().address);
}

// A network object whose manager counts the searches it is asked for.
class counting_manager_c : public GameNetManager {
public:
  // Counts the request and sends nothing; the tests deliver the answers and the end of the search
  // themselves.
  void enumHosts() override { ++searches; }
  int searches = 0;
};

// Network object without a transport: opening and closing do nothing, and the manager it hands out
// is its own member, valid for as long as the object lives.
class counting_network_c : public network_object_c {
public:
  int open(int) override { return 0; }
  void clearMessageCallback() override {}
  void close() override {}
  GameNetManager* getNetManager() override { return &manager; }
  counting_manager_c manager;
};

TEST_F(menu_network_test, ARefreshUsesTheMenuPageSetAndTheButtonWaitsForTheEndOfTheSearch) {
  // The open dialog has widgets of the same names: the list and the button are the menu page's.
  write("menu/dialogs.xml", "<menu><page><name>Decoration</name>" + widgetXml("list_box", "servers", 0) +
                                widgetXml("button", "refresh", 30) + "</page></menu>");
  counting_network_c* network = nullptr;
  // The core owns the object it gets from the factory; the raw pointer is kept just to read the
  // counter. It stays null until the network is first needed, which is why it is checked before
  // use.
  services.networkFactory = [&network] {
    auto made = std::make_unique<counting_network_c>();
    network = made.get();
    return made;
  };
  game_menu_c& menu = loaded();
  menu.showDialog("Decoration");
  ASSERT_TRUE(menu.dialogOpen);
  menu.refreshServers("servers", "refresh");
  button_c* refresh = find<button_c>(menu, "button_c", "refresh");
  EXPECT_EQ(serverBox(menu), menu.serverList);
  EXPECT_EQ(refresh, menu.refreshButton);
  ASSERT_NE(nullptr, network);
  EXPECT_EQ(1, network->manager.searches);
  // The stops come from serverlist_tabstops in the menu's configuration and are set by the
  // refresh, not by the page file.
  EXPECT_EQ((std::vector<int>{120, 160, 240, 320, 400}), serverBox(menu)->getTabStops());
  // The button stays disabled for as long as the search runs, so the player cannot start a second
  // one on top of it.
  EXPECT_FALSE(refresh->isEnabled());

  // Answers and other messages leave the button disabled; the end of the search enables it.
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), "a", 1, 2));
  for (int type : {0, 8, 11, 257}) deliver(menu, type, net_message_c());
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_EQ(1u, rows(menu).size());
  deliver(menu, 10, net_message_c());
  EXPECT_TRUE(refresh->isEnabled());

  // Without the list no search starts; the button is disabled all the same.
  menu.refreshServers("missing", "refresh");
  // The counter still stands at 1: without a list there is nowhere to put the answers, so the
  // manager is not asked.
  EXPECT_EQ(1, network->manager.searches);
  EXPECT_EQ(nullptr, menu.serverList);
  EXPECT_FALSE(refresh->isEnabled());
  // The end of a search with no button named changes nothing.
  menu.refreshServers("missing", "missing");
  EXPECT_EQ(nullptr, menu.refreshButton);
  deliver(menu, 10, net_message_c());
  // The button was disabled by the call before last and has since been forgotten, so the end of
  // the search no longer reaches it.
  EXPECT_FALSE(refresh->isEnabled());
}

// A search refills the list: the server the player chose is selected again when it answers, so a
// row clicked while a search is under way is not lost (a row that is gone is not guessed at).
TEST_F(menu_network_test, AChosenServerIsSelectedAgainWhenTheNextSearchListsIt) {
  services.networkFactory = [] { return std::make_unique<counting_network_c>(); };
  game_menu_c& menu = loaded();
  const std::string first = "x-net:/hostname=10.0.0.1;port=1", second = "x-net:/hostname=10.0.0.2;port=2";
  menu.refreshServers("servers", "refresh");
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), first, 1, 2));
  deliver(menu, 9, hostFound(session("Second", 0, 0, 1), second, 1, 2));
  serverBox(menu)->select(1);

  // One row of a running story: the steps share the menu and its list, so each selection depends
  // on the steps before it. After the first refill "first" takes row 0 and "second" row 1, which
  // is selected; a second answer adds row 2 without moving the selection. After the last refill
  // "second" answers first and is selected at row 0.
  struct step_s {
    const char* what;
    bool refresh;
    const char* answer;  // the address of the server that answers, or none
    int selected;
  } steps[] = {
      {"the refill empties the list", true, nullptr, -1},
      {"another server answers first", false, "first", -1},
      {"the chosen one answers: its row", false, "second", 1},
      {"it answers twice: the first row stays", false, "second", 1},
      {"a refresh before it answers", true, nullptr, -1},
      // The choice was kept from the search before.
      {"a refresh before it answers", true, nullptr, -1},
      {"it answers first this time", false, "second", 0},
  };
  for (const step_s& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.refresh) {
      // The end of the running search is delivered before the next one starts, the order in which
      // a player would see them, since the button is disabled until then.
      deliver(menu, 10, net_message_c());
      menu.refreshServers("servers", "refresh");
    }
    if (step.answer)
      deliver(menu, 9,
              hostFound(session(step.answer, 0, 0, 1), std::string(step.answer) == "first" ? first : second, 1, 2));
    EXPECT_EQ(step.selected, serverBox(menu)->getSelected());
  }
  // The "ip" box is empty and the chosen server is selected again at row 0, so its listed address
  // is joined.
  menu.joinNetworkGame("ip", "");
  EXPECT_EQ(second, settings().address);
  EXPECT_TRUE(menu.levelStartRequested);

  // Another row chosen is the one kept from then on.
  menu.levelStartRequested = false;
  // The list holds "Second" at row 0; after this "First" is added at row 1 and chosen. When the
  // next search lists them in the same order, the selection has to return to row 1 because of the
  // address, not because of the old row number.
  serverBox(menu)->select(-1);
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), first, 1, 2));
  serverBox(menu)->select(1);
  menu.refreshServers("servers", "refresh");
  deliver(menu, 9, hostFound(session("Second", 0, 0, 1), second, 1, 2));
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), first, 1, 2));
  EXPECT_EQ(1, serverBox(menu)->getSelected());

  // Unloaded pages forget the choice.
  menu.unloadMenu();
  menu.loadMenu(0);
  menu.startMenu();
  menu.refreshServers("servers", "refresh");
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), first, 1, 2));
  // The same address was the choice before the pages were unloaded, so a selection here would mean
  // that the choice had survived them.
  EXPECT_EQ(-1, serverBox(menu)->getSelected());
}

// The player's last act wins between a game chosen in the list and an address typed in the box:
// typed after the choice (seen by a frame of the page or only by the Join itself), the address is
// joined, even once a search's refill has listed the chosen game again; a game chosen after the
// address was typed is joined. The box's text changes as typing changes it.
TEST_F(menu_network_test, TheLastOfAChoiceInTheListAndATypedAddressIsJoined) {
  services.networkFactory = [] { return std::make_unique<counting_network_c>(); };
  game_menu_c& menu = loaded();
  const std::string listed = "x-net:/hostname=10.0.0.1;port=1", typed = "10.0.0.9:20202";
  // The acts of a case run in this fixed vocabulary: select row 0, put text in the box, run one
  // update() of the page, or end the search and start another that lists the same game.
  enum act_e { CHOOSE, TYPE, FRAME, REFILL };
  struct case_s {
    const char* what;
    std::vector<act_e> acts;
    std::string joined;
  } const cases[] = {
      {"typed after the choice, a frame between", {CHOOSE, FRAME, TYPE, FRAME}, typed},
      {"typed after the choice, then a refill", {CHOOSE, FRAME, TYPE, FRAME, REFILL}, typed},
      {"typed after the choice within the frame of Join", {CHOOSE, FRAME, TYPE}, typed},
      {"typed after the choice, a refill before the next frame", {CHOOSE, FRAME, TYPE, REFILL}, typed},
      {"typed after a choice a refill kept, then a refill", {CHOOSE, FRAME, REFILL, FRAME, TYPE, FRAME, REFILL}, typed},
      {"chosen after the address was typed", {TYPE, FRAME, CHOOSE}, listed},
      {"chosen after the address was typed, then a refill", {TYPE, FRAME, CHOOSE, FRAME, REFILL}, listed},
      {"chosen without an address", {FRAME, CHOOSE, FRAME, REFILL}, listed},
  };
  // Ends the search, starts the next and lets the one known host answer, so afterwards the list
  // has exactly one row.
  const auto refill = [&] {
    deliver(menu, 10, net_message_c());
    menu.refreshServers("servers", "refresh");
    deliver(menu, 9, hostFound(session("First", 0, 0, 1), listed, 1, 2));
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    // The menu is shared by all the cases, so the box, the selection and the kept address are
    // cleared by hand. The refill then lists the game, and one frame lets the menu take in this
    // starting state before the first act.
    box(menu, "ip")->setText(wstring_c(u""));
    serverBox(menu)->select(-1);
    menu.chosenServer.clear();
    refill();
    ASSERT_TRUE(menu.update(0));
    for (act_e act : c.acts) {
      if (act == CHOOSE) serverBox(menu)->select(0);
      // Setting the text changes the box without telling the menu, which has to notice the
      // difference in its next frame, in a refill or in the join itself. The cases without a FRAME
      // after TYPE rely on the last two.
      if (act == TYPE) box(menu, "ip")->setText(wstring_c(u"10.0.0.9"));
      if (act == FRAME) ASSERT_TRUE(menu.update(0));
      if (act == REFILL) refill();
    }
    menu.levelStartRequested = false;
    menu.joinNetworkGame("ip", "");
    EXPECT_EQ(c.joined, settings().address);
    EXPECT_TRUE(menu.levelStartRequested);
    // A start request left standing would make update() at the head of the next case enter the
    // level and return false.
    menu.levelStartRequested = false;
  }
}

// Join with no row selected and no address typed starts nothing and says why.
TEST_F(menu_network_test, JoinWithNothingChosenSaysSo) {
  // The page "Message" needs both labels and the button under exactly these names, because the
  // menu fills them in by name.
  write("menu/dialogs.xml", "<menu><page><name>Decoration</name></page><page><name>Message</name>" +
                                widgetXml("label", "text1", 0) + widgetXml("label", "text2", 30) +
                                widgetXml("button", "Button1", 60) + "</page></menu>");
  game_menu_c& menu = loaded();
  menu.serverList = serverBox(menu);
  // The list has a server but no selected row, so a game that is merely listed does not count as
  // chosen.
  deliver(menu, 9, hostFound(session("First", 0, 0, 1), "a", 1, 2));
  menu.joinNetworkGame("ip", "");
  EXPECT_FALSE(menu.levelStartRequested);
  ASSERT_TRUE(menu.dialogOpen);
  EXPECT_EQ("Message", std::string(menu.dialogApp->getCurrentPage()->getName()));
  const auto* title = static_cast<label_c*>(menu.findWidget(menu.dialogApp.get(), "label_c", "text1"));
  const auto* text = static_cast<label_c*>(menu.findWidget(menu.dialogApp.get(), "label_c", "text2"));
  ASSERT_TRUE(title && text);
  // The two texts are the strings 1130 and 1131 of the table at the head of the controller tests.
  EXPECT_EQ(u"No game", std::u16string(title->getText()));
  EXPECT_EQ(u"Choose one", std::u16string(text->getText()));

  // A row selected joins without a word.
  menu.exitDialog();
  serverBox(menu)->select(0);
  menu.joinNetworkGame("ip", "");
  EXPECT_TRUE(menu.levelStartRequested);
  EXPECT_FALSE(menu.dialogOpen);
}

// The core's network object over a real manager, searching on 127.0.0.1 only.
class menu_search_test : public menu_network_test {
protected:
  void SetUp() override {
    menu_network_test::SetUp();
    // The network settings are global to the process, so they are saved before the test's own are
    // put in place, and restored in TearDown after the core and its network are gone.
    saved_ = dplay8::settings();
    useTestNetworkSettings();
    services.networkFactory = [] { return std::make_unique<game_network_object_c>(); };
  }
  void TearDown() override {
    menu_network_test::TearDown();
    dplay8::setSettings(saved_);
  }
  // The callback is a plain function without state, so it finds the menu through its singleton and
  // drops the message when there is none.
  static void forward(int _type, net_message_c& _message, net_player_c*, void*) {
    if (game_menu_c* menu = game_menu_c::instance()) menu->onNetworkMessage(_type, _message);
  }
  GameNetManager& net() { return *core->getNetwork()->getNetManager(); }

private:
  dplay8::settings_c saved_;
};

TEST_F(menu_search_test, ARefreshListsAHostOnTheLoopbackAndEnablesTheButtonWhenTheSearchEnds) {
  // The name typed with a no-break space, hosted under the session name createServer made.
  game_menu_c& menu = loaded();
  menu.setCurrentLevel("multiplayer", 1);
  box(menu, "name")->setText(wstring_c(u"Caf\u00e9\u00a0\u00e0 deux"));
  // Called just for the session name and the player limit it leaves in the settings; the start it
  // asks for is taken back on the next line, as no level is to be entered.
  menu.createServer("name", 6, 1, 2, 0, "", "multiplayer");
  menu.levelStartRequested = false;
  test_peer_c host;
  host.net.host(settings().sessionName, settings().maxPlayers, 0, 0);
  // A port of 0 would mean that the peer is not listening, and the search below would have nothing
  // to find.
  ASSERT_NE(0, host.net.hostPort());
  dplay8::settings_c s = dplay8::settings();
  // The host's port is only known once it is listening, so the search is narrowed to it here, and
  // this must be done before the refresh starts the search.
  s.searchPorts = {host.net.hostPort()};
  dplay8::setSettings(s);

  // Connects the manager to the menu, which deliver() does by hand in the other tests. Without it
  // the answers and the end of the search would not reach the menu.
  net().setCallback(forward, nullptr);
  // A list from an earlier search goes, rows and records together.
  serverBox(menu)->addItem(u"stale", u"");
  // One stale row and one stale record, so that clearing just one of the two would show.
  menu.servers.push_back(game_menu_c::server_s());
  menu.refreshServers("servers", "refresh");
  button_c* refresh = find<button_c>(menu, "button_c", "refresh");
  EXPECT_EQ(serverBox(menu), menu.serverList);
  EXPECT_EQ(refresh, menu.refreshButton);
  EXPECT_TRUE(rows(menu).empty());
  EXPECT_TRUE(menu.servers.empty());
  EXPECT_FALSE(refresh->isEnabled());
  // The loop ends when the end of the search enables the button; the limit of ten seconds turns a
  // search that never ends into a failed check instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!refresh->isEnabled() && std::chrono::steady_clock::now() < deadline) {
    // Both sides run on this one thread, so each needs its turn: the host answers in its own
    // update, and the menu's side receives the answer in the core's.
    host.net.update(0.01f);
    core->getNetwork()->update(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refresh->isEnabled());
  ASSERT_EQ(1u, menu.servers.size());
  const game_menu_c::server_s& found = menu.servers[0];
  EXPECT_EQ("Caf\xC3\xA9 \xC3\xA0 deux", found.name);
  EXPECT_EQ(1, found.level);
  EXPECT_EQ(1, found.mode);
  EXPECT_EQ(2, found.limit);
  EXPECT_EQ(0, found.fourth);
  EXPECT_EQ(6, found.maxPlayers);
  // The host counts itself, so a session that nobody has joined reports one player of six.
  EXPECT_EQ(1, found.players);
  EXPECT_EQ("x-net:/provider=tcpip;hostname=127.0.0.1;port=" + std::to_string(host.net.hostPort()), found.address);
  EXPECT_EQ(std::vector<std::u16string>{u"Caf\u00e9 \u00e0 deux\t1/6\tCanyon\tTeam game\t20 minutes\t0"},
            rows(menu));
  // The name box shows the name a page would put there.
  settings().sessionName = session("Caf\xC3\xA9 \xC3\xA0 deux", 1, 1, 2);
  menu.insertServerName("name");
  EXPECT_EQ(u"Caf\u00e9 \u00e0 deux", box(menu, "name")->getText());
}

TEST_F(menu_search_test, TheSearchNeedsATransportAndAMissingListStartsNone) {
  game_menu_c& menu = loaded();
  // Without the list the search is not started and the button is still disabled.
  menu.refreshServers("missing", "refresh");
  EXPECT_EQ(nullptr, menu.serverList);
  EXPECT_FALSE(find<button_c>(menu, "button_c", "refresh")->isEnabled());
  // A network object without a transport: the manager's error goes through.
  core->closeNetwork();
  services.networkFactory = [] {
    struct closed_network_c : game_network_object_c {
      // Reports success without opening the transport beneath, so the first search is what runs
      // into the manager's error.
      int open(int) override { return 0; }
    };
    return std::make_unique<closed_network_c>();
  };
  // Written out instead of using a macro, so that the text of the error can be compared. The error
  // has to pass through refreshServers unchanged.
  try {
    menu.refreshServers("servers", "refresh");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ("GameNetManager not initialized.", e.what());
  }
}

// --- The script functions.

class menu_network_script_test : public menu_network_test {
protected:
  void SetUp() override {
    // The registration is global, so it is made before any menu creates its script state and taken
    // back in TearDown once the menu is gone.
    addGamePackageOpener(tolua_ui_package_open);
    menu_network_test::SetUp();
  }
  void TearDown() override {
    menu_network_test::TearDown();
    removeGamePackageOpener(tolua_ui_package_open);
  }
  std::string run(game_menu_c& _menu, const std::string& _code) {
    lua_State* state = _menu.menuLua;
    // Both calls leave their message on top of the stack when they fail; the second one runs only
    // if the code compiled.
    if (luaL_loadstring(state, _code.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
      // Copied into a string before the pop, since the pointer from Lua is good only while the
      // value is on the stack.
      const std::string message = lua_tostring(state, -1);
      lua_pop(state, 1);
      return message;
    }
    return "";
  }
  double number(game_menu_c& _menu, const char* _name) {
    lua_getglobal(_menu.menuLua, _name);
    const double value =
        lua_isboolean(_menu.menuLua, -1) ? lua_toboolean(_menu.menuLua, -1) : lua_tonumber(_menu.menuLua, -1);
    lua_pop(_menu.menuLua, 1);
    return value;
  }
};

TEST_F(menu_network_script_test, TheFunctionsReadTheLimitsAndTheSessionSettings) {
  write("menu/menu.lua", menuLua("min_players = 3 max_players = 12 def_players = 10\n"));
  game_menu_c& menu = loaded();
  // The script stores its results in globals, because run() discards what a chunk returns;
  // number() then reads them one by one.
  EXPECT_EQ("", run(menu,
                    "local m = game_menu_c:instance()\n"
                    "a, b, c = m:getMinPlayers(), m:getMaxPlayers(), m:getMaxBots()\n"
                    "d, e, f = m:getCurrentMaxPlayers(), m:getGameMode(), m:getGameLimit()\n"
                    "g = m:selectedServerNeedsPassword()\n"));
  EXPECT_EQ(3, number(menu, "a"));
  EXPECT_EQ(12, number(menu, "b"));
  EXPECT_EQ(32, number(menu, "c"));  // max_bots is not set
  EXPECT_EQ(10, number(menu, "d"));
  EXPECT_EQ(0, number(menu, "e"));
  EXPECT_EQ(1, number(menu, "f"));
  EXPECT_EQ(0, number(menu, "g"));

  // Any text or nil as the sixth argument of createServer.
  for (const char* sixth : {"nil", "'anything'", "''", "42"}) {
    menu.levelStartRequested = false;
    // The number 42 passes as well, because Lua converts numbers where a string is asked for.
    EXPECT_EQ("", run(menu, std::string("game_menu_c:instance():createServer('name', 6, 1, 2, 3, ") + sixth +
                                ", 'multiplayer')"))
        << sixth;
    EXPECT_TRUE(menu.levelStartRequested) << sixth;
    EXPECT_EQ(6, menu.getCurrentMaxPlayers());
    EXPECT_EQ(2, menu.getGameLimit());
  }
  EXPECT_EQ("", run(menu, "d, e, f = game_menu_c:instance():getCurrentMaxPlayers(), "
                          "game_menu_c:instance():getGameMode(), game_menu_c:instance():getGameLimit()"));
  EXPECT_EQ(6, number(menu, "d"));
  EXPECT_EQ(1, number(menu, "e"));
  EXPECT_EQ(2, number(menu, "f"));
}

// Self texts, argument types, missing and surplus arguments, nil texts and result kinds of the
// fourteen functions, run in the configuration's script state (which has the standard libraries).
TEST_F(menu_network_script_test, TheCaseFileOfTheNetworkFunctionsPasses) {
  game_menu_c& menu = loaded();
  script_c& script = *menu.configLua;
  runScriptCaseFile(script, "network_cases.lua");
  // The calls hosted nothing and joined nothing.
  EXPECT_FALSE(menu.levelStartRequested);
  EXPECT_FALSE(settings().flag);
}

TEST_F(menu_network_script_test, TheBoxFunctionsAndTheSelectionFromScripts) {
  game_menu_c& menu = loaded();
  menu.serverList = serverBox(menu);
  deliver(menu, 9, hostFound(session("Only", 0, 0, 0), "10.9.8.7:1", 1, 2));
  serverBox(menu)->select(0);
  // No frame runs between the selection and this text, unlike in the cases of the last act, and
  // here the selected row is the one that is joined.
  box(menu, "ip")->setText(wstring_c(u"typed"));
  settings().sessionName = session("Shown", 0, 0, 0);
  EXPECT_EQ("", run(menu,
                    "local m = game_menu_c:instance()\n"
                    "m:insertServerPassword('ip')\n"
                    "m:insertServerName('name')\n"
                    "g = m:selectedServerNeedsPassword()\n"
                    "m:joinNetworkGame('ip', nil)\n"));
  // Inserting the password leaves the box as it was; only the name box gets a new text.
  EXPECT_EQ(u"typed", box(menu, "ip")->getText());
  EXPECT_EQ(u"Shown", box(menu, "name")->getText());
  EXPECT_EQ(0, number(menu, "g"));
  EXPECT_EQ("10.9.8.7:1", settings().address);
  // The pilot's name through the profile.
  players_c players;
  players.initialize();
  // setPlayersName writes to the current profile, so there has to be one before the script runs.
  players.createProfile(wstring_c(u"Alpha"), "campaign1", 1);
  box(menu, "pilot")->setText(wstring_c(u"Bravo Charlie Delta"));
  EXPECT_EQ("", run(menu, "game_menu_c:instance():setPlayersName('pilot')"));
  // The pilot's name is held to twelve characters like a server's: "Bravo Charlie Delta" becomes
  // "Bravo Charli".
  EXPECT_EQ(u"Bravo Charli", players.getProfile()->getPilotName());
  // Emptied first, so that the name found in the box can only have come from the profile.
  box(menu, "pilot")->setText(wstring_c(u""));
  EXPECT_EQ("", run(menu, "game_menu_c:instance():insertPlayersName('pilot')"));
  EXPECT_EQ(u"Bravo Charli", box(menu, "pilot")->getText());
}

TEST_F(menu_network_script_test, ArgumentsFollowTheBindingRules) {
  game_menu_c& menu = loaded();
  // The object counts as argument 1, so the player count 'six' is reported as argument 3. Called
  // with a dot instead of a colon, refreshServers gets 'servers' in the object's place. A missing
  // or surplus argument is named '[no object]'. The functions at the end take nil for a name and
  // do nothing.
  const struct {
    const char* code;
    const char* error;  // empty: no error
  } cases[] = {
      {"game_menu_c.getMaxBots()", "error in function 'getMaxBots'.\n     argument #1 is '[no object]'; "
                                   "'game_menu_c' expected."},
      {"game_menu_c.refreshServers('servers', 'refresh')",
       "error in function 'refreshServers'.\n     argument #1 is 'string'; 'game_menu_c' expected."},
      {"game_menu_c:instance():createServer('n', 'six', 1, 1, 0, '', 'multiplayer')",
       "error in function 'createServer'.\n     argument #3 is 'string'; 'number' expected."},
      {"game_menu_c:instance():createServer('n', 6, 1, 1, 0, '')",
       "error in function 'createServer'.\n     argument #8 is '[no object]'; 'string' expected."},
      {"game_menu_c:instance():insertServerName({})",
       "error in function 'insertServerName'.\n     argument #2 is 'table'; 'string' expected."},
      {"game_menu_c:instance():getGameMode(1)",
       "error in function 'getGameMode'.\n     argument #2 is 'number'; '[no object]' expected."},
      {"game_menu_c:instance():insertServerName(nil)", ""},
      {"game_menu_c:instance():insertServerPassword(nil)", ""},
      {"game_menu_c:instance():refreshServers(nil, nil)", ""},
      {"game_menu_c:instance():joinNetworkGame(nil, nil)", ""},
      {"game_menu_c:instance():setPlayersName(nil)", ""},
      {"game_menu_c:instance():insertPlayersName(nil)", ""},
  };
  for (const auto& c : cases) {
    // The message is searched for the expected part rather than compared whole, since Lua may add
    // the place of the call around it.
    const std::string error = run(menu, c.code);
    if (*c.error == 0) EXPECT_EQ("", error) << c.code;
    else EXPECT_NE(std::string::npos, error.find(c.error)) << c.code << "\n" << error;
  }
  EXPECT_FALSE(menu.levelStartRequested);
}

}  // namespace menu_network
}  // namespace
