#include <gtest/gtest.h>

#include "platform/window/window.h"

namespace {

TEST(window_test, HiddenWindowHasTheAskedClientSizeAndAContext) {
  window_c window("window test", 80, 60, true);
  EXPECT_EQ(80, window.getWidth());
  EXPECT_EQ(60, window.getHeight());
  window.makeCurrent();
  EXPECT_NE(nullptr, window_c::getProcAddress("glClear"));
  window.setClientSize(100, 70);
  EXPECT_EQ(100, window.getWidth());
  EXPECT_EQ(70, window.getHeight());
  window.swapBuffers();
}

TEST(window_test, DesktopAndDisplayModesHaveSizesAndDepths) {
  window_mode_c desktop = window_c::getDesktopMode();
  ASSERT_GT(desktop.width, 0);
  ASSERT_GT(desktop.height, 0);
  EXPECT_TRUE(desktop.bits == 16 || desktop.bits == 32);
  auto modes = window_c::getDisplayModes();
  EXPECT_FALSE(modes.empty());
  for (const window_mode_c& m : modes) {
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
    EXPECT_GT(m.bits, 0);
  }
}

TEST(window_test, TwoWindowsCanLiveTogether) {
  window_c first("first", 32, 32, true);
  {
    window_c second("second", 16, 16, true);
    second.makeCurrent();
  }
  first.makeCurrent();
  EXPECT_EQ(32, first.getWidth());
}

}  // namespace

