#pragma once
// A hidden window with a device on it, and helpers that draw and read pixels back.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/window/window.h"

namespace d3d9_test {

using namespace d3d9;

struct screen_vertex_c {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t screenFVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

struct lit_vertex_c {
  float x, y, z;
  float nx, ny, nz;
};
constexpr uint32_t litFVF = FVF_XYZ | FVF_NORMAL;

inline uint32_t argb(uint32_t _a, uint32_t _r, uint32_t _g, uint32_t _b) {
  return _a << 24 | _r << 16 | _g << 8 | _b;
}
inline uint32_t red(uint32_t _c) { return (_c >> 16) & 0xFF; }
inline uint32_t green(uint32_t _c) { return (_c >> 8) & 0xFF; }
inline uint32_t blue(uint32_t _c) { return _c & 0xFF; }
inline uint32_t alpha(uint32_t _c) { return _c >> 24; }

// Channel-wise comparison with a tolerance, for results of non-integral arithmetic.
inline ::testing::AssertionResult near(uint32_t _actual, uint32_t _expected, int _tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int a = int((_actual >> shift) & 0xFF), e = int((_expected >> shift) & 0xFF);
    if (std::abs(a - e) > _tolerance) {
      char text[96];
      std::snprintf(text, sizeof text, "0x%08X differs from 0x%08X by more than %d", _actual, _expected, _tolerance);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

inline matrix_c translation(float _x, float _y, float _z) {
  matrix_c m = matrix_c::identity();
  m.m[3][0] = _x;
  m.m[3][1] = _y;
  m.m[3][2] = _z;
  return m;
}

// Orthographic projection of the box -w/2..w/2, -h/2..h/2, near..far onto depth 0..1.
inline matrix_c orthographic(float _w, float _h, float _near, float _far) {
  matrix_c m{};
  m.m[0][0] = 2.0f / _w;
  m.m[1][1] = 2.0f / _h;
  m.m[2][2] = 1.0f / (_far - _near);
  m.m[3][2] = -_near / (_far - _near);
  m.m[3][3] = 1.0f;
  return m;
}

// Draws a quad over the whole viewport at depth 0.5 (untransformed positions, for vertex shaders
// that pass them through).
inline void drawFullQuad(device_c* _device) {
  const float v[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  _device->SetFVF(FVF_XYZ);
  _device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]);
}

class device_fixture_c : public ::testing::Test {
protected:
  static constexpr uint32_t width = 64, height = 64;

  static void SetUpTestSuite() { window.reset(new window_c("d3d9 test", int(width), int(height), true)); }
  static void TearDownTestSuite() { window.reset(); }

  void SetUp() override { ASSERT_EQ(OK, createDevice(MULTISAMPLE_NONE, 0)); }

  // A device on the window: A8R8G8B8 back buffer, D24S8 depth, no vertical sync.
  result_e createDevice(uint32_t _multisample, uint32_t _quality) {
    d3d = Direct3DCreate9(32);
    parameters = present_parameters_c{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = FMT_A8R8G8B8;
    parameters.EnableAutoDepthStencil = true;
    parameters.AutoDepthStencilFormat = FMT_D24S8;
    parameters.MultiSampleType = _multisample;
    parameters.MultiSampleQuality = _quality;
    parameters.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    return d3d->CreateDevice(0, DEVTYPE_HAL, window.get(), CREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
  }

  void TearDown() override {
    device.reset();
    d3d.reset();
  }

  // Every pixel of a target surface, as A8R8G8B8 words.
  std::vector<uint32_t> readSurface(const std::shared_ptr<surface_c>& _surface) {
    surface_desc_c desc{};
    _surface->GetDesc(&desc);
    std::shared_ptr<surface_c> copy;
    EXPECT_EQ(OK, device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, POOL_SYSTEMMEM, &copy));
    EXPECT_EQ(OK, device->GetRenderTargetData(_surface.get(), copy.get()));
    return lockedWords(copy, desc.Width, desc.Height);
  }

  std::vector<uint32_t> lockedWords(const std::shared_ptr<surface_c>& _surface, uint32_t _width, uint32_t _height) {
    locked_rect_c locked{};
    std::vector<uint32_t> pixels(size_t(_width) * _height);
    EXPECT_EQ(OK, _surface->LockRect(&locked, nullptr, LOCK_READONLY));
    for (uint32_t y = 0; y < _height; ++y) {
      std::memcpy(&pixels[size_t(y) * _width], static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch), _width * 4);
    }
    _surface->UnlockRect();
    return pixels;
  }

  std::vector<uint32_t> readBackBuffer() {
    std::shared_ptr<surface_c> back;
    EXPECT_EQ(OK, device->GetBackBuffer(0, 0, &back));
    return readSurface(back);
  }

  uint32_t pixel(uint32_t _x, uint32_t _y) { return readBackBuffer()[size_t(_y) * width + _x]; }

  // A screen rectangle of pre-transformed vertices from (x0, y0) to (x1, y1) in target pixels,
  // with texture coordinates 0..1, drawn as a strip.
  void drawRect(float _x0, float _y0, float _x1, float _y1, uint32_t _colour, float _z = 0.0f) {
    screen_vertex_c v[4] = {{_x0, _y0, _z, 1, _colour, 0, 0},
                            {_x1, _y0, _z, 1, _colour, 1, 0},
                            {_x0, _y1, _z, 1, _colour, 0, 1},
                            {_x1, _y1, _z, 1, _colour, 1, 1}};
    ASSERT_EQ(OK, device->SetFVF(screenFVF));
    ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(screen_vertex_c)));
  }

  // The same rectangle as a triangle list in the given winding: clockwise on screen when _clockwise.
  void drawQuad(float _x0, float _y0, float _x1, float _y1, float _z, uint32_t _colour, bool _clockwise) {
    screen_vertex_c tl{_x0, _y0, _z, 1, _colour, 0, 0}, tr{_x1, _y0, _z, 1, _colour, 1, 0};
    screen_vertex_c bl{_x0, _y1, _z, 1, _colour, 0, 1}, br{_x1, _y1, _z, 1, _colour, 1, 1};
    screen_vertex_c cw[6] = {tl, tr, bl, bl, tr, br};
    screen_vertex_c ccw[6] = {tl, bl, tr, bl, br, tr};
    device->SetFVF(screenFVF);
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 2, _clockwise ? cw : ccw, sizeof(screen_vertex_c));
  }

  // The usual 2-D state: no lighting, no culling, no depth, vertex colour only.
  void screenState() {
    device->SetRenderState(RS_LIGHTING, 0);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
  }

  // A texture filled from A8R8G8B8 words.
  std::shared_ptr<texture_c> makeTexture(uint32_t _width, uint32_t _height, const std::vector<uint32_t>& _texels) {
    std::shared_ptr<texture_c> texture;
    EXPECT_EQ(OK, device->CreateTexture(_width, _height, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));
    locked_rect_c locked{};
    EXPECT_EQ(OK, texture->LockRect(0, &locked, nullptr, 0));
    for (uint32_t y = 0; y < _height; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch), &_texels[size_t(y) * _width], _width * 4);
    }
    EXPECT_EQ(OK, texture->UnlockRect(0));
    return texture;
  }

  static std::unique_ptr<window_c> window;
  std::unique_ptr<direct3d_c> d3d;
  std::unique_ptr<device_c> device;
  present_parameters_c parameters;
};

}  // namespace d3d9_test
