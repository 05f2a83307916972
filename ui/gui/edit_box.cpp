#include "ui/gui/edit_box.h"

#include <algorithm>

#include "render/font/font_instance.h"
#include "render/image/bgra.h"
#include "render/image/image.h"
#include "render/renderer.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/widget_types.h"

using namespace control_drawing;
using text_panel::packColor;

const char* const edit_box_c::TEXTURE_NAME = "(edit box)";

namespace {

// Characters that end the editing: Enter, line feed, Escape and the next-line control.
bool endsEditing(char16_t _c) { return _c == 10 || _c == 13 || _c == 27 || _c == 133; }

// Control characters and the non-characters a text must not take.
bool isRefused(char16_t _c) {
  return _c < 32 || (_c >= 127 && _c <= 159) || (_c >= 0xFDD0 && _c <= 0xFDEF) || _c == 0xFFFE || _c == 0xFFFF;
}

int textWidth(const font_instance_c& _font, const char16_t* _text, size_t _length) {
  int width = 0, height = 0;
  _font.measureText(_text, _length, width, height);
  return width;
}

// A run of a line of text from its start (or, with _fromEnd, up to its end) and its width.
struct shown_run_s {
  size_t count = 0;
  int width = 0;
};

// The run of _text[0.._length) that a window _shown pixels wide can show, measured in runs that
// double from 16 code units until one is wider than the window or the text ends: what lies
// beyond costs nothing, however long the text. The whole text gives its exact width.
shown_run_s shownRun(const font_instance_c& _font, const char16_t* _text, size_t _length, int64_t _shown,
                     bool _fromEnd) {
  shown_run_s run;
  run.count = std::min<size_t>(_length, 16);
  for (;;) {
    run.width = textWidth(_font, _fromEnd ? _text + _length - run.count : _text, run.count);
    if (run.count >= _length || run.width > _shown) return run;
    run.count = std::min(_length, run.count * 2);
  }
}

}  // namespace

edit_box_c::edit_box_c(const char* _name, gui_page_c* _page, widget_c* _parent)
    : widget_c(_name, _page, _parent), blinkTimer_(new timer_c()) {
  for (int i = 0; i < SOUND_COUNT; ++i) setSoundFlag(i, false);
  restartBlink();
}

edit_box_c::edit_box_c(const edit_box_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      panel_appearance_c(_source),
      style_(_source.style_),
      fontSource_(_source.fontSource_),
      font_(_source.font_),
      blinkTimer_(new timer_c()) {
  // The copy's text counts against the budget as well; past it the copy has none.
  keepText(text_, _source.text_, "edit box");
  restartBlink();
}

edit_box_c::~edit_box_c() = default;

const char* edit_box_c::getClassName() const { return "edit_box_c"; }

uint32_t edit_box_c::getTypeId() const { return makeWidgetTypeId("EDIT"); }

widget_c* edit_box_c::clone(gui_page_c* _page, widget_c* _parent) const {
  return new edit_box_c(*this, _page, _parent);
}

void edit_box_c::setText(const wstring_c& _text) {
  if (!keepText(text_, _text, "edit box")) return;
  caret_ = std::max(0, std::min(caret_, int(std::min<size_t>(text_.size(), INT_MAX))));
  dirty_ = true;
}

void edit_box_c::setStyle(int _style) {
  style_ = _style & STYLE_READ_ONLY;
  if (isReadOnly()) unfocus();
}

void edit_box_c::unfocus() {
  if (!focused_) return;
  focused_ = false;
  dirty_ = true;
}

void edit_box_c::appearanceChanged(bool) {
  // The text keeps its place: the margins do not depend on the border.
  dirty_ = true;
}

void edit_box_c::setFont(const font_source_c& _source) {
  fontSource_.reset();
  font_ = text_panel::makeFont(_source);
  if (font_) fontSource_ = _source;
  // Also when the font is gone: the old glyphs must not stay on the texture.
  dirty_ = true;
}

void edit_box_c::setBlinkCounter(const timer_counter_c& _counter) {
  blinkTimer_.reset(new timer_c(_counter));
  restartBlink();
}

void edit_box_c::restartBlink() { blinkStart_ = blinkTimer_->getSeconds(); }

void edit_box_c::margins(int& _x, int& _y) const {
  text_panel::page_rect_s rect;
  rect.left = getAbsoluteX(), rect.top = getAbsoluteY();
  rect.right = getAbsoluteRight(), rect.bottom = getAbsoluteBottom();
  text_panel::margins(*this, rect, MARGIN, _x, _y);
}

bool edit_box_c::mouseMove(int _x, int _y) {
  const bool hit = widget_c::mouseMove(_x, _y);
  lastMouseX_ = _x;
  lastMouseY_ = _y;
  return hit;
}

void edit_box_c::mouseDown(int _button) {
  widget_c::mouseDown(_button);
  if (_button == LEFT_BUTTON && isHovered() && font_ && !isReadOnly()) {
    // Inside the border only: a press on the frame neither takes nor drops the focus.
    screen_rect_s rect = screenRect(*this);
    if (border_) {
      if (rect.width > 2) rect.x += 1, rect.width -= 2;
      if (rect.height > 2) rect.y += 1, rect.height -= 2;
    }
    if (rect.empty()) return;
    if (lastMouseX_ < rect.x || int64_t(lastMouseX_) >= int64_t(rect.x) + rect.width || lastMouseY_ < rect.y ||
        int64_t(lastMouseY_) >= int64_t(rect.y) + rect.height)
      return;
    int mx = 0, my = 0;
    margins(mx, my);
    focusAt(saturate(int64_t(lastMouseX_) - rect.x - mx));
    return;
  }
  unfocus();
}

void edit_box_c::focusAt(int _x) {
  focused_ = true;
  dirty_ = true;
  restartBlink();
  caretVisible_ = true;
  // The caret goes before the first character whose right edge lies beyond the click.
  const int length = int(std::min<size_t>(text_.size(), INT_MAX));
  if (length == 0 || _x < 0) {
    caret_ = 0;
  } else if (_x >= textWidth(*font_, text_.data(), size_t(length))) {
    caret_ = length;
  } else {
    // The widths of the text's starts grow with their length: the first start wider than the
    // click is found between runs that double, then halved, so that a long text costs a click
    // about what lies left of it.
    size_t narrow = 0, wide = 1;
    while (wide < size_t(length) && textWidth(*font_, text_.data(), wide) <= _x) {
      narrow = wide;
      wide = std::min(size_t(length), wide * 2);
    }
    while (wide - narrow > 1) {
      const size_t middle = narrow + (wide - narrow) / 2;
      (textWidth(*font_, text_.data(), middle) > _x ? wide : narrow) = middle;
    }
    caret_ = int(wide) - 1;
  }
}

void edit_box_c::keyDown(const key_down_t& _key) {
  widget_c::keyDown(_key);
  if (!focused_) return;
  const int length = int(std::min<size_t>(text_.size(), INT_MAX));
  switch (_key.key) {
    case KEY_END:
      if (caret_ == length) return;
      caret_ = length;
      break;
    case KEY_HOME:
      if (caret_ == 0) return;
      caret_ = 0;
      break;
    case KEY_LEFT:
      if (caret_ <= 0) return;
      --caret_;
      break;
    case KEY_RIGHT:
      if (caret_ >= length) return;
      ++caret_;
      break;
    case KEY_DELETE:
      if (caret_ < 0 || caret_ >= length) return;
      text_.erase(size_t(caret_), 1);
      break;
    default:
      return;
  }
  dirty_ = true;
}

void edit_box_c::charInput(char16_t _character) {
  widget_c::charInput(_character);
  if (!focused_) return;
  if (_character == 8) {
    if (caret_ <= 0) return;
    --caret_;
    text_.erase(size_t(caret_), 1);
    dirty_ = true;
  } else if (endsEditing(_character)) {
    unfocus();
  } else if (!isRefused(_character)) {
    // At most the box's own limit, and never past a widget's text.
    if (text_.size() >= std::min(size_t(std::max(maxLength_, 0)), gui_text::MAX_WIDGET_TEXT)) return;
    // A typed character is held as well (what editing took off stays held until a new text).
    const size_t bytes = (text_.size() + 1) * sizeof(char16_t);
    if (!holdTexts(std::max(getTextBytes(), bytes), "edit box", "a text", bytes)) return;
    text_.insert(size_t(caret_), 1, _character);
    ++caret_;
    dirty_ = true;
  }
}

void edit_box_c::update() {
  widget_c::update();
  if (!focused_) return;
  if (blinkTimer_->getSeconds() - blinkStart_ < getApplication()->getCaretBlinkTime()) return;
  restartBlink();
  caretVisible_ = !caretVisible_;
  dirty_ = true;
}

void edit_box_c::draw() {
  renderer_c* renderer = renderer_c::getCurrent();
  const float opacity = getOpacity();
  if (!renderer || !isVisible() || !(opacity > 0.0f)) return;
  const screen_rect_s rect = screenRect(*this);
  if (!rect.empty()) {
    render(rect.width, rect.height);
    if (texture_res_c* texture = texture_.get())
      renderer->drawTexturedRect(texture, rect.x, rect.y, rect.width, rect.height, opacity, false, false, true);
  }
  widget_c::draw();
}

void edit_box_c::render(int _width, int _height) {
  int mx = 0, my = 0;
  margins(mx, my);
  text_panel::inner_area_s inner;
  image_c* image = texture_.begin(_width, _height, dirty_, *this, mx, my, inner);
  if (!image) return;

  const int length = int(std::min<size_t>(text_.size(), INT_MAX));
  if (!inner.empty() && font_) {
    sub_image_c area(*image, inner.left, inner.top, inner.width(), inner.height());
    const uint32_t textColour = packColor(color_, 1.0f);
    const font_instance_c& font = *font_;
    if (focused_ && caret_ >= 0 && caret_ <= length) {
      // The caret's cell: the letter at the caret, or a blank after the end so that a caret there
      // stands on a cell of its own.
      const size_t caret = size_t(caret_);
      const std::u16string cell(1, caret < text_.size() ? text_[caret] : u' ');
      int cellWidth = 0, cellHeight = 0;
      font.measureText(cell, cellWidth, cellHeight);
      // Long text runs off to the left so that the caret's cell stays inside the area. Of a text
      // before the caret on one line only the end the area shows is measured and drawn: runs from
      // the start tell whether it fits, runs from the caret how much of it shows, until they pass
      // the area's width by a line's height, more than any glyph reaches back.
      const bool oneLine = std::find(text_.begin(), text_.begin() + std::ptrdiff_t(caret), u'\n') ==
                           text_.begin() + std::ptrdiff_t(caret);
      const int64_t shown = int64_t(inner.width()) + (font.getFace() ? font.getFace()->getLineHeight() : 0);
      const shown_run_s head = oneLine ? shownRun(font, text_.data(), caret, shown, false)
                                       : shown_run_s{caret, textWidth(font, text_.data(), caret)};
      int headX = 0, cellX = 0;
      size_t from = 0;
      if (head.count == caret) {
        headX = saturate(std::min<int64_t>(0, int64_t(inner.width()) - head.width - cellWidth));
        cellX = saturate(int64_t(headX) + head.width);
      } else {
        // Wider than the area: its end stands against the cell at the right edge.
        cellX = saturate(int64_t(inner.width()) - cellWidth);
        const shown_run_s end = shownRun(font, text_.data(), caret, shown, true);
        headX = saturate(int64_t(cellX) - end.width);
        from = caret - end.count;
      }
      font.drawText(std::u16string(text_.data() + from, caret - from), headX, 0, textColour, area);
      if (caretVisible_) {
        text_panel::fillClipped(area, cellX, 0, cellWidth, std::min(inner.height(), cellHeight),
                                bgra_c(color_, 1.0f));
        font.drawText(cell, cellX, 0, packColor(bgColor_, bgOpacity_), area);
      } else {
        font.drawText(cell, cellX, 0, textColour, area);
      }
      // The font lays out only what the area shows of the rest.
      const size_t after = std::min(caret + 1, text_.size());
      font.drawText(std::u16string(text_.data() + after, text_.size() - after), saturate(int64_t(cellX) + cellWidth),
                    0, textColour, area);
    } else {
      font.drawText(text_, 0, 0, textColour, area);
    }
  }
  texture_.finish();
  dirty_ = false;
}
