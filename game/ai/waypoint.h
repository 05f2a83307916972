#pragma once
// A point of a path: where a manoeuvre's prediction leaves the plane, or a point a tracker flies
// to. Positions stay inside the level's areas (through the running level's services).

#include <iosfwd>

#include "foundation/math/vector.h"

class waypoint_c {
public:
  // The kind of a manoeuvre's prediction.
  static constexpr int MANEUVRE_PREDICTION = 1;
  // set raises a point to at least this height.
  static constexpr float MIN_HEIGHT = 60.0f;

  waypoint_c() = default;
  // Stores the values, clears probed and clamps the position into the player game area.
  waypoint_c(const vec3_c& _position, const vec3_c& _direction, float _speed, float _radius, float _tag, int _kind);
  virtual ~waypoint_c() = default;

  // Clamps each coordinate of the position into the running level's player game area (nothing
  // without a level).
  void clampToPlayerArea();
  // The position clamped into the level's game area, raised to at least MIN_HEIGHT, or put on the
  // terrain with _onGround; clears probed; kind and tag stay.
  void set(const vec3_c& _position, const vec3_c& _direction, float _speed, float _radius, bool _onGround);
  // Position, direction, speed, radius, tag, kind, probed; every value followed by one space.
  virtual void save(std::ostream& _out) const;

  int kind = 0;
  bool probed = false;
  vec3_c position{0, 0, 0};
  vec3_c direction{0, 0, 0};
  float speed = 0.0f;
  float radius = 0.0f;
  float tag = 0.0f;
};
