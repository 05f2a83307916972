// A heads-up message drawn by a running level through the Direct3D renderer on a hidden window
// (Mesa under Xvfb in CI), with DejaVu registered: the back buffer is read back pixel by pixel.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "game/mission/state_game.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "tests/app/core/fakes.h"
#include "tests/app/object/app_fixture.h"
#include "tests/game/mission/fakes.h"
#include "tests/render/font/font_test_support.h"
#include "ui/hud/hud.h"

namespace {

constexpr int W = 160, H = 120;  // 4:3: the application's viewport is the whole window
// The panel: from (0.25, 0.25) to the right edge 0.75; the test takes 0.6 as its bottom.
constexpr int LEFT = 40, TOP = 30, RIGHT = 120, BOTTOM = 72;

class device_platform_c : public fake_platform_c {
public:
  explicit device_platform_c(window_c& _window) : window_(_window) {}
  std::unique_ptr<renderer_c> createRenderer(const renderer_params_s& _params) override
  {
    renderers.push_back(_params);
    device_settings_c settings;
    settings.setFlag(device_settings_c::STENCIL, true);
    auto renderer = std::make_unique<d3d_renderer_c>(&window_, true, &settings, nullptr, false, false, false, false,
                                                     false, false);
    device = renderer.get();
    return renderer;
  }
  window_c& window_;
  d3d_renderer_c* device = nullptr;
};

class app_core_services_c : public fake_core_services_c {
public:
  app_core_services_c(call_log_t& _log, app_platform_c& _platform) : fake_core_services_c(_log), platform(_platform) {}
  std::unique_ptr<app_services_c> createAppObject(bool _safemode) override
  {
    return std::make_unique<app_c>(platform, nullptr, "Test Maker\\Test Game", _safemode);
  }
  app_platform_c& platform;
};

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

}  // namespace
