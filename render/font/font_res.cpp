/*
 * Opens fonts for a renderer and keeps each one's glyphs as a texture. getFont returns the cached
 * resource for a description's key or builds one, whose constructor calls rebuild to open the
 * instance. getGlyphTexture then copies the face's atlas into the texture source whenever the face
 * has more glyphs than were copied last. A rebuild drops the texture and the count, so the texture
 * has to be fetched again after it.
 */
#include "render/font/font_res.h"

#include <boost/filesystem/exception.hpp>
#include <iostream>

#include "foundation/fs/load_limits.h"
#include "render/image/texture_image.h"
#include "render/renderer.h"
#include "render/resources.h"

namespace {

// Rebuilds the cached fonts whose size follows the DPI after it changed.
void rebuildDpiFonts(renderer_c::cache_t<font_res_c>& _fonts, int) {
  // An entry may hold no font. Scaled fonts take their resolution from the viewport in rebuild, so
  // a DPI change leaves them alone.
  for (auto& entry : _fonts)
    if (entry.second && !entry.second->getSource().scaled) entry.second->rebuild();
}

}  // namespace

boost::shared_ptr<font_res_c> renderer_c::getFont(const font_source_c& _source) {
  setFontDpiHandler(rebuildDpiFonts);
  const std::string key = _source.getKey();
  auto found = fontCache_.find(key);
  if (found != fontCache_.end() && found->second) return found->second;
  // A font that fails to open is cached too, without an instance, so later calls with its key do
  // not try the file again.
  boost::shared_ptr<font_res_c> font(new font_res_c(this, _source));
  fontCache_[key] = font;
  return font;
}

font_res_c::font_res_c(renderer_c* _renderer, const font_source_c& _source)
    : renderer_(_renderer), source_(_source), textureSource_(_source.getKey()) {
  rebuild();
}

font_res_c::~font_res_c() = default;

const char* font_res_c::getStyleName(bool _bold, bool _italic) {
  if (_bold) return _italic ? "Bold Italic" : "Bold";
  return _italic ? "Italic" : "Regular";
}

// The old instance and texture go first, so a failed rebuild leaves nothing of the previous font,
// and the zero count makes the next atlas copy happen.
bool font_res_c::rebuild() {
  instance_.reset();
  glyphCount_ = 0;
  textureSource_.releaseData();
  texture_.reset();
  // The negated comparisons also turn away NaN, which would pass a test for size <= 0.
  if (!(source_.size > 0.0f) || !(source_.widthScale > 0.0f) || !(source_.heightScale > 0.0f)) return false;
  int dpiX = renderer_ ? renderer_->getDPI() : 0;
  int dpiY = dpiX;
  if (source_.scaled) {
    if (!renderer_) return false;
    renderer_->getResolution(dpiX, dpiY);
    if (dpiX < 1 || dpiY < 1) return false;
  }
  try {
    instance_.reset(new font_instance_c(source_.family, getStyleName(source_.bold, source_.italic),
                                        source_.size * source_.widthScale, source_.size * source_.heightScale, dpiX,
                                        dpiY));
  } catch (const boost::filesystem::filesystem_error& _error) {
    writeLoadLine(_error.what());
    return false;
  }
  return true;
}

boost::shared_ptr<texture_res_c> font_res_c::getGlyphTexture() {
  if (!instance_ || !instance_->getFace()) return texture_;
  font_face_c& face = *instance_->getFace();
  // The count belongs to this resource, as the face may be shared with others that prepare glyphs
  // of their own.
  if (face.getGlyphCount() <= glyphCount_) return texture_;
  const image_c& atlas = face.getAtlas();
  // The count is remembered only once the atlas is in the texture: glyphs prepared by a measure
  // before the atlas was rebuilt must still reach the texture later.
  if (!atlas.isValid() || atlas.getFormat() != FORMAT_A8 || !atlas.hasPixels()) return texture_;
  glyphCount_ = face.getGlyphCount();

  boost::shared_ptr<texture_image_c> image = textureSource_.getImage();
  if (!image) {
    image.reset(new texture_image_c(atlas.getWidth(), atlas.getHeight(), FORMAT_A8R8G8B8, false, false));
    textureSource_.setImage(image);
  } else if (image->getWidth() != atlas.getWidth() || image->getHeight() != atlas.getHeight()) {
    // The same image object grows, so a texture that keeps a copy of the source sees it too.
    image->create(atlas.getWidth(), atlas.getHeight(), FORMAT_A8R8G8B8, false, false);
  }
  image_c& level = image->getImage(0, 0);
  uint8_t* pixels = level.getPixels();
  const uint8_t* coverage = atlas.getPixels();
  for (int y = 0; y < atlas.getHeight(); ++y) {
    uint8_t* row = pixels + size_t(y) * level.getRowSize();
    const uint8_t* alpha = coverage + size_t(y) * atlas.getRowSize();
    for (int x = 0; x < atlas.getWidth(); ++x) {
      // White in every pixel, with the coverage as alpha: a coverage of 128 becomes 255, 255, 255,
      // 128.
      row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = 255;
      row[4 * x + 3] = alpha[x];
    }
  }

  // A texture already handed out is refreshed in place, so its holders see the new glyphs. Without
  // a renderer the image is filled but the result stays null.
  if (texture_)
    texture_->refresh();
  else if (renderer_)
    texture_ = renderer_->createTexture(textureSource_, false, false, 0, 0);
  return texture_;
}
