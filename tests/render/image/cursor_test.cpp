#include "render/image/cursor.h"

#include <gtest/gtest.h>

#include "memory_files.h"
#include "render/image/image.h"
#include "render/image/shared_image.h"
#include "tests/foundation/stream_capture.h"

namespace {

// Records what the cursor code asks of the window layer.
class fake_backend_c : public cursor_backend_c {
 public:
  void getCursorSize(int& _width, int& _height) const override {
    _width = size;
    _height = size;
  }
  void* createCursor(const cursor_bits_c& _bits, int _hotX, int _hotY) override {
    bits = _bits;
    hotX = _hotX;
    hotY = _hotY;
    ++created;
    return &created;
  }
  void destroyCursor(void* _cursor) override { destroyed.push_back(_cursor); }
  void setCursor(void* _cursor) override { shown.push_back(_cursor); }
  void* getSystemCursor(int _index) override { return &system[_index]; }

  int size = 32;
  cursor_bits_c bits;
  int hotX = -1, hotY = -1, created = 0;
  std::vector<void*> destroyed, shown;
  int system[SYSTEM_CURSOR_COUNT] = {};
};

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override { setCursorBackend(&backend); }
  void TearDown() override {
    setCursorBackend(nullptr);
    purgeImageCache();
  }
  void addImage(const char* _name, const image_c& _image) {
    std::vector<uint8_t> bytes;
    _image.saveToMemory(bytes, image_base_c::TYPE_PNG, 1.0f, _name);
    files.add(_name, bytes);
  }
  memory_files_c files;
  fake_backend_c backend;
};

}  // namespace

TEST(CursorBits, ColourAndMaskRows) {
  // 3 x 2: row 0 opaque red, transparent, opaque black; row 1 all transparent.
  image_c image(3, 2, FORMAT_A8R8G8B8);
  const uint8_t px[24] = {0, 0, 255, 255, 9, 9, 9, 0, 0, 0, 0, 255,  //
                          1, 1, 1, 0,     2, 2, 2, 0, 3, 3, 3, 0};
  std::memcpy(image.getPixels(), px, 24);
  const cursor_bits_c bits = makeCursorBits(image);
  ASSERT_EQ(bits.colourRowBytes(), 12u);  // 9 bytes padded to 12
  ASSERT_EQ(bits.maskRowBytes(), 2u);      // 1 byte padded to an even count
  EXPECT_EQ(std::vector<uint8_t>(bits.colour.begin(), bits.colour.begin() + 12),
            (std::vector<uint8_t>{0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bits.colour.begin() + 12, bits.colour.end()), std::vector<uint8_t>(12, 0));
  // Row 0: bits 0 and 2 clear (opaque), bit 1 and the unused bits set.
  EXPECT_EQ(bits.mask, (std::vector<uint8_t>{0x5F, 0xFF, 0xFF, 0xFF}));
}

// Only alpha 0 is transparent; a pixel of any other alpha keeps its blue, green and red bytes in
// that order and clears its mask bit.
TEST(CursorBits, OnlyAlphaZeroIsTransparent) {
  const uint8_t alphas[] = {0, 1, 127, 254, 255};
  image_c image(5, 1, FORMAT_A8R8G8B8);
  for (int x = 0; x < 5; ++x) {
    uint8_t* p = image.getPixels() + 4 * x;
    p[0] = uint8_t(10 + x), p[1] = uint8_t(20 + x), p[2] = uint8_t(30 + x), p[3] = alphas[x];
  }
  const cursor_bits_c bits = makeCursorBits(image);
  for (int x = 0; x < 5; ++x) {
    const bool opaque = alphas[x] != 0;
    EXPECT_EQ(bits.colour[3 * x], opaque ? 10 + x : 0) << int(alphas[x]);
    EXPECT_EQ(bits.colour[3 * x + 1], opaque ? 20 + x : 0) << int(alphas[x]);
    EXPECT_EQ(bits.colour[3 * x + 2], opaque ? 30 + x : 0) << int(alphas[x]);
  }
  // Bit 0 set (transparent), bits 1 to 4 clear, the unused bits 5 to 7 set.
  EXPECT_EQ(bits.mask, (std::vector<uint8_t>{0x87, 0xFF}));
}

// The image is scaled to the cursor size bicubically: an 8 x 8 checkerboard of greys made a
// 32 x 32 cursor gives the bicubic scaling's bytes, which the bilinear and point scalings do not.
TEST_F(Cursor, TheImageIsScaledBicubically) {
  image_c image(8, 8, FORMAT_A8R8G8B8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t v = uint8_t((x + y) % 2 ? 40 + 20 * x : 220 - 10 * y);
      uint8_t* p = image.getPixels() + y * image.getRowSize() + 4 * x;
      p[0] = v, p[1] = uint8_t(255 - v), p[2] = uint8_t(v / 2), p[3] = 255;
    }
  addImage("cursors/checks.png", image);
  cursor_c cursor("cursors/checks.png", 0, 0);
  const shared_image_c cached("cursors/checks.png");
  auto scaled = [&](resample_e _resample) {
    image_c copy(cached.getImage(), FORMAT_A8R8G8B8, 0.75f);
    copy.scale(32, 32, _resample);
    return makeCursorBits(copy).colour;
  };
  const std::vector<uint8_t> bicubic = scaled(RESAMPLE_BICUBIC);
  ASSERT_NE(bicubic, scaled(RESAMPLE_BILINEAR));
  ASSERT_NE(bicubic, scaled(RESAMPLE_POINT));
  EXPECT_EQ(backend.bits.colour, bicubic);
}

TEST_F(Cursor, HotSpotScalesWithTheImage) {
  image_c image(64, 64, FORMAT_A8R8G8B8);
  image.fill(bgra_c(0, 0, 0, 255));
  addImage("cursors/arrow.png", image);
  {
    cursor_c cursor("cursors/arrow.png", 10, 20);
    EXPECT_EQ(backend.hotX, 5);
    EXPECT_EQ(backend.hotY, 10);
    EXPECT_EQ(backend.bits.width, 32);
    EXPECT_EQ(backend.bits.height, 32);
    // Opaque black shows black: colour 0 with the mask clear.
    EXPECT_EQ(backend.bits.mask[0], 0);
    EXPECT_EQ(backend.bits.colour[0], 0);
    cursor.apply();
    ASSERT_EQ(backend.shown.size(), 1u);
    EXPECT_EQ(backend.shown[0], cursor.getHandle());
  }
  EXPECT_EQ(backend.destroyed.size(), 1u);  // destruction frees the handle

  // The cached image was not changed by the cursor's conversion and scaling.
  const shared_image_c cached("cursors/arrow.png");
  EXPECT_EQ(cached.getImage().getWidth(), 64);

  backend.size = 48;
  cursor_c same("cursors/arrow.png", 10, 20);
  EXPECT_EQ(backend.hotX, 7);
  EXPECT_EQ(backend.hotY, 15);
}

TEST_F(Cursor, TransparentPixelsShowTheScreen) {
  image_c image(32, 32, FORMAT_A8R8G8B8);
  image.fill(bgra_c(200, 100, 50, 0));
  addImage("clear.png", image);
  cursor_c cursor("clear.png", 0, 0);
  EXPECT_EQ(backend.hotX, 0);
  for (uint8_t m : backend.bits.mask) EXPECT_EQ(m, 0xFF);
  for (uint8_t c : backend.bits.colour) EXPECT_EQ(c, 0);
  cursor.destroy();
  cursor.destroy();
  EXPECT_EQ(backend.destroyed.size(), 1u);
}

TEST_F(Cursor, SystemCursors) {
  setSystemCursor(0);
  setSystemCursor(14);
  setSystemCursor(15);  // out of range: nothing
  setSystemCursor(-1);
  ASSERT_EQ(backend.shown.size(), 2u);
  EXPECT_EQ(backend.shown[0], nullptr);  // hidden
  EXPECT_EQ(backend.shown[1], &backend.system[14]);
}

TEST(CursorWithoutVideo, BuildsNothingVisible) {
  // The game window's cursors before any window exists: nothing is made or shown, nothing fails.
  memory_files_c files;
  stream_capture_c errors(std::cerr);
  cursor_c cursor("missing.png", 3, 3);
  EXPECT_EQ(cursor.getHandle(), nullptr);
  EXPECT_EQ(cursor.getHotX(), 1);  // the 64 x 64 placeholder scaled to 32 x 32
  cursor.apply();
  setSystemCursor(2);
  purgeImageCache();
}
