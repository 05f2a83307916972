#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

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

// Vertical sync keeps swaps a refresh period apart where the driver cannot wait (the software
// driver on a virtual display, as the tests run): the window keeps the display's rate itself, or
// 60 Hz where the display names none (as a virtual display does), a period of 1/60 s, which the
// clock's whole nanoseconds hold as 16 666 666 ns; 31 swaps take at least 30 periods. Switched
// off, it no longer waits.
TEST(window_test, VerticalSyncKeepsSwapsARefreshPeriodApart) {
  window_c window("window test", 80, 60, true);
  window.makeCurrent();
  EXPECT_FALSE(window.pacesSwaps());
  EXPECT_EQ(0, window.pacedPeriod().count());
  ASSERT_TRUE(window.setVerticalSync(true));
  // A driver that waits for the refresh itself leaves the window nothing to keep.
  if (SDL_GL_GetSwapInterval() != 0) GTEST_SKIP() << "the driver keeps the refresh itself";
  ASSERT_TRUE(window.pacesSwaps());
  SDL_DisplayMode mode{};
  const int named = SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0;
  const std::chrono::nanoseconds period =
      named > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(1.0 / named))
                : std::chrono::nanoseconds(16666666);
  EXPECT_EQ(period.count(), std::chrono::duration_cast<std::chrono::nanoseconds>(window.pacedPeriod()).count())
      << named << " Hz named";
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 31; ++i) window.swapBuffers();
  const auto taken = std::chrono::steady_clock::now() - start;
  EXPECT_GE(std::chrono::duration_cast<std::chrono::nanoseconds>(taken).count(), 30 * period.count())
      << named << " Hz named";
  window.setVerticalSync(false);
  EXPECT_FALSE(window.pacesSwaps());
  EXPECT_EQ(0, window.pacedPeriod().count());
}

// The driver's own thread is asked for only where the user has not chosen: a user's "false" stays.
// Where the game chooses, the driver's notice of an option from the environment is left out,
// unless the user set a debug level of their own.
TEST(window_test, TheDriverThreadIsAskedForUnlessTheUserChose) {
  const char* const variables[] = {"mesa_glthread", "MESA_DEBUG"};
  std::string kept[2];
  bool saved[2];
  for (int i = 0; i < 2; ++i) {
    const char* value = std::getenv(variables[i]);
    saved[i] = value != nullptr;
    kept[i] = value ? value : "";
  }
  const struct {
    const char* before[2];
    const char* after[2];
  } rows[] = {
      {{nullptr, nullptr}, {"true", "silent"}},
      {{nullptr, "flush"}, {"true", "flush"}},
      {{"false", nullptr}, {"false", nullptr}},
      {{"true", nullptr}, {"true", nullptr}},
  };
  for (const auto& row : rows) {
    for (int i = 0; i < 2; ++i) {
      if (row.before[i])
        setenv(variables[i], row.before[i], 1);
      else
        unsetenv(variables[i]);
    }
    window_c::useDriverThread();
    for (int i = 0; i < 2; ++i) {
      const char* now = std::getenv(variables[i]);
      SCOPED_TRACE(std::string(variables[i]) + " before " + (row.before[i] ? row.before[i] : "unset"));
      if (row.after[i])
        EXPECT_STREQ(row.after[i], now);
      else
        EXPECT_EQ(nullptr, now);
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (saved[i])
      setenv(variables[i], kept[i].c_str(), 1);
    else
      unsetenv(variables[i]);
  }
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

// Points the process at a display that is not there for the life of the object.
class unreachable_display_c {
public:
  unreachable_display_c() {
    keep("DISPLAY", display_);
    keep("WAYLAND_DISPLAY", wayland_);
    setenv("DISPLAY", ":65533", 1);
    unsetenv("WAYLAND_DISPLAY");
  }
  ~unreachable_display_c() {
    restore("DISPLAY", display_);
    restore("WAYLAND_DISPLAY", wayland_);
  }

private:
  struct saved_s {
    bool set = false;
    std::string value;
  };
  static void keep(const char* _name, saved_s& _saved) {
    const char* value = std::getenv(_name);
    _saved.set = value != nullptr;
    _saved.value = value ? value : "";
  }
  static void restore(const char* _name, const saved_s& _saved) {
    if (_saved.set) {
      setenv(_name, _saved.value.c_str(), 1);
    } else {
      unsetenv(_name);
    }
  }
  saved_s display_, wayland_;
};

// SDL falls back to its off-screen driver when the display cannot be reached; that is no display.
TEST(window_test, UnreachableDisplayIsNoDisplayRatherThanAnOffScreenOne) {
  unreachable_display_c away;
  EXPECT_FALSE(window_c::isVideoAvailable());
  window_mode_c desktop = window_c::getDesktopMode();
  EXPECT_EQ(0, desktop.width);
  EXPECT_EQ(0, desktop.height);
  EXPECT_TRUE(window_c::getDisplayModes().empty());
  EXPECT_THROW(window_c("nowhere", 16, 16, true), std::runtime_error);
  EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_VIDEO));
}

// Asked for by name, the off-screen driver is taken.
TEST(window_test, OffScreenDriverIsTakenWhenAskedFor) {
  unreachable_display_c away;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  EXPECT_TRUE(window_c::isVideoAvailable());
  EXPECT_GT(window_c::getDesktopMode().width, 0);
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace

