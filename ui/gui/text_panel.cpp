/*
 * Turns a widget's page rectangle into pixel measures, renders a panel's background and frame, and
 * manages its scroll bars. Rectangles start in page units, lose the bars' room and pass through
 * toScreen, which yields the margins and the view size. The same margins then go to
 * panel_texture_c::begin, which carves the text area out of the image; drawing belongs between
 * begin and finish. For the bars, change settles which sliders exist, and update places them using
 * the pointers change left behind.
 */
#include "ui/gui/text_panel.h"

#include <boost/filesystem/exception.hpp>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <iostream>

#include "foundation/text/told_line.h"
#include "render/font/font_instance.h"
#include "render/font/font_res.h"
#include "render/image/bgra.h"
#include "render/image/image.h"
#include "render/renderer.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/slider.h"
#include "ui/gui/widget.h"
#include "ui/gui/widget_texts.h"

using namespace control_drawing;

namespace text_panel {

// Each channel is widened before its shift: a byte would promote to signed int, and an alpha of
// 128 or more would then reach the sign bit. Bytes r 0x11, g 0x22, b 0x33, a 0xFF give 0xFF112233.
uint32_t packColor(const color_c& _color, float _alpha) {
  const bgra_c c(_color, _alpha);
  return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24;
}

boost::shared_ptr<font_instance_c> makeFont(const font_source_c& _source) {
  boost::shared_ptr<font_instance_c> font;
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || !_source.isValid()) return font;
  int dpiX = renderer->getDPI(), dpiY = dpiX;
  // At 96 DPI a viewport of 1920 x 1080 gives 180 by 135, so the two axes may differ and letters
  // stretch with the viewport.
  if (_source.scaled) {
    int x = 0, y = 0, width = 0, height = 0;
    float aspect = 1.0f;
    renderer->getViewportPixels(x, y, width, height, aspect);
    // Past what an int holds (any resolution a script sets is allowed) the value stays at the
    // largest int.
    auto scaled = [&](int _size, double _unit) {
      // The product is formed in double, where it cannot overflow an int, and compared before the
      // cast, because converting an out-of-range double to int is undefined.
      const double value = std::trunc(double(renderer->getDPI()) * _size / _unit + 0.5);
      return value >= double(INT_MAX) ? INT_MAX : int(value);
    };
    dpiX = scaled(width, 1024.0);
    dpiY = scaled(height, 768.0);
  }
  // A viewport without pixels gives no resolution to make a face at.
  if (dpiX < 1 || dpiY < 1) return font;
  // When the constructor throws, reset is not reached and font stays null, so callers have to cope
  // with a null face.
  try {
    font.reset(new font_instance_c(_source.family, font_res_c::getStyleName(_source.bold, _source.italic),
                                   _source.widthScale * _source.size, _source.heightScale * _source.size, dpiX,
                                   dpiY));
  } catch (const std::exception& e) {
    // A font the menu file names that cannot be made (a missing file, a refused size), once.
    menuLogLines().tell(e.what());
  }
  return font;
}

page_rect_s areaWithoutBars(const widget_c& _widget, bool _horizontal, bool _vertical, int _barSize) {
  page_rect_s rect;
  rect.left = _widget.getAbsoluteX();
  rect.top = _widget.getAbsoluteY();
  // With left 100, right 110 and a vertical bar of 16, the difference is 94 and max lifts it back
  // to 100, an empty rectangle.
  rect.right = std::max(rect.left, saturate(int64_t(_widget.getAbsoluteRight()) - (_vertical ? _barSize : 0)));
  rect.bottom = std::max(rect.top, saturate(int64_t(_widget.getAbsoluteBottom()) - (_horizontal ? _barSize : 0)));
  return rect;
}

void margins(const widget_c& _widget, const page_rect_s& _rect, int _margin, int& _x, int& _y) {
  const screen_rect_s outer = toScreen(_widget, _rect.left, _rect.top, _rect.right, _rect.bottom);
  const screen_rect_s inner =
      toScreen(_widget, saturate(int64_t(_rect.left) + _margin), saturate(int64_t(_rect.top) + _margin),
               saturate(int64_t(_rect.right) - _margin), saturate(int64_t(_rect.bottom) - _margin));
  // An outer width of 200 and an inner width of 181 give 19 / 2 = 9 pixels a side.
  _x = (outer.width - inner.width) / 2;
  _y = (outer.height - inner.height) / 2;
}

void viewSize(const widget_c& _widget, const page_rect_s& _rect, int _margin, bool _border, int& _width,
              int& _height) {
  const screen_rect_s area = toScreen(_widget, _rect.left, _rect.top, _rect.right, _rect.bottom);
  int width = area.width, height = area.height;
  // These thresholds must match those in panel_texture_c::begin, or text is laid out for another
  // width than it is drawn in. With 200 pixels, a border and mx 10, both arrive at 178.
  if (_border) {
    if (width > 2) width -= 2;
    if (height > 2) height -= 2;
  }
  int mx = 0, my = 0;
  margins(_widget, _rect, _margin, mx, my);
  _width = std::max(0, width - 2 * mx);
  _height = std::max(0, height - 2 * my);
}

void fillClipped(image_c& _image, int _x, int _y, int _width, int _height, const bgra_c& _colour) {
  // The far edges are summed in 64 bits, and a negative size counts as 0. For _x -5 and _width 10
  // the columns 0 to 4 are filled.
  const int64_t left = std::max<int64_t>(0, _x), top = std::max<int64_t>(0, _y);
  const int64_t right = std::min<int64_t>(_image.getWidth(), int64_t(_x) + std::max(0, _width));
  const int64_t bottom = std::min<int64_t>(_image.getHeight(), int64_t(_y) + std::max(0, _height));
  if (left >= right || top >= bottom) return;
  sub_image_c(_image, int(left), int(top), int(right - left), int(bottom - top)).fill(_colour);
}

image_c* panel_texture_c::begin(int _width, int _height, bool _dirty, const panel_appearance_c& _look,
                                int _marginX, int _marginY, inner_area_s& _area) {
  // On null, _area is left as the caller passed it.
  image_c* image = image_.begin(_width, _height, _dirty);
  if (!image) return nullptr;
  image_c& target = *image;
  target.fill(bgra_c(_look.getBgColor(), _look.getBgOpacity()));

  // Margins wider than the image leave left beyond right, which inner_area_s::empty reports.
  _area.left = _marginX, _area.top = _marginY, _area.right = _width - _marginX, _area.bottom = _height - _marginY;
  if (_look.hasBorder()) {
    const bgra_c border(_look.getBorderColor(), _look.getBgOpacity());
    // At a height of 2 or less the two rows would cover the whole background, so they are left
    // out.
    if (_height > 2) {
      sub_image_c(target, 0, 0, _width, 1).fill(border);
      sub_image_c(target, 0, _height - 1, _width, 1).fill(border);
      ++_area.top, --_area.bottom;
    }
    if (_width > 2) {
      sub_image_c(target, 0, 0, 1, _height).fill(border);
      sub_image_c(target, _width - 1, 0, 1, _height).fill(border);
      ++_area.left, --_area.right;
    }
  }
  return &target;
}

namespace bars {

// Only the address is compared and _bar is not dereferenced, so a pointer to an already deleted
// slider may be passed.
slider_c* owned(const widget_c& _owner, slider_c* _bar) {
  if (!_bar) return nullptr;
  for (int i = 0; i < _owner.getChildCount(); ++i)
    if (_owner.getChild(i) == _bar) return _bar;
  return nullptr;
}

bool change(widget_c& _owner, slider_c*& _bar, bool _wanted, const char* _name, const string_c& _skin) {
  slider_c* bar = owned(_owner, _bar);
  bool changed = false;
  if (_wanted && !bar) {
    // The parent given here makes the owner's child list hold the slider, and the owner's
    // destructor deletes it.
    bar = new slider_c(_name, _owner.getPage(), &_owner);
    if (!_skin.empty()) bar->setImage(_skin.c_str());
    changed = true;
  } else if (!_wanted && bar) {
    delete bar;
    bar = nullptr;
    changed = true;
  }
  // Written back even when nothing changed, so a stale pointer becomes null.
  _bar = bar;
  return changed;
}

slider_c* findCloned(const widget_c& _owner, const char* _name) {
  widget_c* first = _owner.getChild(0);
  return first && strcasecmp(first->getName().c_str(), _name) == 0 ? dynamic_cast<slider_c*>(first)
                                                                     : dynamic_cast<slider_c*>(_owner.getChild(1));
}

void update(const widget_c& _owner, slider_c* _horizontal, slider_c* _vertical, int _barSize, int _viewWidth,
            int _viewHeight, int64_t _contentWidth, int64_t _contentHeight, int _scrollX, int _scrollY) {
  const int width = _owner.getWidth(), height = _owner.getHeight();
  if (_vertical) {
    _vertical->setStyle(slider_c::STYLE_ARROWS);
    // With both bars present the vertical one stops short of the bottom, leaving the corner to the
    // horizontal one, which spans the full width.
    _vertical->setRect(width - _barSize, 0, width, _horizontal ? height - _barSize : height);
    // A view of 200 on a content of 800 gives a thumb of 0.25 and a range of 0 to 600, the last
    // value showing the content's end. An empty view takes the other branch.
    if (_viewHeight > 0 && _viewHeight < _contentHeight) {
      _vertical->setSliderSize(double(_viewHeight) / double(_contentHeight));
      _vertical->setRange(0, saturate(_contentHeight - _viewHeight));
      _vertical->setPosition(_scrollY);
    } else {
      _vertical->setSliderSize(1.0);
      _vertical->setRelativePosition(0.0);
    }
  }
  if (_horizontal) {
    _horizontal->setStyle(_vertical ? slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER : slider_c::STYLE_ARROWS);
    _horizontal->setRect(0, height - _barSize, width, height);
    if (_viewWidth > 0 && _viewWidth < _contentWidth) {
      _horizontal->setSliderSize(double(_viewWidth) / double(_contentWidth));
      _horizontal->setRange(0, saturate(_contentWidth - _viewWidth));
      _horizontal->setPosition(_scrollX);
    } else {
      _horizontal->setSliderSize(1.0);
      _horizontal->setRelativePosition(0.0);
    }
  }
}

}  // namespace bars

}  // namespace text_panel
