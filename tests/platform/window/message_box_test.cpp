// The error box where none can open: the error stream says why, once, so that the player learns
// what would bring the box (the error itself is already there, written by the caller).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/window/message_box.h"

namespace {

// This executable stands in for the game's: started afresh as the error box's process, it shows
// the box, as the game's main does first thing.
const bool boxEntry = (message_box_c::enterBoxProcess(), true);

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

// The box's text is wrapped to the screen: lines of at most so many characters (not bytes), broken
// at the last space within them, and at most so many rows, the last telling that more followed.
TEST(message_box_test, TheTextIsWrappedToColumnsAndRows) {
  const struct {
    const char* text;
    size_t columns, rows;
    const char* wrapped;
  } rows[] = {
      {"short line", 10, 5, "short line"},
      {"abcdefghijklmno", 10, 5, "abcdefghij\nklmno"},
      {"alpha beta gamma", 10, 5, "alpha beta\ngamma"},
      {"one two three four", 8, 5, "one two\nthree\nfour"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, 5, "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\n\xc3\xa9"},
      {"a\nbb bb", 3, 5, "a\nbb\nbb"},
      {"l1\nl2\nl3\nl4", 5, 4, "l1\nl2\nl3\nl4"},
      {"l1\nl2\nl3\nl4", 5, 3, "l1\nl2\n..."},
      {"abcdefgh", 2, 3, "ab\ncd\n..."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.wrapped, message_box_c::wrapText(row.text, row.columns, row.rows)) << row.text;
}

// The columns and rows of a screen: its size less the box's frame (120 pixels) in characters of 9
// and lines of 18 pixels; an unknown screen counts as 1024 x 768; a tiny one still gets 20 x 4.
TEST(message_box_test, AScreenOfSoManyPixelsTakesSoManyColumnsAndRows) {
  const struct {
    int width, height;
    size_t columns, rows;
  } screens[] = {{1024, 768, 100, 36}, {1280, 1024, 128, 50}, {0, 0, 100, 36}, {100, 50, 20, 4}};
  for (const auto& screen : screens) {
    EXPECT_EQ(screen.columns, message_box_c::columnsFor(screen.width)) << screen.width;
    EXPECT_EQ(screen.rows, message_box_c::rowsFor(screen.height)) << screen.height;
  }
}

}  // namespace
