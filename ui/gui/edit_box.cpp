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

}  // namespace

edit_box_c::edit_box_c(const char* _name, gui_page_c* _page, widget_c* _parent)
    : widget_c(_name, _page, _parent), blinkTimer_(new timer_c()) {
  for (int i = 0; i < SOUND_COUNT; ++i) setSoundFlag(i, false);
  restartBlink();
}

edit_box_c::edit_box_c(const edit_box_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      panel_appearance_c(_source),
      text_(_source.text_),
      style_(_source.style_),
      fontSource_(_source.fontSource_),
      font_(_source.font_),
      blinkTimer_(new timer_c()) {
  restartBlink();
}

edit_box_c::~edit_box_c() = default;

const char* edit_box_c::getClassName() const { return "edit_box_c"; }

uint32_t edit_box_c::getTypeId() const { return makeWidgetTypeId("EDIT"); }

widget_c* edit_box_c::clone(gui_page_c* _page, widget_c* _parent) const {
  return new edit_box_c(*this, _page, _parent);
}

void edit_box_c::setText(const wstring_c& _text) {
  text_ = _text;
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
    caret_ = length;
    for (int i = 1; i <= length; ++i)
      if (textWidth(*font_, text_.data(), size_t(i)) > _x) {
        caret_ = i - 1;
        break;
      }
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
    if (text_.size() >= size_t(std::max(maxLength_, 0))) return;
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
    if (focused_ && caret_ >= 0 && caret_ <= length) {
      // The text with a blank after it, so that a caret at the end stands on a cell of its own.
      const std::u16string padded = text_ + u' ';
      const std::u16string head = padded.substr(0, size_t(caret_));
      const std::u16string cell = padded.substr(size_t(caret_), 1);
      const std::u16string tail = padded.substr(size_t(caret_) + 1);
      int headWidth = 0, cellWidth = 0, cellHeight = 0, ignored = 0;
      font_->measureText(head, headWidth, ignored);
      font_->measureText(cell, cellWidth, cellHeight);
      // Long text runs off to the left so that the caret's cell stays inside the area.
      const int x0 = saturate(std::min<int64_t>(0, int64_t(inner.width()) - headWidth - cellWidth));
      const int cellX = saturate(int64_t(x0) + headWidth);
      font_->drawText(head, x0, 0, textColour, area);
      if (caretVisible_) {
        text_panel::fillClipped(area, cellX, 0, cellWidth, std::min(inner.height(), cellHeight),
                                bgra_c(color_, 1.0f));
        font_->drawText(cell, cellX, 0, packColor(bgColor_, bgOpacity_), area);
      } else {
        font_->drawText(cell, cellX, 0, textColour, area);
      }
      font_->drawText(tail, saturate(int64_t(cellX) + cellWidth), 0, textColour, area);
    } else {
      font_->drawText(text_, 0, 0, textColour, area);
    }
  }
  texture_.finish();
  dirty_ = false;
}
