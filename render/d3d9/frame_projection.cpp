/*
 * Replaces clip-space depth with the distance term of a plane; with row vectors, n's third column
 * produces z.
 */
#include "render/d3d9/frame_projection.h"

mat4x4_c getObliqueProjection(const mat4x4_c& _view, const mat4x4_c& _projection, const vec4_c& _plane) {
  mat4x4_c m;
  m.setInverse(_view * _projection);
  m.transpose();
  const vec4_c p = _plane * m;
  mat4x4_c n;
  n.setIdentity();
  n.c = p.x;
  n.g = p.y;
  n.k = p.z;
  n.z = p.w;
  return _projection * n;
}
