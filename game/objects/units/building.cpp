/*
 * Runs a static unit through its life: built from a script or a saved stream, updated, hit,
 * destroyed, killed and respawned. update() animates the body and, for a living building with a
 * brain, passes the step to the automatic turret, which follows the brain's targets, or to the
 * player turret, which follows camera and input. Both share weapons_ and sounds_. Other objects
 * are remembered by UID and looked up on use. The body is set up before the weapons, and the
 * turret nodes are searched in its model afterwards. load() must read the fields in the order
 * saveState() writes them.
 */
#include "game/objects/units/building.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/input/input_actions.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/util/geometry.h"
#include "game/objects/util/object_refs.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/util/screen.h"
#include "scene/camera.h"
#include "scene/null_object.h"

// --- The shared firing switches.

void armed_unit::enableFiring(weapon_system_c& _weapons, int _kind, bool _enable)
{
  _weapons.enableFiring(_kind, _enable);
}

void armed_unit::disableFiring(weapon_system_c& _weapons, int _kind) { _weapons.enableFiring(_kind, false); }

bool armed_unit::isFiringDisabled(const weapon_system_c& _weapons, int _kind) { return _weapons.isFiringDisabled(_kind); }

bool armed_unit::requestFire(weapon_system_c& _weapons, ai_brain_c* _brain, int _kind, game_object_c* _target)
{
  if (!_weapons.isWeaponReady(_kind)) return false;
  if (_brain) _brain->requestShotAtObject(_kind, _target);
  return true;
}

// --- Life.

building_c::building_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                       int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  // A saved stream wins over the script. With neither, the building keeps the member defaults and
  // has no brain, so update() never enters a turret step.
  if (_in) {
    load(*_in, _flags);
  } else if (_script) {
    readScript(*_script);
  }
}

building_c::~building_c()
{
  // An exception leaving a destructor would end the program, so whatever the clean-up throws is
  // swallowed here. reset() has already dropped the brain when killCleanUp() runs, so the brain
  // branch there is skipped.
  try {
    reset();
    killCleanUp();
  } catch (...) {
  }
}

level_services_c* building_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

game_object_c* building_c::lookUp(uint32_t _uid) const
{
  // UID 0 means no object. Callers must expect null, also when there is no manager.
  return _uid && getManager() ? getManager()->getObject(_uid) : nullptr;
}

game_object_c* building_c::getLockedTarget() const { return lookUp(lockedTarget_); }
game_object_c* building_c::getMissileTarget() const { return lookUp(missileTarget_); }
game_object_c* building_c::getTargetObject() const { return lookUp(target_); }
game_object_c* building_c::getEnergyDisplay() const { return lookUp(energyDisplay_); }

// Empties the building before readScript() or load() fills it, and again on destruction. Unlike
// killCleanUp() it destroys the brain and releases body and sounds. cameraRotSpeed_,
// minMissileDist_ and steersAmp_ are left alone, because both readers overwrite them.
void building_c::reset()
{
  cameraShift_ = vec3_c(0, 6, -15);
  cameraLowStop_ = NO_LOW_STOP;
  if (level_services_c* services = level()) services->forgetObject(this);
  brain_.reset();
  target_ = 0;
  firing_ = false;
  playerControl_ = false;
  candidates_.clear();
  aimDistance_ = AIM_DISTANCE;
  gunHrotSpeed_ = gunVrotSpeed_ = 0.0f;
  lockTime_ = 0.0;
  lockedTarget_ = 0;
  missileTarget_ = 0;
  fireStart_ = -1.0;
  hudScript_.clear();
  energyDisplay_ = 0;
  weapons_.clear();
  body_.release();
  sounds_.release();
  vrot_ = hrot_ = nullptr;
}

// Stops the building but keeps what respawn() needs: the brain is reset rather than destroyed, the
// weapons are disarmed rather than cleared, and camera settings, HUD script and player control
// stay as they were.
void building_c::killCleanUp()
{
  if (level_services_c* services = level()) services->forgetObject(this);
  if (brain_) brain_->reset();
  target_ = 0;
  firing_ = false;
  candidates_.clear();
  aimDistance_ = AIM_DISTANCE;
  lockTime_ = 0.0;
  lockedTarget_ = 0;
  missileTarget_ = 0;
  fireStart_ = -1.0;
  energyDisplay_ = 0;
  weapons_.disarm();
  body_.setModelState(0, 0.0f);
  sounds_.silence();
}

// Has to run again after the body has been read, loaded or respawned, since the pointers lead into
// its current model. A building without a model gets null for both.
void building_c::findTurretNodes()
{
  entity_c* model = getEntity();
  vrot_ = model ? findEntityByPath(model, weapon_system_c::VERTICAL_NODE) : nullptr;
  hrot_ = model ? findEntityByPath(model, weapon_system_c::HORIZONTAL_NODE) : nullptr;
}

void building_c::readScript(script_c& _script)
{
  reset();
  cameraShift_ = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  cameraRotSpeed_ = _script.getTableFloat("follow_camera_params", "rot_speed", 0.0f);
  cameraLowStop_ = _script.getTableFloat("follow_camera_params", "low_stop", NO_LOW_STOP);
  minMissileDist_ = _script.getFloat("min_missile_dist", DEFAULT_MIN_MISSILE_DISTANCE);
  hudScript_ = _script.getString("hud_script", "");
  setRamDamage(_script.getFloat("power", 0.0f));
  setBlastRadius(_script.getFloat("range", 0.0f));
  steersAmp_ = _script.getFloat("steers_amp", DEFAULT_STEERS_AMP);
  gunHrotSpeed_ = _script.getFloat("gun_hrot_speed", 0.0f);
  gunVrotSpeed_ = _script.getFloat("gun_vrot_speed", 0.0f);
  level_services_c* services = level();
  const float now = services ? static_cast<float>(services->getGameTime()) : 0.0f;
  body_.readScript(this, _script, isAlive() ? 1 : 3, now);
  weapons_.readScript(this, _script);
  sounds_.readScript(this, _script, 0);
  findTurretNodes();
  // The weapons must have been read by now for hasAnyWeapon() to count them. A brain is created
  // here or in load() and nowhere else; installWeapon() adds none.
  if (weapons_.hasAnyWeapon() && services) brain_ = services->createBrain(this, &weapons_, &_script);
  if (getRamDamage() > 0.001f && getMaxEnergy() < 1.0f) setFragile(true);
}

void building_c::kill()
{
  killCleanUp();
  game_object_c::kill();
}

void building_c::respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation,
                         const hpb_c* _rotation, int _iff, float _energy, const vec3_c* _linear,
                         const vec3_c* _angular)
{
  // The base class goes first, because isAlive() and the transformation used below have to reflect
  // the new energy and placement.
  game_object_c::respawn(_name, _position, _orientation, _rotation, _iff, _energy, _linear, _angular);
  level_services_c* services = level();
  body_.setModelState(isAlive() ? 1 : 3, services ? static_cast<float>(services->getGameTime()) : 0.0f);
  applyTransformation();
  // Weapons and sounds set themselves up again from what they kept.
  script_c empty;
  weapons_.readScript(this, empty);
  sounds_.readScript(this, empty, 0);
  findTurretNodes();
  if (brain_) brain_->setDefaultOrder();
}

// --- Placement.

void building_c::applyTransformation() { body_.setTransformation(getTransformation()); }

void building_c::syncTransform()
{
  if (body_.getModel() || body_.getBody() || body_.getCollider()) setTransformation(body_.getWorldTransform());
}

vec3_c building_c::getNamedNullPosition(const char* _name)
{
  return findNamedNodePosition(_name);
}

entity_c* building_c::getEntity() { return body_.getModel(); }

void building_c::installWeapon(int _type) { weapons_.installWeapon(_type, -1); }

// --- Update.

void building_c::update(double _gameTime, int _tickCount)
{
  if (isKilled()) return;
  body_.animate();
  // Zero energy without a kill is a destroyed building still present in the level: its body goes
  // on animating, but turret and sounds are no longer updated.
  const bool alive = getEnergy() != 0.0f;
  if (alive && brain_) {
    // The turret steps draw their own, longer overlay.
    if (playerControl_) {
      playerTurretStep(_gameTime);
    } else {
      automaticTurretStep(_gameTime);
    }
    return;
  }
  if (alive) sounds_.update(false, SOUND_THROTTLE, 0.0f);
  vec2_c cursor;
  if (!overlayCursor(cursor)) return;
  debugPrintLine(cursor, getNameA());
  debugPrintFloat(cursor, "energy: ", getEnergy());
}

bool building_c::overlayCursor(vec2_c& _cursor) const
{
  const level_services_c* services = level();
  return services && services->showsObjectStats(getType()) &&
         worldToScreen(getPosition(), _cursor, OVERLAY_DEPTH_LIMIT);
}

void building_c::drawTurretOverlay(bool _fire, game_object_c* _target, bool _withMissAngle)
{
  vec2_c cursor;
  if (!overlayCursor(cursor)) return;
  debugPrintLine(cursor, getNameA());
  debugPrintInt(cursor, "fire: ", _fire ? 1 : 0);
  debugPrintFloat(cursor, "energy: ", getEnergy());
  if (_target) debugPrintLine(cursor, "locked");
  const vec3_c position = getPosition();
  debugPrintVec3(cursor, "pos: ", position.x, position.y, position.z);
  // The guns point along the z axis of the innermost turret node; without one, the building's.
  entity_c* gun = vrot_ ? vrot_ : hrot_;
  const vec3_c dir = gun ? gun->getLocalDirection() : getTransformation().getRow(2);
  const vec3_c worldDir = gun ? gun->getWorldDirection() : getTransformation().getRow(2);
  debugPrintVec3(cursor, "dir: ", dir.x, dir.y, dir.z);
  debugPrintVec3(cursor, "worlddir: ", worldDir.x, worldDir.y, worldDir.z);
  if (_target) {
    const vec3_c toTarget = normalizedVec3(_target->getPosition() - position);
    debugPrintVec3(cursor, "dir2target: ", toTarget.x, toTarget.y, toTarget.z);
  }
  if (_withMissAngle) debugPrintFloat(cursor, "miss_dist: ", lastMissAngle_);
}

void building_c::automaticTurretStep(double _time)
{
  brain_->update(_time);
  firing_ = brain_->isShooting();
  if (weapons_.hasMachineGun()) brain_->endFinishedGunRound();

  game_object_c* target = brain_->getOrderTarget();
  const auto farAway = [&](game_object_c* _t) {
    const vec3_c d = _t->getPosition() - getPosition();
    return d.getMagnitude() > brain_->getRadarRange();
  };
  // The order target is kept while it lives and stays within radar range; otherwise the radar's
  // choice, which may be null, replaces it. The null test must come first, as the later checks use
  // the pointer.
  if (!target || target->isKilled() || target->isDead() || farAway(target)) {
    target = brain_->getRadarTarget();
    brain_->setOrderTarget(target);
  }
  if (target && target->isAlive()) {
    const vec3_c aim = target->getPosition();
    weapons_.update(&aim);
  } else {
    firing_ = false;
  }
  sounds_.update(firing_, SOUND_THROTTLE, 0.0f);
  drawTurretOverlay(firing_, target, false);
}

// Steers the guns by camera and input. The brain supplies only the category mask for the search
// and is not updated. update() calls this only when a brain is present, so brain_ is used
// unchecked.
void building_c::playerTurretStep(double _time)
{
  level_services_c* services = level();
  if (!services) return;
  camera_c* camera = services->getViewCamera(0);
  if (!camera) return;
  const mat4x3_c& view = camera->getWorldTransformation();
  const vec3_c p = view.getTranslation();
  const vec3_c f = view.getRow(2);
  const vec3_c a = p + f * aimDistance_;

  // Candidates: enemies of a category the brain looks for, that collisions can damage.
  candidates_.clear();
  if (getManager()) {
    getManager()->findObjects(candidates_, getPosition(), CANDIDATE_RANGE, brain_->getTargetMask(), true,
                              [](const game_object_c& _o) { return _o.getIFF() < 0 && _o.getCollisionDamageOff() == 0; });
  }
  game_object_c* gunTarget = weapons_.chooseGunTarget(candidates_, &p, &f, AIM_CONE);
  game_object_c* missileTarget = weapons_.chooseTarget(MISSILE_KIND, candidates_, &p, &f, AIM_CONE);
  missileTarget_ = missileTarget ? missileTarget->getUID() : 0;
  // The lock outlasts the last choice of a target by LOCK_HOLD seconds: one last chosen at 10.0 is
  // still locked at 10.2 and released at 10.3. The shot below uses this step's gunTarget, not the
  // held lock, which goes to the HUD and the overlay.
  if (gunTarget) {
    lockedTarget_ = gunTarget->getUID();
    lockTime_ = _time;
  } else if (_time - lockTime_ > LOCK_HOLD) {
    lockedTarget_ = 0;
  }

  const input_actions_c* input = services->getInputActions();
  // Holding the look action leaves the guns where they point and blocks gun fire, but not
  // missiles.
  const bool look = input && input->getActionValue(action_look) == 1.0f;
  if (!look && input) {
    const float step = static_cast<float>(services->getSubStepLength());
    weapons_.rotateGuns(step * input->getLookAccumulator(0), step * input->getLookAccumulator(1));
  }
  const bool fire = services->getPlayerObject() == this && !services->isMissionOver() && services->getScript() &&
                    !look && input && input->getActionValue(action_fire) == 1.0f;
  // fireStart_ is negative while the guns are idle. It is set once when firing begins, which gives
  // the animation below a fixed origin, and on release the model goes back to time 0.
  if (fire && fireStart_ < 0.0) {
    fireStart_ = _time;
  } else if (fireStart_ >= 0.0 && !fire) {
    fireStart_ = -1.0;
    if (null_object_c* model = body_.getModel()) model->setTime(0.0f);
  }

  if (fire) {
    services->shakeCamera(SHAKE_DURATION, SHAKE_STRENGTH);
    vec3_c aim = a;
    if (gunTarget) {
      const vec3_c g = gunTarget->getPosition();
      const float d = (g - p).getMagnitude();
      vec3_c lead;
      predictInterceptPoint(lead, g, gunTarget->getLinearVelocity(), p, weapons_.getMachineGunBulletSpeed());
      // c lies on the view axis as far away as the target, so the angle between g and c, seen from
      // p, tells how far off the player is aiming.
      const vec3_c c = p + f * d;
      const vec3_c toTarget = g - p, toCross = c - p;
      const float lengths = toTarget.getMagnitude() * toCross.getMagnitude();
      // Rounding can push the quotient slightly past 1, where acos gives NaN, hence the clamp. A
      // zero length counts as perfect aim.
      const float cosine = lengths > 0.0f ? std::clamp(dot(toTarget, toCross) / lengths, -1.0f, 1.0f) : 1.0f;
      lastMissAngle_ = std::acos(cosine);
      const int difficulty = services->getDifficultyLevel();
      // Within the allowance the shot goes to the predicted meeting point, otherwise straight
      // along the view. A target 500 away and 20 off the axis gives about 0.04 rad: easy allows
      // 0.07 and leads the shot, medium allows 0.035 and does not. On hard only an angle of
      // exactly 0 qualifies.
      const float allowance = AIM_ALLOWANCE * (difficulty == 0 ? 1.0f : difficulty == 1 ? 0.5f : 0.0f);
      aim = lastMissAngle_ <= allowance ? lead : c;
    }
    lastAim_ = aim;
    weapons_.fireMachineGuns(aim, nullptr, nullptr, 0, nullptr);
    if (null_object_c* model = body_.getModel()) {
      // The fraction loops the model time five times a second: 0.3 s after the start, cycle is 1.5
      // and the model time 0.5.
      const double cycle = (_time - fireStart_) * 5.0;
      model->setTime(static_cast<float>(cycle - std::floor(cycle)));
    }
  }
  sounds_.update(fire, SOUND_THROTTLE, 0.0f);

  if (input && input->getActionValue(action_fire_secondary) == 1.0f && weapons_.hasLoadedWeapon(MISSILE_KIND) &&
      weapons_.isWeaponReady(MISSILE_KIND))
    weapons_.fire(MISSILE_KIND, nullptr, &a, false);

  if (unit_hud_c* hud = services->getUnitHud()) {
    const std::vector<game_object_c*> units;
    hud->update(units, 0, 0, false, a, a, a, getLockedTarget(), 0, getMissileTarget());
    // The display object can lose energy without this building being hit, so its gauge is
    // refreshed on each step. With none set, hit() and attachCamera() refresh the gauge through
    // showEnergy().
    if (game_object_c* display = getEnergyDisplay()) {
      hud->setEnergyGauge(display->getNormalizedEnergy());
      if (const damage_model_c* damage = display->getDamageModel()) {
        for (int row = 0; row < damage_model_c::SLOT_COUNT; ++row) hud->setDamageIndicator(row, damage->ratios[row]);
      }
    }
  }
  drawTurretOverlay(fire, getLockedTarget(), true);
}

// --- Hits.

bool building_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  // Destruction does not call kill() here: the building is disarmed and silenced and its body
  // explodes, while the brain stays in a reset state for respawn(). blast() divides by the radius,
  // so it runs only with a radius clearly above zero.
  if (isKilled() || getEnergy() == 0.0f) {
    if (level_services_c* services = level()) services->forgetObject(this);
    if (brain_) brain_->reset();
    weapons_.disarm();
    body_.explode();
    sounds_.silence();
    if (getRamDamage() > 0.001f && getBlastRadius() > 0.001f) blast();
  } else if (playerControl_ && !getEnergyDisplay()) {
    showEnergy();
  }
  return true;
}

void building_c::blast()
{
  if (!getManager()) return;
  const vec3_c centre = getPosition();
  const float range = getBlastRadius(), power = getRamDamage();
  std::vector<game_object_c*> around;
  // Distance is measured to an object's near side, so the search reaches past the range to find
  // large objects whose centres lie outside it.
  getManager()->findObjects(around, centre, range + BLAST_REACH, 0xffffffffu, true);
  for (game_object_c* object : around) {
    if (object == this || object->getCollisionDamageOff() != 0) continue;
    // Half the extent is taken off the distance, and an object that reaches the centre gets full
    // power. With range 50 and power 200, an object of extent 20 at distance 40 counts as 30 away
    // and takes (1 - 0.6) * 200 = 80.
    float d = (object->getPosition() - centre).getMagnitude() - object->getExtent() * 0.5f;
    if (d < ENERGY_EPSILON) d = 0.0f;
    const float damage = (1.0f - d / range) * power;
    // Past the range the damage is negative, so this test also drops those objects. The hit may
    // destroy another building, whose own blast then runs inside this loop.
    if (damage >= MIN_BLAST_DAMAGE) object->hit(damage, nullptr, &centre);
  }
}

void building_c::showEnergy()
{
  level_services_c* services = level();
  unit_hud_c* hud = services ? services->getUnitHud() : nullptr;
  if (!hud) return;
  game_object_c* display = getEnergyDisplay();
  hud->setEnergyGauge((display ? display : this)->getNormalizedEnergy());
}

// --- Camera and messages.

void building_c::attachCamera(unit_camera_c* _camera)
{
  if (_camera) {
    // A building stands still: no steady noise, and a small shake while its guns fire.
    _camera->setNoise(0.0f, 0.0f);
    _camera->setShakeAmounts(CAMERA_SHAKE, CAMERA_SHAKE);
    _camera->setFollowSpeed(cameraRotSpeed_);
    _camera->setFollowShift(cameraShift_);
    if (hasCameraLowStop()) _camera->setHeightLimit(cameraLowStop_);
    _camera->setLevelHorizon(true);
  }
  // The HUD part also runs without a camera, but only under player control, so that flag has to be
  // set before attaching for the cockpit to load.
  if (!playerControl_) return;
  level_services_c* services = level();
  unit_hud_c* hud = services ? services->getUnitHud() : nullptr;
  if (!hud) return;
  if (!hudScript_.empty()) hud->loadCockpit(hudScript_.c_str());
  showEnergy();
}

void building_c::detachCamera(unit_camera_c* _camera)
{
  if (_camera) {
    // Switched off so that the limit and the level horizon do not carry over to whatever the
    // camera follows next.
    _camera->clearHeightLimit();
    _camera->setLevelHorizon(false);
  }
  level_services_c* services = level();
  unit_hud_c* hud = services ? services->getUnitHud() : nullptr;
  if (!hud) return;
  hud->clearCockpit();
  hud->showHorizon(false, false);
}

int building_c::onMessage(int _code, float _value, game_object_c* _data)
{
  switch (_code) {
    case MSG_PAUSE_ON: sounds_.mute(true); break;
    case MSG_PAUSE_OFF: sounds_.mute(false); break;
    case MSG_SHOW_WRECK: body_.showWreck(); break;
    case MSG_FIRE_GUNS: {
      bool fired = false;
      // The guns fire only at a target inside the bullet's range. The aim leads the target's
      // movement and then gets a scatter that depends on the distance. The shot is only requested
      // from the brain; firing_ is set from the brain's answer in automaticTurretStep().
      if (brain_ && _data && weapons_.isMachineGunReady() && brain_->canFireBurst()) {
        level_services_c* services = level();
        bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
        const bullet_type_c* type = bullets ? bullets->getType(weapons_.getMachineGunBulletType()) : nullptr;
        const float d = (_data->getPosition() - getPosition()).getMagnitude();
        if (type && d < type->range) {
          vec3_c aim;
          predictInterceptPoint(aim, _data->getPosition(), _data->getLinearVelocity(), getPosition(),
                                weapons_.getMachineGunBulletSpeed());
          aim += services->getAimScatter(d);
          brain_->requestShotAtPoint(aim);
          fired = true;
        }
      }
      if (!fired) firing_ = false;
      break;
    }
    case MSG_FIRE_MISSILE:
      if (brain_ && weapons_.isWeaponReady(MISSILE_KIND)) brain_->requestShotAtObject(MISSILE_KIND, _data);
      break;
    case MSG_STOP_FIRING:
      if (brain_) brain_->resetGunRound();
      break;
    default: break;
  }
  return 0;
}

// --- Saving.

void building_c::saveState(std::ostream& _out, int _flags)
{
  // load() does not read this base part, since the base constructor is given the stream before
  // load() runs. From cameraShift_ on, the order here must match load() item by item.
  game_object_c::saveState(_out, _flags);
  writeFloat(_out, cameraShift_.x) << ' ';
  writeFloat(_out, cameraShift_.y) << ' ';
  writeFloat(_out, cameraShift_.z) << ' ';
  _out << (firing_ ? 1 : 0) << ' ' << (playerControl_ ? 1 : 0) << ' ';
  for (float value : {aimDistance_, steersAmp_, gunHrotSpeed_, gunVrotSpeed_, cameraRotSpeed_, cameraLowStop_,
                      minMissileDist_})
    writeFloat(_out, value) << ' ';
  body_.save(_out, _flags);
  weapons_.save(_out);
  _out << ' ';
  sounds_.save(_out, _flags);
  _out << (brain_ ? 1 : 0) << ' ';
  if (brain_) {
    brain_->save(_out);
    writeQuotedString(_out, hudScript_) << ' ';
  }
}

void building_c::load(std::istream& _in, int _flags)
{
  reset();
  int firing = 0, player = 0;
  if (!(_in >> cameraShift_.x >> cameraShift_.y >> cameraShift_.z >> firing >> player >> aimDistance_ >>
        steersAmp_ >> gunHrotSpeed_ >> gunVrotSpeed_ >> cameraRotSpeed_ >> cameraLowStop_ >> minMissileDist_))
    throw std::runtime_error(badRecordError);
  firing_ = firing != 0;
  playerControl_ = player != 0;
  body_.load(this, _in, _flags);
  // The weapons are given the model, so the body must have been loaded by now.
  weapons_.load(this, getEntity(), _in);
  sounds_.load(this, _in, _flags);
  findTurretNodes();
  int hasBrain = 0;
  if (!(_in >> hasBrain)) throw std::runtime_error(badRecordError);
  if (hasBrain) {
    level_services_c* services = level();
    brain_ = services ? services->createBrain(this, &weapons_, nullptr) : nullptr;
    if (brain_) brain_->load(_in);
    if (!readQuotedString(_in, hudScript_)) throw std::runtime_error(badRecordError);
  }
}

void building_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c::saveLinks(_out, _flags);
  // Links are stored as UIDs. The 1 or 0 after the target tells loadLinks() whether the brain's
  // links and the display UID follow.
  _out << objectUID(getTargetObject()) << ' ';
  if (isAlive() && brain_) {
    _out << "1 ";
    brain_->saveLinks(_out);
    _out << objectUID(getEnergyDisplay()) << ' ';
  } else {
    _out << "0 ";
  }
}

void building_c::loadLinks(std::istream& _in, int _flags)
{
  game_object_c::loadLinks(_in, _flags);
  const object_manager_c* manager = getManager();
  int32_t target = 0, more = 0;
  if (!(_in >> target >> more)) throw std::runtime_error(badRecordError);
  // The linked objects must already be known to the manager; a UID it does not find becomes 0,
  // meaning none.
  game_object_c* targetObject = manager && target ? manager->getObject(static_cast<uint32_t>(target)) : nullptr;
  target_ = targetObject ? targetObject->getUID() : 0;
  if (more) {
    if (brain_) brain_->loadLinks(_in);
    int32_t display = 0;
    if (!(_in >> display)) throw std::runtime_error(badRecordError);
    game_object_c* shown = manager && display ? manager->getObject(static_cast<uint32_t>(display)) : nullptr;
    energyDisplay_ = shown ? shown->getUID() : 0;
  }
}
