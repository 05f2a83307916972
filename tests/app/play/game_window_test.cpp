// The game executable on the shipped data in data/, on an X server of the test's own: the window
// appears and shows the main menu's page "Main" (read back from a screenshot of the display), closes
// on Alt+F4, and the program ends cleanly without an error or a leak report on its error stream, as it
// does when another program destroys its window. Mouse clicks open the about dialog over "Main",
// close it with its button, and end the program with Quit.

#include "tests/app/play/game_process.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/demodata/interface_look.h"

namespace {
namespace game_window {

using namespace game_process;

namespace look = interface_look;

// The page "Main" of data/menu/main.xml (its pictures made by tools/demodata): its background and its
// start button, which covers page points 240..400 x 300..340 of the 640 x 480 page; the buttons are
// sampled left of their labels.
constexpr int pageWidth = 640, pageHeight = 480;
constexpr int buttonPageX = 252, buttonPageY = 320;
// The about and quit buttons below the start button, and the about dialog of data/menu/dialogs.xml:
// its panel (page 120..520 x 140..360), its title label (120..520 x 160..200) and its button
// (240..400 x 290..330, the start button's pictures).
constexpr look::rgb_s panelColour = {40, 40, 48};
constexpr int aboutPageX = 252, aboutPageY = 370;
constexpr int quitPageX = 252, quitPageY = 420;
constexpr int panelPageX = 130, panelPageY = 150;
constexpr int titleLeft = 120, titleTop = 160, titleRight = 520, titleBottom = 200;
constexpr int okPageX = 252, okPageY = 310;
// The dialog's title covers at least this many pixels of the label's screen rectangle.
constexpr int minTitlePixels = 40;

bool isColour(const rgb_s& _c, const look::rgb_s& _colour) { return near(_c, _colour.r, _colour.g, _colour.b); }
bool isBackground(const rgb_s& _c) { return isColour(_c, look::BACKGROUND); }
// A button's picture as it rests or, under the pointer, hovered.
bool isButton(const rgb_s& _c, const look::rgb_s& _picture = look::START_BUTTON)
{
  const int l = look::HOVER_LIGHTER;
  return isColour(_c, _picture) || isColour(_c, {_picture.r + l, _picture.g + l, _picture.b + l});
}
bool isPanel(const rgb_s& _c) { return isColour(_c, panelColour); }

struct screen_case_s {
  int width, height;
};

class game_window_test : public fixture_c, public ::testing::WithParamInterface<screen_case_s> {
protected:
  void SetUp() override {
    screenWidth = GetParam().width;
    screenHeight = GetParam().height;
    fixture_c::SetUp();
  }
};

TEST_P(game_window_test, ShowsTheMainPageInTheLetterboxAndClosesCleanlyOnAltF4) {
  startGame({"skipmovies"});
  // The whole display shows the 4:3 picture of the page, letterboxed or pillarboxed with black bars:
  // its background around the start button at their page points scaled into the picture. Returns
  // what is wrong, empty when all is well.
  const screen_case_s screen = GetParam();
  auto check = [screen](const screenshot_c& _shot) {
    std::ostringstream wrong;
    if (_shot.width != screen.width || _shot.height != screen.height)
      return std::string("screenshot of ") + std::to_string(_shot.width) + "x" + std::to_string(_shot.height);
    const int pictureWidth = std::min(_shot.width, _shot.height * 4 / 3);
    const int pictureHeight = std::min(_shot.height, _shot.width * 3 / 4);
    const int barX = (_shot.width - pictureWidth) / 2, barY = (_shot.height - pictureHeight) / 2;
    const int midX = _shot.width / 2, midY = _shot.height / 2;
    typedef std::vector<std::pair<int, int>> points_t;
    const points_t bars = barY > 0 ? points_t{{midX, barY / 2}, {midX, _shot.height - 1 - barY / 2}}
                                   : points_t{{barX / 2, midY}, {_shot.width - 1 - barX / 2, midY}};
    const points_t picture = barY > 0 ? points_t{{midX, midY}, {midX, barY + 2}, {midX, _shot.height - 3 - barY}}
                                      : points_t{{midX, midY}, {barX + 2, midY}, {_shot.width - 3 - barX, midY}};
    const points_t button = {{barX + buttonPageX * pictureWidth / pageWidth, barY + buttonPageY * pictureHeight / pageHeight}};
    for (const auto& p : bars)
      if (!isBlack(_shot.at(p.first, p.second)))
        wrong << "bar " << p.first << "," << p.second << ": " << describe(_shot.at(p.first, p.second)) << "\n";
    for (const auto& p : picture)
      if (!isBackground(_shot.at(p.first, p.second)))
        wrong << "picture " << p.first << "," << p.second << ": " << describe(_shot.at(p.first, p.second)) << "\n";
    for (const auto& p : button)
      if (!isButton(_shot.at(p.first, p.second)))
        wrong << "button " << p.first << "," << p.second << ": " << describe(_shot.at(p.first, p.second)) << "\n";
    return wrong.str();
  };
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  screenshot_c shot;
  const bool shown = waitForFrame(shot, check);
  ASSERT_TRUE(shown) << (shot.width ? check(shot) : std::string("no screenshot")) << slurp(scratch / "err.txt");

  // The display is the test's own: the game's is its only window.
  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
}

TEST_P(game_window_test, AboutOpensItsDialogOverMainItsButtonClosesItAndQuitEndsTheProgram) {
  startGame({"skipmovies"});
  const letterbox_s box(screenWidth, screenHeight);
  // What is wrong with the screenshot, empty when the page "Main" shows with or without the dialog.
  auto mainPage = [&](bool _dialog) {
    return [&box, _dialog](const screenshot_c& _shot) {
      std::ostringstream wrong;
      const auto expect = [&](const char* _what, int _x, int _y, bool _ok) {
        if (!_ok) wrong << _what << " " << _x << "," << _y << ": " << describe(_shot.at(_x, _y)) << "\n";
      };
      const rgb_s about = _shot.at(box.x(aboutPageX), box.y(aboutPageY));
      const rgb_s quit = _shot.at(box.x(quitPageX), box.y(quitPageY));
      const rgb_s corner = _shot.at(box.x(40), box.y(40));
      const rgb_s panel = _shot.at(box.x(panelPageX), box.y(panelPageY));
      expect("about", box.x(aboutPageX), box.y(aboutPageY), isButton(about, look::ABOUT_BUTTON));
      expect("quit", box.x(quitPageX), box.y(quitPageY), isButton(quit, look::QUIT_BUTTON));
      expect("background", box.x(40), box.y(40), isBackground(corner));
      expect(_dialog ? "panel" : "no panel", box.x(panelPageX), box.y(panelPageY),
             _dialog ? isPanel(panel) : isBackground(panel));
      if (_dialog) {
        expect("ok", box.x(okPageX), box.y(okPageY), isButton(_shot.at(box.x(okPageX), box.y(okPageY))));
        int title = 0;
        for (int y = box.y(titleTop); y < box.y(titleBottom); ++y)
          for (int x = box.x(titleLeft); x < box.x(titleRight); ++x) title += isColour(_shot.at(x, y), look::TITLE_TEXT) ? 1 : 0;
        if (title < minTitlePixels) wrong << "title: " << title << " pixels\n";
      }
      return wrong.str();
    };
  };
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  screenshot_c shot;
  ASSERT_TRUE(waitForFrame(shot, mainPage(false))) << mainPage(false)(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, clickPage(aboutPageX, aboutPageY));
  ASSERT_TRUE(waitForFrame(shot, mainPage(true))) << mainPage(true)(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, clickPage(okPageX, okPageY));
  ASSERT_TRUE(waitForFrame(shot, mainPage(false))) << mainPage(false)(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, clickPage(quitPageX, quitPageY));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Quit";
  expectCleanExit();
}

// Another program destroys the game's window outright (no close request: the window is simply gone,
// and what the game still asks of it fails with X errors). The game ends as when its window is
// closed: status 0, nothing on its error stream from Xlib or the C++ runtime.
// A game started on the shipped menus, whose page "Main" shows (its start button).
class main_page_fixture_c : public fixture_c {
protected:
  void waitForMainPage() {
    const letterbox_s box(screenWidth, screenHeight);
    auto mainShown = [&box](const screenshot_c& _shot) {
      const rgb_s start = _shot.at(box.x(buttonPageX), box.y(buttonPageY));
      return isButton(start) ? std::string() : "start button: " + describe(start);
    };
    ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
    screenshot_c shot;
    ASSERT_TRUE(waitForFrame(shot, mainShown)) << mainShown(shot) << slurp(scratch / "err.txt");
  }
};

class destroyed_window_test : public main_page_fixture_c {};

TEST_F(destroyed_window_test, AWindowDestroyedByAnotherProgramEndsTheGameAsAClosedWindow) {
  startGame({"skipmovies"});
  ASSERT_NO_FATAL_FAILURE(waitForMainPage());

  // xdotool's windowclose destroys the window (XDestroyWindow); the display is the test's own.
  ASSERT_EQ(0, onDisplay("xdotool search --name 'Vaz Odiz' windowclose >/dev/null 2>&1"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after its window was destroyed";
  expectCleanExit();
  const std::string errors = slurp(scratch / "err.txt");
  EXPECT_EQ(std::string::npos, errors.find("terminate called")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("X Error")) << errors;
}

// A click made as the pointer arrives on a button, as a player clicks at once: moved from the
// corner, pressed and released in one go, so that the game reads the move, the press and the
// release in one frame. The click is the button's, every time: About opens its dialog and the
// dialog's button closes it, ten times over, and Quit ends the game.
class quick_click_test : public main_page_fixture_c {
protected:
  // The pointer in the page's top left corner, away from every button, until a frame shows _rect
  // at rest (its picture's colour, not the lighter one of a button under the pointer).
  void restAwayFrom(const widget_rect_s& _rect) {
    ASSERT_EQ(0, onDisplay("xdotool mousemove --sync " + std::to_string(screenX(_rect, 8)) + " " +
                           std::to_string(screenY(_rect, 8)) + " >/dev/null 2>&1"));
    const auto resting = [&](const screenshot_c& _shot) {
      const rgb_s side = _shot.at(screenX(_rect, _rect.left + 5), screenY(_rect, _rect.centreY()));
      const interface_look::rgb_s c = buttonColour(_rect);
      return near(side, c.r, c.g, c.b) ? std::string() : "button not at rest: " + describe(side) + "\n";
    };
    screenshot_c shot;
    ASSERT_TRUE(waitForFrame(shot, resting)) << resting(shot) << slurp(scratch / "err.txt");
  }
  // From where the pointer rests onto the middle of _rect, pressed and released at once.
  int quickClick(const widget_rect_s& _rect) {
    return onDisplay("xdotool mousemove " + std::to_string(screenX(_rect, _rect.centreX())) + " " +
                     std::to_string(screenY(_rect, _rect.centreY())) + " mousedown 1 mouseup 1 >/dev/null 2>&1");
  }
  // What is wrong with the screenshot as the page "Main" with (or without) the about dialog.
  std::string aboutShown(const screenshot_c& _shot, bool _shown) const {
    const letterbox_s box(screenWidth, screenHeight);
    const rgb_s panel = _shot.at(box.x(panelPageX), box.y(panelPageY));
    if (_shown ? isPanel(panel) : isBackground(panel)) return std::string();
    return std::string(_shown ? "no dialog" : "a dialog") + ": " + describe(panel) + "\n";
  }
  // A click lost shows nothing: a frame that answers the click shows within seconds, a sanitized
  // game beside other work takes a few more.
  static constexpr auto answerTimeout = std::chrono::seconds(30);
  static constexpr int clicks = 10;
};

TEST_F(quick_click_test, AButtonClickedAsThePointerArrivesOnItIsClicked) {
  startGame({"skipmovies"});
  ASSERT_NO_FATAL_FAILURE(waitForMainPage());
  const widget_rect_s about = widgetRect("menu/main.xml", "Main", "about");
  const widget_rect_s quit = widgetRect("menu/main.xml", "Main", "quit");
  const widget_rect_s ok = widgetRect("menu/dialogs.xml", "About", "Button1");
  screenshot_c shot;
  for (int n = 1; n <= clicks; ++n) {
    SCOPED_TRACE("click " + std::to_string(n) + " of " + std::to_string(clicks));
    ASSERT_NO_FATAL_FAILURE(restAwayFrom(about));
    ASSERT_EQ(0, quickClick(about));
    const auto opened = [&](const screenshot_c& _shot) { return aboutShown(_shot, true); };
    ASSERT_TRUE(waitForFrame(shot, opened, answerTimeout)) << "About: " << opened(shot) << slurp(scratch / "err.txt");

    ASSERT_NO_FATAL_FAILURE(restAwayFrom(ok));
    ASSERT_EQ(0, quickClick(ok));
    const auto closed = [&](const screenshot_c& _shot) { return aboutShown(_shot, false); };
    ASSERT_TRUE(waitForFrame(shot, closed, answerTimeout)) << "OK: " << closed(shot) << slurp(scratch / "err.txt");
  }
  ASSERT_NO_FATAL_FAILURE(restAwayFrom(quit));
  ASSERT_EQ(0, quickClick(quit));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Quit";
  expectCleanExit();
}

// A start on the shipped data as a newcomer makes it: with the start movies (which the demo data
// does not ship), on a display with no Wayland session and no runtime folder, up to the page "Main"
// and out again. Nothing reaches the error stream; the missing movies and a missing sound device
// are each told once on the standard output, and the session layer's trace stays quiet.
// The game finds no settings of its own, as at a player's first start.
class quiet_start_test : public main_page_fixture_c {
protected:
  quiet_start_test() { newcomer = true; }
};

TEST_F(quiet_start_test, AStartWithTheShippedDataWritesNothingToTheErrorStream) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  startGame({});
  for (const auto& variable : saved) ::setenv(variable.first.c_str(), variable.second.c_str(), 1);

  ASSERT_NO_FATAL_FAILURE(waitForMainPage());
  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();

  EXPECT_EQ("", slurp(scratch / "err.txt"));
  const std::string out = slurp(scratch / "out.txt");
  EXPECT_LE(countLines(out, "video: no movie file 'movies/start.mpg'"), 1u) << out;
  EXPECT_LE(countLines(out, "video: no movie file 'movies/intro.mpg'"), 1u) << out;
  EXPECT_LE(countLines(out, "No sound device could be opened"), 1u) << out;
  EXPECT_EQ(std::string::npos, out.find("DPN_MSGID_")) << out;
}

// The demo level started from the command line on a copy of the data, with settings of the test's
// own: up to the level's first frames and out again. Nothing reaches the error stream; what the
// level's loading tells (the textures it compresses) is on the standard output, each line once.
TEST_F(quiet_start_test, TheDemoLevelStartsWithoutALineOnTheErrorStream) {
  copyData();
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  screenshot_c shot;
  ASSERT_TRUE(waitForFrame(shot, [&](const screenshot_c& _shot) { return levelFrame(_shot); }))
      << levelFrame(shot) << slurp(scratch / "err.txt");
  keep("demo_level");
  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();

  EXPECT_EQ("", slurp(scratch / "err.txt"));
  const std::string out = slurp(scratch / "out.txt");
  EXPECT_EQ(1u, countLines(out, "[levels/demo/ground.png] compressed to DXT1")) << out;
}

INSTANTIATE_TEST_SUITE_P(Screens, game_window_test,
                         ::testing::Values(screen_case_s{1280, 1024}, screen_case_s{1600, 900}),
                         [](const ::testing::TestParamInfo<screen_case_s>& _info) {
                           return std::to_string(_info.param.width) + "x" + std::to_string(_info.param.height);
                         });

}  // namespace game_window
}  // namespace
