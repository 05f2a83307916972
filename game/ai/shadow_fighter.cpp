#include "game/ai/shadow_fighter.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "app/net/game_net_manager.h"
#include "foundation/script/script.h"
#include "game/ai/flight_body.h"
#include "game/ai/ordnance.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_effects.h"
#include "game/objects/net/game_messages.h"
#include "scene/null_object.h"
#include "scene/physics/shape.h"

// --- Hits on ghosts.

void network_ghost::forwardHit(game_object_c& _ghost, float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  object_manager_c* manager = _ghost.getManager();
  level_services_c* services = manager ? manager->getLevel() : nullptr;
  GameNetManager* net = services ? services->getNetManager() : nullptr;
  if (!net || !net->isOpen() || _ghost.getOwnerID() == 0) return;
  game_message::hit_s hit;
  hit.owner = _ghost.getOwnerID();
  hit.uid = _ghost.getUID();
  hit.damage = _damage;
  hit.shooter = _shooter && !_shooter->isKilled() && _shooter->getEnergy() > 0.0f ? _shooter->getUID() : 0u;
  hit.point = _point ? *_point : _ghost.getPosition();
  const bool client = net->getState() == net_state::client;
  // A blast of this player's own round names the round to the host: there only a live projectile
  // of the sender deals a blast's damage, his fighter no more than a volley of its guns. The host
  // names the round's fighter again on the way to the owner.
  game_object_c* round = client ? ordnance::blastingRoundOn(_ghost) : nullptr;
  if (round && !round->isKilled() && round->getOwnerID() == int16_t(net->getOwnId())) hit.shooter = round->getUID();
  net_message_c message;
  game_message::write(message, hit);
  if (client) {
    net->send(game_message::wordOf(game_message::HIT_REQUEST), message, false, false, false);
    return;
  }
  // The host's own ghost: straight to the owner, when the owner is still in the session. The
  // session remembers the hit: it vouches for the kill the owner may report.
  services->noteMultiplayerHit(&_ghost);
  if (net_player_c* owner = net->findPlayer(uint16_t(hit.owner)))
    net->sendTo(owner, game_message::wordOf(game_message::HIT_DELIVERY), message, false, false);
}

// --- The fighter ghost.

shadow_fighter_c::shadow_fighter_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script,
                                   std::istream* _in, int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager),
      damage_(_manager ? _manager->getLevel() : nullptr)
{
  try {
    if (_in) load(*_in, _flags);
  } catch (...) {
    try {
      releaseGhost();
    } catch (...) {
    }
    throw;
  }
}

shadow_fighter_c::~shadow_fighter_c()
{
  try {
    releaseGhost();
  } catch (...) {
  }
}

level_services_c* shadow_fighter_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

void shadow_fighter_c::releaseGhost()
{
  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (fx && smokeFx_) fx->removeVisual(smokeFx_);
  smokeFx_ = 0;
  mode_ = FS_FLYING;
  body_.release();
  sounds_.release();
  firing_ = false;
  damage_.clear();
}

void shadow_fighter_c::load(std::istream& _in, int _flags)
{
  releaseGhost();
  int mode = FS_FLYING;
  if (!(_in >> mode)) throw std::runtime_error(badRecordError);
  body_.load(this, _in, _flags);
  sounds_.load(this, _in, _flags);
  damage_.load(_in, _flags);
  // The fighter's network record ends with its display's weapon slot, which a ghost has no use
  // for; the links follow it.
  int weaponSlot = 0;
  if ((_flags & NETWORK_FLAGS) && !(_in >> weaponSlot)) throw std::runtime_error(badRecordError);
  level_services_c* services = level();
  level_effects_c* fx = services ? services->getEffects() : nullptr;
  if (fx)
    if (const vfx_def_c* smoke = services->findFixedVisual(SMOKE_EFFECT)) smokeFx_ = fx->createVisual(*smoke, true, 0);
  body_.startRotors(true);
  setMode(mode);
}

void shadow_fighter_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  _out << mode_ << ' ';
  body_.save(_out, _flags);
  sounds_.save(_out, _flags);
  damage_.save(_out);
  if (_flags & NETWORK_FLAGS) _out << 0 << ' ';
}

void shadow_fighter_c::setMode(int _mode)
{
  mode_ = _mode;
  shape_c* collider = body_.getCollider();
  if (!collider) return;
  const uint32_t category = (_mode == FS_FLYING || _mode == FS_FALLING) ? AIR_CATEGORY : GROUND_CATEGORY;
  collider->setCategoryBits(category);
  collider->setCollideBits(collisionMaskForCategory(category));
  body_.setSlowMaterial(_mode != FS_FLYING || getLinearSpeed() < SLOW_SPEED);
}

entity_c* shadow_fighter_c::getEntity() { return body_.getModel(); }

void shadow_fighter_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void shadow_fighter_c::syncTransform() { flight_body::syncTransform(*this, body_); }

void shadow_fighter_c::kill()
{
  releaseGhost();
  game_object_c::kill();
}

void shadow_fighter_c::update(double _gameTime, int /*_tickCount*/)
{
  if (isKilled() || getEnergy() == 0.0f) return;
  body_.getRotorSet().setThrottle(getLinearSpeed() * ROTOR_FACTOR);
  body_.animate();
  damage_.updateAreas(_gameTime, getTransformation());
  syncTransform();
  if (getNormalizedEnergy() < SMOKE_ENERGY && smokeFx_) {
    level_services_c* services = level();
    if (level_effects_c* fx = services ? services->getEffects() : nullptr)
      fx->playVisual(smokeFx_, getTransformation(), nullptr, nullptr);
  }
  sounds_.update(firing_, getLinearSpeed() * ENGINE_FACTOR, 0.0f);
}

bool shadow_fighter_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  // Marked here, applied only by the owner: the ghost's energy comes from the owner's messages.
  const vec3_c point = _point ? *_point : getPosition();
  body_.addDamageMark(point);
  if (entity_c* model = body_.getModel()) {
    mat4x3_c toLocal;
    toLocal.setInverse(model->getWorldTransformation());
    vec3_c local;
    local.setProduct(point, toLocal);
    float damage = _damage;
    damage_.hitNearestArea(local, damage);
  }
  network_ghost::forwardHit(*this, _damage, _shooter, _point);
  return true;
}

int shadow_fighter_c::onMessage(int _code, float _value, game_object_c* /*_data*/)
{
  switch (_code) {
    case network_ghost::MSG_DESTROYED:
      setEnergy(0.0f, 0.0f);
      if (_value != network_ghost::DESTROYED_QUIETLY) body_.explode();
      kill();
      break;
    case network_ghost::MSG_FIRING:
      firing_ = _value > 0.0f;
      break;
    case network_ghost::MSG_FLIGHT_STATE:
      // A value no flight state has (past the integers, or not a number) leaves the mode.
      if (_value >= -2147483648.0f && _value < 2147483648.0f) setMode(int(_value));
      break;
    default:
      break;
  }
  return 0;
}

// --- The projectile ghost.

shadow_missile_c::shadow_missile_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script,
                                   std::istream* _in, int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  release();
  const level_services_c* services = _manager ? _manager->getLevel() : nullptr;
  madeAt_ = services ? services->getGameTime() : 0.0;
  try {
    if (_in) {
      if (_type == OBJ_SHADOW_TORPEDO) {
        wake_.readRecord(*_in);
        wakeSound_.readRecord(*_in);
        if (!*_in) throw std::runtime_error(badRecordError);
      }
      body_.load(this, *_in, _flags, [this](script_c& _projectile) {
        timeToLive_ = _projectile.getFloat("time_to_live", DEFAULT_TIME_TO_LIVE);
      });
      sounds_.load(this, *_in, _flags);
    }
  } catch (...) {
    try {
      release();
    } catch (...) {
    }
    throw;
  }
}

shadow_missile_c::~shadow_missile_c()
{
  try {
    release();
  } catch (...) {
  }
}

void shadow_missile_c::release()
{
  body_.release();
  sounds_.release();
}

entity_c* shadow_missile_c::getEntity() { return body_.getModel(); }

void shadow_missile_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void shadow_missile_c::syncTransform() { flight_body::syncTransform(*this, body_); }

void shadow_missile_c::kill()
{
  release();
  game_object_c::kill();
}

void shadow_missile_c::stateCame()
{
  const object_manager_c* manager = getManager();
  const level_services_c* services = manager ? manager->getLevel() : nullptr;
  if (services) lastState_ = ordnance::stateCame(madeAt_, double(timeToLive_), lastState_, services->getGameTime());
}

double shadow_missile_c::getEndTime() const
{
  return ordnance::aliveUntil(madeAt_, double(timeToLive_), lastState_, ordnance::NETWORK_PERIOD) + LIFE_MARGIN;
}

void shadow_missile_c::update(double _gameTime, int /*_tickCount*/)
{
  if (isKilled()) return;
  // Its owner's kill never came: the projectile is long gone there. Also when its owner's last
  // state left it at no energy: it would otherwise stay for good, and could still go off.
  if (_gameTime > getEndTime()) {
    setEnergy(0.0f, 0.0f);
    kill();
    return;
  }
  if (getEnergy() == 0.0f) return;
  syncTransform();
  sounds_.update(false, ENGINE_VALUE, 0.0f);
}

bool shadow_missile_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  network_ghost::forwardHit(*this, _damage, _shooter, _point);
  return true;
}

int shadow_missile_c::onMessage(int _code, float /*_value*/, game_object_c* /*_data*/)
{
  if (_code == network_ghost::MSG_DESTROYED) {
    setEnergy(0.0f, 0.0f);
    body_.explode();
    kill();
  }
  return 0;
}

void shadow_missile_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  if (getType() == OBJ_SHADOW_TORPEDO) {
    wake_.writeRecord(_out);
    wakeSound_.writeRecord(_out);
  }
  body_.save(_out, _flags);
  sounds_.save(_out, _flags);
}
