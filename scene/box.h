#pragma once
// Bounding volumes: the axis-aligned box used for bounds everywhere, the oriented box that the
// culling tests take, spheres, and the inertia tensors of boxes and spheres.

#include <cfloat>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class ifs_file_c;
class ofs_file_c;
class aa_box_c;

// A box with centre, three axes and three extents. The boxes built from aa_box_c carry the full
// edge lengths as extents, so the culling tests see them twice their size (conservative).
class oriented_box_c {
public:
  vec3_c centre;
  vec3_c axes[3];
  float extents[3];

  oriented_box_c() = default;
  // Centre = the bounds' centre carried by the matrix; axes = its rows; extents = max - min.
  // Unless _unitAxes is set, the axes are normalised into the extents.
  oriented_box_c(const aa_box_c& _bounds, const mat4x3_c& _matrix, bool _unitAxes);

  // Each axis not shorter than 2^-23 is made unit length, its extent scaled by the old length.
  void normalizeAxes();
  // _out = this box with z negated in the centre and the axes (the space of the culling tests).
  void toMirrored(oriented_box_c& _out) const;
  // True when some part of the box lies where a x + b y + c z + d <= 0 for the plane (a, b, c, d).
  bool intersectsHalfSpace(const vec4_c& _plane) const;
};

class sphere_c {
public:
  vec3_c centre;
  float radius;

  sphere_c() = default;
  sphere_c(const vec3_c& _centre, float _radius) : centre(_centre), radius(_radius) {}
};

class aa_box_c {
public:
  vec3_c min;
  vec3_c max;

  // The empty box.
  aa_box_c() { invalidate(); }
  aa_box_c(const vec3_c& _min, const vec3_c& _max) : min(_min), max(_max) {}
  // The box of that size centred at the origin.
  explicit aa_box_c(const vec3_c& _extent) { setExtent(_extent); }

  bool isValid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }
  void invalidate() {
    min.set(FLT_MAX, FLT_MAX, FLT_MAX);
    max.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  }
  void set(const vec3_c& _min, const vec3_c& _max) {
    min = _min;
    max = _max;
  }
  const vec3_c& getMinimum() const { return min; }
  void setMinimum(const vec3_c& _v) { min = _v; }
  const vec3_c& getMaximum() const { return max; }
  void setMaximum(const vec3_c& _v) { max = _v; }

  vec3_c getExtent() const { return max - min; }
  void setExtent(const vec3_c& _extent) {
    max = _extent * 0.5f;
    min = -max;
  }
  vec3_c getCenter() const { return (min + max) * 0.5f; }
  void setCenter(const vec3_c& _point);
  float getDiagonal() const { return (max - min).getMagnitude(); }
  float getSurfaceArea() const;
  float getVolume() const;

  // Overlap on all three axes; touching counts.
  bool intersects(const aa_box_c& _other) const;
  // The smallest box holding both; boxes that are not valid are ignored.
  void merge(const aa_box_c& _a, const aa_box_c& _b);
  // Bits 0, 1, 2 of the index take max instead of min for x, y, z.
  vec3_c getCorner(int _index) const;
  // The bounds of the eight corners carried as points by the matrix.
  void transform(const mat4x3_c& _m);

  // Ray parameters of up to two face crossings, ascending when there are two; may be negative.
  int intersectRay(const vec3_c& _origin, const vec3_c& _direction, float _t[2]) const;
  bool isHitByRay(const vec3_c& _origin, const vec3_c& _direction) const;

  // Inertia tensor of a solid box of this size and mass, about the origin.
  mat3x3_c computeInertia(float _mass) const;

  // Centre with z negated, axes x, y and -z, extents the full edge lengths.
  void toMirroredOrientedBox(oriented_box_c& _out) const;
  // True when some part of the box (taken twice its size) lies where a x + b y + c z + d <= 0.
  bool intersectsHalfSpace(const vec4_c& _plane) const;

  // Object-stream form: min then max, three float32 each.
  void write(ofs_file_c& _out) const;
  void read(ifs_file_c& _in);
};

// Inertia tensor of a solid sphere of the mass, about the origin.
mat3x3_c computeSphereInertia(const sphere_c& _sphere, float _mass);
