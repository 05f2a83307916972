#pragma once
// Solid collision shapes (box, sphere, triangle mesh) that belong to a rigid body or stand in the
// world on their own, and record the contacts found for them in each physics step.

#include <ode/ode.h>

#include <vector>

#include "foundation/math/matrix.h"
#include "scene/box.h"
#include "scene/physics/collider.h"

namespace q7e {
class mesh_c;
}
class entity_c;
class rigid_body_c;

// Mass, centre and inertia of a closed triangle mesh of density 1 (all zero when the enclosed
// volume is not positive).
void computeMeshMass(const q7e::mesh_c& _mesh, dMass& _out);

extern const char* const shapeMeshIndexError;  // "Collision mesh index past the last vertex"

class shape_c : public collider_c {
public:
  shape_c(const char* _name, const aa_box_c& _box, space_c* _parent, rigid_body_c* _body);
  shape_c(const char* _name, const vec3_c& _centre, float _radius, space_c* _parent, rigid_body_c* _body);
  // The mesh's triangles mirrored in z, welded when asked, with a mirroring offset that puts them
  // back where the mesh lies. Throws std::out_of_range when an index is past the vertices.
  shape_c(const char* _name, const q7e::mesh_c& _mesh, bool _weld, bool _computeMass, space_c* _parent,
          rigid_body_c* _body);
  // Every shape of the tree drops its contacts with this one; leaves its body.
  ~shape_c() override;

  void forgetContacts(collider_c* _other) override;

  // The offset on the body, or the placement in the world without a body.
  void setTransformation(const mat4x3_c& _m);
  const mat4x3_c& getTransformation() const { return body_ ? offset_ : worldPlacement_; }
  // Only without a body: the entity follows the shape; with _place the shape first moves to it.
  entity_c* attachEntity(entity_c* _entity, bool _place);
  // Scales the own and placed mass to the total; a shape without mass takes the total as its mass.
  void setMass(float _total);
  void updatePlacement();

  unsigned getContactCount() const { return unsigned(contactColliders.size()); }
  collider_c* getContactCollider(unsigned _index) const;
  vec3_c getContactPosition(unsigned _index) const;
  vec3_c getContactNormal(unsigned _index) const;
  float getContactDepth(unsigned _index) const;
  // Adds one contact (the world's contact pass).
  void recordContact(collider_c* _other, float _depth, const vec3_c& _position, const vec3_c& _normal);

  rigid_body_c* getBody() const { return body_; }
  entity_c* getFollowedEntity() const { return followedEntity_; }
  const q7e::mesh_c* getMeshCopy() const { return meshCopy_; }
  const dMass& getOwnMass() const { return ownMass_; }
  const dMass& getPlacedMass() const { return placedMass_; }

  // Surface id: one half of the key of the world's contact table.
  unsigned material = 0;

  std::vector<collider_c*> contactColliders;
  std::vector<float> contactDepths;
  std::vector<vec3_c> contactPositions;
  std::vector<vec3_c> contactNormals;

private:
  friend class rigid_body_c;
  // Zero mass records, identity placements.
  void clearRecords();
  // Box and sphere: joins the body with the own mass set, then offsets the shape to its centre.
  void placeSolid(const vec3_c& _centre);
  void attachToBody();
  // Called by a body being destroyed.
  void detachFromBody();

  rigid_body_c* body_;
  entity_c* followedEntity_ = nullptr;
  q7e::mesh_c* meshCopy_ = nullptr;
  dTriMeshDataID meshData_ = nullptr;
  dMass ownMass_;
  dMass placedMass_;
  mat4x3_c offset_;
  mat4x3_c worldPlacement_;
};
