/*
 * Keeps a ray and the one hit it holds at a time. The ray is split in two: unit direction and
 * origin sit in rayMatrix_, the length in the library's ray, and getRay multiplies them together
 * again. With a body the matrix is given as an offset from it, without one as a world placement.
 * Setting the ray or changing the hit mode drops the old hit, and offerHit then fills the empty
 * slot.
 */
#include "scene/physics/sensor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/physics/ode_link.h"
#include "scene/physics/rigid_body.h"

namespace {

dGeomID createRay(const vec3_c& _direction, space_c* _parent) {
  ode_link::ensureStarted();
  return dCreateRay(parentSpace(_parent), std::sqrt(_direction.getSquareMagnitude()));
}

}  // namespace

sensor_c::sensor_c(const char* _name, const vec3_c& _origin, const vec3_c& _direction, space_c* _parent,
                   rigid_body_c* _body)
    : collider_c(_name, createRay(_direction, _parent), _parent), body_(_body) {
  rayMatrix_.setIdentity();
  clearHit();
  if (body_) {
    body_->sensors_.push_back(this);
    dGeomSetBody(getOuterGeom(), body_->body_);
  }
  dGeomRaySetFirstContact(getGeom(), 1);
  dGeomRaySetBackfaceCull(getGeom(), 0);
  dGeomRaySetClosestHit(getGeom(), 0);
  storeRay(_origin, _direction);
}

sensor_c::~sensor_c() {
  if (body_) detachFromBody();
}

// Needs a body. The body's destructor repeats this call until its list is empty, so leaving the
// list is what ends that loop.
void sensor_c::detachFromBody() {
  dGeomSetBody(getOuterGeom(), nullptr);
  auto& list = body_->sensors_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  body_ = nullptr;
}

void sensor_c::clearHit() {
  hitCollider_ = nullptr;
  hitDistance_ = std::numeric_limits<float>::infinity();
  hitPosition_.setZero();
  hitNormal_.setZero();
}

void sensor_c::forgetContacts(collider_c* _other) {
  if (!_other || _other == hitCollider_) clearHit();
}

void sensor_c::storeRay(const vec3_c& _origin, const vec3_c& _direction) {
  // The math library's normalisation (a zero direction stays as it is).
  vec3_c direction = _direction;
  direction.normalize();
  rayMatrix_.getRow(2) = direction;
  rayMatrix_.getTranslation() = _origin;
  if (body_)
    setPlacement(&rayMatrix_, nullptr);
  else
    setPlacement(nullptr, &rayMatrix_);
}

void sensor_c::setRay(const vec3_c& _origin, const vec3_c& _direction) {
  clearHit();
  // The length is taken here, because storeRay normalises the direction and keeps no trace of it.
  dGeomRaySetLength(getGeom(), std::sqrt(_direction.getSquareMagnitude()));
  storeRay(_origin, _direction);
}

void sensor_c::getRay(vec3_c& _origin, vec3_c& _direction) const {
  _origin = rayMatrix_.getTranslation();
  _direction = rayMatrix_.getRow(2) * float(dGeomRayGetLength(getGeom()));
}

void sensor_c::setClosestHit(bool _on) {
  if (_on == closestHit_) return;
  clearHit();
  closestHit_ = _on;
  dGeomRaySetFirstContact(getGeom(), !_on);
  dGeomRaySetBackfaceCull(getGeom(), 0);
  dGeomRaySetClosestHit(getGeom(), _on);
}

void sensor_c::offerHit(collider_c* _other, float _distance, const vec3_c& _position, const vec3_c& _normal) {
  // Hits offered at distances 5, 3, 4 leave 5 in first-hit mode and 3 in closest-hit mode; at
  // equal distances the earlier one stays.
  if (hitCollider_ && !(closestHit_ && _distance < hitDistance_)) return;
  hitCollider_ = _other;
  hitDistance_ = _distance;
  hitPosition_ = _position;
  hitNormal_ = _normal;
}
