/*
 * Gives the screen tests a device to draw on and the means to check the pixels that result. One
 * window serves a whole suite, while each test gets its own device with a state cache and a
 * drawing object built over it. A test draws between begin() and end(), then read() copies the
 * back buffer into memory, where near() compares single pixels with argb() values. TearDown drops
 * the drawing object first and the device and d3d_ last.
 */
#pragma once
// A hidden window with a device of the layer, the renderer's state cache over it, and pixel
// read-back.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/window/window.h"
#include "render/d3d9/adapter_calls.h"
#include "render/d3d9/d3d_setup.h"
#include "render/d3d9/device_calls.h"
#include "render/d3d9/screen_drawing.h"

namespace screen_test {



using namespace d3d9;

constexpr int W = 64, H = 48;

// Packs the channels as 0xAARRGGBB, so argb(255, 255, 128, 0) is 0xFFFF8000. Nothing is masked: a
// channel above 255 would spill into its neighbour.
inline uint32_t argb(uint32_t _a, uint32_t _r, uint32_t _g, uint32_t _b) { return _a << 24 | _r << 16 | _g << 8 | _b; }

// Compares channel by channel from blue upwards and leaves alpha out unless _alpha is set. The
// tolerance is inclusive: with 2, 128 matches 130 but not 131.
inline testing::AssertionResult near(uint32_t _actual, uint32_t _expected, int _tolerance = 2, bool _alpha = false) {
  for (int shift = 0; shift < (_alpha ? 32 : 24); shift += 8) {
    const int a = int((_actual >> shift) & 0xFF), e = int((_expected >> shift) & 0xFF);
    if (std::abs(a - e) > _tolerance) {
      char text[96];
      std::snprintf(text, sizeof text, "0x%08X is not 0x%08X", _actual, _expected);
      return testing::AssertionFailure() << text;
    }
  }
  return testing::AssertionSuccess();
}

// The top-left _width x _height pixels of a target surface, copied through system memory.
inline std::vector<uint32_t> readTargetPixels(device_c& _device, const std::shared_ptr<surface_c>& _surface, int _width,
                                              int _height) {
  std::shared_ptr<surface_c> copy;
  // GetRenderTargetData needs a destination of the same size and format, so the copy takes both
  // from the surface even when fewer pixels are wanted.
  EXPECT_EQ(OK, _device.CreateOffscreenPlainSurface(_surface->getWidth(), _surface->getHeight(), _surface->getFormat(),
                                                    POOL_SYSTEMMEM, &copy));
  EXPECT_EQ(OK, _device.GetRenderTargetData(_surface.get(), copy.get()));
  locked_rect_c locked{};
  std::vector<uint32_t> pixels(size_t(_width) * size_t(_height));
  EXPECT_EQ(OK, copy->LockRect(&locked, nullptr, LOCK_READONLY));
  // Rows are copied one at a time because Pitch may be larger than the row's own bytes. Four bytes
  // per pixel are assumed.
  for (int y = 0; y < _height; ++y)
    std::memcpy(&pixels[size_t(y) * size_t(_width)], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                size_t(_width) * 4);
  copy->UnlockRect();
  return pixels;
}

class device_test_c : public testing::Test {
 protected:
  static void SetUpTestSuite() { window_.reset(new window_c("screen test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  // A failed ASSERT here makes gtest skip the test body, but TearDown still runs.
  void SetUp() override {
    d3d_ = Direct3DCreate9(32);
    present_parameters_c p{};
    p.BackBufferWidth = W;
    p.BackBufferHeight = H;
    p.BackBufferFormat = FMT_A8R8G8B8;
    p.EnableAutoDepthStencil = true;
    p.AutoDepthStencilFormat = FMT_D24S8;
    p.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(OK, d3d_->CreateDevice(0, DEVTYPE_HAL, window_.get(), CREATE_HARDWARE_VERTEXPROCESSING, &p, &device_));
    ASSERT_EQ(OK, device_->GetBackBuffer(0, 0, &back_));
    ASSERT_EQ(OK, device_->GetDepthStencilSurface(&depth_));
    adapter_.reset(new layer_adapter_calls_c(d3d_.get()));
    calls_.reset(new layer_device_calls_c(device_.get()));
    ASSERT_TRUE(setup_.setup(0, DEVTYPE_HAL, *adapter_, calls_.get(), d3d_info_c::MODE_HARDWARE, back_, depth_, W, H));
    drawing_.reset(new screen_drawing_c(*device_, setup_));
    targets_.color = back_;
    targets_.depth = depth_;
    targets_.stencil = true;
    targets_.width = W;
    targets_.height = H;
  }
  void TearDown() override {
    drawing_.reset();
    setup_.release();
    calls_.reset();
    back_.reset();
    depth_.reset();
    device_.reset();
    d3d_.reset();
  }

  // Pixel (x, y) is at index y * W + x, with row 0 at the top.
  std::vector<uint32_t> read() { return readTargetPixels(*device_, back_, W, H); }

  // Needs at least _w * _h texels, row by row from the top.
  screen_texture_s makeTexture(int _w, int _h, const std::vector<uint32_t>& _texels) {
    std::shared_ptr<texture_c> texture;
    EXPECT_EQ(OK, device_->CreateTexture(_w, _h, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));
    locked_rect_c locked{};
    EXPECT_EQ(OK, texture->LockRect(0, &locked, nullptr, 0));
    for (int y = 0; y < _h; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &_texels[y * _w], _w * 4);
    texture->UnlockRect(0);
    screen_texture_s s;
    s.texture = texture;
    s.width = _w;
    s.height = _h;
    return s;
  }

  void begin() { ASSERT_EQ(OK, device_->BeginScene()); }
  void end() { ASSERT_EQ(OK, device_->EndScene()); }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<direct3d_c> d3d_;
  std::unique_ptr<device_c> device_;
  std::shared_ptr<surface_c> back_, depth_;
  std::unique_ptr<layer_adapter_calls_c> adapter_;
  std::unique_ptr<layer_device_calls_c> calls_;
  d3d_setup_c setup_;
  std::unique_ptr<screen_drawing_c> drawing_;
  // Covers the whole back buffer; tests copy it and narrow the copy to draw into a smaller
  // viewport.
  frame_targets_s targets_;
};

}  // namespace screen_test
