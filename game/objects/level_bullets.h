#pragma once
// The gun rounds of a level as the level's simulation step drives them: one update per sub-step,
// after the objects and the script events; rounds fired by the level's script.

#include <cstddef>

#include "foundation/math/matrix.h"

class game_object_c;

class level_bullets_c {
public:
  virtual ~level_bullets_c() = default;
  // Flies every round to _gameTime, _step seconds after the last update.
  virtual void update(double _gameTime, double _step) = 0;
  // Fires one round of bullet type _type (from 1; an unknown type fires nothing) placed by
  // _transform, for _shooter (may be null).
  virtual void fire(int /*_type*/, const mat4x3_c& /*_transform*/, game_object_c* /*_shooter*/) {}
  // The rounds in flight.
  virtual size_t getLiveCount() const { return 0; }
  // Whether bullet type _type (from 1) is configured.
  virtual bool hasType(int /*_type*/) const { return false; }
};
