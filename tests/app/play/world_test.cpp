// The world level as a player starts it, on the game executable and the shipped data: the button
// "world" on the page "Main" loads the coast, seen from the chase camera behind the fighter with the
// forest's dark green trees below the horizon ahead; within its first seconds of game time the
// level script reports every kind of unit alive and moving (boat, carrier, helicopter, convoy,
// soldiers), the bomb's and the torpedo's hits and the parachute's landing. Escape opens the
// in-game menu, whose button leads back to "Main", and Alt+F4 ends the program cleanly.
//
// Left alone, the fighter flies north over the woods and the coast to the play area's edge, where
// the turn back pulls it up and over into a dive and the area's floor, above the land, levels it
// out again: a minute and a half of game time later it still flies. Should it go down all the same,
// the mission ends as the demo's does: the failure message in its panel over the wreck camera's
// picture, then the page "Main".

#include "tests/app/play/game_process.h"
#include "tests/app/play/hud_look.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/demodata/interface_look.h"

namespace {
namespace world_cases {

using namespace game_process;
namespace look = interface_look;

constexpr auto loadTimeout = std::chrono::seconds(90);
// The script's lines come within 10 s of game time; the wall time allowed for them under the
// sanitizers.
constexpr auto linesTimeout = std::chrono::seconds(90);
// A page shows within seconds; a game sharing its cores with other work may take a minute.
constexpr auto pageTimeout = std::chrono::seconds(90);
constexpr int minLabelPixels = 20;
// The woods ahead cover at least this many pixels of each band beside the fighter.
constexpr int minTreePixels = 300;
// A minute and a half of game time left alone, and the wall time allowed for it with the start
// (at worst the game runs at a fifth of its speed, frames of more than 0.2 s being cut).
constexpr double leftAloneTime = 90.0;
constexpr auto leftAloneTimeout = std::chrono::seconds(420);
const std::string timeLine = "world: game time ";
const std::string lostLine = "world: player";
constexpr auto messageTimeout = std::chrono::seconds(10);
constexpr auto menuTimeout = std::chrono::seconds(90);
// A message covers at least this many pixels of its colour.
constexpr int minTextPixels = 40;

// What the level script prints, one line each, once its units and events are seen.
const std::vector<std::string> expectedLines = {
    "world: boat alive and moving",     "world: carrier alive and moving", "world: helicopter alive and moving",
    "world: convoy alive and moving",   "world: soldiers alive and moving", "world: bomb hit",
    "world: torpedo hit",               "world: parachute landed",
};

// The trees' crowns ("leaf_colour" of shaders/tree.fx, 0.1, 0.45, 0.08, shaded by 0.85 to 1.15 per
// tree): a dark, saturated green, unlike the pale grass, the sand, the sea and the sky.
bool treeColour(const rgb_s& _c)
{
  return _c.r <= 45 && _c.b <= 45 && _c.g >= 80 && _c.g <= 160 && _c.g >= 2 * _c.r + 30;
}

class world_test : public fixture_c {
protected:
  // A button's label: enough pixels of its resting or hovered text colour.
  void checkLabel(std::ostringstream& _wrong, const screenshot_c& _shot, const char* _name,
                  const widget_rect_s& _rect) const
  {
    auto label = [](const rgb_s& _c) {
      return near(_c, look::BUTTON_TEXT.r, look::BUTTON_TEXT.g, look::BUTTON_TEXT.b) ||
             near(_c, look::BUTTON_TEXT_HOVER.r, look::BUTTON_TEXT_HOVER.g, look::BUTTON_TEXT_HOVER.b);
    };
    const int pixels = countPixels(_shot, screenX(_rect, _rect.left), screenY(_rect, _rect.top),
                                   screenX(_rect, _rect.right), screenY(_rect, _rect.bottom), label);
    if (pixels < minLabelPixels) _wrong << _name << " label: " << pixels << " pixels\n";
  }
  // What is wrong with the screenshot as the page "Main" with the button "world"; empty when it
  // shows.
  std::string mainPage(const screenshot_c& _shot) const
  {
    std::ostringstream wrong;
    const rgb_s corner = _shot.at(screenX(world, 40), screenY(world, 40));
    if (!near(corner, look::BACKGROUND.r, look::BACKGROUND.g, look::BACKGROUND.b))
      wrong << "background " << describe(corner) << "\n";
    checkLabel(wrong, _shot, "world", world);
    return wrong.str();
  }
  // The page "Ingame" over the paused level: its labelled button, no menu background around it.
  std::string ingamePage(const screenshot_c& _shot) const
  {
    std::ostringstream wrong;
    checkLabel(wrong, _shot, "exit button", exitButton);
    const rgb_s corner = _shot.at(screenX(exitButton, 40), screenY(exitButton, 40));
    if (near(corner, look::BACKGROUND.r, look::BACKGROUND.g, look::BACKGROUND.b)) wrong << "the main page's background\n";
    return wrong.str();
  }
  // The woods on the flight line, seen below the horizon either side of the fighter: the trees'
  // colour in a band left of it and in one right of it. Nothing of it above the horizon.
  std::string woodsAhead(const screenshot_c& _shot) const
  {
    std::ostringstream wrong;
    const int top = screenHeight / 2, bottom = screenHeight * 17 / 20;
    const int left = countPixels(_shot, screenWidth / 20, top, screenWidth * 7 / 20, bottom, treeColour);
    const int right = countPixels(_shot, screenWidth * 13 / 20, top, screenWidth * 19 / 20, bottom, treeColour);
    const int sky = countPixels(_shot, 0, 0, screenWidth, screenHeight / 3, treeColour);
    if (left < minTreePixels || right < minTreePixels || sky > 0)
      wrong << "tree pixels: " << left << " left, " << right << " right, " << sky << " in the sky\n";
    return wrong.str();
  }
  // The script's lines that have not been printed yet.
  std::string missingLines() const
  {
    const std::string out = slurp(scratch / "out.txt");
    std::string missing;
    for (const std::string& line : expectedLines)
      if (countLines(out, line) == 0) missing += line + "\n";
    return missing;
  }

  // The failure message in the display's panel (the level's picture fills the 4:3 screen).
  std::string messageInPanel(const screenshot_c& _shot) const
  {
    const int left = int(message.left * float(screenWidth)) - 2, right = int(message.right * float(screenWidth)) + 2;
    const int top = int(message.top * float(screenHeight)) - 2, bottom = top + screenHeight / 6;
    const int text = messagePixels(_shot, message.colour, left, top, right, bottom);
    return text >= minTextPixels ? "" : "message pixels in the panel: " + std::to_string(text) + "\n";
  }

  widget_rect_s world = widgetRect("menu/main.xml", "Main", "world");
  widget_rect_s exitButton = widgetRect("menu/main.xml", "Ingame", "main_menu");
  message_look_s message = messageLook("hud/demo_hud.lua");
};

TEST_F(world_test, TheWorldButtonStartsTheCoastWithItsForestUnitsAndEventsAndTheIngameMenuLeadsBack)
{
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_NO_FATAL_FAILURE(startAt(shot, mainShown));
  ASSERT_EQ(0, focusWindow());

  // The level's first frames: the woods show beside the fighter, which flies over them for its first
  // seconds (a busy game may be past them by the time the picture has settled), and the picture
  // settles once the fade-in is over (the sky's colour stays).
  ASSERT_EQ(0, clickWidget(world));
  bool settled = false, woodsSeen = false;
  std::string woods = "no level frame\n";
  sky_watch_c sky;
  const auto end = std::chrono::steady_clock::now() + loadTimeout;
  while (!settled && std::chrono::steady_clock::now() < end) {
    ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
    if (screenshot(shot) && levelFrame(shot).empty()) {
      settled = sky.settled(shot);
      if (!woodsSeen) {
        woods = woodsAhead(shot);
        woodsSeen = woods.empty();
        if (woodsSeen) keep("woods");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(settled) << (shot.width ? levelFrame(shot) : std::string("no screenshot"))
                       << slurp(scratch / "err.txt");
  keep("flight");
  EXPECT_TRUE(woodsSeen) << woods;

  // Every line of the script within its first seconds.
  const auto linesEnd = std::chrono::steady_clock::now() + linesTimeout;
  while (!missingLines().empty() && std::chrono::steady_clock::now() < linesEnd) {
    ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::string out = slurp(scratch / "out.txt");
  EXPECT_EQ("", missingLines()) << out << slurp(scratch / "err.txt");
  for (const std::string& line : expectedLines) EXPECT_GE(1u, countLines(out, line)) << out;
  EXPECT_EQ(0u, countLines(out, "not moving")) << out;
  if (screenshot(shot)) keep("units");

  ASSERT_EQ(0, pressKey("Escape"));
  auto ingame = [this](const screenshot_c& _shot) { return ingamePage(_shot); };
  ASSERT_TRUE(waitForFrame(shot, ingame)) << ingamePage(shot) << slurp(scratch / "err.txt");
  keep("ingame");
  ASSERT_EQ(0, clickWidget(exitButton));
  ASSERT_TRUE(waitForFrame(shot, mainShown, pageTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
  const std::string errors = slurp(scratch / "err.txt");
  EXPECT_EQ(0u, countLines(errors, "not found")) << errors;
  EXPECT_EQ(0u, countLines(errors, "not loaded")) << errors;
}

TEST_F(world_test, LeftAloneForAMinuteAndAHalfTheFighterFliesOnOrTheMissionFailsWithItsMessageAndMain)
{
  startGame({"skipmovies", "mission", "levels/world/world.lua"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  const auto end = std::chrono::steady_clock::now() + leftAloneTimeout;
  std::string out;
  while (std::chrono::steady_clock::now() < end) {
    ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
    out = slurp(scratch / "out.txt");
    if (printedGameTime(out, timeLine) >= leftAloneTime || countLines(out, lostLine) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  screenshot_c shot;
  if (countLines(out, lostLine) == 0) {
    // Still in the air: the level's picture with the sky above and the fighter ahead of the camera.
    ASSERT_GE(printedGameTime(out, timeLine), leftAloneTime) << out << slurp(scratch / "err.txt");
    auto flying = [this](const screenshot_c& _shot) { return levelFrame(_shot); };
    EXPECT_TRUE(waitForFrame(shot, flying, std::chrono::seconds(10))) << levelFrame(shot);
    keep("left_alone");
  } else {
    // Lost: the failure message over the wreck, then "Main".
    auto message = [this](const screenshot_c& _shot) { return messageInPanel(_shot); };
    EXPECT_TRUE(waitForFrame(shot, message, messageTimeout)) << messageInPanel(shot);
    keep("lost");
    auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
    ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");
  }

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
}

}  // namespace world_cases
}  // namespace
