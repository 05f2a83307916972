/*
 * Runs a bomb from release to burst, with a collider that may stay off for the first moments. Its
 * state comes from a script or a saved stream, and both ways reset first and arm the collision
 * delay last. Each update checks for the end of the fall, switches the collider on when due, and
 * only then tests for contact and takes the fall step.
 */
#include "game/ai/ww2bomb.h"

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/ordnance.h"
#include "scene/physics/shape.h"

using ordnance::readValue;

ww2bomb_c::ww2bomb_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                     int _flags, object_manager_c* _manager)
    : free_fall_round_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  // Called in this constructor because virtual calls made while the base is being constructed
  // would not reach this class's overrides.
  construct(_script, _in, _flags);
}

ww2bomb_c::~ww2bomb_c() { resetQuietly(); }

void ww2bomb_c::reset()
{
  resetRound();
  collisionEnableTime_ = NO_DELAY;
}

void ww2bomb_c::readScript(script_c& _script)
{
  reset();
  readRoundKeys(_script);
  const double delay = _script.getFloat("collision_enable_time", -1.0f);
  buildRound(_script);
  // Waits until the round is built, since delayCollisions drops the delay when the body has no
  // collider.
  if (delay > 0.0) delayCollisions(delay);
}

void ww2bomb_c::delayCollisions(double _delay)
{
  if (shape_c* collider = body_.getCollider()) {
    collider->enable(false);
    // Kept as an absolute game time: a delay of 0.5 armed at 12 ends at 12.5.
    collisionEnableTime_ = now() + _delay;
  } else {
    collisionEnableTime_ = NO_DELAY;
  }
}

void ww2bomb_c::update(double _gameTime, int /*_tickCount*/)
{
  if (isKilled() || getEnergy() == 0.0f) return;
  // The end of its life, or the sea (over land too).
  if (lifeOver(_gameTime) || getPosition().y <= 0.0f) {
    destroySelf();
    return;
  }
  // The first test keeps NO_DELAY out, as -1 would pass the time comparison on every update.
  if (collisionEnableTime_ > 0.0 && _gameTime >= collisionEnableTime_) {
    if (shape_c* collider = body_.getCollider()) collider->enable(true);
    collisionEnableTime_ = NO_DELAY;
  }
  if (!collide()) return;
  syncTransform();
  fallStepWhenDue(_gameTime);
  ordnance::sendStateWhenDue(*this, lastNetworkTime_, _gameTime);
  sounds_.update(false, ENGINE_INPUT, 0.0f);
}

bool ww2bomb_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  if (isKilled() || getEnergy() == 0.0f) onDeath(true);
  return true;
}

// --- Saving.

void ww2bomb_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  if ((_flags & NETWORK_FLAGS) == 0) {
    // Saved as the time remaining, so it can restart from the clock at loading: 12.5 saved at
    // 12.25 gives 0.25.
    const double delay = collisionEnableTime_ > 0.0 ? collisionEnableTime_ - now() : NO_DELAY;
    writeDouble(_out, lastStepTime_) << ' ';
    writeRoundValues(_out);
    writeDouble(_out, delay) << ' ';
  }
  body_.save(_out, _flags);
  sounds_.save(_out, _flags);
}

void ww2bomb_c::load(std::istream& _in, int _flags)
{
  reset();
  double delay = NO_DELAY;
  // Must mirror the flag test and value order of saveState, or the body would be read from the
  // wrong place in the stream.
  if ((_flags & NETWORK_FLAGS) == 0) {
    readValue(_in, lastStepTime_);
    readRoundValues(_in);
    readValue(_in, delay);
  }
  body_.load(this, _in, _flags);
  sounds_.load(this, _in, _flags);
  // The rebuilt body falls under the bomb's own gravity only, as it did before the save.
  keepOwnGravity();
  if (delay > 0.0) delayCollisions(delay);
}
