#include "game/ai/jet_plane.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/fs/data_file.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/ai/ai_records.h"
#include "game/ai/flight_body.h"
#include "game/ai/jet_ai.h"
#include "game/ai/maneuvre.h"
#include "game/ai/object_construction.h"
#include "game/ai/player_fighter.h"
#include "game/ai/tracker_plane.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/damage/damage_elements.h"
#include "game/objects/level_effects.h"
#include "game/objects/object_collisions.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/util/screen.h"
#include "scene/entity.h"
#include "scene/null_object.h"

namespace {

// _p in the frame of _m (rows: the axes, then the translation).
vec3_c transformPoint(const vec3_c& _p, const mat4x3_c& _m)
{
  return _m.getRow(0) * _p.x + _m.getRow(1) * _p.y + _m.getRow(2) * _p.z + _m.getRow(3);
}

// The uid a link is saved as: 0 for none or a killed object.
int32_t linkUid(const game_object_c* _object)
{
  return _object && !_object->isKilled() ? static_cast<int32_t>(_object->getUID()) : 0;
}

const char* stateKindText(int _kind)
{
  switch (_kind) {
    case AI_GOTO: return "ai_state: AI_GOTO";
    case AI_FOLLOW: return "ai_state: AI_FOLLOW";
    case AI_PATROL: return "ai_state: AI_PATROL";
    case AI_GUARD: return "ai_state: AI_GUARD";
    case AI_ATTACK: return "ai_state: AI_ATTACK";
    case AI_FOLLOW_PATH: return "ai_state: AI_FOLLOW_PATH";
    case AI_ATTACKGROUND: return "ai_state: AI_ATTACKGROUND";
    default: return nullptr;
  }
}

}  // namespace

// --- Life.

jet_plane_c::jet_plane_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                         int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager),
      damage_(_manager ? _manager->getLevel() : nullptr)
{
  constructOrReset(
      _script, _in, [&](std::istream& _record) { load(_record, _flags); }, [&](script_c& _s) { readScript(_s); },
      [&] { reset(); });
}

jet_plane_c::~jet_plane_c()
{
  resetQuietly([&] {
    if (!isKilled()) kill();
    reset();
  });
}

level_services_c* jet_plane_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

double jet_plane_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

game_object_c* jet_plane_c::lookUp(uint32_t _uid) const
{
  return _uid && getManager() ? getManager()->getObject(_uid) : nullptr;
}

jet_plane_c* jet_plane_c::jetOf(uint32_t _uid) const { return dynamic_cast<jet_plane_c*>(lookUp(_uid)); }

void jet_plane_c::removeSmoke()
{
  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (fx && smoke_fx) fx->removeVisual(smoke_fx);
  smoke_fx = 0;
}

void jet_plane_c::reset()
{
  rot_speed = DEFAULT_ROT_SPEED;
  shift = vec3_c(0, 6, -15);
  playerLeader_ = commander_ = 0;
  firing = false;
  start_time = -1.0f;
  start_delay = 0.0f;
  brain_.reset();
  children_.killAll();
  body_.release();
  weapons_.clear();
  sounds_.release();
  // The subordinates keep their own link; a jet whose commander is gone reads it as none.
  subordinates_.clear();
  removeSmoke();
  damage_.clear();
}

void jet_plane_c::tuneTracker(float _groundMargin, float _skyMargin)
{
  tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr;
  if (!tracker) return;
  level_services_c* services = level();
  vec3_c areaMin(0, 0, 0), areaMax(0, 0, 0);
  if (services && services->getPlayerArea(areaMin, areaMax))
    tracker->setBox(vec3_c(areaMin.x, _groundMargin, areaMin.z), vec3_c(areaMax.x, _skyMargin, areaMax.z));
  const float radius = tracker_c::objectRadius(*this);
  tracker->min_waypoint_radius = tracker->min_speed + WAYPOINT_RADIUS_EXTRA;
  tracker->full_speed_waypoint_radius = tracker->min_speed + tracker->max_speed;
  tracker->sidestep_min = 2.0f * radius + tracker->min_speed;
  tracker->sidestep_max = 2.0f * radius + 3.0f * tracker->max_speed;
  tracker->climb_offset = CLIMB_OFFSET;
  tracker->max_leg_length = LEG_LENGTH_FACTOR * tracker->max_speed;
  tracker->low_probe_pitch = LOW_PROBE_PITCH;
  tracker->two_probes = true;
  tracker->ground_margin = _groundMargin;
  tracker->sky_margin = _skyMargin;
  tracker->setCruiseFraction(1.0f);
}

void jet_plane_c::setUpLights()
{
  level_services_c* services = level();
  if (services && services->getLodQuality() > 0 && services->hasDynamicLights()) body_.setupLights();
}

void jet_plane_c::readScript(script_c& _script)
{
  reset();
  rot_speed = _script.getTableFloat("follow_camera_params", "rot_speed", DEFAULT_ROT_SPEED);
  shift = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  attackground_dist = _script.getFloat("attackground_dist", DEFAULT_ATTACKGROUND_DIST);
  const float groundMargin = _script.getFloat("ground_margin", DEFAULT_GROUND_MARGIN);
  low_flight_limit = _script.getFloat("low_flight_limit", DEFAULT_LOW_FLIGHT_LIMIT);
  const float skyMargin = _script.getFloat("sky_margin", DEFAULT_SKY_MARGIN);
  ace = _script.getBool("ace", false);
  guard_radius_1 = _script.getFloat("GUARD_RADIUS_1", DEFAULT_GUARD_RADIUS_1);
  guard_radius_2 = _script.getFloat("GUARD_RADIUS_2", DEFAULT_GUARD_RADIUS_2);
  patrol_radius = _script.getFloat("PATROL_RADIUS", DEFAULT_PATROL_RADIUS);
  path_threshold = _script.getFloat("path_threshold", DEFAULT_PATH_THRESHOLD);

  const double t = now();
  body_.readScript(this, _script, 1, static_cast<float>(t));
  weapons_.readScript(this, _script);
  sounds_.readScript(this, _script, 0);
  children_.createFromScript(this, _script);

  brain_ = std::make_unique<jet_ai_c>(this, &weapons_, &_script);
  tuneTracker(groundMargin, skyMargin);

  tracker_plane_c* tracker = brain_->getTracker();
  const vec3_c zero(0, 0, 0);
  if (_script.getBool("start_on_ground", false)) {
    tracker->order(TO_GROUND, zero, zero, 0.0f, 0.0f);
  } else if (_script.getBool("start_on_boat", false)) {
    tracker->order(TO_CARRIER, zero, zero, 0.0f, 0.0f);
  } else {
    body_.startRotors(true);
    body_.playWheelsForward(true);
  }
  start_delay = _script.getTableFloat("rotors", "starting_time", DEFAULT_STARTING_TIME) *
                _script.getTableFloat("rotors", "slow_frac", DEFAULT_SLOW_FRAC);

  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (fx) {
    if (const vfx_def_c* smoke = services->findFixedVisual(SMOKE_EFFECT)) smoke_fx = fx->createVisual(*smoke, true, 0);
  }
  if (entity_c* model = getEntity()) damage_.initFromScript(model, model, getMaxEnergy(), _script);
  setUpLights();
}

void jet_plane_c::load(std::istream& _in, int _flags)
{
  using ai_records::read;
  reset();
  read(_in, rot_speed);
  read(_in, shift);
  int flag = 0;
  read(_in, flag);
  firing = flag != 0;
  read(_in, start_time);
  read(_in, gear_up_pending);
  read(_in, start_delay);
  read(_in, attackground_dist);
  read(_in, low_flight_limit);
  unsigned smoke = 0;
  read(_in, smoke);
  smoke_fx = static_cast<int>(smoke);
  read(_in, guard_radius_1);
  read(_in, guard_radius_2);
  read(_in, patrol_radius);
  read(_in, path_threshold);
  body_.load(this, _in, _flags);
  weapons_.load(this, getEntity(), _in);
  sounds_.load(this, _in, _flags);
  damage_.load(_in, _flags);
  children_.setParent(this);
  brain_ = std::make_unique<jet_ai_c>(this, &weapons_, _in, _flags);
  ace = false;
  setUpLights();
}

void jet_plane_c::kill()
{
  if (game_object_c* leader = getPlayerLeader()) {
    if (auto* fighter = dynamic_cast<player_fighter_c*>(leader))
      fighter->removeWingman(this);
    else
      playerLeader_ = 0;
  }
  playerLeader_ = 0;
  if (jet_plane_c* boss = jetOf(commander_)) boss->dropSubordinate(getUID());
  commander_ = 0;
  if (!subordinates_.empty()) {
    // The first subordinate takes over the rest of the group, in its order.
    std::vector<jet_plane_c*> group = getSubordinates();
    subordinates_.clear();
    if (!group.empty()) {
      jet_plane_c* heir = group.front();
      heir->commander_ = 0;
      for (size_t n = 1; n < group.size(); ++n) {
        jet_plane_c* jet = group[n];
        if (jet == heir) continue;
        heir->subordinates_.push_back(jet->getUID());
        jet->commander_ = heir->getUID();
      }
    }
  }
  reset();
  game_object_c::kill();
}

// --- Placement.

void jet_plane_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void jet_plane_c::syncTransform() { flight_body::syncTransform(*this, body_, children_); }

entity_c* jet_plane_c::getEntity() { return body_.getModel(); }

game_object_c* jet_plane_c::getTarget() { return brain_ ? brain_->getAttackTarget() : nullptr; }

vec3_c jet_plane_c::getNamedNullPosition(const char* _name)
{
  return findNamedNodePosition(_name);
}

void jet_plane_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(shift);
  _camera->setFollowSpeed(rot_speed);
  _camera->setLevelHorizon(true);
}

// --- Orders.

void jet_plane_c::aiGoto(const vec3_c& _point, float _radius, int _priority)
{
  if (canTakeOrders()) brain_->addCommand(AI_GOTO, nullptr, _point, _radius, 0.0f, _priority, "");
}

void jet_plane_c::aiPatrol(const vec3_c& _point, float _radius, int _priority)
{
  if (canTakeOrders()) brain_->addCommand(AI_PATROL, nullptr, _point, _radius, 0.0f, _priority, "");
}

void jet_plane_c::aiGuard(game_object_c* _object, float _radius1, float _radius2, int _priority)
{
  if (canTakeOrders()) brain_->addCommand(AI_GUARD, _object, vec3_c(0, 0, 0), _radius1, _radius2, _priority, "");
}

void jet_plane_c::aiAttack(game_object_c* _target, bool, int _priority)
{
  if (!canTakeOrders() || !_target) return;
  const int kind = (_target->getCategory() & (0x10u | 0x8u)) ? AI_ATTACK : AI_ATTACKGROUND;
  brain_->addCommand(kind, _target, vec3_c(0, 0, 0), 0.0f, 0.0f, _priority, "");
}

void jet_plane_c::aiFollowPath(const char* _pathName, int _priority)
{
  if (canTakeOrders())
    brain_->addCommand(AI_FOLLOW_PATH, nullptr, vec3_c(0, 0, 0), path_threshold, 0.0f, _priority,
                       _pathName ? _pathName : "");
}

void jet_plane_c::aiClearOrders()
{
  if (canTakeOrders()) brain_->clearCommands();
}

void jet_plane_c::aiStart() { sendObjectMessage(this, MSG_START, 0.0f, nullptr); }

void jet_plane_c::parkOnCarrier()
{
  tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr;
  const vec3_c zero(0, 0, 0);
  if (tracker) tracker->order(TO_CARRIER, zero, zero, 0.0f, 0.0f);
}

void jet_plane_c::flapWings()
{
  if (brain_) brain_->flap_time = brain_->max_flap_wings_time;
}

float jet_plane_c::getSpeed() const
{
  const tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr;
  if (!tracker) return 0.0f;
  const float range = tracker->max_speed - tracker->min_speed;
  // Equal speed limits leave no range to place the cruise speed in.
  if (range == 0.0f) return 0.0f;
  return (tracker->cruise_speed - tracker->min_speed) / range;
}

void jet_plane_c::setSpeed(float _fraction)
{
  if (tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr) tracker->setCruiseFraction(_fraction);
}

float jet_plane_c::getGroundMargin() const
{
  const tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr;
  return tracker ? tracker->ground_margin : 0.0f;
}

void jet_plane_c::setGroundMargin(float _margin)
{
  if (tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr) tracker->ground_margin = _margin;
}

float jet_plane_c::getSkyMargin() const
{
  const tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr;
  return tracker ? tracker->sky_margin : 0.0f;
}

void jet_plane_c::setSkyMargin(float _margin)
{
  if (tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr) tracker->sky_margin = _margin;
}

float jet_plane_c::getRadarRange() const { return brain_ ? brain_->radar_range : 0.0f; }

void jet_plane_c::setRadarRange(float _range)
{
  if (brain_) brain_->radar_range = _range;
}

void jet_plane_c::enableAllFiring()
{
  if (brain_) brain_->firing_enabled = true;
}

void jet_plane_c::disableAllFiring()
{
  if (!brain_) return;
  brain_->firing_enabled = false;
  brain_->gun_fired = false;
}

bool jet_plane_c::requestFire(int _kind, game_object_c* _target)
{
  if (!brain_ || !weapons_.isWeaponReady(_kind)) return false;
  brain_->requestFire(_kind, _target);
  return true;
}

void jet_plane_c::setPilotProfile(const char* _fileName)
{
  const std::string file = _fileName ? _fileName : "";
  requireDataPath(file);
  script_c profile;
  profile.load(file.c_str());
  profile.call(nullptr);
  // Only now, with the whole file run, does anything change.
  readPilotProfileKeys(profile);
  if (brain_) brain_->readParams(profile);
  low_flight_limit = profile.getFloat("low_flight_limit", low_flight_limit);
  ace = profile.getBool("ace", ace);
  guard_radius_1 = profile.getFloat("guard_radius_1", guard_radius_1);
  guard_radius_2 = profile.getFloat("guard_radius_2", guard_radius_2);
  patrol_radius = profile.getFloat("patrol_radius", patrol_radius);
  path_threshold = profile.getFloat("path_threshold", path_threshold);
}

// --- Command groups.

std::vector<jet_plane_c*> jet_plane_c::getSubordinates() const
{
  std::vector<jet_plane_c*> list;
  for (uint32_t uid : subordinates_)
    if (jet_plane_c* jet = jetOf(uid)) list.push_back(jet);
  return list;
}

jet_plane_c* jet_plane_c::getAICommander() const { return jetOf(commander_); }

void jet_plane_c::eraseSubordinate(uint32_t _jet)
{
  subordinates_.erase(std::remove(subordinates_.begin(), subordinates_.end(), _jet), subordinates_.end());
}

void jet_plane_c::dropSubordinate(uint32_t _jet)
{
  eraseSubordinate(_jet);
  if (subordinates_.empty()) commander_ = 0;
}

void jet_plane_c::addSubordinate(jet_plane_c* _jet)
{
  // A killed jet commands and follows no one: its list is never cleared again (its death has
  // passed), so a script adding the jets it makes to a dead commander, or its dead jets to a live
  // one, would grow a list without end.
  if (!_jet || _jet == this || isKilled() || _jet->isKilled()) return;
  // One commander per jet: a jet moved here leaves its previous group and is listed once, so a
  // hand-over never makes a jet its own commander.
  if (jet_plane_c* previous = _jet->getAICommander()) previous->eraseSubordinate(_jet->getUID());
  eraseSubordinate(_jet->getUID());
  _jet->commander_ = getUID();
  subordinates_.push_back(_jet->getUID());
}

void jet_plane_c::removeSubordinate(jet_plane_c* _jet)
{
  if (!_jet) return;
  // The jet also leaves the list of the commander it really has, so the lists stay consistent.
  if (jet_plane_c* real = _jet->getAICommander(); real && real != this) real->eraseSubordinate(_jet->getUID());
  _jet->commander_ = 0;
  dropSubordinate(_jet->getUID());
}

void jet_plane_c::deleteCommand()
{
  for (jet_plane_c* jet : getSubordinates()) jet->commander_ = 0;
  subordinates_.clear();
  commander_ = 0;
}

// --- Hits.

bool jet_plane_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  level_services_c* services = level();
  const vec3_c point = _point ? *_point : getPosition();
  float damage = _damage;
  if (entity_c* model = getEntity()) {
    mat4x3_c inverse;
    inverse.setInverse(model->getWorldTransformation());
    damage_.hitNearestArea(transformPoint(point, inverse), damage);
  }
  if (!game_object_c::hit(damage, _shooter, &point)) return false;
  body_.addDamageMark(point);
  if (isDead()) {
    if (services) services->forgetObject(this);
    if (brain_) brain_->reset();
    children_.destroyAll();
    weapons_.clear();
    body_.explode();
    sounds_.release();
    kill();
  } else if (_shooter && brain_) {
    brain_->noteAttacker(_shooter);
    brain_->armDodge();
  }
  return true;
}

bool jet_plane_c::hit_area(float _damage, game_object_c* _shooter, int _slot)
{
  vec3_c point = getPosition();
  entity_c* model = getEntity();
  if (_slot >= 0 && _slot < damage_model_c::SLOT_COUNT && damage_.slotElements[_slot] && model)
    point = transformPoint(damage_.slotElements[_slot]->getCentre(), model->getWorldTransformation());
  return hit(_damage, _shooter, &point);
}

// --- Messages.

int jet_plane_c::onMessage(int _code, float, game_object_c* _object)
{
  level_services_c* services = level();
  tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr;
  switch (_code) {
    case MSG_SHOW_WRECK: body_.showWreck(); break;
    case MSG_GUNS: {
      if (!_object || !brain_ || !weapons_.hasMachineGun() || !weapons_.isMachineGunReady()) break;
      bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
      const bullet_type_c* type = bullets ? bullets->getType(weapons_.getMachineGunBulletType()) : nullptr;
      const vec3_c position = getPosition();
      const float d = (_object->getPosition() - position).getMagnitude();
      if (!type || !(type->range > d)) {
        firing = false;
        break;
      }
      const vec3_c lead = _object->getPosition() + _object->getLinearVelocity() * (d / type->speed);
      const vec3_c forward = getOrientation().getRow(2);
      vec3_c toLead = lead - position;
      const float length = toLead.getMagnitude();
      const float c = length > 0.0f ? dot(forward, toLead) / length : 1.0f;
      if (!(c > 0.0f)) break;
      vec3_c aim = lead;
      if (c < AIM_CORRECTION_COSINE) {
        // A lead point off the nose is pulled toward the point straight ahead at the same distance.
        const float w = AIM_CORRECTION_COSINE / (1.0f - c);
        aim = lead * w + (position + forward * d) * (1.0f - w);
      }
      if (services) aim += services->getAimScatter(d);
      brain_->aimGuns(aim);
      break;
    }
    case MSG_MISSILE:
      if (_object && tracker && tracker->getState() != TS_GROUNDED && tracker->getState() != TS_STARTING &&
          weapons_.hasLoadedWeapon(KIND_MISSILE) && weapons_.isWeaponReady(KIND_MISSILE))
        brain_->requestFire(KIND_MISSILE, _object);
      break;
    case MSG_STOP_FIRING:
      if (brain_) brain_->endGunRound();
      firing = false;
      break;
    case MSG_BOMB:
    case MSG_TORPEDO: {
      const int kind = _code == MSG_BOMB ? KIND_BOMB : KIND_TORPEDO;
      if (weapons_.hasLoadedWeapon(kind) && weapons_.isWeaponReady(kind)) weapons_.fire(kind, _object, nullptr, false);
      break;
    }
    case MSG_START:
      body_.startRotors(false);
      start_time = static_cast<float>(now());
      break;
    default: break;
  }
  return 0;
}

// --- The update.

void jet_plane_c::pullUpLowFlight()
{
  level_services_c* services = level();
  tracker_plane_c* tracker = brain_ ? brain_->getTracker() : nullptr;
  if (!tracker || tracker->getState() != TS_GOING) return;
  const vec3_c position = getPosition();
  const float h = services ? services->getTerrainHeightAt(position.x, position.z) : 0.0f;
  const vec3_c forward = getOrientation().getRow(2);
  const float above = position.y - h;
  if (!(above < low_flight_limit) || !(forward.y < 0.0f)) return;
  vec3_c level(forward.x, 0.0f, forward.z);
  const float length = level.getMagnitude();
  // Straight down there is no level direction to pull toward, and the rows built from it would be
  // zero: such an orientation is left as it is.
  if (!(length > 0.0f)) return;
  level = level * (1.0f / length);
  const float t = std::clamp((low_flight_limit - above) / low_flight_limit, 0.0f, 1.0f);
  const vec3_c f = forward + (level - forward) * t;
  vec3_c right = cross(vec3_c(0, 1, 0), f);
  right.normalize();
  vec3_c up = cross(f, right);
  up.normalize();
  mat3x3_c orientation = getOrientation();
  orientation.getRow(0) = right;
  orientation.getRow(1) = up;
  orientation.getRow(2) = f;
  setOrientation(orientation);
  applyTransformation();
}

void jet_plane_c::update(double _gameTime, int)
{
  if (isDead() || !brain_) return;
  level_services_c* services = level();
  if (rigid_body_c* body = body_.getBody(); body && services) {
    if (object_collisions_c* collisions = services->getCollisions()) {
      collisions->collide(body, this, body_.getCollider());
      if (isDead() || !brain_) return;
    }
  }
  tracker_plane_c* tracker = brain_->getTracker();
  const float speed = getLinearSpeed();
  if (gear_up_pending != 0.0f && speed >= tracker->min_speed) {
    body_.playWheelsForward(false);
    gear_up_pending = 0.0f;
  }
  body_.getRotorSet().setThrottle(tracker->max_speed != 0.0f ? speed / tracker->max_speed : 0.0f);
  body_.animate();
  syncTransform();
  if (start_time >= 0.0f && _gameTime >= static_cast<double>(start_time) + start_delay) {
    const vec3_c zero(0, 0, 0);
    tracker->order(TO_START, zero, zero, 0.0f, 0.0f);
    start_time = -1.0f;
    gear_up_pending = 1.0f;
  }
  pullUpLowFlight();
  if (brain_->firing_enabled && tracker->getState() == TS_GROUNDED) {
    brain_->firing_enabled = false;
    brain_->gun_fired = false;
  } else if (!brain_->firing_enabled && tracker->getState() == TS_STARTING) {
    brain_->firing_enabled = true;
  }
  brain_->tick();
  if (!brain_) return;
  if (brain_->gun_fired) firing = true;
  game_object_c* target = brain_->getAttackTarget();
  if (firing && target && target->isAlive()) {
    bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
    const bullet_type_c* type =
        bullets && weapons_.hasMachineGun() ? bullets->getType(weapons_.getMachineGunBulletType()) : nullptr;
    const float distance = (target->getPosition() - getPosition()).getMagnitude();
    if (!brain_->canFireGuns() || (type && distance > type->range)) firing = false;
  }
  weapons_.update(nullptr);
  const float currentSpeed = getLinearSpeed();
  const bool starting = tracker->getState() == TS_STARTING && currentSpeed < tracker->min_speed;
  if (start_time < 0.0f && !starting)
    engine_ = tracker->max_speed != 0.0f ? (currentSpeed - tracker->min_speed) / tracker->max_speed * 1.15f + 0.4f : 0.4f;
  else
    engine_ = (tracker->min_speed != 0.0f ? std::clamp(currentSpeed / tracker->min_speed, 0.0f, 1.0f) : 0.0f) * 0.3f + 0.1f;
  sounds_.update(firing, engine_, 0.0f);
  drawDebugOverlay();
  damage_.updateAreas(_gameTime, getTransformation());
}

void jet_plane_c::drawDebugOverlay() const
{
  const level_services_c* services = level();
  if (!services || !brain_ || !services->showsObjectStats(getType())) return;
  vec2_c cursor;
  if (!worldToScreen(getPosition(), cursor, OVERLAY_DEPTH)) return;
  const ai_state_c& state = brain_->getState();
  const tracker_plane_c* tracker = brain_->getTracker();
  debugPrintLine(cursor, getNameA());
  debugPrintLine(cursor, brain_->isDodging() ? "dodge" : brain_->debug_text.c_str());
  if (const char* kind = stateKindText(state.kind)) debugPrintLine(cursor, kind);
  if (game_object_c* target = state.getTarget())
    debugPrintLine(cursor, (std::string("target: ") + target->getNameA()).c_str());
  const vec3_c& avel = getAngularVelocity();
  debugPrintVec3(cursor, "avel: ", avel.x, avel.y, avel.z);
  if (tracker) {
    debugPrintLine(cursor, trackerStateText(tracker->getState()));
    const maneuvre_c* maneuvre = tracker->getManeuvre();
    debugPrintLine(cursor, maneuvre ? (std::string("maneuvre: ") + maneuvre->getName()).c_str() : "maneuvre: null");
    debugPrintFloat(cursor, "tracker_endspd: ", tracker->getCurrentWaypointSpeed());
  }
  debugPrintFloat(cursor, "body spd.: ", getLinearVelocity().getMagnitude());
  debugPrintInt(cursor, "ai flags.: ", static_cast<int>(state.flags));
  debugPrintFloat(cursor, "energy: ", getEnergy());
  debugPrintFloat(cursor, "engine: ", engine_);
  debugPrintInt(cursor, "fire: ", firing ? 1 : 0);
  if (state.fresh) debugPrintAt(getPosition(), "state change");
  if (tracker && tracker->traffic_avoided) debugPrintAt(getPosition(), "dynamic_avoidance");
}

// --- Saves.

void jet_plane_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  writeFloat(_out, rot_speed) << ' ';
  writeVec3(_out, shift) << ' ';
  _out << (firing ? 1 : 0) << ' ';
  writeFloat(_out, start_time) << ' ';
  // The pending gear flag goes out as a plain float.
  _out << gear_up_pending << ' ';
  for (float v : {start_delay, attackground_dist, low_flight_limit}) writeFloat(_out, v) << ' ';
  _out << static_cast<unsigned>(smoke_fx) << ' ';
  for (float v : {guard_radius_1, guard_radius_2, patrol_radius, path_threshold}) writeFloat(_out, v) << ' ';
  body_.save(_out, _flags);
  weapons_.save(_out);
  sounds_.save(_out, _flags);
  damage_.save(_out);
  if (brain_) brain_->saveState(_out, _flags);
}

void jet_plane_c::saveLinks(std::ostream& _out, int _flags)
{
  _out << linkUid(getPlayerLeader()) << ' ' << linkUid(getAICommander()) << ' '
       << static_cast<int32_t>(subordinates_.size()) << ' ';
  for (uint32_t uid : subordinates_) _out << linkUid(jetOf(uid)) << ' ';
  game_object_c::saveLinks(_out, _flags);
  if (brain_) brain_->saveLinks(_out, _flags);
  children_.save(_out);
}

void jet_plane_c::loadLinks(std::istream& _in, int _flags)
{
  using ai_records::read;
  int32_t leader = 0, commander = 0, count = 0;
  read(_in, leader);
  game_object_c* fighter = lookUp(static_cast<uint32_t>(leader));
  playerLeader_ = 0;
  if (fighter && !fighter->isKilled()) {
    if (auto* player = dynamic_cast<player_fighter_c*>(fighter)) player->addWingman(this);
  }
  read(_in, commander);
  jet_plane_c* boss = jetOf(static_cast<uint32_t>(commander));
  commander_ = boss ? boss->getUID() : 0;
  read(_in, count);
  if (count < 0 || count > static_cast<int32_t>(jet_ai_c::MAX_SAVED_ENTRIES)) ai_records::damaged();
  subordinates_.clear();
  for (int32_t n = 0; n < count; ++n) {
    int32_t uid = 0;
    read(_in, uid);
    // An unknown uid stays as an entry that names no jet.
    jet_plane_c* jet = jetOf(static_cast<uint32_t>(uid));
    subordinates_.push_back(jet ? jet->getUID() : 0);
  }
  game_object_c::loadLinks(_in, _flags);
  if (brain_) brain_->loadLinks(_in, _flags);
  children_.load(_in);
}
