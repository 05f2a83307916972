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

// A cube turned so that none of its axes lies in a plane of the view axes: its axes are the rows
// (3, -2, 6) / 7, (6, 3, -2) / 7 and (-2, 6, 3) / 7, all its extents _extent. An axis-aligned box is
// also cut off by axes of several steps at once; this one is outside by exactly one candidate axis
// in each row below, so that each step of the test is seen on its own.
oriented_box_c turnedCube(const vec3_c& _centre, float _extent) {
  oriented_box_c box;
  box.centre = _centre;
  box.axes[0].set(3.0f / 7, -2.0f / 7, 6.0f / 7);
  box.axes[1].set(6.0f / 7, 3.0f / 7, -2.0f / 7);
  box.axes[2].set(-2.0f / 7, 6.0f / 7, 3.0f / 7);
  for (float& e : box.extents) e = _extent;
  return box;
}

// Worked in view space (the culling frame's coordinates after the mirror are the view-space ones).
// For an axis m the box covers m . centre -+ e (|m . A0| + |m . A1| + |m . A2|).
TEST(Frustum, EachCandidateAxisOnItsOwn) {
  struct row_s {
    const char* what;
    projection_c projection;
    vec3_c centre;
    float extent;
    bool inside;
  };
  const projection_c square(2, 2, 1, 100);  // r = u = 1, n = 1, f = 100
  const projection_c wide(4, 1, 1, 100);    // r = 2, u = 0.5
  const row_s rows[] = {
      {"in front of the eye", square, {0, 0, 10}, 0.5f, true},
      // D: z in 0.5 -+ 0.25 * 11/7, [0.107, 0.893], before the near plane z = 1.
      {"near plane", square, {-0.5f, 0, 0.5f}, 0.25f, false},
      // (-n, 0, -r) = (-1, 0, -1): 2 - 1 -+ 0.25 * (9 + 4 + 1)/7 = [0.5, 1.5], past the interval [-200, 0].
      {"left side plane", square, {-2, -1, 1}, 0.25f, false},
      // (0, n, -u) = (0, 1, -0.5): 2 - 0.75 -+ 0.25 * (5 + 4 + 4.5)/7 = [0.768, 1.732], past [-2uf, 0] = [-100, 0].
      {"top plane of a wide window", wide, {-2.5f, 2, 1.5f}, 0.25f, false},
      // (0, -n, -u) = (0, -1, -0.5): 1 - 0.5 -+ 0.25 * (1 + 2 + 7.5)/7 = [0.125, 0.875], past [-100, 0].
      {"bottom plane of a wide window", wide, {-2, -1, 1}, 0.25f, false},
      // Box axis A0: centre -14.5/7, extent 2 -> [-4.07, -0.07]; the frustum's interval starts at
      // p0 - p = 6/7 - (3/7 + 2/7) = 1/7.
      {"a box axis", square, {-2.5f, 0.5f, -1}, 2, false},
      // R x A2 = (0, -c2, b2) = (0, -3/7, 6/7): centre -16.5/7, extent 2 * (6/7 + 3/7 + 0) ->
      // [-4.93, 0.21]; the frustum from 6/7 - 3/7 = 3/7. With (0, +3/7, 6/7) instead the box reaches
      // -7.5/7 + 2 * 69/49 = 1.75 and overlaps.
      {"R crossed with a box axis", square, {1, 1.5f, -2}, 2, false},
      // U x A1 = (c1, 0, -a1) = (-2/7, 0, -6/7): centre 6/7, extent 1 * (6/7 + 0 + 2/7) -> [-2/7, 2];
      // the frustum ends at p0 + p = -6/7 + 2/7 = -4/7.
      {"U crossed with a box axis", square, {-1.5f, -1, -0.5f}, 1, false},
      // The edge (r, u, n) crossed with A2: (u c2 - n b2, n a2 - r c2, r b2 - u a2) = (-3/7, -5/7, 8/7):
      // centre -8/7, extent 0.5 * (1 + 1 + 0) -> [-15/7, -1/7]; the frustum from p0 - p = 8/7 - 8/7 = 0.
      {"a frustum edge crossed with a box axis", square, {2, 2, 1}, 0.5f, false},
  };
  for (const row_s& r : rows)
    EXPECT_EQ(frustumContainsBox(r.projection, turnedCube(r.centre, r.extent)), r.inside) << r.what;

  // Axis-aligned boxes beyond the left side and the top of a wide window.
  EXPECT_FALSE(frustumContainsBox(square, cube({-30, 0, 10}, 0.5f)));
  EXPECT_FALSE(frustumContainsBox(wide, cube({0, 8, 10}, 0.5f)));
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
