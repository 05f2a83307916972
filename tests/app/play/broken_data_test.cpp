// The game on a copy of the shipped data with a damaged file: it leaves at once with a non-zero
// exit status and names the file (and, for a menu file, the line where it breaks off) on its error
// stream, instead of showing a black window or a level with invisible units. A broken level
// script is told in the error box as well.

#include "tests/app/play/game_process.h"

#include <algorithm>

namespace {
namespace broken_data {

using namespace game_process;

// How long the game may take to start, reach the broken file and end: a few seconds alone, more
// than ten on a busy two-core machine running the sanitizers' build, and more than 45 with every
// core busy with other work as well.
constexpr auto exitTimeout = std::chrono::seconds(120);

class broken_data_test : public fixture_c {
protected:
  // Keeps the first half of a file of the copy; the number of the line the cut text ends in.
  int cutInHalf(const std::string& _file) {
    const boost::filesystem::path path = dataDir / _file;
    std::string text = slurp(path);
    text.resize(text.size() / 2);
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << text;
    return 1 + int(std::count(text.begin(), text.end(), '\n'));
  }
  // The game must end by itself within the time; its error stream.
  std::string expectFailedExit() {
    const bool ended = waitFor(game, status, exitTimeout);
    const std::string errors = slurp(scratch / "err.txt");
    EXPECT_TRUE(ended) << "the game was still running after " << exitTimeout.count() << " s\n" << errors;
    if (!ended) return errors;
    EXPECT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_NE(0, WEXITSTATUS(status)) << errors;
    EXPECT_NE(std::string::npos, errors.find("critical error")) << errors;
    return errors;
  }
};

TEST_F(broken_data_test, AMenuFileCutInHalfEndsTheGameNamingTheFileAndLine) {
  copyData();
  const int line = cutInHalf("menu/main.xml");
  startGame({"skipmovies"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("\"menu/main.xml\", row: " + std::to_string(line) + ",")) << errors;
  // Told once, as the error that ends the game, and not on the log besides.
  EXPECT_EQ(1u, countLines(errors, "\"menu/main.xml\", row: ")) << errors;
  EXPECT_EQ(0u, countLines(slurp(scratch / "out.txt"), "\"menu/main.xml\", row: ")) << slurp(scratch / "out.txt");
  // The shipped data is untouched.
  EXPECT_NE(slurp(dataDir / "menu/main.xml"), slurp(boost::filesystem::path(VO_GAME_DATA_DIR) / "menu/main.xml"));
}

TEST_F(broken_data_test, ADamagedObjectStreamNamesItsFile) {
  copyData();
  cutInHalf("levels/demo/ambient.scn");
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("levels/demo/ambient.scn: ")) << errors;
}

// The hangar's model cut inside the records of its geometry object, where the rest reads as zeros
// (an empty, invisible model that still collides): the same named stream error as any other cut.
TEST_F(broken_data_test, AModelCutShortNamesItsFile) {
  copyData();
  const boost::filesystem::path model = dataDir / "models/demo_hangar.ent";
  std::string bytes = slurp(model);
  ASSERT_GT(bytes.size(), 260u);
  bytes.resize(260);
  std::ofstream(model.string(), std::ios::binary | std::ios::trunc) << bytes;
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("models/demo_hangar.ent: Object stream cut short")) << errors;
}

// A unit script whose model is a number: the error names the object, the script file and the type
// the value should have.
TEST_F(broken_data_test, AModelOfTheWrongTypeNamesTheScriptFileAndTheType) {
  copyData();
  ASSERT_TRUE(editData("units/demo_hangar.lua", "model = \"models/demo_hangar.ent\"", "model = 42"));
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("No 'model' in object: ")) << errors;
  EXPECT_NE(std::string::npos,
            errors.find("(units/demo_hangar.lua: \"model\" should be a string, not a number)"))
      << errors;
}

// A level script that does not compile, or calls a function that does not exist, ends the game from
// the loading screen with its file and line as the critical error, on the error stream and in the
// error box (written down here instead of shown).
TEST_F(broken_data_test, ABrokenLevelScriptNamesItsFileAndLineInTheErrorBox) {
  const struct {
    const char* what;
    const char* line;
    const char* error;
  } cases[] = {{"a syntax error", "this is not lua (", "'=' expected near 'is'"},
               {"a nil call", "missingFunction()", "attempt to call global 'missingFunction' (a nil value)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boost::filesystem::remove_all(scratch / "data");
    copyData();
    const std::string anchor = "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)";
    const std::string script = slurp(dataDir / "levels/demo/demo.lua");
    ASSERT_NE(std::string::npos, script.find(anchor));
    const int line = 2 + int(std::count(script.begin(), script.begin() + long(script.find(anchor)), '\n'));
    ASSERT_TRUE(editData("levels/demo/demo.lua", anchor, anchor + "\n" + c.line));
    const std::string boxes = (scratch / "boxes.txt").string();
    boost::filesystem::remove(boxes);
    ::setenv("VO_MESSAGE_BOX_LOG", boxes.c_str(), 1);
    startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
    ::unsetenv("VO_MESSAGE_BOX_LOG");
    const std::string errors = expectFailedExit();
    const std::string told =
        "critical error: [string \"levels/demo/demo.lua\"]:" + std::to_string(line) + ": " + c.error + "\n";
    EXPECT_NE(std::string::npos, errors.find(told)) << errors;
    const std::string box = slurp(boxes);
    EXPECT_EQ(0u, box.find("Exception\n")) << box;
    EXPECT_NE(std::string::npos, box.find(told)) << box;
  }
}

}  // namespace broken_data
}  // namespace
