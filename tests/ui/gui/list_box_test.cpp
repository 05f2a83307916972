// List boxes: rows and selection with their "On Select" events, tab stops, the scroll bars as
// slider children, the wheel, and the rendered text area.

#include "tests/ui/gui/control_fixture.h"

#include <string>

#include "render/font/font_instance.h"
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
  app_->mouseWheel(-1);
  EXPECT_EQ(3 * row, bar->getPosition());
  app_->mouseWheel(-2);  // before any drawing: both notches count
  EXPECT_EQ(9 * row, bar->getPosition());
  app_->mouseWheel(5);
  EXPECT_EQ(0, bar->getPosition());
  app_->mouseWheel(-100);
  EXPECT_EQ(end, bar->getPosition());
  drawPage();
  EXPECT_EQ(end, list->getScrollY());

  // Adding a row scrolls back to the top left.
  list->addItem(u"more", nullptr);
  EXPECT_EQ(0, list->getScrollY());
  EXPECT_EQ(0, bar->getPosition());

  app_->mouseMove(400, 400);  // not hovered
  app_->mouseWheel(-1);
  EXPECT_EQ(0, bar->getPosition());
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

}  // namespace
