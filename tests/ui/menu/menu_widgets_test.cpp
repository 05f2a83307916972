// The controller's widget access: choosers, text boxes and scroll bars, dialogs with their texts
// and the automatic close, the "#" text pass, label texts, and the bar pictures; then the script
// class that page scripts call it through.

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include <lua.hpp>

#include "foundation/script/script.h"
#include "game/mission/state_game.h"
#include "game/script/game_package.h"
#include "tests/app/object/app_fixture.h"
#include "tests/foundation/stream_capture.h"
#include "tests/render/font/font_test_support.h"
#include "tests/peak_memory.h"
#include "tests/ui/menu/menu_app_fixture.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/text_box.h"
#include "ui/menu/ui_package_support.h"

using namespace menu_test;

namespace {

// Text 602 is longer than the 65536 characters a widget keeps.
const std::string LONG_STRING = "[LONG,602]" + std::string(70000, 'L') + "\n";
const std::string STRINGS_TEXT =
    "[ONE,1]one\n[TWO,2]two\n[THREE,3]three\n[NUMBER,23]twenty-three\n[OK,47]OK\n[CANCEL,48]Cancel\n"
    "[CLOSING,571]closing soon\n[LINES,600]first|second\n[TITLE,601]title\n" + LONG_STRING;
const char* const STRINGS = STRINGS_TEXT.c_str();

// Widgets of a menu page: an edit box, a text box, a list box, a label, three pictures.
class menu_widgets_test : public menu_app_fixture_c {
protected:
  menu_widgets_test() : menu_app_fixture_c(STRINGS) {}
  void SetUp() override {
    menu_app_fixture_c::SetUp();
    write("menu/menu.lua",
          "menu_file = 'menu/main.xml'\ndialogs_file = 'menu/dialogs.xml'\n"
          "bar_min = 'bars/min.png'\nbar_med = 'bars/med.png'\nbar_max = 'bars/max.png'\n");
    write("menu/main.xml",
          "<menu><page><name>Main</name>"
          "<widget type='edit_box'><name>choice</name>" + rect(0, 0, 100, 20) + "</widget>"
          "<widget type='edit_box'><name>other</name>" + rect(0, 30, 100, 50) + "</widget>"
          "<widget type='text_box'><name>story</name>" + rect(0, 60, 200, 300) + FONT + "</widget>"
          "<widget type='text_box'><name>short</name>" + rect(0, 310, 200, 320) + FONT +
          "<text>#600</text></widget>"
          "<widget type='list_box'><name>list</name>" + rect(300, 0, 400, 30) + FONT + "</widget>"
          "<widget type='label'><name>caption</name>" + rect(300, 40, 400, 60) + "<text>#23</text></widget>"
          "<widget type='label'><name>letters</name>" + rect(300, 40, 400, 60) + "<text>#abc</text></widget>"
          "<widget type='label'><name>trailing</name>" + rect(300, 40, 400, 60) + "<text>#3rd</text></widget>"
          "<widget type='label'><name>bare</name>" + rect(300, 40, 400, 60) + "<text>#</text></widget>"
          "<widget type='edit_box'><name>hashed</name>" + rect(300, 40, 400, 60) + "<text>#23</text></widget>"
          "<widget type='button'><name>go</name>" + rect(300, 70, 400, 90) + "<text>#23</text></widget>"
          "<widget type='button'><name>plain</name>" + rect(300, 70, 400, 90) + "<text>23</text></widget>"
          "<widget type='picture_box'><name>p1</name>" + rect(0, 400, 10, 410) + "</widget>"
          "<widget type='picture_box'><name>p2</name>" + rect(20, 400, 30, 410) + "</widget>"
          "<widget type='picture_box'><name>p3</name>" + rect(40, 400, 50, 410) + "</widget>"
          "</page></menu>");
    write("menu/dialogs.xml",
          "<menu><page><name>Decoration</name>"
          "<widget type='label'><name>text1</name>" + rect(0, 0, 100, 20) + "<text>file one</text></widget>"
          "<widget type='label'><name>text2</name>" + rect(0, 30, 100, 50) + "<text>#601</text></widget>"
          "<widget type='button'><name>BUTTON1</name>" + rect(0, 60, 100, 80) + "<text>file button</text></widget>"
          "<widget type='edit_box'><name>button2</name>" + rect(0, 90, 100, 110) + "<text>edit</text></widget>"
          "<widget type='label'><name>button2</name>" + rect(0, 90, 100, 110) + "<text>second of the name</text>"
          "</widget>"
          "<widget type='text_box'><name>short</name>" + rect(0, 120, 200, 130) + FONT + "<text>#600</text></widget>"
          "</page><page><name>Other</name>"
          "<widget type='text_box'><name>text2</name>" + rect(0, 0, 200, 40) + FONT + "<text>paragraph</text></widget>"
          "</page><page><name>Message</name></page>"
          "<page><name>Scripted</name><show_script>game_menu_c:instance():setLabelText('text1', 2)</show_script>"
          "<widget type='label'><name>text1</name>" + rect(0, 0, 100, 20) + "</widget></page></menu>");
  }

  game_menu_c& loaded() {
    game_menu_c& menu = startedMenu();
    return menu;
  }
  template <class T>
  static T* widget(game_menu_c& _menu, gui_application_c* _app, const char* _class, const char* _name) {
    return static_cast<T*>(_menu.findWidget(_app, _class, _name));
  }
  static std::u16string editText(game_menu_c& _menu, const char* _name) {
    return widget<edit_box_c>(_menu, _menu.menuApp.get(), "edit_box_c", _name)->getText();
  }
  static std::u16string labelText(game_menu_c& _menu, gui_application_c* _app, const char* _name) {
    return widget<label_c>(_menu, _app, "label_c", _name)->getText();
  }
};

TEST_F(menu_widgets_test, RangeChoosersCountStatesFromTheMinimum) {
  game_menu_c& menu = loaded();
  EXPECT_TRUE(menu.isChooserUndefined("choice"));
  EXPECT_EQ(-1, menu.getChooserState("choice"));
  EXPECT_EQ(-1, menu.getChooserNumStates("choice"));

  menu.setChooserMax("choice", 5);
  const game_menu_c::chooser_s& c = menu.choosers.begin()->second;
  EXPECT_EQ(0, c.min);
  EXPECT_EQ(5, c.max);
  EXPECT_EQ(6, menu.getChooserNumStates("CHOICE"));
  EXPECT_EQ(u"", editText(menu, "choice"));  // nothing shown yet
  menu.setChooserMin("choice", 3);
  EXPECT_EQ(3, menu.getChooserNumStates("choice"));
  menu.setChooserMin("choice", 7);
  EXPECT_EQ(7, c.min);
  EXPECT_EQ(7, c.max);
  EXPECT_EQ(1, menu.getChooserNumStates("choice"));

  menu.setChooserMin("other", 10);
  menu.setChooserMax("other", 20);
  menu.setChooserState("other", 2);
  EXPECT_EQ(u"12", editText(menu, "other"));
  EXPECT_EQ(12, menu.getChooserState("other"));
  // States outside 0..count-1 are refused; next and previous do not wrap.
  for (int state : {-1, 11, 100}) menu.setChooserState("other", state);
  EXPECT_EQ(12, menu.getChooserState("other"));
  menu.setChooserState("other", 10);
  menu.setChooserNext("other");
  EXPECT_EQ(20, menu.getChooserState("other"));
  menu.setChooserState("other", 0);
  menu.setChooserPrev("other");
  EXPECT_EQ(u"10", editText(menu, "other"));
  // The widest range stops counting at INT_MAX states.
  menu.setChooserMin("other", INT_MIN);
  menu.setChooserMax("other", INT_MAX);
  EXPECT_EQ(INT_MAX, menu.getChooserNumStates("other"));
  menu.setChooserState("other", INT_MAX - 1);
  menu.setChooserNext("other");
  EXPECT_EQ(INT_MAX - 1 + INT_MIN, menu.getChooserState("other"));
  // A chooser needs its edit box; unloading forgets every chooser.
  menu.setChooserMax("story", 3);
  EXPECT_TRUE(menu.isChooserUndefined("story"));
  menu.unloadMenu();
  EXPECT_TRUE(menu.choosers.empty());
}

// A script's bound that narrows a chooser takes a state the new range does not hold back to the
// range's last, so the number shown (the minimum plus the state) stays within the bounds, however
// near the ends of the int range they are. Each row starts from a fresh chooser: a list of three
// texts (l) or the range 0..first, then the state, then the new bound.
TEST_F(menu_widgets_test, AStatePastANarrowedRangeBecomesItsLast) {
  const struct {
    bool list;
    int first, state;
    bool min;  // the new bound is a minimum (else a maximum)
    int bound, count, shown;
  } cases[] = {
      {false, 5, 5, true, 3, 3, 5},                           // state 5 of 0..5, then 3..5: state 2
      {false, 5, 2, true, 1, 5, 3},                           // a state the range holds is kept
      {false, INT_MAX, INT_MAX - 1, true, 2, INT_MAX - 1, INT_MAX},
      {false, INT_MAX, 10, true, INT_MAX, 1, INT_MAX},
      {false, 100, 60, false, 40, 41, 40},
      {true, 0, 2, true, INT_MAX, 1, INT_MAX},                // a list's state 2, then a range of one
      {true, 0, 1, false, 1, 2, 1},
  };
  game_menu_c& menu = loaded();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.state << " " << c.bound);
    menu.choosers.clear();
    if (c.list) {
      for (int id : {1, 2, 3}) menu.addChooserText("choice", id);
    } else {
      menu.setChooserMax("choice", c.first);
    }
    menu.setChooserState("choice", c.state);
    ASSERT_EQ(c.state, menu.choosers.begin()->second.current);
    if (c.min)
      menu.setChooserMin("choice", c.bound);
    else
      menu.setChooserMax("choice", c.bound);
    EXPECT_EQ(c.count, menu.getChooserNumStates("choice"));
    EXPECT_EQ(c.shown, menu.getChooserState("choice"));
    // Set again, the state shows its number.
    menu.setChooserState("choice", menu.choosers.begin()->second.current);
    const std::string shown = std::to_string(c.shown);
    EXPECT_EQ(std::u16string(shown.begin(), shown.end()), editText(menu, "choice"));
  }
}

TEST_F(menu_widgets_test, ListChoosersShowTheirTextsAndStopAtTheLast) {
  game_menu_c& menu = loaded();
  menu.addChooserText("choice", 1);
  EXPECT_EQ(u"one", editText(menu, "choice"));
  menu.addChooserText("choice", 2);
  menu.addChooserText("choice", 3);
  menu.addChooserText("choice", 999);  // unknown: an empty text
  EXPECT_EQ(4, menu.getChooserNumStates("choice"));
  EXPECT_EQ(u"one", editText(menu, "choice"));
  menu.setChooserNext("choice");
  menu.setChooserNext("choice");
  EXPECT_EQ(u"three", editText(menu, "choice"));
  EXPECT_EQ(2, menu.getChooserState("choice"));
  menu.setChooserNext("choice");
  EXPECT_EQ(u"", editText(menu, "choice"));
  menu.setChooserNext("choice");
  EXPECT_EQ(3, menu.getChooserState("choice"));
  // A text longer than a widget keeps is kept as far as a widget keeps it, whether a string's or
  // the controller's own.
  menu.addChooserText("other", 602);
  menu.addChooserWideText("other", std::u16string(70000, u'w'));
  edit_box_c* other = widget<edit_box_c>(menu, menu.menuApp.get(), "edit_box_c", "other");
  EXPECT_EQ(std::u16string(65536, u'L'), menu.choosers.at(other).texts.at(0));
  EXPECT_EQ(std::u16string(65536, u'w'), menu.choosers.at(other).texts.at(1));
}

// A page script adding texts in a loop: a chooser keeps 1024, the next are not added, told once in
// one line naming the menu file and the chooser until the menus are loaded again.
TEST_F(menu_widgets_test, AChooserKeepsAtMost1024TextsAndTellsTheFirstRefusalOnce) {
  game_menu_c& menu = loaded();
  ASSERT_EQ(1024u, game_menu_c::MAX_CHOOSER_TEXTS);
  log_capture_c lines;
  for (int i = 0; i < 1100; ++i) menu.addChooserText("choice", 1 + i % 3);
  EXPECT_EQ(1024, menu.getChooserNumStates("choice"));
  const std::string line = std::string(menu.menuFile.c_str()) +
                           ": addChooserText: the chooser \"choice\" already holds 1024 texts, the most it keeps; no "
                           "more are added\n";
  EXPECT_EQ(line, lines.str());
  // Unloaded, the menus forget the choosers and will tell a refusal again.
  menu.unloadMenu();
  EXPECT_FALSE(menu.chooserRefusalTold);
}

// A chooser's texts count against the budget its menu's widget texts share (16 MiB), a text as its
// 32-byte record and 2 bytes a code unit. Text 602 keeps 65536 units: 32 + 131072 = 131104 bytes.
// The loaded main menu's texts hold 236 bytes (the box "short" 4 x 12 + 3 x 40 for "first",
// "second" and the line feed, "twenty-three" twice, "three", "#23" and "23"). "choice", a range
// first, takes the text "one" (38 bytes) and 100 texts of 602 without showing one: 13110674.
// "other" takes one and shows it (131072), then 25 more: 16650450; one more would pass 16777216.
// The first refusal is told in one line naming the menu file; a refused first text makes no
// chooser; a short text still fits in the bytes left; unloading the menus gives every byte back.
TEST_F(menu_widgets_test, ChooserTextsCountAgainstTheMenusBudget) {
  game_menu_c& menu = loaded();
  ASSERT_EQ(size_t(16) << 20, gui_text::MAX_MENU_TEXT_BYTES);
  ASSERT_EQ(32u, game_menu_c::chooserTextBytes(0));
  const std::shared_ptr<gui_text::text_budget_s> budget = menu.menuApp->getWidgetTexts();
  EXPECT_EQ(236u, budget->held);
  log_capture_c lines;
  menu.setChooserMax("choice", 5);
  menu.addChooserText("choice", 1);
  EXPECT_EQ(236u + 38, budget->held);
  for (int i = 0; i < 100; ++i) menu.addChooserText("choice", 602);
  EXPECT_EQ(size_t(13110674), budget->held);
  for (int i = 0; i < 30; ++i) menu.addChooserText("other", 602);
  EXPECT_EQ(101, menu.getChooserNumStates("choice"));
  EXPECT_EQ(26, menu.getChooserNumStates("other"));
  EXPECT_EQ(size_t(16650450), budget->held);
  menu.addChooserText("hashed", 602);
  EXPECT_TRUE(menu.isChooserUndefined("hashed"));
  menu.addChooserText("hashed", 1);
  EXPECT_EQ(1, menu.getChooserNumStates("hashed"));
  EXPECT_EQ(u"one", editText(menu, "hashed"));
  // The text's 38 bytes; "one" in the box takes the 6 bytes of "#23".
  EXPECT_EQ(size_t(16650450 + 38), budget->held);
  EXPECT_EQ(std::string(menu.menuFile.c_str()) +
                ": the chooser \"other\" does not take a text of 131104 bytes: the widgets of the menu already hold "
                "16650450 of the 16777216 bytes their texts may take\n",
            lines.str());
  menu.unloadMenu();
  EXPECT_EQ(0u, budget->held);
}

// Every road by which a line of "strings.txt" reaches a widget keeps a widget's 65536 code units of
// it, and the widget's bytes count them: a label, an edit box, a text box, a dialog's label and
// button, a chooser and the box it shows its text in.
TEST_F(menu_widgets_test, EveryRoadOfAStringsLineKeepsAWidgetsText) {
  game_menu_c& menu = loaded();
  const std::u16string kept(65536, u'L');
  const struct {
    const char* road;
    std::function<void()> call;
    std::function<const widget_c*()> widget;
    std::function<std::u16string()> text;
    size_t bytes;
  } roads[] = {
      {"setLabelText", [&] { menu.setLabelText("caption", 602); },
       [&] { return widget<label_c>(menu, menu.menuApp.get(), "label_c", "caption"); },
       [&] { return labelText(menu, menu.menuApp.get(), "caption"); }, 131072},
      {"setEditBoxText", [&] { menu.setEditBoxText("other", 602); },
       [&] { return widget<edit_box_c>(menu, menu.menuApp.get(), "edit_box_c", "other"); },
       [&] { return editText(menu, "other"); }, 131072},
      {"setTextBoxString", [&] { menu.setTextBoxString("story", 602); },
       [&] { return widget<text_box_c>(menu, menu.menuApp.get(), "text_box_c", "story"); },
       [&] { return std::u16string(widget<text_box_c>(menu, menu.menuApp.get(), "text_box_c", "story")->getText()); },
       4 * 65536 + 40},
      {"addChooserText", [&] { menu.addChooserText("choice", 602); },
       [&] { return widget<edit_box_c>(menu, menu.menuApp.get(), "edit_box_c", "choice"); },
       [&] { return editText(menu, "choice"); }, 131072},
      {"showDialog: text", [&] { menu.showDialog("Decoration", 602, 0, 602, 0, nullptr, nullptr); },
       [&] { return widget<label_c>(menu, menu.dialogApp.get(), "label_c", "text1"); },
       [&] { return labelText(menu, menu.dialogApp.get(), "text1"); }, 131072},
      {"showDialog: button", [] {},
       [&] { return widget<button_c>(menu, menu.dialogApp.get(), "button_c", "button1"); },
       [&] { return std::u16string(widget<button_c>(menu, menu.dialogApp.get(), "button_c", "button1")->getText()); },
       131072},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    road.call();
    EXPECT_TRUE(road.text() == kept);
    EXPECT_EQ(road.bytes, road.widget()->getTextBytes());
  }
  // The chooser's own copy of the text.
  edit_box_c* choice = widget<edit_box_c>(menu, menu.menuApp.get(), "edit_box_c", "choice");
  EXPECT_TRUE(menu.choosers.at(choice).texts.at(0) == kept);
  EXPECT_EQ(131104u, menu.choosers.at(choice).charge.getBytes());
}

// A line of "strings.txt" of millions of letters is read and converted only as far as a widget
// keeps it, whichever road takes it to a widget: made whole, each road would take some 30 MB.
TEST_F(menu_widgets_test, AStringsLineOfMillionsOfLettersCostsEachRoadNoMoreThanAWidgetsText) {
  write("strings.txt", STRINGS_TEXT + "[HUGE,603]" + std::string(15000000, 'H') + "\n");
  app.reset();
  app.reset(new app_c(platform, nullptr, "Test Maker\\Test Game", false));
  game_menu_c& menu = loaded();
  const peak_memory_c peak;
  menu.setLabelText("caption", 603);
  menu.setEditBoxText("other", 603);
  menu.setTextBoxString("story", 603);
  menu.addChooserText("choice", 603);
  menu.showDialog("Decoration", 603, 0, 603, 0, nullptr, nullptr);
  const long used = peak.used();
  const std::u16string kept(65536, u'H');
  EXPECT_TRUE(labelText(menu, menu.menuApp.get(), "caption") == kept);
  EXPECT_TRUE(editText(menu, "other") == kept);
  EXPECT_TRUE(labelText(menu, menu.dialogApp.get(), "text1") == kept);
  EXPECT_LT(used, 24L << 20) << (used >> 20) << " MiB";
}

TEST_F(menu_widgets_test, ThreeTextsAndTwoStepsShowTheThirdAndAThirdStepChangesNothing) {
  game_menu_c& menu = loaded();
  for (int id : {1, 2, 3}) menu.addChooserText("choice", id);
  for (int step = 0; step < 2; ++step) menu.setChooserNext("choice");
  EXPECT_EQ(u"three", editText(menu, "choice"));
  menu.setChooserNext("choice");
  EXPECT_EQ(u"three", editText(menu, "choice"));
  EXPECT_EQ(2, menu.getChooserState("choice"));
}

// A bound of a range moves the other bound when it passes it and makes the chooser a range; a
// text makes it a list again. Each row starts from a fresh chooser.
TEST_F(menu_widgets_test, ChooserBoundsAndTextsSetTheKindAndCount) {
  struct case_s {
    const char* steps;  // m: min 10, M: max 5, t: text 1
    int kind, min, max, count;
  };
  const case_s cases[] = {
      {"mM", 0, 5, 5, 1},   // a maximum below the minimum lowers the minimum
      {"Mm", 0, 10, 10, 1}, // a minimum above the maximum raises the maximum
      {"tm", 0, 10, 10, 1}, // a list chooser given a bound becomes a range
      {"tM", 0, 0, 5, 6},
      {"mt", 1, 10, 10, 1}, // a range given a text becomes a list of its texts
      {"ttM", 0, 0, 5, 6},
  };
  game_menu_c& menu = loaded();
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.steps);
    menu.choosers.clear();
    for (const char* step = c.steps; *step; ++step) {
      if (*step == 'm') menu.setChooserMin("choice", 10);
      if (*step == 'M') menu.setChooserMax("choice", 5);
      if (*step == 't') menu.addChooserText("choice", 1);
    }
    ASSERT_EQ(1u, menu.choosers.size());
    const game_menu_c::chooser_s& chooser = menu.choosers.begin()->second;
    EXPECT_EQ(c.kind, chooser.kind);
    EXPECT_EQ(c.min, chooser.min);
    EXPECT_EQ(c.max, chooser.max);
    EXPECT_EQ(c.count, menu.getChooserNumStates("choice"));
    EXPECT_EQ(0, chooser.current);
  }
}

TEST_F(menu_widgets_test, BarPicturesFollowTheChooserState) {
  game_menu_c& menu = loaded();
  menu.setChooserMax("choice", 5);
  const auto files = [&] {
    std::string joined;
    for (const char* name : {"p1", "p2", "p3"})
      joined += widget<picture_box_c>(menu, menu.menuApp.get(), "picture_box_c", name)->getFilename() + " ";
    std::replace(joined.begin(), joined.end(), '\\', '/');
    return joined;
  };
  menu.setChooserState("choice", 0);
  menu.setupPaski("p1", "p2", "p3", "choice");
  EXPECT_EQ("bars/min.png bars/max.png bars/min.png ", files());
  menu.setChooserState("choice", 2);
  menu.setupPaski("p1", "p2", "missing", "choice");
  const std::string two = files();
  EXPECT_EQ("bars/max.png bars/min.png bars/min.png ", two);
  // A state outside 0..2 changes nothing.
  menu.setChooserState("choice", 4);
  menu.setupPaski("p1", "p2", "p3", "choice");
  EXPECT_EQ(two, files());
}

TEST_F(menu_widgets_test, TextBoxesBreakLinesAtBarsAndScrollOnlyWhenTheLinesDoNotFit) {
  game_menu_c& menu = loaded();
  text_box_c* story = widget<text_box_c>(menu, menu.menuApp.get(), "text_box_c", "story");
  text_box_c* shortBox = widget<text_box_c>(menu, menu.menuApp.get(), "text_box_c", "short");
  // The "#" pass gave the short box two lines, which are taller than the box.
  EXPECT_EQ(u"first\nsecond", shortBox->getText());
  menu.setTextBoxText("story", u"alpha|beta");
  EXPECT_EQ(u"alpha\nbeta", story->getText());
  ASSERT_EQ(2u, story->getLines().size());
  EXPECT_EQ(nullptr, story->getVerticalBar());
  menu.setTextBoxText("story", wstring_c(40, u'|') + u"end");
  EXPECT_NE(nullptr, story->getVerticalBar());
  menu.setTextBoxString("story", 2);
  EXPECT_EQ(nullptr, story->getVerticalBar());

  // updateScrollBar: a list box by its rows, a text box by its lines, any other widget left alone.
  EXPECT_EQ(nullptr, shortBox->getVerticalBar());
  menu.updateScrollBar("SHORT");
  EXPECT_NE(nullptr, shortBox->getVerticalBar());
  list_box_c* list = widget<list_box_c>(menu, menu.menuApp.get(), "list_box_c", "list");
  list->addItem(u"a", u"");
  menu.updateScrollBar("list");
  EXPECT_EQ(nullptr, list->getVerticalBar());
  for (int i = 0; i < 5; ++i) list->addItem(u"more", u"");
  menu.updateScrollBar("list");
  EXPECT_NE(nullptr, list->getVerticalBar());
  label_c* caption = widget<label_c>(menu, menu.menuApp.get(), "label_c", "caption");
  const std::u16string before = caption->getText();
  menu.updateScrollBar("caption");
  EXPECT_EQ(before, caption->getText());
}

// While a dialog is open its page is the active one: the text box of the name there gets its bar,
// the menu page's box of the same name is left as it is.
TEST_F(menu_widgets_test, WhileADialogIsOpenTheScrollBarOfItsPageIsUpdated) {
  game_menu_c& menu = loaded();
  menu.showDialog("decoration", 0, 0, 0, 0, nullptr, nullptr);
  ASSERT_TRUE(menu.dialogOpen);
  text_box_c* inDialog = widget<text_box_c>(menu, menu.dialogApp.get(), "text_box_c", "short");
  text_box_c* inMenu = widget<text_box_c>(menu, menu.menuApp.get(), "text_box_c", "short");
  ASSERT_NE(nullptr, inDialog);
  ASSERT_NE(nullptr, inMenu);
  ASSERT_EQ(u"first\nsecond", inDialog->getText());
  EXPECT_EQ(nullptr, inDialog->getVerticalBar());
  EXPECT_EQ(nullptr, inMenu->getVerticalBar());
  menu.updateScrollBar("short");
  EXPECT_NE(nullptr, inDialog->getVerticalBar());
  EXPECT_EQ(nullptr, inMenu->getVerticalBar());
}

// Content exactly as tall as the widget fits: the bar shows only for one row or line more.
TEST_F(menu_widgets_test, ScrollBarsShowOnlyWhenTheContentIsTallerThanTheWidget) {
  game_menu_c& menu = loaded();
  text_box_c* story = widget<text_box_c>(menu, menu.menuApp.get(), "text_box_c", "story");
  list_box_c* list = widget<list_box_c>(menu, menu.menuApp.get(), "list_box_c", "list");
  menu.setTextBoxText("story", u"line");  // lays the text out, which gives the line height
  ASSERT_GT(story->getLineHeight(), 0);
  list->addItem(u"row", u"");  // measures the rows
  ASSERT_GT(list->getRowHeight(), 0);
  story->setRect(0, 60, 200, 60 + 3 * story->getLineHeight());
  list->setRect(300, 0, 400, 3 * list->getRowHeight());
  for (int rows : {3, 4}) {
    SCOPED_TRACE(rows);
    std::u16string text = u"line";
    for (int i = 1; i < rows; ++i) text += u"|line";
    menu.setTextBoxText("story", text);
    ASSERT_EQ(size_t(rows), story->getLines().size());
    EXPECT_EQ(rows > 3, story->getVerticalBar() != nullptr);
    list->clear();
    for (int i = 0; i < rows; ++i) list->addItem(u"row", u"");
    menu.updateScrollBar("list");
    EXPECT_EQ(rows > 3, list->getVerticalBar() != nullptr);
  }
}

TEST_F(menu_widgets_test, TheTextPassReplacesHashNumbersInBothPageSets) {
  game_menu_c& menu = loaded();
  EXPECT_EQ(u"twenty-three", labelText(menu, menu.menuApp.get(), "caption"));
  EXPECT_EQ(u"", labelText(menu, menu.menuApp.get(), "letters"));  // string 0 does not exist
  EXPECT_EQ(u"twenty-three", widget<button_c>(menu, menu.menuApp.get(), "button_c", "go")->getText());
  EXPECT_EQ(u"23", widget<button_c>(menu, menu.menuApp.get(), "button_c", "plain")->getText());
  EXPECT_EQ(u"title", labelText(menu, menu.dialogApp.get(), "text2"));
  // The number is the leading digits; a bare mark reads as 0; edit boxes keep their text.
  EXPECT_EQ(u"three", labelText(menu, menu.menuApp.get(), "trailing"));
  EXPECT_EQ(u"", labelText(menu, menu.menuApp.get(), "bare"));
  EXPECT_EQ(u"#23", editText(menu, "hashed"));

  menu.setLabelText("CAPTION", 1);
  EXPECT_EQ(u"one", labelText(menu, menu.menuApp.get(), "caption"));
  menu.setLabelText("caption", 12345);
  EXPECT_EQ(u"", labelText(menu, menu.menuApp.get(), "caption"));
  menu.setEditBoxText("choice", 2);
  EXPECT_EQ(u"two", editText(menu, "choice"));
  // The pilot's name comes from the profile; without one nothing changes.
  menu.showPlayersName("caption");
  EXPECT_EQ(u"", labelText(menu, menu.menuApp.get(), "caption"));
  menu.getBridges().pilotName = [] { return wstring_c(u"Kowalski"); };
  menu.showPlayersName("caption");
  EXPECT_EQ(u"Kowalski", labelText(menu, menu.menuApp.get(), "caption"));
}

TEST_F(menu_widgets_test, DialogsTakeTheTextsOfIdsAboveZeroIntoTheirFirstWidgetOfEachName) {
  game_menu_c& menu = loaded();
  gui_application_c* dialogs = menu.dialogApp.get();
  button_c* button1 = widget<button_c>(menu, dialogs, "button_c", "button1");
  // Ids of 0 keep the file's texts.
  menu.showDialog("decoration", 0, 0, 0, 0, nullptr, nullptr);
  EXPECT_TRUE(menu.dialogOpen);
  EXPECT_TRUE(dialogs->isStarted());
  EXPECT_EQ(u"file one", labelText(menu, dialogs, "text1"));
  EXPECT_EQ(u"file button", button1->getText());
  EXPECT_EQ(0.0, menu.dialogCloseTime);
  // So do ids below 0.
  menu.showDialog("decoration", -1, -601, -47, 0, nullptr, nullptr);
  EXPECT_EQ(u"file one", labelText(menu, dialogs, "text1"));
  EXPECT_EQ(u"title", labelText(menu, dialogs, "text2"));
  EXPECT_EQ(u"file button", button1->getText());

  menu.showDialog("Decoration", 1, 999, 47, 48, "first", "second");
  EXPECT_EQ(u"one", labelText(menu, dialogs, "text1"));
  EXPECT_EQ(u"", labelText(menu, dialogs, "text2"));
  EXPECT_EQ(u"OK", button1->getText());
  // The first widget named button2 is an edit box, which takes no text; the label after it is not reached.
  EXPECT_EQ(u"edit", widget<edit_box_c>(menu, dialogs, "edit_box_c", "button2")->getText());
  EXPECT_EQ(u"second of the name", static_cast<label_c*>(dialogs->getCurrentPage()->getWidget(4))->getText());
  EXPECT_EQ("first", menu.dialogScript1);
  EXPECT_EQ("second", menu.dialogScript2);

  // The one-argument form clears the scripts; an unknown page leaves the dialog page set where it is.
  menu.showDialog("nowhere");
  EXPECT_EQ("Decoration", dialogs->getCurrentPage()->getName());
  EXPECT_EQ("", menu.dialogScript1);
  EXPECT_EQ("", menu.dialogScript2);
  menu.showDialog("Other", 0, 0, 0, 0, "kept");
  EXPECT_EQ("Other", dialogs->getCurrentPage()->getName());
  EXPECT_EQ("kept", menu.dialogScript1);
  EXPECT_EQ("", menu.dialogScript2);
  // Only labels and buttons take a text: a text box named text2 is left alone.
  menu.showDialog("Other", 0, 601, 0, 0, nullptr, nullptr);
  EXPECT_EQ(u"paragraph", widget<text_box_c>(menu, dialogs, "text_box_c", "text2")->getText());
}

// A dialog's message is broken into lines between words at the label's width. Every character
// here is 10 pixels wide, a space too.
TEST_F(menu_widgets_test, TextsWrapBetweenWordsAtAWidth) {
  const game_menu_c::text_measure_f tenEach = [](const char16_t*, size_t _length) { return int(_length) * 10; };
  const struct {
    const char16_t* text;
    int width;
    const char16_t* wrapped;
  } cases[] = {
      {u"", 100, u""},
      {u"aaaa bbbb cccc", 100, u"aaaa bbbb\ncccc"},          // 90 fits, 140 does not
      {u"aaaa bbbb", 90, u"aaaa bbbb"},                       // exactly the width fits
      {u"aaaa bbbb", 89, u"aaaa\nbbbb"},                     // one pixel less does not
      {u"aaa   bbb", 50, u"aaa\nbbb"},                       // the spaces at the break go
      {u"a longword b", 30, u"a\nlongword\nb"},             // a wide word keeps a line of its own
      {u"abcdefghijkl", 50, u"abcdefghijkl"},                 // and is not cut
      {u"aaaa\nbbbb cccc dddd", 100, u"aaaa\nbbbb cccc\ndddd"},  // a line feed starts a new line
      {u"a b", 0, u"a\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(std::u16string(c.wrapped), game_menu_c::wrapToWidth(wstring_c(c.text), c.width, tenEach));
  }
}

// A message of a widget's 65536 characters of one-letter words in a dialog label as wide as a
// modder likes stays on one line, and wrapping it measures each character a few times, not the
// line again at each word: measured so, 32768 words cost some 2 x 10^9 characters measured, and
// the dialog's show held its script past its time limit where it could not be stopped.
TEST_F(menu_widgets_test, AWrapMeasuresEachCharacterAFewTimesHoweverLongTheLine) {
  size_t measured = 0;
  const game_menu_c::text_measure_f counted = [&measured](const char16_t*, size_t _length) {
    measured += _length;
    return int(_length) * 10;
  };
  std::u16string words;
  for (int i = 0; i < 32768; ++i) words += u"a ";
  const wstring_c text(words.data(), words.size());
  EXPECT_EQ(words, game_menu_c::wrapToWidth(text, INT_MAX, counted));
  EXPECT_LE(measured, 4 * words.size());
  // At a width of ten words a line, the same text breaks into 3277 lines.
  measured = 0;
  const wstring_c wrapped = game_menu_c::wrapToWidth(text, 190, counted);
  EXPECT_EQ(3276, std::count(wrapped.begin(), wrapped.end(), u'\n'));
  EXPECT_EQ(u"a a a a a a a a a a\na", wrapped.substr(0, 21));
  EXPECT_LE(measured, 4 * words.size());
  // A line measured in pieces is as wide as measured whole: here every character is 10 pixels wide
  // and a V kerns 5 pixels closer to a space after it, so "AV AV AV" is 70 wide.
  const game_menu_c::text_measure_f kerned = [](const char16_t* _s, size_t _n) {
    int w = int(_n) * 10;
    for (size_t k = 0; k + 1 < _n; ++k) w -= _s[k] == u'V' && _s[k + 1] == u' ' ? 5 : 0;
    return w;
  };
  const struct {
    const char16_t* text;
    int width;
    const char16_t* wrapped;
  } cases[] = {
      {u"AV AV AV", 70, u"AV AV AV"},
      {u"AV AV AV", 69, u"AV AV\nAV"},
      {u"AV AV AV AV", 70, u"AV AV AV\nAV"},
      {u"AV AV AV AV AV AV", 70, u"AV AV AV\nAV AV AV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(std::u16string(c.wrapped), game_menu_c::wrapToWidth(wstring_c(c.text), c.width, kerned));
  }
}

// A dialog's wrapped message keeps the lines its label's height holds, the first at least; the
// last one kept ends in "...", shortened until it fits the width with it. Every character is 10
// pixels wide and every line 20 tall here.
TEST_F(menu_widgets_test, AWrappedMessageStopsAtTheHeightOfItsLabel) {
  int measures = 0;
  const game_menu_c::text_size_f sized = [&measures](const char16_t* _s, size_t _n, int& _w, int& _h) {
    ++measures;
    size_t widest = 0, line = 0, lines = 1;
    for (size_t k = 0; k < _n; ++k) {
      if (_s[k] == u'\n') {
        ++lines;
        line = 0;
      } else {
        widest = std::max(widest, ++line);
      }
    }
    _w = int(widest) * 10;
    _h = int(lines) * 20;
  };
  const std::u16string pair = u"\U0001F600";
  const struct {
    std::u16string text;
    int width, height;
    std::u16string kept;
  } cases[] = {
      {u"aaaa\nbbbb\ncccc", 100, 60, u"aaaa\nbbbb\ncccc"},    // three lines fit
      {u"aaaa\nbbbb\ncccc", 100, 59, u"aaaa\nbbbb..."},        // one pixel less: two
      {u"aaaa\nbbbb\ncccc", 100, 40, u"aaaa\nbbbb..."},
      {u"aaaa\nbbbb\ncccc", 100, 39, u"aaaa..."},               // one
      {u"aaaa\nbbbb\ncccc", 100, 0, u"aaaa..."},                // the first line at least
      {u"aaaaaaaaa\nb", 100, 20, u"aaaaaaa..."},                 // shortened to fit with the mark
      {u"aaaaaa" + pair + u"b\nc", 100, 20, u"aaaaaa..."},      // never half a pair
      {u"aaaaaaaaaaaaaaaaaaaa\nb", 20, 20, u"..."},             // nothing of it fits beside the mark
      {u"one line however long it is", 10, 0, u"one line however long it is"},
      {u"", 100, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(c.kept, game_menu_c::cutToHeight(wstring_c(c.text), c.width, c.height, sized));
  }
  // A message of 3277 lines, the last one kept a line of 65536 letters: a few measures.
  std::u16string many;
  for (int i = 0; i < 3276; ++i) many += u"a a a a a\n";
  many = u"b\n" + std::u16string(65536, u'w') + u"\n" + many;
  measures = 0;
  const wstring_c kept = game_menu_c::cutToHeight(wstring_c(many), 400, 45, sized);
  EXPECT_EQ(u"b\n" + std::u16string(37, u'w') + u"...", kept);
  EXPECT_LE(measures, 24);
}

TEST_F(menu_widgets_test, Text571ClosesTheDialogAfterTwentySecondsAndRunsTheSecondScript) {
  game_menu_c& menu = loaded();
  for (int text1 : {571, 1}) {
    SCOPED_TRACE(text1);
    lua_pushnil(menu.menuLua);
    lua_setglobal(menu.menuLua, "ran");
    menu.showDialog("Decoration", text1, 0, 0, 0, "ran = 'one'", "ran = 'two'");
    advanceSeconds(19.5);
    core->tick();
    menu.update(0);
    EXPECT_TRUE(menu.dialogOpen);
    advanceSeconds(1.0);
    core->tick();
    menu.update(0);
    EXPECT_EQ(text1 != 571, menu.dialogOpen);
    lua_getglobal(menu.menuLua, "ran");
    EXPECT_STREQ(text1 == 571 ? "two" : nullptr, lua_tostring(menu.menuLua, -1));
    lua_pop(menu.menuLua, 1);
    menu.exitDialog();
  }
}

TEST_F(menu_widgets_test, ThePasswordPageJoinsTheNetworkGameInsteadOfOpening) {
  game_menu_c& menu = loaded();
  // The page has no "ip" box: the join has no address and starts nothing. It opens no page of that
  // name, only the join's message that nothing was chosen, without the scripts and the closing
  // time given for the password page.
  for (const char* page : {"pAsSwOrD", "PASSWORD"}) {
    SCOPED_TRACE(page);
    menu.showDialog(page, 571, 0, 0, 0, "s", nullptr);
    EXPECT_FALSE(menu.levelStartRequested);
    EXPECT_TRUE(menu.dialogOpen);
    EXPECT_EQ("Message", std::string(menu.dialogApp->getCurrentPage()->getName()));
    EXPECT_EQ("", menu.dialogScript1);
    EXPECT_EQ(0.0, menu.dialogCloseTime);
    menu.exitDialog();
  }
}

TEST_F(menu_widgets_test, ListBoxSelectionIsReadFromTheMenuPageSetOnly) {
  game_menu_c& menu = loaded();
  EXPECT_EQ(-1, menu.getListBoxSelected("list"));
  list_box_c* list = widget<list_box_c>(menu, menu.menuApp.get(), "list_box_c", "list");
  list->addItem(u"a", u"");
  list->addItem(u"b", u"");
  list->select(1);
  menu.showDialog("Decoration");
  EXPECT_EQ(1, menu.getListBoxSelected("LIST"));
  EXPECT_EQ(-1, menu.getListBoxSelected("text1"));
  // Other widget operations follow the dialog while it is open.
  menu.setLabelText("caption", 1);
  EXPECT_EQ(u"twenty-three", labelText(menu, menu.menuApp.get(), "caption"));
  menu.setLabelText("text1", 2);
  EXPECT_EQ(u"two", labelText(menu, menu.dialogApp.get(), "text1"));
}

// --- The script class.

class menu_script_test : public menu_widgets_test {
protected:
  void SetUp() override {
    addGamePackageOpener(tolua_ui_package_open);
    menu_widgets_test::SetUp();
  }
  void TearDown() override {
    menu_widgets_test::TearDown();
    removeGamePackageOpener(tolua_ui_package_open);
  }
  // Runs _code in the menu page set's state; the error message, empty on success.
  std::string run(game_menu_c& _menu, const std::string& _code) {
    lua_State* state = _menu.menuLua;
    if (luaL_loadstring(state, _code.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
      const std::string message = lua_tostring(state, -1);
      lua_pop(state, 1);
      return message;
    }
    return "";
  }
  // A global of the menu state as a number; booleans as 1 and 0.
  static double number(game_menu_c& _menu, const char* _name) {
    lua_getglobal(_menu.menuLua, _name);
    const double value = lua_isboolean(_menu.menuLua, -1) ? lua_toboolean(_menu.menuLua, -1) : lua_tonumber(_menu.menuLua, -1);
    lua_pop(_menu.menuLua, 1);
    return value;
  }
};

TEST_F(menu_script_test, ArgumentErrorsFollowTheBindingRules) {
  game_menu_c& menu = loaded();
  EXPECT_NE(std::string::npos,
            run(menu, "game_menu_c.instance()")
                .find(":1: error in function 'instance'.\n     argument #1 is '[no object]'; 'game_menu_c' expected.\n"));
  // A name and four numbers match no form of showDialog: the seven-argument form reports it.
  EXPECT_NE(std::string::npos,
            run(menu, "game_menu_c:instance():showDialog('Decoration', 1, 2, 3, 4)")
                .find(":1: error in function 'showDialog'.\n     argument #7 is '[no object]'; 'string' expected.\n"));
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_NE(std::string::npos, run(menu, "game_menu_c:instance():mod(1, 0)").find("division by zero"));
  EXPECT_EQ("", run(menu, "r = game_menu_c:instance():mod(-7, 3)"));
  EXPECT_EQ(-1, number(menu, "r"));
}

TEST_F(menu_script_test, EachFormOfShowDialogAndTheWidgetFunctionsReachTheController) {
  game_menu_c& menu = loaded();
  menu.backgroundAnimations["intro"].mode = 2;
  menu.backgroundAnimations["loop"].mode = 2;
  EXPECT_EQ("", run(menu, "game_menu_c:instance():showDialog('Decoration')"));
  EXPECT_TRUE(menu.dialogOpen);
  EXPECT_EQ("", run(menu, "game_menu_c:instance():showDialog('Decoration', 1, 0, 47, 0, 'a')"));
  EXPECT_EQ("a", menu.dialogScript1);
  EXPECT_EQ(u"one", labelText(menu, menu.dialogApp.get(), "text1"));
  EXPECT_EQ("", run(menu, "game_menu_c:instance():showDialog('Decoration', 571, '2', 0, 0, nil, 'b')"));
  EXPECT_EQ("", menu.dialogScript1);
  EXPECT_EQ("b", menu.dialogScript2);
  EXPECT_GT(menu.dialogCloseTime, 0.0);
  EXPECT_EQ("", run(menu, "game_menu_c:instance():exitDialog()"));
  EXPECT_FALSE(menu.dialogOpen);

  EXPECT_EQ("", run(menu,
                    "local m = game_menu_c:instance()\n"
                    "undefined = m:isChooserUndefined('choice')\n"
                    "m:setChooserMin('choice', 2) m:setChooserMax('choice', 5.9) m:setChooserNext('choice')\n"
                    "r1, r2 = m:getChooserState('choice'), m:getChooserNumStates('choice')\n"
                    "m:setChooserPrev('choice') m:setChooserState('choice', 3)\n"
                    "r3, defined = m:getChooserState('choice'), not m:isChooserUndefined('choice')\n"
                    "m:setLabelText('caption', 3) m:setEditBoxText('other', 47) m:addChooserText('other', 48)\n"
                    "m:setPictureBoxImage('p1', nil) m:updateScrollBar('list') m:setupPaski('p1', 'p2', 'p3', 'x')\n"
                    "r4 = m:getListBoxSelected('list')\n"
                    "m:playBackAnim('intro') m:playBriefing(7)\n"
                    "m:startCredits() m:stopCredits()\n"));
  EXPECT_EQ(1, number(menu, "undefined"));
  EXPECT_EQ(1, number(menu, "defined"));
  EXPECT_EQ(3, number(menu, "r1"));
  EXPECT_EQ(4, number(menu, "r2"));
  EXPECT_EQ(5, number(menu, "r3"));
  EXPECT_EQ(-1, number(menu, "r4"));
  EXPECT_EQ(u"three", labelText(menu, menu.menuApp.get(), "caption"));
  EXPECT_EQ(u"Cancel", editText(menu, "other"));  // the new list chooser shows its text
  EXPECT_EQ(&menu.backgroundAnimations["intro"], menu.currentAnimation);
  EXPECT_EQ(std::vector<int>{7}, menu.playedBriefings);
  EXPECT_TRUE(menu.briefingSpeech);
  // Without force the switched animation that has not run yet stays; the default forces.
  EXPECT_EQ("", run(menu, "game_menu_c:instance():playBackAnim('loop', false)"));
  EXPECT_EQ(&menu.backgroundAnimations["intro"], menu.currentAnimation);
  EXPECT_EQ("", run(menu, "game_menu_c:instance():playBackAnim('loop')"));
  EXPECT_EQ(&menu.backgroundAnimations["loop"], menu.currentAnimation);
  EXPECT_EQ("", run(menu, "local m = game_menu_c:instance() m:stopBriefing() m:resetBriefings()"));
  EXPECT_FALSE(menu.briefingSpeech);
  EXPECT_TRUE(menu.playedBriefings.empty());
}

// The 33 registrations of the menu flow, the 34 of the planes, levels, pilots and saves, the 14 of
// network games and the 63 of options and key bindings: every name is a function of the class
// table (showDialog once, holding its three forms), and nothing else is.
TEST_F(menu_script_test, TheClassTableHoldsItsFunctions) {
  const std::vector<std::string> names = {
      "instance", "Quit", "startLevel", "legalLevel", "showDialog", "exitDialog", "dialogB1", "dialogB2",
      "goToPage", "setPictureBoxImage", "setLabelText", "setEditBoxText", "addChooserText", "setChooserMin",
      "setChooserMax", "setChooserNext", "setChooserPrev", "setChooserState", "isChooserUndefined",
      "getChooserState", "getChooserNumStates", "getListBoxSelected", "updateScrollBar", "setupPaski",
      "startCredits", "stopCredits", "mod", "playBackAnim", "playBriefing", "stopBriefing", "resetBriefings",
      // Planes, levels, pilots and saves.
      "getMenuPlaneIndex", "getCurrentPlaneIndex", "getCurrentPlane", "getPlanesNumber", "showPlaneBigImage",
      "showPlaneSmallImage", "showPlaneDescription", "showPlaneName", "planeBig_Refresh", "planeSmall_Refresh",
      "plane_Prev", "plane_Next", "plane_Refresh", "plane_PrevDecal", "plane_NextDecal", "plane_isPrevDecal",
      "plane_isNextDecal", "getCurrentLevel", "setCurrentLevel", "getNumberOfLevels", "shouldAskForSkipLevel",
      "showLevelImage", "showLevelImageFromSave", "showLevelImageFromHistorySave", "showLevelImageFromQuickSave",
      "showLevelName", "showLevelBriefing", "levelRefresh", "createNewPilot", "showPlayersName", "refreshSaves",
      "refreshHistory", "deleteSelectedSave", "refreshKillboard",
      // Network games.
      "getMinPlayers", "getMaxPlayers", "getMaxBots", "getCurrentMaxPlayers", "getGameMode", "getGameLimit",
      "insertServerName", "insertServerPassword", "insertPlayersName", "setPlayersName", "refreshServers",
      "createServer", "joinNetworkGame", "selectedServerNeedsPassword",
      // Options and key bindings.
      "setGamma", "getGamma", "setFCP", "getFCP", "setTreesDist", "getTreesDist", "setObjectsLOD", "getObjectsLOD",
      "setTexturesLOD", "getTexturesLOD", "setWaterLOD", "getWaterLOD", "setTerrainLOD", "getTerrainLOD",
      "setMusicVolume", "getMusicVolume", "setSoundsVolume", "getSoundsVolume", "setSpeechVolume", "getSpeechVolume",
      "setVerticalSync", "getVerticalSync", "setBerserk", "getBerserk", "setGlow", "getGlow", "setBlur", "getBlur",
      "setHeat", "getHeat", "setShadows", "getShadows", "setAntialias", "getAntialias", "setWeaponCamera",
      "getWeaponCamera", "setMouseSensitivity", "getMouseSensitivity", "setFlipX", "getFlipX", "setFlipY",
      "getFlipY", "setSteersMode", "getSteersMode", "getSteersSMC", "isSystemOpenAL", "setOpenAL", "isOpenALchanged",
      "isVideoSettingChanged", "setupVideoModeChooser", "getCurrentVideoMode", "changeVideoMode", "restoreVideoMode",
      "changeSpecialSettings", "setDefaultOptions", "saveOptions", "setDefaultActions", "saveActions", "setupAction",
      "setActionHighlight", "defineAction", "refreshAction", "getAction"};
  game_menu_c& menu = loaded();
  lua_State* state = menu.menuLua;
  lua_getglobal(state, "game_menu_c");
  ASSERT_TRUE(lua_istable(state, -1));
  for (const std::string& name : names) {
    lua_getfield(state, -1, name.c_str());
    EXPECT_TRUE(lua_isfunction(state, -1)) << name;
    lua_pop(state, 1);
  }
  std::vector<std::string> found;
  lua_pushnil(state);
  while (lua_next(state, -2) != 0) {
    if (lua_type(state, -2) == LUA_TSTRING && lua_isfunction(state, -1)) {
      const std::string key = lua_tostring(state, -2);
      if (key[0] != '_' && key[0] != '.') found.push_back(key);
    }
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(sorted, found);
}

// The dialog buttons run their scripts in the menu page set's state.
TEST_F(menu_script_test, DialogButtonsRunTheirScriptsFromScripts) {
  game_menu_c& menu = loaded();
  for (const char* button : {"dialogB1", "dialogB2"}) {
    SCOPED_TRACE(button);
    EXPECT_EQ("", run(menu, std::string("ran = nil game_menu_c:instance():showDialog('Decoration', 0, 0, 0, 0, "
                                        "\"ran = 1\", \"ran = 2\") game_menu_c:instance():") +
                                button + "()"));
    EXPECT_FALSE(menu.dialogOpen);
    EXPECT_EQ(button[7] - '0', number(menu, "ran"));
  }
}

// A nil name is the empty name: nothing is found and nothing happens.
TEST_F(menu_script_test, NilNamesFindNothing) {
  game_menu_c& menu = loaded();
  EXPECT_EQ("", run(menu,
                    "local m = game_menu_c:instance()\n"
                    "m:setLabelText(nil, 1) m:setEditBoxText(nil, 1) m:addChooserText(nil, 1)\n"
                    "m:setChooserMin(nil, 1) m:setChooserMax(nil, 2) m:setChooserNext(nil) m:setChooserPrev(nil)\n"
                    "m:setChooserState(nil, 1) m:setPictureBoxImage(nil, nil) m:updateScrollBar(nil)\n"
                    "m:setupPaski(nil, nil, nil, nil) m:goToPage(nil) m:playBackAnim(nil) m:playBriefing(nil or 0)\n"
                    "r1, r2, r3, r4 = m:getChooserState(nil), m:getChooserNumStates(nil),\n"
                    "  m:getListBoxSelected(nil), m:isChooserUndefined(nil)\n"
                    "m:showDialog(nil)\n"));
  EXPECT_EQ(-1, number(menu, "r1"));
  EXPECT_EQ(-1, number(menu, "r2"));
  EXPECT_EQ(-1, number(menu, "r3"));
  EXPECT_EQ(1, number(menu, "r4"));
  EXPECT_TRUE(menu.choosers.empty());
  // The nil page opens the dialog on the page the dialog page set has.
  EXPECT_TRUE(menu.dialogOpen);
  EXPECT_EQ("Decoration", menu.dialogApp->getCurrentPage()->getName());
  EXPECT_EQ("", run(menu, "game_menu_c:instance():setLabelText(nil, 1)"));
  EXPECT_EQ(u"file one", labelText(menu, menu.dialogApp.get(), "text1"));
}

// A dialog that opens takes its texts before its page's "On Show" runs, so the page script has the
// last word; a dialog replacing an open one has run the new page's "On Show" already.
TEST_F(menu_script_test, DialogTextsComeBeforeThePageScriptsOfAnOpeningDialog) {
  game_menu_c& menu = loaded();
  menu.showDialog("Scripted", 1, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(u"two", labelText(menu, menu.dialogApp.get(), "text1"));
  menu.showDialog("Decoration");
  menu.showDialog("Scripted", 1, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(u"one", labelText(menu, menu.dialogApp.get(), "text1"));
}

TEST_F(menu_script_test, StartLevelWithOnlyAGroupIsNoCampaignMission) {
  game_menu_c& menu = loaded();
  state_game_c level{level_bridges_s()};
  level.setCampaignMission(true);
  EXPECT_EQ("", run(menu, "game_menu_c:instance():startLevel('demo')"));
  EXPECT_FALSE(level.isCampaignMission());
  EXPECT_TRUE(menu.levelStartRequested);
  EXPECT_EQ("", run(menu, "game_menu_c:instance():legalLevel() game_menu_c:instance():goToPage('Main')"));
  EXPECT_TRUE(level.isCampaignMission());
  EXPECT_EQ("", run(menu, "game_menu_c:instance():Quit()"));
  EXPECT_TRUE(menu.quitRequested);
}

}  // namespace

namespace {

// With a string 9: "#9" reads the digit 9 ("#29" is 29, which has no string, not 2), and "#"
// followed by a letter reads as 0, which never names a string (the table skips ids below 1), even
// with digits after the letter. Only the first text id 571 closes a dialog by itself.
TEST_F(menu_widgets_test, DigitNineLettersReadAsZeroAndOnlyAFirst571Closes) {
  write("strings.txt", std::string(STRINGS) + "[ZERO,0]zero\n[NINE,9]nine\n");
  app.reset();
  app.reset(new app_c(platform, nullptr, "Test Maker\\Test Game", false));
  write("menu/main.xml",
        "<menu><page><name>Main</name>"
        "<widget type='label'><name>nine</name>" + rect(0, 0, 100, 20) + "<text>#9</text></widget>"
        "<widget type='label'><name>twentynine</name>" + rect(0, 30, 100, 50) + "<text>#29</text></widget>"
        "<widget type='label'><name>letters</name>" + rect(0, 60, 100, 80) + "<text>#abc</text></widget>"
        "<widget type='button'><name>go</name>" + rect(0, 90, 100, 110) + "<text>#x9</text></widget>"
        "</page></menu>");
  game_menu_c& menu = loaded();
  EXPECT_EQ(u"nine", labelText(menu, menu.menuApp.get(), "nine"));
  EXPECT_EQ(u"", labelText(menu, menu.menuApp.get(), "twentynine"));
  EXPECT_EQ(u"", labelText(menu, menu.menuApp.get(), "letters"));
  EXPECT_EQ(u"", widget<button_c>(menu, menu.menuApp.get(), "button_c", "go")->getText());

  menu.showDialog("Decoration", 1, 571, 571, 571, "a", "b");
  EXPECT_EQ(0.0, menu.dialogCloseTime);
  menu.exitDialog();
  menu.showDialog("Decoration", 571, 1, 0, 0, "a", "b");
  EXPECT_GT(menu.dialogCloseTime, 0.0);
  menu.exitDialog();
}

}  // namespace
