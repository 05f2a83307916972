/*
 * Shows rows of text in a scrolling panel, painted into a texture that draw puts on the screen.
 * Each row in items_ has its measured width at the same index of itemWidths_; the widest gives
 * contentWidth_, and the row count times rowHeight_ gives the content's height, from which the
 * scroll bars are set. Changes to rows, font or tab stops update these figures and mark the box
 * dirty_, and the next draw repaints. Row texts are charged to a budget before they are kept and
 * released when they go. Selecting a row, by call or by click, runs the select script through
 * valueChanged.
 */
#include "ui/gui/list_box.h"

#include <algorithm>

#include "render/font/font_instance.h"
#include "render/image/bgra.h"
#include "render/image/image.h"
#include "render/renderer.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/slider.h"
#include "ui/gui/widget_types.h"

using namespace control_drawing;
using text_panel::packColor;

const char* const list_box_c::SELECT_EVENT = "On Select";
const char* const list_box_c::TEXTURE_NAME = "(list box)";

namespace {

// What a row keeps of _text: at most a widget's text, read no further.
wstring_c textOf(const char16_t* _text) {
  return _text ? wstring_c(_text, gui_text::widgetTextLength(_text)) : wstring_c();
}

}  // namespace

list_box_c::list_box_c(const char* _name, gui_page_c* _page, widget_c* _parent)
    : widget_c(_name, _page, _parent), scroll_panel_c(static_cast<widget_c&>(*this)) {
  for (int i = 0; i < SOUND_COUNT; ++i) setSoundFlag(i, false);
}

// The copy takes the rows its menu's budget still has room for.
list_box_c::list_box_c(const list_box_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      aligned_panel_appearance_c(_source),
      scroll_panel_c(_source, *this),
      selected_(_source.selected_),
      tabStops_(_source.tabStops_),
      fontSource_(_source.fontSource_),
      font_(_source.font_) {
  for (const list_box_item_c& row : _source.items_) {
    // The first row that does not fit ends the copy, so it holds an unbroken run from the top.
    if (!chargeRows(rowBytes(row.text.size(), row.data.size()))) break;
    items_.push_back(row);
  }
  // The selected row may be among those cut off: with row 8 selected and only 5 rows copied,
  // nothing is selected.
  if (selected_ >= getItemCount()) selected_ = -1;
  updateView();
  measureItems();
  updateScrollBars();
}

list_box_c::~list_box_c() = default;

bool list_box_c::chargeRows(size_t _bytes) {
  // rowsFit comes first because it also rules out overflow of the sum; holdTexts is given the new
  // total, not the increase.
  return rowsFit(_bytes) && holdTexts(getTextBytes() + _bytes, "list box", "a row", _bytes);
}

// Only asks and charges nothing. Lengths are capped at MAX_WIDGET_TEXT, since a row keeps no more
// of a text than that.
bool list_box_c::hasRoomFor(size_t _textLength, size_t _dataLength) {
  return rowsFit(rowBytes(std::min(_textLength, gui_text::MAX_WIDGET_TEXT),
                          std::min(_dataLength, gui_text::MAX_WIDGET_TEXT)));
}

bool list_box_c::rowsFit(size_t _bytes) {
  // Compared by subtraction, since the sum itself could wrap round and look small.
  return _bytes <= SIZE_MAX - getTextBytes() && textsFit(getTextBytes() + _bytes, "list box", "a row", _bytes);
}

void list_box_c::releaseRows(size_t _bytes) { releaseTexts(_bytes); }

// Charged before anything is copied, so that a refused row costs no more than its measure.
bool list_box_c::makeRow(const char16_t* _text, const char16_t* _data, list_box_item_c& _row) {
  const size_t textLength = gui_text::widgetTextLength(_text), dataLength = gui_text::widgetTextLength(_data);
  // On success the charge stands, and the caller must keep the row or release its bytes; on
  // refusal _row is untouched.
  if (!chargeRows(rowBytes(textLength, dataLength))) return false;
  if (_text) _row.text.assign(_text, textLength);
  if (_data) _row.data.assign(_data, dataLength);
  return true;
}

const char* list_box_c::getClassName() const { return "list_box_c"; }

uint32_t list_box_c::getTypeId() const { return makeWidgetTypeId("LIST"); }

widget_c* list_box_c::clone(gui_page_c* _page, widget_c* _parent) const {
  return new list_box_c(*this, _page, _parent);
}

void list_box_c::setRect(int _left, int _top, int _right, int _bottom) {
  widget_c::setRect(_left, _top, _right, _bottom);
  if (!takeRect()) return;
  viewChanged();
}

list_box_c::area_s list_box_c::screenTextArea() const {
  const text_panel::page_rect_s text = textArea();
  const screen_rect_s rect = toScreen(*this, text.left, text.top, text.right, text.bottom);
  area_s area;
  area.x = rect.x, area.y = rect.y, area.width = rect.width, area.height = rect.height;
  return area;
}

void list_box_c::margins(int& _x, int& _y) const { text_panel::margins(*this, textArea(), MARGIN, _x, _y); }

void list_box_c::computeView(int& _width, int& _height) const {
  text_panel::viewSize(*this, textArea(), MARGIN, border_, _width, _height);
}

void list_box_c::updateView() { computeView(viewWidth_, viewHeight_); }

void list_box_c::viewChanged() {
  // The bars are set from the view's size, so that must be renewed first.
  updateView();
  updateScrollBars();
  dirty_ = true;
}

// Every row again: the font, the tab stops or the screen changed.
void list_box_c::measureItems() {
  contentWidth_ = rowHeight_ = scrollX_ = scrollY_ = 0;
  // One width for each row, even without a font, so that later inserts and erases at the same
  // index stay valid.
  itemWidths_.assign(items_.size(), 0);
  screenTabStops_.clear();
  // Without a font the row height stays 0, and with it clicks select nothing and render draws no
  // rows.
  if (!font_) return;

  int originX = 0, originY = 0;
  getApplication()->pageToScreen(originX, originY);
  for (int stop : tabStops_) {
    int x = stop, y = 0;
    getApplication()->pageToScreen(x, y);
    // Tab stops are distances, so the screen position of the page's origin is taken off. If
    // pageToScreen doubled and added 100, stop 50 would map to 200 and give 100.
    screenTabStops_.push_back(saturate(int64_t(x) - originX));
  }
  for (size_t i = 0; i < items_.size(); ++i) contentWidth_ = std::max(contentWidth_, measureRow(i));
}

// Needs a slot for the row in itemWidths_. The caller must bring contentWidth_ up to date from the
// returned width.
int list_box_c::measureRow(size_t _index) {
  if (!font_) return 0;
  ++rowsMeasured_;
  const int* tabs = screenTabStops_.empty() ? nullptr : screenTabStops_.data();
  int width = 0, height = 0;
  font_->measureText(items_[_index].text, width, height, tabs, int(screenTabStops_.size()));
  itemWidths_[_index] = width;
  // All rows share one height, that of the last row; measuring another row leaves it alone.
  if (_index + 1 == items_.size()) rowHeight_ = height;
  return width;
}

// Works from the stored widths, so a shrinking widest row costs a pass over numbers but no new
// measuring.
void list_box_c::rewidenContent() {
  contentWidth_ = 0;
  for (int width : itemWidths_) contentWidth_ = std::max(contentWidth_, width);
}

void list_box_c::updateScrollBars() {
  text_panel::bars::update(*this, getHorizontalBar(), getVerticalBar(), BAR_SIZE, viewWidth_, viewHeight_,
                           contentWidth_, int64_t(items_.size()) * rowHeight_, scrollX_, scrollY_);
}

void list_box_c::itemsChanged() {
  updateScrollBars();
  dirty_ = true;
}

bool list_box_c::addItem(const char16_t* _text, const char16_t* _data) {
  return insertItem(getItemCount(), _text, _data);
}

// Only the new row is measured; the view goes back to the top as after any change of the rows.
bool list_box_c::insertItem(int _index, const char16_t* _text, const char16_t* _data) {
  // Tested before makeRow, so that a full list charges nothing.
  if (getItemCount() >= MAX_ITEMS) return false;
  list_box_item_c row;
  if (!makeRow(_text, _data, row)) return false;
  // An index outside the list is brought to its nearer end: with 3 rows, -5 becomes 0 and 99
  // becomes 3.
  const int index = std::max(0, std::min(_index, getItemCount()));
  items_.insert(items_.begin() + index, std::move(row));
  // The slot must exist before measureRow writes the width into it.
  itemWidths_.insert(itemWidths_.begin() + index, 0);
  // The same row stays selected: with row 2 selected, inserting at 2 makes it 3 and inserting at 3
  // leaves it. No select event is due, and -1 is never moved.
  if (selected_ >= index) ++selected_;
  contentWidth_ = std::max(contentWidth_, measureRow(size_t(index)));
  scrollX_ = scrollY_ = 0;
  itemsChanged();
  return true;
}

bool list_box_c::deleteItem(int _index) {
  if (_index < 0 || _index >= getItemCount()) return false;
  const list_box_item_c& row = items_[size_t(_index)];
  // Released while the row still exists, for the reference is dead after the erase.
  releaseRows(rowBytes(row.text.size(), row.data.size()));
  items_.erase(items_.begin() + _index);
  itemWidths_.erase(itemWidths_.begin() + _index);
  const bool deselected = _index == selected_;
  if (deselected) {
    selected_ = -1;
  } else if (_index < selected_) {
    // With row 4 selected, deleting row 1 moves the selection to 3, which is the same row.
    --selected_;
  }
  if (items_.empty()) {
    rowHeight_ = 0;
  } else if (size_t(_index) == items_.size()) {
    measureRow(items_.size() - 1);  // a new last row gives the row height
  }
  // The deleted row may have been the widest.
  rewidenContent();
  scrollX_ = scrollY_ = 0;
  itemsChanged();
  // Runs last, when rows, widths and selection agree again, because the script may call back into
  // the box.
  if (deselected) valueChanged();
  return true;
}

void list_box_c::clear() {
  // An empty list returns without running the select script; otherwise it runs even if no row was
  // selected.
  if (items_.empty()) return;
  releaseRows(getRowBytes());
  items_.clear();
  itemWidths_.clear();
  contentWidth_ = rowHeight_ = scrollX_ = scrollY_ = 0;
  selected_ = -1;
  itemsChanged();
  valueChanged();
}

wstring_c list_box_c::getItemText(int _index) const {
  return _index >= 0 && _index < getItemCount() ? items_[size_t(_index)].text : wstring_c();
}

wstring_c list_box_c::getItemData(int _index) const {
  return _index >= 0 && _index < getItemCount() ? items_[size_t(_index)].data : wstring_c();
}

// A longer text or datum charges its growth first; a shorter one gives back what it no longer holds.
// A new text changes nothing shown: neither the bars nor the rendering are touched, as a changed
// datum. Its row is measured alone now, so that the widths are those a measure of every row would
// give at the next change of the rows.
bool list_box_c::setItemText(int _index, const char16_t* _text) {
  if (_index < 0 || _index >= getItemCount()) return false;
  wstring_c text = textOf(_text);
  std::u16string& kept = items_[size_t(_index)].text;
  // Growing from 4 to 10 units charges 12 bytes; if that is refused, the row keeps its old text.
  if (text.size() > kept.size() && !chargeRows((text.size() - kept.size()) * sizeof(char16_t))) return false;
  if (text.size() < kept.size()) releaseRows((kept.size() - text.size()) * sizeof(char16_t));
  kept = std::move(text);
  const int before = itemWidths_[size_t(_index)];
  const int width = measureRow(size_t(_index));
  // With widths 40, 90 and 60, the middle row growing to 100 sets the content to 100. Shrinking it
  // to 50 needs a new search, which gives 60, while shrinking the last row to 30 leaves 90.
  if (width >= contentWidth_) {
    contentWidth_ = width;
  } else if (before == contentWidth_) {
    rewidenContent();
  }
  return true;
}

// The datum is not drawn, so unlike a new text it needs no measuring.
bool list_box_c::setItemData(int _index, const char16_t* _data) {
  if (_index < 0 || _index >= getItemCount()) return false;
  wstring_c data = textOf(_data);
  std::u16string& kept = items_[size_t(_index)].data;
  if (data.size() > kept.size() && !chargeRows((data.size() - kept.size()) * sizeof(char16_t))) return false;
  if (data.size() < kept.size()) releaseRows((kept.size() - data.size()) * sizeof(char16_t));
  kept = std::move(data);
  return true;
}

bool list_box_c::select(int _index) {
  if (_index >= 0 && _index < getItemCount()) {
    // Selecting the same row again repaints nothing but still runs the select script.
    if (_index != selected_) dirty_ = true;
    selected_ = _index;
    valueChanged();
    return true;
  }
  // An index outside the list clears the selection; the script runs for that too, and false is
  // returned.
  if (isSelectionValid()) dirty_ = true;
  selected_ = -1;
  valueChanged();
  return false;
}

void list_box_c::valueChanged() {
  gui_application_c* application = getApplication();
  if (!application->isStarted() || !isActive()) return;
  const string_c script = getScript(EVENT_VALUE);
  application->runEventScript(getName().c_str(), SELECT_EVENT, script.c_str());
}

void list_box_c::appearanceChanged(bool _layout) {
  if (_layout) {
    viewChanged();
  } else {
    dirty_ = true;
  }
}

void list_box_c::scrollBarsChanged() { viewChanged(); }

void list_box_c::setFont(const font_source_c& _source) {
  fontSource_.reset();
  font_ = text_panel::makeFont(_source);
  // Recorded only when a font was made, so the source stays reset when there is none.
  if (font_) fontSource_ = _source;
  measureItems();
  itemsChanged();
}

void list_box_c::setTabStop(int _index, int _position) {
  if (_index < 0 || _index >= MAX_TAB_STOPS) return;
  const int value = std::max(_position, 0);
  // A stop past the end reads as 0, so setting a missing one to 0 changes nothing and spares the
  // measuring.
  const int current = size_t(_index) < tabStops_.size() ? tabStops_[size_t(_index)] : 0;
  if (value == current) return;
  // Gaps are filled with 0 and trailing zeros trimmed: setting stop 2 to 80 in an empty list gives
  // 0, 0, 80, and setting it back to 0 empties the list again.
  if (tabStops_.size() <= size_t(_index)) tabStops_.resize(size_t(_index) + 1, 0);
  tabStops_[size_t(_index)] = value;
  while (!tabStops_.empty() && tabStops_.back() == 0) tabStops_.pop_back();
  measureItems();
  itemsChanged();
}

bool list_box_c::mouseMove(int _x, int _y) {
  const bool hit = widget_c::mouseMove(_x, _y);
  // Kept for mouseDown, which is told the button but not the place.
  lastMouseX_ = _x;
  lastMouseY_ = _y;
  return hit;
}

void list_box_c::mouseDown(int _button) {
  widget_c::mouseDown(_button);
  // The height test also guards the division by rowHeight_ below.
  if (_button != LEFT_BUTTON || !isHovered() || items_.empty() || rowHeight_ <= 0) return;

  area_s area = screenTextArea();
  // The border's one pixel on each side selects nothing; a side of 2 pixels or less is left whole.
  if (border_) {
    if (area.width > 2) area.x += 1, area.width -= 2;
    if (area.height > 2) area.y += 1, area.height -= 2;
  }
  if (lastMouseX_ < area.x || int64_t(lastMouseX_) >= int64_t(area.x) + area.width || lastMouseY_ < area.y ||
      int64_t(lastMouseY_) >= int64_t(area.y) + area.height)
    return;
  int mx = 0, my = 0;
  margins(mx, my);
  // Distance from the top of row 0. With scrollY_ 40, the mouse at 130, a margin of 4 and the area
  // at 100, m is 66, which for rows of 16 pixels is row 4.
  const int64_t m = int64_t(scrollY_) + lastMouseY_ - my - area.y;
  // A click in the margin above the first row gives a negative m, which division would round
  // towards zero to row 0, so it is passed as -1. Past the last row, select clears the selection
  // itself.
  select(m < 0 ? -1 : saturate(m / rowHeight_));
}

void list_box_c::mouseWheel(int _notches) {
  if (wheelScroll(_notches, !items_.empty(), rowHeight_)) dirty_ = true;
}

void list_box_c::draw() {
  renderer_c* renderer = renderer_c::getCurrent();
  const float opacity = getOpacity();
  if (!renderer || !isVisible() || !(opacity > 0.0f)) return;

  int viewWidth = 0, viewHeight = 0;
  // Computed anew at each draw, so a change of the view's size that no setter reported still
  // updates the bars and repaints.
  computeView(viewWidth, viewHeight);
  if (viewWidth != viewWidth_ || viewHeight != viewHeight_) {
    viewWidth_ = viewWidth;
    viewHeight_ = viewHeight;
    updateScrollBars();
    dirty_ = true;
  }
  if (takeScroll()) dirty_ = true;

  const area_s area = screenTextArea();
  if (area.width >= 1 && area.height >= 1) {
    render(area.width, area.height);
    if (texture_res_c* texture = texture_.get())
      renderer->drawTexturedRect(texture, area.x, area.y, area.width, area.height, opacity, false, false, true);
  }
  widget_c::draw();
}

void list_box_c::render(int _width, int _height) {
  int mx = 0, my = 0;
  margins(mx, my);
  text_panel::inner_area_s inner;
  image_c* image = texture_.begin(_width, _height, dirty_, *this, mx, my, inner);
  // Without an image dirty_ stays as it was, so a pending repaint is not lost.
  if (!image) return;
  image_c& target = *image;
  const int left = inner.left, top = inner.top;
  const int areaWidth = inner.width(), areaHeight = inner.height();
  const int count = getItemCount();
  // Rows of height 0 (a last row of empty text) are not drawn.
  if (areaWidth > 0 && areaHeight > 0 && count > 0 && font_ && rowHeight_ > 0) {
    // The inner area widened by the margins. The selection band fills this width, while text is
    // cut to the inner area.
    const int paddedX = left - mx, paddedY = top - my, paddedWidth = areaWidth + 2 * mx,
              paddedHeight = areaHeight + 2 * my;
    // Rows are aligned within the widest row, or within the area if that is narrower: for widths
    // of 120 and 200, a row of 60 is centred at 30.
    const int visibleWidth = std::min(contentWidth_, areaWidth);
    // Rows reaching into the margins count, since their band shows there. With scrollY_ 40, a
    // margin of 4, rows of 16 and an area 100 high, first is 36 / 16 = 2 and last 144 / 16 = 9, if
    // there are that many.
    const int first = std::max(0, std::min((scrollY_ - my) / rowHeight_, count - 1));
    const int last = int(std::max<int64_t>(
        0, std::min<int64_t>((int64_t(scrollY_) + areaHeight + my) / rowHeight_, count - 1)));
    sub_image_c area(target, left, top, areaWidth, areaHeight);
    const int* tabs = screenTabStops_.empty() ? nullptr : screenTabStops_.data();
    const int tabCount = int(screenTabStops_.size());

    for (int i = first; i <= last; ++i) {
      const int y = saturate(int64_t(i) * rowHeight_ - scrollY_);
      const int rowWidth = size_t(i) < itemWidths_.size() ? itemWidths_[size_t(i)] : 0;
      int x = -scrollX_;
      if (align_ == ALIGN_CENTRE) x = (visibleWidth - rowWidth) / 2;
      if (align_ == ALIGN_RIGHT) x = visibleWidth - rowWidth;

      const std::u16string& text = items_[size_t(i)].text;
      if (i == selected_) {
        // The band is clipped to the padded area: a row at y -8 with a margin of 4 and height 16
        // would span -4 to 11 and is filled from 0 to 11.
        const int bandTop = std::max(0, my + y), bandBottom = std::min(paddedHeight - 1, my + y + rowHeight_ - 1);
        if (bandTop <= bandBottom)
          sub_image_c(target, paddedX, paddedY + bandTop, paddedWidth, bandBottom - bandTop + 1)
              .fill(bgra_c(color_, 1.0f));
        // Inverted: the band has the text's colour and the text the background's.
        font_->drawText(text, x, y, packColor(bgColor_, bgOpacity_), area, tabs, tabCount);
      } else {
        font_->drawText(text, x, y, packColor(color_, 1.0f), area, tabs, tabCount);
      }
    }
  }

  texture_.finish();
  dirty_ = false;
}
