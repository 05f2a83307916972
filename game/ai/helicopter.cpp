/*
 * Flies an armed helicopter from a list of AI orders. An update runs the collision step, takes the
 * placement back from the body, then runs the tracker and the order state machine on their own
 * slower clocks, with the AI, weapons, rotors and sound in between and after. In the state
 * machine, patrol, guard and attack orders push shorter goto, aim, follow or dodge orders, and
 * goto and follow points pass through a terrain probe before the tracker gets them. Scripts add
 * orders, and messages become shot requests. A kill drops ai and tracker, so code that may cause
 * one must test both again.
 */
#include "game/ai/helicopter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/math/noise.h"
#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/ai.h"
#include "game/ai/ai_records.h"
#include "game/ai/flight_body.h"
#include "game/ai/maneuvre.h"
#include "game/ai/object_construction.h"
#include "game/ai/tracker_heli.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/object_children.h"
#include "game/objects/object_collisions.h"
#include "game/objects/units/building.h"
#include "game/objects/util/curves.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/util/screen.h"
#include "scene/entity.h"
#include "scene/null_object.h"

namespace {

// The debug name of an order kind, shown as the state last executed.
const char* kindName(int _kind)
{
  switch (_kind) {
    case GROUNDED: return "GROUNDED";
    case AI_GOTO: return "AI_GOTO";
    case AI_AIM: return "AI_AIM";
    case AI_FOLLOW: return "AI_FOLLOW";
    case AI_DODGE: return "AI_DODGE";
    case AI_PATROL: return "AI_PATROL";
    case AI_GUARD: return "AI_GUARD";
    case AI_ATTACK: return "AI_ATTACK";
    case AI_FOLLOW_PATH: return "AI_FOLLOW_PATH";
    case AI_ATTACKGROUND: return "AI_ATTACKGROUND";
    default: return "";
  }
}

vec3_c unit(const vec3_c& _v)
{
  vec3_c u = _v;
  u.normalize();
  return u;
}

// The horizontal unit vector of _v at height 0.
vec3_c flatUnit(const vec3_c& _v) { return unit(vec3_c(_v.x, 0.0f, _v.z)); }

// The heading of a horizontal offset: atan2(z, x) wrapped into [0, 2 pi).
float headingOf(const vec3_c& _v) { return wrapAngle(std::atan2(_v.z, _v.x)); }

void showNodes(const std::vector<entity_c*>& _nodes, bool _shown)
{
  for (entity_c* node : _nodes) {
    // Nodes that are not null objects are skipped and keep their state.
    if (auto* shown = dynamic_cast<null_object_c*>(node)) shown->setVisibility(_shown);
  }
}

// Turns the nodes by _angle, the sign alternating from node to node; _pitch turns about x, else
// about the vertical.
void turnNodes(const std::vector<entity_c*>& _nodes, float _angle, bool _pitch)
{
  // With an angle of 0.3 the nodes get 0.3, -0.3, 0.3 and so on, so neighbours turn against each
  // other. The angle is the running total in rotorAngle, not the change since the last frame.
  float a = _angle;
  for (entity_c* node : _nodes) {
    node->setRotation(_pitch ? hpb_c(0.0f, a, 0.0f) : hpb_c(a, 0.0f, 0.0f));
    a = -a;
  }
}

// An objects's speed (its velocity's length).
float speedOf(const game_object_c& _object) { return _object.getLinearVelocity().getMagnitude(); }

}  // namespace

// --- Life.

helicopter_c::helicopter_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                           int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  // A record is loaded when there is one, otherwise the script is read. If either throws, reset
  // drops the parts built so far before the error goes on.
  constructOrReset(
      _script, _in, [&](std::istream& _record) { load(_record, _flags); }, [&](script_c& _s) { readScript(_s); },
      [&] { reset(); });
}

helicopter_c::~helicopter_c()
{
  // A destructor must not let an error out, so one thrown by reset is swallowed.
  resetQuietly([&] { reset(); });
}

level_services_c* helicopter_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

double helicopter_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

// Gives 0 without a tracker. The places that divide by this speed, the sound level and the follow
// order, test for 0 first.
float helicopter_c::trackerMaxSpeed() const { return tracker ? tracker->max_speed : 0.0f; }

void helicopter_c::reset()
{
  rot_speed = DEFAULT_ROT_SPEED;
  shift = vec3_c(0, 6, -15);
  // Two draws, so the two clocks of a group of helicopters do not step together.
  lastStateStep = -static_cast<double>(random01());
  lastTrackerStep = -static_cast<double>(random01());
  firing = scriptOrdered = false;
  spin = rotorAngle = 0.0f;
  // The AI was built with a pointer to the weapons and the tracker with the rigid body, so both go
  // before the parts they were given. The rotor lists point at nodes of the body's model and are
  // emptied before the body releases it.
  ai.reset();
  tracker.reset();
  fastRotorX.clear();
  slowRotorX.clear();
  fastRotorY.clear();
  slowRotorY.clear();
  weapons.clear();
  body.release();
  sounds.release();
}

// Must run after the body has its model, because the lists hold nodes of that model. Both
// readScript and load call it just before their first animateRotors, which needs the lists.
void helicopter_c::bindRotors()
{
  entity_c* model = getEntity();
  findEntitiesContaining(fastRotorX, model, "fastrotorx", true);
  findEntitiesContaining(slowRotorX, model, "slowrotorx", true);
  findEntitiesContaining(fastRotorY, model, "fastrotory", true);
  findEntitiesContaining(slowRotorY, model, "slowrotory", true);
}

void helicopter_c::readScript(script_c& _script)
{
  reset();
  rot_speed = _script.getTableFloat("follow_camera_params", "rot_speed", DEFAULT_ROT_SPEED);
  shift = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  const double t = now();
  // The order matters from here: the body first, since the tracker takes its rigid body, and the
  // weapons before the AI, which keeps working with them.
  body.readScript(this, _script, 1, static_cast<float>(t));
  weapons.readScript(this, _script);
  sounds.readScript(this, _script, 0);
  tracker = std::make_unique<tracker_heli_c>(_script.getBool("start_on_ground", false), body.getBody(), nullptr);
  tracker->setRadius(tracker_c::objectRadius(*this));
  tracker->readParams(_script);
  tracker->two_probes = true;
  ai = std::make_unique<ai_c>(this, &weapons, &_script);
  bindRotors();
  spinStart = SPIN_START;
  // A step of 0 sets the spin and shows the matching rotor nodes without advancing the angle.
  animateRotors(t, 0.0);
}

void helicopter_c::load(std::istream& _in, int _flags)
{
  using ai_records::read;
  reset();
  // The values must be read in the order in which saveState writes them after the base class's
  // part: the plain values, then body, weapons, sounds, tracker and AI. The stream has no names to
  // find a value by.
  read(_in, spin);
  read(_in, rotorAngle);
  read(_in, spinStart);
  read(_in, rot_speed);
  read(_in, shift);
  read(_in, lastTrackerStep);
  read(_in, lastStateStep);
  read(_in, scriptOrdered);
  read(_in, firing);
  body.load(this, _in, _flags);
  weapons.load(this, getEntity(), _in);
  sounds.load(this, _in, _flags);
  // The ground flag is false here because the tracker is built from the record instead of from the
  // script's starting state.
  tracker = std::make_unique<tracker_heli_c>(false, body.getBody(), &_in);
  ai = std::make_unique<ai_c>(this, &weapons, _in);
  bindRotors();
  animateRotors(now(), 0.0);
}

void helicopter_c::kill()
{
  // After this ai and tracker are null, which is what update tests for after a step that may have
  // killed the helicopter.
  reset();
  game_object_c::kill();
}

// --- Placement.

void helicopter_c::applyTransformation() { flight_body::applyTransformation(*this, body); }

void helicopter_c::syncTransform()
{
  object_children_c none;
  flight_body::syncTransform(*this, body, none);
}

entity_c* helicopter_c::getEntity() { return body.getModel(); }

vec3_c helicopter_c::getNamedNullPosition(const char* _name)
{
  entity_c* model = getEntity();
  entity_c* node = model && _name ? findEntityByPath(model, _name) : nullptr;
  // Falls back to the helicopter's own position when there is no model, no name or no node of that
  // name, so the caller gets a point in any case.
  return node ? node->getWorldPosition() : getPosition();
}

void helicopter_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(shift);
  _camera->setFollowSpeed(rot_speed);
  _camera->setLevelHorizon(true);
}

// --- Script methods.

bool helicopter_c::canTakeOrders() const { return !isKilled() && getEnergy() != 0.0f && ai; }

void helicopter_c::markScriptOrder(int _order)
{
  // Callers must have passed canTakeOrders, since ai is used untested. The flag set below makes
  // landingCheck return at once, and it stays set until a reset or a loaded record changes it.
  ai->scriptOrder = _order;
  scriptOrdered = true;
}

void helicopter_c::aiGoto(const vec3_c& _point)
{
  if (!canTakeOrders()) return;
  ai->clearOrders();
  ai->pushGotoOrder(AI_GOTO, _point, 0.0f, 20.0f, ai_state_c::FINISH_AT_POINT, 0xffffffffu);
  markScriptOrder(ai_c::SCRIPT_GOTO);
}

void helicopter_c::aiPatrol(const vec3_c& _point, float _radius)
{
  if (!canTakeOrders()) return;
  ai->clearOrders();
  // The radius ends up in the order's speed field; stateStep and wanderStep read it from there.
  ai->pushAreaOrder(AI_PATROL, _point, vec3_c(0, 0, 0), _radius, 0, 0xffffffffu);
  markScriptOrder(ai_c::SCRIPT_PATROL);
}

void helicopter_c::aiGuard(game_object_c* _object, float _radius, float _guardRadius)
{
  if (!canTakeOrders()) return;
  ai->clearOrders();
  ai_state_c& order = ai->pushValueOrder(AI_GUARD, _radius, _guardRadius, ai_state_c::FINISH_GUARDED_GONE, 0xffffffffu);
  order.setGuarded(_object);
  // The guard order keeps two radii: the speed field holds the one the helicopter circles within,
  // AreaRadius the limit beyond which an enemy is not chased.
  order.AreaRadius = _guardRadius;
  markScriptOrder(ai_c::SCRIPT_GUARD);
}

void helicopter_c::aiAttack(game_object_c* _object, bool _clear)
{
  if (!canTakeOrders()) return;
  if (_clear) {
    ai->clearOrders();
    ai->attackCount = 1;
  } else {
    // Without _clear the attack is added to the orders already there, except that a grounded order
    // is cleared first. A call with _clear followed by one without it, while the first attack is
    // still current, leaves attackCount at 2.
    const ai_state_c* current = ai->getCurrentOrder();
    if (current && current->kind == GROUNDED) ai->clearOrders();
    ++ai->attackCount;
  }
  ai->pushTargetOrder(AI_ATTACK, _object, 0, 0xffffffffu);
  markScriptOrder(ai_c::SCRIPT_ATTACK);
}

bool helicopter_c::requestFire(int _kind, game_object_c* _target)
{
  return armed_unit::requestFire(weapons, ai.get(), _kind, _target);
}

void helicopter_c::enableFiring(int _kind, bool _enable) { armed_unit::enableFiring(weapons, _kind, _enable); }

void helicopter_c::disableFiring(int _kind) { armed_unit::disableFiring(weapons, _kind); }

bool helicopter_c::isFiringDisabled(int _kind) const { return armed_unit::isFiringDisabled(weapons, _kind); }

// --- Tracker commands.

void helicopter_c::trackerGoto(tracker_c& _tracker, level_services_c* _level, const vec3_c& _point,
                               const vec3_c& _look, float _speed, float _value)
{
  vec3_c point = _point;
  vec3_c areaMin(0, 0, 0), areaMax(0, 0, 0);
  // The goal is held inside the player area on each axis: with x from 0 to 1000, a goal at x 1200
  // becomes 1000. The look vector is passed on unchanged, and without an area the goal is too.
  if (_level && _level->getPlayerArea(areaMin, areaMax)) {
    point.x = std::min(std::max(point.x, areaMin.x), areaMax.x);
    point.y = std::min(std::max(point.y, areaMin.y), areaMax.y);
    point.z = std::min(std::max(point.z, areaMin.z), areaMax.z);
  }
  if (maneuvre_c* maneuvre = _tracker.getManeuvre()) {
    maneuvre->reference = _look;
    _tracker.setManeuvre(maneuvre);
  }
  _tracker.order(TO_GOTO, point, _look, _speed, _value);
}

void helicopter_c::holdHeading(float _heading)
{
  // TO_STOP takes the heading in the place where TO_GOTO takes its speed.
  if (tracker) tracker->order(TO_STOP, vec3_c(0, 0, 0), vec3_c(0, 0, 0), _heading, 0.0f);
}

// --- Messages.

int helicopter_c::onMessage(int _code, float, game_object_c* _object)
{
  level_services_c* services = level();
  // Gun and missile messages have no effect while the helicopter is on the ground or starting; the
  // stop message works in every state.
  const bool flying = tracker && tracker->getState() != TS_GROUNDED && tracker->getState() != TS_STARTING;
  switch (_code) {
    case MSG_SHOW_WRECK: body.showWreck(); break;
    case MSG_GUNS: {
      if (!ai || !_object || !weapons.hasMachineGun() || !flying) break;
      // When the AI does not start a gun round, firing ends here, before readiness and range are
      // looked at. A gun that is merely not ready leaves firing as it was.
      if (!ai->startGunRound()) {
        firing = false;
        break;
      }
      if (!weapons.isMachineGunReady()) break;
      bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
      const bullet_type_c* type = bullets ? bullets->getType(weapons.getMachineGunBulletType()) : nullptr;
      const float d = (_object->getPosition() - getPosition()).getMagnitude();
      if (!type || !(d < type->range)) {
        firing = false;
        break;
      }
      const float bulletSpeed = weapons.getMachineGunBulletSpeed();
      vec3_c aim = _object->getPosition();
      // Aims where the target will be when the bullet arrives. At distance 600 with bullet speed
      // 300 the flight takes 2 s, so a target moving at 20 is led by 40. A bullet speed of 0 gives
      // no lead and avoids the division.
      if (bulletSpeed != 0.0f) aim += _object->getLinearVelocity() * (d / bulletSpeed);
      if (services) aim += services->getAimScatter(d);
      ai->requestShotAtPoint(aim);
      break;
    }
    case MSG_MISSILE:
      if (ai && _object && flying && weapons.hasLoadedWeapon(KIND_MISSILE) && weapons.isWeaponReady(KIND_MISSILE))
        ai->requestShotAtObject(KIND_MISSILE, _object);
      break;
    case MSG_STOP_FIRING:
      if (ai) ai->resetGunRound();
      firing = false;
      break;
    default: break;
  }
  return 0;
}

// --- Hits.

bool helicopter_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  // The base class has taken the damage by now, so this tells whether the hit was the last one. If
  // it was, the steps below take the helicopter out of the level's keeping, blow up the body while
  // it still has its parts, and silence everything else.
  const bool down = isKilled() || getEnergy() == 0.0f;
  if (down) {
    if (level_services_c* services = level()) services->forgetObject(this);
    weapons.clear();
    body.explode();
    if (ai) ai->clearOrders();
    if (tracker) tracker->reset();
    sounds.release();
  }
  // A shooter whose side relation to this helicopter is above 0 is told to stop. When that shooter
  // is a helicopter, its onMessage resets the gun round and ends firing.
  if (_shooter && _shooter->isAlive() && game_object_c::sideRelation(_shooter->getIFF(), getIFF()) > 0)
    sendObjectMessage(_shooter, MSG_STOP_FIRING, 0.0f, this);
  // Kill comes last because its reset destroys ai, tracker and body, which the steps above still
  // use.
  if (down) kill();
  return true;
}

// --- The update.

void helicopter_c::landingCheck()
{
  // A helicopter under script orders is left alone. Otherwise one that is slow and close to the
  // terrain, measured as a share of its model height, is treated as landing. Without a level the
  // ground counts as height 0.
  if (scriptOrdered || !tracker || !ai) return;
  const int state = tracker->getState();
  if (state == TS_GROUNDED || state == TS_STARTING) return;
  if (!(getLinearVelocity().getSquareMagnitude() < LANDING_SQUARED_SPEED)) return;
  const ai_state_c* order = ai->getCurrentOrder();
  if (order && order->kind == GROUNDED) return;
  level_services_c* services = level();
  const vec3_c position = getPosition();
  const float ground = services ? services->getTerrainHeightAt(position.x, position.z) : 0.0f;
  if (!(std::fabs(position.y - ground) < LANDING_HEIGHT_SHARE * getModelSize().y)) return;
  // The orders are replaced only when the AI has no script order, but an idle tracker is told to
  // go to ground in both cases.
  if (ai->scriptOrder == ai_c::SCRIPT_NONE) {
    ai->clearOrders();
    ai->pushOrderOfKind(GROUNDED);
  }
  if (tracker->getState() == TS_IDLE) tracker->order(TO_GROUND, vec3_c(0, 0, 0), vec3_c(0, 0, 0), 0.0f, 0.0f);
}

void helicopter_c::update(double _gameTime, int)
{
  if (isDead() || !ai || !tracker) return;
  level_services_c* services = level();
  if (rigid_body_c* rigid = body.getBody(); rigid && services) {
    if (object_collisions_c* collisions = services->getCollisions()) {
      collisions->collide(rigid, this, body.getCollider());
      // The collision can end in hit and kill, which reset the helicopter, so everything the rest
      // of the update relies on is tested again.
      if (isDead() || !ai || !tracker) return;
    }
  }
  syncTransform();
  landingCheck();

  // Cleared in each update so that a tracker event, such as the begun take-off that animateRotors
  // looks for, is seen only in the update in which the tracker reported it.
  ai->trackerResult = 0;
  if (_gameTime >= lastTrackerStep + TRACKER_PERIOD) {
    lastTrackerStep = _gameTime;
    ai->trackerResult = tracker->update();
  }
  ai->update(_gameTime);
  // Tested again in case the AI's update led to a kill, whose reset drops ai.
  if (!ai) return;
  if (weapons.hasMachineGun()) ai->endGunRound();
  if (ai->isShooting()) firing = true;
  const ai_state_c* order = ai->getCurrentOrder();
  game_object_c* target = order ? order->getTarget() : nullptr;
  if (firing && target && target->isAlive()) {
    bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
    const bullet_type_c* type =
        bullets && weapons.hasMachineGun() ? bullets->getType(weapons.getMachineGunBulletType()) : nullptr;
    // Firing at a living target ends when no gun round can start or the target is beyond the
    // bullet's range. Without a known bullet type there is no range test.
    if (!ai->startGunRound())
      firing = false;
    else if (type && (target->getPosition() - getPosition()).getMagnitude() > type->range)
      firing = false;
  }
  if (_gameTime >= lastStateStep + STATE_PERIOD) {
    lastStateStep = _gameTime;
    stateStep();
  }
  weapons.update(nullptr);
  animateRotors(_gameTime, services ? services->getFrameStep() : 0.0);

  const float maxSpeed = trackerMaxSpeed();
  float soundLevel;
  // While the rotors gain speed the level is half the spin, so a spin of 0.6 gives 0.3. At full
  // spin it starts at 0.5 and adds the share of the top speed: 15 of 60 gives 0.75, while 45 of 60
  // gives 1.25 and is cut to 1 below.
  if (spin < 1.0f - EPSILON)
    soundLevel = spin * 0.5f;
  else
    soundLevel = (maxSpeed != 0.0f ? getLinearSpeed() / maxSpeed : 0.0f) + 0.5f;
  soundLevel_ = std::min(std::max(soundLevel, 0.0f), 1.0f);
  sounds.update(firing, soundLevel_, 0.0f);
  drawDebugOverlay();
}

void helicopter_c::drawDebugOverlay() const
{
  const level_services_c* services = level();
  if (!services || !ai || !tracker || !services->showsObjectStats(getType())) return;
  vec2_c cursor;
  if (!worldToScreen(getPosition(), cursor, OVERLAY_DEPTH)) return;
  const ai_state_c* order = ai->getCurrentOrder();
  debugPrintLine(cursor, stateName.c_str());
  if (order) {
    debugPrintVec3(cursor, "vec: ", order->point.x, order->point.y, order->point.z);
    // For a patrol or guard order this shows the radius, and for an aim order the tolerance, as
    // those orders keep them in the speed field.
    debugPrintFloat(cursor, "float: ", order->speed);
  }
  debugPrintLine(cursor, trackerStateText(tracker->getState()));
  debugPrintVec3(cursor, "tracker_vec: ", tracker->target_point.x, tracker->target_point.y, tracker->target_point.z);
  debugPrintFloat(cursor, "tracker_float: ", tracker->target_speed);
  debugPrintFloat(cursor, "tracker_endspd: ", tracker->getCurrentWaypointSpeed());
  debugPrintFloat(cursor, "body spd.: ", getLinearVelocity().getMagnitude());
  debugPrintInt(cursor, "ai flags.: ", order ? static_cast<int>(order->flags) : 0);
  debugPrintFloat(cursor, "energy: ", getEnergy());
  debugPrintInt(cursor, "fire: ", firing ? 1 : 0);
  if (order && order->fresh) debugPrintAt(getPosition(), "state change");
}

// --- The state machine.

void helicopter_c::startProbe(ai_state_c& _order, const vec3_c& _point, float _speed, float _value, float _minHeight)
{
  // The goal does not go to the tracker at once. The probe stays with the order, and later state
  // steps poll it until it has a result.
  _order.probe = std::make_unique<terrain_probe_c>(level());
  _order.probe->start(_point, _speed, _value, _minHeight);
}

void helicopter_c::stateStep()
{
  if (!ai || !tracker) return;
  ai->clearNewOrderFlag();
  ai_state_c* o = ai->getCurrentOrder();
  if (!o) return;
  // While a probe is attached the order's own case is skipped, including in the step that hands
  // the result to the tracker. A goto therefore cannot take an idle tracker for arrival before its
  // goal has been passed on.
  if (o->probe) {
    if (o->probe->poll()) {
      terrain_probe_c& probe = *o->probe;
      trackerGoto(*tracker, level(), probe.point, probe.look, probe.speed, probe.value);
      probe.release();
      o->probe.reset();
    }
  } else {
    stateName = kindName(o->kind);
    const vec3_c position = getPosition();
    game_object_c* target = o->getTarget();
    switch (o->kind) {
      case GROUNDED: break;
      case AI_GOTO:
        if (o->fresh)
          startProbe(*o, o->point, o->speed, o->value, GOTO_MIN_HEIGHT);
        else if (tracker->getState() == TS_IDLE)
          ai->finishOrder();
        break;
      case AI_AIM:
        if (!target) {
          ai->finishOrder();
        } else if (o->fresh) {
          // Turns toward the point where the target will be in one second, as its velocity is
          // added once.
          holdHeading(headingOf(target->getPosition() + target->getLinearVelocity() - position));
        } else {
          const float bearing = headingOf(target->getPosition() - position);
          const float own = headingOf(getOrientation().getRow(2));
          // The speed field holds the allowed angle here. An idle tracker also ends the order, so
          // a turn that stops short of the tolerance does not hold it up.
          if (angleDistance(bearing, own) < o->speed || tracker->getState() == TS_IDLE) ai->finishOrder();
        }
        break;
      case AI_FOLLOW: {
        if (!target) {
          ai->finishOrder();
          break;
        }
        const float maxSpeed = trackerMaxSpeed();
        const vec3_c d = target->getPosition() - position;
        vec3_c aim = target->getPosition();
        // A tracker without speed has no lead time: the point is the target itself.
        if (maxSpeed != 0.0f) {
          // The lead time is the distance over the own top speed, at most 30 s. With a top speed
          // of 50 and a target 400 away it is 8 s. A target moving across the line of sight (g
          // near 0) is led by all of it, one pointing along the line (g near 1 or -1) by almost
          // nothing.
          const float l = std::min(d.getMagnitude(), 30.0f * maxSpeed);
          const float g = dot(target->getOrientation().getRow(2), unit(d));
          aim += target->getLinearVelocity() * (l / maxSpeed) * (1.0f - std::fabs(g));
        }
        // This does not wait for a fresh order: whenever no probe is running a new one starts, so
        // the goal keeps up with the target.
        startProbe(*o, aim, speedOf(*target), 0.0f, FOLLOW_MIN_HEIGHT);
        break;
      }
      case AI_DODGE:
        if (!target) {
          ai->finishOrder();
        } else if (o->fresh) {
          const vec3_c u = unit(target->getPosition() - position);
          const float t = static_cast<float>(now());
          // The axis is close to vertical, since its x and z parts are scaled down, and its y part
          // drifts slowly with game time and can change sign. Its cross product with the line to
          // the target gives a sidestep of 20 units, to one side or the other.
          const vec3_c n = unit(vec3_c((perlinNoise(0.011f * t, 1) - 0.5f) * 0.25f, 2.0f * perlinNoise(0.009f * t, 1) - 1.0f,
                                       (perlinNoise(0.012f * t, 1) - 0.5f) * 0.25f));
          const uint32_t flags = o->flags;
          ai->pushGotoOrder(AI_GOTO, position + unit(cross(u, n)) * 20.0f, trackerMaxSpeed(), 10.0f, flags, 0);
        } else {
          ai->finishOrder();
        }
        break;
      case AI_PATROL: {
        // An unarmed helicopter does not look for enemies and goes on patrolling.
        game_object_c* enemy = weapons.hasAnyWeapon() ? ai->getRadarEnemy() : nullptr;
        if (enemy) {
          if (game_object_c* radarTarget = ai->getRadarTarget())
            ai->pushTargetOrder(AI_ATTACK, radarTarget, 0x800, 0);
        } else if (o->speed < EPSILON) {
          stateName = "AI_PATROL_0";
          holdHeading(NO_HEADING);
        } else if (o->fresh) {
          const vec3_c away = position - o->point;
          // The speed field is the patrol radius. With radius 100 and the helicopter 300 away, the
          // goal lies 90 from the centre on the near side, at the centre's height; staying short
          // of the edge brings it properly inside.
          if (away.getMagnitude() > o->speed) {
            const vec3_c goal = o->point + flatUnit(away) * (0.9f * o->speed);
            ai->pushGotoOrder(AI_GOTO, vec3_c(goal.x, o->point.y, goal.z), 0.25f * trackerMaxSpeed(), 30.0f, 0x3, 0);
          }
        } else {
          wanderStep(*o);
        }
        break;
      }
      case AI_GUARD: {
        game_object_c* enemy = weapons.hasAnyWeapon() ? ai->getRadarEnemy() : nullptr;
        if (enemy) {
          // An enemy outside the area is watched, not chased: the guard waits where it is.
          if (!o->isTargetOutsideArea(enemy)) ai->pushTargetOrder(AI_ATTACK, enemy, 0x804, 0);
        } else if (o->speed < EPSILON) {
          stateName = "AI_GUARD_0";
          holdHeading(NO_HEADING);
        } else {
          game_object_c* guarded = o->getGuarded();
          if (o->fresh && guarded && (guarded->getPosition() - position).getMagnitude() > o->speed) {
            const vec3_c goal = guarded->getPosition() + flatUnit(position - guarded->getPosition()) * (0.9f * o->speed);
            ai->pushGotoOrder(AI_GOTO, vec3_c(goal.x, guarded->getPosition().y, goal.z), speedOf(*guarded), 30.0f, 0x3, 0);
          }
          // The current order is fetched again because the push above can change it. circleStep
          // does nothing for an order without a guarded object.
          if (ai_state_c* current = ai->getCurrentOrder()) circleStep(*current);
        }
        break;
      }
      case AI_ATTACK:
        if (o->isTargetGone()) {
          ai->finishOrder();
        } else {
          chooseAttack(*o);
          ai->chooseWeapon(now());
        }
        break;
      default: break;
    }
  }
  // Clearing the flag at the end lets the cases see it during their whole first step, so that a
  // goto starts its probe once. When the step changed the orders, the flag is left as it is.
  if (!ai->ordersChanged) {
    // The order the step began with, when it is still there.
    if (ai_state_c* current = ai->getCurrentOrder(); current == o) o->fresh = false;
  }
}

// Pushes exactly one shorter order that suits the target's movement and distance; the attack order
// itself stays. Close targets are aimed at unless they are too near, too far above or below, or,
// when moving, fast. Distant ones are approached by going half way or by following.
void helicopter_c::chooseAttack(ai_state_c& _order)
{
  game_object_c* target = _order.getTarget();
  if (!target) return;
  const vec3_c position = getPosition();
  const vec3_c d = target->getPosition() - position;
  const vec3_c u = unit(d);
  const float maxSpeed = trackerMaxSpeed();
  const auto gotoPoint = [&](const vec3_c& _point, float _speed, float _value, uint32_t _set) {
    ai->pushGotoOrder(AI_GOTO, _point, _speed, _value, _set, 0);
  };
  // A point 20 units off that backs away from the target and closes the height difference. For d =
  // (40, 40, 0) the direction is (-20, 30, 0), so the goal is about 11 back and 17 up; a target
  // below gives a descent.
  const vec3_c climb = position + unit(vec3_c(-0.5f * d.x, 0.75f * d.y, -0.5f * d.z)) * 20.0f;
  const vec3_c half = position + d * 0.5f;
  if (_order.isTargetStopped()) {
    if (_order.isTargetClose()) {
      if (_order.isTargetFacingOwner())
        ai->pushTargetOrder(AI_DODGE, target, 0x800, 0);
      else if (_order.isTargetTooClose())
        gotoPoint(position - u * 20.0f, 0.0f, 15.0f, 0x800);
      else if (std::fabs(d.y) > 30.0f)
        gotoPoint(climb, 0.0f, 15.0f, 0x800);
      else
        ai->pushTargetOrderWithSpeed(AI_AIM, target, AIM_TOLERANCE, 0x900, 0);
    } else if (_order.isTargetVeryFar()) {
      gotoPoint(half, maxSpeed, 100.0f, 0x841);
    } else {
      gotoPoint(half, 0.0f, 25.0f, 0x801);
    }
  } else if (!_order.isTargetClose()) {
    if (_order.isTargetSlow() || _order.isTargetVeryFar())
      gotoPoint(half, maxSpeed, 100.0f, 0x841);
    else
      ai->pushTargetOrderWithSpeed(AI_FOLLOW, target, 149.0f, 0x850, 0);
  } else if (std::fabs(d.y) > 30.0f) {
    gotoPoint(climb, 0.0f, 15.0f, 0x800);
  } else if (_order.isTargetFast()) {
    ai->pushTargetOrderWithSpeed(AI_FOLLOW, target, 150.0f, 0x810, 0);
  } else if (_order.isTargetTooClose()) {
    ai->pushTargetOrder(AI_DODGE, target, 0x800, 0);
  } else {
    ai->pushTargetOrderWithSpeed(AI_AIM, target, AIM_TOLERANCE, 0x900, 0);
  }
}

namespace {

// The circling and wander steps' common part: the candidate from own position toward _lead, and
// the fallback through _middle when the candidate leaves the circle of _radius around _lead.
vec3_c circleCandidate(const game_object_c& _self, const vec3_c& _lead, float _radius, const vec3_c& _middle)
{
  const vec3_c position = _self.getPosition();
  const vec3_c forward = _self.getOrientation().getRow(2);
  const vec3_c f = unit(vec3_c(forward.x, 0.0f, forward.z));
  const vec3_c p = unit(vec3_c(f.z, 0.0f, -f.x));
  const vec3_c t = unit(_lead - position);
  // p is the horizontal right angle to the forward direction f: f = (0, 0, 1) gives p = (1, 0, 0).
  // The sideways share s is -1 with the lead straight ahead, 0 with it straight behind, 0.5 with
  // it on the p side and -1.5 on the other. The path thus bends around the lead instead of running
  // through it.
  const float s = dot(p, t) - (dot(f, t) + 1.0f) * 0.5f;
  // Three seconds of flight at a speed of at least 10, but no more than 0.4 of the radius: speed
  // 20 and radius 100 give 40 rather than 60.
  const float step = std::min(3.0f * std::max(speedOf(_self), 10.0f), 0.4f * _radius);
  vec3_c candidate = position + (p * s + f) * step;
  if ((candidate - _lead).getMagnitude() > _radius) {
    const vec3_c t2 = unit(_lead - _middle);
    const float s2 = dot(p, t2) - (dot(f, t2) + 1.0f) * 0.5f;
    candidate = _middle + (p * s2 + f) * (0.4f * _radius);
  }
  return candidate;
}

}  // namespace

void helicopter_c::circleStep(ai_state_c& _order)
{
  game_object_c* guarded = _order.getGuarded();
  if (!guarded || !tracker) return;
  // Circles around the place the guarded object will reach in 10 s; at a speed of 5 that is 50
  // units ahead of it.
  const vec3_c lead = guarded->getPosition() + guarded->getLinearVelocity() * 10.0f;
  const vec3_c position = getPosition();
  vec3_c candidate = circleCandidate(*this, lead, _order.speed, position + (lead - position) * 0.9f);
  // The height is set after the circle test, so it does not count in it. It follows the guarded
  // object but never goes below the tracker's climb_offset.
  candidate.y = std::max(lead.y, tracker->climb_offset);
  ai->pushGotoOrder(AI_GOTO, candidate, speedOf(*guarded), 15.0f, 0x3, 0);
}

void helicopter_c::wanderStep(ai_state_c& _order)
{
  const vec3_c centre = _order.point;
  const vec3_c position = getPosition();
  // The fallback starts half a radius from the own position toward the centre, which pulls a
  // helicopter near the edge back inward.
  vec3_c candidate = circleCandidate(*this, centre, _order.speed, position + unit(centre - position) * (0.5f * _order.speed));
  candidate.y = centre.y;
  ai->pushGotoOrder(AI_GOTO, candidate, 0.0f, 15.0f, 0x3, 0);
}

// --- Rotors.

void helicopter_c::animateRotors(double _now, double _step)
{
  // The fast y rotors decide whether the model is animated at all; without them the spin keeps its
  // value too.
  if (fastRotorY.empty()) return;
  // The take-off restarts the count, so the spin grows from 0 and reaches 0.5 after half of 1 /
  // SPIN_RATE seconds. It is held at 1 from then on and is 0 while grounded.
  if (ai && ai->trackerResult == TE_TAKEOFF_BEGUN) spinStart = _now;
  if (tracker && tracker->getState() != TS_GROUNDED)
    spin = static_cast<float>(std::min(1.0, (_now - spinStart) * SPIN_RATE));
  else
    spin = 0.0f;
  const float dt = static_cast<float>(_step);
  if (spin > 0.0f && spin < SLOW_PHASE_END) {
    rotorAngle += spin * SLOW_SPEED_FACTOR * dt;
    showNodes(fastRotorX, false);
    showNodes(fastRotorY, false);
    showNodes(slowRotorX, true);
    showNodes(slowRotorY, true);
    turnNodes(slowRotorX, rotorAngle, true);
    turnNodes(slowRotorY, rotorAngle, false);
  } else if (spin >= SLOW_PHASE_END) {
    // From here the fast nodes replace the slow ones and the angle runs the other way, at a rate
    // that starts at FAST_SPEED_START and changes linearly with the spin.
    rotorAngle -= (FAST_SPEED_START - (spin - SLOW_PHASE_END) * FAST_SPEED_SLOPE) * dt;
    showNodes(slowRotorX, false);
    showNodes(slowRotorY, false);
    showNodes(fastRotorX, true);
    showNodes(fastRotorY, true);
    turnNodes(fastRotorX, rotorAngle, true);
    turnNodes(fastRotorY, rotorAngle, false);
  } else {
    // At rest the slow nodes are shown and keep their last angle.
    showNodes(fastRotorX, false);
    showNodes(fastRotorY, false);
    showNodes(slowRotorX, true);
    showNodes(slowRotorY, true);
  }
}

// --- Saves.

void helicopter_c::saveState(std::ostream& _out, int _flags)
{
  // The order here is the record's format: a value added or moved must be changed in load at the
  // same place.
  game_object_c::saveState(_out, _flags);
  writeFloat(_out, spin) << ' ';
  writeFloat(_out, rotorAngle) << ' ';
  writeDouble(_out, spinStart) << ' ';
  writeFloat(_out, rot_speed) << ' ';
  writeVec3(_out, shift) << ' ';
  writeDouble(_out, lastTrackerStep) << ' ';
  writeDouble(_out, lastStateStep) << ' ';
  _out << scriptOrdered << ' ' << firing << ' ';
  body.save(_out, _flags);
  weapons.save(_out);
  sounds.save(_out, _flags);
  if (tracker) tracker->saveState(_out);
  if (ai) ai->saveValues(_out);
}

void helicopter_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c::saveLinks(_out, _flags);
  if (tracker) tracker->saveLinks(_out);
  if (ai) ai->saveLinks(_out);
}

void helicopter_c::loadLinks(std::istream& _in, int _flags)
{
  // Reads in the order of saveLinks: base class, tracker, AI. The tracker and the AI must already
  // have been built by load.
  game_object_c::loadLinks(_in, _flags);
  if (tracker) tracker->loadLinks(_in);
  if (ai) ai->loadLinks(_in);
}
