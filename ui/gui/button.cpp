/*
 * Turns mouse events into a pushed flag and draws the button from it. getState() combines that
 * flag with the style, the enabled flag and the hover, and the resulting state picks the image,
 * text colour and text offset that draw() uses. The same state picks the image whose alpha decides
 * in mouseMove() whether the pointer is on the button. Text, font and measured size belong
 * together: a change of text or font must also drop the cached measure.
 */
#include "ui/gui/button.h"

#include "render/font/font_res.h"
#include "render/image/image.h"
#include "render/renderer.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/widget_types.h"

using namespace control_drawing;

const char* const button_c::TEXTURE_NAME = "(button)";

button_c::button_c(const char* _name, gui_page_c* _page, widget_c* _parent) : widget_c(_name, _page, _parent) {
  for (color_c& color : colors_) color = color_c(1.0f, 1.0f, 1.0f);
}

// The text is not in the initialiser list because it has to pass keepText() in the body. measured_
// is not copied either, so the copy measures its text when it first draws it.
button_c::button_c(const button_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      autoSize_(_source.autoSize_),
      style_(_source.style_),
      font_(_source.font_),
      align_(_source.align_),
      textCenterX_(_source.textCenterX_),
      textCenterY_(_source.textCenterY_),
      shadowColor_(_source.shadowColor_),
      shadowOpacity_(_source.shadowOpacity_),
      shadowDepth_(_source.shadowDepth_),
      hitThreshold_(_source.hitThreshold_),
      pushed_(_source.pushed_) {
  // Copying a widget image copies its shared pointers, so source and copy use the same image and
  // texture until one of them loads another.
  for (int i = 0; i < STATE_COUNT; ++i) {
    offsetX_[i] = _source.offsetX_[i];
    offsetY_[i] = _source.offsetY_[i];
    colors_[i] = _source.colors_[i];
    images_[i] = _source.images_[i];
  }
  // The copy's text counts against the budget as well; past it the copy has none.
  keepText(text_, _source.text_, "button");
}

button_c::~button_c() = default;

const char* button_c::getClassName() const { return "button_c"; }

uint32_t button_c::getTypeId() const { return makeWidgetTypeId("BTTN"); }

widget_c* button_c::clone(gui_page_c* _page, widget_c* _parent) const { return new button_c(*this, _page, _parent); }

void button_c::setRect(int _left, int _top, int _right, int _bottom) {
  // The average is taken per axis over the states that have an image. With images of 100x20 and
  // 50x40 at left 10, top 5, it is 75x30, so right becomes 85 and bottom 35. Without images the
  // given edges stand.
  if (autoSize_) {
    int64_t width = 0, height = 0, count = 0;
    for (const widget_image_c& image : images_) {
      if (!image.getImage()) continue;
      width += image.getImage()->getWidth();
      height += image.getImage()->getHeight();
      ++count;
    }
    if (count > 0) {
      width /= count;
      height /= count;
    }
    // The sum is made in 64 bits and then clamped, so a left edge near the int limit cannot
    // overflow.
    if (width > 0) _right = saturate(int64_t(_left) + width);
    if (height > 0) _bottom = saturate(int64_t(_top) + height);
  }
  widget_c::setRect(_left, _top, _right, _bottom);
}

// Disabled is tested before hovered, so a disabled button under the mouse still looks inactive.
// Away from the mouse only a toggle button shows its pushed state; under it both styles do.
button_c::state_e button_c::getState() const {
  const bool toggledOn = style_ == STYLE_TOGGLE && pushed_;
  if (!isEnabled()) return toggledOn ? STATE_INACTIVE_PUSHED : STATE_INACTIVE;
  if (isHovered()) return pushed_ ? STATE_FOCUSED_PUSHED : STATE_FOCUSED;
  return toggledOn ? STATE_NORMAL_PUSHED : STATE_NORMAL;
}

bool button_c::mouseMove(int _x, int _y) {
  // The base class answers first, and the alpha test below can only turn its hit into a miss.
  bool hit = widget_c::mouseMove(_x, _y);
  if (hit) {
    int px = _x, py = _y;
    // The mouse position is converted to page units because the button's position and size, which
    // the alpha test compares it with, are in page units.
    toPage(px, py);
    const int x = saturate(int64_t(px) - getAbsoluteX()), y = saturate(int64_t(py) - getAbsoluteY());
    hit = isOpaqueAt(images_[getState()].getImage(), x, y, getWidth(), getHeight(), hitThreshold_);
  }
  // A held push button pops up when the mouse leaves it.
  if (!hit && style_ != STYLE_TOGGLE) pushed_ = false;
  return hit;
}

// A toggle button flips on the press, not on the release; mouseUp() therefore leaves its flag
// alone and only lets a push button up.
void button_c::mouseDown(int _button) {
  widget_c::mouseDown(_button);
  if (_button != LEFT_BUTTON || !isHovered()) return;
  pushed_ = style_ == STYLE_TOGGLE ? !pushed_ : true;
}

void button_c::mouseUp(int _button) {
  widget_c::mouseUp(_button);
  if (_button == LEFT_BUTTON && isHovered() && style_ != STYLE_TOGGLE) pushed_ = false;
}

void button_c::draw() {
  renderer_c* renderer = renderer_c::getCurrent();
  const float opacity = getOpacity();
  // Written as a negated comparison so that a NaN opacity also returns here. The return skips
  // widget_c::draw() as well.
  if (!renderer || !isVisible() || !(opacity > 0.0f)) return;

  const state_e state = getState();
  const screen_rect_s rect = screenRect(*this);
  const widget_image_c& image = images_[state];
  if (image.isDrawable())
    renderer->drawTexturedRect(image.getTexture(), rect.x, rect.y, rect.width, rect.height, opacity, false, false,
                               image.getImage()->hasAlpha());

  // The face check must come first: measured_.get() dereferences the font's instance without a
  // test of its own.
  if (!text_.empty() && hasFace(font_)) {
    const int left = getAbsoluteX(), top = getAbsoluteY();
    const int width = getWidth(), height = getHeight();
    // The anchor is worked out in page units and converted afterwards. With left 100, width 200,
    // centre 0.5 and offset 0.25 it is 100 + 200 x 0.75 = 250.
    int anchorX = roundToInt(left + double(width) * (double(textCenterX_) + offsetX_[state]));
    int anchorY = roundToInt(top + double(height) * (double(textCenterY_) + offsetY_[state]));
    getApplication()->pageToScreen(anchorX, anchorY);

    // The measured size is applied to positions already converted to the screen, so the text size
    // itself is not scaled by pageToScreen().
    int textWidth = 0, textHeight = 0;
    measured_.get(*font_, text_, textWidth, textHeight);
    // Left and right alignment move the edge by the state's offset in page units.
    const int shift = roundToInt(double(width) * offsetX_[state]);
    // setAlign() stores any value; one outside the three alignments leaves the text starting at
    // the anchor.
    int x = anchorX;
    if (align_ == ALIGN_CENTRE) {
      x = saturate(int64_t(anchorX) - textWidth / 2);
    } else if (align_ == ALIGN_LEFT || align_ == ALIGN_RIGHT) {
      // Left and right alignment start from the button's own edge and ignore textCenterX_. edgeY
      // is only there because the conversion takes a pair; the height still comes from anchorY.
      int edgeX = saturate(int64_t(align_ == ALIGN_LEFT ? left : getAbsoluteRight()) + shift), edgeY = top;
      getApplication()->pageToScreen(edgeX, edgeY);
      x = align_ == ALIGN_LEFT ? edgeX : saturate(int64_t(edgeX) - textWidth);
    }
    const int y = saturate(int64_t(anchorY) - textHeight / 2);

    // The shadow is drawn before the text so that the text lies over it. Its opacity is multiplied
    // by the button's, so both fade together.
    if (shadowOpacity_ > 0.0f) {
      const int d = shadowOffset(*font_, shadowDepth_);
      renderer->drawText(*font_, text_, saturate(int64_t(x) + d), saturate(int64_t(y) + d), shadowColor_,
                         opacity * shadowOpacity_, nullptr);
    }
    renderer->drawText(*font_, text_, x, y, colors_[state], opacity, nullptr);
  }
  widget_c::draw();
}

// The mask turns 2 into STYLE_PUSH and 3 into STYLE_TOGGLE. A switch to push clears the flag, as a
// toggle's "on" would otherwise show as a held button.
void button_c::setStyle(int _style) {
  style_ = _style & 1;
  if (style_ == STYLE_PUSH) pushed_ = false;
}

void button_c::setToggleState(bool _on) {
  if (style_ == STYLE_TOGGLE) pushed_ = _on;
}

// When keepText() refuses the new text the old one stays, and so does its measure, which is still
// right.
void button_c::setText(const wstring_c& _text) {
  // The same text again (a page that sets it every frame) is not measured again.
  if (!gui_text::keptAs(text_, _text) && keepText(text_, _text, "button")) measured_.forget();
}

// An invalid description, or no renderer, leaves font_ null, and draw() then leaves out the text.
// The measure is dropped here because the cache itself notices only a change of face, not of font.
void button_c::setFont(const font_source_c& _source) {
  font_.reset();
  font_ = findFont(_source);
  measured_.forget();
}

font_source_c button_c::getFontSource() const { return font_ ? font_->getSource() : font_source_c(); }

void button_c::setTextCenter(float _x, float _y) {
  textCenterX_ = _x;
  textCenterY_ = _y;
}

void button_c::setTextOffset(int _state, float _x, float _y) {
  if (!validState(_state)) return;
  offsetX_[_state] = _x;
  offsetY_[_state] = _y;
}

float button_c::getTextOffsetX(int _state) const { return validState(_state) ? offsetX_[_state] : 0.0f; }

float button_c::getTextOffsetY(int _state) const { return validState(_state) ? offsetY_[_state] : 0.0f; }

void button_c::setColor(int _state, const color_c& _color) {
  if (validState(_state)) colors_[_state] = _color;
}

color_c button_c::getColor(int _state) const {
  return validState(_state) ? colors_[_state] : color_c(1.0f, 1.0f, 1.0f);
}

// A new image changes the average, so the rectangle is applied again: a 50 wide image added to a
// 100 wide one makes the button 75 wide. Passing the present right and bottom keeps the size when
// the last image is removed.
void button_c::setImage(int _state, const char* _path) {
  if (!validState(_state)) return;
  images_[_state].load(_path);
  if (autoSize_) setRect(getLeft(), getTop(), getRight(), getBottom());
}

// The pointer is borrowed from the state's image; a later setImage() for that state can end its
// life.
const image_c* button_c::getImage(int _state) const {
  return validState(_state) ? images_[_state].getImage() : nullptr;
}

texture_res_c* button_c::getTexture(int _state) const {
  return validState(_state) ? images_[_state].getTexture() : nullptr;
}

std::string button_c::getImageName(int _state) const {
  return validState(_state) ? images_[_state].getName() : std::string();
}
