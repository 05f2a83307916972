// The settings pages and the level's debug mode as a player reaches them, on the game executable
// and the shipped data. "Options" on the page "Main" leads to the options page and on to the
// controls page: each action's row shows its binding, lights up under the pointer, and a click on
// it opens the prompt over the page; the key pressed then becomes the action's binding, shown in
// the row and still there after the game is started again. Back on the options page, "Apply"
// changes to the chosen display mode and comes back to the page, whose script then says so in a
// dialog; dragging the gamma slider up brightens the picture. In a level, Escape pauses it, the
// in-game menu's options page has no display mode and leads back to the in-game menu; the
// debug access code and "D" typed over the in-game menu switch the frame-rate line on, and Escape
// again resumes the level with the line shown; P held over several frames pauses it once, and
// held again over the in-game menu resumes it once. Every game ends on Alt+F4 with status 0 and
// nothing on its error stream reports a critical error or a sanitizer finding.

#include "tests/app/play/game_process.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/demodata/interface_look.h"

namespace {
namespace options_controls_debug {

using namespace game_process;
namespace look = interface_look;

constexpr auto levelTimeout = std::chrono::seconds(90);
// A label's text covers at least this many pixels of its colour.
constexpr int minTextPixels = 20;
// The colours of the shipped menus: the labels' own texts, the key-binding rows at rest and
// under the pointer ("action_dark" and "action_highlight" of menu/menu.lua), the edit boxes' text.
constexpr look::rgb_s LABEL_TEXT = {217, 230, 242};
constexpr look::rgb_s ROW_DARK = {0xD0, 0xDC, 0xE8};
constexpr look::rgb_s ROW_HIGHLIGHT = {0xFF, 0xC0, 0x40};
constexpr look::rgb_s PROMPT_TEXT = {230, 235, 242};
constexpr look::rgb_s EDIT_TEXT = {255, 250, 225};
// The shipped gamma setting, as the page's sliders show it (per cent), and the sliders' thumb
// length as a part of the track ("slider_size" of the page).
constexpr double defaultGammaPercent = 100.0 / 3.0;
constexpr double thumbFraction = 0.1;
// The row that gets a new key, and the key: bound to nothing of the shipped bindings.
const char* const reboundRow = "camera";
const char* const newKey = "u";

class options_controls_debug_test : public pages_fixture_c {
protected:
  // The game unlocks its debug mode here, and then writes its frame profile into the folder it runs
  // in when it ends: a copy of the data, not the shipped data that other runs share.
  void SetUp() override {
    // The rows of the controls page are read at the size their pixel counts were taken at.
    screenWidth = 1024;
    screenHeight = 768;
    pages_fixture_c::SetUp();
    if (!IsSkipped()) copyData();
  }
  static widget_rect_s dialogWidget(const std::string& _page, const std::string& _widget) {
    return widgetRect("menu/dialogs.xml", _page, _widget);
  }
  int movePointer(int _pageX, int _pageY) {
    const letterbox_s box(screenWidth, screenHeight);
    return onDisplay("xdotool mousemove --sync " + std::to_string(box.x(_pageX)) + " " + std::to_string(box.y(_pageY)) +
                     " >/dev/null 2>&1");
  }
  // The pointer where no widget of the settings pages lies, below their buttons.
  int pointerAway() { return movePointer(320, 470); }
  // The screen pixels of a widget's rectangle, to compare two screenshots by.
  std::vector<unsigned char> pixelsOf(const screenshot_c& _shot, const widget_rect_s& _rect) const {
    const letterbox_s box(screenWidth, screenHeight);
    std::vector<unsigned char> pixels;
    for (int y = box.y(_rect.top); y < box.y(_rect.bottom); ++y)
      for (int x = box.x(_rect.left); x < box.x(_rect.right); ++x) {
        const rgb_s c = _shot.at(x, y);
        pixels.insert(pixels.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                     static_cast<unsigned char>(c.b)});
      }
    return pixels;
  }
  static int differing(const std::vector<unsigned char>& _a, const std::vector<unsigned char>& _b) {
    if (_a.size() != _b.size()) return int(std::max(_a.size(), _b.size()));
    int count = 0;
    for (size_t i = 0; i + 2 < _a.size(); i += 3)
      count += (std::abs(_a[i] - _b[i]) > colourTolerance || std::abs(_a[i + 1] - _b[i + 1]) > colourTolerance ||
                std::abs(_a[i + 2] - _b[i + 2]) > colourTolerance)
                   ? 1
                   : 0;
    return count;
  }
  // The mean brightness (r + g + b) of the strip of background under the page's buttons.
  double brightness(const screenshot_c& _shot) const {
    const letterbox_s box(screenWidth, screenHeight);
    double sum = 0;
    int count = 0;
    for (int y = box.y(452); y < box.y(478); ++y)
      for (int x = box.x(4); x < box.x(636); ++x) {
        const rgb_s c = _shot.at(x, y);
        sum += c.r + c.g + c.b;
        ++count;
      }
    return count ? sum / count : 0;
  }
  // The screen point of the middle of a slider's thumb at _percent: the track lies between the
  // two 16-point arrows, and the thumb covers a part of it.
  std::pair<int, int> thumbAt(const widget_rect_s& _slider, double _percent) const {
    const letterbox_s box(screenWidth, screenHeight);
    const double track = _slider.right - _slider.left - 32;
    const double thumb = std::max(16.0, std::round(thumbFraction * track));
    const double x = _slider.left + 16 + (track - thumb) * _percent / 100.0 + thumb / 2;
    return {box.x(int(std::lround(x))), box.y(_slider.centreY())};
  }
  // The controls page with its rows set up: the rebound row's name in the rows' resting colour
  // and its binding shown.
  std::string controlsShown(const screenshot_c& _shot) const {
    std::ostringstream wrong;
    wrong << titled(_shot, "Controls");
    const std::string row = reboundRow;
    const int name = pixelsIn(_shot, mainWidget("Controls", "label_" + row), ROW_DARK);
    const int device = pixelsIn(_shot, mainWidget("Controls", "device_" + row), ROW_DARK);
    const int value = pixelsIn(_shot, mainWidget("Controls", "value_" + row), ROW_DARK);
    if (name < minTextPixels) wrong << "row name: " << name << " pixels\n";
    if (device < minTextPixels) wrong << "row device: " << device << " pixels\n";
    if (value < minTextPixels / 2) wrong << "row control: " << value << " pixels\n";
    return wrong.str();
  }
  // The rebound row's device and control, as shown at rest.
  std::vector<unsigned char> bindingPixels(const screenshot_c& _shot) const {
    std::vector<unsigned char> pixels = pixelsOf(_shot, mainWidget("Controls", std::string("device_") + reboundRow));
    const std::vector<unsigned char> value = pixelsOf(_shot, mainWidget("Controls", std::string("value_") + reboundRow));
    pixels.insert(pixels.end(), value.begin(), value.end());
    return pixels;
  }
};

TEST_F(options_controls_debug_test, ARowTakesANewKeyKeptAfterARestartApplyComesBackAndGammaBrightens) {
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(click("Main", "options"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Options", "options"));
  ASSERT_NO_FATAL_FAILURE(click("Options", "controls"));
  ASSERT_EQ(0, pointerAway());
  screenshot_c shot;
  const auto controls = [&](const screenshot_c& _shot) { return controlsShown(_shot); };
  ASSERT_TRUE(waitForFrame(shot, controls, pageTimeout)) << controlsShown(shot) << slurp(scratch / "err.txt");
  keep("controls");
  const std::vector<unsigned char> before = bindingPixels(shot);

  // Under the pointer the row's labels take the highlight colour.
  const std::string row = reboundRow;
  const widget_rect_s rowRect = mainWidget("Controls", row);
  ASSERT_EQ(0, movePointer(rowRect.centreX(), rowRect.centreY()));
  const auto lit = [&](const screenshot_c& _shot) {
    const int name = pixelsIn(_shot, mainWidget("Controls", "label_" + row), ROW_HIGHLIGHT);
    return name >= minTextPixels ? std::string() : "highlighted name: " + std::to_string(name) + " pixels\n";
  };
  ASSERT_TRUE(waitForFrame(shot, lit, pageTimeout)) << lit(shot);
  keep("row_highlighted");

  // A click opens the prompt; the key pressed then is the row's new binding.
  ASSERT_EQ(0, clickPage(rowRect.centreX(), rowRect.centreY()));
  const auto prompt = [&](const screenshot_c& _shot) {
    std::ostringstream wrong;
    const int title = pixelsIn(_shot, dialogWidget("NoButtons", "text1"), look::TITLE_TEXT);
    const int text = pixelsIn(_shot, dialogWidget("NoButtons", "text2"), PROMPT_TEXT);
    if (title < minTextPixels) wrong << "prompt title: " << title << " pixels\n";
    if (text < minTextPixels) wrong << "prompt text: " << text << " pixels\n";
    return wrong.str();
  };
  ASSERT_TRUE(waitForFrame(shot, prompt, pageTimeout)) << prompt(shot) << slurp(scratch / "err.txt");
  keep("prompt");
  ASSERT_EQ(0, holdKey(newKey, 0.3));
  const auto closed = [&](const screenshot_c& _shot) {
    const int title = pixelsIn(_shot, dialogWidget("NoButtons", "text1"), look::TITLE_TEXT);
    return title < minTextPixels ? std::string() : "the prompt is still open\n";
  };
  ASSERT_TRUE(waitForFrame(shot, closed, pageTimeout)) << closed(shot) << slurp(scratch / "err.txt");
  ASSERT_EQ(0, pointerAway());
  std::vector<unsigned char> rebound;
  const auto changed = [&](const screenshot_c& _shot) {
    std::string wrong = controlsShown(_shot);
    rebound = bindingPixels(_shot);
    if (differing(before, rebound) < minTextPixels) wrong += "the row shows its old binding\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, changed, pageTimeout)) << changed(shot);
  keep("rebound");

  // The options page: the mode chooser lists the modes; "Apply" comes back to the page and its
  // script shows the dialog, whose button closes it.
  ASSERT_NO_FATAL_FAILURE(click("Controls", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Options", "options_again"));
  const auto modeShown = [&](const screenshot_c& _shot) {
    const int text = pixelsIn(_shot, mainWidget("Options", "video_mode"), EDIT_TEXT);
    return text >= minTextPixels ? std::string() : "display mode: " + std::to_string(text) + " pixels\n";
  };
  ASSERT_TRUE(waitForFrame(shot, modeShown, pageTimeout)) << modeShown(shot);
  ASSERT_NO_FATAL_FAILURE(click("Options", "video_mode_apply"));
  const auto applied = [&](const screenshot_c& _shot) {
    std::string wrong = titled(_shot, "Options");
    const int text = pixelsIn(_shot, dialogWidget("Message", "text1"), look::TITLE_TEXT);
    if (text < minTextPixels) wrong += "applied dialog: " + std::to_string(text) + " pixels\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, applied, pageTimeout)) << applied(shot) << slurp(scratch / "err.txt");
  keep("applied");
  const widget_rect_s ok = dialogWidget("Message", "Button1");
  ASSERT_EQ(0, clickPage(ok.centreX(), ok.centreY()));
  ASSERT_EQ(0, pointerAway());
  const auto dialogGone = [&](const screenshot_c& _shot) {
    std::string wrong = titled(_shot, "Options");
    if (pixelsIn(_shot, dialogWidget("Message", "text1"), look::TITLE_TEXT) >= minTextPixels)
      wrong += "the dialog is still open\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, dialogGone, pageTimeout)) << dialogGone(shot);

  // The gamma slider dragged to its end brightens the picture at once. The pointer rests a moment
  // on the thumb before the press and between its moves, and the button stays down until a frame
  // shows the brighter picture, as a person drags (the menus take the press and the moves in their
  // order, however many fall into one frame); a drag the game did not see is made again.
  ASSERT_TRUE(screenshot(shot));
  const double dark = brightness(shot);
  const std::pair<int, int> from = thumbAt(mainWidget("Options", "gamma"), defaultGammaPercent);
  const std::pair<int, int> to = thumbAt(mainWidget("Options", "gamma"), 100.0);
  const auto brighter = [&](const screenshot_c& _shot) {
    const double now = brightness(_shot);
    return now > dark + 60 ? std::string() : "brightness " + std::to_string(now) + " after " + std::to_string(dark) + "\n";
  };
  bool dragged = false;
  for (int attempt = 0; attempt < 3 && !dragged; ++attempt) {
    ASSERT_EQ(0, onDisplay("xdotool mousemove --sync " + std::to_string(from.first) + " " +
                           std::to_string(from.second) + " sleep " + clickPause + " mousedown 1 sleep " +
                           clickPause + " mousemove --sync " + std::to_string(to.first + 20) + " " +
                           std::to_string(to.second) + " sleep " + clickPause + " mousemove --sync " +
                           std::to_string(to.first + 40) + " " +
                           std::to_string(to.second) + " >/dev/null 2>&1"));
    dragged = waitForFrame(shot, brighter, pageTimeout / 3);
    ASSERT_EQ(0, onDisplay("xdotool mouseup 1 >/dev/null 2>&1"));
  }
  ASSERT_TRUE(dragged) << brighter(shot);
  keep("gamma_up");
  ASSERT_NO_FATAL_FAILURE(quitGame());

  // Started again, the row shows the new binding.
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(click("Main", "options"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Options", "options_restarted"));
  ASSERT_NO_FATAL_FAILURE(click("Options", "controls"));
  ASSERT_EQ(0, pointerAway());
  const auto kept = [&](const screenshot_c& _shot) {
    std::string wrong = controlsShown(_shot);
    const int differs = differing(rebound, bindingPixels(_shot));
    if (differs > 4) wrong += "the row's binding differs in " + std::to_string(differs) + " pixels\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, kept, pageTimeout)) << kept(shot) << slurp(scratch / "err.txt");
  keep("controls_restarted");
  ASSERT_NO_FATAL_FAILURE(quitGame());
}

// The level's frame-rate line: white text with a dark shadow below and right of it, in the top left
// corner. Counts the white pixels there with a shadow pixel beside them.
int frameRateTextPixels(const screenshot_c& _shot) {
  int count = 0;
  const int bottom = _shot.height * 7 / 100, right = _shot.width / 2;
  for (int y = _shot.height / 100; y < bottom; ++y)
    for (int x = 0; x < right; ++x) {
      const rgb_s c = _shot.at(x, y);
      if (c.r < 240 || c.g < 240 || c.b < 240) continue;
      bool shadow = false;
      for (int d = 1; d <= 2 && !shadow; ++d) {
        const rgb_s s = _shot.at(x + d, y + d);
        shadow = s.r < 60 && s.g < 60 && s.b < 60;
      }
      count += shadow ? 1 : 0;
    }
  return count;
}

TEST_F(options_controls_debug_test, TheAccessCodeAndDOverThePausedLevelShowTheFrameRateOnceResumed) {
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(click("Main", "start"));
  // The level from the chase camera: sky above the horizon, the same for sky_watch_c::SETTLE_TIME
  // (the fade-in is over).
  screenshot_c shot;
  sky_watch_c sky;
  const auto flying = [&](const screenshot_c& _shot) {
    const rgb_s now = sky_watch_c::skyOf(_shot);
    const bool settled = sky.settled(_shot);
    return settled && sky_watch_c::blue(now) ? std::string() : "sky " + describe(now) + "\n";
  };
  ASSERT_TRUE(waitForFrame(shot, flying, levelTimeout)) << flying(shot) << slurp(scratch / "err.txt");
  keep("level");
  const int withoutLine = frameRateTextPixels(shot);

  // Escape pauses the level under the in-game menu; the code and "D" are typed there.
  ASSERT_EQ(0, pressKey("Escape"));
  const widget_rect_s exit = widgetRect("menu/main.xml", "Ingame", "main_menu");
  const auto ingame = [&](const screenshot_c& _shot) {
    const letterbox_s box(screenWidth, screenHeight);
    const rgb_s c = _shot.at(box.x(exit.left + 10), box.y(exit.centreY()));
    const look::rgb_s& b = look::START_BUTTON;
    const int l = look::HOVER_LIGHTER;
    return near(c, b.r, b.g, b.b) || near(c, b.r + l, b.g + l, b.b + l) ? std::string()
                                                                          : "in-game button " + describe(c) + "\n";
  };
  ASSERT_TRUE(waitForFrame(shot, ingame, pageTimeout)) << ingame(shot) << slurp(scratch / "err.txt");
  keep("paused");
  // Its "Options" is the main menu's options page without the display mode, and "Back" there comes
  // back to the in-game menu.
  // The pointer stands on Main's "Start", where the in-game menu has "Main Menu": each click waits
  // for a frame with its button hovered, or a busy game could take it for a click where the
  // pointer was.
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Ingame", "options")));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Options", "ingame_options"));
  const auto noMode = [&](const screenshot_c& _shot) {
    std::string wrong = titled(_shot, "Options");
    const int text = pixelsIn(_shot, mainWidget("Options", "video_mode"), EDIT_TEXT);
    if (text > 0) wrong += "display mode shown: " + std::to_string(text) + " pixels\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, noMode, pageTimeout)) << noMode(shot);
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Options", "back")));
  ASSERT_TRUE(waitForFrame(shot, ingame, pageTimeout)) << ingame(shot) << slurp(scratch / "err.txt");
  keep("paused_again");
  for (const char* key : {"k", "x", "j", "q", "l", "n", "d"}) {
    ASSERT_EQ(0, holdKey(key));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ASSERT_EQ(0, pressKey("Escape"));
  const auto line = [&](const screenshot_c& _shot) {
    const int pixels = frameRateTextPixels(_shot);
    return pixels >= withoutLine + 80 ? std::string()
                                      : "frame-rate line: " + std::to_string(pixels) + " pixels, " +
                                            std::to_string(withoutLine) + " without it\n";
  };
  ASSERT_TRUE(waitForFrame(shot, line, pageTimeout)) << line(shot) << slurp(scratch / "err.txt");
  keep("frame_rate");

  // P held over several frames pauses once: the in-game menu shows and stays. Held again over the
  // menu it resumes once: still down after the resume, it is no new press, and the menu stays gone
  // after it is let go.
  ASSERT_EQ(0, holdKey("p", 1.0));
  ASSERT_TRUE(waitForFrame(shot, ingame, pageTimeout)) << ingame(shot) << slurp(scratch / "err.txt");
  keep("p_paused");
  ASSERT_EQ(0, holdKey("p", 1.0));
  const auto resumed = [&](const screenshot_c& _shot) {
    return ingame(_shot).empty() ? std::string("the in-game menu still shows\n") : std::string();
  };
  ASSERT_TRUE(waitForFrame(shot, resumed, pageTimeout)) << resumed(shot) << slurp(scratch / "err.txt");
  keep("p_resumed");
  ASSERT_NO_FATAL_FAILURE(quitGame());
}

}  // namespace options_controls_debug
}  // namespace
