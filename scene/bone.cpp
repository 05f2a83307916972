/*
 * Ties a skeleton's bone to the skinned object that owns it: changes to the bone are passed on to
 * that owner, and deletion takes the bone out of it.
 */
#include "scene/bone.h"

#include "foundation/math/file_stream.h"
#include "scene/aggregate.h"
#include "scene/rigged_object.h"

bone_c::bone_c(const char* _name) : entity_c(_name) { inverseRest_.setIdentity(); }

bone_c::~bone_c() {
  if (rigged_object_c* owner = getOwner()) owner->removeBone(this);
}

// Null both without an owner and when the owner node is of another class.
rigged_object_c* bone_c::getOwner() const { return dynamic_cast<rigged_object_c*>(getOwnerNode()); }

void bone_c::invalidate() {
  entity_c::invalidate();
  if (rigged_object_c* owner = getOwner()) owner->childChanged();
}

void bone_c::setInverseRestTransformation(const mat4x3_c& _m) {
  inverseRest_ = _m;
  if (rigged_object_c* owner = getOwner()) owner->childChanged();
}

// The left matrix acts first. A bone resting at height 5 and now at 7 takes a vertex from 5 to 0,
// then to 7.
mat4x3_c bone_c::getSkinningTransformation() { return inverseRest_ * getWorldTransformation(); }

void bone_c::checkStreamLinks() const {
  entity_c::checkStreamLinks();
  checkOwnerLists(this);
}

void bone_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  entity_c::write(_out, _version);
  _out << inverseRest_;
}

void bone_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  entity_c::read(_in, version);
  _in >> inverseRest_;
}
