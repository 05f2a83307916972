// Level services of the terrain: the height of the highest part over a point, altitude and water.

#include <algorithm>

#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"

void state_game_c::addTerrainPart(const aa_box_c& _bounds, const height_field_c& _heights)
{
  terrainParts_.push_back(terrain_part_s{_bounds, _heights});
}

float state_game_c::getTerrainHeightAt(float _x, float _z) const
{
  float height = minimalHeight_;
  for (const terrain_part_s& part : terrainParts_) {
    const aa_box_c& box = part.bounds;
    if (!box.isValid() || !(_x > box.min.x && _x < box.max.x && _z > box.min.z && _z < box.max.z)) continue;
    height = std::max(height, part.heights.getHeight(_x, _z));
  }
  return height;
}

float state_game_c::getObjectAltitude(const game_object_c* _object) const
{
  if (!_object) return 0.0f;
  const vec3_c& p = _object->getPosition();
  return p.y - getTerrainHeightAt(p.x, p.z);
}

bool state_game_c::isObjectOverWater(const game_object_c* _object) const
{
  if (!_object) return false;
  const vec3_c& p = _object->getPosition();
  return getTerrainHeightAt(p.x, p.z) < WATER_HEIGHT;
}
