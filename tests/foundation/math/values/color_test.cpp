/*
 * Checks the conversions between RGB and HSV in both directions, then the small operations of
 * color_c. Hue is in degrees within [0, 360), and -1 stands for no hue, as greys have. Tables fix
 * known pairs, separate cases probe hues at the ends of the range, and a round trip over a grid of
 * colours ties the two conversions together.
 */
#include "foundation/math/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/foundation/math/values/test_util.h"

namespace {

TEST(Color, HsvToRgbTable)
{
  struct case_s { hsv_c in; color_c out; };
  // For {30, 0.5, 0.8} the largest channel is the value 0.8, the smallest is 0.8 x (1 - 0.5) =
  // 0.4, and green lies halfway between them at 0.6 because 30 is half of a 60 degree sector.
  const case_s cases[] = {
      {{0, 1, 1}, {1, 0, 0}},
      {{60, 1, 1}, {1, 1, 0}},
      {{120, 1, 1}, {0, 1, 0}},
      {{180, 1, 1}, {0, 1, 1}},
      {{240, 1, 1}, {0, 0, 1}},
      {{300, 1, 1}, {1, 0, 1}},
      {{330, 1, 1}, {1, 0, 0.5f}},
      {{30, 0.5f, 0.8f}, {0.8f, 0.6f, 0.4f}},
      {{-1, 0.5f, 0.7f}, {0.7f, 0.7f, 0.7f}},
      {{200, 0, 0.3f}, {0.3f, 0.3f, 0.3f}},
      // Hues of a full turn or more wrap round.
      {{360, 1, 1}, {1, 0, 0}},
      {{725, 1, 1}, {1, 5.0f / 60, 0}},
      {{720 + 240, 1, 1}, {0, 0, 1}},
  };
  for (const case_s& c : cases) {
    EXPECT_TRUE(near(hsvToRgb(c.in), c.out, 2e-6f)) << c.in.h << " " << c.in.s << " " << c.in.v;
    EXPECT_TRUE(near(color_c(c.in), c.out, 2e-6f));
  }
  // Equality with the operator, not near(): a full turn has to reduce to hue 0 itself.
  EXPECT_TRUE(hsvToRgb(hsv_c(360, 1, 1)) == hsvToRgb(hsv_c(0, 1, 1)));
  EXPECT_TRUE(near(hsvToRgb(hsv_c(725, 0.5f, 0.9f)), hsvToRgb(hsv_c(5, 0.5f, 0.9f)), 1e-6f));
}

TEST(Color, HuesAtTheEndsOfTheRangeStayDefined)
{
  // Just below a full turn the scaled hue rounds up to 6: that must still be a red.
  const color_c nearlyRed = hsvToRgb(hsv_c(std::nextafter(360.0f, 0.0f), 1, 1));
  EXPECT_TRUE(near(nearlyRed, color_c(1, 0, 0), 1e-5f));
  // No particular colour is required for these hues, only finite channels.
  for (float h : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
    const color_c c = hsvToRgb(hsv_c(h, 1, 0.5f));
    EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << h;
  }
}

TEST(Color, RgbToHsvTable)
{
  struct case_s { color_c in; hsv_c out; };
  const case_s cases[] = {
      {{0, 0, 0}, {-1, 0, 0}},
      {{0.5f, 0.5f, 0.5f}, {-1, 0, 0.5f}},
      {{0, 0, 1}, {240, 1, 1}},
      {{1, 0, 0.5f}, {330, 1, 1}},
      {{1, 0, 0}, {0, 1, 1}},
      {{0, 1, 0}, {120, 1, 1}},
      {{0.8f, 0.6f, 0.4f}, {30, 0.5f, 0.8f}},
  };
  for (const case_s& c : cases) {
    EXPECT_TRUE(near(rgbToHsv(c.in), c.out, 1e-5f)) << c.in.r << " " << c.in.g << " " << c.in.b;
    EXPECT_TRUE(near(hsv_c(c.in), c.out, 1e-5f));
  }
  // A hue a hair below 0 must not come back as a full turn.
  const hsv_c h = rgbToHsv(color_c(1, 0, 1e-9f));
  // Blue exceeds green by 1e-9, which puts the hue near -6e-8 degrees. Adding 360 in single
  // precision gives 360 exactly, as floats just below it are about 3e-5 apart, so the upper bound
  // needs its own treatment.
  EXPECT_GE(h.h, 0.0f);
  EXPECT_LT(h.h, 360.0f);
}

TEST(Color, HsvRoundTrip)
{
  // Steps of 1/8 are exact, so each channel reaches 1.0 and the grid holds 9 x 9 x 9 colours,
  // greys among them.
  for (float r = 0; r <= 1.0f; r += 0.125f)
    for (float g = 0; g <= 1.0f; g += 0.125f)
      for (float b = 0; b <= 1.0f; b += 0.125f) {
        const color_c c(r, g, b);
        const hsv_c h = rgbToHsv(c);
        EXPECT_TRUE(h.h == -1.0f || (h.h >= 0 && h.h < 360)) << h.h;
        EXPECT_TRUE(near(hsvToRgb(h), c, 1e-5f)) << r << " " << g << " " << b;
      }
}

TEST(Color, SaturateLuminanceAndConstruction)
{
  color_c c(-0.5f, 0.3f, 7);
  c.saturate();
  EXPECT_TRUE(near(c, color_c(0, 0.3f, 1), 0));
  // 0.3 r + 0.59 g + 0.11 b: each channel alone gives its own factor.
  const struct {
    color_c in;
    float luminance;
  } luminances[] = {{{1, 1, 1}, 1.0f},  {{1, 0, 0}, 0.3f},   {{0, 1, 0}, 0.59f},
                    {{0, 0, 1}, 0.11f}, {{0.5f, 0.25f, 1}, 0.15f + 0.1475f + 0.11f}, {{0, 0, 0}, 0.0f}};
  for (const auto& l : luminances)
    EXPECT_FLOAT_EQ(l.in.getLuminance(), l.luminance) << l.in.r << " " << l.in.g << " " << l.in.b;
  EXPECT_TRUE(near(color_c(0.5f), color_c(0.5f, 0.5f, 0.5f), 0));
  c.setZero();
  EXPECT_TRUE(c == color_c(0, 0, 0));
  c.set(0.1f, 0.2f, 0.3f);
  EXPECT_TRUE(c == color_c(0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(c != color_c(0.1f, 0.2f, 0.31f));
  EXPECT_TRUE(hsv_c(1, 2, 3) == hsv_c(1, 2, 3));
}

}  // namespace
