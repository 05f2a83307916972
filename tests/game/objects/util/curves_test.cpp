#include "game/objects/util/curves.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CurvesTest, EachKindAtZeroHalfAndOne)
{
  const float expected[CURVE_COUNT][3] = {
      {0.0f, 0.0f, 1.0f},                // step
      {0.0f, 0.5f, 1.0f},                // linear
      {0.0f, 0.5f, 1.0f},                // smooth
      {0.0f, 0.62996052f, 1.0f},         // power two thirds
      {0.0f, 0.29289323f, 1.0f},         // ease in
      {0.0f, 0.70710677f, 1.0f},         // ease out
  };
  const float at[3] = {0.0f, 0.5f, 1.0f};
  for (int kind = 0; kind < CURVE_COUNT; ++kind)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(CURVES[kind](at[i]), expected[kind][i], 1e-6f) << kind << " at " << at[i];
  // The smooth curve is not linear between the ends.
  EXPECT_NEAR(curveSmooth(0.25f), 0.15625f, 1e-6f);
  EXPECT_EQ(curveStep(0.999f), 0.0f);
}

TEST(ApproachTest, StopsAtTheTargetFromEitherSide)
{
  const struct {
    float current, target, rate, dt, expected;
  } cases[] = {
      {5, 10, 2, 1, 7}, {9, 10, 2, 1, 10}, {10, 10, 2, 1, 10}, {12, 10, 2, 1, 10}, {20, 10, 2, 1, 18},
      {-3, -1, 4, 0.25f, -2},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(approach(c.current, c.target, c.rate, c.dt), c.expected) << c.current << " -> " << c.target;
}

TEST(ApproachTest, UpDownTakesTheRateOfItsDirection)
{
  EXPECT_FLOAT_EQ(approachUpDown(0, 10, 1, 3, 2), 2);
  EXPECT_FLOAT_EQ(approachUpDown(10, 0, 1, 3, 2), 4);
  EXPECT_FLOAT_EQ(approachUpDown(1, 0, 1, 3, 2), 0);
}

TEST(ApproachTest, WithBrakingAcceleratesThenBrakes)
{
  const struct {
    float v, d, a, dt, expected;
  } cases[] = {
      {0, 10, 2, 1, 2},     // at rest, far: speed up toward the end
      {1, 10, 1, 1, 2},     // v²/a = 1 < 10: keep accelerating
      {5, 10, 1, 1, 4},     // v²/a = 25 > 10: brake
      {5, 0, 1, 1, 4},      // at the end and moving: brake by the sign of the speed
      {0, -10, 2, 1, -2},   // the other way
      {-5, -10, 1, 1, -4},  // moving the other way too fast: brake
      {0, 0, 3, 1, 0},      // nowhere to go
      {2, 4, 1, 1, 3},      // v²/a = d exactly: not yet braking
      {-2, -4, 1, 1, -3},   // the same the other way
      {-5, 0, 1, 1, -4},    // at the end moving the other way: brake
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(approachWithBraking(c.v, c.d, c.a, c.dt), c.expected) << c.v << " " << c.d;
}

TEST(AnglesTest, DistanceWrapAndTurnDirection)
{
  EXPECT_NEAR(angleDistance(0.1f, 6.2f), 0.1831853f, 1e-5f);
  EXPECT_NEAR(angleDistance(6.2f, 0.1f), 0.1831853f, 1e-5f);
  EXPECT_NEAR(angleDistance(1.0f, 2.5f), 1.5f, 1e-6f);
  // One turn only: -7 stays negative.
  EXPECT_NEAR(wrapAngle(-7.0f), -0.7168145f, 1e-5f);
  EXPECT_NEAR(wrapAngle(-1.0f), 5.2831855f, 1e-5f);
  EXPECT_EQ(wrapAngle(7.0f), 7.0f);
  EXPECT_EQ(wrapAngle(0.0f), 0.0f);  // only a negative angle turns
  // Half a turn apart exactly is not across the wrap.
  EXPECT_EQ(angleDistance(0.0f, 3.1415927f), 3.1415927f);

  const struct {
    float a, b;
    int expected;
  } turns[] = {{0, 1, -1}, {0, 4, 1}, {4, 2, 1}, {4, 5, -1}, {4, 0.5f, -1}, {1, 1, 1}};
  for (const auto& t : turns) EXPECT_EQ(turnDirection(t.a, t.b), t.expected) << t.a << " -> " << t.b;
  // The opposite angle itself belongs to the far side; just past it (from a = 4, c wraps to about
  // 0.858 through the single-precision turn) to the near one.
  const float c = std::fmod(4.0f + 3.1415927f, 6.2831855f);
  EXPECT_EQ(turnDirection(4.0f, c), -1);
  EXPECT_EQ(turnDirection(4.0f, std::nextafter(c, 1.0f)), 1);
}
