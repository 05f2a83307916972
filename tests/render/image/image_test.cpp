/*
 * Checks the image classes through small in-memory images whose expected bytes are worked out by
 * hand. Format queries and sizes come first, then creation and filling, conversion between
 * formats, DXT decoding and encoding, and last the views that share a parent's pixels. A typical
 * test shapes an image, calls getPixels() to obtain storage, writes bytes, converts and compares
 * raw memory. That call matters to the order: an image with no pixels yet is only relabelled by
 * changeFormat, so a conversion test must touch the pixels first.
 */
#include "render/image/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "render/image/image_errors.h"

namespace {

// An image of one pixel holding the given bytes.
image_c pixel(format_e _format, std::initializer_list<uint8_t> _bytes) {
  // The list must be no longer than one pixel of the format, since the copy is not bounded by the
  // image size.
  image_c image(1, 1, _format);
  std::memcpy(image.getPixels(), _bytes.begin(), _bytes.size());
  return image;
}

// Reads straight on from the first pixel without skipping padding, so it suits packed images, and
// _count must stay within their data.
std::vector<uint8_t> bytesOf(const image_c& _image, size_t _count) {
  return std::vector<uint8_t>(_image.getPixels(), _image.getPixels() + _count);
}

// Gives the exception's text, or an empty string if nothing was thrown. The text is copied out
// because the exception object ends with the handler. Anything not derived from std::exception
// passes through and fails the test.
template <typename F>
std::string messageOf(F _f) {
  try {
    _f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Format, Tables) {
  const struct {
    format_e format;
    int bits;
    bool alpha, compressed;
    uint32_t d3d;
  } rows[] = {
      {FORMAT_NONE, 0, false, false, 0},
      {FORMAT_L8, 8, false, false, 50},
      {FORMAT_A8, 8, true, false, 28},
      {FORMAT_X8R8G8B8, 32, false, false, 22},
      {FORMAT_A8R8G8B8, 32, true, false, 21},
      {FORMAT_R5G6B5, 16, false, false, 23},
      {FORMAT_X1R5G5B5, 16, false, false, 24},
      {FORMAT_A1R5G5B5, 16, true, false, 25},
      {FORMAT_X4R4G4B4, 16, false, false, 30},
      {FORMAT_A4R4G4B4, 16, true, false, 26},
      {FORMAT_DXT1, 4, true, true, 0x31545844},
      {FORMAT_DXT3, 8, true, true, 0x33545844},
      {FORMAT_DXT5, 8, true, true, 0x35545844},
      {FORMAT_V8U8, 16, false, false, 60},
      {FORMAT_Q8W8V8U8, 32, false, false, 63},
  };
  // Each check prints the format number, because a failure inside the loop would otherwise not
  // tell which row it came from.
  for (const auto& r : rows) {
    EXPECT_EQ(getBitsPerPixel(r.format), r.bits) << r.format;
    EXPECT_EQ(hasAlpha(r.format), r.alpha) << r.format;
    EXPECT_EQ(isCompressed(r.format), r.compressed) << r.format;
    EXPECT_EQ(getD3DFormat(r.format), r.d3d) << r.format;
  }
}

TEST(Format, SizesAndValidity) {
  EXPECT_TRUE(isPowerOfTwo(1));
  EXPECT_TRUE(isPowerOfTwo(1024));
  // Zero needs its own case: the usual x & (x - 1) test gives 0 for it, just as for a real power
  // of two.
  EXPECT_FALSE(isPowerOfTwo(0));
  EXPECT_FALSE(isPowerOfTwo(-4));
  EXPECT_FALSE(isPowerOfTwo(12));

  // Padding is counted in pixels: (10 + 2) x 4 bytes = 48.
  EXPECT_EQ(getRowSize(10, 2, FORMAT_X8R8G8B8), 48u);
  EXPECT_EQ(getRowSize(5, 0, FORMAT_DXT1), 16u);  // two blocks of 8 bytes
  // Block formats take no row padding, and asking for it gives size 0.
  EXPECT_EQ(getRowSize(8, 1, FORMAT_DXT5), 0u);
  EXPECT_EQ(getDataSize(3, 5, FORMAT_R5G6B5), 30u);
  // A 2 x 2 image still occupies one whole 8-byte block.
  EXPECT_EQ(getDataSize(2, 2, FORMAT_DXT1), 8u);
  EXPECT_EQ(getDataSize(8, 4, FORMAT_DXT3), 32u);
  // Sizes never overflow 32 bits.
  EXPECT_EQ(getDataSize(65536, 65536, FORMAT_A8R8G8B8), size_t(1) << 34);

  EXPECT_TRUE(isValid(3, 5, 0, FORMAT_L8));
  EXPECT_FALSE(isValid(0, 5, 0, FORMAT_L8));
  EXPECT_FALSE(isValid(3, 5, -1, FORMAT_L8));
  EXPECT_FALSE(isValid(3, 5, 0, FORMAT_NONE));
  // Side 6 is refused for DXT1 although 3 x 5 passes for L8: only the block formats restrict the
  // sides. The next check refuses padding on a size that is otherwise valid.
  EXPECT_FALSE(isValid(6, 4, 0, FORMAT_DXT1));
  EXPECT_FALSE(isValid(4, 4, 4, FORMAT_DXT1));
  EXPECT_TRUE(isValid(4, 4, 0, FORMAT_DXT1));
}

TEST(Image, CreateAndLifeCycle) {
  image_c image;
  // A zero side does not throw; it leaves an invalid image. The 3 x 4 DXT1 below does throw.
  image.create(0, 4, FORMAT_L8);
  EXPECT_EQ(image.getWidth(), 0);
  EXPECT_FALSE(image.isValid());

  EXPECT_EQ(messageOf([&] { image.create(3, 4, FORMAT_DXT1); }), CREATE_ERROR);

  image.create(3, 4, FORMAT_R5G6B5);
  // Must be checked before getPixels(), which is what brings the pixels into being.
  EXPECT_FALSE(image.hasPixels());  // shaped
  uint8_t* pixels = image.getPixels();
  ASSERT_NE(pixels, nullptr);
  pixels[0] = 0x5A;
  image.create(3, 4, FORMAT_R5G6B5);  // same shape: contents stay
  // The equal pointer shows that the storage was kept, and the byte that it was not cleared.
  EXPECT_EQ(image.getPixels(), pixels);
  EXPECT_EQ(image.getPixels()[0], 0x5A);

  image_c copy(image);
  EXPECT_EQ(copy.getPixels()[0], 0x5A);
  // Starts with another size and format so that assignment has to reshape it. A sub-image, by
  // contrast, refuses a source of another size.
  image_c other(2, 2, FORMAT_L8);
  other = image;
  EXPECT_EQ(other.getWidth(), 3);
  EXPECT_EQ(other.getFormat(), FORMAT_R5G6B5);
  EXPECT_EQ(other.getPixels()[0], 0x5A);

  image.release();
  EXPECT_EQ(image.getFormat(), FORMAT_NONE);
  EXPECT_FALSE(image.hasPixels());
}

TEST(Image, FillValues) {
  // The constructor takes red first, while 32-bit pixels lie in memory as blue, green, red, alpha.
  const bgra_c colour(0x12, 0x9A, 0xF0, 0xC0);  // r, g, b, a
  // Narrow channels keep their top bits and 16-bit pixels are stored low byte first. For R5G6B5
  // red 0x12 gives 2, green 0x9A gives 38 and blue 0xF0 gives 30, so the pixel is 0x14DE, stored
  // as DE 14. The L8 weights add up to 65536, so white stays 255; this colour gives 122.
  const struct {
    format_e format;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {FORMAT_L8, {uint8_t((0x12 * 19661 + 0x9A * 38666 + 0xF0 * 7209) >> 16)}},
      {FORMAT_A8, {0xC0}},
      {FORMAT_X8R8G8B8, {0xF0, 0x9A, 0x12, 0x00}},
      {FORMAT_A8R8G8B8, {0xF0, 0x9A, 0x12, 0xC0}},
      {FORMAT_R5G6B5, {uint8_t((0x26 << 5 | 0x1E) & 0xFF), uint8_t((0x02 << 11 | 0x26 << 5) >> 8)}},
      {FORMAT_A1R5G5B5, {uint8_t((0x13 << 5 | 0x1E) & 0xFF), uint8_t((0x8000 | 0x02 << 10 | 0x13 << 5) >> 8)}},
      // The X twin leaves bit 15 clear whatever the alpha.
      {FORMAT_X1R5G5B5, {uint8_t((0x13 << 5 | 0x1E) & 0xFF), uint8_t((0x02 << 10 | 0x13 << 5) >> 8)}},
      {FORMAT_X4R4G4B4, {0x9F, 0x01}},
      {FORMAT_A4R4G4B4, {0x9F, 0xC1}},
  };
  for (const auto& r : rows) {
    image_c image(3, 2, r.format);
    image.fill(colour);
    const size_t bytes = r.bytes.size();
    // All six pixels are compared, stepping by the length of the expected bytes, so a row must
    // list exactly one full pixel.
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(std::vector<uint8_t>(image.getPixels() + i * bytes, image.getPixels() + (i + 1) * bytes), r.bytes)
          << r.format;
    }
  }
  image_c dxt(4, 4, FORMAT_DXT1);
  EXPECT_EQ(messageOf([&] { dxt.fill(colour); }), FILL_ERROR);
}

TEST(Convert, TableOfValues) {
  // Pixels are listed as they lie in memory, low byte first. L8 200 becomes 25, 50, 25 in R5G6B5,
  // which is 0xCE59. Conversions to and from the signed formats flip the top bit, so 128 becomes 0
  // and 255 becomes 0x7F, and red and blue change places between X8R8G8B8 and Q8W8V8U8.
  const struct {
    format_e from;
    std::vector<uint8_t> in;
    format_e to;
    std::vector<uint8_t> out;
  } rows[] = {
      // L8 200 to A8R8G8B8: grey in B, G, R and alpha 0.
      {FORMAT_L8, {200}, FORMAT_A8R8G8B8, {200, 200, 200, 0}},
      {FORMAT_L8, {200}, FORMAT_R5G6B5, {0x59, 0xCE}},
      // White R5G6B5 to X8R8G8B8: 255s and 0 in the unused byte.
      {FORMAT_R5G6B5, {0xFF, 0xFF}, FORMAT_X8R8G8B8, {255, 255, 255, 0}},
      // R = 16 expands to 131, not the rounded 132.
      {FORMAT_R5G6B5, {0x00, 0x80}, FORMAT_X8R8G8B8, {0, 0, 131, 0}},
      // 5-bit 3 becomes 24.
      {FORMAT_R5G6B5, {0x03, 0x00}, FORMAT_A8R8G8B8, {24, 0, 0, 0}},
      // A1R5G5B5 with bit 15 to A4R4G4B4: alpha nibble 15.
      {FORMAT_A1R5G5B5, {0x00, 0x80}, FORMAT_A4R4G4B4, {0x00, 0xF0}},
      // 5 to 6 bits: (c * 1053) >> 9; G = 17 becomes 34.
      {FORMAT_X1R5G5B5, {0x20, 0x02}, FORMAT_R5G6B5, {0x40, 0x04}},
      // 4 to 5 bits: (c << 1) | (c >> 3); 15 becomes 31 and 9 becomes 19.
      {FORMAT_X4R4G4B4, {0x9F, 0x00}, FORMAT_A1R5G5B5, {0x7F, 0x02}},
      {FORMAT_A8R8G8B8, {10, 20, 30, 40}, FORMAT_L8, {uint8_t((30 * 19661 + 20 * 38666 + 10 * 7209) >> 16)}},
      {FORMAT_A8R8G8B8, {0x10, 0x80, 0xFF, 0x00}, FORMAT_V8U8, {0x7F, 0x00}},
      {FORMAT_X8R8G8B8, {1, 2, 3, 4}, FORMAT_Q8W8V8U8, {3 ^ 128, 2 ^ 128, 1 ^ 128, 4 ^ 128}},
      {FORMAT_Q8W8V8U8, {3, 2, 1, 4}, FORMAT_X8R8G8B8, {1 ^ 128, 2 ^ 128, 3 ^ 128, 4 ^ 128}},
      {FORMAT_Q8W8V8U8, {3, 2, 1, 4}, FORMAT_V8U8, {3, 2}},
      // The unused bit of X1R5G5B5 is written 0, also from a source with full alpha.
      {FORMAT_A8R8G8B8, {0xFF, 0xFF, 0xFF, 0xFF}, FORMAT_X1R5G5B5, {0xFF, 0x7F}},
      {FORMAT_A4R4G4B4, {0xFF, 0xFF}, FORMAT_X1R5G5B5, {0xFF, 0x7F}},
      {FORMAT_A1R5G5B5, {0x00, 0x80}, FORMAT_X4R4G4B4, {0x00, 0x00}},
  };
  for (const auto& r : rows) {
    image_c image(1, 1, r.from);
    // Writing through getPixels() also makes the image hold pixels; without them changeFormat
    // would convert nothing.
    std::memcpy(image.getPixels(), r.in.data(), r.in.size());
    image.changeFormat(r.to, 0.75f);
    EXPECT_EQ(image.getFormat(), r.to);
    EXPECT_EQ(bytesOf(image, r.out.size()), r.out) << r.from << " -> " << r.to;
  }
}

TEST(Convert, TwinsAreRelabelled) {
  image_c image = pixel(FORMAT_X8R8G8B8, {1, 2, 3, 77});
  const uint8_t* before = image.getPixels();
  // The fourth byte is unused in the source and becomes alpha as it stands, here 77, because no
  // pixel is rewritten.
  image.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  EXPECT_EQ(image.getPixels(), before);
  EXPECT_EQ(bytesOf(image, 4), (std::vector<uint8_t>{1, 2, 3, 77}));

  image_c a8 = pixel(FORMAT_A8, {9});
  a8.changeFormat(FORMAT_L8, 0.75f);
  EXPECT_EQ(a8.getFormat(), FORMAT_L8);
}

TEST(Convert, UnsupportedPairsThrowAndKeepTheImage) {
  for (format_e to : {FORMAT_X8R8G8B8, FORMAT_R5G6B5, FORMAT_DXT1}) {
    image_c a8(4, 4, FORMAT_A8);
    // The fill gives the image pixels, without which changeFormat would relabel it instead of
    // throwing. A8 stores just the alpha, 5, which must survive the failed call.
    a8.fill(bgra_c(0, 0, 0, 5));
    EXPECT_EQ(messageOf([&] { a8.changeFormat(to, 0.75f); }), CHANGE_FORMAT_ERROR);
    EXPECT_EQ(a8.getFormat(), FORMAT_A8);
    EXPECT_EQ(a8.getPixels()[0], 5);
  }
  image_c uv(1, 1, FORMAT_V8U8);
  // Called for its effect alone: it gives the image pixels, so the conversion is really attempted.
  uv.getPixels();
  EXPECT_EQ(messageOf([&] { uv.changeFormat(FORMAT_X8R8G8B8, 0.75f); }), CHANGE_FORMAT_ERROR);
  image_c grey = pixel(FORMAT_L8, {1});
  // The converting constructor refuses an unsupported pair too, and the exception type is checked
  // here rather than the text.
  EXPECT_THROW(image_c(grey, FORMAT_V8U8, 0.75f), std::invalid_argument);
}

TEST(Convert, ShapedImageIsOnlyRelabelled) {
  image_c image(8, 8, FORMAT_A8);
  // With no pixels there is nothing to convert, so the call sets the format and must not allocate.
  image.changeFormat(FORMAT_DXT5, 0.75f);
  EXPECT_EQ(image.getFormat(), FORMAT_DXT5);
  EXPECT_FALSE(image.hasPixels());
}

TEST(Dxt, HandMadeBlocks) {
  // DXT1 with c0 <= c1: index 2 is the average, index 3 transparent black.
  image_c dxt1(4, 4, FORMAT_DXT1);
  // A colour block holds c0 and c1 as 565 values, low byte first, then one byte of 2-bit indices
  // per row with the leftmost pixel in the lowest bits. 0xE4 is 11 10 01 00, hence 0, 1, 2, 3.
  const uint8_t block1[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0x00, 0x00, 0x00};  // indices 0,1,2,3 in row 0
  std::memcpy(dxt1.getPixels(), block1, 8);
  dxt1.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  // Fetched after the conversion, because 8 bytes of block data have become 64 bytes of pixels and
  // an earlier pointer may no longer hold.
  const uint8_t* p = dxt1.getPixels();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 16),
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 127, 127, 127, 255, 0, 0, 0, 0}));

  // DXT1 with c0 > c1: thirds.
  image_c four(4, 4, FORMAT_DXT1);
  const uint8_t block2[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0x00, 0x00, 0x00};
  std::memcpy(four.getPixels(), block2, 8);
  four.changeFormat(FORMAT_X8R8G8B8, 0.75f);
  p = four.getPixels();
  // Index 2 is (2 x 255 + 0 + 1) / 3 = 170 and index 3 is (255 + 0 + 1) / 3 = 85. Decoding writes
  // 255 to the unused byte, whereas R5G6B5 to X8R8G8B8 writes 0.
  EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 16), (std::vector<uint8_t>{170, 170, 170, 255, 85, 85, 85, 255}));

  // DXT1 with c0 == c1 takes the three-colour rule: index 3 is transparent black.
  image_c same(4, 4, FORMAT_DXT1);
  const uint8_t block7[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xE4, 0x00, 0x00, 0x00};
  std::memcpy(same.getPixels(), block7, 8);
  same.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  p = same.getPixels();
  EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 16), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));

  // DXT3: explicit alpha nibble x 17; colour always four-colour.
  image_c dxt3(4, 4, FORMAT_DXT3);
  // Eight bytes of alpha come first, low nibble for the left pixel, so 0x5A gives 170 and then 85.
  // In the colour half c0 is below c1, which in DXT1 would make index 3 transparent black; here it
  // must still give 170.
  uint8_t block3[16] = {0x5A, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0x04, 0x03, 0, 0};
  std::memcpy(dxt3.getPixels(), block3, 16);
  dxt3.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  p = dxt3.getPixels();
  EXPECT_EQ(p[3], 0xA * 17);
  EXPECT_EQ(p[7], 0x5 * 17);
  EXPECT_EQ(std::vector<uint8_t>(p + 4, p + 7), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(p[4 * 4 + 0], 170);  // second row, index 3 = (c0 + 2 c1 + 1) / 3

  // DXT5 with a0 > a1 (eight alphas) and a0 <= a1 (six plus 0 and 255).
  image_c dxt5(4, 4, FORMAT_DXT5);
  // Two alpha endpoints are followed by six bytes of 3-bit indices, filled from the lowest bit up.
  // The interpolated results below are 186, 171 and 114.
  uint8_t block5[16] = {200, 100, 0xD1, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // indices 1, 2, 3, 7 for the first four pixels: 001 010 011 111 = 0b111011010001
  std::memcpy(dxt5.getPixels(), block5, 16);
  dxt5.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  p = dxt5.getPixels();
  EXPECT_EQ(p[3], 100);
  EXPECT_EQ(p[7], (6 * 200 + 100 + 3) / 7);
  EXPECT_EQ(p[11], (5 * 200 + 2 * 100 + 3) / 7);
  EXPECT_EQ(p[15], (200 + 6 * 100 + 3) / 7);

  image_c six(4, 4, FORMAT_DXT5);
  uint8_t block6[16] = {10, 20, 0xF0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // indices 0, 6, 7, 7: 000 110 111 111 -> 0b111111110000
  std::memcpy(six.getPixels(), block6, 16);
  six.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  p = six.getPixels();
  // With a0 <= a1 indices 6 and 7 are the fixed alphas 0 and 255, whatever the endpoints.
  EXPECT_EQ(p[3], 10);
  EXPECT_EQ(p[7], 0);
  EXPECT_EQ(p[11], 255);
}

// Endpoints whose weighted sums do not divide evenly show the rounding terms: + 1 in thirds of the
// four-colour rule, + 3 in sevenths and + 2 in fifths of the alpha rules.
TEST(Dxt, InterpolationRoundsAsTheRulesSay) {
  // c0 = white (0xFFFF), c1 = R 16, G 2, B 2, expanded to 131, 8 and 16; indices 0, 1, 2, 3.
  image_c dxt1(4, 4, FORMAT_DXT1);
  const uint8_t block1[8] = {0xFF, 0xFF, 0x42, 0x80, 0xE4, 0x00, 0x00, 0x00};
  std::memcpy(dxt1.getPixels(), block1, 8);
  dxt1.changeFormat(FORMAT_X8R8G8B8, 0.75f);
  const uint8_t* p = dxt1.getPixels();
  // Green at index 2 shows the rounding term: 519 / 3 = 173, where 518 / 3 would give 172. Blue at
  // index 3 does the same with 96 against 95.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 16),
            (std::vector<uint8_t>{255, 255, 255, 255, 16, 8, 131, 255,
                                  (2 * 255 + 16 + 1) / 3, (2 * 255 + 8 + 1) / 3, (2 * 255 + 131 + 1) / 3, 255,
                                  (255 + 2 * 16 + 1) / 3, (255 + 2 * 8 + 1) / 3, (255 + 2 * 131 + 1) / 3, 255}));

  // DXT5 with every index once, in order, in the first eight pixels.
  const auto alphas = [](uint8_t _a0, uint8_t _a1) {
    image_c dxt5(4, 4, FORMAT_DXT5);
    uint8_t block[16] = {_a0, _a1};
    uint32_t indices = 0;
    // Index k sits at bit 3k, so pixel k uses alpha k. The sum is 0xFAC688, stored low byte first
    // as 88 C6 FA; the zeros after it give the other eight pixels index 0.
    for (uint32_t k = 0; k < 8; ++k) indices |= k << (3 * k);
    block[2] = uint8_t(indices);
    block[3] = uint8_t(indices >> 8);
    block[4] = uint8_t(indices >> 16);
    std::memcpy(dxt5.getPixels(), block, 16);
    dxt5.changeFormat(FORMAT_A8R8G8B8, 0.75f);
    std::vector<int> out;
    for (int k = 0; k < 8; ++k) out.push_back(dxt5.getPixels()[4 * k + 3]);
    return out;
  };
  // a0 > a1 selects sevenths. Index 2 is 1303 / 7 = 186; without the + 3 it would be 185.
  const int a0 = 200, a1 = 100;
  EXPECT_EQ(alphas(a0, a1), (std::vector<int>{a0, a1, (6 * a0 + a1 + 3) / 7, (5 * a0 + 2 * a1 + 3) / 7,
                                              (4 * a0 + 3 * a1 + 3) / 7, (3 * a0 + 4 * a1 + 3) / 7,
                                              (2 * a0 + 5 * a1 + 3) / 7, (a0 + 6 * a1 + 3) / 7}));
  // b0 <= b1 selects fifths. Index 2 is 65 / 5 = 13; without the + 2 it would be 12.
  const int b0 = 10, b1 = 23;
  EXPECT_EQ(alphas(b0, b1), (std::vector<int>{b0, b1, (4 * b0 + b1 + 2) / 5, (3 * b0 + 2 * b1 + 2) / 5,
                                              (2 * b0 + 3 * b1 + 2) / 5, (b0 + 4 * b1 + 2) / 5, 0, 255}));
}

TEST(Dxt, SmallImagesWriteOnlyCoveredPixels) {
  // The source is a full block of 16 pixels, but the result has room for two, so decoding must
  // stop at the image edges.
  image_c dxt(2, 1, FORMAT_DXT1);
  const uint8_t white[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::memcpy(dxt.getPixels(), white, 8);
  image_c out(dxt, FORMAT_X8R8G8B8, 0.75f);
  EXPECT_EQ(out.getWidth(), 2);
  EXPECT_EQ(out.getHeight(), 1);
  EXPECT_EQ(out.getPixels()[7], 255);
}

TEST(Dxt, EncodeDecodeRoundTrip) {
  // A solid colour made of 565 values survives compression within 1 per channel, in every format
  // and at both qualities.
  const uint8_t r = (0x1A * 2106) >> 8, g = (0x2B * 1037) >> 8, b = (0x05 * 2106) >> 8;
  // The colour is red 213, green 174, blue 41, each the expansion of a 5- or 6-bit value, so the
  // endpoints can hold it without loss.
  for (format_e target : {FORMAT_DXT1, FORMAT_DXT3, FORMAT_DXT5}) {
    for (float quality : {0.25f, 0.75f}) {
      image_c image(8, 8, FORMAT_A8R8G8B8);
      image.fill(bgra_c(r, g, b, 255));
      image.changeFormat(target, quality);
      // Stops the test if nothing was compressed, since the comparison below would then pass on
      // untouched pixels.
      ASSERT_EQ(image.getFormat(), target);
      image.changeFormat(FORMAT_A8R8G8B8, quality);
      const uint8_t* p = image.getPixels();
      for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(p[i * 4], b, 1);
        EXPECT_NEAR(p[i * 4 + 1], g, 1);
        EXPECT_NEAR(p[i * 4 + 2], r, 1);
        EXPECT_EQ(p[i * 4 + 3], 255);
      }
    }
  }
}

TEST(Dxt, GradientStaysWithinBlockError) {
  // A 16 x 16 gradient along x: within each block the colours lie on a line, which DXT's four
  // colours follow to within 8 per channel.
  image_c image(16, 16, FORMAT_X8R8G8B8);
  uint8_t* p = image.getPixels();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* q = p + (y * 16 + x) * 4;
      // The largest x is 15, so blue ends at 240 and red at 195 and no channel wraps around.
      q[0] = uint8_t(x * 16), q[1] = uint8_t(x * 8), q[2] = uint8_t(255 - x * 4), q[3] = 0;
    }
  }
  // Must be copied before the conversions, which change the image in place.
  const image_c original(image);
  image.changeFormat(FORMAT_DXT1, 0.75f);
  image.changeFormat(FORMAT_X8R8G8B8, 0.75f);
  int worst = 0;
  for (int i = 0; i < 16 * 16 * 4; ++i) {
    // The fourth byte is skipped: it is 0 in the source, but DXT decoding sets it to 255.
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(image.getPixels()[i]) - int(original.getPixels()[i])));
  }
  EXPECT_LE(worst, 8);
}

TEST(Dxt, NonPowerOfTwoDestinationIsLeftUnconverted) {
  image_c image(6, 4, FORMAT_X8R8G8B8);
  image.fill(bgra_c(1, 2, 3, 4));
  // Unlike an unsupported pair, this does not throw; the caller learns of it from isValid().
  image.changeFormat(FORMAT_DXT1, 0.75f);
  EXPECT_FALSE(image.isValid());
}

TEST(SubImage, ClampsAndViews) {
  image_c parent(64, 64, FORMAT_L8);
  parent.fill(bgra_c(0, 0, 0, 0));
  // The size is cut to what remains of the parent, 64 - 10 = 54, and the padding is the rest of
  // each parent row, 64 - 54 = 10.
  sub_image_c view(parent, 10, 10, 100, 100);
  EXPECT_EQ(view.getWidth(), 54);
  EXPECT_EQ(view.getHeight(), 54);
  EXPECT_EQ(view.getPadding(), 10);
  EXPECT_EQ(view.getPixels(), parent.getPixels() + 10 + 10 * 64);

  view.fill(bgra_c(255, 255, 255, 255));
  // The pixels just left of and just above the view must stay 0, while its first and last pixels
  // are filled.
  EXPECT_EQ(parent.getPixels()[9 + 10 * 64], 0);
  EXPECT_EQ(parent.getPixels()[10 + 10 * 64], 255);
  EXPECT_EQ(parent.getPixels()[63 + 63 * 64], 255);
  EXPECT_EQ(parent.getPixels()[10 + 9 * 64], 0);

  // A view of the view keeps the padding of the rows it lies in: 64 - 4 = 60 bytes after its 4.
  sub_image_c inner(view, 2, 3, 4, 4);
  EXPECT_EQ(inner.getPadding(), 60);
  // The corner is relative to the view: 10 + 2 = 12 across and 10 + 3 = 13 down in the parent.
  EXPECT_EQ(inner.getPixels(), parent.getPixels() + 12 + 13 * 64);
  inner.fill(bgra_c(7, 7, 7, 7));
  // Pixel (15, 16) is the last one of the inner view; its right neighbour still has the outer
  // view's 255.
  EXPECT_EQ(parent.getPixels()[15 + 16 * 64], 7);
  EXPECT_EQ(parent.getPixels()[16 + 16 * 64], 255);

  // Negative corners are clamped to 0.
  sub_image_c corner(parent, -5, -7, 4, 4);
  EXPECT_EQ(corner.getPixels(), parent.getPixels());
  // Moving the corner to 0 does not shorten the rectangle: the width stays 4.
  EXPECT_EQ(corner.getWidth(), 4);

  image_c dxt(4, 4, FORMAT_DXT1);
  EXPECT_EQ(messageOf([&] { sub_image_c s(dxt, 0, 0, 2, 2); }), SUB_IMAGE_ERROR);
  image_c empty;
  // A view of an image without a shape is invalid but does not throw, unlike a view of a block
  // format.
  sub_image_c none(empty, 0, 0, 2, 2);
  EXPECT_FALSE(none.isValid());
}

TEST(SubImage, AssignmentCopiesIntoTheRectangle) {
  image_c parent(4, 4, FORMAT_X8R8G8B8);
  parent.fill(bgra_c(0, 0, 0, 0));
  sub_image_c view(parent, 1, 1, 2, 2);
  image_c patch(2, 2, FORMAT_X8R8G8B8);
  patch.fill(bgra_c(9, 9, 9, 0));
  // Copies pixels through to the parent; the view stays on its rectangle, so the sizes must match.
  view = patch;
  EXPECT_EQ(parent.getPixels()[(1 * 4 + 1) * 4], 9);
  EXPECT_EQ(parent.getPixels()[(2 * 4 + 2) * 4], 9);
  EXPECT_EQ(parent.getPixels()[(2 * 4 + 3) * 4], 0);

  // A copy of a view is a packed image of its own.
  image_c copy(view);
  EXPECT_EQ(copy.getPadding(), 0);
  // Byte 12 starts the fourth pixel of a packed 2 x 2 image; with the parent's row length that
  // pixel would start at byte 20.
  EXPECT_EQ(copy.getPixels()[12], 9);

  image_c wrong(3, 2, FORMAT_X8R8G8B8);
  EXPECT_EQ(messageOf([&] { view = wrong; }), SUB_ASSIGN_ERROR);
}

TEST(SubImage, ModifyingSlotsThrowLogicErrors) {
  image_c parent(8, 8, FORMAT_L8);
  sub_image_c view(parent, 0, 0, 4, 4);
  // The calls go through the base type, so the refusals must also hold for code that knows just an
  // image_c.
  image_c& base = view;
  const int mask[3][3] = {};
  // The calls are wrapped so that each one runs inside the try block of the loop.
  const struct {
    std::function<void()> call;
    const char* text;
  } rows[] = {
      {[&] { base.create(1, 1, FORMAT_L8); }, SUB_CREATE_ERROR},
      {[&] { base.release(); }, SUB_RELEASE_ERROR},
      {[&] { base.changeFormat(FORMAT_X8R8G8B8, 1); }, SUB_CHANGE_FORMAT_ERROR},
      {[&] { base.makeNormalMap(FORMAT_X8R8G8B8, true); }, SUB_NORMAL_MAP_ERROR},
      {[&] { base.scale(2, 2, RESAMPLE_POINT); }, SUB_SCALE_ERROR},
      {[&] { base.filter(mask, true, true); }, SUB_FILTER_ERROR},
      {[&] { base.load("x.png"); }, SUB_LOAD_PATH_ERROR},
  };
  for (const auto& r : rows) {
    try {
      r.call();
      // Reached when a call returns without throwing; the failure is recorded and the remaining
      // rows still run.
      ADD_FAILURE() << r.text;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
  }
  EXPECT_EQ(view.getWidth(), 4);
}

TEST(Bgra, FromFloatColour) {
  // Out-of-range input is clamped, -1 to 0. The last check rules out plain truncation of 0.25 x
  // 255 = 63.75, which would give 63.
  const bgra_c c(color_c(0.5f, -1.0f, 1.0f), 0.999f);
  EXPECT_EQ(c.r, 128);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 255);
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ(bgra_c(color_c(0.25f), 0.0f).g, 64);
}
