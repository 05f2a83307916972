/*
 * Flies a plane by setting its speed along the nose and turning it with angular accelerations.
 * Orders choose the state and fill the path; each update acts on that state, and while going it
 * hands over to the steering, which picks an aim, corrects it for height and area, and turns it
 * first into a torque and then into a velocity. The later guards override the earlier aim, so the
 * order of the steering steps matters. The time of the last update gives the step length that all
 * rate limits are scaled by.
 */
#include "game/ai/tracker_plane.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/tracker_support.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/util/curves.h"
#include "scene/physics/rigid_body.h"

namespace {

// Take-off run: the climb of the nose once at the minimum speed, and the share of the top speed at
// which the run ends.
constexpr float TAKEOFF_CLIMB = 0.2f;
constexpr float TAKEOFF_END = 0.75f;
// Within this of the sky margin a destination's climb is scaled down (by SKY_SCALE per unit).
constexpr float SKY_APPROACH = 50.0f;
// The inverse of SKY_APPROACH, so the factor runs from 1 at 50 units below the margin to 0 at the
// margin; change the two together.
constexpr float SKY_SCALE = 0.02f;
// The wing-waggle tilt of the up target.
constexpr float FLAP_SIDE = 0.3333f;
constexpr float FLAP_UP = 0.6667f;
// The least vertical share of the aim near the ground or the sky.
constexpr float HEIGHT_GUARD = 0.5f;
// Steering gains.
constexpr float YAW_ROLL_RATE = 0.1f;
constexpr float YAW_ERROR_FULL = 4.0f;
// The scale is 1 / (100 - 60), which maps the speed range onto 0 to 1.
constexpr float BANK_SPEED_LOW = 60.0f, BANK_SPEED_HIGH = 100.0f, BANK_SPEED_SCALE = 0.025f;
constexpr float YAW_BANK_GAIN = -8.0f;
constexpr float PITCH_GAIN = 5.0f, ROLL_GAIN = 5.5f;
// These limits are squared speeds: 3600 is a speed of 60 and 50000 one of about 224. The scale is
// 1 / (50000 - 3600).
constexpr float LEVEL_LOW = 3600.0f, LEVEL_HIGH = 50000.0f, LEVEL_SCALE = 2.1551725e-5f;
constexpr float PLANE_LEVEL_GAIN = 4.0f * 1.6f, LEVEL_PITCH_SHARE = 0.1f;
constexpr float SMALL_COMMAND = 0.0001f;
// The share of the distance the lead-in point lies back along the waypoint's direction.
constexpr float LEAD_IN = 0.5f;

using tracker_support::smooth;

// Zero has a sign of its own, so a zero yaw rate never matches a non-zero yaw error in the banking
// step.
int intSign(float _v) { return (_v > 0.0f) - (_v < 0.0f); }

// _v in the frame of the rows of _m (multiplied by its transpose), and back.
vec3_c toLocal(const vec3_c& _v, const mat4x3_c& _m)
{
  return vec3_c(_v.x * _m.a + _v.y * _m.b + _v.z * _m.c, _v.x * _m.e + _v.y * _m.f + _v.z * _m.g,
                _v.x * _m.i + _v.y * _m.j + _v.z * _m.k);
}
// Undoes toLocal only while the rows of _m are orthonormal. Neither function uses the translation,
// so both are for directions and rates, not points.
vec3_c toWorld(const vec3_c& _v, const mat4x3_c& _m)
{
  return vec3_c(_v.x * _m.a + _v.y * _m.e + _v.z * _m.i, _v.x * _m.b + _v.y * _m.f + _v.z * _m.j,
                _v.x * _m.c + _v.y * _m.g + _v.z * _m.k);
}

using tracker_support::gameTime;

// Without a current level the ground counts as height 0.
float terrainAt(float _x, float _z)
{
  const level_services_c* level = level_services_c::getCurrent();
  return level ? level->getTerrainHeightAt(_x, _z) : 0.0f;
}

}  // namespace

tracker_plane_c::tracker_plane_c(rigid_body_c* _body, std::istream* _in) : tracker_c(_body, _in)
{
  if (_in) {
    std::istream& in = *_in;
    int flag = 0;
    in >> reserved_value >> reserved_vector.x >> reserved_vector.y >> reserved_vector.z >> flag >> reserved_value2 >>
        cruise_speed >> ground_margin >> sky_margin >> last_update;
    if (!in) throw std::runtime_error(game_object_c::badRecordError);
    arrived = flag != 0;
  } else {
    cruise_speed = max_speed;
    goIdle();
    reserved_vector.setZero();
    ground_margin = DEFAULT_GROUND_MARGIN;
    sky_margin = DEFAULT_SKY_MARGIN;
    last_update = gameTime();
  }
  // The up target is not part of the save line, so a loaded plane also starts with its wings aimed
  // level.
  up_target.set(0, 1, 0);
}

// The constructor reads these values back by position, so a field added or moved here has to
// change there too.
void tracker_plane_c::saveState(std::ostream& _out) const
{
  tracker_c::saveState(_out);
  writeDouble(_out, reserved_value) << ' ';
  writeVec3(_out, reserved_vector) << ' ';
  _out << (arrived ? 1 : 0) << ' ';
  writeFloat(_out, reserved_value2) << ' ';
  writeFloat(_out, cruise_speed) << ' ';
  writeFloat(_out, ground_margin) << ' ';
  writeFloat(_out, sky_margin) << ' ';
  writeDouble(_out, last_update) << ' ';
}

// Two layers: the script's own values come first, then the table named by ai_specifics may
// override each of them. A margin the table leaves out keeps the value from the first layer.
void tracker_plane_c::readMargins(script_c& _script, float _ground, float _sky)
{
  ground_margin = _script.getFloat("ground_margin", _ground);
  sky_margin = _script.getFloat("sky_margin", _sky);
  const std::string specifics = _script.getString("ai_specifics", "");
  if (!specifics.empty()) {
    ground_margin = _script.getTableFloat(specifics.c_str(), "ground_margin", ground_margin);
    sky_margin = _script.getTableFloat(specifics.c_str(), "sky_margin", sky_margin);
  }
}

void tracker_plane_c::readParams(script_c& _script)
{
  tracker_c::rereadParams(_script);
  readMargins(_script, SCRIPT_GROUND_MARGIN, DEFAULT_SKY_MARGIN);
}

// The current margins serve as defaults here, so a key the script leaves out keeps its value,
// whereas readParams falls back to the constants.
void tracker_plane_c::rereadParams(script_c& _script)
{
  tracker_c::rereadParams(_script);
  readMargins(_script, ground_margin, sky_margin);
}

void tracker_plane_c::setCruiseFraction(float _fraction)
{
  if (_fraction >= 0.0f && _fraction <= 1.0f) cruise_speed = min_speed + _fraction * (max_speed - min_speed);
}

// Uses the body without a check; callers must have made sure there is one.
void tracker_plane_c::stopBody()
{
  body->clearForces();
  body->setLinearVelocity(vec3_c(0, 0, 0));
  body->setAngularVelocity(vec3_c(0, 0, 0));
}

void tracker_plane_c::order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  last_order = _mode;
  // Taken before the switch, because the cases below change the state.
  const bool parked = state == TS_GROUNDED || state == TS_ONCARRIER;
  switch (_mode) {
    case TO_GROUND:
      if (body) {
        stopBody();
        body->enable(false);
      }
      state = TS_GROUNDED;
      break;
    case TO_CARRIER:
      if (body) {
        stopBody();
        body->setGravityMode(true);
      }
      state = TS_ONCARRIER;
      break;
    case TO_FLAP_WINGS:
      flapWings(_speed);
      break;
    case TO_GOTO:
      if (parked) {
        goTo(_point, _direction, _speed, _radius);
        // The state is set again after goTo, so the path is stored but the plane stays down until
        // a start order. Clearing no_destination makes the take-off end in TS_GOING instead of
        // idle.
        state = TS_GROUNDED;
        no_destination = 0;
      } else if (state == TS_STARTING) {
        goTo(_point, _direction, _speed, _radius);
        state = TS_STARTING;
        no_destination = 0;
      } else if (state == TS_IDLE || state == TS_GOING) {
        goTo(_point, _direction, _speed, _radius);
      }
      break;
    case TO_START:
      if (parked) {
        state = TS_STARTING;
        if (body) {
          stopBody();
          // Undoes both ways of parking: the carrier order turned gravity on, the ground order
          // disabled the body.
          body->setGravityMode(false);
          body->enable(true);
        }
      }
      break;
    case TO_STOP:
      if (state == TS_GOING) {
        goIdle();
        clearPath();
      }
      break;
    default:
      break;
  }
}

// The whole speed is turned into the nose's direction, so sideslip is lost but the speed is kept.
void tracker_plane_c::goIdle()
{
  state = TS_IDLE;
  arrived = true;
  if (body) body->setLinearVelocity(normalizedVec3(bodyNose()) * bodySpeed());
}

// A waggle cycle in quarters: level up to 0.25, tilted to one side up to 0.5, level again up to
// 0.75, then tilted to the other side; a phase of exactly 0 also tilts. It only sets the target,
// and the self-levelling in steer does the rolling, so the waggle fades out as the speed nears
// 224.
void tracker_plane_c::flapWings(float _phase)
{
  if ((_phase > 0.0f && _phase <= 0.25f) || (_phase > 0.5f && _phase <= 0.75f)) {
    up_target.set(0, 1, 0);
    return;
  }
  const vec3_c nose = bodyNose();
  // The nose's horizontal part, with z stored in y. A nose along +z gives a = 0 and b = 1, so the
  // first tilt is (-0.3333, 0.6667, 0) before normalizing: straight across the flight direction
  // and about 27 degrees from vertical.
  vec3_c flat(nose.x, nose.z, 0.0f);
  flat.normalize();
  const float a = flat.x, b = flat.y;
  if (_phase <= 0.5f)
    up_target = normalizedVec3(vec3_c(-FLAP_SIDE * b, FLAP_UP, FLAP_SIDE * a));
  else
    up_target = normalizedVec3(vec3_c(FLAP_SIDE * b, FLAP_UP, -FLAP_SIDE * a));
}

// Measures the speed along the nose only, and the distance to the order's target point rather than
// to the current waypoint.
bool tracker_plane_c::isTimeToBrake(float _targetSpeed) const
{
  const float along = std::fabs(dot(bodyVelocity(), normalizedVec3(bodyNose())));
  const float excess = along - _targetSpeed;
  const float distance = (target_point - bodyPosition()).getMagnitude() - 0.5f;
  return isBrakingDistanceReached(excess, air_dec, distance);
}

// Moves a waypoint into the flyable height band and the play area. A waypoint lifted off the
// ground or moved back into the area also ends the manoeuvre, which was chosen for the old
// position.
void tracker_plane_c::adjustWaypoint(waypoint_c& _waypoint)
{
  vec3_c& p = _waypoint.position;
  vec3_c& d = _waypoint.direction;
  const float h = terrainAt(p.x, p.z) + ground_margin;
  if (p.y <= h) {
    p.y = h;
    d.y = 0.0f;
    maneuvre = nullptr;
  } else if (p.y - h < ground_margin) {
    // The climb or dive fades near the floor: with a margin of 40, a point 10 above h keeps a
    // quarter of d.y. The direction is not normalized again.
    d.y *= (p.y - h) / ground_margin;
  }
  if (p.y >= sky_margin) {
    p.y = sky_margin;
    d.y = 0.0f;
  } else if (sky_margin - p.y < SKY_APPROACH) {
    d.y *= (sky_margin - p.y) * SKY_SCALE;
  }
  const level_services_c* level = level_services_c::getCurrent();
  vec3_c min, max;
  // A destination on the area's edge is inside it: the jet brain and the waypoints themselves clamp
  // far destinations onto the edge, which must not send the plane to the world's origin.
  if (level && level->getPlayerArea(min, max)) {
    // Written as a negated range test so that a NaN coordinate also counts as outside. Each axis
    // is reset on its own.
    if (!(p.x >= min.x && p.x <= max.x)) {
      p.x = 0.0f;
      maneuvre = nullptr;
    }
    if (!(p.z >= min.z && p.z <= max.z)) {
      p.z = 0.0f;
      maneuvre = nullptr;
    }
  }
}

mat4x3_c tracker_plane_c::getBodyTransformation() const
{
  if (body) return body->getTransformation();
  return mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
}

vec3_c tracker_plane_c::getBodyAngularVelocity() const
{
  return body ? body->getAngularVelocity() : vec3_c(0, 0, 0);
}

tracker_event_e tracker_plane_c::update()
{
  const double now = gameTime();
  const float dt = float(now - last_update);
  tracker_event_e result = TE_NONE;
  if (body) {
    body->clearForces();
    if (first_update) {
      // A plane that begins in the air at rest gets its minimum speed once, along the nose.
      if (state != TS_GROUNDED && body->getLinearVelocity().getSquareMagnitude() <= EPSILON && min_speed > 0.0f) {
        body->setLinearVelocity(bodyNose() * min_speed);
        body->enable(true);
      }
      first_update = false;
    }
    switch (state) {
      case TS_GROUNDED:
        body->setLinearVelocity(vec3_c(0, 0, 0));
        body->setAngularVelocity(vec3_c(0, 0, 0));
        body->enable(false);
        break;
      case TS_IDLE:
        body->setLinearVelocity(normalizedVec3(bodyNose()) * clampSpeed(bodySpeed()));
        break;
      // The run has three phases by speed. With a minimum of 50 and a top speed of 200, the nose
      // is held flat below 50, aims at a climb of about 11 degrees up to 150, and then the plane
      // goes over to idle or to its path.
      case TS_STARTING: {
        const vec3_c f = bodyNose();
        const float s = bodySpeed();
        vec3_c wanted;
        if (s < min_speed) {
          wanted.set(f.x, 0.0f, f.z);
        } else if (s < TAKEOFF_END * max_speed) {
          wanted.set(f.x, TAKEOFF_CLIMB, f.z);
        } else {
          wanted = f;
          if (no_destination != 0)
            goIdle();
          else
            state = TS_GOING;
        }
        wanted.normalize();
        body->setAngularVelocity((cross(f, wanted) - body->getAngularVelocity()) * dt);
        body->setLinearVelocity(wanted * (s + grnd_acc * dt));
        break;
      }
      case TS_GOING:
        if (collision_avoidance) {
          stepPath();
          // A detour around traffic takes precedence: without a manoeuvre, steer aims at the
          // current waypoint.
          if (traffic_avoided) maneuvre = nullptr;
        }
        if (!path.empty()) {
          steer(dt);
        } else {
          body->clearForces();
          goIdle();
          result = TE_ARRIVED;
        }
        break;
      default:
        break;
    }
  }
  // Also done without a body, so the first step after that does not cover the whole gap.
  last_update = now;
  return result;
}

// For unit vectors, the result is as long as the sine of the angle up to 90 degrees. Beyond that
// the sine would shrink again, so 2 minus the sine is used: 1 at 90 degrees, 1.5 at 150. The
// command thus keeps growing the farther the aim lies behind.
vec3_c tracker_plane_c::turnCommand(const vec3_c& _nose, const vec3_c& _aim)
{
  const vec3_c h = cross(_nose, _aim);
  if (dot(_nose, _aim) >= EPSILON) return h;
  return normalizedVec3(h) * (2.0f - h.getMagnitude());
}

void tracker_plane_c::steer(float _dt)
{
  if (!body || path.empty()) return;
  // 1. A fresh set of forces.
  body->clearForces();
  const mat4x3_c r = body->getTransformation();
  const vec3_c n = bodyNose();
  const vec3_c p = r.getTranslation();
  const vec3_c v = body->getLinearVelocity();

  // 2. Skip the waypoints already passed.
  while (!traffic_avoided && path.size() > 1) {
    const waypoint_c* w = current();
    // The current waypoint is at the back of the path. It counts as passed once the one after it
    // is nearer; the last one is never dropped here, and nothing is skipped during a detour around
    // traffic.
    if ((next()->position - p).getMagnitude() < (w->position - p).getMagnitude()) {
      path.pop_back();
      deactivateProbes();
    } else {
      break;
    }
  }

  // 3. The aim.
  const waypoint_c& w = *current();
  vec3_c aim = w.position;
  const float s_wanted = w.speed;
  const float turnTime = turnTimeEstimate(n, w.direction);
  const float g = terrainAt(p.x, p.z);
  vec3_c d = aim - p;
  float dist = d.getMagnitude();

  // 4. A manoeuvre, or the plain aim with a lead-in point when the turn needs more time.
  if (maneuvre) {
    // Only the direction comes from the manoeuvre; aim and dist still belong to the waypoint and
    // govern the speed below.
    maneuvre->getTargetDirection(*this, maneuvre_reference, d);
  } else {
    d.normalize();
    // With a wanted speed of 100 and a turn time of 4 s this applies within 400 units. At 300
    // units the aim moves 150 back along the waypoint's direction, so the plane lines up before it
    // gets there.
    if (dot(n, d) >= 0.0f && s_wanted > 0.0f && dist < turnTime * s_wanted) {
      vec3_c lead = aim - w.direction * (LEAD_IN * dist);
      // The lead-in point was not checked when the waypoint was made, so it is brought into the
      // area and the height band here. The floor wins if it lies above the sky margin.
      if (box_enabled) {
        lead.x = std::min(std::max(lead.x, box.min.x), box.max.x);
        lead.z = std::min(std::max(lead.z, box.min.z), box.max.z);
      }
      const float floor = terrainAt(lead.x, lead.z) + ground_margin;
      if (lead.y < floor)
        lead.y = floor;
      else
        lead.y = std::min(lead.y, sky_margin);
      aim = lead;
      d = normalizedVec3(lead - p);
      dist = (lead - p).getMagnitude();
    }
  }

  // 5. Height guard.
  if (p.y < g + ground_margin && d.y < HEIGHT_GUARD)
    d = normalizedVec3(vec3_c(d.x, HEIGHT_GUARD, d.z));
  else if (p.y > g + sky_margin && d.y > -HEIGHT_GUARD)
    d = normalizedVec3(vec3_c(d.x, -HEIGHT_GUARD, d.z));

  // 6. Area guard: back toward the origin.
  if (box_enabled && (p.x < box.min.x || p.x > box.max.x || p.z < box.min.z || p.z > box.max.z))
    d = normalizedVec3(-p);

  // 7. Turn rates within one step of the limits.
  vec3_c omega = body->getAngularVelocity();
  omega.x = std::min(std::max(omega.x, -air_pitch * _dt), air_pitch * _dt);
  omega.y = std::min(std::max(omega.y, -air_yaw * _dt), air_yaw * _dt);
  omega.z = std::min(std::max(omega.z, -air_roll * _dt), air_roll * _dt);
  // The clamped rate is subtracted from the turn command next, which damps the turn.
  body->setAngularVelocity(omega);

  // 8. The turn axis; abeam or behind it grows past 1.
  vec3_c u = toLocal(turnCommand(n, d) - omega, r);
  const float yawRate = toLocal(omega, r).y;

  // 9. Roll into the turn.
  const float absYaw = std::fabs(yawRate);
  // Below a yaw rate of 0.1 the roll share fades out, so a tiny yaw does not rock the wings.
  const float k1 = absYaw >= YAW_ROLL_RATE ? 1.0f : smooth(absYaw / YAW_ROLL_RATE);
  u.z -= k1 * yawRate;

  // 10. Extra bank for a yaw error at speed.
  const float speed = v.getMagnitude();
  if (speed > EPSILON) {
    const float absError = std::fabs(u.y);
    const float k2 = absError >= YAW_ERROR_FULL ? 1.0f : smooth(absError / YAW_ERROR_FULL);
    const float k3 = speed <= BANK_SPEED_LOW    ? 0.0f
                     : speed >= BANK_SPEED_HIGH ? 1.0f
                                                : smooth((speed - BANK_SPEED_LOW) * BANK_SPEED_SCALE);
    // Applies only while the plane already yaws toward the aim. It grows from a speed of 60 to 100
    // and is gone once the yaw error reaches 4.
    if (intSign(yawRate) == intSign(u.y)) u.z += (1.0f - k2) * k3 * u.y * YAW_BANK_GAIN;
  }

  // 11. Gains.
  u.x *= PITCH_GAIN;
  u.z *= ROLL_GAIN;

  // 12. Self-levelling at low speed.
  const float v2 = v.getSquareMagnitude();
  if (v2 > EPSILON) {
    const float e = v2 <= LEVEL_LOW ? 0.0f : v2 >= LEVEL_HIGH ? 1.0f : smooth((v2 - LEVEL_LOW) * LEVEL_SCALE);
    // The cross product is the axis that rolls the plane's up toward up_target, as long as the
    // sine of the tilt. At a speed of 60 or less it has its full gain, at about 224 none.
    const vec3_c level = toLocal(cross(bodyUp(), up_target) * (PLANE_LEVEL_GAIN * (1.0f - e)), r);
    // Pitch gets only a tenth, so levelling mostly rolls the wings and hardly fights a climb or
    // dive.
    u.x += LEVEL_PITCH_SHARE * level.x;
    u.z += level.z;
  }

  // 13. The torque.
  if (std::fabs(u.x) < SMALL_COMMAND) u.x = 0.0f;
  if (std::fabs(u.y) < SMALL_COMMAND) u.y = 0.0f;
  if (std::fabs(u.z) < SMALL_COMMAND) u.z = 0.0f;
  // The command was built in the body's frame, so the same matrix has to turn it back.
  applyAngularAcceleration(toWorld(u, r));

  // 14. Speed along the nose.
  const float s = clampSpeed(speed);
  const vec3_c m = normalizedVec3(n);
  // From here on the speed counts as lying wholly along the nose; the sideways part of the old
  // velocity is dropped.
  const vec3_c along = m * s;
  // Measured to the final aim, which may be the lead-in point rather than the waypoint.
  const float a = (aim - p).getMagnitude();

  // 15. Brake for the waypoint's speed, else cruise.
  const float target = isBrakingDistanceReached(s - s_wanted, air_dec, a) ? s_wanted : cruise_speed;

  // 16. The speed goal: slower when badly aligned, and near the aim unless well aligned.
  const float far = float(smoothStep(max_speed, 5.0 * max_speed, dist));
  // q is 1 with the nose on the aim, 0.5 abeam and 0 when facing away. k stays 0 until the nose is
  // within 60 degrees (q = 0.75). With a minimum of 50 and a target of 150, q = 0.75 gives a goal
  // of 125 far away but only 50 close by, which tightens the turn.
  const float q = (dot(m, d) + 1.0f) * 0.5f;
  const float k = std::max(4.0f * q - 3.0f, 0.0f);
  const float goal = clampSpeed(min_speed + (target - min_speed) * q * (far + (1.0f - far) * k));

  // 17. Accelerate or brake within the limits of one step.
  vec3_c acceleration(0, 0, 0);
  // A difference smaller than one step's change gives no acceleration, so the speed does not swing
  // around the goal. With air_acc 20 and a step of 0.05 s that band is 1 unit.
  if (goal - s > air_acc * _dt)
    acceleration = m * air_acc;
  else if (goal - s < -air_dec * _dt)
    acceleration = m * -air_dec;
  const vec3_c wanted = along + acceleration * _dt;
  const vec3_c velocity(approachUpDown(along.x, wanted.x, air_acc, air_dec, _dt),
                        approachUpDown(along.y, wanted.y, air_acc, air_dec, _dt),
                        approachUpDown(along.z, wanted.z, air_acc, air_dec, _dt));
  body->setLinearVelocity(velocity);
  body->enable(true);
}
