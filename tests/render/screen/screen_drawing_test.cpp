// Screen drawing on a real device of the layer (OpenGL; Mesa under Xvfb in CI), read back pixel
// by pixel.

#include "tests/render/screen/device_test.h"

#include "render/image/image.h"
#include "render/vertex_format.h"

namespace {
namespace screen_drawing {

using namespace d3d9;
using namespace screen_test;

using ScreenDrawingTest = device_test_c;


TEST_F(ScreenDrawingTest, ClearCoversTheViewportOnly) {
  drawing_->clear(targets_, color_c(0, 0, 1), 1.0f, true, true, true);
  frame_targets_s inner = targets_;
  inner.x = 8;
  inner.y = 4;
  inner.width = 16;
  inner.height = 8;
  drawing_->clear(inner, color_c(1, 0, 0), 1.0f, true, false, false);
  const std::vector<uint32_t> p = read();
  EXPECT_TRUE(near(p[4 * W + 8], argb(255, 255, 0, 0)));
  EXPECT_TRUE(near(p[11 * W + 23], argb(255, 255, 0, 0)));
  EXPECT_TRUE(near(p[12 * W + 23], argb(255, 0, 0, 255)));
  EXPECT_TRUE(near(p[4 * W + 24], argb(255, 0, 0, 255)));
  EXPECT_TRUE(near(p[3 * W + 8], argb(255, 0, 0, 255)));

  // Only the stencil asked for, on a depth surface without one: nothing at all happens, not even
  // the targets and viewport of the clear (the viewport stays the inner one).
  frame_targets_s noStencil = targets_;
  noStencil.stencil = false;
  drawing_->clear(noStencil, color_c(0, 1, 0), 1.0f, false, false, true);
  viewport_c viewport{};
  ASSERT_EQ(OK, device_->GetViewport(&viewport));
  EXPECT_EQ(8u, viewport.X);
  EXPECT_EQ(16u, viewport.Width);
  EXPECT_TRUE(near(read()[4 * W + 8], argb(255, 255, 0, 0)));
}

TEST_F(ScreenDrawingTest, RectanglesBlendAndClip) {
  struct row_s {
    const char* what;
    float opacity;
    bool additive, modulate;
    uint32_t expected;  // over a background of (64, 128, 192), drawing (255, 128, 0)
  } rows[] = {
      {"opaque", 1.0f, false, false, argb(255, 255, 128, 0)},
      {"half", 0.5f, false, false, argb(255, 159, 128, 96)},
      {"additive", 1.0f, true, false, argb(255, 255, 255, 192)},
      {"modulate", 1.0f, false, true, argb(255, 64, 64, 0)},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    drawing_->clear(targets_, color_c(0.25f, 0.5f, 0.75f), 1.0f, true, true, false);
    begin();
    drawing_->drawColoredRect(targets_, color_c(1, 0.5f, 0), 10, 10, 20, 20, r.opacity, r.additive, r.modulate,
                              false);
    end();
    const std::vector<uint32_t> p = read();
    EXPECT_TRUE(near(p[15 * W + 15], r.expected, 3));
    EXPECT_TRUE(near(p[10 * W + 10], r.expected, 3));
    EXPECT_TRUE(near(p[29 * W + 29], r.expected, 3));
    EXPECT_TRUE(near(p[30 * W + 30], argb(255, 64, 128, 192)));
    EXPECT_TRUE(near(p[9 * W + 9], argb(255, 64, 128, 192)));
  }

  // A rectangle reaching outside a smaller viewport is cut at the viewport's edge.
  drawing_->clear(targets_, color_c(0, 0, 0), 1.0f, true, true, false);
  frame_targets_s inner = targets_;
  inner.x = 16;
  inner.y = 16;
  inner.width = 16;
  inner.height = 16;
  begin();
  drawing_->drawColoredRect(inner, color_c(1, 1, 1), 8, 8, 40, 40, 1.0f, false, false, false);
  end();
  const std::vector<uint32_t> p = read();
  EXPECT_TRUE(near(p[16 * W + 16], argb(255, 255, 255, 255)));
  EXPECT_TRUE(near(p[31 * W + 31], argb(255, 255, 255, 255)));
  EXPECT_TRUE(near(p[15 * W + 20], argb(255, 0, 0, 0)));
  EXPECT_TRUE(near(p[32 * W + 20], argb(255, 0, 0, 0)));
  EXPECT_TRUE(near(p[20 * W + 32], argb(255, 0, 0, 0)));

  // Opacity 0 draws nothing.
  begin();
  drawing_->drawColoredRect(targets_, color_c(1, 0, 0), 0, 0, W, H, 0.0f, false, false, false);
  end();
  EXPECT_TRUE(near(read()[2 * W + 2], argb(255, 0, 0, 0)));
}

TEST_F(ScreenDrawingTest, TexturedRectSamplesPointForPointAtItsOwnSize) {
  // A 4 x 4 checker of red and green.
  std::vector<uint32_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[i] = ((i % 4 + i / 4) % 2) ? argb(255, 0, 255, 0) : argb(255, 255, 0, 0);
  const screen_texture_s texture = makeTexture(4, 4, texels);
  drawing_->clear(targets_, color_c(0, 0, 0), 1.0f, true, true, false);
  begin();
  drawing_->drawTexturedRect(targets_, texture, 4, 4, 4, 4, 1.0f, false, false, false, false);
  // Stretched to 8 x 8 the texels are filtered: the centre mixes red and green.
  drawing_->drawTexturedRect(targets_, texture, 20, 20, 8, 8, 1.0f, false, false, false, false);
  end();
  const std::vector<uint32_t> p = read();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p[(4 + y) * W + 4 + x] & 0xFFFFFF, texels[y * 4 + x] & 0xFFFFFF) << x << "," << y;
  const uint32_t mixed = p[24 * W + 24];
  EXPECT_GT((mixed >> 16) & 0xFF, 40u);
  EXPECT_GT((mixed >> 8) & 0xFF, 40u);
}

TEST_F(ScreenDrawingTest, MaskedScreenKeepsTexelsAtOrAboveTheReference) {
  // Alpha ramps along x: 0, 64, 128, 190, 191, 192, 255, 255 (repeated on every row).
  const uint32_t alphas[8] = {0, 64, 128, 190, 191, 192, 255, 255};
  std::vector<uint32_t> texels(8 * 8);
  for (int i = 0; i < 64; ++i) texels[i] = argb(alphas[i % 8], 255, 255, 255);
  screen_texture_s texture = makeTexture(8, 8, texels);
  frame_targets_s view = targets_;
  view.width = 8;
  view.height = 8;
  drawing_->clear(targets_, color_c(0, 0, 0), 1.0f, true, true, false);
  begin();
  // Opacity 0.25: reference truncate(0.75 x 255) = 191.
  drawing_->drawMaskedScreen(view, texture, color_c(1, 0, 0), 0.25f, false, false);
  end();
  const std::vector<uint32_t> p = read();
  for (int x = 0; x < 8; ++x)
    EXPECT_TRUE(near(p[3 * W + x], alphas[x] >= 191 ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0))) << x;
}

TEST_F(ScreenDrawingTest, FillWritesDepthAndStencilInsideTheFrame) {
  drawing_->clear(targets_, color_c(0, 0, 0), 1.0f, true, true, true);
  begin();
  frame_targets_s left = targets_;
  left.width = W / 2;
  // Stencil 0 written on the left through the fill, then a darkening that needs a stencil count.
  drawing_->fill(targets_, color_c(0, 0, 0), 1.0f, false, false, true);
  end();
  // The fill replaced the stencil with 0 everywhere: a darkening changes nothing.
  begin();
  drawing_->drawShadowDarkening(targets_, color_c(1, 1, 1), 1.0f);
  end();
  EXPECT_TRUE(near(read()[10 * W + 10], argb(255, 0, 0, 0)));

  // Colour fill of the left half only.
  begin();
  drawing_->fill(left, color_c(0, 1, 0), 1.0f, true, false, false);
  end();
  const std::vector<uint32_t> p = read();
  EXPECT_TRUE(near(p[10 * W + 5], argb(255, 0, 255, 0)));
  EXPECT_TRUE(near(p[10 * W + W / 2 + 5], argb(255, 0, 0, 0)));
}

// A depth-only fill puts the far depth back inside its viewport and leaves colour and the depth
// outside alone: a quad at the far depth then passes only where the fill reached.
TEST_F(ScreenDrawingTest, DepthFillResetsTheViewportToTheFarDepthOnly) {
  drawing_->clear(targets_, color_c(0, 0, 1), 1.0f, true, false, false);
  ASSERT_EQ(OK, device_->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 0.0f, 0));
  frame_targets_s left = targets_;
  left.width = W / 2;
  begin();
  drawing_->fill(left, color_c(1, 0, 0), 1.0f, false, true, false);
  end();
  std::vector<uint32_t> p = read();
  EXPECT_TRUE(near(p[10 * W + 5], argb(255, 0, 0, 255)));
  EXPECT_TRUE(near(p[10 * W + W / 2 + 5], argb(255, 0, 0, 255)));

  begin();
  setup_.setRenderTargets(back_, depth_);
  setup_.setViewport(0, 0, W, H);
  setup_.setDepth(true, false, CMP_LESSEQUAL);
  setup_.setStencil(false, 0, CMP_ALWAYS, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP);
  setup_.setBlend(false);
  setup_.setAlphaTest(false);
  setup_.setLighting(false);
  const vertex_format_c colored(0, 0, 0, 1, 0);
  setup_.setVertexFormat(0, &colored, nullptr, false);
  const d3d_setup_c::texture_op_c disable = {TOP_DISABLE, TA_CURRENT, TA_TEXTURE, TA_CURRENT};
  setup_.setTextureStage(0, disable, disable, nullptr);
  drawing_->drawColoredQuad(0, 0, W, H, argb(255, 0, 255, 0));
  end();
  p = read();
  EXPECT_TRUE(near(p[10 * W + 5], argb(255, 0, 255, 0)));
  EXPECT_TRUE(near(p[10 * W + W / 2 - 1], argb(255, 0, 255, 0)));
  EXPECT_TRUE(near(p[10 * W + W / 2], argb(255, 0, 0, 255)));
}

TEST_F(ScreenDrawingTest, ShadowDarkeningOnlyWhereTheStencilIsSet) {
  drawing_->clear(targets_, color_c(1, 1, 1), 1.0f, true, true, true);
  // Stencil 1 in a square, colour untouched.
  begin();
  setup_.setRenderTargets(back_, depth_, false, false, false, false);
  setup_.setDepth(false, false);
  setup_.setStencil(true, 1, CMP_ALWAYS, STENCILOP_REPLACE, STENCILOP_REPLACE, STENCILOP_REPLACE);
  setup_.setLighting(false);
  const vertex_format_c colored(0, 0, 0, 1, 0);
  setup_.setVertexFormat(0, &colored, nullptr, false);
  drawing_->drawColoredQuad(10, 10, 20, 20, 0);
  end();
  begin();
  drawing_->drawShadowDarkening(targets_, color_c(0, 0, 0), 0.5f);
  end();
  const std::vector<uint32_t> p = read();
  EXPECT_TRUE(near(p[15 * W + 15], argb(255, 128, 128, 128), 3));
  EXPECT_TRUE(near(p[5 * W + 5], argb(255, 255, 255, 255)));
  EXPECT_TRUE(near(p[25 * W + 15], argb(255, 255, 255, 255)));
}

TEST_F(ScreenDrawingTest, CaptureReturnsTheViewportRectangle) {
  drawing_->clear(targets_, color_c(0, 0, 1), 1.0f, true, true, false);
  begin();
  drawing_->drawColoredRect(targets_, color_c(1, 0, 0), 10, 6, 4, 3, 1.0f, false, false, false);
  end();
  ASSERT_EQ(OK, device_->Present());
  image_c image;
  ASSERT_TRUE(drawing_->capture(image, W, H, 8, 4, 20, 10));
  EXPECT_EQ(image.getWidth(), 20);
  EXPECT_EQ(image.getHeight(), 10);
  EXPECT_EQ(image.getFormat(), FORMAT_X8R8G8B8);
  const uint32_t* pixels = reinterpret_cast<const uint32_t*>(image.getPixels());
  EXPECT_TRUE(near(pixels[2 * 20 + 2], argb(255, 255, 0, 0)));
  EXPECT_TRUE(near(pixels[4 * 20 + 5], argb(255, 255, 0, 0)));
  EXPECT_TRUE(near(pixels[0], argb(255, 0, 0, 255)));
  EXPECT_TRUE(near(pixels[5 * 20 + 6], argb(255, 0, 0, 255)));
  // An empty rectangle fails and leaves the image alone.
  EXPECT_FALSE(drawing_->capture(image, W, H, 0, 0, 0, 10));
  EXPECT_EQ(image.getWidth(), 20);
}

TEST_F(ScreenDrawingTest, GammaRampReachesTheSwapChain) {
  drawing_->correctColor(0.0f, 0.0f, 2.0f);
  gamma_ramp_c ramp;
  device_->GetGammaRamp(0, &ramp);
  EXPECT_NEAR(ramp.red[64] / 65535.0, 0.501, 0.001);
  EXPECT_EQ(ramp.blue[255], 65535);
}

}  // namespace screen_drawing
}  // namespace
