// Level services by name: the walk paths and control points of the scene files, the player's
// game area and the light map.

#include <stdexcept>

#include "content/params/control_point_object.h"
#include "content/params/walk_path.h"
#include "game/mission/state_game.h"

// A null name is looked up as the empty string. A missing entry and an entry holding no record
// both throw, so the returned reference always has a record behind it, owned by content_.
level_path_s& state_game_c::getPath(const char* _name) const
{
  const std::string name = _name ? _name : "";
  const auto found = content_.paths.find(name);
  if (found == content_.paths.end() || !found->second) throw std::runtime_error(formatString(NO_PATH_ERROR, name.c_str()));
  return *found->second;
}

// Finding the record is not enough here: one without a walk path throws the same error as an
// unknown name.
walk_path_c& state_game_c::getWalkPath(const char* _name)
{
  level_path_s& record = getPath(_name);
  if (!record.path) throw std::runtime_error(formatString(NO_PATH_ERROR, _name ? _name : ""));
  return *record.path;
}

// The position comes from the area's source object, so an area without a source throws even though
// pointExists returns true for it.
vec3_c state_game_c::getPointPosition(const char* _name) const
{
  const std::string name = _name ? _name : "";
  const control_area_c* area = findControlArea(name);
  if (!area || !area->source) throw std::runtime_error(formatString(NO_POINT_POSITION_ERROR, name.c_str()));
  return area->source->getPosition();
}

bool state_game_c::pointExists(const char* _name) const { return findControlArea(_name ? _name : "") != nullptr; }

float state_game_c::getPointRadius(const char* _name) const
{
  const std::string name = _name ? _name : "";
  const control_area_c* area = findControlArea(name);
  if (!area || !area->source) throw std::runtime_error(formatString(NO_POINT_RADIUS_ERROR, name.c_str()));
  return area->source->size;
}

// The sizes are signed differences, maximum minus minimum, and the corners are not reordered for
// the caller. A refused call throws before either bound is stored, so the previous area stays.
void state_game_c::playerGameArea(const vec3_c& _min, const vec3_c& _max)
{
  // Written so that a corner with a NaN coordinate is refused too; one past the world is as well.
  if (!scriptValuesFit({_min, _max}) || !(_max.x - _min.x >= MIN_GAME_AREA_SIZE && _max.y - _min.y >= MIN_PLAYER_AREA_HEIGHT &&
        _max.z - _min.z >= MIN_GAME_AREA_SIZE))
    throw std::logic_error(WRONG_PLAYER_AREA_ERROR);
  playerAreaMin_ = _min;
  playerAreaMax_ = _max;
}

void state_game_c::setLightMap(const char* _name, const char* _secondName, float _minX, float _maxX, float _minZ,
                               float _maxZ)
{
  // Without a name the call changes nothing, and the current light map stays.
  if (!_name || !*_name) return;
  if (!takesValues("setLightMap", {_minX, _maxX, _minZ, _maxZ})) return;
  light_map_s& map = content_.lightMap;
  map.name = _name;
  map.minX = _minX;
  map.maxX = _maxX;
  map.minZ = _minZ;
  map.maxZ = _maxZ;
  // Cleared first so that a call without a second name does not keep the one from an earlier call.
  map.secondName.clear();
  if (_secondName && *_secondName) map.secondName = _secondName;
}
