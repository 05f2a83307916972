#include <gtest/gtest.h>

#include "scene/shadow_volume.h"
#include "cube_mesh.h"

namespace {

using mesh_list = std::vector<boost::shared_ptr<q7e::mesh_c>>;

TEST(ShadowVolume, ClosedCubeHasAQuadPerSharedEdge) {
  const auto volume = buildShadowVolumeMesh(mesh_list{makeCubeMesh()});
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->type, PRIMITIVE_TRIANGLES);
  EXPECT_EQ(volume->positions.size(), 36u);
  EXPECT_EQ(volume->normals.size(), 36u);
  EXPECT_EQ(volume->indices.size(), 144u);
  // Each triangle's copies carry its outward face normal.
  for (size_t t = 0; t < 12; ++t) {
    const vec3_c centre = (volume->positions[3 * t] + volume->positions[3 * t + 1] + volume->positions[3 * t + 2]) * (1.0f / 3);
    EXPECT_GT(dot(volume->normals[3 * t], centre), 0.0f) << t;
    EXPECT_EQ(volume->normals[3 * t], volume->normals[3 * t + 2]);
  }
  // An edge quad joins a1, a0 of one triangle with b0, b1 of the other at the same places.
  for (size_t i = 36; i < volume->indices.size(); i += 6) {
    const auto& ix = volume->indices;
    EXPECT_EQ(volume->positions[ix[i]], volume->positions[ix[i + 2]]);
    EXPECT_EQ(volume->positions[ix[i + 1]], volume->positions[ix[i + 3]]);
    EXPECT_EQ(ix[i + 1], ix[i + 5]);
    EXPECT_EQ(ix[i + 2], ix[i + 4]);
  }
}

TEST(ShadowVolume, MeshesWithoutTrianglesOrWithBadIndicesGiveNothing) {
  boost::shared_ptr<q7e::mesh_c> lines(new q7e::mesh_c(PRIMITIVE_LINES));
  lines->positions = {vec3_c(0, 0, 0), vec3_c(1, 0, 0)};
  boost::shared_ptr<q7e::mesh_c> broken = makeCubeMesh();
  broken->indices[4] = 99;
  EXPECT_FALSE(buildShadowVolumeMesh(mesh_list{}));
  EXPECT_FALSE(buildShadowVolumeMesh(mesh_list{lines, boost::shared_ptr<q7e::mesh_c>(), broken}));

  // Two meshes: triangles of both, but edges shared across meshes join as well.
  boost::shared_ptr<q7e::mesh_c> half(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  half->positions = {vec3_c(0, 0, 0), vec3_c(1, 0, 0), vec3_c(0, 1, 0)};
  boost::shared_ptr<q7e::mesh_c> other(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  other->positions = {vec3_c(1, 0, 0), vec3_c(0, 0, 0), vec3_c(0, -1, 0)};
  const auto volume = buildShadowVolumeMesh(mesh_list{half, broken, other});
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->positions.size(), 6u);
  EXPECT_EQ(volume->indices.size(), 12u);
}

}  // namespace
