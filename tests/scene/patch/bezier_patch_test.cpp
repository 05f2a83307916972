#include "scene/bezier_patch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/mesh.h"

namespace {

// A flat patch: control point (b, a, 0) for row a, column b, so u runs along x and v along y.
bezier_patch_c flatPatch()
{
  bezier_patch_c patch;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) patch.points[a * 4 + b].set(float(b), float(a), 0.0f);
  return patch;
}

TEST(BezierBasis, PartitionOfUnityAndDerivativesSumToZero)
{
  for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
    float b[4], d[4];
    bezierBasis(t, b);
    bezierBasisDerivative(t, d);
    EXPECT_NEAR(b[0] + b[1] + b[2] + b[3], 1.0f, 1e-6f) << t;
    EXPECT_NEAR(d[0] + d[1] + d[2] + d[3], 0.0f, 1e-5f) << t;
  }
  float b[4];
  bezierBasis(0.0f, b);
  EXPECT_EQ(b[0], 1.0f);
  bezierBasis(1.0f, b);
  EXPECT_EQ(b[3], 1.0f);
}

TEST(BezierPatch, OneByOneGivesFourCornersAndTwoTriangles)
{
  q7e::mesh_c mesh(PRIMITIVE_POINTS);
  ASSERT_TRUE(tessellateBezierPatch(flatPatch(), mesh, 1, 1));
  EXPECT_EQ(mesh.type, PRIMITIVE_TRIANGLES);
  ASSERT_EQ(mesh.positions.size(), 4u);
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 3, 2, 0, 1, 3}));
  // Vertex (i, j) sits at u = j, v = i: the patch's corners.
  EXPECT_EQ(mesh.positions[0], vec3_c(0, 0, 0));
  EXPECT_EQ(mesh.positions[1], vec3_c(0, 3, 0));
  EXPECT_EQ(mesh.positions[2], vec3_c(3, 0, 0));
  EXPECT_EQ(mesh.positions[3], vec3_c(3, 3, 0));
  // The normal is (tangent in u) × (tangent in v): u runs along y and v along x here, so every
  // normal points down the z axis.
  ASSERT_EQ(mesh.normals.size(), 4u);
  for (const vec3_c& n : mesh.normals) {
    EXPECT_NEAR(n.x, 0.0f, 1e-6f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, -1.0f, 1e-6f);
  }
}

TEST(BezierPatch, FlatGridHasUnitNormalsAcrossThePlane)
{
  q7e::mesh_c mesh;
  ASSERT_TRUE(tessellateBezierPatch(flatPatch(), mesh, 4, 3));
  ASSERT_EQ(mesh.positions.size(), 20u);
  ASSERT_EQ(mesh.normals.size(), 20u);
  EXPECT_EQ(mesh.indices.size(), 4u * 3u * 6u);
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    EXPECT_FLOAT_EQ(mesh.positions[v].z, 0.0f);
    EXPECT_NEAR(std::fabs(mesh.normals[v].z), 1.0f, 1e-5f) << v;
    EXPECT_NEAR(mesh.normals[v].x, 0.0f, 1e-6f);
  }
}

TEST(BezierPatch, RefusedCountsChangeOnlyTheType)
{
  for (auto counts : {std::make_pair(0, 1), std::make_pair(1, 0), std::make_pair(-2, 4)}) {
    q7e::mesh_c mesh(PRIMITIVE_LINES);
    mesh.positions.push_back(vec3_c(1, 2, 3));
    EXPECT_FALSE(tessellateBezierPatch(flatPatch(), mesh, counts.first, counts.second));
    EXPECT_EQ(mesh.type, PRIMITIVE_TRIANGLES);
    EXPECT_EQ(mesh.positions.size(), 1u);
    EXPECT_TRUE(mesh.indices.empty());
  }
}

TEST(BezierPatch, AppendsAfterExistingVertices)
{
  q7e::mesh_c mesh;
  ASSERT_TRUE(tessellateBezierPatch(flatPatch(), mesh, 1, 1));
  ASSERT_TRUE(tessellateBezierPatch(flatPatch(), mesh, 1, 1));
  EXPECT_EQ(mesh.positions.size(), 8u);
  EXPECT_EQ(std::vector<uint32_t>(mesh.indices.begin() + 6, mesh.indices.end()),
            (std::vector<uint32_t>{4, 7, 6, 4, 5, 7}));
}

TEST(BezierPatch, DegenerateCornerKeepsAZeroNormal)
{
  bezier_patch_c patch = flatPatch();
  // Collapse the first row onto one point: the u tangent vanishes along v = 0.
  for (int b = 0; b < 4; ++b) patch.points[b * 4 + 0].set(0, 0, 0);
  q7e::mesh_c mesh;
  ASSERT_TRUE(tessellateBezierPatch(patch, mesh, 2, 2));
  EXPECT_EQ(mesh.normals[0], vec3_c(0, 0, 0));
  EXPECT_TRUE(std::isfinite(mesh.normals[0].x));
}

}  // namespace
