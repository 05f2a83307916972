// The per-sub-step life of the player's plane: it reads the input actions (only the plane in view
// 0 does), finds the ground under it, works the gear and flaps, runs its flight model, detects
// take-off and landing, keeps its guns' heat, fires, and feeds the heads-up display and sounds.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/input/input_actions.h"
#include "app/object/app_object.h"
#include "app/sound/sound_source.h"
#include "game/ai/player_fighter.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/level_effects.h"
#include "game/objects/object_collisions.h"
#include "game/objects/util/geometry.h"
#include "scene/camera.h"
#include "scene/physics/collider.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"

namespace {

// update gives the collider this category again a second after take-off, and isRadarCandidate
// tests for the same 0x10 as a literal, so the two must stay in step.
constexpr uint32_t FLYING_CATEGORY = 0x10;
// The mask contains the bits 0x10, 0x200, 0x400 and 0x1000, the categories isRadarCandidate
// accepts whatever their IFF.
constexpr uint32_t RADAR_MASK = 0x375E;
constexpr float RADAR_RADIUS = 1900.0f;
constexpr float CRASH_DAMAGE = 10000000.0f;
// The gear comes down below this altitude over land.
constexpr float GEAR_ALTITUDE = 30.0f;
// Terrain lower than this does not count as land when updateGearAndFlaps decides by altitude.
constexpr float LAND_HEIGHT = 0.1f;

// Keeps only the heading of the orientation, so an effect placed with it stands upright however
// the plane is pitched or banked.
mat4x3_c headingPlacement(const mat3x3_c& _orientation, const vec3_c& _at)
{
  mat4x3_c m;
  m.setRotation(hpb_c(hpb_c(_orientation).h, 0.0f, 0.0f));
  m.getTranslation() = _at;
  return m;
}

// The uid a deck collider's name "#<uid>" gives; 0 for any other name.
uint32_t uidFromColliderName(const std::string& _name)
{
  if (_name.size() < 2 || _name[0] != '#') return 0;
  char* end = nullptr;
  const unsigned long uid = std::strtoul(_name.c_str() + 1, &end, 10);
  // No digits after the '#' leaves end where it started and gives 0, as does a number too large
  // for 32 bits. Text behind the digits is ignored: "#12x" gives 12.
  if (end == _name.c_str() + 1 || uid > UINT32_MAX) return 0;
  return static_cast<uint32_t>(uid);
}

}  // namespace

// Runs one sub-step in a fixed order around inputs_, which the called methods fill for each other:
// readInputs the stick, aimLines the aiming points, findGround the surface, chooseTargets the
// targets. updateGunHeat may then withdraw the trigger. A call moved ahead of the one that fills
// its fields would work with values of the previous sub-step.
void player_fighter_c::update(double _gameTime, int _tickCount)
{
  level_services_c* services = level();
  // A dead plane leaves before updateFovAndBlur and updateBerserk run, so the screen effects are
  // reset here or they would stay as they were.
  auto endDead = [&] {
    if (services) {
      services->setBerserkLevel(0.0f);
      services->setRadialBlur(0.0f);
    }
  };
  if (isKilled() || getEnergy() == 0.0f) return endDead();
  inputs_.now = _gameTime;
  // Without a level the step is zero, so whatever is scaled by dt stands still.
  inputs_.dt = services ? static_cast<float>(services->getFrameStep()) : 0.0f;
  const double now = _gameTime;

  // The contacts of the last physics step: a collision damages the plane through its hit path.
  rigid_body_c* body = body_.getBody();
  if (body && services) {
    if (object_collisions_c* collisions = services->getCollisions()) {
      collisions->collide(body, this, body_.getCollider());
      // The collision above can use up the plane's energy, so the test made on entry is repeated
      // before anything else moves the plane.
      if (isKilled() || getEnergy() == 0.0f) return endDead();
    }
  }

  // The flag stays set while the plane is on a surface. The flying category and its collision mask
  // come back only when the plane is airborne and more than a second has passed since take-off.
  if (collisionRestorePending_ && (flightState_ == FS_FLYING || flightState_ == FS_FALLING) &&
      now > takeoffTime_ + 1.0) {
    collisionRestorePending_ = false;
    if (shape_c* collider = body_.getCollider()) {
      collider->setCategoryBits(FLYING_CATEGORY);
      collider->setCollideBits(collisionMaskForCategory(FLYING_CATEGORY));
    }
  }

  const input_actions_c* actions = services ? services->getInputActions() : nullptr;
  const bool viewPlayer = isViewPlayer();
  readInputs(actions, viewPlayer, _tickCount);

  // Control surfaces and rotors.
  const float s = std::clamp(inputs_.strafe + inputs_.yaw, -1.0f, 1.0f);
  // Units 1 and 2 move against each other: s = 0.5 gives 0.75 and 0.25, and a centred stick leaves
  // both at 0.5.
  body_.setMovUnitParameter(1, std::clamp((s + 1.0f) / 2.0f, 0.0f, 1.0f));
  body_.setMovUnitParameter(2, std::clamp((1.0f - s) / 2.0f, 0.0f, 1.0f));
  body_.setMovUnitParameter(3, (inputs_.yaw + 1.0f) / 2.0f);
  body_.setMovUnitParameter(4, (inputs_.pitch + 1.0f) / 2.0f);
  // The rotor follows the speed as a share of the initial top speed; a top speed of zero would
  // divide by zero, so it stops the rotor instead.
  const float rotorThrottle = params_.max_speed_init != 0.0f ? getLinearSpeed() / params_.max_speed_init : 0.0f;
  body_.getRotorSet().setThrottle(rotorThrottle);
  if (unit_hud_c* display = hud()) display->setCockpitRotorThrottle(rotorThrottle);
  body_.animate();

  syncTransform();

  // Crash: below the sea or into the terrain.
  const vec3_c position = getPosition();
  const float terrain = services ? services->getTerrainHeightAt(position.x, position.z) : 0.0f;
  // The plane may sink 0.5 under sea level or 2 under the terrain before it counts as a crash:
  // over terrain at 100 it survives at 98.5 and is destroyed at 97.5. The rest of the sub-step is
  // then skipped.
  if (position.y < -0.5f || terrain - 2.0f > position.y) {
    hit(CRASH_DAMAGE, nullptr, &position);
    return;
  }

  // A network game: "objective" moves the pilot to the other side whatever the menu; the motion
  // goes to the other peers at most every NET_SEND_PERIOD.
  if (services && services->hasSession()) {
    if (actions && actions->isActionPressed(action_objective)) services->switchMultiplayerSide(this);
    // The time is stored only when something is sent, so the period runs from one message to the
    // next.
    if (now - netSendTime_ > NET_SEND_PERIOD) {
      netSendTime_ = now;
      services->sendUnitState(this);
    }
  }

  // Needs the yaw and pitch from readInputs, and must come before chooseTargets and aimAtTarget,
  // which look along its lines.
  aimLines();
  // Height above the terrain, not above the sea; the automatic gear and the helicopter's minimum
  // altitude are measured with it.
  inputs_.altitude = position.y - terrain;

  if (body) {
    body->enable(true);
    body->clearForces();
    // Gravity pulls a falling plane, and a flying one that is slower than its minimum speed. It is
    // set before the flight model because airModel may switch it off again for the super speed
    // setting.
    body->setGravityMode(flightState_ == FS_FALLING ||
                         (flightState_ == FS_FLYING && getLinearSpeed() < params_.min_speed));
  }
  // Must precede updateGearAndFlaps and the flight models, which read the surface and the grounded
  // flag it sets.
  findGround();
  updateGearAndFlaps(actions);
  // For half a second after an impact no model runs, so the velocities the collision left on the
  // body are not overwritten.
  if (body && !(now - impactTime_ < 0.5)) {
    // The state changes before the switch, so a falling plane that touches level ground is already
    // rolled by groundModel in this sub-step. While it falls, no model sets its velocities.
    if (flightState_ == FS_FALLING && inputs_.grounded) setFlightState(FS_ROLLING);
    switch (flightState_) {
      case FS_ROLLING:
        takeoffAndStopTests();
        groundModel();
        break;
      // On the deck both calls do little: takeoffAndStopTests has no branch for that state, and
      // groundModel only counts sub-steps without ground.
      case FS_ON_DECK:
      case FS_STOPPED:
        takeoffAndStopTests();
        groundModel();
        break;
      case FS_FLYING:
        if (params_.steers_heli) {
          heliModel();
        } else if (!airModel()) {
          // airModel returns false when a belly landing has killed the plane; it has already reset
          // the screen effects, so nothing more is done here.
          return;
        }
        break;
      default: break;
    }
  }
  // Runs after the flight model so that a take-off made in this sub-step releases the deck at
  // once.
  checkHookedObject();
  playSurfaceEffects();

  if (viewPlayer && actions && inputs_.controls) selectView(*actions);
  if (viewPlayer) updateCameraSettings(inputs_.controls ? actions : nullptr);
  if (viewPlayer && actions && inputs_.controls) selectSecondaryWeapon(*actions);
  unsigned ammo = 0;
  // Read before the weapons fire below, so the display is fed the ammunition as it stood before
  // this sub-step's shots.
  const int weaponState = weapons_.getWeaponState(activeWeapon_, &ammo);

  std::vector<game_object_c*> nearby;
  if (getManager())
    getManager()->findObjects(nearby, getPosition(), RADAR_RADIUS, RADAR_MASK, true,
                              [this](const game_object_c& _object) { return isRadarCandidate(&_object); });
  nearbyObjects_.clear();
  // The pointers in nearby serve this sub-step only; what outlives it is kept as uids, to be
  // looked up again when needed.
  for (game_object_c* object : nearby) nearbyObjects_.push_back(object->getUID());

  const app_c* app = app_c::getInstance();
  const int steersMode = app ? app->getSettings().general.steersMode : 0;
  const bool manual = steersMode != 0;
  // Both triggers depend on this: nothing can be fired without a level script or once the mission
  // is over.
  const bool scripted = services && !services->isMissionOver() && services->getScript();
  chooseTargets(nearby, manual);
  inputs_.trigger = scripted && inputs_.controls && actions && actions->getActionValue(action_fire) == 1.0f;
  // This still needs firing_ to hold the previous sub-step's trigger, and may clear the new one.
  // The network message then compares the two, so firing_ is overwritten only after both.
  updateGunHeat();
  if (services && services->hasSession() && inputs_.trigger != firing_) services->sendFiring(this, inputs_.trigger);
  firing_ = inputs_.trigger;

  const float speed = getLinearSpeed();
  float engine = 0.0f;
  // The engine level joins up at the minimum speed, where both formulas give 0.4. With speeds of
  // 50 to 150, flying at 100 gives 50 / 150 * 1.15 + 0.4, about 0.78. On the deck it is silent.
  if (flightState_ == FS_FLYING)
    engine = (speed - params_.min_speed) / params_.max_speed * 1.15f + 0.4f;
  else if (flightState_ != FS_ON_DECK)
    engine = std::clamp(speed / params_.min_speed, 0.0f, 1.0f) * 0.3f + 0.1f;
  // Closes a share of dt * 4 of the gap each time, a fifth of it at dt = 0.05, so the boost sound
  // swells and fades instead of jumping.
  boostSoundLevel_ += ((params_.boosting ? engine : 0.0f) - boostSoundLevel_) * inputs_.dt * 4.0f;
  // The guns fire while the barrels turn at full speed, sounds or not, so a plane fires alike
  // with and without a sound system.
  const bool firing = sounds_.update(inputs_.trigger, engine, boostSoundLevel_);

  // Comes after chooseTargets, whose gun target it leads, and before the guns fire at the
  // resulting point.
  aimAtTarget(manual);
  const vec3_c aimPoint = inputs_.aimPoint;
  if (firing) {
    // The glasses view fires without muzzle sparks or their sounds; the cockpit view passes an
    // extra offset for them, the other views none.
    const bool glasses = view_ == VIEW_FPP_GLASSES;
    const int sparkSounds[2] = {sfxGunSparks1_, sfxGunSparks2_};
    if (glasses)
      weapons_.fireMachineGuns(aimPoint, nullptr, nullptr, 0, nullptr);
    else
      weapons_.fireMachineGuns(aimPoint, fxGunSparks_.empty() ? nullptr : fxGunSparks_.data(), sparkSounds,
                               static_cast<int>(fxGunSparks_.size()),
                               view_ == VIEW_FPP_COCKPIT ? &params_.fx_offset : nullptr);
    if (services) services->shakeCamera(0.25f, 1.0f);
  }
  game_object_c* weaponTarget = lookUp(inputs_.weaponTarget);
  if (scripted && inputs_.controls && actions && actions->getActionValue(action_fire_secondary) == 1.0f) {
    // Without free aim the weapon is given neither a target nor a point, even if one was chosen.
    if (inputs_.freeAim)
      weapons_.fire(activeWeapon_, weaponTarget, &inputs_.freeAimPoint, false);
    else
      weapons_.fire(activeWeapon_, nullptr, nullptr, false);
  }
  weapons_.update(nullptr);
  // The gun target is locked while seen and for a moment after it is lost.
  if (inputs_.gunTarget) {
    lockTarget_ = inputs_.gunTarget;
    lockTime_ = now;
  } else if (now - lockTime_ > LOCK_HOLD) {
    lockTarget_ = 0;
  }

  if (unit_hud_c* display = hud())
    display->update(nearby, steersMode, inputs_.aimFlags, firing, inputs_.freeAimPoint, inputs_.noseAimPoint,
                    aimPoint, lookUp(lockTarget_), activeWeapon_, weaponTarget);
  feedHud(weaponState, ammo, engine);

  // Stored after the flight model, because takeoffAndStopTests compares the new thrust with the
  // previous one to notice that the lever was pushed up.
  lastThrust_ = inputs_.thrust;
  updateSensors();
  // With a minimum speed of 50, a flying plane shows the slow material below 40.
  body_.setSlowMaterial(flightState_ != FS_FLYING || speed < 0.8f * params_.min_speed);
  if (viewPlayer && actions && inputs_.controls && !wingmen_.empty()) handleWingmanCommands(*actions);
  damage_.updateAreas(_gameTime, getTransformation());

  const bool boostActive = params_.boosting && params_.boost_capacity != 0.0f;
  // A plane without boost capacity reports a full share, which also avoids dividing by zero, and
  // never counts as boosting.
  const float boostShare = params_.boost_capacity != 0.0f ? params_.boost_points / params_.boost_capacity : 1.0f;
  updateFovAndBlur(inputs_.dt);
  updateBerserk(inputs_.dt, boostActive);
  updateShock(boostShare, boostActive, firing);
  updateGunLights(_gameTime, firing);
}

void player_fighter_c::readInputs(const input_actions_c* _actions, bool _viewPlayer, int _tickCount)
{
  const double now = inputs_.now;
  level_services_c* services = level();
  // Covers the first second after take-off and the last part of the take-off run. It suppresses
  // strafing here, and in the ground and air models it also blocks positive pitch targets and
  // banking.
  inputs_.takeoffProtect = now < takeoffTime_ + 1.0 ||
                           (flightState_ == FS_ROLLING && getLinearSpeed() > 0.8f * params_.min_speed);
  // Only the plane in view 0 is flown by the player, and not while the in-game menu is open.
  inputs_.controls = _viewPlayer && _actions && !(services && services->isIngameMenuShown());
  inputs_.freeAim = false;
  if (inputs_.controls) {
    // Free aim needs a running mission with a script, one of the views up to the glasses, and the
    // look action released; otherwise the sight follows the nose.
    inputs_.freeAim = services && !services->isMissionOver() && services->getScript() && view_ <= VIEW_FPP_GLASSES &&
                      _actions->getActionValue(action_look) == 0.0f;
    inputs_.pitch = _actions->getActionValue(action_up);
    inputs_.yaw = _actions->getActionValue(action_left);
    // The thrust axis runs from -1 to 1 and becomes 0 to 1, so its middle position means half
    // thrust.
    inputs_.thrust = (_actions->getActionAxis(action_thrust_up) + 1.0f) / 2.0f;
    inputs_.strafe = inputs_.takeoffProtect ? 0.0f : _actions->getActionValue(action_strafe_left);
    inputs_.boost = _actions->getActionValue(action_boost);
  } else {
    // A plane without controls gets a centred stick but keeps its last thrust, so it flies on
    // steadily, for example while the in-game menu is open.
    inputs_.pitch = inputs_.yaw = inputs_.strafe = inputs_.boost = 0.0f;
    if (_tickCount > 3) inputs_.thrust = lastThrust_;
  }
}

// --- Aiming.

void player_fighter_c::aimLines()
{
  level_services_c* services = level();
  camera_c* camera = services ? services->getViewCamera(0) : nullptr;
  // Without a camera the plane's own eye stands in for it.
  const mat3x3_c orientation = camera ? camera->getWorldOrientation() : getOrientation();
  inputs_.camera = camera ? camera->getWorldPosition() : getPosition();
  // Sideways deflection counts a third more than vertical: with steers_amp at 0.3, full yaw gives
  // 0.4 and full pitch 0.3 against a forward part of 1.
  const vec3_c local(inputs_.yaw * params_.steers_amp * 1.333333f, -inputs_.pitch * params_.steers_amp, 1.0f);
  inputs_.freeAimDirection = normalizedVec3(local) * orientation;
  inputs_.freeAimPoint = inputs_.camera + inputs_.freeAimDirection * params_.aim_distance;
  // Both points start at the camera, not at the plane. The free one follows the stick within the
  // camera's view, this one the direction of the plane's nose.
  inputs_.noseAimPoint = inputs_.camera + getOrientation().getRow(2) * params_.aim_distance;
}

void player_fighter_c::chooseTargets(const std::vector<game_object_c*>& _nearby, bool _manual)
{
  level_services_c* services = level();
  // Cleared before the early return, so a sub-step without free aim leaves no target from the one
  // before.
  inputs_.gunTarget = inputs_.weaponTarget = 0;
  if (!services || services->isMissionOver() || !services->getScript() || !inputs_.freeAim) return;
  const vec3_c along = _manual ? getOrientation().getRow(2) : inputs_.freeAimDirection;
  if (game_object_c* gun =
          weapons_.chooseGunTarget(_nearby, &inputs_.camera, &along, services->getGunOptimalTargetFilter()))
    inputs_.gunTarget = gun->getUID();
  // On the ground only missiles may pick a target; in flight every active weapon may.
  if (flightState_ == FS_FLYING || activeWeapon_ == KIND_MISSILE) {
    if (game_object_c* target = weapons_.chooseTarget(activeWeapon_, _nearby, &inputs_.camera, &along,
                                                      services->getWeaponOptimalTargetFilter()))
      inputs_.weaponTarget = target->getUID();
  }
}

// Chooses the point the guns fire at: straight along the nose or stick when there is no live
// target, otherwise the place where bullet and target would meet, held close to the aiming line.
void player_fighter_c::aimAtTarget(bool _manual)
{
  level_services_c* services = level();
  const bool freeAim = inputs_.freeAim;
  inputs_.aimPoint = _manual || !freeAim ? inputs_.noseAimPoint : inputs_.freeAimPoint;
  inputs_.aimFlags = freeAim ? 0 : AIM_NOSE;
  if (!freeAim) return;
  game_object_c* target = lookUp(inputs_.gunTarget);
  // update refreshes the lock only after this call, so a target lost in this sub-step is still led
  // for LOCK_HOLD from when it was last seen.
  if (!target && inputs_.now - lockTime_ <= LOCK_HOLD) target = lookUp(lockTarget_);
  if (!target || !target->isAlive()) return;
  const vec3_c& c = inputs_.camera;
  vec3_c intercept;
  predictInterceptPoint(intercept, target->getPosition(), target->getLinearVelocity(), c,
                        weapons_.getMachineGunBulletSpeed());
  // The sight leads at most the gun-sight correction away from the aiming line.
  const vec3_c u = _manual ? getOrientation().getRow(2) : inputs_.freeAimDirection;
  // The point on the aiming line as far from the camera as the intercept, so that their distance
  // measures only the sideways correction.
  const vec3_c onLine = c + u * (intercept - c).getMagnitude();
  const float g = services ? services->getGunSightCorrection() : 0.0f;
  const float off = (intercept - onLine).getMagnitude();
  inputs_.aimPoint = intercept;
  // With g = 10, an intercept 25 off the line gives k = 0.4: the aim point moves 10 toward it and
  // is flagged as limited. At 15 off, k is 0.67 and only the distance is cut.
  if (off > g) {
    const float k = g / off;
    inputs_.aimPoint = onLine + (intercept - onLine) * k;
    if (k < 0.5f) inputs_.aimFlags |= AIM_LIMITED;
  }
  inputs_.aimFlags |= AIM_INTERCEPT;
}

void player_fighter_c::findGround()
{
  level_services_c* services = level();
  // Everything is cleared first, so a sensor without a hit leaves no surface. Helicopter-style
  // planes stop there too and are never grounded.
  inputs_.grounded = inputs_.groundHit = false;
  inputs_.surface = 0;
  inputs_.groundUid = 0;
  if (params_.steers_heli || !services || !groundSensor_ || !services->sensorHasHit(groundSensor_)) return;
  collider_c* hit = services->getSensorHit(groundSensor_);
  if (!hit) return;
  inputs_.groundHit = true;
  inputs_.groundPoint = services->getSensorHitPoint(groundSensor_);
  inputs_.surface = hit->getCategoryBits();
  inputs_.groundUid = uidFromColliderName(hit->getName());
  // A flying plane is not hooked to a deck it merely passes over; checkHookedObject would let go
  // of it at once anyway.
  if (inputs_.groundUid &&
      (flightState_ == FS_STOPPED || flightState_ == FS_ROLLING || flightState_ == FS_FALLING))
    setHookedObject(lookUp(inputs_.groundUid));
  // The plane's up axis must be within about 26 degrees of vertical. Tilted further, it has a
  // ground hit and a surface but is not grounded, and the count of lost ground goes on.
  if (getOrientation().getRow(1).y > 0.9f) {
    inputs_.grounded = true;
    groundLostCount_ = 0;
  }
}

// --- Gear and flaps.

void player_fighter_c::lowerGear()
{
  body_.playWheelsBackward(false);
  // gearSounds_ is ordered gear down, gear up, flaps down, flaps up; one sound of a pair is
  // stopped when the other begins.
  sound_source_c* gearDown = gearSounds_[0].get();
  if (gearUp_ && gearDown && !gearDown->isPlaying()) {
    if (gearSounds_[1]) gearSounds_[1]->stop();
    gearDown->play();
  }
  gearUp_ = false;
  body_.playFlapsBackward(false);
  if (flapsUp_) {
    if (gearSounds_[3]) gearSounds_[3]->stop();
    if (gearSounds_[2]) gearSounds_[2]->play();
  }
  flapsUp_ = false;
}

// The counterpart of lowerGear: playing a part forward retracts it, playing it backward extends
// it.
void player_fighter_c::raiseGear()
{
  body_.playWheelsForward(false);
  sound_source_c* gearDown = gearSounds_[0].get();
  if (!gearUp_ && gearDown && !gearDown->isPlaying()) {
    gearDown->stop();
    if (gearSounds_[1]) gearSounds_[1]->play();
  }
  gearUp_ = true;
  body_.playFlapsForward(false);
  if (!flapsUp_) {
    if (gearSounds_[2]) gearSounds_[2]->stop();
    if (gearSounds_[3]) gearSounds_[3]->play();
  }
  flapsUp_ = true;
}

// With a steering mode other than 0 the keys work the parts; in mode 0 gear and flaps follow the
// surface and the altitude together.
void player_fighter_c::updateGearAndFlaps(const input_actions_c* _actions)
{
  const app_c* app = app_c::getInstance();
  level_services_c* services = level();
  if (app && app->getSettings().general.steersMode != 0) {
    if (!_actions || !inputs_.controls) return;
    // One key toggles a part: at its start it retracts, at its end it extends.
    auto toggle = [](int _state, bool& _up, sound_source_c* _down, sound_source_c* _upSound, auto _forward,
                     auto _backward) {
      // A press while the part is still moving matches neither end and is ignored.
      if (_state == object_body_c::PARTS_AT_START) {
        _forward();
        if (!_up) {
          if (_down) _down->stop();
          if (_upSound) _upSound->play();
        }
        _up = true;
      } else if (_state == object_body_c::PARTS_AT_END) {
        _backward();
        if (_up) {
          if (_upSound) _upSound->stop();
          if (_down) _down->play();
        }
        _up = false;
      }
    };
    // The wheels answer their key only in the air, so they cannot be retracted under a plane
    // standing on them; the flaps answer anywhere.
    if ((flightState_ == FS_FLYING || flightState_ == FS_FALLING) && _actions->isActionPressed(action_wheels))
      toggle(body_.getWheelsState(), gearUp_, gearSounds_[0].get(), gearSounds_[1].get(),
             [&] { body_.playWheelsForward(false); }, [&] { body_.playWheelsBackward(false); });
    if (_actions->isActionPressed(action_flaps))
      toggle(body_.getFlapsState(), flapsUp_, gearSounds_[2].get(), gearSounds_[3].get(),
             [&] { body_.playFlapsForward(false); }, [&] { body_.playFlapsBackward(false); });
    return;
  }
  const vec3_c p = getPosition();
  const float terrain = services ? services->getTerrainHeightAt(p.x, p.z) : 0.0f;
  const bool approachHit = services && approachSensor_ && services->sensorHasHit(approachSensor_);
  // Over terrain at 12 the gear is down at a height of 40, where the altitude is 28, and up at 43,
  // unless the deck or the approach sensor asks for it. The sensor is ignored while rolling, so it
  // does not hold the gear down during the take-off run.
  const bool down = inputs_.surface == SURFACE_DECK || (terrain >= LAND_HEIGHT && inputs_.altitude < GEAR_ALTITUDE) ||
                    (approachHit && flightState_ != FS_ROLLING);
  if (down)
    lowerGear();
  else
    raiseGear();
}

// --- Surfaces.

void player_fighter_c::playTouchdown()
{
  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (!fx) return;
  // The ground effects serve any surface that is neither water nor deck; an effect whose uid is 0
  // is skipped.
  int visual = fxTouchdownGround_, sound = sfxTouchdownGround_;
  if (inputs_.surface == SURFACE_WATER) {
    visual = fxTouchdownWater_;
    sound = sfxTouchdownWater_;
  } else if (inputs_.surface == SURFACE_DECK) {
    visual = fxTouchdownDeck_;
    sound = sfxTouchdownDeck_;
  }
  const mat4x3_c placement = headingPlacement(getOrientation(), inputs_.groundPoint);
  const vec3_c v = getLinearVelocity();
  // The vertical part is dropped so that the effect is given a level velocity, not the plane's
  // sinking.
  const vec3_c flat(v.x, 0.0f, v.z);
  if (visual) fx->playVisual(visual, placement, &flat, nullptr);
  if (sound) fx->playSound(sound, &placement, 1.0f);
}

void player_fighter_c::playSurfaceEffects()
{
  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (!fx) return;
  const mat4x3_c placement = headingPlacement(getOrientation(), inputs_.groundPoint);
  // Starts or stops an effect according to the present surface. In the air the surface is 0, so
  // both effects are stopped without a separate test.
  auto run = [&](int _uid, bool _on) {
    if (!_uid) return;
    if (_on)
      fx->playVisual(_uid, placement, nullptr, nullptr);
    else
      fx->stopVisual(_uid, true);
  };
  run(fxRolling_, inputs_.surface == SURFACE_TERRAIN && getLinearSpeed() > 3.0f);
  if (params_.can_land_on_water) run(fxFloating_, inputs_.surface == SURFACE_WATER);
}

// --- Gun heat.

void player_fighter_c::updateGunHeat()
{
  const double now = inputs_.now;
  double shown = 0.0;
  if (heat_ >= 0.0) {
    // The rate goes by firing_, the trigger that was in force over the elapsed time, not by the
    // new one.
    const double h = std::clamp(heat_ + (firing_ ? heatRate_ : -coolRate_) * (now - heatTime_), 0.0, 1.0);
    shown = h;
    // When the trigger changes, the heat so far becomes the new starting point; otherwise the new
    // rate would be applied to the time before the change as well.
    if (inputs_.trigger != firing_) {
      heat_ = h;
      heatTime_ = now;
    } else if (inputs_.trigger && h == 1.0) {
      // Overheated: the guns stay silent until the heat is back at one half.
      heat_ = -1.0;
      inputs_.trigger = false;
      heatTime_ = now;
    }
  } else {
    inputs_.trigger = false;
    // Cooling at 0.1 a second, guns that overheated at 1.0 reach one half after 5 seconds. The
    // trigger was already cleared above, so firing resumes in the next sub-step at the earliest.
    double h = std::clamp(-heat_ - (now - heatTime_) * coolRate_, 0.0, 1.0);
    if (h < 0.5) {
      h = 0.5;
      heat_ = 0.5;
      heatTime_ = now;
    }
    shown = h;
  }
  inputs_.heatGauge = shown;
}

// --- Deck hold and radar.

void player_fighter_c::checkHookedObject()
{
  // Lets go of the deck when it is dead or gone, when the plane flies, or when the plane is too
  // far from it.
  if (!hookedObject_) return;
  game_object_c* hooked = getHookedObject();
  if (!hooked || !hooked->isAlive()) {
    hookedObject_ = 0;
    return;
  }
  if (flightState_ == FS_FLYING) {
    releaseHookedObject();
    return;
  }
  const vec3_c d = getPosition() - hooked->getPosition();
  // An object with an extent of 100 holds the plane up to a distance of 60 from its position.
  const float reach = 0.6f * hooked->getExtent();
  if (d.getMagnitude() > reach) releaseHookedObject();
}

bool player_fighter_c::isRadarCandidate(const game_object_c* _object) const
{
  if (!_object || _object->getType() == OBJ_PLAYER_FIGHTER) return false;
  if (_object->getCollisionDamageOff() != 0) return false;
  const uint32_t category = _object->getCategory();
  // An object of this category that has a parent is left out.
  if (category == 0x10 && _object->getParent()) return false;
  // Objects with a negative IFF pass in any category; the others only in the four listed.
  if (_object->getIFF() >= 0 && category != 0x10 && category != 0x200 && category != 0x400 && category != 0x1000)
    return false;
  return true;
}
