// Generators of minor objects: the grid over the level box, the priming object, spawning near the
// camera and folding back beyond 1.1 times the radius, spawn names and the script's errors.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "game/objects/core/object_generator.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "tests/game/objects/fakes.h"

namespace {

constexpr const char* TANK = "type = 'gen_c' max_camera_distance = 100 energy = 50\n";

class object_generator_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    resetObjectTypesForTests();
    // A pooled class: the priming object is reused by the first real spawn.
    registerObjectType("gen_c", OBJ_VEHICLE, makeGameObject<test_object_c>);
    level.hasBox = true;
    level.boxMin = vec3_c(-500, 0, -500);
    level.boxMax = vec3_c(2000, 0, 1500);
    level.hasCamera = true;
  }
  void TearDown() override
  {
    manager.clear();
    resetObjectTypesForTests();
  }
  void add(const vec3_c& _at, int _iff = -1, float _energy = 40.0f, const char* _file = "units\\tank_a.lua",
           const char* _text = TANK)
  {
    manager.addGeneratedObject(_file, _text, _at, hpb_c(0, 0, 0), _iff, _energy);
  }
  // The live objects, by name.
  std::vector<std::string> alive() const
  {
    std::vector<std::string> names;
    for (const auto& entry : manager.getObjects())
      if (!entry.second->isKilled()) names.push_back(entry.second->getName());
    return names;
  }
  void tickAt(float _x, float _z)
  {
    level.hasCamera = true;
    level.camera = vec3_c(_x, 0, _z);
    manager.tick(0, 1);
  }

  recording_level_c level;
  object_manager_c manager{&level};
};

TEST_F(object_generator_test, TheGridHasCellsOfAboutAThousandOverTheLevelBox) {
  add(vec3_c(0, 0, 0));
  const object_generator_c* generator = manager.getGenerator("UNITS\\tank_a.lua");
  ASSERT_NE(nullptr, generator);
  EXPECT_EQ(3, generator->getColumns());  // 2500 wide
  EXPECT_NEAR(833.333f, generator->getCellWidth(), 0.001f);
  EXPECT_EQ(2, generator->getRows());  // 2000 deep
  EXPECT_FLOAT_EQ(1000.0f, generator->getCellDepth());
  EXPECT_EQ(100.0f, generator->getRadius());
  // (0, 0): column floor(500 / 833.33) = 0, row floor(500 / 1000) = 0.
  EXPECT_EQ(1u, generator->getCells()[0].size());
  EXPECT_TRUE(manager.hasGenerator("units\\TANK_A.lua"));
  EXPECT_FALSE(manager.hasGenerator(""));
}

TEST_F(object_generator_test, TheFirstEntryPrimesOneTmpObjectWhichTheFirstSpawnReuses) {
  add(vec3_c(0, 0, 0));
  add(vec3_c(10, 0, 0));
  ASSERT_EQ(1u, manager.getObjects().size());
  game_object_c* primer = manager.getObjects().begin()->second;
  EXPECT_EQ("tmp_object", primer->getName());
  EXPECT_TRUE(primer->isKilled());

  level.hasCamera = false;
  manager.tick(0, 1);  // the primer moves to the pool
  tickAt(0, 0);
  EXPECT_EQ((std::vector<std::string>{"units_tank_a_lua", "units_tank_a_lua"}), alive());
  EXPECT_EQ(primer, manager.getObjects().begin()->second);
  EXPECT_EQ(-1, primer->getIFF());
  EXPECT_EQ(40.0f, primer->getEnergy());
}

TEST_F(object_generator_test, SpawnNamesReplaceSpacesDotsAndSlashes) {
  EXPECT_EQ("units_tank_a_lua", object_generator_c::spawnName("units\\tank_a.lua"));
  EXPECT_EQ("my_units_big_tank_lua", object_generator_c::spawnName("my units/big tank.lua"));
}

TEST_F(object_generator_test, ObjectsBetweenRAndElevenTenthsOfRStayAndFoldBackBeyond) {
  add(vec3_c(90, 0, 0), -1, 40.0f);
  tickAt(0, 0);
  ASSERT_EQ(1u, alive().size());
  game_object_c* tank = nullptr;
  for (const auto& entry : manager.getObjects())
    if (!entry.second->isKilled()) tank = entry.second;
  ASSERT_NE(nullptr, tank);
  EXPECT_EQ(manager.getGenerator("units\\tank_a.lua"), tank->getGenerator());

  tickAt(-15, 0);  // 105 away: stays
  EXPECT_FALSE(tank->isKilled());
  tank->setIFF(2);
  tank->setEnergy(0, 7.0f);  // 33 left
  tickAt(-25, 0);  // 115 away: folded back
  EXPECT_TRUE(tank->isKilled());
  EXPECT_EQ(nullptr, tank->getGenerator());
  const object_generator_c::entry_s& entry = manager.getGenerator("units\\tank_a.lua")->getCells()[0][0];
  EXPECT_EQ(0u, entry.object);
  EXPECT_EQ(2, entry.iff);
  EXPECT_EQ(33.0f, entry.energy);
  EXPECT_TRUE(entry.position == vec3_c(90, 0, 0));

  tickAt(0, 0);  // near again: spawned from the entry with what it last received
  ASSERT_EQ(1u, alive().size());
  EXPECT_NE(0u, manager.getGenerator("units\\tank_a.lua")->getCells()[0][0].object);
}

TEST_F(object_generator_test, AnEntryWhoseObjectWasKilledStaysBoundToIt) {
  add(vec3_c(10, 0, 0));
  tickAt(0, 0);
  for (const auto& entry : manager.getObjects())
    if (!entry.second->isKilled()) entry.second->kill();
  tickAt(0, 0);
  tickAt(0, 0);
  EXPECT_TRUE(alive().empty());
}

TEST_F(object_generator_test, FullCellsInsideTheCircleSpawnEveryEntryAndFarCellsNone) {
  // Eight entries in a cell wholly inside a circle of 2000; eight in a cell that is outside it.
  const char* wide = "type = 'gen_c' max_camera_distance = 2000\n";
  level.boxMin = vec3_c(0, 0, 0);
  level.boxMax = vec3_c(10000, 0, 1000);
  for (int i = 0; i < 8; ++i) add(vec3_c(100.0f + i * 10, 0, 500), 1, 10.0f, "wide.lua", wide);
  for (int i = 0; i < 8; ++i) add(vec3_c(9100.0f + i * 10, 0, 500), 1, 10.0f, "wide.lua", wide);
  tickAt(500, 500);
  EXPECT_EQ(8u, alive().size());
}

TEST_F(object_generator_test, WrongScriptsLeaveNoGeneratorAndPlacesOutsideTheBoxAreDropped) {
  try {
    add(vec3_c(0, 0, 0), 1, 1.0f, "units\\house.lua", "type = 'gen_c'\n");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Attempt to generate wrong object from script: units\\house.lua", e.what());
  }
  EXPECT_FALSE(manager.hasGenerator("units\\house.lua"));
  EXPECT_THROW(add(vec3_c(0, 0, 0), 1, 1.0f, "a.lua", "max_camera_distance = 5\n"), std::runtime_error);
  EXPECT_THROW(add(vec3_c(0, 0, 0), 1, 1.0f, "b.lua", "type = 'nope' max_camera_distance = 5\n"), std::runtime_error);
  EXPECT_FALSE(manager.hasGenerator("a.lua"));
  EXPECT_FALSE(manager.hasGenerator("b.lua"));

  manager.addGeneratedObject("", TANK, vec3_c(0, 0, 0), hpb_c(0, 0, 0), 1, 1.0f);
  manager.addGeneratedObject(nullptr, TANK, vec3_c(0, 0, 0), hpb_c(0, 0, 0), 1, 1.0f);
  EXPECT_TRUE(manager.getObjects().empty());

  add(vec3_c(0, 0, 0));
  add(vec3_c(2100, 0, 0));  // beyond the box's x
  add(vec3_c(0, 0, -600));  // before its z
  add(vec3_c(std::nanf(""), 0, 0));
  const object_generator_c* generator = manager.getGenerator("units\\tank_a.lua");
  size_t entries = 0;
  for (const auto& cell : generator->getCells()) entries += cell.size();
  EXPECT_EQ(1u, entries);
}

TEST_F(object_generator_test, ALevelWithoutABoxDropsEveryPlacement) {
  level.hasBox = false;
  add(vec3_c(0, 0, 0));
  ASSERT_NE(nullptr, manager.getGenerator("units\\tank_a.lua"));
  EXPECT_TRUE(manager.getGenerator("units\\tank_a.lua")->getCells().empty());
  tickAt(0, 0);
  EXPECT_TRUE(manager.getObjects().empty());
}

}  // namespace
