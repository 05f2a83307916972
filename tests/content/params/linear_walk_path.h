#pragma once
// A walk path through the points in order with linear keys, re-timed by arc length.

#include <cstddef>
#include <initializer_list>

#include "content/params/walk_path.h"
#include "scene/controller.h"

inline void makeLinearWalkPath(walk_path_c& _path, std::initializer_list<vec3_c> _points)
{
  size_t k = 0;
  for (const vec3_c& p : _points) {
    const float time = static_cast<float>(k + 1);
    _path.getAxis(0)->setKey(k, envelope_key_c(p.x, time, envelope_key_c::linear));
    _path.getAxis(1)->setKey(k, envelope_key_c(p.y, time, envelope_key_c::linear));
    _path.getAxis(2)->setKey(k, envelope_key_c(p.z, time, envelope_key_c::linear));
    ++k;
  }
  _path.retimeByArcLength();
}
