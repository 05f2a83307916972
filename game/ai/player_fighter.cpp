/*
 * Runs the player's plane: its building from a script or a saved record, its flight state,
 * sensors, damage, views, secondary weapons and orders to wingmen. The body, weapons, sounds and
 * damage model are members that reset() empties together, and readScript() and load() both start
 * from that empty state. setFlightState() is the gate through which collision bits, camera,
 * display, level and network learn of a change. Other objects, such as the deck and the wingmen,
 * are kept as uids and looked up on use, while effects and sensors are kept as handles in which 0
 * means none.
 */
#include "game/ai/player_fighter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <strings.h>

#include "app/input/input_actions.h"
#include "app/object/app_object.h"
#include "app/sound/sound_source.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/ai/flight_body.h"
#include "game/ai/object_construction.h"
#include "game/ai/wingman.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/damage/damage_elements.h"
#include "game/objects/game_sound.h"
#include "game/objects/level_effects.h"
#include "game/objects/util/scene_tree.h"
#include "scene/light.h"
#include "scene/null_object.h"
#include "scene/physics/collider.h"
#include "scene/physics/shape.h"

namespace {

// _p in the frame of _m (rows: the axes, then the translation).
vec3_c transformPoint(const vec3_c& _p, const mat4x3_c& _m)
{
  return _m.getRow(0) * _p.x + _m.getRow(1) * _p.y + _m.getRow(2) * _p.z + _m.getRow(3);
}

const app_c* application() { return app_c::getInstance(); }

}  // namespace

// --- Life.

player_fighter_c::player_fighter_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script,
                                   std::istream* _in, int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager),
      damage_(_manager ? _manager->getLevel() : nullptr)
{
  constructOrReset(
      _script, _in, [&](std::istream& _record) { load(_record, _flags); }, [&](script_c& _s) { readScript(_s); },
      [&] { reset(); });
}

player_fighter_c::~player_fighter_c()
{
  // The cleanup runs here, while the members still exist, because it hands effects and sensors
  // back to the level by the handles stored in them.
  resetQuietly([&] { reset(); });
  game_object_c::kill();
}

level_services_c* player_fighter_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

unit_hud_c* player_fighter_c::hud() const
{
  level_services_c* services = level();
  return services ? services->getUnitHud() : nullptr;
}

bool player_fighter_c::isViewPlayer() const
{
  level_services_c* services = level();
  return services && services->getViewObject(0) == this;
}

game_object_c* player_fighter_c::lookUp(uint32_t _uid) const
{
  // Uid 0 stands for no object and is answered without asking the manager.
  return _uid && getManager() ? getManager()->getObject(_uid) : nullptr;
}

void player_fighter_c::callLevel(const char* _name, std::initializer_list<double> _args)
{
  level_services_c* services = level();
  // Once the mission is over, or without a level script, the call is dropped silently, so callers
  // need no test of their own.
  if (!services || services->isMissionOver() || !services->getScript()) return;
  callLevelFunction(_name, _args);
}

void player_fighter_c::reset()
{
  level_services_c* services = level();
  // Also run on a plane that is half built or already reset, so each step here has to cope with
  // missing services and zero handles.
  removeEffects();
  if (services) {
    if (groundSensor_) services->deleteSensor(groundSensor_);
    if (approachSensor_) services->deleteSensor(approachSensor_);
  }
  groundSensor_ = approachSensor_ = 0;
  // The deck has to get its release message before the uid is forgotten, or it would go on holding
  // a plane that is gone.
  releaseHookedObject();
  if (services) services->forgetObject(this);
  impactTime_ = -100.0;
  view_ = appliedView_ = 0;
  lockTime_ = 0.0;
  flightState_ = FS_FLYING;
  groundLostCount_ = 0;
  activeWeapon_ = KIND_MISSILE;
  lockTarget_ = 0;
  nearbyObjects_.clear();
  flybyTime_ = netSendTime_ = 0.0;
  firing_ = false;
  heatTime_ = 0.0;
  lastThrust_ = 1.0f;
  heat_ = 0.0;
  hitCallbackTime_ = 0.0;
  touchdownTime_ = 0.0;
  params_.setDefaults();
  children_.killAll();
  weapons_.clear();
  body_.release();
  sounds_.release();
  takeoffTime_ = 0.0;
  diveFactor_ = boostSoundLevel_ = 0.0f;
  // Taken from params_ after setDefaults(), so these are the default rates and not those of the
  // former script.
  heatRate_ = params_.heat_rate_slow;
  airborneTime_ = 0.0f;
  coolRate_ = params_.cool_rate_fast;
  bombfireCoeff_ = 1.0f;
  playerAreaMargin_ = 150.0f;
  spareFlag_ = false;
  collisionRestorePending_ = false;
  damage_.clear();
  if (unit_hud_c* display = hud()) display->selectWeaponSlot(0);
  // The lights are put into a scene only while the guns fire; deleting one takes it out.
  gunLights_.clear();
  // The sources were handed to the sound system, which must give them up before they are deleted.
  releaseGearSounds();
}

void player_fighter_c::kill()
{
  reset();
  game_object_c::kill();
}

// --- Construction.

void player_fighter_c::readScript(script_c& _script)
{
  reset();
  params_.setDefaults();
  params_.read(_script);
  heatRate_ = params_.heat_rate_slow;
  coolRate_ = params_.cool_rate_fast;
  const bool onGround = _script.getBool("start_on_ground", false);
  const bool onBoat = _script.getBool("start_on_boat", false);
  if (!onGround && !onBoat) {
    // The nose is the third row of the orientation.
    vec3_c nose = getOrientation().getRow(2);
    // A plane that starts in the air gets the mean of its lowest and highest speed along the nose:
    // 40 and 100 give 70.
    setLinearVelocity(nose * ((params_.min_speed + params_.max_speed_init) * 0.5f));
  }
  const app_c* app = application();
  // The setting may hold any number: it is made positive and wrapped to 0..4, so -7 gives 2. llabs
  // works on a wider type, so the lowest int has a positive counterpart too.
  view_ = int(std::llabs(app ? app->getSettings().general.playerView : VIEW_TPP) % 5);
  if (view_ == VIEW_FPP_COCKPIT && params_.cockpit_model.empty()) view_ = VIEW_TPP;
  appliedView_ = view_;

  level_services_c* services = level();
  const double now = services ? services->getGameTime() : 0.0;
  // The body comes first because the decal, the damage areas and the gun lights all work on its
  // model.
  body_.readScript(this, _script, 1, static_cast<float>(now));
  applyDecal();
  weapons_.readScript(this, _script);
  sounds_.readScript(this, _script, 0);
  children_.createFromScript(this, _script);
  unit_hud_c* display = hud();
  if (display) display->readCockpitRotors(_script);

  // start_on_boat wins when both are set. The rotors are not started here; MSG_START does that
  // when it moves the plane from the deck to FS_STOPPED.
  if (onBoat) {
    setFlightState(FS_ON_DECK);
    gearUp_ = flapsUp_ = false;
  } else if (!onGround) {
    body_.startRotors(true);
    if (display) display->startCockpitRotors(now, true);
    body_.playWheelsForward(true);
    body_.playFlapsForward(true);
    // The velocity was set above because setFlightState() compares the speed with min_speed to
    // pick the material.
    setFlightState(FS_FLYING);
    gearUp_ = flapsUp_ = true;
  } else {
    setFlightState(FS_STOPPED);
    body_.startRotors(false);
    if (display) display->startCockpitRotors(now, false);
    gearUp_ = flapsUp_ = false;
  }
  bombfireCoeff_ = _script.getFloat("bombfire_coeff", 1.0f);
  playerAreaMargin_ = _script.getFloat("player_area_margin", 150.0f);
  if (onGround || onBoat) {
    // Standing planes start level at the origin with their nose raised by the placement pitch; a
    // deck that made the plane then puts it on its deck node.
    mat4x3_c placement;
    placement.setRotation(hpb_c(0.0f, params_.placement_a, 0.0f));
    placement.getTranslation() = vec3_c(0, 0, 0);
    setTransformation(placement);
  }
  createEffects();
  if (entity_c* model = body_.getModel()) damage_.initFromScript(model, model, getMaxEnergy(), _script);
  // The first kind carried is shown, tried as missile, bomb, torpedo; a plane with none of them
  // shows slot 0.
  int slot = 0;
  if (weapons_.hasWeapon(KIND_MISSILE))
    slot = 0;
  else if (weapons_.hasWeapon(KIND_BOMB))
    slot = 1;
  else if (weapons_.hasWeapon(KIND_TORPEDO))
    slot = 2;
  hudWeaponSlot_ = slot;
  if (display) display->selectWeaponSlot(slot);
  createGunLights();
  createGearSounds();
}

void player_fighter_c::createEffects()
{
  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (!fx) return;
  // Made ready under new uids whatever the camera sees; the update plays them when they are due.
  auto visual = [&](const char* _name) {
    // A level without a visual of this name yields handle 0, which removeEffects() skips.
    const vfx_def_c* def = services->findFixedVisual(_name);
    return def ? fx->createVisual(*def, true, 0) : 0;
  };
  auto sound = [&](const char* _name) {
    const sfx_def_c* def = services->findFixedSound(_name);
    return def ? fx->createSound(*def, true, 0) : 0;
  };
  fxRolling_ = visual("fx_kolowanie");
  fxFloating_ = visual("fx_plywanie");
  fxTouchdownGround_ = visual("fx_ladowanie_na_terenie");
  fxTouchdownDeck_ = visual("fx_ladowanie_na_lotniskowcu");
  fxTouchdownWater_ = visual("fx_ladowanie_na_wodzie");
  sfxTouchdownGround_ = sound("fx_ladowanie_na_terenie");
  sfxTouchdownDeck_ = sound("fx_ladowanie_na_lotniskowcu");
  sfxTouchdownWater_ = sound("fx_ladowanie_na_wodzie");
  fxGunSparks_.clear();
  // One spark effect per barrel, in barrel order, so the weapons must have been read before this
  // runs.
  for (size_t n = 0; n < weapons_.getBarrels().size(); ++n) fxGunSparks_.push_back(visual("fx_ogniki_luski"));
  sfxGunSparks1_ = sound("fx_ogniki_luski");
  sfxGunSparks2_ = sound("fx_ogniki_luski");
  fxPlayerSmoke_ = visual("fx_dym_gracza");
}

void player_fighter_c::removeEffects()
{
  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (fx) {
    for (int uid : {fxRolling_, fxFloating_, fxTouchdownGround_, fxTouchdownDeck_, fxTouchdownWater_, fxPlayerSmoke_})
      if (uid) fx->removeVisual(uid);
    for (int uid : fxGunSparks_)
      if (uid) fx->removeVisual(uid);
    for (int uid : {sfxTouchdownGround_, sfxTouchdownDeck_, sfxTouchdownWater_, sfxGunSparks1_, sfxGunSparks2_})
      if (uid) fx->removeSound(uid);
  }
  // The zeroed handles make a second call harmless: a deadly hit() removes the effects itself and
  // then again through kill() and reset().
  fxRolling_ = fxFloating_ = fxTouchdownGround_ = fxTouchdownDeck_ = fxTouchdownWater_ = fxPlayerSmoke_ = 0;
  sfxTouchdownGround_ = sfxTouchdownDeck_ = sfxTouchdownWater_ = sfxGunSparks1_ = sfxGunSparks2_ = 0;
  fxGunSparks_.clear();
  fxGunSparks_.shrink_to_fit();
}

void player_fighter_c::applyDecal()
{
  // The profile's decal reaches the plane through the pilot profiles, which keep none yet; the
  // category of the model is still looked up so a plane without one is left alone.
  const app_c* app = application();
  entity_c* model = body_.getModel();
  if (!app || !model) return;
  std::string material;
  const int category = app->findDecalCategory(model, material);
  // A negative category means the model has no place for a decal.
  if (category < 0) return;
  level_services_c* services = level();
  const std::string decal = services ? services->getSelectedDecal() : std::string();
  if (decal.empty() || !app->decalCategoryHas(category, decal)) return;
  // The chosen decal is already on the model when the names match, whatever their case.
  if (strcasecmp(decal.c_str(), material.c_str()) == 0) return;
  replaceTexture(model, material.c_str(), decal.c_str());
}

void player_fighter_c::createGunLights()
{
  level_services_c* services = level();
  if (!services || services->getLodQuality() < 1 || !services->hasDynamicLights()) return;
  entity_c* model = body_.getModel();
  const std::vector<entity_c*>& guns = weapons_.getBarrels();
  for (size_t n = 0; n < guns.size() && n < static_cast<size_t>(MAX_GUN_LIGHTS); ++n) {
    auto light = std::make_unique<light_c>();
    light->setColor(color_c(1, 1, 1));
    light->setType(light_c::TYPE_POINT);
    light->setIntensity(1.0f);
    light->setIntensityFalloff(true, false);
    light->setFalloffNominalDistance(10.0f);
    // The gun's place in the model's frame.
    vec3_c position = guns[n]->getWorldPosition();
    // The light is placed in the model's frame but the barrel reports a world position, so the
    // model's transformation is undone: model at (100, 0, 0) without rotation and barrel at (102,
    // 0, 5) give (2, 0, 5).
    if (model) {
      mat4x3_c inverse;
      inverse.setInverse(model->getWorldTransformation());
      position = transformPoint(position, inverse);
    }
    light->setTranslation(position);
    gunLights_.push_back(std::move(light));
  }
  body_.setupLights();
}

void player_fighter_c::createGearSounds()
{
  // The position in this list is the index into gearSounds_, so the order is part of its meaning.
  const char* files[4] = {GEAR_DOWN_SOUND, GEAR_UP_SOUND, FLAPS_DOWN_SOUND, FLAPS_UP_SOUND};
  const float volume = getGameSoundVolume();
  for (int n = 0; n < 4; ++n) {
    gearSounds_[n] = makeGameSoundSource(files[n], true, false);
    // A sound that could not be made leaves an empty entry, which releaseGearSounds() skips.
    if (!gearSounds_[n]) continue;
    gearSounds_[n]->setGain(volume);
    handToSoundSystem(*gearSounds_[n]);
  }
}

void player_fighter_c::releaseGearSounds()
{
  for (std::unique_ptr<sound_source_c>& source : gearSounds_) {
    if (!source) continue;
    // Stopped first, then taken from the sound system, then deleted; in another order the system
    // would still hold a deleted source.
    source->stop();
    takeBackFromSoundSystem(*source);
    source.reset();
  }
}

// --- Placement.

void player_fighter_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void player_fighter_c::syncTransform() { flight_body::syncTransform(*this, body_, children_); }

game_object_c* player_fighter_c::getTarget()
{
  unit_hud_c* display = hud();
  game_object_c* target = display ? display->getFirstTarget() : nullptr;
  // A negative relation means an enemy, so a friendly or neutral object in the display's first
  // target slot is reported as no target.
  return target && game_object_c::sideRelation(target->getIFF(), getIFF()) < 0 ? target : nullptr;
}

entity_c* player_fighter_c::getEntity() { return body_.getModel(); }

vec3_c player_fighter_c::getNamedNullPosition(const char* _name)
{
  return findNamedNodePosition(_name);
}

// --- Flight state.

void player_fighter_c::setFlightState(int _state)
{
  diveFactor_ = boostSoundLevel_ = 0.0f;
  // The boost is filled up and switched off on each call, including calls that ask for the state
  // the plane is already in.
  params_.boost_points = params_.boost_capacity;
  params_.boosting = false;
  // With steers_heli set, whatever state is asked for becomes FS_FLYING, so such a craft does not
  // enter the ground states.
  if (params_.steers_heli) _state = FS_FLYING;
  // A plane on a deck does not start to fall, so the request MSG_IMPACT makes for it ends here.
  // The boost and sound values above have been reset by then.
  if (flightState_ == FS_ON_DECK && _state == FS_FALLING) return;
  groundLostCount_ = 0;
  flightState_ = _state;
  touchdownTime_ = 0.0;
  const bool flying = _state == FS_FLYING || _state == FS_FALLING;
  // The ground collision bits are set at once, but the way back to the flying ones is just marked
  // as pending here.
  collisionRestorePending_ = flying;
  if (!flying) {
    if (shape_c* collider = body_.getCollider()) {
      collider->setCategoryBits(GROUND_CATEGORY);
      collider->setCollideBits(collisionMaskForCategory(GROUND_CATEGORY));
    }
  }
  level_services_c* services = level();
  // Differs from the flag above: a falling plane collides as a flying one, yet camera and display
  // treat it as on the ground.
  const bool onGround = _state != FS_FLYING;
  if (services && isViewPlayer()) {
    if (unit_camera_c* camera = services->getUnitCamera(0)) {
      camera->setLevelHorizon(onGround);
      if (view_ == VIEW_TPP) {
        const vec3_c& gains = params_.tpp_camera_dynamic_shift;
        camera->setDynamicShift(gains.x != 0.0f || gains.y != 0.0f || gains.z != 0.0f, &gains);
      }
    }
    if (unit_hud_c* display = hud()) display->setOnGround(onGround);
  }
  if (services) {
    if (_state == FS_FLYING)
      services->registerFlyingPlayer(this);
    else
      services->unregisterFlyingPlayer(this);
  }
  // In flight the slow material is used below 80 % of min_speed: with a min_speed of 50, below 40.
  // In the other states it is used at once.
  body_.setSlowMaterial(_state != FS_FLYING || getLinearSpeed() < 0.8f * params_.min_speed);
  if (services && services->hasSession()) services->sendFlightState(this, _state);
  // Zero stands for not airborne; followSpeed() relies on that and eases the camera in from this
  // time.
  airborneTime_ = _state == FS_FLYING && services ? static_cast<float>(services->getGameTime()) : 0.0f;
}

// --- Messages.

int player_fighter_c::onMessage(int _code, float, game_object_c*)
{
  level_services_c* services = level();
  const double now = services ? services->getGameTime() : 0.0;
  switch (_code) {
    case MSG_PAUSE_ON: sounds_.mute(true); break;
    case MSG_PAUSE_OFF: sounds_.mute(false); break;
    case MSG_START:
      // The start message acts on a plane waiting on its deck and is ignored in the other states.
      if (flightState_ == FS_ON_DECK) {
        setFlightState(FS_STOPPED);
        body_.startRotors(false);
        if (unit_hud_c* display = hud()) display->startCockpitRotors(now, false);
      }
      break;
    case MSG_IMPACT:
      impactTime_ = now;
      touchdownTime_ = 0.0;
      // An impact knocks a standing or rolling plane into falling; a flying plane just gets the
      // time noted. For one on deck setFlightState() refuses the change.
      if (flightState_ == FS_ON_DECK || flightState_ == FS_STOPPED || flightState_ == FS_ROLLING)
        setFlightState(FS_FALLING);
      break;
    default: break;
  }
  return 0;
}

// --- Deck hold.

game_object_c* player_fighter_c::getHookedObject() const { return lookUp(hookedObject_); }

void player_fighter_c::setHookedObject(game_object_c* _object)
{
  // Holding the same deck again must not send it a release followed by a new hold. A null object
  // goes on and simply releases the present deck.
  if (_object && _object->getUID() == hookedObject_) return;
  releaseHookedObject();
  if (_object && _object->isAlive()) {
    hookedObject_ = _object->getUID();
    sendObjectMessage(_object, MSG_HOLD_DECK, 0.0f, nullptr);
  }
}

void player_fighter_c::releaseHookedObject()
{
  // A deck that can no longer be found gets no message; the uid is cleared either way.
  if (game_object_c* hooked = getHookedObject()) sendObjectMessage(hooked, MSG_RELEASE_DECK, 0.0f, nullptr);
  hookedObject_ = 0;
}

// --- Sensors.

void player_fighter_c::updateSensors()
{
  level_services_c* services = level();
  if (!services) return;
  const mat3x3_c& orientation = getOrientation();
  const vec3_c& up = orientation.getRow(1);
  const vec3_c& forward = orientation.getRow(2);
  const float h = getModelSize().y;
  // Both rays start one model height above the plane's position along its own up axis, so they
  // follow its bank and pitch.
  const vec3_c origin = getPosition() + up * h;
  const vec3_c groundRay = up * (h * GROUND_RAY_FACTOR);
  const vec3_c approachRay = up * APPROACH_DOWN + forward * APPROACH_AHEAD;
  // Water counts as ground just for planes that can land on it. The mask is fixed when the sensor
  // is made; moving the ray later does not change it.
  const unsigned groundMask = SENSOR_MASK | (params_.can_land_on_water ? WATER_MASK : 0u);
  if (groundSensor_) {
    // The sensor is made on the first call and moved afterwards. Should making it fail, the handle
    // stays 0 and the next call tries again.
    services->setSensorRay(groundSensor_, origin, groundRay);
  } else {
    groundSensor_ = services->createSensor(origin, groundRay, groundMask, true);
    if (groundSensor_) services->activateSensor(groundSensor_);
  }
  if (approachSensor_) {
    services->setSensorRay(approachSensor_, origin, approachRay);
  } else {
    // The look ahead ignores water even for planes that can land on it.
    approachSensor_ = services->createSensor(origin, approachRay, SENSOR_MASK, true);
    if (approachSensor_) services->activateSensor(approachSensor_);
  }
}

// --- Saves.

void player_fighter_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  level_services_c* services = level();
  const double now = services ? services->getGameTime() : 0.0;
  // The flight state goes into both kinds of record; the long part below is left out for a network
  // transfer.
  _out << flightState_ << ' ';
  const bool full = (_flags & NETWORK_FLAGS) == 0;
  if (full) {
    writeDouble(_out, impactTime_) << ' ' << activeWeapon_ << ' ';
    writeDouble(_out, flybyTime_) << ' ' << (firing_ ? 1 : 0) << ' ';
    for (double v : {heatTime_, heat_, heatRate_, coolRate_, hitCallbackTime_}) writeDouble(_out, v) << ' ';
    // The leading 0 tells load() that two sensor ids follow. Any other number there is itself the
    // ground sensor's id, with no second one after it.
    _out << 0 << ' ' << groundSensor_ << ' ' << approachSensor_ << ' ';
    writeDouble(_out, touchdownTime_) << ' ';
    for (int uid : {fxRolling_, fxFloating_, fxTouchdownGround_, sfxTouchdownGround_, fxTouchdownDeck_,
                    sfxTouchdownDeck_, fxTouchdownWater_, sfxTouchdownWater_})
      _out << uid << ' ';
    writeFloat(_out, bombfireCoeff_) << ' ';
    writeFloat(_out, playerAreaMargin_) << ' ';
    _out << (spareFlag_ ? 1 : 0) << ' ' << (gearUp_ ? 1 : 0) << ' ' << (flapsUp_ ? 1 : 0) << ' ';
    // One gun-spark handle per machine gun, 0 for a gun whose effect was never made (no effects
    // manager, or released by a kill).
    const size_t guns = weapons_.getBarrels().size();
    _out << guns << ' ';
    // The list is padded to the count just written, since load() reads exactly that many handles.
    for (size_t k = 0; k < guns; ++k) _out << (k < fxGunSparks_.size() ? fxGunSparks_[k] : 0) << ' ';
    _out << sfxGunSparks1_ << ' ' << sfxGunSparks2_ << ' ' << fxPlayerSmoke_ << ' ';
    _out << (collisionRestorePending_ ? 1 : 0) << ' ';
    // Stored as time since takeoff, which load() takes from its own clock: takeoff at 100 saved at
    // 130 writes 30. The other times in this record are absolute.
    writeDouble(_out, now - takeoffTime_) << ' ';
    params_.save(_out);
  }
  body_.save(_out, _flags);
  if (full) weapons_.save(_out);
  sounds_.save(_out, _flags);
  damage_.save(_out);
  _out << hudWeaponSlot_ << ' ';
}

void player_fighter_c::load(std::istream& _in, int _flags)
{
  reset();
  const app_c* app = application();
  view_ = int(std::llabs(app ? app->getSettings().general.playerView : VIEW_TPP) % 5);
  level_services_c* services = level();
  const double now = services ? services->getGameTime() : 0.0;
  int state = 0, firing = 0, sensor = 0;
  if (!(_in >> state >> impactTime_ >> activeWeapon_ >> flybyTime_ >> firing >> heatTime_ >> heat_ >> heatRate_ >>
        coolRate_ >> hitCallbackTime_ >> sensor))
    throw std::runtime_error(badRecordError);
  firing_ = firing != 0;
  // The level's sensor table is saved with the level, so the ids stay valid.
  groundSensor_ = sensor;
  if (sensor == 0 && !(_in >> groundSensor_ >> approachSensor_)) throw std::runtime_error(badRecordError);
  int spare = 0, gear = 0, flaps = 0;
  size_t sparks = 0;
  if (!(_in >> touchdownTime_ >> fxRolling_ >> fxFloating_ >> fxTouchdownGround_ >> sfxTouchdownGround_ >>
        fxTouchdownDeck_ >> sfxTouchdownDeck_ >> fxTouchdownWater_ >> sfxTouchdownWater_ >> bombfireCoeff_ >>
        playerAreaMargin_ >> spare >> gear >> flaps >> sparks))
    throw std::runtime_error(badRecordError);
  // A gun-spark count beyond any plane's guns is a damaged record, not an allocation to make.
  if (sparks > 1024) throw std::runtime_error(badRecordError);
  spareFlag_ = spare != 0;
  gearUp_ = gear != 0;
  flapsUp_ = flaps != 0;
  fxGunSparks_.assign(sparks, 0);
  for (int& uid : fxGunSparks_)
    if (!(_in >> uid)) throw std::runtime_error(badRecordError);
  int pending = 0;
  double sinceTakeoff = 0.0;
  if (!(_in >> sfxGunSparks1_ >> sfxGunSparks2_ >> fxPlayerSmoke_ >> pending >> sinceTakeoff))
    throw std::runtime_error(badRecordError);
  collisionRestorePending_ = pending != 0;
  takeoffTime_ = now - sinceTakeoff;
  if (!params_.load(_in)) throw std::runtime_error(badRecordError);
  // The body is rebuilt before the weapons because they are given its model through getEntity().
  body_.load(this, _in, _flags);
  applyDecal();
  weapons_.load(this, getEntity(), _in);
  sounds_.load(this, _in, _flags);
  // Called rather than assigning the field, so that the level, the camera and the collision bits
  // follow the loaded state. It reads params_ and body_, which is why both are loaded by now.
  setFlightState(state);
  damage_.load(_in, _flags);
  if (!(_in >> hudWeaponSlot_)) throw std::runtime_error(badRecordError);
  if (unit_hud_c* display = hud()) display->selectWeaponSlot(hudWeaponSlot_);
  createGunLights();
  createGearSounds();
}

void player_fighter_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c::saveLinks(_out, _flags);
  if ((_flags & NETWORK_FLAGS) == 0) {
    // A deck that has died is written as 0, the same as no deck, so the link is not restored.
    game_object_c* hooked = getHookedObject();
    _out << (hooked && hooked->isAlive() ? hooked->getUID() : 0u) << ' ';
  }
  children_.save(_out);
}

void player_fighter_c::loadLinks(std::istream& _in, int _flags)
{
  game_object_c::loadLinks(_in, _flags);
  // A transfer between peers carries no deck link (saveLinks leaves it out).
  if ((_flags & NETWORK_FLAGS) == 0) {
    uint32_t uid = 0;
    if (!(_in >> uid)) throw std::runtime_error(badRecordError);
    // A deck that no longer exists leaves the plane free.
    game_object_c* hooked = lookUp(uid);
    // The link is stored directly; unlike setHookedObject() this sends the deck no MSG_HOLD_DECK.
    hookedObject_ = hooked ? hooked->getUID() : 0;
  }
  children_.load(_in);
}

// --- Hits.

void player_fighter_c::passDamageToHud(unit_hud_c& _hud)
{
  _hud.setEnergyGauge(getNormalizedEnergy());
  // Slots for which the model has no damage element are left as they are on the display.
  for (int slot = 0; slot < damage_model_c::SLOT_COUNT; ++slot)
    if (damage_.slotElements[slot]) _hud.setDamageIndicator(slot, damage_.ratios[slot]);
}

bool player_fighter_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  level_services_c* services = level();
  float damage = _damage;
  // The difficulty factor is not applied from UNSTOPPABLE_DAMAGE up, so a blow meant to destroy
  // keeps its full strength.
  if (damage < UNSTOPPABLE_DAMAGE && services) damage *= services->getPlayerHitMultiplier();
  const app_c* app = application();
  if (app && app->getSettings().debug.immortal) return false;
  const vec3_c point = _point ? *_point : getPosition();
  if (entity_c* model = body_.getModel()) {
    mat4x3_c inverse;
    inverse.setInverse(model->getWorldTransformation());
    // The damage areas lie in the model's frame, so the world point is brought there first.
    damage_.hitNearestArea(transformPoint(point, inverse), damage);
  }
  if (!game_object_c::hit(damage, _shooter, &point)) return false;
  // An easy-mode factor below 1 gives back part of the lost performance: ratio 0.5 with factor
  // 0.75 gives a share of 0.75, and a max_speed_init of 200 then allows 150.
  const float e = 1.0f - (services ? services->getEasyModeFactor() : 1.0f);
  const float speedShare = std::clamp(damage_.ratios[1] + e, 0.0f, 1.0f);
  const float heatShare = std::clamp(damage_.ratios[3] + e, 0.0f, 1.0f);
  // Computed from max_speed_init and not from the present max_speed, so repeated hits do not
  // multiply their losses.
  params_.max_speed = params_.max_speed_init * speedShare;
  heatRate_ = params_.heat_rate_slow + (params_.heat_rate_fast - params_.heat_rate_slow) * heatShare;
  coolRate_ = params_.cool_rate_fast + (params_.cool_rate_slow - params_.cool_rate_fast) * heatShare;
  body_.addDamageMark(point);
  if (isKilled() || getEnergy() == 0.0f) {
    if (services) {
      services->forgetObject(this);
      services->setBerserkLevel(0.0f);
      services->setRadialBlur(0.0f);
    }
    // From here the order matters: effects, children and weapons go first, the explosion still
    // needs the body, the kill is announced, and kill() then releases what is left.
    removeEffects();
    children_.destroyAll();
    weapons_.clear();
    body_.explode();
    if (services && services->hasSession()) services->onMultiplayerKill(this, _shooter);
    kill();
    return true;
  }
  const double now = services ? services->getGameTime() : 0.0;
  // A burst of hits makes one call per HIT_CALLBACK_PERIOD; 0 means none was made yet, so the
  // first hit reports at once.
  if (hitCallbackTime_ == 0.0 || now - hitCallbackTime_ >= HIT_CALLBACK_PERIOD) {
    hitCallbackTime_ = now;
    callLevel("onPlayerFighterHit", {static_cast<double>(getUID()), getNormalizedEnergy()});
  }
  if (damage > SHAKE_THRESHOLD && services)
    services->shakeCamera(SHAKE_DURATION, std::min(damage * SHAKE_PER_DAMAGE, MAX_SHAKE));
  if (unit_hud_c* display = hud()) passDamageToHud(*display);
  return true;
}

bool player_fighter_c::hit_area(float _damage, game_object_c* _shooter, int _slot)
{
  vec3_c point = getPosition();
  entity_c* model = body_.getModel();
  // A slot out of range, or one the model lacks, falls back to the plane's position. The centre is
  // turned into a world point because hit() converts it back itself.
  if (_slot >= 0 && _slot < damage_model_c::SLOT_COUNT && damage_.slotElements[_slot] && model)
    point = transformPoint(damage_.slotElements[_slot]->getCentre(), model->getWorldTransformation());
  return hit(_damage, _shooter, &point);
}

// --- Views.

float player_fighter_c::followSpeed(double _now) const
{
  float speed = params_.camera_speed;
  // On the ground the camera follows at the reduced speed. After takeoff it rises over one second,
  // so half a second in it is midway between reduced and full.
  if (airborneTime_ == 0.0f) {
    speed *= GROUND_FOLLOW_FACTOR;
  } else {
    const double since = _now - airborneTime_;
    if (since < 1.0)
      speed *= GROUND_FOLLOW_FACTOR + (1.0f - GROUND_FOLLOW_FACTOR) * static_cast<float>(std::max(since, 0.0));
  }
  return speed;
}

float player_fighter_c::lookPitch(const input_actions_c* _actions) const
{
  level_services_c* services = level();
  const bool onSurface = params_.steers_heli || flightState_ != FS_FLYING;
  const bool scripted = services && !services->isMissionOver() && services->getScript();
  // The up control tilts the view just where it does not steer the nose, on a surface or with
  // steers_heli, and while a mission script runs. Views past VIEW_FPP_GLASSES keep a level look.
  if (!_actions || !onSurface || !scripted || view_ > VIEW_FPP_GLASSES) return 0.0f;
  if (_actions->getActionValue(action_look) != 0.0f) return 0.0f;
  return _actions->getActionValue(action_up) * 0.25f;
}

void player_fighter_c::attachCamera(unit_camera_c* _camera)
{
  level_services_c* services = level();
  // When the plane is not the viewed one the controller is dropped, but the body's visibility and
  // the horizon below are still set.
  unit_camera_c* controller = _camera && isViewPlayer() ? _camera : nullptr;
  if (controller) {
    if (controller->getMode() == 0 && view_ == VIEW_FLYBY) {
      const app_c* app = application();
      // The setting is wrapped at 4 here, not at 5 as in readScript() and load(), so a stored 4
      // gives view 0.
      view_ = std::abs(app ? app->getSettings().general.playerView : VIEW_TPP) % 4;
      if (view_ == VIEW_FPP_COCKPIT && params_.cockpit_model.empty()) view_ = VIEW_TPP;
    } else if (controller->getMode() == 2) {
      view_ = VIEW_FLYBY;
    }
    // Marks the view as already applied, so selectView() does not switch the camera a second time.
    appliedView_ = view_;
  }
  // The glasses view hides the plane's body, which would otherwise stand around the eye.
  body_.setVisible(!controller || view_ != VIEW_FPP_GLASSES);
  // The cockpit's own parts of the model ("invisible" nodes) show only from inside it.
  body_.showInvisibleParts(!(controller && view_ == VIEW_FPP_COCKPIT));
  unit_hud_c* display = hud();
  if (display)
    display->showHorizon(view_ <= VIEW_FPP_GLASSES, view_ == VIEW_FPP_COCKPIT || view_ == VIEW_FPP_GLASSES);
  if (!controller) return;
  const double now = services ? services->getGameTime() : 0.0;
  controller->setMaxSpeed(params_.max_speed);
  controller->setLevelHorizon(params_.steers_heli || flightState_ != FS_FLYING);
  controller->setFollowSpeed(followSpeed(now));
  // Both inside views sit on the pivot without a follow shift; the two outside views use a shift
  // of their own. In the flyby view the shift is left as it is.
  const bool firstPerson = view_ == VIEW_FPP_COCKPIT || view_ == VIEW_FPP_GLASSES;
  if (firstPerson) {
    controller->setFollowShift(vec3_c(0, 0, 0));
    controller->setPivot(params_.fpp_camera_pivot);
  } else if (view_ == VIEW_TPP) {
    controller->setFollowShift(params_.tpp_camera_shift);
  } else if (view_ == VIEW_TPP2) {
    controller->setFollowShift(params_.tpp2_camera_shift);
  }
  const vec3_c& gains = params_.tpp_camera_dynamic_shift;
  const bool dynamic = view_ == VIEW_TPP && (gains.x != 0.0f || gains.y != 0.0f || gains.z != 0.0f);
  controller->setDynamicShift(dynamic, view_ == VIEW_TPP ? &gains : nullptr);
  controller->setLookAmp(params_.look_amp);
  if (firstPerson) {
    // From inside the plane the eye does not wander; it still turns with the noise and a shake.
    controller->setNoise(controller->getNoiseRotation(), 0.0f);
    controller->setShakeAmounts(controller->getShakeRotation(), 0.0f);
  }
  hpb_c look = controller->getLookAngles();
  // The heading follows the game clock, which carries the camera around the plane; selectView()
  // keeps it turning.
  if (view_ == VIEW_TPP2) look.h = static_cast<float>(now);
  look.p = lookPitch(services ? services->getInputActions() : nullptr);
  controller->setLookAngles(look);
  if (!display) return;
  if (!params_.hud_script.empty()) display->loadCockpit(params_.hud_script.c_str());
  const char* from = params_.replace_texture_from.c_str();
  const char* to = params_.replace_texture_to.c_str();
  if (view_ == VIEW_FPP_COCKPIT && !params_.cockpit_model.empty()) {
    const vec3_c& o = params_.map_screen_o;
    // The map needs a screen position other than the origin, a screen size and an arrow size; with
    // one of them missing the cockpit is set up without it.
    const bool withMap = (o.x != 0.0f || o.y != 0.0f || o.z != 0.0f) && params_.map_screen_halfsize != 0.0f &&
                         params_.map_arrows_sca != 0.0f;
    const float map[5] = {o.x, o.y, o.z, params_.map_screen_halfsize, params_.map_arrows_sca};
    display->setCockpitModel(params_.cockpit_model.c_str(), params_.cockpit_fov, withMap ? map : nullptr, from, to,
                             getScriptFile().c_str());
  } else if (view_ == VIEW_FPP_GLASSES && !params_.glasses_model.empty()) {
    display->setCockpitModel(params_.glasses_model.c_str(), GLASSES_FOV, nullptr, from, to, "");
  } else {
    display->setCockpitModel("", params_.cockpit_fov, nullptr, from, to, "");
  }
  // The display has just been given another cockpit, so the ground state, the weapon slot and the
  // damage are sent to it again.
  display->setOnGround(flightState_ != FS_FLYING);
  display->selectWeaponSlot(hudWeaponSlot_);
  passDamageToHud(*display);
}

void player_fighter_c::detachCamera(unit_camera_c*)
{
  // Undoes what attachCamera() hid, whichever view was in use, so the plane is whole when another
  // camera sees it.
  body_.setVisible(true);
  body_.showInvisibleParts(true);
  if (unit_hud_c* display = hud()) {
    display->clearCockpit();
    display->showHorizon(false, false);
  }
}

void player_fighter_c::selectView(const input_actions_c& _actions)
{
  level_services_c* services = level();
  if (!services) return;
  const bool cockpit = !params_.cockpit_model.empty();
  // The key goes round cockpit, VIEW_TPP, glasses and back; the other views lead to the cockpit.
  // Without a cockpit model VIEW_TPP takes its place, and F1 has no effect.
  if (_actions.isActionPressed(action_camera)) {
    switch (view_) {
      case VIEW_FPP_COCKPIT: view_ = VIEW_TPP; break;
      case VIEW_TPP: view_ = VIEW_FPP_GLASSES; break;
      default: view_ = VIEW_FPP_COCKPIT; break;
    }
    if (view_ == VIEW_FPP_COCKPIT && !cockpit) view_ = VIEW_TPP;
  } else if (_actions.isActionPressed(action_f1)) {
    if (cockpit) view_ = VIEW_FPP_COCKPIT;
  } else if (_actions.isActionPressed(action_f2)) {
    view_ = VIEW_TPP;
  } else if (_actions.isActionPressed(action_f3)) {
    view_ = VIEW_FPP_GLASSES;
  } else if (_actions.isActionPressed(action_f4)) {
    view_ = VIEW_TPP2;
  } else if (_actions.isActionPressed(action_f5)) {
    view_ = VIEW_FLYBY;
  }
  const double now = services->getGameTime();
  // The camera is switched just on a change; doing it on each call would restart the flyby and
  // write the settings again and again.
  if (view_ != appliedView_) {
    if (view_ == VIEW_FLYBY) {
      vec3_c cameraPosition = getPosition();
      services->getViewCameraPosition(cameraPosition);
      services->setTrackCamera(this, cameraPosition, false);
      flybyTime_ = now;
    } else {
      services->setFollowCamera(this, false, true);
    }
    if (unit_camera_c* camera = services->getUnitCamera(0)) camera->snapNext();
    appliedView_ = view_;
    if (app_c* app = app_c::getInstance()) {
      // readScript() and load() start from this setting, so the next plane opens in the view
      // chosen here.
      app->getSettings().general.playerView = view_;
      app->saveSettings(true, false);
    }
  }
  unit_camera_c* camera = services->getUnitCamera(0);
  if (!camera) return;
  if (view_ == VIEW_TPP2) {
    hpb_c look = camera->getLookAngles();
    look.h = static_cast<float>(now);
    // When the period is over the camera point is moved ahead along the nose, so the plane flies
    // past it again.
    camera->setLookAngles(look);
  } else if (view_ == VIEW_FLYBY && now - flybyTime_ > FLYBY_PERIOD) {
    camera->setTrackPoint(getPosition() + getOrientation().getRow(2) * FLYBY_DISTANCE);
    flybyTime_ = now;
  }
}

void player_fighter_c::updateCameraSettings(const input_actions_c* _actions)
{
  level_services_c* services = level();
  unit_camera_c* camera = services ? services->getUnitCamera(0) : nullptr;
  if (!camera) return;
  hpb_c look = camera->getLookAngles();
  // Only the pitch is replaced; the heading that the turning view sets stays as it is.
  look.p = lookPitch(_actions);
  camera->setLookAngles(look);
  camera->setFollowSpeed(followSpeed(services->getGameTime()));
}

// --- Secondary weapons.

void player_fighter_c::chooseWeaponSlot(int _kind)
{
  // Bombs are slot 1 and torpedoes slot 2; other kinds, missiles among them, fall on slot 0.
  hudWeaponSlot_ = _kind == KIND_BOMB ? 1 : _kind == KIND_TORPEDO ? 2 : 0;
  if (unit_hud_c* display = hud()) display->selectWeaponSlot(hudWeaponSlot_);
  if (activeWeapon_ != _kind) activeWeapon_ = _kind;
}

void player_fighter_c::selectSecondaryWeapon(const input_actions_c& _actions)
{
  // Zero stands for no choice: asking for a weapon the plane does not carry leaves the present one
  // active.
  int choice = 0;
  if (_actions.isActionPressed(action_change_secondary)) {
    const bool missile = weapons_.hasWeapon(KIND_MISSILE);
    // The key steps from missile to bomb to torpedo and back to missile. When the next kind is not
    // carried it falls back to missiles, and without those nothing changes.
    if (activeWeapon_ == KIND_MISSILE)
      choice = weapons_.hasWeapon(KIND_BOMB) ? KIND_BOMB : missile ? KIND_MISSILE : 0;
    else if (activeWeapon_ == KIND_BOMB)
      choice = weapons_.hasWeapon(KIND_TORPEDO) ? KIND_TORPEDO : missile ? KIND_MISSILE : 0;
    else
      choice = missile ? KIND_MISSILE : 0;
  } else if (_actions.isActionPressed(action_weapon1)) {
    choice = weapons_.hasWeapon(KIND_MISSILE) ? KIND_MISSILE : 0;
  } else if (_actions.isActionPressed(action_weapon2)) {
    choice = weapons_.hasWeapon(KIND_BOMB) ? KIND_BOMB : 0;
  } else if (_actions.isActionPressed(action_weapon3)) {
    choice = weapons_.hasWeapon(KIND_TORPEDO) ? KIND_TORPEDO : 0;
  }
  if (choice) chooseWeaponSlot(choice);
}

// --- Wingmen.

std::vector<game_object_c*> player_fighter_c::getWingmen() const
{
  std::vector<game_object_c*> list;
  // Wingmen that are gone are passed over, but their uids stay in the list and still count toward
  // MAX_WINGMEN.
  for (uint32_t uid : wingmen_)
    if (game_object_c* jet = lookUp(uid)) list.push_back(jet);
  return list;
}

void player_fighter_c::handleWingmanCommands(const input_actions_c& _actions)
{
  std::vector<wingman_c*> jets;
  for (game_object_c* object : getWingmen())
    if (wingman_c* jet = dynamic_cast<wingman_c*>(object)) jets.push_back(jet);
  if (jets.empty()) return;
  if (_actions.isActionPressed(action_attack)) {
    unit_hud_c* display = hud();
    game_object_c* target = display ? display->getFirstTarget() : nullptr;
    // The second target serves when the display has no first one.
    if (!target && display) target = display->getSecondTarget();
    if (target) {
      for (wingman_c* jet : jets) {
        // Old orders are cleared first, so the attack does not queue behind them or mix with them.
        jet->aiClearOrders();
        jet->aiAttack(target, false);
      }
    }
    // The script is told even when there was no target; it then gets 0 and the jets keep their
    // orders.
    callLevel("onCommandAttack", {target ? static_cast<double>(target->getUID()) : 0.0});
  }
  if (_actions.isActionPressed(action_help)) {
    for (wingman_c* jet : jets) {
      jet->aiClearOrders();
      jet->aiGuard(this, jet->getGuardRadius1(), jet->getGuardRadius2());
    }
    callLevel("onCommandHelp", {});
  }
  if (_actions.isActionPressed(action_follow)) {
    // Gives the same guard order as the help command; the two differ in the callback the level
    // script receives.
    for (wingman_c* jet : jets) {
      jet->aiClearOrders();
      jet->aiGuard(this, jet->getGuardRadius1(), jet->getGuardRadius2());
    }
    callLevel("onCommandFollow", {});
  }
  if (_actions.isActionPressed(action_patrol)) {
    // The patrol is centred on where the player is at the command and does not move along with the
    // plane.
    const vec3_c position = getPosition();
    for (wingman_c* jet : jets) {
      jet->aiClearOrders();
      jet->aiPatrol(position, jet->getPatrolRadius());
    }
    callLevel("onCommandPatrol", {position.x, position.y, position.z});
  }
}

void player_fighter_c::addWingman(game_object_c* _jet)
{
  wingman_c* jet = dynamic_cast<wingman_c*>(_jet);
  if (!jet) return;
  // A full list refuses the jet and tells why; the jet then gets no leader either.
  if (wingmen_.size() >= MAX_WINGMEN) {
    if (level_services_c* services = level())
      services->tellRefused("addWingman", formatString(TOO_MANY_WINGMEN, wingmen_.size()).c_str());
    return;
  }
  wingmen_.push_back(_jet->getUID());
  jet->setPlayerLeader(this);
}

void player_fighter_c::removeWingman(game_object_c* _jet)
{
  wingman_c* jet = dynamic_cast<wingman_c*>(_jet);
  if (!jet) return;
  // Erases all entries with this uid, so a jet that was added twice is gone after one call.
  wingmen_.erase(std::remove(wingmen_.begin(), wingmen_.end(), _jet->getUID()), wingmen_.end());
  jet->setPlayerLeader(nullptr);
}

void player_fighter_c::eraseWingmen()
{
  // The leader links are cut before the list is emptied, because getWingmen() reads that list.
  for (game_object_c* object : getWingmen())
    if (wingman_c* jet = dynamic_cast<wingman_c*>(object)) jet->setPlayerLeader(nullptr);
  wingmen_.clear();
}

// --- Script methods.

void player_fighter_c::installWeapon(int _type) { weapons_.installWeapon(_type, -1); }

void player_fighter_c::activateWeapon(int _kind)
{
  // Changes the active weapon alone; chooseWeaponSlot() also moves the display's slot.
  if (_kind != activeWeapon_) activeWeapon_ = _kind;
}

bool player_fighter_c::reloadWeapon() { return weapons_.refillAmmo(); }

void player_fighter_c::resetPosition()
{
  level_services_c* services = level();
  // The plane can be put back just while the ground sensor touches something, since the deck is
  // found through what it hits.
  if (!services || !groundSensor_ || !services->sensorHasHit(groundSensor_)) return;
  collider_c* hit = services->getSensorHit(groundSensor_);
  const std::string name = hit ? hit->getName() : std::string();
  // An object's collider is expected to be named '#' and its uid, so "#42" leads to object 42;
  // terrain and other names end the call here.
  if (name.size() < 2 || name[0] != '#') return;
  char* end = nullptr;
  const unsigned long uid = std::strtoul(name.c_str() + 1, &end, 10);
  // Rejects a name without digits after the '#', uid 0 and numbers too large for a uid.
  if (end == name.c_str() + 1 || uid == 0 || uid > UINT32_MAX) return;
  game_object_c* deck = lookUp(static_cast<uint32_t>(uid));
  if (!deck) return;
  vec3_c position = deck->getNamedNullPosition(RESET_NULL);
  // Half the model's height plus a small lift puts the plane above the deck's node instead of
  // inside the deck.
  position.y += getModelSize().y * 0.5f + RESET_LIFT;
  setPosition(position);
  // Both speeds are cleared before the new place is passed to the body, so the plane does not
  // carry its old motion onto the deck.
  setLinearVelocity(vec3_c(0, 0, 0));
  setAngularVelocity(vec3_c(0, 0, 0));
  applyTransformation();
  callLevel("onPlaneResetPosition", {static_cast<double>(getUID())});
}
