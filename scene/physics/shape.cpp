/*
 * Builds box, sphere and triangle-mesh collision shapes, with or without a rigid body, and keeps
 * their mass records, placement and contact lists. ownMass_ holds the mass about the shape's own
 * origin; updatePlacement carries it through offset_ into placedMass_, and the body sums the
 * placed records in updateMass. With a body a new transformation changes the offset; without one
 * it changes worldPlacement_, and a followed entity is taken along. The constructors clear the
 * records first and join the body before asking it to sum, as the sum runs over the body's list of
 * shapes.
 */
#include "scene/physics/shape.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "scene/entity.h"
#include "scene/mesh.h"
#include "scene/physics/ode_link.h"
#include "scene/physics/rigid_body.h"

const char* const shapeMeshIndexError = "Collision mesh index past the last vertex";

namespace {

// Polyhedral mass properties by the divergence theorem. With _reversed, every triangle counts
// with the opposite winding (corners 1 and 2 exchanged).
void accumulateMeshMass(const q7e::mesh_c& _mesh, bool _reversed, dMass& _out) {
  ode_link::ensureStarted();
  dMassSetZero(&_out);
  double s1 = 0, sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, syz = 0, szx = 0;
  const int triangles = _mesh.countPrimitives(3);
  for (int tri = 0; tri < triangles; ++tri) {
    const uint32_t i0 = _mesh.getVertexIndex(tri, 0);
    uint32_t i1 = _mesh.getVertexIndex(tri, 1), i2 = _mesh.getVertexIndex(tri, 2);
    if (_reversed) std::swap(i1, i2);
    const vec3_c& p0 = _mesh.positions[i0];
    const vec3_c& p1 = _mesh.positions[i1];
    const vec3_c& p2 = _mesh.positions[i2];
    // Not normalised: its components are twice the triangle's signed areas seen along each axis,
    // so the winding decides whether a triangle adds volume or takes it away.
    const vec3_c d = cross(p1 - p0, p2 - p0);

    // Per axis, w holds the corner coordinates and f1, f2, f3 the sums of their products of degree
    // one, two and three; g serves the mixed products. Three corners at 1 give f1 = 3, f2 = 6, f3
    // = 10.
    struct axis_s {
      double w[3], f1, f2, f3, g[3];
    } a[3];
    for (int k = 0; k < 3; ++k) {
      axis_s& x = a[k];
      x.w[0] = p0.data()[k], x.w[1] = p1.data()[k], x.w[2] = p2.data()[k];
      const double s = x.w[0] + x.w[1];
      x.f1 = s + x.w[2];
      const double t = x.w[0] * x.w[0] + x.w[1] * s;
      x.f2 = t + x.w[2] * x.f1;
      x.f3 = x.w[0] * x.w[0] * x.w[0] + x.w[1] * t + x.w[2] * x.f2;
      for (int c = 0; c < 3; ++c) x.g[c] = x.f2 + x.w[c] * (x.f1 + x.w[c]);
    }
    const axis_s &X = a[0], &Y = a[1], &Z = a[2];
    s1 += d.x * X.f1;
    sx += d.x * X.f2;
    sy += d.y * Y.f2;
    sz += d.z * Z.f2;
    sxx += d.x * X.f3;
    syy += d.y * Y.f3;
    szz += d.z * Z.f3;
    sxy += d.x * (Y.w[0] * X.g[0] + Y.w[1] * X.g[1] + Y.w[2] * X.g[2]);
    syz += d.y * (Z.w[0] * Y.g[0] + Z.w[1] * Y.g[1] + Z.w[2] * Y.g[2]);
    szx += d.z * (X.w[0] * Z.g[0] + X.w[1] * Z.g[1] + X.w[2] * Z.g[2]);
  }
  // A mesh that is open, flat or wound inwards can end without positive volume; the record then
  // stays zero, which callers read as no mass. The negated test catches NaN too.
  if (!(s1 > 0)) return;
  // The divisors turn the sums into integrals at density 1. For a unit cube with a corner at the
  // origin, the two triangles at x = 1 give s1 = 6, sx = 12 and sxx = 20: volume 1, centre 0.5,
  // and 1/3 for x squared.
  s1 /= 6;
  sx /= 24, sy /= 24, sz /= 24;
  sxx /= 60, syy /= 60, szz /= 60;
  sxy /= 120, syz /= 120, szx /= 120;
  const double m = s1;
  const double cx = sx / m, cy = sy / m, cz = sz / m;
  // The subtracted terms move the inertia from the mesh's origin to its centre of mass: for that
  // cube 1/3 + 1/3 - 1 * (0.25 + 0.25) = 1/6 on the diagonal.
  dMassSetParameters(&_out, m, cx, cy, cz, syy + szz - m * (cy * cy + cz * cz), sxx + szz - m * (cx * cx + cz * cz),
                     sxx + syy - m * (cx * cx + cy * cy), -(sxy - m * cx * cy), -(szx - m * cx * cz),
                     -(syz - m * cy * cz));
}

bool isIdentity(const mat4x3_c& _m) {
  mat4x3_c identity;
  identity.setIdentity();
  return _m == identity;
}

bool isOffCentre(const vec3_c& _c) {
  return std::fabs(_c.x) >= FLT_EPSILON || std::fabs(_c.y) >= FLT_EPSILON || std::fabs(_c.z) >= FLT_EPSILON;
}

dGeomID createBox(const aa_box_c& _box, space_c* _parent) {
  ode_link::ensureStarted();
  const vec3_c d = _box.getExtent();
  return dCreateBox(parentSpace(_parent), d.x, d.y, d.z);
}

dGeomID createSphere(float _radius, space_c* _parent) {
  ode_link::ensureStarted();
  return dCreateSphere(parentSpace(_parent), _radius);
}

dGeomID createTriMesh(space_c* _parent) {
  ode_link::ensureStarted();
  return dCreateTriMesh(parentSpace(_parent), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void computeMeshMass(const q7e::mesh_c& _mesh, dMass& _out) { accumulateMeshMass(_mesh, false, _out); }

shape_c::shape_c(const char* _name, const aa_box_c& _box, space_c* _parent, rigid_body_c* _body)
    : collider_c(_name, createBox(_box, _parent), _parent), body_(_body) {
  clearRecords();
  if (body_) {
    const vec3_c d = _box.getExtent();
    // Density 1 makes the mass equal the volume, so a box of 2 by 3 by 4 weighs 24 until setMass
    // rescales it. Without a body the record stays zero.
    dMassSetBox(&ownMass_, 1, d.x, d.y, d.z);
  }
  placeSolid(_box.getCenter());
}

shape_c::shape_c(const char* _name, const vec3_c& _centre, float _radius, space_c* _parent, rigid_body_c* _body)
    : collider_c(_name, createSphere(_radius, _parent), _parent), body_(_body) {
  clearRecords();
  if (body_) dMassSetSphere(&ownMass_, 1, _radius);
  placeSolid(_centre);
}

void shape_c::clearRecords() {
  dMassSetZero(&ownMass_);
  dMassSetZero(&placedMass_);
  offset_.setIdentity();
  worldPlacement_.setIdentity();
}

// An off-centre solid gets its placed mass and the body's new sum from updatePlacement; a centred
// one needs no offset, so its own record serves as the placed one and only the sum is left to do.
void shape_c::placeSolid(const vec3_c& _centre) {
  if (body_) {
    attachToBody();
    placedMass_ = ownMass_;
  }
  if (isOffCentre(_centre)) {
    offset_.getTranslation() = _centre;
    updatePlacement();
  } else if (body_) {
    body_->updateMass();
  }
}

shape_c::shape_c(const char* _name, const q7e::mesh_c& _mesh, bool _weld, bool _computeMass, space_c* _parent,
                 rigid_body_c* _body)
    : collider_c(_name, createTriMesh(_parent), _parent), body_(_body) {
  clearRecords();
  // Checked before anything is allocated and before the shape joins the body's list: the
  // destructor does not run for a constructor that throws, so neither would be undone.
  if (!_mesh.hasValidIndices()) {
    body_ = nullptr;
    throw std::out_of_range(shapeMeshIndexError);
  }

  const int triangles = _mesh.countPrimitives(3);
  if (triangles > 0) {
    meshCopy_ = new q7e::mesh_c(PRIMITIVE_TRIANGLES);
    meshCopy_->positions.reserve(_mesh.positions.size());
    // The copy is mirrored in z and the offset set at the end mirrors it back: (1, 2, 3) is stored
    // as (1, 2, -3) and placed at (1, 2, 3) again.
    for (const vec3_c& p : _mesh.positions) meshCopy_->positions.push_back(vec3_c(p.x, p.y, -p.z));
    meshCopy_->indices.reserve(size_t(triangles) * 3);
    for (int tri = 0; tri < triangles; ++tri)
      for (int c = 0; c < 3; ++c) meshCopy_->indices.push_back(_mesh.getVertexIndex(tri, c));
    if (_weld) meshCopy_->weld();
    meshData_ = dGeomTriMeshDataCreate();
    // The library keeps pointers into these arrays instead of copying them. Welding therefore
    // comes first, and the copy must stay unchanged for as long as the mesh data lives.
    dGeomTriMeshDataBuildSingle(meshData_, meshCopy_->positions.data(), 3 * sizeof(float),
                                int(meshCopy_->positions.size()), meshCopy_->indices.data(),
                                int(meshCopy_->indices.size()), 3 * sizeof(uint32_t));
    dGeomTriMeshSetData(getGeom(), meshData_);
  } else if (dGeomGetSpace(getGeom())) {
    // The library cannot bound a triangle mesh without data: such a shape stays out of every
    // space, where nothing collides with it.
    dSpaceRemove(dGeomGetSpace(getGeom()), getGeom());
  }
  if (body_) {
    attachToBody();
    if (meshCopy_ && _computeMass) {
      // The copy is mirrored, which turns its winding inside out; counting its triangles the other
      // way round gives the mirrored solid's own (positive) volume. Its inertia is about its centre;
      // the shape's records, like the boxes', hold it about the shape's origin.
      dMass centred;
      accumulateMeshMass(*meshCopy_, true, centred);
      if (centred.mass > 0) {
        // The centre starts at zero so that dMassTranslate adds the parallel-axis part itself: a
        // mass of 2 moved by 3 along x gains 18 about y and about z.
        dMassSetParameters(&ownMass_, centred.mass, 0, 0, 0, centred.I[0], centred.I[5], centred.I[10], centred.I[1],
                           centred.I[2], centred.I[6]);
        dMassTranslate(&ownMass_, centred.c[0], centred.c[1], centred.c[2]);
      }
      placedMass_ = ownMass_;
    }
  }
  offset_.setScale(vec3_c(1.0f, 1.0f, -1.0f));
  updatePlacement();
}

shape_c::~shape_c() {
  // Contact records hold plain pointers to colliders, so the topmost space is told to forget this
  // one before it goes.
  if (getParent()) {
    space_c* root = getParent();
    while (root->getParent()) root = root->getParent();
    root->forgetContacts(this);
  }
  if (meshData_) {
    // Taken down in order of use: the geometry lets go of the data, then the data is destroyed,
    // then the arrays it points into.
    dGeomTriMeshSetData(getGeom(), nullptr);
    dGeomTriMeshDataDestroy(meshData_);
  }
  delete meshCopy_;
  if (body_) {
    // detachFromBody sets body_ to null, hence the copy. The sum comes after it, so that this
    // shape no longer counts.
    rigid_body_c* body = body_;
    detachFromBody();
    body->updateMass();
  }
}

void shape_c::attachToBody() {
  body_->shapes_.push_back(this);
  dGeomSetBody(getOuterGeom(), body_->body_);
}

// Leaves the body's mass as it was; a caller whose body lives on must call updateMass afterwards.
void shape_c::detachFromBody() {
  dGeomSetBody(getOuterGeom(), nullptr);
  auto& list = body_->shapes_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  body_ = nullptr;
}

void shape_c::forgetContacts(collider_c* _other) {
  if (!_other) {
    contactColliders.clear();
    contactDepths.clear();
    contactPositions.clear();
    contactNormals.clear();
    return;
  }
  // Closes the gaps in place, keeping the order and the four lists in step: colliders A, B, A, C
  // without A become B, C, with kept = 2.
  size_t kept = 0;
  for (size_t n = 0; n < contactColliders.size(); ++n) {
    if (contactColliders[n] == _other) continue;
    contactColliders[kept] = contactColliders[n];
    contactDepths[kept] = contactDepths[n];
    contactPositions[kept] = contactPositions[n];
    contactNormals[kept] = contactNormals[n];
    ++kept;
  }
  contactColliders.resize(kept);
  contactDepths.resize(kept);
  contactPositions.resize(kept);
  contactNormals.resize(kept);
}

// Each contact adds one entry to all four lists, so one index names the same contact in each. A
// collider touching at several points appears several times.
void shape_c::recordContact(collider_c* _other, float _depth, const vec3_c& _position, const vec3_c& _normal) {
  contactColliders.push_back(_other);
  contactDepths.push_back(_depth);
  contactPositions.push_back(_position);
  contactNormals.push_back(_normal);
}

collider_c* shape_c::getContactCollider(unsigned _index) const {
  return _index < contactColliders.size() ? contactColliders[_index] : nullptr;
}

vec3_c shape_c::getContactPosition(unsigned _index) const {
  return _index < contactPositions.size() ? contactPositions[_index] : vec3_c(0.0f, 0.0f, 0.0f);
}

vec3_c shape_c::getContactNormal(unsigned _index) const {
  return _index < contactNormals.size() ? contactNormals[_index] : vec3_c(0.0f, 0.0f, 0.0f);
}

float shape_c::getContactDepth(unsigned _index) const {
  return _index < contactDepths.size() ? contactDepths[_index] : 0.0f;
}

void shape_c::setTransformation(const mat4x3_c& _m) {
  (body_ ? offset_ : worldPlacement_) = _m;
  updatePlacement();
  forgetContacts(nullptr);
}

entity_c* shape_c::attachEntity(entity_c* _entity, bool _place) {
  // A shape on a body takes no entity of its own, and null tells the caller so.
  if (body_) return nullptr;
  followedEntity_ = _entity;
  if (_entity && _place) setTransformation(_entity->getWorldTransformation());
  return _entity;
}

void shape_c::setMass(float _total) {
  if (ownMass_.mass > 0) {
    // Inertia grows linearly with mass, so one factor serves both, and the centre stays: going
    // from 24 to 12 halves every entry.
    const dReal factor = _total / ownMass_.mass;
    for (dMass* m : {&ownMass_, &placedMass_}) {
      m->mass *= factor;
      for (dReal& i : m->I) i *= factor;
    }
  } else {
    // A shape whose mass was never computed (every shape without a body) still takes the total:
    // the collision response weighs a body-less collider by it. Its inertia stays zero, as there
    // is none to scale (multiplying it by total / 0 would fill it with NaN).
    ownMass_.mass = _total;
    placedMass_.mass = _total;
  }
  if (body_) body_->updateMass();
}

void shape_c::updatePlacement() {
  const bool identity = isIdentity(offset_);
  const mat4x3_c* offset = identity ? nullptr : &offset_;
  if (!body_) {
    setPlacement(offset, &worldPlacement_);
    if (followedEntity_) followedEntity_->setWorldTransformation(worldPlacement_, true, true);
    return;
  }
  // Starts from ownMass_ each time, so repeated placements do not pile up.
  placedMass_ = ownMass_;
  if (!identity && placedMass_.mass != 0) {
    dMatrix3 r;
    ode_link::toLibraryRotation(offset_.getRotationPart(), r);
    // Rotation before translation, the order in which the offset matrix takes a point; the other
    // way round the translation would be rotated as well.
    dMassRotate(&placedMass_, r);
    dMassTranslate(&placedMass_, offset_.x, offset_.y, offset_.z);
  }
  body_->updateMass();
  setPlacement(offset, nullptr);
}
