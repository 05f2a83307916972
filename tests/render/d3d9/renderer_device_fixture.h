/*
 * Supplies the setup that device tests share: one window serves the whole suite, while each test
 * gets its own renderer on it. A drawing test calls beginFrame, binds its streams and format,
 * draws, then reads pixels back, which also ends the frame. Geometry and textures held by a test
 * body are gone before TearDown drops the renderer.
 */
#pragma once
// The renderer on the real device layer in a hidden window, with a cleared back buffer, the state
// of an unlit draw and pixel read-back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/window/window.h"
#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/d3d_texture.h"
#include "render/image/texture_image.h"
#include "scene/mesh.h"

namespace renderer_test {

using namespace d3d9;

// With a square of 64, clip x maps to pixel (x + 1) * 32, so 0.5 lands on pixel 48.
constexpr int SIZE = 64;
constexpr uint32_t BACKGROUND = 0xFF000000u;

class renderer_device_test : public ::testing::Test {
protected:
  static void SetUpTestSuite() { window.reset(new window_c("renderer test", SIZE, SIZE, true)); }
  static void TearDownTestSuite() { window.reset(); }

  void SetUp() override {
    device_settings_c settings;
    settings.setFlag(device_settings_c::STENCIL, true);
    renderer.reset(new d3d_renderer_c(window.get(), true, &settings, nullptr, false, false, false, false, false, false));
  }
  void TearDown() override { renderer.reset(); }

  d3d_setup_c& setup() { return renderer->getSetup(); }

  // Clears the back buffer and sets the state of an unlit, uncalled draw with identity transforms.
  void beginFrame() {
    renderer->beginRendering();
    renderer->clearBuffers(color_c(0, 0, 0), 1.0f, true, true, true);
    const mat4x3_c identity(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    setup().setView(identity);
    setup().setWorld(0, identity);
    setup().setProjection(mat4x4_c(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    setup().setLighting(false);
    setup().setCullMode(CULL_NONE);
    setup().setDepth(false, false);
    using op = d3d_setup_c::texture_op_c;
    // Colour and alpha both select the diffuse argument with no texture bound, so a vertex colour
    // reaches the target unchanged and can be compared exactly.
    setup().setTextureStage(0, op{TOP_SELECTARG1, 0, TA_DIFFUSE, 0}, op{TOP_SELECTARG1, 0, TA_DIFFUSE, 0}, nullptr);
  }

  std::vector<uint32_t> readBackBuffer() { return readTarget(renderer->getBackBuffer(), SIZE); }

  // The top-left _size x _size pixels of a render target surface of the given format, rows of _size.
  std::vector<uint32_t> readTarget(const std::shared_ptr<surface_c>& _surface, int _size, d3d9::format_e _format = FMT_A8R8G8B8) {
    // The frame ends before the copy, so drawing again after a read needs another beginFrame.
    renderer->endRendering();
    device_c* device = renderer->getDevice();
    std::shared_ptr<surface_c> copy;
    std::vector<uint32_t> pixels(size_t(_size) * size_t(_size));
    // GetRenderTargetData requires matching formats, so _format must be the surface's own.
    EXPECT_EQ(OK, device->CreateOffscreenPlainSurface(_size, _size, _format, POOL_SYSTEMMEM, &copy));
    // The pixels are still zero here, which differs from BACKGROUND because its alpha is 0xFF.
    if (!copy || !_surface) return pixels;
    EXPECT_EQ(OK, device->GetRenderTargetData(_surface.get(), copy.get()));
    locked_rect_c locked{};
    EXPECT_EQ(OK, copy->LockRect(&locked, nullptr, LOCK_READONLY));
    // Rows are copied one by one because Pitch may exceed the row's bytes; 4 bytes per pixel
    // limits this to 32-bit formats.
    for (int y = 0; y < _size; ++y)
      std::memcpy(&pixels[size_t(y) * size_t(_size)], static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                  size_t(_size) * 4);
    copy->UnlockRect();
    return pixels;
  }

  // A 4 x 4 texture in one colour.
  std::unique_ptr<d3d_texture_c> solidTexture(uint32_t _texel) {
    texture_source_c source("solid");
    boost::shared_ptr<texture_image_c> image(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false));
    uint32_t* texels = reinterpret_cast<uint32_t*>(image->getImage().getPixels());
    std::fill(texels, texels + 16, _texel);
    source.setImage(image);
    return std::unique_ptr<d3d_texture_c>(static_cast<d3d_texture_c*>(renderer->newTexture(source, false, false, 0, 0)));
  }

  // Rows are taken as SIZE wide, so a read of another size must be indexed by hand.
  static uint32_t at(const std::vector<uint32_t>& _pixels, int _x, int _y) { return _pixels[size_t(_y) * SIZE + size_t(_x)]; }

  static inline std::unique_ptr<window_c> window;
  std::unique_ptr<d3d_renderer_c> renderer;
};

inline boost::shared_ptr<q7e::mesh_c> quadMesh(const vec3_c& _min, const vec3_c& _max, const vec3_c& _normal) {
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP));
  // Strip order; z follows y, so differing z values tilt the quad. The normal is stored as given,
  // not derived from the corners.
  mesh->positions = {vec3_c(_min.x, _min.y, _min.z), vec3_c(_max.x, _min.y, _min.z), vec3_c(_min.x, _max.y, _max.z),
                     vec3_c(_max.x, _max.y, _max.z)};
  mesh->normals.assign(4, _normal);
  return mesh;
}

}  // namespace renderer_test
