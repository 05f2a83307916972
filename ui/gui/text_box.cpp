/*
 * Breaks a string into measured lines, matches two scroll bars to them and draws the visible ones
 * into a cached texture. The work runs in a fixed order, because each step reads what the one
 * before wrote: view size, layoutText, updateScrollBars, then dirty_ to ask for a new rendering.
 * setText and setFont start at the second step, while a changed rectangle, layout setting or set
 * of bars goes through relayout. draw compares the view size with the stored one each time, so a
 * change that reached no setter is still laid out before rendering.
 */
#include "ui/gui/text_box.h"

#include <algorithm>
#include <climits>

#include "render/font/font_instance.h"
#include "render/image/image.h"
#include "render/renderer.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/slider.h"
#include "ui/gui/widget_types.h"

using namespace control_drawing;

const char* const text_box_c::TEXTURE_NAME = "(text box)";

namespace {

bool isBlank(char16_t _c) { return _c == u' ' || _c == u'\t'; }

}  // namespace

text_box_c::text_box_c(const char* _name, gui_page_c* _page, widget_c* _parent)
    : widget_c(_name, _page, _parent), scroll_panel_c(static_cast<widget_c&>(*this)) {
  for (int i = 0; i < SOUND_COUNT; ++i) setSoundFlag(i, false);
}

// The source's lines are not copied: they are laid out again for the copy's own rectangle, so keep
// must come before relayout.
text_box_c::text_box_c(const text_box_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      aligned_panel_appearance_c(_source),
      scroll_panel_c(_source, *this),
      fontSource_(_source.fontSource_),
      font_(_source.font_) {
  // The copy's text counts against the budget as well; past it the copy has none.
  keep(_source.text_);
  takeRect();
  relayout();
}

text_box_c::~text_box_c() = default;

const char* text_box_c::getClassName() const { return "text_box_c"; }

uint32_t text_box_c::getTypeId() const { return makeWidgetTypeId("TEXT"); }

widget_c* text_box_c::clone(gui_page_c* _page, widget_c* _parent) const {
  return new text_box_c(*this, _page, _parent);
}

void text_box_c::setRect(int _left, int _top, int _right, int _bottom) {
  widget_c::setRect(_left, _top, _right, _bottom);
  // When takeRect returns false the lines and scroll offsets stay as they are.
  if (!takeRect()) return;
  relayout();
}

void text_box_c::computeView(int& _width, int& _height) const {
  text_panel::viewSize(*this, textArea(), MARGIN, border_, _width, _height);
}

void text_box_c::updateView() { computeView(viewWidth_, viewHeight_); }

void text_box_c::relayout() {
  updateView();
  layoutText();
  updateScrollBars();
  dirty_ = true;
}

// Fills each line greedily, word by word. Every run starts by zeroing the scroll offsets, so any
// new layout shows the paragraph from its top left.
void text_box_c::layoutText() {
  lines_.clear();
  contentWidth_ = lineHeight_ = scrollX_ = scrollY_ = 0;
  if (text_.empty() || !font_ || viewWidth_ <= 0 || viewHeight_ <= 0) return;
  // Room for the most lines the text can make, which its bytes counted: the records never grow
  // past them.
  lines_.reserve(mostLines_);

  const bool wrap = !getHorizontalBar();
  text_line_c current;
  // The current line's last letter that is drawn (a control character is not), the only one a
  // space after it kerns with; 0 when it has none.
  char16_t lastDrawn = 0;
  auto append = [&] {
    contentWidth_ = std::max(contentWidth_, current.width);
    lines_.push_back(current);
    current = text_line_c();
    lastDrawn = 0;
  };
  const size_t end = text_.size();
  size_t at = 0;
  while (at < end) {
    while (at < end && isBlank(text_[at])) ++at;
    // Each line feed closes a line even when it is empty, so "a\n\nb" gives three lines with a
    // blank one in the middle.
    while (at < end && text_[at] == u'\n') {
      append();
      ++at;
    }
    const size_t start = at;
    while (at < end && !isBlank(text_[at]) && text_[at] != u'\n') ++at;
    // No word starts here when blanks follow a line feed or the text has ended; the outer loop
    // then skips the blanks or stops.
    if (at == start) continue;

    const char16_t* word = text_.data() + start;
    const size_t length = at - start;
    int wordWidth = 0, wordHeight = 0;
    font_->measureText(word, length, wordWidth, wordHeight);
    // The line with a space and the word after it is as wide as the line and what the space and the
    // word add to its last drawn letter: measured so, a line of thousands of words costs their
    // letters rather than their square.
    int candidateWidth = wordWidth;
    if (!current.text.empty()) {
      std::u16string joint;
      if (lastDrawn) joint += lastDrawn;
      int lastWidth = 0, jointWidth = 0, height = 0;
      font_->measureText(joint, lastWidth, height);
      joint += u' ';
      joint.append(word, length);
      font_->measureText(joint, jointWidth, height);
      candidateWidth = saturate(int64_t(current.width) + jointWidth - lastWidth);
    }
    // Any text that is not empty measures one line's height.
    lineHeight_ = wordHeight;
    const bool wrapped = wrap && candidateWidth > viewWidth_;
    if (wrapped) {
      // A word wider than the view is not split. It gets a line of its own, and the check keeps an
      // empty line from being put before it.
      if (!current.text.empty()) append();
      current.text.assign(word, length);
      current.width = wordWidth;
    } else {
      if (!current.text.empty()) {
        current.text += u' ';
        // Holds only if the word has no drawn character; otherwise the loop below replaces it with
        // the word's last one.
        lastDrawn = u' ';
      }
      current.text.append(word, length);
      current.width = candidateWidth;
    }
    for (size_t i = length; i > 0; --i)
      if (word[i - 1] >= 32) {
        lastDrawn = word[i - 1];
        break;
      }
  }
  // Closes a last line that no line feed ended. A text ending in a line feed gets no extra empty
  // line.
  if (!current.text.empty()) append();
}

void text_box_c::updateScrollBars() {
  text_panel::bars::update(*this, getHorizontalBar(), getVerticalBar(), BAR_SIZE, viewWidth_, viewHeight_,
                           contentWidth_, int64_t(lines_.size()) * lineHeight_, scrollX_, scrollY_);
}

// Every laid-out line ends at a line feed or holds at least one word, so counting both gives an
// upper bound. "a b\nc" counts 4 (three words and one feed) though it makes at most 3 lines.
size_t text_box_c::mostLines(const char16_t* _text, size_t _length) {
  size_t lines = 0;
  bool inWord = false;
  for (size_t i = 0; i < _length; ++i) {
    const bool gap = isBlank(_text[i]) || _text[i] == u'\n';
    if (_text[i] == u'\n' || (!gap && !inWord)) ++lines;
    inWord = !gap;
  }
  return lines;
}

// The budget is asked before any member changes, so a refusal leaves text and lines intact. On
// success the lines are gone but the measurements are still the old text's, so the caller must lay
// out again.
bool text_box_c::keep(const wstring_c& _text) {
  const size_t length = gui_text::widgetTextLength(_text.data(), _text.size());
  const size_t lines = mostLines(_text.data(), length);
  const size_t bytes = textBytes(length, lines);
  if (!holdTexts(bytes, "text box", "a text", bytes)) return false;
  text_ = wstring_c(_text.data(), length);
  // The swap gives the old records' memory back, which clear() would keep.
  mostLines_ = lines;
  // The old text's records go with it.
  std::vector<text_line_c>().swap(lines_);
  return true;
}

void text_box_c::setText(const wstring_c& _text) {
  if (!keep(_text)) return;
  layoutText();
  updateScrollBars();
  dirty_ = true;
}

void text_box_c::appearanceChanged(bool _layout) {
  if (_layout) {
    relayout();
  } else {
    dirty_ = true;
  }
}

void text_box_c::scrollBarsChanged() { relayout(); }

// If no font can be made, the source stays reset and the layout has no lines.
void text_box_c::setFont(const font_source_c& _source) {
  fontSource_.reset();
  font_ = text_panel::makeFont(_source);
  if (font_) fontSource_ = _source;
  layoutText();
  updateScrollBars();
  dirty_ = true;
}

void text_box_c::mouseWheel(int _notches) {
  if (wheelScroll(_notches, !text_.empty(), lineHeight_)) dirty_ = true;
}

void text_box_c::draw() {
  renderer_c* renderer = renderer_c::getCurrent();
  const float opacity = getOpacity();
  // Written as a negated comparison so that a NaN opacity also draws nothing.
  if (!renderer || !isVisible() || !(opacity > 0.0f)) return;

  // A new resolution or size wraps the paragraph again.
  int viewWidth = 0, viewHeight = 0;
  computeView(viewWidth, viewHeight);
  if (viewWidth != viewWidth_ || viewHeight != viewHeight_) {
    viewWidth_ = viewWidth;
    viewHeight_ = viewHeight;
    layoutText();
    updateScrollBars();
    dirty_ = true;
  }
  if (takeScroll()) dirty_ = true;

  const text_panel::page_rect_s text = textArea();
  const screen_rect_s area = toScreen(*this, text.left, text.top, text.right, text.bottom);
  if (!area.empty()) {
    render(area.width, area.height);
    if (texture_res_c* texture = texture_.get())
      renderer->drawTexturedRect(texture, area.x, area.y, area.width, area.height, opacity, false, false, true);
  }
  widget_c::draw();
}

void text_box_c::render(int _width, int _height) {
  int mx = 0, my = 0;
  text_panel::margins(*this, textArea(), MARGIN, mx, my);
  text_panel::inner_area_s inner;
  image_c* image = texture_.begin(_width, _height, dirty_, *this, mx, my, inner);
  // dirty_ is left untouched here, so a pending rendering is asked for again at the next draw.
  if (!image) return;

  const int count = int(std::min<size_t>(lines_.size(), INT_MAX));
  // A text of blanks and line feeds measures no height: its lines are empty and nothing is drawn.
  if (!inner.empty() && !text_.empty() && font_ && count > 0 && lineHeight_ > 0) {
    const int visibleWidth = std::min(contentWidth_, inner.width());
    const int first = int(std::max<int64_t>(0, std::min<int64_t>(scrollY_ / lineHeight_, count - 1)));
    const int last = int(std::max<int64_t>(
        0, std::min<int64_t>((int64_t(scrollY_) + inner.height()) / lineHeight_, count - 1)));
    sub_image_c area(*image, inner.left, inner.top, inner.width(), inner.height());
    const uint32_t colour = text_panel::packColor(color_, 1.0f);
    for (int i = first; i <= last; ++i) {
      const text_line_c& line = lines_[size_t(i)];
      const int y = saturate(int64_t(i) * lineHeight_ - scrollY_);
      int x = -scrollX_;
      if (align_ == ALIGN_CENTRE) x = (visibleWidth - line.width) / 2;
      if (align_ == ALIGN_RIGHT) x = visibleWidth - line.width;
      font_->drawText(line.text, x, y, colour, area);
    }
  }
  texture_.finish();
  dirty_ = false;
}
