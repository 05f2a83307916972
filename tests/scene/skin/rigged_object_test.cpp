#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "scene/aggregate.h"
#include "scene/mesh.h"
#include "scene/rigged_object.h"
#include "../stream_fixture.h"

namespace {
namespace rigged_object_cases {

const quat_c identity(1, 0, 0, 0);
const quat_c quarterTurn(vec3_c(0, 1, 0), 1.5707964f);

// An animation of one constant pose per bone.
rig_animation_c* pose(const char* _name, float _weight, float _layer, std::initializer_list<vec3_c> _positions,
                      const quat_c& _rotation = identity) {
  rig_animation_c* animation = new rig_animation_c(_name);
  animation->setWeight(_weight);
  animation->setLayer(_layer);
  animation->setLength(1);
  for (const vec3_c& p : _positions) {
    rig_track_c* track = animation->addTrack(new rig_track_c("track"));
    track->addKey(rig_key_c(p, _rotation, 0));
  }
  return animation;
}

geometry_source_c boxSource() {
  geometry_source_c source("box");
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  mesh->positions = {vec3_c(-1, -1, -1), vec3_c(1, 1, 1), vec3_c(1, -1, 1)};
  source.addMesh(mesh);
  return source;
}

class Skinned : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"hip", "knee", "foot"}) bones.push_back(object.addBone(new bone_c(name)));
    for (bone_c* b : bones) b->setTranslation(vec3_c(-1, -1, -1));
  }
  rigged_object_c object{"legs"};
  std::vector<bone_c*> bones;
};

TEST_F(Skinned, BlendWeightsAndLayers) {
  // Weight 0 takes no part.
  object.addAnimation(pose("idle", 0, 0, {{5, 5, 5}}));
  object.setTime(0);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(-1, -1, -1));

  // Two halves on one layer: the mean and the slerp midpoint.
  object.addAnimation(pose("a", 0.5f, 0, {{0, 0, 0}, {2, 0, 0}}, identity));
  object.addAnimation(pose("b", 0.5f, 0, {{4, 0, 0}, {2, 0, 0}}, quarterTurn));
  object.setTime(0.25f);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(2, 0, 0));
  quat_c half;
  half.setSlerp(identity, quarterTurn, 0.5f);
  EXPECT_EQ(bones[0]->getQuaternion(), half);
  EXPECT_EQ(bones[1]->getTranslation(), vec3_c(2, 0, 0));
  // Bones without a track keep their pose.
  EXPECT_EQ(bones[2]->getTranslation(), vec3_c(-1, -1, -1));

  // A full weight on a higher layer replaces the lower ones, whatever the order of addition.
  rig_animation_c* over = object.addAnimation(pose("over", 1, 2, {{9, 9, 9}}));
  object.setTime(0.5f);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(9, 9, 9));
  EXPECT_EQ(bones[0]->getQuaternion(), identity);
  EXPECT_EQ(bones[1]->getTranslation(), vec3_c(2, 0, 0));

  // A partial weight on a higher layer moves part of the way.
  over->setWeight(0.25f);
  object.setTime(0.75f);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(2 + 7 * 0.25f, 9 * 0.25f, 9 * 0.25f));
}

// A third animation shows how each step updates the accumulated weight: on another layer the
// weight becomes (1 - w) W + w, on the same layer W + w, and the next animation of that layer is
// mixed by w / (w + W). The weights are chosen so that the order within a layer does not matter.
TEST_F(Skinned, BlendStepsKeepTheAccumulatedWeight) {
  const struct {
    const char* what;
    std::vector<std::pair<float, float>> animations;  // weight, layer
    std::vector<float> xs;
    float x;
  } cases[] = {
      // Layer 1 over a full layer 0: 0 -> 3 with W = 1, then 12 mixed in by 0.5 / 1.5.
      {"another layer, then the same", {{1, 0}, {0.5f, 1}, {0.5f, 1}}, {0, 6, 12}, 6},
      // Three halves on one layer: the running mean, 4.
      {"three on one layer", {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}}, {0, 4, 8}, 4},
      // Layer 1 weights 0.25 then 0.25 over a full layer 0: 0 -> 2 (W = 1), then 8 by 0.25 / 1.25.
      {"small weights above a full layer", {{1, 0}, {0.25f, 1}, {0.25f, 1}}, {0, 8, 8}, 3.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rigged_object_c legs("legs");
    bone_c* bone = legs.addBone(new bone_c("hip"));
    for (size_t i = 0; i < c.animations.size(); ++i)
      legs.addAnimation(pose("pose", c.animations[i].first, c.animations[i].second, {{c.xs[i], 0, 0}}));
    legs.setTime(0);
    EXPECT_NEAR(bone->getTranslation().x, c.x, 1e-5f);
  }
}

TEST_F(Skinned, TracksBeyondTheBonesAndEmptyTracksAreIgnored) {
  rig_animation_c* animation = new rig_animation_c("long");
  animation->setWeight(1);
  const float xs[] = {1, 0, 3, 4};
  for (int j = 0; j < 4; ++j) {
    rig_track_c* track = animation->addTrack(new rig_track_c("track"));
    // Track 1 has no keys.
    if (j != 1) track->addKey(rig_key_c(vec3_c(xs[j], 0, 0), identity, 0));
  }
  object.addAnimation(animation);
  object.setTime(0);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(1, 0, 0));
  EXPECT_EQ(bones[1]->getTranslation(), vec3_c(-1, -1, -1));
  EXPECT_EQ(bones[2]->getTranslation(), vec3_c(3, 0, 0));
}

TEST_F(Skinned, AnimationsRunOnTheObjectsClock) {
  object.setTime(10);
  rig_animation_c* walk = new rig_animation_c("walk");
  walk->setWeight(1);
  walk->setLength(2);
  rig_track_c* track = walk->addTrack(new rig_track_c("x"));
  track->addKey(rig_key_c(vec3_c(0, 0, 0), identity, 0));
  track->addKey(rig_key_c(vec3_c(2, 0, 0), identity, 2));
  EXPECT_EQ(object.addAnimation(walk), walk);
  EXPECT_EQ(walk->getStartTime(), 10.0f);
  EXPECT_EQ(object.addAnimation(walk), nullptr);
  object.setTime(15);
  EXPECT_FLOAT_EQ(walk->getLocalTime(), 1.0f);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(1, 0, 0));
  walk->setLooping(false);
  object.setTime(15);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(2, 0, 0));
  object.setTime(9);
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(0, 0, 0));

  delete walk;
  EXPECT_EQ(object.countAnimations(), 0);
  rig_animation_c* other = object.addAnimation(new rig_animation_c("other"));
  std::unique_ptr<rig_animation_c> taken(object.removeAnimation(other));
  EXPECT_EQ(taken->getOwner(), nullptr);
  EXPECT_EQ(object.removeAnimation(taken.get()), nullptr);
}

TEST_F(Skinned, PaletteIsInverseRestTimesWorld) {
  model_c* part = object.addModel(new model_c("part", boxSource(), false, false));
  mat4x3_c inverseRest;
  inverseRest.setIdentity();
  inverseRest.setTranslation(vec3_c(0, -2, 0));
  bones[1]->setInverseRestTransformation(inverseRest);
  bones[1]->setTranslation(vec3_c(5, 0, 0));
  part->setBone(2, bones[1]);
  object.setTranslation(vec3_c(0, 0, 7));

  std::vector<mat4x3_c> palette;
  EXPECT_TRUE(object.getBonePalette(part, palette));
  ASSERT_EQ(palette.size(), 3u);
  EXPECT_EQ(palette[0], object.getWorldTransformation());
  EXPECT_EQ(palette[1], object.getWorldTransformation());
  EXPECT_EQ(palette[2], inverseRest * bones[1]->getWorldTransformation());
  EXPECT_EQ(palette[2].getTranslation(), vec3_c(5, -2, 0));

  rigged_object_c other("other");
  model_c* foreign = other.addModel(new model_c("foreign"));
  EXPECT_FALSE(object.getBonePalette(foreign, palette));
  EXPECT_TRUE(palette.empty());
  model_c* bare = object.addModel(new model_c("bare"));
  EXPECT_FALSE(object.getBonePalette(bare, palette));
}

// The palette entry maps a vertex first by the inverse rest matrix, then by the bone's world matrix
// (row vectors): with a turning rest matrix the two orders differ.
TEST_F(Skinned, PaletteAppliesTheInverseRestBeforeThePose) {
  model_c* part = object.addModel(new model_c("part", boxSource(), false, false));
  // x -> -z, z -> x, then up by 2.
  bones[0]->setInverseRestTransformation(mat4x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 2, 0));
  bones[0]->setTranslation(vec3_c(5, 0, 0));
  part->setBone(1, bones[0]);
  std::vector<mat4x3_c> palette;
  ASSERT_TRUE(object.getBonePalette(part, palette));
  ASSERT_EQ(palette.size(), 2u);
  vec3_c v;
  v.setProduct(vec3_c(1, 0, 0), palette[1]);
  EXPECT_EQ(v, vec3_c(5, 2, -1));
  v.setProduct(vec3_c(0, 0, 1), palette[1]);
  EXPECT_EQ(v, vec3_c(6, 2, 0));
}

// Skinned bounds: the object's box through inverse rest, bone world and the object's inverse world,
// in that order, around the box itself.
TEST_F(Skinned, SkinnedBoundsTakeEachBoneInOrder) {
  object.addModel(new model_c("part", boxSource(), false, false));
  object.setTranslation(vec3_c(0, 0, 7));
  for (bone_c* b : bones) b->setTranslation(vec3_c(0, 0, 0));
  bones[0]->setInverseRestTransformation(mat4x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 2, 0));
  bones[0]->setTranslation(vec3_c(5, 0, 0));
  // Bone 0: x in [4, 6], y in [1, 3], z in [-8, -6]; the others: the box moved back by 7 in z.
  const aa_box_c& box = object.getBoundingBox();
  EXPECT_EQ(box.getMinimum(), vec3_c(-1, -1, -8));
  EXPECT_EQ(box.getMaximum(), vec3_c(6, 3, 1));
}

TEST_F(Skinned, BoneOwnershipAndModelSlots) {
  model_c* part = object.addModel(new model_c("part", boxSource(), false, false));
  part->setBone(1, bones[0]);
  part->setBone(3, bones[2]);
  rigged_object_c other("other");
  EXPECT_EQ(other.addBone(bones[0]), nullptr);
  EXPECT_EQ(other.removeBone(bones[0]), nullptr);
  EXPECT_EQ(bones[0]->getOwner(), &object);

  delete bones[2];
  EXPECT_EQ(object.countBones(), 2);
  EXPECT_EQ(part->getMaxBoneIndex(), 1);
  bones[1]->setParent(bones[0]);
  std::unique_ptr<bone_c> taken(object.removeBone(bones[1]));
  EXPECT_EQ(taken->getOwner(), nullptr);
  EXPECT_EQ(taken->getParent(), nullptr);
  EXPECT_EQ(object.getBone(1), nullptr);
  EXPECT_EQ(other.addBone(taken.get()), taken.get());
  other.removeBone(taken.get());
}

TEST_F(Skinned, SkinnedBoundsFollowTheBones) {
  object.addModel(new model_c("part", boxSource(), false, false));
  for (bone_c* b : bones) b->setTranslation(vec3_c(0, 0, 0));
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(1, 1, 1));
  bones[2]->setTranslation(vec3_c(10, 0, 0));
  EXPECT_NE(object.getRenderFlags() & rigged_object_c::SKINNED_BOUNDS_DIRTY, 0u);
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(11, 1, 1));
  EXPECT_EQ(object.getBoundingBox().getMinimum(), vec3_c(-1, -1, -1));
  object.setBoundingBox(aa_box_c(vec3_c(0, 0, 0), vec3_c(3, 3, 3)));
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(3, 3, 3));

  // A box set while the bounds are dirty is taken as it is: not widened by the bone at x = 20.
  bones[2]->setTranslation(vec3_c(20, 0, 0));
  EXPECT_NE(object.getRenderFlags() & rigged_object_c::SKINNED_BOUNDS_DIRTY, 0u);
  object.setBoundingBox(aa_box_c(vec3_c(0, 0, 0), vec3_c(3, 3, 3)));
  EXPECT_EQ(object.getRenderFlags() & rigged_object_c::SKINNED_BOUNDS_DIRTY, 0u);
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(3, 3, 3));

  // Moving a bone (its world matrix brought up to date first, so that the move invalidates it) makes
  // the model's box (-1..1) the base again. A new inverse rest matrix makes the bounds dirty: bone 0
  // at the origin, moved up by 5, adds a copy of the box at y 4..6.
  object.flush();
  bones[2]->setTranslation(vec3_c(0, 0, 0));
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(1, 1, 1));
  mat4x3_c up;
  up.setIdentity();
  up.setTranslation(vec3_c(0, 5, 0));
  bones[0]->setInverseRestTransformation(up);
  EXPECT_NE(object.getRenderFlags() & rigged_object_c::SKINNED_BOUNDS_DIRTY, 0u);
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(1, 6, 1));
}

// A bone added to an object whose clock is at 10 starts its own clock there.
TEST_F(Skinned, AddedBoneTakesTheObjectsTime) {
  object.setTime(10);
  bone_c* late = object.addBone(new bone_c("late"));
  ASSERT_EQ(late, object.getBone(3));
  EXPECT_EQ(late->getTimeOffset(), 10.0f);
  EXPECT_EQ(bones[0]->getTimeOffset(), 0.0f);
}

// Bones hang from the object's world matrix once the object is in a group: moving the object
// invalidates it and, through it, every bone.
TEST_F(Skinned, InvalidatingTheObjectReachesTheBones) {
  aggregate_c group("group");
  rigged_object_c* legs = new rigged_object_c("legs");
  group.addObject(legs);
  bone_c* hip = legs->addBone(new bone_c("hip"));
  hip->setTranslation(vec3_c(1, 0, 0));
  EXPECT_EQ(hip->getWorldTransformation().getTranslation(), vec3_c(1, 0, 0));
  legs->setTranslation(vec3_c(0, 0, 7));
  EXPECT_EQ(hip->getWorldTransformation().getTranslation(), vec3_c(1, 0, 7));
}

TEST_F(Skinned, CloneRebindsBonesAndCopiesAnimations) {
  model_c* part = object.addModel(new model_c("part", boxSource(), false, false));
  part->setBone(1, bones[1]);
  part->setBone(2, bones[2]);
  bones[2]->setParent(bones[1]);
  object.addAnimation(pose("walk", 1, 0, {{1, 2, 3}}));

  std::unique_ptr<rigged_object_c> copy(object.clone());
  ASSERT_EQ(copy->countBones(), 3);
  EXPECT_NE(copy->getBone(1), bones[1]);
  EXPECT_EQ(copy->getBone(1)->getOwner(), copy.get());
  EXPECT_EQ(copy->getBone(2)->getParent(), copy->getBone(1));
  EXPECT_EQ(copy->getModel(0)->getBone(1), copy->getBone(1));
  EXPECT_EQ(copy->getModel(0)->getBone(2), copy->getBone(2));
  ASSERT_EQ(copy->countAnimations(), 1);
  EXPECT_EQ(copy->getAnimation(0)->getOwner(), copy.get());
  EXPECT_NE(copy->getAnimation(0), object.getAnimation(0));
  copy->setTime(0);
  EXPECT_EQ(copy->getBone(0)->getTranslation(), vec3_c(1, 2, 3));
  EXPECT_EQ(bones[0]->getTranslation(), vec3_c(-1, -1, -1));
  // A skinned object made from a geometry object keeps its models.
  rigged_object_c fromGeometry(static_cast<const geom_object_c&>(object));
  EXPECT_EQ(fromGeometry.countModels(), 1);
  EXPECT_EQ(fromGeometry.countBones(), 0);
}

class SkinnedStream : public stream_files_c {};

TEST_F(SkinnedStream, RoundTrip) {
  aggregate_c group("group");
  rigged_object_c* object = new rigged_object_c("legs");
  group.addObject(object);
  bone_c* hip = object->addBone(new bone_c("hip"));
  bone_c* knee = object->addBone(new bone_c("knee"));
  knee->setParent(hip);
  mat4x3_c rest;
  rest.setIdentity();
  rest.setTranslation(vec3_c(0, 3, 0));
  knee->setInverseRestTransformation(rest);
  model_c* part = object->addModel(new model_c("part", boxSource(), false, false));
  part->setBone(1, hip);
  part->setBone(2, knee);
  rig_animation_c* walk = object->addAnimation(pose("walk", 0.75f, 1, {{1, 0, 0}, {0, 1, 0}}));
  walk->setLength(4);
  walk->getTrack(1)->addKey(rig_key_c(vec3_c(0, 5, 0), quarterTurn, 2));

  const std::vector<uint8_t> bytes = writeFile("legs.bin", &group);
  std::unique_ptr<aggregate_c> back(loadObjectFile<aggregate_c>(path("legs.bin"), fs()));
  ASSERT_TRUE(back);
  rigged_object_c* loaded = dynamic_cast<rigged_object_c*>(back->getObject(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->countBones(), 2);
  EXPECT_EQ(loaded->getBone(1)->getParent(), loaded->getBone(0));
  EXPECT_EQ(loaded->getBone(1)->getInverseRestTransformation(), rest);
  EXPECT_EQ(loaded->getBone(0)->getOwner(), loaded);
  EXPECT_EQ(loaded->getModel(0)->getBone(2), loaded->getBone(1));
  ASSERT_EQ(loaded->countAnimations(), 1);
  rig_animation_c* a = loaded->getAnimation(0);
  EXPECT_EQ(a->getOwner(), loaded);
  EXPECT_EQ(a->getName(), "walk");
  EXPECT_EQ(a->getWeight(), 0.75f);
  EXPECT_EQ(a->getLayer(), 1.0f);
  EXPECT_EQ(a->getLength(), 4.0f);
  ASSERT_EQ(a->countTracks(), 2);
  EXPECT_EQ(a->getTrack(1)->getOwner(), a);
  EXPECT_EQ(a->getTrack(1)->countKeys(), 2);
  EXPECT_EQ(writeFile("legs2.bin", back.get()), bytes);

  // The loaded object animates.
  back->setTime(1);
  EXPECT_EQ(loaded->getBone(1)->getTranslation(), vec3_c(0, 3, 0));

  // Damaged copies load or fail cleanly.
  for (size_t i = 0; i < bytes.size(); i += 3) {
    std::vector<uint8_t> flipped = bytes;
    flipped[i] ^= 0x5A;
    writeBytes(path("damaged.bin"), flipped);
    try {
      delete loadObjectFile<aggregate_c>(path("damaged.bin"), fs());
    } catch (const std::exception&) {
    }
  }
}

}  // namespace rigged_object_cases
}  // namespace
