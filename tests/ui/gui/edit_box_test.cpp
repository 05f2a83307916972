// Edit boxes: focus by clicks, caret placement, the key and character tables with the maximum
// length, the blinking caret, and the rendered box with its block caret.

#include "tests/ui/gui/control_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "render/font/font_instance.h"
#include "tests/app/clock/fake_counter.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/text_panel.h"

using namespace gui_test;

namespace {

// The box's rectangle: (100, 100) to (300, 130); screen pixels are page units.
constexpr int LEFT = 100, TOP = 100, RIGHT = 300, BOTTOM = 130;

class EditBoxes : public control_test_c {
protected:
  edit_box_c* addBox(const char16_t* _text = u"", bool _border = false) {
    edit_box_c* box = new edit_box_c("E", page_, nullptr);
    box->setRect(LEFT, TOP, RIGHT, BOTTOM);
    box->setFont(dejaVu());
    box->setBorder(_border);
    box->setText(_text);
    box->setBlinkCounter(clock_);
    return box;
  }
  void clickAt(int _x, int _y) {
    app_->mouseMove(_x, _y);
    app_->mouseDown(1);
    app_->mouseUp(1);
  }
  // A started page with the box focused by a click in its middle.
  void focus(edit_box_c* _box) {
    if (!app_->isStarted()) start();
    clickAt((LEFT + RIGHT) / 2, (TOP + BOTTOM) / 2);
    ASSERT_TRUE(_box->isFocused());
  }
  void key(int _code) { app_->keyDown(widget_c::key_down_t{_code, 0, false}); }
  void type(const std::u16string& _text) {
    for (char16_t c : _text) app_->charInput(c);
  }
  // Width of the first _count characters of the text in the box's font.
  static int prefixWidth(const edit_box_c* _box, const std::u16string& _text, size_t _count) {
    int width = 0, height = 0;
    _box->getFont()->measureText(_text.data(), _count, width, height);
    return width;
  }
  void at(double _seconds) { clock_.counter = uint64_t(_seconds * 1e6 + 0.5); }

  fake_counter_c clock_;
};

TEST_F(EditBoxes, TheMaximumLengthRefusesTheNextCharacterAnywhere) {
  edit_box_c* box = addBox();
  EXPECT_EQ(12, box->getMaxLength());
  focus(box);
  type(u"abcdefghijkl");
  EXPECT_EQ(u"abcdefghijkl", box->getText());
  EXPECT_EQ(12, box->getCaret());
  type(u"m");
  EXPECT_EQ(u"abcdefghijkl", box->getText());
  key(edit_box_c::KEY_HOME);
  key(edit_box_c::KEY_RIGHT);
  key(edit_box_c::KEY_RIGHT);
  type(u"X");  // in the middle as well
  EXPECT_EQ(u"abcdefghijkl", box->getText());
  EXPECT_EQ(2, box->getCaret());

  // The address box's limit: 16 characters go in, the 17th does not.
  box->setMaxLength(16);
  type(u"0123456");
  EXPECT_EQ(u"ab0123cdefghijkl", box->getText());
  EXPECT_EQ(6, box->getCaret());

  // A text set from outside is kept whole; typing stays refused until it is short enough.
  box->setMaxLength(4);
  type(u"z");
  EXPECT_EQ(u"ab0123cdefghijkl", box->getText());
}

TEST_F(EditBoxes, KeysMoveTheCaretAndDelete) {
  // The virtual-key codes as the window system sends them.
  const int END = 0x23, HOME = 0x24, LEFT = 0x25, UP = 0x26, RIGHT = 0x27, DOWN = 0x28, DEL = 0x2E;
  struct case_s {
    int caret;  // set with Home and Right presses
    int key;
    const char16_t* text;
    int caretAfter;
    bool dirty;
  };
  const case_s cases[] = {
      {1, END, u"abc", 3, true},     {3, END, u"abc", 3, false},   {2, HOME, u"abc", 0, true},
      {0, HOME, u"abc", 0, false},   {2, LEFT, u"abc", 1, true},   {0, LEFT, u"abc", 0, false},
      {2, RIGHT, u"abc", 3, true},   {3, RIGHT, u"abc", 3, false}, {1, DEL, u"ac", 1, true},
      {0, DEL, u"bc", 0, true},      {3, DEL, u"abc", 3, false},   {1, UP, u"abc", 1, false},
      {1, DOWN, u"abc", 1, false},   {1, 0x21 /* page up */, u"abc", 1, false},
      {1, 0x22 /* page down */, u"abc", 1, false},                 {1, 0x2D /* insert */, u"abc", 1, false},
      {1, 0x08 /* backspace as a key */, u"abc", 1, false},
  };
  edit_box_c* box = addBox();
  focus(box);
  for (const case_s& c : cases) {
    box->setText(u"abc");
    key(HOME);
    for (int i = 0; i < c.caret; ++i) key(RIGHT);
    ASSERT_EQ(c.caret, box->getCaret());
    drawPage();
    ASSERT_FALSE(box->isDirty());
    key(c.key);
    EXPECT_EQ(c.text, box->getText()) << c.key << " at " << c.caret;
    EXPECT_EQ(c.caretAfter, box->getCaret()) << c.key << " at " << c.caret;
    EXPECT_EQ(c.dirty, box->isDirty()) << c.key << " at " << c.caret;
  }
}

TEST_F(EditBoxes, CharactersInsertEraseEndTheEditingOrAreIgnored) {
  struct case_s {
    char16_t character;
    const char16_t* text;  // from "abc" with the caret at 1
    int caret;
    bool focused;
  };
  const case_s cases[] = {
      {8, u"bc", 0, true},          // Backspace removes the character before the caret
      {u'x', u"axbc", 2, true},     {0xA0, u"a\u00A0bc", 2, true}, {0xFDCF, u"a\uFDCFbc", 2, true},
      {0xFDF0, u"a\uFDF0bc", 2, true},
      {10, u"abc", 1, false},       {13, u"abc", 1, false},        {27, u"abc", 1, false},
      {133, u"abc", 1, false},
      {0, u"abc", 1, true},         {9, u"abc", 1, true},          {31, u"abc", 1, true},
      {127, u"abc", 1, true},       {159, u"abc", 1, true},        {0xFDD0, u"abc", 1, true},
      {0xFDEF, u"abc", 1, true},    {0xFFFE, u"abc", 1, true},     {0xFFFF, u"abc", 1, true},
  };
  edit_box_c* box = addBox();
  start();
  for (const case_s& c : cases) {
    box->setText(u"abc");
    focus(box);
    key(edit_box_c::KEY_HOME);
    key(edit_box_c::KEY_RIGHT);
    app_->charInput(c.character);
    EXPECT_EQ(c.text, box->getText()) << int(c.character);
    EXPECT_EQ(c.caret, box->getCaret()) << int(c.character);
    EXPECT_EQ(c.focused, box->isFocused()) << int(c.character);
  }
}

TEST_F(EditBoxes, BackspaceAtTheStartAndDeleteAtTheEndLeaveTheBoxClean) {
  edit_box_c* box = addBox(u"abc");
  focus(box);
  key(edit_box_c::KEY_HOME);
  drawPage();
  app_->charInput(8);
  EXPECT_EQ(u"abc", box->getText());
  EXPECT_FALSE(box->isDirty());
  key(edit_box_c::KEY_END);
  drawPage();
  key(edit_box_c::KEY_DELETE);
  EXPECT_EQ(u"abc", box->getText());
  EXPECT_FALSE(box->isDirty());
}

TEST_F(EditBoxes, AnUnfocusedBoxTakesNoKeysOrCharacters) {
  edit_box_c* box = addBox(u"abc");
  start();
  type(u"xy");
  app_->charInput(8);
  key(edit_box_c::KEY_HOME);
  key(edit_box_c::KEY_DELETE);
  EXPECT_EQ(u"abc", box->getText());
  EXPECT_EQ(0, box->getCaret());
}

TEST_F(EditBoxes, ClicksOnTheBorderNeitherFocusNorUnfocus) {
  edit_box_c* box = addBox(u"abc", true);
  start();
  struct point_s {
    int x, y;
  };
  const point_s frame[] = {{LEFT, 115}, {RIGHT - 1, 115}, {200, TOP}, {200, BOTTOM - 1}};
  for (const point_s& point : frame) {
    clickAt(point.x, point.y);
    EXPECT_FALSE(box->isFocused()) << point.x << "," << point.y;
  }
  clickAt(LEFT + 1, 115);  // just inside the frame
  EXPECT_TRUE(box->isFocused());
  for (const point_s& point : frame) {
    clickAt(point.x, point.y);
    EXPECT_TRUE(box->isFocused()) << point.x << "," << point.y;
  }
  // Anywhere else, or another button, drops it.
  clickAt(400, 400);
  EXPECT_FALSE(box->isFocused());
  focus(box);
  app_->mouseDown(2);
  EXPECT_FALSE(box->isFocused());
}

TEST_F(EditBoxes, ReadOnlyBoxesAndBoxesWithoutFontNeverTakeTheFocus) {
  edit_box_c* box = addBox(u"abc");
  box->setStyle(3);
  EXPECT_EQ(1, box->getStyle());  // only bit 0 is kept
  start();
  clickAt(200, 115);
  EXPECT_FALSE(box->isFocused());

  box->setStyle(0);
  focus(box);
  drawPage();
  box->setStyle(edit_box_c::STYLE_READ_ONLY);
  EXPECT_FALSE(box->isFocused());
  EXPECT_TRUE(box->isDirty());
  type(u"x");
  EXPECT_EQ(u"abc", box->getText());

  box->setStyle(0);
  box->setFont(font_source_c());
  EXPECT_EQ(nullptr, box->getFont());
  clickAt(200, 115);
  EXPECT_FALSE(box->isFocused());
}

TEST_F(EditBoxes, AClickPlacesTheCaretBeforeTheCharacterUnderIt) {
  const std::u16string text = u"Wide margin";
  edit_box_c* box = addBox(text.c_str());
  start();
  // The text starts after the 2-unit margin.
  const int origin = LEFT + 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const int middle = origin + (prefixWidth(box, text, i) + prefixWidth(box, text, i + 1)) / 2;
    clickAt(middle, 115);
    EXPECT_EQ(int(i), box->getCaret()) << i;
  }
  clickAt(origin + prefixWidth(box, text, text.size()) + 3, 115);  // right of the text
  EXPECT_EQ(int(text.size()), box->getCaret());
  clickAt(LEFT, 115);  // in the left margin
  EXPECT_EQ(0, box->getCaret());
  EXPECT_TRUE(box->isFocused());
  // A shorter text pulls a caret beyond its end back to it.
  box->setText(u"ab");
  EXPECT_EQ(0, box->getCaret());
  key(edit_box_c::KEY_END);
  box->setText(u"a");
  EXPECT_EQ(1, box->getCaret());
}

TEST_F(EditBoxes, TheCaretBlinksAtTheApplicationsBlinkTime) {
  edit_box_c* box = addBox(u"abc");
  const double period = app_->getCaretBlinkTime();
  ASSERT_GT(period, 0.0);
  double now = 1.0;
  auto wait = [&](double _seconds) {
    now += _seconds;
    at(now);
    app_->update();
  };
  at(now);
  focus(box);  // the focus restarts the blink with the caret shown
  EXPECT_TRUE(box->isCaretVisible());
  drawPage();
  wait(period * 0.9);
  EXPECT_TRUE(box->isCaretVisible());
  EXPECT_FALSE(box->isDirty());
  wait(period * 0.1 + 1e-6);
  EXPECT_FALSE(box->isCaretVisible());
  EXPECT_TRUE(box->isDirty());
  wait(period + 1e-6);
  EXPECT_TRUE(box->isCaretVisible());

  // An invisible focused box keeps blinking and taking characters until the focus is dropped.
  box->setVisible(false);
  wait(period + 1e-6);
  EXPECT_FALSE(box->isCaretVisible());
  type(u"d");
  EXPECT_EQ(u"abcd", box->getText());
  app_->charInput(13);
  EXPECT_FALSE(box->isFocused());
  wait(period * 3.0);
  EXPECT_FALSE(box->isCaretVisible());  // no blinking without the focus
}

TEST_F(EditBoxes, TheRenderedBoxShowsTheBlockCaretAtTheCaret) {
  edit_box_c* box = addBox(u"abc", true);
  box->setColor(color_c(0.0f, 0.0f, 1.0f));
  box->setBorderColor(color_c(1.0f, 0.0f, 0.0f));
  start();
  clickAt(LEFT + 1, 115);  // caret 0
  ASSERT_EQ(0, box->getCaret());
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(box->getTexture(), calls[0].texture);
  EXPECT_EQ(LEFT, calls[0].x);
  EXPECT_EQ(TOP, calls[0].y);
  EXPECT_EQ(RIGHT - LEFT, calls[0].width);
  EXPECT_TRUE(calls[0].blend);
  EXPECT_EQ("(edit box)", box->getTexture()->getSource().getName());

  const image_c& image = renderedImage(box->getTexture());
  ASSERT_EQ(RIGHT - LEFT, image.getWidth());
  ASSERT_EQ(BOTTOM - TOP, image.getHeight());
  const uint32_t red = argb(255, 255, 0, 0), white = argb(255, 255, 255, 255), blue = argb(255, 0, 0, 255);
  EXPECT_EQ(red, pixelAt(image, 0, 15));
  EXPECT_EQ(red, pixelAt(image, 100, 29));
  // The area starts after border and margin at (3, 3); the block covers the cell of "a" from the
  // top of the area, and "a" is cut out of it in the background colour.
  const int cellWidth = prefixWidth(box, u"a", 1);
  ASSERT_GT(cellWidth, 2);
  EXPECT_EQ(blue, pixelAt(image, 3, 3));
  EXPECT_EQ(blue, pixelAt(image, 3 + cellWidth - 1, 3));
  EXPECT_EQ(white, pixelAt(image, 2, 3));  // the margin
  int cutOut = 0;
  for (int y = 3; y < 27; ++y)
    for (int x = 3; x < 3 + cellWidth; ++x) cutOut += pixelAt(image, x, y) != blue;
  EXPECT_GT(cutOut, 0);

  // Hidden, the caret leaves the cell white behind the letter.
  at(10.0);
  app_->update();
  ASSERT_FALSE(box->isCaretVisible());
  drawPage();
  EXPECT_EQ(white, pixelAt(renderedImage(box->getTexture()), 3, 3));
}

TEST_F(EditBoxes, LongTextShowsItsEndWithTheCaretCellAtTheRightEdge) {
  edit_box_c* box = addBox(u"");
  box->setMaxLength(200);
  box->setColor(color_c(0.0f, 0.0f, 1.0f));
  focus(box);
  type(u"The quick brown fox jumps over the lazy dog, twice over");
  ASSERT_GT(prefixWidth(box, box->getText(), box->getText().size()), RIGHT - LEFT);
  drawPage();
  const image_c& image = renderedImage(box->getTexture());
  const uint32_t blue = argb(255, 0, 0, 255), white = argb(255, 255, 255, 255);
  // The blank cell after the text ends at the area's right edge (200 - 2 margin).
  const int space = prefixWidth(box, u" ", 1);
  ASSERT_GT(space, 1);
  EXPECT_EQ(blue, pixelAt(image, 197, 2));
  EXPECT_EQ(blue, pixelAt(image, 198 - space, 2));
  EXPECT_EQ(white, pixelAt(image, 198, 2));  // the margin
  // The text reaches the left edge of the area: glyph pixels right after the margin.
  int glyphs = 0;
  for (int y = 2; y < 28; ++y)
    for (int x = 2; x < 12; ++x) glyphs += pixelAt(image, x, y) != white;
  EXPECT_GT(glyphs, 0);
}

TEST_F(EditBoxes, ABoxWithoutFontDrawsBackgroundAndBorderOnly) {
  edit_box_c* box = addBox(u"abc", true);
  box->setFont(font_source_c());
  box->setBgColor(color_c(0.0f, 1.0f, 0.0f));
  start();
  drawPage();
  const image_c& image = renderedImage(box->getTexture());
  for (int x = 1; x < 199; x += 7)
    for (int y = 1; y < 29; y += 3) EXPECT_EQ(argb(255, 0, 255, 0), pixelAt(image, x, y)) << x << "," << y;
  EXPECT_EQ(argb(255, 0, 0, 0), pixelAt(image, 0, 0));
}

TEST_F(EditBoxes, TheFaceIsMadeAtTheRenderersResolutionWithTheScales) {
  // The same face made directly at a size and resolution measures the same.
  auto measure = [](const font_instance_c& _font, int& _width, int& _height) {
    _font.measureText(u"Hamburgefonstiv", _width, _height);
  };
  renderer_.setDPI(120);
  renderer_.setScreenSize(1024, 768);
  renderer_.setViewportPixels(0, 0, 1024, 390, 1024.0f / 390.0f);
  struct case_s {
    bool scalable;
    float widthScale, heightScale;
    float width, height;  // points
    int dpiX, dpiY;
  };
  // Scalable: trunc(120 x 1024 / 1024 + 0.5) across, trunc(120 x 390 / 768 + 0.5) = 61 down.
  const case_s cases[] = {{false, 1.0f, 1.0f, 12.0f, 12.0f, 120, 120},
                          {false, 2.0f, 1.0f, 24.0f, 12.0f, 120, 120},
                          {true, 1.0f, 1.0f, 12.0f, 12.0f, 120, 61},
                          {true, 1.0f, 1.5f, 12.0f, 18.0f, 120, 61}};
  edit_box_c* box = addBox(u"abc");
  for (const case_s& c : cases) {
    font_source_c source("DejaVu Sans", 12.0f, false, false, c.scalable);
    source.widthScale = c.widthScale;
    source.heightScale = c.heightScale;
    box->setFont(source);
    ASSERT_NE(nullptr, box->getFont());
    const font_instance_c reference("DejaVu Sans", "Regular", c.width, c.height, c.dpiX, c.dpiY);
    int width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
    measure(*box->getFont(), width, height);
    measure(reference, expectedWidth, expectedHeight);
    EXPECT_EQ(expectedWidth, width) << c.scalable << " " << c.widthScale << " " << c.heightScale;
    EXPECT_EQ(expectedHeight, height) << c.scalable << " " << c.widthScale << " " << c.heightScale;
  }
}

TEST_F(EditBoxes, ADroppedFontTakesItsGlyphsOffTheBox) {
  edit_box_c* box = addBox(u"Glyphs");
  start();
  drawPage();
  const image_c& image = renderedImage(box->getTexture());
  auto inked = [&] {
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
      for (int x = 0; x < image.getWidth(); ++x) count += pixelAt(image, x, y) != argb(255, 255, 255, 255);
    return count;
  };
  ASSERT_GT(inked(), 0);
  box->setFont(font_source_c());  // not valid: no font
  ASSERT_EQ(nullptr, box->getFont());
  drawPage();
  EXPECT_EQ(0, inked());
}

TEST_F(EditBoxes, SettersRedrawOnlyOnChangeAndClonesStartUnfocused) {
  edit_box_c* box = addBox(u"abc");
  focus(box);
  drawPage();
  box->setColor(color_c(0.0f, 0.0f, 0.0f));
  box->setBgColor(color_c(1.0f, 1.0f, 1.0f));
  box->setBorder(false);
  box->setBgOpacity(2.0f);  // clamped to the 1 it has
  EXPECT_FALSE(box->isDirty());
  box->setBgOpacity(-1.0f);
  EXPECT_EQ(0.0f, box->getBgOpacity());
  EXPECT_TRUE(box->isDirty());
  // The sounds are off for edit boxes.
  for (int i = 0; i < widget_c::SOUND_COUNT; ++i) EXPECT_FALSE(box->getSoundFlag(i));

  box->setMaxLength(16);
  edit_box_c* copy = dynamic_cast<edit_box_c*>(box->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(u"abc", copy->getText());
  EXPECT_EQ(box->getFont(), copy->getFont());
  EXPECT_EQ(0.0f, copy->getBgOpacity());
  EXPECT_FALSE(copy->isFocused());
  EXPECT_EQ(0, copy->getCaret());
  EXPECT_EQ(12, copy->getMaxLength());
  EXPECT_STREQ("edit_box_c", copy->getClassName());
}

// A click on a character's first pixel falls on that character: the caret goes before it, after
// the one to its left.
TEST_F(EditBoxes, AClickOnACharactersFirstPixelPutsTheCaretAfterThePreviousOne) {
  const std::u16string text = u"Wide margin";
  edit_box_c* box = addBox(text.c_str());
  start();
  const int origin = LEFT + 2;
  for (size_t i = 1; i < text.size(); ++i) {
    const int edge = origin + prefixWidth(box, text, i);
    if (edge == origin + prefixWidth(box, text, i - 1)) continue;
    clickAt(edge, 115);
    EXPECT_EQ(int(i), box->getCaret()) << i;
    clickAt(edge - 1, 115);
    EXPECT_EQ(int(i) - 1, box->getCaret()) << i;
  }
}

// In a box taller than its text the caret block is as high as the caret's character cell.
TEST_F(EditBoxes, TheCaretBlockIsAsHighAsItsCellInATallBox) {
  edit_box_c* box = addBox(u"abc");
  box->setRect(LEFT, TOP, RIGHT, TOP + 80);
  box->setColor(color_c(0.0f, 0.0f, 1.0f));
  start();
  clickAt(LEFT + 1, TOP + 40);  // caret 0
  ASSERT_TRUE(box->isFocused());
  ASSERT_EQ(0, box->getCaret());
  int width = 0, height = 0;
  box->getFont()->measureText(u"a", 1, width, height);
  ASSERT_GT(height, 4);
  ASSERT_LT(height + 4, 80);
  drawPage();
  const image_c& image = renderedImage(box->getTexture());
  const uint32_t white = argb(255, 255, 255, 255), blue = argb(255, 0, 0, 255);
  // The area starts after the 2-unit margin; column 2 is the block's left edge.
  EXPECT_EQ(blue, pixelAt(image, 2, 2));
  EXPECT_EQ(blue, pixelAt(image, 2, 2 + height - 1));
  EXPECT_EQ(white, pixelAt(image, 2, 2 + height));
  EXPECT_EQ(white, pixelAt(image, 2, 60));
}

// The caret toggles once the blink time has run, at that time itself.
TEST_F(EditBoxes, TheCaretTogglesWhenTheBlinkTimeIsReached) {
  edit_box_c* box = addBox(u"abc");
  // From the clock's start the elapsed time is the blink time exactly.
  at(0.0);
  focus(box);
  at(app_->getCaretBlinkTime());
  app_->update();
  EXPECT_FALSE(box->isCaretVisible());
}

// Taking the focus shows the caret at once, whatever phase the blink was in.
TEST_F(EditBoxes, TakingTheFocusShowsTheCaret) {
  edit_box_c* box = addBox(u"abc");
  at(1.0);
  focus(box);
  at(2.0);
  app_->update();
  ASSERT_FALSE(box->isCaretVisible());
  clickAt(LEFT - 50, TOP - 50);  // anywhere else: the focus goes
  ASSERT_FALSE(box->isFocused());
  focus(box);
  EXPECT_TRUE(box->isCaretVisible());
}

TEST_F(EditBoxes, ACloneStaysReadOnly) {
  edit_box_c* box = addBox(u"abc");
  box->setStyle(edit_box_c::STYLE_READ_ONLY);
  edit_box_c* copy = dynamic_cast<edit_box_c*>(box->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_TRUE(copy->isReadOnly());
}


// A box shows what the whole text shows around the caret, however long the text: the head of the
// text before the caret, the caret's cell and the tail after it laid out whole, the head run off
// to the left so that the cell stays inside the area, as a box of any text does. And a click
// places the caret before the first start of the text wider than the click, as measuring the
// starts one after another does. Texts of kerning pairs, tabs, line feeds, control characters,
// letters the face lacks and surrogate pairs, the caret anywhere, shown and hidden.
TEST_F(EditBoxes, TheBoxShowsAroundTheCaretWhatTheWholeTextShows) {
  const std::u16string pieces[] = {u"AV", u"To", u"W.", u"LT", u"y,", u"Ta", u"Yo", u"f", u" ",
                                   u"\t", u"\x01", u"\u4e00", u"\xd83d\xde00", u"WWWWWW", u"\n"};
  std::mt19937 random(156);
  const auto below = [&](int _n) { return int(random() % unsigned(_n)); };
  edit_box_c* box = addBox();
  box->setMaxLength(100000);
  start();
  const font_instance_c& font = *box->getFont();
  // The area: the box less its margins of 2 pixels.
  const int areaWidth = RIGHT - LEFT - 4, areaHeight = BOTTOM - TOP - 4;
  const color_c black(0.0f, 0.0f, 0.0f), white(1.0f, 1.0f, 1.0f);
  const uint32_t ink = text_panel::packColor(black, 1.0f), paper = text_panel::packColor(white, 1.0f);
  const auto draw = [&](image_c& _area, const std::u16string& _text, int _x, uint32_t _colour) {
    font.drawGlyphs(_text, _x, 0, _colour, blendGlyph, &_area);
  };
  const auto width = [&](const std::u16string& _text) {
    int w = 0, h = 0;
    font.measureText(_text, w, h);
    return w;
  };
  for (int round = 0; round < 150; ++round) {
    std::u16string text;
    for (int i = below(4) ? below(300) : below(8); i > 0; --i) {
      const std::u16string& piece = pieces[below(int(std::size(pieces)))];
      if (piece != u"\n" || below(8) == 0) text += piece;
    }
    box->setText(text);
    // The caret by a click left of the text and Right presses; hidden by the blink's first turn.
    const size_t caret = size_t(below(int(text.size()) + 1));
    const bool hidden = below(3) == 0;
    at(100.0 * round);
    clickAt(LEFT + 1, 115);
    for (size_t i = 0; i < caret; ++i) key(edit_box_c::KEY_RIGHT);
    ASSERT_EQ(int(caret), box->getCaret());
    if (hidden) {
      at(100.0 * round + 1.0);
      app_->update();
    }
    ASSERT_EQ(!hidden, box->isCaretVisible());
    drawPage();
    // The box's area as the whole text draws it, every piece laid out whole.
    image_c expected(RIGHT - LEFT, BOTTOM - TOP, FORMAT_A8R8G8B8);
    expected.fill(bgra_c(white, 1.0f));
    {
      sub_image_c area(expected, 2, 2, areaWidth, areaHeight);
      const std::u16string padded = text + u' ';
      const std::u16string head = padded.substr(0, caret), cell = padded.substr(caret, 1);
      const std::u16string tail = padded.substr(caret + 1);
      int cellWidth = 0, cellHeight = 0;
      font.measureText(cell, cellWidth, cellHeight);
      const int x0 = std::min(0, areaWidth - width(head) - cellWidth), cellX = x0 + width(head);
      draw(area, head, x0, ink);
      if (!hidden)
        text_panel::fillClipped(area, cellX, 0, cellWidth, std::min(areaHeight, cellHeight), bgra_c(black, 1.0f));
      draw(area, cell, cellX, hidden ? ink : paper);
      draw(area, tail, cellX + cellWidth, ink);
    }
    const image_c& shown = renderedImage(box->getTexture());
    const size_t bytes = expected.getRowSize() * size_t(expected.getHeight());
    ASSERT_EQ(0, std::memcmp(expected.getPixels(), shown.getPixels(), bytes))
        << "round " << round << ", caret " << caret << " of " << text.size();
    // A click anywhere along the area.
    const int m = below(areaWidth + 4) - 2;
    size_t expectedCaret = 0;
    if (!text.empty() && m >= 0) {
      expectedCaret = text.size();
      if (m < width(text))
        for (size_t i = 1; i <= text.size(); ++i)
          if (width(text.substr(0, i)) > m) {
            expectedCaret = i - 1;
            break;
          }
    }
    clickAt(LEFT + 2 + m, 115);
    EXPECT_EQ(int(expectedCaret), box->getCaret()) << "round " << round << ", a click at " << m;
  }
}

}  // namespace
