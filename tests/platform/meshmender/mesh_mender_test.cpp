#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "platform/meshmender/mesh_mender.h"

namespace {

using meshmender::vertex_s;

vertex_s vertex(float _x, float _y, float _z, float _s, float _t) {
  vertex_s v{};
  v.pos[0] = _x;
  v.pos[1] = _y;
  v.pos[2] = _z;
  v.s = _s;
  v.t = _t;
  return v;
}

void expectVec(const float* _v, float _x, float _y, float _z) {
  EXPECT_NEAR(_v[0], _x, 1e-5f);
  EXPECT_NEAR(_v[1], _y, 1e-5f);
  EXPECT_NEAR(_v[2], _z, 1e-5f);
}

bool mendDefault(std::vector<vertex_s>& _v, std::vector<uint32_t>& _i, std::vector<uint32_t>& _map,
                 float _normalCos, meshmender::existing_splits_e _splits = meshmender::respect_splits,
                 meshmender::cylindrical_e _cyl = meshmender::keep_wrapping) {
  return meshmender::mend(_v, _i, _map, _normalCos, 0.0f, 0.0f, 0.0f, meshmender::calculate_normals, _splits, _cyl);
}

TEST(MeshMender, FlatQuadGetsTangentAlongS) {
  std::vector<vertex_s> v = {vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 1, 0), vertex(1, 1, 0, 1, 1), vertex(0, 1, 0, 0, 1)};
  std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
  std::vector<uint32_t> map;
  ASSERT_TRUE(mendDefault(v, idx, map, 0.5f));
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(map, (std::vector<uint32_t>{0, 1, 2, 3}));
  for (const vertex_s& x : v) {
    expectVec(x.tangent, 1, 0, 0);
    expectVec(x.binormal, 0, 1, 0);
    expectVec(x.normal, 0, 0, 1);
  }
}

// A cube of eight shared corners with texture coordinates linear on every face.
void makeCube(std::vector<vertex_s>& _v, std::vector<uint32_t>& _i) {
  _v.clear();
  for (int n = 0; n < 8; ++n) {
    const float x = (n & 1) ? 1.0f : -1.0f, y = (n & 2) ? 1.0f : -1.0f, z = (n & 4) ? 1.0f : -1.0f;
    _v.push_back(vertex(x, y, z, x + z, y + z));
  }
  // Outward winding for (b - a) x (c - a).
  _i = {0, 2, 3, 0, 3, 1,  4, 5, 7, 4, 7, 6,  0, 1, 5, 0, 5, 4,
        2, 6, 7, 2, 7, 3,  0, 4, 6, 0, 6, 2,  1, 3, 7, 1, 7, 5};
}

TEST(MeshMender, CubeBelowEdgeAngleSplitsIntoFaceVertices) {
  std::vector<vertex_s> v;
  std::vector<uint32_t> idx, map;
  makeCube(v, idx);
  ASSERT_TRUE(mendDefault(v, idx, map, std::cos(1.0f)));  // crease of 57 degrees
  ASSERT_EQ(v.size(), 24u);
  ASSERT_EQ(map.size(), 24u);
  for (uint32_t n = 0; n < 8; ++n) EXPECT_EQ(map[n], n);
  for (size_t tri = 0; tri < idx.size(); tri += 3) {
    const vertex_s& a = v[idx[tri]];
    const vertex_s& b = v[idx[tri + 1]];
    const vertex_s& c = v[idx[tri + 2]];
    // The face normal is the axis on which all three corners agree.
    for (int axis = 0; axis < 3; ++axis) {
      if (a.pos[axis] == b.pos[axis] && b.pos[axis] == c.pos[axis]) {
        for (const vertex_s* x : {&a, &b, &c}) {
          EXPECT_NEAR(x->normal[axis], a.pos[axis], 1e-5f);
          EXPECT_NEAR(x->normal[(axis + 1) % 3], 0.0f, 1e-5f);
          EXPECT_NEAR(x->normal[(axis + 2) % 3], 0.0f, 1e-5f);
        }
      }
    }
    // Every vertex still sits where its source vertex sits.
    for (int c2 = 0; c2 < 3; ++c2) {
      const uint32_t i = idx[tri + c2];
      for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(v[i].pos[axis], v[map[i]].pos[axis]);
    }
  }
}

TEST(MeshMender, CubeAboveEdgeAngleStaysSmooth) {
  std::vector<vertex_s> v;
  std::vector<uint32_t> idx, map;
  makeCube(v, idx);
  ASSERT_TRUE(mendDefault(v, idx, map, -1.0f));
  ASSERT_EQ(v.size(), 8u);
  const float k = 1.0f / std::sqrt(3.0f);
  // Corner 7 is (1, 1, 1); its three faces weigh two triangles each.
  expectVec(v[7].normal, k, k, k);
}

// A cylinder side of eight segments whose ring shares its first vertex across the u seam.
TEST(MeshMender, CylinderSeamIsDuplicated) {
  std::vector<vertex_s> v;
  const int segments = 8;
  for (int ring = 0; ring < 2; ++ring)
    for (int n = 0; n < segments; ++n) {
      const float a = 6.2831853f * n / segments;
      v.push_back(vertex(std::cos(a), float(ring), std::sin(a), float(n) / segments, float(ring)));
    }
  std::vector<uint32_t> idx;
  for (int n = 0; n < segments; ++n) {
    const uint32_t a = n, b = (n + 1) % segments, c = b + segments, d = a + segments;
    idx.insert(idx.end(), {a, d, c, a, c, b});
  }
  std::vector<uint32_t> plainIdx = idx, map;
  std::vector<vertex_s> plain = v;
  ASSERT_TRUE(mendDefault(plain, plainIdx, map, -1.0f));
  // The seam quad's tangent runs backwards without the fix: vertices split there.
  const size_t withoutFix = plain.size();

  ASSERT_TRUE(mendDefault(v, idx, map, -1.0f, meshmender::respect_splits, meshmender::fix_cylindrical));
  ASSERT_EQ(v.size(), 18u);  // the two seam vertices, once each
  EXPECT_EQ(map[16], 8u);
  EXPECT_EQ(map[17], 0u);
  EXPECT_FLOAT_EQ(v[16].s, 1.0f);
  EXPECT_FLOAT_EQ(v[17].s, 1.0f);
  EXPECT_GT(withoutFix, 16u);
  // The last quad now uses the raised copies, and all tangents go the same way round.
  std::set<uint32_t> lastQuad(idx.end() - 6, idx.end());
  EXPECT_TRUE(lastQuad.count(16) && lastQuad.count(17));
  EXPECT_FALSE(lastQuad.count(0) || lastQuad.count(8));
  for (const vertex_s& x : v) {
    // Tangent along growing angle: (-sin a, 0, cos a) for vertex (cos a, y, sin a).
    EXPECT_GT(x.tangent[2] * x.pos[0] - x.tangent[0] * x.pos[2], 0.5f);
  }
}

TEST(MeshMender, SplitsAreRespectedOrSmoothedOver) {
  // Two triangles folded at 90 degrees along a shared edge held by separate vertices.
  std::vector<vertex_s> base = {vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 1, 0), vertex(0, 1, 0, 0, 1),
                                vertex(0, 0, 0, 0, 0), vertex(0, 0, -1, 1, 0), vertex(0, 1, 0, 0, 1)};
  std::vector<uint32_t> baseIdx = {0, 1, 2, 3, 4, 5};
  const float k = std::sqrt(0.5f);
  for (auto splits : {meshmender::respect_splits, meshmender::ignore_splits}) {
    std::vector<vertex_s> v = base;
    std::vector<uint32_t> idx = baseIdx, map;
    ASSERT_TRUE(mendDefault(v, idx, map, -1.0f, splits));
    ASSERT_EQ(v.size(), 6u);
    if (splits == meshmender::respect_splits) {
      expectVec(v[0].normal, 0, 0, 1);
      expectVec(v[3].normal, 1, 0, 0);
    } else {
      expectVec(v[0].normal, k, 0, k);
      expectVec(v[3].normal, k, 0, k);
    }
  }
}

TEST(MeshMender, BadIndexListsAreRefused) {
  std::vector<vertex_s> v = {vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 1, 0), vertex(0, 1, 0, 0, 1)};
  for (const std::vector<uint32_t>& bad : {std::vector<uint32_t>{0, 1, 3}, std::vector<uint32_t>{0, 1}}) {
    std::vector<vertex_s> copy = v;
    std::vector<uint32_t> idx = bad, map;
    EXPECT_FALSE(mendDefault(copy, idx, map, 0.5f));
    EXPECT_EQ(idx, bad);
    EXPECT_EQ(copy.size(), 3u);
  }
}

}  // namespace
