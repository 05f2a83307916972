// "config.lua" through the whole start-up: the names, the error texts on the error stream and in
// the box, the values of the table and their defaults.

#include "tests/app/startup/startup_fixture.h"

#include "app/core/startup_values.h"
#include "foundation/script/script_watchdog.h"
#include "tests/foundation/stream_capture.h"

namespace {

// Runs the start-up against scripts written for the purpose and checks the outcome from outside:
// run() gives the exit status, errors holds the error stream, message_box_c the recorded boxes and
// calls() the logged steps that match a text. Values of the table are taken from startup_config_c
// and startup_values_c once run() has returned, so the order is write, run, compare. The call log
// and the error text carry over between runs inside a test, so they are cleared where a later
// comparison must see one run alone.
class config_test : public startup_fixture_c {};

// With no app_name the message can only carry the built-in name. The empty call lists at the end
// place the stop before the window, the object types and the first tick.
TEST_F(config_test, MissingAppNameStopsBeforeAnyFrameWithTheCorruptedDataError) {
  write("config.lua", "reg_key = \"Somewhere\"\n");
  EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run(""));
  EXPECT_EQ("Vaz Odiz critical error: Game data corrupted.\n", errors.str());
  // An assertion rather than an expectation, since the next lines index the first box.
  ASSERT_EQ(1u, message_box_c::getRecorded().size());
  EXPECT_EQ("Exception", message_box_c::getRecorded()[0].caption);
  EXPECT_EQ("Vaz Odiz critical error: Game data corrupted.\n", message_box_c::getRecorded()[0].text);
  EXPECT_TRUE(calls("tick").empty());
  EXPECT_TRUE(calls("window").empty());
  EXPECT_TRUE(calls("object types").empty());
}

// The counterpart of the test above: app_name is already in use when the missing reg_key ends the
// start-up, so the message opens with "Sky Test" and not with the built-in name.
TEST_F(config_test, MissingRegistryKeyAlsoStopsStartUpUnderTheConfiguredName) {
  write("config.lua", "app_name = \"Sky Test\"\n");
  EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run(""));
  EXPECT_EQ("Sky Test critical error: Game data corrupted.\n", errors.str());
}

TEST_F(config_test, NamesAndRegistryPath) {
  struct case_s {
    const char* config;
    const char* appName;
    const char* registryPath;
  };
  // An empty text is not a missing one: it is accepted and selects the default. The two names fall
  // back separately, so "Other Game" with an empty reg_key still gets the registry path ending in
  // "Vaz Odiz".
  const case_s cases[] = {
      {"app_name = \"\" reg_key = \"\"", "Vaz Odiz", "Marsh Orbit Labs\\Vaz Odiz"},
      {"app_name = \"Other Game\" reg_key = \"\"", "Other Game", "Marsh Orbit Labs\\Vaz Odiz"},
      {"app_name = \"Other Game\" reg_key = \"Acme\\\\Other\"", "Other Game", "Acme\\Other"},
      {"app_name = \"\" reg_key = \"Acme\\\\Other\"", "Vaz Odiz", "Acme\\Other"},
  };
  for (const case_s& c : cases) {
    write("config.lua", c.config);
    // Without this the window calls of earlier rows would still be counted, and the rows sharing a
    // name would find two instead of one.
    log.clear();
    EXPECT_EQ(0, run("skipmovies"));
    const startup_config_c& config = startup_config_c::get();
    EXPECT_EQ(c.appName, config.getAppName()) << c.config;
    EXPECT_EQ(c.registryPath, config.getRegistryPath()) << c.config;
    EXPECT_EQ(1u, calls(std::string("window ") + c.appName).size()) << c.config;
  }
  // Checked once for all four rows, as nothing in the loop clears the error text.
  EXPECT_EQ("", errors.str());
}

// Each text is longer than what is kept: 200 characters of app_name and 150 of cs_bars are cut to
// 127, 300 of reg_key to 255. Overlong names are shortened from the end and do not stop the
// start-up.
TEST_F(config_test, LongNamesAreCutToTheirBuffers) {
  std::string name(200, 'n');
  std::string key(300, 'k');
  std::string bars(150, 'b');
  writeConfig();
  write("config.lua", "app_name = \"" + name + "\"\nreg_key = \"" + key + "\"\ncs_bars = \"" + bars + "\"\n");
  run("skipmovies");
  const startup_config_c& config = startup_config_c::get();
  EXPECT_EQ(name.substr(0, 127), config.getAppName());
  EXPECT_EQ(key.substr(0, 255), config.getRegistryPath());
  EXPECT_EQ(bars.substr(0, 127), config.getCsBars());
}

TEST_F(config_test, DefaultsWhenTheTableHasOnlyTheNames) {
  writeConfig();
  run("skipmovies");
  const startup_config_c& config = startup_config_c::get();
  EXPECT_EQ(20, config.getSaveSlotsMax());
  EXPECT_EQ(3, config.getQuickSaveSlotsMax());
  EXPECT_EQ(20202, config.getNetworkPort());
  EXPECT_EQ("planes/tornado", config.getDefaultPlayerPlane());
  // An absent cs_bars is a null pointer, not an empty text, so a user of it has to test for null
  // first.
  EXPECT_EQ(nullptr, config.getCsBars());
  EXPECT_EQ(0.0f, config.getEnemyGunsSpread(1));
  EXPECT_EQ(0.0f, config.getPlayerVel());
  EXPECT_TRUE(config.getNetGameLimits().empty());
  // An index past the end of the list, here an empty one, reads as 0.
  EXPECT_EQ(0, config.getNetGameLimit(0));
  EXPECT_TRUE(startup_values_c::get().loadingScreens.empty());
  EXPECT_TRUE(calls("build cursor").empty());
}

// The save slots a configuration may give run from 0 to 999, the quick-save slots from 0 to 999:
// slot n is file n + 1 and the three digits of "save%03d.bin" and "quicksave%03d.bin" name files up
// to 999. A count outside is clamped to the nearer end with one line naming the value, so that no
// list of the saves probes millions of files and no script fills millions of slots.
TEST_F(config_test, SaveAndQuickSaveSlotsOutsideTheirRangeAreClampedWithOneLine) {
  // The fraction is dropped before the range is checked, so 999.9 becomes 999 and passes without a
  // line, while 1000 is clamped and reported. The line shows the value as a whole number: 1e9 is
  // printed as 1000000000.
  const struct {
    const char* name;
    const char* value;
    int kept;
    // The entire log expected from the run; empty where the value is in range.
    const char* line;
  } cases[] = {
      {"save_slots_max", "0", 0, ""},
      {"save_slots_max", "999", 999, ""},
      {"save_slots_max", "999.9", 999, ""},
      {"save_slots_max", "1000", 999,
       "config.lua: save_slots_max 1000 is outside 0 to 999, the save slots the game keeps; it keeps 999\n"},
      {"save_slots_max", "1e9", 999,
       "config.lua: save_slots_max 1000000000 is outside 0 to 999, the save slots the game keeps; it keeps 999\n"},
      {"save_slots_max", "-1", 0,
       "config.lua: save_slots_max -1 is outside 0 to 999, the save slots the game keeps; it keeps 0\n"},
      {"save_slots_max", "-2147483648", 0,
       "config.lua: save_slots_max -2147483648 is outside 0 to 999, the save slots the game keeps; it keeps 0\n"},
      {"quicksave_slots_max", "0", 0, ""},
      {"quicksave_slots_max", "999", 999, ""},
      {"quicksave_slots_max", "1000", 999,
       "config.lua: quicksave_slots_max 1000 is outside 0 to 999, the quick-save slots the game keeps; it keeps 999\n"},
      {"quicksave_slots_max", "1e6", 999,
       "config.lua: quicksave_slots_max 1000000 is outside 0 to 999, the quick-save slots the game keeps; it keeps 999\n"},
      {"quicksave_slots_max", "-1", 0,
       "config.lua: quicksave_slots_max -1 is outside 0 to 999, the quick-save slots the game keeps; it keeps 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    writeConfig(std::string(c.name) + " = " + c.value + "\n");
    // A new capture for each row, so the exact comparison below also fails on a second or
    // unrelated line. Inside the loop it hides the fixture's call log of the same name.
    log_capture_c log;
    run("skipmovies");
    const startup_config_c& config = startup_config_c::get();
    // The row's name picks the getter; whatever is not save_slots_max is read as the quick-save
    // count.
    EXPECT_EQ(c.kept, std::string(c.name) == "save_slots_max" ? config.getSaveSlotsMax() : config.getQuickSaveSlotsMax());
    EXPECT_EQ(c.line, log.str());
  }
}

TEST_F(config_test, ValuesOfTheTable) {
  // The tables by difficulty are read back by index: easy is 0, medium 1, hard 2. Entries are left
  // out on purpose to show what a gap gives, and the slot counts have fractions to show
  // truncation: 7.9 becomes 7, and -2.7 becomes -2 before it is raised to 0.
  writeConfig(
      "enemy_guns_spread = { easy = 4, medium = 2.5, hard = 1.5 }\n"
      "player_hit_mul = { easy = 0.5, hard = 2 }\n"
      "gun_sight_correction = { medium = 0.25 }\n"
      "gun_optimal_target_filter = 0.75 weapon_optimal_target_filter = 0.5\n"
      "save_slots_max = 7.9 quicksave_slots_max = -2.7\n"
      "player_vel = 250 player_alt = 1500\n"
      "cs_bars = \"bars\" default_player_plane = \"planes/other\" network_port = 30303\n"
      "net_game_limits = { 3, 5, 0, -1, 7 }\n"
      "net_game_limit_types = { 1, \"x\", 2 }\n"
      "cursors = { arrow = \"cursors/arrow.png\", hourglass = \"\" }\n");
  run("skipmovies");
  const startup_config_c& config = startup_config_c::get();
  EXPECT_EQ(4.0f, config.getEnemyGunsSpread(0));
  EXPECT_EQ(2.5f, config.getEnemyGunsSpread(1));
  EXPECT_EQ(1.5f, config.getEnemyGunsSpread(2));
  // Indices on either side of 0 to 2 give 0 and do not reach a neighbouring value.
  EXPECT_EQ(0.0f, config.getEnemyGunsSpread(3));
  EXPECT_EQ(0.0f, config.getEnemyGunsSpread(-1));
  EXPECT_EQ(0.5f, config.getPlayerHitMul(0));
  // The table has no medium entry; it reads as 0 and is not filled from easy or hard.
  EXPECT_EQ(0.0f, config.getPlayerHitMul(1));
  EXPECT_EQ(2.0f, config.getPlayerHitMul(2));
  EXPECT_EQ(0.25f, config.getGunSightCorrection(1));
  EXPECT_EQ(0.75f, config.getGunOptimalTargetFilter());
  EXPECT_EQ(0.5f, config.getWeaponOptimalTargetFilter());
  EXPECT_EQ(7, config.getSaveSlotsMax());
  EXPECT_EQ(0, config.getQuickSaveSlotsMax());  // held at 0 (a quick save still goes to file 1)
  EXPECT_EQ(250.0f, config.getPlayerVel());
  EXPECT_EQ(1500.0f, config.getPlayerAlt());
  // Compared as text, because the getter returns a pointer and EXPECT_EQ would compare addresses.
  EXPECT_STREQ("bars", config.getCsBars());
  EXPECT_EQ("planes/other", config.getDefaultPlayerPlane());
  EXPECT_EQ(30303, config.getNetworkPort());
  EXPECT_EQ((std::vector<int>{3, 5, 0}), config.getNetGameLimits());  // 0 is a limit, -1 ends the list
  // Index 2 is the stored limit 0 and index 3 lies past the end, yet both read as 0. Only the size
  // of the list tells them apart.
  EXPECT_EQ(0, config.getNetGameLimit(2));
  EXPECT_EQ(0, config.getNetGameLimit(3));
  EXPECT_EQ(5, config.getNetGameLimit(1));
  EXPECT_EQ(0, config.getNetGameLimit(-1));
  // A text in an array of numbers reads as missing and ends the list.
  EXPECT_EQ((std::vector<int>{1}), config.getNetGameLimitTypes());
  // The hourglass has an empty file name, so no cursor is built for it.
  EXPECT_EQ((call_log_t{"build cursor cursors/arrow.png 2 3"}), calls("build cursor"));
}

// The variable wins only when its whole text is a number from 1 to 65535. Zero, 65536, a negative
// number, trailing letters and an empty text all leave the configured 30303 in place.
TEST_F(config_test, PortOfTheEnvironmentReplacesTheConfiguredOneWhenItIsAPort) {
  const struct {
    const char* value;
    int port;
  } cases[] = {{"30404", 30404}, {"65535", 65535}, {"0", 30303}, {"65536", 30303}, {"-5", 30303},
               {"12ab", 30303}, {"", 30303}};
  writeConfig("network_port = 30303\n");
  for (const auto& c : cases) {
    setenv(startup_config_c::NETWORK_PORT_VARIABLE, c.value, 1);
    // The configuration is written once, but each run has to read the variable afresh for its row
    // to hold.
    run("skipmovies");
    EXPECT_EQ(c.port, startup_config_c::get().getNetworkPort()) << c.value;
  }
  // Removed so that later tests in this process do not inherit the port; the run after it shows
  // that an unset variable leaves the configured port too.
  unsetenv(startup_config_c::NETWORK_PORT_VARIABLE);
  run("skipmovies");
  EXPECT_EQ(30303, startup_config_c::get().getNetworkPort());
}

TEST_F(config_test, LoadingScreensAndTheirLevelMap) {
  writeConfig(
      "loading_screens = { \"a.png\", \"b.png\", \"\", \"c.png\" }\n"
      "loading_screens_map = { \"first\", \"nolevel\", \"nonumber\", \"\", \"after\" }\n"
      "first = { level = \"Training\", screen = 1 }\n"
      "nolevel = { screen = 0 }\n"
      "nonumber = { level = \"desert\" }\n"
      "after = { level = \"never\", screen = 0 }\n");
  run("skipmovies");
  const startup_values_c& values = startup_values_c::get();
  // The empty name ends the list, so "c.png" after it is dropped.
  EXPECT_EQ((std::vector<string_c>{"a.png", "b.png"}), values.loadingScreens);
  // Each name in the map refers to a global table of the script. "nolevel" is skipped for want of
  // a level, the empty name ends the list before "after", and "first" and "nonumber" remain. The
  // assertion guards the at() calls, which throw on a missing key.
  ASSERT_EQ(2u, values.loadingScreensMap.size());
  // Written "Training" in the script and found as "TRAINING": the lookup ignores case.
  EXPECT_EQ(1, values.loadingScreensMap.at("TRAINING"));
  // A level without a screen number is kept, with -1 in place of the number.
  EXPECT_EQ(-1, values.loadingScreensMap.at("desert"));
}

TEST_F(config_test, FirstFontMustBeInTheFontsFolderLaterOnesMayBeMissing) {
  write("fonts/first.ttf", "font");
  std::string fonts = (folder / "fonts").string();
  setenv(startup_config_c::fontsFolderVariable, fonts.c_str(), 1);

  // second.ttf was never written. As a later font it is still handed on, and the start-up
  // succeeds.
  writeConfig("fonts = { \"first.ttf\", \"second.ttf\" }\n");
  EXPECT_EQ(0, run("skipmovies"));
  EXPECT_EQ("", errors.str());
  EXPECT_EQ((call_log_t{"font " + fonts + "/first.ttf", "font " + fonts + "/second.ttf"}), calls("font"));

  log.clear();
  // The same two names in the other order: now the missing one comes first, which is a critical
  // error before any window opens.
  writeConfig("fonts = { \"second.ttf\", \"first.ttf\" }\n");
  EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run("skipmovies"));
  EXPECT_EQ("Vaz Odiz critical error: Font not found in system fonts (second.ttf)\n", errors.str());
  EXPECT_TRUE(calls("window").empty());

  // A name that climbs out of the fonts folder is not looked up, though the file is there: first
  // or later, it is a font not found; a name with dots that stays inside is looked up. The file
  // layer takes a backslash for a separator too (the names are written as the script's text).
  write("fonts/sub/third.ttf", "font");
  write("outside.ttf", "font");
  // Backslashes are escaped twice, for C++ and for Lua: "..\\\\outside.ttf" stands in the script
  // with two backslashes and is read with one.
  for (const char* name : {"../outside.ttf", "sub/../../outside.ttf", "..", "..\\\\outside.ttf",
                           "sub\\\\..\\\\..\\\\outside.ttf", "sub/..\\\\../outside.ttf"}) {
    log.clear();
    errors.str("");
    writeConfig(std::string("fonts = { \"first.ttf\", \"") + name + "\" }\n");
    EXPECT_EQ(0, run("skipmovies")) << name;
    // A merely missing later font would still be logged, as second.ttf was above. The absence of a
    // second entry shows that this name was turned away earlier.
    EXPECT_EQ((call_log_t{"font " + fonts + "/first.ttf"}), calls("font")) << name;
    log.clear();
    errors.str("");
    writeConfig(std::string("fonts = { \"") + name + "\", \"first.ttf\" }\n");
    EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run("skipmovies")) << name;
    // Not even first.ttf is reached, as the refused name ahead of it has ended the start-up.
    EXPECT_TRUE(calls("font").empty()) << name;
  }
  log.clear();
  errors.str("");
  // "..third.ttf" begins with two dots but is an ordinary file name and not a step to the parent
  // folder. It does not exist, which a later font may do, so its call shows that it was not
  // refused.
  writeConfig("fonts = { \"sub/third.ttf\", \"sub/..third.ttf\" }\n");
  EXPECT_EQ(0, run("skipmovies"));
  EXPECT_EQ((call_log_t{"font " + fonts + "/sub/third.ttf", "font " + fonts + "/sub/..third.ttf"}), calls("font"));
}

TEST_F(config_test, MissingConfigurationReachesTheHandler) {
  EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run("skipmovies"));
  // Only the opening and the file's name are fixed here; the rest of the message is left open.
  // Position 0 means that the text begins with the prefix.
  EXPECT_EQ(0u, errors.str().find("Vaz Odiz critical error: "));
  EXPECT_NE(std::string::npos, errors.str().find("config.lua"));
  EXPECT_EQ(1u, message_box_c::getRecorded().size());
}

TEST_F(config_test, TheShippedConfigurationStartsTheGame) {
  std::ifstream shipped(std::string(VO_TEST_SOURCE_DIR) + "/../../../data/config.lua");
  // Stops here when the file cannot be opened, since the run would otherwise be given an empty
  // configuration.
  ASSERT_TRUE(shipped.good());
  std::stringstream text;
  text << shipped.rdbuf();
  write("config.lua", text.str());
  EXPECT_EQ(0, run("skipmovies"));
  EXPECT_EQ("", errors.str());
  EXPECT_EQ("Vaz Odiz", startup_config_c::get().getAppName());
  EXPECT_FALSE(calls("font").empty());
  // The game's watchdog ends a held script 10 s past its limit, and 5 s after the request to end.
  EXPECT_EQ(10.0, script_watchdog_c::limitGrace());
  EXPECT_EQ(5.0, script_watchdog_c::endGrace());
  // The heads-up display reads metres a second in km/h (x 3.6) and metres in m (x 1).
  EXPECT_EQ(3.6f, startup_config_c::get().getPlayerVel());
  EXPECT_EQ(1.0f, startup_config_c::get().getPlayerAlt());
}

}  // namespace
