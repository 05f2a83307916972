#pragma once
// Collision objects over the physics library: the collider base (a name, one library geometry
// and the space that holds it) and the hash space that owns its child colliders.

#include <ode/ode.h>

#include <set>
#include <string>

#include "foundation/math/matrix.h"

class space_c;

class collider_c {
public:
  // Takes over the geometry: its user data becomes this collider, its category and collide bits 0,
  // and it is disabled. With a parent, the collider joins the parent's children.
  collider_c(const char* _name, dGeomID _geom, space_c* _parent);
  // Leaves the parent and destroys the geometry.
  virtual ~collider_c();
  collider_c(const collider_c&) = delete;
  collider_c& operator=(const collider_c&) = delete;

  // Drops what was recorded about contacts with _other (with every collider when null).
  virtual void forgetContacts(collider_c* _other);

  const std::string& getName() const { return name_; }
  space_c* getParent() const { return parent_; }
  // The geometry, or the one inside it when it is wrapped in a transform geometry.
  dGeomID getGeom() const;
  // The outer geometry (the transform when wrapped).
  dGeomID getOuterGeom() const { return geom_; }
  bool isEnabled() const;
  void enable(bool _on);
  unsigned getCategoryBits() const;
  unsigned getCollideBits() const;
  void setCategoryBits(unsigned _bits);
  void setCollideBits(unsigned _bits);
  // An offset wraps the geometry in a transform geometry (once) and places the inner geometry;
  // no offset resets a wrapped inner geometry; a world matrix places the outer geometry.
  void setPlacement(const mat4x3_c* _offset, const mat4x3_c* _world);

  // The collider a library geometry belongs to.
  static collider_c* fromGeom(dGeomID _geom) { return static_cast<collider_c*>(dGeomGetData(_geom)); }

protected:
  bool isWrapped() const;

private:
  std::string name_;
  dGeomID geom_;
  space_c* parent_;
};

class space_c : public collider_c {
public:
  // A hash space inside the parent's space (top level without a parent); destroying the library
  // space never destroys the geometries in it.
  space_c(const char* _name, int _minLevel, int _maxLevel, space_c* _parent);
  // Deletes every child collider.
  ~space_c() override;

  // Passes the call on to every child.
  void forgetContacts(collider_c* _other) override;

  const std::set<collider_c*>& getChildren() const { return children_; }
  dSpaceID getSpace() const { return reinterpret_cast<dSpaceID>(getGeom()); }

private:
  friend class collider_c;
  std::set<collider_c*> children_;
};

// The library space of a parent, or none (0) for a top-level collider.
dSpaceID parentSpace(const space_c* _parent);
