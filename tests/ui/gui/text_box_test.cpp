// Text boxes: the layout of words into lines, the scroll bars and the wheel, and the rendered
// paragraph.

#include "tests/ui/gui/control_fixture.h"

#include <string>
#include <vector>

#include "render/font/font_instance.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"

using namespace gui_test;

namespace {

typedef std::vector<std::u16string> lines_t;

const char16_t* const LONG_WORD = u"Incomprehensibilities-and-then-some";

class TextBoxes : public control_test_c {
protected:
  // A box at (100, 100) with the given width and height 200.
  text_box_c* addBox(int _width, const char16_t* _text, int _bars = 0, const font_source_c& _font = dejaVu()) {
    text_box_c* box = new text_box_c("T", page_, nullptr);
    box->setRect(100, 100, 100 + _width, 300);
    box->setFont(_font);
    box->setScrollBars(_bars);
    box->setText(_text);
    return box;
  }
  static lines_t lines(const text_box_c* _box) {
    lines_t texts;
    for (const text_line_c& line : _box->getLines()) texts.push_back(line.text);
    return texts;
  }
  static int width(const text_box_c* _box, const std::u16string& _text) {
    int w = 0, h = 0;
    _box->getFont()->measureText(_text, w, h);
    return w;
  }
  static std::u16string paragraph() {
    std::u16string text;
    for (int i = 0; i < 40; ++i) text += u"lorem ipsum dolor sit amet ";
    return text;
  }
};

TEST_F(TextBoxes, BlanksCollapseAndLineFeedsBreak) {
  struct case_s {
    const char16_t* text;
    lines_t lines;
  };
  const case_s cases[] = {
      {u"one  two\tthree", {u"one two three"}},
      {u"word\n\nword", {u"word", u"", u"word"}},
      {u"word \n word", {u"word", u"word"}},
      {u"  \t lead and trail \t ", {u"lead and trail"}},
      {u"end\n", {u"end"}},
      {u"\nstart", {u"", u"start"}},
      {u"", {}},
  };
  text_box_c* box = addBox(400, u"");
  for (const case_s& c : cases) {
    box->setText(c.text);
    EXPECT_EQ(c.lines, lines(box)) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  // Widths and the line height are measured.
  box->setText(u"ab\nabcd");
  ASSERT_EQ(2u, box->getLines().size());
  EXPECT_EQ(width(box, u"ab"), box->getLines()[0].width);
  EXPECT_EQ(width(box, u"abcd"), box->getContentWidth());
  EXPECT_GT(box->getLineHeight(), 0);
}

TEST_F(TextBoxes, WordsWrapToTheWidthAndALongWordStandsAlone) {
  text_box_c* box = addBox(120, u"");
  ASSERT_LT(box->getViewWidth(), width(box, LONG_WORD) + 1) << "the word must not fit";
  box->setText(std::u16string(u"a ") + LONG_WORD + u" b");
  EXPECT_EQ((lines_t{u"a", LONG_WORD, u"b"}), lines(box));
  // First on the paragraph or on a line, it starts no empty line before it.
  box->setText(LONG_WORD);
  EXPECT_EQ((lines_t{LONG_WORD}), lines(box));
  box->setText(std::u16string(u"a\n ") + LONG_WORD);
  EXPECT_EQ((lines_t{u"a", LONG_WORD}), lines(box));
  // A word that wraps gives the paragraph its line height too, alone or after others.
  int letterWidth = 0, lineHeight = 0;
  box->getFont()->measureText(u"a", letterWidth, lineHeight);
  ASSERT_GT(lineHeight, 0);
  for (const std::u16string& text : {std::u16string(LONG_WORD), std::u16string(u"a ") + LONG_WORD}) {
    box->setText(text.c_str());
    EXPECT_EQ(lineHeight, box->getLineHeight()) << text.size();
  }

  // Only a line wider than the view breaks: one that fits to the pixel stays whole.
  const int exact = width(box, u"ab cd");
  box->setRect(100, 100, 100 + exact + 2 * text_box_c::MARGIN, 300);
  ASSERT_EQ(exact, box->getViewWidth());
  box->setText(u"ab cd");
  EXPECT_EQ((lines_t{u"ab cd"}), lines(box));
  box->setRect(100, 100, 100 + exact + 2 * text_box_c::MARGIN - 1, 300);
  EXPECT_EQ((lines_t{u"ab", u"cd"}), lines(box));
  box->setRect(100, 100, 220, 300);

  box->setText(paragraph());
  ASSERT_GT(box->getLines().size(), 3u);
  std::u16string joined;
  for (const text_line_c& line : box->getLines()) {
    EXPECT_LE(line.width, box->getViewWidth()) << std::string(line.text.begin(), line.text.end());
    EXPECT_EQ(width(box, line.text), line.width);
    joined += line.text + u" ";
  }
  EXPECT_EQ(paragraph(), joined);
  // Each line takes as many words as fit: the next word would not.
  const std::vector<text_line_c>& laid = box->getLines();
  for (size_t i = 0; i + 1 < laid.size(); ++i) {
    const std::u16string next = laid[i + 1].text.substr(0, laid[i + 1].text.find(u' '));
    EXPECT_GT(width(box, laid[i].text + u" " + next), box->getViewWidth()) << i;
  }
}

// A line's width is what its text measures whole, whatever its letters kern with the spaces and
// words after them and whatever control characters (drawn as nothing) end or fill its words; a
// wrapped line takes every word that fits. With a horizontal bar a paragraph is one line. So in
// DejaVu, and in a font that kerns letters with the spaces beside them.
TEST_F(TextBoxes, ALinesWidthIsWhatItsTextMeasuresWhole) {
  const std::u16string texts[] = {
      u"AV AVA To Ta LT W. y. Yo AVAVAVAV To To To Ta Ta P. F, Wa We Vo VA TA LV",
      u"A\x01V T\x02o \x03 \x04To AV\x05 \x06\x06 Yo. V\x07",
      u"The quick brown fox jumps over the lazy dog. AVAST! Tally-ho, Yvonne, To Wit: LTV.",
  };
  const std::string kerning = writeSpaceKerningFont(folder_.string());
  ASSERT_FALSE(kerning.empty());
  ASSERT_TRUE(registerFont(kerning));
  const font_source_c fonts[] = {dejaVu(), font_source_c("KernVu Sans", 12.0f, false, false, false)};
  {
    // The second font moves a space after "o" and "T" after a space some pixels to the left.
    text_box_c* box = addBox(100, u"", 0, fonts[1]);
    EXPECT_LT(width(box, u"o "), width(box, u"o") + width(box, u" ") - 2);
    EXPECT_LT(width(box, u" T"), width(box, u" ") + width(box, u"T") - 2);
    delete box;
  }
  for (const font_source_c& font : fonts) {
    for (int bars : {0, int(text_box_c::SCROLL_HORIZONTAL)}) {
      for (int boxWidth : {60, 97, 150, 300}) {
        for (const std::u16string& text : texts) {
          SCOPED_TRACE(font.family + " " + std::to_string(bars) + " " + std::to_string(boxWidth) + " " +
                       std::string(text.begin(), text.end()));
          text_box_c* box = addBox(boxWidth, text.c_str(), bars, font);
          const std::vector<text_line_c>& laid = box->getLines();
          ASSERT_FALSE(laid.empty());
          if (bars) EXPECT_EQ(1u, laid.size());
          for (size_t i = 0; i < laid.size(); ++i) {
            EXPECT_EQ(width(box, laid[i].text), laid[i].width) << i;
            if (bars || i + 1 == laid.size()) continue;
            const std::u16string next = laid[i + 1].text.substr(0, laid[i + 1].text.find(u' '));
            EXPECT_GT(width(box, laid[i].text + u" " + next), box->getViewWidth()) << i;
          }
          delete box;
        }
      }
    }
  }
}

TEST_F(TextBoxes, AHorizontalBarStopsTheWrappingAndScrollsTheLines) {
  text_box_c* box = addBox(120, paragraph().c_str(), text_box_c::SCROLL_HORIZONTAL);
  ASSERT_EQ(1u, box->getLines().size());
  slider_c* bar = box->getHorizontalBar();
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(box->getContentWidth() - box->getViewWidth(), bar->getMaximum());
  start();
  drawPage();
  const image_c before = renderedImage(box->getTexture());
  bar->setPosition(40);
  drawPage();
  EXPECT_EQ(40, box->getScrollX());
  const image_c& after = renderedImage(box->getTexture());
  EXPECT_FALSE(std::equal(before.getPixels(), before.getPixels() + before.getDataSize(), after.getPixels()));

  // Without the bar the same text wraps again.
  box->setScrollBars(0);
  EXPECT_GT(box->getLines().size(), 1u);
}

TEST_F(TextBoxes, NewTextAndTheWheelScrollVertically) {
  text_box_c* box = addBox(120, paragraph().c_str(), text_box_c::SCROLL_VERTICAL);
  slider_c* bar = box->getVerticalBar();
  ASSERT_NE(nullptr, bar);
  const int line = box->getLineHeight();
  ASSERT_GT(line, 0);
  EXPECT_EQ(int(box->getLines().size()) * line - box->getViewHeight(), bar->getMaximum());
  const int end = bar->getMaximum();
  ASSERT_GT(end, 12 * line);
  start();
  app_->mouseMove(150, 150);
  // A frame gives one wheel value and then draws the box, which takes the bar's position.
  const struct {
    int notches, position;
  } frames[] = {{-1, 3 * line}, {-2, 9 * line}, {5, 0}, {-100, end}, {1, end - 3 * line}};
  for (const auto& f : frames) {
    app_->mouseWheel(f.notches);
    EXPECT_EQ(f.position, bar->getPosition()) << f.notches;
    drawPage();
    EXPECT_EQ(f.position, box->getScrollY()) << f.notches;
  }
  ASSERT_GT(box->getScrollY(), 0);

  box->setText(paragraph());
  EXPECT_EQ(0, box->getScrollY());
  EXPECT_EQ(0, bar->getPosition());

  app_->mouseMove(400, 400);  // not hovered
  app_->mouseWheel(-1);
  EXPECT_EQ(0, bar->getPosition());
}

TEST_F(TextBoxes, TheWheelCountsFromThePositionTheBoxLastDrew) {
  text_box_c* box = addBox(120, paragraph().c_str(), text_box_c::SCROLL_VERTICAL);
  slider_c* bar = box->getVerticalBar();
  const int line = box->getLineHeight();
  ASSERT_GT(line, 0);
  ASSERT_GT(bar->getMaximum(), 9 * line);
  start();
  app_->mouseMove(150, 150);
  app_->mouseWheel(-2);
  drawPage();
  ASSERT_EQ(6 * line, box->getScrollY());
  bar->setPosition(0);  // the bar moved, the box has not drawn since
  app_->mouseWheel(-1);
  EXPECT_EQ(9 * line, bar->getPosition());
  app_->mouseWheel(-1);  // again before drawing: from the same place
  EXPECT_EQ(9 * line, bar->getPosition());
}

TEST_F(TextBoxes, BlankAndEmptyTextsDrawWithoutAFault) {
  text_box_c* box = addBox(200, u" \n\t \n ", text_box_c::SCROLL_VERTICAL | text_box_c::SCROLL_HORIZONTAL);
  EXPECT_EQ((lines_t{u"", u""}), lines(box));
  EXPECT_EQ(0, box->getLineHeight());
  box->setBorder(true);
  box->setBorderColor(color_c(1.0f, 0.0f, 0.0f));
  start();
  for (const char16_t* text : {u" \n\t \n ", u""}) {
    box->setText(text);
    app_->mouseMove(150, 150);
    app_->mouseWheel(-1);
    EXPECT_EQ(0, box->getVerticalBar()->getPosition());
    drawPage();
    const image_c& image = renderedImage(box->getTexture());
    EXPECT_EQ(argb(255, 255, 0, 0), pixelAt(image, 0, 50));
    for (int y = 1; y < image.getHeight() - 1; y += 4)
      for (int x = 1; x < image.getWidth() - 1; x += 4)
        ASSERT_EQ(argb(255, 255, 255, 255), pixelAt(image, x, y)) << x << "," << y;
  }
}

TEST_F(TextBoxes, AlignmentPlacesTheLinesAndTheTextureCoversTheTextArea) {
  text_box_c* box = addBox(300, u"wide line of text here\nnarrow", text_box_c::SCROLL_VERTICAL);
  box->setColor(color_c(0.0f, 0.0f, 1.0f));
  start();
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(box->getTexture(), calls[0].texture);
  EXPECT_EQ(100, calls[0].x);
  EXPECT_EQ(300 - 16, calls[0].width);  // the bar's 16 units are not part of the paragraph
  EXPECT_EQ("(text box)", box->getTexture()->getSource().getName());

  const int line = box->getLineHeight();
  const int visible = box->getContentWidth(), narrow = box->getLines()[1].width;
  // The columns of the second line's glyphs, relative to the text area (margin 4).
  auto glyphColumns = [&](int& _first, int& _last) {
    const image_c& image = renderedImage(box->getTexture());
    _first = image.getWidth(), _last = -1;
    for (int y = 4 + line; y < 4 + 2 * line; ++y)
      for (int x = 0; x < image.getWidth(); ++x)
        if (pixelAt(image, x, y) != argb(255, 255, 255, 255)) {
          _first = std::min(_first, x - 4);
          _last = std::max(_last, x - 4);
        }
  };
  struct case_s {
    int align;
    int left, right;  // where the line's box lies
  };
  const case_s cases[] = {{text_box_c::ALIGN_LEFT, 0, narrow},
                          {text_box_c::ALIGN_CENTRE, (visible - narrow) / 2, (visible - narrow) / 2 + narrow},
                          {text_box_c::ALIGN_RIGHT, visible - narrow, visible}};
  for (const case_s& c : cases) {
    box->setAlign(c.align);
    drawPage();
    int first = 0, last = 0;
    glyphColumns(first, last);
    EXPECT_GE(first, c.left - 1) << c.align;
    EXPECT_LE(first, c.left + 3) << c.align;
    EXPECT_LE(last, c.right) << c.align;
    EXPECT_GE(last, c.right - 4) << c.align;
  }
}

// Unscrolled, the paragraph's lines are drawn each in its band from the top of the text area.
TEST_F(TextBoxes, EveryLineOfAnUnscrolledParagraphIsDrawnFromTheTop) {
  text_box_c* box = addBox(300, u"top line\nsecond\nthird");
  start();
  drawPage();
  const image_c& image = renderedImage(box->getTexture());
  const int line = box->getLineHeight();
  ASSERT_GT(line, 0);
  for (int i = 0; i < 3; ++i) {
    int inked = 0;
    for (int y = 4 + i * line; y < 4 + (i + 1) * line; ++y)
      for (int x = 0; x < image.getWidth(); ++x)
        if (pixelAt(image, x, y) != argb(255, 255, 255, 255)) ++inked;
    EXPECT_GT(inked, 0) << "line " << i;
  }
}

// A new resolution changes the view size in pixels: the next drawing lays the paragraph out again.
TEST_F(TextBoxes, ALargerViewportWrapsTheParagraphAgainAtTheNextDrawing) {
  text_box_c* box = addBox(150, paragraph().c_str());
  start();
  drawPage();
  const int width = box->getViewWidth();
  const size_t before = box->getLines().size();
  renderer_.setScreenSize(1280, 960);
  renderer_.setViewportPixels(0, 0, 1280, 960, 4.0f / 3.0f);
  drawPage();
  EXPECT_GT(box->getViewWidth(), width);
  EXPECT_LT(box->getLines().size(), before);
  for (const text_line_c& line : box->getLines()) EXPECT_LE(line.width, box->getViewWidth());
}

TEST_F(TextBoxes, TheViewLeavesMarginsBarsAndBorder) {
  // A box 120 x 200 at (100, 100); screen pixels are page units. Margins of 4 on each side, 16
  // for each bar, 1 pixel on each side for the border.
  const struct {
    int bars;
    bool border;
    int width, height;
  } cases[] = {{0, false, 112, 192},
               {text_box_c::SCROLL_VERTICAL, false, 96, 192},
               {text_box_c::SCROLL_HORIZONTAL, false, 112, 176},
               {text_box_c::SCROLL_HORIZONTAL | text_box_c::SCROLL_VERTICAL, true, 94, 174}};
  for (const auto& c : cases) {
    text_box_c* box = addBox(120, paragraph().c_str(), c.bars);
    const std::vector<text_line_c> before = box->getLines();
    box->setBorder(c.border);
    EXPECT_EQ(c.width, box->getViewWidth()) << c.bars << c.border;
    EXPECT_EQ(c.height, box->getViewHeight()) << c.bars << c.border;
    delete box;
  }
  // The bars take their room from the view as they come and go.
  text_box_c* box = addBox(120, paragraph().c_str(), text_box_c::SCROLL_VERTICAL);
  box->setScrollBars(0);
  EXPECT_EQ(112, box->getViewWidth());
  box->setScrollBar(text_box_c::SCROLL_HORIZONTAL, true);
  EXPECT_EQ(176, box->getViewHeight());
  EXPECT_EQ(1u, box->getLines().size());  // no wrapping with the horizontal bar
}

TEST_F(TextBoxes, ANewSizeWrapsAgainAndClonesKeepTheirBars) {
  text_box_c* box = addBox(400, paragraph().c_str(), text_box_c::SCROLL_VERTICAL);
  const size_t wide = box->getLines().size();
  box->setRect(100, 100, 250, 300);
  EXPECT_GT(box->getLines().size(), wide);
  for (int i = 0; i < widget_c::SOUND_COUNT; ++i) EXPECT_FALSE(box->getSoundFlag(i));

  text_box_c* copy = dynamic_cast<text_box_c*>(box->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("text_box_c", copy->getClassName());
  ASSERT_NE(nullptr, copy->getVerticalBar());
  EXPECT_NE(box->getVerticalBar(), copy->getVerticalBar());
  EXPECT_EQ(nullptr, copy->getHorizontalBar());
  EXPECT_EQ(lines(box), lines(copy));
  EXPECT_EQ(box->getVerticalBar()->getMaximum(), copy->getVerticalBar()->getMaximum());
}

}  // namespace

namespace {

// Centred and right-aligned lines are the left-aligned line moved by exactly (visible - width) / 2
// (truncated) and visible - width pixels, with an odd and an even spare width both tried.
TEST_F(TextBoxes, CentreAndRightAlignmentMoveTheLineToThePixel) {
  bool odd = false, even = false;
  for (const char16_t* second : {u"narrow", u"i", u"l", u"m", u"w", u"ii", u"x.", u"j,", u"narrows", u"arrow", u"r", u"t"}) {
    const std::u16string text = std::u16string(u"wide line of text here\n") + second;
    text_box_c* box = addBox(300, text.c_str(), text_box_c::SCROLL_VERTICAL);
    start();
    const int line = box->getLineHeight();
    const int visible = box->getContentWidth(), narrow = box->getLines()[1].width;
    ASSERT_LT(visible, box->getViewWidth());  // the wide line sets the width the lines share
    const bool oddSpare = (visible - narrow) % 2 != 0;
    if (oddSpare ? odd : even) {
      delete box;
      continue;
    }
    (oddSpare ? odd : even) = true;
    SCOPED_TRACE(visible - narrow);
    const auto firstColumn = [&]() {
      const image_c& image = renderedImage(box->getTexture());
      int first = image.getWidth();
      for (int y = 4 + line; y < 4 + 2 * line; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
          if (pixelAt(image, x, y) != argb(255, 255, 255, 255)) first = std::min(first, x);
      return first;
    };
    box->setAlign(text_box_c::ALIGN_LEFT);
    drawPage();
    const int left = firstColumn();
    box->setAlign(text_box_c::ALIGN_CENTRE);
    drawPage();
    EXPECT_EQ(left + (visible - narrow) / 2, firstColumn());
    box->setAlign(text_box_c::ALIGN_RIGHT);
    drawPage();
    EXPECT_EQ(left + visible - narrow, firstColumn());
    delete box;
  }
  EXPECT_TRUE(odd && even);
}

}  // namespace
