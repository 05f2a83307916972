#pragma once
// The image a control renders itself into and the dynamic texture made from it: the slider and
// the edit, list and text boxes draw into the image only when something changed or the size did,
// then hand it to the device. The image and the device's texture of it count against the budget
// of decoded images the level or menu shares, so that a menu of thousands of page-sized boxes does
// not take gigabytes: a picture past the budget is not made, and the control is not drawn.

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "foundation/fs/load_limits.h"

class image_c;
class texture_image_c;
class texture_res_c;

class render_image_c {
public:
  // The largest side of a rendered texture; a larger one is not drawn.
  static constexpr int MAX_SIDE = 8192;

  // _sourceName names the texture's source; it must outlive the object.
  explicit render_image_c(const char* _sourceName) : sourceName_(_sourceName) {}

  // The bytes a picture of that size takes: its pixels, 4 bytes each, in the image and again in
  // the device's texture.
  static uint64_t pictureBytes(int _width, int _height) { return uint64_t(_width) * uint64_t(_height) * 8; }
  // The line of a picture the budget refused (the source name, the size, then the budget's refusal),
  // told once for each start of the budget (once for a level or a menu).
  static constexpr const char* PICTURE_REFUSED = "%s (a control's picture of %d x %d pixels and its texture) %s";

  // Starts a rendering at _width x _height: the image's top level, made on the first call and
  // resized in place (so the texture's copy of the source sees it) when the size changed. Null,
  // with nothing done, below 1 pixel or above MAX_SIDE, without renderer, or when it is not dirty
  // and the texture exists at that size. A picture of a new size the budget refuses is not made,
  // and one made before is let go of: null.
  image_c* begin(int _width, int _height, bool _dirty);
  // Hands the image to the device: refreshes the texture, or makes it on the first rendering.
  void finish();

  texture_res_c* get() const { return texture_.get(); }

private:
  const char* sourceName_;
  boost::shared_ptr<texture_res_c> texture_;
  boost::shared_ptr<texture_image_c> image_;
  decoded_charge_c charge_;
};
