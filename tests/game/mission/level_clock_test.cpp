#include "game/mission/level_clock.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(level_clock_test, SubStepsFollowTheSubStepLength)
{
  const struct {
    double length;
    double frame;
    int subSteps;
  } rows[] = {
      {1.0 / 25, 0.1, 3},    // 2.5 lengths: two whole ones and one more
      {1.0 / 25, 0.08, 3},   // exactly two lengths still takes one more
      {1.0 / 25, 0.02, 1},   {1.0 / 25, 0.2, 6},
      {0.0, 0.2, 1},         // sub-stepping off
      {1.0 / 200, 0.2, 20},  // at most twenty
  };
  for (const auto& row : rows) {
    level_clock_c clock;
    clock.setSubStepLength(row.length);
    const level_clock_c::frame_s frame = clock.plan(row.frame);
    EXPECT_EQ(frame.subSteps, row.subSteps) << row.length << " " << row.frame;
    EXPECT_NEAR(frame.subStep * frame.subSteps, row.frame, 1e-12);
    EXPECT_FALSE(frame.tooShort);
  }
  level_clock_c clock;
  clock.setSubStepLength(-1.0);
  EXPECT_EQ(clock.subStepLength, 0.0);
  clock.setSubStepLength(std::nan(""));
  EXPECT_EQ(clock.subStepLength, 0.0);
}

TEST(level_clock_test, BrightnessFadesInAndOut)
{
  level_clock_c clock;
  clock.gameTime = 20.0;
  const struct {
    int tick;
    double clockReading, endTime;
    float brightness;
  } rows[] = {
      {1, 0.01, 0.0, -1.0f},   {2, 0.02, 0.0, -0.92f}, {5, 0.125, 0.0, -0.5f}, {6, 0.25, 0.0, 0.0f},
      {60, 20.0, 30.0, 0.0f},  {60, 20.0, 21.0, -0.5f}, {60, 20.0, 20.0, -1.0f}, {60, 20.0, 19.0, -1.0f},
      {1, 0.01, 21.0, -0.5f},  // a scheduled end wins even on the first tick
  };
  for (const auto& row : rows)
    EXPECT_NEAR(clock.brightness(row.tick, row.clockReading, row.endTime), row.brightness, 1e-6)
        << row.tick << " " << row.clockReading << " " << row.endTime;
}

// The level start time is stamped at the first resume while it is still 0, and never again.
TEST(level_clock_test, TheFirstResumeStampsTheStartTimeOnce)
{
  level_clock_c clock;
  clock.setPaused(true, 5.0);
  EXPECT_EQ(clock.clockOrigin, 0.0);
  clock.setPaused(false, 7.0);
  EXPECT_EQ(clock.clockOrigin, 7.0);
  EXPECT_TRUE(clock.resumePending);
  clock.setPaused(true, 8.0);
  clock.setPaused(false, 9.0);
  EXPECT_EQ(clock.clockOrigin, 7.0);
  // A start time the first ticks set is kept by a resume as well.
  level_clock_c started;
  started.startTick(2, 3.0);
  const double origin = started.clockOrigin;
  ASSERT_NE(origin, 0.0);
  started.setPaused(true, 4.0);
  started.setPaused(false, 6.0);
  EXPECT_EQ(started.clockOrigin, origin);
}
