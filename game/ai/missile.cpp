/*
 * Takes a missile from launch, or from a saved record, to its explosion. Each update ends a
 * missile that has outlived its time, collides the body, steps the tracker, runs the brain and
 * then hands the brain's current order to the tracker. Lethal damage and the end of its life both
 * go through hit, which explodes the body, deals the blast and last of all kills the missile.
 * Killing resets it, so the tracker and the brain are gone afterwards, which is why the order and
 * steering methods test for them.
 */
#include "game/ai/missile.h"

#include <string>

#include "foundation/math/color.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/flight_body.h"
#include "game/ai/object_construction.h"
#include "game/ai/ordnance.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/object_collisions.h"
#include "scene/aggregate.h"
#include "scene/light.h"
#include "scene/null_object.h"
#include "scene/physics/rigid_body.h"

namespace {

// The sound set's inputs while the missile flies: not firing, the engine layers at half.
constexpr float ENGINE_INPUT = 0.5f;
// The missile's light.
constexpr float LIGHT_FALLOFF_DISTANCE = 10.0f;

using ordnance::readValue;

}  // namespace

// --- Life.

missile_c::missile_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                     int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  // Both load and readScript begin with reset, so each of them fills the missile from the same
  // blank state.
  constructOrReset(
      _script, _in, [&](std::istream& _record) { load(_record, _flags); }, [&](script_c& _s) { readScript(_s); },
      [&] { reset(); });
}

missile_c::~missile_c()
{
  // A killed missile has already been through reset, so everything reset does must bear being done
  // twice.
  resetQuietly([&] { reset(); });
}

level_services_c* missile_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

double missile_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

void missile_c::reset()
{
  cameraRotSpeed_ = DEFAULT_ROT_SPEED;
  cameraShift_ = vec3_c(0, 6, -15);
  lastHomingTime_ = 0.0;
  timeToLive_ = 0.0f;
  lastNetworkTime_ = 0.0;
  launchTime_ = 0.0;
  agility_ = DEFAULT_AGILITY;
  // The brain and the tracker go before the body is released, because the tracker was built on the
  // body's rigid body.
  ai_.reset();
  tracker_.reset();
  lastTrackerTime_ = 0.0;
  body_.release();
  sounds_.release();
  removeLight();
}

void missile_c::readScript(script_c& _script)
{
  // 1.
  reset();
  // 2.
  cameraRotSpeed_ = _script.getTableFloat("follow_camera_params", "rot_speed", DEFAULT_ROT_SPEED);
  cameraShift_ = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  setRamDamage(_script.getFloat("power", 0.0f));
  setBlastRadius(_script.getFloat("range", 0.0f));
  timeToLive_ = _script.getFloat("time_to_live", DEFAULT_TIME_TO_LIVE);
  // 3.
  body_.readScript(this, _script, object_body_c::STATE_INTACT, float(now()));
  sounds_.readScript(this, _script, 0);
  // 4.
  tracker_ = std::make_unique<tracker_missile_c>(body_.getBody(), nullptr);
  tracker_->setRadius(getExtent());
  tracker_->readParams(_script);
  tracker_->fast_start = _script.getBool("fast_start", false);
  // 5.
  agility_ = _script.getFloat("agility_amp", DEFAULT_AGILITY);
  tracker_->agility = agility_;
  // 6. The missile's brain never looks for targets itself.
  ai_ = std::make_unique<ai_c>(this, nullptr, &_script);
  ai_->radar_scan_period = ai_c::RADAR_OFF;
  // 7.
  lastTrackerTime_ = 0.0;
  // The life is counted from here: launched at 120 with 5 seconds to live, the missile ends at the
  // first update later than 125.
  launchTime_ = now();
  // 8.
  if (getRamDamage() > MIN_POWER && getMaxEnergy() < 1.0f) setFragile(true);
  // 9.
  setupLight();
}

void missile_c::setupLight()
{
  level_services_c* services = level();
  // Returning here also skips the body's own lights; light_ stays null, which removeLight accepts.
  if (!services || !services->hasDynamicLights() || !services->canAddDynamicLight()) return;
  body_.setupLights();
  light_ = std::make_unique<light_c>();
  light_->setColor(color_c(1, 1, 1));
  light_->setType(light_c::TYPE_POINT);
  light_->setIntensity(1.0f);
  light_->setIntensityFalloff(true, false);
  light_->setFalloffNominalDistance(LIGHT_FALLOFF_DISTANCE);
  if (aggregate_c* scene = services->getObjectScene()) scene->addLight(light_.get());
  if (null_object_c* model = body_.getModel()) light_->setParent(model);
}

void missile_c::removeLight()
{
  if (!light_) return;
  // The scene holds a bare pointer while light_ owns the light, so the light must leave the scene
  // before it is destroyed.
  if (aggregate_c* scene = light_->getOwner()) scene->removeLight(light_.get());
  light_.reset();
}

void missile_c::kill()
{
  reset();
  game_object_c::kill();
}

// --- Placement.

void missile_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void missile_c::syncTransform() { flight_body::syncTransform(*this, body_, children_); }

entity_c* missile_c::getEntity() { return body_.getModel(); }

// --- Orders.

void missile_c::setTargetObject(game_object_c* _target, bool _clear)
{
  if (isDead() || !ai_) return;
  if (_clear) ai_->clearOrders();
  ai_->pushTargetOrder(AI_ATTACK, _target, TARGET_ORDER_FLAGS, ~0u);
}

void missile_c::setTargetPoint(const vec3_c& _point)
{
  if (isDead() || !ai_ || !tracker_) return;
  ai_->clearOrders();
  ai_->pushGotoOrder(AI_GOTO, _point, tracker_->max_speed, tracker_->min_speed, POINT_ORDER_FLAGS, ~0u);
  ai_->scriptOrder = ai_c::SCRIPT_GOTO;
}

bool missile_c::scaleTimeToLive(float _factor)
{
  if (_factor > 1.0f) return false;
  // The factor scales the whole life since launch, not what is left of it: at 0.5 a life of 5
  // seconds becomes 2.5, so a missile already 3 seconds old ends at its next update.
  timeToLive_ *= _factor;
  return true;
}

// --- Update.

void missile_c::update(double _gameTime, int /*_tickCount*/)
{
  // 1.
  if (isKilled() || getEnergy() == 0.0f) return;
  // 2. The end of its life.
  if (_gameTime > launchTime_ + double(timeToLive_)) {
    // A local copy of the position, since hit takes the point by address and resets the missile
    // before it returns.
    const vec3_c at = getPosition();
    hit(LETHAL_DAMAGE, nullptr, &at);
    return;
  }
  level_services_c* services = level();
  // 3.
  if (object_collisions_c* collisions = services ? services->getCollisions() : nullptr) {
    if (rigid_body_c* rigid = body_.getBody()) collisions->collide(rigid, this, body_.getCollider());
    // The collision may have ended the missile, and then nothing below may move or steer it.
    if (isKilled() || getEnergy() == 0.0f) return;
  }
  // 4.
  syncTransform();
  // 5.
  ordnance::sendStateWhenDue(*this, lastNetworkTime_, _gameTime);
  if (!tracker_ || !ai_) return;
  // 6. A fast start is at its least speed at once.
  if (tracker_->fast_start && tracker_->min_speed > getLinearSpeed()) {
    // Row 2 is the forward axis. The whole velocity is replaced, sideways part included, and the
    // test runs at each update, so a fast starter that slows down later is also brought back to
    // min_speed.
    const vec3_c v = getOrientation().getRow(2) * tracker_->min_speed;
    setLinearVelocity(v);
    if (rigid_body_c* rigid = body_.getBody()) rigid->setLinearVelocity(v);
  }
  // 7.
  ai_->trackerResult = 0;
  // Between steps trackerResult keeps the 0 set above, so the brain does not meet an old result
  // again. Missed time is not made up: after steps at 1.00 and 1.07 the next is due at 1.12, not
  // 1.10.
  if (_gameTime >= lastTrackerTime_ + TRACKER_PERIOD) {
    lastTrackerTime_ = _gameTime;
    ai_->trackerResult = tracker_->update();
  }
  // 8.
  if (agility_ > MIN_AGILITY) ai_->update(_gameTime);
  // 9.
  if (_gameTime >= lastHomingTime_ + HOMING_PERIOD) {
    lastHomingTime_ = _gameTime;
    // Runs after the brain's update, so it sees the orders as the brain has just left them; the
    // tracker's next step comes in a later update.
    if (agility_ > MIN_AGILITY) steer();
  }
  // 10.
  sounds_.update(false, ENGINE_INPUT, 0.0f);
}

void missile_c::steer()
{
  if (!ai_ || !tracker_) return;
  ai_->clearNewOrderFlag();
  const ai_state_c* order = ai_->getCurrentOrder();
  const int kind = order ? order->kind : -1;
  // An attack order whose target is gone leaves this null and ends in the stop branch below.
  game_object_c* target = order && kind == AI_ATTACK ? order->getTarget() : nullptr;
  if (kind == AI_GOTO) {
    tracker_->order(TO_GOTO, order->point, order->direction, order->speed, order->value);
  } else if (target) {
    const vec3_c d = target->getPosition() - getPosition();
    const vec3_c forward = getOrientation().getRow(2);
    const float distance = d.getMagnitude();
    const float lengths = forward.getMagnitude() * distance;
    // The quotient is the cosine of the angle to the target: forward (0,0,1) and d (30,0,40) give
    // 40 / 50 = 0.8, still ahead. Exactly abeam gives 0 and counts as lost. The negated tests also
    // catch a zero distance, before the division, and NaN.
    if (!(lengths > 0.0f) || !(dot(forward, d) / lengths > 0.0f)) {
      // The target is no longer ahead: the missile gives it up and flies on.
      ai_->finishOrder();
      // The tracker keeps its last goal until the next homing step looks at whatever order is then
      // current.
      return;
    }
    // Lead the target by the time the missile needs to cover the distance at its top speed;
    // without a top speed it aims at the target itself.
    vec3_c aim = target->getPosition();
    // At distance 300 and top speed 100 the flight takes 3 seconds, so a target moving at 20 is
    // aimed at 60 units ahead of its position.
    if (tracker_->max_speed > 0.0f) aim += target->getLinearVelocity() * (distance / tracker_->max_speed);
    // The direction points at the target itself, not at the lead point; for a target moving at 20
    // the speed asked for is 35.
    tracker_->order(TO_GOTO, aim, normalizedVec3(d), target->getLinearVelocity().getMagnitude() + CHASE_SPEED, 0.0f);
  } else if (tracker_->getState() != TS_IDLE) {
    tracker_->order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.0f, 0.0f);
  }
}

// --- Hits.

bool missile_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  // 1.
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  const bool died = isKilled() || getEnergy() == 0.0f;
  level_services_c* services = level();
  // 2.
  if (died) {
    if (services) services->forgetObject(this);
    if (ai_) ai_->clearOrders();
    if (tracker_) tracker_->reset();
    // The explosion and the blast must come before kill, whose reset releases the body and drops
    // the tracker and the brain.
    body_.explode();
    if (ordnance::hasBlast(*this)) blast();
  }
  // 3.
  if (died && services && services->hasSession()) services->onMultiplayerKill(this, nullptr);
  // 4.
  if (died) kill();
  return true;
}

void missile_c::blast() { ordnance::blast(*this, ordnance::OWN_SIDE_SHARE); }

// --- Camera and messages.

void missile_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(cameraShift_);
  _camera->setFollowSpeed(cameraRotSpeed_);
}

int missile_c::onMessage(int _code, float /*_value*/, game_object_c* /*_data*/)
{
  if (_code == MSG_SHOW_WRECK) body_.showWreck();
  return 0;
}

// --- Saving.

void missile_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  // Any network bit makes this a short record: body and sounds only, without the timers, tracker
  // and brain.
  const bool full = (_flags & NETWORK_FLAGS) == 0;
  if (full) {
    // load reads these values back by position, so a field added or moved here must change there
    // too. lastNetworkTime_ is not written and is 0 after loading.
    writeDouble(_out, lastTrackerTime_) << ' ';
    writeDouble(_out, lastHomingTime_) << ' ';
    writeFloat(_out, timeToLive_) << ' ';
    writeFloat(_out, agility_) << ' ';
    writeFloat(_out, cameraRotSpeed_) << ' ';
    writeVec3(_out, cameraShift_) << ' ';
    writeDouble(_out, launchTime_) << ' ';
  }
  body_.save(_out, _flags);
  sounds_.save(_out, _flags);
  if (full) {
    if (tracker_) tracker_->saveState(_out);
    if (ai_) ai_->save(_out);
  }
}

void missile_c::load(std::istream& _in, int _flags)
{
  reset();
  const bool full = (_flags & NETWORK_FLAGS) == 0;
  if (full) {
    readValue(_in, lastTrackerTime_);
    readValue(_in, lastHomingTime_);
    readValue(_in, timeToLive_);
    readValue(_in, agility_);
    readValue(_in, cameraRotSpeed_);
    // Written by writeVec3 as one vector, read back as its three components.
    readValue(_in, cameraShift_.x);
    readValue(_in, cameraShift_.y);
    readValue(_in, cameraShift_.z);
    readValue(_in, launchTime_);
  }
  // The body has to be loaded before the tracker, which is constructed on its rigid body; in a
  // full record the tracker's and the brain's constructors then read on from the same stream.
  body_.load(this, _in, _flags);
  sounds_.load(this, _in, _flags);
  // A network copy carries no tracker or brain: it gets fresh ones.
  tracker_ = std::make_unique<tracker_missile_c>(body_.getBody(), full ? &_in : nullptr);
  if (full) {
    ai_ = std::make_unique<ai_c>(this, nullptr, _in);
  } else {
    ai_ = std::make_unique<ai_c>(this, nullptr, static_cast<script_c*>(nullptr));
    ai_->radar_scan_period = ai_c::RADAR_OFF;
  }
  // The light is not part of the record; it is made anew once the body's model is there to carry
  // it.
  setupLight();
}

void missile_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c::saveLinks(_out, _flags);
  if (_flags & NETWORK_FLAGS) return;
  if (tracker_) tracker_->saveLinks(_out);
  if (ai_) ai_->saveLinks(_out);
}

void missile_c::loadLinks(std::istream& _in, int _flags)
{
  game_object_c::loadLinks(_in, _flags);
  // A network copy wrote no tracker or brain links.
  if (_flags & NETWORK_FLAGS) return;
  // The same order as in saveLinks: base object, tracker, brain.
  if (tracker_) tracker_->loadLinks(_in);
  if (ai_) ai_->loadLinks(_in);
}
