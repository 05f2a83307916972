/*
 * Keeps a table of ray sensors addressed by integer id and hands out plain answers about them. A
 * sensor is made disabled, then activated with the current game time, and its hit counts once a
 * later game time is asked about. Calls with an unknown id change nothing and give null, false or
 * a zero vector. Saving and loading go through the same fields in the same order, so a change to
 * one needs the same change to the other.
 */
#include "game/mission/ray_sensors.h"

#include <climits>
#include <istream>
#include <ostream>

#include "foundation/save/text_stream.h"
#include "scene/physics/sensor.h"

ray_sensors_c::ray_sensors_c() = default;

ray_sensors_c::~ray_sensors_c() = default;

std::unique_ptr<sensor_c> ray_sensors_c::make(const vec3_c& _origin, const vec3_c& _direction, unsigned _collideBits,
                                              bool _closestHit)
{
  auto sensor = std::make_unique<sensor_c>(nullptr, _origin, _direction, space_, nullptr);
  sensor->setCategoryBits(CATEGORY_BITS);
  sensor->setCollideBits(_collideBits);
  sensor->setClosestHit(_closestHit);
  sensor->enable(false);
  return sensor;
}

int ray_sensors_c::create(const vec3_c& _origin, const vec3_c& _direction, unsigned _collideBits, bool _closestHit,
                          double _now)
{
  // The result 0 is free to mean failure, because the loop below gives out ids from 1 upwards.
  if (_direction.getMagnitude() < MIN_DIRECTION || !space_) return 0;
  // Ids are ints from 1: a counter at INT_MAX (a save's may be any unsigned number) starts again at
  // the lowest id no sensor holds, so that no id is 0, negative or a live sensor's.
  do {
    // A counter at 2147483647 or above goes to 1; if sensors 1 and 2 are still held, the loop
    // moves on and gives 3.
    counter_ = counter_ < unsigned(INT_MAX) ? counter_ + 1 : 1u;
  } while (entries_.count(int(counter_)) != 0);
  const int id = int(counter_);
  entry_s& made = entries_[id];
  made.ray = make(_origin, _direction, _collideBits, _closestHit);
  made.activation = _now;
  return id;
}

const ray_sensors_c::entry_s* ray_sensors_c::entry(int _id) const
{
  const auto found = entries_.find(_id);
  return found == entries_.end() ? nullptr : &found->second;
}

ray_sensors_c::entry_s* ray_sensors_c::entry(int _id)
{
  const auto found = entries_.find(_id);
  return found == entries_.end() ? nullptr : &found->second;
}

// The table keeps ownership, so the pointer is good only until the sensor is removed, cleared or
// replaced by a load.
sensor_c* ray_sensors_c::find(int _id) const
{
  const entry_s* e = entry(_id);
  return e ? e->ray.get() : nullptr;
}

void ray_sensors_c::setRay(int _id, const vec3_c& _origin, const vec3_c& _direction)
{
  if (_direction.getMagnitude() < MIN_DIRECTION) return;
  if (entry_s* e = entry(_id)) e->ray->setRay(_origin, _direction);
}

void ray_sensors_c::activate(int _id, double _now)
{
  entry_s* e = entry(_id);
  if (!e) return;
  e->active = true;
  e->ray->enable(true);
  e->activation = _now;
}

bool ray_sensors_c::isResultReady(int _id, double _now) const
{
  const entry_s* e = entry(_id);
  // A sensor activated at 10.0 is not ready when asked at 10.0, but is at 10.02. Activating it
  // again moves the stamp and so starts the wait anew.
  return e && _now > e->activation;
}

void ray_sensors_c::deactivate(int _id)
{
  entry_s* e = entry(_id);
  if (!e) return;
  e->active = false;
  e->ray->enable(false);
}

bool ray_sensors_c::isActive(int _id) const
{
  const entry_s* e = entry(_id);
  return e && e->active;
}

bool ray_sensors_c::hasHit(int _id) const { return getHit(_id) != nullptr; }

collider_c* ray_sensors_c::getHit(int _id) const
{
  const sensor_c* sensor = find(_id);
  return sensor ? sensor->getHitCollider() : nullptr;
}

vec3_c ray_sensors_c::getHitPoint(int _id) const
{
  const sensor_c* sensor = find(_id);
  // The zero vector can also be a real place, so ask hasHit before relying on the point.
  return sensor ? sensor->getHitPosition() : vec3_c(0, 0, 0);
}

vec3_c ray_sensors_c::getHitNormal(int _id) const
{
  const sensor_c* sensor = find(_id);
  return sensor ? sensor->getHitNormal() : vec3_c(0, 0, 0);
}

void ray_sensors_c::remove(int _id)
{
  const auto found = entries_.find(_id);
  if (found == entries_.end()) return;
  // Out of the table first, then deleted.
  entry_s gone = std::move(found->second);
  entries_.erase(found);
}

void ray_sensors_c::clear() { entries_.clear(); }

void ray_sensors_c::reset()
{
  clear();
  counter_ = 0;
}

void ray_sensors_c::save(std::ostream& _out) const
{
  _out << counter_ << ' ' << int(entries_.size()) << ' ';
  for (const auto& item : entries_) {
    const entry_s& e = item.second;
    vec3_c origin, direction;
    e.ray->getRay(origin, direction);
    _out << unsigned(item.first) << ' ';
    writeDouble(_out, e.activation) << ' ';
    writeVec3(_out, origin) << ' ';
    writeVec3(_out, direction) << ' ';
    // Collide bits travel as a signed number, since load reads an int: the mask 0x80000000 is
    // written as -2147483648 and turned back into unsigned there.
    _out << int(e.ray->getCollideBits()) << ' ' << (e.active ? 1 : 0) << ' ';
  }
}

void ray_sensors_c::load(std::istream& _in, double _now)
{
  clear();
  unsigned counter = 0;
  int count = 0;
  if (!(_in >> counter >> count)) return;
  counter_ = counter;
  for (int i = 0; i < count; ++i) {
    int id = 0, bits = 0;
    double activation = 0.0;
    vec3_c origin, direction;
    bool active = false;
    // The whole record is read before it is judged, so an entry skipped below does not shift the
    // reading of the next one.
    if (!(_in >> id >> activation >> origin >> direction >> bits >> active)) break;
    // A restored sensor answers only after the restored game time has moved on.
    if (id <= 0 || !space_ || direction.getMagnitude() < MIN_DIRECTION) continue;
    // When an id occurs twice in the stream, the later record replaces the earlier sensor.
    entry_s& e = entries_[id];
    e.ray = make(origin, direction, unsigned(bits), true);
    e.activation = _now;
    e.active = active;
    e.ray->enable(active);
    // Ids handed out later stay above every restored one.
    if (unsigned(id) > counter_) counter_ = unsigned(id);
  }
}
