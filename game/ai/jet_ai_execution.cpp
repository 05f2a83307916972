// The jet brain's execution: the current state turned into a destination for the plane tracker
// (with manoeuvres, the flight envelope, patrol and guard geometry and path waypoints), the dodge,
// the gun bursts, the shot tests and the choice of weapon.

#include <algorithm>
#include <cmath>

#include "content/params/walk_path.h"
#include "foundation/math/random.h"
#include "foundation/math/scalar.h"
#include "game/ai/ai_level.h"
#include "game/ai/jet_ai.h"
#include "game/ai/jet_plane.h"
#include "game/ai/maneuvres_library.h"
#include "game/ai/tracker_plane.h"
#include "game/ai/weapon_choice.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/object_collisions.h"
#include "game/objects/util/geometry.h"
#include "game/objects/weapons/weapon_system.h"
#include "scene/physics/collider.h"

namespace {

vec3_c forwardOf(const game_object_c& _object) { return _object.getOrientation().getRow(2); }

// _v with y = 0, normalised.
vec3_c horizontal(const vec3_c& _v) { return normalizedVec3(vec3_c(_v.x, 0.0f, _v.z)); }

}  // namespace

maneuvres_library_c* jet_ai_c::maneuvres()
{
  const ai_level_c* ai = ai_level_c::getCurrent();
  return ai ? ai->getManeuvresLibrary() : nullptr;
}

// --- The flight envelope.

void jet_ai_c::clampToArea(vec3_c& _point) const
{
  vec3_c areaMin, areaMax;
  const level_services_c* services = level();
  if (!services || !services->getPlayerArea(areaMin, areaMax)) return;
  _point.x = std::clamp(_point.x, areaMin.x, areaMax.x);
  _point.z = std::clamp(_point.z, areaMin.z, areaMax.z);
}

void jet_ai_c::clampToEnvelope(vec3_c& _point) const
{
  clampToArea(_point);
  const level_services_c* services = level();
  const float h = services ? services->getTerrainHeightAt(_point.x, _point.z) : 0.0f;
  const float ground = tracker ? tracker->ground_margin : 0.0f;
  const float sky = tracker ? tracker->sky_margin : 0.0f;
  if (_point.y < h + ground)
    _point.y = h + ground;
  else if (_point.y > sky)
    _point.y = sky;
}

void jet_ai_c::flyTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  if (!tracker) return;
  vec3_c p = _point;
  clampToArea(p);
  const level_services_c* services = level();
  const float h = services ? services->getTerrainHeightAt(p.x, p.z) : 0.0f;
  // The sky margin wins over the ground margin.
  p.y = std::min(std::max(p.y, h + tracker->ground_margin), tracker->sky_margin);
  tracker->order(TO_GOTO, p, _direction, _speed, _radius);
}

// --- Execution.

bool jet_ai_c::isExecutionDue() const
{
  if (!tracker || tracker->traffic_avoided) return false;
  if (state_switched) return true;
  const int trackerState = tracker->getState();
  if (trackerState == TS_IDLE) return true;
  if (trackerState != TS_GOING) return false;
  return state->getPointSector() != state->pointSector || now() - last_execution_time > track_finding_interval;
}

void jet_ai_c::takePrediction(const waypoint_c& _prediction, vec3_c& _point, vec3_c& _direction, float& _speed) const
{
  _point = _prediction.position;
  clampToEnvelope(_point);
  _direction = _prediction.direction;
  _speed = _prediction.speed;
}

void jet_ai_c::chooseManeuvre(vec3_c& _point, vec3_c& _direction, float& _speed)
{
  maneuvres_library_c* library = maneuvres();
  const vec3_c reference = normalizedVec3(_point - owner->getPosition());
  maneuvre_candidate_c best;
  if (library) library->setReference(reference);
  if (library && library->chooseBest(owner, *tracker, _point, reference, best)) {
    tracker->setManeuvre(best.maneuvre);
    takePrediction(best, _point, _direction, _speed);
  } else {
    tracker->setManeuvre(nullptr);
  }
}

void jet_ai_c::useManeuvre(int _id, vec3_c& _point, vec3_c& _direction, float& _speed)
{
  maneuvres_library_c* library = maneuvres();
  maneuvre_c* chosen = library ? library->getManeuvre(_id, owner) : nullptr;
  if (chosen) {
    waypoint_c prediction;
    chosen->predict(*tracker, prediction);
    takePrediction(prediction, _point, _direction, _speed);
  }
  tracker->setManeuvre(chosen);
}

void jet_ai_c::executeGuard(vec3_c& _point, vec3_c& _direction, float& _speed, float& _radius)
{
  const game_object_c* guarded = state->getTarget();
  if (!guarded) return;
  const float v = guarded->getLinearVelocity().getMagnitude();
  _point = guarded->getPosition() + horizontal(forwardOf(*guarded)) * (v * GUARD_LEAD_TIME);
  clampToEnvelope(_point);
  patrolStep(_point, _direction, _speed, _radius);
  debug_text = "Guarding... ";
  if (state->isTargetVeryFar()) {
    tracker->setManeuvre(nullptr);
    debug_text += " but I'm very far away.";
  } else {
    chooseManeuvre(_point, _direction, _speed);
    debug_text += " flying around him.";
  }
  last_target_position = guarded->getPosition();
}

void jet_ai_c::executeAttack(vec3_c& _point, vec3_c& _direction, float& _speed)
{
  const game_object_c* target = state->getTarget();
  if (!target) return;
  const vec3_c position = owner->getPosition();
  const float headCosine = dot(forwardOf(*owner), forwardOf(*target));
  if (state->isTargetClose() && state->isTargetAhead() && headCosine < HEAD_ON_COSINE) armDodge();
  _point = target->getPosition();
  clampToEnvelope(_point);
  _direction = normalizedVec3(_point - position);
  _speed = tracker->max_speed;
  debug_text = "attack!";
  maneuvres_library_c* library = maneuvres();
  const int category = library ? library->getAICategory(owner) : 0;
  if (!(category & AI_CATEGORY_DIRECT)) {
    if (state->isTargetVeryFar()) {
      tracker->setManeuvre(nullptr);
      debug_text += " ... but I'm very far away";
    } else if (state->isTargetAhead() && headCosine < FLEEING_COSINE) {
      if (library) library->setReference(normalizedVec3(_point - position));
      useManeuvre(CHASE_MANEUVRE_ID, _point, _direction, _speed);
      debug_text += " he's trying to fly away!";
    } else {
      chooseManeuvre(_point, _direction, _speed);
      debug_text += " I have to find a clear position...";
    }
  }
  last_target_position = target->getPosition();
}

void jet_ai_c::executeAttackGround(vec3_c& _point, vec3_c& _direction, float& _speed)
{
  const game_object_c* target = state->getTarget();
  if (!target) return;
  const level_services_c* services = level();
  const vec3_c position = owner->getPosition();
  const vec3_c targetPosition = target->getPosition();
  const maneuvres_library_c* library = maneuvres();
  const int category = library ? library->getAICategory(owner) : 0;
  const auto terrainAt = [services](const vec3_c& _p) {
    return services ? services->getTerrainHeightAt(_p.x, _p.z) : 0.0f;
  };
  const auto towardPoint = [&] {
    clampToEnvelope(_point);
    _direction = normalizedVec3(_point - position);
    _speed = tracker->max_speed;
  };
  bool flyOff = false;
  if (state->isTargetVeryFar() && state->isTargetBehind()) {
    _point = vec3_c(targetPosition.x, position.y, targetPosition.z);
    towardPoint();
    debug_text = "Turning back.";
  } else if (!state->isTargetTooClose()) {
    if ((category & AI_CATEGORY_BOMBER) && weapons &&
        (weapons->isWeaponReady(jet_plane_c::KIND_BOMB) || weapons->isWeaponReady(jet_plane_c::KIND_TORPEDO))) {
      _point = targetPosition;
      clampToEnvelope(_point);
      const float low = tracker->ground_margin * BOMB_RUN_LOW + terrainAt(_point);
      _point.y = std::min(std::max(position.y, low), tracker->sky_margin * BOMB_RUN_HIGH);
      _direction = horizontal(targetPosition - position);
      _speed = tracker->max_speed;
      debug_text = "Flying over the target.";
    } else if (category & AI_CATEGORY_DIRECT) {
      if (state->isTargetAhead() && state->isTargetFar() && position.y > terrainAt(position) + tracker->ground_margin) {
        _point = targetPosition;
        clampToEnvelope(_point);
        _direction = normalizedVec3(_point - position);
        _speed = tracker->min_speed;
        debug_text = "Flying to the target.";
      } else {
        flyOff = true;
      }
    }
  } else {
    flyOff = true;
  }
  if (flyOff) {
    _point = position + horizontal(forwardOf(*owner)) * state->VeryFarDistance;
    towardPoint();
    debug_text = "Flying off.";
  }
  if (state->isTargetVeryFar()) {
    tracker->setManeuvre(nullptr);
    debug_text += " But I'm very far away.";
  } else if (state->isTargetAhead()) {
    tracker->setManeuvre(nullptr);
    debug_text += " It's just in front of me.";
  } else if (state->isTargetBehind() && state->isTargetClose()) {
    useManeuvre(TURN_AROUND_MANEUVRE_ID, _point, _direction, _speed);
    debug_text += " I have to turn around.";
  } else {
    chooseManeuvre(_point, _direction, _speed);
    debug_text += " Maneuvring to get there.";
  }
  last_target_position = targetPosition;
}

void jet_ai_c::executeFollowPath(vec3_c& _point, vec3_c& _direction, float& _speed, float& _radius)
{
  const vec3_c position = owner->getPosition();
  while (!path.empty() &&
         (path.front().position - position).getSquareMagnitude() <= path.front().radius * path.front().radius)
    path.erase(path.begin());
  if (!path.empty()) {
    const waypoint_c& next = path.front();
    _point = next.position;
    clampToEnvelope(_point);
    _direction = next.direction;
    _speed = next.speed;
    _radius = next.radius;
  } else {
    // Nothing left: straight ahead at top speed.
    _point = position;
    _direction = forwardOf(*owner);
    _speed = tracker->max_speed;
  }
  tracker->setManeuvre(nullptr);
}

void jet_ai_c::executeState()
{
  if (!owner || !tracker) return;
  state_switched = false;
  state->pointSector = state->getPointSector();
  if (const game_object_c* target = state->getTarget()) last_target_position = target->getPosition();
  tracker->two_probes = true;
  vec3_c p = state->point;
  vec3_c d = state->direction;
  float s = state->speed;
  float r = state->value;
  switch (state->kind) {
    case AI_GOTO:
      // The reach radius stays the one the previous state left.
      clampToEnvelope(p);
      d = normalizedVec3(p - owner->getPosition());
      s = tracker->max_speed;
      tracker->setManeuvre(nullptr);
      break;
    case AI_PATROL:
      patrolStep(p, d, s, r);
      tracker->setManeuvre(nullptr);
      break;
    case AI_GUARD: executeGuard(p, d, s, r); break;
    case AI_ATTACK: executeAttack(p, d, s); break;
    case AI_ATTACKGROUND: executeAttackGround(p, d, s); break;
    case AI_FOLLOW_PATH: executeFollowPath(p, d, s, r); break;
    default: break;
  }
  flyTo(p, d, s, r);
  last_execution_time = now();
}

void jet_ai_c::patrolStep(vec3_c& _point, vec3_c& _direction, float& _speed, float& _radius)
{
  if (!owner || !tracker) return;
  const vec3_c position = owner->getPosition();
  const vec3_c forward = forwardOf(*owner);
  const float radius = state->speed;
  if ((_point - position).getSquareMagnitude() > radius * radius) {
    clampToEnvelope(_point);
    _direction = normalizedVec3(_point - position);
    _speed = tracker->max_speed;
  } else if (state->kind == AI_PATROL) {
    _point = position + forward * radius;
    clampToEnvelope(_point);
    _direction = forward;
    _speed = tracker->max_speed;
  } else {
    const game_object_c* guarded = state->getTarget();
    if (guarded) _point += forwardOf(*guarded) * radius;
    clampToEnvelope(_point);
    _direction = normalizedVec3(_point - position);
    _speed = owner->getLinearSpeed();
  }
  // Faster jets turn wider: the reach radius grows with the speed (the least one when the tracker
  // has a single speed).
  const float span = tracker->max_speed - tracker->min_speed;
  _radius = tracker->min_waypoint_radius;
  if (span != 0.0f)
    _radius += (tracker->full_speed_waypoint_radius - tracker->min_waypoint_radius) / span * owner->getLinearSpeed();
}

void jet_ai_c::buildPathWaypoints(const walk_path_c& _path)
{
  path.clear();
  if (!owner) return;
  const float t0 = closestCurveParam(_path, owner->getPosition());
  // The product in double precision: a length that is an exact multiple of 150 lies just above a
  // whole number and gets one waypoint more.
  const int n = static_cast<int>(
      std::ceil(static_cast<double>(_path.getLength()) * static_cast<double>(PATH_WAYPOINTS_PER_UNIT)));
  const float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  const float speed = tracker ? tracker->max_speed : 0.0f;
  float t = 0.0f;
  vec3_c previous = owner->getPosition();
  for (int i = 0; i <= n; ++i) {
    const vec3_c p = _path.getPosition(t0 + t);
    const vec3_c direction = n > 0 && t0 + t + step <= 1.0f ? normalizedVec3(_path.getPosition(t0 + t + step) - p)
                                                            : normalizedVec3(p - previous);
    path.emplace_back(p, direction, speed, PATH_WAYPOINT_RADIUS, 0.0f, PATH_WAYPOINT_KIND);
    previous = p;
    t += step;
    // The last waypoints lie on the path's end.
    if (t + t0 > 1.0f) t = 1.0f - t0;
  }
  path_closed = (_path.getPosition(0.0f) - _path.getPosition(1.0f)).getSquareMagnitude() < CLOSED_PATH_GAP2;
}

// --- The dodge.

void jet_ai_c::armDodge()
{
  if (dodge_timer <= DODGE_IDLE) dodge_timer = prepare_dodge_time;
}

void jet_ai_c::startDodge()
{
  if (!owner || !tracker) return;
  bool aimedAt = false;
  for (const auto& contact : contacts) {
    game_object_c* object = lookUp(contact->object);
    if (object && object->getTarget() == owner) {
      aimedAt = true;
      break;
    }
  }
  if (!aimedAt) return;
  const float v = owner->getLinearSpeed();
  const float a = randomRange(0.0f, 2.0f * PI_F);
  const mat3x3_c& orientation = owner->getOrientation();
  vec3_c point = owner->getPosition() + orientation.getRow(0) * (std::cos(a) * DODGE_SIDE * v) +
                 orientation.getRow(1) * (std::sin(a) * DODGE_SIDE * v) + orientation.getRow(2) * (DODGE_FORWARD * v);
  if (tracker->isBoxEnabled()) {
    const vec3_c& boxMin = tracker->getBoxMin();
    const vec3_c& boxMax = tracker->getBoxMax();
    point.x = std::clamp(point.x, boxMin.x, std::max(boxMin.x, boxMax.x));
    point.y = std::clamp(point.y, boxMin.y, std::max(boxMin.y, boxMax.y));
    point.z = std::clamp(point.z, boxMin.z, std::max(boxMin.z, boxMax.z));
  }
  const level_services_c* services = level();
  const float h = services ? services->getTerrainHeightAt(point.x, point.z) : 0.0f;
  point.y = std::max(point.y, h + tracker->ground_margin);
  tracker->setManeuvre(nullptr);
  flyTo(point, normalizedVec3(point - owner->getPosition()), tracker->max_speed, tracker->min_speed);
}

// --- Guns, shot tests and the choice of weapon.

void jet_ai_c::updateGunRound()
{
  const double t = now();
  if (burst_active && t - round_period > burst_start) {
    burst_start = t;
    burst_active = false;
    burst_pause = randomRange(round_pause_min, round_pause_max);
  }
}

bool jet_ai_c::shotTestResult(int _sensor)
{
  level_services_c* services = level();
  if (!_sensor || !services || !services->isSensorActive(_sensor)) return false;
  services->deactivateSensor(_sensor);
  if (!services->sensorHasHit(_sensor)) return true;
  const collider_c* hit = services->getSensorHit(_sensor);
  if (!hit) return true;
  const std::string& name = hit->getName();
  if (name.size() <= 1 || name[0] != '#') return false;
  const game_object_c* object = object_collisions_c::findColliderObject(hit, objects());
  return object && owner && game_object_c::sideRelation(object->getIFF(), owner->getIFF()) < 0;
}

bool jet_ai_c::targetTest(int _sensor)
{
  if (!owner) return false;
  if (const game_object_c* target = state->getTarget()) {
    if (game_object_c::sideRelation(target->getIFF(), owner->getIFF()) > 0) return false;
    const vec3_c toTarget = target->getPosition() - owner->getPosition();
    if (dot(forwardOf(*owner), normalizedVec3(toTarget)) < owner->getFireCone()) return false;
    if (toTarget.getMagnitude() > radar_range) return false;
  }
  return shotTestResult(_sensor);
}

void jet_ai_c::fireWeapons()
{
  if (targetTest(gun_sensor) && weapons && weapons->isMachineGunReady()) {
    weapons->fireMachineGuns(aim_point, nullptr, nullptr, 0, nullptr);
    gun_fired = true;
    // The jet reads the flag after the tick, which clears it: tell it now.
    if (owner) owner->firing = true;
  }
  if (!request_target) return;
  game_object_c* requested = lookUp(request_target);
  level_services_c* services = level();
  if (requested && targetTest(request_sensor)) {
    if (weapons && weapons->isWeaponReady(request_kind)) weapons->fire(request_kind, requested, nullptr, false);
    request_target = 0;
  } else if (!requested || !services || !services->isSensorActive(request_sensor)) {
    // The test is over without a shot (blocked, or no ray was cast): the next request may come.
    dropRequest();
  }
}

void jet_ai_c::dropRequest()
{
  request_target = 0;
  // A test left running would refuse every later request.
  level_services_c* services = level();
  if (request_sensor && services && services->isSensorActive(request_sensor)) services->deactivateSensor(request_sensor);
}

void jet_ai_c::chooseWeapon()
{
  game_object_c* target = state->getTarget();
  if (!target || !owner) return;
  const double t = now();
  if (shot_test_delay >= t - last_weapon_time) {
    if (state->weaponScore >= REPEAT_WEAPON_SCORE)
      game_object_c::sendObjectMessage(owner, state->weaponMessage, 0.0f, target);
    return;
  }
  last_weapon_time = t;
  const weapon_choice_s best =
      chooseBestWeapon(*owner, weapons, *target, {air_mg, air_missile, air_ww2bomb, air_torpedo},
                       {water_mg, water_missile, water_ww2bomb, water_torpedo},
                       {ground_mg, ground_missile, ground_ww2bomb, ground_torpedo});
  state->weaponScore = best.score;
  state->weaponMessage = best.message;
  if (state->weaponScore > SEND_WEAPON_SCORE) {
    game_object_c::sendObjectMessage(owner, state->weaponMessage, 0.0f, target);
  } else {
    state->weaponScore = 0.0f;
    state->weaponMessage = MSG_NO_WEAPON;
  }
}
