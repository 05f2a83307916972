#include "scene/primitive_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/mesh.h"
#include "scene/teapot_data.h"

namespace {

// Twice the signed area normal of triangle (a, b, c) dotted with the direction from the origin
// (or the axis) to its centroid: positive for a triangle that faces outwards.
float outwardness(const vec3_c& _a, const vec3_c& _b, const vec3_c& _c, const vec3_c& _centre)
{
  vec3_c n;
  n.setCrossProduct(_b - _a, _c - _a);
  const vec3_c g = (_a + _b + _c) * (1.0f / 3.0f) - _centre;
  return n.x * g.x + n.y * g.y + n.z * g.z;
}

TEST(PrimitiveMeshes, QuadOfOneSegment)
{
  q7e::mesh_c mesh;
  std::string name;
  ASSERT_TRUE(buildQuadMesh(2.0f, 1, mesh, name));
  EXPECT_EQ(name, "(quad s=2 g=1)");
  EXPECT_EQ(mesh.type, PRIMITIVE_TRIANGLES);
  ASSERT_EQ(mesh.positions.size(), 4u);
  EXPECT_EQ(mesh.positions[0], vec3_c(-1, 0, 1));
  EXPECT_EQ(mesh.positions[1], vec3_c(1, 0, 1));
  EXPECT_EQ(mesh.positions[2], vec3_c(-1, 0, -1));
  EXPECT_EQ(mesh.positions[3], vec3_c(1, 0, -1));
  EXPECT_EQ(mesh.uvs[0][3], vec2_c(1, 1));
  EXPECT_EQ(mesh.tangents[0], vec3_c(1, 0, 0));
  EXPECT_EQ(mesh.binormals[0], vec3_c(0, 0, -1));
  EXPECT_EQ(mesh.normals[0], vec3_c(0, 1, 0));
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 3, 2, 0, 1, 3}));
  EXPECT_TRUE(mesh.isConsistent());
  // Both triangles face up, along the normal.
  for (int t = 0; t < 2; ++t) {
    vec3_c n;
    const auto& p = mesh.positions;
    const auto& i = mesh.indices;
    n.setCrossProduct(p[i[3 * t + 1]] - p[i[3 * t]], p[i[3 * t + 2]] - p[i[3 * t]]);
    EXPECT_GT(n.y, 0.0f);
  }
}

TEST(PrimitiveMeshes, BoxCornersAndOutwardFaces)
{
  q7e::mesh_c mesh;
  std::string name;
  ASSERT_TRUE(buildBoxMesh(vec3_c(2, 4, 6), mesh, name));
  EXPECT_EQ(name, "(box e=2x4x6)");
  ASSERT_EQ(mesh.positions.size(), 36u);
  EXPECT_TRUE(mesh.indices.empty());
  for (const vec3_c& p : mesh.positions) {
    EXPECT_EQ(std::fabs(p.x), 1.0f);
    EXPECT_EQ(std::fabs(p.y), 2.0f);
    EXPECT_EQ(std::fabs(p.z), 3.0f);
  }
  for (size_t v = 0; v < 36; v += 3) {
    vec3_c n;
    n.setCrossProduct(mesh.positions[v + 1] - mesh.positions[v], mesh.positions[v + 2] - mesh.positions[v]);
    n.normalize();
    EXPECT_EQ(n, mesh.normals[v]) << v;
    EXPECT_GT(outwardness(mesh.positions[v], mesh.positions[v + 1], mesh.positions[v + 2], vec3_c(0, 0, 0)), 0.0f);
  }
  EXPECT_EQ(mesh.normals[0], vec3_c(-1, 0, 0));

  // The faces in their order, each as the triangles (c0, c1, c3) and (c1, c2, c3).
  const vec3_c corner[8] = {{-1, -2, -3}, {-1, -2, 3}, {-1, 2, 3}, {-1, 2, -3},
                            {1, -2, -3},  {1, -2, 3},  {1, 2, 3},  {1, 2, -3}};
  const int faces[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {7, 6, 5, 4}, {4, 5, 1, 0}, {5, 6, 2, 1}, {7, 4, 0, 3}};
  const vec3_c normal[6] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const int order[6] = {0, 1, 3, 1, 2, 3};
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(corner[faces[f][order[k]]], mesh.positions[6 * f + k]) << f << " " << k;
      EXPECT_EQ(normal[f], mesh.normals[6 * f + k]) << f << " " << k;
    }
}

TEST(PrimitiveMeshes, StripCountsAndFirstVertices)
{
  q7e::mesh_c mesh;
  std::string name;

  ASSERT_TRUE(buildSphereMesh(1.0f, 4, 2, mesh, name));
  EXPECT_EQ(name, "(sphere r=1 s=4x2)");
  EXPECT_EQ(mesh.type, PRIMITIVE_TRIANGLE_STRIP);
  EXPECT_EQ(mesh.positions.size(), 20u);
  EXPECT_EQ(mesh.positions[0], vec3_c(0, 1, 0));
  EXPECT_EQ(mesh.normals[0], vec3_c(0, 1, 0));
  // The last ring ends at the bottom pole.
  EXPECT_NEAR(mesh.positions.back().y, -1.0f, 1e-6f);

  ASSERT_TRUE(buildCylinderMesh(1.0f, 2.0f, 8, 1, mesh, name));
  EXPECT_EQ(name, "(cylinder r=1 h=2 s=8x1)");
  EXPECT_EQ(mesh.positions.size(), 54u);
  EXPECT_EQ(mesh.positions[0], vec3_c(0, -1, 0));
  EXPECT_EQ(mesh.positions[1], vec3_c(0, -1, -1));
  EXPECT_EQ(mesh.normals[1], vec3_c(0, -1, 0));
  EXPECT_EQ(mesh.positions[18], vec3_c(0, -1, -1));   // side starts on the bottom rim
  EXPECT_EQ(mesh.normals[18], vec3_c(0, 0, -1));
  EXPECT_EQ(mesh.positions[53], vec3_c(0, 1, 0));     // top cap ends at its centre
  EXPECT_EQ(mesh.positions[17], mesh.positions[18]);  // pieces join without extra vertices

  ASSERT_TRUE(buildConeMesh(1.0f, 2.0f, 8, 2, mesh, name));
  EXPECT_EQ(name, "(cone r=1 h=2 s=8x2)");
  EXPECT_EQ(mesh.positions.size(), 2u * 9u * 3u);
  EXPECT_NEAR(mesh.positions.back().y, 1.0f, 1e-6f);
  EXPECT_NEAR(mesh.positions.back().z, 0.0f, 1e-6f);
  const float k = 0.5f / std::sqrt(1.25f);
  EXPECT_NEAR(mesh.normals[18].y, k, 1e-6f);

  ASSERT_TRUE(buildTorusMesh(1.0f, 1.0f, 8, 8, mesh, name));
  EXPECT_EQ(name, "(torus ir=1 or=1 s=8x8)");
  EXPECT_EQ(mesh.positions.size(), 2u * 9u * 8u);
}

// A cone's side normal is (sin φ, k, −cos φ) times the fast inverse square root of
// sin² φ + cos² φ + k², summed in that order, to the last bit.
TEST(PrimitiveMeshes, ConeSideNormalsSumTheirSquaresInOrder)
{
  const int s = 37, t = 3;
  const float radius = 1.3f, height = 2.1f;
  q7e::mesh_c mesh;
  std::string name;
  ASSERT_TRUE(buildConeMesh(radius, height, s, t, mesh, name));
  const size_t sideStart = 2u * size_t(s + 1);  // after the base cap
  ASSERT_EQ(mesh.normals.size(), sideStart + 2u * size_t(s + 1) * size_t(t));
  const float k = radius / height;
  const float step = 6.2831855f / float(s);
  for (int band = 0; band < t; ++band) {
    for (int j = 0; j <= s; ++j) {
      const long double a = j == s ? 0.0f : float(j) * step;
      const float sine = float(std::sin(a)), cosine = float(std::cos(a));
      const float squareLength = sine * sine + cosine * cosine + k * k;
      const double f = fastInvSqrt(squareLength);
      const vec3_c expected(float(sine * f), float(k * f), float(-cosine * f));
      const size_t at = sideStart + 2u * (size_t(band) * size_t(s + 1) + size_t(j));
      for (size_t v : {at, at + 1}) {
        EXPECT_EQ(mesh.normals[v].x, expected.x) << band << " " << j;
        EXPECT_EQ(mesh.normals[v].y, expected.y) << band << " " << j;
        EXPECT_EQ(mesh.normals[v].z, expected.z) << band << " " << j;
      }
    }
  }
}

TEST(PrimitiveMeshes, StripTrianglesFaceOutwards)
{
  q7e::mesh_c meshes[3];
  std::string name;
  ASSERT_TRUE(buildSphereMesh(2.0f, 12, 6, meshes[0], name));
  ASSERT_TRUE(buildCylinderMesh(1.0f, 3.0f, 10, 3, meshes[1], name));
  ASSERT_TRUE(buildConeMesh(1.0f, 2.0f, 10, 3, meshes[2], name));
  for (const q7e::mesh_c& mesh : meshes) {
    int checked = 0;
    for (int t = 0; t < mesh.countPrimitives(); ++t) {
      vec3_c c[3];
      for (int k = 0; k < 3; ++k) c[k] = mesh.positions[mesh.getVertexIndex(t, k)];
      if (t % 2 == 1) std::swap(c[0], c[1]);  // a strip's odd triangles run the other way
      vec3_c n;
      n.setCrossProduct(c[1] - c[0], c[2] - c[0]);
      if (n.getSquareMagnitude() < 1e-8f) continue;  // the zero-area joins between pieces
      EXPECT_GT(outwardness(c[0], c[1], c[2], vec3_c(0, 0, 0)), 0.0f) << name << " " << t;
      ++checked;
    }
    EXPECT_GT(checked, 50);
  }
}

// The torus's strip faces away from the tube's centre line (the ring of radius b in the xz plane),
// and every normal points the same way.
TEST(PrimitiveMeshes, TorusFacesOutwards)
{
  const float tube = 0.5f, ring = 2.0f;
  q7e::mesh_c mesh;
  std::string name;
  ASSERT_TRUE(buildTorusMesh(tube, ring, 12, 16, mesh, name));
  auto centreLineNear = [&](const vec3_c& _p) {
    const float r = std::sqrt(_p.x * _p.x + _p.z * _p.z);
    return vec3_c(_p.x / r * ring, 0.0f, _p.z / r * ring);
  };
  const int perSegment = 2 * (12 + 1);  // vertices of one ring segment
  int checked = 0;
  for (int t = 0; t < mesh.countPrimitives(); ++t) {
    // The two triangles joining one ring segment to the next lie along the tube; they face
    // neither way.
    if (t % perSegment >= perSegment - 2) continue;
    vec3_c c[3];
    for (int k = 0; k < 3; ++k) c[k] = mesh.positions[mesh.getVertexIndex(t, k)];
    if (t % 2 == 1) std::swap(c[0], c[1]);
    const vec3_c g = (c[0] + c[1] + c[2]) * (1.0f / 3.0f);
    EXPECT_GT(outwardness(c[0], c[1], c[2], centreLineNear(g)), 0.0f) << t;
    ++checked;
  }
  EXPECT_GT(checked, 100);
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const vec3_c out = mesh.positions[v] - centreLineNear(mesh.positions[v]);
    EXPECT_GT(out.x * mesh.normals[v].x + out.y * mesh.normals[v].y + out.z * mesh.normals[v].z, 0.0f) << v;
  }
}

TEST(PrimitiveMeshes, RefusedParametersLeaveMeshAndName)
{
  q7e::mesh_c mesh(PRIMITIVE_LINES);
  std::string name = "untouched";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(buildQuadMesh(0.0f, 1, mesh, name));
  EXPECT_FALSE(buildQuadMesh(1.0f, 0, mesh, name));
  EXPECT_FALSE(buildQuadMesh(nan, 4, mesh, name));
  EXPECT_FALSE(buildBoxMesh(vec3_c(1, 0, 1), mesh, name));
  EXPECT_FALSE(buildSphereMesh(-1.0f, 4, 4, mesh, name));
  EXPECT_FALSE(buildSphereMesh(1.0f, 0, 4, mesh, name));
  EXPECT_FALSE(buildCylinderMesh(1.0f, 0.0f, 4, 4, mesh, name));
  EXPECT_FALSE(buildConeMesh(1.0f, 1.0f, 4, 0, mesh, name));
  EXPECT_FALSE(buildTorusMesh(2.0f, 1.0f, 8, 8, mesh, name));
  EXPECT_FALSE(buildTorusMesh(0.0f, 1.0f, 8, 8, mesh, name));
  EXPECT_FALSE(buildTeapotMesh(0, 4, mesh, name));
  EXPECT_FALSE(buildTeapotMesh(4, 0, mesh, name));
  EXPECT_EQ(mesh.type, PRIMITIVE_LINES);
  EXPECT_EQ(name, "untouched");
}

// Counts whose vertex total passes the maximum, or whose products overflow an int, are refused
// before anything is allocated; the largest accepted grid is built.
TEST(PrimitiveMeshes, CountsAboveTheVertexMaximumAreRefused)
{
  q7e::mesh_c mesh(PRIMITIVE_LINES);
  std::string name = "untouched";
  const int huge = 1000000000;
  const int max = std::numeric_limits<int>::max();
  EXPECT_FALSE(buildQuadMesh(1.0f, huge, mesh, name));
  EXPECT_FALSE(buildQuadMesh(1.0f, max, mesh, name));
  EXPECT_FALSE(buildSphereMesh(1.0f, huge, huge, mesh, name));
  EXPECT_FALSE(buildSphereMesh(1.0f, max, 1, mesh, name));
  EXPECT_FALSE(buildCylinderMesh(1.0f, 1.0f, 1, max, mesh, name));
  EXPECT_FALSE(buildConeMesh(1.0f, 1.0f, max, max, mesh, name));
  EXPECT_FALSE(buildTorusMesh(1.0f, 2.0f, huge, 3, mesh, name));
  EXPECT_FALSE(buildTeapotMesh(max, max, mesh, name));
  EXPECT_FALSE(buildTeapotMesh(4096, 4096, mesh, name));
  EXPECT_EQ(mesh.type, PRIMITIVE_LINES);
  EXPECT_EQ(name, "untouched");
  // The grid whose (g + 1)^2 vertices reach the maximum exactly is accepted; one more is not.
  const int side = 2047;  // 2048^2 = primitiveMaximumVertices
  EXPECT_TRUE(buildQuadMesh(1.0f, side, mesh, name));
  EXPECT_EQ(primitiveMaximumVertices, (long long)mesh.positions.size());
  EXPECT_FALSE(buildQuadMesh(1.0f, side + 1, mesh, name));
}

// The four copies of each of the first six patches are appended turned by 0, π/2, 3π/2 and π
// (each copy turns the previous one further by π/2, π, 3π/2): copy 3 is copy 0 turned half way
// round, copy 2 is copy 1 turned half way round. The mirrored patches follow with the z negated.
TEST(PrimitiveMeshes, TeapotCopiesInTheirOrder)
{
  q7e::mesh_c mesh;
  std::string name;
  ASSERT_TRUE(buildTeapotMesh(4, 3, mesh, name));
  const size_t v = mesh.positions.size() / 32u;  // vertices of one patch tessellation
  ASSERT_EQ(v * 32u, mesh.positions.size());
  for (int patch = 0; patch < 6; ++patch) {
    const size_t base = size_t(patch) * 4u * v;
    for (size_t i = 0; i < v; ++i) {
      const vec3_c& c0 = mesh.positions[base + i];
      const vec3_c& c1 = mesh.positions[base + v + i];
      const vec3_c& c2 = mesh.positions[base + 2 * v + i];
      const vec3_c& c3 = mesh.positions[base + 3 * v + i];
      EXPECT_NEAR(c3.x, -c0.x, 1e-5f) << patch << " " << i;
      EXPECT_NEAR(c3.z, -c0.z, 1e-5f) << patch << " " << i;
      EXPECT_NEAR(c2.x, -c1.x, 1e-5f) << patch << " " << i;
      EXPECT_NEAR(c2.z, -c1.z, 1e-5f) << patch << " " << i;
      EXPECT_EQ(c2.y, c0.y);
      // A quarter turn: copy 1 lies at right angles to copy 0.
      EXPECT_NEAR(c1.x * c0.x + c1.z * c0.z, 0.0f, 1e-4f) << patch << " " << i;
    }
  }
  const size_t mirrored = 24u * v;
  for (int patch = 0; patch < 4; ++patch) {
    const size_t base = mirrored + size_t(patch) * 2u * v;
    for (size_t i = 0; i < v; ++i) {
      const vec3_c& a = mesh.positions[base + i];
      const vec3_c& b = mesh.positions[base + v + i];
      EXPECT_EQ(b.x, a.x) << patch << " " << i;
      EXPECT_EQ(b.y, a.y) << patch << " " << i;
      EXPECT_EQ(b.z, -a.z) << patch << " " << i;
      // The mirror image's normals, negated after the tessellation, point outwards again.
      const vec3_c& na = mesh.normals[base + i];
      const vec3_c& nb = mesh.normals[base + v + i];
      EXPECT_NEAR(nb.x, na.x, 1e-5f) << patch << " " << i;
      EXPECT_NEAR(nb.y, na.y, 1e-5f) << patch << " " << i;
      EXPECT_NEAR(nb.z, -na.z, 1e-5f) << patch << " " << i;
    }
  }
}

TEST(PrimitiveMeshes, TeapotCountsAndBounds)
{
  for (int p = 0; p < teapot_data::PATCH_COUNT; ++p)
    for (int k = 0; k < 16; ++k) {
      EXPECT_GE(teapot_data::patches[p][k], 0);
      EXPECT_LT(teapot_data::patches[p][k], teapot_data::POINT_COUNT);
    }

  q7e::mesh_c mesh;
  std::string name;
  ASSERT_TRUE(buildTeapotMesh(4, 3, mesh, name));
  EXPECT_EQ(name, "(teapot s=4x3)");
  EXPECT_EQ(mesh.type, PRIMITIVE_TRIANGLES);
  EXPECT_EQ(mesh.positions.size(), 32u * 5u * 4u);
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.indices.size(), 32u * 4u * 3u * 6u);
  EXPECT_TRUE(mesh.hasValidIndices());

  const aa_box_c box = mesh.computeBoundingBox();
  EXPECT_NEAR(box.min.y, 0.0f, 1e-6f);
  EXPECT_NEAR(box.max.y, 3.15f, 1e-5f);
  EXPECT_NEAR(box.max.x, 3.434f, 0.05f);  // spout tip
  EXPECT_NEAR(box.min.x, -2.98f, 0.05f);  // handle
  EXPECT_NEAR(box.max.z, 2.0f, 1e-5f);
  EXPECT_NEAR(box.min.z, -2.0f, 1e-5f);

  // The knob's pole points straight up, the bottom's straight down.
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const vec3_c& p = mesh.positions[v];
    if (p.x != 0.0f || p.z != 0.0f) continue;
    if (p.y == 3.15f) {
      EXPECT_EQ(mesh.normals[v], vec3_c(0, 1, 0));
    }
    if (p.y == 0.0f) {
      EXPECT_EQ(mesh.normals[v], vec3_c(0, -1, 0));
    }
  }
}

}  // namespace
