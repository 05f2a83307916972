// Saves that cannot be made or loaded, as the player meets them, on the game executable and the
// shipped data with a scratch home and documents folder: a quick save into a save folder the game
// may not write to says on the screen that the game was not saved, with the folder and the reason;
// a file where the save folder should be does not stop the game: a notice over "Main" names it
// and says why saving is off, and the dogfight flies; a damaged profile that cannot be kept aside
// is named in the notice and left as it was; a save that another version of the game wrote is
// listed on "Load" as such, not as an empty slot, and Load on it says that it cannot be loaded.

#include "tests/app/play/game_process.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/fs/win32_fs.h"
#include "foundation/fs/zip_fs.h"
#include "tests/app/play/hud_look.h"
#include "tools/demodata/interface_look.h"

namespace {
namespace saves_cases {

using namespace game_process;
namespace look = interface_look;

constexpr auto lineTimeout = std::chrono::seconds(90);
// A text covers at least this many pixels of its colour.
constexpr int minTextPixels = 20;
// The dialogs' panel and body text (data/menu/dialogs.xml).
constexpr look::rgb_s PANEL = {40, 40, 48};
constexpr look::rgb_s DIALOG_TEXT = {230, 235, 242};
// The pages' labels.
constexpr look::rgb_s LABEL_TEXT = {217, 230, 242};
// The layout of a save file's 3138-byte header: magic, version, pilot name (UTF-16), campaign.
constexpr size_t HEADER_SIZE = 3138, VERSION_AT = 4, PILOT_AT = 36, CAMPAIGN_AT = 100;
constexpr uint32_t SAVE_VERSION = 0x0021000C;

void putU32(std::string& _bytes, size_t _at, uint32_t _value) {
  for (int i = 0; i < 4; ++i) _bytes[_at + size_t(i)] = char(_value >> (8 * i));
}

// A save file as the game writes it (a zip archive whose one entry "ala" holds the header) of a
// pilot "Tester" of the campaign "campaign1", written by the game version _version.
void writeSave(const std::string& _path, uint32_t _version) {
  std::string header(HEADER_SIZE, '\0');
  header.replace(0, 4, "QX_2");
  putU32(header, VERSION_AT, _version);
  const std::string pilot = "Tester", campaign = "campaign1";
  for (size_t i = 0; i < pilot.size(); ++i) header[PILOT_AT + 2 * i] = pilot[i];
  header.replace(CAMPAIGN_AT, campaign.size(), campaign);
  win32_fs_c disk;
  zip_fs_c zip(_path.c_str(), zip_fs_c::zip_write, nullptr, &disk);
  const int handle = zip.open("ala", mode_write);
  zip.write(handle, header.data(), int(header.size()));
  zip.close(handle);
  zip.finish();
}

class saves_test : public saves_fixture_c {
protected:
  std::string errors() const { return slurp(scratch / "err.txt"); }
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
    ASSERT_TRUE(waitForFrame(shot, check, pageTimeout)) << check(shot) << errors();
    keep(_name);
  }

  int screenArea(const widget_rect_s& _rect) const {
    return (screenX(_rect, _rect.right) - screenX(_rect, _rect.left)) *
           (screenY(_rect, _rect.bottom) - screenY(_rect, _rect.top));
  }
  // What is wrong with the screenshot as the notice over _page: its panel, its title and the
  // three paragraphs of its text box (what is wrong, the file or folder, what to do).
  std::string noticeOver(const screenshot_c& _shot, const std::string& _page) const {
    const auto notice = [&](const std::string& _widget) { return widgetRect("menu/dialogs.xml", "Notice", _widget); };
    std::string wrong = titled(_shot, _page);
    const int frame = pixelsIn(_shot, notice("panel"), PANEL);
    if (frame < screenArea(notice("panel")) / 3) wrong += "panel: " + std::to_string(frame) + " pixels\n";
    const int title = pixelsIn(_shot, notice("text1"), look::TITLE_TEXT);
    if (title < minTextPixels) wrong += "title: " + std::to_string(title) + " pixels\n";
    const int text = pixelsIn(_shot, notice("notice"), DIALOG_TEXT, 12);
    if (text < 6 * minTextPixels) wrong += "notice: " + std::to_string(text) + " pixels\n";
    return wrong;
  }
  // The game ended by Alt+F4 with status 0 and no sanitizer report.
  void quitAndExpectExit() {
    ASSERT_EQ(0, pressKey("alt+F4"));
    ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
    ASSERT_TRUE(WIFEXITED(status)) << errors();
    EXPECT_EQ(0, WEXITSTATUS(status)) << errors();
    EXPECT_EQ(std::string::npos, errors().find("Sanitizer")) << errors();
    EXPECT_EQ(std::string::npos, errors().find("runtime error")) << errors();
  }
};

// A campaign mission's quick save (F9) with the save folder made read-only while the mission runs:
// nothing is saved, and the display's message panel shows a message of several lines (the goal's
// message, one line, has gone by then) while the error stream names the folder and the reason.
TEST_F(saves_test, AQuickSaveIntoAReadOnlySaveFolderSaysOnTheScreenThatTheGameWasNotSaved) {
  withoutOverride = true;
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "campaign")));
  ASSERT_NO_FATAL_FAILURE(waitForPage("NewPilot", "new_pilot"));
  ASSERT_NO_FATAL_FAILURE(click("NewPilot", "pilot_name"));
  ASSERT_EQ(0, onDisplay("xdotool type --delay 120 Tester >/dev/null 2>&1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("NewPilot", "create")));
  ASSERT_NO_FATAL_FAILURE(waitForPage("StatusEskadry", "status"));
  ASSERT_TRUE(fileExists(saveFolder + "/save000.bin"));
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("StatusEskadry", "fly")));
  ASSERT_TRUE(waitForText("out.txt", "campaign: mission 1 time", lineTimeout)) << errors();

  // The message panel and the rows the goal's one line covers.
  const message_look_s message = messageLook("hud/demo_hud.lua");
  const int left = int(message.left * float(screenWidth)) - 2, right = int(message.right * float(screenWidth)) + 2;
  const int top = int(message.top * float(screenHeight)) - 2, bottom = top + screenHeight / 4;
  int goalTop = -1, goalBottom = -1;
  screenshot_c shot;
  const auto goalShown = [&](const screenshot_c& _shot) {
    goalTop = goalBottom = -1;
    for (int y = top; y < bottom; ++y) {
      if (messagePixels(_shot, message.colour, left, y, right, y + 1) == 0) continue;
      if (goalTop < 0) goalTop = y;
      goalBottom = y;
    }
    return messagePixels(_shot, message.colour, left, top, right, bottom) >= minTextPixels ? std::string()
                                                                                          : "no goal message\n";
  };
  ASSERT_TRUE(waitForFrame(shot, goalShown, lineTimeout)) << goalShown(shot) << errors();
  keep("goal");
  const int lineHeight = goalBottom - goalTop + 1;
  ASSERT_GT(lineHeight, 4);
  // Lines below the first: only a message of several lines reaches there.
  const int belowFirst = goalBottom + lineHeight / 2;
  const auto empty = [&](const screenshot_c& _shot) {
    const int text = messagePixels(_shot, message.colour, left, top, right, bottom);
    return text == 0 ? std::string() : "message: " + std::to_string(text) + " pixels\n";
  };
  ASSERT_TRUE(waitForFrame(shot, empty, lineTimeout)) << empty(shot) << errors();

  ASSERT_EQ(0, ::chmod(saveFolder.c_str(), 0555));
  ASSERT_EQ(0, focusWindow());
  ASSERT_EQ(0, onDisplay("xdotool keydown F9 >/dev/null 2>&1"));
  const bool reported = waitForText("err.txt", "quick save not written: ", lineTimeout);
  ASSERT_EQ(0, onDisplay("xdotool keyup F9 >/dev/null 2>&1"));
  const auto notSaved = [&](const screenshot_c& _shot) {
    const int text = messagePixels(_shot, message.colour, left, belowFirst, right, bottom);
    return text >= minTextPixels ? std::string() : "lines below the first: " + std::to_string(text) + " pixels\n";
  };
  const bool shown = waitForFrame(shot, notSaved, lineTimeout);
  keep("not_saved");
  ::chmod(saveFolder.c_str(), 0755);
  ASSERT_TRUE(reported) << errors();
  EXPECT_TRUE(shown) << notSaved(shot) << errors();
  EXPECT_NE(std::string::npos, errors().find("quick save not written: " + saveFolder + ": Permission denied\n"))
      << errors();
  // The mission went on: a failed quick save is no critical error.
  EXPECT_EQ(std::string::npos, errors().find("critical error")) << errors();
  EXPECT_FALSE(fileExists(saveFolder + "/quicksave001.bin"));
  ASSERT_NO_FATAL_FAILURE(quitAndExpectExit());
}

// A file where the save folder should be: the game starts, a notice over "Main" says that games
// cannot be saved and names the folder, and after its OK the dogfight flies. The file is left as
// it was.
TEST_F(saves_test, ASaveFolderThatIsAFileLetsTheDogfightStartAndSaysWhySavingIsOff) {
  boost::filesystem::create_directories(guard.root + "/docs");
  { std::ofstream(saveFolder, std::ios::binary) << "not a folder"; }
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << errors();
  const auto notice = [&](const std::string& _widget) { return widgetRect("menu/dialogs.xml", "Notice", _widget); };
  screenshot_c shot;
  const auto told = [&](const screenshot_c& _shot) { return noticeOver(_shot, "Main"); };
  ASSERT_TRUE(waitForFrame(shot, told, pageTimeout)) << told(shot) << errors();
  keep("saving_off");
  EXPECT_EQ(1u, countLines(errors(), "games cannot be saved: the save folder \"" + saveFolder +
                                         "\" cannot be used (it is a file, not a folder)"))
      << errors();
  ASSERT_EQ(0, focusWindow());
  ASSERT_NO_FATAL_FAILURE(clickButton(notice("Button1")));
  const auto closed = [&](const screenshot_c& _shot) {
    const int frame = pixelsIn(_shot, notice("panel"), PANEL);
    return titled(_shot, "Main") + (frame < minTextPixels ? "" : "panel: " + std::to_string(frame) + " pixels\n");
  };
  ASSERT_TRUE(waitForFrame(shot, closed, pageTimeout)) << closed(shot);

  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "dogfight")));
  const auto level = [&](const screenshot_c& _shot) { return levelFrame(_shot); };
  ASSERT_TRUE(waitForFrame(shot, level, lineTimeout)) << levelFrame(shot) << errors();
  keep("dogfight");
  ASSERT_NO_FATAL_FAILURE(quitAndExpectExit());
  EXPECT_EQ(std::string::npos, errors().find("critical error")) << errors();
  EXPECT_EQ("not a folder", slurp(saveFolder));
}

// A damaged profile with every name it could be kept under taken: the game starts, a notice over
// "Main" names the file, and at the end the file is as it was.
TEST_F(saves_test, ADamagedProfileThatCannotBeKeptAsideIsNamedAndLeftAsItWas) {
  boost::filesystem::create_directories(saveFolder);
  const std::string profile = saveFolder + "/save000.bin";
  { std::ofstream(profile, std::ios::binary) << "damaged"; }
  { std::ofstream(saveFolder + "/save000-damaged.bin") << "kept 1"; }
  for (int n = 2; n <= 99; ++n) std::ofstream(saveFolder + "/save000-damaged-" + std::to_string(n) + ".bin") << "kept";
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << errors();
  screenshot_c shot;
  const auto told = [&](const screenshot_c& _shot) { return noticeOver(_shot, "Main"); };
  ASSERT_TRUE(waitForFrame(shot, told, pageTimeout)) << told(shot) << errors();
  keep("profile_left");
  EXPECT_EQ(1u, countLines(errors(), "pilot profile \"" + profile + "\" is damaged")) << errors();
  ASSERT_EQ(0, focusWindow());
  ASSERT_NO_FATAL_FAILURE(quitAndExpectExit());
  EXPECT_EQ("damaged", slurp(profile));
}

// Slot 0 holds a save of another version (its low version half 13, not 12), slot 1 one of this
// version, slot 2 nothing: "Load" lists three rows. The first, which names another version's save,
// is drawn unlike the save's row below it (two saves of one pilot, time and mission would be drawn
// alike) and is a longer text than the empty slot's. The first quick save is another version's
// too: Load on it opens the message that says so, and Delete on it the message that quick saves
// are not deleted; the file stays. Load on the first saved game opens the same message as Load on
// the quick save (its text as many pixels), and that file stays too.
TEST_F(saves_test, ASaveOfAnotherVersionIsListedAsSuch) {
  boost::filesystem::create_directories(saveFolder);
  writeSave(saveFolder + "/save000.bin", SAVE_VERSION);
  writeSave(saveFolder + "/save001.bin", SAVE_VERSION + 1);
  writeSave(saveFolder + "/save002.bin", SAVE_VERSION);
  writeSave(saveFolder + "/quicksave001.bin", SAVE_VERSION + 1);
  writeSave(saveFolder + "/quicksave002.bin", SAVE_VERSION);
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "campaign")));
  ASSERT_NO_FATAL_FAILURE(waitForPage("StatusEskadry", "status"));
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("StatusEskadry", "load")));
  ASSERT_NO_FATAL_FAILURE(waitForLoad("load"));
  const widget_rect_s list = mainWidget("Load", "saves");
  // The lines of text in the list, top to bottom: first and last row, and the text pixels of each.
  std::vector<std::pair<int, int>> lines;
  std::vector<int> inks;
  screenshot_c shot;
  const auto listed = [&](const screenshot_c& _shot) {
    lines.clear();
    inks.clear();
    std::string wrong = loadPage(_shot);
    for (int y = screenY(list, list.top) + 2; y < screenY(list, list.bottom) - 2; ++y) {
      int count = 0;
      for (int x = screenX(list, list.left) + 2; x < screenX(list, list.right) - 2; ++x)
        count += _shot.at(x, y).r > 128 ? 1 : 0;
      if (count == 0) continue;
      if (!lines.empty() && lines.back().second >= y - 2) {
        lines.back().second = y;
        inks.back() += count;
      } else {
        lines.push_back({y, y});
        inks.push_back(count);
      }
    }
    if (lines.size() != 3) wrong += "lines of text: " + std::to_string(lines.size()) + "\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, listed, pageTimeout)) << listed(shot) << errors();
  keep("load_other_version");
  EXPECT_GT(inks[0], 2 * inks[2]) << "the other version's row against the empty slot's";
  // The rows' pictures from the top of their text, as high as the tallest.
  int height = 0;
  for (const auto& line : lines) height = std::max(height, line.second - line.first + 1);
  const auto rowPicture = [&](int _row) {
    std::vector<bool> ink;
    for (int y = lines[size_t(_row)].first; y < lines[size_t(_row)].first + height; ++y)
      for (int x = screenX(list, list.left) + 2; x < screenX(list, list.right) - 2; ++x)
        ink.push_back(shot.at(x, y).r > 128);
    return ink;
  };
  const std::vector<bool> other = rowPicture(0), save = rowPicture(1);
  int differing = 0;
  for (size_t i = 0; i < other.size(); ++i) differing += other[i] != save[i] ? 1 : 0;
  EXPECT_GT(differing, 30) << "the other version's row against the save's";

  const auto message = [&](const std::string& _widget) { return widgetRect("menu/dialogs.xml", "Message", _widget); };
  const auto told = [&](const screenshot_c& _shot) {
    std::string wrong;
    const int frame = pixelsIn(_shot, message("panel"), PANEL);
    if (frame < screenArea(message("panel")) / 3) wrong += "panel: " + std::to_string(frame) + " pixels\n";
    for (const char* text : {"text1", "text2"}) {
      const int ink = pixelsIn(_shot, message(text), text[4] == '1' ? look::TITLE_TEXT : DIALOG_TEXT, 12);
      if (ink < minTextPixels) wrong += std::string(text) + ": " + std::to_string(ink) + " pixels\n";
    }
    return wrong;
  };
  const auto closed = [&](const screenshot_c& _shot) {
    const int frame = pixelsIn(_shot, message("panel"), PANEL);
    return loadPage(_shot) + (frame < minTextPixels ? "" : "panel: " + std::to_string(frame) + " pixels\n");
  };

  // Clicks _button on "Load", waits for the message, keeps it under _name and closes it; its text
  // pixels stay in messageInk.
  int messageInk = 0;
  const auto answerMessage = [&](const char* _button, const std::string& _name) {
    ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Load", _button)));
    ASSERT_TRUE(waitForFrame(shot, told, pageTimeout)) << told(shot) << errors();
    keep(_name);
    messageInk = pixelsIn(shot, message("text2"), DIALOG_TEXT, 12);
    ASSERT_NO_FATAL_FAILURE(clickButton(message("Button1")));
    ASSERT_TRUE(waitForFrame(shot, closed, pageTimeout)) << closed(shot);
  };
  // The file _name was refused once for what it holds, and stays.
  const auto refusedAndKept = [&](const std::string& _name) {
    EXPECT_EQ(1u, countLines(errors(), "save \"" + saveFolder + "/" + _name +
                                           "\" cannot be loaded: Incompatible or corrupted save!"))
        << errors();
    EXPECT_TRUE(fileExists(saveFolder + "/" + _name));
  };
  int quickLoadText = 0;
  ASSERT_NO_FATAL_FAILURE(selectFirstRow("quicksaves"));
  for (const char* button : {"load_game", "delete"}) {
    SCOPED_TRACE(button);
    ASSERT_NO_FATAL_FAILURE(answerMessage(button, std::string(button) + "_other_version_quick_save"));
    if (std::string(button) == "load_game") quickLoadText = messageInk;
  }
  refusedAndKept("quicksave001.bin");

  // The saved game of another version, with the quick save still selected: the saved game's row
  // is the one loaded.
  ASSERT_NO_FATAL_FAILURE(selectFirstRow("saves"));
  ASSERT_NO_FATAL_FAILURE(answerMessage("load_game", "load_other_version_save"));
  EXPECT_NEAR(quickLoadText, messageInk, quickLoadText / 20) << "the saved game's message against the quick save's";
  refusedAndKept("save001.bin");
  ASSERT_NO_FATAL_FAILURE(quitAndExpectExit());
  EXPECT_EQ(std::string::npos, errors().find("critical error")) << errors();
}

}  // namespace saves_cases
}  // namespace
