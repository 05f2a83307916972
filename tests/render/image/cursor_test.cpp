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
