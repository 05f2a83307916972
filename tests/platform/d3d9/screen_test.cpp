// Clearing, the pixel-centre convention, textures and blending of screen drawing.
#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

using screen_test = device_fixture_c;

// The channel values are mostly different, so swapped red and green or green and blue show up. The
// inner ASSERT stops at the first wrong pixel instead of reporting every one.
TEST_F(screen_test, ClearPacksTheColourIntoEveryPixel) {
  ASSERT_EQ(OK, device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, argb(255, 128, 64, 255), 1.0f, 0));
  for (uint32_t p : readBackBuffer()) {
    ASSERT_EQ(argb(255, 128, 64, 255), p);
  }
}

TEST_F(screen_test, ClearIsLimitedToTheViewportAndRectangles) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  // Origin 8, 4 and size 16 by 8, so the viewport covers columns 8 to 23 and rows 4 to 11.
  viewport_c v{8, 4, 16, 8, 0.0f, 1.0f};
  device->SetViewport(&v);
  // With no rectangles, Clear fills the viewport and not the whole target.
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 255, 0, 0), 1.0f, 0);
  rect_c r{0, 0, 10, 6};  // cut by the viewport to 8..9 x 4..5
  device->Clear(1, &r, CLEAR_TARGET, argb(255, 0, 255, 0), 1.0f, 0);
  auto pixels = readBackBuffer();
  // The checks go in pairs across each border: row 3 is just above the viewport, column 10 just
  // right of the clipped rectangle, and row 12 and column 24 just past the viewport's last pixel
  // at 23, 11.
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[3 * width + 8]);
  EXPECT_EQ(argb(255, 0, 255, 0), pixels[4 * width + 8]);
  EXPECT_EQ(argb(255, 0, 255, 0), pixels[5 * width + 9]);
  EXPECT_EQ(argb(255, 255, 0, 0), pixels[5 * width + 10]);
  EXPECT_EQ(argb(255, 255, 0, 0), pixels[11 * width + 23]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[12 * width + 23]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[11 * width + 24]);
}

TEST_F(screen_test, RectangleCoversPixelsFromItsStartToBeforeItsEnd) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  // Pixel centres lie on whole coordinates here. An edge at 10 passes through the centres of
  // column 10 and includes them, while the edge at 30 leaves column 30 out, giving 20 pixels each
  // way.
  drawRect(10, 10, 30, 30, argb(255, 255, 255, 255));
  auto pixels = readBackBuffer();
  auto at = [&](uint32_t _x, uint32_t _y) { return pixels[_y * width + _x]; };
  EXPECT_EQ(argb(255, 0, 0, 0), at(9, 9));
  EXPECT_EQ(argb(255, 0, 0, 0), at(9, 10));
  EXPECT_EQ(argb(255, 0, 0, 0), at(10, 9));
  EXPECT_EQ(argb(255, 255, 255, 255), at(10, 10));
  EXPECT_EQ(argb(255, 255, 255, 255), at(29, 29));
  EXPECT_EQ(argb(255, 255, 255, 255), at(29, 10));
  EXPECT_EQ(argb(255, 0, 0, 0), at(30, 30));
  EXPECT_EQ(argb(255, 0, 0, 0), at(30, 29));
  EXPECT_EQ(argb(255, 0, 0, 0), at(29, 30));
}

// Only the first row is painted. In an upside-down read-back the blue would be in the last row,
// which is checked to be still black.
TEST_F(screen_test, RowZeroIsTheTopOfTheTarget) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  drawRect(0, 0, 64, 1, argb(255, 0, 0, 255));
  auto pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 0, 0, 255), pixels[0]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[width * (height - 1)]);
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

using texture_test = device_fixture_c;

// Texels with x + y odd carry their own position: 3, 2 gives red 12 and green 8. The others are
// black, so neighbours always differ. The factor 4 fits 8 bits up to a size of 64, where the
// highest value is 252.
std::vector<uint32_t> checkerboard(uint32_t _size) {
  std::vector<uint32_t> texels(size_t(_size) * _size);
  for (uint32_t y = 0; y < _size; ++y) {
    for (uint32_t x = 0; x < _size; ++x) {
      texels[y * _size + x] = ((x ^ y) & 1) ? argb(255, x * 4, y * 4, 255) : argb(255, 0, 0, 0);
    }
  }
  return texels;
}

// Takes both colour and alpha from the texture alone, so the vertex colour passed to drawRect has
// no effect. The tests call it after screenState.
void textureState(device_c* _device) {
  _device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  _device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  _device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
  _device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
}

TEST_F(texture_test, PointSampledQuadCopiesTheTextureExactly) {
  auto texels = checkerboard(64);
  auto texture = makeTexture(64, 64, texels);
  screenState();
  textureState(device.get());
  device->SetTexture(0, texture);
  // Screen quads are drawn half a pixel up and left so that texel centres meet pixel centres.
  drawRect(-0.5f, -0.5f, 63.5f, 63.5f, argb(255, 255, 255, 255));
  // Compares the whole frame without tolerance, so a shift by a single texel or any filtering
  // fails.
  EXPECT_EQ(texels, readBackBuffer());
}

TEST_F(texture_test, LinearStretchInterpolatesBetweenTexels) {
  auto texture = makeTexture(2, 1, {argb(255, 0, 0, 0), argb(255, 255, 255, 255)});
  screenState();
  textureState(device.get());
  device->SetTexture(0, texture);
  device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
  device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
  // Without clamping, the first and last pixels would blend with the texel at the opposite edge
  // and would not be pure black and white.
  device->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
  drawRect(-0.5f, -0.5f, 63.5f, 63.5f, argb(255, 255, 255, 255));
  auto pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[0]);
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[63]);
  // Pixel 32 samples at 32.5 / 64 * 2 = 1.016 texels, which is 0.516 of the way between the
  // centres 0.5 and 1.5. That share of 255 is about 131.
  EXPECT_TRUE(near(pixels[32], argb(255, 131, 131, 131), 2));
  for (uint32_t x = 1; x < 64; ++x) {
    EXPECT_GE(red(pixels[x]), red(pixels[x - 1]));
  }
}

TEST_F(texture_test, BlendTable) {
  struct case_c {
    const char* name;
    // Expected values are source * factor + destination * factor over the cleared 200, 100, 50.
    // For the first row, alpha 128 / 255 is about 0.502, so red is 128 + 200 * 0.498, about 228.
    uint32_t source, destination, colour, expected;
  } cases[] = {
      {"opacity half", BLEND_SRCALPHA, BLEND_INVSRCALPHA, argb(128, 255, 0, 0), argb(255, 228, 50, 25)},
      {"modulate", BLEND_ZERO, BLEND_SRCCOLOR, argb(255, 128, 255, 0), argb(255, 100, 100, 0)},
      {"additive saturates", BLEND_ONE, BLEND_ONE, argb(255, 100, 200, 10), argb(255, 255, 255, 60)},
      {"source alpha saturate", BLEND_SRCALPHASAT, BLEND_ZERO, argb(64, 255, 255, 255), argb(255, 64, 64, 64)},
  };
  screenState();
  device->SetRenderState(RS_ALPHABLENDENABLE, 1);
  for (const case_c& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for every case, since blending reads what the previous one left. BLEND_SRCALPHASAT
    // uses the smaller of source alpha and 1 - destination alpha, so alpha 0 here lets the
    // source's 64 through; 255 would give black.
    device->Clear(0, nullptr, CLEAR_TARGET, argb(0, 200, 100, 50), 1.0f, 0);  // destination alpha 0
    device->SetRenderState(RS_SRCBLEND, c.source);
    device->SetRenderState(RS_DESTBLEND, c.destination);
    drawRect(0, 0, 8, 8, c.colour);
    uint32_t p = pixel(4, 4);
    EXPECT_TRUE(near(p & 0xFFFFFF, c.expected & 0xFFFFFF, 2));
  }
}

TEST_F(texture_test, AlphaTestDropsTexelsUnderTheReference) {
  std::vector<uint32_t> texels(64);
  for (uint32_t x = 0; x < 64; ++x) {
    texels[x] = argb(x * 4 + 3, 255, 255, 255);  // alpha 3, 7, .. 255
  }
  auto texture = makeTexture(64, 1, texels);
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  textureState(device.get());
  device->SetTexture(0, texture);
  device->SetRenderState(RS_ALPHATESTENABLE, 1);
  device->SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
  // Texel 47 has alpha 47 * 4 + 3 = 191, equal to the reference, and must be kept. Texel 46 has
  // 187 and is dropped, so its pixel keeps the black of the clear.
  device->SetRenderState(RS_ALPHAREF, 191);
  drawRect(-0.5f, -0.5f, 63.5f, 0.5f, argb(255, 255, 255, 255));
  auto pixels = readBackBuffer();
  for (uint32_t x = 0; x < 64; ++x) {
    bool kept = x * 4 + 3 >= 191;
    EXPECT_EQ(kept ? 0xFFFFFFu : 0u, pixels[x] & 0xFFFFFF) << "texel " << x;
  }
}

TEST_F(texture_test, ColourWriteMaskKeepsDisabledChannels) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 10, 20, 30), 1.0f, 0);
  screenState();
  // Only green may be written, so the white rectangle changes 20 to 255 while red 10 and blue 30
  // stay as cleared.
  device->SetRenderState(RS_COLORWRITEENABLE, COLORWRITEENABLE_GREEN);
  drawRect(0, 0, 4, 4, argb(255, 255, 255, 255));
  EXPECT_EQ(argb(255, 10, 255, 30), pixel(1, 1));
}

}  // namespace
}  // namespace d3d9_test
