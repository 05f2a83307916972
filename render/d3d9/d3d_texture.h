#pragma once
// A texture image on the device: a two-dimensional, cube or volume texture, a render target or a
// depth-stencil surface. It keeps a copy of its source; dynamic textures and render targets are
// re-created from it after a device reset, managed ones survive the reset on their own.

#include <memory>

#include "platform/d3d9/d3d9.h"
#include "render/image/format.h"
#include "render/resource_source.h"
#include "render/resources.h"

class d3d_renderer_c;
class texture_image_c;

// The device format of an image format; FMT_UNKNOWN for none.
d3d9::format_e deviceFormat(format_e _format);
// The depth format for (depth bits, stencil bits); FMT_UNKNOWN for a pair without one.
d3d9::format_e depthFormat(int _depthBits, int _stencilBits);
// Whether an image of _format can be copied into a texture of _device.
bool uploadable(format_e _format, d3d9::format_e _device);

class d3d_texture_c : public texture_res_c {
public:
  explicit d3d_texture_c(d3d_renderer_c* _renderer);
  ~d3d_texture_c() override;
  d3d_texture_c(const d3d_texture_c&) = delete;
  d3d_texture_c& operator=(const d3d_texture_c&) = delete;

  renderer_c* getRenderer() const override;
  // The renderer is going away: the resource stops reaching it.
  void detachRenderer() { renderer_ = nullptr; }
  const texture_source_c& getSource() const override { return source_; }
  bool refresh() override;

  bool create(d3d9::device_c* _device, const texture_source_c& _source, int _depth, int _depthBits, int _stencilBits,
              bool _dynamic, bool _renderTarget);
  // After a device reset: dynamic textures and render targets are made again; dynamic ones get
  // their image again.
  bool recreate();
  // Before a device reset: dynamic textures and render targets drop their device objects.
  void releaseForReset();
  void releaseObjects();

  std::shared_ptr<d3d9::base_texture_c> getBaseTexture() const;
  const std::shared_ptr<d3d9::surface_c>& getSurface(int _face = 0) const { return surfaces_[size_t(_face)]; }
  d3d9::format_e getFormat() const { return format_; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  bool isDynamic() const { return dynamic_; }
  bool isRenderTarget() const { return renderTarget_; }
  bool isMipmapped() const { return mipmapped_; }
  bool isCube() const { return cube_; }

private:
  bool createObjects();
  bool upload();

  d3d_renderer_c* renderer_;
  d3d9::device_c* device_ = nullptr;
  texture_source_c source_;
  int width_ = 0, height_ = 0, depth_ = 0;
  d3d9::format_e format_ = d3d9::FMT_UNKNOWN;
  int depthBits_ = 0, stencilBits_ = 0;
  bool mipmapped_ = false, cube_ = false, dynamic_ = false, renderTarget_ = false;
  bool created_ = false;  // the device objects were made
  std::shared_ptr<d3d9::texture_c> texture_;
  std::shared_ptr<d3d9::cube_texture_c> cubeTexture_;
  std::shared_ptr<d3d9::volume_texture_c> volumeTexture_;
  std::shared_ptr<d3d9::surface_c> surfaces_[6];
};
