/*
 * Checks axis-aligned boxes, and the oriented boxes built from them, against values that can be
 * worked out on paper. Bounds pass through a matrix into an oriented box, whose axes and extents
 * are then normalised or mirrored; the half-space test puts the same bounds through both forms and
 * expects the same answer. The tests share no state, so their order does not matter. Results that
 * must match to the last bit use exact comparison, the rest a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/box.h"
#include "scene/frustum.h"

namespace {

TEST(AaBox, EmptyMergeAndCorners) {
  aa_box_c empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_TRUE(aa_box_c(vec3_c(1, 1, 1), vec3_c(1, 1, 1)).isValid());
  aa_box_c m;
  // An empty box adds nothing to a merge: two empty ones stay invalid, and an empty one with a
  // valid one gives the valid one unchanged.
  m.merge(empty, aa_box_c());
  EXPECT_FALSE(m.isValid());
  const aa_box_c a(vec3_c(0, 0, 0), vec3_c(1, 2, 3));
  m.merge(empty, a);
  EXPECT_EQ(m.min, a.min);
  EXPECT_EQ(m.max, a.max);
  m.merge(a, aa_box_c(vec3_c(-1, 1, 1), vec3_c(0, 5, 2)));
  EXPECT_EQ(m.min, vec3_c(-1, 0, 0));
  EXPECT_EQ(m.max, vec3_c(1, 5, 3));

  EXPECT_EQ(a.getCorner(0), a.min);
  EXPECT_EQ(a.getCorner(7), a.max);
  // The low three bits of the index pick max over min for x, y and z in turn: 9 (binary 1001)
  // wraps to 1, and 6 (110) takes min x, max y, max z.
  EXPECT_EQ(a.getCorner(9), a.getCorner(1));
  EXPECT_EQ(a.getCorner(6), vec3_c(0, 2, 3));
  EXPECT_FLOAT_EQ(a.getSurfaceArea(), 22.0f);
  EXPECT_FLOAT_EQ(a.getVolume(), 6.0f);

  // A single vector is the full size of a box centred on the origin, hence half of it on each
  // side. Moving the centre keeps that size.
  aa_box_c c(vec3_c(2, 4, 6));
  EXPECT_EQ(c.min, vec3_c(-1, -2, -3));
  c.setCenter(vec3_c(10, 0, 0));
  EXPECT_EQ(c.min, vec3_c(9, -2, -3));
  EXPECT_TRUE(a.intersects(aa_box_c(vec3_c(1, 2, 3), vec3_c(4, 4, 4))));  // touching
  EXPECT_FALSE(a.intersects(aa_box_c(vec3_c(1.5f, 0, 0), vec3_c(4, 4, 4))));

  mat4x3_c turn;
  turn.setRotation(vec3_c::Y, PI_F / 2);
  turn.getTranslation().set(10, 0, 0);
  aa_box_c t = a;
  t.transform(turn);
  // A quarter turn about y swaps the x and z sizes, 1 and 3. The centre's z of 1.5 becomes x, and
  // the translation makes it 11.5.
  EXPECT_NEAR(t.getExtent().x, 3.0f, 1e-5f);
  EXPECT_NEAR(t.getExtent().z, 1.0f, 1e-5f);
  EXPECT_NEAR(t.getCenter().x, 11.5f, 1e-5f);
}

TEST(AaBox, RayParameters) {
  const aa_box_c box(vec3_c(-1, -1, -1), vec3_c(1, 1, 1));
  float t[2] = {0, 0};
  // Along z: faces z = min and z = max only.
  ASSERT_EQ(box.intersectRay(vec3_c(0, 0, -5), vec3_c(0, 0, 1), t), 2);
  EXPECT_FLOAT_EQ(t[0], 4.0f);
  EXPECT_FLOAT_EQ(t[1], 6.0f);
  // Reversed direction: ascending order still.
  ASSERT_EQ(box.intersectRay(vec3_c(0, 0, -5), vec3_c(0, 0, -2), t), 2);
  // Parameters are in units of the direction's length and may be negative: (1 + 5) / -2 = -3 and
  // (-1 + 5) / -2 = -2.
  EXPECT_FLOAT_EQ(t[0], -3.0f);
  EXPECT_FLOAT_EQ(t[1], -2.0f);
  // Through an edge: several faces at one parameter count once.
  ASSERT_EQ(box.intersectRay(vec3_c(-3, -1, 1), vec3_c(1, 0, 0), t), 2);
  EXPECT_FLOAT_EQ(t[0], 2.0f);
  EXPECT_FLOAT_EQ(t[1], 4.0f);
  EXPECT_EQ(box.intersectRay(vec3_c(5, 5, 0), vec3_c(0, 0, 1), t), 0);
  // A second parameter counts only when at least FLT_EPSILON from the first: slabs of x from 0 to
  // their width, crossed along x from the origin, give 0 and the width.
  const struct {
    float width;
    int count;
  } slabs[] = {{5e-8f, 1}, {FLT_EPSILON, 2}, {2 * FLT_EPSILON, 2}};
  for (const auto& s : slabs) {
    const aa_box_c slab(vec3_c(0, -1, -1), vec3_c(s.width, 1, 1));
    // The value -9 marks entries left unwritten, so the second one must still hold it when a
    // single crossing is counted.
    float u[2] = {-9, -9};
    ASSERT_EQ(slab.intersectRay(vec3_c(0, 0, 0), vec3_c(1, 0, 0), u), s.count) << s.width;
    EXPECT_EQ(u[0], 0.0f);
    EXPECT_EQ(u[1], s.count == 2 ? s.width : -9.0f);
  }

  EXPECT_TRUE(box.isHitByRay(vec3_c(0, 0, 0), vec3_c(0, 1, 0)));  // origin inside
  // Unlike intersectRay, which reports crossings behind the origin too, this test looks forward
  // only.
  EXPECT_FALSE(box.isHitByRay(vec3_c(0, 0, 5), vec3_c(0, 0, 1)));  // box behind
  EXPECT_TRUE(box.isHitByRay(vec3_c(0, 0, 5), vec3_c(0, 0, -1)));
}

TEST(AaBox, Inertia) {
  const float m = 6.0f;
  const mat3x3_c i = aa_box_c(vec3_c(1, 2, 3)).computeInertia(m);
  // With mass 6 and edges 1, 2, 3 the moments are 6.5, 5 and 2.5.
  EXPECT_NEAR(i.a, m * (4 + 9) / 12, 1e-5);
  EXPECT_NEAR(i.f, m * (1 + 9) / 12, 1e-5);
  EXPECT_NEAR(i.k, m * (1 + 4) / 12, 1e-5);
  EXPECT_NEAR(i.b, 0.0f, 1e-6);
  // Off the origin: parallel axes add m d^2 and products of inertia.
  aa_box_c moved(vec3_c(1, 1, 1));
  moved.setCenter(vec3_c(1, 2, 0));
  const mat3x3_c j = moved.computeInertia(1.0f);
  // A unit cube of mass 1 has a moment of 1/6 about its own centre. At (1, 2, 0) the shifts add y²
  // + z² = 4 and x² + y² = 5, and the product of inertia is -(1 * 2) = -2.
  EXPECT_NEAR(j.a, 1.0f / 6 + 4, 1e-5);
  EXPECT_NEAR(j.k, 1.0f / 6 + 5, 1e-5);
  EXPECT_NEAR(j.b, -2.0f, 1e-5);

  const mat3x3_c s = computeSphereInertia(sphere_c(vec3_c(0, 0, 0), 2.0f), 5.0f);
  EXPECT_NEAR(s.a, 0.4f * 5 * 4, 1e-4);
  EXPECT_NEAR(s.k, 0.4f * 5 * 4, 1e-4);
  const mat3x3_c s2 = computeSphereInertia(sphere_c(vec3_c(0, 3, 0), 1.0f), 1.0f);
  EXPECT_NEAR(s2.a, 0.4f + 9, 1e-4);
  // The centre lies on the y axis, so the shift of 3 adds nothing to the moment about it.
  EXPECT_NEAR(s2.f, 0.4f, 1e-4);
}

TEST(OrientedBox, BuiltFromBoundsAndMatrix) {
  mat4x3_c m;
  m.setScale(vec3_c(2, 2, 2));
  m.getTranslation().set(0, 0, 5);
  const aa_box_c bounds(vec3_c(0, 0, 0), vec3_c(1, 1, 1));
  // The last argument decides where the matrix's scale goes: true leaves it in the axes (length 2,
  // extent 1), false moves it to the extents (length 1, extent 2). The product is the same.
  const oriented_box_c raw(bounds, m, true);
  EXPECT_EQ(raw.centre, vec3_c(1, 1, 6));
  EXPECT_EQ(raw.axes[0], vec3_c(2, 0, 0));
  EXPECT_FLOAT_EQ(raw.extents[0], 1.0f);
  const oriented_box_c unit(bounds, m, false);
  EXPECT_EQ(unit.axes[1], vec3_c(0, 1, 0));
  EXPECT_FLOAT_EQ(unit.extents[1], 2.0f);

  oriented_box_c flat = raw;
  // An axis of zero length cannot be divided by its length, so it and its extent must come through
  // unchanged.
  flat.axes[2].set(0, 0, 0);
  flat.normalizeAxes();
  EXPECT_EQ(flat.axes[2], vec3_c(0, 0, 0));
  EXPECT_FLOAT_EQ(flat.extents[2], 1.0f);

  oriented_box_c mirrored;
  raw.toMirrored(mirrored);
  // Mirroring negates z in the centre and in the axes.
  EXPECT_EQ(mirrored.centre, vec3_c(1, 1, -6));
  EXPECT_EQ(mirrored.axes[2], vec3_c(0, 0, -2));
  bounds.toMirroredOrientedBox(mirrored);
  EXPECT_EQ(mirrored.centre, vec3_c(0.5f, 0.5f, -0.5f));
  EXPECT_EQ(mirrored.axes[2], vec3_c(0, 0, -1));
  EXPECT_FLOAT_EQ(mirrored.extents[2], 1.0f);
}

// Each axis is divided by its length L (not multiplied by 1/L, which differs in the last bit on
// most boxes) and its extent multiplied by L.
TEST(OrientedBox, NormalisedAxesAreDividedByTheirLength) {
  const vec3_c rows[][3] = {{{0.3f, 1.7f, -2.9f}, {3.0f, 0.1f, 0.7f}, {-0.25f, 0.6f, 11.0f}},
                            {{7.0f, 7.0f, 0.5f}, {0.001f, -0.003f, 0.002f}, {1.1f, 2.2f, 3.3f}}};
  for (const auto& r : rows) {
    oriented_box_c box;
    for (int n = 0; n < 3; ++n) {
      box.axes[n] = r[n];
      box.extents[n] = 0.75f;
    }
    box.normalizeAxes();
    for (int n = 0; n < 3; ++n) {
      // Summed in double and rounded to float once, because the exact comparisons below would fail
      // on a length that differs in its last bit.
      const float length = float(std::sqrt(double(r[n].x) * r[n].x + double(r[n].y) * r[n].y + double(r[n].z) * r[n].z));
      EXPECT_EQ(box.axes[n].x, r[n].x / length) << n;
      EXPECT_EQ(box.axes[n].y, r[n].y / length) << n;
      EXPECT_EQ(box.axes[n].z, r[n].z / length) << n;
      EXPECT_EQ(box.extents[n], 0.75f * length) << n;
    }
  }
}

TEST(HalfSpace, BoxesAgainstThePlaneZIsFive) {
  const vec4_c plane(0, 0, 1, -5);  // z - 5 <= 0
  mat4x3_c identity;
  identity.setIdentity();
  struct row_s {
    float lowZ, highZ;
    bool reaches;
  };
  // The box counts twice its size: centre +- full edge length.
  const row_s rows[] = {{4, 6, true}, {5.2f, 6, true}, {5.4f, 6, false}, {7, 8, false}, {20, 21, false}, {-10, -9, true}};
  // For z from 5.2 to 6 the centre is 5.6 and the edge 0.8, so the box counts from 4.8 and reaches
  // the plane; from 5.4 it counts from 5.7 - 0.6 = 5.1 and does not.
  for (const row_s& r : rows) {
    const aa_box_c box(vec3_c(-1, -1, r.lowZ), vec3_c(1, 1, r.highZ));
    EXPECT_EQ(box.intersectsHalfSpace(plane), r.reaches) << r.lowZ;
    EXPECT_EQ(oriented_box_c(box, identity, true).intersectsHalfSpace(plane), r.reaches) << r.lowZ;
  }
}

}  // namespace
