// The pilot pages as a player uses them, on the game executable and the shipped data with a scratch
// home and documents folder. "Campaign" leads a user without a pilot to "NewPilot", where "Create"
// with an empty name keeps the page and says why. "Alpha" is made and shown on "StatusEskadry";
// its "Pilots" lists Alpha over an empty slot with Alpha as the current pilot. "Bravo" is made the
// same way: the list holds Alpha, Bravo and the empty slot, Bravo is current. Alpha chosen from the
// list is current again ("StatusEskadry" shows the same name as before), and Bravo deleted from
// the list leaves Alpha and the empty slot, and no file of Bravo's slot. Names are told apart by
// their pictures: a name drawn again is drawn pixel for pixel the same.

#include "tests/app/play/game_process.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/system/environment_guard.h"

namespace {
namespace pilots_cases {

using namespace game_process;
namespace look = interface_look;

// A text covers at least this many pixels of its colour.
constexpr int minTextPixels = 20;
// The text of the edit boxes and of the list rows, the dialog panel's colour.
constexpr look::rgb_s EDIT_TEXT = {255, 250, 225};
constexpr look::rgb_s ROW_TEXT = {255, 250, 225};
constexpr look::rgb_s PANEL = {40, 40, 48};
// Two pictures of the same name differ in at most sameNamePixels pixels, of two names in at least
// otherNamePixels.
constexpr int sameNamePixels = 4, otherNamePixels = 30;
// The part of a list row that shows the start of the pilot's name, in page points.
constexpr int rowNameWidth = 30;

// Light text over the pages' dark blue: the text's own pixels and their light edges.
bool ink(const rgb_s& _c) { return _c.r > 128; }

using mask_t = std::vector<bool>;

int differing(const mask_t& _a, const mask_t& _b) {
  if (_a.size() != _b.size()) return int(std::max(_a.size(), _b.size()));
  int count = 0;
  for (size_t i = 0; i < _a.size(); ++i) count += _a[i] != _b[i] ? 1 : 0;
  return count;
}
int inked(const mask_t& _mask) {
  int count = 0;
  for (bool b : _mask) count += b ? 1 : 0;
  return count;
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
  // The ink of a screen rectangle, row by row.
  static mask_t maskOf(const screenshot_c& _shot, int _left, int _top, int _right, int _bottom) {
    mask_t mask;
    for (int y = _top; y < _bottom; ++y)
      for (int x = _left; x < _right; ++x) mask.push_back(ink(_shot.at(x, y)));
    return mask;
  }
  mask_t labelMask(const screenshot_c& _shot, const widget_rect_s& _rect) const {
    return maskOf(_shot, screenX(_rect, _rect.left), screenY(_rect, _rect.top), screenX(_rect, _rect.right),
                  screenY(_rect, _rect.bottom));
  }

  // The rows of the list "pilots", found on its first showing (no row selected): the middle of the
  // first row and the distance between rows, in screen pixels, from the lines of text it shows.
  void measureRows(const screenshot_c& _shot) {
    const widget_rect_s list = mainWidget("Pilots", "pilots");
    std::vector<std::pair<int, int>> lines;
    for (int y = screenY(list, list.top) + 2; y < screenY(list, list.bottom) - 2; ++y) {
      int count = 0;
      for (int x = screenX(list, list.left) + 2; x < screenX(list, list.right) - 2; ++x)
        count += ink(_shot.at(x, y)) ? 1 : 0;
      if (count == 0) continue;
      if (!lines.empty() && lines.back().second >= y - 2)
        lines.back().second = y;
      else
        lines.push_back({y, y});
    }
    ASSERT_EQ(2u, lines.size()) << "lines of text in the first list";
    firstRow = (lines[0].first + lines[0].second) / 2;
    rowPitch = (lines[1].first + lines[1].second) / 2 - firstRow;
    ASSERT_GT(rowPitch, 8);
  }
  int rowTop(int _row) const { return firstRow + _row * rowPitch - rowPitch / 2; }
  // A row selected: the band of the text colour behind it.
  bool selected(const screenshot_c& _shot, int _row) const {
    const widget_rect_s list = mainWidget("Pilots", "pilots");
    return near(_shot.at(screenX(list, list.left) + 4, firstRow + _row * rowPitch), ROW_TEXT.r, ROW_TEXT.g, ROW_TEXT.b,
                10);
  }
  // The start of a row: the first letters of the name, in the middle of the row's height (its
  // neighbours' selection bands stay out).
  mask_t rowMask(const screenshot_c& _shot, int _row) const {
    const widget_rect_s list = mainWidget("Pilots", "pilots");
    const int middle = firstRow + _row * rowPitch, half = rowPitch * 3 / 10;
    return maskOf(_shot, screenX(list, list.left) + 3, middle - half, screenX(list, list.left + rowNameWidth),
                  middle + half);
  }
  mask_t wholeRow(const screenshot_c& _shot, int _row) const {
    const widget_rect_s list = mainWidget("Pilots", "pilots");
    return maskOf(_shot, screenX(list, list.left) + 3, rowTop(_row), screenX(list, list.right) - 3,
                  rowTop(_row) + rowPitch);
  }
  // A click on a row, again until the frame shows it selected.
  void selectRow(int _row) {
    const widget_rect_s list = mainWidget("Pilots", "pilots");
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) {
      return selected(_shot, _row) ? std::string() : "row " + std::to_string(_row) + " not selected\n";
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_EQ(0, clickScreen(screenX(list, list.centreX()), firstRow + _row * rowPitch));
      if (waitForFrame(shot, check)) return;
    }
    FAIL() << check(shot) << slurp(scratch / "err.txt");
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
  // Waits for "Pilots" with the current pilot's name and _rows rows of text; the screenshot.
  screenshot_c waitForPilots(const std::string& _name, int _rows) {
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) {
      std::string wrong = named(_shot, "Pilots", "current");
      if (rowPitch > 0) {
        for (int row = 0; row <= _rows; ++row) {
          const bool shown = selected(_shot, row) || inked(wholeRow(_shot, row)) > 0;
          if (shown != (row < _rows)) wrong += "row " + std::to_string(row) + (shown ? " shown\n" : " missing\n");
        }
      }
      return wrong;
    };
    EXPECT_TRUE(waitForFrame(shot, check, pageTimeout)) << check(shot) << slurp(scratch / "err.txt");
    keep(_name);
    return shot;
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

  int firstRow = 0, rowPitch = 0;
};

TEST_F(pilots_test, TwoPilotsAreMadeTheFirstIsChosenTheSecondDeletedAndANameIsRequired) {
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
  EXPECT_FALSE(fileExists(saveFolder + "/save001.bin"));
  ASSERT_NO_FATAL_FAILURE(clickButton(dialogWidget("Message", "Button1")));
  const auto closed = [&](const screenshot_c& _shot) {
    const int frame = pixelsIn(_shot, panel, PANEL);
    return titled(_shot, "NewPilot") + (frame < minTextPixels ? "" : "panel: " + std::to_string(frame) + " pixels\n");
  };
  ASSERT_TRUE(waitForFrame(shot, closed, pageTimeout)) << closed(shot);

  // Alpha: shown on "StatusEskadry" and on "Pilots" over the empty slot.
  ASSERT_NO_FATAL_FAILURE(createPilot("Alpha"));
  const mask_t statusAlpha = waitForStatus("status_alpha");
  ASSERT_GE(inked(statusAlpha), minTextPixels);
  EXPECT_TRUE(fileExists(saveFolder + "/save001.bin"));
  ASSERT_NO_FATAL_FAILURE(press("StatusEskadry", "pilots"));
  shot = waitForPilots("pilots_alpha", 2);
  ASSERT_NO_FATAL_FAILURE(measureRows(shot));
  const mask_t currentAlpha = labelMask(shot, mainWidget("Pilots", "current"));
  const mask_t rowAlpha = rowMask(shot, 0), rowEmpty = rowMask(shot, 1);
  EXPECT_GE(differing(rowAlpha, rowEmpty), otherNamePixels);

  // Bravo: made from "Pilots" (the name box empty again), shown as current and listed below Alpha.
  ASSERT_NO_FATAL_FAILURE(press("Pilots", "new_pilot"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("NewPilot", "new_pilot_again"));
  ASSERT_TRUE(screenshot(shot));
  EXPECT_EQ(0, pixelsIn(shot, mainWidget("NewPilot", "pilot_name"), EDIT_TEXT)) << "Alpha's name is still in the box";
  ASSERT_NO_FATAL_FAILURE(createPilot("Bravo"));
  const mask_t statusBravo = waitForStatus("status_bravo");
  EXPECT_GE(differing(statusAlpha, statusBravo), otherNamePixels);
  EXPECT_TRUE(fileExists(saveFolder + "/save002.bin"));
  ASSERT_NO_FATAL_FAILURE(press("StatusEskadry", "pilots"));
  shot = waitForPilots("pilots_two", 3);
  EXPECT_GE(differing(currentAlpha, labelMask(shot, mainWidget("Pilots", "current"))), otherNamePixels);
  EXPECT_LE(differing(rowAlpha, rowMask(shot, 0)), sameNamePixels);
  EXPECT_GE(differing(rowAlpha, rowMask(shot, 1)), otherNamePixels);
  EXPECT_GE(differing(rowEmpty, rowMask(shot, 1)), otherNamePixels);
  EXPECT_LE(differing(rowEmpty, rowMask(shot, 2)), sameNamePixels);

  // Alpha chosen: current again.
  ASSERT_NO_FATAL_FAILURE(selectRow(0));
  ASSERT_NO_FATAL_FAILURE(press("Pilots", "choose"));
  EXPECT_LE(differing(statusAlpha, waitForStatus("chosen_alpha")), sameNamePixels);

  // Bravo deleted: Alpha and the empty slot are left, with Alpha current, and Bravo's file is gone.
  ASSERT_NO_FATAL_FAILURE(press("StatusEskadry", "pilots"));
  shot = waitForPilots("pilots_chosen", 3);
  EXPECT_LE(differing(currentAlpha, labelMask(shot, mainWidget("Pilots", "current"))), sameNamePixels);
  ASSERT_NO_FATAL_FAILURE(selectRow(1));
  ASSERT_NO_FATAL_FAILURE(press("Pilots", "delete"));
  shot = waitForPilots("pilots_deleted", 2);
  EXPECT_LE(differing(rowAlpha, rowMask(shot, 0)), sameNamePixels);
  EXPECT_LE(differing(currentAlpha, labelMask(shot, mainWidget("Pilots", "current"))), sameNamePixels);
  EXPECT_TRUE(fileExists(saveFolder + "/save001.bin"));
  EXPECT_FALSE(fileExists(saveFolder + "/save002.bin"));
  ASSERT_NO_FATAL_FAILURE(quitGame());
}

}  // namespace pilots_cases
}  // namespace
