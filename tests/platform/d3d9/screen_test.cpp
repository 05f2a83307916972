// Clearing, the pixel-centre convention, textures and blending of screen drawing.
#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

using screen_test = device_fixture_c;

TEST_F(screen_test, ClearPacksTheColourIntoEveryPixel) {
  ASSERT_EQ(OK, device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, argb(255, 128, 64, 255), 1.0f, 0));
  for (uint32_t p : readBackBuffer()) {
    ASSERT_EQ(argb(255, 128, 64, 255), p);
  }
}

TEST_F(screen_test, ClearIsLimitedToTheViewportAndRectangles) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  viewport_c v{8, 4, 16, 8, 0.0f, 1.0f};
  device->SetViewport(&v);
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 255, 0, 0), 1.0f, 0);
  rect_c r{0, 0, 10, 6};  // cut by the viewport to 8..9 x 4..5
  device->Clear(1, &r, CLEAR_TARGET, argb(255, 0, 255, 0), 1.0f, 0);
  auto pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[3 * width + 8]);
  EXPECT_EQ(argb(255, 0, 255, 0), pixels[4 * width + 8]);
  EXPECT_EQ(argb(255, 0, 255, 0), pixels[5 * width + 9]);
  EXPECT_EQ(argb(255, 255, 0, 0), pixels[5 * width + 10]);
  EXPECT_EQ(argb(255, 255, 0, 0), pixels[11 * width + 23]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[12 * width + 23]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[11 * width + 24]);
}

TEST_F(screen_test, RectangleCoversPixelsFromItsStartToBeforeItsEnd) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  drawRect(10, 10, 30, 30, argb(255, 255, 255, 255));
  auto pixels = readBackBuffer();
  auto at = [&](uint32_t _x, uint32_t _y) { return pixels[_y * width + _x]; };
  EXPECT_EQ(argb(255, 0, 0, 0), at(9, 9));
  EXPECT_EQ(argb(255, 0, 0, 0), at(9, 10));
  EXPECT_EQ(argb(255, 0, 0, 0), at(10, 9));
  EXPECT_EQ(argb(255, 255, 255, 255), at(10, 10));
  EXPECT_EQ(argb(255, 255, 255, 255), at(29, 29));
  EXPECT_EQ(argb(255, 255, 255, 255), at(29, 10));
  EXPECT_EQ(argb(255, 0, 0, 0), at(30, 30));
  EXPECT_EQ(argb(255, 0, 0, 0), at(30, 29));
  EXPECT_EQ(argb(255, 0, 0, 0), at(29, 30));
}

TEST_F(screen_test, RowZeroIsTheTopOfTheTarget) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  drawRect(0, 0, 64, 1, argb(255, 0, 0, 255));
  auto pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 0, 0, 255), pixels[0]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[width * (height - 1)]);
}

}  // namespace
}  // namespace d3d9_test
