#pragma once
// A running level drawn through the Direct3D renderer on a hidden window (Mesa under Xvfb in CI):
// the application object makes the renderer through a platform whose window is the test's, the
// level draws its scene through the view-0 camera (a recording camera at the origin, looking along
// +z), and the back buffer is read back pixel by pixel.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "game/mission/state_game.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "tests/app/core/fakes.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/object/device_platform.h"
#include "tests/game/mission/fakes.h"

class level_pixel_fixture_c : public app_fixture_c {
protected:
  static constexpr int W = 64, H = 48;  // 4:3: the application's viewport is the whole window

  static void SetUpTestSuite() { window_.reset(new window_c("level pixel test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override
  {
    app_fixture_c::SetUp();
    std::filesystem::create_directories(dir / "work" / "levels");
    writeFile("m.lua", "x = 1\n");
    writeFile("levels/initialize.lua", "");
  }

  // Runs _body on the level made active over a started core whose application object draws on the
  // test's window; _extend adds bridges before the level is made. cameras[0] is view 0's.
  void withDrawnLevel(const std::function<void(state_game_c&)>& _body,
                      const std::function<void(level_bridges_s&)>& _extend = nullptr)
  {
    call_log_t log;
    app_core_services_c services{log, devicePlatform};
    fake_shell_c shell{log};
    window_shell_c::setCurrent(&shell);
    {
      application_c core(services, false);
      ASSERT_NE(devicePlatform.device, nullptr);
      test_state_c menu("menu", log);
      level_bridges_s bridges;
      installRecordingCameras(bridges, log, cameras);
      if (_extend) _extend(bridges);
      state_game_c level(std::move(bridges));
      core.changeState("level", const_cast<char*>("m.lua"));
      ASSERT_NE(cameras[0], nullptr);
      ASSERT_EQ(level.getViewCamera(0), cameras[0]->camera);
      _body(level);
      core.changeState("menu", nullptr);
    }
    window_shell_c::setCurrent(nullptr);
  }

  // Ticks the level from real time _now on in steps of 0.05 s until its fade-in (the first
  // 0.25 s of game time) is over; returns the real time reached.
  static double tickPastFadeIn(state_game_c& _level, double _now = 10.0)
  {
    for (int i = 0; i < 12; ++i) _level.tick(_now += 0.05);
    EXPECT_GT(_level.getGameTime(), 0.25);
    return _now;
  }

  std::vector<uint32_t> backBuffer()
  {
    d3d_renderer_c& renderer = *devicePlatform.device;
    return screen_test::readTargetPixels(*renderer.getDevice(), renderer.getBackBuffer(), W, H);
  }
  static uint32_t at(const std::vector<uint32_t>& _pixels, int _x, int _y) { return _pixels[_y * W + _x]; }

  // A white light travelling along +z, the way the cameras of these tests look.
  static void addSun(state_game_c& _level)
  {
    light_c* sun = _level.getScene()->addLight(new light_c("sun"));
    sun->setType(light_c::TYPE_DISTANT);
    sun->enableLightFlags(light_c::DIFFUSE);
    sun->setColor(color_c(1, 1, 1));
    sun->setIntensity(1.0f);
  }

  static inline std::unique_ptr<window_c> window_;
  device_platform_c devicePlatform{*window_};
  recording_camera_c* cameras[2] = {nullptr, nullptr};
};
