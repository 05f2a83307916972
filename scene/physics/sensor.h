#pragma once
// A ray collider that reports the first hit of a step, or the nearest one in closest-hit mode.

#include "foundation/math/matrix.h"
#include "scene/physics/collider.h"

class rigid_body_c;

class sensor_c : public collider_c {
public:
  // The ray is an origin and a direction whose length is the ray's length.
  sensor_c(const char* _name, const vec3_c& _origin, const vec3_c& _direction, space_c* _parent, rigid_body_c* _body);
  ~sensor_c() override;

  // Clears the hit when _other is null or the collider hit.
  void forgetContacts(collider_c* _other) override;

  void setRay(const vec3_c& _origin, const vec3_c& _direction);
  void getRay(vec3_c& _origin, vec3_c& _direction) const;
  void setClosestHit(bool _on);
  bool getClosestHit() const { return closestHit_; }

  collider_c* getHitCollider() const { return hitCollider_; }
  float getHitDistance() const { return hitDistance_; }
  const vec3_c& getHitPosition() const { return hitPosition_; }
  const vec3_c& getHitNormal() const { return hitNormal_; }
  // Offers a hit found by the world's contact pass: kept when there is none yet, or in
  // closest-hit mode when it is strictly nearer.
  void offerHit(collider_c* _other, float _distance, const vec3_c& _position, const vec3_c& _normal);

  rigid_body_c* getBody() const { return body_; }

private:
  friend class rigid_body_c;
  void clearHit();
  void storeRay(const vec3_c& _origin, const vec3_c& _direction);
  void detachFromBody();

  rigid_body_c* body_;
  mat4x3_c rayMatrix_;
  bool closestHit_ = false;
  collider_c* hitCollider_ = nullptr;
  float hitDistance_;
  vec3_c hitPosition_{0.0f, 0.0f, 0.0f};
  vec3_c hitNormal_{0.0f, 0.0f, 0.0f};
};
