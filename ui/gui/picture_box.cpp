/*
 * Shows one image stretched over the widget's rectangle and limits mouse hits to its opaque
 * pixels. The image, its texture and its name live in image_, which drawing, hit testing and
 * sizing all read. With auto size on, setRect() overrides the right and bottom edges, and loading
 * an image sends the current rectangle through it again.
 */
#include "ui/gui/picture_box.h"

#include "render/image/image.h"
#include "render/renderer.h"
#include "ui/gui/widget_types.h"

using namespace control_drawing;

const char* const picture_box_c::TEXTURE_NAME = "(picture)";

picture_box_c::picture_box_c(const char* _name, gui_page_c* _page, widget_c* _parent)
    : widget_c(_name, _page, _parent) {}

picture_box_c::picture_box_c(const picture_box_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      autoSize_(_source.autoSize_),
      image_(_source.image_),
      hitThreshold_(_source.hitThreshold_) {}

picture_box_c::~picture_box_c() = default;

const char* picture_box_c::getClassName() const { return "picture_box_c"; }

uint32_t picture_box_c::getTypeId() const { return makeWidgetTypeId("PCTR"); }

widget_c* picture_box_c::clone(gui_page_c* _page, widget_c* _parent) const {
  return new picture_box_c(*this, _page, _parent);
}

void picture_box_c::setRect(int _left, int _top, int _right, int _bottom) {
  const image_c* image = image_.getImage();
  if (autoSize_ && image) {
    // Added in 64 bits and saturated, since left plus width may pass the int range. Left 10 and a
    // width of 64 give right 74; an image side of 0 keeps the caller's edge.
    if (image->getWidth() > 0) _right = saturate(int64_t(_left) + image->getWidth());
    if (image->getHeight() > 0) _bottom = saturate(int64_t(_top) + image->getHeight());
  }
  widget_c::setRect(_left, _top, _right, _bottom);
}

bool picture_box_c::mouseMove(int _x, int _y) {
  bool hit = widget_c::mouseMove(_x, _y);
  if (hit) {
    // Converts copies to page units; the base class was given the coordinates as they came.
    int px = _x, py = _y;
    toPage(px, py);
    const int x = saturate(int64_t(px) - getAbsoluteX()), y = saturate(int64_t(py) - getAbsoluteY());
    hit = isOpaqueAt(image_.getImage(), x, y, getWidth(), getHeight(), hitThreshold_);
  }
  return hit;
}

void picture_box_c::draw() {
  renderer_c* renderer = renderer_c::getCurrent();
  const float opacity = getOpacity();
  // Written as a negated comparison so that an opacity that is not a number also draws nothing.
  if (!renderer || !isVisible() || !(opacity > 0.0f)) return;
  if (image_.isDrawable()) {
    const screen_rect_s rect = screenRect(*this);
    renderer->drawTexturedRect(image_.getTexture(), rect.x, rect.y, rect.width, rect.height, opacity, false, false,
                               image_.getImage()->hasAlpha());
  }
  widget_c::draw();
}

void picture_box_c::setImage(const char* _path) {
  image_.load(_path);
  if (autoSize_) setRect(getLeft(), getTop(), getRight(), getBottom());
}
