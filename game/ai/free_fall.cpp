/*
 * Gives a dropped round its common life: it is filled from a script or a saved record, falls in
 * timed steps, collides, and ends in onDeath, which finishes with kill. The steps share the body's
 * rigid body, which may be missing, so each one that uses it tests for it first. Game time comes
 * from the level and is 0 without one. Once collide has given false the round is dead, and its
 * caller must not go on to the other steps.
 */
#include "game/ai/free_fall.h"

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/flight_body.h"
#include "game/ai/missile.h"
#include "game/ai/object_construction.h"
#include "game/ai/ordnance.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/object_collisions.h"
#include "scene/null_object.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/world.h"

free_fall_round_c::free_fall_round_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script,
                                     std::istream* _in, int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
}

void free_fall_round_c::construct(script_c* _script, std::istream* _in, int _flags)
{
  constructOrReset(
      _script, _in, [&](std::istream& _record) { load(_record, _flags); }, [&](script_c& _s) { readScript(_s); },
      [&] { reset(); });
}

void free_fall_round_c::resetQuietly() noexcept
{
  ::resetQuietly([&] { reset(); });
}

void free_fall_round_c::kill()
{
  reset();
  game_object_c::kill();
}

level_services_c* free_fall_round_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

double free_fall_round_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

void free_fall_round_c::resetRound()
{
  cameraRotSpeed_ = DEFAULT_ROT_SPEED;
  cameraShift_ = vec3_c(0, 6, -15);
  launchTime_ = 0.0;
  lastStepTime_ = 0.0;
  lastNetworkTime_ = 0.0;
  // The reset value is 0; DEFAULT_TIME_TO_LIVE comes in when readRoundKeys finds no key. Drag and
  // turn limits are not touched here, because the script or the record overwrites both.
  timeToLive_ = 0.0f;
  body_.release();
  sounds_.release();
}

void free_fall_round_c::readRoundKeys(script_c& _script)
{
  cameraRotSpeed_ = _script.getTableFloat("follow_camera_params", "rot_speed", DEFAULT_ROT_SPEED);
  cameraShift_ = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  setRamDamage(_script.getFloat("power", 0.0f));
  setBlastRadius(_script.getFloat("range", 0.0f));
  timeToLive_ = _script.getFloat("time_to_live", DEFAULT_TIME_TO_LIVE);
  drag_ = _script.getFloat("drag_coeff", 0.0f);
  turnLimits_.y = _script.getFloat("air_yaw", 0.0f);
  turnLimits_.x = _script.getFloat("air_pitch", 0.0f);
  turnLimits_.z = _script.getFloat("air_roll", 0.0f);
}

void free_fall_round_c::buildRound(script_c& _script)
{
  body_.readScript(this, _script, object_body_c::STATE_INTACT, float(now()));
  sounds_.readScript(this, _script, 0);
  // lifeOver counts from here: a round launched at 100 s with 5 s to live is over once the time
  // passes 105 s.
  launchTime_ = now();
  if (getRamDamage() > ordnance::MIN_POWER && getMaxEnergy() < 1.0f) setFragile(true);
  keepOwnGravity();
}

void free_fall_round_c::keepOwnGravity()
{
  // fallStepWhenDue applies the world's gravity itself, so leaving the body's own gravity on would
  // count it twice.
  if (rigid_body_c* rigid = body_.getBody()) rigid->setGravityMode(false);
}

void free_fall_round_c::destroySelf()
{
  const vec3_c at = getPosition();
  hit(LETHAL_DAMAGE, nullptr, &at);
}

bool free_fall_round_c::collide()
{
  level_services_c* services = level();
  if (object_collisions_c* collisions = services ? services->getCollisions() : nullptr) {
    if (rigid_body_c* rigid = body_.getBody()) collisions->collide(rigid, this, body_.getCollider());
    // The collision can hit and kill the round, so its state is read again afterwards. Without a
    // level or a collision handler the round counts as alive.
    if (isKilled() || getEnergy() == 0.0f) return false;
  }
  return true;
}

void free_fall_round_c::fallStepWhenDue(double _now)
{
  rigid_body_c* rigid = body_.getBody();
  if (!rigid || _now < lastStepTime_ + PHYSICS_PERIOD) return;
  // A last step time of 0 means no step was taken yet; without this case a round dropped at 300 s
  // would fall for 300 s at once. Later steps use the real gap: 0.13 s after the last one, dt is
  // 0.13.
  const double dt = lastStepTime_ == 0.0 ? PHYSICS_PERIOD : _now - lastStepTime_;
  lastStepTime_ = _now;
  const world_c* world = rigid->getWorld();
  const vec3_c gravity = world ? world->getGravity() : vec3_c(0, 0, 0);
  ordnance::fallStep(*rigid, gravity, drag_, turnLimits_, float(dt));
}

void free_fall_round_c::writeRoundValues(std::ostream& _out) const
{
  // The order y, x, z must stay the same as in readRoundValues, since the record holds bare
  // numbers without names.
  for (float value : {turnLimits_.y, turnLimits_.x, turnLimits_.z, timeToLive_, cameraRotSpeed_})
    writeFloat(_out, value) << ' ';
  writeVec3(_out, cameraShift_) << ' ';
  writeFloat(_out, drag_) << ' ';
  writeDouble(_out, launchTime_) << ' ';
}

void free_fall_round_c::readRoundValues(std::istream& _in)
{
  for (float* value : {&turnLimits_.y, &turnLimits_.x, &turnLimits_.z, &timeToLive_, &cameraRotSpeed_})
    ordnance::readValue(_in, *value);
  ordnance::readValue(_in, cameraShift_);
  ordnance::readValue(_in, drag_);
  ordnance::readValue(_in, launchTime_);
}

void free_fall_round_c::onDeath(bool _explodes)
{
  level_services_c* services = level();
  if (services) services->forgetObject(this);
  if (_explodes) {
    body_.explode();
    // The blast needs the round's position and power, so it comes before kill, whose reset
    // releases the round's parts.
    if (ordnance::hasBlast(*this)) ordnance::blast(*this, ordnance::OWN_SIDE_SPARED);
  } else {
    body_.release();
  }
  if (services && services->hasSession()) services->onMultiplayerKill(this, nullptr);
  kill();
}

// --- Placement, camera and messages.

void free_fall_round_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void free_fall_round_c::syncTransform() { flight_body::syncTransform(*this, body_, children_); }

entity_c* free_fall_round_c::getEntity() { return body_.getModel(); }

void free_fall_round_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(cameraShift_);
  _camera->setFollowSpeed(cameraRotSpeed_);
}

int free_fall_round_c::onMessage(int _code, float /*_value*/, game_object_c* /*_data*/)
{
  if (_code == missile_c::MSG_SHOW_WRECK) body_.showWreck();
  return 0;
}
