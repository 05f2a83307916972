#pragma once
// Visibility tests of oriented boxes: the exact separating-axis test against a view frustum and
// the test against a half space. They work in a space whose z axis is mirrored against view
// space; frustumContainsBox and the intersectsHalfSpace members mirror the box themselves.

#include "foundation/math/vector.h"
#include "scene/box.h"

// The window (width and height at the near distance) and the near and far distances.
class projection_c {
public:
  float width = 0.0f, height = 0.0f, nearDistance = 0.0f, farDistance = 0.0f;

  projection_c() = default;
  projection_c(float _width, float _height, float _near, float _far)
      : width(_width), height(_height), nearDistance(_near), farDistance(_far) {}
};

// The points p with normal . p = d.
class plane_c {
public:
  vec3_c normal{0.0f, 0.0f, 0.0f};
  float d = 0.0f;

  plane_c() = default;
  plane_c(const vec3_c& _normal, float _d) : normal(_normal), d(_d) {}
};

class frustum_c {
public:
  vec3_c origin{0.0f, 0.0f, 0.0f};
  vec3_c right{1.0f, 0.0f, 0.0f};
  vec3_c up{0.0f, 1.0f, 0.0f};
  vec3_c direction{0.0f, 0.0f, 1.0f};
  float rightBound = 1.0f;  // half the window width at the near distance
  float upBound = 1.0f;     // half the window height

  float getNearDistance() const { return near_; }
  float getFarDistance() const { return far_; }
  float getRatio() const { return ratio_; }
  // Sets both distances (0 < near < far) and the ratio far / near with them.
  void setDistances(float _near, float _far) {
    near_ = _near;
    far_ = _far;
    ratio_ = _far / _near;
  }

private:
  float near_ = 1.0f;
  float far_ = 2.0f;
  float ratio_ = 2.0f;
};

// Origin 0, axes x, y and -z, bounds half the window, distances from the projection.
void setFrustumFromProjection(const projection_c& _projection, frustum_c& _frustum);
// True when the box (in view space: x right, y up, z forward) reaches into the view pyramid cut
// at the near and far distances.
bool frustumContainsBox(const projection_c& _projection, const oriented_box_c& _box);
// True when no separating axis exists between the box and the frustum.
bool testBoxFrustum(const oriented_box_c& _box, const frustum_c& _frustum);
// The interval of the box projected on _m (any length).
void projectBox(const vec3_c& _m, const oriented_box_c& _box, float& _min, float& _max);
// True when some part of the box lies where normal . p <= d.
bool boxReachesHalfSpace(const plane_c& _plane, const oriented_box_c& _box);
