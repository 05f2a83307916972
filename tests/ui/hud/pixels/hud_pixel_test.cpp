// A heads-up message, target frames, a gunsight and an edge arrow drawn by a running level through the Direct3D renderer on a hidden window
// (Mesa under Xvfb in CI), with DejaVu registered: the back buffer is read back pixel by pixel.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "game/mission/state_game.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "tests/app/core/fakes.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/object/device_platform.h"
#include "tests/game/mission/fakes.h"
#include "tests/render/font/font_test_support.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "ui/hud/hud.h"

namespace {

constexpr int W = 160, H = 120;  // 4:3: the application's viewport is the whole window
// The panel: from (0.25, 0.25) to the right edge 0.75; the test takes 0.6 as its bottom.
constexpr int LEFT = 40, TOP = 30, RIGHT = 120, BOTTOM = 72;

class hud_pixel_test : public app_fixture_c {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("hud pixel test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  std::vector<uint32_t> backBuffer()
  {
    d3d_renderer_c& renderer = *devicePlatform.device;
    return screen_test::readTargetPixels(*renderer.getDevice(), renderer.getBackBuffer(), W, H);
  }
  // The brightest green of the pixels inside (or outside) the panel.
  static int brightest(const std::vector<uint32_t>& _pixels, bool _inside)
  {
    int best = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool in = x >= LEFT && x < RIGHT && y >= TOP && y < BOTTOM;
        if (in == _inside) best = std::max(best, int((_pixels[y * W + x] >> 8) & 0xFF));
      }
    return best;
  }

  static inline std::unique_ptr<window_c> window_;
  device_platform_c devicePlatform{*window_};
};

TEST_F(hud_pixel_test, AMessageFadesInInsideItsPanelAndIsGoneAfterItsDuration)
{
  registerDejaVu();
  writeFile("m.lua", "x = 1\n");
  writeFile("hud.lua", "fonts = {'plain'}\n"
                       "plain = {'DejaVu Sans', 12, false, false, false, {255, 255, 255}, 1}\n"
                       "panels = {'p'}\np = {{0.25, 0.25}, {0.75, 0.6}}\n");
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    ASSERT_NE(devicePlatform.device, nullptr);
    test_state_c menu("menu", log);
    level_bridges_s bridges;
    hud_c* hud = nullptr;
    bridges.makeHud = [&] {
      auto made = std::make_unique<hud_c>(*state_game_c::instance);
      hud = made.get();
      return made;
    };
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>("m.lua"));
    ASSERT_NE(hud, nullptr);
    hud->load("hud.lua");
    ASSERT_EQ(level.message(0, "HUD", 0, 0, 0, nullptr, 1.0f), 5);

    // The message appears with the tenth tick; game time then follows the test's 0.05 s frames.
    double now = 10.0;
    while (level.getTickCount() < 10) level.tick(now += 0.05);
    ASSERT_TRUE(hud->isMessageShown());
    const double start = hud->getMessages().front().start;
    EXPECT_LT(brightest(backBuffer(), true), 8);  // drawn at opacity 0 in its first frame

    for (int i = 0; i < 5; ++i) level.tick(now += 0.05);
    ASSERT_NEAR(level.getGameTime(), start + 0.25, 1e-6);
    const std::vector<uint32_t> shown = backBuffer();
    EXPECT_GE(brightest(shown, true), 250);
    EXPECT_LT(brightest(shown, false), 8);

    while (level.getGameTime() < start + 1.05) level.tick(now += 0.05);
    EXPECT_FALSE(hud->isMessageShown());
    EXPECT_LT(brightest(backBuffer(), true), 8);
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

// The middle of the pixels whose colour is mainly _channel (16 red, 8 green, 0 blue); false when
// there are none.
bool centreOf(const std::vector<uint32_t>& _pixels, int _channel, float& _x, float& _y, int& _count)
{
  int minX = W, maxX = -1, minY = H, maxY = -1;
  _count = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t p = _pixels[y * W + x];
      int strongest = 0;
      for (int c : {16, 8, 0}) strongest = std::max(strongest, int((p >> c) & 0xFF));
      if (strongest < 64 || int((p >> _channel) & 0xFF) != strongest) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      ++_count;
    }
  if (!_count) return false;
  _x = 0.5f * (minX + maxX + 1);
  _y = 0.5f * (minY + maxY + 1);
  return true;
}

TEST_F(hud_pixel_test, FramesSightsAndArrowsLandWhereTheViewProjectsTheirPoints)
{
  writeFile("m.lua", "x = 1\n");
  {
    scene_c frames("frames");
    frames.addCamera(new camera_c("eye"));
    ofs_file_c out("frames.scn");
    writeObject(out, &frames);
    out.close();
  }
  const auto box = [](const char* _file, const color_c& _color) {
    // The frames scene has no lights: the box glows in its colour.
    std::unique_ptr<geom_object_c> made(geom_object_c::createBox("box", vec3_c(1, 1, 1), &_color));
    made->getSurface(0)->setLuminosity(_color);
    made->save(_file);
  };
  box("green.vo", color_c(0, 1, 0));
  box("blue.vo", color_c(0, 0, 1));
  box("red.vo", color_c(1, 0, 0));
  // Every kind: green frames and red arrows, no map markers.
  std::string kinds;
  for (const char* key : hud_c::FRAME_KEYS)
    kinds += std::string(key) + " = {'green.vo', 'green.vo', 'green.vo', 'red.vo', 'red.vo', '', ''}\n";
  writeFile("hud.lua", "frames_scene = 'frames.scn'\ncelowniki = {'blue.vo', 'blue.vo', 'blue.vo', 'blue.vo'}\n" +
                           kinds);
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
    hud_c* hud = nullptr;
    bridges.makeHud = [&] {
      auto made = std::make_unique<hud_c>(*state_game_c::instance);
      hud = made.get();
      return made;
    };
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>("m.lua"));
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(cameras[0], nullptr);
    hud->load("hud.lua");
    ASSERT_NE(hud->getFramesScene(), nullptr);

    // View 0 looks down +z from the origin with a 4:3 picture: tan of the half angles 0.8 and 0.6.
    camera_c* view = cameras[0]->getCamera();
    view->setTranslation(vec3_c(0, 0, 0));
    view->setRotation(hpb_c(0, 0, 0));
    view->setFOV(vec2_c(2 * std::atan(0.8f), 2 * std::atan(0.6f)));
    view->setClipPlanes(1, 5000);

    d3d_renderer_c& renderer = *devicePlatform.device;
    const auto drawn = [&] {
      renderer.clearBuffers(color_c(0, 0, 0), 1.0f, true, true, true);
      renderer.beginRendering();
      hud->draw();
      hud->render(false, true);
      renderer.endRendering();
      return backBuffer();
    };
    script_c stats;
    stats.load("o.lua", nullptr, "energy = 10");
    stats.call(nullptr, 0);
    const auto unit = [&](uint32_t _uid, const vec3_c& _at) {
      auto* made = new view_unit_c(_uid, 8, "u", &stats, nullptr, 0, level.getObjects());
      made->setPosition(_at);
      made->setIFF(-1);
      made->setCategory(16);
      return made;
    };
    float x = 0, y = 0;
    int count = 0;

    // A target at (0.5, 0.5) of the picture's half extents: pixel (120, 30). The sight aims off
    // screen so that the target stays a plain frame.
    view_unit_c* target = unit(100, vec3_c(0.5f * 0.8f * 100, 0.5f * 0.6f * 100, 100));
    const vec3_c away(0, 0, -1000);
    hud->update({target}, 2, 0, false, away, away, away, nullptr, 0, nullptr);
    std::vector<uint32_t> pixels = drawn();
    ASSERT_TRUE(centreOf(pixels, 8, x, y, count));
    EXPECT_NEAR(x, 120.0f, 1.0f);
    EXPECT_NEAR(y, 30.0f, 1.0f);
    EXPECT_GE(count, 9);
    EXPECT_FALSE(centreOf(pixels, 16, x, y, count));  // on screen: no arrow

    // The gunsight aimed straight ahead sits at the centre.
    const vec3_c ahead(0, 0, 1000);
    hud->update({}, 2, 0, false, ahead, ahead, ahead, nullptr, 0, nullptr);
    hud->markOff(100);
    pixels = drawn();
    ASSERT_TRUE(centreOf(pixels, 0, x, y, count));
    EXPECT_NEAR(x, 80.0f, 1.0f);
    EXPECT_NEAR(y, 60.0f, 1.0f);
    EXPECT_FALSE(centreOf(pixels, 8, x, y, count));

    // Targets off screen: the arrow lies on the edge the table gives, (3.8, 3.8 Y / X) on the
    // right and (2.85 X / Y, 2.85) on the top, of the frames scene's 4 x 3 half extents.
    struct row_s {
      vec3_c at;
      float px, py;
    };
    const row_s rows[] = {
        {vec3_c(3 * 0.8f * 100, 0.2f * 0.6f * 100, 100), 80 + 80 * 0.95f, 60 - 60 * (3.8f * 0.6f / 12) / 3},
        {vec3_c(0.2f * 0.8f * 100, 2 * 0.6f * 100, 100), 80 + 80 * (2.85f * 0.8f / 6) / 4, 60 - 60 * 0.95f},
    };
    uint32_t uid = 200;
    for (const row_s& row : rows) {
      SCOPED_TRACE(row.at.x);
      view_unit_c* off = unit(uid, row.at);
      hud->update({off}, 0, 2, false, away, away, away, nullptr, 0, nullptr);  // sights hidden
      pixels = drawn();
      ASSERT_TRUE(hud->findFrame(int(uid))->arrow->isVisible());
      ASSERT_TRUE(centreOf(pixels, 16, x, y, count));
      EXPECT_NEAR(x, row.px, 1.5f);
      EXPECT_NEAR(y, row.py, 1.5f);
      EXPECT_FALSE(centreOf(pixels, 8, x, y, count));  // no frame off screen
      hud->markOff(int(uid++));
    }
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

}  // namespace
