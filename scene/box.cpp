/*
 * Implements the arithmetic of axis-aligned and oriented boxes and the inertia of solid boxes and
 * spheres. Inertia goes through an ODE mass built around the shape's own centre and then moved to
 * its place. The half-space tests first mirror box and plane in z, then leave the decision to
 * boxReachesHalfSpace. The empty box, with min above max, is the starting value for gathering
 * bounds through merge.
 */
#include "scene/box.h"

#include <ode/mass.h>

#include <cmath>

#include "foundation/fs/fs_file.h"
#include "scene/frustum.h"
#include "scene/physics/ode_link.h"

using ode_link::inertiaOf;

// --- aa_box_c

void aa_box_c::setCenter(const vec3_c& _point) {
  // Taken before min and max change, since both are needed for the size.
  const vec3_c half = (max - min) * 0.5f;
  min = _point - half;
  max = _point + half;
}

float aa_box_c::getSurfaceArea() const {
  const vec3_c d = max - min;
  // One face of each opposite pair, doubled: sides 1, 2 and 3 give 2 * (3 * 3 + 2) = 22.
  return 2.0f * (d.z * (d.x + d.y) + d.x * d.y);
}

float aa_box_c::getVolume() const {
  const vec3_c d = max - min;
  return d.x * d.y * d.z;
}

bool aa_box_c::intersects(const aa_box_c& _o) const {
  return min.x <= _o.max.x && _o.min.x <= max.x && min.y <= _o.max.y && _o.min.y <= max.y && min.z <= _o.max.z &&
         _o.min.z <= max.z;
}

void aa_box_c::merge(const aa_box_c& _a, const aa_box_c& _b) {
  // Both tests come before any write because this box may itself be _a or _b, as in transform.
  const bool a = _a.isValid(), b = _b.isValid();
  if (a && b) {
    min.set(std::fmin(_a.min.x, _b.min.x), std::fmin(_a.min.y, _b.min.y), std::fmin(_a.min.z, _b.min.z));
    max.set(std::fmax(_a.max.x, _b.max.x), std::fmax(_a.max.y, _b.max.y), std::fmax(_a.max.z, _b.max.z));
  } else if (a) {
    *this = _a;
  } else if (b) {
    *this = _b;
  } else {
    invalidate();
  }
}

vec3_c aa_box_c::getCorner(int _index) const {
  return vec3_c((_index & 1) ? max.x : min.x, (_index & 2) ? max.y : min.y, (_index & 4) ? max.z : min.z);
}

void aa_box_c::transform(const mat4x3_c& _m) {
  // Gathered separately because getCorner still reads the old min and max. A square of half side 1
  // turned by 45 degrees about z grows to half side 1.414.
  aa_box_c result;
  for (int n = 0; n < 8; ++n) {
    const vec3_c p = getCorner(n) * _m;
    result.merge(result, aa_box_c(p, p));
  }
  *this = result;
}

int aa_box_c::intersectRay(const vec3_c& _origin, const vec3_c& _direction, float _t[2]) const {
  struct face_s {
    int axis;
    float coordinate;
  };
  const face_s faces[6] = {{2, min.z}, {0, min.x}, {2, max.z}, {0, max.x}, {1, max.y}, {1, min.y}};
  const float* o = _origin.data();
  const float* d = _direction.data();
  const float* lo = min.data();
  const float* hi = max.data();
  int found = 0;
  for (const face_s& f : faces) {
    // A ray parallel to the face has no single crossing, and the division below would blow up.
    if (std::fabs(d[f.axis]) < FLT_EPSILON) continue;
    // In units of the direction's length: from z = -5 along (0, 0, 1), a box from -1 to 1 is
    // crossed at 4 and 6.
    const float t = (f.coordinate - o[f.axis]) / d[f.axis];
    bool onFace = true;
    for (int a = 0; a < 3; ++a) {
      if (a == f.axis) continue;
      const float p = o[a] + t * d[a];
      if (p < lo[a] || p > hi[a]) onFace = false;
    }
    if (!onFace) continue;
    if (found == 0) {
      _t[0] = t;
      // A ray through an edge or corner meets several faces at the same parameter; those count as
      // one crossing.
      found = 1;
    } else if (std::fabs(t - _t[0]) >= FLT_EPSILON) {
      if (t < _t[0]) {
        _t[1] = _t[0];
        _t[0] = t;
      } else {
        _t[1] = t;
      }
      return 2;
    }
  }
  return found;
}

bool aa_box_c::isHitByRay(const vec3_c& _origin, const vec3_c& _direction) const {
  float t[2];
  switch (intersectRay(_origin, _direction, t)) {
    case 1:
      return t[0] >= 0.0f;
    case 2:
      // The larger parameter decides, so a ray starting inside hits: crossings at -1 and 1 give
      // true.
      return t[1] >= 0.0f;
    default:
      return false;
  }
}

mat3x3_c aa_box_c::computeInertia(float _mass) const {
  dMass m;
  dMassSetZero(&m);
  const vec3_c d = max - min;
  dMassSetBoxTotal(&m, _mass, d.x, d.y, d.z);
  // Moving the mass adds the parallel-axis term: mass 2 shifted by 3 along x adds 18 to the y and
  // z moments. A box centred on the origin needs no shift.
  if (max.x != -min.x || max.y != -min.y || max.z != -min.z) {
    const vec3_c c = getCenter();
    dMassTranslate(&m, c.x, c.y, c.z);
  }
  return inertiaOf(m);
}

void aa_box_c::toMirroredOrientedBox(oriented_box_c& _out) const {
  const vec3_c c = getCenter();
  _out.centre.set(c.x, c.y, -c.z);
  _out.axes[0].set(1, 0, 0);
  _out.axes[1].set(0, 1, 0);
  _out.axes[2].set(0, 0, -1);
  const vec3_c d = max - min;
  _out.extents[0] = d.x;
  _out.extents[1] = d.y;
  _out.extents[2] = d.z;
}

bool aa_box_c::intersectsHalfSpace(const vec4_c& _plane) const {
  oriented_box_c mirrored;
  toMirroredOrientedBox(mirrored);
  // Negating z in both box and plane keeps their product: 2 * 3 equals -2 * -3. The last number
  // changes sign because a x + b y + c z + d <= 0 means a x + b y + c z <= -d.
  return boxReachesHalfSpace(plane_c(vec3_c(_plane.x, _plane.y, -_plane.z), -_plane.w), mirrored);
}

void aa_box_c::write(ofs_file_c& _out) const {
  _out << min.x << min.y << min.z << max.x << max.y << max.z;
}

void aa_box_c::read(ifs_file_c& _in) {
  _in >> min.x >> min.y >> min.z >> max.x >> max.y >> max.z;
}

mat3x3_c computeSphereInertia(const sphere_c& _sphere, float _mass) {
  dMass m;
  dMassSetZero(&m);
  dMassSetSphereTotal(&m, _mass, _sphere.radius);
  const vec3_c& c = _sphere.centre;
  if (c.x != 0.0f || c.y != 0.0f || c.z != 0.0f) dMassTranslate(&m, c.x, c.y, c.z);
  return inertiaOf(m);
}

// --- oriented_box_c

oriented_box_c::oriented_box_c(const aa_box_c& _bounds, const mat4x3_c& _matrix, bool _unitAxes) {
  centre = _bounds.getCenter() * _matrix;
  for (int n = 0; n < 3; ++n) axes[n] = _matrix.getRow(n);
  const vec3_c d = _bounds.getExtent();
  extents[0] = d.x;
  extents[1] = d.y;
  extents[2] = d.z;
  // With _unitAxes the caller vouches that the matrix rows have unit length; scale left in them
  // would stay out of the extents.
  if (!_unitAxes) normalizeAxes();
}

void oriented_box_c::normalizeAxes() {
  for (int n = 0; n < 3; ++n) {
    const float length = axes[n].getMagnitude();
    // Too short to divide by, so both axis and extent stay as they are.
    if (length < FLT_EPSILON) continue;
    // Divided by the length (a multiplication by its reciprocal differs in the last bit).
    axes[n].x /= length;
    axes[n].y /= length;
    axes[n].z /= length;
    // The size along the axis is kept: axis (0, 2, 0) with extent 3 becomes (0, 1, 0) with extent
    // 6.
    extents[n] *= length;
  }
}

void oriented_box_c::toMirrored(oriented_box_c& _out) const {
  _out.centre.set(centre.x, centre.y, -centre.z);
  for (int n = 0; n < 3; ++n) {
    _out.axes[n].set(axes[n].x, axes[n].y, -axes[n].z);
    _out.extents[n] = extents[n];
  }
}

bool oriented_box_c::intersectsHalfSpace(const vec4_c& _plane) const {
  oriented_box_c mirrored;
  toMirrored(mirrored);
  return boxReachesHalfSpace(plane_c(vec3_c(_plane.x, _plane.y, -_plane.z), -_plane.w), mirrored);
}
