// The texts a menu's widgets keep: every widget that keeps a text keeps a widget's 65536 code units
// of a longer one, counted in bytes against the one budget of its menu, which refuses a text past
// it in one line naming the menu file, once for the menu, and takes back what a widget gives up.
// Labels and buttons measure their text when it changes, not every frame; an edit box lays out
// only the part of a long text its area shows; the watchdog's label of a drawing names the menu.

#include "tests/ui/gui/control_fixture.h"

#include <functional>
#include <string>

#include "foundation/script/script_watchdog.h"
#include "render/font/font_instance.h"
#include "tests/foundation/stream_capture.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/text_box.h"

using namespace gui_test;

namespace {

class WidgetTexts : public control_test_c {
protected:
  // Every widget class that keeps a text: how one is made and given a text (a list box's row
  // takes it as its datum, beside the text "r"), the text it keeps, and the bytes of a text of
  // 65536 letters "x" (worked out by hand: 2 bytes a unit; a text box also its lines' texts and a
  // 40-byte record for each line it can make, one for a word; a row 68 bytes and 2 a unit of "r"
  // and the datum).
  struct kind_s {
    const char* kind;
    const char* item;
    std::function<widget_c*(gui_page_c*)> make;
    std::function<void(widget_c*, const wstring_c&)> set;
    std::function<std::u16string(const widget_c*)> kept;
    size_t bytes;
  };
  static std::vector<kind_s> kinds() {
    return {
        {"label", "a text", [](gui_page_c* _p) -> widget_c* { return new label_c("W", _p, nullptr); },
         [](widget_c* _w, const wstring_c& _t) { static_cast<label_c*>(_w)->setText(_t); },
         [](const widget_c* _w) { return std::u16string(static_cast<const label_c*>(_w)->getText()); }, 131072},
        {"button", "a text", [](gui_page_c* _p) -> widget_c* { return new button_c("W", _p, nullptr); },
         [](widget_c* _w, const wstring_c& _t) { static_cast<button_c*>(_w)->setText(_t); },
         [](const widget_c* _w) { return std::u16string(static_cast<const button_c*>(_w)->getText()); }, 131072},
        {"edit box", "a text", [](gui_page_c* _p) -> widget_c* { return new edit_box_c("W", _p, nullptr); },
         [](widget_c* _w, const wstring_c& _t) { static_cast<edit_box_c*>(_w)->setText(_t); },
         [](const widget_c* _w) { return std::u16string(static_cast<const edit_box_c*>(_w)->getText()); },
         131072},
        {"text box", "a text", [](gui_page_c* _p) -> widget_c* { return new text_box_c("W", _p, nullptr); },
         [](widget_c* _w, const wstring_c& _t) { static_cast<text_box_c*>(_w)->setText(_t); },
         [](const widget_c* _w) { return std::u16string(static_cast<const text_box_c*>(_w)->getText()); },
         4 * 65536 + 40},
        {"list box", "a row", [](gui_page_c* _p) -> widget_c* { return new list_box_c("W", _p, nullptr); },
         [](widget_c* _w, const wstring_c& _t) { static_cast<list_box_c*>(_w)->addItem(u"r", _t.c_str()); },
         [](const widget_c* _w) { return std::u16string(static_cast<const list_box_c*>(_w)->getItemData(0)); },
         68 + 2 * 65537},
    };
  }
  // A new menu (the budget's refusal not told yet) of one page.
  void newMenu(const char* _file) {
    page_ = nullptr;
    app_.reset(new gui_application_c("Menu"));
    app_->setFileName(_file);
    page_ = new gui_page_c("Main", app_.get());
  }
  size_t held() const { return app_->getWidgetTexts()->held; }
  // Labels of "f" holding _bytes (even) of the menu's budget; the last one, of fewer letters, is
  // given back.
  label_c* fill(size_t _bytes) {
    label_c* last = nullptr;
    for (size_t left = _bytes; left > 0;) {
      const size_t letters = std::min<size_t>(left / 2, 65536);
      last = new label_c("filler", page_, nullptr);
      last->setText(std::u16string(letters, u'f'));
      left -= 2 * letters;
    }
    return last;
  }
};

// A text of 100000 letters set on any widget keeps 65536 of them and holds its bytes, worked out
// by hand; so does a copy of the widget. Deleting them gives every byte back.
TEST_F(WidgetTexts, EveryWidgetKeepsAWidgetsTextAndCountsItsBytes) {
  ASSERT_EQ(65536u, gui_text::MAX_WIDGET_TEXT);
  const wstring_c text(std::u16string(100000, u'x'));
  for (const kind_s& kind : kinds()) {
    SCOPED_TRACE(kind.kind);
    newMenu("menu/texts.xml");
    widget_c* widget = kind.make(page_);
    kind.set(widget, text);
    EXPECT_EQ(std::u16string(65536, u'x'), kind.kept(widget));
    EXPECT_EQ(kind.bytes, widget->getTextBytes());
    EXPECT_EQ(kind.bytes, held());
    widget_c* copy = widget->clone(page_, nullptr);
    EXPECT_EQ(std::u16string(65536, u'x'), kind.kept(copy));
    EXPECT_EQ(2 * kind.bytes, held());
    delete widget;
    delete copy;
    EXPECT_EQ(0u, held());
  }
}

// The texts of all the widgets of a menu share 16 MiB. With labels holding all but the bytes of a
// widget's long text less 2, that text is refused, whatever widget takes it, in one line naming the
// menu file, the widget and the bytes; the widget keeps what it had. Two bytes given back by a
// shorter label make room for it, to the last byte; no second line comes. Deleting the widget
// gives its bytes back.
TEST_F(WidgetTexts, AllTheTextsOfAMenuShareOneBudgetToldOnce) {
  ASSERT_EQ(size_t(16) << 20, gui_text::MAX_MENU_TEXT_BYTES);
  const size_t budget = gui_text::MAX_MENU_TEXT_BYTES;
  const wstring_c text(std::u16string(65536, u'x'));
  for (const kind_s& kind : kinds()) {
    SCOPED_TRACE(kind.kind);
    newMenu("menu/texts.xml");
    widget_c* widget = kind.make(page_);
    const size_t filled = budget - kind.bytes + 2;
    label_c* last = fill(filled);
    ASSERT_EQ(filled, held());
    log_capture_c log;
    kind.set(widget, text);
    EXPECT_EQ(u"", kind.kept(widget));
    EXPECT_EQ(0u, widget->getTextBytes());
    EXPECT_EQ("menu/texts.xml: the " + std::string(kind.kind) + " \"W\" does not take " + kind.item + " of " +
                  std::to_string(kind.bytes) + " bytes: the widgets of the menu already hold " + std::to_string(filled) +
                  " of the 16777216 bytes their texts may take\n",
              log.str());
    last->setText(last->getText().substr(1));
    kind.set(widget, text);
    EXPECT_EQ(std::u16string(65536, u'x'), kind.kept(widget));
    EXPECT_EQ(budget, held());
    // Full to the last byte: a letter more anywhere is refused, and not told again.
    last->setText(last->getText() + u"f");
    EXPECT_EQ(budget, held());
    const std::string told = log.str();
    EXPECT_EQ(1, std::count(told.begin(), told.end(), '\n')) << told;
    delete widget;
    EXPECT_EQ(budget - kind.bytes, held());
  }
}

// A letter typed into an edit box counts as well: with the last 2 bytes left, one letter goes in
// and the next is refused, told in the menu's one line.
TEST_F(WidgetTexts, ALetterTypedIntoAnEditBoxCounts) {
  newMenu("menu/texts.xml");
  edit_box_c* box = new edit_box_c("E", page_, nullptr);
  box->setRect(100, 100, 300, 130);
  box->setFont(dejaVu());
  box->setText(u"ab");
  fill(gui_text::MAX_MENU_TEXT_BYTES - 6);
  start();
  app_->mouseMove(200, 115);
  app_->mouseDown(1);
  app_->mouseUp(1);
  ASSERT_TRUE(box->isFocused());
  log_capture_c log;
  app_->charInput(u'c');
  app_->charInput(u'd');
  EXPECT_EQ(u"abc", box->getText());
  EXPECT_EQ(6u, box->getTextBytes());
  EXPECT_EQ(gui_text::MAX_MENU_TEXT_BYTES, held());
  EXPECT_EQ("menu/texts.xml: the edit box \"E\" does not take a text of 8 bytes: the widgets of the menu already "
            "hold 16777216 of the 16777216 bytes their texts may take\n",
            log.str());
  // What editing took off is held until a new text, which holds its own bytes only.
  app_->charInput(8);
  app_->charInput(8);
  EXPECT_EQ(u"a", box->getText());
  EXPECT_EQ(6u, box->getTextBytes());
  box->setText(u"z");
  EXPECT_EQ(2u, box->getTextBytes());
}

// Typing stops at a widget's text as well, whatever longest text the box is given: of 65535
// letters and a limit of 100000, one letter more goes in, the next does not.
TEST_F(WidgetTexts, TypingStopsAtAWidgetsText) {
  newMenu("menu/texts.xml");
  edit_box_c* box = new edit_box_c("E", page_, nullptr);
  box->setRect(100, 100, 300, 130);
  box->setFont(dejaVu());
  box->setMaxLength(100000);
  box->setText(std::u16string(65535, u'x'));
  start();
  app_->mouseMove(200, 115);
  app_->mouseDown(1);
  app_->mouseUp(1);
  ASSERT_TRUE(box->isFocused());
  app_->charInput(u'y');
  app_->charInput(u'z');
  const std::u16string kept = box->getText();
  EXPECT_EQ(65536u, kept.size());
  EXPECT_EQ(1, std::count(kept.begin(), kept.end(), u'y'));
  EXPECT_EQ(0, std::count(kept.begin(), kept.end(), u'z'));
  EXPECT_EQ(131072u, box->getTextBytes());
}

// A text box's lines are counted before they are laid out: a line for each line feed and each
// word, a 40-byte record and the line's letters each, whatever the font and width. The lines laid
// out never take more records than were counted.
TEST_F(WidgetTexts, ATextBoxCountsTheLinesItsTextCanMake) {
  ASSERT_EQ(40u, text_box_c::LINE_RECORD_BYTES);
  const struct {
    std::u16string text;
    size_t lines;
  } cases[] = {
      {u"", 0},
      {u" \t ", 0},
      {u"word", 1},
      {u"one  two\tthree", 3},
      {u"\n\n", 2},
      {u" a \n b\n", 4},
      {std::u16string(65536, u'\n'), 65536},
      {std::u16string(70000, u'\n'), 65536},  // as far as a widget's text goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    newMenu("menu/texts.xml");
    text_box_c* box = new text_box_c("T", page_, nullptr);
    box->setRect(100, 100, 130, 300);  // narrow: every word on a line of its own
    box->setFont(dejaVu());
    box->setText(c.text);
    const size_t length = std::min<size_t>(c.text.size(), 65536);
    EXPECT_EQ(4 * length + 40 * c.lines, box->getTextBytes());
    EXPECT_LE(box->getLines().size(), c.lines);
    EXPECT_LE(box->getLines().capacity(), c.lines);
  }
}

// A label's or a button's text is measured when the text, the font or the font's face changes (a
// new resolution), not at every drawing; the same text set again is not measured again.
TEST_F(WidgetTexts, LabelsAndButtonsMeasureTheirTextOnlyWhenItChanges) {
  label_c* label = new label_c("L", page_, nullptr);
  button_c* button = new button_c("B", page_, nullptr);
  label->setRect(10, 10, 300, 40);
  label->setAlign(label_c::ALIGN_CENTRE);
  button->setRect(10, 50, 300, 80);
  label->setFont(dejaVu());
  button->setFont(dejaVu());
  label->setText(u"a label");
  button->setText(u"a button");
  start();
  const auto measures = [&] { return std::make_pair(label->getMeasures(), button->getMeasures()); };
  const std::pair<size_t, size_t> once(1, 1);
  for (int frame = 0; frame < 3; ++frame) drawPage();
  EXPECT_EQ(once, measures());
  label->setText(u"a label");
  button->setText(u"a button");
  drawPage();
  EXPECT_EQ(once, measures());
  label->setText(u"another label");
  button->setText(u"another button");
  drawPage();
  drawPage();
  EXPECT_EQ(std::make_pair(size_t(2), size_t(2)), measures());
  label->setFont(dejaVu(20.0f));
  button->setFont(dejaVu(20.0f));
  drawPage();
  EXPECT_EQ(std::make_pair(size_t(3), size_t(3)), measures());
  // Twice the resolution: the font is made again with a face of twice the pixels, and the centred
  // label moves by what its wider text takes.
  const int before = drawPage()[0].x;
  renderer_.setDPI(192);
  const int after = drawPage()[0].x;
  EXPECT_EQ(std::make_pair(size_t(4), size_t(4)), measures());
  int width = 0, height = 0;
  label->getFont()->getInstance()->measureText(u"another label", width, height);
  EXPECT_EQ((10 + 300 - width) / 2, after);
  EXPECT_LT(after, before);
  renderer_.setDPI(96);
}

// An unfocused edit box, and a focused one with the caret at either end, lays out only the part
// of a long text its area shows: a letter far beyond it is never laid out (the face never holds
// its glyph), and the box shows what a box shows of a text that ends with its area.
TEST_F(WidgetTexts, AnEditBoxLaysOutOnlyWhatItsAreaShows) {
  // A letter no other text of the program's faces uses.
  const char16_t far = u'\u04dc';
  const std::u16string sides(30000, u'W');
  const auto addBox = [&](const char* _name, int _top, const std::u16string& _text) {
    edit_box_c* box = new edit_box_c(_name, page_, nullptr);
    box->setRect(100, _top, 300, _top + 30);
    box->setFont(dejaVu(13.0f));
    box->setText(_text);
    box->setBlinkCounter(frozenClock);
    return box;
  };
  edit_box_c* box = addBox("E", 100, sides + far + sides);
  edit_box_c* shortBox = addBox("S", 200, std::u16string(100, u'W'));
  start();
  // The rendered box as it is now: the caret, if any, before the first letter (a click left of
  // the text) or after the last (End).
  const auto pixels = [&](edit_box_c* _box, int _caret) {
    if (_caret >= 0) {
      app_->mouseMove(_box->getLeft() + 1, _box->getTop() + 5);
      app_->mouseDown(1);
      app_->mouseUp(1);
      if (_caret > 0) app_->keyDown(widget_c::key_down_t{edit_box_c::KEY_END, 0, false});
    } else {
      app_->mouseMove(0, 0);
      app_->mouseDown(1);
      app_->mouseUp(1);
    }
    EXPECT_EQ(_caret >= 0, _box->isFocused());
    drawPage();
    const image_c& image = renderedImage(_box->getTexture());
    std::vector<uint32_t> all;
    for (int y = 0; y < image.getHeight(); ++y)
      for (int x = 0; x < image.getWidth(); ++x) all.push_back(pixelAt(image, x, y));
    return all;
  };
  for (int caret : {-1, 0, 1}) {
    SCOPED_TRACE(caret);
    EXPECT_TRUE(pixels(box, caret) == pixels(shortBox, caret));
  }
  EXPECT_EQ(nullptr, box->getFont()->getFace()->findGlyph(far));
}

// While a menu draws its pages, what the game is busy with names the menu file, so that a drawing
// that never ends is told by its file rather than the file opened last.
TEST_F(WidgetTexts, ADrawingIsNamedByItsMenuFile) {
  class noting_widget_c : public widget_c {
  public:
    using widget_c::widget_c;
    void draw() override { script_watchdog_c::noteOutOfMemory(); }
  };
  new noting_widget_c("N", page_, nullptr);
  app_->setFileName("menu/texts.xml");
  start();
  script_watchdog_c::start();
  {
    watched_turn_c turn("a frame");
    app_->draw();
  }
  EXPECT_EQ("out of memory while the game was busy with a frame: drawing the pages of \"menu/texts.xml\"",
            script_watchdog_c::outOfMemoryText());
  script_watchdog_c::stop();
}

}  // namespace
