// The drawable node: flags, dissolve by distance, bounds, change notices and the stream body.

#include <cfloat>
#include <memory>

#include "render/render_layers.h"
#include "scene/null_object.h"
#include "tests/scene/stream_fixture.h"

namespace {

// A drawable subclass: its class id is not "NULL", so it may be visible.
class drawable_c : public null_object_c {
 public:
  uint32_t getClassId() const override { return fourCC("TEST"); }
  // The box is a public member, so a test can move the bounds away from the node's origin.
  const aa_box_c& getBoundingBox() override { return box; }
  aa_box_c box{vec3_c(-1, -1, -1), vec3_c(1, 1, 1)};
};

// A group that records what its members tell it.
class group_c : public null_object_c {
 public:
  void childChanged() override { ++changes; }
  // Only the address is kept. The call comes while the member is being destroyed, so the pointer
  // may be compared later but not followed.
  void releaseMember(null_object_c* _member) override { released.push_back(_member); }
  int changes = 0;
  std::vector<null_object_c*> released;
};

class null_object_test : public stream_files_c {};

TEST_F(null_object_test, APlainNullObjectIsNeverVisible) {
  null_object_c plain;
  EXPECT_EQ(plain.getRenderFlags(), 0u);
  // The request is ignored because the class id is that of a plain null object; the subclass below
  // accepts the same call.
  plain.setVisibility(true);
  EXPECT_FALSE(plain.isVisible());
  plain.enableDepthTest(true);
  plain.enableLighting(true);
  EXPECT_EQ(plain.getRenderFlags(), null_object_c::DEPTH_TEST | null_object_c::LIGHTING);
  plain.enableLighting(false);
  EXPECT_FALSE(plain.isLightingEnabled());
  EXPECT_FALSE(plain.isRenderable());

  drawable_c drawable;
  drawable.setVisibility(true);
  EXPECT_TRUE(drawable.isVisible());
  EXPECT_TRUE(drawable.isRenderable());
  // At 1 the node is fully dissolved and there is nothing left to draw, so it stops being
  // renderable without any change to its visibility setting.
  drawable.setDissolve(1.0f);
  EXPECT_FALSE(drawable.isRenderable());
  // Values above 1 are stored as given, not clamped.
  drawable.setDissolve(2.0f);
  EXPECT_EQ(drawable.getDissolve(), 2.0f);

  // The empty box is inverted, with its minimum at FLT_MAX, so that it counts as invalid.
  EXPECT_FALSE(plain.getBoundingBox().isValid());
  EXPECT_EQ(plain.getBoundingBox().getMinimum().x, FLT_MAX);
  render_layers_c layers;
  render_options_c options;
  plain.collectRenderItems(nullptr, nullptr, &options, layers);
  for (int i = 0; i < RENDER_LAYER_COUNT; ++i) EXPECT_TRUE(layers[i].empty());
}

TEST_F(null_object_test, DissolveDistances) {
  null_object_c node;
  float nearDistance, farDistance;
  node.getDissolveDistance(nearDistance, farDistance);
  EXPECT_EQ(nearDistance, FLT_MAX);
  EXPECT_EQ(farDistance, FLT_MAX);
  // Each distance is raised to 0 on its own and the pair is not sorted: (10, -5) stays near 10,
  // far 0, unlike a model's LOD range.
  node.setDissolveDistance(-5.0f, 10.0f);
  node.getDissolveDistance(nearDistance, farDistance);
  EXPECT_EQ(nearDistance, 0.0f);
  EXPECT_EQ(farDistance, 10.0f);
  node.setDissolveDistance(10.0f, -5.0f);
  node.getDissolveDistance(nearDistance, farDistance);
  EXPECT_EQ(nearDistance, 10.0f);
  EXPECT_EQ(farDistance, 0.0f);

  // A copy keeps both distances.
  node.setDissolveDistance(30.0f, 70.0f);
  std::unique_ptr<null_object_c> copy(dynamic_cast<null_object_c*>(node.clone()));
  ASSERT_TRUE(copy);
  copy->getDissolveDistance(nearDistance, farDistance);
  EXPECT_EQ(nearDistance, 30.0f);
  EXPECT_EQ(farDistance, 70.0f);
}

TEST_F(null_object_test, DistanceDissolveTable) {
  entity_c camera;
  // The dissolve is 0 up to the near distance and rises linearly to 1 at the far one, both
  // multiplied by the scale. With 100, 200 and scale 2 the range is 200 to 400, so 300 gives 0.5
  // and 150 gives 0. Equal distances make a step that is already 1 at the limit itself, while a
  // scale of 0 gives 0.
  struct case_c {
    float nearDistance, farDistance, scale, distance, expected;
  } cases[] = {
      {FLT_MAX, FLT_MAX, 1, 1e30f, 0.0f}, {FLT_MAX, FLT_MAX, 1, 0, 0.0f},  {100, 200, 1, 150, 0.5f},
      {100, 200, 2, 150, 0.0f},           {100, 200, 1, 250, 1.0f},        {100, 200, 1, 50, 0.0f},
      {50, 50, 1, 49.9f, 0.0f},           {50, 50, 1, 50, 1.0f},           {100, 200, 0, 0, 0.0f},
      {100, 200, 2, 300, 0.5f},           {100, 200, 2, 450, 1.0f},        {50, 50, 2, 99.9f, 0.0f},
      {50, 50, 2, 100, 1.0f},
  };
  for (const case_c& c : cases) {
    drawable_c node;
    // The default box is centred on the node and the camera stands at the origin, so this z is
    // exactly the measured distance.
    node.setTranslation(vec3_c(0, 0, c.distance));
    node.setDissolveDistance(c.nearDistance, c.farDistance);
    // Distance dissolve starts switched off and then gives 0, whatever the distances are.
    EXPECT_EQ(node.getDistanceDissolve(&camera, c.scale), 0.0f) << "disabled";
    node.enableDistanceDissolve(true);
    // Without a camera there is nothing to measure from, so the result is 0 even when enabled.
    EXPECT_EQ(node.getDistanceDissolve(nullptr, c.scale), 0.0f);
    EXPECT_FLOAT_EQ(node.getDistanceDissolve(&camera, c.scale), c.expected)
        << c.nearDistance << " " << c.farDistance << " " << c.scale << " " << c.distance;
  }

  // The bounds' centre, carried into the world, is what is measured.
  drawable_c shifted;
  // The box centre lies at local z 50 and the node at 100, so the distance is 150 and the result
  // (150 - 100) / 100 = 0.5. Measuring to the node's origin would give 0.
  shifted.box = aa_box_c(vec3_c(0, 0, 40), vec3_c(0, 0, 60));
  shifted.setTranslation(vec3_c(0, 0, 100));
  shifted.setDissolveDistance(100, 200);
  shifted.enableDistanceDissolve(true);
  EXPECT_FLOAT_EQ(shifted.getDistanceDissolve(&camera, 1.0f), 0.5f);
}

TEST_F(null_object_test, CompleteDissolve) {
  entity_c camera;
  drawable_c node;
  node.setTranslation(vec3_c(150, 0, 0));
  node.setDissolveDistance(100, 200);
  node.setDissolve(0.5f);
  EXPECT_EQ(node.getCompleteDissolve(&camera, 1.0f), 0.5f);
  node.enableDistanceDissolve(true);
  // At distance 150 the distance part is 0.5 as well. The two parts combine as remaining shares, 1
  // - 0.5 * 0.5 = 0.75, so the total cannot pass 1 as a plain sum could.
  EXPECT_FLOAT_EQ(node.getCompleteDissolve(&camera, 1.0f), 0.75f);
  *node.getChannelMember(channel_dissolve) = 0.125f;
  // The channel member points at the stored dissolve itself, so a value written through it is seen
  // by the getter at once.
  EXPECT_EQ(node.getDissolve(), 0.125f);
}

TEST_F(null_object_test, ChangesAndDestructionReachTheOwningGroup) {
  group_c group;
  auto* member = new drawable_c;
  member->setOwner(&group);
  EXPECT_EQ(member->getOwnerObject(), &group);
  // Joining the group may already have sent notices, so the checks compare against this count and
  // not against 0.
  const int before = group.changes;
  member->invalidate();
  // An invalidation must reach the group at least once; a direct child notice, below, must be
  // passed on exactly once.
  EXPECT_GT(group.changes, before);
  const int afterInvalidate = group.changes;
  member->childChanged();
  EXPECT_EQ(group.changes, afterInvalidate + 1);
  // The member reports to its owner while being destroyed, so the group has to outlive it.
  delete member;
  ASSERT_EQ(group.released.size(), 1u);
  EXPECT_EQ(group.released[0], member);

  // Without an owner there is nobody to notify, and both calls must cope with that.
  null_object_c lonely;
  EXPECT_NO_THROW(lonely.childChanged());
  EXPECT_NO_THROW(lonely.invalidate());
}

TEST_F(null_object_test, StreamBodyRoundTripsAndAReadNullObjectStaysInvisible) {
  null_object_c node("pivot");
  node.setDissolve(0.25f);
  node.setDissolveDistance(10, 20);
  node.enableDepthTest(true);
  node.enableShadowCasting(true);
  node.setTranslation(vec3_c(1, 2, 3));
  std::vector<uint8_t> bytes = writeFile("null.bin", &node);
  {
    std::unique_ptr<null_object_c> back(loadObjectFile<null_object_c>(path("null.bin"), fs()));
    EXPECT_EQ(back->getName(), "pivot");
    EXPECT_EQ(back->getDissolve(), 0.25f);
    float nearDistance, farDistance;
    back->getDissolveDistance(nearDistance, farDistance);
    EXPECT_EQ(nearDistance, 10.0f);
    EXPECT_EQ(farDistance, 20.0f);
    EXPECT_EQ(back->getRenderFlags(), node.getRenderFlags());
    EXPECT_EQ(back->getTranslation(), vec3_c(1, 2, 3));
  }
  // The flag word is the last int32 of the body; a stored visible bit is dropped on reading.
  ASSERT_EQ(findFloats(bytes, {0.25f, 10.0f, 20.0f}), bytes.size() - 16);
  // The body ends in 12 bytes of floats and 4 of flags. The flag word is stored low byte first, so
  // this byte holds the low bits, and 0x1 sets the visible one.
  bytes[bytes.size() - 4] |= 0x1;
  writeBytes(path("visible.bin"), bytes);
  std::unique_ptr<null_object_c> back(loadObjectFile<null_object_c>(path("visible.bin"), fs()));
  EXPECT_FALSE(back->isVisible());
  // The depth test flag survives, which shows that reading masks out the visible bit alone and
  // does not discard the whole word.
  EXPECT_TRUE(back->isDepthTestEnabled());

  std::unique_ptr<null_object_c> copy(node.clone());
  EXPECT_EQ(copy->getDissolve(), 0.25f);
  EXPECT_EQ(copy->getRenderFlags(), node.getRenderFlags());
}

}  // namespace
