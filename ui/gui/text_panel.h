#pragma once
// What the edit, list and text boxes share: a font face of their own at the renderer's
// resolution, margins measured in screen pixels, the rendering of background and border into a
// texture image of their own with its upload, and (list and text boxes) the two scroll bars kept
// as slider children.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/font/font_source.h"
#include "ui/gui/panel_appearance.h"
#include "ui/gui/render_image.h"

struct bgra_c;
class font_instance_c;
class image_c;
class slider_c;
class texture_res_c;
class widget_c;

namespace text_panel {

// The largest side of a rendered texture; a larger one is not drawn.
constexpr int MAX_RENDER_SIDE = render_image_c::MAX_SIDE;

// A colour as the font's drawing takes it: blue in the lowest byte, then green, red and alpha.
uint32_t packColor(const color_c& _color, float _alpha);

// A face of the description's family, style ("Regular", "Bold", "Italic", "Bold Italic") and
// size times the scales, at the renderer's DPI or, for a scaled description, at
// trunc(DPI x viewport width / 1024 + 0.5) by trunc(DPI x viewport height / 768 + 0.5). Null
// without renderer, for an invalid description, for a viewport without pixels, and when the face
// cannot be opened (the error's message and a line feed go to the log stream).
boost::shared_ptr<font_instance_c> makeFont(const font_source_c& _source);

// A page rectangle (absolute; right and bottom exclusive).
struct page_rect_s {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The widget's absolute rectangle less a bar's width at the right (vertical bar) and at the
// bottom (horizontal bar), never inverted.
page_rect_s areaWithoutBars(const widget_c& _widget, bool _horizontal, bool _vertical, int _barSize);
// The margins in screen pixels of a page rectangle with _margin page units on every side: half
// the difference between the screen sizes of the rectangle and of the rectangle shrunk by the
// margin (integer division; negative sizes count as 0).
void margins(const widget_c& _widget, const page_rect_s& _rect, int _margin, int& _x, int& _y);
// The size in screen pixels left for text in a page rectangle: less one pixel at both ends of a
// dimension above 2 pixels with a border, less the margins on both sides, never negative.
void viewSize(const widget_c& _widget, const page_rect_s& _rect, int _margin, bool _border, int& _width,
              int& _height);

// The text area's rectangle inside a rendered image of _width x _height: the image less the
// margins and, with a border, less one pixel on each side across a dimension above 2 pixels.
struct inner_area_s {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
};

// The rendering of a panel: an image of its own that is filled with the background and framed by
// the border, and the dynamic texture made from it.
class panel_texture_c {
public:
  panel_texture_c(const char* _sourceName) : image_(_sourceName) {}

  // Starts a rendering at _width x _height as render_image_c::begin does, the image filled with
  // the background colour at the background opacity and, with a border, its outer rows (height
  // above 2) and columns (width above 2) painted in the border colour at that opacity; _area
  // receives the inner area. Null when render_image_c::begin gives null.
  image_c* begin(int _width, int _height, bool _dirty, const panel_appearance_c& _look, int _marginX, int _marginY,
                 inner_area_s& _area);
  // Hands the image to the device: refreshes the texture, or makes it on the first rendering.
  void finish() { image_.finish(); }

  texture_res_c* get() const { return image_.get(); }

private:
  render_image_c image_;
};

// Fills the part of a rectangle that lies inside the image.
void fillClipped(image_c& _image, int _x, int _y, int _width, int _height, const bgra_c& _colour);

// The scroll bars of a list or text box: slider children named "(horizontal)" and "(vertical)".
namespace bars {

// The bar while it is still a child of the owner; null for a bar deleted behind its back.
slider_c* owned(const widget_c& _owner, slider_c* _bar);
// Makes a missing wanted bar (a slider child of that name, given the skin when it is not empty)
// or deletes a present unwanted one; true when the bar changed.
bool change(widget_c& _owner, slider_c*& _bar, bool _wanted, const char* _name, const string_c& _skin);
// The bar of a fresh clone: its first child when that bears the name (ignoring case), else the
// second.
slider_c* findCloned(const widget_c& _owner, const char* _name);
// Places both bars along the owner's right and bottom edges and fits their thumbs and ranges to
// the view and content sizes (screen pixels) at the scroll values; a content that fits gives a
// full thumb at the start.
void update(const widget_c& _owner, slider_c* _horizontal, slider_c* _vertical, int _barSize, int _viewWidth,
            int _viewHeight, int64_t _contentWidth, int64_t _contentHeight, int _scrollX, int _scrollY);

}  // namespace bars

}  // namespace text_panel
