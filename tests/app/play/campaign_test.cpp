// The campaign as a new user plays it, on the game executable and the shipped data with a scratch
// home and documents folder: "Campaign" on the page "Main" leads a user without a pilot to the page
// "NewPilot"; a name typed into its edit box and "Create" make the pilot, and the page
// "StatusEskadry" shows the name. Its "Fly Mission" starts the campaign's first mission, won by
// holding the guns on a hangar; back in the menus the pilot's next start is the second mission.
// There the quick-save key saves the game and Alt+F4 ends the program. Started again, the game
// keeps the pilot; the quick save picked on the page "Load" resumes the second mission at the game
// time it was saved with its hangars. Won to its last mission, the campaign ends in a dialog over
// "Main" that leads to the credits and back to "Main". Nothing on the error stream reports a
// critical error or a sanitizer finding.

#include "tests/app/play/game_process.h"

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "tests/app/sound/wave_output.h"
#include "tests/platform/system/environment_guard.h"
#include "tools/demodata/interface_look.h"

namespace {
namespace campaign_cases {

using namespace game_process;
namespace look = interface_look;

constexpr auto lineTimeout = std::chrono::seconds(90);
constexpr auto killTimeout = std::chrono::seconds(60);
// How long the debug keys typed over the in-game menu get to end the mission.
constexpr auto codeTimeout = std::chrono::seconds(30);
// The game time between the quick save and the next printed time is at most this (one print a
// second, and the key's tick).
constexpr double printPeriod = 1.0;
// A page's text covers at least this many pixels of its colour.
constexpr int minTextPixels = 20;
const char* const pilotName = "Tester";

// The game times the level scripts printed ("campaign: mission <n> time <t>"), in order.
std::vector<double> printedTimes(const std::string& _out, int _mission) {
  std::vector<double> times;
  const std::regex line("campaign: mission " + std::to_string(_mission) + " time ([0-9.]+)");
  std::istringstream lines(_out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (std::regex_search(text, match, line)) times.push_back(std::stod(match[1]));
  }
  return times;
}

class campaign_test : public saves_fixture_c {
protected:
  // The game unlocks its debug mode to win the missions, and then writes its frame profile into
  // the folder it runs in when it ends: a copy of the data, not the shipped data that other runs share.
  void SetUp() override {
    saves_fixture_c::SetUp();
    if (!IsSkipped()) copyData();
  }

  // Waits for the page "StatusEskadry" with the pilot's name in its label.
  void waitForStatusWithName(const std::string& _name) {
    screenshot_c shot;
    const auto status = [&](const screenshot_c& _shot) {
      std::string wrong = titled(_shot, "StatusEskadry");
      const int name = pixelsIn(_shot, mainWidget("StatusEskadry", "pilot"), look::TITLE_TEXT);
      if (name < minTextPixels) wrong += "pilot name: " + std::to_string(name) + " pixels\n";
      return wrong;
    };
    ASSERT_TRUE(waitForFrame(shot, status, pageTimeout)) << status(shot) << slurp(scratch / "err.txt");
    keep(_name);
  }
  // Waits until the game's output holds a line with _part; false when the game ended or time ran out.
  bool waitForLine(const std::string& _part, std::chrono::steady_clock::duration _timeout = lineTimeout) {
    return waitForText("out.txt", _part, _timeout);
  }
  // From the page "Main": a user without a pilot is sent to the page of a new pilot, where the
  // name typed and "Create" make the pilot shown on "StatusEskadry".
  void createPilot() {
    ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "campaign")));
    ASSERT_NO_FATAL_FAILURE(waitForPage("NewPilot", "new_pilot"));
    ASSERT_NO_FATAL_FAILURE(click("NewPilot", "pilot_name"));
    ASSERT_EQ(0, onDisplay(std::string("xdotool type --delay 120 ") + pilotName + " >/dev/null 2>&1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keepScreen("new_pilot_named");
    ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("NewPilot", "create")));
    ASSERT_NO_FATAL_FAILURE(waitForStatusWithName("status"));
  }

  // The pixels of a widget's screen rectangle.
  std::vector<rgb_s> pixelsOf(const screenshot_c& _shot, const widget_rect_s& _rect) const {
    std::vector<rgb_s> pixels;
    for (int y = screenY(_rect, _rect.top); y < screenY(_rect, _rect.bottom); ++y)
      for (int x = screenX(_rect, _rect.left); x < screenX(_rect, _rect.right); ++x) pixels.push_back(_shot.at(x, y));
    return pixels;
  }
  // "Main" with the pointer away from its buttons: its button "start" at rest.
  std::vector<rgb_s> mainAtRest(const std::string& _name) {
    const widget_rect_s start = mainWidget("Main", "start");
    EXPECT_EQ(0, onDisplay("xdotool mousemove --sync 2 2 >/dev/null 2>&1"));
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) {
      const look::rgb_s& c = look::START_BUTTON;
      const rgb_s side = _shot.at(screenX(start, start.left + 5), screenY(start, start.centreY()));
      return titled(_shot, "Main") + (near(side, c.r, c.g, c.b) ? "" : "start " + describe(side) + "\n");
    };
    EXPECT_TRUE(waitForFrame(shot, check, pageTimeout)) << check(shot) << slurp(scratch / "err.txt");
    keep(_name);
    return pixelsOf(shot, start);
  }
  // The campaign's current mission from "StatusEskadry", won over the in-game menu with the debug
  // access code and "0" (the code unlocks the debug keys for the one level).
  void winMission(int _mission) {
    ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("StatusEskadry", "fly")));
    ASSERT_TRUE(waitForLine("campaign: mission " + std::to_string(_mission) + " time"))
        << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
    ASSERT_EQ(0, holdKey("Escape"));
    // The in-game menu is told by its buttons "back_to_mission" and "main_menu" together: Main has
    // a button of the second's look in the same place ("start"), but none where the first stands.
    const widget_rect_s back = widgetRect("menu/main.xml", "Ingame", "back_to_mission");
    const widget_rect_s exit = widgetRect("menu/main.xml", "Ingame", "main_menu");
    screenshot_c shot;
    const auto ingame = [&](const screenshot_c& _shot) {
      const int l = look::HOVER_LIGHTER;
      std::string wrong;
      const auto expect = [&](const char* _name, const widget_rect_s& _rect, const look::rgb_s& _c) {
        const rgb_s side = _shot.at(screenX(_rect, _rect.left + 5), screenY(_rect, _rect.centreY()));
        if (!near(side, _c.r, _c.g, _c.b) && !near(side, _c.r + l, _c.g + l, _c.b + l))
          wrong += std::string("in-game menu ") + _name + " " + describe(side) + "\n";
      };
      expect("back_to_mission", back, look::ABOUT_BUTTON);
      expect("main_menu", exit, look::START_BUTTON);
      return wrong;
    };
    ASSERT_TRUE(waitForFrame(shot, ingame, pageTimeout)) << ingame(shot) << slurp(scratch / "err.txt");
    keep("ingame_mission" + std::to_string(_mission));
    // The won mission leaves the in-game menu at once. A busy game may read two keys in one frame
    // and lose one: the code is typed again, or "0" alone when the code got through but not "0"
    // (typing the code once more would lock the keys again).
    const auto left = [&](const screenshot_c& _shot) {
      return ingame(_shot).empty() ? std::string("the in-game menu stays\n") : std::string();
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (attempt % 2 == 0) {
        for (const char* key : {"k", "x", "j", "q", "l", "n"}) {
          ASSERT_EQ(0, holdKey(key));
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
      }
      ASSERT_EQ(0, holdKey("0"));
      if (waitForFrame(shot, left, codeTimeout)) return;
    }
    FAIL() << left(shot) << slurp(scratch / "err.txt");
  }

};

TEST_F(campaign_test, ANewPilotWinsTheFirstMissionQuickSavesTheSecondAndResumesItAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(startAtMain());

  ASSERT_NO_FATAL_FAILURE(createPilot());
  EXPECT_TRUE(fileExists(saveFolder + "/save000.bin"));

  // The first mission, won.
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("StatusEskadry", "fly")));
  ASSERT_TRUE(waitForLine("campaign: mission 1 time")) << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  keepScreen("mission1");
  ASSERT_EQ(0, onDisplay("xdotool mousedown 1"));
  const bool killed = waitForLine("destroyed", killTimeout);
  onDisplay("xdotool mouseup 1");
  ASSERT_TRUE(killed) << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  // The menus come back on the page the mission started from.
  ASSERT_NO_FATAL_FAILURE(waitForStatusWithName("status_after_mission1"));

  // The pilot's next mission is the second: it prints its own times.
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("StatusEskadry", "fly")));
  ASSERT_TRUE(waitForLine("campaign: mission 2 time 2.")) << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  EXPECT_EQ(std::string::npos, slurp(scratch / "out.txt").find("campaign: mission 2 restored"));
  keepScreen("mission2");
  // The key is held until the save is there: the level reads the press in its simulation step,
  // and on a busy machine one frame can outlast any fixed hold; a held key saves once. The save is
  // made after the last time printed before the key goes down (a time printed while it is held may
  // already be later than the save).
  ASSERT_EQ(0, focusWindow());
  const double pressedAfter = printedTimes(slurp(scratch / "out.txt"), 2).back();
  ASSERT_EQ(0, onDisplay("xdotool keydown F9 >/dev/null 2>&1"));
  const wait_budget_c saved(game, std::chrono::seconds(60));
  while (!fileExists(saveFolder + "/quicksave001.bin") && !saved.over())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(0, onDisplay("xdotool keyup F9 >/dev/null 2>&1"));
  ASSERT_TRUE(fileExists(saveFolder + "/quicksave001.bin")) << slurp(scratch / "err.txt");
  const double savedBefore = printedTimes(slurp(scratch / "out.txt"), 2).back() + printPeriod;
  ASSERT_NO_FATAL_FAILURE(quitGame());

  // Started again: the pilot is kept, and the quick save resumes the second mission.
  ASSERT_NO_FATAL_FAILURE(startAtMain("main_again"));
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "campaign")));
  ASSERT_NO_FATAL_FAILURE(waitForStatusWithName("status_again"));
  ASSERT_NO_FATAL_FAILURE(click("StatusEskadry", "load"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Load", "load"));
  // The first row of the quick saves.
  const widget_rect_s quick = mainWidget("Load", "quicksaves");
  ASSERT_EQ(0, clickPage(quick.centreX(), quick.top + 8));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  keepScreen("load_selected");
  ASSERT_NO_FATAL_FAILURE(click("Load", "load_game"));
  ASSERT_TRUE(waitForLine("campaign: mission 2 restored")) << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  const std::string out = slurp(scratch / "out.txt");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(out, match, std::regex("restored at ([0-9.]+) with ([0-9]+) of ([0-9]+) hangars")))
      << out;
  const double restoredAt = std::stod(match[1]);
  EXPECT_GE(restoredAt, pressedAfter) << out;
  EXPECT_LE(restoredAt, savedBefore) << out;
  EXPECT_EQ(match[2].str(), match[3].str()) << out;
  EXPECT_NE("0", match[3].str()) << out;
  // The mission goes on from there.
  ASSERT_TRUE(waitForLine("campaign: mission 2 time")) << out;
  const std::vector<double> times = printedTimes(slurp(scratch / "out.txt"), 2);
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.front(), restoredAt);
  keepScreen("resumed");
  ASSERT_NO_FATAL_FAILURE(quitGame());
}

// The briefing of the pilot's mission stands over the menu's 3-D background with its text; on the
// plane page the selected plane turns in its preview, so two frames half a second apart differ
// where it stands.
TEST_F(campaign_test, TheBriefingShowsItsTextAndThePlanePageTurnsThePlane) {
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(createPilot());

  // The squadron board's first row is the new pilot, in white.
  ASSERT_NO_FATAL_FAILURE(click("StatusEskadry", "squadron"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Eskadra", "squadron"));
  screenshot_c board;
  const auto firstRow = [&](const screenshot_c& _shot) {
    const int name = pixelsIn(_shot, mainWidget("Eskadra", "shdw_board_name_1"), look::rgb_s{255, 255, 255});
    return name >= minTextPixels ? std::string() : "first row: " + std::to_string(name) + " pixels\n";
  };
  ASSERT_TRUE(waitForFrame(board, firstRow, pageTimeout)) << firstRow(board) << slurp(scratch / "err.txt");
  keep("squadron_board");
  ASSERT_NO_FATAL_FAILURE(click("Eskadra", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForStatusWithName("status_again"));

  ASSERT_NO_FATAL_FAILURE(click("StatusEskadry", "briefing"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Briefing", "briefing"));
  screenshot_c shot;
  const look::rgb_s bodyText{255, 250, 225};
  const auto briefingText = [&](const screenshot_c& _shot) {
    const int text = pixelsIn(_shot, mainWidget("Briefing", "briefing_text"), bodyText);
    return text >= minTextPixels ? std::string() : "briefing text: " + std::to_string(text) + " pixels\n";
  };
  ASSERT_TRUE(waitForFrame(shot, briefingText, pageTimeout)) << briefingText(shot) << slurp(scratch / "err.txt");
  keep("briefing_text");

  ASSERT_NO_FATAL_FAILURE(click("Briefing", "planes"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("WyborSamolotu", "plane_page"));
  screenshot_c first, second;
  ASSERT_TRUE(screenshot(first));
  keep("plane_first");
  const widget_rect_s view = mainWidget("WyborSamolotu", "planeview");
  const letterbox_s box(screenWidth, screenHeight);
  // Later frames until one differs from the first where the plane stands: a busy machine may show
  // the same frame for a while, but a plane that does not turn never passes.
  const auto turned = [&](const screenshot_c& _shot) {
    int changed = 0;
    for (int y = box.y(view.top); y < box.y(view.bottom); ++y)
      for (int x = box.x(view.left); x < box.x(view.right); ++x) {
        const rgb_s a = first.at(x, y), b = _shot.at(x, y);
        changed += near(a, b.r, b.g, b.b, colourTolerance) ? 0 : 1;
      }
    return changed > 200 ? std::string() : "pixels changed where the plane turns: " + std::to_string(changed) + "\n";
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(waitForFrame(second, turned, pageTimeout)) << turned(second) << slurp(scratch / "err.txt");
  keep("plane_second");

  // Back to "Main" and on to the credits.
  ASSERT_NO_FATAL_FAILURE(click("WyborSamolotu", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Briefing", "briefing_again"));
  ASSERT_NO_FATAL_FAILURE(click("Briefing", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForStatusWithName("status_last"));
  ASSERT_NO_FATAL_FAILURE(click("StatusEskadry", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Main", "main_again"));
  ASSERT_NO_FATAL_FAILURE(click("Main", "credits"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Credits", "credits"));
  ASSERT_NO_FATAL_FAILURE(quitGame());

  // The first mission's briefing is spoken: its tone (440 Hz, "spicze/852.ogg") stands out of the
  // recorded mix, above the menu music's chord beside it, in some stretch of 4096 frames.
  const std::vector<int16_t> mix = wave_output::readSamples(wave_output::scratch("playmix") + ".wav");
  constexpr size_t window = 4096;
  double best = 0;
  for (size_t at = 0; at + window <= mix.size() / 2; at += window / 2) {
    const double tone = wave_output::amplitude(mix, 440.0, 0, at, at + window);
    const double beside = std::max(wave_output::amplitude(mix, 380.0, 0, at, at + window),
                                   wave_output::amplitude(mix, 500.0, 0, at, at + window));
    if (tone > 0.01 && tone > 4 * beside) best = std::max(best, tone);
  }
  EXPECT_GT(best, 0.0) << "no briefing tone in " << mix.size() / 2 << " frames";
}

// The campaign's last mission won ends the campaign: a dialog over "Main" with its panel, its title
// in the title colour and its text in its own inside the panel, and a button of its own above
// Main's buttons. The button leads to the credits, whose button leads back to "Main", whose
// "Start" is drawn as it was when the game started (no dialog button left over it).
TEST_F(campaign_test, TheLastMissionWonEndsTheCampaignInADialogThenTheCreditsAndMainWithStart) {
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  const std::vector<rgb_s> startBefore = mainAtRest("main_at_rest");
  ASSERT_NO_FATAL_FAILURE(createPilot());
  ASSERT_NO_FATAL_FAILURE(winMission(1));
  ASSERT_NO_FATAL_FAILURE(waitForStatusWithName("status_after_mission1"));
  ASSERT_NO_FATAL_FAILURE(winMission(2));

  const auto dialog = [](const std::string& _widget) { return widgetRect("menu/dialogs.xml", "Decoration", _widget); };
  const widget_rect_s panel = dialog("panel"), title = dialog("text1"), text = dialog("text2"), button = dialog("Button1");
  for (const widget_rect_s& inside : {title, text, button}) {
    EXPECT_TRUE(inside.left >= panel.left && inside.right <= panel.right && inside.top >= panel.top &&
                inside.bottom <= panel.bottom);
  }
  const widget_rect_s start = mainWidget("Main", "start");
  EXPECT_TRUE(button.bottom <= start.top || button.top >= start.bottom || button.right <= start.left ||
              button.left >= start.right)
      << "the dialog's button lies over Main's start";
  const look::rgb_s panelColour = {40, 40, 48}, textColour = {230, 235, 242};
  screenshot_c shot;
  const auto ended = [&](const screenshot_c& _shot) {
    std::ostringstream wrong;
    const int area = (screenX(panel, panel.right) - screenX(panel, panel.left)) *
                     (screenY(panel, panel.bottom) - screenY(panel, panel.top));
    const int frame = pixelsIn(_shot, panel, panelColour);
    if (frame < area / 2) wrong << "panel: " << frame << " of " << area << " pixels\n";
    const int titleText = pixelsIn(_shot, title, look::TITLE_TEXT);
    if (titleText < minTextPixels) wrong << "title: " << titleText << " pixels\n";
    const int bodyText = pixelsIn(_shot, text, textColour);
    if (bodyText < minTextPixels) wrong << "text: " << bodyText << " pixels\n";
    const look::rgb_s& c = look::START_BUTTON;
    const int l = look::HOVER_LIGHTER;
    const rgb_s side = _shot.at(screenX(button, button.left + 5), screenY(button, button.centreY()));
    if (!near(side, c.r, c.g, c.b) && !near(side, c.r + l, c.g + l, c.b + l)) wrong << "button " << describe(side) << "\n";
    return wrong.str();
  };
  ASSERT_TRUE(waitForFrame(shot, ended, pageTimeout)) << ended(shot) << slurp(scratch / "err.txt");
  keep("campaign_end");

  ASSERT_NO_FATAL_FAILURE(clickButton(button));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Credits", "credits_after_end"));
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Credits", "back")));
  const std::vector<rgb_s> startAfter = mainAtRest("main_after_end");
  ASSERT_EQ(startBefore.size(), startAfter.size());
  int differing = 0;
  for (size_t i = 0; i < startBefore.size(); ++i)
    differing += near(startBefore[i], startAfter[i].r, startAfter[i].g, startAfter[i].b) ? 0 : 1;
  EXPECT_EQ(0, differing) << "pixels of Main's start";
  ASSERT_NO_FATAL_FAILURE(quitGame());
}

}  // namespace campaign_cases
}  // namespace
