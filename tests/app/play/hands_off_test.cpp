// The campaign's first mission as a player starts it and leaves it alone, on the game executable
// and the shipped data, started from the command line on a 4:3 and on a 5:4 screen (the level's
// picture is 4:3, letterboxed on the 5:4 screen). The air start dives at the first hangar; the play
// area's floor levels the fighter out over the valley, so half a minute of game time (the script's
// time lines) passes without the fighter lost or the mission over. Four seconds in, the mission's
// goal still shows in its panel in the message colour (it once lasted 2 s, gone before the player
// could read it). Every dial of the heads-up display lies inside the screen and is drawn whole: its
// face's colour reaches all four of its edges. The speed dial's caption stands apart from the
// figures and marks beside it (it once read "0SPD9").

#include "tests/app/play/game_process.h"
#include "tests/app/play/hud_look.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/demodata/interface_look.h"

namespace {
namespace hands_off_cases {

using namespace game_process;
namespace look = interface_look;

// The mission's start under the sanitizers on a busy machine, and half a minute of game time (at
// worst the game runs at a fifth of its speed, frames of more than 0.2 s being cut).
constexpr auto startTimeout = std::chrono::seconds(120);
constexpr auto halfMinuteTimeout = std::chrono::seconds(180);
const std::string timeLine = "campaign: mission 1 time ";
// The goal is looked for once this much game time has passed; it shows for 8 s.
constexpr double goalCheckTime = 4.0;
constexpr double leftAloneTime = 30.0;
// A message covers at least this many pixels of its colour.
constexpr int minTextPixels = 40;
// The share of an edge strip of a dial (an eighth of its side) that its face's colour covers at
// least; the marks and digits cover some of the rest.
constexpr double minFaceShare = 0.25;
constexpr int faceTolerance = 6;
constexpr int marksTolerance = 12;
// The speed dial's caption, in fractions of the dial's half size: it stands in the rows from
// captionTop to captionBottom under the centre, within captionReach either side of the centre
// line; marks closer to each other than captionGap (two dots of the figures) read as one word.
constexpr float captionTop = 0.35f, captionBottom = 0.65f, captionReach = 0.4f, captionGap = 0.1f;

struct screen_s {
  int width, height;
};

// A dial of the fighter's heads-up model: its centre and half size in the model's view, at its
// depth.
struct dial_s {
  const char* name;
  float x, y, half;
};

const dial_s dials[] = {
    {"speed", look::SPEED_DIAL_X, look::SPEED_DIAL_Y, look::DIAL_HALF},
    {"altitude", -look::SPEED_DIAL_X, look::SPEED_DIAL_Y, look::DIAL_HALF},
    {"ammunition tens", -look::SPEED_DIAL_X - look::AMMO_DIAL_APART, look::AMMO_DIAL_Y, look::AMMO_DIAL_HALF},
    {"ammunition units", -look::SPEED_DIAL_X + look::AMMO_DIAL_APART, look::AMMO_DIAL_Y, look::AMMO_DIAL_HALF},
};

class hands_off_test : public fixture_c, public ::testing::WithParamInterface<screen_s> {
protected:
  void SetUp() override
  {
    screenWidth = GetParam().width;
    screenHeight = GetParam().height;
    fixture_c::SetUp();
  }

  // The dial's square on the screen, in pixels: the model's camera sees HUD_DEPTH x tan(angle / 2)
  // up and that over the aspect across, over the level's 4:3 picture.
  struct rect_s {
    int left, top, right, bottom;
  };
  rect_s dialRect(const dial_s& _dial) const
  {
    const letterbox_s picture(screenWidth, screenHeight);
    const float up = look::HUD_DEPTH * std::tan(look::HUD_VIEW_ANGLE / 2), across = up / look::HUD_ASPECT;
    auto sx = [&](float _x) { return picture.barX + int(std::lround((0.5f + _x / (2 * across)) * float(picture.width))); };
    auto sy = [&](float _y) { return picture.barY + int(std::lround((0.5f - _y / (2 * up)) * float(picture.height))); };
    return rect_s{sx(_dial.x - _dial.half), sy(_dial.y + _dial.half), sx(_dial.x + _dial.half), sy(_dial.y - _dial.half)};
  }
  // What is wrong with the dials in the screenshot: a square reaching out of the screen, or an edge
  // strip without enough of the face's colour (a dial cut by the screen's edge, or not drawn).
  std::string dialsWhole(const screenshot_c& _shot) const
  {
    std::ostringstream wrong;
    auto face = [](const rgb_s& _c) {
      return near(_c, look::GAUGE_FACE.r, look::GAUGE_FACE.g, look::GAUGE_FACE.b, faceTolerance);
    };
    for (const dial_s& dial : dials) {
      const rect_s r = dialRect(dial);
      if (r.left < 0 || r.top < 0 || r.right > screenWidth || r.bottom > screenHeight) {
        wrong << dial.name << " reaches out of the screen: " << r.left << "," << r.top << " to " << r.right << ","
              << r.bottom << "\n";
        continue;
      }
      const int strip = std::max(2, (r.right - r.left) / 8);
      const rect_s edges[] = {{r.left, r.top, r.left + strip, r.bottom},
                              {r.right - strip, r.top, r.right, r.bottom},
                              {r.left, r.top, r.right, r.top + strip},
                              {r.left, r.bottom - strip, r.right, r.bottom}};
      for (const rect_s& e : edges) {
        const int area = (e.right - e.left) * (e.bottom - e.top);
        const int pixels = countPixels(_shot, e.left, e.top, e.right, e.bottom, face);
        if (pixels < minFaceShare * area)
          wrong << dial.name << ": " << pixels << " of " << area << " face pixels along an edge at " << e.left << ","
                << e.top << "\n";
      }
    }
    return wrong.str();
  }
  // What is wrong with the speed dial's caption: the columns of the marks' colour in its rows,
  // joined where they lie closer than captionGap, must make a word around the centre line that
  // ends within captionReach, before the figures and marks either side of it.
  std::string captionApart(const screenshot_c& _shot) const
  {
    const dial_s& dial = dials[0];
    const rect_s r = dialRect(dial);
    const float half = float(r.right - r.left) / 2;
    const int centreX = (r.left + r.right) / 2, centreY = (r.top + r.bottom) / 2;
    const int top = centreY + int(captionTop * half), bottom = centreY + int(captionBottom * half);
    std::vector<bool> ink(size_t(std::max(0, r.right - r.left)), false);
    for (int x = std::max(r.left, 0); x < std::min(r.right, screenWidth); ++x)
      for (int y = std::max(top, 0); y < std::min(bottom, screenHeight) && !ink[size_t(x - r.left)]; ++y)
        ink[size_t(x - r.left)] = near(_shot.at(x, y), look::GAUGE_MARKS.r, look::GAUGE_MARKS.g, look::GAUGE_MARKS.b,
                                       marksTolerance);
    // The word's extent from the centre outward: it ends at the first gap as wide as captionGap.
    const int centre = centreX - r.left, gap = std::max(2, int(captionGap * half));
    const auto end = [&](int _step) {
      int last = centre;
      for (int x = centre; x >= 0 && x < int(ink.size()) && std::abs(x - last) < gap; x += _step)
        if (ink[size_t(x)]) last = x;
      return std::abs(last - centre);
    };
    const int left = end(-1), right = end(1), reach = int(captionReach * half);
    if (left == 0 && right == 0) return "speed dial: no caption under the centre\n";
    if (left > reach || right > reach)
      return "speed dial: the caption's word reaches " + std::to_string(left) + " and " + std::to_string(right) +
             " pixels either side of the centre, more than " + std::to_string(reach) + "\n";
    return "";
  }
  // The message's text in its panel, in the message colour.
  std::string messageInPanel(const screenshot_c& _shot) const
  {
    const letterbox_s picture(screenWidth, screenHeight);
    const int left = picture.barX + int(message.left * float(picture.width)) - 2;
    const int right = picture.barX + int(message.right * float(picture.width)) + 2;
    const int top = picture.barY + int(message.top * float(picture.height)) - 2, bottom = top + picture.height / 6;
    const int text = messagePixels(_shot, message.colour, left, top, right, bottom);
    return text >= minTextPixels ? "" : "message pixels in the panel: " + std::to_string(text) + "\n";
  }
  std::string out() const { return slurp(scratch / "out.txt"); }

  message_look_s message = messageLook("hud/demo_hud.lua");
};

TEST_P(hands_off_test, TheCampaignsFirstMissionLeftAloneFliesOnHalfAMinuteWithItsGoalReadableAndEveryDialWhole)
{
  startGame({"skipmovies", "mission", "levels/campaign/mission1.lua"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  ASSERT_TRUE(waitForGameTime(timeLine, goalCheckTime, startTimeout)) << out() << slurp(scratch / "err.txt");

  // The goal, still there four seconds in; the heads-up display's dials.
  screenshot_c shot;
  auto goalAndDials = [this](const screenshot_c& _shot) {
    return messageInPanel(_shot) + dialsWhole(_shot) + captionApart(_shot);
  };
  EXPECT_TRUE(waitForFrame(shot, goalAndDials, std::chrono::seconds(5))) << goalAndDials(shot);
  keep("goal");

  // Half a minute of game time with no hand on the stick: the fighter flies on.
  ASSERT_TRUE(waitForGameTime(timeLine, leftAloneTime, halfMinuteTimeout)) << out() << slurp(scratch / "err.txt");
  EXPECT_EQ(0u, countLines(out(), "lost")) << out();
  EXPECT_EQ(0u, countLines(out(), "destroyed")) << out();
  auto flying = [this](const screenshot_c& _shot) { return levelFrame(_shot) + dialsWhole(_shot) + captionApart(_shot); };
  EXPECT_TRUE(waitForFrame(shot, flying, std::chrono::seconds(10))) << flying(shot);
  keep("half_a_minute");

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Screens, hands_off_test, ::testing::Values(screen_s{1024, 768}, screen_s{1280, 1024}),
                         [](const ::testing::TestParamInfo<screen_s>& _info) {
                           return std::to_string(_info.param.width) + "x" + std::to_string(_info.param.height);
                         });

}  // namespace hands_off_cases
}  // namespace
