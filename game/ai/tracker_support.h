#pragma once
// Helpers that more than one tracker uses.

#include "game/objects/core/level_services.h"

namespace tracker_support {

// The running level's game time in seconds; 0 when no level runs.
inline double gameTime()
{
  const level_services_c* level = level_services_c::getCurrent();
  return level ? level->getGameTime() : 0.0;
}

// The smooth step 3x^2 - 2x^3 of x in [0, 1].
inline float smooth(float _x) { return 3.0f * _x * _x - 2.0f * _x * _x * _x; }

}  // namespace tracker_support
