// Level services of the two view slots: the game cameras, the attached units, the update of a
// view, resetting a slot, the follow, track, first-person and stationary cameras, camera
// animations and their end, a unit that goes, the shake and the key-framed camera paths.

#include "app/object/app_object.h"
#include "game/mission/game_camera.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/scene_tree.h"
#include "scene/camera.h"

// Drives two view slots, each holding a camera, the uid of the unit it follows, the uid of an
// animation's target and the uid of the unit to return to afterwards. The calls that choose a new
// view first end the running animation with stopAnimation, then clear the slot with resetView,
// then fill it; the order matters because stopAnimation may hand the view back to the earlier
// unit. updateView later moves the camera from what the slot holds. Units are looked up by uid at
// each use, so one the manager no longer finds reads as null.
level_camera_c* state_game_c::getView(int _slot) const
{
  // The index is checked before views_ is read, so a bad slot gives null just as a slot without a
  // camera does, and callers need one test for both.
  return _slot == 0 || _slot == 1 ? views_[_slot].camera.get() : nullptr;
}

unit_camera_c* state_game_c::getUnitCamera(int _slot)
{
  level_camera_c* view = getView(_slot);
  return view ? view->getGameCamera() : nullptr;
}

camera_c* state_game_c::getViewCamera(int _slot)
{
  level_camera_c* view = getView(_slot);
  return view ? view->getCamera() : nullptr;
}

bool state_game_c::getViewCameraPosition(vec3_c& _position) const
{
  camera_c* camera = views_[0].camera ? views_[0].camera->getCamera() : nullptr;
  // The output is written only on success; otherwise the caller's vector keeps its value.
  if (!camera) return false;
  _position = camera->getWorldPosition();
  return true;
}

// The member pointer picks which of the slot's uids is looked up, so the three getters share one
// range check. Null does not prove that the field is empty: a nonzero uid the manager cannot find
// gives null too.
game_object_c* state_game_c::findSlotUnit(int _slot, uint32_t view_slot_s::*_unit) const
{
  if (_slot != 0 && _slot != 1) return nullptr;
  const uint32_t uid = views_[_slot].*_unit;
  return uid && objects_ ? objects_->findRegistered(uid) : nullptr;
}

game_object_c* state_game_c::getViewObject(int _slot) const { return findSlotUnit(_slot, &view_slot_s::object); }

game_object_c* state_game_c::getViewReturnObject(int _slot) const
{
  return findSlotUnit(_slot, &view_slot_s::returnObject);
}

game_object_c* state_game_c::getViewTarget(int _slot) const { return findSlotUnit(_slot, &view_slot_s::target); }

bool state_game_c::viewNeedsUpdate(int _view) const
{
  const level_camera_c* camera = getView(_view);
  return camera && camera->needsUpdate();
}

void state_game_c::updateView(double _time, int _view, bool _force)
{
  if (_view != 0 && _view != 1) return;
  view_slot_s& slot = views_[_view];
  if (!slot.camera) return;
  // An unforced call that comes too soon is dropped unless the camera asks for an update. No time
  // is lost, because lastUpdate stays put and the next step spans the gap.
  if (!_force && !slot.camera->needsUpdate() && _time - slot.lastUpdate < MIN_VIEW_UPDATE_STEP) return;
  if (_view == 1) {
    const app_c* app = app_c::getInstance();
    const bool enabled = app ? app->getSettings().render.secondaryCam : render_settings_s().secondaryCam;
    // The hold time keeps the second view running for a while after it has lost its unit.
    secondaryActive_ = enabled && (getViewTarget(1) || getViewObject(1) || _time < secondaryViewHold_);
    if (!secondaryActive_) {
      // Idle time is written off here; otherwise the first step after the view wakes would be as
      // long as the whole pause.
      slot.lastUpdate = _time;
      return;
    }
  }
  if (game_object_c* target = getViewTarget(_view)) {
    if (slot.camera->isAnimating()) {
      if (entity_c* entity = target->getEntity()) {
        // The animation moves about the target's heading, level whatever the target's attitude.
        mat4x3_c around;
        around.setRotation(hpb_c(hpb_c(entity->getWorldTransformation().getRow(2)).h, 0.0f, 0.0f));
        around.getTranslation() = entity->getWorldPosition();
        slot.camera->follow(around, around);
      }
    } else {
      // The animation has run out but its target is still set. Ending it may put the earlier unit
      // back into slot.object, which the block below then follows in this same update.
      stopAnimation(_view != 0);
    }
  }
  if (game_object_c* object = getViewObject(_view)) {
    if (entity_c* entity = object->getEntity()) {
      const mat4x3_c& unit = entity->getWorldTransformation();
      slot.camera->follow(slot.lookAt ? slot.lookAt->getWorldTransformation() : unit, unit);
    }
    slot.camera->setSpeed(object->getLinearVelocity().getMagnitude());
  }
  slot.camera->advance(float(_time - slot.lastUpdate), _force);
  // A forced update leaves lastUpdate alone, so the next regular step still starts from the same
  // moment. With lastUpdate 10.0, a forced call at 10.5 advances by 0.5 and a regular one at 11.0
  // by 1.0.
  if (!_force) slot.lastUpdate = _time;
}

void state_game_c::releaseViews() noexcept
{
  // The game cameras own cameras that sit in the scene: they go before it.
  for (view_slot_s& slot : views_) slot = view_slot_s();
}

// Empties the slot of its followed unit, return unit and look-at entity, but not of slot.target,
// which is left to stopAnimation. The unit is detached before the uids are zeroed, since the
// lookup needs them.
void state_game_c::resetView(int _slot)
{
  if (_slot != 0 && _slot != 1) return;
  view_slot_s& slot = views_[_slot];
  if (slot.object != 0) {
    if (game_object_c* object = getViewObject(_slot))
      object->detachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
    if (_slot == 1) secondaryViewHold_ = clock_.gameTime + SECONDARY_VIEW_HOLD;
  }
  slot.object = slot.returnObject = 0;
  slot.lookAt = nullptr;
  if (slot.camera) {
    if (_slot == 0) slot.camera->levelOrientation();
    slot.camera->resetState();
  }
  if (_slot == 0 && hud_) hud_->showHorizon(false, false);
}

void state_game_c::setTrackCamera(game_object_c* _object, const vec3_c& _point, bool _view)
{
  // Refused values return before the slot is touched, so the current view goes on unchanged.
  if (!takesValues("setTrackCamera", {_point})) return;
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  stopAnimation(_view);
  resetView(index);
  if (slot.camera) {
    slot.camera->setTrackPoint(_point);
    slot.camera->setMode(CAM_TRACK);
  }
  // Without a unit the camera still tracks the point, with nothing attached.
  if (!_object) return;
  slot.object = _object->getUID();
  if (entity_c* entity = _object->getEntity()) slot.lookAt = findEntityByPath(entity, CAMERA_TARGET_NAME);
  _object->attachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
}

void state_game_c::setFollowCamera(game_object_c* _object, bool _view, bool _force)
{
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  // The slot's uids, not the units they resolve to: a followed unit that was killed and pooled
  // still holds the view until it is deleted or released.
  if (!_force && (slot.object != 0 || slot.target != 0)) return;
  stopAnimation(_view);
  resetView(index);
  if (slot.camera) slot.camera->setMode(CAM_FOLLOW);
  if (!_object) return;
  slot.object = _object->getUID();
  if (entity_c* entity = _object->getEntity()) slot.lookAt = findEntityByPath(entity, CAMERA_TARGET_NAME);
  _object->attachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
  // A camera that asks for an update is placed at once, without waiting for the next regular call;
  // the request also passes the minimum-step test in updateView.
  if (slot.camera && slot.camera->needsUpdate()) updateView(clock_.gameTime, index, false);
}

// Ends the slot's animation and gives the view back to the unit that had it before, in the
// camera's present mode. With no unit to return to, it only clears the target and, for slot 0, the
// cut-scene flag.
void state_game_c::stopAnimation(bool _view)
{
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  if (index == 0) clock_.cameraAnimation = false;
  slot.target = 0;
  game_object_c* back = getViewReturnObject(index);
  // Cleared before the hand-back: the two camera calls below run stopAnimation again, and a uid
  // still set here would make them call each other without end.
  slot.returnObject = 0;
  if (!back) return;
  // A slot without a game camera follows, as a new one does.
  const int mode = slot.camera ? slot.camera->getMode() : int(CAM_FOLLOW);
  if (mode == CAM_FOLLOW)
    setFollowCamera(back, _view, true);
  else if (mode == CAM_TRACK)
    setTrackCamera(back, slot.camera->getTrackPoint(), _view);
}

void state_game_c::cameraSetTarget(game_object_c* _target, bool _view)
{
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  // In follow or track mode this puts the earlier unit back into slot.object, so one animation can
  // replace another without losing it. With unit 7 followed, animating on 9 leaves object 0,
  // returnObject 7 and target 9; animating on 12 next restores 7, then stores it as returnObject
  // again.
  stopAnimation(_view);
  const uint32_t followed = slot.object;
  resetView(index);
  // Has to follow resetView, which zeroes returnObject.
  slot.returnObject = followed;
  slot.target = _target ? _target->getUID() : 0;
}

void state_game_c::cameraAnimate(game_object_c* _target, const hpb_c& _fromAngles, const hpb_c& _toAngles,
                                 const vec3_c& _from, const vec3_c& _to, float _duration, bool _cutScene, bool _view)
{
  if (!takesValues("cameraAnimate", {_fromAngles, _toAngles, _from, _to, _duration})) return;
  cameraSetTarget(_target, _view);
  if (level_camera_c* camera = viewSlot(_view).camera.get())
    camera->animate(_fromAngles, _toAngles, _from, _to, _duration);
  // Set last, because cameraSetTarget runs stopAnimation, which clears this flag for slot 0.
  if (!_view && _cutScene) clock_.cameraAnimation = true;
}

void state_game_c::cameraAnimateCurrent(const hpb_c& _fromAngles, const hpb_c& _toAngles, const vec3_c& _from,
                                        const vec3_c& _to, float _duration, bool _cutScene, bool _view)
{
  if (!takesValues("cameraAnimateCurrent", {_fromAngles, _toAngles, _from, _to, _duration})) return;
  const int index = _view ? 1 : 0;
  // A unit still waiting to get the view back means an earlier animation holds the slot, so the
  // new one is refused.
  if (getViewReturnObject(index)) return;
  // Only a followed unit that is absent, killed or without energy makes way for the animation,
  // which is still aimed at it while the manager holds it.
  game_object_c* followed = getViewObject(index);
  if (followed && !followed->isKilled() && followed->getEnergy() > 0.0f) return;
  cameraAnimate(followed, _fromAngles, _toAngles, _from, _to, _duration, _cutScene, _view);
}

// The slot ends up with neither a unit nor a target, so updateView only advances the camera and
// never makes it follow. The two callers differ in the mode they pass.
void state_game_c::placeFixedCamera(const vec3_c& _position, const vec3_c& _direction, int _mode, bool _view)
{
  const int index = _view ? 1 : 0;
  stopAnimation(_view);
  resetView(index);
  mat4x3_c placement(lookRotation(_direction));
  placement.getTranslation() = _position;
  if (level_camera_c* camera = views_[index].camera.get()) camera->place(placement, _mode);
}

void state_game_c::setFPPCamera(const vec3_c& _position, const vec3_c& _direction, bool _view)
{
  if (!takesValues("setFPPCamera", {_position, _direction})) return;
  placeFixedCamera(_position, _direction, CAM_FREE, _view);
}

void state_game_c::setStationaryCamera(const vec3_c& _position, const vec3_c& _direction, bool _view)
{
  if (!takesValues("setStationaryCamera", {_position, _direction})) return;
  placeFixedCamera(_position, _direction, CAM_FIXED, _view);
}

void state_game_c::onObjectDeleted(game_object_c* _object)
{
  if (!_object) return;
  const uint32_t uid = _object->getUID();
  for (int index = 0; index < 2; ++index) {
    view_slot_s& slot = views_[index];
    // The target is tested first: ending the animation can bring the return unit back into
    // slot.object, and if that is the same unit, the next test clears it again.
    if (slot.target == uid) stopAnimation(index != 0);
    if (slot.object == uid) {
      _object->detachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
      // The same hold as in resetView, so the second view does not go dark the moment its unit is
      // deleted.
      if (index == 1) secondaryViewHold_ = clock_.gameTime + SECONDARY_VIEW_HOLD;
      slot.object = slot.returnObject = 0;
      slot.lookAt = nullptr;
      if (index == 0) {
        if (slot.camera) slot.camera->levelOrientation();
        if (hud_) hud_->showHorizon(false, false);
      }
      if (slot.camera) slot.camera->resetState();
    }
    // Covers a unit that was only waiting for an animation to end; its uid must not be looked up
    // once it is gone.
    if (slot.returnObject == uid) slot.returnObject = 0;
  }
  removeGroundEffects(_object);
}

void state_game_c::shakeCamera(float _duration, float _strength)
{
  if (level_camera_c* view = getView(0)) view->shake(_duration, _strength);
}

void state_game_c::cameraStartMovePath(bool _cutScene, bool _view, bool _spline)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->startMovePath(_cutScene, _spline);
  // Only the main view marks a cut scene; stopAnimation on slot 0 clears the mark.
  if (_cutScene && !_view) clock_.cameraAnimation = true;
}

void state_game_c::cameraStartRotationPath(int _mode, bool _cutScene, bool _view, bool _spline)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->startRotationPath(_mode, _cutScene, _spline);
  if (_cutScene && !_view) clock_.cameraAnimation = true;
}

void state_game_c::cameraStartFOVPath(bool _cutScene, bool _view, bool _spline)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->startFOVPath(_cutScene, _spline);
  if (_cutScene && !_view) clock_.cameraAnimation = true;
}

// Takes the result of adding a path key and reports a refusal under the name of the call, with the
// track's key limit in the message.
void state_game_c::keyAdded(bool _added, const char* _call)
{
  if (_added) return;
  tellOnce(PATH_KEY_REFUSED, _call,
           [&] { return std::string(formatString(TOO_MANY_PATH_KEYS, _call, camera_track_c::MAX_KEYS)); });
}

void state_game_c::cameraAddMovePath(const vec3_c& _position, float _step, int _curve, bool _view)
{
  if (!takesValues("cameraAddMovePath", {_position, _step})) return;
  if (level_camera_c* camera = viewSlot(_view).camera.get())
    keyAdded(camera->addMovePath(_position, _step, _curve), "cameraAddMovePath");
}

void state_game_c::cameraAddRotationPath(const vec3_c& _angles, float _step, int _curve, bool _view)
{
  if (!takesValues("cameraAddRotationPath", {_angles, _step})) return;
  if (level_camera_c* camera = viewSlot(_view).camera.get())
    keyAdded(camera->addRotationPath(_angles, _step, _curve), "cameraAddRotationPath");
}

void state_game_c::cameraAddFOVPath(float _fov, float _step, int _curve, bool _view)
{
  if (!takesValues("cameraAddFOVPath", {_fov, _step})) return;
  if (level_camera_c* camera = viewSlot(_view).camera.get())
    keyAdded(camera->addFOVPath(_fov, _step, _curve), "cameraAddFOVPath");
}

void state_game_c::cameraSetFOV(float _fov, bool _view)
{
  if (!takesValues("cameraSetFOV", {_fov})) return;
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->setFOV(_fov);
}

float state_game_c::cameraGetFOV(bool _view) const
{
  const level_camera_c* camera = viewSlot(_view).camera.get();
  // Zero stands for a slot without a camera.
  return camera ? camera->getFOV() : 0.0f;
}

void state_game_c::cameraClearPaths(bool _position, bool _rotation, bool _fov, bool _view)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->clearPaths(_position, _rotation, _fov);
}
