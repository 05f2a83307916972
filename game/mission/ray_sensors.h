#pragma once
// The level's ray sensors by id: units create one, re-aim it, switch it on, and read the nearest
// hit after the physics step has cast the ray. Ids start at 1 and are never reused within a level
// until they pass INT_MAX (a saved counter may be that high): then they start again at the lowest
// id no sensor holds. The table is saved as the "sens.txt" stream.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>

#include "foundation/math/vector.h"

class collider_c;
class sensor_c;
class space_c;

class ray_sensors_c {
public:
  static constexpr unsigned CATEGORY_BITS = 0x80000000u;
  // A ray direction shorter than this makes no sensor and re-aims none.
  static constexpr float MIN_DIRECTION = 1.1920929e-7f;
  static constexpr const char* STREAM_NAME = "sens.txt";

  ray_sensors_c();
  ~ray_sensors_c();
  ray_sensors_c(const ray_sensors_c&) = delete;
  ray_sensors_c& operator=(const ray_sensors_c&) = delete;

  // The collision space new sensors are made in (the level's physics world; null: none are made).
  void setSpace(space_c* _space) { space_ = _space; }
  // A disabled sensor stamped with _now; its id, or 0 for a too short direction or no space.
  int create(const vec3_c& _origin, const vec3_c& _direction, unsigned _collideBits, bool _closestHit, double _now);
  void setRay(int _id, const vec3_c& _origin, const vec3_c& _direction);
  void activate(int _id, double _now);
  // Ready once the game time is strictly past the activation.
  bool isResultReady(int _id, double _now) const;
  void deactivate(int _id);
  bool isActive(int _id) const;
  bool hasHit(int _id) const;
  collider_c* getHit(int _id) const;
  vec3_c getHitPoint(int _id) const;
  vec3_c getHitNormal(int _id) const;
  void remove(int _id);
  // Deletes every sensor; the id counter is kept (ids stay unique within the level).
  void clear();
  // Deletes every sensor and starts the ids again from 1 (a new level).
  void reset();
  size_t size() const { return entries_.size(); }
  sensor_c* find(int _id) const;

  // "sens.txt": the counter, the count, then each entry's id, activation time, ray, collide bits
  // and active flag.
  void save(std::ostream& _out) const;
  // Replaces the table; every restored sensor is in closest-hit mode and stamped with _now. A
  // truncated stream keeps the entries read whole.
  void load(std::istream& _in, double _now);

private:
  struct entry_s {
    double activation = 0.0;
    std::unique_ptr<sensor_c> ray;
    bool active = false;
  };
  const entry_s* entry(int _id) const;
  entry_s* entry(int _id);
  std::unique_ptr<sensor_c> make(const vec3_c& _origin, const vec3_c& _direction, unsigned _collideBits,
                                 bool _closestHit);

  space_c* space_ = nullptr;
  unsigned counter_ = 0;
  std::map<int, entry_s> entries_;
};
