#pragma once
// A rigid body of the physics world: sums the masses of its shapes, gathers forces, torques and
// impulses between steps and moves the entity it drives after each step.

#include <ode/ode.h>

#include <string>
#include <vector>

#include "foundation/math/matrix.h"

class entity_c;
class sensor_c;
class shape_c;
class world_c;

class rigid_body_c {
public:
  // What the library is given stays finite and within these speeds: a value with a component that
  // is not finite would stop the process inside the library (its rotation update asserts), and an
  // unbounded speed ends there. A velocity, position or rotation that is not finite is refused (the
  // body keeps what it had), a force or torque that is not finite is dropped, a faster velocity is
  // scaled down to the bound, and a step that leaves the body anywhere not finite puts it back where
  // it was, at rest. The library also stops the process on a rotation it cannot make orthonormal
  // and on a place whose cell of the world's space does not fit an integer: a transformation whose
  // rotation part has no volume (an axis without length, two axes along each other), or a place
  // beyond maxCoordinate(), is refused as well; one of another scale or a little skewed is given
  // to the library as the rotation it stands for. Each kind of refusal is reported on the log once
  // per world with REFUSED_LINE (the body's or else its entity's name, what was refused).
  static constexpr float MAX_LINEAR_SPEED = 100000.0f;
  static constexpr float MAX_ANGULAR_SPEED = 1000.0f;
  static constexpr const char* REFUSED_LINE = "physics: body \"%s\": %s";

  rigid_body_c(const char* _name, world_c* _world);
  // Its shapes and sensors stay, without a body.
  ~rigid_body_c();
  rigid_body_c(const rigid_body_c&) = delete;
  rigid_body_c& operator=(const rigid_body_c&) = delete;

  void enable(bool _on);
  bool isEnabled() const;
  void setGravityMode(bool _on);
  const mat4x3_c& getTransformation() const { return transformation_; }
  vec3_c getLinearVelocity() const;
  vec3_c getAngularVelocity() const;
  void setLinearVelocity(const vec3_c& _v);
  void setAngularVelocity(const vec3_c& _v);
  void setPosition(const vec3_c& _p);
  void setTransformation(const mat4x3_c& _m);
  // The largest coordinate of a place the body takes: half of what the world's space can put in
  // integer cells at its smallest level, leaving room for the extent of the body's shapes.
  double maxCoordinate() const;
  // Copies the library body's placement; moves the entity when it changed.
  void syncEntity();
  void attachEntity(entity_c* _entity, bool _place);
  entity_c* getEntity() const { return entity_; }

  void addForce(const vec3_c& _f) { force_ += _f; }
  void addTorque(const vec3_c& _t) { torque_ += _t; }
  void clearForces();
  void addImpulse(const vec3_c& _i) { impulse_ += _i; }
  void addAngularImpulse(const vec3_c& _i) { angularImpulse_ += _i; }

  shape_c* getShape(unsigned _index) const { return _index < shapes_.size() ? shapes_[_index] : nullptr; }
  unsigned getShapeCount() const { return unsigned(shapes_.size()); }
  const std::vector<sensor_c*>& getSensors() const { return sensors_; }

  void setMass(float _mass);
  void setCentreOfMass(const vec3_c& _c);
  // Keeps the diagonal and upper triangle and mirrors it into the lower one.
  void setInertia(const mat3x3_c& _i);
  float getMass() const { return mass_; }
  const vec3_c& getCentreOfMass() const { return centreOfMass_; }
  const mat3x3_c& getInertia() const { return inertia_; }
  bool isMassFromShapes() const { return massFromShapes_; }
  // Gives the library body the shapes' summed mass, or the mass set by hand.
  void updateMass();

  const std::string& getName() const { return name_; }
  dBodyID getBodyId() const { return body_; }
  world_c* getWorld() const { return world_; }

private:
  friend class shape_c;
  friend class sensor_c;
  friend class world_c;
  // Hands the library the forces of this step (impulses spread over _dt) and zeroes the impulses.
  void applyForces(double _dt);
  // After a step: a library placement that is not finite goes back to the cached transformation, at
  // rest; velocities are kept within the bounds.
  void keepInBounds();
  // Reports a refusal (REFUSED_LINE) the first time its kind is met in the world.
  void reportRefused(int _kind, const char* _what) const;
  void giveMass(const dMass& _m);

  std::string name_;
  dBodyID body_;
  world_c* world_;
  entity_c* entity_ = nullptr;
  std::vector<shape_c*> shapes_;
  std::vector<sensor_c*> sensors_;
  mat3x3_c inertia_;
  vec3_c centreOfMass_{0.0f, 0.0f, 0.0f};
  float mass_ = 1.0f;
  bool massFromShapes_ = true;
  mat4x3_c transformation_;
  vec3_c force_{0.0f, 0.0f, 0.0f};
  vec3_c torque_{0.0f, 0.0f, 0.0f};
  vec3_c impulse_{0.0f, 0.0f, 0.0f};
  vec3_c angularImpulse_{0.0f, 0.0f, 0.0f};
};
