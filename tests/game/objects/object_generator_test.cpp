// Generators of minor objects: the grid over the level box, the priming object, spawning near the
// camera and folding back beyond 1.1 times the radius, spawn names and the script's errors.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "game/objects/core/object_generator.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/game/objects/fakes.h"

namespace {
namespace object_generator_cases {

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

  game_object_c* onlyAlive() const
  {
    game_object_c* found = nullptr;
    for (const auto& entry : manager.getObjects())
      if (!entry.second->isKilled()) found = entry.second;
    return found;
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

  // 2100 wide: ceil(2.1) = 3 columns of 700, not the 2 of the nearest whole number.
  level.boxMax.x = 1600.0f;
  add(vec3_c(0, 0, 0), -1, 40.0f, "units\\narrow.lua");
  const object_generator_c* narrow = manager.getGenerator("units\\narrow.lua");
  ASSERT_NE(nullptr, narrow);
  EXPECT_EQ(3, narrow->getColumns());
  EXPECT_FLOAT_EQ(700.0f, narrow->getCellWidth());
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

TEST_F(object_generator_test, ALevelWithoutRoomForMoreUnitsSpawnsNoneUntilUnitsGo) {
  // No room even for the primer: the generator is made and spawns later all the same.
  level.unitRoom = 0;
  add(vec3_c(0, 0, 0));
  add(vec3_c(10, 0, 0));
  add(vec3_c(20, 0, 0));
  EXPECT_TRUE(manager.getObjects().empty());
  EXPECT_EQ(std::vector<std::string>{"a unit generator"}, level.refusedRoutes);
  ASSERT_NE(nullptr, manager.getGenerator("units\\tank_a.lua"));

  // Room for two: the first two entries near the camera are spawned, the third waits.
  level.unitRoom = 2;
  tickAt(0, 0);
  EXPECT_EQ((std::vector<std::string>{"units_tank_a_lua", "units_tank_a_lua"}), alive());
  EXPECT_EQ((std::vector<std::string>{"a unit generator", "a unit generator"}), level.refusedRoutes);

  // Room again: the waiting entry is spawned on the next tick, and only it.
  level.unitRoom = -1;
  tickAt(0, 0);
  EXPECT_EQ(3u, alive().size());
}

TEST_F(object_generator_test, SpawnNamesReplaceSpacesDotsAndSlashes) {
  EXPECT_EQ("units_tank_a_lua", object_generator_c::spawnName("units\\tank_a.lua"));
  EXPECT_EQ("my_units_big_tank_lua", object_generator_c::spawnName("my units/big tank.lua"));
}

TEST_F(object_generator_test, ObjectsBetweenRAndElevenTenthsOfRStayAndFoldBackBeyond) {
  // Placed turned half a radian: spawned as placed.
  manager.addGeneratedObject("units\\tank_a.lua", TANK, vec3_c(90, 0, 0), hpb_c(0.5f, 0, 0), -1, 40.0f);
  tickAt(0, 0);
  ASSERT_EQ(1u, alive().size());
  game_object_c* tank = nullptr;
  for (const auto& entry : manager.getObjects())
    if (!entry.second->isKilled()) tank = entry.second;
  ASSERT_NE(nullptr, tank);
  EXPECT_EQ(manager.getGenerator("units\\tank_a.lua"), tank->getGenerator());
  EXPECT_NEAR(0.5f, hpb_c(tank->getOrientation()).h, 1e-5f);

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
  // A radius of 0 is no radius either.
  try {
    add(vec3_c(0, 0, 0), 1, 1.0f, "units\\zero.lua", "type = 'gen_c' max_camera_distance = 0\n");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Attempt to generate wrong object from script: units\\zero.lua", e.what());
  }
  EXPECT_FALSE(manager.hasGenerator("units\\zero.lua"));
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
  EXPECT_TRUE(manager.getObjects().empty());  // a dropped first entry primes nothing
  EXPECT_TRUE(manager.getGenerator("units\\tank_a.lua")->getCells().empty());
  tickAt(0, 0);
  EXPECT_TRUE(manager.getObjects().empty());
}

TEST_F(object_generator_test, TheModelsBoxCentreShiftsCellsAndDistancesButNotTheSpawnPlace) {
  // A model whose box is centred on (300, 1, -200): a 10-unit box moved there inside a group.
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  {
    aggregate_c model("shifted");
    const color_c grey(0.5f, 0.5f, 0.5f);
    geom_object_c* box = geom_object_c::createBox("box", vec3_c(10, 10, 10), &grey);
    model.addObject(box);
    mat4x3_c at;
    at.setIdentity();
    at.getTranslation() = vec3_c(300, 1, -200);
    box->setLocalTransformation(at, true, true);
    ofs_file_c out("units/shifted.vo");
    writeObject(out, &model);
    out.close();
  }
  const char* text = "type = 'gen_c' max_camera_distance = 100 model = 'units/shifted.vo'\n";
  add(vec3_c(0, 0, 0), 1, 5.0f, "shifted.lua", text);
  add(vec3_c(1750, 0, 0), 1, 5.0f, "shifted.lua", text);  // 2050 with the origin: beyond the box
  vfs_c::setCurrent(previous);

  const object_generator_c* generator = manager.getGenerator("shifted.lua");
  ASSERT_NE(nullptr, generator);
  EXPECT_NEAR(300.0f, generator->getOrigin().x, 0.01f);
  EXPECT_NEAR(-200.0f, generator->getOrigin().z, 0.01f);
  size_t entries = 0;
  for (const auto& cell : generator->getCells()) entries += cell.size();
  EXPECT_EQ(1u, entries);
  // (0, 0) plus the origin: column floor(800 / 833.33) = 0, row floor(300 / 1000) = 0.
  EXPECT_EQ(1u, generator->getCells()[0].size());

  level.hasCamera = false;
  manager.tick(0, 1);  // the priming object goes to the pool
  tickAt(0, 0);        // the place itself is near, the shifted one 360 away
  EXPECT_TRUE(alive().empty());
  tickAt(290, -210);
  game_object_c* spawned = onlyAlive();
  ASSERT_NE(nullptr, spawned);
  EXPECT_TRUE(spawned->getPosition() == vec3_c(0, 0, 0));
  tickAt(400, -200);  // 100 from the shifted place: between R and 1.1 R
  EXPECT_FALSE(spawned->isKilled());
  tickAt(415, -200);  // 115 away
  EXPECT_TRUE(spawned->isKilled());
}

// The cells tested as a whole against the camera circle, R 1200, cells of 1000: a cell with more
// than six free entries is spawned whole when classified inside, passed over when classified
// outside; otherwise each entry needs a distance strictly below R.
TEST_F(object_generator_test, CellsWithMoreThanSixFreeEntriesAreClassifiedAgainstTheCircle) {
  struct case_s {
    const char* what;
    vec3_c camera;
    vec3_c place;  // entries from here, 1 apart along x
    int count;
    size_t spawned;
  };
  const case_s cases[] = {
      // Cell (1, 1) from the camera at its corner (1000, 1000): inside, though its far corner is
      // 1414 away; entries at about 1270 spawn and stay below 1.1 R.
      {"inside cell", vec3_c(1000, 0, 1000), vec3_c(1900, 0, 1900), 7, 7},
      {"six are tested one by one", vec3_c(1000, 0, 1000), vec3_c(1900, 0, 1900), 6, 0},
      // Cell (1, 2) above the camera at (1500, 900): its lower edge, 1100 away, is beyond the
      // circle at both side edges (1091), so the whole cell is passed over, though the entries
      // straight above the camera are 1150 away.
      {"outside cell", vec3_c(1500, 0, 900), vec3_c(1497, 0, 2050), 7, 0},
      {"six near entries spawn", vec3_c(1500, 0, 900), vec3_c(1497, 0, 2050), 6, 6},
      // Cell (1, 1) from (1500, 850): its upper edge (1150) lies beyond the circle at both side
      // edges (1091) though the other three edges are within it, so the cell is not inside; its
      // entries near the upper corner, about 1250 away, stay unspawned. The same across.
      {"upper edge out", vec3_c(1500, 0, 850), vec3_c(1002, 0, 1998), 7, 0},
      {"right edge out", vec3_c(850, 0, 1500), vec3_c(1992, 0, 1002), 7, 0},
      // Cell (0, 1) from (1100, 400): its lower edge (600) is beyond the circle at its left edge
      // (480) but not at its right one (1196): left to the distances, the entries 659 away spawn.
      {"beyond one side edge only", vec3_c(1100, 0, 400), vec3_c(990, 0, 1050), 7, 7},
      {"the same across", vec3_c(400, 0, 1100), vec3_c(1050, 0, 990), 7, 7},
      // Straddling cells are left to the distances: entries 1199 away spawn, at 1200 do not.
      {"strictly below R", vec3_c(2000, 0, 500), vec3_c(3200, 0, 500), 7, 0},
      {"just below R", vec3_c(2000, 0, 500), vec3_c(3199, 0, 500), 1, 1},
  };
  const char* wide = "type = 'gen_c' max_camera_distance = 1200\n";
  level.boxMin = vec3_c(0, 0, 0);
  level.boxMax = vec3_c(4000, 0, 4000);
  for (const case_s& c : cases) {
    object_manager_c objects{&level};
    for (int i = 0; i < c.count; ++i)
      objects.addGeneratedObject("wide.lua", wide, vec3_c(c.place.x + i, 0, c.place.z), hpb_c(0, 0, 0), 1, 10.0f);
    level.hasCamera = false;
    objects.tick(0, 1);  // the priming object goes to the pool
    level.hasCamera = true;
    level.camera = c.camera;
    objects.tick(0, 1);
    size_t spawned = 0;
    for (const auto& entry : objects.getObjects()) spawned += entry.second->isKilled() ? 0 : 1;
    EXPECT_EQ(c.spawned, spawned) << c.what;
    objects.clear();
  }
}

// An object of the generator's script killed near the camera and later reused from the pool by
// another spawn is no generated object: moving away leaves it alive, and its old entry stays bound.
TEST_F(object_generator_test, AnObjectReusedFromThePoolLosesItsOldGeneratorLink) {
  add(vec3_c(10, 0, 0));
  level.hasCamera = false;
  manager.tick(0, 1);
  tickAt(0, 0);
  game_object_c* tank = onlyAlive();
  ASSERT_NE(nullptr, tank);
  tank->kill();  // destroyed in combat
  tickAt(0, 0);  // to the pool

  game_object_c* reused = manager.spawnObject("scripted", "units\\tank_a.lua", TANK);
  ASSERT_EQ(tank, reused);
  EXPECT_EQ(nullptr, reused->getGenerator());
  tickAt(1000, 0);
  EXPECT_FALSE(reused->isKilled());
  EXPECT_EQ(tank->getUID(), manager.getGenerator("units\\tank_a.lua")->getCells()[0][0].object);
  tickAt(0, 0);
  EXPECT_EQ((std::vector<std::string>{"scripted"}), alive());
}

}  // namespace object_generator_cases
}  // namespace
