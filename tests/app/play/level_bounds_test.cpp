// A level script that asks, frame after frame, for more clouds or effects than a level holds: what
// is past the level's bound is refused with a line naming it, the frames go on within the level's
// memory, and SIGTERM still ends the game promptly with status 0.

#include "tests/app/play/game_process.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace {
namespace level_bounds {

using namespace game_process;

// The start of a level on a busy two-core machine with the sanitizers' build.
constexpr auto loadTimeout = std::chrono::seconds(240);

// A grey _side x _side picture as a 24-bit BMP file: rows bottom up, each padded to 4 bytes.
void writeGreyBmp(const boost::filesystem::path& _path, int _side, uint8_t _grey) {
  const uint32_t rowBytes = (uint32_t(_side) * 3 + 3) / 4 * 4, pixelBytes = rowBytes * uint32_t(_side);
  std::string file;
  auto put = [&](uint32_t _value, int _bytes) {
    for (int i = 0; i < _bytes; ++i) file.push_back(char((_value >> (8 * i)) & 0xFF));
  };
  file += "BM";
  put(54 + pixelBytes, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(uint32_t(_side), 4);
  put(uint32_t(_side), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(pixelBytes, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  std::string row(rowBytes, '\0');
  std::fill(row.begin(), row.begin() + _side * 3, char(_grey));
  for (int y = 0; y < _side; ++y) file += row;
  std::ofstream(_path.string(), std::ios::binary | std::ios::trunc) << file;
}

class level_bounds_test : public pages_fixture_c {
protected:
  // The test bounds the game's memory: the sanitizers' quarantine is kept small.
  level_bounds_test() { boundedQuarantine = true; }

  // Runs the demo level with _script added after its set-up; the script prints "bounds: done"
  // once _seconds of game time have passed, which the test waits for. _prepare, when given, adds
  // to the copied data first.
  void runDemoWith(const std::string& _script, int _seconds, const std::function<void()>& _prepare = {}) {
    copyData();
    if (_prepare) _prepare();
    ASSERT_TRUE(editData("levels/demo/demo.lua", "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)",
                         "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)\n" + _script +
                             "\nfunction boundsDone(value)\n  print(\"bounds: done\")\nend\n"
                             "level:timeEvent(\"boundsDone\", " + std::to_string(_seconds) + ", 0)\n"));
    startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
    ASSERT_TRUE(waitForText("out.txt", "bounds: done", loadTimeout)) << slurp(scratch / "err.txt");
  }

  // The sanitizers' game on the demo level takes about 0.5 GB; a level at its bounds of clouds or
  // effects stays well under this.
  static constexpr size_t peakBound = size_t(3) << 29;  // 1.5 GiB
};

// A layer that asks for 65536 copies of a cloud in every cell in sight: the first cell takes the
// level's 65536 copies, the rest are refused with one line naming the pattern, and the frames go on.
TEST_F(level_bounds_test, ALayerOf65536CloudsACellStopsAtTheLevelsCopies) {
  runDemoWith("level:addCloudsLayer(\"cumulus\", 65536, -200, 3000, nil, 0, 1)", 5);
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string output = slurp(scratch / "out.txt");  // the log
  std::cout << "65536 clouds a cell: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds
            << " s\n";
  expectCleanExit();
  EXPECT_EQ(1u, countLines(output, "clouds: the layers of pattern \"cumulus\" would need more than the 8192 cloud "
                                   "copies a level holds; the rest are not placed"))
      << output;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// 2000 day-long effects every 0.2 s: the script runs at most 1024 of its own, the next is refused
// with one line naming its file, and the frames go on.
TEST_F(level_bounds_test, TwoThousandDayLongEffectsEveryFifthOfASecondStopAtTheLevelsBound) {
  runDemoWith("function flood(value)\n"
              "  for i = 1, 2000 do\n"
              "    level:playVisualFx(\"models/demo_crate.ent\", 86400, 0, vec3_c(0, 100, 0), nil, nil, 0)\n"
              "  end\n"
              "  level:timeEvent(\"flood\", 0.2, 0)\n"
              "end\n"
              "level:timeEvent(\"flood\", 0.2, 0)",
              5);
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string output = slurp(scratch / "out.txt");  // the log
  std::cout << "2000 effects every 0.2 s: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds
            << " s\n";
  expectCleanExit();
  EXPECT_EQ(1u, countLines(output, "fx: \"models/demo_crate.ent\" is not started: the level's script already runs "
                                   "1024 visual effects, the most it may"))
      << output;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// A border of a 1025 x 1025 height image every 0.2 s: each takes some 85 MB of the budget the
// level's decoded images share; the level holds four, the next are not made, with one line naming
// the image and the bound, and the frames go on. Ten rounds show it: each frame of four such
// borders is millions of triangles, which a software renderer on a busy machine draws in seconds,
// and a frame passes no more than a fifth of a second of game time.
TEST_F(level_bounds_test, ABorderOfA1025PixelImageEveryFifthOfASecondStopsAtTheLevelsBorders) {
  runDemoWith("function border(value)\n"
              "  level:timeEvent(\"border\", 0.2, 0)\n"
              "  level:addBorderOrSomething(\"levels/demo/wall.bmp\", vec3_c(0, 0, 0), vec3_c(4000, 400, 4000), "
              "\"levels/demo/border.png\")\n"
              "end\n"
              "level:timeEvent(\"border\", 0.2, 0)",
              2, [this] { writeGreyBmp(dataDir / "levels/demo/wall.bmp", 1025, 200); });
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string output = slurp(scratch / "out.txt");  // the log
  std::cout << "a 1025 x 1025 border every 0.2 s: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took "
            << seconds << " s\n";
  expectCleanExit();
  EXPECT_EQ(1u, countLines(output, "addBorderOrSomething: \"levels/demo/wall.bmp\" is not made: a level holds at most 4 borders")) << output;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// 100 jets made by the script every 0.2 s: the level holds 512 units, the rest come back nil with
// one line naming the level's script, and the event keeps running (each round prints how many of
// its jets were made).
TEST_F(level_bounds_test, AHundredJetsEveryFifthOfASecondStopAtTheLevelsUnits) {
  runDemoWith("function jets(value)\n"
              "  level:timeEvent(\"jets\", 0.2, 0)\n"
              "  local made = 0\n"
              "  for i = 1, 100 do\n"
              "    if level:createObject(\"jet\", \"planes/demo_fighter.lua\", vec3_c(i * 20, 3000, 0), nil, nil, 1, -1, "
              "nil, nil) then\n"
              "      made = made + 1\n"
              "    end\n"
              "  end\n"
              "  print(\"jets: made \" .. made .. \" of 100\")\n"
              "end\n"
              "level:timeEvent(\"jets\", 0.2, 0)",
              5);
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string output = slurp(scratch / "out.txt");  // the log
  std::cout << "100 jets every 0.2 s: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds
            << " s\n";
  expectCleanExit();
  // The units held when the script is refused: the jets, and the missiles they fired on top.
  EXPECT_EQ(1u, countLines(output, "levels/demo/demo.lua: createObject: the level already holds "));
  EXPECT_EQ(1u, countLines(output, " units, and makes none while it holds 512 or more")) << output;
  // The first rounds made all their jets; past the bound the event ran on and made none.
  EXPECT_GE(countLines(output, "jets: made 100 of 100"), 1u) << output;
  EXPECT_GE(countLines(output, "jets: made 0 of 100"), 1u) << output;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// A level that holds a vehicle and a jet it killed and asks them isDead() every 0.2 s while it
// makes and kills 60 jets every 0.2 s: the vehicle waits in the pool to be made again however many
// jets go, the held jet (killed after another, which stays as the jets' remains) is freed with the
// others past the pool's bound and its value answers as a dead unit, and the game runs on past 700
// jets, keeping the held jet's own uid and name.
TEST_F(level_bounds_test, AHeldUnitAnswersAsDeadThroughSevenHundredJetsKilled) {
  runDemoWith("local held = level:createObject(\"held\", \"units/demo_vehicle.lua\", vec3_c(0, 0, 0), nil, nil, 1, -1, "
              "nil, nil)\n"
              "level:createObject(\"first\", \"planes/demo_fighter.lua\", vec3_c(0, 3000, 0), nil, nil, 1, -1, nil, "
              "nil):kill()\n"
              "local heldJet = level:createObject(\"heldJet\", \"planes/demo_fighter.lua\", vec3_c(0, 3000, 0), nil, "
              "nil, 1, -1, nil, nil)\n"
              "local heldUid = heldJet:getUID()\n"
              "held:kill()\n"
              "heldJet:kill()\n"
              "local killed = 0\n"
              "function heldRound(value)\n"
              "  level:timeEvent(\"heldRound\", 0.2, 0)\n"
              "  for i = 1, 60 do\n"
              "    local jet = level:createObject(\"jet\", \"planes/demo_fighter.lua\", vec3_c(i * 20, 3000, 0), nil, "
              "nil, 1, -1, nil, nil)\n"
              "    if jet then\n"
              "      jet:kill()\n"
              "      killed = killed + 1\n"
              "    end\n"
              "  end\n"
              "  if held:isDead() and heldJet:isDead() and heldJet:getUID() == heldUid and heldJet:getNameA() == "
              "\"heldJet\" and killed >= 700 then print(\"held: dead after 700 jets\") end\n"
              "end\n"
              "level:timeEvent(\"heldRound\", 0.2, 0)",
              5);
  const double seconds = terminate();
  const std::string output = slurp(scratch / "out.txt");  // the log
  std::cout << "a held vehicle through 60 jets killed every 0.2 s: SIGTERM took " << seconds << " s\n";
  expectCleanExit();
  EXPECT_GE(countLines(output, "held: dead after 700 jets"), 1u) << output << slurp(scratch / "err.txt");
}

}  // namespace level_bounds
}  // namespace
