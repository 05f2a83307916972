// Level services of the terrain: the height of the highest part over a point, altitude and water.

#include <algorithm>

#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "scene/terrain.h"

void state_game_c::addTerrainPart(terrain_c* _terrain)
{
  if (_terrain && std::find(terrainParts_.begin(), terrainParts_.end(), _terrain) == terrainParts_.end())
    terrainParts_.push_back(_terrain);
}

void state_game_c::removeTerrainPart(terrain_c* _terrain)
{
  terrainParts_.erase(std::remove(terrainParts_.begin(), terrainParts_.end(), _terrain), terrainParts_.end());
}

float state_game_c::getTerrainHeightAt(float _x, float _z) const
{
  float height = minimalHeight_;
  for (terrain_c* part : terrainParts_) {
    const aa_box_c& box = part->getBoundingBox();
    if (!box.isValid() || !(_x > box.min.x && _x < box.max.x && _z > box.min.z && _z < box.max.z)) continue;
    height = std::max(height, part->getHeightField().getHeight(_x, _z));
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
