/*
 * Checks block compression of small images of four bytes a pixel. Each test builds a solid pixel
 * buffer, in places edits a few pixels, and hands it to dxt::compress with a callback that reaches
 * its sink through the options' user pointer. The outcome is judged by the length of the output,
 * by decoding it with squish and looking at single channels, or by the code returned. Source
 * pixels are in B, G, R, A order, while squish decodes to R, G, B, A.
 */
#include "platform/dxt/dxt.h"

#include <gtest/gtest.h>

#include <squish.h>

#include <cstdlib>
#include <vector>

namespace {

struct collected_c {
  std::vector<uint8_t> bytes;
};

// Appends, so output handed over in several calls is joined in order. A return of 0 lets compress
// end with result_ok.
int collect(const void* _data, size_t _count, const dxt::compression_options_c& _options) {
  auto* out = static_cast<collected_c*>(_options.userData);
  auto* p = static_cast<const uint8_t*>(_data);
  out->bytes.insert(out->bytes.end(), p, p + _count);
  return 0;
}

int refuse(const void*, size_t, const dxt::compression_options_c&) { return 7; }

dxt::compression_options_c options(dxt::texture_format_e _format, collected_c& _out) {
  dxt::compression_options_c o;
  o.mipMapGeneration = dxt::mipmaps_none;
  o.textureFormat = _format;
  // Only the address is kept, so _out must outlive every compress call made with these options.
  o.userData = &_out;
  return o;
}

// B, G, R, A pixels of a solid colour.
std::vector<uint8_t> solid(int _w, int _h, uint8_t _b, uint8_t _g, uint8_t _r, uint8_t _a) {
  std::vector<uint8_t> p(size_t(_w) * _h * 4);
  for (size_t i = 0; i < p.size(); i += 4) p[i] = _b, p[i + 1] = _g, p[i + 2] = _r, p[i + 3] = _a;
  return p;
}

}  // namespace

TEST(Dxt, BlockCountsPerFormat) {
  // DXT1 takes 8 bytes for a 4x4 block, DXT3 and DXT5 take 16: 16x8 in DXT5 is 4 x 2 blocks, 128
  // bytes. Images of 2x2 and 1x1 still fill one whole block.
  const struct {
    dxt::texture_format_e format;
    int w, h;
    size_t bytes;
  } cases[] = {
      {dxt::texture_dxt1, 8, 8, 32},   {dxt::texture_dxt1_alpha, 8, 4, 16}, {dxt::texture_dxt3, 4, 4, 16},
      {dxt::texture_dxt5, 16, 8, 128}, {dxt::texture_dxt1, 2, 2, 8},        {dxt::texture_dxt5, 1, 1, 16},
  };
  for (const auto& c : cases) {
    collected_c out;
    const std::vector<uint8_t> pixels = solid(c.w, c.h, 10, 20, 30, 255);
    EXPECT_EQ(dxt::compress(pixels.data(), c.w, c.h, c.w * 4, options(c.format, out), 4, collect), dxt::result_ok);
    EXPECT_EQ(out.bytes.size(), c.bytes) << c.format << " " << c.w << "x" << c.h;
  }
}

TEST(Dxt, OpaqueDxt1IgnoresAlphaByte) {
  // An X8R8G8B8 source may hold anything in its fourth byte; opaque DXT1 must not make it transparent.
  collected_c out;
  const std::vector<uint8_t> pixels = solid(4, 4, 200, 100, 50, 0);
  auto o = options(dxt::texture_dxt1, out);
  o.opaqueInput = true;
  ASSERT_EQ(dxt::compress(pixels.data(), 4, 4, 16, o, 4, collect), dxt::result_ok);
  uint8_t rgba[64];
  squish::Decompress(rgba, out.bytes.data(), squish::kDxt1);
  EXPECT_EQ(rgba[3], 255);
}

TEST(Dxt, OneBitAlphaThreshold) {
  collected_c out;
  std::vector<uint8_t> pixels = solid(4, 4, 0, 0, 255, 255);
  pixels[3] = 127;  // first pixel below the threshold
  pixels[7] = 128;  // second at it
  ASSERT_EQ(dxt::compress(pixels.data(), 4, 4, 16, options(dxt::texture_dxt1_alpha, out), 4, collect),
            dxt::result_ok);
  uint8_t rgba[64];
  squish::Decompress(rgba, out.bytes.data(), squish::kDxt1);
  // Index 3 is the alpha of pixel 0 and index 7 that of pixel 1.
  EXPECT_EQ(rgba[3], 0);
  EXPECT_EQ(rgba[7], 255);
}

TEST(Dxt, RejectsWhatTheLayerDoesNotOffer) {
  collected_c out;
  const std::vector<uint8_t> pixels = solid(8, 8, 1, 2, 3, 4);
  auto o = options(dxt::texture_dxt5, out);
  // Width 6 is refused although the pitch of 32 covers its 24 bytes a row.
  EXPECT_EQ(dxt::compress(pixels.data(), 6, 8, 32, o, 4, collect), dxt::result_bad_arguments);
  EXPECT_EQ(dxt::compress(nullptr, 8, 8, 32, o, 4, collect), dxt::result_bad_arguments);
  EXPECT_EQ(dxt::compress(pixels.data(), 8, 8, 32, o, 3, collect), dxt::result_unsupported);
  o.mipMapGeneration = dxt::mipmaps_generate;
  EXPECT_EQ(dxt::compress(pixels.data(), 8, 8, 32, o, 4, collect), dxt::result_unsupported);
  // A non-zero result of the callback comes back unchanged as the result of compress.
  EXPECT_EQ(dxt::compress(pixels.data(), 8, 8, 32, options(dxt::texture_dxt5, out), 4, refuse), 7);
}

TEST(Dxt, PitchSkipsRowPadding) {
  // A 4x4 image inside rows of 8 pixels: the padding (bright red) must not leak into the block.
  collected_c out;
  std::vector<uint8_t> pixels = solid(8, 4, 0, 0, 255, 255);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = &pixels[(y * 8 + x) * 4];
      p[0] = 255, p[1] = 0, p[2] = 0;
    }
  }
  ASSERT_EQ(dxt::compress(pixels.data(), 4, 4, 32, options(dxt::texture_dxt3, out), 4, collect), dxt::result_ok);
  uint8_t rgba[64];
  squish::Decompress(rgba, out.bytes.data(), squish::kDxt3);
  for (int i = 0; i < 16; ++i) {
    // Bounds instead of exact values, since block compression is lossy.
    EXPECT_LE(rgba[i * 4], 8);      // red
    EXPECT_GE(rgba[i * 4 + 2], 247);  // blue
  }
}
