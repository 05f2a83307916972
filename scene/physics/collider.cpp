/*
 * Ties each library geometry to one collider through its user data and gives the collider charge
 * of destroying it. Colliders form a tree: a child enters its parent's set on construction and
 * leaves it on destruction, and a space deletes its children before its own library space goes.
 * Wrapping for an offset replaces the outer geometry, so enabling and bit changes are applied to
 * both layers.
 */
#include "scene/physics/collider.h"

// Transform geometries are marked deprecated by the library (in favour of body offsets), but they
// also place geometries without a body, which body offsets cannot.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "scene/physics/ode_link.h"

namespace {

void applyToWrapped(dGeomID _geom, void (*_f)(dGeomID, unsigned long), unsigned long _value) {
  _f(_geom, _value);
  if (dGeomGetClass(_geom) == dGeomTransformClass) {
    dGeomID inner = dGeomTransformGetGeom(_geom);
    if (inner) _f(inner, _value);
  }
}

}  // namespace

dSpaceID parentSpace(const space_c* _parent) { return _parent ? _parent->getSpace() : nullptr; }

collider_c::collider_c(const char* _name, dGeomID _geom, space_c* _parent)
    : name_(_name ? _name : ""), geom_(_geom), parent_(_parent) {
  if (geom_) {
    // Zero bits and the disabled state keep the geometry out of collisions until the owner sets it
    // up. A null geometry is accepted; the later methods then do nothing or return zero values.
    dGeomSetData(geom_, this);
    dGeomSetCategoryBits(geom_, 0);
    dGeomSetCollideBits(geom_, 0);
    dGeomDisable(geom_);
  }
  if (parent_) parent_->children_.insert(this);
}

collider_c::~collider_c() {
  // The loop in ~space_c ends only because each child erases itself here.
  if (parent_) parent_->children_.erase(this);
  if (!geom_) return;
  if (dGeomIsSpace(geom_))
    dSpaceDestroy(reinterpret_cast<dSpaceID>(geom_));
  else
    dGeomDestroy(geom_);
}

void collider_c::forgetContacts(collider_c*) {}

bool collider_c::isWrapped() const { return geom_ && dGeomGetClass(geom_) == dGeomTransformClass; }

dGeomID collider_c::getGeom() const { return isWrapped() ? dGeomTransformGetGeom(geom_) : geom_; }

bool collider_c::isEnabled() const { return geom_ && dGeomIsEnabled(geom_); }

void collider_c::enable(bool _on) {
  if (!geom_) return;
  auto set = [_on](dGeomID _g) { _on ? dGeomEnable(_g) : dGeomDisable(_g); };
  set(geom_);
  if (isWrapped() && dGeomTransformGetGeom(geom_)) set(dGeomTransformGetGeom(geom_));
}

unsigned collider_c::getCategoryBits() const { return geom_ ? unsigned(dGeomGetCategoryBits(geom_)) : 0u; }

unsigned collider_c::getCollideBits() const { return geom_ ? unsigned(dGeomGetCollideBits(geom_)) : 0u; }

void collider_c::setCategoryBits(unsigned _bits) {
  if (geom_) applyToWrapped(geom_, &dGeomSetCategoryBits, _bits);
}

void collider_c::setCollideBits(unsigned _bits) {
  if (geom_) applyToWrapped(geom_, &dGeomSetCollideBits, _bits);
}

void collider_c::setPlacement(const mat4x3_c* _offset, const mat4x3_c* _world) {
  if (!geom_) return;
  if (_offset) {
    if (!isWrapped()) {
      const unsigned long category = dGeomGetCategoryBits(geom_);
      const unsigned long collide = dGeomGetCollideBits(geom_);
      const bool enabled = dGeomIsEnabled(geom_);
      const dBodyID body = dGeomGetBody(geom_);
      const dSpaceID space = dGeomGetSpace(geom_);
      // The library wants the inner geometry free of body and space before it is wrapped, so both
      // are read above, detached here and handed to the wrapper below.
      dGeomSetBody(geom_, nullptr);
      if (space) dSpaceRemove(space, geom_);

      dGeomID wrapper = dCreateGeomTransform(nullptr);
      dGeomSetData(wrapper, this);
      // With cleanup on, destroying the wrapper also destroys the inner geometry, so the
      // destructor handles only geom_.
      dGeomTransformSetCleanup(wrapper, 1);
      dGeomTransformSetInfo(wrapper, 0);
      dGeomTransformSetGeom(wrapper, geom_);
      dGeomSetCategoryBits(wrapper, category);
      dGeomSetCollideBits(wrapper, collide);
      enabled ? dGeomEnable(wrapper) : dGeomDisable(wrapper);
      if (body) dGeomSetBody(wrapper, body);
      if (space) dSpaceAdd(space, wrapper);
      geom_ = wrapper;
    }
    // Inside the wrapper this placement is relative to it, so the offset stays in force when the
    // outer geometry moves.
    ode_link::placeGeom(getGeom(), *_offset);
  } else if (isWrapped()) {
    mat4x3_c identity;
    identity.setIdentity();
    ode_link::placeGeom(getGeom(), identity);
  }
  if (_world) ode_link::placeGeom(geom_, *_world);
}

space_c::space_c(const char* _name, int _minLevel, int _maxLevel, space_c* _parent)
    : collider_c(_name, (ode_link::ensureStarted(), reinterpret_cast<dGeomID>(dHashSpaceCreate(parentSpace(_parent)))),
                 _parent) {
  // Child colliders own their geometries, so the library space must not destroy them as well.
  dSpaceSetCleanup(getSpace(), 0);
  // Levels are powers of two for the cell size: -2 to 8 means cells from 0.25 to 256.
  dHashSpaceSetLevels(getSpace(), _minLevel, _maxLevel);
}

space_c::~space_c() {
  while (!children_.empty()) delete *children_.begin();
}

void space_c::forgetContacts(collider_c* _other) {
  for (collider_c* child : children_) child->forgetContacts(_other);
}
