// The script library of the pages: page navigation, widget queries and setters by name, list
// boxes, registry values, the Math table with its generator, and the missing results without an
// application.

#include "tests/ui/gui/gui_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "foundation/math/random.h"
#include "foundation/script/script.h"
#include "tests/foundation/stream_capture.h"
#include "render/image/shared_image.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"

using namespace gui_test;

namespace {

// A number as the state's tostring writes it.
std::string numberText(double _value) {
  // Fourteen significant digits with sign, point and exponent come to about 21 characters, so 64
  // leaves ample room and nothing is cut.
  char text[64];
  std::snprintf(text, sizeof text, "%.14g", _value);
  return text;
}

// The state is bare: a join of its own for lists of names, and b() to note a boolean.
const char* const PRELUDE =
    "function join(t) local s = '' for i = 1, #t do s = s .. (i > 1 and ' ' or '') .. t[i] end return s end\n"
    "function b(x) if x then return 'true' end return 'false' end";

// Runs snippets in the application's own Lua state and offers three views of the outcome: run
// gives the error text, notesOf the lines passed to note, valueOf a single number. The widgets a
// test creates in C++ are the ones its snippets look up by name, so both sides can be checked
// against each other.
class GuiLibraries : public gui_test_c {
protected:
  void SetUp() override {
    gui_test_c::SetUp();
    // The base SetUp must come first, since it creates the application and its state. join and b
    // become globals there, so the later snippets can use them; a fatal failure here makes the
    // test framework skip the test body.
    ASSERT_EQ("", run(PRELUDE));
  }
  // Runs _code in the application's state; the error message, empty on success.
  std::string run(const std::string& _code) {
    lua_State* state = app_->getScriptState();
    // A failed load leaves its message on the stack and the || then skips the call; a failed call
    // replaces the chunk with its message. Either way exactly one value is left to pop, and on
    // success, with 0 results asked for, none.
    if (luaL_loadstring(state, _code.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
      // The message is copied before the pop, because the pointer Lua hands out is only good while
      // the string stays on the stack.
      const std::string message = lua_tostring(state, -1);
      lua_pop(state, 1);
      return message;
    }
    return "";
  }
  // The notes written by _code, which must succeed.
  notes_t notesOf(const std::string& _code) {
    const std::string error = run(_code);
    EXPECT_EQ("", error) << _code;
    // Taking the notes empties the shared list, so the next call sees only its own. An error is
    // reported but does not end the test, and whatever was noted before it is still returned.
    return takeNotes();
  }
  // The number _expression evaluates to.
  double valueOf(const std::string& _expression) {
    lua_State* state = app_->getScriptState();
    const std::string code = "return " + _expression;
    // One result is asked for, so an expression giving several values, such as Math.Frexp, yields
    // its first and one giving none yields nil.
    if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, 1, 0) != 0) {
      ADD_FAILURE() << _expression << ": " << lua_tostring(state, -1);
      lua_pop(state, 1);
      // NAN equals nothing, itself included, so a caller's equality check fails too instead of
      // passing by chance.
      return NAN;
    }
    // A result that is neither a number nor a numeric string reads as 0 here, so an expected 0
    // does not by itself prove that the script returned a number.
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
  }
  // Three pages A, B, C noting their events; the application started on A.
  void threePages() {
    // The order of creation is the order of the pages, which PAGE_FIRST, PAGE_NEXT and PAGE_LAST
    // follow.
    for (const char* name : {"A", "B", "C"}) notePageEvents(new gui_page_c(name, app_.get()));
    app_->start();
    // Starting shows page A and may leave notes; they are dropped so that the first step of a test
    // is compared with its own events alone.
    takeNotes();
  }
};

// The steps form one walk: each starts on the page where the one before it ended, so moving or
// removing a row changes what the later rows must expect.
TEST_F(GuiLibraries, NavigateStepsOncePerCallWithoutWrappingOrReshowingTheCurrentPage) {
  threePages();
  // An empty notes list means that no event ran, not even for the page already shown.
  // PAGE_BACKWARD goes by history, not by page order: after C to B it returns to C. The number 3.9
  // is cut to 3, which is PAGE_PREVIOUS, 17 matches no command, and Jump finds page B by the name
  // 'b'.
  struct step_s {
    const char* code;
    const char* page;
    notes_t notes;
  } steps[] = {
      {"Page.Navigate(PAGE_FIRST)", "A", {}},
      {"Page.Navigate(PAGE_PREVIOUS)", "A", {}},
      {"Page.Navigate(PAGE_NEXT)", "B", {"A hide", "B preload", "B show"}},
      {"Page.Navigate(PAGE_LAST)", "C", {"B hide", "C preload", "C show"}},
      {"Page.Navigate(PAGE_NEXT)", "C", {}},
      {"Page.Navigate(PAGE_LAST)", "C", {}},
      {"Page.Navigate(PAGE_PREVIOUS)", "B", {"C hide", "B preload", "B show"}},
      {"Page.Navigate(PAGE_BACKWARD)", "C", {"B hide", "C preload", "C show"}},
      {"Page.Navigate(3.9)", "B", {"C hide", "B preload", "B show"}},
      {"Page.Navigate(17)", "B", {}},
      {"Page.Navigate(PAGE_FIRST)", "A", {"B hide", "A preload", "A show"}},
      {"Page.Jump('b')", "B", {"A hide", "B preload", "B show"}},
      {"Page.Jump('nowhere')", "B", {}},
  };
  for (const step_s& s : steps) {
    EXPECT_EQ(s.notes, notesOf(s.code)) << s.code;
    EXPECT_EQ(s.page, app_->getCurrentPage()->getName()) << s.code;
  }
  // The last Jump failed, so the walk is still on B, and GetPages lists the pages in creation
  // order whatever was visited.
  EXPECT_EQ((notes_t{"B", "A B C"}),
            notesOf("note(Application.GetCurrentPage()) note(join(Application.GetPages()))"));
}

// With one page, first and last are the same page, so there is nowhere to go and the page is
// neither hidden nor shown again.
TEST_F(GuiLibraries, OnASinglePageNextAndPreviousDoNothing) {
  notePageEvents(new gui_page_c("Only", app_.get()));
  app_->start();
  takeNotes();
  EXPECT_EQ(notes_t{}, notesOf("Page.Navigate(PAGE_NEXT) Page.Navigate(PAGE_PREVIOUS) Page.Navigate(PAGE_FIRST)"));
}

// A page script filling a list box in a loop: the list keeps 4096 rows, each text cut to a widget's
// 65536 code units; a row more is not added (the count stays), told once for the list box in one
// line naming the script. A row past the menu's bytes is told as such, naming the menu file.
TEST_F(GuiLibraries, AListBoxKeepsAtMost4096RowsOfWidgetTexts) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  list_box_c* list = new list_box_c("List", page, nullptr);
  log_capture_c log;
  // InsertItem gives the row's number, AddItem the count.
  EXPECT_EQ((notes_t{"4096 1 4096"}),
            notesOf("local last for i = 1, 5000 do last = ListBox.AddItem('list', 'r' .. i) end\n"
                    "note(last, ListBox.InsertItem('list', 1, 'top'), ListBox.InsertItem('list', -1, 'end'))"));
  // Of the 5000 rows, 904 were refused, and the two inserts after them as well. A refused insert
  // still answers with a number, 1 for the top and 4096 for the end, so a script cannot tell a
  // refusal from that result.
  EXPECT_EQ(4096, list->getItemCount());
  // Had 'top' been inserted, it would stand here in place of r1.
  EXPECT_EQ(u"r1", list->getItemText(0));
  const std::string told = log.str();
  EXPECT_NE(std::string::npos,
            told.find(": ListBox.AddItem: the list box \"List\" already holds 4096 items, the most it keeps; no more "
                      "are added\n"))
      << told;
  // 906 calls were refused in all, yet only the first of them wrote a line.
  EXPECT_EQ(1, std::count(told.begin(), told.end(), '\n')) << told;
  // Clearing makes room again for rows and for the bytes they held. The next text is doubled 17
  // times to 131072 letters, twice what a row keeps.
  list->clear();
  EXPECT_EQ((notes_t{"1"}),
            notesOf("local w = 'w' for i = 1, 17 do w = w .. w end note(ListBox.AddItem('list', w))"));
  EXPECT_EQ(65536u, list->getItemText(0).size());
  // Rows of long data stop at the menu's byte budget (list_box_test works it out: 127 rows of a
  // 65536-character datum), told by the list box in one line naming the menu file.
  list->clear();
  // The refusal below begins with this name, so it has to be set before the rows are added.
  app_->setFileName("menu/rows.xml");
  // A second capture starts empty, which allows comparing the whole text with the one expected
  // line although the first capture still holds the earlier message.
  log_capture_c budget;
  EXPECT_EQ((notes_t{"127"}), notesOf("local d, n = 'd' for i = 1, 16 do d = d .. d end\n"
                                      "for i = 1, 200 do n = ListBox.AddItem('list', 'r', d) end note(n)"));
  // A row here costs 68 + 2 x (1 + 65536) = 131142 bytes, and 127 of them hold 16655034. One more
  // would make 16786176, above the limit of 16777216. The other 72 refused calls add no line, and
  // AddItem keeps answering 127.
  EXPECT_EQ("menu/rows.xml: the list box \"List\" does not take a row of 131142 bytes: the widgets of the menu "
            "already hold 16655034 of the 16777216 bytes their texts may take\n",
            budget.str());
  // The 122182 bytes left take a row of the text "r" and a datum of 61000 two-byte letters
  // (U+00E9): 68 + 2 x 61001 = 122070 bytes, though its 122001 bytes of UTF-8 would not fit.
  EXPECT_EQ((notes_t{"128"}),
            notesOf("local s, e, n = '\xc3\xa9', '', 61000\n"
                    "while n > 0 do if n - Math.Floor(n / 2) * 2 == 1 then e = e .. s end s = s .. s "
                    "n = Math.Floor(n / 2) end note(ListBox.AddItem('list', 'r', e))"));
  // Row 128 for the script is index 127 here. All 61000 letters arrived, counted as UTF-16 code
  // units and not as the 122000 bytes the script passed.
  EXPECT_EQ(61000u, list->getItemData(127).size());
}

// A script past its time limit is stopped by its next call of the library, at the line of the
// call, though the hook that stops scripts (every few thousand instructions) has not run yet:
// thousands of list calls of long texts fit between two of its runs. The call does nothing, and
// nothing after it runs. A limit of 0 puts every call past it; each call is the script's second
// line, a few instructions in.
TEST_F(GuiLibraries, ACallPastTheTimeLimitStopsTheScriptAtItsLine) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  list_box_c* list = new list_box_c("List", page, nullptr);
  // Sets both limits to 0 for one scope and puts the regular ones back on leaving it. The limits
  // are static, so without the destructor they would stay at 0 for whatever runs next in this
  // process.
  struct limits_s {
    limits_s() { script_c::setTimeLimits(0, 0); }
    ~limits_s() { script_c::setTimeLimits(script_c::CALL_TIME_LIMIT, script_c::SET_UP_TIME_LIMIT); }
  };
  // The last entries would do nothing even in time, one for a missing row and one for a widget of
  // another class. That they are stopped as well shows that the time is checked whether or not the
  // call finds something to act on.
  const char* const calls[] = {
      "ListBox.AddItem('list', 'r', 'd')",
      "ListBox.InsertItem('list', 1, 'r')",
      "ListBox.InsertItem('list', -1, 'r', 'd')",
      "ListBox.SetItemText('list', 1, 'r')",
      "ListBox.SetItemData('list', -1, 'd')",
      "ListBox.SetItemText('list', 2, 'r')",  // a missing row
      "ListBox.DeleteItem('list', 1)",
      "ListBox.DeleteItem('list', -1)",
      "ListBox.SelectItem('list', 1)",
      "Label.SetText('list', 'r')",  // not a label
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    // Each call starts from one row with known text and data and no selection, so a change by any
    // of them shows in the checks below.
    list->clear();
    ASSERT_TRUE(list->addItem(u"a", u"b"));
    log_capture_c log;
    {
      // The inner scope ends the zero limits before the checks, which run a snippet of their own.
      limits_s limits;
      EXPECT_FALSE(app_->runEventScript("P", "On Call", (std::string("done = 0\n") + call + "\ndone = 1").c_str()));
    }
    EXPECT_NE(std::string::npos,
              log.str().find("[string \"P:On Call\"]:2: the call of P:On Call ran longer than 0 s and was stopped\n"))
        << log.str();
    // 0 proves two things: the first line ran, and the third was never reached. The variable is a
    // global, so it outlives the stopped script.
    EXPECT_EQ(0, valueOf("done"));
    ASSERT_EQ(1, list->getItemCount());
    EXPECT_EQ(u"a", list->getItemText(0));
    EXPECT_EQ(u"b", list->getItemData(0));
    // -1 means that no row is selected, so the SelectItem entry had no effect either.
    EXPECT_EQ(-1, list->getSelected());
  }
}

// Every list call that takes a script's text keeps a widget's 65536 code units of it, whatever the
// text's length in bytes: 2^19 one-byte letters, 2^17 two-byte letters (U+00E9, 262144 bytes) and
// 2^16 four-byte letters (U+1F600, a surrogate pair each: 32768 of them are 65536 units).
TEST_F(GuiLibraries, EveryListCallKeepsAWidgetsTextOfAScriptsLongText) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  list_box_c* list = new list_box_c("List", page, nullptr);
  // Each letter is doubled to well over 65536 code units, so the text is cut in every case.
  // Cutting by bytes instead would keep too few of the letters that take two or four bytes.
  const struct {
    const char* letter;
    int doublings;
    std::u16string kept;
  } texts[] = {
      {"w", 19, std::u16string(65536, u'w')},
      {"\xc3\xa9", 17, std::u16string(65536, u'\u00e9')},
      {"\xf0\x9f\x98\x80", 16, [] {
         // The fill constructor repeats a single code unit, so a letter made of a surrogate pair
         // has to be appended as a string: 32768 pairs give 65536 units, and the cut falls between
         // two pairs.
         std::u16string pairs;
         for (int i = 0; i < 32768; ++i) pairs += u"\U0001F600";
         return pairs;
       }()},
  };
  // The flag tells which of a row's two strings took the long text and is to be compared. The last
  // two entries add a short row first, as there must be one to change.
  const struct {
    const char* call;
    bool data;
  } calls[] = {
      {"ListBox.AddItem('list', t, t)", false},
      {"ListBox.AddItem('list', 'r', t)", true},
      {"ListBox.InsertItem('list', 1, t)", false},
      {"ListBox.InsertItem('list', -1, 'r', t)", true},
      {"ListBox.AddItem('list', 'r') ListBox.SetItemText('list', 1, t)", false},
      {"ListBox.AddItem('list', 'r') ListBox.SetItemData('list', -1, t)", true},
  };
  for (const auto& text : texts) {
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(text.letter) + " " + call.call);
      // With the list empty, the row under test is the only one and sits at index 0, whether the
      // call adds it, inserts it at 1 or inserts it at the end.
      list->clear();
      // t is a local of the chunk, doubled as often as the table says: 19 doublings turn one
      // letter into 524288.
      notesOf(std::string("local t = '") + text.letter + "' for i = 1, " + std::to_string(text.doublings) +
              " do t = t .. t end " + call.call);
      ASSERT_EQ(1, list->getItemCount());
      // The strings are compared inside EXPECT_TRUE, so a mismatch does not print two texts of
      // 65536 units; the trace names the letter and the call instead.
      EXPECT_TRUE((call.data ? list->getItemData(0) : list->getItemText(0)) == text.kept);
    }
  }
  // So does the one text of every other widget that takes a script's text.
  label_c* label = new label_c("Label", page, nullptr);
  button_c* button = new button_c("Button", page, nullptr);
  text_box_c* paragraph = new text_box_c("Paragraph", page, nullptr);
  edit_box_c* input = new edit_box_c("Input", page, nullptr);
  // The getters differ in class, so each is wrapped in a function that is called after the script
  // has run and reads the text as it is then.
  const struct {
    const char* call;
    std::function<std::u16string()> kept;
  } setters[] = {
      {"Label.SetText('label', t)", [&] { return label->getText(); }},
      {"Button.SetText('button', t)", [&] { return button->getText(); }},
      {"Paragraph.SetText('paragraph', t)", [&] { return paragraph->getText(); }},
      {"Input.SetText('input', t)", [&] { return input->getText(); }},
  };
  for (const auto& text : texts) {
    for (const auto& setter : setters) {
      SCOPED_TRACE(std::string(text.letter) + " " + setter.call);
      // Nothing is cleared between rounds, since SetText replaces the text and each letter gives a
      // different one: a call that did nothing would leave the previous letter's text and fail the
      // check.
      notesOf(std::string("local t = '") + text.letter + "' for i = 1, " + std::to_string(text.doublings) +
              " do t = t .. t end " + setter.call);
      EXPECT_TRUE(setter.kept() == text.kept);
    }
  }
}

// Once the menu's refusal of a text is told, a script's text that cannot fit is refused before it
// is converted, and one that fits is still taken: with 70000 bytes left, a label takes 35000
// letters but not 35001, and a label that holds 10 letters takes 35010.
TEST_F(GuiLibraries, AScriptsTextIsTakenAsFarAsTheMenusBudgetHasRoom) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  label_c* label = new label_c("Label", page, nullptr);
  label_c* filler = new label_c("Filler", page, nullptr);
  // Two bytes a letter make 20 bytes held before the rows are added, which is why the sums below
  // subtract 70020 and not 70000.
  filler->setText(std::u16string(10, u'f'));
  // 16777216 - 70000 - 20 bytes in list rows of 68 bytes and a 131072-byte datum (131140 each),
  // and one of a shorter datum.
  list_box_c* list = new list_box_c("List", page, nullptr);
  // 16777216 - 70020 = 16707196 bytes are to be filled, and divided by 131140 that gives 127 full
  // rows.
  const size_t rows = (gui_text::MAX_MENU_TEXT_BYTES - 70020) / 131140;
  for (size_t i = 0; i < rows; ++i) ASSERT_TRUE(list->addItem(u"", std::u16string(65536, u'd').c_str()));
  // 16707196 - 127 x 131140 leaves 52416 bytes. Less the 68 of the row itself that is 52348, or
  // 26174 letters, with no odd byte lost in the division.
  const size_t rest = gui_text::MAX_MENU_TEXT_BYTES - 70020 - rows * 131140;
  ASSERT_TRUE(list->addItem(u"", std::u16string((rest - 68) / 2, u'd').c_str()));
  // The letter counts below only mean something if exactly 70000 bytes are free, so the test stops
  // here if the costs of a row no longer add up.
  ASSERT_EQ(gui_text::MAX_MENU_TEXT_BYTES - 70000, app_->getWidgetTexts()->held);
  log_capture_c log;
  // text(n) follows the binary digits of n: s doubles each round and is appended when the digit is
  // 1. For 5, t becomes 'x', s grows to four letters over two rounds, and the last digit makes t
  // five letters. This needs about 16 rounds for 35000 letters instead of 35000 appends.
  const std::string letters = "local function text(n) local t, s = '', 'x' while n > 0 do\n"
                              "  if n - Math.Floor(n / 2) * 2 == 1 then t = t .. s end s = s .. s n = Math.Floor(n / 2) end return t end\n";
  notesOf(letters + "Label.SetText('label', text(35001))");
  // A text over the budget is refused whole: 35001 letters need 70002 bytes, and the label stays
  // empty rather than taking the 35000 that would fit.
  EXPECT_EQ(u"", label->getText());
  EXPECT_NE(std::string::npos, log.str().find("the label \"Label\" does not take a text of 70002 bytes")) << log.str();
  // The same call again, now that the refusal has been logged, takes the path that judges the text
  // before converting it, and the outcome must be the same.
  notesOf(letters + "Label.SetText('label', text(35001))");
  EXPECT_EQ(u"", label->getText());
  // 35000 letters are exactly 70000 bytes, so a text that fills the budget to the last byte is
  // still accepted.
  notesOf(letters + "Label.SetText('label', text(35000))");
  EXPECT_EQ(35000u, label->getText().size());
  notesOf(letters + "Label.SetText('filler', text(35011))");
  // A refused text leaves the old one in place. The budget is full at this point, with the label
  // holding the 70000 bytes.
  EXPECT_EQ(10u, filler->getText().size());
  // Emptying the label gives its 70000 bytes back, which the next text needs.
  label->setText(u"");
  // The 20 bytes filler already holds count as free when its own text is replaced: 70000 + 20
  // bytes are 35010 letters.
  notesOf(letters + "Label.SetText('filler', text(35010))");
  EXPECT_EQ(35010u, filler->getText().size());
  // The budget now stands at exactly its limit, so the replaced text was given back once and the
  // new one counted once.
  EXPECT_EQ(gui_text::MAX_MENU_TEXT_BYTES, app_->getWidgetTexts()->held);
}

// The list goes from a b c to a b c d, as position 10 is past the end and appends, then to top a b
// c d, as position 0 inserts at the top. Names match in any case, and a missing list answers -1 or
// an empty text.
TEST_F(GuiLibraries, ListBoxItemsCountFromOneAndMinusOneMeansTheLast) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  list_box_c* list = new list_box_c("List", page, nullptr);
  new list_box_c("Empty", page, nullptr);
  EXPECT_EQ((notes_t{"1 2 3", "4 d", "1", "top a b c d", "last: d", "empty: ", "missing: -1 -1 -1 "}),
            notesOf("note(ListBox.AddItem('list', 'a'), ListBox.AddItem('LIST', 'b', 'x'), ListBox.AddItem('list', 'c'))\n"
                    "note(ListBox.InsertItem('list', 10, 'd'), ListBox.GetItemText('list', 4))\n"
                    "note(ListBox.InsertItem('list', 0, 'top'))\n"
                    "local t = {} for i = 1, ListBox.GetCount('list') do t[i] = ListBox.GetItemText('list', i) end\n"
                    "note(join(t))\n"
                    "note('last: ' .. ListBox.GetItemText('list', LB_ALLITEMS))\n"
                    "note('empty: ' .. ListBox.GetItemText('empty', -1))\n"
                    "note('missing:', ListBox.GetCount('none'), ListBox.AddItem('none', 'x'),"
                    " ListBox.GetSelectedCount('none'), ListBox.GetItemText('none', 1))"));
  EXPECT_EQ(5, list->getItemCount());
  // Index 2 is row 3 for the script, the row b. Its datum was given when it was second, so data
  // moves with its row when one is inserted above.
  EXPECT_EQ(u"x", list->getItemData(2));
  // Item numbers far outside the integers reach no item and insert at the top.
  EXPECT_EQ((notes_t{"1 ", "6"}), notesOf("ListBox.SelectItem('list', -1e20) ListBox.DeleteItem('list', 1e20)\n"
                                          "note(ListBox.InsertItem('list', -1e20, 'far'), ListBox.GetItemText('list', 1e20))\n"
                                          "ListBox.DeleteItem('list', 1) note(ListBox.GetCount('list') + 1)"));

  // The rows are top a b c d again, so row 3 is b and -1 in SetItemData reaches row 5. In
  // DeleteItem the same -1, LB_ALLITEMS, empties the whole list: the count is 0 afterwards, hence
  // the -1 noted last. Deselecting row 2 leaves row 3 selected, and GetSelected answers nil, not
  // an empty table, once nothing is.
  EXPECT_EQ((notes_t{"0 nil", "3 true false 1", "b x", "nil", "-1"}),
            notesOf("note(ListBox.GetSelectedCount('list'), (ListBox.GetSelected('list')))\n"
                    "ListBox.SelectItem('list', 3)\n"
                    "note(ListBox.GetSelected('list')[1], b(ListBox.IsItemSelected('list', 3)),"
                    " b(ListBox.IsItemSelected('list', 2)), ListBox.GetSelectedCount('list'))\n"
                    "ListBox.SetItemText('list', 3, 'b') ListBox.SetItemData('list', -1, 'x')\n"
                    "note(ListBox.GetItemText('list', 3), ListBox.GetItemData('list', 5))\n"
                    "ListBox.DeselectItem('list', 2) ListBox.DeselectItem('list', 3)\n"
                    "note((ListBox.GetSelected('list')))\n"
                    "ListBox.DeleteItem('list', 1) ListBox.DeleteItem('list', LB_ALLITEMS)\n"
                    "note(ListBox.GetCount('list') - 1)"));
}

TEST_F(GuiLibraries, WidgetsAreFoundByNameAmongTheTopLevelWidgetsAndByClass) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  button_c* toggle = new button_c("Toggle", page, nullptr);
  // Only a toggle button keeps a state set by script; the push button further down ignores
  // SetState.
  toggle->setStyle(button_c::STYLE_TOGGLE);
  button_c* push = new button_c("Push", page, nullptr);
  push->setText(u"go");
  picture_box_c* picture = new picture_box_c("Pic", page, nullptr);
  picture->setOpacity(0.25f);
  // The child has a parent and no page, so it is not among the page's top-level widgets and
  // GetOpacity answers -1 for it, as for a name that does not exist.
  picture_box_c* child = new picture_box_c("Child", nullptr, picture);
  child->setOpacity(0.5f);
  label_c* label = new label_c("Lbl", page, nullptr);
  label->setRect(10, 20, 110, 70);
  label->setVisible(false);

  // A missing state counts as 0, and 1.7 and '1' both read as 1. Opacity is given in percent, 0.25
  // as 25. SetVisible with 0 makes the label visible, because in Lua 0 is true. GetObjectType
  // answers 8 for an unknown name.
  EXPECT_EQ((notes_t{"1", "0", "1", "1", "-1", "go ", "25 -1", "true", "8 0 1 3"}),
            notesOf("Button.SetState('toggle', BTN_DOWN) note(Button.GetState('toggle'))\n"
                    "Button.SetState('toggle') note(Button.GetState('toggle'))\n"
                    "Button.SetState('toggle', 1.7) note(Button.GetState('toggle'))\n"
                    "Button.SetState('toggle', '1') note(Button.GetState('toggle'))\n"
                    "note(Button.GetState('lbl'))\n"
                    "note(Button.GetText('push'), Label.GetText('push'))\n"
                    "note(Image.GetOpacity('pic'), Image.GetOpacity('child'))\n"
                    "Label.SetVisible('lbl', 0) note(b(Label.IsVisible('lbl')))\n"
                    "note(Page.GetObjectType('nothing'), Page.GetObjectType('push'), Page.GetObjectType('lbl'),"
                    " Page.GetObjectType('pic'))"));
  EXPECT_EQ("", run("Button.SetState('push', BTN_DOWN)"));
  EXPECT_FALSE(push->isPushed());

  // Shared functions work on any class from any table; Hotspot moves a label as Label does.
  EXPECT_EQ((notes_t{"10 20 100 50", "40 50", "false"}),
            notesOf("local p, s = Label.GetPos('lbl'), Hotspot.GetSize('lbl') note(p.X, p.Y, s.Width, s.Height)\n"
                    "Hotspot.SetPos('lbl', 40, 50) p = Label.GetPos('lbl') note(p.X, p.Y)\n"
                    "Hotspot.SetEnabled('lbl', false) note(b(Label.IsEnabled('lbl')))"));
  // SetPos moves the whole widget: the left edge goes from 10 to 40 and the right from 110 to 140,
  // so the width of 100 stays.
  EXPECT_EQ(40, label->getLeft());
  EXPECT_EQ(140, label->getRight());
  EXPECT_FALSE(label->isSelfEnabled());

  EXPECT_EQ("", run("Image.SetOpacity('pic', 250)"));
  // Percentages are limited to 0 to 100 before they are divided, so 250 gives 1.0 and, below, -5
  // gives 0.0. Leaving the value out counts as 100.
  EXPECT_FLOAT_EQ(1.0f, picture->getSelfOpacity());
  EXPECT_EQ("", run("Image.SetOpacity('pic', 40)"));
  EXPECT_FLOAT_EQ(0.4f, picture->getSelfOpacity());
  EXPECT_EQ("", run("Image.SetOpacity('pic', -5) Label.SetText('lbl', 'hi')"));
  EXPECT_FLOAT_EQ(0.0f, picture->getSelfOpacity());
  EXPECT_EQ(u"hi", label->getText());
  EXPECT_EQ("", run("Image.SetOpacity('pic')"));
  EXPECT_FLOAT_EQ(1.0f, picture->getSelfOpacity());
  // The name must be a string.
  EXPECT_NE(std::string::npos, run("Label.GetText(nil)").find("bad argument #1"));
}

TEST_F(GuiLibraries, GetFileInfoOfAnUnreadableFileReportsThePlaceholder) {
  // The expected size and depth are read from an image loaded from a path that does not exist, not
  // written as constants, so the test holds whatever placeholder is used.
  const shared_image_c placeholder("no/such/file.png");
  const image_c& image = placeholder.getImage();
  EXPECT_EQ((notes_t{std::to_string(image.getWidth()) + " " + std::to_string(image.getHeight()) + " " +
                     std::to_string(image.getBitsPerPixel())}),
            notesOf("local i = Image.GetFileInfo('missing.png') note(i.Width, i.Height, i.BitDepth)"));
}

TEST_F(GuiLibraries, SlidersKeepTheRangeAsGiven) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  slider_c* slider = new slider_c("S", page, nullptr);
  slider->setRect(0, 0, 200, 16);
  slider->setRange(0, 10);
  slider->setPosition(4);
  // Taken under the range 0 to 10 at position 4, to be compared after the script has set a
  // reversed range.
  const double thumb = slider->getThumbPosition();
  EXPECT_EQ((notes_t{"20 5", "0 nil"}),
            notesOf("Slider.SetRange('s', 20, 5) local r = Slider.GetRange('s') note(r.Minimum, r.Maximum)\n"
                    "note(Slider.GetSliderPos('none'), (Slider.GetRange('none')))"));
  // The range 20 to 5 is stored and reported as given, without swapping its ends, but the thumb
  // does not move for it.
  EXPECT_EQ(thumb, slider->getThumbPosition());
  EXPECT_EQ("", run("Slider.SetRange('s', 0, 100) Slider.SetSliderPos('s', 30)"));
  EXPECT_EQ(30, slider->getPosition());
}

TEST_F(GuiLibraries, RegistryValuesNeedTheApplicationsNames) {
  new gui_page_c("P", app_.get());
  // Without a company and an application name nothing is stored, and LoadValue answers an empty
  // string rather than nil; otherwise the .. around it would raise an error.
  EXPECT_EQ((notes_t{"[]"}), notesOf("Application.SaveValue('s', 'k', 'v') note('[' .. Application.LoadValue('s', 'k') .. ']')"));
  app_->setCompanyName("Maker");
  app_->setAppName("Game");
  EXPECT_EQ((notes_t{"[v]"}), notesOf("Application.SaveValue('s', 'k', 'v') note('[' .. Application.LoadValue('s', 'k') .. ']')"));
  EXPECT_EQ("v", app_->loadValue("s", "k"));
  // Section and value name are not interchangeable: what was saved as s, k is not found as k, s.
  EXPECT_EQ("", app_->loadValue("k", "s"));
}

// What a menu keeps in the settings store is bounded: names of 64 bytes and texts of 4096 are
// saved, one byte more is refused (false, nothing saved, no script error), and a 32 MB text is
// refused each time, nothing written. A key's 1024 values are the most it keeps: the next new value
// is refused, while those it holds can still change. Each kind of refusal is written to the log
// once, naming the bound.
TEST_F(GuiLibraries, SavedValuesAreBoundedInSizeAndCountRefusedWithALine) {
  new gui_page_c("P", app_.get());
  app_->setCompanyName("Maker");
  app_->setAppName("Game");
  // The bare state has no string library: the texts are made here.
  lua_State* state = app_->getScriptState();
  const std::string name(64, 'n'), text(4096, 't'), big(size_t(32) << 20, 'x');
  for (const auto& global : {std::make_pair("name", &name), std::make_pair("text", &text), std::make_pair("big", &big)}) {
    // Lua copies the bytes and takes their length, so the globals do not depend on the C++ strings
    // afterwards.
    lua_pushlstring(state, global.second->data(), global.second->size());
    lua_setglobal(state, global.first);
  }
  // Section, value name and text are all at their largest allowed length at once, so each bound is
  // shown to include its limit.
  ASSERT_EQ("", run("Application.SaveValue(name, name, text)"));
  EXPECT_EQ(text, std::string(app_->loadValue(name.c_str(), name.c_str()).c_str()));
  // The order of the rows matters: the 32 MB text is refused for the same reason as the 4097-byte
  // one before it, so its line has already been written and none is expected.
  const struct {
    const char* call;
    const char* line;  // written the first time only
  } rows[] = {
      {"Application.SaveValue(name .. 'n', 'k', 'v')", "SaveValue: a section name of 65 bytes is longer than 64\n"},
      {"Application.SaveValue('s', name .. 'n', 'v')", "SaveValue: a value name of 65 bytes is longer than 64\n"},
      {"Application.SaveValue('s', 'k', text .. 't')", "SaveValue: a value text of 4097 bytes is longer than 4096\n"},
      {"Application.SaveValue('s', 'k', big)", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    log_capture_c log;
    // Four tries each, none of them a script error, must give together the one line or none.
    for (int n = 0; n < 4; ++n) EXPECT_EQ("", run(row.call));
    EXPECT_EQ(row.line, log.str());
  }
  // C++ callers see the refusal as false, while the script gets no error. The two loads below
  // confirm that nothing was stored, not even a shortened text.
  EXPECT_FALSE(app_->saveValue("s", "k", big.c_str()));
  EXPECT_EQ("", app_->loadValue("s", "k"));
  EXPECT_EQ("", app_->loadValue((name + "n").c_str(), "k"));

  // These go into a section of their own and fill the key up to its limit; the 64-letter value
  // saved above is in another section.
  ASSERT_EQ("", run("for i = 1, 1024 do Application.SaveValue('full', 'v' .. i, 'x') end"));
  {
    log_capture_c log;
    // Two new names are refused, but the log names only the first, as this kind of refusal is told
    // once.
    EXPECT_EQ("", run("Application.SaveValue('full', 'v1025', 'x') Application.SaveValue('full', 'v1026', 'x')"));
    EXPECT_EQ("SaveValue: \"v1025\" is not saved: the settings store holds the most it keeps\n", log.str());
    EXPECT_FALSE(app_->saveValue("full", "v1027", "x"));
  }
  // Replacing a value does not raise the count, so it works even when the store is full.
  EXPECT_EQ("", run("Application.SaveValue('full', 'v1024', 'changed')"));
  EXPECT_EQ("changed", app_->loadValue("full", "v1024"));
  EXPECT_EQ("", app_->loadValue("full", "v1025"));
}

TEST_F(GuiLibraries, WithoutTheApplicationTheFunctionsAnswerTheirMissingValues) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  new button_c("B", page, nullptr);
  // The library finds its application through the global _menu, which normally holds a pointer to
  // it. With a string there it finds none, although the application and its button still exist.
  ASSERT_EQ("", run("_menu = 'elsewhere'"));
  // Each function falls back to its own missing value: nil for tables, an empty string for texts,
  // -1 or 0 for numbers and false for flags. The setters, Jump and Exit do nothing and raise no
  // error.
  EXPECT_EQ((notes_t{"nil nil nil", "[] []", "-1 -1 0 -1", "false false"}),
            notesOf("note((Application.GetPages()), (Page.EnumerateObjects()), (Button.GetPos('b')))\n"
                    "note('[' .. Application.GetCurrentPage() .. ']', '[' .. Button.GetText('b') .. ']')\n"
                    "note(Button.GetState('b'), ListBox.GetCount('b'), Slider.GetSliderPos('b'),"
                    " Image.GetOpacity('b'))\n"
                    "Button.SetVisible('b', false) Page.Jump('P') Application.Exit()\n"
                    "note(b(Button.IsVisible('b')), b(Button.IsEnabled('b')))"));
  // SetVisible('b', false) did not reach the button, which still exists and is still visible.
  EXPECT_TRUE(page->getWidget(0)->isSelfVisible());
}

TEST_F(GuiLibraries, MathUsesTheProcessWideGenerator) {
  rand15_c& generator = globalRand15();
  // The generator belongs to the whole process, so its state is copied here and put back below;
  // otherwise the seed used here would decide the draws of later tests.
  const rand15_c saved = generator;
  rand15_c expected(7);
  // Each Math.Random call uses one draw, so the three expected fractions must be drawn in the
  // order in which the script calls it.
  const double r1 = double(expected.next() % 32767) / 32767.0;
  const double r2 = double(expected.next() % 32767) / 32767.0;
  const double r3 = double(expected.next() % 32767) / 32767.0;
  // Random(n) is floor(r x n) + 1 and Random(a, b) is floor(r x (b - a + 1)) + a: with r = 0.5,
  // Random(6) gives 4 and Random(10, 20) gives 5 + 10 = 15. The two calls before the seeding have
  // one possible answer each, so the draw does not matter there.
  EXPECT_EQ((notes_t{"1", "5",
                     numberText(r1) + " " + numberText(std::floor(r2 * 6) + 1) + " " +
                         numberText(std::floor(r3 * 11) + 10)}),
            notesOf("note(Math.Random(1)) note(Math.Random(5, 5))\n"
                    "Math.RandomSeed(7) note(Math.Random(), Math.Random(6), Math.Random(10, 20))"));
  // Random(0) asks for a number from 1 to 0. One argument that leaves the interval empty gets its
  // own message, while for two the second is the one reported.
  EXPECT_NE(std::string::npos, run("Math.Random(0)").find("interval is empty"));
  EXPECT_NE(std::string::npos, run("Math.Random(5, 4)").find("bad argument #2"));
  EXPECT_NE(std::string::npos, run("Math.Random(1, 2, 3)").find("wrong number of arguments"));
  // Numbers beyond the integers read as the lowest integer: the interval is empty.
  EXPECT_NE(std::string::npos, run("Math.Random(1e20)").find("interval is empty"));
  generator = saved;

  // Frexp returns two values, 2 being 0.5 x 2 to the power of 2. The angle from Atan2(0, -1) is
  // pi, which Deg turns into 180.
  EXPECT_EQ((notes_t{"3 -2 1", "0.5 2", "8 8", "2 180", "1 true"}),
            notesOf("note(Math.Max(1, 3, 2), Math.Min(-2, 4), Math.Mod(7, 3))\n"
                    "note(Math.Frexp(2))\n"
                    "note(Math.Pow(2, 3), __pow(2, 3))\n"
                    "note(Math.Ldexp(1, 1), Math.Deg(Math.Atan2(0, -1)))\n"
                    "note(OBJECT_LABEL, b(Math.Abs(-1) == 1))"));
}

TEST_F(GuiLibraries, RegistersElevenTablesTheConstantsPowAndTheApplication) {
  const std::string shared = "GetPos GetSize IsEnabled IsVisible SetEnabled SetPos SetSize SetVisible";
  // The lists are compared as whole strings, so a function added to or dropped from a table fails
  // the test, and a new name has to be entered in its sorted place. Hotspot has no IsVisible or
  // SetVisible, unlike the other widget tables with positions.
  const struct {
    const char* table;
    std::string functions;  // sorted
  } tables[] = {
      {"Application", "Exit GetCurrentPage GetPages LoadValue SaveValue"},
      {"Button", "GetPos GetSize GetState GetText IsEnabled IsVisible SetEnabled SetPos SetSize SetState SetText "
                 "SetVisible"},
      {"Hotspot", "GetPos GetSize IsEnabled SetEnabled SetPos SetSize"},
      {"Image", "GetFileInfo GetFilename GetOpacity GetPos GetSize IsEnabled IsVisible Load SetEnabled SetOpacity "
                "SetPos SetSize SetVisible"},
      {"Label", "GetPos GetSize GetText IsEnabled IsVisible SetEnabled SetPos SetSize SetText SetVisible"},
      {"Math", "Abs Acos Asin Atan Atan2 Ceil Cos Deg Exp Floor Frexp Ldexp Log Log10 Max Min Mod Pow Rad Random "
               "RandomSeed Sin Sqrt Tan"},
      {"Page", "ClickObject EnumerateObjects GetObjectType Jump Navigate"},
      {"Slider", "GetRange GetSliderPos SetRange SetSliderPos"},
      {"Paragraph", "GetPos GetSize GetText IsEnabled IsVisible SetEnabled SetPos SetSize SetText SetVisible"},
      {"ListBox", "AddItem DeleteItem DeselectItem GetCount GetItemData GetItemText GetPos GetSelected "
                  "GetSelectedCount GetSize InsertItem IsEnabled IsItemSelected IsVisible SelectItem SetEnabled "
                  "SetItemData SetItemText SetPos SetSize SetVisible"},
      {"Input", "GetPos GetSize GetText IsEnabled IsVisible SetEnabled SetPos SetSize SetText SetVisible"},
  };
  lua_State* state = app_->getScriptState();
  for (const auto& t : tables) {
    std::vector<std::string> names;
    lua_getglobal(state, t.table);
    ASSERT_TRUE(lua_istable(state, -1)) << t.table;
    // lua_next takes the key from the stack and pushes the next key and its value. The loop pops
    // only the value, since the key is needed for the next step. Reading the key with lua_tostring
    // is harmless because these keys are strings; a numeric key would be converted in place and
    // upset the walk.
    for (lua_pushnil(state); lua_next(state, -2) != 0; lua_pop(state, 1)) {
      EXPECT_TRUE(lua_iscfunction(state, -1)) << t.table << "." << lua_tostring(state, -2);
      names.push_back(lua_tostring(state, -2));
    }
    lua_pop(state, 1);
    // The order in which Lua walks a table is unspecified, so the names are sorted before they are
    // joined.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
    EXPECT_EQ(t.functions, joined) << t.table;
  }

  // Changing one of these numbers would change the meaning of scripts that pass plain numbers, as
  // Navigate(3.9) does above. OBJECT_HOTSPOT is 8, also the answer for a name that is not found.
  EXPECT_EQ((notes_t{"0 1 0 1 2 3 7 8 9 40", "0 1 2 3 4 5 -1 0 1 2", "true"}),
            notesOf("note(BTN_UP, BTN_DOWN, OBJECT_BUTTON, OBJECT_LABEL, OBJECT_PARAGRAPH, OBJECT_IMAGE,"
                    " OBJECT_INPUT, OBJECT_HOTSPOT, OBJECT_LISTBOX, OBJECT_PLUGIN)\n"
                    "note(PAGE_FIRST, PAGE_LAST, PAGE_NEXT, PAGE_PREVIOUS, PAGE_BACKWARD, PAGE_FORWARD,"
                    " LB_ALLITEMS, LB_BYTEXT, LB_BYDATA, LB_BYTEXTDATA)\n"
                    "note(b(__pow == Math.Pow))"));
  // The global holds the application's address as light userdata, which Lua neither owns nor
  // frees.
  lua_getglobal(state, "_menu");
  EXPECT_TRUE(lua_islightuserdata(state, -1));
  EXPECT_EQ(app_.get(), lua_touserdata(state, -1));
  lua_pop(state, 1);
}

// A text box counts as a paragraph (2), an edit box as an input (7) and a slider as a plugin (40).
// A plain widget answers 8, as does the unknown name added last, so 8 does not prove that a widget
// exists. The names come in creation order.
TEST_F(GuiLibraries, ObjectTypesFollowTheWidgetClass) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  new button_c("Bttn", page, nullptr);
  new label_c("Labl", page, nullptr);
  new text_box_c("Text", page, nullptr);
  new picture_box_c("Pctr", page, nullptr);
  new edit_box_c("Edit", page, nullptr);
  new list_box_c("List", page, nullptr);
  new slider_c("Sldr", page, nullptr);
  new widget_c("Plain", page, nullptr);
  EXPECT_EQ((notes_t{"0 1 2 3 7 9 40 8 8", "Bttn Labl Text Pctr Edit List Sldr Plain"}),
            notesOf("local t, o = {}, Page.EnumerateObjects() for i = 1, #o do t[i] = Page.GetObjectType(o[i]) end\n"
                    "t[#t + 1] = Page.GetObjectType('nothing') note(join(t))\n"
                    "note(join(Page.EnumerateObjects()))"));
}

TEST_F(GuiLibraries, TextsSettersAndClicksReachTheirOwnClassOnly) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  text_box_c* paragraph = new text_box_c("Para", page, nullptr);
  edit_box_c* input = new edit_box_c("In", page, nullptr);
  picture_box_c* picture = new picture_box_c("Pic", page, nullptr);
  button_c* button = new button_c("Btn", page, nullptr);
  button->setScript(widget_c::EVENT_CLICK, "note(this, 'click')");
  app_->start();
  // Drops anything noted while starting, so the click is the only event in the list below.
  takeNotes();

  // A call through the wrong table changes nothing and reads as an empty text, so 'x' shows up
  // nowhere. ClickObject runs the button's click script at once, before the line noting the file
  // name, and does nothing for an unknown name. Load keeps the file name even though there is no
  // such file.
  EXPECT_EQ((notes_t{"p i", "[] [] []", "Btn click", "none.png"}),
            notesOf("Paragraph.SetText('para', 'p') Input.SetText('in', 'i') Label.SetText('para', 'x')\n"
                    "Paragraph.SetText('in', 'x') Input.SetText('para', 'x')\n"
                    "note(Paragraph.GetText('para'), Input.GetText('in'))\n"
                    "note('[' .. Label.GetText('para') .. ']', '[' .. Paragraph.GetText('in') .. ']',"
                    " '[' .. Input.GetText('btn') .. ']')\n"
                    "Page.ClickObject('btn') Page.ClickObject('nothing')\n"
                    "Image.Load('pic', 'none.png') note(Image.GetFilename('pic'))"));
  EXPECT_EQ(u"p", paragraph->getText());
  EXPECT_EQ(u"i", input->getText());
  EXPECT_EQ("none.png", picture->getFilename());

  // Absent flags set true; SetSize keeps the corner.
  button->setRect(5, 6, 15, 16);
  button->setEnabled(false);
  button->setVisible(false);
  // The flags are left out here, unlike the explicit nil further down, and count as true.
  EXPECT_EQ("", run("Button.SetEnabled('btn') Button.SetVisible('btn') Button.SetSize('btn', 30, 40)"));
  EXPECT_TRUE(button->isSelfEnabled());
  EXPECT_TRUE(button->isSelfVisible());
  EXPECT_EQ(5, button->getLeft());
  EXPECT_EQ(6, button->getTop());
  // The corner stays at 5, 6, so a size of 30 by 40 puts the right edge at 35 and the bottom at
  // 46.
  EXPECT_EQ(35, button->getRight());
  EXPECT_EQ(46, button->getBottom());
  // An explicit nil is an argument and counts as false, so the functions tell it apart from an
  // absent one.
  EXPECT_EQ("", run("Button.SetEnabled('btn', nil) Button.SetVisible('btn', false)"));
  EXPECT_FALSE(button->isSelfEnabled());
  EXPECT_FALSE(button->isSelfVisible());
  EXPECT_EQ((notes_t{"false false"}), notesOf("note(b(Button.IsEnabled('btn')), b(Button.IsVisible('btn')))"));
  EXPECT_EQ("", run("Button.SetEnabled('btn', 1)"));
  EXPECT_EQ((notes_t{"true false"}), notesOf("note(b(Button.IsEnabled('btn')), b(Button.IsVisible('btn')))"));
  // Any value except nil and false counts as true, so the string 'yes' shows the button.
  EXPECT_EQ("", run("Button.SetEnabled('btn', false) Button.SetVisible('btn', 'yes')"));
  EXPECT_EQ((notes_t{"false true"}), notesOf("note(b(Button.IsEnabled('btn')), b(Button.IsVisible('btn')))"));

  // The size of the widest rectangle a file can give is not an overflow.
  button->setRect(-2000000000, 0, 2000000000, 10);
  EXPECT_EQ((notes_t{"4000000000 10"}), notesOf("local s = Button.GetSize('btn') note(s.Width, s.Height)"));

  // Exit shuts the application down.
  EXPECT_EQ("", run("Application.Exit()"));
  EXPECT_FALSE(app_->isStarted());
}

TEST_F(GuiLibraries, NavigateForwardRetracesTheHistory) {
  threePages();
  // The walk goes A, B, C, then back to B and back to A, which leaves two steps ahead in the
  // history.
  EXPECT_EQ("", run("Page.Navigate(PAGE_NEXT) Page.Navigate(PAGE_NEXT) Page.Navigate(PAGE_BACKWARD)"
                    " Page.Navigate(PAGE_BACKWARD)"));
  EXPECT_EQ("A", app_->getCurrentPage()->getName());
  takeNotes();
  // Forward takes a single step of the history, to B, and raises the same events as any other
  // change of page.
  EXPECT_EQ((notes_t{"A hide", "B preload", "B show"}), notesOf("Page.Navigate(PAGE_FORWARD)"));
  EXPECT_EQ("B", app_->getCurrentPage()->getName());
}

TEST_F(GuiLibraries, SetStateReadsItsStateAsANumber) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  button_c* toggle = new button_c("Toggle", page, nullptr);
  toggle->setStyle(button_c::STYLE_TOGGLE);
  // The value is converted to a number and cut to an integer, and only 1 means down: 1.9 and ' 1 '
  // do, while 2, 0.5 and -1 do not. true is no number in Lua, so it means up.
  const struct {
    const char* state;
    bool down;
  } cases[] = {{"1", true},      {"1.9", true}, {"'1'", true}, {"' 1 '", true}, {"2", false},
               {"0.5", false},   {"-1", false}, {"'x'", false}, {"true", false}, {"nil", false}};
  for (const auto& c : cases) {
    // The button starts in the opposite state, so a call that does nothing fails in either
    // direction.
    toggle->setToggleState(!c.down);
    EXPECT_EQ("", run(std::string("Button.SetState('toggle', ") + c.state + ")"));
    EXPECT_EQ(c.down, toggle->getToggleState()) << c.state;
  }
}

TEST_F(GuiLibraries, MathFunctionsAreTheStandardOnesInRadians) {
  // Deg must divide by this factor and Rad multiply by it, as the results are compared exactly and
  // an equivalent formula may differ in the last bit.
  const double radiansPerDegree = M_PI / 180.0;
  const struct {
    const char* expression;
    double value;
  } cases[] = {
      {"Math.Abs(-2.5)", 2.5},
      {"Math.Sin(0.5)", std::sin(0.5)},
      {"Math.Cos(0.5)", std::cos(0.5)},
      {"Math.Tan(0.5)", std::tan(0.5)},
      {"Math.Asin(0.5)", std::asin(0.5)},
      {"Math.Acos(0.5)", std::acos(0.5)},
      {"Math.Atan(2)", std::atan(2.0)},
      {"Math.Atan2(1, -2)", std::atan2(1.0, -2.0)},
      {"Math.Ceil(-1.5)", -1.0},
      {"Math.Floor(-1.5)", -2.0},
      {"Math.Mod(-7, 3)", -1.0},
      {"Math.Mod(7.5, 2)", 1.5},
      {"(Math.Frexp(12))", 0.75},
      {"(function() local m, e = Math.Frexp(12) return e end)()", 4.0},
      {"Math.Ldexp(0.75, 4.9)", 12.0},
      {"Math.Sqrt(2)", std::sqrt(2.0)},
      {"Math.Min(3)", 3.0},
      {"Math.Max(-4, '-2', -3)", -2.0},
      {"Math.Log(10)", std::log(10.0)},
      {"Math.Log10(1000)", 3.0},
      {"Math.Exp(1.5)", std::exp(1.5)},
      // Degrees are radians divided by the radians of a degree, radians degrees times them.
      {"Math.Deg(0.1)", 0.1 / radiansPerDegree},
      {"Math.Rad(3)", 3 * radiansPerDegree},
      {"Math.Pow(2, 0.5)", std::pow(2.0, 0.5)},
      {"__pow(3, 2)", 9.0},
  };
  // EXPECT_EQ on doubles allows no tolerance. Two rows show the cutting of arguments and results:
  // Ldexp(0.75, 4.9) uses 4, so 0.75 x 16 = 12, and Mod(-7, 3) keeps the sign of the first
  // argument, giving -1.
  for (const auto& c : cases) EXPECT_EQ(c.value, valueOf(c.expression)) << c.expression;
  EXPECT_NE(std::string::npos, run("Math.Sin()").find("bad argument #1"));
  // Max accepts a numeric string such as '-2', but 'x' is an error that names its position.
  EXPECT_NE(std::string::npos, run("Math.Max(1, 'x')").find("bad argument #2"));
}

// A draw of 32767, the generator's largest, counts as 0: the fraction is (draw mod 32767) / 32767.
TEST_F(GuiLibraries, MathRandomTakesTheLargestDrawAsZero) {
  rand15_c& generator = globalRand15();
  const rand15_c saved = generator;
  // A separate generator with the same seed shows what the script's first draw will be without
  // touching the shared one.
  rand15_c probe(30091);
  // If the seed did not give the largest draw, the rest would test nothing. The shared generator
  // has not been changed yet, so stopping here needs no restoring.
  ASSERT_EQ(rand15_c::MAX, probe.next());
  // The seed is set twice because each Random uses up a draw. With a fraction of 0, Random(6)
  // gives 1; a fraction of 1 would give floor(6) + 1 = 7, outside the range.
  EXPECT_EQ((notes_t{"0 1"}), notesOf("Math.RandomSeed(30091) local r = Math.Random()\n"
                                      "Math.RandomSeed(30091) note(r, Math.Random(6))"));
  generator = saved;
}

// DeselectItem of a number that is not the selected one leaves the selection.
TEST_F(GuiLibraries, ListBoxDeselectsOnlyTheSelectedNumber) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  list_box_c* list = new list_box_c("List", page, nullptr);
  // The list holds one selection at most: deselecting 3 while 2 is selected changes nothing, and
  // deselecting 2 clears it.
  EXPECT_EQ((notes_t{"2", "nil"}),
            notesOf("ListBox.AddItem('list', 'a') ListBox.AddItem('list', 'b') ListBox.AddItem('list', 'c')\n"
                    "ListBox.SelectItem('list', 2) ListBox.DeselectItem('list', 3)\n"
                    "note(ListBox.GetSelected('list')[1])\n"
                    "ListBox.DeselectItem('list', 2) note((ListBox.GetSelected('list')))"));
  EXPECT_EQ(-1, list->getSelected());
}

TEST_F(GuiLibraries, ListBoxDeletesAndDeselectsTheNumberedItem) {
  gui_page_c* page = new gui_page_c("P", app_.get());
  list_box_c* list = new list_box_c("List", page, nullptr);
  // Deleting b moves c up to number 2, and that is the row then selected. LB_ALLITEMS differs by
  // call: DeselectItem clears the selection, SelectItem selects no row and also drops the one
  // selected before, and InsertItem appends, so z becomes row 3.
  EXPECT_EQ((notes_t{"a c", "1 2", "0", "true", "0", "3 z"}),
            notesOf("ListBox.AddItem('list', 'a') ListBox.AddItem('list', 'b') ListBox.AddItem('list', 'c')\n"
                    "ListBox.DeleteItem('list', 2) note(ListBox.GetItemText('list', 1), ListBox.GetItemText('list', 2))\n"
                    "ListBox.SelectItem('list', 2) note(ListBox.GetSelectedCount('list'), ListBox.GetSelected('list')[1])\n"
                    "ListBox.DeselectItem('list', LB_ALLITEMS) note(ListBox.GetSelectedCount('list'))\n"
                    "ListBox.SelectItem('list', 1) note(b(ListBox.IsItemSelected('list', 1)))\n"
                    "ListBox.SelectItem('list', LB_ALLITEMS) note(ListBox.GetSelectedCount('list'))\n"
                    "note(ListBox.InsertItem('list', LB_ALLITEMS, 'z'), ListBox.GetItemText('list', 3))"));
  EXPECT_EQ(3, list->getItemCount());
}

TEST_F(GuiLibraries, EmptyListsOfNamesAreNothingAndTheFirstOfTwinNamesWins) {
  // No page exists yet, so there is neither a current page nor a list: the names come as nil, not
  // as an empty table, and join would fail on them.
  EXPECT_EQ((notes_t{"nil nil []"}), notesOf("note((Application.GetPages()), (Page.EnumerateObjects()),"
                                             " '[' .. Application.GetCurrentPage() .. ']')"));
  gui_page_c* page = new gui_page_c("P", app_.get());
  app_->start();
  // The page exists but has no widgets, so EnumerateObjects still answers nil.
  EXPECT_EQ((notes_t{"P nil"}), notesOf("note(join(Application.GetPages()), (Page.EnumerateObjects()))"));
  (new label_c("Twin", page, nullptr))->setText(u"first");
  (new label_c("TWIN", page, nullptr))->setText(u"second");
  // Names are compared without regard to case, so 'twin' fits both labels and the one created
  // first answers.
  EXPECT_EQ((notes_t{"first"}), notesOf("note(Label.GetText('twin'))"));
}

TEST_F(GuiLibraries, GetFileInfoReportsTheImagesSize) {
  // Width and height differ, so swapping them would be noticed. The format has four channels of 8
  // bits, which gives the depth of 32.
  const std::string path = writePixelImage(folder_, "wide.png", 3, 2, FORMAT_A8R8G8B8, [](int, int) { return 0xff102030u; });
  // The path is placed between single quotes in the Lua code as it is, so it must not contain a
  // quote or a backslash.
  EXPECT_EQ((notes_t{"3 2 32"}), notesOf("local i = Image.GetFileInfo('" + path + "') note(i.Width, i.Height, i.BitDepth)"));
}

}  // namespace
