/*
 * Drives a walking unit of the level: it turns script orders, panic and idle wandering into orders
 * of its AI, and each update moves the unit one step, animates it and runs its weapons. An order
 * sets targetPoint_ or path_. For a target point, requestPath fills waypoints_ from the
 * passability map, and move() consumes them step by step until arrive() decides what comes next.
 * Soldiers near a commander share its target, and a formation takes over movement entirely. Other
 * objects are held as uids and looked up again at each use. Loading takes two passes: load()
 * restores the values, then loadLinks() restores the references, the move state and the route.
 */
#include "game/ai/creature.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "app/object/app_object.h"
#include "content/params/walk_path.h"
#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/ai_records.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_groups.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/passability.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/units/building.h"
#include "game/objects/util/geometry.h"
#include "game/objects/util/object_refs.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/util/screen.h"
#include "scene/rig_animation.h"
#include "scene/rigged_object.h"

// Builds the rows right, up and forward from a heading. _forward must have unit length and must
// not point straight up or down, where the cross product with up vanishes. A heading of (0, 0, 1)
// gives the identity matrix.
mat3x3_c walkingOrientation(const vec3_c& _forward)
{
  const vec3_c up(0, 1, 0);
  const vec3_c y = cross(_forward, cross(up, _forward));
  const vec3_c x = cross(y, _forward);
  mat3x3_c m;
  m.getRow(0) = x;
  m.getRow(1) = y;
  m.getRow(2) = _forward;
  return m;
}

namespace {

using ai_records::damaged;
using ai_records::readFlag;

// A node of the path search: its cell, cost so far, estimate to the goal and parent cell key.
struct search_node_s {
  int i = 0, j = 0;
  float cost = 0.0f;
  float estimate = 0.0f;
  float total = 0.0f;
  int parent = -1;
};

// The search's scratch lists, shared by every creature and emptied after each search.
struct search_lists_s {
  std::vector<search_node_s> open;
  std::unordered_map<int, search_node_s> visited;
  std::vector<search_node_s> all;

  void clear()
  {
    open.clear();
    visited.clear();
    all.clear();
  }
};

// One static set of lists keeps its memory between searches, so a search must finish before
// another starts.
search_lists_s& searchLists()
{
  static search_lists_s lists;
  return lists;
}

// The neighbour order of an expansion: (column, row) offsets.
constexpr int NEIGHBOURS[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

int signOf(int _v) { return _v > 0 ? 1 : _v < 0 ? -1 : 0; }

}  // namespace

// --- Life.

creature_c::creature_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                       int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  // A saved record wins over a script. With neither, the creature keeps its members' initial
  // values and has no ai_, which is why the methods below test ai_ before using it.
  if (_in) {
    load(*_in, _flags);
  } else if (_script) {
    readScript(*_script);
  }
}

creature_c::~creature_c()
{
  // An exception leaving a destructor would end the program, so whatever the clean-up throws is
  // swallowed. reset() has already dropped ai_ when killCleanUp() runs, hence the test of ai_
  // there.
  try {
    reset();
    killCleanUp();
  } catch (...) {
  }
}

// The manager's own level comes first; the current level serves a creature without a manager or
// whose manager has no level. The result can still be null, and callers must check it.
level_services_c* creature_c::level() const
{
  if (getManager() && getManager()->getLevel()) return getManager()->getLevel();
  return level_services_c::getCurrent();
}

const passability_c* creature_c::passability() const
{
  const level_services_c* services = level();
  return services ? services->getPassabilityMap() : nullptr;
}

// True when the creature must keep to the passability map but the level has none. Goto, panic and
// random moves are refused then, as no route could be checked.
bool creature_c::missingMap() const { return usePassability_ && !passability(); }

float creature_c::terrainHeight(float _x, float _z) const
{
  const level_services_c* services = level();
  return services ? services->getTerrainHeightAt(_x, _z) : 0.0f;
}

// Uid 0 stands for no object. The links to target, commander and subordinates go through here on
// each use, so no pointer to another creature outlives a call.
game_object_c* creature_c::lookUp(uint32_t _uid) const
{
  return _uid && getManager() ? getManager()->getObject(_uid) : nullptr;
}

creature_c* creature_c::creatureOf(uint32_t _uid) const { return dynamic_cast<creature_c*>(lookUp(_uid)); }

game_object_c* creature_c::getTargetObject() const { return lookUp(target_); }

creature_c* creature_c::getCommander() const { return creatureOf(commander_); }

// Uids that no longer resolve to a creature are skipped, so the list can be shorter than
// subordinates_.
std::vector<creature_c*> creature_c::getSubordinates() const
{
  std::vector<creature_c*> list;
  for (uint32_t uid : subordinates_)
    if (creature_c* sub = creatureOf(uid)) list.push_back(sub);
  return list;
}

// Returns the creature to a blank state and releases body, sounds and ai_. readScript() and load()
// start with it, so a value they do not set holds its default rather than one from an earlier
// life. The formation must be told before the pointer is dropped, or it would keep this creature
// as a member.
void creature_c::reset()
{
  cameraRotSpeed_ = 1.0f;
  cameraShift_ = vec3_c(0, 6, -15);
  creationTime_ = 0.0;
  target_ = 0;
  maxSpeed_ = nominalMaxSpeed_ = acceleration_ = speed_ = 0.0f;
  firing_ = false;
  path_ = nullptr;
  pathName_.clear();
  panicTime_ = 0.0f;
  waypoints_.clear();
  if (formation_) formation_->removeMember(this);
  formation_ = nullptr;
  commander_ = 0;
  ai_.reset();
  weapons_.clear();
  body_.release();
  sounds_.release();
  targetPoint_ = getPosition();
  animating_ = true;
}

// The lighter counterpart of reset() for a death: the model is hidden, the weapons disarmed and
// the AI reset, but they are not released, because respawn() brings the same object back from what
// they kept.
void creature_c::killCleanUp()
{
  if (level_services_c* services = level()) services->forgetObject(this);
  creationTime_ = 0.0;
  target_ = 0;
  firing_ = false;
  path_ = nullptr;
  pathName_.clear();
  if (formation_) formation_->removeMember(this);
  formation_ = nullptr;
  leaveCommand();
  panicTime_ = 0.0f;
  waypoints_.clear();
  if (ai_) ai_->reset();
  weapons_.disarm();
  body_.hideModel();
  sounds_.silence();
}

void creature_c::readScript(script_c& _script)
{
  reset();
  cameraRotSpeed_ = _script.getTableFloat("follow_camera_params", "rot_speed", 1.0f);
  cameraShift_ = _script.getTableVec3("follow_camera_params", "shift", vec3_c(0, 6, -15));
  maxSpeed_ = nominalMaxSpeed_ = _script.getFloat("max_speed", 0.0f);
  soldier_ = _script.getBool("soldier", false);
  static const char* const keys[6] = {"stand_on", "stand_off", "walk_on", "walk_off", "run_on", "run_off"};
  // The defaults are times in seconds written as thirtieths, so 10/30 is about 0.33 and 119/30
  // about 3.97. Index 0 is the time a frozen model is set to; see setMoveState().
  const float defaults[6] = {10.0f / 30, 119.0f / 30, 121.0f / 30, 149.0f / 30, 151.0f / 30, 173.0f / 30};
  for (int k = 0; k < 6; ++k) animTimes_[k] = _script.getFloat(keys[k], defaults[k]);
  acceleration_ = _script.getFloat("acc", 0.0f);
  commandRadius_ = _script.getFloat("command_radius", 0.0f);
  animatedStanding_ = _script.getBool("animatedstanding", false);
  useAstar_ = _script.getBool("use_astar", false);
  usePassability_ = _script.getBool("use_passability", false);
  randomMoveRadius_ = _script.getFloat("randommove_radius", 4.0f);

  level_services_c* services = level();
  const float now = services ? static_cast<float>(services->getGameTime()) : 0.0f;
  body_.readScript(this, _script, 1, now);
  weapons_.readScript(this, _script);
  sounds_.readScript(this, _script, 0);
  // Needs the body read first, since the frozen state sets the model's time to animTimes_[0].
  setMoveState(STATE_FROZEN);
  commandPending_ = commandRadius_ != 0.0f;
  panicTime_ = 0.0f;
  movingRandomly_ = false;
  // Must exist before setMovingRandomly() at the end of this method, because pushGoto() does
  // nothing without ai_ and the first wander would be lost.
  ai_ = std::make_unique<ai_c>(this, &weapons_, &_script);
  // The stopping distance v * v / (acc * BRAKE_FACTOR). An acceleration of 0 would divide by zero,
  // so the distance is 0 then. setMaxSpeed() repeats the formula and has to stay in step with it.
  brakingDistance_ = acceleration_ != 0.0f ? maxSpeed_ * maxSpeed_ / (acceleration_ * BRAKE_FACTOR) : 0.0f;
  creationTime_ = services ? services->getGameTime() : 0.0;
  // Every new creature wanders around where it was made, whatever its own radius says.
  setMovingRandomly(true, false, SPAWN_WANDER_RADIUS);
}

// Leaves the formation and the command group before the base class marks the object killed.
// killCleanUp() does both again without effect, as formation_ is null and commander_ is 0 by then.
void creature_c::kill()
{
  if (formation_) formation_->removeMember(this);
  formation_ = nullptr;
  leaveCommand();
  killCleanUp();
  game_object_c::kill();
}

void creature_c::respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation,
                         const hpb_c* _rotation, int _iff, float _energy, const vec3_c* _linear,
                         const vec3_c* _angular)
{
  game_object_c::respawn(_name, _position, _orientation, _rotation, _iff, _energy, _linear, _angular);
  level_services_c* services = level();
  // The base respawn has to come first: it settles the energy and place that isAlive() and
  // applyTransformation() read here.
  body_.setModelState(isAlive() ? 1 : 3, services ? static_cast<float>(services->getGameTime()) : 0.0f);
  applyTransformation();
  // Weapons and sounds set themselves up again from what they kept.
  script_c empty;
  weapons_.readScript(this, empty);
  sounds_.readScript(this, empty, 0);
  homePoint_ = getPosition();
  if (ai_) ai_->setDefaultOrder();
}

// --- Placement.

void creature_c::applyTransformation() { body_.setTransformation(getTransformation()); }

// The opposite direction of applyTransformation(): the object takes its place from the body.
// Without a model, body or collider there is nothing to read from, and the object's own
// transformation stays.
void creature_c::syncTransform()
{
  if (body_.getModel() || body_.getBody() || body_.getCollider()) setTransformation(body_.getWorldTransform());
}

vec3_c creature_c::getNamedNullPosition(const char* _name)
{
  return findNamedNodePosition(_name);
}

entity_c* creature_c::getEntity() { return body_.getModel(); }

// Overwrites the stand_on and run_off times from the script. With a game time of 20 and an offset
// of 2, animTimes_[0] becomes 18, which is the time the next STATE_FROZEN gives the model.
void creature_c::animate(float _timeOffset, float _endValue)
{
  if (!body_.getModel()) return;
  animating_ = true;
  const level_services_c* services = level();
  animTimes_[0] = static_cast<float>((services ? services->getGameTime() : 0.0) - _timeOffset);
  animTimes_[5] = _endValue;
}

void creature_c::place(const vec3_c& _position, const mat3x3_c& _orientation)
{
  setPosition(_position);
  setOrientation(_orientation);
  applyTransformation();
}

// Normalises the heading before building the orientation, so callers may pass a vector of any
// length except zero.
void creature_c::face(const vec3_c& _position, const vec3_c& _heading)
{
  vec3_c forward = _heading;
  forward.normalize();
  place(_position, walkingOrientation(forward));
}

// --- Motion states and speed.

void creature_c::setRiggedWeight()
{
  // The class id is checked before the static_cast, since only a model of class RIGG may be
  // treated as a rigged object. Other models have no weight to set.
  null_object_c* model = body_.getModel();
  if (!model || model->getClassId() != fourCC("RIGG")) return;
  if (rig_animation_c* animation = static_cast<rigged_object_c*>(model)->getAnimation(0)) animation->setWeight(1.0f);
}

// Frozen and standing both drop the speed to 0; walking and running keep it, so a creature can
// change gait without starting from rest. Frozen also stops the model's clock, while standing lets
// the animation run on.
void creature_c::setMoveState(int _state)
{
  moveState_ = _state;
  switch (_state) {
    case STATE_FROZEN:
      if (null_object_c* model = body_.getModel()) model->setTime(animTimes_[0]);
      animating_ = false;
      speed_ = 0.0f;
      break;
    case STATE_STANDING:
      animating_ = true;
      speed_ = 0.0f;
      break;
    case STATE_WALKING:
      animating_ = true;
      setRiggedWeight();
      break;
    default: animating_ = true; break;
  }
}

// Moves speed_ towards the target of the move state. With maxSpeed_ 6, acceleration_ 2 and a step
// of 0.1, a walking creature aims at 3 and gains 0.2 a step. Between the target and BRAKE_MARGIN
// above it the speed is left alone, which keeps it from switching between speeding up and braking.
// A frozen creature aims at full speed, so an order can set it moving.
void creature_c::controlSpeed(float _dt)
{
  float target = 0.0f;
  switch (moveState_) {
    case STATE_FROZEN: target = maxSpeed_; break;
    case STATE_STANDING: target = 0.0f; break;
    case STATE_WALKING: target = maxSpeed_ * 0.5f; break;
    default: target = maxSpeed_; break;
  }
  float rate = 0.0f;
  if (target > speed_) {
    rate = acceleration_;
  } else if (speed_ > target + BRAKE_MARGIN) {
    rate = -BRAKE_FACTOR * acceleration_;
  }
  if (rate > 0.0f) {
    if (speed_ < maxSpeed_) speed_ += _dt * rate;
  } else if (rate < 0.0f) {
    speed_ += _dt * rate;
    if (speed_ < EPSILON) speed_ = 0.0f;
  }
}

void creature_c::setMaxSpeed(float _speed)
{
  maxSpeed_ = _speed;
  brakingDistance_ = acceleration_ != 0.0f ? _speed * _speed / (acceleration_ * BRAKE_FACTOR) : 0.0f;
}

// --- Orders.

void creature_c::pushGoto(int _state)
{
  // Replaces all orders by one goto to targetPoint_, so targetPoint_ and the waypoints must be set
  // before the call. Without ai_ the move state does not change either.
  if (!ai_) return;
  ai_->clearOrders();
  ai_->pushGotoOrder(AI_GOTO, targetPoint_, maxSpeed_, 0.0f, 0, 0);
  ai_->scriptOrder = ai_c::SCRIPT_GOTO;
  animating_ = true;
  setMoveState(_state);
}

void creature_c::aiGoto(const vec3_c& _point, bool _run)
{
  if (formation_ || missingMap()) return;
  // The target stands 1 above the terrain, the same height moveGoto() gives the creature, so that
  // the distance between the two can fall to nearly 0 on arrival.
  targetPoint_ = vec3_c(_point.x, terrainHeight(_point.x, _point.z) + 1.0f, _point.z);
  if (!usePassability_) return;
  requestPath(true);
  pushGoto(_run ? STATE_RUNNING : STATE_WALKING);
}

// Puts the creature on the path at the point nearest to it and faces it along its direction of
// travel at once; it does not walk there first. Dead creatures and members of a formation ignore
// the call, and a refused path name leaves the current orders as they are.
void creature_c::aiFollowPath(const char* _path)
{
  if (isKilled() || getEnergy() == 0.0f || formation_) return;
  level_services_c* services = level();
  if (!level_services_c::acceptPathName(services, "aiFollowPath", _path)) return;
  pathName_ = _path ? _path : "";
  if (!services) throw std::runtime_error(formatString(level_services_c::NO_PATH_ERROR, pathName_.c_str()).c_str());
  path_ = &services->getWalkPath(pathName_.c_str());
  pathParam_ = closestCurveParam(*path_, getPosition());
  const float t = static_cast<float>(pathParam_);
  vec3_c stepVector;
  // Gives the sign of travel along the curve, judged from the way the creature faces, and fills
  // stepVector. Multiplying the two turns the facing round for a creature that walks the path
  // backwards.
  pathDirection_ = pathTravelDirection(*path_, t, getOrientation().getRow(2), stepVector);
  face(path_->getPosition(t), stepVector * pathDirection_);
  if (ai_) {
    ai_->clearOrders();
    ai_->pushOrderOfKind(AI_FOLLOW_PATH);
    ai_->scriptOrder = ai_c::SCRIPT_FOLLOW_PATH;
  }
  body_.startRotors(false);
}

// Ends a path order but leaves a goto order in place. Such a creature stays put all the same,
// since STATE_STANDING gives controlSpeed() a target of 0.
void creature_c::aiStop()
{
  if (isKilled() || getEnergy() == 0.0f) return;
  if (ai_) {
    const ai_state_c* order = ai_->getCurrentOrder();
    if (order && order->kind == AI_FOLLOW_PATH) ai_->finishOrder();
  }
  setLinearVelocity(vec3_c(0, 0, 0));
  speed_ = 0.0f;
  setMoveState(STATE_STANDING);
}

// Runs to a random point around the present position, not around homePoint_, so repeated flights
// can carry the creature away from home. arrive() calls this again with the time left until
// panicTime_ has run out. If no try hits a set cell, the last point is used; its route stays
// empty, so the next step counts as an arrival and draws again.
void creature_c::panic(float _time)
{
  if (formation_ || missingMap()) return;
  panicTime_ = _time;
  const float r = randomMoveRadius_;
  const passability_c* map = usePassability_ ? passability() : nullptr;
  vec3_c point = getPosition();
  for (int attempt = 0; attempt < PANIC_TRIES; ++attempt) {
    point = getPosition() + vec3_c(randomRange(-r, r), 0.0f, randomRange(-r, r));
    if (!map || map->isPositionSet(point)) break;
  }
  point.y = terrainHeight(point.x, point.z) + 1.0f;
  targetPoint_ = point;
  if (!usePassability_) return;
  requestPath(true);
  pushGoto(STATE_RUNNING);
}

void creature_c::setMovingRandomly(bool _moving, bool _run, float _radius)
{
  movingRandomly_ = _moving;
  animating_ = true;
  setMoveState(_run ? STATE_RUNNING : STATE_WALKING);
  homePoint_ = getPosition();
  randomMoveRadius_ = _radius;
  if (_moving) startRandomMove();
}

// Draws a point around homePoint_, so the wandering does not drift away. If every try fails no
// order is pushed, and move() tries again on a later step because the creature still has no order.
void creature_c::startRandomMove()
{
  if (formation_ || missingMap()) return;
  const float r = randomMoveRadius_;
  const passability_c* map = usePassability_ ? passability() : nullptr;
  for (int attempt = 0; attempt < RANDOM_MOVE_TRIES; ++attempt) {
    vec3_c point = homePoint_ + vec3_c(randomRange(-r, r), 0.0f, randomRange(-r, r));
    if (map && !map->isPositionSet(point)) continue;
    point.y = terrainHeight(point.x, point.z) + 1.0f;
    // The offsets come from a square, and this test cuts it to a circle. With a radius of 4, the
    // offset (3, 3) lies 4.24 away and is drawn again. The height difference counts too, so steep
    // ground rejects more points.
    if ((point - homePoint_).getMagnitude() > r) continue;
    const vec3_c before = targetPoint_;
    targetPoint_ = point;
    // Only -1 means that there is no route. The old target comes back before the next try, so a
    // failed series leaves targetPoint_ as it was.
    if (map && requestPath(true) == -1.0f) {
      targetPoint_ = before;
      continue;
    }
    pushGoto(STATE_WALKING);
    return;
  }
}

// Decides what follows a finished goto: panic with time left goes first, then wandering, and only
// then does the order end. Panic and wandering push a new goto themselves, which replaces the
// finished one.
void creature_c::arrive()
{
  if (panicTime_ > EPSILON) {
    panic(panicTime_);
  } else if (movingRandomly_) {
    startRandomMove();
  } else {
    panicTime_ = 0.0f;
    if (ai_) ai_->finishOrder();
    setMoveState(animatedStanding_ ? STATE_STANDING : STATE_FROZEN);
  }
}

void creature_c::stopInFormation()
{
  setLinearVelocity(vec3_c(0, 0, 0));
  speed_ = 0.0f;
  setMoveState(STATE_STANDING);
}

// --- Command groups.

void creature_c::setCommander(bool _commander)
{
  commandRadius_ = _commander ? 1.0f : 0.0f;
  commandPending_ = true;
}

// A commander is marked by holding its own uid in commander_, which leaveCommand() tests. Only
// creatures flagged as soldiers inside commandRadius_ join; the creature itself is left out.
void creature_c::takeCommand()
{
  commander_ = getUID();
  if (!getManager()) return;
  std::vector<game_object_c*> around;
  getManager()->findObjects(around, getPosition(), commandRadius_, 0xffffffffu, true);
  for (game_object_c* object : around) {
    auto* other = dynamic_cast<creature_c*>(object);
    if (!other || other == this || !other->soldier_) continue;
    // Gathering again (setCommander called twice) lists no soldier twice: a commander's heir
    // would otherwise find itself among the soldiers it takes over.
    if (std::find(subordinates_.begin(), subordinates_.end(), other->getUID()) == subordinates_.end())
      subordinates_.push_back(other->getUID());
    other->commander_ = getUID();
  }
}

// A leaving commander hands its group to the first subordinate still found. If 10 commands 11, 12
// and 13, then 11 becomes its own commander and takes over 12 and 13. The list is copied before it
// is cleared, as the heir is chosen from it.
void creature_c::leaveCommand()
{
  creature_c* commander = getCommander();
  if (commander == this) {
    std::vector<creature_c*> subs = getSubordinates();
    subordinates_.clear();
    if (!subs.empty()) {
      creature_c* heir = subs.front();
      heir->commander_ = heir->getUID();
      for (size_t k = 1; k < subs.size(); ++k) {
        heir->subordinates_.push_back(subs[k]->getUID());
        subs[k]->commander_ = heir->getUID();
      }
    }
  } else if (commander) {
    auto& list = commander->subordinates_;
    list.erase(std::remove(list.begin(), list.end(), getUID()), list.end());
    // When the last subordinate leaves, the commander stops being one, and weaponStep() sees it as
    // a creature without a group.
    if (list.empty() && commander->commander_ == commander->getUID()) commander->commander_ = 0;
  }
  commander_ = 0;
}

// Dissolves the group without an heir, unlike leaveCommand(): every subordinate found is freed to
// use its own radar target again.
void creature_c::deleteCommand()
{
  for (creature_c* sub : getSubordinates()) sub->commander_ = 0;
  subordinates_.clear();
  commander_ = 0;
}

// --- Weapons.

void creature_c::enableFiring(int _kind, bool _enable) { armed_unit::enableFiring(weapons_, _kind, _enable); }

void creature_c::disableFiring(int _kind) { armed_unit::disableFiring(weapons_, _kind); }

bool creature_c::isFiringDisabled(int _kind) const { return armed_unit::isFiringDisabled(weapons_, _kind); }

bool creature_c::requestFire(int _kind, game_object_c* _target)
{
  return armed_unit::requestFire(weapons_, ai_.get(), _kind, _target);
}

// --- The path search.

float creature_c::requestPath(bool _build)
{
  // Returns -1 when there is no route, 0 when the level has no map, and otherwise a length or
  // search cost. Both end cells must be set. The cheap straight line is tried first, and the A*
  // search runs only if that fails and use_astar allows it.
  const passability_c* map = passability();
  if (!map) return 0.0f;
  // A new route replaces the old one: walking what is left of the old route first would end
  // where the new one does not start, and the walk between them was never checked.
  if (_build) waypoints_.clear();
  int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  map->worldToCell(getPosition(), i0, j0);
  map->worldToCell(targetPoint_, i1, j1);
  if (!map->isCellSet(i0, j0) || !map->isCellSet(i1, j1)) return -1.0f;
  if (straightLine(*map, i0, j0, i1, j1)) return (targetPoint_ - getPosition()).getMagnitude();
  if (!useAstar_) return -1.0f;
  return searchAstar(*map, i0, j0, i1, j1, _build);
}

bool creature_c::straightLine(const passability_c& _map, int _i0, int _j0, int _i1, int _j1)
{
  // Steps cell by cell towards the goal and adds the centre of each cell, the start cell included.
  // It relies on requestPath() having emptied waypoints_ for a new route. A blocked cell throws
  // the points away, so a failed line leaves none behind.
  int i = _i0, j = _j0;
  while (i != _i1 && j != _j1) {
    if (!_map.isCellSet(i, j)) {
      waypoints_.clear();
      return false;
    }
    vec3_c centre;
    _map.cellToWorld(i, j, centre, true);
    waypoints_.push_back(centre);
    const int di = _i1 - i, dj = _j1 - j;
    // The slope of what remains picks the step, and the loop condition keeps dj from being 0. From
    // (0, 0) to (10, 3) the ratio is 3.3, so only the column moves; at (4, 0) it is 6/3 = 2 and
    // the step is diagonal, to (5, 1).
    const float r = std::fabs(static_cast<float>(di) / static_cast<float>(dj));
    if (r < 0.5f) {
      j += signOf(dj);
    } else if (r <= 2.0f) {
      i += signOf(di);
      j += signOf(dj);
    } else {
      i += signOf(di);
    }
  }
  vec3_c goal;
  _map.cellToWorld(_i1, _j1, goal, true);
  waypoints_.push_back(goal);
  return true;
}

float creature_c::searchAstar(const passability_c& _map, int _i0, int _j0, int _i1, int _j1, bool _build)
{
  search_lists_s& lists = searchLists();
  lists.clear();
  const int height = _map.getHeight();
  // Numbers a cell uniquely because j stays below height: with a height of 100, cell (3, 7) is
  // 307. No cell gets a negative key, so the start's parent of -1 can never be found.
  const auto key = [height](int _i, int _j) { return _i * height + _j; };
  const float cellSize = _map.getCellSizeX();

  search_node_s start;
  start.i = _i0;
  start.j = _j0;
  start.estimate = (targetPoint_ - getPosition()).getMagnitude();
  start.total = start.estimate;
  lists.open.push_back(start);
  lists.all.push_back(start);

  bool found = false;
  search_node_s goal;
  // ASTAR_ROUNDS bounds the time a search can take. Running out of rounds gives -1, the same
  // answer as a goal that cannot be reached.
  for (int round = 0; round < ASTAR_ROUNDS && !lists.open.empty(); ++round) {
    auto best = lists.open.begin();
    for (auto it = lists.open.begin(); it != lists.open.end(); ++it)
      if (it->total < best->total) best = it;
    // A copy, not a reference, because the erase on the next line and the additions to the open
    // list below would invalidate it.
    const search_node_s node = *best;
    lists.open.erase(best);
    if (node.i == _i1 && node.j == _j1) {
      found = true;
      goal = node;
      break;
    }
    for (const auto& offset : NEIGHBOURS) {
      const int i = node.i + offset[0], j = node.j + offset[1];
      if (i < 0 || j < 0 || i >= _map.getWidth() || j >= height || !_map.isCellSet(i, j)) continue;
      search_node_s next;
      next.i = i;
      next.j = j;
      const float di = static_cast<float>(offset[0]), dj = static_cast<float>(offset[1]);
      next.cost = std::sqrt(cellSize * (di * di + dj * dj)) + node.cost;
      vec3_c centre(0, 0, 0);
      _map.cellToWorld(i, j, centre, false);
      const float ex = centre.x - targetPoint_.x, ez = centre.z - targetPoint_.z;
      next.estimate = std::sqrt(ex * ex + ez * ez);
      next.total = next.cost + next.estimate;
      next.parent = key(node.i, node.j);
      auto visited = lists.visited.find(key(i, j));
      if (visited == lists.visited.end()) {
        lists.open.push_back(next);
        lists.all.push_back(next);
      } else if (visited->second.total > next.total) {
        visited->second = next;
        lists.all.push_back(next);
      }
    }
    // A cell opened twice is taken twice; its second, dearer copy must not take the place of
    // the entry (or the cheaper one that replaced it) that later cells name as their parent:
    // the route back could run in a circle.
    lists.visited.emplace(key(node.i, node.j), node);
  }

  float answer = -1.0f;
  if (found) {
    answer = goal.cost;
    if (_build) {
      waypoints_.clear();
      // The route runs back to the start cell, which is not added. (Stopping at the first cell in
      // the start's column or row instead would send the creature straight from the start to a
      // later cell, through what the search went round.)
      search_node_s node = goal;
      while (node.i != _i0 || node.j != _j0) {
        vec3_c centre;
        _map.cellToWorld(node.i, node.j, centre, true);
        // The walk runs from goal to start, so each centre goes in at the front and the list ends
        // up in walking order.
        waypoints_.insert(waypoints_.begin(), centre);
        auto parent = lists.visited.find(node.parent);
        if (parent == lists.visited.end()) {
          waypoints_.clear();
          // A broken chain of parents gives no usable route. With the target at its own position
          // and no waypoints, the creature simply arrives on its next step.
          targetPoint_ = getPosition();
          break;
        }
        node = parent->second;
      }
    }
  }
  lists.clear();
  return answer;
}

// --- Update.

void creature_c::update(double _gameTime, int _tickCount)
{
  // Runs the step in a fixed order: AI first, so that a new order is already carried out by move()
  // in the same update, then the weapons, which aim from the new position. With a time step near 0
  // the AI and the movement are skipped, but weapons and sounds still run.
  if (isKilled() || getEnergy() == 0.0f) return;
  if (commandPending_) {
    takeCommand();
    commandPending_ = false;
  }
  const app_c* app = app_c::getInstance();
  const bool frozenAnimations = app && app->getSettings().debug.unstored;
  if (animating_ && !frozenAnimations) {
    if (null_object_c* model = body_.getModel()) model->setTime(static_cast<float>(_gameTime));
  }
  // Measured against the script's speed, not the current maxSpeed_. With a nominal speed of 6, a
  // creature slowed to 3 by setMaxSpeed() reaches a throttle of 0.5. The value passes 1 if the
  // limit was raised, so it is clamped for the sounds.
  const float throttle = nominalMaxSpeed_ != 0.0f ? speed_ / nominalMaxSpeed_ : 0.0f;
  body_.getRotorSet().setThrottle(throttle);
  body_.animate();

  level_services_c* services = level();
  timeStep_ = services ? static_cast<float>(services->getSubStepLength()) : 0.0f;
  bool justChanged = false;
  if (timeStep_ > EPSILON) {
    if (ai_) {
      ai_->update(_gameTime);
      if (weapons_.hasMachineGun()) ai_->endFinishedGunRound();
    }
    move();
    const ai_state_c* order = ai_ ? ai_->getCurrentOrder() : nullptr;
    // Read before the mark is cleared on the next line. If the list of orders changed during the
    // step, the current order keeps its mark for the next update.
    justChanged = order && order->fresh;
    if (ai_ && !ai_->ordersChanged && ai_->getCurrentOrder()) ai_->getCurrentOrder()->fresh = false;
  }
  weaponStep();
  sounds_.update(firing_, std::clamp(throttle, 0.0f, 1.0f), 0.0f);
  if (justChanged && services && services->showsObjectStats(getType())) debugPrintAt(getPosition(), "state change");
  drawOverlay();
}

void creature_c::move()
{
  // A formation moves its members itself, so the creature's own orders are left untouched while it
  // belongs to one.
  if (formation_) {
    modeName_ = MODE_FORMATION;
    formation_->step();
    return;
  }
  if (!ai_) return;
  ai_->clearNewOrderFlag();
  const ai_state_c* order = ai_->getCurrentOrder();
  const int kind = order ? order->kind : -1;
  if (kind == AI_GOTO || kind == AI_FOLLOW_PATH) {
    if (kind == AI_GOTO) {
      moveGoto();
    } else {
      moveFollowPath();
    }
    // Whichever way the step ended (a move, an arrival, the end of a path, no speed yet), the
    // velocity is the speed along the facing: a creature that stopped has none that gunners
    // would lead.
    setLinearVelocity(getOrientation().getRow(2) * speed_);
  } else {
    if (movingRandomly_) startRandomMove();
    modeName_.clear();
  }
}

void creature_c::moveGoto()
{
  const passability_c* map = usePassability_ ? passability() : nullptr;
  // The map can be gone although the order was given with one. The order is dropped then, since
  // walking on would mean crossing unchecked ground.
  if (usePassability_ && !map) {
    ai_->finishOrder();
    setMoveState(STATE_FROZEN);
    return;
  }
  modeName_ = MODE_GOTO;
  // With a map the route decides the arrival, without one the distance does. An empty route
  // therefore counts as arrived, also when requestPath() found none.
  const bool arrived = map ? waypoints_.empty() : (targetPoint_ - getPosition()).getSquareMagnitude() < ARRIVAL_SQUARED;
  if (arrived) {
    arrive();
    return;
  }
  controlSpeed(timeStep_);
  if (speed_ <= EPSILON) return;
  vec3_c heading;
  if (map) {
    // Passes over all waypoints already in reach, so a fast creature does not turn back for one it
    // has overtaken. The last one stays for the check below, which has its own distance.
    while (waypoints_.size() > 1 && map->isWithinRange(waypoints_.front(), getPosition()))
      waypoints_.erase(waypoints_.begin());
    if (waypoints_.size() == 1 && (waypoints_.front() - getPosition()).getMagnitude() <= LAST_WAYPOINT_REACH) {
      waypoints_.clear();
      arrive();
      return;
    }
    heading = waypoints_.front() - getPosition();
  } else {
    heading = targetPoint_ - getPosition();
  }
  heading.normalize();
  if (panicTime_ > EPSILON) panicTime_ -= timeStep_;
  vec3_c position = getPosition();
  position.x += heading.x * speed_ * timeStep_;
  position.z += heading.z * speed_ * timeStep_;
  // The height follows the terrain and not the heading, so the creature cannot sink in or float
  // when a waypoint lies higher or lower.
  position.y = terrainHeight(position.x, position.z) + 1.0f;
  place(position, walkingOrientation(heading));
}

void creature_c::moveFollowPath()
{
  modeName_ = MODE_FOLLOW_PATH;
  controlSpeed(timeStep_);
  if (speed_ <= EPSILON || !path_) return;
  const float length = path_->getLength();
  // A path of no length gives no direction to walk in: the creature stays where it is.
  if (length <= 0.0f) return;
  // The path parameter runs from 0 to 1, so the distance walked is divided by the length. At speed
  // 3 with a step of 0.05 on a path of length 30, it changes by 0.15 / 30 = 0.005, with the sign
  // of the direction.
  double p = pathParam_ + speed_ * timeStep_ / length * pathDirection_;
  const float ends = (path_->getPosition(1.0f) - path_->getPosition(0.0f)).getSquareMagnitude();
  if (p > 1.0) {
    // A path whose ends lie close together is a loop and the parameter wraps, so 1.03 goes on at
    // 0.03. On an open path the order ends here, and the creature stands at its last position.
    if (ends < LOOP_FORWARD_SQUARED) {
      p -= std::floor(p);
    } else {
      ai_->finishOrder();
      setMoveState(STATE_STANDING);
      speed_ = 0.0f;
      return;
    }
  } else if (p < 0.0) {
    if (ends < LOOP_BACKWARD_SQUARED) {
      // Walking backwards, -0.02 goes on at 0.98.
      p += 1.0;
      p -= std::floor(p);
    } else {
      ai_->finishOrder();
      setMoveState(STATE_STANDING);
      speed_ = 0.0f;
      return;
    }
  }
  pathParam_ = p;
  const float t = static_cast<float>(p);
  const vec3_c at = path_->getPosition(t);
  const float s = pathParamStep(length, pathDirection_ * PATH_LOOK_AHEAD);
  vec3_c heading;
  // The heading comes from a point a little ahead. Where that point would reach or pass an end,
  // the one behind is used: with t = 0.99 and s = 0.02, the heading runs from 0.97 to 0.99. Both
  // cases point in the direction of travel.
  if (t + s > 1.0f || t + s < 0.0f || t + s == 0.0f || t + s == 1.0f) {
    heading = at - path_->getPosition(t - s);
  } else {
    heading = path_->getPosition(t + s) - at;
  }
  face(at, heading);
}

// Keeps the present target while it lives and stays in radar range, otherwise picks another, then
// fires at most one kind of weapon: slot 1 for distant targets it can hit, else the machine gun.
void creature_c::weaponStep()
{
  if (!weapons_.hasAnyWeapon() || !ai_) return;
  game_object_c* target = getTargetObject();
  const bool keep = target && target->isAlive() &&
                    (target->getPosition() - getPosition()).getMagnitude() <= ai_->getRadarRange();
  if (!keep) {
    creature_c* commander = getCommander();
    // A soldier under a commander takes the commander's target even when that is none; its own
    // radar target is used only by commanders and by creatures without one.
    target = commander && commander != this ? commander->getTargetObject() : ai_->getRadarTarget();
    target_ = target ? target->getUID() : 0;
  }
  const bool live = target && target->isAlive();
  if (live) {
    const vec3_c aim = target->getPosition();
    weapons_.update(&aim);
  } else {
    weapons_.update(nullptr);
    firing_ = false;
    return;
  }
  const float d = (target->getPosition() - getPosition()).getMagnitude();
  // Only a burst of the gun keeps the creature firing; a slot-1 shot test clears it.
  if (d > SLOT1_DISTANCE && weapons_.canHitTarget(SLOT1, target)) {
    ai_->requestShotAtObject(SLOT1, target);
    firing_ = false;
    return;
  }
  if (weapons_.hasMachineGun() && ai_->canFireBurst()) {
    level_services_c* services = level();
    bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
    const bullet_type_c* type = bullets ? bullets->getType(weapons_.getMachineGunBulletType()) : nullptr;
    // type is set only if services and its bullet manager exist, so services needs no further
    // check inside. The target must be nearer than the bullet's range, or the burst is not
    // started.
    if (type && type->range > d && weapons_.isMachineGunReady()) {
      vec3_c aim;
      // Aims at where target and bullet should meet, from the target's velocity. This is why
      // move() keeps the velocity of each creature in line with its speed.
      predictInterceptPoint(aim, target->getPosition(), target->getLinearVelocity(), getPosition(),
                            weapons_.getMachineGunBulletSpeed());
      aim += services->getAimScatter(d);
      ai_->requestShotAtPoint(aim);
      firing_ = true;
      return;
    }
  }
  firing_ = false;
}

void creature_c::drawOverlay()
{
  const level_services_c* services = level();
  vec2_c cursor;
  if (!services || !services->showsObjectStats(getType()) ||
      !worldToScreen(getPosition(), cursor, OVERLAY_DEPTH_LIMIT))
    return;
  debugPrintLine(cursor, modeName_.c_str());
  debugPrintFloat(cursor, "energy: ", getEnergy());
  debugPrintFloat(cursor, "speed: ", speed_);
}

// --- Hits, camera and messages.

bool creature_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  // The base class applies the damage, and a refused hit changes nothing here. On a fatal one the
  // body explodes before kill(), whose clean-up hides the model.
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  if (isKilled() || getEnergy() == 0.0f) {
    if (level_services_c* services = level()) services->forgetObject(this);
    if (ai_) ai_->reset();
    weapons_.disarm();
    body_.explode();
    sounds_.silence();
    kill();
  }
  return true;
}

void creature_c::attachCamera(unit_camera_c* _camera)
{
  if (!_camera) return;
  _camera->setFollowShift(cameraShift_);
  _camera->setFollowSpeed(cameraRotSpeed_);
}

int creature_c::onMessage(int _code, float _value, game_object_c* _data)
{
  if (_code == MSG_SHOW_WRECK) body_.showWreck();
  return 0;
}

// --- Saving.

void creature_c::saveState(std::ostream& _out, int _flags)
{
  // The order and number of values must match load() exactly, because the record holds no names.
  // The move state and the waypoints are not written; loadLinks() works them out again.
  game_object_c::saveState(_out, _flags);
  _out << makeStreamRef(cameraRotSpeed_) << ' ' << makeStreamRef(cameraShift_) << ' ' << makeStreamRef(creationTime_)
       << ' ' << makeStreamRef(pathParam_) << ' ';
  for (float value : {pathDirection_, timeStep_, maxSpeed_, nominalMaxSpeed_, acceleration_, speed_, brakingDistance_})
    _out << makeStreamRef(value) << ' ';
  _out << (animating_ ? 1 : 0) << ' ';
  for (float value : animTimes_) _out << makeStreamRef(value) << ' ';
  _out << makeStreamRef(targetPoint_) << ' ' << makeStreamRef(panicTime_) << ' ' << (firing_ ? 1 : 0) << ' '
       << makeStreamRef(commandRadius_) << ' ' << (commandPending_ ? 1 : 0) << ' ' << (movingRandomly_ ? 1 : 0) << ' '
       << makeStreamRef(randomMoveRadius_) << ' ' << makeStreamRef(homePoint_) << ' ' << (useAstar_ ? 1 : 0) << ' '
       << (usePassability_ ? 1 : 0) << ' ';
  body_.save(_out, _flags);
  weapons_.save(_out);
  _out << ' ';
  sounds_.save(_out, _flags);
  if (ai_) {
    ai_->save(_out);
  } else {
    // load() always reads an AI record, so a creature without ai_ writes that of a temporary one
    // to keep the stream in step.
    ai_c(this, &weapons_, static_cast<script_c*>(nullptr)).save(_out);
  }
  writeQuotedString(_out, pathName_) << ' ';
}

void creature_c::load(std::istream& _in, int _flags)
{
  reset();
  ai_records::read(_in, cameraRotSpeed_);
  ai_records::read(_in, cameraShift_);
  ai_records::read(_in, creationTime_);
  ai_records::read(_in, pathParam_);
  for (float* value : {&pathDirection_, &timeStep_, &maxSpeed_, &nominalMaxSpeed_, &acceleration_, &speed_,
                       &brakingDistance_})
    ai_records::read(_in, *value);
  readFlag(_in, animating_);
  for (float& value : animTimes_) ai_records::read(_in, value);
  ai_records::read(_in, targetPoint_);
  ai_records::read(_in, panicTime_);
  readFlag(_in, firing_);
  ai_records::read(_in, commandRadius_);
  readFlag(_in, commandPending_);
  readFlag(_in, movingRandomly_);
  ai_records::read(_in, randomMoveRadius_);
  ai_records::read(_in, homePoint_);
  readFlag(_in, useAstar_);
  readFlag(_in, usePassability_);
  body_.load(this, _in, _flags);
  weapons_.load(this, getEntity(), _in);
  sounds_.load(this, _in, _flags);
  ai_ = std::make_unique<ai_c>(this, &weapons_, _in);
  if (!readQuotedString(_in, pathName_)) damaged();
  readKeysAfterLoad();
  if (!pathName_.empty()) {
    level_services_c* services = level();
    if (!services)
      throw std::runtime_error(formatString(level_services_c::NO_PATH_ERROR, pathName_.c_str()).c_str());
    // Only the path itself is looked up again. The saved pathParam_ and pathDirection_ stay, so
    // the creature goes on from where it was instead of from the nearest point.
    path_ = &services->getWalkPath(pathName_.c_str());
  }
}

void creature_c::readKeysAfterLoad()
{
  // The record keeps neither flag: both come from the object script the body was rebuilt from.
  if (body_.getScriptFile().empty()) return;
  try {
    script_c script;
    object_body_c::loadSavedScript(script, body_.getScriptFile(), body_.getModelFile());
    script.call(nullptr, 0);
    soldier_ = script.getBool("soldier", false);
    animatedStanding_ = script.getBool("animatedstanding", false);
  } catch (const std::exception&) {
    // A script that no longer runs leaves both flags clear.
  }
}

// Derives the move state that the record lacks: moving for a goto, a path or a formation, and
// otherwise at rest in the way arrive() would leave it. It reads the current order, so it must run
// after the AI's links are loaded.
void creature_c::restoreMoveState()
{
  const ai_state_c* order = ai_ ? ai_->getCurrentOrder() : nullptr;
  const int kind = order ? order->kind : -1;
  if (kind == AI_GOTO || kind == AI_FOLLOW_PATH || formation_) {
    const float speed = speed_;
    setMoveState(panicTime_ > EPSILON ? STATE_RUNNING : STATE_WALKING);
    speed_ = speed;
  } else {
    setMoveState(animatedStanding_ ? STATE_STANDING : STATE_FROZEN);
  }
}

void creature_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c::saveLinks(_out, _flags);
  _out << objectUID(getTargetObject()) << ' ' << objectUID(getCommander()) << ' ';
  const std::vector<creature_c*> subs = getSubordinates();
  _out << subs.size() << ' ';
  for (const creature_c* sub : subs) _out << sub->getUID() << ' ';
  if (ai_) ai_->saveLinks(_out);
}

// Second pass of loading, in which saved uids become links. A uid that finds no object becomes 0,
// or is left out of the subordinates, yet it is still read so that the values after it stay in
// place.
void creature_c::loadLinks(std::istream& _in, int _flags)
{
  game_object_c::loadLinks(_in, _flags);
  int32_t target = 0, commander = 0, count = 0;
  ai_records::read(_in, target);
  ai_records::read(_in, commander);
  ai_records::read(_in, count);
  if (count < 0) damaged();
  game_object_c* targetObject = lookUp(static_cast<uint32_t>(target));
  target_ = targetObject ? targetObject->getUID() : 0;
  creature_c* boss = creatureOf(static_cast<uint32_t>(commander));
  // A commander names itself, and this settles the link without relying on the manager to find it.
  if (commander == static_cast<int32_t>(getUID())) boss = this;
  commander_ = boss ? boss->getUID() : 0;
  subordinates_.clear();
  for (int32_t k = 0; k < count; ++k) {
    int32_t uid = 0;
    ai_records::read(_in, uid);
    if (creature_c* sub = creatureOf(static_cast<uint32_t>(uid))) subordinates_.push_back(sub->getUID());
  }
  if (ai_) ai_->loadLinks(_in);
  restoreMoveState();
  const ai_state_c* order = ai_ ? ai_->getCurrentOrder() : nullptr;
  if (order && order->kind == AI_GOTO) {
    waypoints_.clear();
    // The route is searched afresh from the loaded position to the loaded target, as an empty one
    // would count as an arrival in moveGoto().
    requestPath(true);
  }
}
