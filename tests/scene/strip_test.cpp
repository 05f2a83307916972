#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "scene/strip.h"

namespace {

using triangle_t = std::array<int, 3>;

// The same triangle with the same winding compares equal: rotated to start at its least index.
triangle_t normalized(int _a, int _b, int _c) {
  if (_b < _a && _b < _c) return {_b, _c, _a};
  if (_c < _a && _c < _b) return {_c, _a, _b};
  return {_a, _b, _c};
}

struct strip_result_t {
  std::vector<uint16_t> indices;
  std::map<triangle_t, int> triangles;  // non-degenerate triangles of the strip and their counts
  int longestRun = 0;                   // most non-degenerate triangles in a row
};

strip_result_t strip(const std::vector<uint32_t>& _indices, unsigned _cacheSize = 24) {
  setStripCacheSize(_cacheSize);
  std::unique_ptr<primitive_group_c[]> groups;
  uint16_t count = 0;
  EXPECT_TRUE(generate_strips(_indices.data(), uint32_t(_indices.size()), groups, count));
  setStripCacheSize(16);
  strip_result_t r;
  EXPECT_EQ(count, 1);
  if (count != 1) return r;
  EXPECT_EQ(groups[0].type, uint32_t(primitive_group_c::triangle_strip));
  r.indices.assign(groups[0].indices.get(), groups[0].indices.get() + groups[0].numIndices);
  int run = 0;
  for (size_t i = 0; i + 2 < r.indices.size(); ++i) {
    int a = r.indices[i], b = r.indices[i + 1], c = r.indices[i + 2];
    if (a == b || b == c || a == c) {
      run = 0;
      continue;
    }
    if (i % 2) std::swap(a, b);  // odd triangles of a strip are wound the other way
    ++r.triangles[normalized(a, b, c)];
    r.longestRun = std::max(r.longestRun, ++run);
  }
  return r;
}

// The non-degenerate input triangles with their winding; a repeat in the same vertex order counts
// once, the same triangle starting at another vertex counts again.
std::map<triangle_t, int> expected(const std::vector<uint32_t>& _indices) {
  std::set<triangle_t> given;
  std::map<triangle_t, int> m;
  for (size_t k = 0; k + 2 < _indices.size(); k += 3) {
    const int a = _indices[k], b = _indices[k + 1], c = _indices[k + 2];
    if (a == b || b == c || a == c || !given.insert({a, b, c}).second) continue;
    ++m[normalized(a, b, c)];
  }
  return m;
}

// Quads in a row: vertices 2i (bottom) and 2i + 1 (top), two triangles per quad, one winding.
std::vector<uint32_t> band(int _quads) {
  std::vector<uint32_t> indices;
  for (int i = 0; i < _quads; ++i) {
    const uint32_t b0 = 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    indices.insert(indices.end(), {b0, b1, t0, t0, b1, t1});
  }
  return indices;
}

}  // namespace

TEST(Strip, SmallCases) {
  struct case_t {
    const char* name;
    std::vector<uint32_t> indices;
    size_t stripLength;
  };
  const case_t cases[] = {
      {"single", {5, 9, 2}, 3},
      {"pair", {0, 1, 2, 2, 1, 3}, 4},
      {"twice", {0, 1, 2, 0, 1, 2}, 3},
      {"degenerate", {4, 4, 1, 0, 1, 2, 7, 8, 7}, 3},
      {"empty", {}, 0},
      {"only degenerate", {1, 1, 1}, 0},
      {"ragged", {0, 1, 2, 3}, 3},
      {"double-sided", {0, 1, 2, 0, 2, 1}, 9},
  };
  for (const case_t& c : cases) {
    const strip_result_t r = strip(c.indices);
    EXPECT_EQ(r.indices.size(), c.stripLength) << c.name;
    EXPECT_EQ(r.triangles, expected(c.indices)) << c.name;
  }
  EXPECT_EQ(strip({5, 9, 2}).indices, (std::vector<uint16_t>{5, 9, 2}));
}

TEST(Strip, ThreeTrianglesOnOneEdge) {
  // (0, 1) carries three faces: the third gets no neighbour there and is stripped apart.
  const std::vector<uint32_t> indices = {0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 4, 5};
  const strip_result_t r = strip(indices);
  EXPECT_EQ(r.triangles, expected(indices));
}

TEST(Strip, TrianglesWoundAgainstTheirNeighbourKeepTheirWinding) {
  const std::vector<uint32_t> indices = {0, 1, 2, 0, 1, 3, 3, 1, 4};
  EXPECT_EQ(strip(indices).triangles, expected(indices));
}

TEST(Strip, LongBandIsCutToTheCacheSize) {
  const std::vector<uint32_t> indices = band(50);
  const strip_result_t r = strip(indices, 24);
  EXPECT_EQ(r.triangles, expected(indices));
  EXPECT_LE(r.longestRun, 18);
  EXPECT_GE(r.longestRun, 10);
  // Fewer indices than the list, joins included.
  EXPECT_LT(r.indices.size(), indices.size() / 2);
}

TEST(Strip, RandomMeshesKeepEveryTriangleOnce) {
  std::mt19937 random(12345);
  for (int round = 0; round < 60; ++round) {
    const int w = 2 + int(random() % 14), h = 2 + int(random() % 14);
    const bool torus = random() % 2;
    const unsigned cacheSize = std::vector<unsigned>{1, 8, 16, 24, 40}[random() % 5];
    const int vertices = (w + 1) * (h + 1);
    std::vector<uint32_t> label(vertices);
    std::iota(label.begin(), label.end(), 0u);
    std::shuffle(label.begin(), label.end(), random);
    auto vertex = [&](int _x, int _y) {
      if (torus) {
        _x %= w;
        _y %= h;
      }
      return label[_y * (w + 1) + _x];
    };

    std::vector<triangle_t> triangles;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int a = vertex(x, y), b = vertex(x + 1, y), c = vertex(x, y + 1), d = vertex(x + 1, y + 1);
        if (random() % 2) {
          triangles.push_back({a, b, d});
          triangles.push_back({a, d, c});
        } else {
          triangles.push_back({a, b, c});
          triangles.push_back({b, d, c});
        }
      }
    }
    std::vector<triangle_t> kept;
    for (triangle_t t : triangles) {
      if (random() % 10 < 2) continue;
      std::rotate(t.begin(), t.begin() + random() % 3, t.end());
      kept.push_back(t);
      if (random() % 20 == 0) kept.push_back(t);  // an exact repeat
      if (random() % 30 == 0) kept.push_back({t[0], t[0], t[1]});
    }
    std::shuffle(kept.begin(), kept.end(), random);
    std::vector<uint32_t> indices;
    for (const triangle_t& t : kept) indices.insert(indices.end(), t.begin(), t.end());

    const strip_result_t r = strip(indices, cacheSize);
    const int effective = cacheSize > 7 ? int(cacheSize) - 6 : 1;
    EXPECT_EQ(r.triangles, expected(indices)) << "round " << round << " w " << w << " h " << h << " torus " << torus
                                               << " cache " << cacheSize;
    EXPECT_LE(r.longestRun, effective + 3) << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Strip, RandomTriangleSoups) {
  // Few vertices, many triangles: edges with many faces, faces wound every way.
  std::mt19937 random(777);
  for (int round = 0; round < 300; ++round) {
    const int vertices = 4 + int(random() % 20);
    const int triangles = 1 + int(random() % 60);
    std::vector<uint32_t> indices;
    for (int i = 0; i < 3 * triangles; ++i) indices.push_back(uint32_t(random() % vertices));
    const unsigned cacheSize = std::vector<unsigned>{1, 9, 24}[random() % 3];
    const strip_result_t r = strip(indices, cacheSize);
    EXPECT_EQ(r.triangles, expected(indices)) << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
}

namespace {

// A w × h grid of quads, two triangles each, listed row by row; with _shuffle the triangles are
// dealt out in a fixed scrambled order, so seed picking matters.
std::vector<uint32_t> grid(int _w, int _h, bool _shuffle) {
  std::vector<std::array<uint32_t, 3>> triangles;
  for (int y = 0; y < _h; ++y)
    for (int x = 0; x < _w; ++x) {
      const uint32_t a = uint32_t(y * (_w + 1) + x), b = a + 1, c = a + uint32_t(_w + 1), d = c + 1;
      triangles.push_back({a, b, c});
      triangles.push_back({c, b, d});
    }
  if (_shuffle) {
    // A fixed permutation: every 7th triangle, wrapping (7 is prime to the counts used below).
    std::vector<std::array<uint32_t, 3>> dealt;
    for (size_t k = 0; k < triangles.size(); ++k) dealt.push_back(triangles[(k * 7) % triangles.size()]);
    triangles.swap(dealt);
  }
  std::vector<uint32_t> indices;
  for (const auto& t : triangles) indices.insert(indices.end(), t.begin(), t.end());
  return indices;
}

// A grid whose every quad's diagonal carries a third triangle, out to a vertex of its own: those
// triangles get no neighbour through the diagonal.
std::vector<uint32_t> finnedGrid(int _w, int _h) {
  std::vector<uint32_t> indices = grid(_w, _h, false);
  uint32_t fin = uint32_t((_w + 1) * (_h + 1));
  for (int y = 0; y < _h; ++y)
    for (int x = 0; x < _w; ++x) {
      const uint32_t a = uint32_t(y * (_w + 1) + x), b = a + 1, c = a + uint32_t(_w + 1);
      indices.insert(indices.end(), {c, b, fin++});
    }
  return indices;
}

uint32_t fnv(const std::vector<uint16_t>& _v) {
  uint32_t h = 2166136261u;
  for (uint16_t x : _v) {
    h = (h ^ (x & 0xFF)) * 16777619u;
    h = (h ^ (x >> 8)) * 16777619u;
  }
  return h;
}

}  // namespace

// The strips of a few fixed meshes, pinned: which seeds are tried (the first boundary face, then
// the jump 0, 0.1, … falling back to 0.05), which trial wins and how runs are ordered all decide
// these lists, and the mesh decides from their length whether to keep the strip.
TEST(Strip, FixedMeshesGiveTheirPinnedStrips) {
  const struct {
    const char* name;
    std::vector<uint32_t> indices;
    size_t length;
    uint32_t hash;
  } cases[] = {
      {"band of 50", band(50), 125, 1841785192u},
      {"grid 8x8", grid(8, 8, false), 217, 3517120869u},
      {"scrambled grid 9x5", grid(9, 5, true), 158, 178459317u},
      {"scrambled grid 13x11", grid(13, 11, true), 409, 3735491451u},
      // Hundreds of pieces, many of them equal in cache hits: the ordering's tie rule decides.
      {"grid 90x70", grid(90, 70, false), 16078, 2992698364u},
      {"scrambled grid 60x40", grid(60, 40, true), 6305, 1127044186u},
      {"finned grid 6x5", finnedGrid(6, 5), 283, 1904757596u},
  };
  for (const auto& c : cases) {
    const strip_result_t r = strip(c.indices, 24);
    EXPECT_EQ(r.triangles, expected(c.indices)) << c.name;
    EXPECT_EQ(r.indices.size(), c.length) << c.name;
    EXPECT_EQ(fnv(r.indices), c.hash) << c.name;
  }
}
