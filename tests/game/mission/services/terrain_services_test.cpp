// Terrain heights of the level: the highest part strictly over a point, from the minimal height.

#include <gtest/gtest.h>

#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "scene/terrain.h"
#include "tests/game/mission/services/service_fakes.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

class terrain_services_test : public services_fixture_c {
protected:
  // A flat terrain over x in [_x0, _x0 + 100] and z in [0, 100] at height _height.
  terrain_c* flatPart(float _x0, float _height)
  {
    const aa_box_c box(vec3_c(_x0, _height - 10.0f, 0), vec3_c(_x0 + 100.0f, _height, 100));
    terrains.push_back(std::make_unique<terrain_c>("ground"));
    terrain_c* terrain = terrains.back().get();
    // Every sample is the top.
    terrain->setHeightField(height_field_c(box, makeHeightImage(17, 17, [](int, int) { return 255; })));
    level->addTerrainPart(terrain);
    return terrain;
  }
  // The level scene would own them; here they outlive the level.
  std::vector<std::unique_ptr<terrain_c>> terrains;
};

}  // namespace

TEST_F(terrain_services_test, TheHighestPartStrictlyOverThePoint)
{
  start();
  EXPECT_EQ(level->getMinimalHeight(), 0.0f);
  flatPart(0, 20);
  flatPart(50, 40);
  flatPart(150, 30);
  flatPart(300, -5);

  const struct {
    float x, z, height;
    bool water;
  } rows[] = {
      {25, 50, 20, false},   // one part
      {75, 50, 40, false},   // overlapping: the larger
      {100, 50, 40, false},  // on the first part's edge, inside the second
      {150, 50, 0, true},    // the shared edge of two parts only
      {500, 500, 0, true},   // open sea
      {350, 50, 0, true},    // a part below the minimal height
      {25, 0, 0, true},      // on a part's z edge
      {25, 100, 0, true},    // on its other z edge
      {0, 50, 0, true},      // on its lower x edge
  };
  for (const auto& row : rows) {
    EXPECT_FLOAT_EQ(level->getTerrainHeightAt(row.x, row.z), row.height) << row.x << " " << row.z;
    view_unit_c* probe = unit("probe", OBJ_BUILDING, vec3_c(row.x, 60, row.z));
    EXPECT_EQ(level->isObjectOverWater(probe), row.water) << row.x;
    EXPECT_FLOAT_EQ(level->getObjectAltitude(probe), 60 - row.height) << row.x;
    probe->kill();
  }

  level->setMinimalHeight(-50);
  EXPECT_EQ(level->getTerrainHeightAt(500, 500), -50.0f);
  EXPECT_EQ(level->getTerrainHeightAt(350, 50), -5.0f);
  EXPECT_EQ(level->getTerrainHeightAt(25, 50), 20.0f);

  // Water lies strictly below 0.1.
  level->setMinimalHeight(0.1f);
  view_unit_c* shore = unit("shore", OBJ_BUILDING, vec3_c(500, 1, 500));
  EXPECT_FALSE(level->isObjectOverWater(shore));
  level->setMinimalHeight(0.099f);
  EXPECT_TRUE(level->isObjectOverWater(shore));

  EXPECT_FALSE(level->isObjectOverWater(nullptr));
  EXPECT_EQ(level->getObjectAltitude(nullptr), 0.0f);
}

TEST_F(terrain_services_test, TheTerrainsAreAskedAtEveryQuery)
{
  start();
  terrain_c* ground = flatPart(0, 20);
  level->addTerrainPart(ground);  // listed once
  EXPECT_EQ(level->getTerrainParts().size(), 1u);
  EXPECT_EQ(level->getTerrainHeightAt(25, 50), 20.0f);

  // A new height field is what the next query sees.
  const aa_box_c higher(vec3_c(0, 0, 0), vec3_c(100, 35, 100));
  ground->setHeightField(height_field_c(higher, makeHeightImage(17, 17, [](int, int) { return 255; })));
  EXPECT_EQ(level->getTerrainHeightAt(25, 50), 35.0f);

  // A terrain without a height field has no valid bounds and covers nothing.
  terrains.push_back(std::make_unique<terrain_c>("empty"));
  level->addTerrainPart(terrains.back().get());
  level->addTerrainPart(nullptr);
  EXPECT_EQ(level->getTerrainHeightAt(500, 500), 0.0f);

  level->removeTerrainPart(ground);
  EXPECT_EQ(level->getTerrainHeightAt(25, 50), 0.0f);
}

TEST_F(terrain_services_test, ThePartsGoWithTheLevelAndActivationStartsFromZero)
{
  start();
  flatPart(0, 20);
  level->setMinimalHeight(7);
  start();
  EXPECT_TRUE(level->getTerrainParts().empty());
  EXPECT_EQ(level->getTerrainHeightAt(25, 50), 0.0f);
}
