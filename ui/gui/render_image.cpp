/*
 * Keeps a control's picture and its texture in step and within the budget. The control calls
 * begin(), draws into the image it returns and then calls finish(); a null from begin() means
 * there is nothing to draw now.
 */
#include "ui/gui/render_image.h"

#include <atomic>
#include <string>

#include "foundation/text/string.h"
#include "render/image/image.h"
#include "render/image/texture_image.h"
#include "render/renderer.h"
#include "render/resource_source.h"

image_c* render_image_c::begin(int _width, int _height, bool _dirty) {
  if (_width < 1 || _height < 1 || _width > MAX_SIDE || _height > MAX_SIDE) return nullptr;
  if (!renderer_c::getCurrent()) return nullptr;
  // The texture is tested too: when finish() found no renderer the image exists without one, and
  // the rendering must be repeated.
  if (!_dirty && texture_ && image_ && image_->getWidth() == _width && image_->getHeight() == _height)
    return nullptr;

  if (!image_ || image_->getWidth() != _width || image_->getHeight() != _height) {
    std::string refusal;
    // Charged only when the size changes; 256 x 16 pixels cost 32768 bytes.
    if (!charge_.charge(pictureBytes(_width, _height), refusal)) {
      texture_.reset();
      image_.reset();
      // Told once for a level or menu: every control past the budget is refused again each frame.
      static std::atomic<uint64_t> told{~uint64_t(0)};
      const uint64_t start = getDecodedBudgetStart();
      // exchange() stores this start and returns the one told last, so further refusals under the
      // same start stay silent.
      if (told.exchange(start) != start)
        writeLoadLine(formatString(PICTURE_REFUSED, sourceName_, _width, _height, refusal.c_str()).c_str());
      return nullptr;
    }
  }
  if (!image_) {
    image_.reset(new texture_image_c(_width, _height, FORMAT_A8R8G8B8, false, false));
  } else if (image_->getWidth() != _width || image_->getHeight() != _height) {
    image_->create(_width, _height, FORMAT_A8R8G8B8, false, false);
  }
  if (image_->getLevelCount() == 0) return nullptr;
  return &image_->getImage(0, 0);
}

void render_image_c::finish() {
  if (!image_) return;
  if (texture_) {
    texture_->refresh();
    return;
  }
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;
  texture_source_c source(sourceName_);
  source.setImage(image_);
  texture_ = renderer->createTexture(source, true, false, 0, 0);
}
