// Texts the menus are handed: a menu script that hands the menus' calls names of a megabyte again
// and again (the lines that name them show their start, each is told once, a new name at each call
// a few times a second, so the error stream stays small, and the game runs on until SIGTERM and
// ends cleanly), and a dialog's message longer than its label holds (it stops within the label,
// inside the dialog's panel, its last line ending in "...").

#include "tests/app/play/game_process.h"

#include <sys/stat.h>

#include <thread>

namespace {
namespace menu_texts {

using namespace game_process;

// The main page on a busy machine with the sanitizers' build, after a start-up script that may run
// its full 10 s.
constexpr auto loadTimeout = std::chrono::seconds(240);
// How long the game runs with its script's lines before it is looked at.
constexpr auto runTime = std::chrono::seconds(40);

class menu_texts_test : public pages_fixture_c {
protected:
  // The data copied, the start-up script _script planted in the main menu file, the game started;
  // returns once the page "Main" shows.
  void startWithScript(const std::string& _script) {
    boost::filesystem::remove_all(scratch / "data");
    copyData();
    ASSERT_TRUE(editData("menu/main.xml", "<menu>", "<menu><startup_script>" + _script + "</startup_script>"));
    startGame({"skipmovies"});
    screenshot_c shot;
    ASSERT_TRUE(waitForFrame(shot, [&](const screenshot_c& _shot) { return titled(_shot, "Main"); }, loadTimeout))
        << titled(shot, "Main") << slurp(scratch / "err.txt");
  }
  // The bytes of the game's file _name of the scratch folder.
  size_t bytesOf(const std::string& _name) const {
    struct stat info;
    return ::stat((scratch / _name).c_str(), &info) == 0 ? size_t(info.st_size) : 0;
  }
  static size_t count(const std::string& _text, const std::string& _part) {
    size_t n = 0;
    for (size_t at = _text.find(_part); at != std::string::npos; at = _text.find(_part, at + 1)) ++n;
    return n;
  }
};

// A start-up script calling showPlaneDescription and showLevelName 100,000 times with a name of
// 1 MiB (once wrote 20.9 GB in 40 s, showLevelName alone 18.7 GB), and one giving showLevelName a
// new name at each call: under 1 MiB on the error stream after 40 s, each line of the same name
// once, the new names' lines no more than the 64 at once and 4 a second the kind allows (however
// fast the machine makes the calls: a slow one makes fewer than 4 a second and needs no summary
// line), the game alive until SIGTERM and ending with status 0.
TEST_F(menu_texts_test, AStartUpScriptNamingAMegabyteInMenuErrorsWritesLittle) {
  const std::string name = "local n = 'n' for i = 1, 20 do n = n .. n end\nlocal m = game_menu_c:instance()\n";
  const std::string shown = std::string(253, 'n') + "...";
  const struct {
    const char* what;
    std::string script;
    std::vector<std::string> lines;  // each written exactly once
    bool newNames;                   // a new name at each call: the kind's rate bounds its lines
  } cases[] = {
      {"showPlaneDescription and showLevelName",
       name + "for i = 1, 100000 do m:showPlaneDescription('desc', n) m:showLevelName(n, 0, 'title') end",
       {"menu error: no description for plane " + shown + "\n",
        "menu error: no description for level group '" + shown + "'\n"},
       false},
      {"showLevelName alone", name + "for i = 1, 100000 do m:showLevelName(n, 0, 'title') end",
       {"menu error: no description for level group '" + shown + "'\n"},
       false},
      {"showLevelName of a new name each time", name + "for i = 1, 100000 do m:showLevelName(i .. n, 0, 'title') end",
       {"menu error: no description for level group '1" + std::string(252, 'n') + "...'\n"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startWithScript(c.script));
    std::this_thread::sleep_until(started + runTime);
    const size_t written = bytesOf("err.txt");
    ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
    const double seconds = terminate();
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string errors = slurp(scratch / "err.txt");
    std::cout << c.what << ": " << written << " bytes on the error stream after " << ran - seconds
              << " s, SIGTERM took " << seconds << " s\n";
    expectCleanExit();
    EXPECT_LT(written, size_t(1) << 20) << errors.substr(0, 4096);
    for (const std::string& line : c.lines) EXPECT_EQ(1u, count(errors, line)) << line << errors.substr(0, 4096);
    if (c.newNames) {
      // The game ran less than `ran` seconds: 64 lines at once and 4 a second after that, each
      // summary line after a line told.
      const size_t told = count(errors, "menu error: no description for level group '");
      EXPECT_LE(double(told), 64.0 + 4.0 * ran) << errors.substr(0, 4096);
      EXPECT_LE(count(errors, "menu error: further lines of this kind are not told while they come faster than 4 a "
                              "second\n"),
                told)
          << errors.substr(0, 4096);
    }
    // No line of the script's name is longer than a few hundred bytes: the line's own words and 256
    // bytes of the name.
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 320u) << line.substr(0, 400);
  }
}

// The message dialog given a message of 200 words (strings.txt) by the button "about": the message
// is broken into lines within its label's width and keeps the five lines its label's height holds,
// the last ending in "...", so that nothing of it runs past the label over the dialog's button, out
// of its panel or over the page. Without the cut its 30 lines ran down over the page to the bottom of
// the screen.
TEST_F(menu_texts_test, ALongDialogMessageStopsWithinItsLabel) {
  // The message's colour (dialogs.xml, the label "text2" of "Message").
  static constexpr interface_look::rgb_s MESSAGE = {230, 235, 242};
  std::string words;
  for (int n = 0; n < 20; ++n) words += " This is a long message of many words that runs on and on";
  copyData();
  ASSERT_TRUE(editData("strings.txt", "[MENU_START,1]", "[LONG_MESSAGE,9000]" + words.substr(1) + "\n[MENU_START,1]"));
  ASSERT_TRUE(editData("menu/main.xml", "showDialog('About', 700, 701, 47, 0, '')",
                       "showDialog('Message', 897, 9000, 47, 0, '')"));
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  const widget_rect_s label = widgetRect("menu/dialogs.xml", "Message", "text2");
  const widget_rect_s panel = widgetRect("menu/dialogs.xml", "Message", "panel");
  widget_rect_s below = label;
  below.top = label.bottom + 1;
  below.bottom = below.pageHeight - 1;
  below.left = 0;
  below.right = below.pageWidth - 1;
  const auto shown = [&](const screenshot_c& _shot) {
    const int inside = pixelsIn(_shot, label, MESSAGE, 12), outside = pixelsIn(_shot, below, MESSAGE, 12);
    return inside >= 1000 ? std::string()
                          : "message: " + std::to_string(inside) + " pixels inside its label, " +
                                std::to_string(outside) + " below it\n";
  };
  screenshot_c shot;
  // Clicked again should a busy game take no click: a click under the open dialog reaches nothing.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_NO_FATAL_FAILURE(click("Main", "about"));
    if (waitForFrame(shot, shown, std::chrono::seconds(30))) break;
  }
  ASSERT_EQ("", shown(shot)) << slurp(scratch / "err.txt");
  keep("long_message");
  // Nothing of the message below its label: not over the button, the rest of the panel or the page.
  EXPECT_EQ(0, pixelsIn(shot, below, MESSAGE, 12)) << "the label ends at " << label.bottom << ", the panel at "
                                                    << panel.bottom << "\n" << sketch(shot);
  EXPECT_LT(label.bottom, panel.bottom);
  quitGame();
}

}  // namespace menu_texts
}  // namespace
