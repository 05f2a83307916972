#pragma once
// A bone of a skinned object's skeleton: an entity with the inverse of its rest transformation.
// The matrix that moves a vertex bound to it is that inverse followed by its world matrix.

#include "scene/entity.h"

class rigged_object_c;

class bone_c : public entity_c {
public:
  explicit bone_c(const char* _name = nullptr);
  // The entity copy and the matrix.
  bone_c(const bone_c& _other) = default;
  // Leaves the owning skinned object first.
  ~bone_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "bone_c"; }
  uint32_t getClassId() const override { return fourCC("BONE"); }
  bone_c* clone() const override { return new bone_c(*this); }
  // The entity invalidation; the owning skinned object is told that something inside changed.
  void invalidate() override;

  // The skinned object that holds the bone.
  rigged_object_c* getOwner() const;
  const mat4x3_c& getInverseRestTransformation() const { return inverseRest_; }
  // Stores the matrix; the owner's bounds become dirty.
  void setInverseRestTransformation(const mat4x3_c& _m);
  // Inverse rest × world: the skinning matrix of the bone.
  mat4x3_c getSkinningTransformation();

  // The entity's checks; the owning skinned object must list the bone.
  void checkStreamLinks() const override;

private:
  mat4x3_c inverseRest_;
};
