// The generated maps of the world level hold the layout its script and its play test rely on: the
// woods stand on the flight line ahead of the fighter's air start with the road through them kept
// clear, nothing grows on the airfield or the sea; the soldiers may walk the land round the
// airfield but not the sea; the sea floor lies below the water where the boat and the torpedo run,
// and the land stands above it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/image/image.h"
#include "tools/demodata/world_level.h"

namespace {

using namespace world_level;

image_c loadMap(const char* _file)
{
  const std::string path = std::string(VO_GAME_DATA_DIR) + "/" + _file;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  image_c image;
  image.loadFromMemory(bytes.data(), bytes.size(), path);
  image.changeFormat(FORMAT_L8, 1.0f);
  return image;
}

// The byte of an L8 map spread over the terrain at the world point (_x, _z); row 0 is the northern
// edge. A height map's samples lie on the terrain's edges, one more than its cells.
int at(const image_c& _map, float _x, float _z, bool _samples = false)
{
  const int cells = _map.getWidth() - (_samples ? 1 : 0);
  const float u = (_x + TERRAIN_SIZE / 2) / TERRAIN_SIZE * float(cells);
  const float v = (TERRAIN_SIZE / 2 - _z) / TERRAIN_SIZE * float(cells);
  const int i = std::min(int(_samples ? std::lround(u) : std::floor(u)), _map.getWidth() - 1);
  const int j = std::min(int(_samples ? std::lround(v) : std::floor(v)), _map.getHeight() - 1);
  return _map.getPixels()[size_t(j) * _map.getRowSize() + size_t(i)];
}

// The ground's height in the world at (_x, _z).
float groundHeight(const image_c& _heights, float _x, float _z)
{
  return -SEA_DEPTH + float(at(_heights, _x, _z, true)) / 255.0f * TERRAIN_HEIGHT;
}

TEST(world_level_test, TheWoodsStandOnTheFlightLineAheadOfTheAirStartAndNothingGrowsWhereUnitsGo)
{
  const image_c woods = loadMap(DENSITY_MAP);
  const image_c grass = loadMap(GRASS_MAP);
  ASSERT_GT(woods.getWidth(), 0);
  ASSERT_GT(grass.getWidth(), 0);
  // Across the flight line, either side of the fighter, from the near edge to the far one.
  for (float z = WOODS_NEAR_Z + 40; z < WOODS_FAR_Z - 40; z += 100)
    for (float x : {-300.0f, -150.0f, 0.0f, 150.0f, 330.0f}) {
      EXPECT_GT(at(woods, AIR_START.x + x, z), 100) << x << ", " << z;
      EXPECT_EQ(0, at(grass, AIR_START.x + x, z)) << x << ", " << z;
    }
  struct clear_s {
    const char* what;
    vec3_c where;
  } const clear[] = {{"road", vec3_c(ROAD_START.x, 0, -900)}, {"airfield", AIRFIELD_POSITION},
                     {"boat lane", BOAT_LANE_START},          {"carrier lane", CARRIER_LANE_START},
                     {"garden", GARDEN_POSITION + vec3_c(GARDEN_SIZE / 2, 0, GARDEN_SIZE / 2)}};
  for (const clear_s& c : clear) {
    EXPECT_EQ(0, at(woods, c.where.x, c.where.z)) << c.what;
    EXPECT_EQ(0, at(grass, c.where.x, c.where.z)) << c.what;
  }
  // Grass somewhere on the open land.
  EXPECT_GT(at(grass, -1500, -300) + at(grass, 1500, -1500) + at(grass, -800, 300), 0);
}

TEST(world_level_test, SoldiersWalkTheLandAndTheSeaFloorLiesBelowTheWaterWhereBoatsSail)
{
  const image_c walk = loadMap(PASSABILITY);
  const image_c heights = loadMap(HEIGHT_MAP);
  ASSERT_EQ(PASSABILITY_SIDE, walk.getWidth());
  ASSERT_GT(heights.getWidth(), 0);
  for (const vec3_c& land : {PATROL_START, PATROL_END, AIRFIELD_POSITION, ROAD_START, ROAD_END}) {
    EXPECT_EQ(255, at(walk, land.x, land.z)) << land.x << ", " << land.z;
    EXPECT_GT(groundHeight(heights, land.x, land.z), 5.0f) << land.x << ", " << land.z;
  }
  // The boat's lane, the torpedo's run behind the boat and the carrier's lane: deep water.
  for (const vec3_c& sea : {BOAT_LANE_START, BOAT_LANE_START - vec3_c(0, 0, 40), BOAT_LANE_END, CARRIER_LANE_START,
                            CARRIER_LANE_END}) {
    EXPECT_EQ(0, at(walk, sea.x, sea.z)) << sea.x << ", " << sea.z;
    EXPECT_LT(groundHeight(heights, sea.x, sea.z), -SEA_DEPTH / 2) << sea.x << ", " << sea.z;
  }
  // The fighter starts well above the land.
  EXPECT_LT(groundHeight(heights, AIR_START.x, AIR_START.z) + 100.0f, AIR_START.y);
}

}  // namespace
