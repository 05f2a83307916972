// Scenes drawn through the Direct3D renderer on the device layer (Mesa under Xvfb in CI): the
// pass, its lights and the fixed-function geometry drawer, checked pixel by pixel.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/math/euler.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/image/image.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/scene.h"

namespace {

using d3d9::OK;
using d3d9::device_c;
using d3d9::locked_rect_c;

constexpr int SIZE = 64;

uint32_t argb(uint32_t _a, uint32_t _r, uint32_t _g, uint32_t _b) { return _a << 24 | _r << 16 | _g << 8 | _b; }

testing::AssertionResult near(uint32_t _actual, uint32_t _expected, int _tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int((_actual >> shift) & 0xFF), e = int((_expected >> shift) & 0xFF);
    if (std::abs(a - e) > _tolerance) {
      char text[96];
      std::snprintf(text, sizeof text, "0x%08X is not 0x%08X", _actual, _expected);
      return testing::AssertionFailure() << text;
    }
  }
  return testing::AssertionSuccess();
}

class ScenePixelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { window_.reset(new window_c("scene test", SIZE, SIZE, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    device_settings_c settings;
    settings.setFlag(device_settings_c::STENCIL, true);
    renderer_.reset(new d3d_renderer_c(window_.get(), true, &settings, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
  }
  void TearDown() override {
    scene_.reset();
    renderer_->flushGeometryCache();
    renderer_->flushTextureCache();
    renderer_->flushShaderCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
  }

  light_c* sun(const hpb_c& _angles, float _intensity, uint32_t _extra = 0) {
    light_c* light = scene_->addLight(new light_c("sun"));
    light->setType(light_c::TYPE_DISTANT);
    light->enableLightFlags(light_c::DIFFUSE | _extra);
    light->setColor(color_c(1, 1, 1));
    light->setIntensity(_intensity);
    light->setRotation(_angles);
    return light;
  }

  std::vector<uint32_t> frame(const render_options_c* _options = nullptr) {
    renderer_->clearBuffers(color_c(0, 0, 0), 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_, nullptr, _options);
    renderer_->endRendering();
    device_c* device = renderer_->getDevice();
    std::shared_ptr<d3d9::surface_c> copy;
    EXPECT_EQ(OK, device->CreateOffscreenPlainSurface(SIZE, SIZE, d3d9::FMT_A8R8G8B8, d3d9::POOL_SYSTEMMEM, &copy));
    EXPECT_EQ(OK, device->GetRenderTargetData(renderer_->getBackBuffer().get(), copy.get()));
    locked_rect_c locked{};
    std::vector<uint32_t> pixels(SIZE * SIZE);
    EXPECT_EQ(OK, copy->LockRect(&locked, nullptr, d3d9::LOCK_READONLY));
    for (int y = 0; y < SIZE; ++y)
      std::memcpy(&pixels[y * SIZE], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, SIZE * 4);
    copy->UnlockRect();
    return pixels;
  }
  static uint32_t at(const std::vector<uint32_t>& _p, int _x, int _y) { return _p[_y * SIZE + _x]; }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  std::unique_ptr<scene_c> scene_;
  camera_c* camera_ = nullptr;
};

TEST_F(ScenePixelTest, LitBoxFollowsTheDiffuseLightingFormula) {
  const color_c orange(1.0f, 0.5f, 0.0f);
  null_object_c* box = scene_->addObject(geom_object_c::createBox("box", vec3_c(2, 2, 2), &orange));
  box->setTranslation(vec3_c(0, 0, 5));
  box->enableLighting(true);
  // The light travels along +z, straight onto the face the camera sees.
  sun(hpb_c(0, 0, 0), 0.5f);
  const std::vector<uint32_t> lit = frame();
  EXPECT_TRUE(near(at(lit, SIZE / 2, SIZE / 2), argb(255, 128, 64, 0), 4));
  EXPECT_TRUE(near(at(lit, 1, 1), argb(255, 0, 0, 0)));

  // Tilted by 60 degrees the light gives half as much.
  scene_->getLight(0)->setRotation(hpb_c(0, 1.0471976f, 0));
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 64, 32, 0), 4));

  // Nine lights: the eight strongest only. A ninth, weaker light from the side adds nothing.
  scene_->getLight(0)->setRotation(hpb_c(0, 0, 0));
  scene_->getLight(0)->setIntensity(0.125f);
  for (int i = 0; i < 7; ++i) sun(hpb_c(0, 0, 0), 0.0625f);
  sun(hpb_c(0, 0, 0), 0.01f);
  // 0.125 + 7 x 0.0625 = 0.5625 of the colour; with the ninth it would be 0.5725.
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 144, 72, 0), 1));
}

}  // namespace
