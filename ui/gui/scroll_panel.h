#pragma once
// What the list and text boxes share about scrolling: the two optional scroll bars kept as slider
// children named "(horizontal)" and "(vertical)", the image they take, the scroll position the box
// last drew with, the text area the bars leave and the wheel moving the vertical bar. A change of
// bars tells the box, which lays its content out again in its own way.

#include <cstdint>

#include "foundation/text/string.h"
#include "ui/gui/text_panel.h"

class slider_c;
class widget_c;

class scroll_panel_c {
public:
  enum scroll_bar_e { SCROLL_HORIZONTAL = 1, SCROLL_VERTICAL = 2 };
  // Page units: the width of a scroll bar.
  static constexpr int BAR_SIZE = 16;
  // The bars' names "(horizontal)" and "(vertical)".
  static const char* const HORIZONTAL_BAR_NAME;
  static const char* const VERTICAL_BAR_NAME;

  // Bit 0 a horizontal bar, bit 1 a vertical one.
  void setScrollBars(int _flags);
  // Kind 1 the horizontal bar, 2 the vertical one.
  void setScrollBar(int _kind, bool _on);
  void setScrollBarImage(const char* _path);
  const string_c& getScrollBarImage() const { return scrollBarImage_; }
  slider_c* getHorizontalBar() const;
  slider_c* getVerticalBar() const;

  // The scroll position in screen pixels.
  int getScrollX() const { return scrollX_; }
  int getScrollY() const { return scrollY_; }

protected:
  // _owner is the widget this is a base of; it must be constructed first.
  explicit scroll_panel_c(widget_c& _owner) : owner_(_owner) {}
  // For a clone: the bars came with the owner's cloned children.
  scroll_panel_c(const scroll_panel_c& _source, widget_c& _owner);
  scroll_panel_c(const scroll_panel_c&) = delete;
  scroll_panel_c& operator=(const scroll_panel_c&) = delete;
  virtual ~scroll_panel_c() = default;

  // A bar came or went: the box must lay its content out again.
  virtual void scrollBarsChanged() = 0;

  // The owner's rectangle less the bars (page units, absolute).
  text_panel::page_rect_s textArea() const;
  // Takes the owner's absolute rectangle; true when it differs from the one last taken.
  bool takeRect();
  // Takes the bars' positions as the scroll position; true when it moved.
  bool takeScroll();
  // The wheel over the hovered owner moves the vertical bar by the application's wheel lines of
  // _lineHeight per notch, from the position last drawn (the bar clamps); nothing without bar,
  // content, line height or notches. True when the bar was told.
  bool wheelScroll(int _notches, bool _content, int _lineHeight);

  int scrollX_ = 0;
  int scrollY_ = 0;

private:
  widget_c& owner_;
  slider_c* horizontalBar_ = nullptr;
  slider_c* verticalBar_ = nullptr;
  string_c scrollBarImage_;
  // The absolute rectangle last taken.
  int absolute_[4] = {0, 0, 0, 0};
};
