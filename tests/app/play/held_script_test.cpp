// Scripts that hold the game where the call watch's hook cannot stop them, or that build more than
// a script state may hold, and a menu script that never returns: the game names the script and
// ends (or goes on, for the menu) instead of freezing, and it ends when told to (SIGTERM).

#include "tests/app/play/game_process.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/script/script.h"
#include "foundation/script/script_watchdog.h"

namespace {
namespace held_script {

using namespace game_process;

// The start of the level, the event's two seconds of game time, the call limit and the
// watchdog's grace, on a busy two-core machine running the sanitizers' build: well under three
// minutes.
constexpr auto endTimeout = std::chrono::seconds(180);

class held_script_test : public fixture_c {
protected:
  // The test bounds the game's memory: the sanitizers' quarantine is kept small.
  held_script_test() { boundedQuarantine = true; }

  // The demo level on a copy of the data, with an event _name (the Lua function _body, which
  // first prints "demo: <name>") two seconds into the level; returns once the event has begun.
  void startLevelWithEvent(const std::string& _name, const std::string& _body) {
    copyData();
    ASSERT_TRUE(editData("levels/demo/demo.lua", "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)",
                         "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)\n"
                         "function " + _name + "(value)\n"
                         "  print(\"demo: " + _name + "\")\n" + _body +
                         "end\n"
                         "level:timeEvent(\"" + _name + "\", 2, 0)"));
    startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
    ASSERT_TRUE(waitForText("out.txt", "demo: " + _name, endTimeout)) << slurp(scratch / "err.txt");
  }

  // Waits for the game to end; its error stream.
  std::string waitForEnd() {
    const bool ended = waitFor(game, status, endTimeout);
    const std::string errors = slurp(scratch / "err.txt");
    EXPECT_TRUE(ended) << "the game still runs\n" << errors;
    return errors;
  }

  // The watchdog's line for the demo level's function _name.
  static std::string watchdogLine(const char* _format, const std::string& _name, int _limit) {
    char line[512];
    const std::string call = "[string \"levels/demo/demo.lua\"]: the call of " + _name;
    std::snprintf(line, sizeof line, _format, call.c_str(), _limit);
    return line;
  }
};

// Seconds since _from.
double secondsSince(std::chrono::steady_clock::time_point _from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _from).count();
}

// A finaliser set on a class table runs with the interpreter's hooks off: the call watch cannot
// stop it, and the game cannot see the request to end. The watchdog ends the game 5 s after
// SIGTERM (its grace, which the start-up tests pin; a busy machine adds to the end, so only a bound
// far past it is checked here) with a line naming the script.
TEST_F(held_script_test, AFinaliserThatNeverReturnsEndsTheGameAfterSigterm) {
  ASSERT_NO_FATAL_FAILURE(startLevelWithEvent("holdInFinaliser",
                                              "  vec3_c.__gc = function() while true do end end\n"
                                              "  for n = 1, 10 do local v = vec3_c(1, 2, 3) end\n"
                                              "  collectgarbage()\n"));
  ASSERT_GT(game, 0);
  const auto told = std::chrono::steady_clock::now();
  ASSERT_EQ(0, kill(game, SIGTERM));
  const std::string errors = waitForEnd();
  const double seconds = secondsSince(told);
  EXPECT_GE(seconds, 5.0) << errors;
  EXPECT_LT(seconds, 60.0) << errors;
  ASSERT_EQ(0, game) << errors;
  EXPECT_NE(std::string::npos, errors.find(watchdogLine(script_watchdog_c::END_LINE, "holdInFinaliser", 10))) << errors;
  EXPECT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_EQ(script_watchdog_c::EXIT_STATUS, WEXITSTATUS(status)) << errors;
}

// A pattern that backtracks without end is one library call, where no hook runs: the watchdog
// ends the game once the call has run past its limit and the grace, 10 s and 10 s after the event
// began (a busy machine adds to the end, so only a bound far past it is checked here; the
// start-up tests pin the graces), naming the script.
TEST_F(held_script_test, APatternThatBacktracksWithoutEndEndsTheGameNamingTheScript) {
  ASSERT_NO_FATAL_FAILURE(
      startLevelWithEvent("matchForever", "  return (string.rep('a', 40)):find(string.rep('a*', 15) .. 'b')\n"));
  const auto seen = std::chrono::steady_clock::now();
  const std::string errors = waitForEnd();
  const double seconds = secondsSince(seen);
  EXPECT_GE(seconds, 14.0) << errors;
  EXPECT_LT(seconds, 90.0) << errors;
  ASSERT_EQ(0, game) << errors;
  const std::string expected =
      watchdogLine(script_watchdog_c::LIMIT_LINE, "matchForever", int(script_c::CALL_TIME_LIMIT));
  EXPECT_NE(std::string::npos, errors.find(expected)) << errors;
  EXPECT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_EQ(script_watchdog_c::EXIT_STATUS, WEXITSTATUS(status)) << errors;
}

// Strings made in a loop, each twice the one before and all kept: the level script's state holds
// at most its limit, the call fails with a script error naming the script, and the game ends
// without having held gigabytes. Each step is one copy, so the limit is met within a few hundred
// megabytes copied, long before the call's time limit even on a busy machine (a string built
// character by character, as string.rep builds one, took longer than that limit there).
TEST_F(held_script_test, StringsMadeInALoopStopAtTheScriptMemoryLimit) {
  // The failed call is a critical error: its message box, which would wait for the player, is
  // written to a file of the scratch folder instead.
  const std::string boxes = (scratch / "boxes.txt").string();
  ::setenv("VO_MESSAGE_BOX_LOG", boxes.c_str(), 1);
  struct unset_s {
    ~unset_s() { ::unsetenv("VO_MESSAGE_BOX_LOG"); }
  } unset;
  ASSERT_NO_FATAL_FAILURE(startLevelWithEvent("hoard",
                                              "  hoarded = {}\n"
                                              "  local s = 'x'\n"
                                              "  for n = 1, 40 do s = s .. s hoarded[n] = s end\n"));
  size_t peak = 0;
  const wait_budget_c budget(game, endTimeout);
  while (game > 0 && !budget.over()) {
    peak = std::max(peak, peakMemoryOf(game));
    if (waitpid(game, &status, WNOHANG) == game) game = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string errors = slurp(scratch / "err.txt");
  ASSERT_EQ(0, game) << "the game still runs\n" << errors;
  const std::string expected = "[string \"levels/demo/demo.lua\"]: the call of hoard needed more than " +
                               std::to_string(script_c::MEMORY_LIMIT >> 20) + " MB of script memory and was stopped";
  EXPECT_NE(std::string::npos, errors.find(expected)) << errors;
  EXPECT_NE(std::string::npos, slurp(boxes).find(expected)) << slurp(boxes);
  EXPECT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_NE(0, WEXITSTATUS(status)) << errors;
  // The sanitizers' game on the demo level with the script's limit reached; without it the hoard
  // would ask for two terabytes.
  std::cout << "peak resident memory of the game: " << (peak >> 20) << " MiB\n";
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, size_t(3) << 30) << "peak resident memory " << (peak >> 20) << " MiB";
}

// The menu's start-up script never returns: it is stopped after the call limit with a line naming
// it and its menu file, the menu comes up, and SIGTERM ends the game cleanly.
TEST_F(held_script_test, AMenuScriptThatNeverReturnsIsStoppedAndTheMenuGoesOn) {
  copyData();
  ASSERT_TRUE(editData("menu/main.xml", "<page_height>480</page_height>",
                       "<page_height>480</page_height>\n  <startup_script>while true do end</startup_script>"));
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForText("out.txt",
                          "[string \"menu/main.xml: On Startup\"]:1: the call of menu/main.xml: On Startup ran longer "
                          "than " +
                              std::to_string(int(script_c::CALL_TIME_LIMIT)) + " s and was stopped",
                          endTimeout))
      << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  ASSERT_GT(game, 0);
  ASSERT_EQ(0, kill(game, SIGTERM));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after SIGTERM";
  expectCleanExit();
}

// A menu start-up script that saves values of 32 MB into the game's own settings section: each
// is refused with a script error naming the bound, the settings stay small, the menu comes up and
// SIGTERM ends the game cleanly, every start. A settings file already past its bound (a copy of
// the 67 MB one such a script once made) is kept aside, named, and no trap at the start.
TEST_F(held_script_test, AMenuScriptSavingHugeValuesLeavesTheSettingsSmallAndTheGameStarts) {
  copyData();
  ASSERT_TRUE(editData("menu/main.xml", "<page_height>480</page_height>",
                       "<page_height>480</page_height>\n  <startup_script>local s = 'x' for i = 1, 25 do s = s .. s end "
                       "Application.SaveValue('render', 'modded', 'yes') Application.SaveValue('render', 'huge', s)"
                       "</startup_script>"));
  const boost::filesystem::path render = scratch / "registry" / "Software" / "Marsh Orbit Labs" / "Vaz Odiz" / "render";
  boost::filesystem::create_directories(render);
  {
    std::ofstream damaged((render / ".values").string(), std::ios::binary);
    const std::string line = "huge=sz:" + std::string(1 << 20, 'x') + "\n";
    for (int n = 0; n < 64; ++n) damaged << line;
  }
  const std::string refused = "SaveValue: a value text of 33554432 bytes is longer than 4096";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "with the damaged file" : "again");
    startGame({"skipmovies"});
    const auto said = [&] { return slurp(scratch / "out.txt") + slurp(scratch / "err.txt"); };
    const wait_budget_c budget(game, endTimeout);
    while (said().find(refused) == std::string::npos && !budget.over() && game > 0) {
      if (waitpid(game, &status, WNOHANG) == game) game = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(std::string::npos, said().find(refused))
        << said() << (game == 0 ? "the game ended first, wait status " + std::to_string(status) : std::string());
    ASSERT_TRUE(waitForWindow()) << said();
    ASSERT_GT(game, 0);
    const auto told = std::chrono::steady_clock::now();
    ASSERT_EQ(0, kill(game, SIGTERM));
    ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after SIGTERM";
    EXPECT_LT(secondsSince(told), 30.0);  // a few seconds, with room for a busy machine
    expectCleanExit();
    if (start == 0)
      EXPECT_NE(std::string::npos, said().find("settings file \"" + (render / ".values").string() +
                                               "\" is larger than 262144 bytes")) << said();
  }
  EXPECT_EQ(boost::filesystem::file_size(render / ".values-damaged"), 64u * ((1u << 20) + 9));
  for (boost::filesystem::recursive_directory_iterator it(scratch / "registry"), last; it != last; ++it)
    if (boost::filesystem::is_regular_file(it->path()) && it->path().filename() != ".values-damaged")
      EXPECT_LE(boost::filesystem::file_size(it->path()), 262144u) << it->path();
  EXPECT_NE(std::string::npos, slurp(render / ".values").find("modded=sz:yes\n"));
}

}  // namespace held_script
}  // namespace
