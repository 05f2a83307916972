#pragma once
// One image on a GUI page, optionally sizing the widget to the image; transparent pixels are not
// part of the picture.

#include <string>

#include "ui/gui/control_drawing.h"
#include "ui/gui/widget.h"

class picture_box_c : public widget_c {
public:
  static constexpr float DEFAULT_HIT_THRESHOLD = 0.78431f;
  // The name of the image's texture source, "(picture)".
  static const char* const TEXTURE_NAME;

  picture_box_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  ~picture_box_c() override;

  const char* getClassName() const override;
  uint32_t getTypeId() const override;
  widget_c* clone(gui_page_c* _page, widget_c* _parent) const override;
  // With auto size and an image, the image's size replaces width and height.
  void setRect(int _left, int _top, int _right, int _bottom) override;
  bool mouseMove(int _x, int _y) override;
  void draw() override;

  bool isAutoSize() const { return autoSize_; }
  void setAutoSize(bool _autoSize) { autoSize_ = _autoSize; }
  // Loads the image and its texture (none for an empty path), then with auto size applies the
  // rectangle again.
  void setImage(const char* _path);
  const image_c* getImage() const { return image_.getImage(); }
  texture_res_c* getTexture() const { return image_.getTexture(); }
  // The cache name of the image; empty without one.
  std::string getFilename() const { return image_.getName(); }
  float getHitThreshold() const { return hitThreshold_; }
  void setHitThreshold(float _threshold) { hitThreshold_ = _threshold; }

protected:
  picture_box_c(const picture_box_c& _source, gui_page_c* _page, widget_c* _parent);

private:
  bool autoSize_ = true;
  control_drawing::widget_image_c image_{TEXTURE_NAME};
  float hitThreshold_ = DEFAULT_HIT_THRESHOLD;
};
