/*
 * Turns a source image into Direct3D device objects and keeps them in step with the image and with
 * device resets. create copies the source, derives size, format and mip setting from its image,
 * makes the objects through createObjects and fills them through upload; refresh repeats that work
 * when the image has changed. Around a reset, releaseForReset has to run before it and recreate
 * after it, and both act on dynamic textures and render targets only. The free functions map image
 * and depth formats to device formats and decide which images upload will copy.
 */
#include "render/d3d9/d3d_texture.h"

#include <cstring>

#include "render/d3d9/d3d_renderer.h"
#include "render/image/texture_image.h"

using namespace d3d9;

d3d9::format_e deviceFormat(::format_e _format) {
  // Indexed by the image format's value, so the entries must stay in the order of ::format_e. An
  // entry left out at the end would be zero-initialized.
  static const d3d9::format_e table[FORMAT_COUNT] = {FMT_UNKNOWN,  FMT_L8,       FMT_A8,       FMT_X8R8G8B8, FMT_A8R8G8B8,
                                                     FMT_R5G6B5,   FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_X4R4G4B4, FMT_A4R4G4B4,
                                                     FMT_DXT1,     FMT_DXT3,     FMT_DXT5,     FMT_V8U8,     FMT_Q8W8V8U8};
  return _format >= 0 && _format < FORMAT_COUNT ? table[_format] : FMT_UNKNOWN;
}

// Only an exact pair matches, with no step to a nearby format: (24, 8) gives FMT_D24S8, while (16,
// 8) gives FMT_UNKNOWN.
d3d9::format_e depthFormat(int _depthBits, int _stencilBits) {
  const struct {
    int depth, stencil;
    d3d9::format_e format;
  } table[] = {{32, 0, FMT_D32}, {15, 1, FMT_D15S1}, {24, 8, FMT_D24S8}, {24, 0, FMT_D24X8}, {24, 4, FMT_D24X4S4}, {16, 0, FMT_D16}};
  for (const auto& t : table)
    if (t.depth == _depthBits && t.stencil == _stencilBits) return t.format;
  return FMT_UNKNOWN;
}

// FMT_P8 is accepted for both eight-bit formats although deviceFormat never returns it. The range
// test keeps an image format outside it from matching merely because both sides are FMT_UNKNOWN.
bool uploadable(::format_e _format, d3d9::format_e _device) {
  if (_format == FORMAT_L8) return _device == FMT_L8 || _device == FMT_P8;
  if (_format == FORMAT_A8) return _device == FMT_A8 || _device == FMT_P8;
  // Q8W8V8U8 images upload into textures of their own format like the other one-to-one pairs.
  return _format >= FORMAT_X8R8G8B8 && _format <= FORMAT_Q8W8V8U8 && deviceFormat(_format) == _device;
}

d3d_texture_c::d3d_texture_c(d3d_renderer_c* _renderer) : renderer_(_renderer) {
  if (renderer_) renderer_->addLiveTexture(this);
}

d3d_texture_c::~d3d_texture_c() {
  releaseObjects();
  // Skipped after detachRenderer, which sets the pointer to null so that a texture can outlive its
  // renderer.
  if (renderer_) renderer_->removeLiveTexture(this);
}

renderer_c* d3d_texture_c::getRenderer() const { return renderer_; }

// Drops only this object's references; a pointer obtained earlier from getBaseTexture or
// getSurface still keeps its device object alive.
void d3d_texture_c::releaseObjects() {
  texture_.reset();
  cubeTexture_.reset();
  volumeTexture_.reset();
  for (auto& s : surfaces_) s.reset();
}

// Direct3D 9 refuses a reset while default-pool objects exist, and these two kinds are the ones
// createObjects puts there. created_ stays set, which tells recreate that there is something to
// make again.
void d3d_texture_c::releaseForReset() {
  if (dynamic_ || renderTarget_) releaseObjects();
}

// Null for a depth-stencil target, which exists only as surfaces_[0] and cannot be bound as a
// texture.
std::shared_ptr<base_texture_c> d3d_texture_c::getBaseTexture() const {
  if (volumeTexture_) return volumeTexture_;
  if (cubeTexture_) return cubeTexture_;
  return texture_;
}

// Does not clear old objects first, so callers release them beforehand. A failure partway can
// leave some objects made; create releases them in that case.
bool d3d_texture_c::createObjects() {
  if (!device_ || width_ <= 0 || height_ <= 0 || format_ == FMT_UNKNOWN) return false;
  if (renderTarget_ && depthBits_ > 0)
    return device_->CreateDepthStencilSurface(uint32_t(width_), uint32_t(height_), format_, MULTISAMPLE_NONE, 0, false,
                                              &surfaces_[0]) == OK;
  // Zero levels asks Direct3D for the full chain down to 1x1, so a 256x256 texture gets 9 levels.
  const uint32_t levels = mipmapped_ ? 0 : 1;
  uint32_t usage = renderTarget_ ? uint32_t(USAGE_RENDERTARGET) : 0u;
  if (dynamic_) usage |= USAGE_DYNAMIC;
  // Direct3D 9 does not allow dynamic or render target usage in the managed pool.
  const pool_e pool = dynamic_ || renderTarget_ ? POOL_DEFAULT : POOL_MANAGED;
  if (depth_ >= 1) {
    return device_->CreateVolumeTexture(uint32_t(width_), uint32_t(height_), uint32_t(depth_), levels, usage, format_, pool,
                                        &volumeTexture_) == OK;
  }
  // Cube faces are square, so only the width is used.
  if (cube_) {
    if (device_->CreateCubeTexture(uint32_t(width_), levels, usage, format_, pool, &cubeTexture_) != OK) return false;
    if (renderTarget_)
      for (uint32_t face = 0; face < 6; ++face)
        if (cubeTexture_->GetCubeMapSurface(cube_face_e(face), 0, &surfaces_[face]) != OK) return false;
    return true;
  }
  if (device_->CreateTexture(uint32_t(width_), uint32_t(height_), levels, usage, format_, pool, &texture_) != OK) return false;
  if (renderTarget_ && texture_->GetSurfaceLevel(0, &surfaces_[0]) != OK) return false;
  return true;
}

bool d3d_texture_c::upload() {
  const boost::shared_ptr<texture_image_c>& image = source_.getImage();
  if (!image || (!texture_ && !cubeTexture_)) return false;
  // Discard is valid only on dynamic textures. The old contents may be lost, which is harmless
  // because the whole level is written below.
  const uint32_t lockFlags = dynamic_ ? (LOCK_DISCARD | LOCK_NOSYSLOCK) : LOCK_NOSYSLOCK;
  const int faces = cubeTexture_ ? 6 : 1;
  const uint32_t deviceLevels = cubeTexture_ ? cubeTexture_->GetLevelCount() : texture_->GetLevelCount();
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < image->getLevelCount(); ++level) {
      const image_c& picture = image->getImage(level, face);
      if (!uploadable(picture.getFormat(), format_) || picture.getPadding() != 0 || !picture.hasPixels()) return false;
      // The image may not have more levels than the texture.
      if (uint32_t(level) >= deviceLevels) return false;
      locked_rect_c locked{};
      const result_e r = cubeTexture_ ? cubeTexture_->LockRect(cube_face_e(face), uint32_t(level), &locked, nullptr, lockFlags)
                                      : texture_->LockRect(uint32_t(level), &locked, nullptr, lockFlags);
      if (r != OK) return false;
      const size_t rowSize = picture.getRowSize();
      // Compressed formats store rows of 4x4 blocks, so the height is rounded up to whole blocks:
      // 10 pixel rows make (10 + 3) / 4 = 3 block rows.
      const int rows = picture.isCompressed() ? (picture.getHeight() + 3) / 4 : picture.getHeight();
      uint8_t* out = static_cast<uint8_t*>(locked.pBits);
      // The device may pad its rows. With a row size of 5 and a pitch of 8, row 2 is read at
      // offset 10 and written at offset 16; equal sizes allow one copy for the whole level.
      if (size_t(locked.Pitch) == rowSize) {
        std::memcpy(out, picture.getPixels(), rowSize * size_t(rows));
      } else {
        for (int row = 0; row < rows; ++row)
          std::memcpy(out + size_t(row) * size_t(locked.Pitch), picture.getPixels() + size_t(row) * rowSize, rowSize);
      }
      if (cubeTexture_)
        cubeTexture_->UnlockRect(cube_face_e(face), uint32_t(level));
      else
        texture_->UnlockRect(uint32_t(level));
    }
  }
  return true;
}

bool d3d_texture_c::create(device_c* _device, const texture_source_c& _source, int _depth, int _depthBits, int _stencilBits,
                           bool _dynamic, bool _renderTarget) {
  releaseObjects();
  device_ = _device;
  source_ = _source;
  const boost::shared_ptr<texture_image_c>& image = source_.getImage();
  // Render targets take their size and format from the image too, so without an image the size is
  // 0 and createObjects fails.
  width_ = image ? image->getWidth() : 0;
  height_ = image ? image->getHeight() : 0;
  depth_ = _depth;
  format_ = image ? deviceFormat(image->getFormat()) : FMT_UNKNOWN;
  depthBits_ = _renderTarget ? _depthBits : 0;
  stencilBits_ = _renderTarget ? _stencilBits : 0;
  mipmapped_ = image && image->getLevelCount() > 1;
  cube_ = image && image->isCubic();
  dynamic_ = _dynamic;
  renderTarget_ = _renderTarget;
  if (renderTarget_ && depthBits_ > 0) {
    const d3d9::format_e depth = depthFormat(depthBits_, stencilBits_);
    if (depth != FMT_UNKNOWN) format_ = depth;
  }
  // Cleared before the attempt, so that after a failure recreate leaves this texture alone.
  created_ = false;
  if (!createObjects()) {
    releaseObjects();
    return false;
  }
  created_ = true;
  if (renderTarget_) return true;
  if (depth_ >= 1 || !upload()) {
    releaseObjects();
    created_ = false;
    return false;
  }
  // A managed texture needs no copy of its image once made: the device keeps one.
  if (!dynamic_ && source_.getImage().use_count() <= 2) source_.releaseData();
  return true;
}

bool d3d_texture_c::refresh() {
  if (renderTarget_) return false;
  // Holds its own reference to the image for the length of the call. After create has released the
  // image data of a managed texture, a refresh needs a valid image in the source again.
  const boost::shared_ptr<texture_image_c> image = source_.getImage();
  if (!image || !image->isValid()) return false;
  const bool exists = texture_ || cubeTexture_;
  // The texture is kept only while its format still fits the image: an image converted in place
  // to another format at the same size could never be uploaded into the old one.
  const d3d9::format_e format = deviceFormat(image->getFormat());
  if (exists && image->getWidth() == width_ && image->getHeight() == height_ && depth_ == 0 &&
      (image->getLevelCount() > 1) == mipmapped_ && image->isCubic() == cube_ && format == format_)
    return upload();
  releaseObjects();
  width_ = image->getWidth();
  height_ = image->getHeight();
  depth_ = 0;
  mipmapped_ = image->getLevelCount() > 1;
  cube_ = image->isCubic();
  format_ = format;
  // upload runs only once the objects exist, and created_ records whether both steps worked.
  created_ = createObjects() && upload();
  return created_;
}

bool d3d_texture_c::recreate() {
  // A texture that never came to exist has nothing to re-create; failing here would fail the reset.
  if ((!dynamic_ && !renderTarget_) || !created_) return true;
  if (!createObjects()) return false;
  // A render target comes back without its former contents; only dynamic textures are filled
  // again, from the image kept in source_.
  return renderTarget_ || upload();
}
