/*
 * Carries out a physics step: step() drops the old contacts, lets the bodies apply their forces,
 * walks the collision space and then runs the library's solver. The walk comes back through
 * nearCallback to collidePair, which offers ray hits to sensors and records touching shapes on
 * each other. A recorded contact becomes a joint in contactGroup_ when its two surface ids have an
 * entry in surfaceTable_, and those joints last until the end of the same step.
 */
#include "scene/physics/world.h"

// Transform geometries are marked deprecated by the library (in favour of body offsets), but they
// also place geometries without a body, which body offsets cannot.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <algorithm>
#include <cstring>

#include "scene/physics/mesh_ray.h"
#include "scene/physics/ode_link.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"

// Infinite values compare equal, so an untouched object equals a new one; setSurfaceParameters
// relies on this to find entries to erase.
bool surface_parameters_c::operator==(const surface_parameters_c& _o) const {
  return mu == _o.mu && mu2 == _o.mu2 && bounce == _o.bounce && bounceVel == _o.bounceVel && softErp == _o.softErp &&
         softCfm == _o.softCfm && motion1 == _o.motion1 && motion2 == _o.motion2 && slip1 == _o.slip1 &&
         slip2 == _o.slip2 && pyramidApprox1 == _o.pyramidApprox1 && pyramidApprox2 == _o.pyramidApprox2;
}

// Flags come from the raw values and the numbers are clamped afterwards: a bounce of 1.5 sets
// dContactBounce and is written as 1, while -0.5 sets no flag and is written as 0.
void surface_parameters_c::fillSurface(dSurfaceParameters& _out) const {
  std::memset(&_out, 0, sizeof _out);
  // The mode bits are the physics library's own names, not fixed numbers: the packaged library
  // numbers slip 1 and slip 2 as 0x100 and 0x200 (0x80 is its normal-direction motion), where
  // older versions used 0x80 and 0x100 with nothing between; the library reads its own values.
  int mode = 0;
  if (mu != mu2) mode |= dContactMu2;
  if (bounce > 0) mode |= dContactBounce;
  if (softErp > 0) mode |= dContactSoftERP;
  if (softCfm > 0) mode |= dContactSoftCFM;
  if (motion1 != 0) mode |= dContactMotion1;
  if (motion2 != 0) mode |= dContactMotion2;
  if (slip1 > 0) mode |= dContactSlip1;
  if (slip2 > 0) mode |= dContactSlip2;
  if (pyramidApprox1) mode |= dContactApprox1_1;
  if (pyramidApprox2) mode |= dContactApprox1_2;
  _out.mode = mode;
  _out.mu = std::max(mu, 0.0f);
  _out.mu2 = std::max(mu2, 0.0f);
  _out.bounce = std::min(std::max(bounce, 0.0f), 1.0f);
  _out.bounce_vel = std::max(bounceVel, 0.0f);
  _out.soft_erp = std::max(softErp, 0.0f);
  _out.soft_cfm = std::max(softCfm, 0.0f);
  _out.motion1 = motion1;
  _out.motion2 = motion2;
  _out.slip1 = std::max(slip1, 0.0f);
  _out.slip2 = std::max(slip2, 0.0f);
}

world_c::world_c(const char* _name, int _minLevel, int _maxLevel) : space_c(_name, _minLevel, _maxLevel, nullptr) {
  world_ = dWorldCreate();
  dWorldSetAutoDisableFlag(world_, 1);
  contactGroup_ = dJointGroupCreate(0);
  // Belongs to no space, so the collision walk does not meet it and the destructor has to destroy
  // it.
  seamProbe_ = dCreateRay(nullptr, 1);
  std::memset(contactBuffer_, 0, sizeof contactBuffer_);
}

// The loop relies on each body taking itself out of bodies_ as it is deleted.
world_c::~world_c() {
  while (!bodies_.empty()) delete *bodies_.begin();
  dGeomDestroy(seamProbe_);
  dJointGroupDestroy(contactGroup_);
  dWorldDestroy(world_);
}

void world_c::setGravity(const vec3_c& _g) { dWorldSetGravity(world_, _g.x, _g.y, _g.z); }

vec3_c world_c::getGravity() const {
  dVector3 g;
  dWorldGetGravity(world_, g);
  return vec3_c(float(g[0]), float(g[1]), float(g[2]));
}

void world_c::setSurfaceParameters(unsigned _id1, unsigned _id2, const surface_parameters_c& _p) {
  // Ordered ids make (5, 2) and (2, 5) the same entry.
  const auto key = std::make_pair(std::min(_id1, _id2), std::max(_id1, _id2));
  if (_p == surface_parameters_c())
    surfaceTable_.erase(key);
  else
    surfaceTable_[key] = _p;
}

const surface_parameters_c* world_c::getSurfaceParameters(unsigned _id1, unsigned _id2) const {
  auto it = surfaceTable_.find(std::make_pair(std::min(_id1, _id2), std::max(_id1, _id2)));
  return it == surfaceTable_.end() ? nullptr : &it->second;
}

bool world_c::step(double _time) {
  const double dt = _time - lastTime_;
  // lastTime_ stays put on a refusal, so short calls add up: from 0, calls at 0.0004 and 0.0008 do
  // nothing and one at 0.0012 steps by 0.0012. A time running backwards is refused too.
  if (dt < 0.001) return false;
  stepLength_ = dt;
  const bool colliding = isEnabled();
  if (colliding) forgetContacts(nullptr);
  lastTime_ = _time;
  applyForces(dt);
  if (colliding) dSpaceCollide(getSpace(), this, &world_c::nearCallback);
  dWorldQuickStep(world_, dReal(float(dt)));
  // The joints must exist while the solver runs and go right after it, or they would hold bodies
  // at old contact points.
  dJointGroupEmpty(contactGroup_);
  syncBodies();
  return true;
}

void world_c::applyForces(double _dt) {
  for (rigid_body_c* body : bodies_) body->applyForces(_dt);
}

void world_c::syncBodies() {
  for (rigid_body_c* body : bodies_) {
    body->keepInBounds();
    body->syncEntity();
  }
}

void world_c::nearCallback(void* _data, dGeomID _g1, dGeomID _g2) {
  static_cast<world_c*>(_data)->collidePair(_g1, _g2);
}

namespace {

int innerClass(dGeomID _g) {
  // Looks through a transform geometry, whose own class would hide the ray or mesh inside it; an
  // empty one keeps the transform class.
  if (dGeomGetClass(_g) == dGeomTransformClass && dGeomTransformGetGeom(_g))
    return dGeomGetClass(dGeomTransformGetGeom(_g));
  return dGeomGetClass(_g);
}

vec3_c toVec(const dReal* _v) { return vec3_c(float(_v[0]), float(_v[1]), float(_v[2])); }

}  // namespace

void world_c::collidePair(dGeomID _g1, dGeomID _g2) {
  if (dGeomIsSpace(_g1) || dGeomIsSpace(_g2)) {
    // The library reports a nested space as a single geometry, so its contents are tested here
    // against the other side and then among themselves.
    dSpaceCollide2(_g1, _g2, this, &world_c::nearCallback);
    if (dGeomIsSpace(_g1)) dSpaceCollide(reinterpret_cast<dSpaceID>(_g1), this, &world_c::nearCallback);
    if (dGeomIsSpace(_g2)) dSpaceCollide(reinterpret_cast<dSpaceID>(_g2), this, &world_c::nearCallback);
    return;
  }
  const dBodyID b1 = dGeomGetBody(_g1), b2 = dGeomGetBody(_g2);
  // Bodies linked by a hinge or the like do not collide. Contact joints are left out of the test,
  // since those made earlier in this pass would otherwise stop further pairs of the same two
  // bodies.
  if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;

  const bool ray1 = innerClass(_g1) == dRayClass, ray2 = innerClass(_g2) == dRayClass;
  if (ray1 || ray2) {
    if (ray1 && ray2) return;
    const dGeomID ray = ray1 ? _g1 : _g2, other = ray1 ? _g2 : _g1;
    sensor_c* sensor = dynamic_cast<sensor_c*>(collider_c::fromGeom(ray));
    if (!sensor) return;
    // The ray first: the normal faces the ray, whichever order the space gave.
    dContactGeom& c = contactBuffer_[0].geom;
    if (dCollide(ray, other, 1, &c, sizeof(dContact)) != 1 &&
        !(innerClass(other) == dTriMeshClass && findRayHitOnMeshSeam(ray, other, seamProbe_, c)))
      return;
    // For a ray the library gives the distance from its start as the depth.
    sensor->offerHit(collider_c::fromGeom(other), float(c.depth), toVec(c.pos), toVec(c.normal));
    return;
  }

  // The stride of a whole dContact puts each result in the geom member of its own buffer element,
  // four at most.
  const int count = dCollide(_g1, _g2, CONTACT_BUFFER, &contactBuffer_[0].geom, sizeof(dContact));
  for (int n = 0; n < count; ++n) {
    dContact& contact = contactBuffer_[n];
    shape_c* s1 = dynamic_cast<shape_c*>(collider_c::fromGeom(_g1));
    shape_c* s2 = dynamic_cast<shape_c*>(collider_c::fromGeom(_g2));
    if (!s1 || !s2) continue;
    const vec3_c position = toVec(contact.geom.pos), normal = toVec(contact.geom.normal);
    const float depth = float(contact.geom.depth);
    // The library's normal points into the first geometry, so with the sign turned for s2 each
    // shape stores a normal pointing towards itself.
    s1->recordContact(s2, depth, position, normal);
    s2->recordContact(s1, depth, position, -normal);

    const surface_parameters_c* p = getSurfaceParameters(s1->material, s2->material);
    // The contact stays recorded without a joint, so such shapes notice each other but pass
    // through.
    if (!p) continue;
    p->fillSurface(contact.surface);
    std::memset(contact.fdir1, 0, sizeof contact.fdir1);
    dJointID joint = dJointCreateContact(world_, contactGroup_, &contact);
    dJointAttach(joint, b1, b2);
  }
}
