// The rectangle arithmetic of the pending depth fill: cutting the rectangles still to fill by the
// reach of a pass, and joining the rectangles of nearby objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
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

// The join as first written: after every join the pairs are looked at again from the start.
std::vector<pixel_rect_s> joinedFromTheStart(std::vector<pixel_rect_s> _rects) {
  const auto area = [](const pixel_rect_s& _r) { return int64_t(_r.x1 - _r.x0) * int64_t(_r.y1 - _r.y0); };
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < _rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < _rects.size() && !merged; ++j) {
        const pixel_rect_s a = _rects[i], b = _rects[j];
        const pixel_rect_s both{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                                std::max(a.y1, b.y1)};
        if (area(both) > area(a) + area(b) + 64 * 64)
          continue;
        _rects[i] = both;
        _rects.erase(_rects.begin() + std::ptrdiff_t(j));
        merged = true;
      }
  }
  return _rects;
}

TEST(DepthFillRectsTest, TheJoinGivesWhatJoiningFromTheStartAfterEveryJoinGives) {
  // Rectangles of 4 to 80 pixels a side scattered over 1024 x 768 (many near pairs, chains, joins
  // that reach back to earlier rectangles), up to the count still joined pair by pair.
  std::mt19937 rng(7);
  for (const size_t count : {size_t(2), size_t(9), size_t(40), size_t(120), MAX_JOINED_RECTS}) {
    for (int round = 0; round < (count > 100 ? 4 : 20); ++round) {
      std::vector<pixel_rect_s> rects;
      for (size_t i = 0; i < count; ++i) {
        const int x = int(rng() % 1024), y = int(rng() % 768);
        rects.push_back({x, y, x + 4 + int(rng() % 77), y + 4 + int(rng() % 77)});
      }
      const std::vector<pixel_rect_s> expected = joinedFromTheStart(rects);
      mergeNearRects(rects);
      ASSERT_EQ(rects.size(), expected.size()) << count << " rectangles, round " << round;
      for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].x0, expected[i].x0);
        EXPECT_EQ(rects[i].y0, expected[i].y0);
        EXPECT_EQ(rects[i].x1, expected[i].x1);
        EXPECT_EQ(rects[i].y1, expected[i].y1);
      }
    }
  }
}

TEST(DepthFillRectsTest, PastTheBoundTheRectanglesBecomeTheOneAroundThem) {
  // A heads-up display of many marks far apart: each pair stays apart, so joined pair by pair they
  // would be as many fills (and n^3 tests); past the bound they are one fill around them all.
  for (const size_t count : {MAX_JOINED_RECTS + 1, size_t(5000)}) {
    std::vector<pixel_rect_s> rects;
    for (size_t i = 0; i < count; ++i) {
      const int x = 10 + int(i % 100) * 200, y = 20 + int(i / 100) * 200;
      rects.push_back({x, y, x + 70, y + 70});
    }
    const pixel_rect_s last = rects.back();
    mergeNearRects(rects);
    ASSERT_EQ(rects.size(), 1u) << count;
    EXPECT_EQ(rects[0].x0, 10);
    EXPECT_EQ(rects[0].y0, 20);
    EXPECT_EQ(rects[0].x1, count > 100 ? 10 + 99 * 200 + 70 : last.x1);
    EXPECT_EQ(rects[0].y1, last.y1);
  }
  // At the bound they are still joined pair by pair: far apart, all stay.
  std::vector<pixel_rect_s> apart;
  for (size_t i = 0; i < MAX_JOINED_RECTS; ++i) apart.push_back({int(i) * 200, 0, int(i) * 200 + 70, 70});
  mergeNearRects(apart);
  EXPECT_EQ(apart.size(), MAX_JOINED_RECTS);
}

}  // namespace
