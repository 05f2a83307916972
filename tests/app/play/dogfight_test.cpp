// The dogfight as a new user tries it, on the game executable and the shipped data: the page
// "Main" with its Dogfight button, a click on it, the loading screen, the level with the heads-up
// display. F7 ("help") prints the script's help line; F6 ("attack"), pressed every 2 s, reaches the
// script with the unit in the sight (an enemy's uid or 0: whether an enemy crosses the sight of a
// fighter nobody flies is chance); a screenshot shows the frame colour of enemies in the air while
// the enemies come head-on. Whether the enemies hit the player's fighter before the wingmen shoot
// them down depends on the frame times of a real-time game on a busy machine, so that is left to the
// seeded in-process dogfight test (tests/game/mission/demo_level). Escape opens the in-game menu,
// whose button leads back to "Main"; Alt+F4 ends the program cleanly, with nothing missing on the
// error stream.

#include "tests/app/play/game_process.h"

#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tools/demodata/interface_look.h"

namespace {

using namespace game_process;
namespace look = interface_look;

constexpr auto loadTimeout = std::chrono::seconds(90);
// The wall time the fight's first minute takes at most.
constexpr auto fightTimeout = std::chrono::seconds(120);
constexpr auto menuTimeout = std::chrono::seconds(30);
constexpr auto attackPeriod = std::chrono::seconds(2);
constexpr int frameTolerance = 40;
// The frames of an enemy ahead cover at least this many pixels; the gunsight at least this many.
constexpr int minFramePixels = 20, minSightPixels = 20;
// What the level script prints.
const std::string helpLine = "dogfight: wingmen help";

class dogfight_test : public fixture_c {
protected:
  void SetUp() override
  {
    screenWidth = 1024;
    screenHeight = 768;
    fixture_c::SetUp();
  }
  int click(const widget_rect_s& _rect)
  {
    const letterbox_s box(screenWidth, screenHeight, _rect.pageWidth, _rect.pageHeight);
    return onDisplay("xdotool mousemove --sync " + std::to_string(box.x(_rect.centreX())) + " " +
                     std::to_string(box.y(_rect.centreY())) + " sleep 0.3 mousedown 1 sleep 0.3 mouseup 1 >/dev/null 2>&1");
  }
  int pixels(const screenshot_c& _shot, int _left, int _top, int _right, int _bottom, const look::rgb_s& _colour,
             int _tolerance) const
  {
    int count = 0;
    for (int y = std::max(_top, 0); y < std::min(_bottom, _shot.height); ++y)
      for (int x = std::max(_left, 0); x < std::min(_right, _shot.width); ++x)
        count += near(_shot.at(x, y), _colour.r, _colour.g, _colour.b, _tolerance) ? 1 : 0;
    return count;
  }
  // The page "Main" with the Dogfight button's picture (resting or hovered) beside its label.
  std::string mainPage(const screenshot_c& _shot) const
  {
    const letterbox_s box(screenWidth, screenHeight);
    const rgb_s corner = _shot.at(box.x(40), box.y(40));
    if (!near(corner, look::BACKGROUND.r, look::BACKGROUND.g, look::BACKGROUND.b)) return "background " + describe(corner);
    const rgb_s side = _shot.at(box.x(dogfight.left + 10), box.y(dogfight.centreY()));
    const look::rgb_s& c = look::DOGFIGHT_BUTTON;
    const int l = look::HOVER_LIGHTER;
    if (!near(side, c.r, c.g, c.b) && !near(side, c.r + l, c.g + l, c.b + l)) return "dogfight button " + describe(side);
    return "";
  }
  // The loading scene: black, with its bar's frame or the bar in the middle.
  bool loadingScreen(const screenshot_c& _shot) const
  {
    if (!isBlack(_shot.at(4, 4))) return false;
    const rgb_s frame = _shot.at(screenWidth / 2, int(look::LOADING_BAR_MIDDLE * float(screenHeight)));
    return near(frame, look::GAUGE_FACE.r, look::GAUGE_FACE.g, look::GAUGE_FACE.b, 24) ||
           near(frame, look::LOADING_BAR.r, look::LOADING_BAR.g, look::LOADING_BAR.b, 24);
  }
  int sightPixels(const screenshot_c& _shot) const
  {
    return pixels(_shot, screenWidth * 3 / 8, screenHeight * 3 / 8, screenWidth * 5 / 8, screenHeight * 5 / 8,
                  look::GUNSIGHT, colourTolerance);
  }
  // Pixels of the air enemies' frames in the middle half of the screen, ahead of the fighter.
  int enemyFramePixels(const screenshot_c& _shot) const
  {
    return pixels(_shot, screenWidth / 4, screenHeight / 4, screenWidth * 3 / 4, screenHeight * 3 / 4,
                  look::AIR_ENEMY_FRAME, frameTolerance);
  }
  std::string out() const { return slurp(scratch / "out.txt"); }
  // The uids the script printed for the enemies, and those "attack" named.
  std::set<std::string> printed(const std::regex& _pattern) const
  {
    std::set<std::string> found;
    const std::string text = out();
    for (std::sregex_iterator i(text.begin(), text.end(), _pattern), end; i != end; ++i) found.insert((*i)[1]);
    return found;
  }

  widget_rect_s dogfight = widgetRect("menu/main.xml", "Main", "dogfight");
  widget_rect_s exitButton = widgetRect("menu/ingame.xml", "Ingame", "main_menu");
};

TEST_F(dogfight_test, MainDogfightLevelWingmenCommandsAndEnemyFramesThenBackToMainAndQuit)
{
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_TRUE(waitForFrame(shot, mainShown)) << mainPage(shot) << slurp(scratch / "err.txt");
  keep("main");
  ASSERT_EQ(0, focusWindow());

  // Dogfight: the loading screen, then the level under the heads-up display.
  ASSERT_EQ(0, click(dogfight));
  bool loading = false, level = false;
  const auto loadEnd = std::chrono::steady_clock::now() + loadTimeout;
  while (!level && std::chrono::steady_clock::now() < loadEnd) {
    ASSERT_NE(waitpid(game, &status, WNOHANG), game) << slurp(scratch / "err.txt");
    if (!screenshot(shot)) continue;
    if (loadingScreen(shot)) {
      if (!loading) keep("loading");
      loading = true;
    } else if (sightPixels(shot) >= minSightPixels) {
      level = true;
      keep("level");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(level) << "no level frame\n" << slurp(scratch / "err.txt");
  // The pointer leaves the Dogfight button for the middle of the screen, where a player keeps it
  // to fly straight on.
  ASSERT_EQ(0, onDisplay("xdotool mousemove --sync " + std::to_string(screenWidth / 2) + " " +
                         std::to_string(screenHeight / 2) + " >/dev/null 2>&1"));
  EXPECT_TRUE(loading) << "no loading screen before the level";
  const std::set<std::string> enemies = printed(std::regex("dogfight: enemy (\\d+) "));
  EXPECT_EQ(2u, enemies.size()) << out();

  // From the level's first frame: F6 ("attack") every 2 s, and F7 ("help") between two of them
  // until the help line is printed, each held as a person holds a key (a press quicker than a frame
  // can be lost); until "attack" reached the script and an enemy's frame showed ahead.
  bool helped = false, named = false, framed = false;
  auto nextAttack = std::chrono::steady_clock::now();
  auto nextHelp = nextAttack + attackPeriod / 2;
  const auto fightEnd = std::chrono::steady_clock::now() + fightTimeout;
  while (!(helped && named && framed) && std::chrono::steady_clock::now() < fightEnd) {
    ASSERT_NE(waitpid(game, &status, WNOHANG), game) << slurp(scratch / "err.txt");
    if (!framed && screenshot(shot) && enemyFramePixels(shot) >= minFramePixels) {
      framed = true;
      keep("enemy_ahead");
    }
    if (std::chrono::steady_clock::now() >= nextAttack) {
      holdKey("F6");
      nextAttack += attackPeriod;
    }
    if (!helped && std::chrono::steady_clock::now() >= nextHelp) {
      holdKey("F7");
      nextHelp += attackPeriod;
    }
    const std::string text = out();
    helped = text.find(helpLine) != std::string::npos;
    // Only an enemy or nothing is ever named.
    for (const std::string& uid : printed(std::regex("dogfight: wingmen attack (\\d+)"))) {
      EXPECT_TRUE(uid == "0" || enemies.count(uid) != 0) << uid;
      named = true;
    }
  }
  EXPECT_TRUE(helped) << out();
  EXPECT_TRUE(named) << out();
  EXPECT_TRUE(framed) << "no frame of an air enemy ahead";

  // Escape: the in-game menu, whose button leads back to "Main".
  ASSERT_EQ(0, pressKey("Escape"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(0, click(exitButton));
  ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
  const std::string errors = slurp(scratch / "err.txt");
  EXPECT_EQ(std::string::npos, errors.find("error: no loading screen")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("not loaded")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("not found")) << errors;
}

}  // namespace
