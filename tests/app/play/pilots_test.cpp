// The pilot as a player makes and replaces him, on the game executable and the shipped data with a
// scratch home and documents folder. "Campaign" leads a user without a pilot to "NewPilot", where
// "Create" with an empty name keeps the page and says why. "Alpha" is made, flies his first
// mission and quick-saves it (F9). Started again, the game keeps Alpha; "New Pilot" on his
// squadron page leads to "NewPilot" with an empty name box, and "Create" with "Bravo" asks first
// whether the current pilot is to be replaced (the question names what goes and what stays): its
// "Back" keeps the page, its "Create" makes Bravo, shown on "StatusEskadry". Alpha's quick save is
// still listed on "Load" and, loaded, resumes his mission with Alpha as the profile's pilot. Names
// on the screen are told apart by their pictures: a name drawn again is drawn pixel for pixel the
// same.

#include "tests/app/play/game_process.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fs/win32_fs.h"
#include "foundation/fs/zip_fs.h"
#include "tests/platform/system/environment_guard.h"

namespace {
namespace pilots_cases {

using namespace game_process;
namespace look = interface_look;

// A text covers at least this many pixels of its colour.
constexpr int minTextPixels = 20;
// The text of the edit boxes and of the list rows, the dialog panel's colour, the dialogs' body text.
constexpr look::rgb_s EDIT_TEXT = {255, 250, 225};
constexpr look::rgb_s PANEL = {40, 40, 48};
constexpr look::rgb_s DIALOG_TEXT = {230, 235, 242};
// The pages' labels.
constexpr look::rgb_s LABEL_TEXT = {217, 230, 242};
// Two pictures of the same name differ in at most sameNamePixels pixels, of two names in at least
// otherNamePixels.
constexpr int sameNamePixels = 4, otherNamePixels = 30;
constexpr auto lineTimeout = std::chrono::seconds(90);
// The pilot name in a save file's header: UTF-16 units from this offset of the entry "ala".
constexpr size_t PILOT_AT = 36, PILOT_UNITS = 32;

// The pilot name held by a save file, as ASCII (the tests' names are).
std::string pilotOf(const std::string& _path) {
  win32_fs_c disk;
  zip_fs_c zip(_path.c_str(), zip_fs_c::zip_read, nullptr, &disk);
  const int handle = zip.open("ala", mode_read);
  std::string entry(PILOT_AT + 2 * PILOT_UNITS, '\0');
  int got = 0;
  while (got < int(entry.size())) {
    const int n = zip.read(handle, &entry[size_t(got)], int(entry.size()) - got);
    if (n <= 0) break;
    got += n;
  }
  zip.close(handle);
  std::string name;
  for (size_t i = 0; i < PILOT_UNITS && PILOT_AT + 2 * i < size_t(got); ++i) {
    const char c = entry[PILOT_AT + 2 * i];
    if (c == '\0') break;
    name += c;
  }
  return name;
}

// The pilot name of the save file _path once it is _name, or what it holds when _timeout has
// passed: the game writes the file as the status shows the new pilot, and a busy machine may show
// the status a moment before the file is written whole.
std::string pilotBecomes(const std::string& _path, const std::string& _name,
                         std::chrono::steady_clock::duration _timeout = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + _timeout;
  // A file caught while it is written may not open: that is read again too.
  const auto read = [&] {
    try {
      return pilotOf(_path);
    } catch (const std::exception& _e) {
      return std::string("(unreadable: ") + _e.what() + ")";
    }
  };
  std::string pilot = read();
  while (pilot != _name && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pilot = read();
  }
  return pilot;
}

class pilots_test : public saves_fixture_c {
protected:
  int screenArea(const widget_rect_s& _rect) const {
    return (screenX(_rect, _rect.right) - screenX(_rect, _rect.left)) *
           (screenY(_rect, _rect.bottom) - screenY(_rect, _rect.top));
  }
  static widget_rect_s dialogWidget(const std::string& _page, const std::string& _widget) {
    return widgetRect("menu/dialogs.xml", _page, _widget);
  }
  void press(const std::string& _page, const std::string& _widget) {
    ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget(_page, _widget)));
  }

  // What is wrong with the screenshot as the page with a pilot's name in its label.
  std::string named(const screenshot_c& _shot, const std::string& _page, const std::string& _label) const {
    std::string wrong = titled(_shot, _page);
    const int name = pixelsIn(_shot, mainWidget(_page, _label), look::TITLE_TEXT);
    if (name < minTextPixels) wrong += _label + ": " + std::to_string(name) + " pixels\n";
    return wrong;
  }
  // Waits for "StatusEskadry" with a pilot's name; its picture.
  mask_t waitForStatus(const std::string& _name) {
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) { return named(_shot, "StatusEskadry", "pilot"); };
    EXPECT_TRUE(waitForFrame(shot, check, pageTimeout)) << check(shot) << slurp(scratch / "err.txt");
    keep(_name);
    return labelMask(shot, mainWidget("StatusEskadry", "pilot"));
  }
  // The edit box "pilot_name" of "NewPilot" given _text (emptied first, in case an attempt left
  // some), again until the frame shows text in it.
  void typeName(const std::string& _text) {
    const widget_rect_s box = mainWidget("NewPilot", "pilot_name");
    screenshot_c shot;
    const auto typed = [&](const screenshot_c& _shot) {
      const int text = pixelsIn(_shot, box, EDIT_TEXT);
      return text >= minTextPixels ? std::string() : "name: " + std::to_string(text) + " pixels\n";
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_EQ(0, clickWidget(box));
      ASSERT_EQ(0, onDisplay("xdotool key --delay 60 --repeat 16 BackSpace type --delay 120 " + _text +
                             " >/dev/null 2>&1"));
      if (waitForFrame(shot, typed)) return;
    }
    FAIL() << typed(shot);
  }
  void createPilot(const std::string& _text) {
    ASSERT_NO_FATAL_FAILURE(typeName(_text));
    keepScreen("named_" + _text);
    ASSERT_NO_FATAL_FAILURE(press("NewPilot", "create"));
  }
  // What is wrong with the screenshot as the question of "ReplacePilot" over "NewPilot": its
  // panel, its title, its third line (which the message dialog has not) and its two buttons.
  std::string question(const screenshot_c& _shot) const {
    std::ostringstream wrong;
    wrong << titled(_shot, "NewPilot");
    const widget_rect_s panel = dialogWidget("ReplacePilot", "panel");
    const int frame = pixelsIn(_shot, panel, PANEL);
    if (frame < screenArea(panel) / 3) wrong << "panel: " << frame << " pixels\n";
    const int title = pixelsIn(_shot, dialogWidget("ReplacePilot", "text1"), look::TITLE_TEXT);
    if (title < minTextPixels) wrong << "question: " << title << " pixels\n";
    for (const char* line : {"text2", "text3"}) {
      const int text = pixelsIn(_shot, dialogWidget("ReplacePilot", line), DIALOG_TEXT);
      if (text < minTextPixels) wrong << line << ": " << text << " pixels\n";
    }
    for (const char* button : {"Button1", "Button2"}) {
      const widget_rect_s rect = dialogWidget("ReplacePilot", button);
      const look::rgb_s c = buttonColour(rect);
      const int l = look::HOVER_LIGHTER;
      const rgb_s side = _shot.at(screenX(rect, rect.left + 5), screenY(rect, rect.centreY()));
      if (!near(side, c.r, c.g, c.b) && !near(side, c.r + l, c.g + l, c.b + l))
        wrong << button << ": " << describe(side) << "\n";
    }
    return wrong.str();
  }
  void waitForQuestion(const std::string& _name) {
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) { return question(_shot); };
    ASSERT_TRUE(waitForFrame(shot, check, pageTimeout)) << check(shot) << slurp(scratch / "err.txt");
    keep(_name);
  }
  // What is wrong with the screenshot as the page "Load": the labels over its two lists, which no
  // other page has there (its title lies where the squadron page's title lies too).
  std::string loadPage(const screenshot_c& _shot) const {
    std::string wrong;
    for (const char* label : {"saves_label", "quicksaves_label"}) {
      const int text = pixelsIn(_shot, mainWidget("Load", label), LABEL_TEXT);
      if (text < minTextPixels) wrong += std::string(label) + ": " + std::to_string(text) + " pixels\n";
    }
    return wrong;
  }
  void waitForLoad(const std::string& _name) {
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) { return loadPage(_shot); };
    ASSERT_TRUE(waitForFrame(shot, check, pageTimeout)) << check(shot) << slurp(scratch / "err.txt");
    keep(_name);
  }
};

TEST_F(pilots_test, ASecondPilotReplacesTheFirstAfterTheQuestionAndTheFirstsQuickSaveStillLoadsHim) {
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(press("Main", "campaign"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("NewPilot", "new_pilot"));

  // "Create" without a name: the page stays, a message over it says why, and no pilot is made.
  ASSERT_NO_FATAL_FAILURE(press("NewPilot", "create"));
  const widget_rect_s panel = dialogWidget("Message", "panel");
  const widget_rect_s title = dialogWidget("Message", "text1");
  screenshot_c shot;
  const auto refused = [&](const screenshot_c& _shot) {
    std::ostringstream wrong;
    wrong << titled(_shot, "NewPilot");
    // Most of the panel is its own colour: the texts and the button cover the rest.
    const int frame = pixelsIn(_shot, panel, PANEL);
    if (frame < screenArea(panel) / 2) wrong << "panel: " << frame << " pixels\n";
    const int text = pixelsIn(_shot, title, look::TITLE_TEXT);
    if (text < minTextPixels) wrong << "message: " << text << " pixels\n";
    return wrong.str();
  };
  ASSERT_TRUE(waitForFrame(shot, refused, pageTimeout)) << refused(shot) << slurp(scratch / "err.txt");
  keep("empty_name");
  EXPECT_EQ("Pilot", pilotOf(saveFolder + "/save000.bin"));
  ASSERT_NO_FATAL_FAILURE(clickButton(dialogWidget("Message", "Button1")));
  const auto closed = [&](const screenshot_c& _shot) {
    const int frame = pixelsIn(_shot, panel, PANEL);
    return titled(_shot, "NewPilot") + (frame < minTextPixels ? "" : "panel: " + std::to_string(frame) + " pixels\n");
  };
  ASSERT_TRUE(waitForFrame(shot, closed, pageTimeout)) << closed(shot);

  // Alpha, the first pilot: no question, as there is no pilot to replace.
  ASSERT_NO_FATAL_FAILURE(createPilot("Alpha"));
  const mask_t statusAlpha = waitForStatus("status_alpha");
  ASSERT_GE(inked(statusAlpha), minTextPixels);
  EXPECT_EQ("Alpha", pilotBecomes(saveFolder + "/save000.bin", "Alpha"));

  // His first mission, quick-saved. The key is held until the save is there: the level reads the
  // press in its simulation step, and on a busy machine one frame can outlast any fixed hold.
  ASSERT_NO_FATAL_FAILURE(press("StatusEskadry", "fly"));
  ASSERT_TRUE(waitForText("out.txt", "campaign: mission 1 time", lineTimeout))
      << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  ASSERT_EQ(0, focusWindow());
  ASSERT_EQ(0, onDisplay("xdotool keydown F9 >/dev/null 2>&1"));
  const wait_budget_c saved(game, std::chrono::seconds(60));
  while (!fileExists(saveFolder + "/quicksave001.bin") && !saved.over())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(0, onDisplay("xdotool keyup F9 >/dev/null 2>&1"));
  ASSERT_TRUE(fileExists(saveFolder + "/quicksave001.bin")) << slurp(scratch / "err.txt");
  ASSERT_NO_FATAL_FAILURE(quitGame());

  // Started again: Alpha is the pilot.
  ASSERT_NO_FATAL_FAILURE(startAtMain("main_again"));
  ASSERT_NO_FATAL_FAILURE(press("Main", "campaign"));
  EXPECT_LE(differing(statusAlpha, waitForStatus("status_alpha_again")), sameNamePixels);

  // "New Pilot": the page of a new pilot with an empty name box.
  ASSERT_NO_FATAL_FAILURE(press("StatusEskadry", "new_pilot"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("NewPilot", "new_pilot_again"));
  ASSERT_TRUE(screenshot(shot));
  EXPECT_EQ(0, pixelsIn(shot, mainWidget("NewPilot", "pilot_name"), EDIT_TEXT)) << "a name is in the box";

  // "Bravo": the question first. Its "Back" keeps Alpha and the page.
  ASSERT_NO_FATAL_FAILURE(createPilot("Bravo"));
  ASSERT_NO_FATAL_FAILURE(waitForQuestion("question"));
  ASSERT_NO_FATAL_FAILURE(clickButton(dialogWidget("ReplacePilot", "Button2")));
  const widget_rect_s questionPanel = dialogWidget("ReplacePilot", "panel");
  const auto asked = [&](const screenshot_c& _shot) {
    const int frame = pixelsIn(_shot, questionPanel, PANEL);
    return titled(_shot, "NewPilot") + (frame < minTextPixels ? "" : "panel: " + std::to_string(frame) + " pixels\n");
  };
  ASSERT_TRUE(waitForFrame(shot, asked, pageTimeout)) << asked(shot);
  keep("question_back");
  EXPECT_EQ("Alpha", pilotOf(saveFolder + "/save000.bin"));
  // Asked again, its "Create" makes Bravo, who replaces Alpha.
  ASSERT_NO_FATAL_FAILURE(press("NewPilot", "create"));
  ASSERT_NO_FATAL_FAILURE(waitForQuestion("question_again"));
  ASSERT_NO_FATAL_FAILURE(clickButton(dialogWidget("ReplacePilot", "Button1")));
  const mask_t statusBravo = waitForStatus("status_bravo");
  EXPECT_GE(differing(statusAlpha, statusBravo), otherNamePixels);
  EXPECT_EQ("Bravo", pilotBecomes(saveFolder + "/save000.bin", "Bravo"));

  // Alpha's quick save is still listed, and loaded it resumes his mission, with him as the pilot.
  ASSERT_NO_FATAL_FAILURE(press("StatusEskadry", "load"));
  ASSERT_NO_FATAL_FAILURE(waitForLoad("load"));
  ASSERT_NO_FATAL_FAILURE(selectFirstRow("quicksaves"));
  ASSERT_NO_FATAL_FAILURE(press("Load", "load_game"));
  ASSERT_TRUE(waitForText("out.txt", "campaign: mission 1 restored", lineTimeout))
      << slurp(scratch / "out.txt") << slurp(scratch / "err.txt");
  keepScreen("resumed");
  EXPECT_EQ("Alpha", pilotOf(saveFolder + "/save000.bin"));
  ASSERT_NO_FATAL_FAILURE(quitGame());
}

}  // namespace pilots_cases
}  // namespace
