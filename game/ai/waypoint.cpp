/*
 * Builds path points, keeps them inside the areas the running level reports and writes them out as
 * text. Construction clamps to the player area, while set uses the game area and then settles the
 * height. Both ask for the current level on each call and skip the clamp when there is none or it
 * reports no area.
 */
#include "game/ai/waypoint.h"

#include <algorithm>
#include <ostream>

#include "foundation/save/text_stream.h"
#include "game/objects/core/level_services.h"

namespace {

void clampInto(vec3_c& _p, const vec3_c& _min, const vec3_c& _max)
{
  _p.x = std::clamp(_p.x, _min.x, _max.x);
  _p.y = std::clamp(_p.y, _min.y, _max.y);
  _p.z = std::clamp(_p.z, _min.z, _max.z);
}

}  // namespace

waypoint_c::waypoint_c(const vec3_c& _position, const vec3_c& _direction, float _speed, float _radius, float _tag,
                       int _kind)
    : kind(_kind), position(_position), direction(_direction), speed(_speed), radius(_radius), tag(_tag)
{
  clampToPlayerArea();
}

void waypoint_c::clampToPlayerArea()
{
  const level_services_c* level = level_services_c::getCurrent();
  vec3_c min, max;
  if (level && level->getPlayerArea(min, max)) clampInto(position, min, max);
}

void waypoint_c::set(const vec3_c& _position, const vec3_c& _direction, float _speed, float _radius, bool _onGround)
{
  position = _position;
  const level_services_c* level = level_services_c::getCurrent();
  vec3_c min, max;
  if (level && level->getGameArea(min, max)) clampInto(position, min, max);
  // Raised after the clamp, so MIN_HEIGHT wins over a game area whose top lies lower.
  position.y = std::max(position.y, MIN_HEIGHT);
  // Terrain height replaces the raised one, even below MIN_HEIGHT: over ground at 20 the point
  // ends at 20, not 60.
  if (_onGround && level) position.y = level->getTerrainHeightAt(position.x, position.z);
  direction = _direction;
  speed = _speed;
  radius = _radius;
  probed = false;
}

void waypoint_c::save(std::ostream& _out) const
{
  writeVec3(_out, position) << ' ';
  writeVec3(_out, direction) << ' ';
  writeFloat(_out, speed) << ' ';
  writeFloat(_out, radius) << ' ';
  writeFloat(_out, tag) << ' ';
  _out << kind << ' ' << probed << ' ';
}
