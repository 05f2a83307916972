#pragma once
// The transform node: position, rotation (angles, quaternion or a target point), scale, and the
// local and world matrices with their inverses, rebuilt lazily when flagged dirty.

#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quat.h"
#include "foundation/math/vector.h"
#include "scene/animation.h"

class aggregate_c;

extern const char* const entityLinkError;  // "Entity links disagree in object stream"

class entity_c : public animation_c {
public:
  // Bits of the flag word.
  static constexpr uint32_t target_mode = 0x400;
  static constexpr uint32_t quaternion_mode = 0x800;
  static constexpr uint32_t local_unit_scale = 0x10000;
  static constexpr uint32_t local_uniform_scale = 0x20000;
  static constexpr uint32_t world_unit_scale = 0x40000;
  static constexpr uint32_t world_uniform_scale = 0x80000;
  static constexpr uint32_t local_dirty = 0x1000000;
  static constexpr uint32_t world_dirty = 0x2000000;

  explicit entity_c(const char* _name = nullptr);
  // Every transform field, matrix, the flag word and clones of the controllers; no owner, parent
  // or children.
  entity_c(const entity_c& _other);
  // Leaves the parent's children list and frees the children, which are invalidated.
  ~entity_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "entity_c"; }
  uint32_t getClassId() const override { return fourCC("ENTT"); }
  entity_c* clone() const override { return new entity_c(*this); }
  // Applies the controllers; flags the entity dirty when position, rotation, scale or target moved.
  float setTime(float _time) override;
  // Brings the local and then the world matrix up to date.
  virtual void flush();
  // Flags the world matrix dirty here and in every child.
  virtual void invalidate();
  // The group this entity is, when it is one; groups override it.
  virtual aggregate_c* asAggregate() { return nullptr; }
  // True for the nodes that may be an entity's owner: groups, and skinned objects for their bones.
  virtual bool holdsEntities() { return asAggregate() != nullptr; }

  const vec3_c& getTranslation() const { return position_; }
  void setTranslation(const vec3_c& _v);
  const hpb_c& getRotation() const { return rotation_; }
  // Leaves target and quaternion mode.
  void setRotation(const hpb_c& _angles);
  const vec3_c& getScale() const { return scale_; }
  void setScale(const vec3_c& _v);
  void setScale(float _s) { setScale(vec3_c(_s, _s, _s)); }
  const vec3_c& getTargetPosition() const { return target_; }
  // Enters target mode: heading and pitch look from the position toward the point.
  void setTargetPosition(const vec3_c& _v);
  const quat_c& getQuaternion() const { return quaternion_; }
  // Enters quaternion mode.
  void setQuaternion(const quat_c& _q);

  int countChildren() const { return static_cast<int>(children_.size()); }
  entity_c* getChild(int _index) const;
  entity_c* getParent() const { return parent_; }
  // None when null, this entity, one of its descendants, or when this entity has no owner or the
  // candidate has another owner. Returns the parent now set.
  entity_c* setParent(entity_c* _parent);
  // The owning group.
  aggregate_c* getOwner() const { return owner_ ? owner_->asAggregate() : nullptr; }
  entity_c* getOwnerNode() const { return owner_; }
  // Called by groups: invalidates when a new non-null owner is set.
  void setOwner(entity_c* _group);

  const mat4x3_c& getLocalTransformation();
  // Takes the matrix and scale flags as they are; position, rotation and scale are unchanged.
  void setLocalTransformation(const mat4x3_c& _m, bool _unitScale, bool _uniformScale);
  bool isLocalIdentityScale();
  bool isLocalUniformScale();
  vec3_c getLocalPosition() { return getLocalTransformation().getRow(3); }
  vec3_c getLocalDirection() { return getLocalTransformation().getRow(2); }

  const mat4x3_c& getWorldTransformation();
  // Takes the matrix until the next invalidation; derives the inverse and orientations from it.
  void setWorldTransformation(const mat4x3_c& _m, bool _unitScale, bool _uniformScale);
  const mat4x3_c& getInverseWorldTransformation();
  const mat3x3_c& getWorldOrientation();
  const mat3x3_c& getInverseWorldOrientation();
  bool isWorldIdentityScale();
  bool isWorldUniformScale();
  vec3_c getWorldPosition() { return getWorldTransformation().getRow(3); }
  vec3_c getWorldDirection() { return getWorldOrientation().getRow(2); }

  uint32_t getFlags() const { return flags_; }

  // Writes one reference of this entity alone, at local time 0, without owner, parent or
  // children; the entity is restored afterwards.
  void writeAlone(ofs_file_c& _out);
  // writeAlone into a new file on the path.
  void save(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent());

  float* getChannelMember(int _channel) override;
  void dropStreamLinks() override;
  void checkStreamLinks() const override;

private:
  // The world flags and matrices derived from the world matrix.
  void deriveWorld();
  void updateLocal();
  void updateWorld();
  void invalidateIfClean();
  void markLocalDirty();
  void detachChild(entity_c* _child);
  bool isAncestorOf(const entity_c* _node) const;

  entity_c* owner_ = nullptr;
  vec3_c position_{0, 0, 0};
  hpb_c rotation_{0, 0, 0};
  vec3_c scale_{1, 1, 1};
  vec3_c target_{0, 0, 0};
  quat_c quaternion_{1, 0, 0, 0};
  mat4x3_c local_;
  std::vector<entity_c*> children_;
  entity_c* parent_ = nullptr;
  mat4x3_c world_;
  mat3x3_c worldOrientation_;
  mat4x3_c inverseWorld_;
  mat3x3_c inverseWorldOrientation_;
  uint32_t flags_ = 0xF0000;
};
