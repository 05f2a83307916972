/*
 * Draws strings at positions given as viewport fractions and measures them back into such
 * fractions, working in whole pixels in between. Drawing and measuring both go through fetchFont
 * first, which keeps the held font resource matched to the current renderer. Each then gives up
 * quietly when there is no font instance to work with.
 */
#include "render/scene_drawing/screen_text.h"

#include <algorithm>
#include <cmath>

#include "render/font/font_res.h"
#include "render/renderer.h"
#include "scene/attachment.h"
#include "scene/texture_map.h"

namespace {

// A window pixel from a viewport origin, size and fraction, to the nearest pixel.
int toPixel(int _origin, int _size, float _fraction) {
  const double v = std::round(double(_size) * double(_fraction));
  // Only NaN differs from itself; it falls back to the origin. The clamp below keeps the
  // conversion to int defined for huge fractions. Origin 10, size 800 and fraction 0.25 give 210.
  if (!(v == v)) return _origin;
  return int(std::min(std::max(double(_origin) + v, -2147483648.0), 2147483647.0));
}

}  // namespace

screen_text_c::screen_text_c(const font_source_c& _font) : font_(_font) {}

screen_text_c::~screen_text_c() { deleteAttached(background_); }

void screen_text_c::fetchFont() {
  if (background_) background_->uploadResources();
  renderer_c* renderer = renderer_c::getCurrent();
  // A resource made by another renderer is let go here, so the next line asks the current one's
  // cache for its own.
  if (fontResource_ && fontResource_->getRenderer() != renderer) fontResource_.reset();
  if (renderer && !fontResource_) fontResource_ = renderer->getFont(font_);
}

void screen_text_c::measure(const std::u16string& _text, float& _width, float& _height) {
  // Zeroed first, so that every early return leaves 0 x 0.
  _width = _height = 0.0f;
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || _text.empty()) return;
  fetchFont();
  if (!fontResource_ || !fontResource_->getInstance()) return;
  int width = 0, height = 0;
  fontResource_->getInstance()->measureText(_text, width, height);
  int x, y, viewportWidth, viewportHeight;
  float aspect;
  renderer->getViewportPixels(x, y, viewportWidth, viewportHeight, aspect);
  // A text 200 pixels wide in an 800 pixel viewport gives 0.25; an empty viewport gives 0 instead
  // of a division by zero.
  _width = viewportWidth != 0 ? float(width) / float(viewportWidth) : 0.0f;
  _height = viewportHeight != 0 ? float(height) / float(viewportHeight) : 0.0f;
}

float screen_text_c::getWidth(const std::u16string& _text) {
  float width, height;
  measure(_text, width, height);
  return width;
}

float screen_text_c::getHeight(const std::u16string& _text) {
  float width, height;
  measure(_text, width, height);
  return height;
}

int screen_text_c::shadowDistance(int _lineHeight, float _offset) {
  const float distance = float(_lineHeight) * _offset;
  // Rounded up, so a small positive product still shifts the shadow: 16 x 0.05 = 0.8 gives 1
  // pixel.
  return int(std::ceil(distance));
}

void screen_text_c::draw(const std::u16string& _text, float _x, float _y) {
  renderer_c* renderer = renderer_c::getCurrent();
  // Written as a negated comparison so that a NaN opacity draws nothing either.
  if (!renderer || _text.empty() || !(opacity > 0.0f)) return;
  int viewportX, viewportY, viewportWidth, viewportHeight;
  float aspect;
  renderer->getViewportPixels(viewportX, viewportY, viewportWidth, viewportHeight, aspect);
  if (viewportWidth == 0 || viewportHeight == 0) return;
  fetchFont();
  if (!fontResource_ || !fontResource_->getInstance()) return;
  const font_res_c& font = *fontResource_;
  const wstring_c text(_text);

  const int px = toPixel(viewportX, viewportWidth, _x);
  const int py = toPixel(viewportY, viewportHeight, _y);
  if (shadowOpacity > 0.0f) {
    int spaceWidth, lineHeight;
    // The blank is measured for its line height alone.
    font.getInstance()->measureText(std::u16string(u" "), spaceWidth, lineHeight);
    const int d = shadowDistance(lineHeight, shadowOffset);
    // Drawn before the text, which therefore lies on top. The shadow fades with the text: 0.5 of
    // an opacity of 0.5 is 0.25.
    renderer->drawText(font, text, px + d, py + d, shadowColor, shadowOpacity * opacity, nullptr);
  }
  renderer->drawText(font, text, px, py, color, opacity, background_ ? background_->getTexture(0.0f) : nullptr);
}

void screen_text_c::draw(const std::string& _text, float _x, float _y) { draw(wstring_c(_text), _x, _y); }

void screen_text_c::draw(const char* _text, float _x, float _y) {
  // The check must come first, as a std::string can't be built from null.
  if (_text) draw(std::string(_text), _x, _y);
}

still_map_c* screen_text_c::setBackground(const std::string& _fileName) {
  // Made before the old map is deleted, so a throwing constructor leaves the old background in
  // place.
  still_map_c* map = _fileName.empty() ? nullptr : new still_map_c(texture_source_c(_fileName));
  deleteAttached(background_);
  if (map) {
    background_ = map;
    map->setAttached(true);
    map->setWrapping(false);
  }
  return map;
}
