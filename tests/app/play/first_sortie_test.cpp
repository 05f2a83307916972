// The first sortie as a new user plays it, on the game executable and the shipped data: the page
// "Main" with the game's title and a label on each button, a click on Start, the loading screen, the
// demo level seen from the chase camera behind the fighter with the gunsight and the speed dial of
// the heads-up display, the left mouse button held until a hangar dies (tracers fly and the muzzle flashes; the level
// script prints a line and the heads-up display shows its message in its panel), and the page "Main"
// again once the mission has ended. Twice; the third time Escape opens the in-game menu, whose
// labelled button leads back to "Main"; Alt+F4 ends the program cleanly. A sortie whose button is
// held until "Main" is up again releases it there as no click. The recorded sound holds
// the gun's tone while the guns fire and the explosion's after the kill. A second game leaves the
// stick alone: the fighter levels out of the air start's dive and flies on, the mission still
// running half a minute later (the loss of the fighter and its message are the mission script's,
// tested in-process). A third game holds the right mouse button alone: the missiles it fires hit
// the hangar and bring it down. No game names a font, heads-up file, scene or model it could not
// find.

#include "tests/app/play/game_process.h"
#include "tests/app/play/hud_look.h"

#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/sound/wave_output.h"
#include "tools/demodata/demo_sounds.h"
#include "tools/demodata/interface_look.h"

namespace {
namespace first_sortie {

using namespace game_process;

// The game's sound goes to a wave file through OpenAL-soft's wave writer; the game inherits the
// environment that points the library at it.
wave_output::environment_c* const recording =
    static_cast<wave_output::environment_c*>(::testing::AddGlobalTestEnvironment(new wave_output::environment_c("play")));

// Colours of the shipped data (made by tools/demodata and written in data/menu/*.xml).
namespace look = interface_look;
// Shading moves the lit colours of the level this far from their paint.
constexpr int litTolerance = 24;
constexpr int textTolerance = 40;
// A message covers at least this many pixels of text colour.
constexpr int minTextPixels = 40;
// A button's label, the gunsight and the speed dial cover at least this many pixels of their colour.
constexpr int minLabelPixels = 20, minSightPixels = 20, minDialPixels = 40;
// Tracers in flight and the muzzle flash cover at least this many pixels of a screenshot while the
// guns fire.
constexpr int minGunfirePixels = 10;
// The mission's script prints these when a hangar dies and when the player's fighter is lost.
const std::string killLine = "destroyed";
const std::string lostLine = "lost";
// ... and this, with the damage, for each hit on a hangar.
const std::string hitLine = " hit for ";

constexpr auto loadTimeout = std::chrono::seconds(90);
// The guns bring a hangar down some 14 s of game time into the air start's dive; at worst the game
// runs at a fifth of its speed.
constexpr auto killTimeout = std::chrono::seconds(90);
constexpr auto messageTimeout = std::chrono::seconds(10);
// How long the result is looked for, the game standing still during each screenshot: with every core
// busy a screenshot takes half a second, and the game runs a frame in several of its turns.
constexpr auto resultTimeout = std::chrono::seconds(90);
constexpr auto resultTurn = std::chrono::milliseconds(100);
// 3 s of game time after the mission's exit; the wall time allowed for it (a game sharing its
// cores with other work passes less game time than wall time, and draws the menu slowly).
constexpr auto menuTimeout = std::chrono::seconds(90);
// Half a minute of game time left alone, the wall time allowed for it (at worst the game runs at a
// fifth of its speed, frames of more than 0.2 s being cut), and the line that gives the game time.
constexpr double leftAloneTime = 30.0;
constexpr auto leftAloneTimeout = std::chrono::seconds(180);
const std::string timeLine = "demo: game time ";

// The strongest tone between _low and _high hertz in _length frames from _at, and how far it stands
// out of the mix beside it (its amplitude over the larger of the amplitudes 150 Hz either side).
struct peak_s {
  double hertz = 0, amplitude = 0, prominence = 0;
};

peak_s strongestTone(const std::vector<int16_t>& _mix, double _low, double _high, size_t _at, size_t _length)
{
  constexpr double step = 4.0, aside = 150.0;
  peak_s peak;
  for (double hertz = _low; hertz <= _high; hertz += step) {
    const double level = wave_output::amplitude(_mix, hertz, 0, _at, _at + _length);
    if (level > peak.amplitude) peak = peak_s{hertz, level, 0};
  }
  const double beside = std::max(wave_output::amplitude(_mix, peak.hertz - aside, 0, _at, _at + _length),
                                 wave_output::amplitude(_mix, peak.hertz + aside, 0, _at, _at + _length));
  peak.prominence = beside > 0 ? peak.amplitude / beside : 0;
  return peak;
}

// Whether a tone between _low and _high hertz stands out of the mix in some stretch of 4096 frames
// within [_first, _last): loud, and well above the mix beside it.
bool toneIn(const std::vector<int16_t>& _mix, double _low, double _high, size_t _first, size_t _last)
{
  constexpr size_t window = 4096;
  constexpr double floor = 0.02, prominence = 4.0;
  for (size_t at = _first; at + window <= _last; at += window / 2) {
    const peak_s peak = strongestTone(_mix, _low, _high, at, window);
    if (peak.amplitude > floor && peak.prominence > prominence) return true;
  }
  return false;
}

class first_sortie_test : public fixture_c {
protected:
  using fixture_c::pixelsIn;

  // A button: its picture (sampled beside the label) and its label's text, as it rests or, under the
  // pointer, hovered (lighter, the label in its hover colour).
  void checkButton(std::ostringstream& _wrong, const screenshot_c& _shot, const char* _name, const widget_rect_s& _rect,
                   const look::rgb_s& _picture) const
  {
    const rgb_s side = _shot.at(screenX(_rect, _rect.left + 10), screenY(_rect, _rect.centreY()));
    const int lighter = look::HOVER_LIGHTER;
    const bool hovered = near(side, _picture.r + lighter, _picture.g + lighter, _picture.b + lighter);
    if (!hovered && !near(side, _picture.r, _picture.g, _picture.b)) _wrong << _name << " " << describe(side) << "\n";
    const int label = pixelsIn(_shot, _rect, hovered ? look::BUTTON_TEXT_HOVER : look::BUTTON_TEXT, colourTolerance);
    if (label < minLabelPixels) _wrong << _name << " label: " << label << " pixels\n";
  }
  // What is wrong with the screenshot as the page "Main"; empty when it shows.
  std::string mainPage(const screenshot_c& _shot) const
  {
    std::ostringstream wrong;
    const rgb_s corner = _shot.at(screenX(start, 40), screenY(start, 40));
    if (!near(corner, look::BACKGROUND.r, look::BACKGROUND.g, look::BACKGROUND.b))
      wrong << "background " << describe(corner) << "\n";
    checkButton(wrong, _shot, "start", start, look::START_BUTTON);
    checkButton(wrong, _shot, "about", about, look::ABOUT_BUTTON);
    checkButton(wrong, _shot, "quit", quit, look::QUIT_BUTTON);
    const int titleText = pixelsIn(_shot, title, look::TITLE_TEXT, colourTolerance);
    if (titleText < minLabelPixels) wrong << "title: " << titleText << " pixels\n";
    return wrong.str();
  }
  // The page "Ingame" over the paused level: its labelled button, and no menu background around it.
  std::string ingamePage(const screenshot_c& _shot) const
  {
    std::ostringstream wrong;
    checkButton(wrong, _shot, "exit button", exitButton, look::START_BUTTON);
    const rgb_s corner = _shot.at(screenX(exitButton, 40), screenY(exitButton, 40));
    if (near(corner, look::BACKGROUND.r, look::BACKGROUND.g, look::BACKGROUND.b)) wrong << "the main page's background\n";
    return wrong.str();
  }
  // The loading scene: "LOADING" over the bar's frame in the middle of a black screen.
  bool loadingScreen(const screenshot_c& _shot) const
  {
    if (!isBlack(_shot.at(4, 4))) return false;
    const rgb_s frame = _shot.at(screenWidth / 2, int(look::LOADING_BAR_MIDDLE * float(screenHeight)));
    if (!near(frame, look::GAUGE_FACE.r, look::GAUGE_FACE.g, look::GAUGE_FACE.b, litTolerance) &&
        !near(frame, look::LOADING_BAR.r, look::LOADING_BAR.g, look::LOADING_BAR.b, litTolerance))
      return false;
    int word = 0;
    for (int y = screenHeight / 3; y < int(look::LOADING_BAR_MIDDLE * float(screenHeight)); ++y)
      for (int x = screenWidth / 4; x < screenWidth * 3 / 4; ++x)
        word += near(_shot.at(x, y), look::GAUGE_MARKS.r, look::GAUGE_MARKS.g, look::GAUGE_MARKS.b) ? 1 : 0;
    return word >= minTextPixels;
  }
  // Pixels of _colour in the screen rectangle [_left, _right) x [_top, _bottom), in pixels.
  int pixelsIn(const screenshot_c& _shot, int _left, int _top, int _right, int _bottom, const look::rgb_s& _colour,
               int _tolerance = colourTolerance) const
  {
    return countPixels(_shot, _left, _top, _right, _bottom,
                       [&](const rgb_s& _c) { return near(_c, _colour.r, _colour.g, _colour.b, _tolerance); });
  }
  // The heads-up display in flight: the gunsight around the middle of the screen, where the chase
  // camera's sight is, and the speed dial's marks and needle in the lower left corner.
  std::string headsUp(const screenshot_c& _shot) const
  {
    std::ostringstream wrong;
    const int sight = pixelsIn(_shot, screenWidth * 3 / 8, screenHeight * 3 / 8, screenWidth * 5 / 8,
                               screenHeight * 5 / 8, look::GUNSIGHT);
    if (sight < minSightPixels) wrong << "gunsight: " << sight << " pixels\n";
    // The dial's rectangle on screen: the model's camera sees HUD_DEPTH x tan(angle / 2) up and that
    // over the aspect across.
    const float up = look::HUD_DEPTH * std::tan(look::HUD_VIEW_ANGLE / 2), across = up / look::HUD_ASPECT;
    auto sx = [&](float _x) { return int((0.5f + _x / (2 * across)) * float(screenWidth)); };
    auto sy = [&](float _y) { return int((0.5f - _y / (2 * up)) * float(screenHeight)); };
    const float half = look::DIAL_HALF * 1.1f;
    const int left = sx(look::SPEED_DIAL_X - half), right = sx(look::SPEED_DIAL_X + half);
    const int top = sy(look::SPEED_DIAL_Y + half), bottom = sy(look::SPEED_DIAL_Y - half);
    const int marks = pixelsIn(_shot, left, top, right, bottom, look::GAUGE_MARKS);
    const int needle = pixelsIn(_shot, left, top, right, bottom, look::GAUGE_NEEDLE);
    if (marks < minDialPixels || needle < minDialPixels / 4)
      wrong << "speed dial: " << marks << " mark and " << needle << " needle pixels\n";
    return wrong.str();
  }
  // Pixels of the guns' tracers and muzzle flash.
  int gunfirePixels(const screenshot_c& _shot) const
  {
    return pixelsIn(_shot, 0, 0, screenWidth, screenHeight, look::TRACER, textTolerance / 2) +
           pixelsIn(_shot, 0, 0, screenWidth, screenHeight, look::MUZZLE_FLASH, textTolerance / 2);
  }
  // No line of the error stream names a font, heads-up file, scene or model that was not found:
  // the heads-up display names what it could not load, the font system a family it lacks.
  void expectEverythingFound() const
  {
    const std::string errors = slurp(scratch / "err.txt");
    EXPECT_EQ(0u, countLines(errors, "not loaded")) << errors;
    EXPECT_EQ(0u, countLines(errors, "DejaVu")) << errors;
    EXPECT_EQ(0u, countLines(errors, "not found")) << errors;
  }

  // The message's text: enough pixels of its colour, all of them inside its panel.
  std::string messageInPanel(const screenshot_c& _shot) const
  {
    const int left = int(look.left * float(screenWidth)) - 2, right = int(look.right * float(screenWidth)) + 2;
    const int top = int(look.top * float(screenHeight)) - 2, bottom = top + screenHeight / 6;
    int inside = 0, outside = 0;
    for (int y = 0; y < _shot.height; ++y)
      for (int x = 0; x < _shot.width; ++x)
        if (messagePixel(_shot.at(x, y), look.colour))
          ++(x >= left && x <= right && y >= top && y <= bottom ? inside : outside);
    if (inside >= minTextPixels && outside == 0) return "";
    return "text pixels: " + std::to_string(inside) + " in the panel, " + std::to_string(outside) + " outside\n";
  }

  // Clicks Start and waits for the level's first frame; the loading screen shows before it. With
  // _settle, then waits for the picture to settle: the level fades in over its first moments of game
  // time, and a pause then would hold the fade. A sortie that shoots does not wait: the air start's
  // dive holds the sight on the first hangar only until the play area's floor levels the fighter
  // out, some ten seconds in, and the sky's colour changes as the nose comes up.
  void startSortie(bool _settle = true)
  {
    ASSERT_EQ(0, clickWidget(start));
    bool loading = false, level = false;
    sky_watch_c sky;
    screenshot_c shot;
    const wait_budget_c budget(game, loadTimeout);
    while (!budget.over()) {
      ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
      if (screenshot(shot)) {
        if (!level && loadingScreen(shot)) {
          if (!loading) keep("loading");
          loading = true;
        } else if (levelFrame(shot).empty()) {
          EXPECT_TRUE(level || loading) << "no loading screen before the level's first frame";
          level = true;
          if (!_settle || sky.settled(shot)) {
            keep("flight");
            return;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << (level ? "the level's picture did not settle" : "no level frame: ")
           << (shot.width ? levelFrame(shot) : std::string("no screenshot")) << slurp(scratch / "err.txt");
  }

  // Holds the left mouse button until the script reports the _sortie-th kill; notes the mix's frame
  // count when the guns start and when the kill is seen, the most pixels of gunfire seen, and
  // whether the mission's result then shows in the display's panel (the screenshot kept as _result).
  // The kill's line is watched on a thread of its own: a screenshot of a busy machine can take
  // seconds, and a kill seen only after one would be placed that much late in the mix, with its
  // explosion before it. The same thread looks for the result at once: it shows only for the 3 s of
  // game time between the kill and the mission's end, which a busy machine's screenshots eat up.
  void shootHangar(size_t _sortie, size_t& _fired, size_t& _killed, int& _gunfire, const std::string& _result)
  {
    const std::string wave = recording->waveFile();
    _fired = wave_output::recordedFrames(wave);
    ASSERT_EQ(0, onDisplay("xdotool mousedown 1"));
    std::atomic<bool> seen{false}, done{false};
    // The watcher signals the game through a handle taken while it is surely the game (this thread
    // has not waited for it yet): once the game has ended and been waited for, a signal through
    // the handle reaches nobody, where its process id may already name another program.
    const pid_t watched = game;
    const int gameHandle = watched > 0 ? int(syscall(SYS_pidfd_open, watched, 0)) : -1;
    bool shownResult = false;
    std::atomic<size_t> seenAt{0};
    std::string shown;
    std::thread watcher([&] {
      while (!done && !seen) {
        if (countLines(slurp(scratch / "out.txt"), killLine) >= _sortie) {
          seenAt = wave_output::recordedFrames(wave);
          seen = true;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      if (!seen) return;
      const std::string path = (scratch / (_result + ".ppm")).string();
      screenshot_c shot;
      const wait_budget_c budget(watched, resultTimeout);
      int shots = 0;
      // The result shows for about two seconds of game time before the fade to the menu darkens it,
      // which a game on a busy machine passes between two screenshots of a starved test. So the game
      // stands still while its picture is read, and runs on for a turn between the readings.
      while (!shownResult && !budget.over()) {
        if (gameHandle >= 0) syscall(SYS_pidfd_send_signal, gameHandle, SIGSTOP, nullptr, 0);
        if (shot.grab(display)) {
          ++shots;
          shown = messageInPanel(shot);
          shownResult = shown.empty();
        }
        if (gameHandle >= 0) syscall(SYS_pidfd_send_signal, gameHandle, SIGCONT, nullptr, 0);
        if (shownResult) shot.write(path);
        std::this_thread::sleep_for(resultTurn);
      }
      // What the screen showed instead, for a person to look at.
      if (!shownResult) {
        shown += "in " + std::to_string(shots) + " screenshots; the last kept as " + _result + "-missed.ppm\n";
        if (shot.width > 0) {
          shot.write((scratch / (_result + "-missed.ppm")).string());
          shown += sketch(shot);
        }
      }
    });
    const wait_budget_c budget(game, killTimeout);
    while (!seen && !budget.over()) {
      if (!gameRuns()) break;
      screenshot_c shot;
      if (screenshot(shot) && !seen) {
        const int gunfire = gunfirePixels(shot);
        if (gunfire > _gunfire) keep("firing");
        _gunfire = std::max(_gunfire, gunfire);
      }
    }
    // The guns stop at once: held on while the result is looked for, the button would come up over
    // "Main" once the mission ends, on the Start button the pointer last clicked, and start a sortie.
    onDisplay("xdotool mouseup 1");
    done = true;
    watcher.join();
    if (gameHandle >= 0) close(gameHandle);
    const bool killed = seen;
    _killed = killed ? size_t(seenAt) : wave_output::recordedFrames(wave);
    ASSERT_TRUE(killed) << "no hangar died\n" << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
    EXPECT_EQ(_sortie, countLines(slurp(scratch / "out.txt"), killLine)) << slurp(scratch / "out.txt");
    EXPECT_TRUE(shownResult) << shown << slurp(scratch / "out.txt");
  }

  widget_rect_s start = widgetRect("menu/main.xml", "Main", "start");
  widget_rect_s about = widgetRect("menu/main.xml", "Main", "about");
  widget_rect_s quit = widgetRect("menu/main.xml", "Main", "quit");
  widget_rect_s title = widgetRect("menu/main.xml", "Main", "title");
  widget_rect_s exitButton = widgetRect("menu/main.xml", "Ingame", "main_menu");
  message_look_s look = messageLook("hud/demo_hud.lua");
};

TEST_F(first_sortie_test, TwoSortiesShootAHangarDownAndReturnToMainTheThirdLeavesThroughTheIngameMenu)
{
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_NO_FATAL_FAILURE(startAt(shot, mainShown));
  // The Escape of the third sortie must not come while the window is taking over the focus.
  ASSERT_EQ(0, focusWindow());

  struct shots_s {
    size_t fired = 0, killed = 0;
    int gunfire = 0;
  } sorties[2];
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE("sortie " + std::to_string(n + 1));
    ASSERT_NO_FATAL_FAILURE(startSortie(false));
    auto display = [this](const screenshot_c& _shot) { return headsUp(_shot); };
    EXPECT_TRUE(waitForFrame(shot, display)) << headsUp(shot);
    if (n == 0) keep("hud");
    ASSERT_NO_FATAL_FAILURE(
        shootHangar(n + 1, sorties[n].fired, sorties[n].killed, sorties[n].gunfire, "kill_" + std::to_string(n + 1)));
    EXPECT_GE(sorties[n].gunfire, minGunfirePixels);
    ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");
  }

  {
    SCOPED_TRACE("sortie 3");
    ASSERT_NO_FATAL_FAILURE(startSortie());
    ASSERT_EQ(0, pressKey("Escape"));
    auto ingame = [this](const screenshot_c& _shot) { return ingamePage(_shot); };
    ASSERT_TRUE(waitForFrame(shot, ingame)) << ingamePage(shot) << slurp(scratch / "err.txt");
    keep("ingame");
    ASSERT_EQ(0, clickWidget(exitButton));
    ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");
  }

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
  const std::string errors = slurp(scratch / "err.txt");
  EXPECT_EQ(std::string::npos, errors.find("error: no loading screen")) << errors;
  expectEverythingFound();
  EXPECT_EQ(2u, countLines(slurp(scratch / "out.txt"), killLine)) << slurp(scratch / "out.txt");

  // The gun's tone while the guns fire; the explosion's only once the hangar dies (the kill is
  // seen a little after it happens). The gun flies with the listener; the hangar is heard from the
  // fighter diving at it at some 140, up to 1.7 times the explosion's pitch with Doppler: it is
  // looked for in a band above its pitch, below the gun's.
  const std::vector<int16_t> mix = wave_output::readSamples(recording->waveFile());
  const size_t slack = wave_output::OUTPUT_RATE / 2, after = 4 * wave_output::OUTPUT_RATE;
  const double gun = demo_sounds::GUN_TONE_HZ, boom = demo_sounds::EXPLOSION_TONE_HZ;
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE("sortie " + std::to_string(n + 1));
    const shots_s& s = sorties[n];
    ASSERT_LT(s.fired, s.killed);
    EXPECT_TRUE(toneIn(mix, gun, gun, s.fired, s.killed));
    EXPECT_TRUE(toneIn(mix, 0.8 * boom, 1.85 * boom, s.killed - std::min(s.killed, slack), s.killed + after));
    if (s.killed > s.fired + slack) {
      EXPECT_FALSE(toneIn(mix, 0.8 * boom, 1.85 * boom, s.fired, s.killed - slack));
    }
  }
}

// The left mouse button held from the first shot until the page "Main" is up again, and released
// there over Start, where the sortie was started: the menu never saw that press, so the release is
// no click. The page stays, and takes the pointer to About (hovered) after the release; a sortie
// started by the release would have taken the page away before that.
TEST_F(first_sortie_test, FireHeldThroughTheWinIsNoClickOnTheMainPage)
{
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_NO_FATAL_FAILURE(startAt(shot, mainShown));
  ASSERT_EQ(0, focusWindow());
  ASSERT_NO_FATAL_FAILURE(startSortie(false));
  ASSERT_EQ(0, onDisplay("xdotool mousedown 1"));
  const bool killed = waitForText("out.txt", killLine, killTimeout);
  const bool back = killed && waitForFrame(shot, mainShown, menuTimeout);
  // Over Start, the button still down.
  const bool onStart = back && onDisplay("xdotool mousemove --sync " + std::to_string(screenX(start, start.centreX())) +
                                         " " + std::to_string(screenY(start, start.centreY())) + " >/dev/null 2>&1") == 0;
  const bool startHovered =
      onStart && waitForFrame(shot, [&](const screenshot_c& _shot) { return hovered(_shot, start); });
  onDisplay("xdotool mouseup 1");
  ASSERT_TRUE(killed) << "no hangar died\n" << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  ASSERT_TRUE(back) << mainPage(shot) << slurp(scratch / "err.txt");
  ASSERT_TRUE(startHovered) << hovered(shot, start);
  keep("held_over_start");

  ASSERT_EQ(0, onDisplay("xdotool mousemove --sync " + std::to_string(screenX(about, about.centreX())) + " " +
                         std::to_string(screenY(about, about.centreY())) + " >/dev/null 2>&1"));
  const auto aboutHovered = [&](const screenshot_c& _shot) {
    const std::string wrong = mainPage(_shot);
    return wrong.empty() ? hovered(_shot, about) : wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, aboutHovered, menuTimeout)) << aboutHovered(shot) << slurp(scratch / "err.txt");
  keep("released");
  EXPECT_EQ(1u, countLines(slurp(scratch / "out.txt"), killLine)) << slurp(scratch / "out.txt");

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
}

// The right mouse button held from the start, the left never pressed: the fighter's guided missiles
// (its secondary weapon at the start) leave every 2 s along the air start's dive, home on the hangar
// ahead and bring it down. The level script's lines tell each hit on a hangar with its damage: a
// missile's blast does up to 80, more than a round of the guns ever does, and the kill comes after
// hits of some 100 in all.
TEST_F(first_sortie_test, TheRightMouseButtonsMissilesHitTheHangarAndBringItDown)
{
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_NO_FATAL_FAILURE(startAt(shot, mainShown));
  ASSERT_EQ(0, focusWindow());
  ASSERT_NO_FATAL_FAILURE(startSortie(false));
  ASSERT_EQ(0, onDisplay("xdotool mousedown 3"));
  // The first hit's picture is kept for a person to look at: the hangar framed as the missile's
  // target, the blast on it.
  const bool hit = waitForText("out.txt", hitLine, killTimeout);
  if (hit) keepScreen("missile_hit");
  const bool killed = hit && waitForText("out.txt", killLine, killTimeout);
  onDisplay("xdotool mouseup 3");
  const std::string out = slurp(scratch / "out.txt");
  ASSERT_TRUE(hit) << "no missile hit a hangar\n" << out << slurp(scratch / "err.txt");
  ASSERT_TRUE(killed) << "no hangar died\n" << out << slurp(scratch / "err.txt");

  // "demo: hangar <uid> hit for <damage>, <share> left", before the kill's line.
  std::vector<double> hits;
  std::istringstream lines(out.substr(0, out.find(killLine)));
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(hitLine);
    if (line.rfind("demo: hangar ", 0) == 0 && at != std::string::npos)
      hits.push_back(std::stod(line.substr(at + hitLine.size())));
  }
  ASSERT_FALSE(hits.empty()) << out;
  double total = 0, largest = 0;
  for (double hit : hits) {
    total += hit;
    largest = std::max(largest, hit);
  }
  // A round of the guns does at most 15 (10 on the easy difficulty's 1.5).
  EXPECT_GT(largest, 15.0) << out;
  EXPECT_GE(total, 95.0) << out;
  EXPECT_EQ(1u, countLines(out, killLine)) << out;

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
  expectEverythingFound();
}

TEST_F(first_sortie_test, AFighterLeftAloneLevelsOutOfTheAirStartsDiveAndFliesOnHalfAMinute)
{
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_NO_FATAL_FAILURE(startAt(shot, mainShown));
  ASSERT_NO_FATAL_FAILURE(startSortie());

  // The air start dives at the first hangar with the fighter below the sight; the play area's floor
  // levels it out over the valley floor, so without a hand on the stick it flies on: half a minute
  // of game time (the script's time lines) and the mission still runs.
  ASSERT_TRUE(waitForGameTime(timeLine, leftAloneTime, leftAloneTimeout))
      << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  EXPECT_EQ(0u, countLines(slurp(scratch / "out.txt"), lostLine)) << slurp(scratch / "out.txt");
  EXPECT_EQ(0u, countLines(slurp(scratch / "out.txt"), killLine)) << slurp(scratch / "out.txt");
  auto flying = [this](const screenshot_c& _shot) { return levelFrame(_shot); };
  EXPECT_TRUE(waitForFrame(shot, flying, messageTimeout)) << levelFrame(shot);
  keep("left_alone");

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
  expectEverythingFound();
}

}  // namespace first_sortie
}  // namespace
