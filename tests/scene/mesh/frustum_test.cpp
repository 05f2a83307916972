#include <gtest/gtest.h>

#include "scene/frustum.h"

namespace {

oriented_box_c cube(const vec3_c& _centre, float _edge) {
  mat4x3_c identity;
  identity.setIdentity();
  return oriented_box_c(aa_box_c(_centre - vec3_c(_edge, _edge, _edge) * 0.5f, _centre + vec3_c(_edge, _edge, _edge) * 0.5f),
                        identity, true);
}

TEST(Frustum, BoxesAgainstAProjection) {
  const projection_c projection(2, 2, 1, 100);
  struct row_s {
    vec3_c centre;
    float edge;
    bool inside;
  };
  const row_s rows[] = {
      {{0, 0, 10}, 0.5f, true},     // in front of the eye
      {{0, 0, -10}, 0.5f, false},   // behind it
      {{30, 0, 10}, 0.5f, false},   // beyond the right side plane (x = 10 at z = 10)
      {{10.5f, 0, 10}, 0.5f, true}, // reaching over the side plane (counted twice its size)
      {{0, -30, 10}, 0.5f, false},  // below the bottom plane
      {{0, 0, 100}, 4.0f, true},    // straddling the far plane
      {{0, 0, 120}, 4.0f, false},   // beyond it
      {{0, 0, 0.5f}, 0.1f, false},  // before the near plane
  };
  for (const row_s& r : rows)
    EXPECT_EQ(frustumContainsBox(projection, cube(r.centre, r.edge)), r.inside)
        << r.centre.x << " " << r.centre.y << " " << r.centre.z;
}

// A wide window: width 4 gives a right bound of 2 (x = ±20 at z = 10), height 2 an up bound of 1
// (y = ±10). The side planes' interval reaches −2rf: a box far off to the side but inside the
// pyramid stays visible.
TEST(Frustum, NonSquareWindowAndFarSideBoxes) {
  const projection_c wide(4, 2, 1, 100);
  EXPECT_TRUE(frustumContainsBox(wide, cube({15, 0, 10}, 0.5f)));
  EXPECT_TRUE(frustumContainsBox(wide, cube({-15, 0, 10}, 0.5f)));
  EXPECT_FALSE(frustumContainsBox(wide, cube({0, 15, 10}, 0.5f)));
  EXPECT_FALSE(frustumContainsBox(wide, cube({0, -15, 10}, 0.5f)));

  const projection_c square(2, 2, 1, 100);
  EXPECT_TRUE(frustumContainsBox(square, cube({-50, 0, 60}, 0.5f)));
  EXPECT_TRUE(frustumContainsBox(square, cube({50, 0, 60}, 0.5f)));
  EXPECT_TRUE(frustumContainsBox(square, cube({0, -50, 60}, 0.5f)));
  EXPECT_TRUE(frustumContainsBox(square, cube({0, 50, 60}, 0.5f)));
  EXPECT_FALSE(frustumContainsBox(square, cube({-70, 0, 60}, 0.5f)));
}

TEST(Frustum, DefaultFrustum) {
  frustum_c f;
  EXPECT_FLOAT_EQ(f.getRatio(), 2.0f);
  EXPECT_TRUE(testBoxFrustum(cube({0, 0, 1.5f}, 0.1f), f));
  EXPECT_FALSE(testBoxFrustum(cube({0, 0, 3}, 0.1f), f));
  f.setDistances(2, 10);
  EXPECT_FLOAT_EQ(f.getRatio(), 5.0f);
  EXPECT_TRUE(testBoxFrustum(cube({0, 0, 3}, 0.1f), f));
}

// A thin rod beside the frustum's top-right edge, lying diagonally across it: outside, but no face
// plane of the frustum and no box face separates it; only an edge cross product does.
TEST(Frustum, EdgeAxesSeparateADiagonalRod) {
  frustum_c f;  // eye at 0 looking along +z, near 1, far 10, x and y within +-z
  f.setDistances(1, 10);
  const float s = 0.70710678f;
  oriented_box_c rod;
  rod.centre.set(5.8f, 5.8f, 5.0f);
  rod.axes[0].set(s, -s, 0);  // along the rod, across the edge's plane
  rod.axes[1].set(s, s, 0);
  rod.axes[2].set(0, 0, 1);
  rod.extents[0] = 3.0f;
  rod.extents[1] = 0.01f;
  rod.extents[2] = 0.01f;
  EXPECT_FALSE(testBoxFrustum(rod, f));
  // The same rod moved onto the edge touches the frustum.
  rod.centre.set(5.0f, 5.0f, 5.0f);
  EXPECT_TRUE(testBoxFrustum(rod, f));
}

TEST(Frustum, ProjectBoxAndHalfSpace) {
  const oriented_box_c box = cube({1, 2, 3}, 1.0f);
  float lo, hi;
  projectBox(vec3_c(0, 2, 0), box, lo, hi);
  EXPECT_FLOAT_EQ(lo, 2.0f);
  EXPECT_FLOAT_EQ(hi, 6.0f);
  EXPECT_TRUE(boxReachesHalfSpace(plane_c(vec3_c(1, 0, 0), 0.0f), box));
  EXPECT_FALSE(boxReachesHalfSpace(plane_c(vec3_c(1, 0, 0), -0.1f), box));
}

}  // namespace
