#include "game/ai/ww2bomb.h"

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/flight_body.h"
#include "game/ai/missile.h"
#include "game/ai/ordnance.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/object_collisions.h"
#include "scene/null_object.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"

namespace {
using ordnance::readValue;
// The sound set's inputs while the bomb falls: not firing, the engine layers at half.
constexpr float ENGINE_INPUT = 0.5f;
}  // namespace

ww2bomb_c::ww2bomb_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                     int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  try {
    if (_in) {
      load(*_in, _flags);
    } else if (_script) {
      readScript(*_script);
    }
  } catch (...) {
    try {
      reset();
    } catch (...) {
    }
    throw;
  }
}

ww2bomb_c::~ww2bomb_c()
{
  try {
    reset();
  } catch (...) {
  }
}

level_services_c* ww2bomb_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

double ww2bomb_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

void ww2bomb_c::reset()
{
  cameraRotSpeed_ = DEFAULT_ROT_SPEED;
  cameraShift_ = vec3_c(0, 6, -15);
  launchTime_ = 0.0;
  lastStepTime_ = 0.0;
  timeToLive_ = 0.0f;
  collisionEnableTime_ = NO_DELAY;
  body_.release();
  sounds_.release();
}

void ww2bomb_c::readScript(script_c& _script)
{
  // 1.
  reset();
  // 2.
  cameraRotSpeed_ = _script.getTableFloat("follow_camera_params", "rot_speed", DEFAULT_ROT_SPEED);
  cameraShift_ = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  setRamDamage(_script.getFloat("power", 0.0f));
  setBlastRadius(_script.getFloat("range", 0.0f));
  timeToLive_ = _script.getFloat("time_to_live", DEFAULT_TIME_TO_LIVE);
  drag_ = _script.getFloat("drag_coeff", 0.0f);
  turnLimits_.y = _script.getFloat("air_yaw", 0.0f);
  turnLimits_.x = _script.getFloat("air_pitch", 0.0f);
  turnLimits_.z = _script.getFloat("air_roll", 0.0f);
  const double delay = _script.getFloat("collision_enable_time", -1.0f);
  // 3.
  body_.readScript(this, _script, object_body_c::STATE_INTACT, float(now()));
  sounds_.readScript(this, _script, 0);
  launchTime_ = now();
  // 4.
  if (getRamDamage() > ordnance::MIN_POWER && getMaxEnergy() < 1.0f) setFragile(true);
  // 5.
  if (rigid_body_c* rigid = body_.getBody()) rigid->setGravityMode(false);
  // 6.
  if (delay > 0.0) delayCollisions(delay);
}

void ww2bomb_c::delayCollisions(double _delay)
{
  if (shape_c* collider = body_.getCollider()) {
    collider->enable(false);
    collisionEnableTime_ = now() + _delay;
  } else {
    collisionEnableTime_ = NO_DELAY;
  }
}

void ww2bomb_c::kill()
{
  reset();
  game_object_c::kill();
}

// --- Placement.

void ww2bomb_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void ww2bomb_c::syncTransform() { flight_body::syncTransform(*this, body_, children_); }

entity_c* ww2bomb_c::getEntity() { return body_.getModel(); }

// --- Update.

void ww2bomb_c::update(double _gameTime, int /*_tickCount*/)
{
  // 1.
  if (isKilled() || getEnergy() == 0.0f) return;
  // 2. The end of its life, or the sea.
  if (_gameTime > launchTime_ + double(timeToLive_) || getPosition().y <= 0.0f) {
    const vec3_c at = getPosition();
    hit(LETHAL_DAMAGE, nullptr, &at);
    return;
  }
  // 3.
  if (collisionEnableTime_ > 0.0 && _gameTime >= collisionEnableTime_) {
    if (shape_c* collider = body_.getCollider()) collider->enable(true);
    collisionEnableTime_ = NO_DELAY;
  }
  level_services_c* services = level();
  rigid_body_c* rigid = body_.getBody();
  // 4.
  if (object_collisions_c* collisions = services ? services->getCollisions() : nullptr) {
    if (rigid) collisions->collide(rigid, this, body_.getCollider());
    if (isKilled() || getEnergy() == 0.0f) return;
  }
  // 5.
  syncTransform();
  // 6.
  if (rigid && _gameTime >= lastStepTime_ + PHYSICS_PERIOD) {
    const double dt = lastStepTime_ == 0.0 ? PHYSICS_PERIOD : _gameTime - lastStepTime_;
    lastStepTime_ = _gameTime;
    const world_c* world = rigid->getWorld();
    const vec3_c gravity = world ? world->getGravity() : vec3_c(0, 0, 0);
    ordnance::fallStep(*rigid, gravity, drag_, turnLimits_, float(dt));
  }
  // 7.
  sounds_.update(false, ENGINE_INPUT, 0.0f);
}

// --- Hits.

bool ww2bomb_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  // 1.
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  const bool died = isKilled() || getEnergy() == 0.0f;
  level_services_c* services = level();
  // 2.
  if (died) {
    if (services) services->forgetObject(this);
    body_.explode();
    if (ordnance::hasBlast(*this)) ordnance::blast(*this, ordnance::OWN_SIDE_SPARED);
  }
  // 3.
  if (died && services && services->hasSession()) services->onMultiplayerKill(this, nullptr);
  // 4.
  if (died) kill();
  return true;
}

// --- Camera and messages.

void ww2bomb_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(cameraShift_);
  _camera->setFollowSpeed(cameraRotSpeed_);
}

int ww2bomb_c::onMessage(int _code, float /*_value*/, game_object_c* /*_data*/)
{
  if (_code == missile_c::MSG_SHOW_WRECK) body_.showWreck();
  return 0;
}

// --- Saving.

void ww2bomb_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  if ((_flags & NETWORK_FLAGS) == 0) {
    const double delay = collisionEnableTime_ > 0.0 ? collisionEnableTime_ - now() : NO_DELAY;
    writeDouble(_out, lastStepTime_) << ' ';
    writeFloat(_out, turnLimits_.y) << ' ';
    writeFloat(_out, turnLimits_.x) << ' ';
    writeFloat(_out, turnLimits_.z) << ' ';
    writeFloat(_out, timeToLive_) << ' ';
    writeFloat(_out, cameraRotSpeed_) << ' ';
    writeVec3(_out, cameraShift_) << ' ';
    writeFloat(_out, drag_) << ' ';
    writeDouble(_out, launchTime_) << ' ';
    writeDouble(_out, delay) << ' ';
  }
  body_.save(_out, _flags);
  sounds_.save(_out, _flags);
}

void ww2bomb_c::load(std::istream& _in, int _flags)
{
  reset();
  double delay = NO_DELAY;
  if ((_flags & NETWORK_FLAGS) == 0) {
    readValue(_in, lastStepTime_);
    readValue(_in, turnLimits_.y);
    readValue(_in, turnLimits_.x);
    readValue(_in, turnLimits_.z);
    readValue(_in, timeToLive_);
    readValue(_in, cameraRotSpeed_);
    readValue(_in, cameraShift_);
    readValue(_in, drag_);
    readValue(_in, launchTime_);
    readValue(_in, delay);
  }
  body_.load(this, _in, _flags);
  sounds_.load(this, _in, _flags);
  // The rebuilt body falls under the bomb's own gravity only, as it did before the save.
  if (rigid_body_c* rigid = body_.getBody()) rigid->setGravityMode(false);
  if (delay > 0.0) delayCollisions(delay);
}
