/*
 * Checks the free functions behind sprite and flare drawing on plain values, with no scene or
 * renderer. View-space positions go in with a projection and flags, and the resulting layer,
 * brightness, size or position is compared. The brightness and size cases share one projection,
 * whose half-height at depth z is 0.75 z, so the expected numbers can be worked out by hand.
 */
#include "scene/flare_view.h"

#include <gtest/gtest.h>

namespace {

// A view 2 wide and 1.5 high at the near distance 1: the half-width at depth z is z.
const projection_c view(2.0f, 1.5f, 1.0f, 1000.0f);
const uint32_t fading = FLARE_DEFAULT_FLAGS | FLARE_FADING_OFF_SCREEN;

TEST(SpriteView, LayersAndClamps)
{
  // An additive flag, an alpha-blending flag or a dissolve above 0 is each enough to move a sprite
  // from layer 3 to 7.
  EXPECT_EQ(spriteLayer(SPRITE_DEFAULT_FLAGS, 0.0f), 3);
  EXPECT_EQ(spriteLayer(SPRITE_DEFAULT_FLAGS | SPRITE_ADDITIVE, 0.0f), 7);
  EXPECT_EQ(spriteLayer(SPRITE_DEFAULT_FLAGS | SPRITE_ALPHA_BLENDING, 0.0f), 7);
  EXPECT_EQ(spriteLayer(SPRITE_DEFAULT_FLAGS, 0.25f), 7);
  EXPECT_EQ(spriteLayer(FLARE_DEFAULT_FLAGS, 0.0f), 7);
  EXPECT_EQ(clampAlphaThreshold(1.5f), 1.0f);
  EXPECT_EQ(clampAlphaThreshold(-1.0f), 0.0f);
  EXPECT_EQ(clampNominalDistance(0.0f), FLT_EPSILON);
  EXPECT_EQ(clampNominalDistance(3.0f), 3.0f);
}

TEST(FlareView, BrightnessAcrossTheBorderOfTheView)
{
  struct {
    vec3_c position;
    uint32_t flags;
    float intensity, brightness;
  } cases[] = {
      {vec3_c(0, 0, 10), fading, 2.0f, 2.0f},                      // centre
      {vec3_c(11, 0, 10), fading, 2.0f, 1.0f},                     // 1.1 half-widths: half
      {vec3_c(-11, 0, 10), fading, 2.0f, 1.0f},
      {vec3_c(12, 0, 10), fading, 2.0f, 0.0f},                     // 1.2 half-widths: gone
      {vec3_c(11, 0, 10), FLARE_DEFAULT_FLAGS, 2.0f, 2.0f},        // no fading asked
      {vec3_c(11, 8.25f, 10), fading, 1.0f, 0.25f},                // both axes at 1.1
      {vec3_c(12.5f, 9.375f, 10), fading, 1.0f, 0.0f},             // corner at 1.25: gone
      {vec3_c(0, 0, -5), fading, 1.0f, 0.0f},                      // behind the camera
      {vec3_c(0, 0, 0), FLARE_DEFAULT_FLAGS, 1.0f, 0.0f},          // at the eye
      {vec3_c(0, 0, 10), fading, 0.0f, 0.0f},                      // no intensity
      {vec3_c(0, 0, 10), fading, -1.0f, 0.0f},
  };
  // The factors of the two axes multiply: 0.5 * 0.5 = 0.25 with both at 1.1. At 1.25 each must
  // stop at 0, since two linear factors left at -0.25 would give a visible 0.0625.
  for (const auto& c : cases)
    EXPECT_NEAR(flareBrightness(c.position, view, c.intensity, c.flags), c.brightness, 1e-5f)
        << c.position.x << "," << c.position.y << "," << c.position.z;
}

TEST(FlareView, SizeAndSecondaries)
{
  const vec3_c near(1, 0, 10), far(2, 0, 20);
  // Size over depth stays 0.5 (5 / 10, 10 / 20), so the flare looks equally large at both depths;
  // with distance fading the size itself stays 0.5 and perspective shrinks it.
  EXPECT_FLOAT_EQ(flareCurrentSize(near, view, 1.0f, 0.5f, FLARE_DEFAULT_FLAGS), 5.0f);
  EXPECT_FLOAT_EQ(flareCurrentSize(far, view, 1.0f, 0.5f, FLARE_DEFAULT_FLAGS), 10.0f);  // twice the depth
  EXPECT_FLOAT_EQ(flareCurrentSize(far, view, 1.0f, 0.5f, FLARE_DEFAULT_FLAGS | FLARE_FADING_WITH_DISTANCE), 0.5f);
  EXPECT_EQ(flareCurrentSize(vec3_c(0, 0, -1), view, 1.0f, 0.5f, FLARE_DEFAULT_FLAGS), 0.0f);

  const vec3_c flare(3, -2, 10);
  EXPECT_EQ(secondaryViewPosition(flare, 0.0f), vec3_c(0, 0, 10));  // centre of the view
  EXPECT_EQ(secondaryViewPosition(flare, -1.0f), vec3_c(-3, 2, 10));  // opposite the flare
  EXPECT_EQ(secondaryViewPosition(flare, 1.0f), flare);
  EXPECT_FLOAT_EQ(secondaryDissolve(0.0f, 1.0f), 0.0f);
  // What remains visible multiplies: 1 - (1 - 0.5) * 0.5 = 0.75.
  EXPECT_FLOAT_EQ(secondaryDissolve(0.5f, 0.5f), 0.75f);

  mat4x3_c world, camera, inverse;
  world.setIdentity();
  world.getTranslation().set(5, 6, 7);
  camera.setIdentity();
  camera.getTranslation().set(5, 6, 0);
  // The inverse takes the camera's (5, 6, 0) off the world position (5, 6, 7).
  inverse.setInverse(camera);
  EXPECT_EQ(flareViewPosition(world, inverse), vec3_c(0, 0, 7));
}

}  // namespace
