#include "scene/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/render_layers.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/texture_map.h"
#include "tests/render/fake/recording_renderer.h"

namespace {

// A camera at the origin looking along +z with a window 2 x 1.5 at the near distance 1.
class FlareScene : public ::testing::Test {
protected:
  void SetUp() override { camera.setProjection(2.0f, 1.5f, 1.0f, 1000.0f); }

  camera_c camera{"camera"};
  render_layers_c layers;
  render_options_c options;
};

TEST(Sprite, DefaultsLayersAndColourMap)
{
  sprite_c sprite("s");
  EXPECT_EQ(sprite.getRenderFlags(), SPRITE_DEFAULT_FLAGS);
  EXPECT_EQ(sprite.getBoundingBox().max, vec3_c(1.4142135f, 1.4142135f, 1.4142135f));
  EXPECT_EQ(sprite.getBoundingBox().min, vec3_c(-1.4142135f, -1.4142135f, -1.4142135f));
  // The box is fixed: setting one changes nothing, and a flare keeps the sprite's box.
  sprite.setBoundingBox(aa_box_c(vec3_c(-5, -5, -5), vec3_c(5, 5, 5)));
  EXPECT_EQ(sprite.getBoundingBox().max, vec3_c(1.4142135f, 1.4142135f, 1.4142135f));
  flare_c flareBounds("fb");
  EXPECT_EQ(flareBounds.getBoundingBox().min, vec3_c(-1.4142135f, -1.4142135f, -1.4142135f));
  EXPECT_EQ(flareBounds.getBoundingBox().max, vec3_c(1.4142135f, 1.4142135f, 1.4142135f));
  sprite.setAlphaThreshold(1.5f);
  EXPECT_EQ(sprite.getAlphaThreshold(), 1.0f);

  render_layers_c layers;
  sprite.collectRenderItems(nullptr, nullptr, nullptr, layers);
  ASSERT_EQ(layers[3].size(), 1u);
  sprite.setAdditivity(true);
  sprite.collectRenderItems(nullptr, nullptr, nullptr, layers);
  EXPECT_EQ(layers[7].size(), 1u);
  sprite.setAdditivity(false);
  sprite.setDissolve(0.5f);
  sprite.collectRenderItems(nullptr, nullptr, nullptr, layers);
  EXPECT_EQ(layers[7].size(), 2u);

  map_c* map = new map_c;
  EXPECT_EQ(sprite.setColorMap(map), map);
  EXPECT_TRUE(map->isAttached());
  EXPECT_FALSE(map->isWrapping());
  EXPECT_EQ(sprite.setColorMap(map), map);  // the held map stays
  // A map another holder owns leaves the sprite without a map.
  sprite_c other("other");
  other.setColorMap(new map_c);
  EXPECT_EQ(sprite.setColorMap(other.getColorMap()), nullptr);
  EXPECT_EQ(sprite.getColorMap(), nullptr);
  EXPECT_NE(other.getColorMap(), nullptr);

  sprite.setColorMap(new map_c);
  std::unique_ptr<sprite_c> copy(sprite.clone());
  ASSERT_NE(copy->getColorMap(), nullptr);
  EXPECT_NE(copy->getColorMap(), sprite.getColorMap());
  EXPECT_TRUE(copy->getColorMap()->isAttached());
}

// A sprite 8 from the camera, dissolving from 5 to 15: 0.3 dissolved at the scale 1, not at all
// at the options' scale 2 (from 10 to 30), so it is drawn opaque.
TEST_F(FlareScene, SpriteLayerTakesTheOptionsDissolveScale)
{
  sprite_c sprite("s");
  sprite.setTranslation(vec3_c(0, 0, 8));
  sprite.setDissolveDistance(5, 15);
  sprite.enableDistanceDissolve(true);
  EXPECT_NEAR(sprite.getCompleteDissolve(&camera, 1.0f), 0.3f, 1e-6f);
  options.dissolveScale = 2.0f;
  sprite.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_EQ(layers[3].size(), 1u);
  EXPECT_EQ(layers[7].size(), 0u);
}

TEST_F(FlareScene, BrightnessAndVisibility)
{
  flare_c flare("f");
  EXPECT_EQ(flare.getRenderFlags(), FLARE_DEFAULT_FLAGS);
  flare.setNominalDistance(0);
  EXPECT_EQ(flare.getNominalDistance(), FLT_EPSILON);
  flare.setNominalDistance(0.5f);
  flare.enableFadingOffScreen(true);

  flare.setTranslation(vec3_c(11, 0, 10));  // 1.1 half-widths to the right
  EXPECT_NEAR(flare.getBrightness(&camera), 0.5f, 1e-5f);
  flare.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_EQ(layers[7].size(), 1u);

  flare.setTranslation(vec3_c(12, 0, 10));
  EXPECT_EQ(flare.getBrightness(&camera), 0.0f);
  flare.setTranslation(vec3_c(0, 0, -10));  // behind
  flare.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_EQ(layers[7].size(), 1u);

  flare.setTranslation(vec3_c(1, 0, 10));
  const float near = flare.getCurrentSize(&camera);
  flare.setTranslation(vec3_c(2, 0, 20));
  EXPECT_FLOAT_EQ(flare.getCurrentSize(&camera), 2.0f * near);
}

TEST_F(FlareScene, SecondariesAlongTheLineThroughTheCentre)
{
  flare_c flare("main");
  flare_c* centre = new flare_c("centre");
  flare_c* opposite = new flare_c("opposite");
  opposite->setSecondaryOffset(-1.0f);
  ASSERT_EQ(flare.addSecondary(centre), centre);
  ASSERT_EQ(flare.addSecondary(opposite), opposite);
  EXPECT_EQ(flare.addSecondary(centre), nullptr);  // already held
  EXPECT_EQ(flare.countSecondaries(), 2);

  flare.setTranslation(vec3_c(3, 2, 10));
  flare.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_EQ(centre->getWorldPosition(), vec3_c(0, 0, 10));
  EXPECT_EQ(opposite->getWorldPosition(), vec3_c(-3, -2, 10));
  ASSERT_EQ(layers[7].size(), 3u);
  EXPECT_EQ(layers[7].back(), &flare);

  std::unique_ptr<flare_c> copy(flare.clone());
  EXPECT_EQ(copy->countSecondaries(), 2);
  EXPECT_NE(copy->getSecondary(0), centre);

  // A dark flare places no secondaries.
  flare.setIntensity(0);
  centre->setTranslation(vec3_c(9, 9, 9));
  flare.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_EQ(centre->getWorldPosition(), vec3_c(9, 9, 9));
  EXPECT_EQ(flare.removeSecondary(opposite), opposite);
  delete opposite;
  EXPECT_EQ(flare.countSecondaries(), 1);
}

// Each secondary takes the flare's local time and the dissolve 1 − (1 − c) · b, where c is the
// flare's complete dissolve with the options' dissolve scale and b its brightness.
TEST_F(FlareScene, SecondariesFollowTheFlaresTimeAndDissolveScale)
{
  flare_c flare("main");
  flare_c* secondary = new flare_c("ring");
  flare.addSecondary(secondary);
  flare.setIntensity(0.5f);
  flare.setTranslation(vec3_c(3, 2, 10));  // inside the view: no off-screen fade
  flare.setDissolveDistance(5, 15);
  flare.enableDistanceDissolve(true);
  flare.setTimeOffset(1.0f);
  flare.setTime(4.5f);  // local time 3.5
  options.dissolveScale = 2.0f;

  flare.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_EQ(secondary->getTime(), 3.5f);
  const float distance = std::sqrt(113.0f);
  const float c = (distance - 5.0f * 2.0f) / ((15.0f - 5.0f) * 2.0f);
  EXPECT_NEAR(flare.getCompleteDissolve(&camera, 2.0f), c, 1e-6f);
  EXPECT_NEAR(secondary->getDissolve(), 1.0f - (1.0f - c) * 0.5f, 1e-6f);
}

// A flare's flush, upload and free reach its secondaries' colour maps as well as its own. The maps
// are dynamic, so that every upload makes a texture of its own and shows in the renderer's calls.
TEST(Flare, FlushUploadAndFreeReachTheSecondaries)
{
  recording_renderer_c renderer;
  renderer.becomeCurrent();
  {
    flare_c flare("main");
    flare.setColorMap(new still_map_c(texture_source_c("main.png"), true));
    flare_c* secondary = new flare_c("ring");
    secondary->setColorMap(new still_map_c(texture_source_c("ring.png"), true));
    ASSERT_EQ(flare.addSecondary(secondary), secondary);
    EXPECT_EQ(renderer.count("newTexture"), 0);

    flare.flush();
    EXPECT_EQ(renderer.count("newTexture"), 2);
    flare.flush();  // both textures are there already
    EXPECT_EQ(renderer.count("newTexture"), 2);
    flare.freeResources();
    flare.uploadResources();
    EXPECT_EQ(renderer.count("newTexture"), 4);
  }
  renderer_c::makeCurrent(nullptr);
}

// The group of a flare's secondaries is reached through a secondary's owner, yet it is the
// flare's: it joins no other group, and it never takes the flare or anything that holds the flare
// (the flare would own itself: its flush recursing without end, its deletion deleting it twice).
// The same holds for the group of a copy and of a flare read back from a stream.
TEST(Flare, TheGroupOfSecondariesBelongsToTheFlareAlone)
{
  auto top = std::make_unique<aggregate_c>("top");
  flare_c* flare = new flare_c("main");
  ASSERT_EQ(top->addObject(flare), flare);
  flare_c* ring = new flare_c("ring");
  ASSERT_EQ(flare->addSecondary(ring), ring);
  aggregate_c* group = ring->getOwner();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getName(), "main");
  EXPECT_EQ(group->getKeeper(), flare);
  EXPECT_EQ(holderOf(group), flare);

  EXPECT_EQ(group->addObject(flare), nullptr);
  EXPECT_EQ(group->addObject(top.get()), nullptr);
  aggregate_c other("other");
  EXPECT_EQ(other.addObject(group), nullptr);
  EXPECT_EQ(other.countObjects(), 0);

  // Deeper: the group of a secondary's secondary never takes the free flare above them.
  flare_c solo("solo");
  flare_c* middle = new flare_c("middle");
  flare_c* inner = new flare_c("inner");
  ASSERT_EQ(solo.addSecondary(middle), middle);
  ASSERT_EQ(middle->addSecondary(inner), inner);
  flare_c* last = inner->addSecondary(new flare_c("last"));
  ASSERT_NE(last, nullptr);
  ASSERT_EQ(last, inner->getSecondary(0));
  EXPECT_EQ(inner->getSecondary(0)->getOwner()->addObject(&solo), nullptr);
  EXPECT_EQ(inner->addSecondary(&solo), nullptr);
  solo.flush();

  // An ordinary object still joins the group, and a free flare's group takes unrelated groups.
  null_object_c* plain = new null_object_c("plain");
  EXPECT_EQ(group->addObject(plain), plain);

  std::unique_ptr<flare_c> copy(flare->clone());
  ASSERT_EQ(copy->countSecondaries(), 2);
  aggregate_c* copiedGroup = copy->getSecondary(0)->getOwner();
  EXPECT_EQ(copiedGroup->getKeeper(), copy.get());
  EXPECT_EQ(copiedGroup->addObject(copy.get()), nullptr);
  EXPECT_EQ(other.addObject(copiedGroup), nullptr);
  flare->flush();
  copy->flush();
}

}  // namespace
