#pragma once
// A world with gravity along -y, enabled, and helpers for shapes that collide with everything.

#include <gtest/gtest.h>

#include <memory>

#include "scene/mesh.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"

class physics_world_c : public ::testing::Test {
protected:
  std::unique_ptr<world_c> world{new world_c("world", -3, 8)};
  double time = 0.0;

  void SetUp() override {
    world->enable(true);
    world->setGravity(vec3_c(0.0f, -9.81f, 0.0f));
  }

  // Enables the collider and lets it meet every other one.
  template <class T>
  static T* live(T* _collider) {
    _collider->enable(true);
    _collider->setCategoryBits(1);
    _collider->setCollideBits(1);
    return _collider;
  }

  void run(double _seconds, double _step = 0.01) {
    const double end = time + _seconds;
    while (time + 1e-9 < end) {
      time += _step;
      world->step(time);
    }
  }

public:
  // A square of two triangles in the plane y = _height, facing up.
  static q7e::mesh_c groundMesh(float _half, float _height) {
    q7e::mesh_c m(PRIMITIVE_TRIANGLES);
    m.positions = {{-_half, _height, -_half}, {-_half, _height, _half}, {_half, _height, _half}, {_half, _height, -_half}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
  }

  // The box [lo, hi]^3 as a closed mesh with outward-facing triangles.
  static q7e::mesh_c cubeMesh(float _lo, float _hi) {
    q7e::mesh_c m(PRIMITIVE_TRIANGLES);
    for (int n = 0; n < 8; ++n) m.positions.push_back({(n & 1) ? _hi : _lo, (n & 2) ? _hi : _lo, (n & 4) ? _hi : _lo});
    m.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return m;
  }
};
