// The level's ray sensors: ids, re-aiming, readiness after the physics step, the queries on ids
// that name nothing, and the "sens.txt" round trip.

#include <gtest/gtest.h>

#include <sstream>

#include "game/mission/level_physics_world.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/game/mission/fakes.h"

class ray_sensors_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    level_fixture_c::SetUp();
    start();
    level->setWorld(std::make_unique<level_physics_world_c>());
  }
  // Advances game time by _step and steps the physics world to it.
  void step(double _step = 0.01)
  {
    level->getClock().advance(_step);
    level->getWorld()->stepTo(level->getGameTime());
  }
  int down(unsigned _bits = 1, bool _closest = true)
  {
    return level->createSensor(vec3_c(0.2f, 20, 0.3f), vec3_c(0, -40, 0), _bits, _closest);
  }
};

TEST_F(ray_sensors_test, IdsCountFromOneAndAreNeverReused)
{
  EXPECT_EQ(down(), 1);
  EXPECT_EQ(down(), 2);
  EXPECT_EQ(down(), 3);
  level->deleteSensor(3);
  level->deleteSensor(3);  // gone already: nothing
  EXPECT_EQ(down(), 4);
  EXPECT_EQ(level->getSensors().size(), 3u);
  sensor_c* made = level->getSensors().find(4);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getCategoryBits(), 0x80000000u);
  EXPECT_EQ(made->getCollideBits(), 1u);
  EXPECT_FALSE(made->isEnabled());
  EXPECT_TRUE(made->getClosestHit());
}

TEST_F(ray_sensors_test, AShortDirectionMakesNoSensorAndKeepsTheOldRay)
{
  EXPECT_EQ(level->createSensor(vec3_c(1, 2, 3), vec3_c(0, 1.0e-7f, 0), 1, true), 0);
  EXPECT_EQ(level->getSensors().size(), 0u);
  const int id = down();
  EXPECT_EQ(id, 1);  // the refused one took no id
  level->setSensorRay(id, vec3_c(5, 5, 5), vec3_c(0, 1.1e-7f, 0));
  vec3_c origin, direction;
  level->getSensors().find(id)->getRay(origin, direction);
  EXPECT_NEAR(origin.y, 20.0f, 1e-5f);
  EXPECT_NEAR(direction.y, -40.0f, 1e-4f);
  level->setSensorRay(id, vec3_c(5, 5, 5), vec3_c(0, 0, 2));
  level->getSensors().find(id)->getRay(origin, direction);
  EXPECT_NEAR(origin.x, 5.0f, 1e-5f);
  EXPECT_NEAR(direction.z, 2.0f, 1e-5f);
}

// A direction counts from 1.1920929e-7 on: shorter ones make no sensor and leave a ray as it was.
TEST_F(ray_sensors_test, TheShortestDirectionIsTheFloatEpsilon)
{
  const struct {
    float length;
    bool accepted;
  } rows[] = {{0.0f, false}, {1.0e-7f, false}, {1.19e-7f, false}, {1.1920929e-7f, true}, {1.2e-7f, true}, {3.0f, true}};
  for (const auto& row : rows) {
    const int made = level->createSensor(vec3_c(0, 0, 0), vec3_c(row.length, 0, 0), 1, true);
    EXPECT_EQ(made != 0, row.accepted) << row.length;
    const int id = down();
    level->setSensorRay(id, vec3_c(0, 0, 0), vec3_c(row.length, 0, 0));
    vec3_c origin, direction;
    level->getSensors().find(id)->getRay(origin, direction);
    EXPECT_EQ(origin.y, row.accepted ? 0.0f : 20.0f) << row.length;
  }
}

TEST_F(ray_sensors_test, ASensorTakesTheModeItsCreatorAsksFor)
{
  for (bool closest : {false, true}) {
    const int id = down(1, closest);
    EXPECT_EQ(level->getSensors().find(id)->getClosestHit(), closest);
    EXPECT_FALSE(level->isSensorActive(id));
  }
}

// Each activation stamps the game time anew: a sensor made long ago still waits for the step
// after the activation.
TEST_F(ray_sensors_test, ALaterActivationWaitsForTheNextStepAgain)
{
  const int id = down();
  step();
  step();
  level->activateSensor(id);
  EXPECT_FALSE(level->isSensorResultReady(id));
  step();
  EXPECT_TRUE(level->isSensorResultReady(id));
  level->deactivateSensor(id);
  level->activateSensor(id);
  EXPECT_FALSE(level->isSensorResultReady(id));
}

TEST_F(ray_sensors_test, ADownwardRayReportsTheBoxAfterTheNextStepOnly)
{
  shape_c* box = new shape_c("box", aa_box_c(vec3_c(-1, 0, -1), vec3_c(1, 3, 1)), level->getPhysicsWorld(), nullptr);
  box->setCategoryBits(1);
  box->enable(true);
  const int id = down(1, true);
  const int blind = down(2, true);  // collides with nothing of category 2
  level->activateSensor(id);
  level->activateSensor(blind);
  EXPECT_TRUE(level->isSensorActive(id));
  EXPECT_FALSE(level->isSensorResultReady(id));  // same sub-step as the activation
  step();
  EXPECT_TRUE(level->isSensorResultReady(id));
  EXPECT_TRUE(level->sensorHasHit(id));
  EXPECT_EQ(level->getSensorHit(id), box);
  EXPECT_NEAR(level->getSensorHitPoint(id).y, 3.0f, 1e-4f);
  EXPECT_NEAR(level->getSensorHitNormal(id).y, 1.0f, 1e-4f);
  EXPECT_NEAR(level->getSensors().find(id)->getHitDistance(), 17.0f, 1e-4f);
  EXPECT_FALSE(level->sensorHasHit(blind));
  level->deactivateSensor(id);
  EXPECT_FALSE(level->isSensorActive(id));
  EXPECT_FALSE(level->getSensors().find(id)->isEnabled());
}

TEST_F(ray_sensors_test, IdsThatNameNoSensorAnswerFalseNullAndZero)
{
  const int id = down();
  level->deleteSensor(id);
  for (int none : {0, id, 99}) {
    level->activateSensor(none);
    level->deactivateSensor(none);
    level->setSensorRay(none, vec3_c(0, 0, 0), vec3_c(1, 0, 0));
    EXPECT_FALSE(level->isSensorResultReady(none)) << none;
    EXPECT_FALSE(level->isSensorActive(none)) << none;
    EXPECT_FALSE(level->sensorHasHit(none)) << none;
    EXPECT_EQ(level->getSensorHit(none), nullptr) << none;
    EXPECT_EQ(level->getSensorHitPoint(none), vec3_c(0, 0, 0)) << none;
    EXPECT_EQ(level->getSensorHitNormal(none), vec3_c(0, 0, 0)) << none;
  }
}

TEST_F(ray_sensors_test, ASavedTableLoadsInClosestHitModeAndWaitsForTimeToMove)
{
  down(5, false);
  const int second = down(6, false);
  down();
  level->deleteSensor(1);
  level->activateSensor(second);
  step();
  std::stringstream saved;
  level->getSensors().save(saved);

  ray_sensors_c restored;
  restored.setSpace(level->getPhysicsWorld());
  restored.load(saved, 7.5);
  ASSERT_EQ(restored.size(), 2u);
  ASSERT_EQ(restored.find(1), nullptr);
  sensor_c* ray = restored.find(second);
  ASSERT_NE(ray, nullptr);
  EXPECT_TRUE(ray->getClosestHit());
  EXPECT_TRUE(ray->isEnabled());
  EXPECT_EQ(ray->getCollideBits(), 6u);
  EXPECT_TRUE(restored.isActive(second));
  EXPECT_FALSE(restored.isActive(3));
  EXPECT_FALSE(restored.isResultReady(second, 7.5));
  EXPECT_TRUE(restored.isResultReady(second, 7.51));
  vec3_c origin, direction;
  ray->getRay(origin, direction);
  EXPECT_NEAR(direction.y, -40.0f, 1e-3f);
  // The counter came along: the next id is 4.
  EXPECT_EQ(restored.create(vec3_c(0, 0, 0), vec3_c(1, 0, 0), 1, true, 7.5), 4);
}

TEST_F(ray_sensors_test, ATruncatedStreamKeepsTheWholeEntries)
{
  down();
  down();
  std::stringstream saved;
  level->getSensors().save(saved);
  const std::string text = saved.str();
  std::istringstream cut(text.substr(0, text.size() - 6));
  ray_sensors_c restored;
  restored.setSpace(level->getPhysicsWorld());
  restored.load(cut, 1.0);
  EXPECT_EQ(restored.size(), 1u);
  EXPECT_NE(restored.find(1), nullptr);
}

// The stream's exact text: counter, count, then per entry id, activation time, origin, scaled
// direction, collide bits (as a signed int) and the active flag, each followed by one space.
TEST_F(ray_sensors_test, TheStreamWritesEachEntryInIdOrder)
{
  level->createSensor(vec3_c(1, 2, 3), vec3_c(0, -4, 0), 7, false);
  step(0.5);
  const int second = level->createSensor(vec3_c(0, 0, 0.5f), vec3_c(2, 0, 0), 0x80000001u, true);
  level->createSensor(vec3_c(0, 0, 0), vec3_c(1, 0, 0), 1, true);
  level->deleteSensor(3);
  level->activateSensor(second);
  std::ostringstream saved;
  level->getSensors().save(saved);
  EXPECT_EQ(saved.str(), "3 2 1 0 1 2 3 0 -4 0 7 0 2 0.5 0 0 0.5 2 0 0 -2147483647 1 ");
}

// Reading a stream: the counter is taken as read (ids handed out later go above it), and a counter
// below a stored id (a damaged save) is raised so that no later sensor replaces a stored one. A
// counter at INT_MAX or past it (any unsigned number) gives the lowest id no sensor holds next,
// never 0 nor a negative one.
TEST_F(ray_sensors_test, ALoadedCounterDecidesTheNextId)
{
  const struct {
    const char* text;
    int next;
  } rows[] = {
      {"9 1 2 0.25 1 2 3 0 -4 0 7 1 ", 10},
      {"3 1 2 0.25 1 2 3 0 -4 0 7 1 ", 4},
      {"1 1 5 0.25 1 2 3 0 -4 0 7 1 ", 6},
      {"2147483646 1 2 0.25 1 2 3 0 -4 0 7 1 ", 2147483647},
      {"2147483647 1 2 0.25 1 2 3 0 -4 0 7 1 ", 1},
      {"4294967295 1 2 0.25 1 2 3 0 -4 0 7 1 ", 1},
      {"2147483648 1 1 0.25 1 2 3 0 -4 0 7 1 ", 2},
      {"0 1 2147483647 0.25 1 2 3 0 -4 0 7 1 ", 1},
  };
  for (const auto& row : rows) {
    std::istringstream in(row.text);
    ray_sensors_c restored;
    restored.setSpace(level->getPhysicsWorld());
    restored.load(in, 3.0);
    ASSERT_EQ(restored.size(), 1u) << row.text;
    EXPECT_EQ(restored.create(vec3_c(0, 0, 0), vec3_c(1, 0, 0), 1, false, 3.0), row.next) << row.text;
    EXPECT_EQ(restored.size(), 2u) << row.text;
  }
  std::istringstream in(rows[0].text);
  ray_sensors_c restored;
  restored.setSpace(level->getPhysicsWorld());
  restored.load(in, 3.0);
  sensor_c* ray = restored.find(2);
  ASSERT_NE(ray, nullptr);
  vec3_c origin, direction;
  ray->getRay(origin, direction);
  EXPECT_EQ(origin, vec3_c(1, 2, 3));
  EXPECT_NEAR(direction.y, -4.0f, 1e-5f);
  EXPECT_EQ(ray->getCollideBits(), 7u);
  EXPECT_EQ(ray->getCategoryBits(), 0x80000000u);
  EXPECT_TRUE(ray->getClosestHit());
  EXPECT_TRUE(ray->isEnabled());
  EXPECT_FALSE(restored.isResultReady(2, 3.0));
  EXPECT_TRUE(restored.isResultReady(2, 3.01));
}

// A restored sensor's geom is switched on exactly when its entry was active.
TEST_F(ray_sensors_test, ALoadedSensorIsEnabledExactlyWhenActive)
{
  for (const bool active : {true, false}) {
    std::istringstream in(std::string("1 1 1 0.25 1 2 3 0 -4 0 7 ") + (active ? "1 " : "0 "));
    ray_sensors_c restored;
    restored.setSpace(level->getPhysicsWorld());
    restored.load(in, 3.0);
    sensor_c* ray = restored.find(1);
    ASSERT_NE(ray, nullptr) << active;
    EXPECT_EQ(restored.isActive(1), active);
    EXPECT_EQ(ray->isEnabled(), active);
  }
}
