#pragma once
// What a weapon system hands to the projectile it has just launched. Missiles and torpedoes
// implement these; a projectile that implements neither gets nothing more than its placement.

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class game_object_c;

// A guided projectile: homes on an object or flies to a point.
class missile_target_c {
public:
  virtual ~missile_target_c() = default;
  virtual void setTargetObject(game_object_c* _target) = 0;
  virtual void setTargetPoint(const vec3_c& _point) = 0;
  // Multiplies the time to live by a _factor of at most 1 (a flak round that bursts early) and
  // returns true; a larger factor changes nothing and gives false.
  virtual bool scaleTimeToLive(float _factor) = 0;
};

// A torpedo: runs on along the orientation it was dropped with.
class torpedo_launch_c {
public:
  virtual ~torpedo_launch_c() = default;
  virtual void setLaunchOrientation(const mat3x3_c& _orientation) = 0;
};
