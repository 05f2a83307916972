/*
 * Checks cursor creation, selection and release without a window, with one, and across two windows
 * in turn. Cursors built from pixel data are destroyed one by one by their maker, while system
 * cursors are shared per number and released together. The first test needs to run while no window
 * exists.
 */
#include "platform/window/cursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/window/window.h"

namespace {

// A 4 x 2 cursor: colour rows of 12 bytes, mask rows of 2 bytes; the left half shows the screen.
struct small_cursor_c {
  std::vector<uint8_t> colour = std::vector<uint8_t>(24, 200);
  // 0xCF is 11001111 in bits: of the four pixels in the top bits, the first two are set and show
  // the screen. The 0xFF fills the row to 2 bytes.
  std::vector<uint8_t> mask = {0xCF, 0xFF, 0xCF, 0xFF};
};

TEST(window_cursor_test, NothingHappensBeforeTheWindowExists) {
  small_cursor_c bits;
  EXPECT_EQ(nullptr, window_cursor::createCursor(bits.colour.data(), 12, bits.mask.data(), 2, 4, 2, 0, 0));
  EXPECT_EQ(nullptr, window_cursor::getSystemCursor(2));
  window_cursor::setCursor(nullptr);
  window_cursor::destroyCursor(nullptr);
  int w = 0, h = 0;
  window_cursor::getCursorSize(w, h);
  EXPECT_EQ(32, w);
  EXPECT_EQ(32, h);
}

TEST(window_cursor_test, ColourAndSystemCursorsWithAWindow) {
  window_c window("cursor test", 64, 64, true);
  small_cursor_c bits;
  void* cursor = window_cursor::createCursor(bits.colour.data(), 12, bits.mask.data(), 2, 4, 2, 1, 1);
  ASSERT_NE(nullptr, cursor);
  window_cursor::setCursor(cursor);
  window_cursor::setCursor(nullptr);  // hides the pointer

  void* arrow = window_cursor::getSystemCursor(2);
  EXPECT_NE(nullptr, arrow);
  EXPECT_EQ(arrow, window_cursor::getSystemCursor(2));  // made once
  EXPECT_NE(nullptr, window_cursor::getSystemCursor(14));
  // Numbers 0 and 15 have no system cursor and give null, unlike 2 and 14.
  EXPECT_EQ(nullptr, window_cursor::getSystemCursor(0));
  EXPECT_EQ(nullptr, window_cursor::getSystemCursor(15));
  window_cursor::setCursor(arrow);

  window_cursor::destroyCursor(cursor);
  window_cursor::releaseSystemCursors();
}

TEST(window_cursor_test, SystemCursorsSurviveTheVideoRestarting) {
  {
    window_c first("first", 16, 16, true);
    // Left unreleased on purpose: the window goes while this cursor is set, and the next window
    // must still get a usable one.
    window_cursor::setCursor(window_cursor::getSystemCursor(14));
  }
  window_c second("second", 16, 16, true);
  void* wait = window_cursor::getSystemCursor(14);
  ASSERT_NE(nullptr, wait);
  window_cursor::setCursor(wait);
  window_cursor::releaseSystemCursors();
}

}  // namespace
