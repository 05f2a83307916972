/*
 * Turns a manoeuvre's total turn and time into a unit direction to steer for, and forecasts where
 * the body will end up. Both steering queries and the forecast go through targetFrom, so they
 * share one rule for the target. The forecast integrates local copies of the tracker's state and
 * writes only to the waypoint.
 */
#include "game/ai/maneuvre.h"

#include <algorithm>
#include <cmath>

#include "game/ai/waypoint.h"

namespace {

vec3_c forwardAxis(const mat4x3_c& _m) { return vec3_c(_m.i, _m.j, _m.k); }

vec3_c normalized(vec3_c _v)
{
  // A zero vector stays zero, which can happen when a vertical direction is flattened.
  if (_v.getSquareMagnitude() > 0.0f) _v.normalize();
  return _v;
}

}  // namespace

// Gives the turn for one unit of time: a heading turn of 2 with maxtime 4 yields 0.5.
mat3x3_c maneuvre_c::stepRotation() const
{
  // A manoeuvre without a time (none given, or not positive) turns all the way in one step.
  const float share = maxtime > 0.0f ? 1.0f / maxtime : 1.0f;
  mat3x3_c rotation;
  rotation.setRotation(hpb_c(turn.h * share, turn.p * share, turn.b * share));
  return rotation;
}

vec3_c maneuvre_c::targetFrom(const vec3_c& _forward) const { return targetFrom(_forward, reference); }

vec3_c maneuvre_c::targetFrom(const vec3_c& _forward, const vec3_c& _reference) const
{
  vec3_c target;
  target.setProduct((type & TYPE_REFERENCE) ? _reference : _forward, stepRotation());
  // Flattening must precede normalizing, or the result would be shorter than unit length.
  if (type & TYPE_HORIZONTAL) target.y = 0.0f;
  return normalized(target);
}

void maneuvre_c::getTargetDirection(const maneuvre_tracker_c& _tracker, float, vec3_c& _result) const
{
  _result = targetFrom(forwardAxis(_tracker.getBodyTransformation()));
}

void maneuvre_c::getTargetDirection(const maneuvre_tracker_c& _tracker, const vec3_c& _reference,
                                    vec3_c& _result) const
{
  _result = targetFrom(forwardAxis(_tracker.getBodyTransformation()), _reference);
}

void maneuvre_c::predict(const maneuvre_tracker_c& _tracker, waypoint_c& _result) const
{
  const mat4x3_c body = _tracker.getBodyTransformation();
  vec3_c position(body.x, body.y, body.z);
  vec3_c direction = forwardAxis(body);
  vec3_c angular = _tracker.getBodyAngularVelocity();
  float speed = _tracker.getBodyLinearVelocity().getMagnitude();
  float time = 0.0f;
  const float minSpeed = _tracker.getMinSpeed(), maxSpeed = _tracker.getMaxSpeed();
  // With speed 150, limits 100 to 300 and a difference of 0.5, this gives 250. The inner max keeps
  // the bounds ordered, as std::clamp requires.
  const float endSpeed =
      std::clamp(speed + (maxSpeed - minSpeed) * endspeed_difference, minSpeed, std::max(minSpeed, maxSpeed));
  // Fixed before the loop; recomputed from the turning direction, it would keep moving ahead.
  const vec3_c target = targetFrom(direction);
  const float pitch = _tracker.getAirPitch(), yaw = _tracker.getAirYaw(), roll = _tracker.getAirRoll();
  const float acc = _tracker.getAirAcc(), dec = _tracker.getAirDec();

  vec3_c change;
  // Runs at least once, even without a time, then stops at maxtime or once both turn and speed
  // settle.
  do {
    time += PREDICTION_STEP;
    change = target - direction;
    change.x = std::clamp(change.x, -pitch, pitch);
    change.y = std::clamp(change.y, -yaw, yaw);
    change.z = std::clamp(change.z, -roll, roll);
    angular += change;
    direction = normalized(direction + angular * PREDICTION_STEP);
    speed += PREDICTION_STEP * std::clamp(endSpeed - speed, -dec, acc);
    position += direction * (PREDICTION_STEP * speed);
  } while (maxtime > time &&
           (change.getSquareMagnitude() > SETTLED_TURN || std::fabs(speed - endSpeed) > SETTLED_SPEED));

  _result.kind = waypoint_c::MANEUVRE_PREDICTION;
  _result.position = position;
  _result.direction = direction;
  // Stores the speed aimed for, which the loop may not have reached.
  _result.speed = endSpeed;
  _result.tag = time;
}
