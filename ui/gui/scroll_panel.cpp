/*
 * Manages the two optional scroll bars of a box and the scroll position it draws with. The bars
 * are children of the owner, looked up through text_panel::bars, and their presence decides the
 * text area. takeRect() and takeScroll() compare the present state with the one last taken, so the
 * box can call them repeatedly and react only to a true result. The wheel moves only the bar; the
 * new position reaches scrollY_ with the next takeScroll().
 */
#include "ui/gui/scroll_panel.h"

#include <algorithm>

#include "ui/gui/control_drawing.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/slider.h"
#include "ui/gui/widget.h"

const char* const scroll_panel_c::HORIZONTAL_BAR_NAME = "(horizontal)";
const char* const scroll_panel_c::VERTICAL_BAR_NAME = "(vertical)";

scroll_panel_c::scroll_panel_c(const scroll_panel_c& _source, widget_c& _owner)
    : owner_(_owner), scrollBarImage_(_source.scrollBarImage_) {
  // The source's pointers lead to its own children, so the clone looks its bars up by name among
  // the children already cloned into its owner.
  if (_source.getHorizontalBar()) horizontalBar_ = text_panel::bars::findCloned(owner_, HORIZONTAL_BAR_NAME);
  if (_source.getVerticalBar()) verticalBar_ = text_panel::bars::findCloned(owner_, VERTICAL_BAR_NAME);
}

slider_c* scroll_panel_c::getHorizontalBar() const { return text_panel::bars::owned(owner_, horizontalBar_); }

slider_c* scroll_panel_c::getVerticalBar() const { return text_panel::bars::owned(owner_, verticalBar_); }

void scroll_panel_c::setScrollBars(int _flags) {
  bool changed = text_panel::bars::change(owner_, horizontalBar_, (_flags & SCROLL_HORIZONTAL) != 0,
                                          HORIZONTAL_BAR_NAME, scrollBarImage_);
  // |= evaluates the call even when the first bar changed, so both bars are handled before the box
  // is told once.
  changed |= text_panel::bars::change(owner_, verticalBar_, (_flags & SCROLL_VERTICAL) != 0, VERTICAL_BAR_NAME,
                                      scrollBarImage_);
  if (changed) scrollBarsChanged();
}

void scroll_panel_c::setScrollBar(int _kind, bool _on) {
  if (_kind == SCROLL_HORIZONTAL) {
    // Carries the other bar's present state along: turning the horizontal bar on beside a vertical
    // one passes 3.
    setScrollBars((_on ? SCROLL_HORIZONTAL : 0) | (getVerticalBar() ? SCROLL_VERTICAL : 0));
  } else if (_kind == SCROLL_VERTICAL) {
    setScrollBars((getHorizontalBar() ? SCROLL_HORIZONTAL : 0) | (_on ? SCROLL_VERTICAL : 0));
  }
}

void scroll_panel_c::setScrollBarImage(const char* _path) {
  scrollBarImage_ = _path ? _path : "";
  if (slider_c* bar = getHorizontalBar()) bar->setImage(scrollBarImage_.c_str());
  if (slider_c* bar = getVerticalBar()) bar->setImage(scrollBarImage_.c_str());
}

text_panel::page_rect_s scroll_panel_c::textArea() const {
  return text_panel::areaWithoutBars(owner_, getHorizontalBar() != nullptr, getVerticalBar() != nullptr, BAR_SIZE);
}

bool scroll_panel_c::takeRect() {
  const int absolute[4] = {owner_.getAbsoluteX(), owner_.getAbsoluteY(), owner_.getAbsoluteRight(),
                           owner_.getAbsoluteBottom()};
  if (std::equal(absolute, absolute + 4, absolute_)) return false;
  std::copy(absolute, absolute + 4, absolute_);
  return true;
}

bool scroll_panel_c::takeScroll() {
  const slider_c* horizontal = getHorizontalBar();
  const slider_c* vertical = getVerticalBar();
  // A missing bar counts as position 0, so removing a bar from a scrolled box reports a move.
  const int scrollX = horizontal ? horizontal->getPosition() : 0;
  const int scrollY = vertical ? vertical->getPosition() : 0;
  if (scrollX == scrollX_ && scrollY == scrollY_) return false;
  scrollX_ = scrollX;
  scrollY_ = scrollY;
  return true;
}

bool scroll_panel_c::wheelScroll(int _notches, bool _content, int _lineHeight) {
  // The wheel scrolls the content and does not reach the bars.
  slider_c* bar = getVerticalBar();
  if (!bar || !owner_.isHovered() || !_content || _lineHeight <= 0 || _notches == 0) return false;
  // In 64 bits, because the product may pass the int range. With 2 notches, 3 wheel lines and a
  // line height of 16 the step is 96, and a position of 200 becomes 104.
  const int64_t step = int64_t(_notches) * owner_.getApplication()->getWheelLines() * _lineHeight;
  bar->setPosition(control_drawing::saturate(int64_t(scrollY_) - step));
  return true;
}
