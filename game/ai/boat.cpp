/*
 * Runs an armed boat: it is built from a script or a saved stream, driven by orders and torn down
 * when its energy is gone. Script calls such as aiGoto() and aiFollowPath() put orders into the
 * brain, steer() turns the current one into commands for the tracker at intervals, and
 * weaponStep() picks targets and asks the brain for shots. The tracker, the brain and the weapons
 * share raw pointers, so the order of building and dropping them matters. reset() comes before
 * every build, load and kill. Saved targets return only in loadLinks(), after load() has restored
 * the boat's own values.
 */
#include "game/ai/boat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "content/params/walk_path.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/ai/ai_records.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/object_collisions.h"
#include "game/objects/util/geometry.h"
#include "game/objects/util/object_refs.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/util/screen.h"
#include "scene/null_object.h"

namespace {

using ai_records::damaged;
using ai_records::readFlag;

// The remainder of _v modulo 1, in [0, 1).
float frac(float _v)
{
  // floor() rounds down for negatives too, so -0.25 gives 0.75. A tiny negative such as -1e-9
  // rounds to exactly 1 in float, which the next line folds to 0 to keep the result below 1.
  const float r = _v - std::floor(_v);
  return r >= 1.0f ? 0.0f : r;
}

walk_path_c& findPath(level_services_c* _level, const std::string& _name)
{
  // A path can only come from a level, so a missing level is reported with the same error text as
  // a missing path.
  if (!_level) throw std::runtime_error(formatString(level_services_c::NO_PATH_ERROR, _name.c_str()).c_str());
  return _level->getWalkPath(_name.c_str());
}

}  // namespace

// --- Life.

boat_c::boat_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
               object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager), children_(this)
{
  // The stream wins when both sources are given. With neither, the boat has no tracker and no
  // brain, which is one reason why the methods below test both pointers before use.
  if (_in) {
    load(*_in, _flags);
  } else if (_script) {
    readScript(*_script);
  }
}

boat_c::~boat_c()
{
  try {
    reset();
  } catch (...) {
  }
}

level_services_c* boat_c::level() const
{
  // The manager's own level comes first, and the current level is only the fallback for a boat
  // without a manager or whose manager has no level.
  if (getManager() && getManager()->getLevel()) return getManager()->getLevel();
  return level_services_c::getCurrent();
}

game_object_c* boat_c::lookUp(uint32_t _uid) const
{
  return _uid && getManager() ? getManager()->getObject(_uid) : nullptr;
}

void boat_c::reset()
{
  cameraRotSpeed_ = 1.0f;
  cameraShift_ = vec3_c(0, 6, -15);
  lastSteer_ = 0.0;
  gunTarget_ = missileTarget_ = 0;
  gunMask_ = missileMask_ = 0;
  firing_ = false;
  // The brain goes before the tracker and the weapons are cleared later, because the brain was
  // given pointers to both.
  ai_.reset();
  tracker_.reset();
  reserved_ = 0.0;
  children_.killAll();
  clearDeck();
  children_.setParent(this);
  weapons_.clear();
  body_.release();
  sounds_.release();
}

void boat_c::tuneTracker()
{
  // This runs after readParams(), so these constants replace whatever the script may have set for
  // the same fields. tracker_ must exist.
  tracker_->min_waypoint_radius = LOOKAHEAD_AT_REST;
  tracker_->full_speed_waypoint_radius = LOOKAHEAD_AT_FULL_SPEED;
  tracker_->traffic_clearance_factor = CLEARANCE_FACTOR;
  tracker_->sidestep_min = SIDESTEP_MIN;
  tracker_->sidestep_max = SIDESTEP_MAX;
  tracker_->max_leg_length = MAX_LEG;
  tracker_->probe_lookahead = PROBE_LOOKAHEAD;
  tracker_->probe_collide_mask = PROBE_COLLIDE_BITS;
  tracker_->ground_waypoints = WAYPOINT_FLAG;
}

void boat_c::readScript(script_c& _script)
{
  // The camera values, masks and targets start from their defaults here, so what the script leaves
  // out does not survive from earlier use.
  reset();
  cameraRotSpeed_ = _script.getTableFloat("follow_camera_params", "rot_speed", 1.0f);
  cameraShift_ = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  level_services_c* services = level();
  const float now = services ? static_cast<float>(services->getGameTime()) : 0.0f;
  body_.readScript(this, _script, 1, now);
  weapons_.readScript(this, _script);
  sounds_.readScript(this, _script, 0);
  children_.createFromScript(this, _script);
  readDeckScript(_script);
  // The tracker is built before the brain, which receives a pointer to it below.
  tracker_ = std::make_unique<tracker_boat_c>(this, nullptr);
  tracker_->setRadius(tracker_c::objectRadius(*this));
  tracker_->readParams(_script);
  tuneTracker();
  ai_ = std::make_unique<ai_c>(this, &weapons_, &_script);
  ai_->setTracker(tracker_.get());
  // Without weapons both masks keep the 0 from reset() and the brain's own category mask is left
  // alone.
  if (weapons_.hasAnyWeapon()) {
    gunMask_ = _script.getInt("guntarget_category_mask", DEFAULT_GUN_MASK);
    missileMask_ = _script.getInt("missiletarget_category_mask", DEFAULT_MISSILE_MASK);
    // The brain searches for anything either weapon may shoot at: masks 0x1 and 0x6 give 0x7.
    ai_->target_category_mask = static_cast<uint32_t>(gunMask_ | missileMask_);
  }
}

void boat_c::kill()
{
  // After this the brain and tracker are gone, so later calls on a killed boat stop at their null
  // tests.
  reset();
  game_object_c::kill();
}

// --- Placement.

void boat_c::applyTransformation()
{
  // This pushes the object's placement into the body; syncTransform() carries it the other way.
  // The children and deck planes are brought up to date afterwards, once the body has its new
  // place.
  body_.setTransformation(getTransformation());
  body_.setPhysicsVelocities(getLinearVelocity(), getAngularVelocity());
  children_.update();
  placeDeckPlanes();
}

void boat_c::syncTransform()
{
  // Without a model, body or collider there is nothing to read from, so the boat keeps the
  // transformation it has. Velocities need the physics body itself.
  if (body_.getModel() || body_.getBody() || body_.getCollider()) setTransformation(body_.getWorldTransform());
  if (body_.getBody()) {
    setLinearVelocity(body_.getLinearVelocity());
    setAngularVelocity(body_.getAngularVelocity());
  }
}

vec3_c boat_c::getNamedNullPosition(const char* _name)
{
  return findNamedNodePosition(_name);
}

entity_c* boat_c::getEntity()
{
  return body_.getModel();
}

void boat_c::getChildren(std::vector<game_object_c*>& _children)
{
  children_.getAlive(_children);
}

// --- Orders.

void boat_c::aiGoto(const vec3_c& _point)
{
  if (!ai_) return;
  // The old orders are cleared so that the new one does not wait behind or above them. The tracker
  // hears of it only at the next steer(), which acts on the order's fresh flag.
  ai_->clearOrders();
  ai_->pushPointOrder(AI_GOTO, _point, vec3_c(0, 0, 0), 0.0f, GOTO_VALUE, GOTO_FLAGS, 0xffffffffu);
  ai_->scriptOrder = ai_c::SCRIPT_GOTO;
}

void boat_c::aiFollowPath(const char* _path)
{
  if (isDead()) return;
  // The path is found before anything is kept: a name that finds none leaves the boat on its
  // old path under its old name, so a save still names a path that exists.
  const std::string name = _path ? _path : "";
  path_ = &findPath(level(), name);
  pathName_ = name;
  // The boat joins the path at the point nearest to it, not at the path's start.
  pathParam_ = closestCurveParam(*path_, getPosition());
  // On a path of no length the way ahead is zero: the boat keeps +1 and the steering leaves it
  // in place.
  vec3_c way;
  pathDirection_ = pathTravelDirection(*path_, pathParam_, getOrientation().getRow(2), way);
  if (!ai_) return;
  ai_->clearOrders();
  ai_->pushOrderOfKind(AI_FOLLOW_PATH);
  ai_->scriptOrder = ai_c::SCRIPT_FOLLOW_PATH;
}

void boat_c::aiStop()
{
  if (isDead()) return;
  if (ai_) {
    ai_->scriptOrder = FINISH_STOPPED;
    ai_->finishOrder();
  }
  // The tracker is stopped directly, because steer() sends it nothing when no order is left and it
  // would go on to its last destination.
  if (tracker_) tracker_->order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.0f, 0.0f);
}

void boat_c::setMaxSpeed(float _speed)
{
  // This also changes how far ahead steerFollowPath() aims and how engineThrottle() scales.
  if (tracker_) tracker_->max_speed = _speed;
}

// --- Update.

void boat_c::update(double _gameTime, int /*_tickCount*/)
{
  if (isKilled() || getEnergy() == 0.0f) return;
  level_services_c* services = level();
  if (services && body_.getBody()) {
    if (object_collisions_c* collisions = services->getCollisions())
      collisions->collide(body_.getBody(), this, body_.getCollider());
    // A collision can kill the boat, and kill() has then already released the body, brain and
    // tracker used below.
    if (isDead()) return;
  }
  body_.animate();
  if (tracker_) tracker_->update();
  updateDeck(static_cast<float>(_gameTime));
  // The flag covers one update: weaponStep() may set it, and the sound and the overlay read it
  // afterwards.
  firing_ = false;
  if (ai_) {
    ai_->update(_gameTime);
    if (weapons_.hasMachineGun()) ai_->endGunRound();
  }
  weaponStep();
  // Steering runs less often than the update. If the period were 0.2 and updates came every 0.15,
  // it would run every second update and steerInterval_ would hold the real gap of 0.3.
  if (_gameTime >= lastSteer_ + STEER_PERIOD) {
    steerInterval_ = static_cast<float>(_gameTime - lastSteer_);
    lastSteer_ = _gameTime;
    steer();
  }
  const float throttle = engineThrottle();
  sounds_.update(firing_, throttle, 0.0f);
  // The order is fetched again because steering may have finished or replaced it. steer() clears
  // fresh on an order it handled, so the overlay marks a change only for an order it has not yet
  // handled.
  const ai_state_c* order = ai_ ? ai_->getCurrentOrder() : nullptr;
  drawOverlay(order && order->fresh);
}

float boat_c::engineThrottle() const
{
  if (!tracker_) return 0.0f;
  const float range = tracker_->max_speed - tracker_->min_speed;
  // Equal limits: full throttle from that speed up, none below it.
  if (range == 0.0f) return getLinearSpeed() >= tracker_->min_speed ? 1.0f : 0.0f;
  // With limits 2 and 12, a speed of 7 gives 0.5. Speeds outside the limits are held at 0 or 1.
  return std::clamp((getLinearSpeed() - tracker_->min_speed) / range, 0.0f, 1.0f);
}

// Stays with the stored target while it lives and is within radar range, and scans for a new one
// only when that fails. This keeps the weapons from hopping between enemies. The stored uid is
// updated through the reference, to 0 when the scan finds nothing. The brain must exist.
game_object_c* boat_c::keepOrScan(uint32_t& _target, uint32_t _mask)
{
  game_object_c* target = lookUp(_target);
  const bool keep =
      target && target->isAlive() && (target->getPosition() - getPosition()).getMagnitude() <= ai_->getRadarRange();
  if (!keep) {
    target = ai_->scanForEnemy(_mask);
    _target = target ? target->getUID() : 0;
  }
  return target;
}

bool boat_c::tryMissileSlot(int _slot, uint32_t _categories)
{
  // Both missile slots share this one target, so the scan uses the common mask and each slot's own
  // categories are checked further down.
  game_object_c* target = keepOrScan(missileTarget_, static_cast<uint32_t>(missileMask_));
  if (target) {
    const vec3_c aim = target->getPosition();
    weapons_.update(&aim);
  } else {
    // A null aim tells the weapons that there is nothing to point at. They are updated on both
    // branches, even if no shot follows.
    weapons_.update(nullptr);
  }
  if (!target || !target->isAlive() || !(target->getCategory() & _categories)) return false;
  // A target at or inside the minimum distance is refused, but it stays stored and can be shot at
  // once it is farther away.
  if ((target->getPosition() - getPosition()).getMagnitude() <= MISSILE_MIN_DISTANCE) return false;
  if (!weapons_.canHitTarget(_slot, target)) return false;
  ai_->requestShotAtObject(_slot, target);
  return true;
}

void boat_c::weaponStep()
{
  if (!ai_ || !weapons_.hasAnyWeapon()) return;
  if (weapons_.hasMachineGun()) {
    game_object_c* target = keepOrScan(gunTarget_, static_cast<uint32_t>(gunMask_));
    if (target) {
      const vec3_c aim = target->getPosition();
      weapons_.update(&aim);
    } else {
      weapons_.update(nullptr);
    }
    // startGunRound() stands last so that a round is begun only for a living target. The gun is
    // tested again because the weapons were updated since the first test.
    if (weapons_.hasMachineGun() && target && target->isAlive() && ai_->startGunRound()) {
      const float d = (target->getPosition() - getPosition()).getMagnitude();
      level_services_c* services = level();
      bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
      const bullet_type_c* type = bullets ? bullets->getType(weapons_.getMachineGunBulletType()) : nullptr;
      // The bullet must reach farther than the target: a range equal to the distance is not
      // enough. A missing level or bullet manager leaves type null and no shot is asked for.
      if (type && type->range > d && weapons_.isMachineGunReady()) {
        vec3_c aim;
        predictInterceptPoint(aim, target->getPosition(), target->getLinearVelocity(), getPosition(),
                              weapons_.getMachineGunBulletSpeed());
        // The scatter is added after the lead is computed, so it spreads the shots around the
        // predicted point. services is not null here, since type came through it.
        aim += services->getAimScatter(d);
        ai_->requestShotAtPoint(aim);
        firing_ = true;
      }
    }
  }
  // The first slot has precedence whenever it is ready, even if it then finds no valid target. The
  // second is tried only while the first is not ready.
  if (weapons_.isWeaponReady(MISSILE_SLOT)) {
    tryMissileSlot(MISSILE_SLOT, MISSILE_CATEGORIES);
  } else if (weapons_.isWeaponReady(SECOND_MISSILE_SLOT)) {
    tryMissileSlot(SECOND_MISSILE_SLOT, SECOND_MISSILE_CATEGORIES);
  }
}

// --- Steering.

void boat_c::steer()
{
  ai_state_c* order = ai_ ? ai_->getCurrentOrder() : nullptr;
  // The tracker is left as it is here, so whoever removes the last order must also stop the boat
  // if it should stop.
  if (!order) {
    modeName_.clear();
    return;
  }
  if (order->kind == AI_GOTO) {
    modeName_ = MODE_GOTO;
    // The destination is sent once, on the first step of the order. Later steps only wait for the
    // tracker to become idle, and the else keeps the order from finishing in the step that started
    // it.
    if (order->fresh) {
      // Boats keep to the level's game area, not the player's: the brain clamps
      // into it.
      ai_->goToPoint(order->point, order->direction, order->speed, order->value);
    } else if (tracker_ && tracker_->getState() == TS_IDLE) {
      ai_->finishOrder();
    }
  } else if (order->kind == AI_FOLLOW_PATH) {
    modeName_ = MODE_FOLLOW_PATH;
    steerFollowPath();
  } else {
    modeName_.clear();
  }
  // The brain may have replaced the order: the changed flag belongs to the
  // current one.
  if (ai_state_c* current = ai_->getCurrentOrder()) {
    // The old pointer is only compared, not followed, since its order may be gone. A replacement
    // keeps its fresh flag, so the next step acts on it.
    if (current == order) current->fresh = false;
  }
}

void boat_c::finishPath()
{
  // Finishing the order alone would leave the tracker heading for the last path point, so it is
  // stopped as well. Callers must have a brain.
  ai_->finishOrder();
  if (tracker_) tracker_->order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.0f, 0.0f);
}

void boat_c::steerFollowPath()
{
  // Each step moves pathParam_ up to the boat, then aims the tracker at a point max_speed plus the
  // boat's extent farther along. With length 200, max speed 15 and extent 5 that is 0.1 ahead:
  // from 0.4 the target is 0.5, or 0.3 when pathDirection_ is -1.
  if (!path_ || !tracker_) return;
  const float length = path_->getLength();
  // A path of no length leaves the boat where it is.
  if (!(length > 0.0f)) return;
  const vec3_c position = getPosition();
  // 1. Refine the parameter over ten samples ahead.
  const float step = std::max(getLinearSpeed(), PATH_MIN_SPEED) / length * PATH_STEP_SHARE;
  float best = pathParam_;
  // A negative value marks that no sample has been taken, as a squared distance is never negative.
  float bestDistance = -1.0f;
  // The first sample is the present parameter itself, so the boat can hold its place. The others
  // lie only in the direction of travel, so the search does not look back along the path.
  for (int i = 0; i < PATH_SAMPLES; ++i) {
    // The parameter wraps at both ends: 0.98 plus 0.05 gives 0.03, and 0.02 minus 0.05 gives 0.97.
    const float t = frac(pathParam_ + static_cast<float>(i) * pathDirection_ * step + 1.0f);
    const float d = (path_->getPosition(t) - position).getSquareMagnitude();
    if (bestDistance < 0.0f || d < bestDistance) {
      bestDistance = d;
      best = t;
    }
  }
  pathParam_ = best;
  const float p = pathParam_;
  // 2. The target parameter and the arrival radius.
  float target = p + pathDirection_ * (tracker_->max_speed + getExtent()) / length;
  const float radius = getExtent() * PATH_ARRIVAL_SHARE;
  // The path counts as closed when its two ends nearly meet. This decides below between wrapping
  // round and finishing.
  const bool closed = (path_->getPosition(1.0f) - path_->getPosition(0.0f)).getSquareMagnitude() < CLOSED_PATH_SQUARED;
  // The end at parameter _end is reached when the parameter is within the arrival radius of it,
  // or when the boat itself is: the samples can leave the parameter a step behind a boat that the
  // tracker has stopped short of the end, and such a boat would wait there for ever.
  auto reached = [&](float _end) {
    vec3_c end = path_->getPosition(_end);
    // The end is brought to the boat's height, so a path drawn above or below the water can still
    // be reached.
    end.y = position.y;
    return std::fabs(p - _end) <= radius / length || (end - position).getMagnitude() <= radius;
  };
  // 3. and 4. Past either end: round a closed path, stop at the end of an open
  // one.
  if (target >= 1.0f) {
    // The end is tested only when the target passes it, so a boat that starts near parameter 1 and
    // travels towards 0 does not finish at once. On a closed path a target of 1.05 becomes 0.05.
    if (closed) {
      target = frac(target);
    } else if (reached(1.0f)) {
      finishPath();
      return;
    } else {
      // Short of the end, the target is held at the end itself, so the boat covers the last
      // stretch.
      target = 1.0f;
    }
  }
  if (target <= 0.0f) {
    if (closed) {
      // A target of -0.05 becomes 0.95 on a closed path.
      target = frac(target + 1.0f);
    } else if (reached(0.0f)) {
      finishPath();
      return;
    } else {
      target = 0.0f;
    }
  }
  // 5. Go to the path point at the boat's own height.
  vec3_c point = path_->getPosition(target);
  point.y = position.y;
  tracker_->order(TO_GOTO, point, vec3_c(0, 0, 0), tracker_->max_speed, radius);
}

// --- Overlay.

void boat_c::drawOverlay(bool _changed)
{
  const level_services_c* services = level();
  // The overlay is drawn only for unit types whose statistics the level has switched on.
  if (!services || !services->showsObjectStats(getType())) return;
  vec2_c cursor;
  if (!worldToScreen(getPosition(), cursor, OVERLAY_DEPTH_LIMIT)) return;
  // A boat without an order or tracker prints zeros and the idle state, so the overlay has the
  // same lines for every boat.
  const ai_state_c* order = ai_ ? ai_->getCurrentOrder() : nullptr;
  const vec3_c point = order ? order->point : vec3_c(0, 0, 0);
  debugPrintLine(cursor, getNameA());
  debugPrintLine(cursor, modeName_.c_str());
  debugPrintVec3(cursor, "vec: ", point.x, point.y, point.z);
  debugPrintFloat(cursor, "float: ", order ? order->speed : 0.0f);
  debugPrintLine(cursor, trackerStateText(tracker_ ? tracker_->getState() : TS_IDLE));
  debugPrintFloat(cursor, "tracker_endspd: ", tracker_ ? tracker_->target_speed : 0.0f);
  debugPrintInt(cursor, "ai flags.: ", order ? static_cast<int>(order->flags) : 0);
  debugPrintFloat(cursor, "energy: ", getEnergy());
  debugPrintFloat(cursor, "engine: ", engineThrottle());
  debugPrintInt(cursor, "fire: ", firing_ ? 1 : 0);
  if (_changed) debugPrintAt(getPosition(), "state change");
}

// --- Hits, camera and messages.

bool boat_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  // When the base class refuses the hit, nothing here runs and the caller is told so.
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  if (isKilled() || getEnergy() == 0.0f) {
    // The teardown runs while the boat's parts still exist: children and deck are destroyed and
    // the body explodes before kill(), whose reset() releases them. The return value is true for a
    // fatal hit as well.
    if (level_services_c* services = level()) services->forgetObject(this);
    if (ai_) ai_->clearOrders();
    if (tracker_) tracker_->reset();
    children_.destroyAllWithCallbacks();
    destroyDeck();
    weapons_.clear();
    body_.explode();
    sounds_.releaseSources();
    kill();
  }
  return true;
}

void boat_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(cameraShift_);
  _camera->setFollowSpeed(cameraRotSpeed_);
}

int boat_c::onMessage(int _code, float /*_value*/, game_object_c* _data)
{
  switch (_code) {
    case MSG_SHOW_WRECK: body_.showWreck(); break;
    case MSG_FIRE_GUNS:
      // _data is the unit to fire at. The shot leads it with a fixed bullet speed and goes
      // straight to the weapons, past the brain's gun rounds and the range check of weaponStep().
      if (_data) {
        vec3_c aim;
        predictInterceptPoint(aim, _data->getPosition(), _data->getLinearVelocity(), getPosition(),
                              MESSAGE_BULLET_SPEED);
        weapons_.fireMachineGuns(aim, nullptr, nullptr, 0, nullptr);
      }
      break;
    case MSG_RESET_BURST:
      if (ai_) ai_->resetGunRound();
      break;
    case MSG_HOLD_ON: deck_.setHold(true); break;
    case MSG_HOLD_OFF: deck_.setHold(false); break;
    default: break;
  }
  return 0;
}

// --- Saving.

void boat_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  // load() reads these fields in exactly this order, so a new field has to be added in both
  // places.
  _out << makeStreamRef(reserved_) << ' ' << makeStreamRef(lastSteer_) << ' ' << makeStreamRef(cameraRotSpeed_) << ' '
       << makeStreamRef(cameraShift_) << ' ' << makeStreamRef(pathParam_) << ' ' << makeStreamRef(pathDirection_) << ' '
       << makeStreamRef(steerInterval_) << ' ' << gunMask_ << ' ' << missileMask_ << ' ' << (firing_ ? 1 : 0) << ' ';
  body_.save(_out, _flags);
  weapons_.save(_out);
  _out << ' ';
  sounds_.save(_out, _flags);
  if (tracker_) {
    tracker_->saveState(_out);
  } else {
    // load() reads a tracker record and a brain record in every case, so a boat without one writes
    // that of a temporary default object to keep the layout.
    tracker_boat_c(this, nullptr).saveState(_out);
  }
  if (ai_) {
    ai_->save(_out);
  } else {
    ai_c(this, &weapons_, static_cast<script_c*>(nullptr)).save(_out);
  }
  writeQuotedString(_out, pathName_) << ' ';
}

void boat_c::load(std::istream& _in, int _flags)
{
  // The old parts go first. If a later read throws, the boat is left partly loaded.
  reset();
  ai_records::read(_in, reserved_);
  ai_records::read(_in, lastSteer_);
  ai_records::read(_in, cameraRotSpeed_);
  ai_records::read(_in, cameraShift_);
  ai_records::read(_in, pathParam_);
  ai_records::read(_in, pathDirection_);
  ai_records::read(_in, steerInterval_);
  ai_records::read(_in, gunMask_);
  ai_records::read(_in, missileMask_);
  readFlag(_in, firing_);
  body_.load(this, _in, _flags);
  // The weapons are given the body's model, so the body has to be loaded before them.
  weapons_.load(this, getEntity(), _in);
  sounds_.load(this, _in, _flags);
  tracker_ = std::make_unique<tracker_boat_c>(this, &_in);
  tracker_->owner = this;
  ai_ = std::make_unique<ai_c>(this, &weapons_, _in);
  ai_->setTracker(tracker_.get());
  if (!readQuotedString(_in, pathName_)) damaged();
  // The path is saved by name and found again in the level. A name that was saved empty means no
  // path, and findPath() throws when there is no level.
  if (!pathName_.empty()) path_ = &findPath(level(), pathName_);
}

void boat_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c::saveLinks(_out, _flags);
  if (tracker_) {
    tracker_->saveLinks(_out);
  } else {
    _out << "0 ";
  }
  if (ai_) ai_->saveLinks(_out);
  // The targets are written as uids, 0 for none, and follow the tracker and brain links, where
  // loadLinks() expects them.
  _out << objectUID(getGunTarget()) << ' ' << objectUID(getMissileTarget()) << ' ';
  children_.save(_out);
  saveDeck(_out);
}

void boat_c::loadLinks(std::istream& _in, int _flags)
{
  game_object_c::loadLinks(_in, _flags);
  if (tracker_) tracker_->loadLinks(_in);
  if (ai_) ai_->loadLinks(_in);
  // The uids are read into a wider signed type so that the range test in live can catch bad
  // values: -1 or 4294967296 becomes none instead of wrapping to some other uid.
  int64_t gun = 0, missile = 0;
  ai_records::read(_in, gun);
  ai_records::read(_in, missile);
  auto live = [this](int64_t _uid) -> uint32_t {
    game_object_c* object = _uid > 0 && _uid <= int64_t(UINT32_MAX) ? lookUp(uint32_t(_uid)) : nullptr;
    // A killed unit may still be found by its uid, so it is turned into none here.
    return object && !object->isKilled() ? object->getUID() : 0;
  };
  gunTarget_ = live(gun);
  missileTarget_ = live(missile);
  // Children come before the deck, as saveLinks() writes them.
  children_.load(_in);
  loadDeck(_in);
}
