// Texture coordinates from planar, cylindrical, spherical and cubic projections.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "content/lightwave/lwo2_projection.h"
#include "scene/mesh.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float TOLERANCE = 1e-5f;

lwo2_projection_c projection(int _kind, int _axis) {
  lwo2_projection_c p;
  p.kind = _kind;
  p.axis = _axis;
  return p;
}

const vec3_c NO_NORMAL(0.0f, 0.0f, 0.0f);

TEST(Lwo2ProjectionTest, Angles) {
  EXPECT_EQ(headingAngle(0.0f, 0.0f), 0.0f);
  EXPECT_NEAR(headingAngle(-1.0f, 0.0f), PI / 2, TOLERANCE);
  EXPECT_NEAR(headingAngle(1.0f, 0.0f), 3 * PI / 2, TOLERANCE);
  EXPECT_NEAR(headingAngle(0.0f, 1.0f), 0.0f, TOLERANCE);
  EXPECT_NEAR(headingAngle(0.0f, -1.0f), PI, TOLERANCE);
  // Zeros of either sign are both 0.
  EXPECT_EQ(headingAngle(0.0f, -0.0f), 0.0f);
  EXPECT_EQ(headingAngle(-0.0f, -0.0f), 0.0f);
  for (float a = -2.0f; a <= 2.0f; a += 0.5f)
    for (float b = -2.0f; b <= 2.0f; b += 0.5f) {
      const float h = headingAngle(a, b);
      EXPECT_GE(h, 0.0f) << a << " " << b;
      EXPECT_LT(h, 2 * PI) << a << " " << b;
    }

  float h = -1.0f, p = -1.0f;
  headingPitchAngles(0.0f, 0.0f, 0.0f, h, p);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(p, 0.0f);
  headingPitchAngles(0.0f, -3.0f, 0.0f, h, p);
  EXPECT_EQ(h, 0.0f);
  EXPECT_NEAR(p, -PI / 2, TOLERANCE);
  headingPitchAngles(0.0f, 2.0f, 0.0f, h, p);
  EXPECT_NEAR(p, PI / 2, TOLERANCE);
  headingPitchAngles(-1.0f, 1.0f, 0.0f, h, p);
  EXPECT_NEAR(h, PI / 2, TOLERANCE);
  EXPECT_NEAR(p, PI / 4, TOLERANCE);
}

TEST(Lwo2ProjectionTest, DominantAxisTies) {
  struct case_c {
    vec3_c normal;
    int axis;
  } cases[] = {
      {{0, 1, 0}, 1}, {{0, -2, 1}, 1}, {{1, 1, 0}, 0}, {{1, 0, 1}, 2}, {{0, 1, 1}, 2},
      {{-3, 1, 2}, 0}, {{1, 1, 1}, 2}, {{0, 0, 0}, 2}, {{0, 0, -1}, 2},
  };
  for (const case_c& c : cases)
    EXPECT_EQ(dominantAxis(c.normal), c.axis) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
}

TEST(Lwo2ProjectionTest, PlanarRows) {
  lwo2_projection_c p = projection(lwo2_projection_c::PLANAR, lwo2_projection_c::AXIS_Z);
  p.size = vec3_c(2.0f, 2.0f, 2.0f);
  vec2_c uv = projectVertex(vec3_c(1.0f, -1.0f, 0.0f), p, NO_NORMAL);
  EXPECT_FLOAT_EQ(uv.x, 1.0f);
  EXPECT_FLOAT_EQ(uv.y, 1.0f);
  uv = projectVertex(vec3_c(0.0f, 0.0f, 0.0f), p, NO_NORMAL);
  EXPECT_FLOAT_EQ(uv.x, 0.5f);
  EXPECT_FLOAT_EQ(uv.y, 0.5f);

  // Each axis reads its own two components and sizes; the centre is taken off first.
  struct case_c {
    int axis;
    float u, v;
  } cases[] = {{0, 0.5f + 3.0f / 8.0f, 0.5f - 2.0f / 4.0f},
               {1, 0.5f + 1.0f / 2.0f, 0.5f - 3.0f / 8.0f},
               {2, 0.5f + 1.0f / 2.0f, 0.5f - 2.0f / 4.0f}};
  for (const case_c& c : cases) {
    lwo2_projection_c q = projection(lwo2_projection_c::PLANAR, c.axis);
    q.size = vec3_c(2.0f, 4.0f, 8.0f);
    q.centre = vec3_c(10.0f, 10.0f, 10.0f);
    uv = projectVertex(vec3_c(11.0f, 12.0f, 13.0f), q, NO_NORMAL);
    EXPECT_FLOAT_EQ(uv.x, c.u) << c.axis;
    EXPECT_FLOAT_EQ(uv.y, c.v) << c.axis;
  }

  // Wrap amounts do not reach planar coordinates.
  p.wrapWidth = 3.0f;
  p.wrapHeight = 3.0f;
  uv = projectVertex(vec3_c(1.0f, -1.0f, 0.0f), p, NO_NORMAL);
  EXPECT_FLOAT_EQ(uv.x, 1.0f);
}

TEST(Lwo2ProjectionTest, RotationTurnsThePositionBack) {
  // A heading of 90 degrees: the projection's x axis lies along the world's -z (rotate about y).
  lwo2_projection_c p = projection(lwo2_projection_c::PLANAR, lwo2_projection_c::AXIS_Z);
  p.rotation = vec3_c(PI / 2, 0.0f, 0.0f);
  vec3_c turned(0.25f, 0.0f, 0.0f);
  turned.rotate(vec3_c::Y, PI / 2);
  const vec2_c uv = projectVertex(turned, p, NO_NORMAL);
  EXPECT_NEAR(uv.x, 0.75f, TOLERANCE);
  EXPECT_NEAR(uv.y, 0.5f, TOLERANCE);

  lwo2_projection_c all = p;
  all.rotation = vec3_c(0.3f, -0.7f, 1.1f);
  vec3_c q(0.1f, 0.2f, 0.3f);
  // Heading, then pitch, then bank are undone in that order; put them on in the opposite order.
  q.rotate(vec3_c::Z, 1.1f);
  q.rotate(vec3_c::X, -0.7f);
  q.rotate(vec3_c::Y, 0.3f);
  const vec2_c back = projectVertex(q, all, NO_NORMAL);
  EXPECT_NEAR(back.x, 0.6f, TOLERANCE);
  EXPECT_NEAR(back.y, 0.3f, TOLERANCE);
}

TEST(Lwo2ProjectionTest, CubicUsesThePlanarRowOfTheDominantNormalAxis) {
  lwo2_projection_c cubic = projection(lwo2_projection_c::CUBIC, lwo2_projection_c::AXIS_Z);
  cubic.size = vec3_c(2.0f, 4.0f, 8.0f);
  const vec3_c position(1.0f, 2.0f, 3.0f);
  const vec3_c normals[] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  const int rows[] = {1, 0, 2, 2};
  for (int i = 0; i < 4; ++i) {
    lwo2_projection_c planar = cubic;
    planar.kind = lwo2_projection_c::PLANAR;
    planar.axis = rows[i];
    const vec2_c expected = projectVertex(position, planar, NO_NORMAL);
    const vec2_c uv = projectVertex(position, cubic, normals[i]);
    EXPECT_EQ(uv.x, expected.x) << i;
    EXPECT_EQ(uv.y, expected.y) << i;
  }

  // Over a polygon the normal is (p1 - p0) x (p2 - p0): this triangle faces +y.
  const vec3_c triangle[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  vec2_c uvs[3];
  projectTextureCoordinates(cubic, triangle, 3, uvs);
  EXPECT_FLOAT_EQ(uvs[1].x, 0.5f);
  EXPECT_FLOAT_EQ(uvs[1].y, 0.5f - 1.0f / 8.0f);
  EXPECT_FLOAT_EQ(uvs[2].x, 0.5f + 1.0f / 2.0f);
}

TEST(Lwo2ProjectionTest, CylinderAcrossTheSeamKeepsNeighboursClose) {
  lwo2_projection_c p = projection(lwo2_projection_c::CYLINDRICAL, lwo2_projection_c::AXIS_Y);
  // Headings of 18 and 342 degrees round the y axis: u near 0.95 and near 0.05.
  auto around = [](float _degrees, float _y) {
    const float a = _degrees * PI / 180.0f;
    return vec3_c(-std::sin(a), _y, std::cos(a));
  };
  const vec3_c triangle[] = {around(18, 0), around(342, 0), around(342, 1)};
  for (const vec3_c& v : triangle) {
    const float u = projectVertex(v, p, NO_NORMAL).x;
    EXPECT_TRUE(u > 0.9f || u < 0.1f) << u;
  }
  vec2_c uvs[3];
  projectTextureCoordinates(p, triangle, 3, uvs);
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(uvs[i].x - uvs[(i + 2) % 3].x), LWO2_SEAM_GAP) << i;
  // The later vertices moved by the wrap width; the first kept its value.
  EXPECT_NEAR(uvs[0].x, projectVertex(triangle[0], p, NO_NORMAL).x, TOLERANCE);
  EXPECT_NEAR(uvs[1].x, projectVertex(triangle[1], p, NO_NORMAL).x - 1.0f, TOLERANCE);
  EXPECT_NEAR(uvs[2].x, uvs[1].x, TOLERANCE);
  EXPECT_NEAR(uvs[2].y, -0.5f, TOLERANCE);

  // Only the last vertex and the first are across the seam: the first one moves.
  const vec3_c fan[] = {around(18, 0), around(180, 0), around(342, 0)};
  projectTextureCoordinates(p, fan, 3, uvs);
  EXPECT_NEAR(uvs[0].x, 1.05f, TOLERANCE);
  EXPECT_NEAR(uvs[1].x, 0.5f, TOLERANCE);
  EXPECT_NEAR(uvs[2].x, 0.95f, TOLERANCE);

  // Going the other way round shifts up.
  const vec3_c reverse[] = {around(342, 0), around(18, 0), around(18, 1)};
  projectTextureCoordinates(p, reverse, 3, uvs);
  EXPECT_NEAR(uvs[1].x, projectVertex(reverse[1], p, NO_NORMAL).x + 1.0f, TOLERANCE);
}

// Positions whose two heading components (a, b) are (1, sqrt 3) for the axis's own formula:
// heading 11 pi / 6, so u = 1/12; a sign or order mistaken in either lands elsewhere.
TEST(Lwo2ProjectionTest, CylinderAndSphereRowsOfEachAxis) {
  const float R3 = std::sqrt(3.0f);
  struct case_c {
    int kind;
    int axis;
    vec3_c position;
    float u, v;
  } cases[] = {
      // Cylinder: v = 0.5 - (axis component) / (its size), sizes (2, 4, 8).
      {lwo2_projection_c::CYLINDRICAL, 0, {0.5f, -R3, 1.0f}, 1.0f / 12.0f, 0.25f},
      {lwo2_projection_c::CYLINDRICAL, 1, {-1.0f, 1.0f, R3}, 1.0f / 12.0f, 0.25f},
      {lwo2_projection_c::CYLINDRICAL, 2, {-1.0f, -R3, 2.0f}, 1.0f / 12.0f, 0.25f},
      // Sphere: the axis component 2 over the radius 2 of (a, b) is a pitch of pi / 4, v = 0.25;
      // the size plays no part.
      {lwo2_projection_c::SPHERICAL, 0, {2.0f, -R3, 1.0f}, 1.0f / 12.0f, 0.25f},
      {lwo2_projection_c::SPHERICAL, 1, {-1.0f, 2.0f, R3}, 1.0f / 12.0f, 0.25f},
      {lwo2_projection_c::SPHERICAL, 2, {-1.0f, -R3, 2.0f}, 1.0f / 12.0f, 0.25f},
  };
  for (const case_c& c : cases) {
    lwo2_projection_c p = projection(c.kind, c.axis);
    p.size = vec3_c(2.0f, 4.0f, 8.0f);
    p.centre = vec3_c(1.0f, 1.0f, 1.0f);
    const vec2_c uv = projectVertex(c.position + p.centre, p, NO_NORMAL);
    EXPECT_NEAR(uv.x, c.u, TOLERANCE) << c.kind << " " << c.axis;
    EXPECT_NEAR(uv.y, c.v, TOLERANCE) << c.kind << " " << c.axis;
    // The wrap width scales u of both; the wrap height scales v of the sphere only.
    p.wrapWidth = 3.0f;
    p.wrapHeight = 2.0f;
    const vec2_c wrapped = projectVertex(c.position + p.centre, p, NO_NORMAL);
    EXPECT_NEAR(wrapped.x, 3.0f * c.u, TOLERANCE) << c.kind << " " << c.axis;
    EXPECT_NEAR(wrapped.y, c.kind == lwo2_projection_c::SPHERICAL ? 2.0f * c.v : c.v, TOLERANCE)
        << c.kind << " " << c.axis;
  }
}

TEST(Lwo2ProjectionTest, SeamGapIsThirteenSixteenthsAndTheShiftIsTheWrapWidth) {
  // Round the y axis, heading 0 gives u = W and heading pi gives u = W / 2: neighbours exactly
  // W / 2 apart. At W = 1.625 that is the gap itself, so the later vertices move up by W and the
  // closing step then moves the first; at W = 1.61 the gap is not reached and nothing moves.
  const vec3_c triangle[] = {{0, 0, 1}, {0, 0, -1}, {0, 1, -1}};
  for (int kind : {lwo2_projection_c::CYLINDRICAL, lwo2_projection_c::SPHERICAL}) {
    lwo2_projection_c p = projection(kind, lwo2_projection_c::AXIS_Y);
    p.wrapWidth = 1.625f;
    vec2_c uvs[3];
    projectTextureCoordinates(p, triangle, 3, uvs);
    EXPECT_FLOAT_EQ(uvs[1].x, 0.8125f + 1.625f) << kind;
    EXPECT_FLOAT_EQ(uvs[2].x, 0.8125f + 1.625f) << kind;
    EXPECT_FLOAT_EQ(uvs[0].x, 1.625f + 1.625f) << kind;

    p.wrapWidth = 1.61f;
    projectTextureCoordinates(p, triangle, 3, uvs);
    EXPECT_FLOAT_EQ(uvs[0].x, 1.61f) << kind;
    EXPECT_FLOAT_EQ(uvs[1].x, 0.805f) << kind;
    EXPECT_FLOAT_EQ(uvs[2].x, 0.805f) << kind;
  }
}

TEST(Lwo2ProjectionTest, WrapWidthScalesU) {
  for (int axis = 0; axis < 3; ++axis) {
    lwo2_projection_c p = projection(lwo2_projection_c::CYLINDRICAL, axis);
    p.wrapWidth = 2.0f;
    float lowest = 10.0f, highest = -10.0f;
    for (int degrees = 0; degrees < 360; degrees += 5) {
      const float a = degrees * PI / 180.0f;
      const vec3_c v(std::cos(a) * 0.7f, std::sin(a) * 0.7f, std::cos(a + 1.0f) * 0.7f);
      const float u = projectVertex(v, p, NO_NORMAL).x;
      lowest = std::min(lowest, u);
      highest = std::max(highest, u);
    }
    EXPECT_GE(lowest, 0.0f) << axis;
    EXPECT_LE(highest, 2.0f) << axis;
    EXPECT_GT(highest, 1.5f) << axis;
  }
  // A point on the cylinder's axis has heading 0, so u = 1 times the wrap width.
  lwo2_projection_c onAxis = projection(lwo2_projection_c::CYLINDRICAL, lwo2_projection_c::AXIS_Z);
  EXPECT_EQ(projectVertex(vec3_c(0.0f, 0.0f, 0.25f), onAxis, NO_NORMAL).x, 1.0f);
  onAxis.wrapWidth = 2.0f;
  EXPECT_EQ(projectVertex(vec3_c(0.0f, 0.0f, 0.25f), onAxis, NO_NORMAL).x, 2.0f);
  // The cylinder's v takes no wrap amount.
  lwo2_projection_c p = projection(lwo2_projection_c::CYLINDRICAL, lwo2_projection_c::AXIS_Z);
  p.wrapHeight = 4.0f;
  p.size = vec3_c(1.0f, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(projectVertex(vec3_c(1.0f, 0.0f, 0.5f), p, NO_NORMAL).y, 0.25f);
}

TEST(Lwo2ProjectionTest, SphereAxisPointsAreAtThePoles) {
  const vec3_c poles[3][2] = {{{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}, {{0, 0, 1}, {0, 0, -1}}};
  for (int axis = 0; axis < 3; ++axis) {
    const lwo2_projection_c p = projection(lwo2_projection_c::SPHERICAL, axis);
    const vec2_c top = projectVertex(poles[axis][0], p, NO_NORMAL);
    const vec2_c bottom = projectVertex(poles[axis][1], p, NO_NORMAL);
    EXPECT_FLOAT_EQ(top.x, 1.0f) << axis;
    EXPECT_NEAR(top.y, 0.0f, TOLERANCE) << axis;
    EXPECT_NEAR(bottom.y, 1.0f, TOLERANCE) << axis;
  }
  // On the equator v is one half; the wrap height scales it.
  lwo2_projection_c p = projection(lwo2_projection_c::SPHERICAL, lwo2_projection_c::AXIS_Y);
  EXPECT_NEAR(projectVertex(vec3_c(0, 0, 1), p, NO_NORMAL).y, 0.5f, TOLERANCE);
  p.wrapHeight = 2.0f;
  p.wrapWidth = 2.0f;
  const vec2_c uv = projectVertex(vec3_c(-1, 0, 0), p, NO_NORMAL);
  EXPECT_NEAR(uv.y, 1.0f, TOLERANCE);
  EXPECT_NEAR(uv.x, 2.0f * (1.0f - 0.75f), TOLERANCE);
}

TEST(Lwo2ProjectionTest, NothingIsWrittenForUvMapsOrShortPolygons) {
  const vec3_c triangle[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  vec2_c uvs[3] = {{7, 7}, {7, 7}, {7, 7}};
  projectTextureCoordinates(projection(lwo2_projection_c::UV_MAP, 2), triangle, 3, uvs);
  projectTextureCoordinates(projection(lwo2_projection_c::PLANAR, 2), triangle, 2, uvs);
  for (const vec2_c& uv : uvs) {
    EXPECT_EQ(uv.x, 7.0f);
    EXPECT_EQ(uv.y, 7.0f);
  }
  // An unknown kind or axis gives zeros.
  EXPECT_EQ(projectVertex(vec3_c(1, 2, 3), projection(9, 2), NO_NORMAL).x, 0.0f);
  EXPECT_EQ(projectVertex(vec3_c(1, 2, 3), projection(lwo2_projection_c::PLANAR, 5), NO_NORMAL).y, 0.0f);
}

TEST(Lwo2ProjectionTest, ProjectTrianglesFillsOneSetOfWholeTriangles) {
  q7e::mesh_c mesh;
  mesh.positions = {{1, -1, 0}, {0, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 2, 0}, {5, 5, 5}};
  mesh.uvs[3] = {{9, 9}};
  lwo2_projection_c p = projection(lwo2_projection_c::PLANAR, lwo2_projection_c::AXIS_Z);
  p.size = vec3_c(2.0f, 2.0f, 2.0f);
  projectTriangles(mesh, 3, p);
  ASSERT_EQ(mesh.uvs[3].size(), mesh.positions.size());
  EXPECT_FLOAT_EQ(mesh.uvs[3][0].x, 1.0f);
  EXPECT_FLOAT_EQ(mesh.uvs[3][0].y, 1.0f);
  EXPECT_FLOAT_EQ(mesh.uvs[3][5].x, 1.5f);
  // The seventh position is no whole triangle.
  EXPECT_EQ(mesh.uvs[3][6].x, 0.0f);
  EXPECT_EQ(mesh.uvs[3][6].y, 0.0f);
  for (int s = 0; s < q7e::mesh_c::UV_SETS; ++s)
    if (s != 3) EXPECT_TRUE(mesh.uvs[s].empty()) << s;

  // Sets outside 0..7 are left alone; set 7 is the last one filled.
  projectTriangles(mesh, -1, p);
  projectTriangles(mesh, 8, p);
  for (int s = 0; s < q7e::mesh_c::UV_SETS; ++s)
    if (s != 3) EXPECT_TRUE(mesh.uvs[s].empty()) << s;
  projectTriangles(mesh, 7, p);
  ASSERT_EQ(mesh.uvs[7].size(), mesh.positions.size());
  EXPECT_FLOAT_EQ(mesh.uvs[7][0].x, 1.0f);

  // A set longer than the positions is cut to them.
  mesh.uvs[5].assign(mesh.positions.size() + 4, vec2_c(3.0f, 3.0f));
  projectTriangles(mesh, 5, p);
  EXPECT_EQ(mesh.uvs[5].size(), mesh.positions.size());

  // The UV-map kind sizes the set and writes nothing.
  mesh.uvs[0] = {{4, 4}};
  projectTriangles(mesh, 0, projection(lwo2_projection_c::UV_MAP, 2));
  ASSERT_EQ(mesh.uvs[0].size(), mesh.positions.size());
  EXPECT_EQ(mesh.uvs[0][0].x, 4.0f);
  EXPECT_EQ(mesh.uvs[0][1].x, 0.0f);
}

TEST(Lwo2ProjectionTest, EqualityToleratesEpsilon) {
  lwo2_projection_c a, b;
  EXPECT_EQ(a, b);
  b.size.y += FLT_EPSILON / 2;
  EXPECT_EQ(a, b);
  b.size.y += FLT_EPSILON;
  EXPECT_NE(a, b);
  b = a;
  b.axis = 1;
  EXPECT_NE(a, b);
  // Every float and both numbers take part.
  void (*changes[])(lwo2_projection_c&) = {
      [](lwo2_projection_c& _p) { _p.centre.x = 0.5f; },   [](lwo2_projection_c& _p) { _p.centre.z = -0.5f; },
      [](lwo2_projection_c& _p) { _p.rotation.x = 0.1f; }, [](lwo2_projection_c& _p) { _p.rotation.z = 0.1f; },
      [](lwo2_projection_c& _p) { _p.size.x = 2.0f; },     [](lwo2_projection_c& _p) { _p.size.z = 2.0f; },
      [](lwo2_projection_c& _p) { _p.wrapWidth = 2.0f; },  [](lwo2_projection_c& _p) { _p.wrapHeight = 1.5f; },
      [](lwo2_projection_c& _p) { _p.kind = 3; },          [](lwo2_projection_c& _p) { _p.axis = 1; },
  };
  for (size_t i = 0; i < sizeof(changes) / sizeof(changes[0]); ++i) {
    b = a;
    changes[i](b);
    EXPECT_NE(a, b) << i;
    EXPECT_NE(b, a) << i;
  }
}

}  // namespace
