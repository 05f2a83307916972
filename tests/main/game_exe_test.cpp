// The game executable on a data folder whose configuration is broken: the error stream, the
// recorded box and the exit code, with no display needed since no window is opened.

#include "tests/app/startup/startup_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class game_exe_test : public startup_fixture_c {};

std::string slurp(const boost::filesystem::path& _path) {
  std::ifstream in(_path.string(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(game_exe_test, BrokenConfigurationEndsWithTheErrorAndTheBox) {
  write("config.lua", "reg_key = \"x\"\n");
  std::string command = std::string("VO_MESSAGE_BOX_LOG=box.txt '") + VO_GAME_EXE + "' skipmovies 2>err.txt >out.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A calling script learns that the game failed.
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_EQ("Vaz Odiz critical error: Game data corrupted.\n", slurp(folder / "err.txt"));
  EXPECT_EQ("Exception\nVaz Odiz critical error: Game data corrupted.\n", slurp(folder / "box.txt"));
}

// The game on the demo data's window, ended the way a desktop ends a program: the window
// appears, a terminate signal arrives as a quit request, and the program shuts down cleanly.
TEST_F(game_exe_test, TerminateRequestClosesTheRunningGameCleanly) {
  if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs a display and xdotool";
  }
  std::string title = "Exe Test " + std::to_string(getpid());
  write("config.lua", "app_name = \"" + title + "\"\nreg_key = \"Marsh Orbit Labs\\\\Exe Test\"\n");
  // The application object loads the input bindings of the shipped data.
  write("actions.accfg", slurp(boost::filesystem::path(VO_GAME_DATA_DIR) / "actions.accfg"));
  // The menus read their description at start-up, before any mission; one without keys will do.
  write("menu/menu.lua", "");
  // The game is this test's child, waited for here only: the terminate signal reaches it or, once
  // it has ended by itself, nobody (a shell that waits for another command meanwhile may have
  // collected it, and its id may name another program by the time the signal is sent).
  // The application object keeps its settings in a registry of the test's own.
  const std::string registry = (boost::filesystem::current_path() / "registry").string();
  const pid_t game = fork();
  ASSERT_GE(game, 0);
  if (game == 0) {
    setenv("VO_REGISTRY_DIR", registry.c_str(), 1);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    execl(VO_GAME_EXE, VO_GAME_EXE, "skipmovies", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::system(("timeout 20 xdotool search --sync --name '" + title + "' >found.txt 2>&1").c_str());
  int status = 0;
  bool ended = waitpid(game, &status, WNOHANG) == game;
  if (!ended) {
    kill(game, SIGTERM);
    for (int n = 0; n < 400 && !ended; ++n) {
      ended = waitpid(game, &status, WNOHANG) == game;
      if (!ended) usleep(50000);
    }
  }
  if (!ended) {
    kill(game, SIGKILL);
    waitpid(game, &status, 0);
  }
  EXPECT_FALSE(slurp(folder / "found.txt").empty());
  EXPECT_TRUE(ended) << "the game still ran 20 s after the terminate signal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  std::string errors = slurp(folder / "err.txt");
  EXPECT_EQ(std::string::npos, errors.find("critical error")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("ERROR")) << errors;
}

// A mission started from the command line whose script fails: the level's script error reaches
// the top handler, which reports it and ends the program.
TEST_F(game_exe_test, AFailingMissionScriptEndsWithItsError) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  write("config.lua", "app_name = \"Exe Mission Test\"\nreg_key = \"Marsh Orbit Labs\\\\Exe Test\"\n");
  write("actions.accfg", slurp(boost::filesystem::path(VO_GAME_DATA_DIR) / "actions.accfg"));
  // The menus read their description at start-up, before any mission; one without keys will do.
  write("menu/menu.lua", "");
  write("boom.lua", "error('boom')\n");
  std::string command = std::string("VO_MESSAGE_BOX_LOG=box.txt VO_REGISTRY_DIR=\"$PWD/registry\" timeout -s KILL 60 '") + VO_GAME_EXE +
                        "' skipmovies mission boom.lua 2>err.txt >out.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  std::string errors = slurp(folder / "err.txt");
  EXPECT_NE(std::string::npos, errors.find("critical error:")) << errors;
  EXPECT_NE(std::string::npos, errors.find(": boom")) << errors;
}

// A mission whose script does nothing runs its level until Alt+F4 and then shuts down cleanly.
TEST_F(game_exe_test, AQuietMissionRunsUntilAltF4) {
  if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs a display and xdotool";
  }
  std::string title = "Exe Mission " + std::to_string(getpid());
  write("config.lua", "app_name = \"" + title + "\"\nreg_key = \"Marsh Orbit Labs\\\\Exe Test\"\n");
  write("actions.accfg", slurp(boost::filesystem::path(VO_GAME_DATA_DIR) / "actions.accfg"));
  // The menus read their description at start-up, before any mission; one without keys will do.
  write("menu/menu.lua", "");
  write("calm.lua", "calm = true\n");
  // Alt+F4 goes to the window once it shows: a key sent to a window that is not yet mapped is
  // dropped, and on a busy machine the window can be named well before it shows.
  std::string script = std::string("VO_REGISTRY_DIR=\"$PWD/registry\" '") + VO_GAME_EXE +
                       "' skipmovies mission calm.lua 2>err.txt >out.txt & game=$!; " +
                       "timeout 60 xdotool search --sync --onlyvisible --name '" + title + "' >found.txt 2>&1; " +
                       "xdotool key --window \"$(head -n1 found.txt)\" alt+F4; " +
                       "(sleep 40; kill -KILL $game) >/dev/null 2>&1 & watchdog=$!; " +
                       "wait $game; echo $? >code.txt; kill $watchdog 2>/dev/null";
  std::system(script.c_str());
  EXPECT_FALSE(slurp(folder / "found.txt").empty());
  EXPECT_EQ("0\n", slurp(folder / "code.txt"));
  std::string errors = slurp(folder / "err.txt");
  EXPECT_EQ(std::string::npos, errors.find("critical error")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("ERROR")) << errors;
}

}  // namespace
