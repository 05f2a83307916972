#pragma once
// The layout of the generated demo level, shared by its generator and the test that plays it.
// The terrain spans TERRAIN_SIZE in x and z centred on TERRAIN_CENTRE with a flat valley along z
// (|x| < VALLEY_HALF_WIDTH, at height 0) between rolling hills; the player starts in the air over
// the valley's southern part and flies north along it over the hangars towards the goal. The
// valley runs on far to the north, beyond any play area, so that wherever a fighter flies the
// ground lies below it.

#include <cmath>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"

namespace demo_level {

constexpr const char* DEMO_SCENE = "levels/demo/demo.sce";
constexpr const char* TARGETS_SCENE = "levels/demo/targets.sce";
constexpr const char* AMBIENT_SCENE = "levels/demo/ambient.scn";
constexpr const char* HEIGHT_MAP = "levels/demo/height.png";
constexpr const char* COLOR_MAP = "levels/demo/ground.png";
// The ground's detail texture, projected along x, y and z alike: a fine light grain.
constexpr const char* DETAIL_MAP = "levels/demo/detail.png";
constexpr float DETAIL_TILE = 40.0f;
constexpr const char* FIGHTER_MODEL = "models/demo_fighter.ent";
constexpr const char* FIGHTER_WRECK_MODEL = "models/demo_fighter_wreck.ent";
constexpr const char* FIGHTER_NAME = "demo_fighter";
constexpr const char* GOAL_NAME = "goal";

constexpr float TERRAIN_SIZE = 24000.0f;
// Its ground collides as a triangle grid half as fine as its height map, TERRAIN_SIZE / 256 = 93.75
// a cell. A ray straight down a shared edge of two triangles can slip between them; the centre
// stands half a cell (47, in whole units as terrain positions are) off round numbers, so that the
// valley's middle line x = 0, where the demo flies and shoots, and the round coordinates of its
// units run through the cells, not along their edges.
const vec3_c TERRAIN_CENTRE(47.0f, 0.0f, 6047.0f);
constexpr float TERRAIN_HEIGHT = 300.0f;
constexpr float VALLEY_HALF_WIDTH = 350.0f;

// The fighter's paint: a light grey, apart from the sky, the grass and the hangars. Its gear is
// black, its flaps orange: apart from the paint, the ground, the sky and the display's colours.
const color_c FIGHTER_COLOR(0.55f, 0.58f, 0.62f);
const color_c GEAR_COLOR(0.08f, 0.08f, 0.08f);
const color_c FLAP_COLOR(0.75f, 0.32f, 0.12f);
// Half the height of the fighter's rigid body ("dynamics" of planes/demo_fighter.lua): standing,
// the plane's centre is this high above the ground, where the gear reaches down to.
constexpr float FIGHTER_BODY_HALF_HEIGHT = 1.5f;
// High over the southern end of the valley, far enough from the first hangar to line up on it in a
// few seconds, and diving at it some 25 degrees: the chase camera's sight (the fighter's
// "tpp_camera_shift", CAMERA_HEIGHT above the nose and parallel to it) passes through the hangar's
// middle, so holding the trigger without steering shoots it down before the fighter passes over
// it. The dive is steep enough that the hangar comes within the guns' reach (800) while the
// fighter is still above the height where the level's floor starts to lift its nose (300, levels/
// demo/demo.lua).
const vec3_c AIR_START(0.0f, 850.0f, -1900.0f);
const vec3_c GOAL_POSITION(0.0f, 300.0f, 1400.0f);
constexpr float GOAL_RADIUS = 300.0f;

constexpr int HANGAR_COUNT = 6;
// The hangar model is 10 high and centred on its position.
constexpr float HANGAR_HALF_HEIGHT = 5.0f;
// The first hangar stands on the flight line this far ahead of the air start.
constexpr float TARGET_DISTANCE = 1800.0f;
// The chase camera's height above the nose and distance behind it ("tpp_camera_shift" of
// planes/demo_fighter.lua).
constexpr float CAMERA_HEIGHT = 6.0f, CAMERA_BEHIND = 24.0f;
// The benchmark flight ("levels/demo/flight.sce"): the fighter starts over the south-western corner
// (inside the player's area, which would turn it back) and flies level across the valley and the
// hills to the north-eastern one, high enough to pass over everything, with terrain in view for
// about 35 s of game time.
constexpr const char* FLIGHT_SCENE = "levels/demo/flight.sce";
const vec3_c FLIGHT_START(-1750.0f, 420.0f, -1750.0f);
constexpr float FLIGHT_HEADING = 0.7853982f;
// The dive at the start, radians below the horizon: the sight's line through the first hangar.
const float START_DIVE =
    std::atan2(AIR_START.y + CAMERA_HEIGHT - HANGAR_HALF_HEIGHT, TARGET_DISTANCE + CAMERA_BEHIND);
// Hangar _index (0..HANGAR_COUNT - 1) on the valley floor: the first on the flight line, the others
// in pairs either side of it, 250 apart, the first pair 1300 ahead of the air start.
inline vec3_c hangarPosition(int _index)
{
  if (_index == 0) return vec3_c(0.0f, HANGAR_HALF_HEIGHT, AIR_START.z + TARGET_DISTANCE);
  const float x = (_index % 2 == 1 ? -1.0f : 1.0f) * 60.0f;
  return vec3_c(x, HANGAR_HALF_HEIGHT, AIR_START.z + 1300.0f + 250.0f * float((_index - 1) / 2));
}

// The "airfield" patch of "levels/initialize.lua" on the valley floor west of the flight line, and
// the walk path of its "dirt_road" along the east side of the valley.
constexpr const char* AIRFIELD_PATCH = "airfield";
const vec3_c AIRFIELD_POSITION(-200.0f, 0.0f, -800.0f);
constexpr const char* ROAD_PATH = "dirt_road_1";
const vec3_c ROAD_START(250.0f, 0.0f, -1800.0f);
const vec3_c ROAD_END(250.0f, 0.0f, 1200.0f);

// 40 degrees above the horizon.
constexpr float SUN_PITCH = 0.6981317f;
// The sky's pre-scene effect (data/fx/sky.fx): the sky colour overhead, the haze's at the horizon.
constexpr const char* SKY_EFFECT = "fx/sky.fx";
const color_c SKY_COLOR(0.35f, 0.55f, 0.9f);
const color_c FOG_COLOR(0.72f, 0.78f, 0.86f);

}  // namespace demo_level

// The dogfight level over the demo valley's terrain: the player's fighter high over the valley
// heading north with its two wingmen beside it, two enemy jets far ahead and higher, heading
// south. The enemies make their first pass at the player's flight some 18 s in and turn back for
// more: the wingmen, flying with the player, meet them beside it rather than head-on, so the
// fight goes on for the player to join.
// "levels/dogfight/dogfight.sce" holds the terrain and the player's placement (side 1),
// "levels/dogfight/wingmen.sce" the wingmen (side 1), "levels/dogfight/enemies.sce" the enemies
// (side -1).
namespace dogfight_level {

constexpr const char* SCENE = "levels/dogfight/dogfight.sce";
constexpr const char* WINGMEN_SCENE = "levels/dogfight/wingmen.sce";
constexpr const char* ENEMIES_SCENE = "levels/dogfight/enemies.sce";
constexpr const char* JET_PLACEMENT = "units/demo_jet.lwo";
constexpr int WINGMAN_COUNT = 2, ENEMY_COUNT = 2;
const vec3_c PLAYER_START(0.0f, 700.0f, -600.0f);
// Wingman _index: left and right of the player, a little behind it.
inline vec3_c wingmanPosition(int _index)
{
  return vec3_c((_index == 0 ? -120.0f : 120.0f), 720.0f, -800.0f);
}
// Enemy _index: side by side 6100 ahead of the player and 400 above it.
inline vec3_c enemyPosition(int _index) { return vec3_c((_index == 0 ? -150.0f : 150.0f), 1100.0f, 5500.0f); }
// The enemies head south, toward the player.
constexpr float ENEMY_HEADING = 3.14159265f;

}  // namespace dogfight_level
