#include "game/ai/vehicle.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "content/params/walk_path.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/ai/ai_records.h"
#include "game/ai/object_construction.h"
#include "game/ai/vehicle_convoy.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/util/geometry.h"
#include "game/objects/util/object_refs.h"
#include "game/objects/util/screen.h"
#include "scene/null_object.h"

mat3x3_c vehicleOrientation(const vec3_c& _forward)
{
  vec3_c forward = _forward;
  const float length = forward.getMagnitude();
  if (std::isfinite(length) && length > 0.0f) forward = forward * (1.0f / length);
  const vec3_c worldUp(0, 1, 0);
  const vec3_c up = cross(forward, cross(worldUp, forward));
  const vec3_c right = cross(up, forward);
  mat3x3_c m;
  m.getRow(0) = right;
  m.getRow(1) = up;
  m.getRow(2) = forward;
  return m;
}

namespace {

using ai_records::readFlag;

}  // namespace

// --- Life.

vehicle_c::vehicle_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                     int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager),
      children_(this),
      damage_(_manager ? _manager->getLevel() : nullptr)
{
  constructOrReset(
      _script, _in, [&](std::istream& _record) { load(_record, _flags); }, [&](script_c& _s) { readScript(_s); },
      [&] { reset(); });
}

vehicle_c::~vehicle_c()
{
  resetQuietly([&] {
    release();
    reset();
  });
}

level_services_c* vehicle_c::level() const
{
  if (getManager() && getManager()->getLevel()) return getManager()->getLevel();
  return level_services_c::getCurrent();
}

double vehicle_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

game_object_c* vehicle_c::lookUp(uint32_t _uid) const
{
  return _uid && getManager() ? getManager()->getObject(_uid) : nullptr;
}

game_object_c* vehicle_c::getGunnerTarget() const { return lookUp(gunnerTarget_); }

void vehicle_c::reset()
{
  cameraRotSpeed_ = 1.0f;
  cameraShift_ = vec3_c(0, 6, -15);
  leaveConvoy();
  creationTime_ = 0.0;
  gunnerTarget_ = 0;
  maxSpeed_ = initialMaxSpeed_ = acceleration_ = deceleration_ = speed_ = 0.0f;
  convoyIndex_ = 0;
  firing_ = false;
  path_ = nullptr;
  pathName_.clear();
  ai_.reset();
  children_.killAll();
  weapons_.clear();
  body_.release();
  sounds_.release();
  animating_ = false;
  animationStart_ = animationEnd_ = 0.0f;
  damage_.clear();
}

void vehicle_c::release()
{
  leaveConvoy();
  children_.killAll();
  creationTime_ = 0.0;
  gunnerTarget_ = 0;
  speed_ = 0.0f;
  convoyIndex_ = 0;
  firing_ = false;
  path_ = nullptr;
  pathName_.clear();
  if (ai_) ai_->reset();
  weapons_.disarm();
  body_.setModelState(0, static_cast<float>(now()));
  sounds_.silence();
}

void vehicle_c::readScript(script_c& _script)
{
  reset();
  cameraRotSpeed_ = _script.getTableFloat("follow_camera_params", "rot_speed", cameraRotSpeed_);
  cameraShift_ = _script.getTableVec3("follow_camera_params", "shift", cameraShift_);
  maxSpeed_ = _script.getFloat("max_speed_init", maxSpeed_);
  setRamDamage(_script.getFloat("power", 0.0f));
  setBlastRadius(_script.getFloat("range", 0.0f));
  acceleration_ = _script.getFloat("grnd_acc", acceleration_);
  // No other key brakes a vehicle: without "grnd_dec" it brakes with its acceleration.
  deceleration_ = _script.getFloat("grnd_dec", acceleration_);
  initialMaxSpeed_ = maxSpeed_;

  const double t = now();
  body_.readScript(this, _script, 1, static_cast<float>(t));
  weapons_.readScript(this, _script);
  sounds_.readScript(this, _script, 0);
  children_.createFromScript(this, _script);
  ai_ = std::make_unique<ai_c>(this, &weapons_, &_script);
  setMaxSpeed(maxSpeed_);
  creationTime_ = t;
  halfHeight_ = 0.0f;
  if (null_object_c* model = body_.getModel()) {
    const aa_box_c& box = model->getBoundingBox();
    if (box.max.y >= box.min.y) halfHeight_ = (box.max.y - box.min.y) * 0.5f;
  }
  followTerrain_ = true;
  if (getRamDamage() > MIN_POWER && getMaxEnergy() < 1.0f) setFragile(true);
  if (entity_c* model = getEntity()) damage_.initFromScript(model, model, getMaxEnergy(), _script);
  level_services_c* services = level();
  if (services && services->getLodQuality() > 0 && services->hasDynamicLights()) body_.setupLights();
}

void vehicle_c::kill()
{
  release();
  game_object_c::kill();
}

void vehicle_c::respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation,
                        const hpb_c* _rotation, int _iff, float _energy, const vec3_c* _linear,
                        const vec3_c* _angular)
{
  game_object_c::respawn(_name, _position, _orientation, _rotation, _iff, _energy, _linear, _angular);
  body_.setModelState(isAlive() ? 1 : 3, static_cast<float>(now()));
  applyTransformation();
  // Weapons and sounds set themselves up again from what they kept.
  script_c empty;
  weapons_.readScript(this, empty);
  sounds_.readScript(this, empty, 0);
  if (ai_) ai_->setDefaultOrder();
}

// --- Placement.

void vehicle_c::applyTransformation()
{
  body_.setTransformation(getTransformation());
  children_.update();
}

void vehicle_c::syncTransform()
{
  if (body_.getModel() || body_.getBody() || body_.getCollider()) setTransformation(body_.getWorldTransform());
}

vec3_c vehicle_c::getNamedNullPosition(const char* _name) { return findNamedNodePosition(_name); }

entity_c* vehicle_c::getEntity() { return body_.getModel(); }

void vehicle_c::animate(float _timeOffset, float _endValue)
{
  if (!body_.getModel()) return;
  animating_ = true;
  animationStart_ = static_cast<float>(now() - _timeOffset);
  animationEnd_ = _endValue;
}

void vehicle_c::getChildren(std::vector<game_object_c*>& _children) { children_.getAlive(_children); }

void vehicle_c::place(const vec3_c& _position, const vec3_c& _forward)
{
  vec3_c position = _position;
  if (followTerrain_) {
    const level_services_c* services = level();
    position.y = (services ? services->getTerrainHeightAt(position.x, position.z) : 0.0f) + halfHeight_;
  }
  setPosition(position);
  setOrientation(vehicleOrientation(_forward));
  applyTransformation();
}

float vehicle_c::lookAheadStep(float _sense) const
{
  return pathParamStep(path_ ? path_->getLength() : 0.0f, _sense * PATH_LOOK_AHEAD);
}

// --- Orders.

void vehicle_c::findPath()
{
  level_services_c* services = level();
  if (!services) throw std::runtime_error(formatString(level_services_c::NO_PATH_ERROR, pathName_.c_str()).c_str());
  path_ = &services->getWalkPath(pathName_.c_str());
}

void vehicle_c::aiFollowPath(const char* _path)
{
  if (isKilled() || getEnergy() == 0.0f) return;
  if (!level_services_c::acceptPathName(level(), "aiFollowPath", _path)) return;
  const std::string name = _path ? _path : "";
  if (!equalsNoCase(name, pathName_)) leaveConvoy();
  pathName_ = name;
  path_ = nullptr;
  findPath();
  pathParam_ = closestCurveParam(*path_, getPosition());
  const float s = static_cast<float>(pathParam_);
  vec3_c d;
  pathDirection_ = pathTravelDirection(*path_, s, getOrientation().getRow(2), d);
  place(path_->getPosition(s), d * pathDirection_);
  if (ai_) {
    ai_->clearOrders();
    ai_->pushOrderOfKind(AI_FOLLOW_PATH);
    ai_->scriptOrder = ai_c::SCRIPT_FOLLOW_PATH;
  }
  body_.startRotors(false);
}

void vehicle_c::stopOnPath()
{
  if (ai_) {
    const ai_state_c* order = ai_->getCurrentOrder();
    if (order && order->kind == AI_FOLLOW_PATH) ai_->finishOrder();
  }
  setLinearVelocity(vec3_c(0, 0, 0));
  speed_ = 0.0f;
}

void vehicle_c::aiStop()
{
  if (isKilled() || getEnergy() == 0.0f) return;
  stopOnPath();
}

void vehicle_c::setMaxSpeed(float _speed)
{
  maxSpeed_ = _speed;
  // Without a deceleration the vehicle cannot brake, so it keeps no distance either.
  safeDistance_ = deceleration_ > 0.0f ? _speed * _speed / (deceleration_ * BRAKE_FACTOR) : 0.0f;
}

// --- Convoys.

void vehicle_c::joinConvoy(vehicle_c* _other)
{
  if (!_other || _other == this || _other->path_ != path_) return;
  if (convoy_ && convoy_ == _other->convoy_) return;
  if (!convoy_ && !_other->convoy_) {
    convoy_c* made = getManager() ? getManager()->createConvoy() : nullptr;
    auto* convoy = dynamic_cast<vehicle_convoy_c*>(made);
    if (!convoy) {
      if (made) getManager()->removeConvoy(made);
      return;
    }
    convoy_ = convoy;
    convoy->insert(this);
    convoy->insert(_other);
  } else if (!convoy_) {
    _other->convoy_->insert(this);
  } else if (!_other->convoy_) {
    convoy_->insert(_other);
  } else {
    vehicle_convoy_c* emptied = _other->convoy_;
    convoy_->merge(*emptied);
    if (getManager()) getManager()->removeConvoy(emptied);
  }
}

void vehicle_c::leaveConvoy()
{
  vehicle_convoy_c* convoy = convoy_;
  if (!convoy) return;
  convoy_ = nullptr;
  convoy->remove(this);
  if (convoy->empty() && getManager()) getManager()->removeConvoy(convoy);
}

// --- Update.

void vehicle_c::update(double _gameTime, int /*_tickCount*/)
{
  if (isKilled() || getEnergy() == 0.0f) return;
  if (animating_) {
    null_object_c* model = body_.getModel();
    const float elapsed = static_cast<float>(_gameTime - animationStart_);
    if (!model) {
      animating_ = false;
    } else if (elapsed < animationEnd_) {
      model->setTime(elapsed);
    } else {
      model->setTime(animationEnd_);
      animating_ = false;
    }
  }
  body_.getRotorSet().setThrottle(speedRatio());
  body_.animate();

  level_services_c* services = level();
  frameStep_ = services ? static_cast<float>(services->getSubStepLength()) : 0.0f;
  if (frameStep_ > EPSILON) {
    if (ai_) {
      ai_->update(_gameTime);
      if (weapons_.hasMachineGun()) ai_->endFinishedGunRound();
    }
    aiMove();
  }
  gunnerStep();
  // The engine sounds the speed just driven, not the one the step began with.
  const float engine = std::clamp(speedRatio(), 0.0f, 1.0f);
  sounds_.update(firing_, engine, 0.0f);
  drawOverlay(engine);
  damage_.updateAreas(_gameTime, getTransformation());
}

float vehicle_c::speedRatio() const
{
  return initialMaxSpeed_ != 0.0f ? getLinearSpeed() / initialMaxSpeed_ : 0.0f;
}

void vehicle_c::controlSpeed(float _dt)
{
  float rate = 0.0f;
  bool keepingDistance = false;
  if (vehicle_c* ahead = convoy_ ? convoy_->getAhead(convoyIndex_) : nullptr) {
    const float distance = (ahead->getPosition() - getPosition()).getMagnitude();
    if (safeDistance_ + getExtent() + ahead->getExtent() > distance) {
      keepingDistance = true;
      const float closing = maxSpeed_ != 0.0f
                                ? (getLinearVelocity().getMagnitude() - ahead->getLinearVelocity().getMagnitude()) /
                                      maxSpeed_
                                : 0.0f;
      if (closing > EPSILON) {
        rate = deceleration_ * closing * -BRAKE_FACTOR;
      } else if (closing < -EPSILON) {
        rate = acceleration_ * closing;
      }
    }
  }
  if (!keepingDistance) {
    if (maxSpeed_ > speed_) {
      rate = acceleration_;
    } else if (speed_ > maxSpeed_ + BRAKE_MARGIN) {
      rate = deceleration_ * -BRAKE_FACTOR;
    }
  }
  if (rate > EPSILON) {
    if (speed_ < maxSpeed_) speed_ += _dt * rate;
  } else if (rate < -EPSILON) {
    speed_ += _dt * rate;
    if (speed_ < EPSILON) speed_ = 0.0f;
  }
}

void vehicle_c::stopAtEnd()
{
  if (ai_) ai_->finishOrder();
  speed_ = 0.0f;
  setLinearVelocity(vec3_c(0, 0, 0));
  if (!convoy_) return;
  // A copy: finishing an order runs the level script, which may change the convoy.
  const std::vector<vehicle_c*> members = convoy_->getMembers();
  for (vehicle_c* member : members)
    if (member != this && member->isAlive()) member->stopOnPath();
}

void vehicle_c::aiMove()
{
  if (!ai_) return;
  ai_->clearNewOrderFlag();
  const ai_state_c* order = ai_->getCurrentOrder();
  if (order && order->kind == AI_FOLLOW_PATH) {
    stateName_ = MODE_FOLLOW_PATH;
    controlSpeed(frameStep_);
    const float length = path_ ? path_->getLength() : 0.0f;
    // A path of no length gives no way to go: the vehicle stays at its point.
    if (speed_ > EPSILON && length > 0.0f) {
      double s = pathParam_ + static_cast<double>(speed_) * frameStep_ / length * pathDirection_;
      const float ends = (path_->getPosition(1.0f) - path_->getPosition(0.0f)).getSquareMagnitude();
      if (s > 1.0) {
        if (ends >= LOOP_FORWARD_SQUARED) {
          stopAtEnd();
          return;
        }
        s = std::fmod(s, 1.0);
      } else if (s < 0.0) {
        if (ends >= LOOP_BACKWARD_SQUARED) {
          stopAtEnd();
          return;
        }
        s = std::fmod(s + 1.0, 1.0);
      }
      pathParam_ = s;
      const float t = static_cast<float>(s);
      const vec3_c at = path_->getPosition(t);
      const float f = lookAheadStep(pathDirection_);
      const double ahead = s + f;
      vec3_c forward;
      if (ahead > 1.0 || ahead < 0.0 || std::fabs(ahead - 1.0) <= PATH_END_MARGIN || ahead == 0.0)
        forward = at - path_->getPosition(t - f);
      else
        forward = path_->getPosition(t + f) - at;
      place(at, forward);
    }
    setLinearVelocity(getOrientation().getRow(2) * speed_);
  } else {
    stateName_.clear();
  }
  if (!ai_->ordersChanged) {
    if (ai_state_c* current = ai_->getCurrentOrder()) current->fresh = false;
  }
}

void vehicle_c::gunnerStep()
{
  if (!weapons_.hasAnyWeapon() || !ai_) return;
  game_object_c* target = getGunnerTarget();
  if (!target || target->isDead() ||
      (target->getPosition() - getPosition()).getMagnitude() > ai_->getRadarRange()) {
    target = ai_->getRadarTarget();
    gunnerTarget_ = target ? target->getUID() : 0;
  }
  const bool live = target && target->isAlive();
  if (!live) {
    weapons_.update(nullptr);
    return;
  }
  const vec3_c aimAt = target->getPosition();
  weapons_.update(&aimAt);
  const float d = (target->getPosition() - getPosition()).getMagnitude();
  if (d > SLOT1_DISTANCE && weapons_.canHitTarget(SLOT1, target)) {
    ai_->requestShotAtObject(SLOT1, target);
    return;
  }
  if (!weapons_.hasMachineGun()) return;
  level_services_c* services = level();
  bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
  const bullet_type_c* type = bullets ? bullets->getType(weapons_.getMachineGunBulletType()) : nullptr;
  if (ai_->canFireBurst() && type && type->range > d && weapons_.isMachineGunReady()) {
    vec3_c aim;
    predictInterceptPoint(aim, target->getPosition(), target->getLinearVelocity(), getPosition(),
                          weapons_.getMachineGunBulletSpeed());
    aim += services->getAimScatter(d);
    ai_->requestShotAtPoint(aim);
    firing_ = true;
  } else {
    firing_ = false;
  }
}

void vehicle_c::drawOverlay(float _engine)
{
  const level_services_c* services = level();
  if (!services || !services->showsObjectStats(getType())) return;
  vec2_c cursor;
  if (worldToScreen(getPosition(), cursor, OVERLAY_DEPTH_LIMIT)) {
    debugPrintLine(cursor, stateName_.c_str());
    debugPrintFloat(cursor, "energy: ", getEnergy());
    debugPrintFloat(cursor, "speed: ", speed_);
    if (convoy_) debugPrintInt(cursor, "convoy ", convoyIndex_);
    debugPrintFloat(cursor, "engine: ", _engine);
  }
  const ai_state_c* order = ai_ ? ai_->getCurrentOrder() : nullptr;
  if (order && order->fresh) debugPrintAt(getPosition(), "state change");
}

// --- Hits, camera and messages.

bool vehicle_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  const vec3_c point = _point ? *_point : getPosition();
  float damage = _damage;
  if (entity_c* model = getEntity()) {
    mat4x3_c inverse;
    inverse.setInverse(model->getWorldTransformation());
    damage_.hitNearestArea(point * inverse, damage);
  }
  if (!game_object_c::hit(damage, _shooter, &point)) return false;
  if (!isDead()) return true;
  if (level_services_c* services = level()) services->forgetObject(this);
  if (ai_) ai_->reset();
  weapons_.disarm();
  body_.explode();
  sounds_.silence();
  damage_.clear();
  if (getRamDamage() > MIN_POWER || getBlastRadius() > MIN_POWER) blast();
  kill();
  return true;
}

void vehicle_c::blast()
{
  object_manager_c* objects = getManager();
  if (!objects) return;
  const vec3_c centre = getPosition();
  const float range = getBlastRadius(), power = getRamDamage();
  game_object_c* shooter = getParent();
  std::vector<game_object_c*> around;
  objects->findObjects(around, centre, range + BLAST_REACH, 0xffffffffu, true);
  for (game_object_c* object : around) {
    if (object == this) continue;
    float d = (object->getPosition() - centre).getMagnitude() - object->getExtent() * 0.5f;
    if (d < EPSILON) d = 0.0f;
    // A blast without a range reaches nothing with its damage.
    const float damage = range > 0.0f ? (1.0f - d / range) * power : 0.0f;
    if (damage >= MIN_BLAST_DAMAGE) object->hit(damage, shooter, &centre);
  }
}

bool vehicle_c::hit_area(float _damage, game_object_c* _shooter, int _slot)
{
  vec3_c point = getPosition();
  entity_c* model = getEntity();
  if (_slot >= 0 && _slot < damage_model_c::SLOT_COUNT && damage_.slotElements[_slot] && model)
    point = damage_.slotElements[_slot]->getCentre() * model->getWorldTransformation();
  return hit(_damage, _shooter, &point);
}

void vehicle_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(cameraShift_);
  _camera->setFollowSpeed(cameraRotSpeed_);
  _camera->setLevelHorizon(true);
}

int vehicle_c::onMessage(int _code, float /*_value*/, game_object_c* /*_data*/)
{
  if (_code == MSG_SHOW_WRECK) body_.showWreck();
  return 0;
}

// --- Saving.

void vehicle_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  _out << makeStreamRef(cameraRotSpeed_) << ' ' << makeStreamRef(cameraShift_) << ' ' << makeStreamRef(creationTime_)
       << ' ' << makeStreamRef(pathParam_) << ' ' << makeStreamRef(pathDirection_) << ' ';
  writeDouble(_out, frameStep_) << ' ';
  for (float value : {maxSpeed_, initialMaxSpeed_, acceleration_, deceleration_, speed_})
    _out << makeStreamRef(value) << ' ';
  _out << convoyIndex_ << ' ' << makeStreamRef(safeDistance_) << ' ' << (animating_ ? 1 : 0) << ' ';
  for (float value : {animationStart_, animationEnd_, halfHeight_}) _out << makeStreamRef(value) << ' ';
  _out << (followTerrain_ ? 1 : 0) << ' ' << (firing_ ? 1 : 0) << ' ';
  body_.save(_out, _flags);
  weapons_.save(_out);
  _out << ' ';
  sounds_.save(_out, _flags);
  damage_.save(_out);
  if (ai_) {
    ai_->save(_out);
  } else {
    ai_c(this, &weapons_, static_cast<script_c*>(nullptr)).save(_out);
  }
  writeQuotedString(_out, path_ ? pathName_ : std::string()) << ' ';
}

void vehicle_c::load(std::istream& _in, int _flags)
{
  using ai_records::read;
  reset();
  read(_in, cameraRotSpeed_);
  read(_in, cameraShift_);
  read(_in, creationTime_);
  read(_in, pathParam_);
  read(_in, pathDirection_);
  // A record from elsewhere may hold anything: the vehicle stays on its path, in one of its senses.
  pathParam_ = std::clamp(pathParam_, 0.0, 1.0);
  pathDirection_ = pathDirection_ < 0.0f ? -1.0f : 1.0f;
  double step = 0.0;
  read(_in, step);
  frameStep_ = static_cast<float>(step);
  for (float* value : {&maxSpeed_, &initialMaxSpeed_, &acceleration_, &deceleration_, &speed_}) read(_in, *value);
  read(_in, convoyIndex_);
  read(_in, safeDistance_);
  readFlag(_in, animating_);
  for (float* value : {&animationStart_, &animationEnd_, &halfHeight_}) read(_in, *value);
  readFlag(_in, followTerrain_);
  readFlag(_in, firing_);
  try {
    body_.load(this, _in, _flags);
    weapons_.load(this, getEntity(), _in);
    sounds_.load(this, _in, _flags);
    damage_.load(_in, _flags);
    children_.setParent(this);
    ai_ = std::make_unique<ai_c>(this, &weapons_, _in);
  } catch (const std::runtime_error&) {
    // Whichever part the record ends in, the vehicle's record is the damaged one.
    ai_records::damaged();
  }
  if (!readQuotedString(_in, pathName_)) ai_records::damaged();
  if (!pathName_.empty()) findPath();
}

void vehicle_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c::saveLinks(_out, _flags);
  const game_object_c* target = getGunnerTarget();
  _out << (target && !target->isKilled() ? target->getUID() : 0u) << ' ';
  if (ai_) ai_->saveLinks(_out);
  children_.save(_out);
}

void vehicle_c::loadLinks(std::istream& _in, int _flags)
{
  game_object_c::loadLinks(_in, _flags);
  uint32_t target = 0;
  ai_records::read(_in, target);
  game_object_c* object = lookUp(target);
  gunnerTarget_ = object ? object->getUID() : 0;
  if (ai_) ai_->loadLinks(_in);
  children_.load(_in);
}
