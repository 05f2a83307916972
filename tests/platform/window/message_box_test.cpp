// The error box where none can open: the error stream says why, once, so that the player learns
// what would bring the box (the error itself is already there, written by the caller).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/window/message_box.h"

namespace {

// Sets a variable of the environment (or removes it, for nullptr) for the life of the guard.
class variable_guard_c {
public:
  variable_guard_c(const char* _name, const char* _value) : name(_name) {
    const char* old = std::getenv(_name);
    had = old != nullptr;
    if (had) kept = old;
    if (_value)
      ::setenv(_name, _value, 1);
    else
      ::unsetenv(_name);
  }
  ~variable_guard_c() {
    if (had)
      ::setenv(name, kept.c_str(), 1);
    else
      ::unsetenv(name);
  }

private:
  const char* name;
  bool had = false;
  std::string kept;
};

TEST(message_box_test, WithoutADisplayTheErrorStreamSaysWhyNoBoxOpened) {
  const variable_guard_c display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
      log(message_box_c::logVariable, nullptr);
  message_box_c::setRecording(false);
  testing::internal::CaptureStderr();
  message_box_c::show("Exception", "Vaz Odiz critical error: x.lua:3: boom\n");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, errors.find("the error box \"Exception\" could not be shown (")) << errors;
  EXPECT_NE(std::string::npos, errors.find("); on X it needs zenity or the X server's core fonts (Debian: xfonts-base)\n"))
      << errors;
  EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << errors;
}

}  // namespace
