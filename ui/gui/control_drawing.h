#pragma once
// What the controls share for drawing: their rectangle in screen pixels, an image of the shared
// cache with the texture made from it, the alpha hit test on such an image, the renderer's fonts
// of buttons and labels, and rounding that stays inside the int range.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/text/string.h"
#include "render/font/font_source.h"

class font_face_c;
class font_res_c;
class image_c;
class shared_image_c;
class texture_res_c;
class widget_c;

namespace control_drawing {

// To the nearest integer, halves away from zero, held inside the int range (NaN gives 0).
int roundToInt(double _value);
// Held inside the int range.
int saturate(int64_t _value);

// A screen rectangle; width and height are never negative.
struct screen_rect_s {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width < 1 || height < 1; }
};
// The page rectangle (left, top) to (right, bottom) converted to screen pixels by the widget's
// application.
screen_rect_s toScreen(const widget_c& _widget, int _left, int _top, int _right, int _bottom);
// The widget's absolute rectangle in screen pixels.
screen_rect_s screenRect(const widget_c& _widget);

// An image of the shared cache, 32-bit with or without alpha at the file's own size, and the
// uncached texture made from a copy of it (only while a renderer exists).
class widget_image_c {
public:
  widget_image_c(const char* _textureName = "") : textureName_(_textureName ? _textureName : "") {}

  // Drops image and texture; a null or empty path leaves none.
  void load(const char* _path);
  void clear();

  const image_c* getImage() const;
  const shared_image_c* getSharedImage() const { return image_.get(); }
  texture_res_c* getTexture() const { return texture_.get(); }
  // Both image and texture are there.
  bool isDrawable() const { return image_ && texture_; }
  // The cache name of the image; empty without one.
  std::string getName() const;

private:
  std::string textureName_;
  std::shared_ptr<shared_image_c> image_;
  boost::shared_ptr<texture_res_c> texture_;
};

// The alpha under page point (_x, _y) relative to the widget's top-left, for a widget of
// _width x _height showing the image stretched: the pixel itself when the sizes agree, else a
// bilinear sample. -1 for an image without alpha or pixels.
int sampleAlpha(const image_c& _image, int _x, int _y, int _width, int _height);
// The hit rule of images with alpha: no image, an image without alpha, or an alpha at or above
// trunc(threshold x 255) is a hit.
bool isOpaqueAt(const image_c* _image, int _x, int _y, int _width, int _height, float _threshold);

// A font of the renderer's cache for a valid description; null without renderer or for an
// invalid description.
boost::shared_ptr<font_res_c> findFont(const font_source_c& _source);
// True when the font can draw: it has a face.
bool hasFace(const boost::shared_ptr<font_res_c>& _font);
// The offset of a drop shadow: the height of a space in the font times the depth, rounded up.
int shadowOffset(const font_res_c& _font, float _depth);

// The size of a widget's text as its font draws it, measured again only after forget() (a new text
// or font) or when the font's face is another one (the renderer rebuilds its fonts at a new
// resolution), not at every drawing: a long text takes as long to measure as it is.
class measured_text_c {
public:
  void forget() { valid_ = false; }
  // The width and height of _text in the font, which has a face (hasFace).
  void get(const font_res_c& _font, const wstring_c& _text, int& _width, int& _height);
  // The measures taken so far.
  size_t getMeasures() const { return measures_; }

private:
  boost::weak_ptr<font_face_c> face_;
  int width_ = 0;
  int height_ = 0;
  bool valid_ = false;
  size_t measures_ = 0;
};

}  // namespace control_drawing
