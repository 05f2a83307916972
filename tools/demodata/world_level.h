#pragma once
// The layout of the generated world level, shared by its generator and the test that plays it.
// The terrain spans TERRAIN_SIZE in x and z centred on the origin: low rolling land in the south,
// a beach between COAST_Z and SEA_Z and the sea (its floor SEA_DEPTH below the water) north of it. The player starts in the
// air at the southern end flying north, with the forest's main stand on the flight line ahead.

#include "foundation/math/vector.h"

namespace world_level {

constexpr const char* SCENE = "levels/world/world.sce";
constexpr const char* HEIGHT_MAP = "levels/world/height.png";
constexpr const char* COLOR_MAP = "levels/world/ground.png";
constexpr const char* DENSITY_MAP = "levels/world/woods.png";
constexpr const char* GRASS_MAP = "levels/world/grass.png";
constexpr const char* GARDEN_HEIGHT_MAP = "levels/world/garden_height.png";
constexpr const char* GARDEN_DENSITY_MAP = "levels/world/garden_density.png";
// L8 over the game area: white where soldiers may walk, black on the sea.
constexpr const char* PASSABILITY = "levels/world/passability.png";
constexpr int PASSABILITY_SIDE = 128;

constexpr float TERRAIN_SIZE = 4000.0f;
constexpr float TERRAIN_HEIGHT = 200.0f;
// The sea floor lies this far below the water (the terrain stands this far down), so that what
// runs on the water does not touch the ground under it.
constexpr float SEA_DEPTH = 20.0f;
// The land rises from the sea north of SEA_Z to its full height south of COAST_Z.
constexpr float COAST_Z = 600.0f;
constexpr float SEA_Z = 900.0f;

// The main stand of the forest: a rectangle on the flight line from WOODS_NEAR_Z to WOODS_FAR_Z.
constexpr float WOODS_CENTRE_X = 0.0f;
constexpr float WOODS_HALF_WIDTH = 380.0f;
constexpr float WOODS_NEAR_Z = -1300.0f;
constexpr float WOODS_FAR_Z = -100.0f;
// The garden's corner and size, west of the woods.
const vec3_c GARDEN_POSITION(-900.0f, 0.0f, -1000.0f);
constexpr float GARDEN_SIZE = 160.0f;

// The player's fighter: high over the south, flying level to the north.
const vec3_c AIR_START(0.0f, 320.0f, -1900.0f);

// The "airfield" patch west of the flight line beyond the woods, and the road "dirt_road_1" through
// the woods east of the flight line, up to the coast.
constexpr const char* AIRFIELD_PATCH = "airfield";
const vec3_c AIRFIELD_POSITION(-500.0f, 0.0f, -300.0f);
constexpr const char* ROAD_PATH = "dirt_road_1";
const vec3_c ROAD_START(250.0f, 0.0f, -1800.0f);
const vec3_c ROAD_END(250.0f, 0.0f, 500.0f);
// The walk paths off the coast: the boat's lane north beside the flight line and the carrier's
// west across it; and the soldiers' patrol along the airfield's eastern side.
constexpr const char* BOAT_LANE = "boat_lane";
const vec3_c BOAT_LANE_START(-250.0f, 0.0f, 1000.0f);
const vec3_c BOAT_LANE_END(-250.0f, 0.0f, 1600.0f);
constexpr const char* CARRIER_LANE = "carrier_lane";
const vec3_c CARRIER_LANE_START(800.0f, 0.0f, 1500.0f);
const vec3_c CARRIER_LANE_END(-800.0f, 0.0f, 1500.0f);
constexpr const char* PATROL_PATH = "patrol";
const vec3_c PATROL_START(-420.0f, 0.0f, -250.0f);
const vec3_c PATROL_END(-420.0f, 0.0f, 100.0f);

// 40 degrees above the horizon.
constexpr float SUN_PITCH = 0.6981317f;

}  // namespace world_level
