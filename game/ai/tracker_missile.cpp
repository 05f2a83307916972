/*
 * Flies a missile by writing its linear and angular velocity directly; forces are only cleared. An
 * order replaces the path and sets the state, and each update then either coasts straight ahead or
 * steers toward the current waypoint. Both cases drive the speed through the same helper and share
 * the launch clock and the time of the last step, so a change of state neither restarts the
 * throttle ramp nor counts time twice.
 */
#include "game/ai/tracker_missile.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "foundation/save/text_stream.h"
#include "game/ai/tracker_support.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/util/curves.h"
#include "scene/physics/rigid_body.h"

namespace {

using tracker_support::gameTime;

}  // namespace

// The base class takes its part of the stream first. The five values read here must stay in the
// order in which saveState writes them.
tracker_missile_c::tracker_missile_c(rigid_body_c* _body, std::istream* _in) : tracker_c(_body, _in)
{
  if (_in) {
    std::istream& in = *_in;
    int flag = 0;
    if (!(in >> flag >> cruise_speed >> last_update >> launch_time >> agility))
      throw std::runtime_error(game_object_c::badRecordError);
    idle_entered = flag != 0;
    return;
  }
  state = TS_IDLE;
  idle_entered = true;
  launch_time = last_update = gameTime();
  agility = DEFAULT_AGILITY;
}

void tracker_missile_c::saveState(std::ostream& _out) const
{
  tracker_c::saveState(_out);
  _out << (idle_entered ? 1 : 0) << ' ';
  for (float value : {cruise_speed, last_update, launch_time, agility}) writeFloat(_out, value) << ' ';
}

void tracker_missile_c::order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  // goTo only appends its waypoint, so the old path has to be emptied here first.
  clearPath();
  last_order = _mode;
  if (_mode == TO_GOTO) {
    goTo(_point, _direction, _speed, _radius);
  } else if (_mode == TO_STOP) {
    state = TS_IDLE;
    idle_entered = true;
  }
}

void tracker_missile_c::goTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  state = TS_GOING;
  target_point = _point;
  target_speed = clampSpeed(_speed);
  arrival_radius = _radius;
  // The exact point: a missile may fly out of the play area to its target, so the clamping a new
  // waypoint does is undone.
  auto w = makeWaypoint(_point, _direction, _speed, _radius, TAG_DESTINATION);
  w->position = _point;
  path.push_back(std::move(w));
  sidestep_tilt = -1.0f;
}

float tracker_missile_c::turnFade(float _t) const
{
  if (_t >= launch_time + LAUNCH_END) return 1.0f;
  if (_t <= launch_time + TURN_FADE_START) return 0.0f;
  return float(smoothStep(launch_time + TURN_FADE_START, launch_time + LAUNCH_END, _t));
}

// The result scales the acceleration and braking limits, not the wanted speed, so soon after
// launch the missile holds its speed rather than aiming for a lower one.
float tracker_missile_c::throttleRamp(float _t) const
{
  if (_t >= launch_time + LAUNCH_END) return 1.0f;
  return float(smoothStep(launch_time + THROTTLE_START, launch_time + LAUNCH_END, _t));
}

void tracker_missile_c::driveAlongNose(float _speed, float _acc, float _dec, float _dt)
{
  const mat3x3_c rotation(body->getTransformation());
  mat3x3_c inverse;
  // The transpose of a pure rotation is its inverse, so this brings the velocity into the body's
  // frame, where z runs along the nose. Only z is kept, which removes all sideslip.
  inverse.setTransposition(rotation);
  const vec3_c local = body->getLinearVelocity() * inverse;
  const float forward = approachUpDown(local.z, _speed, _acc, _dec, _dt);
  if (forward != 0.0f) body->setLinearVelocity(vec3_c(0.0f, 0.0f, forward) * rotation);
}

tracker_event_e tracker_missile_c::update()
{
  if (!body) return TE_NONE;
  body->clearForces();
  const float t = gameTime();
  switch (state) {
    case TS_IDLE: {
      tracker_event_e result = TE_NONE;
      // One-time work on entering idle. After an arrival, TE_ARRIVED comes from one update and
      // TE_IDLE_ENTERED from the next.
      if (idle_entered) {
        cruise_speed = max_speed;
        body->setAngularVelocity(vec3_c(0, 0, 0));
        idle_entered = false;
        result = TE_IDLE_ENTERED;
      }
      const float k = throttleRamp(t);
      if (t > last_update) {
        driveAlongNose(cruise_speed, air_acc * k, air_dec * k, t - last_update);
        last_update = t;
      }
      body->setAngularVelocity(vec3_c(0, 0, 0));
      return result;
    }
    case TS_GOING:
      if (!path.empty()) {
        steer();
        return TE_NONE;
      }
      body->clearForces();
      state = TS_IDLE;
      idle_entered = true;
      return TE_ARRIVED;
    default:
      return TE_NONE;
  }
}

void tracker_missile_c::steer()
{
  const waypoint_c* w = current();
  if (!body || !w) return;
  const float t = gameTime();
  // 1. The turn axis toward the waypoint, stretched by the agility.
  const vec3_c u = normalizedVec3(w->position - bodyPosition());
  const vec3_c n = normalizedVec3(bodyNose());
  // The cross product of two unit vectors is as long as the sine of the angle between them. At 30
  // degrees off it is 0.5, which an agility of 20 stretches to 10 before each component is clamped
  // to its turn rate.
  vec3_c a = cross(n, u);
  for (float* c : {&a.x, &a.y, &a.z})
    if (std::fabs(*c) > SMALL_TURN) *c *= agility;
  // 2. The launch fade; while it is still 0 the turn is taken unfaded.
  const float k = turnFade(t);
  if (std::fabs(k) > EPSILON) a = a * k;
  // 3.
  a.x = std::max(std::min(a.x, air_pitch), -air_pitch);
  a.y = std::max(std::min(a.y, air_yaw), -air_yaw);
  a.z = std::max(std::min(a.z, air_roll), -air_roll);
  if (a.getSquareMagnitude() > EPSILON) body->setAngularVelocity(a);
  // 4.
  const float f = fast_start ? 1.0f : throttleRamp(t);
  // 5.
  if (t > last_update) {
    const float dt = t - last_update;
    if (dt > MIN_STEP && std::fabs(f) > EPSILON) driveAlongNose(max_speed, air_acc * f, air_dec * f, dt);
    // The clock moves on even when the step was too short or the throttle still zero, so the
    // skipped time is not made up in a later step.
    last_update = t;
  }
}
