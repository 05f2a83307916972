// The three arcade flight models of the player's plane (rolling on a surface, aeroplane in the
// air, helicopter-style controls), with the boost, the swing and the steering that turns the
// plane toward a direction. Each model sets the rigid body's linear and angular velocities; the
// physics world integrates them.

#include <algorithm>
#include <cmath>

#include "app/object/app_object.h"
#include "foundation/math/noise.h"
#include "game/ai/player_fighter.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/curves.h"
#include "scene/physics/rigid_body.h"

namespace {

// The rows of the matrix are its axes, so the dot products give the vector's parts along them;
// toWorld reverses this.
vec3_c toLocal(const vec3_c& _v, const mat3x3_c& _r)
{
  return vec3_c(dot(_v, _r.getRow(0)), dot(_v, _r.getRow(1)), dot(_v, _r.getRow(2)));
}

vec3_c toWorld(const vec3_c& _v, const mat3x3_c& _r) { return _v * _r; }

// A frame that turns with the plane but stays level, so that its y axis remains the world's
// vertical.
mat3x3_c headingOnly(float _h)
{
  mat3x3_c r;
  r.setRotation(hpb_c(_h, 0.0f, 0.0f));
  return r;
}

// Height is ignored and a point on the border counts as inside; airModel deals with the height
// limits itself.
bool outsideRectangle(const vec3_c& _p, const vec3_c& _min, const vec3_c& _max)
{
  return _p.x < _min.x || _p.x > _max.x || _p.z < _min.z || _p.z > _max.z;
}

}  // namespace

// --- Boost and swing.

void player_fighter_c::updateBoost(float _dt)
{
  player_fighter_params_c& p = params_;
  const bool held = inputs_.boost > 0.0f;
  if (held && ((p.boosting && p.boost_points >= p.boost_lower_border) || p.boost_points >= p.boost_higher_border)) {
    p.boosting = true;
    p.boost_points -= _dt;
  } else {
    p.boosting = false;
  }
  // The last recharge step may pass the capacity.
  if (!p.boosting && p.boost_capacity > p.boost_points) p.boost_points += _dt * p.boost_recharge;
}

void player_fighter_c::applySwing(double _now, float& _yaw, float& _pitch) const
{
  const float t = static_cast<float>(_now);
  const float n1 = perlinNoise(params_.swing_frequency * t, 2);
  // The offset of 23 reads another stretch of the noise, so pitch and yaw do not sway in step.
  const float n2 = perlinNoise(params_.swing_frequency * t + 23.0f, 2);
  // Fully extended flaps damp the swing; with a coefficient of 0.5 it is halved.
  const float k = body_.getFlapsState() != object_body_c::PARTS_AT_START ? 0.0f : params_.flaps_stabilize_coeff;
  const float a = (1.0f - k) * params_.swing_max_power;
  // An absent damage slot counts as fully damaged.
  auto state = [&](int _slot) { return damage_.slotElements[_slot] ? damage_.ratios[_slot] : 0.0f; };
  // An undamaged part has a ratio of 1 and adds no swing; at 0.25 it adds three quarters. Slot 11
  // governs yaw swing to the negative side, slot 12 to the positive, and slot 13 pitch.
  _yaw += n1 < 0.0f ? a * n1 * (1.0f - state(11)) : a * n1 * (1.0f - state(12));
  _pitch += a * n2 * (1.0f - state(13));
}

// --- Steering.

void player_fighter_c::steerTowards(const vec3_c& _direction, bool _keepLevel, float _strength)
{
  rigid_body_c* body = body_.getBody();
  if (!body) return;
  const hpb_c angles(getOrientation());
  mat3x3_c noseOnly;
  noseOnly.setRotation(hpb_c(angles.h, angles.p, 0.0f));
  const vec3_c n = noseOnly.getRow(2);
  vec3_c d = _direction;
  const float length = d.getMagnitude();
  // A zero or extremely short direction is left as it is, since its inverse would not be finite.
  if (length > 0.0f && std::isfinite(1.0f / length)) d *= 1.0f / length;
  if (_keepLevel) {
    // The given height is replaced, so the nose is drawn toward a slight climb: a nose at 0.5 gets
    // -0.3, one at 0 gets 0.2.
    d.y = 0.2f - n.y;
    d = normalizedVec3(d);
  }
  vec3_c a = cross(n, d);
  // The cross product shrinks again beyond 90 degrees, which would weaken the turn when it is
  // needed most. Taking 2 minus its length lets it grow on: about 1.13 at 120 degrees, close to 2
  // when facing away.
  if (dot(n, d) < 1.1920929e-7f) a = normalizedVec3(a) * (2.0f - a.getMagnitude());
  const mat3x3_c& r = getOrientation();
  const vec3_c angular = body->getAngularVelocity();
  vec3_c c = toLocal(a * _strength - angular, r);
  const float m = std::fabs(toLocal(angular, r).y);
  float q = 0.0f;
  // Fades the bank term in smoothly with the yaw rate: 0 at rest, 0.5 at 0.05 and 1 from 0.1 up,
  // so that tiny yaw movements do not rock the plane.
  if (m >= 0.1f)
    q = 1.0f;
  else if (m > 0.0f)
    q = (3.0f - 2.0f * 10.0f * m) * (10.0f * m) * (10.0f * m);
  c.x *= 5.0f;
  // Subtracting the yaw rate makes the plane roll as it turns. Roll errors are weighted 15 and
  // pitch errors 5 against 1 for yaw.
  c.z = (c.z - q * toLocal(angular, r).y) * 15.0f;
  c = toWorld(cleanVec3(c), r);
  // The mass is raised fifty-fold around the torque, but rigid_body_c::setMass stores the mass
  // only and keeps the inertia tensor, so the torque is c times the unchanged inertia.
  const float mass = body->getMass();
  body->setMass(mass * 50.0f);
  body->addTorque(c * body->getInertia());
  body->setMass(mass);
}

void player_fighter_c::steerIntoPlayArea(float _lift)
{
  level_services_c* services = getManager() ? getManager()->getLevel() : nullptr;
  vec3_c lo, hi;
  if (!services || !services->getPlayerArea(lo, hi)) return;
  const vec3_c p = getPosition();
  // The direction leads to the world origin in x and z, not to the nearest edge: from x = 3000, z
  // = -400 it points along (-3000, 400).
  if (outsideRectangle(p, lo, hi)) steerTowards(normalizedVec3(vec3_c(-p.x, p.y + _lift, -p.z)), true, 3.0f);
}

// --- Ground.

void player_fighter_c::takeoffAndStopTests()
{
  const double now = inputs_.now;
  const float speed = getLinearSpeed();
  if (flightState_ == FS_ROLLING) {
    // groundModel rolls at most at 1.15 times the minimum speed, so take-off needs almost full
    // thrust: with a minimum of 50 it happens above 55, and thrust 0.9 reaches only 51.75.
    if (speed > 1.1f * params_.min_speed) {
      mat3x3_c orientation = getOrientation();
      orientation.getRow(1).y = 1.0f;
      setOrientation(orientation);
      setPosition(getPosition() + vec3_c(0, 1.1f, 0));
      // The body is moved along with the plane, so both are at the raised position when flight
      // begins.
      if (rigid_body_c* body = body_.getBody()) body->setPosition(getPosition());
      // The start of the protected second is not moved by another take-off within that second.
      if (now > takeoffTime_ + 1.0) takeoffTime_ = now;
      setFlightState(FS_FLYING);
      callLevel("onPlaneStarted", {static_cast<double>(getUID())});
    } else if (speed < 2.0f && inputs_.thrust == 0.0f) {
      if (rigid_body_c* body = body_.getBody()) {
        body->setLinearVelocity(vec3_c(0, 0, 0));
        body->setAngularVelocity(vec3_c(0, 0, 0));
      }
      setFlightState(FS_STOPPED);
      if (inputs_.groundHit) callLevel("onPlaneLanded", {static_cast<double>(getUID()), double(inputs_.groundUid)});
    } else {
      steerIntoPlayArea(0.0f);
    }
  } else if (flightState_ == FS_STOPPED) {
    // Either a push on the lever since the last sub-step or a thrust already above 0.9 sets the
    // plane rolling again.
    if (inputs_.thrust > lastThrust_ || inputs_.thrust > 0.9f) setFlightState(FS_ROLLING);
  }
}

// Drives the plane along its heading at the height of the surface. The speed follows the thrust,
// pitch and bank are led to target angles, and yaw to a turning rate.
void player_fighter_c::groundModel()
{
  rigid_body_c* body = body_.getBody();
  if (!body) return;
  // A plane on the deck takes this branch too and gets no velocity. findGround clears the count
  // whenever the plane is grounded, so it starts to fall only when the ground is really gone.
  if (!inputs_.grounded || flightState_ == FS_ON_DECK) {
    // The second update in a row without ground under the plane lets it fall.
    if (groundLostCount_++ == 1) setFlightState(FS_FALLING);
    return;
  }
  const player_fighter_params_c& p = params_;
  const float dt = inputs_.dt;
  const hpb_c angles(getOrientation());
  const mat3x3_c r = headingOnly(angles.h);
  vec3_c v = cleanVec3(toLocal(body->getLinearVelocity(), r));
  vec3_c w = cleanVec3(toLocal(body->getAngularVelocity(), r));
  const float share = std::clamp(v.z / p.min_speed, 0.0f, 1.05f);
  const bool water = inputs_.surface == SURFACE_WATER;
  const float acc = water ? p.water_acc : p.grnd_acc;
  float dec = water ? p.water_dec : p.grnd_dec;
  // On land, flaps that are not fully extended leave only 35 percent of the braking.
  if (!water && body_.getFlapsState() != object_body_c::PARTS_AT_START) dec *= 0.35f;
  // On water the plane rises with its speed, from the surface itself at rest to 1.05 times
  // placement_y; on land it stands at the full height.
  const float lift = water ? share : 1.0f;
  const bool rolling = flightState_ == FS_ROLLING;
  const float target = rolling ? 1.15f * p.min_speed * inputs_.thrust : 0.0f;
  const vec3_c position = body->getTransformation().getTranslation();
  body->setPosition(vec3_c(position.x, inputs_.groundPoint.y + p.placement_y * lift, position.z));
  // Sideways and vertical speed are dropped, so the plane neither skids nor bounces.
  v = vec3_c(0, 0, approachUpDown(v.z, target, acc, dec, dt));

  const float yawLimit = rolling ? (water ? p.water_yaw : p.grnd_yaw) : 0.0f;
  const float rollSwing = rolling && water ? p.water_roll : 0.0f;
  const float pitchSwing = rolling && water ? p.water_pitch : 0.0f;
  const vec3_c limit = water ? p.water_ang_acc : p.grnd_ang_acc;
  // Squaring with the sign kept gives fine control near the centre: half yaw asks for a quarter of
  // the rate.
  const float yawTarget = inputs_.yaw * std::fabs(inputs_.yaw) * yawLimit;
  // The standing pitch fades out as the speed reaches 1.05 x min_speed.
  const float fade = share * 0.952381f;
  const float attitude = water ? 0.0f : (1.0f - fade * fade * fade * fade) * p.placement_a;
  float pitchTarget = pitchSwing * inputs_.pitch + attitude;
  float rollTarget = -rollSwing * inputs_.yaw;
  if (inputs_.takeoffProtect) {
    if (pitchTarget > 0.0f) pitchTarget = 0.0f;
    rollTarget = 0.0f;
  }
  w.x = approachWithBraking(w.x, pitchTarget - angles.p, limit.x, dt);
  w.y = approach(w.y, yawTarget, limit.y, dt);
  w.z = approachWithBraking(w.z, rollTarget - angles.b, limit.z, dt);
  body->setAngularVelocity(cleanVec3(toWorld(w, r)));
  body->setLinearVelocity(cleanVec3(toWorld(v, r)));
}

// --- Air.

bool player_fighter_c::airModel()
{
  rigid_body_c* body = body_.getBody();
  if (!body) return true;
  level_services_c* services = getManager() ? getManager()->getLevel() : nullptr;
  const player_fighter_params_c& p = params_;
  const float dt = inputs_.dt;
  const double now = inputs_.now;
  // Comes first because the speed limits below depend on whether the boost is on.
  updateBoost(dt);
  float yaw = inputs_.yaw, pitch = inputs_.pitch, thrust = inputs_.thrust;
  // The swing goes into local copies, so it moves the plane but not the aiming point, which is
  // worked out from inputs_.
  applySwing(now, yaw, pitch);
  const float speed = getLinearSpeed();
  bool slowEnough = inputs_.grounded && speed < 1.05f * p.min_speed;
  // Anything but fully extended wheels counts as a belly landing. The damage is dealt in each
  // sub-step of contact, and the contact never counts toward a landing.
  if (inputs_.grounded && body_.getWheelsState() != object_body_c::PARTS_AT_START) {
    // A belly landing: the plane is pushed nose-up and scrapes its underside.
    steerTowards(vec3_c(0, 1, 0), false, 2.0f);
    hit_area(10.0f, nullptr, 10);
    if (isDead()) {
      if (services) {
        services->setBerserkLevel(0.0f);
        services->setRadialBlur(0.0f);
      }
      return false;
    }
    slowEnough = false;
  } else if (slowEnough) {
    // A touchdownTime_ of 0 means no touchdown has begun. The effect plays once, and the plane
    // must then stay slow and on the ground for more than half a second before it rolls.
    if (touchdownTime_ == 0.0) {
      touchdownTime_ = now;
      playTouchdown();
    } else if (now - touchdownTime_ > 0.5) {
      game_object_c* under = lookUp(inputs_.groundUid);
      // Plain ground has uid 0 and is accepted. A deck must be alive and not hostile, or the plane
      // stays in its flying state.
      const bool friendly = inputs_.groundUid == 0 ||
                            (under && under->isAlive() && game_object_c::sideRelation(under->getIFF(), getIFF()) >= 0);
      if (friendly) {
        callLevel("onPlaneStartLand", {static_cast<double>(getUID()), double(inputs_.groundUid)});
        setFlightState(FS_ROLLING);
      }
    }
  }
  // A bounce or a gain in speed ends the touchdown, so the half second starts anew.
  if (flightState_ == FS_FLYING && !slowEnough && touchdownTime_ != 0.0) touchdownTime_ = 0.0;

  const mat3x3_c& r = getOrientation();
  const vec3_c forward = r.getRow(2);
  vec3_c w = cleanVec3(toLocal(body->getAngularVelocity(), r));
  // Follows the slope of the nose with a delay of some seconds. A long vertical dive raises the
  // speed limits by up to 15 percent, a long climb lowers them as much.
  diveFactor_ += (-forward.y - diveFactor_) * dt * 0.25f;
  const float f = 1.0f + 0.15f * diveFactor_;
  float g = f;
  if (p.boosting && p.boost_capacity > 0.1f) {
    // With a coefficient of 1.5, a dive at f = 1.15 stays at 1.5 while a climb at f = 0.9 drops to
    // 1.35: climbing weakens the boost, but diving does not add to it.
    g = std::min(f * p.boost_coefficient, std::max(p.boost_coefficient, f));
    if (services && services->getTickCount() > 3) thrust = 1.0f;
  }
  // Parts stop costing speed as soon as they begin to retract, and cost it again as soon as they
  // begin to extend.
  auto retracting = [](int _state) {
    return _state == object_body_c::PARTS_AT_END || _state == object_body_c::PARTS_RUNNING_FORWARD;
  };
  const float flapsLoss = retracting(body_.getFlapsState()) ? 0.0f : p.flaps_slow_percent;
  const float gearLoss = retracting(body_.getWheelsState()) ? 0.0f : p.wheels_slow_percent;
  float lo = p.min_speed * f;
  float hi = p.max_speed * g * (1.0f - flapsLoss - gearLoss);
  float acc = p.air_acc * g, dec = p.air_dec;
  const app_c* app = app_c::getInstance();
  if (app && app->getSettings().debug.superSpeed) {
    body->setGravityMode(false);
    hi *= 10.0f;
    acc *= 100.0f;
    dec *= 100.0f;
    lo = 0.0f;
  }
  // Zero thrust still means the lower limit: between 50 and 150, half thrust asks for 100.
  const float target = (hi - lo) * thrust + lo;
  const float along = dot(body->getLinearVelocity(), forward);
  // The plane always flies along its nose.
  const vec3_c v(0, 0, approachUpDown(cleanVec3(vec3_c(0, 0, along)).z, target, acc, dec, dt));

  float q = std::clamp(-(yaw + inputs_.strafe), -1.0f, 1.0f);
  // Levelling applies only with the nose within about 24 degrees of the horizon. It weakens as the
  // stick is moved, and a full deflection switches it off.
  if (std::fabs(forward.y) < 0.4f) {
    // The bank returns to level when the stick is released.
    const float bank = hpb_c(r).b;
    q -= bank * (1.0f - std::max(std::fabs(pitch), std::fabs(q)));
  }
  float rollTarget = p.air_roll * q;
  const float yawTarget = p.air_yaw * yaw;
  float pitchTarget = p.air_pitch * pitch;
  if (inputs_.takeoffProtect) {
    if (pitchTarget > 0.0f) pitchTarget = 0.0f;
    rollTarget = 0.0f;
  }
  w.x = approach(w.x, pitchTarget, p.air_ang_acc.x, dt);
  w.y = approach(w.y, yawTarget, p.air_ang_acc.y, dt);
  w.z = approach(w.z, rollTarget, p.air_ang_acc.z, dt);
  const vec3_c worldW = toWorld(w, r), worldV = toWorld(v, r);
  vec3_c lowCorner, highCorner;
  if (services && services->getPlayerArea(lowCorner, highCorner)) {
    const float y = getPosition().y;
    // The push begins 100 below the ceiling and grows with height: strength 0 there, 1 at the
    // ceiling and 2 at 100 above. The floor works the same way upward.
    if (y - highCorner.y > -100.0f)
      steerTowards(normalizedVec3(vec3_c(forward.x, -0.5f, forward.z)), false, (y - highCorner.y + 100.0f) * 0.01f);
    if (lowCorner.y - y > -100.0f)
      steerTowards(normalizedVec3(vec3_c(forward.x, 0.5f, forward.z)), false, (lowCorner.y - y + 100.0f) * 0.01f);
  }
  body->setAngularVelocity(cleanVec3(worldW));
  body->setLinearVelocity(cleanVec3(worldV));
  steerIntoPlayArea(50.0f);
  return true;
}

// --- Helicopter-style controls.

void player_fighter_c::heliModel()
{
  rigid_body_c* body = body_.getBody();
  if (!body) return;
  const player_fighter_params_c& p = params_;
  const float dt = inputs_.dt;
  updateBoost(dt);
  const hpb_c angles(getOrientation());
  const mat3x3_c r = headingOnly(angles.h);
  vec3_c v = toLocal(body->getLinearVelocity(), r);
  vec3_c w = cleanVec3(toLocal(body->getAngularVelocity(), r));
  // Zero thrust gives -0.1, a slow backward flight, and full thrust gives 1; the plane hovers at a
  // thrust of about 0.09.
  const float l = 1.1f * inputs_.thrust - 0.1f;
  const float forwardTarget = p.steers_heli_max_vel_forward * l;
  const float strafeTarget = p.steers_heli_max_vel_strafe * inputs_.strafe;
  // The climb is scaled by the forward share, so at zero thrust a full stick gives only a tenth of
  // the climbing speed.
  const float climb = std::clamp(-std::fabs(l) * inputs_.pitch, -1.0f, 1.0f);
  float verticalTarget = climb * p.steers_heli_max_vel_up;
  if (inputs_.altitude < p.steers_heli_min_alt) {
    const float below = p.steers_heli_min_alt - inputs_.altitude;
    // The push away from the ground grows with the fourth power: 0.0625 at half a unit below the
    // minimum, 16 at two. With a limit of 10, a stick held fully down at full thrust still gives a
    // climb of 6 there.
    verticalTarget = std::min(below * below * below * below + climb * p.steers_heli_max_vel_up, p.steers_heli_max_vel_up);
  }
  v.x = approach(v.x, strafeTarget, p.steers_heli_max_acc.x, dt);
  v.y = approach(v.y, verticalTarget, p.steers_heli_max_acc.y, dt);
  v.z = approach(v.z, forwardTarget, p.steers_heli_max_acc.z, dt);
  const float yawTarget = inputs_.yaw * std::fabs(inputs_.yaw) * p.steers_heli_head_vel;
  // Pitch and bank are always brought back to level.
  w.x = approachWithBraking(w.x, -angles.p, p.steers_heli_max_ang_acc.x, dt);
  w.y = approach(w.y, yawTarget, p.steers_heli_max_ang_acc.y, dt);
  w.z = approachWithBraking(w.z, -angles.b, p.steers_heli_max_ang_acc.z, dt);
  body->setAngularVelocity(cleanVec3(toWorld(w, r)));
  body->setLinearVelocity(cleanVec3(toWorld(v, r)));
  steerIntoPlayArea(50.0f);
}
