#include "scene/physics/rigid_body.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "scene/entity.h"
#include "scene/physics/ode_link.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"

namespace {

bool isZero(const vec3_c& _v) { return _v.x == 0.0f && _v.y == 0.0f && _v.z == 0.0f; }

// The kinds of refusal, each reported once per world.
enum refusal_e { REFUSED_LINEAR, REFUSED_ANGULAR, CUT_LINEAR, CUT_ANGULAR, REFUSED_POSITION, REFUSED_TRANSFORMATION,
                 DROPPED_FORCE, DROPPED_TORQUE, PUT_BACK, REFUSED_ROTATION, REFUSED_PLACE };

bool isFinite(const vec3_c& _v) { return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z); }

bool isFinite(const mat4x3_c& _m) {
  for (int r = 0; r < 4; ++r)
    if (!isFinite(_m.getRow(r))) return false;
  return true;
}

// Whether the rotation part has volume: its determinant is more than a millionth of the product
// of its axes' lengths, which a rotation of any scale has (even one scaled on one axis only), and
// one with an axis of no length or two axes along each other, or nearly, has not.
bool hasVolume(const mat3x3_c& _m) {
  double c[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c[k][r] = _m.getRow(r).data()[k];
  double lengths = 1.0;
  for (const double* axis : c) lengths *= std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) - c[1][0] * (c[0][1] * c[2][2] - c[0][2] * c[2][1]) +
                     c[2][0] * (c[0][1] * c[1][2] - c[0][2] * c[1][1]);
  return std::fabs(det) > 1.0e-6 * lengths;
}

// The library takes a rotation as it comes (its quaternion from the matrix's trace), so one of
// another scale would turn the body by another angle: the rows it reads become the rotation they
// scale, the first one's direction kept, the second made square to it, the third their cross
// product. Only for a rotation part with volume.
void orthonormalise(dMatrix3 _r) {
  dReal* x = _r;
  dReal* y = _r + 4;
  dReal* z = _r + 8;
  const dReal xx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  for (int n = 0; n < 3; ++n) x[n] /= xx;
  const dReal xy = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  for (int n = 0; n < 3; ++n) y[n] -= xy * x[n];
  const dReal yy = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  for (int n = 0; n < 3; ++n) y[n] /= yy;
  z[0] = x[1] * y[2] - x[2] * y[1];
  z[1] = x[2] * y[0] - x[0] * y[2];
  z[2] = x[0] * y[1] - x[1] * y[0];
}

bool isWithin(const vec3_c& _p, double _max) {
  return std::fabs(_p.x) <= _max && std::fabs(_p.y) <= _max && std::fabs(_p.z) <= _max;
}

// The length of (x, y, z), in double so that float components cannot overflow it.
double lengthOf(double _x, double _y, double _z) { return std::sqrt(_x * _x + _y * _y + _z * _z); }

// The factor that brings a vector of length _length within _max: 1 when it is within, 0 when the
// length is not finite.
double boundFactor(double _length, double _max) {
  if (!std::isfinite(_length)) return 0.0;
  return _length > _max ? _max / _length : 1.0;
}

mat4x3_c translated(const vec3_c& _by, const mat4x3_c& _m) {
  mat4x3_c t;
  t.setTranslation(_by);
  return t * _m;
}

}  // namespace

rigid_body_c::rigid_body_c(const char* _name, world_c* _world) : name_(_name ? _name : ""), world_(_world) {
  ode_link::ensureStarted();
  body_ = dBodyCreate(world_->world_);
  dBodySetData(body_, this);
  // The library caps the angular speed inside its step, before it turns the body.
  dBodySetMaxAngularSpeed(body_, MAX_ANGULAR_SPEED);
  inertia_.setIdentity();
  transformation_.setIdentity();
  world_->bodies_.insert(this);
}

rigid_body_c::~rigid_body_c() {
  while (!sensors_.empty()) sensors_.back()->detachFromBody();
  while (!shapes_.empty()) shapes_.back()->detachFromBody();
  world_->bodies_.erase(this);
  dBodyDestroy(body_);
}

void rigid_body_c::enable(bool _on) { _on ? dBodyEnable(body_) : dBodyDisable(body_); }

bool rigid_body_c::isEnabled() const { return dBodyIsEnabled(body_) != 0; }

void rigid_body_c::setGravityMode(bool _on) { dBodySetGravityMode(body_, _on); }

vec3_c rigid_body_c::getLinearVelocity() const {
  const dReal* v = dBodyGetLinearVel(body_);
  return vec3_c(float(v[0]), float(v[1]), float(v[2]));
}

vec3_c rigid_body_c::getAngularVelocity() const {
  const dReal* v = dBodyGetAngularVel(body_);
  return vec3_c(float(v[0]), float(v[1]), float(v[2]));
}

void rigid_body_c::setLinearVelocity(const vec3_c& _v) {
  if (!isFinite(_v)) return reportRefused(REFUSED_LINEAR, "a linear velocity that is not finite is passed over");
  const double length = lengthOf(_v.x, _v.y, _v.z), k = boundFactor(length, MAX_LINEAR_SPEED);
  if (k < 1.0) reportRefused(CUT_LINEAR, formatString("a speed of %g is cut to %g", length, MAX_LINEAR_SPEED).c_str());
  dBodySetLinearVel(body_, _v.x * k, _v.y * k, _v.z * k);
}

void rigid_body_c::setAngularVelocity(const vec3_c& _v) {
  if (!isFinite(_v)) return reportRefused(REFUSED_ANGULAR, "an angular velocity that is not finite is passed over");
  const double length = lengthOf(_v.x, _v.y, _v.z), k = boundFactor(length, MAX_ANGULAR_SPEED);
  if (k < 1.0)
    reportRefused(CUT_ANGULAR, formatString("an angular speed of %g is cut to %g", length, MAX_ANGULAR_SPEED).c_str());
  dBodySetAngularVel(body_, _v.x * k, _v.y * k, _v.z * k);
}

double rigid_body_c::maxCoordinate() const {
  int smallest = 0, largest = 0;
  dHashSpaceGetLevels(world_->getSpace(), &smallest, &largest);
  return std::ldexp(1.0, 30 + smallest);
}

void rigid_body_c::setPosition(const vec3_c& _p) {
  if (!isFinite(_p)) return reportRefused(REFUSED_POSITION, "a position that is not finite is passed over");
  if (!isWithin(_p, maxCoordinate()))
    return reportRefused(REFUSED_PLACE, formatString("a place beyond %g is passed over", maxCoordinate()).c_str());
  dBodySetPosition(body_, _p.x, _p.y, _p.z);
  syncEntity();
}

void rigid_body_c::setTransformation(const mat4x3_c& _m) {
  if (!isFinite(_m))
    return reportRefused(REFUSED_TRANSFORMATION, "a transformation that is not finite is passed over");
  if (!hasVolume(_m.getRotationPart()))
    return reportRefused(REFUSED_ROTATION, "a rotation without volume is passed over");
  if (!isWithin(_m.getTranslation(), maxCoordinate()))
    return reportRefused(REFUSED_PLACE, formatString("a place beyond %g is passed over", maxCoordinate()).c_str());
  dMatrix3 r;
  ode_link::toLibraryRotation(_m.getRotationPart(), r);
  orthonormalise(r);
  dBodySetRotation(body_, r);
  dBodySetPosition(body_, _m.x, _m.y, _m.z);
  syncEntity();
}

void rigid_body_c::syncEntity() {
  const dReal* p = dBodyGetPosition(body_);
  mat4x3_c t(ode_link::fromLibraryRotation(dBodyGetRotation(body_)));
  t.getTranslation().set(float(p[0]), float(p[1]), float(p[2]));
  if (t == transformation_) return;
  transformation_ = t;
  if (!entity_) return;
  entity_->setWorldTransformation(isZero(centreOfMass_) ? t : translated(-centreOfMass_, t), true, true);
}

void rigid_body_c::attachEntity(entity_c* _entity, bool _place) {
  entity_ = _entity;
  if (!entity_ || !_place) return;
  const mat4x3_c& w = entity_->getWorldTransformation();
  setTransformation(isZero(centreOfMass_) ? w : translated(centreOfMass_, w));
}

void rigid_body_c::clearForces() {
  force_.setZero();
  torque_.setZero();
}

void rigid_body_c::setMass(float _mass) {
  mass_ = _mass;
  massFromShapes_ = false;
  updateMass();
}

void rigid_body_c::setCentreOfMass(const vec3_c& _c) {
  centreOfMass_ = _c;
  massFromShapes_ = false;
  updateMass();
}

void rigid_body_c::setInertia(const mat3x3_c& _i) {
  inertia_.set(_i.a, _i.b, _i.c, _i.b, _i.f, _i.g, _i.c, _i.g, _i.k);
  massFromShapes_ = false;
  updateMass();
}

void rigid_body_c::updateMass() {
  dMass m;
  if (massFromShapes_) {
    if (shapes_.empty()) {
      dMassSetParameters(&m, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0);
    } else {
      m = shapes_.front()->getPlacedMass();
      for (size_t n = 1; n < shapes_.size(); ++n) dMassAdd(&m, &shapes_[n]->getPlacedMass());
    }
    giveMass(m);
    inertia_ = ode_link::inertiaOf(m);
    centreOfMass_.set(float(m.c[0]), float(m.c[1]), float(m.c[2]));
    mass_ = float(m.mass);
  } else {
    dMassSetZero(&m);
    m.mass = mass_;
    m.c[0] = centreOfMass_.x, m.c[1] = centreOfMass_.y, m.c[2] = centreOfMass_.z;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.I[4 * r + c] = inertia_.getRow(r).data()[c];
    giveMass(m);
  }
}

void rigid_body_c::giveMass(const dMass& _m) {
  // The library refuses (and stops the process on) a record without positive mass and inertia,
  // and one whose centre is not the body's reference point, which here is the centre of mass.
  if (!ode_link::isUsableMass(_m)) return;
  const dMass centred = ode_link::centredMass(_m);
  dBodySetMass(body_, &centred);
}

void rigid_body_c::applyForces(double _dt) {
  vec3_c f = force_ + impulse_ * float(1.0 / _dt);
  vec3_c t = torque_ + angularImpulse_ * float(1.0 / _dt);
  if (!isFinite(f)) {
    reportRefused(DROPPED_FORCE, "a force that is not finite is dropped");
    if (!isFinite(force_)) force_.setZero();
    f.setZero();
  }
  if (!isFinite(t)) {
    reportRefused(DROPPED_TORQUE, "a torque that is not finite is dropped");
    if (!isFinite(torque_)) torque_.setZero();
    t.setZero();
  }
  dBodySetForce(body_, f.x, f.y, f.z);
  dBodySetTorque(body_, t.x, t.y, t.z);
  impulse_.setZero();
  angularImpulse_.setZero();
}

void rigid_body_c::keepInBounds() {
  const dReal* p = dBodyGetPosition(body_);
  const dReal* q = dBodyGetQuaternion(body_);
  // The placement must also fit the float transformation the entity gets.
  bool placed = isFinite(vec3_c(float(p[0]), float(p[1]), float(p[2])));
  for (int n = 0; n < 4; ++n) placed = placed && std::isfinite(q[n]);
  if (!placed) {
    reportRefused(PUT_BACK, "a step that left it nowhere finite; it is put back where it was, at rest");
    dMatrix3 r;
    ode_link::toLibraryRotation(transformation_.getRotationPart(), r);
    dBodySetRotation(body_, r);
    dBodySetPosition(body_, transformation_.x, transformation_.y, transformation_.z);
    dBodySetLinearVel(body_, 0, 0, 0);
    dBodySetAngularVel(body_, 0, 0, 0);
    return;
  }
  const dReal* v = dBodyGetLinearVel(body_);
  const double speed = lengthOf(v[0], v[1], v[2]), k = boundFactor(speed, MAX_LINEAR_SPEED);
  if (k < 1.0) {
    reportRefused(CUT_LINEAR, formatString("a speed of %g is cut to %g", speed, MAX_LINEAR_SPEED).c_str());
    dBodySetLinearVel(body_, v[0] * k, v[1] * k, v[2] * k);
  }
  // The library's own cap keeps the angular speed; only one that is not finite is left to stop.
  const dReal* w = dBodyGetAngularVel(body_);
  if (!std::isfinite(lengthOf(w[0], w[1], w[2]))) dBodySetAngularVel(body_, 0, 0, 0);
}

void rigid_body_c::reportRefused(int _kind, const char* _what) const {
  const unsigned bit = 1u << _kind;
  if (world_->reportedRefusals_ & bit) return;
  world_->reportedRefusals_ |= bit;
  const std::string& name = name_.empty() && entity_ ? entity_->getName() : name_;
  static told_lines_c lines("physics refusals", std::clog, [] {
    told_lines_c::rules_s rules;
    // Each world tells each refusal once itself.
    rules.once = false;
    return rules;
  }());
  lines.tell(formatString(REFUSED_LINE, toldText(name).c_str(), _what));
}
