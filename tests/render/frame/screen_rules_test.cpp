/*
 * Checks the arithmetic and the choices behind full-screen drawing by calling the functions
 * directly, with no device and no fixture: the colour ramp, the blend factors of screen quads, the
 * test for clipping a rectangle, and a projection whose depth follows a plane. The ramp is checked
 * twice, first at points that can be worked out by hand, then at all 256 entries against the same
 * steps repeated in float.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/d3d9/frame_projection.h"
#include "render/d3d9/screen_rules.h"
#include "scene/projector.h"

namespace {
namespace screen_rules_cases {

using namespace d3d9;

TEST(ColorRampTest, IdentityGammaBrightnessAndContrast) {
  gamma_ramp_c ramp;
  buildColorRamp(0.0f, 0.0f, 1.0f, ramp);
  for (int i = 0; i < 256; ++i) {
    // 65535 / 255 is 257, so the identity ramp is 257 * i without rounding: 128 gives 32896 and
    // 255 gives 65535.
    ASSERT_EQ(ramp.red[i], 257 * i) << i;
    ASSERT_EQ(ramp.green[i], ramp.red[i]);
    ASSERT_EQ(ramp.blue[i], ramp.red[i]);
  }
  EXPECT_EQ(ramp.red[128], 32896);
  EXPECT_EQ(ramp.red[255], 65535);

  buildColorRamp(0.0f, 0.0f, 2.0f, ramp);
  // Gamma 2 takes the square root: 64 / 255 is about 0.251, and its root about 0.501. The ends
  // stay fixed while the entries between them rise above the identity.
  EXPECT_NEAR(ramp.red[64] / 65535.0, 0.501, 0.001);
  EXPECT_EQ(ramp.red[0], 0);
  EXPECT_EQ(ramp.red[255], 65535);
  for (int i = 1; i < 255; ++i) ASSERT_GT(ramp.red[i], 257 * i) << i;

  // Brightness 1 lifts even entry 0 to 1, where the clamp holds the whole ramp.
  buildColorRamp(1.0f, 0.0f, 1.0f, ramp);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp.red[i], 65535) << i;

  // Contrast 0.5: slope tan 67.5 degrees about mid-grey, clamped at both ends.
  buildColorRamp(0.0f, 0.5f, 1.0f, ramp);
  // (0.5 + 1) * 45 degrees is 67.5, a slope of about 2.414. Entry 140 becomes about 0.618, entry
  // 10 falls below 0 and entry 250 goes above 1.
  const double slope = std::tan(67.5 * M_PI / 180.0);
  EXPECT_NEAR(ramp.red[140] / 65535.0, (140 / 255.0 - 0.5) * slope + 0.5, 1e-4);
  EXPECT_EQ(ramp.red[10], 0);
  EXPECT_EQ(ramp.red[250], 65535);
}

// Every entry of the ramp by the steps of the rule, each one in float: contrast about mid-grey
// first, then brightness, then gamma, then the scaled value truncated. Brightness and contrast
// together show their order; the settings also reach entries where the float product rounds up
// to a whole number that the exact product stays just below.
TEST(ColorRampTest, EveryEntryFollowsTheRuleInFloat) {
  const struct {
    float brightness, contrast, gamma;
  } settings[] = {
      {0.0f, 0.0f, 1.0f},   {0.0f, 0.0f, 0.7f},    {0.0f, 0.0f, 1.3f},   {0.0f, 0.0f, 2.2f},
      {0.1f, 0.0f, 1.0f},   {-0.2f, 0.0f, 1.0f},   {0.0f, 0.3f, 1.0f},   {0.0f, -0.4f, 1.0f},
      {0.2f, 0.5f, 1.0f},   {-0.15f, 0.25f, 1.0f}, {0.3f, -0.5f, 1.0f},  {0.05f, 0.1f, 1.8f},
      {-0.1f, -0.2f, 0.9f}, {0.01f, 0.02f, 1.1f},   {-0.3f, -0.5f, 0.5f}, {-0.24f, -0.15f, 0.5f},
      {-0.25f, 0.4f, 0.5f},
  };
  for (const auto& c : settings) {
    SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.gamma);
    gamma_ramp_c ramp;
    buildColorRamp(c.brightness, c.contrast, c.gamma, ramp);
    // Contrast 0 means 45 degrees, a slope of 1; -0.5 means 22.5 degrees, about 0.414, which
    // flattens the ramp.
    const float k = std::tan((c.contrast + 1.0f) * float(M_PI) / 4.0f);
    for (int i = 0; i < 256; ++i) {
      // The product with 1/255 can round differently from a division by 255, and the truncation
      // below can turn that last bit into a different entry.
      float v = float(i) * (1.0f / 255.0f);
      // A neutral setting skips its step instead of computing with it, since even a slope of 1
      // could change the last bit in float. The clamps here and in the next step also keep a
      // negative base away from pow.
      if (c.contrast != 0.0f) v = std::min(std::max((v - 0.5f) * k + 0.5f, 0.0f), 1.0f);
      if (c.brightness != 0.0f) v = std::min(std::max(v + c.brightness, 0.0f), 1.0f);
      if (c.gamma != 1.0f) v = std::pow(v, 1.0f / c.gamma);
      const float scaled = v * 65535.0f;
      const uint16_t w = uint16_t(std::min(std::max(std::trunc(scaled), 0.0f), 65535.0f));
      ASSERT_EQ(ramp.red[i], w) << i;
      ASSERT_EQ(ramp.green[i], w) << i;
      ASSERT_EQ(ramp.blue[i], w) << i;
    }
  }
}

TEST(ScreenRulesTest, QuadBlending) {
  struct row_s {
    float opacity;
    bool additive, modulate, blend;
    bool enabled;
    blend_e source, destination;
  } rows[] = {
      {1.0f, false, false, false, false, BLEND_ONE, BLEND_ZERO},
      {0.5f, false, false, false, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA},
      {1.0f, false, false, true, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA},
      {1.0f, false, true, false, true, BLEND_DESTCOLOR, BLEND_ZERO},
      {1.0f, true, false, false, true, BLEND_ONE, BLEND_ONE},
      {0.5f, true, false, false, true, BLEND_SRCALPHA, BLEND_ONE},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    const screen_blend_s b = getScreenQuadBlend(r.opacity, r.additive, r.modulate, r.blend);
    EXPECT_EQ(b.enabled, r.enabled);
    // With blending off the factors have no effect, so they are not compared.
    if (r.enabled) {
      EXPECT_EQ(b.source, r.source);
      EXPECT_EQ(b.destination, r.destination);
    }
  }
  EXPECT_FALSE(getMaskedScreenBlend(false, false).enabled);
  const screen_blend_s m = getMaskedScreenBlend(true, true);
  EXPECT_TRUE(m.enabled);
  EXPECT_EQ(m.source, BLEND_DESTCOLOR);
  EXPECT_EQ(m.destination, BLEND_ONE);
  // The reference is one minus the argument: 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(getMaskedScreenAlphaReference(0.25f), 0.75f);
}

// A rectangle equal to the viewport needs no clipping. Each of the four numbers is then moved by
// one in turn, the first two down and the last two up, and a single step is enough.
TEST(ScreenRulesTest, ClippingOnlyWhenTheRectangleLeavesTheViewport) {
  EXPECT_FALSE(rectNeedsClipping(10, 10, 100, 50, 10, 10, 100, 50));
  EXPECT_TRUE(rectNeedsClipping(9, 10, 100, 50, 10, 10, 100, 50));
  EXPECT_TRUE(rectNeedsClipping(10, 9, 100, 50, 10, 10, 100, 50));
  EXPECT_TRUE(rectNeedsClipping(10, 10, 101, 50, 10, 10, 100, 50));
  EXPECT_TRUE(rectNeedsClipping(10, 10, 100, 51, 10, 10, 100, 50));
}

TEST(ObliqueProjectionTest, ClipDepthFollowsThePlane) {
  // A camera at (0, 5, -20) looking along +z, and the water plane y >= -2 as (0, 1, 0, 2).
  mat4x4_c view;
  view.setIdentity();
  view.x = 0;
  view.y = -5;
  view.z = 20;
  const mat4x4_c projection = projector_c::buildProjectionMatrix(1.0f, 0.75f, 1.0f, 1000.0f);
  const vec4_c plane(0, 1, 0, 2);
  const mat4x4_c oblique = getObliqueProjection(view, projection, plane);
  // Against the plane the points have y + 2 of 2, -2, 0.5 and 10, so the second lies on the
  // clipped side.
  for (const vec4_c& p : {vec4_c(0, 0, 10, 1), vec4_c(3, -4, 30, 1), vec4_c(-2, -1.5f, 5, 1), vec4_c(1, 8, 50, 1)}) {
    // Points are row vectors, so the product applies the view first and the projection after it.
    const vec4_c plain = p * view * projection;
    const vec4_c bent = p * view * oblique;
    // Unchanged x, y and w keep each point at the same place on the screen; only its depth may
    // differ.
    EXPECT_NEAR(bent.x, plain.x, 1e-3f);
    EXPECT_NEAR(bent.y, plain.y, 1e-3f);
    EXPECT_NEAR(bent.w, plain.w, 1e-3f);
    // Depth 0 on the plane: below it (y < -2) the point is clipped, above it kept.
    EXPECT_NEAR(bent.z, p.y + 2.0f, 1e-3f);
  }
}

}  // namespace screen_rules_cases
}  // namespace
