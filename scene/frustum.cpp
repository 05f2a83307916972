/*
 * Decides whether an oriented box meets a view frustum or a half space by comparing projected
 * intervals. For a camera query the box is mirrored, the projection becomes a frustum at the
 * origin, and the box is rewritten in that frustum's axes, where candidate axes are tried in turn.
 * The first gap ends the test; touching intervals count as overlap.
 */
#include "scene/frustum.h"

#include <cmath>

void setFrustumFromProjection(const projection_c& _projection, frustum_c& _frustum) {
  _frustum.origin.set(0, 0, 0);
  _frustum.right.set(1, 0, 0);
  _frustum.up.set(0, 1, 0);
  _frustum.direction.set(0, 0, -1);
  _frustum.rightBound = _projection.width * 0.5f;
  _frustum.upBound = _projection.height * 0.5f;
  _frustum.setDistances(_projection.nearDistance, _projection.farDistance);
}

bool frustumContainsBox(const projection_c& _projection, const oriented_box_c& _box) {
  oriented_box_c mirrored;
  _box.toMirrored(mirrored);
  frustum_c frustum;
  setFrustumFromProjection(_projection, frustum);
  return testBoxFrustum(mirrored, frustum);
}

namespace {

// The box in the frustum's frame: its axes and centre offset as coordinates on (R, U, D).
struct framed_box_s {
  float a[3], b[3], c[3];
  float delta[3];
  // Points into the tested box, which must outlive this frame.
  const float* e;

  // The box's interval on the axis with frame coordinates _m.
  void interval(const float _m[3], float& _lo, float& _hi) const {
    const float centre = _m[0] * delta[0] + _m[1] * delta[1] + _m[2] * delta[2];
    float rho = 0.0f;
    for (int j = 0; j < 3; ++j) rho += e[j] * std::fabs(_m[0] * a[j] + _m[1] * b[j] + _m[2] * c[j]);
    _lo = centre - rho;
    _hi = centre + rho;
  }
  bool separated(const float _m[3], float _lo, float _hi) const {
    float lo, hi;
    interval(_m, lo, hi);
    return hi < _lo || lo > _hi;
  }
};

}  // namespace

bool testBoxFrustum(const oriented_box_c& _box, const frustum_c& _f) {
  framed_box_s box;
  for (int j = 0; j < 3; ++j) {
    // These dot products are coordinates only while right, up and direction are perpendicular unit
    // vectors.
    box.a[j] = dot(_box.axes[j], _f.right);
    box.b[j] = dot(_box.axes[j], _f.up);
    box.c[j] = dot(_box.axes[j], _f.direction);
  }
  const vec3_c delta = _box.centre - _f.origin;
  box.delta[0] = dot(delta, _f.right);
  box.delta[1] = dot(delta, _f.up);
  box.delta[2] = dot(delta, _f.direction);
  box.e = _box.extents;

  const float r = _f.rightBound, u = _f.upBound, n = _f.getNearDistance(), f = _f.getFarDistance();
  const float ratio = _f.getRatio();

  // The direction axis and the four side planes, whose frustum intervals are known.
  {
    const float m[3] = {0.0f, 0.0f, 1.0f};
    if (box.separated(m, n, f)) return false;
  }
  // Outward side normals: n * x - r * z is 0 on the right plane and falls to -2 * r * f at the far
  // left edge, which gives the interval used below.
  const float sides[4][3] = {{n, 0.0f, -r}, {-n, 0.0f, -r}, {0.0f, n, -u}, {0.0f, -n, -u}};
  for (int s = 0; s < 4; ++s)
    if (box.separated(sides[s], s < 2 ? -2.0f * r * f : -2.0f * u * f, 0.0f)) return false;

  // The frustum's interval on any other axis, from its near rectangle widened to the far one.
  auto separatedOn = [&](const float _m[3]) {
    const float p0 = n * _m[2];
    const float p = r * std::fabs(_m[0]) + u * std::fabs(_m[1]);
    float lo = p0 - p, hi = p0 + p;
    // The far rectangle is the near one times ratio, so only a negative low end or a positive high
    // end moves outward: with ratio 10, [1, 3] becomes [1, 30] and [-1, 1] becomes [-10, 10].
    if (lo < 0.0f) lo *= ratio;
    if (hi > 0.0f) hi *= ratio;
    return box.separated(_m, lo, hi);
  };
  for (int i = 0; i < 3; ++i) {
    const float m[3] = {box.a[i], box.b[i], box.c[i]};
    if (separatedOn(m)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    // The cross product of right with a box axis; if the two are parallel it is zero, both
    // intervals collapse to 0 and nothing is separated.
    const float m[3] = {0.0f, -box.c[i], box.b[i]};
    if (separatedOn(m)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const float m[3] = {box.c[i], 0.0f, -box.a[i]};
    if (separatedOn(m)) return false;
  }
  for (int s = -1; s <= 1; s += 2)
    for (int t = -1; t <= 1; t += 2)
      for (int i = 0; i < 3; ++i) {
        const float sr = float(s) * r, tu = float(t) * u;
        // The cross product of a pyramid edge (sr, tu, n) with a box axis; these are the last 12
        // of 26 candidates.
        const float m[3] = {tu * box.c[i] - n * box.b[i], n * box.a[i] - sr * box.c[i], sr * box.b[i] - tu * box.a[i]};
        if (separatedOn(m)) return false;
      }
  return true;
}

void projectBox(const vec3_c& _m, const oriented_box_c& _box, float& _min, float& _max) {
  const float c = dot(_m, _box.centre);
  float rho = 0.0f;
  for (int j = 0; j < 3; ++j) rho += _box.extents[j] * std::fabs(dot(_m, _box.axes[j]));
  _min = c - rho;
  _max = c + rho;
}

bool boxReachesHalfSpace(const plane_c& _plane, const oriented_box_c& _box) {
  float lo, hi;
  projectBox(_plane.normal, _box, lo, hi);
  return _plane.d >= lo;
}
