// A running level drawn through the Direct3D renderer on a hidden window (Mesa under Xvfb in CI):
// the application object makes the renderer through a platform whose window is the test's, the
// level draws its scene through the view-0 camera, and the back buffer is read back pixel by pixel.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <memory>
#include <vector>

#include "game/mission/state_game.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "tests/app/core/fakes.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/object/device_platform.h"
#include "tests/game/mission/fakes.h"

namespace {

constexpr int W = 64, H = 48;  // 4:3: the application's viewport is the whole window

class level_pixel_test : public app_fixture_c {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("level pixel test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  std::vector<uint32_t> backBuffer()
  {
    d3d_renderer_c& renderer = *devicePlatform.device;
    return screen_test::readTargetPixels(*renderer.getDevice(), renderer.getBackBuffer(), W, H);
  }

  static inline std::unique_ptr<window_c> window_;
  device_platform_c devicePlatform{*window_};
};

TEST_F(level_pixel_test, AfterTheFadeInATickedLevelShowsTheBoxBeforeViewZerosCamera)
{
  writeFile("m.lua", "x = 1\n");
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    ASSERT_NE(devicePlatform.device, nullptr);
    test_state_c menu("menu", log);
    level_bridges_s bridges;
    recording_camera_c* cameras[2] = {nullptr, nullptr};
    installRecordingCameras(bridges, log, cameras);
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>("m.lua"));
    ASSERT_NE(cameras[0], nullptr);
    ASSERT_EQ(level.getViewCamera(0), cameras[0]->camera);

    // An orange box 5 units before the camera, which looks along +z from the origin, lit by a
    // white light travelling the same way.
    const color_c orange(1.0f, 0.5f, 0.0f);
    null_object_c* box = level.getScene()->addObject(geom_object_c::createBox("box", vec3_c(2, 2, 2), &orange));
    box->setTranslation(vec3_c(0, 0, 5));
    box->enableLighting(true);
    light_c* sun = level.getScene()->addLight(new light_c("sun"));
    sun->setType(light_c::TYPE_DISTANT);
    sun->enableLightFlags(light_c::DIFFUSE);
    sun->setColor(color_c(1, 1, 1));
    sun->setIntensity(1.0f);

    // The fade-in is over once the clock passes 0.25 s.
    double now = 10.0;
    for (int i = 0; i < 12; ++i) level.tick(now += 0.05);
    ASSERT_GT(level.getGameTime(), 0.25);
    EXPECT_EQ(devicePlatform.device->getBrightness(), 0.0f);

    const std::vector<uint32_t> pixels = backBuffer();
    const auto at = [&](int _x, int _y) { return pixels[_y * W + _x]; };
    EXPECT_TRUE(screen_test::near(at(W / 2, H / 2), screen_test::argb(255, 255, 128, 0), 4));
    for (const auto& corner : {std::make_pair(1, 1), std::make_pair(W - 2, 1), std::make_pair(1, H - 2),
                               std::make_pair(W - 2, H - 2)})
      EXPECT_TRUE(screen_test::near(at(corner.first, corner.second), screen_test::argb(255, 0, 0, 0)))
          << corner.first << "," << corner.second;

    // The debug settings (set after the activation, which resets them) reach the drawing: the
    // wireframe leaves the inside of the face empty, the boxes lay their faint cyan over it.
    const int faceX = W / 2 + 8, faceY = H / 2 - 8;  // inside the front face, off its diagonal
    EXPECT_TRUE(screen_test::near(at(faceX, faceY), screen_test::argb(255, 255, 128, 0), 4));
    debug_settings_s& debug = app_c::getInstance()->getSettings().debug;
    debug.wireframe = true;
    level.tick(now += 0.05);
    EXPECT_TRUE(screen_test::near(backBuffer()[faceY * W + faceX], screen_test::argb(255, 0, 0, 0)));
    debug.wireframe = false;
    debug.showBbox = true;
    level.tick(now += 0.05);
    const uint32_t overlaid = backBuffer()[faceY * W + faceX];
    EXPECT_GT(overlaid & 0xFF, 10u) << std::hex << overlaid;
    EXPECT_LT((overlaid >> 16) & 0xFF, 250u) << std::hex << overlaid;
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

}  // namespace
