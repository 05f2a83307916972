// A level script whose timed event never returns: the game stops the script after its time limit
// with a script error naming the file and the function, and it still ends when told to (SIGTERM)
// while the script runs.

#include <algorithm>
#include "tests/app/play/game_process.h"

#include "foundation/script/script.h"

namespace {
namespace runaway_script {

using namespace game_process;

// The start of the level, the event's two seconds of game time and the limit, on a busy two-core
// machine running the sanitizers' build: well under two minutes.
constexpr auto endTimeout = std::chrono::seconds(180);

class runaway_script_test : public fixture_c {
protected:
  // The demo level on a copy of the data, with an event that prints a line and loops forever.
  void startSpinningLevel() {
    copyData();
    ASSERT_TRUE(editData("levels/demo/demo.lua", "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)",
                         "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)\n"
                         "function spinForever(value)\n"
                         "  print(\"demo: spinning\")\n"
                         "  while true do end\n"
                         "end\n"
                         "level:timeEvent(\"spinForever\", 2, 0)"));
    startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
    ASSERT_TRUE(waitForText("out.txt", "demo: spinning", endTimeout)) << slurp(scratch / "err.txt");
  }
};

TEST_F(runaway_script_test, AnEventThatLoopsForeverEndsInAScriptErrorNamingFileAndFunction) {
  startSpinningLevel();
  const bool ended = waitFor(game, status, endTimeout);
  const std::string errors = slurp(scratch / "err.txt");
  ASSERT_TRUE(ended) << "the game still runs\n" << errors;
  EXPECT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_NE(0, WEXITSTATUS(status)) << errors;
  // The loop's line in the edited script, wherever the level's own lines put it.
  const std::string script = slurp(dataDir / "levels/demo/demo.lua");
  const size_t loop = script.find("  while true do end\n");
  ASSERT_NE(std::string::npos, loop);
  const long line = 1 + std::count(script.begin(), script.begin() + long(loop), '\n');
  const std::string expected = "levels/demo/demo.lua\"]:" + std::to_string(line) + ": the call of spinForever ran longer than " +
                               std::to_string(int(script_c::CALL_TIME_LIMIT)) + " s and was stopped";
  EXPECT_NE(std::string::npos, errors.find(expected)) << errors;
}

TEST_F(runaway_script_test, TheGameEndsOnSigtermWhileAScriptRuns) {
  startSpinningLevel();
  ASSERT_GT(game, 0);
  ASSERT_EQ(0, kill(game, SIGTERM));
  const bool ended = waitFor(game, status, endTimeout);
  const std::string errors = slurp(scratch / "err.txt");
  ASSERT_TRUE(ended) << "the game still runs\n" << errors;
  // Ended by the request, not by the script's time limit.
  EXPECT_NE(std::string::npos, errors.find("the call of spinForever was stopped: the game is closing")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("ran longer than")) << errors;
  EXPECT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_EQ(0, WEXITSTATUS(status)) << errors;
}

}  // namespace runaway_script
}  // namespace
