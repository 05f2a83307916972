// A full-screen device whose mode the desktop was not switched to shows its picture stretched over
// the window; pointer positions then arrive in the mode's pixels, so that a menu laid out for the
// mode is hit where it is seen.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/window/main_window.h"

namespace {

using namespace d3d9;

struct pointer_s {
  uint32_t id;
  int x, y;
};

class full_screen_pointer_test : public ::testing::Test {
protected:
  void SetUp() override { window.reset(new main_window_c("pointer test", 100, 80)); }
  void TearDown() override {
    device.reset();
    d3d.reset();
    window.reset();
  }

  result_e createDevice(bool _windowed, uint32_t _width, uint32_t _height) {
    d3d = Direct3DCreate9(32);
    present_parameters_c p{};
    p.BackBufferWidth = _width;
    p.BackBufferHeight = _height;
    p.BackBufferFormat = FMT_X8R8G8B8;
    p.Windowed = _windowed;
    p.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    return d3d->CreateDevice(0, DEVTYPE_HAL, &window->getWindow(), CREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
  }

  // Pushes a motion to (x, y) and a left press at (x + 1, y + 1) on the window, and returns the
  // pointer messages the window's pump gives for them.
  std::vector<pointer_s> pointAndPress(int _x, int _y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window->getId();
    e.motion.x = _x;
    e.motion.y = _y;
    EXPECT_EQ(1, SDL_PushEvent(&e));
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window->getId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = _x + 1;
    e.button.y = _y + 1;
    EXPECT_EQ(1, SDL_PushEvent(&e));
    std::vector<pointer_s> out;
    window_message_c m;
    while (window->getPump().peek(m)) {
      if (m.id == wm_mousemove || m.id == wm_lbuttondown)
        out.push_back({m.id, int(int16_t(m.lParam & 0xFFFF)), int(int16_t((m.lParam >> 16) & 0xFFFF))});
    }
    return out;
  }

  std::unique_ptr<main_window_c> window;
  std::unique_ptr<direct3d_c> d3d;
  std::unique_ptr<device_c> device;
};

TEST_F(full_screen_pointer_test, PositionsFollowThePictureOfAFullScreenModeAndNothingElse) {
  struct case_s {
    const char* what;
    bool device, windowed;
    uint32_t width, height;
    int x, y, pressX, pressY;
  } cases[] = {
      // a 200 × 240 mode stretched over the 100 × 80 window: twice across, three times down
      {"larger full-screen mode", true, false, 200, 240, 100, 120, 102, 123},
      {"smaller full-screen mode", true, false, 50, 40, 25, 20, 25, 20},
      {"full-screen mode of the window's size", true, false, 100, 80, 50, 40, 51, 41},
      {"windowed device", true, true, 200, 240, 50, 40, 51, 41},
      {"no device", false, false, 0, 0, 50, 40, 51, 41},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.device) {
      ASSERT_EQ(OK, createDevice(c.windowed, c.width, c.height));
    }
    const std::vector<pointer_s> got = pointAndPress(50, 40);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(uint32_t(wm_mousemove), got[0].id);
    EXPECT_EQ(c.x, got[0].x);
    EXPECT_EQ(c.y, got[0].y);
    EXPECT_EQ(uint32_t(wm_lbuttondown), got[1].id);
    EXPECT_EQ(c.pressX, got[1].x);
    EXPECT_EQ(c.pressY, got[1].y);
    device.reset();
    d3d.reset();
  }
}

TEST_F(full_screen_pointer_test, AResetToAWindowedDeviceAndTheDevicesEndGiveTheWindowsPixelsBack) {
  ASSERT_EQ(OK, createDevice(false, 200, 240));
  present_parameters_c p = device->getPresentParameters();
  p.Windowed = true;
  ASSERT_EQ(OK, device->Reset(&p));
  std::vector<pointer_s> got = pointAndPress(50, 40);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(50, got[0].x);
  EXPECT_EQ(40, got[0].y);

  p.Windowed = false;
  ASSERT_EQ(OK, device->Reset(&p));
  got = pointAndPress(50, 40);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(100, got[0].x);
  EXPECT_EQ(120, got[0].y);

  device.reset();
  got = pointAndPress(50, 40);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(50, got[0].x);
  EXPECT_EQ(40, got[0].y);
}

}  // namespace
