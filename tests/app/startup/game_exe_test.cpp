// The game executable on a data folder whose configuration is broken: the error stream, the
// recorded box and the exit code, with no display needed since no window is opened.

#include "tests/app/startup/startup_fixture.h"

#include <sys/wait.h>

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
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("Vaz Odiz critical error: Game data corrupted.\n", slurp(folder / "err.txt"));
  EXPECT_EQ("Exception\nVaz Odiz critical error: Game data corrupted.\n", slurp(folder / "box.txt"));
}

}  // namespace
