// The base channels drive only what they animate and push a member to the scene object only when
// its value changed; writing a terrain object leaves its terrain at the origin, unturned, unscaled.

#include <gtest/gtest.h>

#include "content/params/parameter_object.h"
#include "content/params/terrain_object.h"
#include "scene/controller.h"
#include "scene/null_object.h"
#include "tests/content/params/chunk_bytes.h"

using namespace bytes;

TEST(PlacementDrive, AOneKeyChannelLeavesAMemberChangedAfterItWasMade) {
  parameter_object_c object;
  object.createChannels();  // position x: one key holding 0
  object.setPosition(vec3_c(5, 0, 0));
  object.advanceTime(1.0f);
  EXPECT_EQ(object.getPosition().x, 5.0f);
}

TEST(PlacementDrive, AnUnchangedValueIsNotPushedToTheSceneObject) {
  parameter_object_c object;
  object.setSceneObject(new null_object_c("node"));
  object.createChannels();
  // Two keys of the same value: the channel is driven, its value stays 0.
  object.getChannel(0)->envelope->setKey(1, envelope_key_c(0.0f, 1.0f, envelope_key_c::linear));
  object.getSceneObject()->setTranslation(vec3_c(7, 0, 0));
  object.advanceTime(0.5f);
  EXPECT_EQ(object.getPosition().x, 0.0f);
  EXPECT_EQ(object.getSceneObject()->getTranslation().x, 7.0f);
}

TEST(PlacementDrive, WritingATerrainObjectWritesItsTurnAndScaleAndResetsTheTerrains) {
  terrain_object_c object;
  object.setName("ground");
  object.setRotation(hpb_c(0.5f, 0, 0));
  object.setScale(vec3_c(2, 2, 2));
  object.rebuild();
  entity_c* built = object.getSceneObject();
  ASSERT_NE(built, nullptr);
  const std::string file = writtenBytes([&](CChunkSaver& _s) { object.serialize(_s, nullptr, nullptr); });
  const std::string placed = text("name", "ground") + chunk("posi", f32x3(0, 0, 0)) +
                             chunk("rota", f32x3(0.5f, 0, 0)) + chunk("scal", f32x3(2, 2, 2));
  EXPECT_EQ(file.substr(0, placed.size()), placed);
  ASSERT_EQ(object.getSceneObject(), built);
  EXPECT_EQ(built->getRotation().h, 0.0f);
  EXPECT_EQ(built->getScale(), vec3_c(1, 1, 1));
}
