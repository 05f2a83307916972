// Menus whose fonts and texts would take gigabytes or freeze every frame: the faces past their
// bound and the atlases past the menu's budget are refused with lines naming the font file, a text
// past its bound is cut with a line naming the menu file, the main page still shows, and SIGTERM
// ends the game promptly with status 0.

#include "tests/app/play/game_process.h"

namespace {
namespace menu_bounds {

using namespace game_process;

// The main page on a busy machine with the sanitizers' build, with a hundred large fonts to open.
constexpr auto loadTimeout = std::chrono::seconds(240);

class menu_bounds_test : public pages_fixture_c {
protected:
  // The test bounds the game's memory: the sanitizers' quarantine is kept small.
  menu_bounds_test() { boundedQuarantine = true; }

  // Plants the widgets after those of the main page (the first page of the file) and the menu's
  // start-up script, if any, in the data (copied first unless _copy is false), starts the game and
  // waits for the page.
  void startWithWidgets(const std::string& _widgets, const std::string& _startup = "", bool _copy = true) {
    if (_copy) copyData();
    ASSERT_TRUE(editData("menu/main.xml", "</page>", _widgets + "</page>"));
    if (!_startup.empty())
      ASSERT_TRUE(editData("menu/main.xml", "<menu>", "<menu><startup_script>" + _startup + "</startup_script>"));
    startGame({"skipmovies"});
    screenshot_c shot;
    ASSERT_TRUE(waitForFrame(shot, [&](const screenshot_c& _shot) { return titled(_shot, "Main"); }, loadTimeout))
        << titled(shot, "Main") << slurp(scratch / "err.txt");
  }
  // The game's log (its output and error streams), in which the menu's widget texts were refused
  // in one line naming the file and _refusal, or not at all when it is empty, and no call stalled a
  // script where it could not be stopped.
  std::string expectTextsRefused(const std::string& _refusal) {
    const std::string log = slurp(scratch / "out.txt") + slurp(scratch / "err.txt");
    EXPECT_EQ(_refusal.empty() ? 0u : 1u, count(log, "does not take")) << log;
    if (!_refusal.empty()) EXPECT_EQ(1u, count(log, "menu/main.xml: " + _refusal)) << log;
    EXPECT_EQ(0u, count(log, "could not be stopped")) << log;
    return log;
  }
  static size_t count(const std::string& _text, const std::string& _part) {
    size_t n = 0;
    for (size_t at = _text.find(_part); at != std::string::npos; at = _text.find(_part, at + 1)) ++n;
    return n;
  }

  // The sanitizers' game on the main page (about 0.5 GB) and the menu's 512 MB budget of images,
  // sounds and glyph atlases, each atlas also a texture, with room to spare.
  static constexpr size_t peakBound = size_t(5) << 29;
};

// A hundred labels over the bottom of the main page, each in its own font size from 300 to 399
// pixels (225 to 299.25 points at 96 DPI), drawn after the page's own: their atlases (some twenty
// glyphs of 300 pixels and more, 10 to 20 MB each) share the menu's budget, and those past it are
// refused each with a line naming the font file.
TEST_F(menu_bounds_test, AHundredLabelsInTheirOwnFontSizes) {
  std::string labels;
  for (int n = 0; n < 100; ++n)
    labels += "<widget type=\"label\"><name>big" + std::to_string(n) + "</name><left>" + std::to_string(6 * n) +
              "</left><top>380</top><right>640</right><bottom>480</bottom><text>Label " + std::to_string(n) +
              " of a hundred, each in its own font size</text><font><name>DejaVu Sans</name><size>" + std::to_string(225 + 0.75 * n) +
              "</size><scalable>0</scalable></font></widget>\n";
  ASSERT_NO_FATAL_FAILURE(startWithWidgets(labels));
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string errors = slurp(scratch / "err.txt");
  std::cout << "a hundred font sizes: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds
            << " s, " << count(errors, "(the glyphs of a font of") << " atlases refused\n";
  expectCleanExit();
  EXPECT_EQ(0u, count(errors, "font faces are in use")) << errors;
  EXPECT_GE(count(errors, "(the glyphs of a font of"), 1u) << errors;
  EXPECT_NE(std::string::npos, errors.find("DejaVuSans.ttf")) << errors;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// One label of 20 MB of text on the main page: the text is cut to 65536 characters with a line
// naming the menu file, only what the screen shows is laid out each frame, and the page shows.
TEST_F(menu_bounds_test, ALabelOfTwentyMegabytesOfText) {
  ASSERT_NO_FATAL_FAILURE(startWithWidgets(
      "<widget type=\"label\"><name>long</name><left>10</left><top>440</top><right>630</right><bottom>460</bottom>"
      "<text>" + std::string(20 << 20, 'W') + "</text><font><name>DejaVu Sans</name><size>14</size></font></widget>\n"));
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string errors = slurp(scratch / "err.txt");
  std::cout << "a label of 20 MB: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds
            << " s\n";
  expectCleanExit();
  // The menu's log lines go to the standard output.
  const std::string log = slurp(scratch / "out.txt");
  EXPECT_EQ(1u, count(log, "menu/main.xml: the label \"long\" has a text longer than the 65536 characters")) << log;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// Twelve list boxes on the main page, whose start-up script fills each with 4096 rows of a
// 65536-character datum, the first box with rows of 65536-character texts too: rows that would
// take gigabytes stop at the menu's 16 MiB of rows with one line naming the menu file (the first
// box's 64th row of 68 + 2 x 131072 bytes), each row is measured once, and the page shows.
TEST_F(menu_bounds_test, TwelveListBoxesOfLongRows) {
  std::string boxes;
  for (int n = 1; n <= 12; ++n)
    boxes += "<widget type=\"list_box\"><name>rows" + std::to_string(n) + "</name><left>" + std::to_string(50 * n - 40) +
             "</left><top>300</top><right>" + std::to_string(50 * n) +
             "</right><bottom>380</bottom><font><name>DejaVu Sans</name><size>10</size></font></widget>\n";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(startWithWidgets(boxes, "local d, w = 'd', 'W' for i = 1, 16 do d, w = d .. d, w .. w end\n"
                                                  "for b = 1, 12 do for i = 1, 4096 do\n"
                                                  "  ListBox.AddItem('rows' .. b, b == 1 and w or ('row ' .. i), d)\n"
                                                  "end end"));
  const double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  std::cout << "twelve list boxes of long rows: the page showed after " << shown << " s, peak resident memory "
            << (peak >> 20) << " MiB, SIGTERM took " << seconds << " s\n";
  expectCleanExit();
  const std::string log = slurp(scratch / "out.txt");
  EXPECT_EQ(1u, count(log, "menu/main.xml: the list box \"rows1\" does not take a row of 262212 bytes")) << log;
  EXPECT_EQ(0u, count(log, "the most it keeps")) << log;
  // A script that loops over long texts may be stopped at its time limit with a line, which takes
  // longer on a busy machine; no call of the lists stalls it where it cannot be stopped.
  EXPECT_EQ(0u, count(log, "could not be stopped")) << log;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, size_t(3) << 29) << "peak resident memory " << (peak >> 20) << " MiB";
}

// A modder's main page that reaches every list call and chooser: twelve list boxes filled by the
// start-up script with 4096 rows of a 65536-character datum through AddItem and InsertItem, their
// texts and data then lengthened through SetItemText and SetItemData, each box cleared and filled
// again; twelve edit boxes the page's show script makes choosers of 1024 texts of a 15,000,000-
// letter line of strings.txt. The rows and the choosers' texts stop at the menu's 16 MiB of widget
// texts, told in one line naming the menu file, and the page shows.
TEST_F(menu_bounds_test, EveryListCallAndChooserOfAMenu) {
  std::string widgets;
  for (int n = 1; n <= 12; ++n) {
    const std::string left = std::to_string(50 * n - 40), right = std::to_string(50 * n);
    widgets += "<widget type=\"list_box\"><name>rows" + std::to_string(n) + "</name><left>" + left +
               "</left><top>300</top><right>" + right +
               "</right><bottom>380</bottom><font><name>DejaVu Sans</name><size>10</size></font></widget>\n"
               "<widget type=\"edit_box\"><name>pick" + std::to_string(n) + "</name><left>" + left +
               "</left><top>390</top><right>" + right + "</right><bottom>400</bottom></widget>\n";
  }
  copyData();
  ASSERT_TRUE(editData("strings.txt", "[MENU_START,1]", "[LONG,9000]" + std::string(15000000, 'L') + "\n[MENU_START,1]"));
  ASSERT_TRUE(editData("menu/main.xml", "<name>Main</name>",
                       "<name>Main</name><show_script>local m = game_menu_c:instance()\n"
                       "for c = 1, 12 do for i = 1, 1024 do m:addChooserText('pick' .. c, 9000) end end</show_script>"));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(startWithWidgets(
      widgets, "local d = 'd' for i = 1, 16 do d = d .. d end\n"
               "local dd = d .. d for b = 1, 12 do local box = 'rows' .. b\n"
               "  for i = 1, 2048 do ListBox.AddItem(box, 'r', d) ListBox.InsertItem(box, 1, 'r', d) end\n"
               "  for i = 1, 4096 do ListBox.SetItemText(box, i, d) ListBox.SetItemData(box, -1, dd) end\n"
               "  ListBox.DeleteItem(box, -1)\n"
               "  for i = 1, 4096 do ListBox.InsertItem(box, -1, d, d) end\n"
               "end",
      false));
  const double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  std::cout << "every list call and chooser: the page showed after " << shown << " s, peak resident memory "
            << (peak >> 20) << " MiB, SIGTERM took " << seconds << " s\n";
  expectCleanExit();
  // Rows and choosers share the menu's one budget of widget texts, whose one line the rows' refusal
  // (the start-up script runs before the page's show) told. A script that loops over long texts may
  // be stopped at its time limit with a line, which takes longer on a busy machine.
  expectTextsRefused("the list box \"rows");
  EXPECT_LT(peak, size_t(3) << 29) << "peak resident memory " << (peak >> 20) << " MiB";
}

// Twelve text boxes on the main page that the start-up script and the page's show fill with 2^22
// line feeds each, and a button whose enter script fills one more of a hundred text boxes with
// them each time the pointer crosses it, a hundred times: each box keeps a widget's 65536 line feeds and
// counts them with their lines (2883584 bytes), the boxes past the menu's 16 MiB of widget texts
// are refused with one line naming the menu file, and memory stays where the page left it.
TEST_F(menu_bounds_test, TextBoxesOfLineFeedsAndAButtonThatFillsOneMoreEachCrossing) {
  std::string boxes;
  for (int n = 1; n <= 112; ++n)
    boxes += "<widget type=\"text_box\"><name>t" + std::to_string(n) + "</name><left>" +
             std::to_string(50 * ((n - 1) % 12) + 10) + "</left><top>300</top><right>" +
             std::to_string(50 * ((n - 1) % 12) + 50) +
             "</right><bottom>380</bottom><font><name>DejaVu Sans</name><size>10</size></font></widget>\n";
  const std::string twelve = "lineFeeds = '\\n' for i = 1, 22 do lineFeeds = lineFeeds .. lineFeeds end\n"
                             "for b = 1, 12 do Paragraph.SetText('t' .. b, lineFeeds) end";
  boxes += "<widget type=\"button\"><name>filler</name><left>500</left><top>400</top><right>600</right>"
           "<bottom>440</bottom><auto_size>0</auto_size><enter_script>"
           "crossed = (crossed or 12) + 1 Paragraph.SetText('t' .. crossed, lineFeeds)</enter_script></widget>\n";
  copyData();
  ASSERT_TRUE(editData("menu/main.xml", "<name>Main</name>", "<name>Main</name><show_script>" + twelve + "</show_script>"));
  ASSERT_NO_FATAL_FAILURE(startWithWidgets(boxes, twelve, false));
  const size_t shown = peakMemoryOf(game);
  widget_rect_s button;
  button.left = 500, button.top = 400, button.right = 600, button.bottom = 440;
  for (int crossing = 0; crossing < 100; ++crossing) {
    ASSERT_EQ(0, onDisplay("xdotool mousemove --sync " + std::to_string(screenX(button, 550)) + " " +
                           std::to_string(screenY(button, 420)) + " sleep 0.3 mousemove --sync 10 10 sleep 0.3"));
  }
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  std::cout << "text boxes of line feeds: peak resident memory " << (shown >> 20) << " MiB with the page shown, "
            << (peak >> 20) << " MiB after 100 crossings, SIGTERM took " << seconds << " s\n";
  expectCleanExit();
  // The start-up script's sixth box passes the budget: each holds 4 x 65536 + 40 x 65536 bytes.
  expectTextsRefused("the text box \"t6\" does not take a text of 2883584 bytes");
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
  // The crossings' texts are refused before they are converted: a hundred of them add nothing to
  // what the game holds. The sanitizers' build keeps what is freed a while longer, tens of MB of a
  // running page; a hundred boxes kept would add 290 MB (each took 170 MB when kept whole).
  EXPECT_LT(peak - shown, size_t(128) << 20) << (shown >> 20) << " MiB, then " << (peak >> 20) << " MiB";
}

// Sixty edit boxes on the main page that the start-up script gives 2^25 letters each, and forty
// the controller gives a 15,000,000-letter line of strings.txt (setEditBoxText): each keeps a
// widget's 65536 letters, all a hundred within the menu's 16 MiB, the page shows drawing only what
// each box's area shows, and SIGTERM ends the game promptly.
TEST_F(menu_bounds_test, EditBoxesOfLongTextsFromAScriptAndFromStrings) {
  std::string boxes;
  for (int n = 1; n <= 100; ++n)
    boxes += "<widget type=\"edit_box\"><name>e" + std::to_string(n) + "</name><left>" +
             std::to_string(50 * (n % 12) + 10) + "</left><top>" + std::to_string(300 + 12 * (n / 12)) +
             "</top><right>" + std::to_string(50 * (n % 12) + 50) + "</right><bottom>" +
             std::to_string(310 + 12 * (n / 12)) +
             "</bottom><font><name>DejaVu Sans</name><size>8</size></font></widget>\n";
  copyData();
  ASSERT_TRUE(editData("strings.txt", "[MENU_START,1]", "[LONG,9000]" + std::string(15000000, 'L') + "\n[MENU_START,1]"));
  ASSERT_NO_FATAL_FAILURE(startWithWidgets(
      boxes, "local s = 'W' for i = 1, 25 do s = s .. s end\n"
             "for b = 1, 60 do Input.SetText('e' .. b, s) end\n"
             "local m = game_menu_c:instance() for b = 61, 100 do m:setEditBoxText('e' .. b, 9000) end",
      false));
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  std::cout << "edit boxes of long texts: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds
            << " s\n";
  expectCleanExit();
  const std::string log = expectTextsRefused("");
  EXPECT_EQ(0u, count(log, "ran longer")) << log;
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// 20,000 labels on the main page that the start-up script gives 65536 letters each: the labels
// past the menu's 16 MiB of widget texts keep theirs, refused with one line naming the menu file,
// each label is measured once rather than every frame, and the page shows.
TEST_F(menu_bounds_test, TwentyThousandLabelsOfLongTexts) {
  std::string labels;
  for (int n = 1; n <= 20000; ++n)
    labels += "<widget type=\"label\"><name>l" + std::to_string(n) +
              "</name><left>10</left><top>440</top><right>630</right><bottom>460</bottom>"
              "<font><name>DejaVu Sans</name><size>14</size></font></widget>\n";
  ASSERT_NO_FATAL_FAILURE(startWithWidgets(
      labels, "local s = 'W' for i = 1, 16 do s = s .. s end\nfor b = 1, 20000 do Label.SetText('l' .. b, s) end"));
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  std::cout << "20,000 labels of long texts: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took "
            << seconds << " s\n";
  expectCleanExit();
  // The 128th label passes the budget (with the page's own texts); a script that loops over many
  // labels may be stopped at its time limit with a line, which takes longer on a busy machine.
  expectTextsRefused("the label \"l128\" does not take a text of 131072 bytes");
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

}  // namespace menu_bounds
}  // namespace
