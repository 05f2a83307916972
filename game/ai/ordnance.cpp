/*
 * Deals the blast of an exploding round, steps a falling one and works out how long a peer's
 * projectile lives. blast() collects the objects around the round, calls the level function for
 * them and passes the damage to their hit(); while such a hit runs, a thread-local record names
 * round and victim, and blastingRoundOn() reads it from inside that hit. The send and state times
 * are held by the callers and passed in.
 */
#include "game/ai/ordnance.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "scene/physics/rigid_body.h"

namespace ordnance {

double aliveUntil(double _madeAt, double _life, double _lastState, double _interval)
{
  // Made at 100 with a life of 10 and an interval of 0.8: a last state at 112 gives 112.8, one at
  // 145 gives the cap of 140, and negative infinity leaves 110.
  return std::max(_madeAt + _life, std::min(_lastState + _interval, _madeAt + LIFE_STRETCH * _life));
}

double stateCame(double _madeAt, double _life, double _lastState, double _at)
{
  // With the same 100 and 10 and a last state at 105, a state at 111.2 is taken (the limit is
  // 111.3) and one at 112 is not. The max in the result keeps a state that arrives out of order
  // from moving the time back.
  return _at <= std::max(_madeAt + _life, _lastState) + STATE_GAP ? std::max(_lastState, _at) : _lastState;
}

namespace {

// The round and the object of the blast hit being dealt now (nested hits set their own and put
// these back).
struct blast_hit_s {
  game_object_c* round = nullptr;
  const game_object_c* victim = nullptr;
};
thread_local blast_hit_s currentBlastHit;

class blast_hit_scope_c {
public:
  blast_hit_scope_c(game_object_c& _round, const game_object_c& _victim) : previous_(currentBlastHit)
  {
    currentBlastHit = blast_hit_s{&_round, &_victim};
  }
  ~blast_hit_scope_c() { currentBlastHit = previous_; }
  blast_hit_scope_c(const blast_hit_scope_c&) = delete;
  blast_hit_scope_c& operator=(const blast_hit_scope_c&) = delete;

private:
  blast_hit_s previous_;
};

}  // namespace

game_object_c* blastingRoundOn(const game_object_c& _victim)
{
  return currentBlastHit.victim == &_victim ? currentBlastHit.round : nullptr;
}

void sendStateWhenDue(game_object_c& _round, double& _lastSent, double _now)
{
  object_manager_c* objects = _round.getManager();
  level_services_c* services = objects ? objects->getLevel() : nullptr;
  if (!services || !services->hasSession() || _now - _lastSent <= NETWORK_PERIOD) return;
  _lastSent = _now;
  services->sendUnitState(&_round);
}

bool hasBlast(const game_object_c& _round)
{
  return _round.getRamDamage() > MIN_POWER || _round.getBlastRadius() > MIN_POWER;
}

void blast(game_object_c& _round, own_side_e _ownSide)
{
  object_manager_c* objects = _round.getManager();
  if (!objects) return;
  level_services_c* services = objects->getLevel();
  const vec3_c centre = _round.getPosition();
  const float range = _round.getBlastRadius(), power = _round.getRamDamage();
  game_object_c* shooter = _round.getParent();
  std::vector<game_object_c*> around;
  // The search goes past the damage range, so an object out there gets a negative damage below,
  // which MIN_BLAST_DAMAGE filters out after the callback.
  objects->findObjects(around, centre, range + BLAST_REACH, 0xffffffffu, true);
  std::string callback;
  if (!_round.getName().empty()) {
    const std::string name = _round.getNameA();
    std::vector<char> text(name.size() + 32);
    std::snprintf(text.data(), text.size(), HIT_CALLBACK, name.c_str());
    callback = text.data();
  }
  for (game_object_c* object : around) {
    if (object == &_round || object->getCollisionDamageOff() != 0) continue;
    float distance = (object->getPosition() - centre).getMagnitude() - object->getExtent() * 0.5f;
    if (distance < game_object_c::ENERGY_EPSILON) distance = 0.0f;
    // A blast without a range reaches nothing with its damage.
    float damage = range > 0.0f ? (1.0f - distance / range) * power : 0.0f;
    // Range 50, power 100 and distance 20 give 60; a positive side relation cuts that to 15, or
    // skips the object under OWN_SIDE_SPARED.
    if (shooter && game_object_c::sideRelation(shooter->getIFF(), object->getIFF()) > 0) {
      if (_ownSide == OWN_SIDE_SPARED && distance > 0.0f) continue;
      damage *= SAME_SIDE_SHARE;
    }
    if (services && !services->hasSession() && !services->isMissionOver() && services->getScript() &&
        !callback.empty())
      _round.callLevelFunction(callback, {double(object->getUID())});
    if (damage >= MIN_BLAST_DAMAGE) {
      const blast_hit_scope_c scope(_round, *object);
      object->hit(damage, shooter, &centre);
    }
  }
}

void fallStep(rigid_body_c& _body, const vec3_c& _gravity, float _drag, const vec3_c& _limits, float _dt)
{
  vec3_c v = _body.getLinearVelocity();
  _body.clearForces();
  v = v - v * (_drag * _dt) + _gravity * _dt;
  _body.setLinearVelocity(v);
  const mat4x3_c& m = _body.getTransformation();
  const vec3_c r = m.getRow(0), u = m.getRow(1), f = m.getRow(2);
  const vec3_c n = normalizedVec3(v);
  // Both terms vanish when the nose already points along n, so an aligned round is asked for no
  // spin and the torque only brakes the spin it has.
  vec3_c w = cross(f, n) + cross(u, cross(n, r));
  clampVec3(w, vec3_c(-_limits.x, -_limits.y, -_limits.z), _limits);
  _body.addTorque((w - _body.getAngularVelocity()) * _body.getInertia());
}

}  // namespace ordnance
