// The plain level services that a level without sensors or walk paths gives: sensors are never
// active, ready or hit, and every walk path is missing.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/game/objects/fakes.h"

TEST(level_services_test, APlainLevelHasNoSensorResultsAndNoWalkPaths)
{
  recording_level_c plain;
  level_services_c& level = plain;
  EXPECT_EQ(level.createSensor(vec3_c(0, 0, 0), vec3_c(0, -1, 0), 3, true), 0);
  for (int id : {0, 1}) {
    level.activateSensor(id);
    EXPECT_FALSE(level.isSensorActive(id));
    EXPECT_FALSE(level.isSensorResultReady(id));
    EXPECT_FALSE(level.sensorHasHit(id));
    EXPECT_EQ(level.getSensorHit(id), nullptr);
    EXPECT_EQ(level.getSensorHitNormal(id), vec3_c(0, 0, 0));
    level.deactivateSensor(id);
  }
  EXPECT_EQ(level.createBrain(nullptr, nullptr, nullptr), nullptr);
  try {
    level.getWalkPath("road");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "There is no such path (road)");
  }
}
