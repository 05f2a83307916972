// The demo fighter drawn from its LightWave scene covers the same pixels as its object-stream twin
// (Direct3D on the device layer, Mesa under Xvfb in CI).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The device helpers come before the scene headers: they name the device layer's surface_c.
#include "tests/render/screen/device_test.h"

#include "content/lightwave/lwsc3_reader.h"
#include "foundation/fs/fs_file.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "tests/content/lightwave/fighter_scene.h"

namespace {

constexpr int SIZE = 128;
const color_c BACKGROUND(1, 0, 1);

class Lwsc3SilhouetteTest : public testing::Test {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("lightwave scene test", SIZE, SIZE, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    device_settings_c settings;
    renderer_.reset(new d3d_renderer_c(window_.get(), true, &settings, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
  }
  void TearDown() override {
    renderer_->flushGeometryCache();
    renderer_->flushTextureCache();
    renderer_->flushShaderCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
  }

  // The pixels that are not the background, with every top-level object moved 25 ahead of the
  // camera at the origin.
  std::vector<bool> silhouette(scene_c& _scene) {
    for (int i = 0; i < _scene.countObjects(); ++i) {
      null_object_c* object = _scene.getObject(i);
      object->setTranslation(object->getTranslation() + vec3_c(0, 0, 25));
    }
    _scene.enableDepthTest(true);
    camera_c* camera = _scene.addCamera(new camera_c("eye"));
    renderer_->clearBuffers(BACKGROUND, 1.0f, true, true, true);
    renderer_->beginRendering();
    _scene.render(camera, nullptr, nullptr);
    renderer_->endRendering();
    const std::vector<uint32_t> pixels =
        screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), SIZE, SIZE);
    std::vector<bool> covered;
    for (uint32_t pixel : pixels) covered.push_back(!screen_test::near(pixel, screen_test::argb(255, 255, 0, 255), 2));
    return covered;
  }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
};

TEST_F(Lwsc3SilhouetteTest, TheFighterCoversThePixelsOfItsTwin) {
  memory_fs_c fs;
  current_fs_guard_c current{&fs};
  std::unique_ptr<aggregate_c> twin(fighter_scene::writeFighterScene(fs));
  ASSERT_NE(nullptr, twin);

  scene_c original("original");
  while (twin->countObjects() > 0) original.addObject(twin->removeObject(twin->getObject(0)));
  const std::vector<bool> expected = silhouette(original);

  scene_c imported;
  ifs_file_c file("demo_fighter.lws");
  importLightwaveScene(file, &imported);
  const std::vector<bool> got = silhouette(imported);

  int covered = 0, differing = 0;
  for (size_t p = 0; p < expected.size(); ++p) {
    covered += expected[p];
    differing += expected[p] != got[p];
  }
  EXPECT_GT(covered, SIZE * SIZE / 50);  // the fighter is in view
  EXPECT_LE(differing, SIZE * SIZE / 100);
}

}  // namespace
