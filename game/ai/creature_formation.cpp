/*
 * Moves a group of creatures along a walk path as one block: a shared frame of position and
 * heading travels on the path, and living members are set at their own offsets within it. Members
 * are linked first, then measured for the frame, the offsets and the slowest member's limits, then
 * given a path; after that, repeated step calls advance the frame. Saving writes members as uids,
 * and loading looks them up, rebuilds frame and path, then restores the saved place. A small
 * factory creates and loads these formations and vehicle convoys.
 */
#include "game/ai/creature_formation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "content/params/walk_path.h"
#include "foundation/save/text_stream.h"
#include "game/ai/ai_records.h"
#include "game/ai/creature.h"
#include "game/ai/vehicle_convoy.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/geometry.h"

namespace {

using ai_records::damaged;

bool hasBlank(const std::string& _text)
{
  // The cast matters because isspace is undefined for negative values, which a plain char can hold
  // for non-ASCII letters.
  return std::any_of(_text.begin(), _text.end(), [](char _c) { return std::isspace(static_cast<unsigned char>(_c)); });
}

}  // namespace

std::unique_ptr<convoy_c> unit_group_factory_c::createConvoy() { return std::make_unique<vehicle_convoy_c>(); }

std::unique_ptr<convoy_c> unit_group_factory_c::loadConvoy(std::istream& _in, int /*_flags*/,
                                                           const object_manager_c& _objects)
{
  return vehicle_convoy_c::loadRecord(_in, _objects);
}

std::unique_ptr<formation_c> unit_group_factory_c::createFormation(bool _rigid)
{
  return std::make_unique<creature_formation_c>(_rigid);
}

std::unique_ptr<formation_c> unit_group_factory_c::loadFormation(std::istream& _in, int /*_flags*/,
                                                                 const object_manager_c& _objects)
{
  return creature_formation_c::loadRecord(_in, _objects);
}

creature_formation_c::~creature_formation_c()
{
  // The members are not owned and may outlive the formation, so their pointers back to it are
  // cleared here.
  for (creature_c* member : members_) member->setFormation(nullptr);
}

level_services_c* creature_formation_c::level() const
{
  for (const creature_c* member : members_)
    if (member->getManager() && member->getManager()->getLevel()) return member->getManager()->getLevel();
  return level_services_c::getCurrent();
}

// Rows 0, 1 and 2 are side, up and forward, and the translation is the centre; _forward must be a
// unit vector.
mat4x3_c creature_formation_c::frameFrom(const vec3_c& _forward, const vec3_c& _centre)
{
  mat4x3_c frame(walkingOrientation(_forward));
  frame.getTranslation() = _centre;
  return frame;
}

void creature_formation_c::addMember(game_object_c* _object)
{
  auto* creature = dynamic_cast<creature_c*>(_object);
  // Null, objects that are not creatures and creatures already listed are ignored without an
  // error.
  if (!creature || std::find(members_.begin(), members_.end(), creature) != members_.end()) return;
  // The zero offset is a placeholder until measure() runs; placing members before that would put
  // the newcomer at the frame's centre.
  link(creature, vec3_c(0, 0, 0));
}

void creature_formation_c::link(creature_c* _member, const vec3_c& _offset)
{
  // A creature walks in one formation at a time: it leaves the one it was in, which would
  // otherwise keep moving it and keep its address after it is gone.
  if (formation_c* before = _member->getFormation()) before->removeMember(_member);
  // members_ and offsets_ are parallel: entry k of one belongs to entry k of the other, so both
  // must change together.
  members_.push_back(_member);
  offsets_.push_back(_offset);
  _member->setFormation(this);
}

bool creature_formation_c::removeMember(game_object_c* _object)
{
  auto found = std::find(members_.begin(), members_.end(), _object);
  if (found == members_.end()) return false;
  // The index is taken before the erase, which invalidates the iterator, and then finds the
  // matching offset.
  const auto index = found - members_.begin();
  (*found)->setFormation(nullptr);
  members_.erase(found);
  offsets_.erase(offsets_.begin() + index);
  const int count = static_cast<int>(members_.size());
  if (count == 0) {
    stepCounter_ = 0;
  } else if (stepCounter_ >= count) {
    // step() acts only when its counter equals the member count, so a counter left too high would
    // never match again. With 4 members and a counter of 3, removing one gives 2, and the next
    // call reaches 3 and acts.
    stepCounter_ = count - 1;
  }
  return true;
}

void creature_formation_c::measureFrame()
{
  vec3_c centre(0, 0, 0), forward(0, 0, 0);
  for (const creature_c* member : members_) {
    centre += member->getPosition();
    forward += member->getOrientation().getRow(2);
  }
  // Callers make sure there is at least one member, since this divides by the count.
  const float n = static_cast<float>(members_.size());
  centre = centre * (1.0f / n);
  forward.normalize();
  frame_ = frameFrom(forward, centre);
}

void creature_formation_c::measure()
{
  if (members_.empty()) return;
  measureFrame();
  // Starting from the largest float lets the first member set the value; the group then keeps the
  // lowest top speed and acceleration found, so nobody is outpaced.
  maxSpeed_ = std::numeric_limits<float>::max();
  acceleration_ = std::numeric_limits<float>::max();
  for (const creature_c* member : members_) {
    maxSpeed_ = std::min(maxSpeed_, member->getNominalMaxSpeed());
    acceleration_ = std::min(acceleration_, member->getAcceleration());
  }
  const vec3_c& centre = frame_.getTranslation();
  for (size_t k = 0; k < members_.size(); ++k) offsets_[k] = members_[k]->getPosition() - centre;
}

void creature_formation_c::placeMembers()
{
  level_services_c* services = level();
  for (size_t k = 0; k < members_.size(); ++k) {
    creature_c* member = members_[k];
    // Dead members are not moved but keep their index, so the offsets of the others still match.
    if (!member->isAlive()) continue;
    const vec3_c& o = offsets_[k];
    // With the frame facing (1,0,0) the side row is (0,0,-1), so offset (2,0,3) from centre
    // (10,0,10) lands at x 13, z 8.
    vec3_c position = frame_.getRow(0) * o.x + frame_.getRow(1) * o.y + frame_.getRow(2) * o.z + frame_.getTranslation();
    // The height from the sum is replaced by the terrain's plus one, so members follow the ground
    // rather than the path.
    position.y = (services ? services->getTerrainHeightAt(position.x, position.z) : 0.0f) + 1.0f;
    member->place(position, frame_.getRotationPart());
  }
}

void creature_formation_c::setPath(const char* _pathName)
{
  if (members_.empty()) return;
  pathName_ = _pathName ? _pathName : "";
  level_services_c* services = level();
  if (!services) throw std::runtime_error(formatString(level_services_c::NO_PATH_ERROR, pathName_.c_str()).c_str());
  walk_path_c& path = services->getWalkPath(pathName_.c_str());
  path_ = &path;
  // The search starts from the frame's centre and the heading from its forward row, so the frame
  // must be measured before this call.
  pathParam_ = closestCurveParam(path, frame_.getTranslation());
  const float t = static_cast<float>(pathParam_);
  const vec3_c at = path.getPosition(t);
  vec3_c d;
  direction_ = pathTravelDirection(path, t, frame_.getRow(2), d);
  vec3_c forward = d;
  forward.normalize();
  // Multiplying by direction_ makes the group face its way of travel when it walks the path
  // backward.
  frame_ = frameFrom(forward * direction_, at);
  placeMembers();
  for (creature_c* member : members_)
    if (member->isAlive()) member->setMoveState(creature_c::STATE_WALKING);
  closed_ = (path.getPosition(1.0f) - path.getPosition(0.0f)).getSquareMagnitude() < CLOSED_SQUARED;
}

void creature_formation_c::regulateSpeed(float _dt)
{
  // The group cruises at half its top speed, with a dead band above. For maxSpeed_ 8 it
  // accelerates below 4, holds from 4 to 9 and brakes above 9, at 15 times the acceleration.
  const float limit = 0.5f * maxSpeed_;
  if (speed_ < limit) {
    speed_ += acceleration_ * _dt;
  } else if (speed_ > limit + 5.0f) {
    speed_ -= 15.0f * acceleration_ * _dt;
    if (speed_ < EPSILON) speed_ = 0.0f;
  }
}

void creature_formation_c::step()
{
  if (!path_ || members_.empty()) return;
  // Only one call in each round of as many calls as there are members moves the group; with four
  // members, three return here and the fourth advances everyone once.
  if (++stepCounter_ != static_cast<int>(members_.size())) return;
  stepCounter_ = 0;
  level_services_c* services = level();
  const float dt = services ? static_cast<float>(services->getSubStepLength()) : 0.0f;
  regulateSpeed(dt);
  if (speed_ <= EPSILON) return;
  const float length = path_->getLength();
  // A path of no length gives no way to advance: the formation stays where it is.
  if (length <= 0.0f) return;
  // Distance becomes a share of the path's length: speed 4, dt 0.05 and length 100 add 0.002.
  double e = pathParam_ + direction_ * speed_ * dt / length;
  if (e > 1.0 || e < 0.0) {
    if (closed_) {
      // Wraps past either end: 1.001 becomes 0.001, and -0.001 becomes 0.999.
      if (e < 0.0) e += 1.0;
      e -= std::floor(e);
    } else {
      for (creature_c* member : members_) member->stopInFormation();
      speed_ = 0.0f;
      return;
    }
  }
  const vec3_c from = path_->getPosition(static_cast<float>(pathParam_));
  const vec3_c to = path_->getPosition(static_cast<float>(e));
  // The heading is the chord from old to new point, so it already points the way of travel and
  // needs no direction_ factor.
  const vec3_c d = to - from;
  // Where the two points coincide there is no direction: the frame stays as it was.
  if (d.getSquareMagnitude() > 0.0f) {
    vec3_c forward = d;
    forward.normalize();
    frame_ = frameFrom(forward, to);
  }
  pathParam_ = e;
  placeMembers();
}

// --- The saved payload.

void creature_formation_c::saveRecord(std::ostream& _out) const
{
  // The loader reads an unquoted name up to the next blank, so an empty name or one with blanks
  // must be quoted to keep later fields aligned.
  if (hasBlank(pathName_) || pathName_.empty()) {
    writeQuotedString(_out, pathName_) << ' ';
  } else {
    _out << pathName_ << ' ';
  }
  // The order must match the reads in loadRecord; direction_ and closed_ are not written because
  // setPath works them out again.
  _out << makeStreamRef(pathParam_) << ' ' << makeStreamRef(maxSpeed_) << ' ' << makeStreamRef(acceleration_) << ' '
       << makeStreamRef(speed_) << ' ' << stepCounter_ << ' ' << (rigid_ ? 1 : 0) << ' ' << members_.size() << ' ';
  if (members_.empty()) return;
  for (const creature_c* member : members_) _out << member->getUID() << ' ';
  for (const vec3_c& offset : offsets_) _out << makeStreamRef(offset) << ' ';
}

std::unique_ptr<creature_formation_c> creature_formation_c::loadRecord(std::istream& _in,
                                                                       const object_manager_c& _objects)
{
  std::string name;
  if (!(_in >> std::ws)) damaged();
  if (_in.peek() == '"') {
    if (!readQuotedString(_in, name) || _in.fail()) damaged();
  } else {
    ai_records::read(_in, name);
  }
  double param = 0.0;
  float maxSpeed = 0.0f, acceleration = 0.0f, speed = 0.0f;
  int counter = 0, rigid = 0, count = 0;
  ai_records::read(_in, param);
  ai_records::read(_in, maxSpeed);
  ai_records::read(_in, acceleration);
  ai_records::read(_in, speed);
  ai_records::read(_in, counter);
  ai_records::read(_in, rigid);
  ai_records::read(_in, count);
  if (count < 0) damaged();
  // The count is only trusted as far as the values go: nothing is reserved from it.
  std::vector<uint32_t> uids;
  for (int k = 0; k < count; ++k) {
    uint32_t uid = 0;
    ai_records::read(_in, uid);
    uids.push_back(uid);
  }
  std::vector<vec3_c> offsets;
  for (int k = 0; k < count; ++k) {
    vec3_c offset;
    ai_records::read(_in, offset);
    offsets.push_back(offset);
  }

  // A formation loaded with the rigid flag clear still moves its members rigidly.
  auto formation = std::make_unique<creature_formation_c>(rigid != 0);
  formation->pathName_ = name;
  formation->pathParam_ = param;
  formation->maxSpeed_ = maxSpeed;
  formation->acceleration_ = acceleration;
  formation->speed_ = speed;
  for (int k = 0; k < count; ++k) {
    // The creatures must already be registered; uids not found, or found twice, are dropped
    // together with their offsets.
    auto* member = dynamic_cast<creature_c*>(_objects.findRegistered(uids[k]));
    if (!member || std::find(formation->members_.begin(), formation->members_.end(), member) !=
                       formation->members_.end())
      continue;
    formation->link(member, offsets[k]);
  }
  const int members = static_cast<int>(formation->members_.size());
  // Members may have been dropped: a saved counter of 3 with only 2 found becomes 1, so the next
  // step call still acts.
  formation->stepCounter_ = members == 0 ? 0 : std::clamp(counter, 0, members - 1);
  if (members > 0) {
    // Only the frame is measured, because measure() would overwrite the loaded offsets and limits.
    formation->measureFrame();
    formation->setPath(name.c_str());
    // The path search takes the sampled point nearest the centre; the formation goes on from
    // the parameter it was saved at.
    formation->pathParam_ = param;
    formation->frame_.getTranslation() = formation->path_->getPosition(static_cast<float>(param));
    // setPath placed the members around the nearest sampled point, so they are placed again around
    // the restored one.
    formation->placeMembers();
  }
  return formation;
}
