/*
 * Draws one line of text in a colour chosen by the label's state. The mouse handlers keep
 * pressed_, getState combines it with the enabled and hovered flags, and draw picks the colour
 * from the result. The size of the text, needed for centring and right alignment, is kept in
 * measured_; setText and setFont make it forget that size when they change what it was measured
 * from.
 */
#include "ui/gui/label.h"

#include "render/font/font_res.h"
#include "render/renderer.h"
#include "ui/gui/widget_types.h"

using namespace control_drawing;

const char* const label_c::TEXTURE_NAME = "(label)";

label_c::label_c(const char* _name, gui_page_c* _page, widget_c* _parent) : widget_c(_name, _page, _parent) {
  setColor(color_c(1.0f, 1.0f, 1.0f));
}

// pressed_ and measured_ are not copied: the copy starts released and measures its own text when
// first drawn.
label_c::label_c(const label_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      align_(_source.align_),
      font_(_source.font_),
      shadowColor_(_source.shadowColor_),
      shadowOpacity_(_source.shadowOpacity_),
      shadowDepth_(_source.shadowDepth_),
      textImage_(_source.textImage_) {
  for (int i = 0; i < STATE_COUNT; ++i) colors_[i] = _source.colors_[i];
  // The copy's text counts against the budget as well; past it the copy has none.
  keepText(text_, _source.text_, "label");
}

label_c::~label_c() = default;

const char* label_c::getClassName() const { return "label_c"; }

uint32_t label_c::getTypeId() const { return makeWidgetTypeId("LABL"); }

widget_c* label_c::clone(gui_page_c* _page, widget_c* _parent) const { return new label_c(*this, _page, _parent); }

label_c::state_e label_c::getState() const {
  // Disabled wins over the mouse, and a press counts only while the label is hovered.
  if (!isEnabled()) return STATE_INACTIVE;
  if (isHovered()) return pressed_ ? STATE_PUSHED : STATE_FOCUSED;
  return STATE_NORMAL;
}

bool label_c::mouseMove(int _x, int _y) {
  const bool hit = widget_c::mouseMove(_x, _y);
  // Dragging off the label ends the press, so coming back with the button still held shows it
  // focused, not pushed.
  if (!hit) pressed_ = false;
  return hit;
}

void label_c::mouseDown(int _button) {
  widget_c::mouseDown(_button);
  if (_button == LEFT_BUTTON && isHovered()) pressed_ = true;
}

void label_c::mouseUp(int _button) {
  widget_c::mouseUp(_button);
  if (_button == LEFT_BUTTON && isHovered()) pressed_ = false;
}

void label_c::draw() {
  renderer_c* renderer = renderer_c::getCurrent();
  const float opacity = getOpacity();
  // Written as a negated comparison so that a NaN opacity is turned away too.
  if (!renderer || !isVisible() || !(opacity > 0.0f)) return;

  if (!text_.empty() && hasFace(font_)) {
    const screen_rect_s rect = screenRect(*this);
    int textWidth = 0, textHeight = 0;
    measured_.get(*font_, text_, textWidth, textHeight);
    int x = rect.x;
    // With x 100, width 200 and a text of 50, centring gives (200 + 200 - 50) / 2 = 175 and right
    // alignment 250. A text wider than the rectangle starts left of it. The sums are made in 64
    // bits and saturated back to int.
    if (align_ == ALIGN_CENTRE) x = saturate((int64_t(rect.x) * 2 + rect.width - textWidth) / 2);
    if (align_ == ALIGN_RIGHT) x = saturate(int64_t(rect.x) + rect.width - textWidth);
    const int y = rect.y;

    // The shadow goes first, so that the text covers it.
    if (shadowOpacity_ > 0.0f) {
      const int d = shadowOffset(*font_, shadowDepth_);
      renderer->drawText(*font_, text_, saturate(int64_t(x) + d), saturate(int64_t(y) + d), shadowColor_,
                         opacity * shadowOpacity_, nullptr);
    }
    renderer->drawText(*font_, text_, x, y, colors_[getState()], opacity, textImage_.getTexture());
  }
  widget_c::draw();
}

void label_c::setText(const wstring_c& _text) {
  // The same text again (a page that sets it every frame) is not measured again.
  if (!gui_text::keptAs(text_, _text) && keepText(text_, _text, "label")) measured_.forget();
}

void label_c::setFont(const font_source_c& _source) {
  font_.reset();
  font_ = findFont(_source);
  measured_.forget();
}

font_source_c label_c::getFontSource() const { return font_ ? font_->getSource() : font_source_c(); }

void label_c::setColor(const color_c& _color) {
  for (color_c& color : colors_) color = _color;
}

void label_c::setStateColor(int _state, const color_c& _color) {
  if (_state >= 0 && _state < STATE_COUNT) colors_[_state] = _color;
}

color_c label_c::getStateColor(int _state) const {
  return _state >= 0 && _state < STATE_COUNT ? colors_[_state] : color_c(1.0f, 1.0f, 1.0f);
}

void label_c::setTextImage(const char* _path) { textImage_.load(_path); }
