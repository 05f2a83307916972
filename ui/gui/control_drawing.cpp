/*
 * Gives the controls their common steps between page data and the renderer. A widget image loads
 * its pixels and, if a renderer exists, a texture from them; the pixels alone serve the hit test,
 * where isOpaqueAt() judges what sampleAlpha() reads. Rectangles are converted to the screen
 * corner by corner, with sums clamped to the int range. For text, hasFace() must have succeeded
 * before measured_text_c::get() is called.
 */
#include "ui/gui/control_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/font/font_res.h"
#include "render/image/image.h"
#include "render/image/shared_image.h"
#include "render/image/texture_image.h"
#include "render/renderer.h"
#include "render/resource_source.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/widget.h"

namespace control_drawing {

// The limits are compared as doubles before the cast, since casting a double outside the int range
// is undefined. -2.5 gives -3.
int roundToInt(double _value) {
  if (std::isnan(_value)) return 0;
  const double rounded = std::round(_value);
  if (rounded <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (rounded >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(rounded);
}

int saturate(int64_t _value) {
  return int(std::min<int64_t>(std::max<int64_t>(_value, std::numeric_limits<int>::min()),
                               std::numeric_limits<int>::max()));
}

// The size is the difference of the two converted corners, not a scaled width, so rectangles that
// share an edge on the page share it on the screen. Swapped corners give size 0. The widget must
// have an application, which is used without a test.
screen_rect_s toScreen(const widget_c& _widget, int _left, int _top, int _right, int _bottom) {
  const gui_application_c* application = _widget.getApplication();
  application->pageToScreen(_left, _top);
  application->pageToScreen(_right, _bottom);
  screen_rect_s rect;
  rect.x = _left;
  rect.y = _top;
  rect.width = std::max(0, saturate(int64_t(_right) - _left));
  rect.height = std::max(0, saturate(int64_t(_bottom) - _top));
  return rect;
}

screen_rect_s screenRect(const widget_c& _widget) {
  return toScreen(_widget, _widget.getAbsoluteX(), _widget.getAbsoluteY(), _widget.getAbsoluteRight(),
                  _widget.getAbsoluteBottom());
}

// Clearing first means that an early return below never leaves the previous image or texture in
// place.
void widget_image_c::load(const char* _path) {
  clear();
  if (!_path || !*_path) return;
  image_.reset(new shared_image_c(_path, 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8));
  // Without a renderer the image is still kept, so auto size and hit tests work while isDrawable()
  // stays false.
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;

  const image_c& image = image_->getImage();
  boost::shared_ptr<texture_image_c> copy(
      new texture_image_c(image.getWidth(), image.getHeight(), image.getFormat(), false, false));
  // This test has to precede the next line, which writes into level 0.
  if (copy->getLevelCount() == 0) return;  // an image the device cannot hold stays without texture
  copy->getImage(0, 0) = image;
  texture_source_c source(textureName_);
  source.setImage(copy);
  texture_ = renderer->createTexture(source);
}

void widget_image_c::clear() {
  texture_.reset();
  image_.reset();
}

const image_c* widget_image_c::getImage() const { return image_ ? &image_->getImage() : nullptr; }

std::string widget_image_c::getName() const { return image_ ? image_->getName() : std::string(); }

namespace {

// Coordinates outside the image are clamped to its edge, so it must be at least 1x1, which
// sampleAlpha() checks. A pixel has 4 bytes with alpha last: x 2, y 1 in rows of 16 bytes reads
// byte 16 + 8 + 3 = 27.
int alphaAt(const image_c& _image, int _x, int _y) {
  const int x = std::max(0, std::min(_x, _image.getWidth() - 1));
  const int y = std::max(0, std::min(_y, _image.getHeight() - 1));
  return _image.getPixels()[size_t(y) * _image.getRowSize() + size_t(x) * 4 + 3];
}

}  // namespace

int sampleAlpha(const image_c& _image, int _x, int _y, int _width, int _height) {
  if (_image.getFormat() != FORMAT_A8R8G8B8 || !_image.getPixels() || _image.getWidth() < 1 ||
      _image.getHeight() < 1)
    return -1;
  if (_image.getWidth() == _width && _image.getHeight() == _height) return alphaAt(_image, _x, _y);
  // A widget without area would divide by zero below, so the first pixel answers for it.
  if (_width < 1 || _height < 1) return alphaAt(_image, 0, 0);

  // The last 0.5 makes floor(u) the right one of the two pixels to blend. For an image 4 wide on a
  // widget 8 wide, x 3 gives u = 0.5 x 3.5 + 0.5 = 2.25: three quarters of pixel 1 and one quarter
  // of pixel 2.
  const double u = double(_image.getWidth()) / _width * (double(_x) + 0.5) + 0.5;
  const double v = double(_image.getHeight()) / _height * (double(_y) + 0.5) + 0.5;
  const double fx = std::floor(u), fy = std::floor(v);
  // Far outside the image every corner clamps to the same edge pixel.
  const int x0 = int(std::max(-1.0, std::min(fx, double(_image.getWidth()) + 1.0)));
  const int y0 = int(std::max(-1.0, std::min(fy, double(_image.getHeight()) + 1.0)));
  // The fractions use the floors from before the clamp, so the weights stay between 0 and 1 even
  // far outside the image.
  const double fu = u - fx, fv = v - fy;
  const double top = (1.0 - fu) * alphaAt(_image, x0 - 1, y0 - 1) + fu * alphaAt(_image, x0, y0 - 1);
  const double bottom = (1.0 - fu) * alphaAt(_image, x0 - 1, y0) + fu * alphaAt(_image, x0, y0);
  // The blend is cut, not rounded: 198.9 becomes 198 and misses a cut of 199.
  return int((1.0 - fv) * top + fv * bottom);
}

bool isOpaqueAt(const image_c* _image, int _x, int _y, int _width, int _height, float _threshold) {
  if (!_image) return true;
  const int alpha = sampleAlpha(*_image, _x, _y, _width, _height);
  if (alpha < 0) return true;
  // A threshold of 0.5 gives 127.5, cut to 127, so alpha 127 is a hit and 126 is not. At 0 even
  // fully transparent pixels hit.
  return double(alpha) >= std::trunc(double(_threshold) * 255.0);
}

boost::shared_ptr<font_res_c> findFont(const font_source_c& _source) {
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || !_source.isValid()) return boost::shared_ptr<font_res_c>();
  return renderer->getFont(_source);
}

bool hasFace(const boost::shared_ptr<font_res_c>& _font) { return _font && _font->getInstance(); }

// Rounding up gives a small positive depth at least one pixel: a space 30 high at depth 0.05 gives
// 1.5, so 2.
int shadowOffset(const font_res_c& _font, float _depth) {
  const font_instance_c* instance = _font.getInstance();
  if (!instance) return 0;
  int width = 0, height = 0;
  instance->measureText(u" ", width, height);
  const double offset = std::ceil(double(height) * double(_depth));
  return roundToInt(offset);
}

// The text is not compared with the one measured before, so the owner must call forget() whenever
// it changes, or the old size is returned.
void measured_text_c::get(const font_res_c& _font, const wstring_c& _text, int& _width, int& _height) {
  const font_instance_c& instance = *_font.getInstance();
  const boost::shared_ptr<font_face_c>& face = instance.getFace();
  // The same face while one is alive that the weak pointer still shares ownership with.
  const bool sameFace = !face_.owner_before(face) && !face.owner_before(face_) && !face_.expired();
  if (!valid_ || !sameFace) {
    instance.measureText(_text, width_, height_);
    // Held weakly, the remembered face can be freed when the renderer rebuilds its fonts.
    face_ = face;
    valid_ = true;
    ++measures_;
  }
  _width = width_;
  _height = height_;
}

}  // namespace control_drawing
