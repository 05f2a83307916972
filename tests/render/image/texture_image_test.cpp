#include "render/image/texture_image.h"

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "render/image/dds_file.h"
#include "tests/foundation/stream_capture.h"

namespace {


// Restores the reduction settings after a test.
class reduction_settings_c {
 public:
  ~reduction_settings_c() {
    clearTextureFilters();
    setMaxTextureResolution(2147483647u);
  }
};

// A DDS file of `_faces` faces, each with a full chain when `_mipmaps`; every level is filled with
// its level number so that a test can tell which level it got.
std::vector<uint8_t> makeDds(int _w, int _h, format_e _format, bool _mipmaps, bool _cube) {
  texture_image_c texture(_w, _h, _format, _mipmaps, _cube);
  std::vector<uint8_t> out;
  writeDdsHeader(out, texture.getImage(0, 0), texture.getLevelCount(), _cube);
  for (int f = 0; f < texture.getFaceCount(); ++f) {
    for (int n = 0; n < texture.getLevelCount(); ++n) {
      image_c& level = texture.getImage(n, f);
      std::memset(level.getPixels(), n + 16 * f, level.getDataSize());
      writeDdsLevel(out, level);
    }
  }
  return out;
}

}  // namespace

TEST(TextureImage, CreateShapes) {
  texture_image_c texture(256, 64, FORMAT_A8R8G8B8, true, false);
  ASSERT_EQ(texture.getLevelCount(), 9);
  EXPECT_EQ(texture.getImage(1).getWidth(), 128);
  EXPECT_EQ(texture.getImage(1).getHeight(), 32);
  EXPECT_EQ(texture.getImage(6).getWidth(), 4);
  EXPECT_EQ(texture.getImage(6).getHeight(), 1);
  EXPECT_EQ(texture.getImage(8).getWidth(), 1);
  EXPECT_TRUE(texture.isValid());
  EXPECT_FALSE(texture.getImage(3).hasPixels());  // levels are shaped until touched
  EXPECT_EQ(texture.getFaceCount(), 1);

  texture_image_c plain(100, 100, FORMAT_X8R8G8B8, false, false);
  EXPECT_TRUE(plain.isValid());
  try {
    texture_image_c bad(100, 100, FORMAT_X8R8G8B8, true, false);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), TEXTURE_CREATE_ERROR);
  }
  EXPECT_THROW(texture_image_c(8, 4, FORMAT_L8, false, true), std::invalid_argument);
  EXPECT_THROW(texture_image_c(12, 4, FORMAT_DXT1, false, false), std::invalid_argument);

  texture_image_c cube(8, 8, FORMAT_L8, true, true);
  EXPECT_TRUE(cube.isCubic());
  EXPECT_EQ(cube.getFaceCount(), 6);
  EXPECT_EQ(cube.getImage(3, 5).getWidth(), 1);

  texture_image_c empty(0, 8, FORMAT_L8, false, false);
  EXPECT_EQ(empty.getLevelCount(), 0);
  EXPECT_FALSE(empty.isValid());
  EXPECT_THROW(empty.getImage(0, 0), std::out_of_range);

  texture_image_c fresh;
  EXPECT_EQ(fresh.getLevelCount(), 1);
  EXPECT_FALSE(fresh.isValid());
}

TEST(TextureImage, ValidityFollowsTheLevels) {
  texture_image_c texture(8, 8, FORMAT_L8, true, false);
  ASSERT_TRUE(texture.isValid());
  texture.getImage(2).create(3, 3, FORMAT_L8);
  EXPECT_FALSE(texture.isValid());
  texture.getImage(2).create(2, 2, FORMAT_A8);
  EXPECT_FALSE(texture.isValid());
  texture.getImage(2).create(2, 2, FORMAT_L8);
  EXPECT_TRUE(texture.isValid());

  // A chain that stops at 4 x 4 is not complete.
  texture.dropMipmaps();
  EXPECT_TRUE(texture.isValid());
  EXPECT_EQ(texture.getLevelCount(), 1);
}

TEST(TextureImage, BoxMipmaps) {
  texture_image_c texture(2, 2, FORMAT_L8, false, false);
  const uint8_t values[4] = {10, 20, 30, 41};
  std::memcpy(texture.getImage().getPixels(), values, 4);
  texture.createMipmaps();
  ASSERT_EQ(texture.getLevelCount(), 2);
  EXPECT_EQ(texture.getImage(1).getPixels()[0], 25);

  // One row high: (left + right) >> 1; then one pixel wide: (above + below) >> 1.
  texture_image_c row(4, 1, FORMAT_A8, false, false);
  const uint8_t line[4] = {0, 3, 100, 201};
  std::memcpy(row.getImage().getPixels(), line, 4);
  row.createMipmaps();
  ASSERT_EQ(row.getLevelCount(), 3);
  EXPECT_EQ(row.getImage(1).getPixels()[0], 1);
  EXPECT_EQ(row.getImage(1).getPixels()[1], 150);
  EXPECT_EQ(row.getImage(2).getPixels()[0], 75);

  texture_image_c column(1, 2, FORMAT_X8R8G8B8, false, false);
  const uint8_t px[8] = {10, 20, 30, 40, 20, 40, 60, 80};
  std::memcpy(column.getImage().getPixels(), px, 8);
  column.createMipmaps();
  EXPECT_EQ(std::vector<uint8_t>(column.getImage(1).getPixels(), column.getImage(1).getPixels() + 4),
            (std::vector<uint8_t>{15, 30, 45, 0}));

  texture_image_c alpha(2, 2, FORMAT_A8R8G8B8, false, false);
  std::memset(alpha.getImage().getPixels(), 0, 16);
  alpha.getImage().getPixels()[3] = 200;
  alpha.createMipmaps();
  EXPECT_EQ(alpha.getImage(1).getPixels()[3], 50);

  texture_image_c dxt(4, 4, FORMAT_DXT1, false, false);
  try {
    dxt.createMipmaps();
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), TEXTURE_MIPMAPS_ERROR);
  }
  texture_image_c odd(6, 4, FORMAT_L8, false, false);
  EXPECT_THROW(odd.createMipmaps(), std::invalid_argument);
}

TEST(TextureImage, NormalMapMipmapsWeightByLength) {
  texture_image_c texture(2, 2, FORMAT_Q8W8V8U8, false, false);
  uint8_t* p = texture.getImage().getPixels();
  for (int i = 0; i < 4; ++i) p[i * 4] = 0, p[i * 4 + 1] = 0, p[i * 4 + 2] = 127, p[i * 4 + 3] = 127;
  texture.createMipmaps();
  const uint8_t* m = texture.getImage(1).getPixels();
  EXPECT_EQ(std::vector<uint8_t>(m, m + 4), (std::vector<uint8_t>{0, 0, 127, 127}));

  // Two opposite normals cancel: the result is four zero bytes.
  texture_image_c opposite(2, 1, FORMAT_Q8W8V8U8, false, false);
  uint8_t* q = opposite.getImage().getPixels();
  const uint8_t pair[8] = {127, 0, 0, 127, uint8_t(-127), 0, 0, 127};
  std::memcpy(q, pair, 8);
  opposite.createMipmaps();
  const uint8_t* z = opposite.getImage(1).getPixels();
  EXPECT_EQ(std::vector<uint8_t>(z, z + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  // Shorter normals (smaller Q) give a shorter average: Q drops.
  texture_image_c half(2, 2, FORMAT_Q8W8V8U8, false, false);
  uint8_t* h = half.getImage().getPixels();
  for (int i = 0; i < 4; ++i) h[i * 4] = 0, h[i * 4 + 1] = 0, h[i * 4 + 2] = 127, h[i * 4 + 3] = 64;
  half.createMipmaps();
  EXPECT_EQ(half.getImage(1).getPixels()[2], 127);
  EXPECT_EQ(half.getImage(1).getPixels()[3], 64);
}

TEST(TextureImage, ScaleRebuildsTheChain) {
  texture_image_c texture(8, 8, FORMAT_L8, true, false);
  for (int n = 0; n < texture.getLevelCount(); ++n) {
    image_c& level = texture.getImage(n);
    std::memset(level.getPixels(), 40 + n, level.getDataSize());
  }
  texture.scale(16, 4, RESAMPLE_BILINEAR);
  ASSERT_EQ(texture.getLevelCount(), 5);  // 16x4, 8x2, 4x1, 2x1, 1x1
  EXPECT_TRUE(texture.isValid());
  EXPECT_EQ(texture.getImage(1).getPixels()[0], 41);  // old level 1, scaled
  EXPECT_EQ(texture.getImage(4).getPixels()[0], 43);  // new, scaled from level 3 (the old 1 x 1)

  texture.scale(2, 2, RESAMPLE_POINT);
  EXPECT_EQ(texture.getLevelCount(), 2);
  EXPECT_TRUE(texture.isValid());
}

TEST(TextureImage, ChangeFormatConvertsEveryLevel) {
  texture_image_c texture(4, 4, FORMAT_L8, true, true);
  for (int f = 0; f < 6; ++f) {
    for (int n = 0; n < texture.getLevelCount(); ++n) texture.getImage(n, f).fill(bgra_c(9, 9, 9, 0));
  }
  texture.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  EXPECT_EQ(texture.getFormat(), FORMAT_A8R8G8B8);
  EXPECT_TRUE(texture.isValid());
  EXPECT_EQ(texture.getImage(2, 5).getPixels()[2], 9);
}

TEST(TextureImage, DdsChainsAndCubes) {
  const std::vector<uint8_t> cube = makeDds(4, 4, FORMAT_A8R8G8B8, true, true);
  texture_image_c texture;
  EXPECT_EQ(texture.loadFromMemory(cube.data(), cube.size(), "cube.dds"), image_base_c::TYPE_DDS);
  ASSERT_TRUE(texture.isValid());
  EXPECT_TRUE(texture.isCubic());
  EXPECT_EQ(texture.getLevelCount(), 3);
  EXPECT_EQ(texture.getImage(2, 4).getPixels()[0], 2 + 16 * 4);

  const std::vector<uint8_t> dxt = makeDds(8, 8, FORMAT_DXT5, true, false);
  EXPECT_EQ(texture.loadFromMemory(dxt.data(), dxt.size(), "dxt.dds"), image_base_c::TYPE_DDS);
  EXPECT_EQ(texture.getFormat(), FORMAT_DXT5);
  EXPECT_EQ(texture.getLevelCount(), 4);
  EXPECT_TRUE(texture.isValid());

  // A short file empties the texture.
  const std::vector<uint8_t> cut(cube.begin(), cube.end() - 1);
  EXPECT_THROW(texture.loadFromMemory(cut.data(), cut.size(), "cube.dds"), boost::filesystem::filesystem_error);
  EXPECT_EQ(texture.getLevelCount(), 0);
}

TEST(TextureImage, ReductionDropsLevels) {
  reduction_settings_c restore;
  const std::vector<uint8_t> big = makeDds(1024, 512, FORMAT_DXT1, true, false);
  setMaxTextureResolution(256);
  texture_image_c texture;
  texture.loadFromMemory(big.data(), big.size(), "levels/big.dds");
  EXPECT_EQ(texture.getWidth(), 256);
  EXPECT_EQ(texture.getHeight(), 128);
  EXPECT_EQ(texture.getLevelCount(), 9);
  EXPECT_TRUE(texture.isValid());
  // Level 0 now holds the file's level 2.
  EXPECT_EQ(texture.getImage(0).getPixels()[0], 2);

  // Named in the include list and small enough: exactly one level goes.
  const std::vector<uint8_t> small = makeDds(64, 64, FORMAT_L8, true, false);
  const texture_name_list_t include = {"LEVELS\\Small.dds"};
  setTextureIncludeFilter(&include);
  EXPECT_TRUE(isTextureIncluded("levels/small.dds"));
  texture.loadFromMemory(small.data(), small.size(), "levels/small.dds");
  EXPECT_EQ(texture.getWidth(), 32);
  EXPECT_EQ(texture.getImage(0).getPixels()[0], 1);
}

TEST(TextureImage, ListNamesMatchIgnoringCaseAndSeparatorDirection) {
  // Equal ignoring case, and, because the file systems split paths at both separators, a
  // backslash in a list entry matches a slash in the name opened and the other way round.
  reduction_settings_c restore;
  const texture_name_list_t exclude = {"Levels\\Sky\\Clouds.DDS", "textures/water.dds"};
  setTextureExcludeFilter(&exclude);
  const struct {
    const char* name;
    bool listed;
  } rows[] = {
      {"levels\\sky\\clouds.dds", true}, {"LEVELS/SKY/CLOUDS.DDS", true}, {"levels/sky\\clouds.dds", true},
      {"TEXTURES\\WATER.DDS", true},      {"textures/water.dds", true},   {"textures/water.dd", false},
      {"levels/sky/clouds.dds ", false},  {"sky/clouds.dds", false},      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(isTextureExcluded(r.name), r.listed) << r.name;
  EXPECT_FALSE(isTextureIncluded("textures/water.dds"));  // the other list is absent
}

TEST(TextureImage, ReductionWarnings) {
  reduction_settings_c restore;
  setMaxTextureResolution(256);
  const texture_name_list_t exclude = {"levels/big.dds"};
  setTextureExcludeFilter(&exclude);

  const std::vector<uint8_t> big = makeDds(512, 512, FORMAT_DXT1, true, false);
  texture_image_c texture;
  {
    stream_capture_c log(std::clog);
    texture.loadFromMemory(big.data(), big.size(), "levels/big.dds");
    EXPECT_EQ(log.str(), "WARNING: Nie moge pomniejszyc tekstury (brak mipmap): levels/big.dds\n");
  }
  EXPECT_EQ(texture.getWidth(), 512);
  EXPECT_EQ(texture.getLevelCount(), 10);

  const std::vector<uint8_t> flat = makeDds(512, 4, FORMAT_X8R8G8B8, false, false);
  {
    stream_capture_c log(std::clog);
    texture.loadFromMemory(flat.data(), flat.size(), "levels/flat.dds");
    EXPECT_EQ(log.str(), "WARNING: Nie moge pomniejszyc tekstury (brak mipmap): levels/flat.dds\n");
  }

  image_c picture(300, 2, FORMAT_L8);
  picture.fill(bgra_c(1, 1, 1, 1));
  std::vector<uint8_t> bmp;
  picture.saveToMemory(bmp, image_base_c::TYPE_BMP, 1.0f, "wide.bmp");
  {
    stream_capture_c log(std::clog);
    EXPECT_EQ(texture.loadFromMemory(bmp.data(), bmp.size(), "menu/wide.bmp"), image_base_c::TYPE_BMP);
    EXPECT_EQ(log.str(), "WARNING: Nie moge pomniejszyc tekstury (format to nie DDS): menu/wide.bmp\n");
  }
  EXPECT_EQ(texture.getWidth(), 300);
  EXPECT_EQ(texture.getLevelCount(), 1);

  clearTextureFilters();
  EXPECT_FALSE(isTextureExcluded("levels/big.dds"));
}
