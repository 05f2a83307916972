#include "game/ai/tracker_boat.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "foundation/math/euler.h"
#include "foundation/save/text_stream.h"
#include "game/ai/tracker_support.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/curves.h"
#include "game/objects/util/object_refs.h"

namespace {

// The wanted yaw rate is at most this many times the water yaw rate; the sideways and vertical
// parts of the velocity die away this many times faster than the forward part changes.
constexpr float YAW_LIMIT = 3.0f;
constexpr float CROSS_DAMPING = 4.0f;

using tracker_support::gameTime;

}  // namespace

tracker_boat_c::tracker_boat_c(game_object_c* _owner, std::istream* _in) : tracker_c(nullptr, _in)
{
  if (_in) {
    std::istream& in = *_in;
    int flag = 0;
    if (!(in >> velocity.x >> velocity.y >> velocity.z >> flag >> reserved_value >> yaw_rate >> last_update))
      throw std::runtime_error(game_object_c::badRecordError);
    arrived = flag != 0;
    return;
  }
  owner = _owner;
  yaw_rate = 0.0f;
  velocity.setZero();
  state = TS_IDLE;
  arrived = true;
  last_update = gameTime();
}

void tracker_boat_c::saveState(std::ostream& _out) const
{
  tracker_c::saveState(_out);
  writeVec3(_out, velocity) << ' ';
  _out << (arrived ? 1 : 0) << ' ';
  writeFloat(_out, reserved_value) << ' ';
  writeFloat(_out, yaw_rate) << ' ';
  writeFloat(_out, last_update) << ' ';
}

void tracker_boat_c::saveLinks(std::ostream& _out) const { _out << objectUID(owner) << ' '; }

void tracker_boat_c::loadLinks(std::istream& _in)
{
  int64_t uid = 0;
  if (!(_in >> uid)) throw std::runtime_error(game_object_c::badRecordError);
  level_services_c* services = level();
  object_manager_c* objects = services ? services->getObjectManager() : nullptr;
  game_object_c* found = objects && uid > 0 && uid <= int64_t(UINT32_MAX) ? objects->getObject(uint32_t(uid)) : nullptr;
  owner = found && !found->isKilled() ? found : nullptr;
}

void tracker_boat_c::order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  clearPath();
  last_order = _mode;
  if (_mode == TO_GOTO && (state == TS_IDLE || state == TS_GOING))
    goTo(_point, _direction, _speed, _radius);
  else if (_mode == TO_STOP && state == TS_GOING)
    state = TS_STOPPING;
}

void tracker_boat_c::goTo(const vec3_c& _point, const vec3_c& /*_direction*/, float _speed, float _radius)
{
  state = TS_GOING;
  target_point = _point;
  target_speed = clampSpeed(_speed);
  arrival_radius = _radius;
  // The waypoint only marks arrival: the boat steers toward the target point.
  path.push_back(makeWaypoint(_point, vec3_c(0, 0, 0), _speed, _radius, TAG_DESTINATION));
  last_update = gameTime();
}

tracker_event_e tracker_boat_c::update()
{
  if (state != TS_GOING) return TE_NONE;
  if (!path.empty()) {
    steer();
    return TE_NONE;
  }
  state = TS_IDLE;
  arrived = true;
  return TE_ARRIVED;
}

void tracker_boat_c::steer()
{
  if (!owner) return;
  vec3_c p = owner->getPosition();
  // 1. A reached waypoint goes.
  if (const waypoint_c* w = current()) {
    if (w->radius >= (w->position - p).getMagnitude()) path.pop_back();
  }
  if (path.empty()) return;
  // 2.
  const float t = gameTime();
  if (!(t > last_update)) return;
  const float dt = t - last_update;
  // 3. The yaw rate approaches the sine of the angle to the target, horizontally.
  const mat3x3_c rotation = owner->getOrientation();
  const vec3_c f = rotation.getRow(2);
  const vec3_c to = normalizedVec3(vec3_c(target_point.x - p.x, 0.0f, target_point.z - p.z));
  const vec3_c heading = normalizedVec3(vec3_c(f.x, 0.0f, f.z));
  const float s = heading.z * to.x - to.z * heading.x;
  const float wanted = std::min(YAW_LIMIT * water_yaw, s);
  yaw_rate = approach(yaw_rate, wanted, water_yaw, dt);
  // 4. In the boat's frame the sideways and vertical speed die away, the forward speed goes to the
  // top speed.
  mat3x3_c inverse;
  inverse.setTransposition(rotation);
  vec3_c local = velocity * inverse;
  local.x = approachUpDown(local.x, 0.0f, CROSS_DAMPING * water_acc, CROSS_DAMPING * water_dec, dt);
  local.y = approachUpDown(local.y, 0.0f, CROSS_DAMPING * water_acc, CROSS_DAMPING * water_dec, dt);
  local.z = approachUpDown(local.z, max_speed, water_acc, water_dec, dt);
  velocity = local * rotation;
  owner->setLinearVelocity(velocity);
  // 5. The heading turns, the position moves on the water plane.
  hpb_c angles(rotation);
  angles.h += yaw_rate * dt;
  mat3x3_c turned;
  turned.setRotation(angles);
  p.x += velocity.x * dt;
  p.z += velocity.z * dt;
  owner->setPosition(p);
  owner->setOrientation(turned);
  owner->applyTransformation();
  // 6.
  last_update = t;
}
