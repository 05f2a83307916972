// The rectangle arithmetic of the pending depth fill: cutting the rectangles still to fill by the
// reach of a pass, and joining the rectangles of nearby objects.

#include <gtest/gtest.h>

#include <vector>

#include "render/d3d9/depth_fill.h"

namespace {

constexpr int GRID = 24;

// How many of the rectangles cover each pixel of a GRID x GRID area.
std::vector<int> coverage(const std::vector<pixel_rect_s>& _rects) {
  std::vector<int> counts(GRID * GRID, 0);
  for (const pixel_rect_s& r : _rects)
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) ++counts[size_t(y * GRID + x)];
  return counts;
}

bool inside(const pixel_rect_s& _r, int _x, int _y) { return _x >= _r.x0 && _x < _r.x1 && _y >= _r.y0 && _y < _r.y1; }

TEST(DepthFillRectsTest, ACutSplitsEveryPixelOnceIntoTheInsideOrTheRest) {
  const struct {
    const char* what;
    std::vector<pixel_rect_s> rects;
    pixel_rect_s cut;
  } cases[] = {
      {"cut in the middle", {{0, 0, 20, 20}}, {5, 6, 12, 9}},
      {"cut over a corner", {{4, 4, 20, 20}}, {0, 0, 8, 10}},
      {"cut across the whole width", {{2, 2, 20, 20}}, {0, 8, 24, 12}},
      {"cut holding the rectangle", {{3, 3, 9, 9}}, {0, 0, 24, 24}},
      {"cut beside the rectangle", {{0, 0, 10, 10}}, {10, 0, 20, 10}},
      {"empty cut", {{0, 0, 10, 10}}, {5, 5, 5, 9}},
      {"two rectangles, one touched", {{0, 0, 8, 8}, {12, 12, 20, 20}}, {14, 0, 24, 16}},
      {"overlapping rectangles", {{0, 0, 12, 12}, {6, 6, 18, 18}}, {4, 4, 14, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pixel_rect_s> rest = c.rects, in;
    cutRects(rest, c.cut, in);
    const std::vector<int> before = coverage(c.rects), after = coverage(rest), got = coverage(in);
    for (int y = 0; y < GRID; ++y) {
      for (int x = 0; x < GRID; ++x) {
        const size_t i = size_t(y * GRID + x);
        const bool covered = before[i] > 0;
        // Inside the cut: filled now, exactly once when any rectangle covers it (overlaps of the
        // rectangles themselves may give it twice); outside it: left for later as before.
        EXPECT_EQ(inside(c.cut, x, y) ? 0 : before[i], after[i]) << x << "," << y;
        EXPECT_EQ(inside(c.cut, x, y) && covered, got[i] > 0) << x << "," << y;
      }
    }
    for (const pixel_rect_s& r : rest) EXPECT_FALSE(r.isEmpty());
    for (const pixel_rect_s& r : in) EXPECT_FALSE(r.isEmpty());
  }
}

TEST(DepthFillRectsTest, NearRectanglesAreJoinedAndFarOnesKept) {
  // Two 40 x 40 squares side by side make one; a square far away stays apart.
  std::vector<pixel_rect_s> rects = {{0, 0, 40, 40}, {42, 0, 82, 40}, {500, 500, 540, 540}};
  mergeNearRects(rects);
  ASSERT_EQ(2u, rects.size());
  EXPECT_EQ(0, rects[0].x0);
  EXPECT_EQ(82, rects[0].x1);
  EXPECT_EQ(500, rects[1].x0);

  // A chain: each joined pair reaches the next.
  std::vector<pixel_rect_s> chain = {{0, 0, 30, 30}, {60, 0, 90, 30}, {30, 0, 60, 30}};
  mergeNearRects(chain);
  ASSERT_EQ(1u, chain.size());
  EXPECT_EQ(90, chain[0].x1);

  // Opposite corners of a large area stay two.
  std::vector<pixel_rect_s> corners = {{0, 0, 50, 50}, {900, 700, 1000, 760}};
  mergeNearRects(corners);
  EXPECT_EQ(2u, corners.size());
}

}  // namespace
