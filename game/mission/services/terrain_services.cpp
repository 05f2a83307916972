// Level services of the terrain: the height of the highest part over a point, altitude and water,
// and the terrain's authoring images.

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "scene/terrain.h"

// Keeps the list of terrain parts and answers every height question from it: the highest part
// whose box covers the point wins. Altitude and the water test both build on that one query. The
// parts are plain pointers used without a check, so a part has to be removed before it is
// destroyed. The image operations go to a bridge and throw std::runtime_error when it is not set.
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
  // The floor of the result: a point over no part gets minimalHeight_, and a part lower than that
  // cannot pull the answer down.
  float height = minimalHeight_;
  for (terrain_c* part : terrainParts_) {
    const aa_box_c& box = part->getBoundingBox();
    // The bounds are strict, so with a box from 0 to 100 on x, a point at 100 is outside. The
    // negated test also skips a NaN coordinate.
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
  // Compares the ground under the object, not the object's own height, so one flying high over a
  // lake counts too.
  return getTerrainHeightAt(p.x, p.z) < WATER_HEIGHT;
}

void state_game_c::setPassabilityMap(std::unique_ptr<passability_c> _map, const std::string& _name, int _blockSize)
{
  passabilityMap_ = std::move(_map);
  passabilityName_ = _name;
  passabilityBlockSize_ = _blockSize;
}

namespace {

// The terrain images bridge, or a std::runtime_error naming the missing service for _function.
level_terrain_images_c& terrainImages(level_terrain_images_c* _images, const char* _function)
{
  if (!_images) {
    char text[128];
    std::snprintf(text, sizeof text, state_game_c::NO_TERRAIN_IMAGES_ERROR, _function);
    throw std::runtime_error(text);
  }
  return *_images;
}

}  // namespace

void state_game_c::createPassabilityMap(const char* _output, int _width, int _height)
{
  terrainImages(bridges_.services.terrainImages.get(), "createPassabilityMap")
      .createPassabilityMap(_output ? _output : "", _width, _height);
}

void state_game_c::loadPassabilityMap(const char* _image, int _blockSize)
{
  terrainImages(bridges_.services.terrainImages.get(), "loadPassabilityMap")
      .loadPassabilityMap(_image ? _image : "", _blockSize);
}

void state_game_c::burnShadowsForObject(const char* _sceneFile, const char* _objectName, float _cellSize)
{
  terrainImages(bridges_.services.terrainImages.get(), "burnShadowsForObject")
      .burnShadowsForObject(_sceneFile ? _sceneFile : "", _objectName ? _objectName : "", _cellSize);
}
