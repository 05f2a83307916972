/*
 * Holds the orders an AI unit carries, the tests that decide when an order is over, and the text
 * records both are saved in. isFinished() walks the flag bits and asks the single tests, which
 * measure the owner against the target, the guarded object or the point, using thresholds copied
 * from the brain. Units are kept as uids and looked up at each use, so the tests must cope with
 * null. Loading takes two steps: loadValues() first, then restoreLinks() once the objects can be
 * found by uid. Each save method and its reader must keep the same field order.
 */
#include "game/ai/ai_orders.h"

#include <stdexcept>
#include <string>

#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "game/ai/ai.h"
#include "game/ai/ai_records.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"

namespace {

using ai_records::damaged;
using ai_records::uidOf;

vec3_c forwardOf(const game_object_c& _object) { return _object.getOrientation().getRow(2); }

bool isGone(const game_object_c* _object) { return !_object || _object->isDead(); }

}  // namespace

// --- The terrain probe.

void terrain_probe_c::start(const vec3_c& _point, float _speed, float _value, float _minHeight)
{
  // The arguments are stored even without a level, so the caller can still read them back, but
  // then no ray is cast and poll() stays false. A probe that already holds a sensor must be
  // released first, because the handle is overwritten below.
  point = _point;
  look = vec3_c(0, 0, 0);
  speed = _speed;
  value = _value;
  minHeight = _minHeight;
  if (!level_) return;
  const vec3_c origin(_point.x, _point.y + RAY_LIFT, _point.z);
  // The ray vector is minHeight + RAY_LIFT long, so it ends minHeight below the point. With
  // point.y 100 and minHeight 20 it runs from 1600 down to 80.
  sensor = level_->createSensor(origin, vec3_c(0, -(_minHeight + RAY_LIFT), 0), COLLIDE_BITS, true);
  if (sensor) level_->activateSensor(sensor);
}

bool terrain_probe_c::poll()
{
  if (!level_ || !level_->isSensorResultReady(sensor)) return false;
  if (level_->sensorHasHit(sensor)) {
    point = level_->getSensorHitPoint(sensor);
    // The random factor lies between 1.0 and 1.5, so with minHeight 20 the point ends 20 to 30
    // above the hit.
    point.y += (randomRange(0.5f, 1.0f) + 0.5f) * minHeight;
  }
  level_->deactivateSensor(sensor);
  // This floor is an absolute height, not one above the ground. It also covers a ray that hit
  // nothing, where the point still has the height given to start().
  if (point.y < minHeight) point.y = minHeight;
  return true;
}

void terrain_probe_c::release()
{
  // The handle is zeroed afterwards, so a second call deletes nothing. The probe has no destructor
  // that does this, which is why its holder must call release() before dropping it.
  if (sensor && level_) level_->deleteSensor(sensor);
  sensor = 0;
}

void terrain_probe_c::save(std::ostream& _out) const
{
  // The sensor is saved as its bare number and load() takes that number back without creating a
  // new sensor.
  _out << makeStreamRef(point) << ' ' << makeStreamRef(look) << ' ' << makeStreamRef(speed) << ' '
       << makeStreamRef(value) << ' ' << makeStreamRef(minHeight) << ' ' << sensor << ' ';
}

void terrain_probe_c::load(std::istream& _in)
{
  ai_records::read(_in, point);
  ai_records::read(_in, look);
  ai_records::read(_in, speed);
  ai_records::read(_in, value);
  ai_records::read(_in, minHeight);
  ai_records::read(_in, sensor);
}

// --- Orders.

ai_state_c::ai_state_c(object_manager_c* _objects) : objects_(_objects) {}

ai_state_c::ai_state_c(ai_c* _ai, std::istream* _in)
    : ai(_ai), owner(_ai ? _ai->getOwner() : nullptr), objects_(_ai ? _ai->objects() : nullptr)
{
  if (_in) {
    // A virtual call inside a constructor runs this class's own loadValues(), not an override in a
    // derived class. It needs objects_ already set, since a saved probe is built with level().
    loadValues(*_in);
    return;
  }
  if (!_ai) return;
  AreaRadius = _ai->AreaRadius;
  SlowSpeed = _ai->SlowSpeed;
  FastSpeed = _ai->FastSpeed;
  StopSpeed = _ai->StopSpeed;
  TooCloseDistance = _ai->TooCloseDistance;
  CloseDistance = _ai->CloseDistance;
  FarDistance = _ai->FarDistance;
  VeryFarDistance = _ai->VeryFarDistance;
  LowHeight = _ai->LowHeight;
}

ai_state_c::ai_state_c(object_manager_c* _objects, std::istream* _in) : objects_(_objects)
{
  if (_in) loadValues(*_in);
}

// The probe is left out because it owns a sensor: two orders holding the same handle would both
// delete it. The owner is asked from the brain again, so a copy of an order without a brain has no
// owner.
ai_state_c::ai_state_c(const ai_state_c& _other)
    : ai(_other.ai),
      kind(_other.kind),
      owner(_other.ai ? _other.ai->getOwner() : nullptr),
      point(_other.point),
      direction(_other.direction),
      speed(_other.speed),
      value(_other.value),
      pointSector(_other.pointSector),
      weaponMessage(_other.weaponMessage),
      weaponScore(_other.weaponScore),
      flags(_other.flags),
      AreaRadius(_other.AreaRadius),
      SlowSpeed(_other.SlowSpeed),
      FastSpeed(_other.FastSpeed),
      StopSpeed(_other.StopSpeed),
      TooCloseDistance(_other.TooCloseDistance),
      CloseDistance(_other.CloseDistance),
      FarDistance(_other.FarDistance),
      VeryFarDistance(_other.VeryFarDistance),
      LowHeight(_other.LowHeight),
      objects_(_other.objects_),
      targetUid_(_other.targetUid_),
      guardedUid_(_other.guardedUid_)
{
}

ai_state_c::~ai_state_c()
{
  // A destructor must not let an exception out, as that would end the program.
  try {
    releaseProbe();
  } catch (...) {
  }
}

void ai_state_c::releaseProbe()
{
  // Dropping the pointer alone would leave the sensor alive in the level, so it is deleted first.
  if (probe) probe->release();
  probe.reset();
}

game_object_c* ai_state_c::lookUp(uint32_t _uid) const
{
  // Uid 0 means none and is never passed to the object manager.
  return _uid && objects_ ? objects_->getObject(_uid) : nullptr;
}

level_services_c* ai_state_c::level() const { return objects_ ? objects_->getLevel() : nullptr; }

void ai_state_c::setTarget(game_object_c* _target) { targetUid_ = uidOf(_target); }

void ai_state_c::setGuarded(game_object_c* _guarded) { guardedUid_ = uidOf(_guarded); }

void ai_state_c::clear()
{
  // The kind becomes GROUNDED here, unlike the AI_PATROL of a newly built order. Brain, owner,
  // fresh and probe are not touched.
  kind = GROUNDED;
  point = direction = vec3_c(0, 0, 0);
  speed = value = 0.0f;
  pointSector = 0;
  flags = 0;
  AreaRadius = SlowSpeed = FastSpeed = StopSpeed = TooCloseDistance = CloseDistance = FarDistance =
      VeryFarDistance = LowHeight = 0.0f;
  weaponMessage = STOP_FIRING_MESSAGE;
  weaponScore = 0.0f;
  targetUid_ = 0;
}

// --- The finish conditions.

game_object_c* ai_state_c::targetWithOwner() const { return owner ? getTarget() : nullptr; }

float ai_state_c::targetSpeed() const
{
  const game_object_c* target = getTarget();
  // No target gives 0, which would pass as stopped or slow. The tests below therefore check that
  // the target exists before they compare.
  return target ? target->getLinearVelocity().getMagnitude() : 0.0f;
}

float ai_state_c::targetDistance() const
{
  const game_object_c* target = targetWithOwner();
  return target ? (target->getPosition() - owner->getPosition()).getMagnitude() : 0.0f;
}

float ai_state_c::targetHeading() const
{
  const game_object_c* target = targetWithOwner();
  return target ? dot(forwardOf(*owner), target->getPosition() - owner->getPosition()) : 0.0f;
}

// The comparison is strict, so with StopSpeed 0 even a motionless target does not count as
// stopped, while isTargetSlow() accepts a speed equal to its limit.
bool ai_state_c::isTargetStopped() const { return getTarget() && targetSpeed() < StopSpeed; }

bool ai_state_c::isTargetSlow() const { return getTarget() && targetSpeed() <= SlowSpeed; }

bool ai_state_c::isTargetFast() const { return getTarget() && targetSpeed() >= FastSpeed; }

// The distance tests are strict on both sides: a target exactly at CloseDistance is not close, and
// one between CloseDistance and FarDistance is neither close nor far.
bool ai_state_c::isTargetClose() const { return targetWithOwner() && targetDistance() < CloseDistance; }

bool ai_state_c::isTargetTooClose() const { return targetWithOwner() && targetDistance() < TooCloseDistance; }

bool ai_state_c::isTargetFar() const { return targetWithOwner() && targetDistance() > FarDistance; }

bool ai_state_c::isTargetVeryFar() const { return targetWithOwner() && targetDistance() > VeryFarDistance; }

bool ai_state_c::isTargetOutsideArea(game_object_c* _object) const
{
  const game_object_c* guarded = getGuarded();
  if (!guarded || isGone(_object)) return true;
  // The radius is passed squared: an AreaRadius of 50 goes in as 2500.
  return !object_manager_c::withinRadiusXZ(*_object, guarded->getPosition(), AreaRadius * AreaRadius);
}

bool ai_state_c::isTargetFacingOwner() const
{
  const game_object_c* target = targetWithOwner();
  if (!target) return false;
  const vec3_c u = normalizedVec3(target->getPosition() - owner->getPosition());
  const vec3_c forward = forwardOf(*target);
  // u points from the owner to the target, so a target looking back at the owner gives a negative
  // product. With u = (0, 0, 1), a target facing (0, 0, -1) gives -1 and passes, while one facing
  // (1, 0, 0) gives 0 and fails. u is normalised with its height, so a target straight overhead
  // gives 0 and never counts as facing.
  return forward.x * u.x + forward.z * u.z < FACING_LIMIT;
}

bool ai_state_c::isTargetGone() const { return isGone(getTarget()); }

bool ai_state_c::isTargetAhead() const { return targetWithOwner() && targetHeading() >= AHEAD_LIMIT; }

bool ai_state_c::isTargetAside() const
{
  if (!targetWithOwner()) return false;
  const float heading = targetHeading();
  return heading >= 0.0f && heading < AHEAD_LIMIT;
}

bool ai_state_c::isTargetBehind() const { return targetWithOwner() && targetHeading() < 0.0f; }

bool ai_state_c::isOwnerLow() const
{
  if (!owner) return false;
  const vec3_c& at = owner->getPosition();
  const level_services_c* services = level();
  // Without a level the ground is taken as height 0. With ground 30 and LowHeight 10, an owner at
  // height 35 is low, because 40 is more than 35.
  const float ground = services ? services->getTerrainHeightAt(at.x, at.z) : 0.0f;
  return ground + LowHeight > at.y;
}

bool ai_state_c::isPointBehindGuarded() const
{
  const game_object_c* guarded = getGuarded();
  if (!guarded) return false;
  const vec3_c offset = point - guarded->getPosition();
  // Points inside the area never count as behind, however they lie. With a radius of 0 or more
  // this also keeps a zero offset from being normalised.
  if (offset.getMagnitude() <= AreaRadius) return false;
  return dot(forwardOf(*guarded), normalizedVec3(offset)) < 0.0f;
}

bool ai_state_c::hasRadarEnemy() const { return ai && ai->getRadarTarget(); }

int ai_state_c::getPointSector() const
{
  // Without an owner the answer is the side sector, the middle one of the three.
  if (!owner) return 2;
  const float heading = dot(forwardOf(*owner), point - owner->getPosition());
  if (heading >= AHEAD_LIMIT) return 1;
  return heading < 0.0f ? 3 : 2;
}

// With no flag set the order never finishes by itself and has to be removed by someone else.
bool ai_state_c::isFinished() const
{
  const auto set = [this](uint32_t _bit) { return (flags & _bit) != 0; };
  if (set(FINISH_AT_POINT) && owner) {
    const vec3_c d = owner->getPosition() - point;
    // value serves as the arrival radius and both sides are squared to save a root: value 10 at
    // distance 8 compares 100 with 64 and finishes.
    if (value * value >= dot(d, d)) return true;
  }
  // A missing target counts as outside the area, so this flag also ends an order whose target has
  // vanished.
  if (set(FINISH_TARGET_OUTSIDE_AREA) && isTargetOutsideArea(getTarget())) return true;
  if (set(FINISH_TARGET_SLOW) && isTargetSlow()) return true;
  if (set(FINISH_TARGET_STOPPED) && isTargetStopped()) return true;
  if (set(FINISH_TARGET_CLOSE) && isTargetClose()) return true;
  if (set(FINISH_TARGET_TOO_CLOSE) && isTargetTooClose()) return true;
  if (set(FINISH_TARGET_FAR) && isTargetFar()) return true;
  if (set(FINISH_TARGET_VERY_FAR) && isTargetVeryFar()) return true;
  if (set(FINISH_TARGET_FACING) && isTargetFacingOwner()) return true;
  // An order that carries this flag but was never given a target finishes at the first check.
  if (set(FINISH_TARGET_GONE) && isTargetGone()) return true;
  if (set(FINISH_GUARDED_GONE) && isGone(getGuarded())) return true;
  if (set(FINISH_RADAR_ENEMY) && hasRadarEnemy()) return true;
  if (set(FINISH_POINT_BEHIND_GUARDED) && isPointBehindGuarded()) return true;
  if (set(FINISH_OWNER_LOW) && isOwnerLow()) return true;
  if (set(FINISH_TARGET_AHEAD) && isTargetAhead()) return true;
  if (set(FINISH_TARGET_ASIDE) && isTargetAside()) return true;
  return set(FINISH_TARGET_BEHIND) && isTargetBehind();
}

// --- Saving.

void ai_state_c::saveValues(std::ostream& _out) const
{
  _out << kind << ' ' << makeStreamRef(point) << ' ' << makeStreamRef(direction) << ' ' << makeStreamRef(speed)
       << ' ' << makeStreamRef(value) << ' ' << pointSector << ' ' << flags << ' ';
  // StopSpeed comes before SlowSpeed here, which differs from the order of the members.
  // loadValues() has the same sequence, and both lists must change together.
  for (float threshold : {AreaRadius, StopSpeed, SlowSpeed, FastSpeed, TooCloseDistance, CloseDistance, FarDistance,
                          VeryFarDistance, LowHeight})
    _out << makeStreamRef(threshold) << ' ';
  // The 1 or 0 tells the reader whether a probe record follows.
  _out << weaponMessage << ' ' << makeStreamRef(weaponScore) << ' ' << (probe ? 1 : 0) << ' ';
  if (probe) probe->save(_out);
}

void ai_state_c::saveLinks(std::ostream& _out) const
{
  // The uids are written as signed numbers, so one above 0x7fffffff appears negative: 0xffffffff
  // is written as -1, and the cast in restoreLinks() turns it back.
  _out << static_cast<int32_t>(guardedUid_) << ' ' << static_cast<int32_t>(targetUid_) << ' ';
}

void ai_state_c::loadValues(std::istream& _in)
{
  // The old sensor must go before the probe is replaced, since assigning a new probe would not
  // delete it.
  releaseProbe();
  targetUid_ = 0;
  ai_records::read(_in, kind);
  ai_records::read(_in, point);
  ai_records::read(_in, direction);
  ai_records::read(_in, speed);
  ai_records::read(_in, value);
  ai_records::read(_in, pointSector);
  ai_records::read(_in, flags);
  for (float* threshold : {&AreaRadius, &StopSpeed, &SlowSpeed, &FastSpeed, &TooCloseDistance, &CloseDistance,
                           &FarDistance, &VeryFarDistance, &LowHeight})
    ai_records::read(_in, *threshold);
  ai_records::read(_in, weaponMessage);
  ai_records::read(_in, weaponScore);
  int hasProbe = 0;
  ai_records::read(_in, hasProbe);
  if (hasProbe) {
    // The probe is read into a local first, so a damaged record throws and leaves the order
    // without a half-read probe.
    auto loaded = std::make_unique<terrain_probe_c>(level());
    loaded->load(_in);
    probe = std::move(loaded);
  }
}

void ai_state_c::restoreLinks(std::istream& _in)
{
  // Guarded comes before target, as saveLinks() writes them. The objects must already be in the
  // manager, or their uids resolve to none.
  int32_t guarded = 0, target = 0;
  ai_records::read(_in, guarded);
  ai_records::read(_in, target);
  // A uid that names no live object restores as none.
  guardedUid_ = uidOf(lookUp(static_cast<uint32_t>(guarded)));
  targetUid_ = uidOf(lookUp(static_cast<uint32_t>(target)));
}

// --- Jet AI commands.

jet_command_c::jet_command_c(unsigned _kind, const vec3_c& _point, float _radius1, unsigned _priority)
    : kind(_kind), point(_point), radius1(_radius1), priority(_priority)
{
}

jet_command_c::jet_command_c(unsigned _kind, game_object_c* _object, float _radius1, float _radius2,
                             unsigned _priority)
    : kind(_kind),
      target(uidOf(_object)),
      point(_object ? _object->getPosition() : vec3_c(0, 0, 0)),
      radius1(_radius1),
      radius2(_radius2),
      priority(_priority)
{
}

// Unlike the constructor with radii, this one leaves point at zero, so the place has to come from
// the target.
jet_command_c::jet_command_c(unsigned _kind, game_object_c* _object, unsigned _priority)
    : kind(_kind), target(uidOf(_object)), priority(_priority)
{
}

void jet_command_c::save(std::ostream& _out) const
{
  // The path name is quoted so that one with spaces, or an empty one, is read back as a single
  // field.
  _out << kind << ' ' << static_cast<int32_t>(target) << ' ' << static_cast<int32_t>(other) << ' '
       << makeStreamRef(point) << ' ' << makeStreamRef(radius1) << ' ' << makeStreamRef(radius2) << ' ' << priority
       << ' ' << param << ' ' << makeStreamRef(pathName) << ' ';
}

void jet_command_c::load(std::istream& _in, const object_manager_c* _objects)
{
  int32_t targetUid = 0, otherUid = 0;
  ai_records::read(_in, kind);
  ai_records::read(_in, targetUid);
  ai_records::read(_in, otherUid);
  ai_records::read(_in, point);
  ai_records::read(_in, radius1);
  ai_records::read(_in, radius2);
  ai_records::read(_in, priority);
  ai_records::read(_in, param);
  std::string name;
  if (!readQuotedString(_in, name)) damaged();
  pathName = name.c_str();
  const auto resolve = [_objects](int32_t _uid) {
    // The uid is taken from the object that was found, so a uid that names nothing becomes 0
    // instead of staying as a stale number.
    return uidOf(_uid && _objects ? _objects->getObject(static_cast<uint32_t>(_uid)) : nullptr);
  };
  target = resolve(targetUid);
  other = resolve(otherUid);
}
