// Level services of the two view slots: the game cameras, the attached units, the update of a
// view, resetting a slot, the follow and track cameras, the end of a camera animation, the shake
// and the key-framed camera paths.

#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/scene_tree.h"
#include "scene/camera.h"

level_camera_c* state_game_c::getView(int _slot) const
{
  return _slot == 0 || _slot == 1 ? views_[_slot].camera.get() : nullptr;
}

camera_c* state_game_c::getViewCamera(int _slot)
{
  level_camera_c* view = getView(_slot);
  return view ? view->getCamera() : nullptr;
}

bool state_game_c::getViewCameraPosition(vec3_c& _position) const
{
  camera_c* camera = views_[0].camera ? views_[0].camera->getCamera() : nullptr;
  if (!camera) return false;
  _position = camera->getWorldPosition();
  return true;
}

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
  slot.camera->advance(float(_time - slot.lastUpdate), _force);
  if (!_force) slot.lastUpdate = _time;
}

void state_game_c::releaseViews() noexcept
{
  // The game cameras own cameras that sit in the scene: they go before it.
  for (view_slot_s& slot : views_) slot = view_slot_s();
}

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
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  stopAnimation(_view);
  resetView(index);
  if (slot.camera) {
    slot.camera->setTrackPoint(_point);
    slot.camera->setMode(level_camera_c::TRACK);
  }
  if (!_object) return;
  slot.object = _object->getUID();
  if (entity_c* entity = _object->getEntity()) slot.lookAt = findEntityByPath(entity, CAMERA_TARGET_NAME);
  _object->attachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
}

void state_game_c::setFollowCamera(game_object_c* _object, bool _view, bool _force)
{
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  if (!_force && (getViewObject(index) || getViewTarget(index))) return;
  stopAnimation(_view);
  resetView(index);
  if (slot.camera) slot.camera->setMode(level_camera_c::FOLLOW);
  if (!_object) return;
  slot.object = _object->getUID();
  if (entity_c* entity = _object->getEntity()) slot.lookAt = findEntityByPath(entity, CAMERA_TARGET_NAME);
  _object->attachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
  if (slot.camera && slot.camera->needsUpdate()) updateView(clock_.gameTime, index, false);
}

void state_game_c::stopAnimation(bool _view)
{
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  if (slot.camera) slot.camera->stopAnimation();
  if (index == 0) clock_.cameraAnimation = false;
  slot.target = 0;
  game_object_c* back = getViewReturnObject(index);
  slot.returnObject = 0;
  if (!back) return;
  // A slot without a game camera follows, as a new one does.
  const int mode = slot.camera ? slot.camera->getMode() : level_camera_c::FOLLOW;
  if (mode == level_camera_c::FOLLOW)
    setFollowCamera(back, _view, true);
  else if (mode == level_camera_c::TRACK)
    setTrackCamera(back, slot.camera->getTrackPoint(), _view);
}

void state_game_c::cameraSetTarget(game_object_c* _target, bool _view)
{
  const int index = _view ? 1 : 0;
  view_slot_s& slot = views_[index];
  stopAnimation(_view);
  const uint32_t followed = slot.object;
  resetView(index);
  slot.returnObject = followed;
  slot.target = _target ? _target->getUID() : 0;
}

void state_game_c::shakeCamera(float _strength, float _duration)
{
  if (level_camera_c* view = getView(0)) view->shake(_strength, _duration);
}

void state_game_c::cameraStartMovePath(bool _cutScene, bool _view, bool _spline)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->startMovePath(_cutScene, _spline);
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

void state_game_c::cameraAddMovePath(const vec3_c& _position, float _step, int _curve, bool _view)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->addMovePath(_position, _step, _curve);
}

void state_game_c::cameraAddRotationPath(const vec3_c& _angles, float _step, int _curve, bool _view)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->addRotationPath(_angles, _step, _curve);
}

void state_game_c::cameraAddFOVPath(float _fov, float _step, int _curve, bool _view)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->addFOVPath(_fov, _step, _curve);
}

void state_game_c::cameraSetFOV(float _fov, bool _view)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->setFOV(_fov);
}

float state_game_c::cameraGetFOV(bool _view) const
{
  const level_camera_c* camera = viewSlot(_view).camera.get();
  return camera ? camera->getFOV() : 0.0f;
}

void state_game_c::cameraClearPaths(bool _position, bool _rotation, bool _fov, bool _view)
{
  if (level_camera_c* camera = viewSlot(_view).camera.get()) camera->clearPaths(_position, _rotation, _fov);
}
