// List boxes: rows and selection with their "On Select" events, tab stops, the scroll bars as
// slider children, the wheel, and the rendered text area.

#include "tests/ui/gui/control_fixture.h"

#include <functional>
#include <string>

#include "platform/window/input_settings.h"
#include "render/font/font_instance.h"
#include "render/image/bgra.h"
#include "tests/foundation/stream_capture.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/list_box.h"
#include "ui/gui/slider.h"

using namespace gui_test;

namespace {

class ListBoxes : public control_test_c {
protected:
  // A list at (100, 100) to (300, 200) with a font and _rows rows "row 0", "row 1", ...
  list_box_c* addList(int _rows, int _bars = 0) {
    list_box_c* list = new list_box_c("L", page_, nullptr);
    list->setRect(100, 100, 300, 200);
    list->setFont(dejaVu());
    list->setScrollBars(_bars);
    for (int i = 0; i < _rows; ++i) {
      const std::u16string text = u"row " + std::u16string(1, char16_t(u'0' + i % 10));
      list->addItem(text.c_str(), nullptr);
    }
    list->setScript(widget_c::EVENT_VALUE, "note(this, 'select')");
    return list;
  }
  // Presses the left button over page point (_x, _y).
  void clickAt(int _x, int _y) {
    app_->mouseMove(_x, _y);
    app_->mouseDown(1);
    app_->mouseUp(1);
  }
  // The screen y of a row's middle: margin 4 plus the row.
  static int rowY(const list_box_c* _list, int _row) { return 100 + 4 + _row * _list->getRowHeight() + 2; }
};

TEST_F(ListBoxes, ClicksSelectRowsAndBelowTheLastDeselect) {
  list_box_c* list = addList(3);
  ASSERT_GT(list->getRowHeight(), 0);
  start();
  clickAt(150, rowY(list, 1));
  EXPECT_EQ(1, list->getSelected());
  EXPECT_EQ((notes_t{"L select"}), takeNotes());
  clickAt(150, rowY(list, 1));  // the selected row again: the event again
  EXPECT_EQ(1, list->getSelected());
  EXPECT_EQ((notes_t{"L select"}), takeNotes());
  ASSERT_LT(rowY(list, 3), 200);
  clickAt(150, rowY(list, 3));  // below the last row
  EXPECT_EQ(-1, list->getSelected());
  EXPECT_EQ((notes_t{"L select"}), takeNotes());
  clickAt(150, 101);  // in the top margin
  EXPECT_EQ(-1, list->getSelected());
  EXPECT_EQ((notes_t{"L select"}), takeNotes());
  clickAt(400, rowY(list, 1));  // outside the list
  EXPECT_TRUE(takeNotes().empty());
  app_->mouseMove(150, rowY(list, 0));
  app_->mouseDown(2);  // other buttons do not select
  EXPECT_EQ(-1, list->getSelected());
  EXPECT_TRUE(takeNotes().empty());
}

TEST_F(ListBoxes, DeletingAndInsertingKeepTheSelectedRow) {
  list_box_c* list = addList(5);
  start();
  EXPECT_TRUE(list->select(3));
  takeNotes();
  EXPECT_TRUE(list->deleteItem(1));  // above: the same row, silently
  EXPECT_EQ(2, list->getSelected());
  EXPECT_EQ(u"row 3", list->getItemText(2));
  EXPECT_TRUE(takeNotes().empty());
  list->insertItem(0, u"new", u"data");
  EXPECT_EQ(3, list->getSelected());
  list->insertItem(3, u"at", nullptr);  // at the selected row: it moves down too
  EXPECT_EQ(4, list->getSelected());
  EXPECT_TRUE(list->deleteItem(3));
  EXPECT_EQ(3, list->getSelected());
  EXPECT_EQ(u"data", list->getItemData(0));
  EXPECT_TRUE(list->deleteItem(4));  // below: nothing changes
  EXPECT_EQ(3, list->getSelected());
  EXPECT_TRUE(takeNotes().empty());
  EXPECT_TRUE(list->deleteItem(3));  // the selected row: deselected with the event
  EXPECT_EQ(-1, list->getSelected());
  EXPECT_EQ((notes_t{"L select"}), takeNotes());
  EXPECT_FALSE(list->deleteItem(3));
  EXPECT_FALSE(list->deleteItem(-1));
  EXPECT_TRUE(takeNotes().empty());

  list->insertItem(-5, u"first", nullptr);  // clamped into the list
  list->insertItem(99, u"last", nullptr);
  EXPECT_EQ(u"first", list->getItemText(0));
  EXPECT_EQ(u"last", list->getItemText(list->getItemCount() - 1));
  EXPECT_EQ(u"", list->getItemText(99));
  EXPECT_FALSE(list->setItemText(99, u"x"));

  EXPECT_FALSE(list->select(99));
  EXPECT_EQ((notes_t{"L select"}), takeNotes());
  list->clear();
  EXPECT_EQ(0, list->getItemCount());
  EXPECT_EQ((notes_t{"L select"}), takeNotes());
  list->clear();  // already empty: no event
  EXPECT_TRUE(takeNotes().empty());
}

TEST_F(ListBoxes, TabStopsGrowAndShrink) {
  list_box_c* list = addList(1);
  list->setTabStop(2, 100);
  EXPECT_EQ((std::vector<int>{0, 0, 100}), list->getTabStops());
  list->setTabStop(0, -20);  // negative is 0: unchanged
  EXPECT_EQ((std::vector<int>{0, 0, 100}), list->getTabStops());
  list->setTabStop(2, 0);
  EXPECT_TRUE(list->getTabStops().empty());
  list->setTabStop(-1, 50);
  list->setTabStop(list_box_c::MAX_TAB_STOPS, 50);
  EXPECT_TRUE(list->getTabStops().empty());

  // A tab moves the text after it to the stop.
  list->clear();
  list->addItem(u"a\tb", nullptr);
  const int withoutStops = list->getItemWidths()[0];
  list->setTabStop(0, 150);
  EXPECT_GT(list->getItemWidths()[0], 150);
  EXPECT_NE(withoutStops, list->getItemWidths()[0]);
  // Stops count from the list's own left, wherever the viewport lies on the screen.
  renderer_.setScreenSize(800, 480);
  renderer_.setViewportPixels(100, 0, 640, 480, 4.0f / 3.0f);
  list->setTabStop(0, 151);
  EXPECT_GT(list->getItemWidths()[0], 151);
  EXPECT_LT(list->getItemWidths()[0], 201);
}

TEST_F(ListBoxes, BarsAreSliderChildren) {
  list_box_c* list = addList(30, list_box_c::SCROLL_HORIZONTAL | list_box_c::SCROLL_VERTICAL);
  ASSERT_EQ(2, list->getChildCount());
  slider_c* horizontal = list->getHorizontalBar();
  slider_c* vertical = list->getVerticalBar();
  ASSERT_NE(nullptr, horizontal);
  ASSERT_NE(nullptr, vertical);
  EXPECT_EQ("(horizontal)", horizontal->getName());
  EXPECT_EQ("(vertical)", vertical->getName());
  EXPECT_EQ(1, vertical->getStyle());
  EXPECT_EQ(3, horizontal->getStyle());
  EXPECT_EQ(184, vertical->getLeft());
  EXPECT_EQ(84, vertical->getBottom());
  EXPECT_EQ(84, horizontal->getTop());
  EXPECT_EQ(200, horizontal->getRight());
  // 30 rows do not fit; the rows are narrow, so the horizontal thumb is full length.
  EXPECT_LT(vertical->getSliderSize(), 1.0);
  EXPECT_EQ(1.0, horizontal->getSliderSize());
  EXPECT_EQ(30 * list->getRowHeight() - list->getViewHeight(), vertical->getMaximum());

  list->setScrollBar(list_box_c::SCROLL_HORIZONTAL, false);
  EXPECT_EQ(nullptr, list->getHorizontalBar());
  EXPECT_EQ(vertical, list->getVerticalBar());
  EXPECT_EQ(100, vertical->getBottom());  // the full height without the other bar
  EXPECT_EQ(1, list->getChildCount());

  list_box_c* copy = dynamic_cast<list_box_c*>(list->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  ASSERT_NE(nullptr, copy->getVerticalBar());
  EXPECT_NE(vertical, copy->getVerticalBar());
  EXPECT_EQ(copy, copy->getVerticalBar()->getParent());
  EXPECT_EQ(nullptr, copy->getHorizontalBar());
  EXPECT_EQ(30, copy->getItemCount());

  // A bar deleted behind the list's back is forgotten, not used.
  delete vertical;
  EXPECT_EQ(nullptr, list->getVerticalBar());
  list->setScrollBars(list_box_c::SCROLL_VERTICAL);
  EXPECT_NE(nullptr, list->getVerticalBar());
}

TEST_F(ListBoxes, RowsThatFitGiveFullThumbsAtTheStart) {
  list_box_c* list = addList(3, list_box_c::SCROLL_HORIZONTAL | list_box_c::SCROLL_VERTICAL);
  for (slider_c* bar : {list->getHorizontalBar(), list->getVerticalBar()}) {
    EXPECT_EQ(1.0, bar->getSliderSize());
    EXPECT_EQ(0, bar->getPosition());
    EXPECT_EQ(0.0, bar->getThumbPosition());
  }
  // The skin of the bars follows the list's.
  const std::string skin = writeFlat("bars.png", 304, 16, argb(255, 1, 2, 3));
  list->setScrollBarImage(skin.c_str());
  EXPECT_TRUE(list->getHorizontalBar()->hasOwnSkin());
  EXPECT_EQ(argb(255, 1, 2, 3), pixelAt(list->getVerticalBar()->getSkin(), 100, 8));
  list->setScrollBars(0);
  list->setScrollBars(list_box_c::SCROLL_VERTICAL);  // a new bar takes the list's skin too
  EXPECT_TRUE(list->getVerticalBar()->hasOwnSkin());
}

TEST_F(ListBoxes, TheWheelScrollsThreeRowsANotchWithinTheEnds) {
  list_box_c* list = addList(30, list_box_c::SCROLL_VERTICAL);
  slider_c* bar = list->getVerticalBar();
  const int row = list->getRowHeight();
  const int end = bar->getMaximum();
  start();
  app_->mouseMove(150, 150);
  // A frame gives one wheel value and then draws the list, which takes the bar's position.
  const struct {
    int notches, position;
  } frames[] = {{-1, 3 * row}, {-2, 9 * row}, {5, 0}, {-100, end}, {1, end - 3 * row}};
  for (const auto& f : frames) {
    app_->mouseWheel(f.notches);
    EXPECT_EQ(f.position, bar->getPosition()) << f.notches;
    drawPage();
    EXPECT_EQ(f.position, list->getScrollY()) << f.notches;
  }

  // Adding a row scrolls back to the top left.
  list->addItem(u"more", nullptr);
  EXPECT_EQ(0, list->getScrollY());
  EXPECT_EQ(0, bar->getPosition());

  app_->mouseMove(400, 400);  // not hovered
  app_->mouseWheel(-1);
  EXPECT_EQ(0, bar->getPosition());
}

TEST_F(ListBoxes, TheWheelCountsFromThePositionTheListLastDrew) {
  list_box_c* list = addList(30, list_box_c::SCROLL_VERTICAL);
  slider_c* bar = list->getVerticalBar();
  const int row = list->getRowHeight();
  start();
  app_->mouseMove(150, 150);
  app_->mouseWheel(-2);
  drawPage();
  ASSERT_EQ(6 * row, list->getScrollY());
  bar->setPosition(0);  // the bar moved, the list has not drawn since
  app_->mouseWheel(-1);
  EXPECT_EQ(9 * row, bar->getPosition());
  app_->mouseWheel(-1);  // again before drawing: from the same place
  EXPECT_EQ(9 * row, bar->getPosition());
}

// Scrolled down and then made tall enough for every row: the bar and the list go back to the top.
TEST_F(ListBoxes, AScrolledListWhoseRowsComeToFitGoesBackToTheTop) {
  list_box_c* list = addList(30, list_box_c::SCROLL_VERTICAL);
  slider_c* bar = list->getVerticalBar();
  const int row = list->getRowHeight();
  start();
  app_->mouseMove(150, 150);
  app_->mouseWheel(-1);
  drawPage();
  ASSERT_EQ(3 * row, list->getScrollY());
  list->setRect(100, 100, 300, 100 + 30 * row + 40);
  drawPage();
  EXPECT_EQ(1.0, bar->getSliderSize());
  EXPECT_EQ(0, bar->getPosition());
  EXPECT_EQ(0, list->getScrollY());
  // The full-length thumb is drawn on its track, leaving the arrow below it whole (skin pixels
  // come through opaque).
  ASSERT_NE(nullptr, bar->getTexture());
  const image_c& strip = renderedImage(bar->getTexture());
  const image_c& skin = bar->getSkin();
  const int bottom = strip.getHeight() - 16;
  int wrong = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (pixelAt(strip, x, bottom + y) != (pixelAt(skin, slider_c::CELL_DOWN * 16 + x, y) | 0xFF000000u)) ++wrong;
  EXPECT_EQ(0, wrong) << "thumb at " << bar->getThumbPosition();
}

TEST_F(ListBoxes, WithoutAVerticalBarTheWheelDoesNothing) {
  list_box_c* list = addList(30, list_box_c::SCROLL_HORIZONTAL);
  start();
  app_->mouseMove(150, 150);
  app_->mouseWheel(-1);
  drawPage();
  EXPECT_EQ(0, list->getScrollY());
}

TEST_F(ListBoxes, SelectionWithScrolledRows) {
  list_box_c* list = addList(30, list_box_c::SCROLL_VERTICAL);
  start();
  app_->mouseMove(150, 150);
  app_->mouseWheel(-1);
  drawPage();
  ASSERT_EQ(3 * list->getRowHeight(), list->getScrollY());
  clickAt(150, rowY(list, 0));
  EXPECT_EQ(3, list->getSelected());
  clickAt(290, rowY(list, 1));  // on the bar: not the text area
  EXPECT_EQ(3, list->getSelected());
}

TEST_F(ListBoxes, RenderingDrawsRowsAndTheSelectionBand) {
  list_box_c* list = addList(3);
  list->setColor(color_c(0.0f, 0.0f, 1.0f));
  list->setBgColor(color_c(1.0f, 1.0f, 1.0f));
  list->setBorder(true);
  list->setBorderColor(color_c(1.0f, 0.0f, 0.0f));
  list->select(1);
  start();
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(list->getTexture(), calls[0].texture);
  EXPECT_EQ(100, calls[0].x);
  EXPECT_EQ(200, calls[0].width);
  EXPECT_TRUE(calls[0].blend);

  const image_c& image = renderedImage(list->getTexture());
  ASSERT_EQ(200, image.getWidth());
  ASSERT_EQ(100, image.getHeight());
  const uint32_t red = argb(255, 255, 0, 0), white = argb(255, 255, 255, 255), blue = argb(255, 0, 0, 255);
  EXPECT_EQ(red, pixelAt(image, 0, 50));
  EXPECT_EQ(red, pixelAt(image, 199, 50));
  EXPECT_EQ(red, pixelAt(image, 50, 0));
  EXPECT_EQ(red, pixelAt(image, 50, 99));
  // The band of row 1 runs across the padded area: from the border to the border.
  const int rh = list->getRowHeight();
  const int bandTop = 1 + 4 + rh, bandBottom = bandTop + rh - 1;
  EXPECT_EQ(blue, pixelAt(image, 1, bandTop));
  EXPECT_EQ(blue, pixelAt(image, 198, bandBottom));
  EXPECT_EQ(white, pixelAt(image, 198, bandTop - 1));
  EXPECT_EQ(white, pixelAt(image, 198, bandBottom + 1));
  // Row 0 has blue glyph pixels, and nothing spills into the margins.
  int glyphPixels = 0;
  for (int y = 5; y < 5 + rh; ++y)
    for (int x = 5; x < 195; ++x) glyphPixels += pixelAt(image, x, y) != white;
  EXPECT_GT(glyphPixels, 0);
  for (int x = 1; x < 199; ++x)
    for (int y = 1; y < 5; ++y) EXPECT_EQ(white, pixelAt(image, x, y)) << x << "," << y;
}

// The colour packed as the font draws it: blue in the lowest byte, then green, red and alpha.
uint32_t packed(const color_c& _color, float _alpha) {
  const bgra_c c(_color, _alpha);
  return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24;
}

TEST_F(ListBoxes, RowsSitInsideTheMarginsAndTheSelectedRowIsInverted) {
  list_box_c* list = addList(3);
  const color_c blue(0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f);
  list->setColor(blue);
  list->setBgColor(white);
  list->setBgOpacity(0.5f);
  list->setBorder(true);
  list->select(2);
  start();
  drawPage();
  const image_c& image = renderedImage(list->getTexture());
  const int rh = list->getRowHeight();
  ASSERT_GT(rh, 0);

  // Row 0 is the font's own drawing of its text at the area's top left: border 1, margin 4.
  image_c reference(190, rh, FORMAT_A8R8G8B8);
  reference.fill(bgra_c(white, 0.5f));
  list->getFont()->drawText(u"row 0", 0, 0, packed(blue, 1.0f), reference);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < 190; ++x)
      ASSERT_EQ(pixelAt(reference, x, y), pixelAt(image, 5 + x, 5 + y)) << x << "," << y;

  // The band of row 2 is opaque; its text is the background colour at the background opacity.
  const int bandTop = 5 + 2 * rh;
  EXPECT_EQ(argb(255, 0, 0, 255), pixelAt(image, 1, bandTop));
  EXPECT_EQ(argb(255, 0, 0, 255), pixelAt(image, 198, bandTop + rh - 1));
  int textPixels = 0;
  for (int y = bandTop; y < bandTop + rh; ++y)
    for (int x = 5; x < 195; ++x) {
      const uint32_t p = pixelAt(image, x, y);
      if (p == argb(255, 0, 0, 255)) continue;
      ++textPixels;
      EXPECT_LT(p >> 24, 255u) << x << "," << y;
    }
  EXPECT_GT(textPixels, 0);
}

TEST_F(ListBoxes, TheSelectionBandReachesIntoTheMarginsAndNoFurther) {
  list_box_c* list = addList(30, list_box_c::SCROLL_VERTICAL);
  slider_c* bar = list->getVerticalBar();
  const int rh = list->getRowHeight();
  ASSERT_GT(rh, 6);
  const uint32_t black = argb(255, 0, 0, 0), white = argb(255, 255, 255, 255);
  start();

  // Row 0 scrolled up to end 2 pixels into the top margin: those 2 pixels show its band.
  list->select(0);
  bar->setPosition(rh + 2);
  drawPage();
  ASSERT_EQ(rh + 2, list->getScrollY());
  const image_c& image = renderedImage(list->getTexture());
  EXPECT_EQ(black, pixelAt(image, 50, 0));
  EXPECT_EQ(black, pixelAt(image, 50, 1));
  EXPECT_EQ(white, pixelAt(image, 50, 2));

  // A selected row that starts just below the bottom margin leaves no trace: the margin's last
  // line keeps the background. (The text area is 92 high, the padded area 100.)
  const int k = 96 / rh + 2;
  list->select(k);
  bar->setPosition(k * rh - 96);
  drawPage();
  ASSERT_EQ(k * rh - 96, list->getScrollY());
  for (int y = 92; y < 100; ++y) EXPECT_EQ(white, pixelAt(image, 50, y)) << y;
  // The row above ends on that line: its band shows there.
  list->select(k - 1);
  drawPage();
  EXPECT_EQ(black, pixelAt(image, 50, 99));
}

TEST_F(ListBoxes, RightAlignedRowsEndAtTheWidestRowAndTheViewFollowsTheViewport) {
  list_box_c* list = addList(0);
  list->addItem(u"ab", nullptr);
  list->addItem(u"aaaab", nullptr);
  list->setAlign(list_box_c::ALIGN_RIGHT);
  start();
  drawPage();
  const image_c& image = renderedImage(list->getTexture());
  const int rh = list->getRowHeight(), content = list->getContentWidth();
  ASSERT_LT(content, 100);
  int ends[2] = {-1, -1};
  for (int row = 0; row < 2; ++row)
    for (int y = 4 + row * rh; y < 4 + (row + 1) * rh; ++y)
      for (int x = 0; x < 200; ++x)
        if (pixelAt(image, x, y) != argb(255, 255, 255, 255)) ends[row] = std::max(ends[row], x);
  EXPECT_EQ(ends[0], ends[1]);  // the same last letter at the same place
  EXPECT_LE(ends[1], 4 + content);
  EXPECT_GT(ends[1], 4 + content - 6);

  // A larger viewport: the next drawing finds the new view size and renders at it.
  renderer_.setScreenSize(1280, 960);
  renderer_.setViewportPixels(0, 0, 1280, 960, 4.0f / 3.0f);
  drawPage();
  EXPECT_EQ(400 - 2 * 8, list->getViewWidth());
  EXPECT_EQ(400, renderedImage(list->getTexture()).getWidth());
}

TEST_F(ListBoxes, AListTwoPixelsHighHasNoTopOrBottomBorder) {
  list_box_c* list = addList(1);
  list->setRect(100, 100, 300, 102);
  list->setBorder(true);
  list->setBorderColor(color_c(1.0f, 0.0f, 0.0f));
  start();
  drawPage();
  const image_c& image = renderedImage(list->getTexture());
  ASSERT_EQ(2, image.getHeight());
  EXPECT_EQ(argb(255, 255, 0, 0), pixelAt(image, 0, 0));  // the side columns still are
  EXPECT_EQ(argb(255, 255, 255, 255), pixelAt(image, 100, 0));
  EXPECT_EQ(argb(255, 255, 255, 255), pixelAt(image, 100, 1));

  // The border takes the background's opacity, not its own full alpha.
  list->setBgOpacity(0.5f);
  drawPage();
  EXPECT_EQ(argb(128, 255, 0, 0), pixelAt(renderedImage(list->getTexture()), 0, 0));
  EXPECT_EQ(argb(128, 255, 255, 255), pixelAt(renderedImage(list->getTexture()), 100, 0));
}

TEST_F(ListBoxes, ClicksInsideTheBorder) {
  list_box_c* list = addList(3);
  EXPECT_EQ(192, list->getViewWidth());  // 200 less the margins
  EXPECT_EQ(92, list->getViewHeight());
  list->setBorder(true);
  EXPECT_EQ(190, list->getViewWidth());  // and the border's pixel at both ends
  EXPECT_EQ(90, list->getViewHeight());
  start();
  const int rh = list->getRowHeight();
  clickAt(150, 100);  // the border itself is not the text area
  EXPECT_EQ(-1, list->getSelected());
  EXPECT_TRUE(takeNotes().empty());
  clickAt(150, 100 + 1 + 4 + rh - 1);  // the last pixel row of row 0
  EXPECT_EQ(0, list->getSelected());
  clickAt(150, 100 + 1 + 4 + rh);  // the first of row 1
  EXPECT_EQ(1, list->getSelected());
  takeNotes();
  // Nor are its bottom row and right column, inside the list as they are.
  clickAt(150, 199);
  clickAt(299, rowY(list, 0));
  EXPECT_EQ(1, list->getSelected());
  EXPECT_TRUE(takeNotes().empty());
}

TEST_F(ListBoxes, QuietBarsStylesAndTheWheelLinesOfTheSystem) {
  fake_input_settings_c settings;
  settings.wheelScrollLines = 1;
  input_settings_scope_c scope(settings);
  app_.reset(new gui_application_c("Menu"));
  registerNotes(*app_);
  page_ = new gui_page_c("Main", app_.get());
  list_box_c* list = addList(30, list_box_c::SCROLL_HORIZONTAL);
  for (int i = 0; i < widget_c::SOUND_COUNT; ++i) EXPECT_FALSE(list->getSoundFlag(i)) << i;
  EXPECT_EQ(1, list->getHorizontalBar()->getStyle());  // no corner without the vertical bar
  list->setScrollBars(list_box_c::SCROLL_VERTICAL);
  start();
  app_->mouseMove(150, 150);
  app_->mouseWheel(-2);
  EXPECT_EQ(2 * list->getRowHeight(), list->getVerticalBar()->getPosition());

  // A disabled list still selects, silently.
  takeNotes();
  list->setEnabled(false);
  EXPECT_TRUE(list->select(1));
  EXPECT_EQ(1, list->getSelected());
  EXPECT_TRUE(takeNotes().empty());
}

TEST_F(ListBoxes, ACentredListIgnoresTheHorizontalBar) {
  list_box_c* list = addList(0, list_box_c::SCROLL_HORIZONTAL);
  list->addItem(u"a row much wider than the list box is, so that the horizontal bar has a range", nullptr);
  list->addItem(u"short", nullptr);
  slider_c* bar = list->getHorizontalBar();
  ASSERT_GT(bar->getMaximum(), 0);
  start();
  for (int align : {list_box_c::ALIGN_CENTRE, list_box_c::ALIGN_RIGHT, list_box_c::ALIGN_LEFT}) {
    list->setAlign(align);
    bar->setPosition(0);
    drawPage();
    const image_c before = renderedImage(list->getTexture());
    bar->setPosition(bar->getMaximum());
    drawPage();
    const image_c& after = renderedImage(list->getTexture());
    const bool same = std::equal(before.getPixels(), before.getPixels() + before.getDataSize(), after.getPixels());
    EXPECT_EQ(align != list_box_c::ALIGN_LEFT, same) << align;
  }
}

TEST_F(ListBoxes, ARowHeightOfZeroDrawsWithoutAFault) {
  list_box_c* list = addList(3, list_box_c::SCROLL_VERTICAL);
  list->addItem(u"", nullptr);
  EXPECT_EQ(0, list->getRowHeight());
  start();
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_FALSE(calls.empty());
  const image_c& image = renderedImage(list->getTexture());
  for (int y = 0; y < image.getHeight(); y += 5)
    EXPECT_EQ(argb(255, 255, 255, 255), pixelAt(image, 50, y)) << y;
  app_->mouseMove(150, 150);
  app_->mouseWheel(-1);
  app_->mouseDown(1);
  EXPECT_EQ(-1, list->getSelected());
}

TEST_F(ListBoxes, WithoutFontOrRendererNothingIsMeasured) {
  list_box_c* list = addList(2);
  list->setFont(font_source_c());
  EXPECT_EQ(nullptr, list->getFont());
  EXPECT_EQ(0, list->getRowHeight());
  EXPECT_EQ(2u, list->getItemWidths().size());
  list->setFont(font_source_c("DejaVu Sans", 10.0f, true, false, true));  // scaled: 96 dpi x 640 / 1024
  ASSERT_NE(nullptr, list->getFont());
  EXPECT_TRUE(list->getFontSource().bold);
  renderer_c::makeCurrent(nullptr);
  list->setFont(dejaVu());
  EXPECT_EQ(nullptr, list->getFont());
  app_->draw();
}

// The first column with ink in the rows of a rendered list (-1 for a blank row).
std::vector<int> firstInk(const image_c& _image, int _rowHeight, int _rows) {
  std::vector<int> first(size_t(_rows), -1);
  for (int row = 0; row < _rows; ++row)
    for (int y = 4 + row * _rowHeight; y < 4 + (row + 1) * _rowHeight; ++y)
      for (int x = 0; x < _image.getWidth(); ++x)
        if (pixelAt(_image, x, y) != argb(255, 255, 255, 255) &&
            (first[size_t(row)] < 0 || x < first[size_t(row)]))
          first[size_t(row)] = x;
  return first;
}

// A centred row starts half-way between where a left and a right aligned one would.
TEST_F(ListBoxes, ACentredRowSitsHalfWayAcrossTheWidestRow) {
  list_box_c* list = addList(0);
  list->addItem(u"ab", nullptr);
  list->addItem(u"aaaaaaaaaaaaab", nullptr);
  start();
  int starts[3] = {0, 0, 0};
  const int aligns[3] = {list_box_c::ALIGN_LEFT, list_box_c::ALIGN_CENTRE, list_box_c::ALIGN_RIGHT};
  for (int i = 0; i < 3; ++i) {
    list->setAlign(aligns[i]);
    drawPage();
    const std::vector<int> first = firstInk(renderedImage(list->getTexture()), list->getRowHeight(), 2);
    ASSERT_GE(first[0], 0);
    starts[i] = first[0];
  }
  const int shift = list->getContentWidth() - list->getItemWidths()[0];
  ASSERT_GT(shift, 20);
  EXPECT_EQ(shift, starts[2] - starts[0]);
  EXPECT_EQ(shift / 2, starts[1] - starts[0]);
}

// A row that starts in the bottom margin is still drawn: its selection band shows there.
TEST_F(ListBoxes, ARowStartingInTheBottomMarginIsDrawn) {
  list_box_c* list = addList(30, list_box_c::SCROLL_VERTICAL);
  slider_c* bar = list->getVerticalBar();
  const int rh = list->getRowHeight();
  ASSERT_GT(rh, 6);
  const uint32_t black = argb(255, 0, 0, 0), white = argb(255, 255, 255, 255);
  start();
  // The text area is 92 high: row j starts 93 below its top, in the margin's second line.
  const int j = 96 / rh + 2;
  list->select(j);
  bar->setPosition(j * rh - 93);
  drawPage();
  ASSERT_EQ(j * rh - 93, list->getScrollY());
  const image_c& image = renderedImage(list->getTexture());
  EXPECT_EQ(white, pixelAt(image, 50, 96));
  for (int y = 97; y < 100; ++y) EXPECT_EQ(black, pixelAt(image, 50, y)) << y;
}

// Deselecting redraws the list: the old band is gone from the next drawing.
TEST_F(ListBoxes, DeselectingTakesTheBandAway) {
  list_box_c* list = addList(3);
  start();
  const int rh = list->getRowHeight();
  const uint32_t black = argb(255, 0, 0, 0), white = argb(255, 255, 255, 255);
  for (const int none : {-1, 3, -5}) {
    SCOPED_TRACE(none);
    list->select(1);
    drawPage();
    ASSERT_EQ(black, pixelAt(renderedImage(list->getTexture()), 1, 4 + rh));
    EXPECT_FALSE(list->select(none));
    drawPage();
    EXPECT_EQ(white, pixelAt(renderedImage(list->getTexture()), 1, 4 + rh));
  }
}

TEST_F(ListBoxes, CloneKeepsTheSelectionAndTabStops) {
  list_box_c* list = addList(3);
  list->setTabStop(1, 40);
  list->setTabStop(2, 90);
  list->select(2);
  list_box_c* copy = dynamic_cast<list_box_c*>(list->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(2, copy->getSelected());
  EXPECT_EQ((std::vector<int>{0, 40, 90}), copy->getTabStops());
  EXPECT_EQ(3, copy->getItemCount());
}

// An added, inserted or changed row is measured alone, a deleted last row measures the new last
// one (it gives the row height); only a new font or tab stop measures every row. What the list
// shows is what measuring every row gives.
TEST_F(ListBoxes, OnlyTheRowAddedOrChangedIsMeasured) {
  list_box_c* list = addList(0);
  ASSERT_EQ(0u, list->getRowsMeasured());
  const struct {
    const char* step;
    std::function<void()> call;
    size_t measured;
  } steps[] = {
      {"add 50", [&] { for (int i = 0; i < 50; ++i) list->addItem(i == 20 ? u"the widest row of all" : u"row", nullptr); }, 50},
      {"insert", [&] { list->insertItem(3, u"in", nullptr); }, 1},
      {"set a text", [&] { list->setItemText(5, u"a row wider than the widest row of all"); }, 1},
      {"narrow the widest", [&] { list->setItemText(5, u"x"); }, 1},
      {"set a datum", [&] { list->setItemData(5, u"data"); }, 0},
      {"delete one", [&] { list->deleteItem(7); }, 0},
      {"delete the last", [&] { list->deleteItem(list->getItemCount() - 1); }, 1},
      {"a tab stop", [&] { list->setTabStop(0, 30); }, 49},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    const size_t before = list->getRowsMeasured();
    step.call();
    EXPECT_EQ(step.measured, list->getRowsMeasured() - before);
    const std::vector<int> widths = list->getItemWidths();
    const int content = list->getContentWidth(), height = list->getRowHeight();
    list->setFont(dejaVu());  // every row again
    EXPECT_EQ(widths, list->getItemWidths());
    EXPECT_EQ(content, list->getContentWidth());
    EXPECT_EQ(height, list->getRowHeight());
  }
  list->setItemText(0, u"");
  list->deleteItem(list->getItemCount() - 1);
  list->addItem(u"", nullptr);
  EXPECT_EQ(0, list->getRowHeight());  // an empty last row, as measuring every row gives
  list->clear();
  EXPECT_EQ(0, list->getContentWidth());
}

// The rows of a menu's list boxes share its 16 MiB of widget texts, a row counted as 68 bytes (its
// record and width) and 2 a character of text and datum. A row of the text "r" and a datum of 65536 characters is
// 68 + 2 x 65537 = 131142 bytes: 127 fit (16655034 bytes), a 128th would hold 16786176. The first
// refusal is told in one line naming the menu file; rows that go give their bytes back, whichever
// way they go; another menu has a budget of its own.
TEST_F(ListBoxes, TheRowsOfAMenuShareSixteenMebibytes) {
  ASSERT_EQ(size_t(16) << 20, gui_text::MAX_MENU_TEXT_BYTES);
  ASSERT_EQ(68u, list_box_c::ROW_RECORD_BYTES);
  const std::u16string datum(65536, u'd');
  const size_t row = 131142, full = 16655034;
  const auto fill = [&](list_box_c* _list, int _rows) {
    for (int i = 0; i < _rows; ++i) _list->addItem(u"r", datum.c_str());
  };
  const gui_text::text_budget_s& budget = *app_->getWidgetTexts();
  app_->setFileName("menu/rows.xml");
  const std::string line =
      "menu/rows.xml: the list box \"B\" does not take a row of 131142 bytes: the widgets of the menu already hold "
      "16655034 of the 16777216 bytes their texts may take\n";
  const struct {
    const char* way;
    std::function<void(list_box_c*)> giveBack;
    size_t freed;
  } ways[] = {
      {"a row deleted", [](list_box_c* _a) { _a->deleteItem(0); }, row},
      {"a datum shortened", [](list_box_c* _a) { _a->setItemData(1, u"x"); }, 2 * 65535},
      {"a text lengthened and then shortened", [&](list_box_c* _a) {
         EXPECT_TRUE(_a->setItemText(1, u"rr"));  // 2 bytes fit
         EXPECT_FALSE(_a->setItemText(1, datum.c_str()));  // 131070 bytes more do not
         EXPECT_EQ(u"rr", _a->getItemText(1));
         _a->setItemData(1, u"");
       }, 2 * 65536 - 2},
      {"the list cleared", [](list_box_c* _a) { _a->clear(); }, 100 * row},
      {"the list box deleted", [](list_box_c* _a) { delete _a; }, 100 * row},
  };
  bool first = true;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    list_box_c* a = new list_box_c("A", page_, nullptr);
    list_box_c* b = new list_box_c("B", page_, nullptr);
    log_capture_c log;
    fill(a, 100);
    fill(b, 30);
    EXPECT_EQ(27, b->getItemCount());
    EXPECT_EQ(full, budget.held);
    EXPECT_EQ(100 * row, a->getRowBytes());
    EXPECT_FALSE(a->addItem(u"r", datum.c_str()));
    EXPECT_FALSE(a->insertItem(0, u"r", datum.c_str()));
    EXPECT_EQ(first ? line : "", log.str());  // once for the menu
    first = false;
    way.giveBack(a);
    EXPECT_EQ(full - way.freed, budget.held);
    EXPECT_TRUE(b->addItem(u"r", datum.c_str()));
    EXPECT_EQ(full - way.freed + row, budget.held);
    // A list refilled again and again holds what it held.
    for (int again = 0; again < 3; ++again) {
      b->clear();
      fill(b, 28);
    }
    EXPECT_EQ(full - way.freed + row, budget.held);
    // Another menu's rows are its own.
    gui_application_c other("other");
    list_box_c* elsewhere = new list_box_c("C", new gui_page_c("P", &other), nullptr);
    EXPECT_TRUE(elsewhere->addItem(u"r", datum.c_str()));
    EXPECT_EQ(row, other.getWidgetTexts()->held);
    EXPECT_EQ(full - way.freed + row, budget.held);
    if (std::string(way.way) != "the list box deleted") delete a;
    delete b;
    EXPECT_EQ(0u, budget.held);
  }
  // A copy takes the rows that still fit.
  list_box_c* a = new list_box_c("A", page_, nullptr);
  fill(a, 100);
  list_box_c* copy = dynamic_cast<list_box_c*>(a->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(27, copy->getItemCount());
  EXPECT_EQ(full, budget.held);
}

}  // namespace

namespace {

// A new row text, like a new datum, updates neither the bars nor what is shown; the next change of
// the rows shows the widths it gives: a row wider than the view then shrinks the horizontal thumb.
TEST_F(ListBoxes, ANewRowTextShowsAtTheNextChangeOfTheRows) {
  list_box_c* list = addList(3, list_box_c::SCROLL_HORIZONTAL);
  slider_c* horizontal = list->getHorizontalBar();
  ASSERT_NE(nullptr, horizontal);
  ASSERT_EQ(1.0, horizontal->getSliderSize());
  EXPECT_TRUE(list->setItemText(1, u"a row of text far wider than the two hundred units of the list box"));
  EXPECT_EQ(1.0, horizontal->getSliderSize());
  EXPECT_GT(list->getContentWidth(), list->getViewWidth());
  list->addItem(u"row", nullptr);
  EXPECT_LT(horizontal->getSliderSize(), 1.0);
}

}  // namespace
