#include "game/ai/torpedo.h"

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/ordnance.h"
#include "game/objects/core/level_services.h"
#include "game/objects/level_effects.h"
#include "scene/physics/rigid_body.h"

using ordnance::readValue;

namespace {
// The wake sound plays at its own gain.
constexpr float WAKE_GAIN = 1.0f;
}  // namespace

torpedo_c::torpedo_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                     int _flags, object_manager_c* _manager)
    : free_fall_round_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  construct(_script, _in, _flags);
}

torpedo_c::~torpedo_c() { resetQuietly(); }

void torpedo_c::reset()
{
  resetRound();
  inWater_ = false;
  level_services_c* services = level();
  level_effects_c* effects = services ? services->getEffects() : nullptr;
  if (effects && wakeUid_ != 0) effects->stopVisual(wakeUid_, false);
  if (effects && wakeSoundUid_ != 0) effects->stopSound(wakeSoundUid_);
  wakeUid_ = 0;
  wakeSoundUid_ = 0;
}

void torpedo_c::readScript(script_c& _script)
{
  reset();
  readRoundKeys(_script);
  runSpeed_ = _script.getFloat("max_speed_init", 0.0f);
  maxSubmergeSpeed_ = _script.getFloat("max_submerge_speed", DEFAULT_MAX_SUBMERGE_SPEED);
  buildRound(_script);
  // The wake runs until it is stopped; its sound loops.
  wake_.name = WAKE_TABLE;
  wake_.read(_script, WAKE_TABLE);
  wake_.time = 0.0f;
  wakeSound_.name = WAKE_TABLE;
  wakeSound_.read(_script, WAKE_TABLE);
  wakeSound_.loop = true;
  wakeUid_ = 0;
  wakeSoundUid_ = 0;
}

// --- Update.

void torpedo_c::update(double _gameTime, int /*_tickCount*/)
{
  if (isKilled() || getEnergy() == 0.0f) return;
  if (lifeOver(_gameTime)) {
    destroySelf();
    return;
  }
  if (!collide()) return;
  syncTransform();
  ordnance::sendStateWhenDue(*this, lastNetworkTime_, _gameTime);
  rigid_body_c* rigid = body_.getBody();
  if (!inWater_ && rigid) {
    fallStepWhenDue(_gameTime);
    inWater_ = rigid->getTransformation().getTranslation().y < 0.0f;
    if (inWater_) {
      // Too fast for the water: it breaks up at the surface (already in the water, so with its
      // blast).
      if (rigid->getLinearVelocity().getMagnitude() > maxSubmergeSpeed_) {
        destroySelf();
        return;
      }
      enterWater();
    }
  }
  if (inWater_ && rigid) run();
  sounds_.update(false, ENGINE_INPUT, 0.0f);
}

void torpedo_c::enterWater()
{
  rigid_body_c* rigid = body_.getBody();
  rigid->clearForces();
  rigid->setAngularVelocity(vec3_c(0, 0, 0));
  // The launch heading on the water plane; the right axis is left unnormalised as the launch
  // forward axis gives it. A launch pointing straight up or down has no heading (and would give
  // the physics no rotation): the torpedo then takes the world z axis.
  const vec3_c f = launchForward();
  mat4x3_c placed = rigid->getTransformation();
  placed.getRow(0) = vec3_c(f.z, 0.0f, -f.x);
  placed.getRow(1) = vec3_c(0, 1, 0);
  placed.getRow(2) = f;
  placed.getTranslation().y = 0.0f;
  rigid->setTransformation(placed);
  rigid->setGravityMode(false);
  rigid->setLinearVelocity(vec3_c(0, 0, 0));
  rigid->clearForces();
  rigid->addForce(f * (ENTRY_PUSH * runSpeed_));
  wake_.transformation = placed;
  level_services_c* services = level();
  level_effects_c* effects = services ? services->getEffects() : nullptr;
  if (!effects) return;
  if (wakeUid_ == 0) wakeUid_ = effects->startVisual(wake_, this);
  if (wakeSoundUid_ == 0) wakeSoundUid_ = effects->startSound(wakeSound_, 0, WAKE_GAIN);
}

vec3_c torpedo_c::launchForward() const
{
  const vec3_c f = launchOrientation_.getRow(2);
  return f.x * f.x + f.z * f.z > game_object_c::ENERGY_EPSILON ? f : vec3_c(0, 0, 1);
}

void torpedo_c::run()
{
  rigid_body_c* rigid = body_.getBody();
  const mat4x3_c& at = rigid->getTransformation();
  level_services_c* services = level();
  if (level_effects_c* effects = services ? services->getEffects() : nullptr) {
    if (wakeUid_ != 0) effects->playVisual(wakeUid_, at, nullptr, nullptr);
    if (wakeSoundUid_ != 0) effects->playSound(wakeSoundUid_, &at, WAKE_GAIN);
  }
  rigid->setGravityMode(false);
  rigid->clearForces();
  vec3_c heading = rigid->getLinearVelocity();
  heading.y = 0.0f;
  // Just set on the water it does not move yet (its entry push is cleared with the forces above):
  // it starts along the horizontal part of its launch heading (world z for a vertical launch).
  if (!(heading.getMagnitude() > game_object_c::ENERGY_EPSILON)) {
    heading = launchForward();
    heading.y = 0.0f;
  }
  rigid->setLinearVelocity(normalizedVec3(heading) * runSpeed_);
}

// --- Hits.

bool torpedo_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  // Only in the water does it explode with a blast; in the air it just vanishes.
  if (isKilled() || getEnergy() == 0.0f) onDeath(inWater_);
  return true;
}

// --- Saving.

void torpedo_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  if ((_flags & NETWORK_FLAGS) == 0) {
    writeDouble(_out, lastStepTime_) << ' ';
    _out << (inWater_ ? 1 : 0) << ' ';
    writeMat3x3(_out, launchOrientation_) << ' ';
    writeFloat(_out, runSpeed_) << ' ';
    _out << wakeUid_ << ' ' << wakeSoundUid_ << ' ';
    writeFloat(_out, maxSubmergeSpeed_) << ' ';
    writeRoundValues(_out);
  }
  wake_.writeRecord(_out);
  wakeSound_.writeRecord(_out);
  body_.save(_out, _flags);
  sounds_.save(_out, _flags);
}

void torpedo_c::load(std::istream& _in, int _flags)
{
  reset();
  if ((_flags & NETWORK_FLAGS) == 0) {
    int inWater = 0;
    readValue(_in, lastStepTime_);
    readValue(_in, inWater);
    readValue(_in, launchOrientation_);
    readValue(_in, runSpeed_);
    readValue(_in, wakeUid_);
    readValue(_in, wakeSoundUid_);
    readValue(_in, maxSubmergeSpeed_);
    readRoundValues(_in);
    inWater_ = inWater != 0;
  }
  wake_.readRecord(_in);
  wakeSound_.readRecord(_in);
  if (!_in) throw std::runtime_error(game_object_c::badRecordError);
  body_.load(this, _in, _flags);
  sounds_.load(this, _in, _flags);
  // The rebuilt body carries no gravity of its own, as before the save.
  keepOwnGravity();
}
