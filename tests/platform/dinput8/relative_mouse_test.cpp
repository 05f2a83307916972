// The system mouse as the game reads it in flight and in the menus, on a real X server of the
// test's own with the pointer moved by xdotool (XTest, as a mouse moves it): a window covering the
// screen, the pointer at its right edge. In flight the pointer is hidden (the cursor module's null
// cursor); a motion further right, past the window's and the screen's edge, still reaches the
// mouse's X axis as counts. With a cursor shown (the menus) the pointer stops at the edge and the
// same motion counts nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <utility>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dinput8/dinput8.h"
#include "platform/window/cursor.h"
#include "platform/window/main_window.h"
#include "tests/platform/window/x_server.h"

namespace {

constexpr int screenWidth = 640, screenHeight = 480;
// The pointer is pushed right by pushRight, then down by markDown: the motion down always counts,
// and once it has come, whatever the push counted has come before it.
constexpr int pushRight = 100, markDown = 10;
// Long enough for a busy machine to deliver the motion; the reads stop as soon as it has come.
constexpr auto motionTimeout = std::chrono::seconds(20);
constexpr auto settleTime = std::chrono::milliseconds(300);

class relative_mouse_test : public ::testing::Test {
protected:
  void SetUp() override {
    if (!x_server_c::available() || std::system("command -v xdotool >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(server.start(screenWidth, screenHeight));
    const char* old = std::getenv("DISPLAY");
    hadDisplay = old != nullptr;
    if (old) oldDisplay = old;
    ::setenv("DISPLAY", server.display.c_str(), 1);

    window.reset(new main_window_c("relative mouse", screenWidth, screenHeight));
    window->show();
    window->setForeground();
    ASSERT_EQ(0, server.run("xdotool search --sync --onlyvisible --name 'relative mouse' windowfocus --sync "
                            ">/dev/null 2>&1"));
    drain();

    ASSERT_EQ(di_ok, diCreate(di_version, input));
    ASSERT_EQ(di_ok, input->createDevice(diGuidSysMouse, mouse));
    // X, Y and the wheel at their own offsets; a state of 12 bytes.
    format = {{nullptr, 0, di_obj_relaxis | diMakeInstance(0), 0},
              {nullptr, 4, di_obj_relaxis | diMakeInstance(1), 0},
              {nullptr, 8, di_obj_relaxis | diMakeInstance(2), 0}};
    const di_data_format_s f = {24, 16, di_df_relaxis, 12, uint32_t(format.size()), format.data()};
    ASSERT_EQ(di_ok, mouse->setDataFormat(f));
    ASSERT_EQ(di_ok, mouse->acquire());
  }
  void TearDown() override {
    mouse.reset();
    input.reset();
    window.reset();
    window_cursor::releaseSystemCursors();
    if (hadDisplay)
      ::setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

  // Takes the window's waiting events, so that the queue never fills.
  void drain() {
    window_message_c message;
    while (window->getPump().peek(message)) {
    }
  }
  // The mouse's X and Y counts since the last read.
  std::pair<int32_t, int32_t> read() {
    std::vector<uint8_t> state(12, 0);
    EXPECT_TRUE(diSucceeded(mouse->poll()));
    EXPECT_EQ(di_ok, mouse->getDeviceState(uint32_t(state.size()), state.data()));
    drain();
    int32_t x = 0, y = 0;
    std::memcpy(&x, state.data(), sizeof(x));
    std::memcpy(&y, state.data() + 4, sizeof(y));
    return {x, y};
  }
  // The X counts of a push right, gathered until the mark down has come or the time is up.
  int32_t pushAndMark() {
    if (server.run("xdotool mousemove_relative -- " + std::to_string(pushRight) + " 0 sleep 0.2 mousemove_relative -- 0 " +
                   std::to_string(markDown) + " >/dev/null 2>&1") != 0)
      return INT32_MIN;
    int32_t x = 0, y = 0;
    const auto end = std::chrono::steady_clock::now() + motionTimeout;
    while (y < markDown && std::chrono::steady_clock::now() < end) {
      const std::pair<int32_t, int32_t> counts = read();
      x += counts.first;
      y += counts.second;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(markDown, y) << "the mark";
    return x;
  }
  // The pointer to the window's right edge, then whatever that motion counted thrown away.
  void pointerToRightEdge() {
    ASSERT_EQ(0, server.run("xdotool mousemove --sync " + std::to_string(screenWidth - 1) + " " +
                            std::to_string(screenHeight / 2) + " >/dev/null 2>&1"));
    std::this_thread::sleep_for(settleTime);
    read();
  }
  x_server_c server;
  bool hadDisplay = false;
  std::string oldDisplay;
  std::unique_ptr<main_window_c> window;
  std::unique_ptr<di_input_c> input;
  std::unique_ptr<di_device_c> mouse;
  std::vector<di_object_format_s> format;
};

TEST_F(relative_mouse_test, InFlightAMotionPastTheEdgeStillCountsInTheMenusThePointerStopsThere) {
  // The menus: the arrow at the edge; the push right goes nowhere.
  window_cursor::setCursor(window_cursor::getSystemCursor(2));
  ASSERT_NO_FATAL_FAILURE(pointerToRightEdge());
  EXPECT_EQ(0, pushAndMark()) << "the ordinary pointer stops at the screen's edge";

  // In flight: the pointer hidden at the edge; the same push counts in full.
  ASSERT_NO_FATAL_FAILURE(pointerToRightEdge());
  window_cursor::setCursor(nullptr);
  std::this_thread::sleep_for(settleTime);
  read();
  EXPECT_EQ(pushRight, pushAndMark());

  // Back in the menus the pointer is ordinary again.
  window_cursor::setCursor(window_cursor::getSystemCursor(2));
  ASSERT_NO_FATAL_FAILURE(pointerToRightEdge());
  EXPECT_EQ(0, pushAndMark());
}

}  // namespace
