#include "game/ai/tracker_heli.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "foundation/math/noise.h"
#include "foundation/save/text_stream.h"
#include "game/ai/tracker_support.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/util/curves.h"
#include "scene/physics/rigid_body.h"

namespace {

// Hover: the velocity damping, the rotation damping, the drift's noise amplitude and time scale,
// and the pull toward the hover point.
constexpr float HOVER_LINEAR_DAMPING = 0.07f;
constexpr float HOVER_ANGULAR_DAMPING = 0.5f;
constexpr float DRIFT_NOISE = 5.0f;
constexpr double DRIFT_RATE = 0.2;
constexpr float DRIFT_PULL = 0.15f;
// The wobble's amplitude and time scale.
constexpr float WOBBLE_NOISE = 0.7f;
constexpr double WOBBLE_RATE = 0.5;
// The lift of a take-off, as a share of the air acceleration.
constexpr float TAKEOFF_LIFT = 0.05f;
// Stopping: the damping of the velocity and, without a heading, of the rotation.
constexpr float STOP_DAMPING = 0.07f;
// Steering: the speed share of the top speed from which the full acceleration is used, the share
// used at rest, the sideways damping gain, and the rotation damping before the turn delay ends.
constexpr float FULL_ACCELERATION_SPEED = 0.05f;
constexpr float REST_ACCELERATION_SHARE = 0.1f;
constexpr float SIDEWAYS_DAMPING = 0.05f;
constexpr float PRE_TURN_DAMPING = 2.0f;
// Levelling: the gain on the tilt and the cap of the angular acceleration (36 degrees / s^2).
constexpr float HELI_LEVEL_GAIN = 4.0f;
constexpr float HELI_LEVEL_CAP = 0.62831855f;
// Turning: the yaw acceleration's share from speed and at rest, the gain on the distance, and the
// slow-down near the current waypoint (within this many reach radii).
constexpr float TURN_SPEED_SHARE = 0.7f, TURN_REST_SHARE = 0.3f;
constexpr float TURN_DISTANCE_GAIN = 2.0f;
constexpr float TURN_SCALE = 2.0f;
constexpr float TURN_SLOWDOWN_RADII = 1.5f;

using tracker_support::smooth;

float floatSign(float _v) { return float((_v > 0.0f) - (_v < 0.0f)); }

using tracker_support::gameTime;

float noise(double _x) { return perlinNoise(float(_x), 1); }

template <class T>
void read(std::istream& _in, T& _value)
{
  if (!(_in >> _value)) throw std::runtime_error(game_object_c::badRecordError);
}
void read(std::istream& _in, bool& _value)
{
  int flag = 0;
  read(_in, flag);
  _value = flag != 0;
}
void read(std::istream& _in, vec3_c& _value)
{
  read(_in, _value.x);
  read(_in, _value.y);
  read(_in, _value.z);
}

}  // namespace

tracker_heli_c::tracker_heli_c(bool _startGrounded, rigid_body_c* _body, std::istream* _in) : tracker_c(_body, _in)
{
  if (_in) {
    std::istream& in = *_in;
    read(in, reserved_angle);
    read(in, started);
    read(in, takeoff_time);
    read(in, reserved_value);
    read(in, order_time);
    read(in, turn_delay);
    read(in, steering_acceleration);
    read(in, capture_hover_point);
    read(in, hover_point);
    return;
  }
  if (_startGrounded) {
    state = TS_GROUNDED;
  } else {
    state = TS_IDLE;
    capture_hover_point = true;
  }
}

void tracker_heli_c::saveState(std::ostream& _out) const
{
  tracker_c::saveState(_out);
  writeFloat(_out, reserved_angle) << ' ';
  _out << (started ? 1 : 0) << ' ';
  writeDouble(_out, takeoff_time) << ' ';
  writeFloat(_out, reserved_value) << ' ';
  writeDouble(_out, order_time) << ' ';
  writeDouble(_out, turn_delay) << ' ';
  writeVec3(_out, steering_acceleration) << ' ';
  _out << (capture_hover_point ? 1 : 0) << ' ';
  writeVec3(_out, hover_point) << ' ';
}

void tracker_heli_c::stopBody()
{
  if (!body) return;
  body->clearForces();
  body->setLinearVelocity(vec3_c(0, 0, 0));
  body->setAngularVelocity(vec3_c(0, 0, 0));
}

void tracker_heli_c::enterIdle()
{
  state = TS_IDLE;
  capture_hover_point = true;
}

// --- Orders.

void tracker_heli_c::order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  if (_mode == TO_GROUND) {
    stopBody();
    state = TS_GROUNDED;
    return;
  }
  switch (state) {
    case TS_STARTING:
      // A destination given during the take-off is flown to once hovering.
      if (_mode == TO_GOTO) target_point = _point;
      break;
    case TS_GROUNDED:
      if (_mode == TO_GOTO) {
        last_order = _mode;
        goTo(_point, _direction, _speed, _radius);
        state = TS_STARTING;
      } else if (_mode == TO_START) {
        last_order = _mode;
        state = TS_STARTING;
      }
      break;
    case TS_IDLE:
    case TS_GOING:
    case TS_STOPPING:
      if (_mode == TO_GOTO) {
        last_order = _mode;
        goTo(_point, _direction, _speed, _radius);
      } else if (_mode == TO_STOP) {
        last_order = _mode;
        state = TS_STOPPING;
        // The speed argument of a stop is the heading to end on.
        target_speed = _speed;
        clearPath();
      }
      break;
    default:
      break;
  }
}

void tracker_heli_c::goTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  if (state == TS_GOING && (_point - target_point).getMagnitude() <= RETARGET_DISTANCE) {
    target_point = _point;
    target_speed = clampSpeed(_speed);
    arrival_radius = _radius;
    retargetDestination(_point, _direction, _speed, _radius);
    return;
  }
  state = TS_GOING;
  target_point = _point;
  target_speed = clampSpeed(_speed);
  arrival_radius = _radius;
  order_time = gameTime();
  const double e = (_point - bodyPosition()).getMagnitude();
  turn_delay = e > 0.0 ? TURN_DELAY_FACTOR / (e * e) : 0.0;
  clearPath();
  addDestination(_point, _direction, target_speed, _radius);
}

// --- Update.

void tracker_heli_c::wobble(double _t)
{
  const double b = WOBBLE_RATE * _t;
  applyAngularAcceleration(
      vec3_c(WOBBLE_NOISE * noise(-b), WOBBLE_NOISE * noise(100.0 - b), WOBBLE_NOISE * noise(-b - 90.0)));
}

tracker_event_e tracker_heli_c::update()
{
  if (body) body->clearForces();
  const double t = gameTime();
  switch (state) {
    case TS_GROUNDED:
      if (body) {
        body->setLinearVelocity(vec3_c(0, 0, 0));
        body->setAngularVelocity(vec3_c(0, 0, 0));
      }
      return TE_NONE;
    case TS_IDLE: {
      tracker_event_e result = TE_NONE;
      const vec3_c position = bodyPosition();
      if (capture_hover_point) {
        hover_point = position;
        capture_hover_point = false;
        result = TE_IDLE_ENTERED;
      }
      dampLinearVelocity(HOVER_LINEAR_DAMPING);
      dampAngularVelocity(HOVER_ANGULAR_DAMPING);
      steering_acceleration.setZero();
      levelAttitude();
      const double a = DRIFT_RATE * t;
      const vec3_c u = normalizedVec3(hover_point - position);
      applyAcceleration(vec3_c(DRIFT_NOISE * noise(a) + DRIFT_PULL * u.x, DRIFT_NOISE * noise(a - 200.0) + DRIFT_PULL * u.y,
                               DRIFT_NOISE * noise(a + 100.0) + DRIFT_PULL * u.z));
      wobble(t);
      return result;
    }
    case TS_STARTING:
      if (!started) {
        takeoff_time = t;
        started = true;
        return TE_TAKEOFF_BEGUN;
      }
      if (t > takeoff_time + TAKEOFF_WAIT) {
        applyAcceleration(vec3_c(0, TAKEOFF_LIFT * air_acc, 0));
        wobble(t);
      }
      if (t > takeoff_time + TAKEOFF_END) enterIdle();
      return TE_NONE;
    case TS_GOING:
      stepPath();
      if (!path.empty()) {
        steer();
      } else {
        if (body) body->clearForces();
        enterIdle();
      }
      return TE_NONE;
    case TS_STOPPING: {
      dampLinearVelocity(STOP_DAMPING);
      const bool anyHeading = target_speed == NO_HEADING;
      if (anyHeading)
        dampAngularVelocity(STOP_DAMPING);
      else
        turnToHeading(target_speed);
      steering_acceleration.setZero();
      levelAttitude();
      if (bodyVelocity().getSquareMagnitude() < STOP_SQUARED_SPEED &&
          (anyHeading || angleDistance(currentHeading(), target_speed) < STOP_HEADING_TOLERANCE))
        enterIdle();
      return TE_NONE;
    }
    default:
      return TE_NONE;
  }
}

// --- Steering.

float tracker_heli_c::currentHeading() const
{
  const vec3_c n = bodyNose();
  return wrapAngle(std::atan2(n.z, n.x));
}

void tracker_heli_c::steer()
{
  const waypoint_c* w = current();
  if (!w) return;
  const vec3_c position = bodyPosition();
  const vec3_c v = bodyVelocity();
  const float speed = v.getMagnitude();
  // 1. The velocity change toward the waypoint at the wanted speed.
  const vec3_c u = normalizedVec3(w->position - position);
  const float m = isTimeToBrake(w->speed) ? w->speed : max_speed;
  const vec3_c dv = u * m - v;
  const float change = dv.getMagnitude();
  const vec3_c along = normalizedVec3(dv);
  // 2. Little acceleration at rest, the full one from 5 % of the top speed.
  const float full = FULL_ACCELERATION_SPEED * max_speed;
  const float x = full > 0.0f ? std::min(speed / full, 1.0f) : 1.0f;
  const float k = smooth(x);
  const float limit = ((1.0f - REST_ACCELERATION_SHARE) * k + REST_ACCELERATION_SHARE) * air_acc;
  const vec3_c applied = along * std::min(change, limit);
  applyAcceleration(applied);
  // 3.
  steering_acceleration = along * std::min(change, air_acc);
  // 4. The part of the velocity across the applied acceleration is damped, the more the farther
  // the flight points away from the waypoint.
  const vec3_c direction = normalizedVec3(applied);
  const vec3_c across = v - direction * dot(v, direction);
  const float sideways = across.getMagnitude();
  if (sideways > EPSILON) {
    const float c = (0.5f - 0.5f * dot(normalizedVec3(v), u)) * SIDEWAYS_DAMPING;
    vec3_c damping = normalizedVec3(across) * (-sideways * sideways * c);
    const level_services_c* services = level();
    const double step = services ? services->getSubStepLength() : 0.0;
    if (step > 0.0 && damping.getMagnitude() > speed / step) damping = v * float(-1.0 / step);
    applyAcceleration(damping);
  }
  // 5.
  levelAttitude();
  // 6. The nose swings toward the waypoint once the turn delay is over.
  if (gameTime() >= order_time + turn_delay)
    turnToHeading(wrapAngle(std::atan2(u.z, u.x)));
  else
    dampAngularVelocity(PRE_TURN_DAMPING);
}

void tracker_heli_c::levelAttitude()
{
  if (!body) return;
  const vec3_c up = bodyUp();
  const vec3_c w = body->getAngularVelocity();
  // One axis: the tilt _tilt about it, rotating at _rate; the angular acceleration back to level.
  const auto level = [](float _tilt, float _rate) {
    const float distance = angleDistance(0.0f, _tilt);
    const float cap = std::min(HELI_LEVEL_GAIN * distance, HELI_LEVEL_CAP);
    const float sense = float(turnDirection(_tilt, 0.0f));
    const float wanted = isBrakingDistanceReached(sense * _rate, cap, distance) ? 0.0f : distance;
    return floatSign(sense * wanted - _rate) * cap;
  };
  const float pitch = -std::atan2(up.z, up.y);
  const float roll = -std::atan2(-up.x, up.y);
  applyAngularAcceleration(vec3_c(level(pitch, w.x), 0.0f, level(roll, w.z)));
}

void tracker_heli_c::turnToHeading(float _heading)
{
  if (!body) return;
  const float c = currentHeading();
  const float distance = angleDistance(c, _heading);
  const float wanted = isTimeToStopTurning(c, _heading) ? 0.0f : distance;
  const float speedShare = max_speed != 0.0f ? bodySpeed() / max_speed : 0.0f;
  float magnitude = (speedShare * TURN_SPEED_SHARE + TURN_REST_SHARE) * air_yaw *
                    std::min(TURN_DISTANCE_GAIN * distance, 1.0f) * TURN_SCALE;
  const waypoint_c* w = current();
  if (state == TS_GOING && w) {
    const float dd = (w->position - bodyPosition()).getMagnitude();
    const float o = TURN_SLOWDOWN_RADII * w->radius;
    if (dd < o) magnitude *= smooth(dd / o);
  }
  const float rate = body->getAngularVelocity().y;
  applyAngularAcceleration(vec3_c(0.0f, floatSign(float(turnDirection(c, _heading)) * wanted - rate) * magnitude, 0.0f));
}
