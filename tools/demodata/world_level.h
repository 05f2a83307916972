#pragma once
// The layout of the generated world level, shared by its generator and the test that plays it.
// The terrain spans TERRAIN_SIZE in x and z centred on the origin: low rolling land in the south,
// a beach at COAST_Z and the sea (terrain at height 0) north of SEA_Z. The player starts in the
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
// The land rises from the sea north of SEA_Z to its full height south of COAST_Z.
constexpr float COAST_Z = 600.0f;
constexpr float SEA_Z = 900.0f;

// The main stand of the forest: a rectangle on the flight line, its near edge NEAR_EDGE_Z.
constexpr float WOODS_CENTRE_X = 0.0f;
constexpr float WOODS_HALF_WIDTH = 400.0f;
constexpr float WOODS_NEAR_Z = -1300.0f;
constexpr float WOODS_FAR_Z = -500.0f;
// The garden's corner and size, west of the woods.
const vec3_c GARDEN_POSITION(-900.0f, 0.0f, -1000.0f);
constexpr float GARDEN_SIZE = 160.0f;

// The player's fighter: high over the south, flying level to the north.
const vec3_c AIR_START(0.0f, 200.0f, -1900.0f);

// The "airfield" patch west of the woods and the road "dirt_road_1" east of them, up to the coast.
constexpr const char* AIRFIELD_PATCH = "airfield";
const vec3_c AIRFIELD_POSITION(-700.0f, 0.0f, -300.0f);
constexpr const char* ROAD_PATH = "dirt_road_1";
const vec3_c ROAD_START(600.0f, 0.0f, -1800.0f);
const vec3_c ROAD_END(600.0f, 0.0f, 500.0f);
// The walk paths: the boat's lane and the carrier's along the coast, and the soldiers' patrol
// round the airfield.
constexpr const char* BOAT_LANE = "boat_lane";
const vec3_c BOAT_LANE_START(-1500.0f, 0.0f, 1200.0f);
const vec3_c BOAT_LANE_END(1500.0f, 0.0f, 1200.0f);
constexpr const char* CARRIER_LANE = "carrier_lane";
const vec3_c CARRIER_LANE_START(1500.0f, 0.0f, 1600.0f);
const vec3_c CARRIER_LANE_END(-1500.0f, 0.0f, 1600.0f);
constexpr const char* PATROL_PATH = "patrol";
const vec3_c PATROL_START(-600.0f, 0.0f, -250.0f);
const vec3_c PATROL_END(-600.0f, 0.0f, 100.0f);

// 40 degrees above the horizon.
constexpr float SUN_PITCH = 0.6981317f;

}  // namespace world_level
