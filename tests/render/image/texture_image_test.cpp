#include "render/image/texture_image.h"

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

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

// A one-level file that still says it holds a mip chain (of that one level): the chain flag, the
// level count 1 and the complex and mipmap caps.
void markOneLevelChain(std::vector<uint8_t>& _file) {
  auto orBits = [&](size_t _at, uint32_t _bits) {
    for (int i = 0; i < 4; ++i) _file[_at + i] |= uint8_t(_bits >> (8 * i));
  };
  orBits(8, 0x20000);
  std::fill(_file.begin() + 28, _file.begin() + 32, 0);
  _file[28] = 1;
  orBits(108, 0x400008);
}

// The maximum resolution before any test sets it.
const unsigned initialMaxTextureResolution = getMaxTextureResolution();

}  // namespace

// Reaches the levels of a face, to build chains that no operation of the texture makes.
struct texture_image_test_access {
  static std::vector<image_c>& face(texture_image_c& _texture, int _face) { return _texture.faces[_face]; }
};

namespace {

// Sets the row padding of an image held by value (only views have padding of their own).
struct padded_image_c : image_c {
  static void setPadding(image_c& _image, int _padding) { _image.*(&padded_image_c::padding) = _padding; }
};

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

TEST(TextureImage, MalformedChainsAreInvalid) {
  const struct {
    const char* name;
    int width, height, levels;  // the chain kept: its first `levels` levels
    int extraOneByOne;          // 1 x 1 levels appended after it
    int paddedLevel;            // -1: none
  } rows[] = {
      {"full 8 x 8", 8, 8, 4, 0, -1},
      {"ends at 2 x 2", 8, 8, 3, 0, -1},
      {"ends at 2 x 1", 8, 4, 3, 0, -1},
      {"ends at 4 x 4", 8, 8, 2, 0, -1},
      {"ends at 4 x 2", 16, 8, 3, 0, -1},
      {"1 x 1 twice", 8, 8, 4, 1, -1},
      {"1 x 1 base and a second 1 x 1", 1, 1, 1, 1, -1},
      {"padded base", 8, 8, 4, 0, 0},
      {"padded last level", 8, 8, 4, 0, 3},
  };
  const bool valid[] = {true, true, true, false, false, false, false, false, false};
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    const auto& r = rows[i];
    texture_image_c texture(r.width, r.height, FORMAT_L8, r.width > 1 || r.height > 1, false);
    std::vector<image_c>& levels = texture_image_test_access::face(texture, 0);
    levels.resize(size_t(r.levels));
    for (int e = 0; e < r.extraOneByOne; ++e) levels.emplace_back(1, 1, FORMAT_L8);
    if (r.paddedLevel >= 0) padded_image_c::setPadding(levels[size_t(r.paddedLevel)], 4);
    EXPECT_EQ(texture.isValid(), valid[i]) << r.name;
  }
}

// An invalid texture is left as it is by changeFormat, scale and createMipmaps.
TEST(TextureImage, InvalidTexturesAreNotChanged) {
  auto invalid = [] {
    texture_image_c texture(8, 8, FORMAT_L8, true, false);
    texture.getImage(2).create(3, 3, FORMAT_L8);
    return texture;
  };
  texture_image_c texture = invalid();
  texture.changeFormat(FORMAT_A8R8G8B8, 0.75f);
  EXPECT_EQ(texture.getFormat(), FORMAT_L8);
  EXPECT_EQ(texture.getImage(0).getFormat(), FORMAT_L8);
  texture.scale(4, 4, RESAMPLE_POINT);
  EXPECT_EQ(texture.getWidth(), 8);
  EXPECT_EQ(texture.getImage(0).getWidth(), 8);
  EXPECT_EQ(texture.getLevelCount(), 4);
  texture.createMipmaps();
  EXPECT_EQ(texture.getImage(2).getWidth(), 3);
  EXPECT_EQ(texture.getLevelCount(), 4);
}

// create rebuilds the texture when only the mip or only the cube flag differs.
TEST(TextureImage, CreateWithAnotherFlagOnly) {
  texture_image_c texture(8, 8, FORMAT_L8, true, false);
  texture.create(8, 8, FORMAT_L8, true, true);
  EXPECT_TRUE(texture.isCubic());
  EXPECT_EQ(texture.getLevelCount(), 4);
  texture.create(8, 8, FORMAT_L8, false, true);
  EXPECT_TRUE(texture.isCubic());
  EXPECT_EQ(texture.getLevelCount(), 1);
  texture.create(8, 8, FORMAT_L8, false, false);
  EXPECT_FALSE(texture.isCubic());
  EXPECT_TRUE(texture.isValid());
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

  // W = -128 weighted by Q = -128, four times: 65536 / 64516 = 1.0158, so Q = trunc(129.0) is
  // capped at 127; W = trunc(127 x L / L) = 127.
  texture_image_c longer(2, 2, FORMAT_Q8W8V8U8, false, false);
  uint8_t* l = longer.getImage().getPixels();
  for (int i = 0; i < 4; ++i) l[i * 4] = 0, l[i * 4 + 1] = 0, l[i * 4 + 2] = uint8_t(-128), l[i * 4 + 3] = uint8_t(-128);
  longer.createMipmaps();
  const uint8_t* c = longer.getImage(1).getPixels();
  EXPECT_EQ(std::vector<uint8_t>(c, c + 4), (std::vector<uint8_t>{0, 0, 127, 127}));

  // Normals of length Q = 0 weigh nothing: the sum is zero, and so are the four bytes, also in a
  // level of several pixels.
  texture_image_c flat(4, 2, FORMAT_Q8W8V8U8, false, false);
  uint8_t* f = flat.getImage().getPixels();
  for (int i = 0; i < 8; ++i) f[i * 4] = 50, f[i * 4 + 1] = 60, f[i * 4 + 2] = 70, f[i * 4 + 3] = 0;
  flat.createMipmaps();
  const uint8_t* k = flat.getImage(1).getPixels();
  EXPECT_EQ(std::vector<uint8_t>(k, k + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TextureImage, ScaleRebuildsTheChain) {
  texture_image_c texture(8, 8, FORMAT_L8, true, false);
  for (int n = 0; n < texture.getLevelCount(); ++n) {
    image_c& level = texture.getImage(n);
    std::memset(level.getPixels(), 40 + n, level.getDataSize());
  }
  // Each level halves either side down to 1, the longer one setting the count.
  const auto sides = [&texture] {
    std::vector<std::pair<int, int>> all;
    for (int n = 0; n < texture.getLevelCount(); ++n)
      all.emplace_back(texture.getImage(n).getWidth(), texture.getImage(n).getHeight());
    return all;
  };
  texture.scale(16, 4, RESAMPLE_BILINEAR);
  ASSERT_EQ(texture.getLevelCount(), 5);
  EXPECT_EQ(sides(), (std::vector<std::pair<int, int>>{{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}));
  EXPECT_TRUE(texture.isValid());
  EXPECT_EQ(texture.getImage(1).getPixels()[0], 41);  // old level 1, scaled
  EXPECT_EQ(texture.getImage(4).getPixels()[0], 43);  // new, scaled from level 3 (the old 1 x 1)

  texture.scale(2, 8, RESAMPLE_POINT);
  EXPECT_EQ(sides(), (std::vector<std::pair<int, int>>{{2, 8}, {1, 4}, {1, 2}, {1, 1}}));
  EXPECT_TRUE(texture.isValid());

  texture.scale(2, 2, RESAMPLE_POINT);
  EXPECT_EQ(texture.getLevelCount(), 2);
  EXPECT_TRUE(texture.isValid());

  // Down to 1 x 1 the new 1 x 1 is level 0: the chain past it goes, and the one level is valid.
  texture_image_c square(4, 4, FORMAT_L8, true, false);
  for (int n = 0; n < square.getLevelCount(); ++n) square.getImage(n).fill(bgra_c(7, 7, 7, 7));
  square.scale(1, 1, RESAMPLE_POINT);
  EXPECT_EQ(square.getLevelCount(), 1);
  EXPECT_TRUE(square.isValid());
  square.changeFormat(FORMAT_X8R8G8B8, 0.75f);
  EXPECT_EQ(square.getFormat(), FORMAT_X8R8G8B8);
  EXPECT_EQ(square.getImage(0).getPixels()[0], 7);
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

// Which levels of a DDS chain are kept: the include list takes one level from a texture that fits
// (when a side is at least 2); any other texture drops levels while a side is too large, never past
// its last level; the exclude list keeps everything.
TEST(TextureImage, ReductionRules) {
  reduction_settings_c restore;
  EXPECT_EQ(initialMaxTextureResolution, 2147483647u);
  const texture_name_list_t include = {"in.dds"}, exclude = {"out.dds"};
  setTextureIncludeFilter(&include);
  setTextureExcludeFilter(&exclude);
  const struct {
    int w, h;
    unsigned max;
    const char* name;
    int keptW, keptH, firstLevel;  // the size kept and the file's level that became level 0
  } rows[] = {
      {64, 64, 2147483647u, "in.dds", 32, 32, 1},
      {64, 64, 64, "in.dds", 32, 32, 1},
      {2, 1, 2147483647u, "in.dds", 1, 1, 1},
      {1, 2, 2147483647u, "in.dds", 1, 1, 1},
      {1, 1, 2147483647u, "in.dds", 1, 1, 0},
      {1024, 256, 256, "in.dds", 256, 64, 2},   // too wide for the include rule: reduced to fit
      {256, 1024, 256, "in.dds", 64, 256, 2},   // too high
      {1024, 256, 256, "other.dds", 256, 64, 2},
      {256, 1024, 256, "other.dds", 64, 256, 2},
      {64, 64, 2147483647u, "other.dds", 64, 64, 0},
      {8, 2, 0, "other.dds", 1, 1, 3},          // nothing fits: down to the last level
      {1024, 256, 256, "out.dds", 1024, 256, 0},
  };
  for (const auto& r : rows) {
    setMaxTextureResolution(r.max);
    // Four bytes a pixel: rows need no padding, which makeDds would also put after a level's last row.
    std::vector<uint8_t> file = makeDds(r.w, r.h, FORMAT_A8R8G8B8, true, false);
    if (r.w == 1 && r.h == 1) markOneLevelChain(file);
    texture_image_c texture;
    stream_capture_c log(std::clog);
    texture.loadFromMemory(file.data(), file.size(), r.name);
    const std::string row = std::string(r.name) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
    EXPECT_EQ(texture.getWidth(), r.keptW) << row;
    EXPECT_EQ(texture.getHeight(), r.keptH) << row;
    ASSERT_TRUE(texture.isValid()) << row;
    ASSERT_TRUE(texture.getImage(0).hasPixels()) << row;
    EXPECT_EQ(texture.getImage(0).getPixels()[0], r.firstLevel) << row;
  }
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

  // Too high counts as too large too.
  const std::vector<uint8_t> tall = makeDds(4, 512, FORMAT_X8R8G8B8, false, false);
  {
    stream_capture_c log(std::clog);
    texture.loadFromMemory(tall.data(), tall.size(), "levels/tall.dds");
    EXPECT_EQ(log.str(), "WARNING: Nie moge pomniejszyc tekstury (brak mipmap): levels/tall.dds\n");
  }
  image_c column(2, 300, FORMAT_L8);
  column.fill(bgra_c(1, 1, 1, 1));
  std::vector<uint8_t> tallBmp;
  column.saveToMemory(tallBmp, image_base_c::TYPE_BMP, 1.0f, "tall.bmp");
  {
    stream_capture_c log(std::clog);
    texture.loadFromMemory(tallBmp.data(), tallBmp.size(), "menu/tall.bmp");
    EXPECT_EQ(log.str(), "WARNING: Nie moge pomniejszyc tekstury (format to nie DDS): menu/tall.bmp\n");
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
