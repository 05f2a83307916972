/*
 * Stores the look values and reports changes to the box through appearanceChanged(), which the box
 * implements. Setting a value already held does nothing, so repeating a call costs no new
 * rendering. Only the border asks for a new text layout.
 */
#include "ui/gui/panel_appearance.h"

#include <algorithm>
#include <cmath>

void panel_appearance_c::changeColor(color_c& _field, const color_c& _value) {
  if (_value == _field) return;
  _field = _value;
  appearanceChanged(false);
}

void panel_appearance_c::setColor(const color_c& _color) { changeColor(color_, _color); }

void panel_appearance_c::setBgColor(const color_c& _color) { changeColor(bgColor_, _color); }

void panel_appearance_c::setBorderColor(const color_c& _color) { changeColor(borderColor_, _color); }

void panel_appearance_c::setBgOpacity(float _opacity) {
  const float opacity = std::isnan(_opacity) ? 0.0f : std::max(0.0f, std::min(_opacity, 1.0f));
  // Compares after the clamp: 1.5 over a held 1.0 is no change.
  if (opacity == bgOpacity_) return;
  bgOpacity_ = opacity;
  appearanceChanged(false);
}

void panel_appearance_c::setBorder(bool _border) {
  if (_border == border_) return;
  border_ = _border;
  // The border takes a pixel on each side from the text.
  appearanceChanged(true);
}

void aligned_panel_appearance_c::setAlign(int _align) {
  if (_align == align_) return;
  align_ = _align;
  appearanceChanged(false);
}
