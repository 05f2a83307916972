#include "game/objects/util/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "content/params/walk_path.h"
#include "scene/controller.h"

TEST(SegmentGeometryTest, ProjectionParameter)
{
  const vec3_c s0(1, 0, 0), s1(5, 0, 0);
  EXPECT_FLOAT_EQ(projectionParameter(vec3_c(3, 7, 0), vec3_c(1, 0, 0), s0, s1), 0.5f);
  EXPECT_FLOAT_EQ(projectionParameter(vec3_c(9, 0, 2), vec3_c(1, 0, 0), s0, s1), 2.0f);
  EXPECT_FLOAT_EQ(projectionParameter(vec3_c(-1, 0, 0), vec3_c(1, 0, 0), s0, s1), -0.5f);
  // A segment shorter than 2^-23 on every axis: 0, never a division by its length.
  EXPECT_EQ(projectionParameter(vec3_c(3, 0, 0), vec3_c(0, 0, 0), s0, s0 + vec3_c(1e-8f, 0, 1e-8f)), 0.0f);
  // A segment of no length at all, and one of 1e-8 along the direction to the point (unguarded,
  // NaN and 3e8).
  EXPECT_EQ(projectionParameter(vec3_c(3, 0, 0), vec3_c(0, 0, 0), s0, s0), 0.0f);
  EXPECT_EQ(projectionParameter(vec3_c(3, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(1e-8f, 0, 0)), 0.0f);
  // Short, but above 2^-23 on one axis: a real segment.
  EXPECT_FLOAT_EQ(projectionParameter(vec3_c(5e-5f, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(1e-4f, 0, 0)), 0.5f);
  // Any one axis makes a real segment, from 2^-23 itself: along y and z as along x.
  const float bound = std::ldexp(1.0f, -23);
  const vec3_c origin(0, 0, 0);
  for (const vec3_c& axis : {vec3_c(1, 0, 0), vec3_c(0, 1, 0), vec3_c(0, 0, 1)}) {
    EXPECT_FLOAT_EQ(projectionParameter(axis * 3.0f, origin, origin, axis * 2.0f), 1.5f) << axis.x << axis.y;
    EXPECT_EQ(projectionParameter(axis * bound, origin, origin, axis * bound), 1.0f) << axis.x << axis.y;
  }
}

TEST(SegmentGeometryTest, MovingPointsAndIntercept)
{
  vec3_c a, b;
  EXPECT_FLOAT_EQ(movingPointsDistance(vec3_c(0, 0, 0), vec3_c(10, 0, 0), vec3_c(1, 0, 0), vec3_c(-1, 0, 0), 2, a, b), 6);
  EXPECT_EQ(a, vec3_c(2, 0, 0));
  EXPECT_EQ(b, vec3_c(8, 0, 0));

  vec3_c out;
  // 100 away at speed 50: two seconds of the target's velocity.
  predictInterceptPoint(out, vec3_c(0, 0, 100), vec3_c(3, 0, 0), vec3_c(0, 0, 0), 50);
  EXPECT_EQ(out, vec3_c(6, 0, 100));
  // A projectile without speed leads nothing (no infinite or NaN point).
  predictInterceptPoint(out, vec3_c(0, 0, 100), vec3_c(3, 0, 0), vec3_c(0, 0, 0), 0);
  EXPECT_EQ(out, vec3_c(0, 0, 100));
}

namespace {

// A straight path along x through the points, re-timed by arc length.
void makePath(walk_path_c& _path, std::initializer_list<vec3_c> _points)
{
  size_t k = 0;
  for (const vec3_c& p : _points) {
    const float time = static_cast<float>(k + 1);
    _path.getAxis(0)->setKey(k, envelope_key_c(p.x, time, envelope_key_c::linear));
    _path.getAxis(1)->setKey(k, envelope_key_c(p.y, time, envelope_key_c::linear));
    _path.getAxis(2)->setKey(k, envelope_key_c(p.z, time, envelope_key_c::linear));
    ++k;
  }
  _path.retimeByArcLength();
}

}  // namespace

TEST(SegmentGeometryTest, ClosestCurveParamSamplesOncePerUnit)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(10, 0, 0)});
  // About ten units long (the measure is the path's own): samples at multiples of 1 / length.
  ASSERT_NEAR(path.getLength(), 10.0f, 0.2f);
  const float step = 1.0f / path.getLength();
  EXPECT_NEAR(closestCurveParam(path, vec3_c(4.2f, 5, 0)), 4 * step, 1e-5f);
  // Beyond the end: the last sample before 1.
  EXPECT_NEAR(closestCurveParam(path, vec3_c(30, 0, 0)), 9 * step, 1e-5f);
  // So far off to the side that every sample lies at the same distance (1e7 in float): the first.
  EXPECT_EQ(closestCurveParam(path, vec3_c(5, 1e7f, 0)), 0.0f);

  walk_path_c point;
  makePath(point, {vec3_c(2, 0, 0), vec3_c(2, 0, 0)});
  EXPECT_EQ(closestCurveParam(point, vec3_c(9, 9, 9)), 0.0f);
}
