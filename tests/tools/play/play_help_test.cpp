// tools/play --help: the game's arguments, the script's variables and the controls, printed
// without installing, building or starting anything.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <boost/filesystem.hpp>

#include "tests/scratch_home.h"

namespace {

TEST(play_help, ListsArgumentsVariablesAndControlsAndStartsNothing) {
  const boost::filesystem::path build = boost::filesystem::path(testScratchDir()) / "no build here";
  boost::filesystem::remove_all(build);
  const std::string command = "VO_PLAY_BUILD_DIR='" + build.string() + "' '" + VO_TEST_SOURCE_DIR +
                              "/../../../tools/play' --help 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(0, WEXITSTATUS(status)) << output;
  // The manual steering mode, which G and F need, is set in the options; F1 chooses a cockpit,
  // which the demo fighter lacks; P shows the in-game menu, where P does nothing: Escape or the
  // menu's button goes back to the mission.
  for (const char* word : {"skipmovies", "safemode", "mission <file>", "plane <name>", "VO_JOBS", "VO_PLAY_BUILD_DIR",
                           "mouse", "left mouse button", "throttle", "camera", "pause", "Escape",
                           "Options > Steering: Manual", "F1 the cockpit", "(not the demo fighter)",
                           "pause with the in-game menu (there P does nothing: Escape or\n"
                           "                           \"Back to Mission\" goes back to the mission)"})
    EXPECT_NE(std::string::npos, output.find(word)) << word << "\n" << output;
  EXPECT_EQ(std::string::npos, output.find("P again")) << output;
  EXPECT_FALSE(boost::filesystem::exists(build));
}

}  // namespace
