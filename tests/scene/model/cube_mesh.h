#pragma once
// A closed unit cube of 12 outward-wound triangles on 8 shared corners.

#include <boost/shared_ptr.hpp>

#include "scene/mesh.h"

inline boost::shared_ptr<q7e::mesh_c> makeCubeMesh(float _size = 1.0f) {
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  const float s = _size * 0.5f;
  for (int i = 0; i < 8; ++i) mesh->positions.push_back(vec3_c(i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s));
  // Faces as quads of corner numbers, counter-clockwise seen from outside.
  const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) mesh->indices.insert(mesh->indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  return mesh;
}
