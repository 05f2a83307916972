#pragma once
// A geometry object whose model parts are deformed by a skeleton: it owns the bones the model
// parts refer to through their bone slots, and skeletal animations that, when the object's time
// is set, are sampled and blended per bone by weight and layer into the bones' poses.

#include <vector>

#include "foundation/math/matrix.h"
#include "scene/bone.h"
#include "scene/geom_object.h"
#include "scene/rig_animation.h"

class rigged_object_c : public geom_object_c {
public:
  // Bit of the render flags: the skinned bounds are out of date.
  static constexpr uint32_t SKINNED_BOUNDS_DIRTY = 0x100000;

  explicit rigged_object_c(const char* _name = nullptr);
  // A skinned object made of a geometry object's copy, with no bones and no animations.
  explicit rigged_object_c(const geom_object_c& _object);
  // The geometry-object copy and the skinned bounds; copies of the bones (their parent links and
  // the model parts' bone slots pointed at the copies) and of the animations.
  rigged_object_c(const rigged_object_c& _other);
  // Deletes the bones and the animations.
  ~rigged_object_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "rigged_object_c"; }
  uint32_t getClassId() const override { return fourCC("RIGG"); }
  rigged_object_c* clone() const override { return new rigged_object_c(*this); }
  bool holdsEntities() override { return true; }
  // The geometry object's time; the bones follow it and the animations are blended into them.
  float setTime(float _time) override;
  void flush() override;
  void invalidate() override;
  // The geometry bounds extended by every bone's skinning transformation.
  const aa_box_c& getBoundingBox() override;
  void setBoundingBox(const aa_box_c& _box) override;
  void childChanged() override;

  int countBones() const { return int(bones_.size()); }
  bone_c* getBone(int _index) const;
  // Takes a free bone; its clock starts at the object's time.
  bone_c* addBone(bone_c* _bone);
  // Hands back a bone of this object, unbound from every model part.
  bone_c* removeBone(bone_c* _bone);

  int countAnimations() const { return int(animations_.size()); }
  rig_animation_c* getAnimation(int _index) const;
  // Takes a free animation; it starts at the object's time.
  rig_animation_c* addAnimation(rig_animation_c* _animation);
  rig_animation_c* removeAnimation(rig_animation_c* _animation);

  // The skinning matrix of every bone slot of the model part (the object's world matrix for an
  // empty slot). False, with an empty palette, for a part of another object or without bones.
  bool getBonePalette(const model_c* _part, std::vector<mat4x3_c>& _out);

  void dropStreamLinks() override;
  void checkStreamLinks() const override;

private:
  // Samples the animations of positive weight and blends them into the bones' poses.
  void blendAnimations();

  aa_box_c skinnedBounds_;
  std::vector<bone_c*> bones_;
  std::vector<rig_animation_c*> animations_;
};
