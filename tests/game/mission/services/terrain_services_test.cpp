// Terrain heights of the level: the highest part strictly over a point, from the minimal height.

#include <gtest/gtest.h>

#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "tests/game/mission/services/service_fakes.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

class terrain_services_test : public services_fixture_c {
protected:
  // A flat part over x in [_x0, _x1] and z in [0, 100] at height _height.
  void flatPart(float _x0, float _x1, float _height)
  {
    const aa_box_c box(vec3_c(_x0, _height - 10.0f, 0), vec3_c(_x1, _height, 100));
    // The field's extent is made square around the box; every sample is the top.
    level->addTerrainPart(box, height_field_c(box, makeHeightImage(9, 9, [](int, int) { return 255; })));
  }
};

}  // namespace

TEST_F(terrain_services_test, TheHighestPartStrictlyOverThePoint)
{
  start();
  EXPECT_EQ(level->getMinimalHeight(), 0.0f);
  flatPart(0, 100, 20);
  flatPart(50, 150, 40);
  flatPart(150, 250, 30);
  flatPart(300, 400, -5);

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

TEST_F(terrain_services_test, APartWithoutValidBoundsIsLeftOut)
{
  start();
  // Over the point on x and z, but upside down in y: not a valid box.
  const aa_box_c upsideDown(vec3_c(0, 50, 0), vec3_c(100, 40, 100));
  const aa_box_c field(vec3_c(0, 40, 0), vec3_c(100, 50, 100));
  level->addTerrainPart(upsideDown, height_field_c(field, makeHeightImage(9, 9, [](int, int) { return 255; })));
  EXPECT_EQ(level->getTerrainHeightAt(25, 50), 0.0f);
}

TEST_F(terrain_services_test, ThePartsGoWithTheLevelAndActivationStartsFromZero)
{
  start();
  flatPart(0, 100, 20);
  level->setMinimalHeight(7);
  start();
  EXPECT_TRUE(level->getTerrainParts().empty());
  EXPECT_EQ(level->getTerrainHeightAt(25, 50), 0.0f);
}
