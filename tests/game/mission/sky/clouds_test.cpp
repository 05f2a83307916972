// Clouds: the patterns read from the level script, the sprite geometry at the current detail, the
// layers with their masks and counts, the cells around the camera with their pooled copies, and
// the "clouds.txt" lines.

#include "game/mission/sky/clouds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "foundation/fs/vfs.h"
#include "foundation/script/script.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"

namespace {

// Two parts in use (one of each kind of drop between them, the second on the atlas's last tile, 15)
// and a second pattern of the same name.
const char* const PATTERNS =
    "cloud_patterns = { 'big', 'other', 'dup', 'noparts' }\n"
    "big = { name = 'Cumulus', shader = 'fx/cloud.fx', seed = 5, parts = 'big_parts' }\n"
    "big_parts = { 'p1', 'nosize', 'baduv', 'badbox', 'neguv', 'samesize', 'p2' }\n"
    "p1 = { count = 10, pos_min = {0, 0, 0}, pos_max = {300, 400, 0}, uv = 5, sca_min = 20, sca_max = 40,"
    " col_min = {10, 20, 30, 40}, col_max = {10, 20, 30, 40} }\n"
    "nosize = { count = 10, pos_max = {1, 1, 1}, sca_min = 0, sca_max = 40 }\n"
    "baduv = { count = 10, pos_max = {1, 1, 1}, uv = 16, sca_min = 1, sca_max = 40 }\n"
    "neguv = { count = 10, pos_max = {1, 1, 1}, uv = -1, sca_min = 1, sca_max = 40 }\n"
    "samesize = { count = 10, pos_max = {1, 1, 1}, sca_min = 40, sca_max = 40 }\n"
    "badbox = { count = 10, pos_min = {0, 5, 0}, pos_max = {1, 1, 1}, sca_min = 1, sca_max = 40 }\n"
    "p2 = { count = 3, pos_min = {0, 0, 0}, pos_max = {0, 0, 0}, uv = 15, sca_min = 1, sca_max = 2 }\n"
    "other = { name = 'wide', shader = 'fx/cloud.fx', parts = 'wide_parts' }\n"
    "wide_parts = { 'w1' }\n"
    "w1 = { count = 12, pos_min = {-400, -300, 0}, pos_max = {400, 300, 0}, sca_min = 10, sca_max = 20 }\n"
    "dup = { name = 'cumulus', shader = 'fx/other.fx', parts = 'wide_parts' }\n"
    "noparts = { name = 'empty', shader = 'fx/cloud.fx', parts = 'dropped_parts' }\n"
    "dropped_parts = { 'nosize' }\n";

class clouds_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    previous_ = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
    script.load("patterns", nullptr, PATTERNS);
    script.call(nullptr);
    clouds.read_cloud_patterns(script);
    camera.setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  }
  void TearDown() override
  {
    clouds.clear();
    vfs_c::setCurrent(previous_);
  }
  // A grey mask, every pixel _value, rows top down.
  void writeMask(const std::string& _name, int _width, int _height, uint8_t _value)
  {
    image_c image(_width, _height, FORMAT_X8R8G8B8);
    std::fill(image.getPixels(), image.getPixels() + image.getDataSize(), _value);
    std::vector<uint8_t> bytes;
    image.saveToMemory(bytes, image_c::TYPE_PNG, 1.0f, _name);
    std::string key = _name;
    std::replace(key.begin(), key.end(), '/', '\\');
    fs.files[key] = std::string(bytes.begin(), bytes.end());
  }
  const cloud_pattern_c& pattern(const char* _name) { return *clouds.getPatterns().at(_name); }
  // The camera at _position looking along +z (_back: along -z).
  void place(const vec3_c& _position, bool _back = false)
  {
    camera.setTranslation(_position);
    camera.setRotation(hpb_c(_back ? 3.14159265f : 0.0f, 0, 0));
  }
  std::vector<vec3_c> positions(const cloud_cell_c& _cell)
  {
    std::vector<vec3_c> out;
    for (const auto& copy : _cell.instances) out.push_back(copy->getTranslation());
    return out;
  }

  memory_fs_c fs;
  script_c script;
  int lod = 3;
  mersenne_twister_c seeds{77};
  clouds_c clouds{[this] { return lod; }, &seeds};
  camera_c camera{"view"};
  aggregate_c scene{"scene"};

private:
  vfs_c* previous_ = nullptr;
};

}  // namespace

TEST_F(clouds_test, PatternsKeepTheirPartsInUseAndTheFirstOfANameInAnyCase)
{
  ASSERT_EQ(clouds.getPatterns().size(), 2u);
  const cloud_pattern_c& big = pattern("CUMULUS");
  EXPECT_EQ(big.shader, "fx/cloud.fx");
  EXPECT_EQ(big.seed, 5);
  ASSERT_EQ(big.parts.size(), 2u);
  EXPECT_EQ(big.parts[0]->count, 10u);
  EXPECT_EQ(big.parts[0]->uv, 5);
  EXPECT_FLOAT_EQ(big.parts[0]->sca_min, 2.0f);
  EXPECT_FLOAT_EQ(big.parts[0]->sca_max, 4.0f);
  EXPECT_EQ(big.parts[0]->col_min, 0x280A141Eu);
  EXPECT_EQ(big.parts[1]->count, 3u);
  EXPECT_EQ(big.parts[1]->uv, 15);
  // The box is the parts' union; a diagonal of 500 gives radius 2000, 1000 is capped at 3000.
  EXPECT_EQ(big.box.max, vec3_c(300, 400, 0));
  EXPECT_FLOAT_EQ(big.radius, 2000.0f);
  EXPECT_FLOAT_EQ(pattern("wide").radius, 3000.0f);
  EXPECT_EQ(clouds.getPatterns().count("empty"), 0u);
}

TEST_F(clouds_test, CountsFollowTheDetailSetting)
{
  const struct {
    int lod;
    uint32_t count, scaled;
  } cases[] = {{0, 10, 3}, {0, 3, 0},  {0, 100, 30}, {1, 10, 5},  {1, 7, 3},
               {2, 10, 7}, {2, 1, 0}, {2, 100, 70}, {3, 10, 10}, {-1, 1, 1}};
  for (const auto& c : cases) {
    lod = c.lod;
    EXPECT_EQ(clouds.scaleCountByDetail(c.count), c.scaled) << c.lod << " " << c.count;
  }
}

TEST_F(clouds_test, TheGeometryHoldsFourCornersPerSpriteAtTheCurrentDetail)
{
  clouds.addCloudsLayer("cumulus", 1, 800, 1200, nullptr, 0, 4440);
  place(vec3_c(0, 1000, -100));
  lod = 0;  // 10 -> 3 sprites, 3 -> none
  clouds.update(1.0, &camera, &scene);
  const geom_object_c* geometry = pattern("cumulus").geometry.get();
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->getName(), "[Cloud] s:5 c:3 e:(300,400,0)");
  EXPECT_TRUE(geometry->isDistanceDissolveEnabled());
  float dissolveNear = 0, dissolveFar = 0;
  geometry->getDissolveDistance(dissolveNear, dissolveFar);
  EXPECT_FLOAT_EQ(dissolveNear, 0.9f * 2000.0f);
  EXPECT_FLOAT_EQ(dissolveFar, 2000.0f);
  const q7e::mesh_c& mesh = *geometry->getModel(0)->getGeometrySource().getMeshes().at(0);
  ASSERT_EQ(mesh.positions.size(), 12u);
  ASSERT_EQ(mesh.indices.size(), 18u);
  EXPECT_EQ(std::vector<uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 6),
            (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
  // uv 5: column 1, row 1 of the atlas.
  EXPECT_EQ(mesh.uvs[0][0], vec2_c(0.25f, 0.25f));
  EXPECT_EQ(mesh.uvs[0][2], vec2_c(0.5f, 0.5f));
  EXPECT_EQ(mesh.colors[0], 0x280A141Eu);
  // Sizes 2 to 4 turned into screen offsets: kx = near / (0.275 width).
  const float kx = 1.0f / (0.275f * 1.0f);
  for (size_t v = 0; v < 12; v += 4) {
    EXPECT_EQ(mesh.positions[v], mesh.positions[v + 3]);
    const float width = mesh.uvs[1][v + 1].x - mesh.uvs[1][v].x;
    EXPECT_GE(width, 2.0f * kx - 1e-3f);
    EXPECT_LE(width, 4.0f * kx + 1e-3f);
    EXPECT_GE(mesh.positions[v].y, 0.0f);
    EXPECT_LE(mesh.positions[v].y, 400.0f);
  }
  // After a release the next update builds again at the detail now set.
  lod = 3;
  clouds.release();
  EXPECT_EQ(pattern("cumulus").geometry, nullptr);
  EXPECT_EQ(scene.countObjects(), 0);
  clouds.update(1.5, &camera, &scene);
  ASSERT_NE(pattern("cumulus").geometry, nullptr);
  EXPECT_EQ(pattern("cumulus").geometry->getName(), "[Cloud] s:5 c:13 e:(300,400,0)");
}

TEST_F(clouds_test, LayersAreRefusedForBadCountsHeightsOrPatterns)
{
  const struct {
    const char* pattern;
    uint32_t count;
    float low, high;
    bool added;
  } cases[] = {
      {"wide", 12, 800, 1200, true},   {"wide", 65536, 800, 1200, true},
      {"wide", 0, 800, 1200, false},   {"wide", 65537, 800, 1200, false},
      {"wide", uint32_t(-1), 800, 1200, false}, {"wide", 4000000000u, 800, 1200, false},
      {"wide", 12, 800, 800, false},   {"nothing", 12, 800, 1200, false},
      {"wide", 12, NAN, 1200, false},  {"wide", 12, 800, INFINITY, false},
      {"wide", 12, 0, 1e-8f, false},   {"wide", 12, 0, 2.4e-7f, true},
  };
  for (const auto& c : cases) {
    const size_t before = clouds.getLayers().size();
    clouds.addCloudsLayer(c.pattern, c.count, c.low, c.high, nullptr, 0, 1);
    EXPECT_EQ(clouds.getLayers().size(), before + (c.added ? 1 : 0)) << c.count << " " << c.low << " " << c.high;
  }
  // A mask size that is no number would be saved as none.
  const size_t withMaskSize = clouds.getLayers().size();
  clouds.addCloudsLayer("wide", 12, 800, 1200, nullptr, NAN, 1);
  EXPECT_EQ(clouds.getLayers().size(), withMaskSize);
  // The script's int passes through as unsigned: -1 is refused.
  const size_t before = clouds.getLayers().size();
  clouds.addLayer("wide", -1, 800, 1200, nullptr, 0, 1);
  EXPECT_EQ(clouds.getLayers().size(), before);
}

TEST_F(clouds_test, ASeedOfZeroIsDrawnAsAMultipleOf111)
{
  clouds.addCloudsLayer("wide", 12, 800, 1200, "", 0, 0);
  ASSERT_EQ(clouds.getLayers().size(), 1u);
  const int seed = clouds.getLayers()[0]->seed;
  EXPECT_EQ(seed % 111, 0);
  EXPECT_GE(seed, 111 * 111);
  EXPECT_LE(seed, 1111 * 111);
}

TEST_F(clouds_test, MasksMustBeAMultipleOfEightWideAndASizeOfOneMeansNone)
{
  writeMask("m100.png", 100, 8, 255);
  writeMask("m128.png", 128, 4, 255);
  try {
    clouds.addCloudsLayer("wide", 12, 800, 1200, "m100.png", 5000, 1);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "addCloudsLayer: invalid mask image! x size must be divided by 8");
  }
  EXPECT_TRUE(clouds.getLayers().empty());
  clouds.addCloudsLayer("wide", 12, 800, 1200, "m100.png", 1.0f, 1);
  ASSERT_EQ(clouds.getLayers().size(), 1u);
  EXPECT_EQ(clouds.getLayers()[0]->mask_bits, nullptr);
  EXPECT_EQ(clouds.getLayers()[0]->mask, "");
  clouds.addCloudsLayer("wide", 12, 800, 1200, "m128.png", 5000, 1);
  ASSERT_EQ(clouds.getLayers().size(), 2u);
  const cloud_layer_c& masked = *clouds.getLayers()[1];
  EXPECT_EQ(masked.mask_width, 128);
  EXPECT_EQ(masked.mask_height, 4);
  EXPECT_TRUE(masked.maskBit(3, 127));
  // Only luminance above 127 sets a bit.
  writeMask("m127.png", 8, 2, 127);
  writeMask("m128.png", 8, 2, 128);
  clouds.addCloudsLayer("wide", 12, 800, 1200, "m127.png", 5000, 1);
  clouds.addCloudsLayer("wide", 12, 800, 1200, "m128.png", 5000, 1);
  ASSERT_EQ(clouds.getLayers().size(), 4u);
  EXPECT_FALSE(clouds.getLayers()[2]->maskBit(1, 7));
  EXPECT_TRUE(clouds.getLayers()[3]->maskBit(1, 7));
  // A name outside the data root is refused as a missing file.
  EXPECT_THROW(clouds.addCloudsLayer("wide", 12, 800, 1200, "../m128.png", 5000, 1), std::exception);
}

TEST_F(clouds_test, ADarkMaskPlacesNoCopies)
{
  writeMask("dark.png", 8, 8, 100);
  clouds.addCloudsLayer("wide", 12, 800, 1200, "dark.png", 100000, 1);
  clouds.addCloudsLayer("wide", 12, 800, 1200, nullptr, 0, 1);
  place(vec3_c(0, 1000, 0));
  clouds.update(1.0, &camera, &scene);
  ASSERT_FALSE(clouds.getLayers()[0]->cells.empty());
  for (const auto& cell : clouds.getLayers()[0]->cells) EXPECT_TRUE(cell.second->instances.empty());
  for (const auto& cell : clouds.getLayers()[1]->cells) EXPECT_EQ(cell.second->instances.size(), 12u);
}

TEST_F(clouds_test, CellsAroundTheCameraComeAndGoWithTheSameCopies)
{
  clouds.addCloudsLayer("wide", 12, 800, 1200, nullptr, 0, 4440);
  const cloud_layer_c& layer = *clouds.getLayers()[0];
  // x 3800 and z -1200 round to cell (2, 0), key 0x0002; the camera's own cell is seen.
  place(vec3_c(3800, 1000, -1200));
  clouds.update(10.0, &camera, &scene);
  ASSERT_EQ(layer.cells.count(0x0002), 1u);
  const std::vector<vec3_c> first = positions(*layer.cells.at(0x0002));
  ASSERT_EQ(first.size(), 12u);
  for (const vec3_c& p : first) {
    EXPECT_GE(p.x, 3750.0f);
    EXPECT_LE(p.x, 6250.0f);
    EXPECT_GE(p.y, 800.0f);
    EXPECT_LE(p.y, 1200.0f);
  }
  // The cell in front, (2, 2) at z 5000, is seen; turned around, it is not, but it lives 3 s.
  ASSERT_EQ(layer.cells.count(0x0202), 1u);
  const std::vector<vec3_c> ahead = positions(*layer.cells.at(0x0202));
  const int inScene = scene.countObjects();
  place(vec3_c(3800, 1000, -1200), true);
  clouds.update(12.9, &camera, &scene);
  EXPECT_EQ(layer.cells.count(0x0202), 1u);
  clouds.update(13.1, &camera, &scene);
  EXPECT_EQ(layer.cells.count(0x0202), 0u);
  EXPECT_LT(scene.countObjects(), inScene);
  EXPECT_GT(clouds.countPooledCells(), 0u);
  // Seen again: the same copies at the same places, from the pools.
  const size_t pooled = pattern("wide").pool.size();
  EXPECT_GE(pooled, 12u);
  place(vec3_c(3800, 1000, -1200));
  clouds.update(14.0, &camera, &scene);
  ASSERT_EQ(layer.cells.count(0x0202), 1u);
  EXPECT_EQ(positions(*layer.cells.at(0x0202)), ahead);
  EXPECT_LT(pattern("wide").pool.size(), pooled);
  // Clearing takes every copy out of the scene.
  clouds.clear();
  EXPECT_EQ(scene.countObjects(), 0);
}

TEST_F(clouds_test, TheLayersAreSavedOneLineEachAndLoadBack)
{
  writeMask("masks/m.png", 16, 16, 255);
  clouds.addCloudsLayer("wide", 12, 800, 1200, nullptr, 0, 4440);
  std::ostringstream out;
  clouds.save(out);
  EXPECT_EQ(out.str(), "ADDCLOUDSLAYER \"wide\" 12 800 1200 \"\" 0 4440\n");
  clouds.addCloudsLayer("Cumulus", 3, 10.5f, 20.25f, "masks/m.png", 2500, -7);
  std::ostringstream both;
  clouds.save(both);

  clouds_c loaded{[] { return 3; }, &seeds};
  loaded.read_cloud_patterns(script);
  std::istringstream in("junk " + both.str() + "addcloudslayer");
  loaded.load(in);
  ASSERT_EQ(loaded.getLayers().size(), 2u);
  // The tag in any case.
  std::istringstream lower("AddCloudsLayer \"wide\" 5 1 2 \"\" 0 9\n");
  loaded.load(lower);
  ASSERT_EQ(loaded.getLayers().size(), 3u);
  EXPECT_EQ(loaded.getLayers()[2]->count, 5u);
  loaded.clear();
  loaded.read_cloud_patterns(script);
  std::istringstream reread("junk " + both.str());
  loaded.load(reread);
  EXPECT_EQ(loaded.getLayers()[1]->mask_width, 16);
  EXPECT_EQ(loaded.getLayers()[1]->seed, -7);
  std::ostringstream again;
  loaded.save(again);
  EXPECT_EQ(again.str(), both.str());
}

TEST(shipped_clouds_test, TheLevelTablesDefineTwoPatternsWithEveryPartInUse)
{
  std::ifstream file(std::string(VO_TEST_SOURCE_DIR) + "/../../../../data/levels/initialize.lua");
  ASSERT_TRUE(file);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  script_c tables;
  tables.load("initialize.lua", nullptr, text.c_str());
  tables.call(nullptr);
  clouds_c clouds([] { return 3; });
  clouds.read_cloud_patterns(tables);
  ASSERT_EQ(clouds.getPatterns().size(), 2u);
  EXPECT_EQ(clouds.getPatterns().at("cumulus")->parts.size(), 3u);
  EXPECT_EQ(clouds.getPatterns().at("stratus")->parts.size(), 1u);
  EXPECT_EQ(clouds.getPatterns().at("stratus")->shader, "fx/cloud.fx");
  // Each byte of a sprite's colour is drawn on its own between its limits: a part whose red, green
  // and blue limits differ gives sprites of random tints (pink, mint, lilac), so every part keeps
  // them equal and its clouds are grey to white.
  for (const auto& [name, pattern] : clouds.getPatterns()) {
    for (size_t i = 0; i < pattern->parts.size(); ++i) {
      SCOPED_TRACE(name + " part " + std::to_string(i));
      for (const uint32_t colour : {pattern->parts[i]->col_min, pattern->parts[i]->col_max}) {
        const uint32_t blue = colour & 0xff, green = (colour >> 8) & 0xff, red = (colour >> 16) & 0xff;
        EXPECT_EQ(red, green) << std::hex << colour;
        EXPECT_EQ(green, blue) << std::hex << colour;
      }
      EXPECT_EQ(pattern->parts[i]->col_min & 0xffffff, pattern->parts[i]->col_max & 0xffffff);
    }
  }
}

namespace {

// A pattern of one part with ranges in every value, for replaying its generator.
const char* const RANGES =
    "cloud_patterns = { 'r' }\n"
    "r = { name = 'ranged', shader = 'fx/cloud.fx', seed = 321, parts = 'r_parts' }\n"
    "r_parts = { 'r1' }\n"
    "r1 = { count = 2, pos_min = {-10, 20, 300}, pos_max = {10, 60, 900}, uv = 14, sca_min = 20, sca_max = 80,"
    " col_min = {0, 50, 100, 150}, col_max = {60, 110, 160, 210} }\n";

}  // namespace

// The sprites come from the pattern's own generator in a fixed order: z, y, x of the centre, the
// colour's alpha, blue, green and red, then the size.
TEST_F(clouds_test, SpritesAreDrawnFromThePatternsSeedInTheirOrder)
{
  script_c ranges;
  ranges.load("ranges", nullptr, RANGES);
  ranges.call(nullptr);
  clouds.read_cloud_patterns(ranges);
  clouds.addCloudsLayer("ranged", 1, 800, 1200, nullptr, 0, 4440);
  camera.setProjection(2.0f, 1.5f, 0.5f, 7000.0f);
  place(vec3_c(0, 1000, -100));
  clouds.update(1.0, &camera, &scene);
  const geom_object_c* geometry = pattern("ranged").geometry.get();
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->getName(), "[Cloud] s:321 c:2 e:(20,40,600)");
  const q7e::mesh_c& mesh = *geometry->getModel(0)->getGeometrySource().getMeshes().at(0);
  ASSERT_EQ(mesh.positions.size(), 8u);

  mersenne_twister_c replay(321u);
  const float kx = 0.5f / (0.275f * 2.0f), ky = -0.5f / (0.275f * 1.5f);
  for (size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const float z = replay.uniform(300.0f, 900.0f), y = replay.uniform(20.0f, 60.0f), x = replay.uniform(-10.0f, 10.0f);
    const uint32_t a = replay.uniformUint(150, 210), b = replay.uniformUint(100, 160), g = replay.uniformUint(50, 110),
                   r = replay.uniformUint(0, 60);
    const float size = replay.uniform(2.0f, 8.0f);
    for (size_t v = 4 * s; v < 4 * s + 4; ++v) {
      EXPECT_EQ(mesh.positions[v], vec3_c(x, y, z));
      EXPECT_EQ(mesh.colors[v], (a << 24) | (r << 16) | (g << 8) | b);
    }
    const vec2_c corners[4] = {vec2_c(-size * kx / 2, -size * ky / 2), vec2_c(size * kx / 2, -size * ky / 2),
                               vec2_c(size * kx / 2, size * ky / 2), vec2_c(-size * kx / 2, size * ky / 2)};
    // uv 14: column 2, row 3 of the atlas.
    const vec2_c tiles[4] = {vec2_c(0.5f, 0.75f), vec2_c(0.75f, 0.75f), vec2_c(0.75f, 1.0f), vec2_c(0.5f, 1.0f)};
    for (size_t corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(mesh.uvs[1][4 * s + corner], corners[corner]) << corner;
      EXPECT_EQ(mesh.uvs[0][4 * s + corner], tiles[corner]) << corner;
    }
  }
}

// A new cell's copies come from a generator seeded with the layer's seed plus the cell's key, four
// draws per copy (z, y, x, heading) whether the mask keeps it or not; a mask row counts from the
// image's last row.
TEST_F(clouds_test, CopiesAreDrawnFromTheLayerSeedPlusTheKeyAndTheMaskIsReadFromTheBottom)
{
  // 8 x 8: the bottom four image rows bright, the top four dark.
  image_c image(8, 8, FORMAT_X8R8G8B8);
  for (int y = 0; y < 8; ++y)
    std::fill_n(image.getPixels() + size_t(y) * image.getRowSize(), 32, uint8_t(y >= 4 ? 255 : 0));
  std::vector<uint8_t> bytes;
  image.saveToMemory(bytes, image_c::TYPE_PNG, 1.0f, "half.png");
  fs.files["half.png"] = std::string(bytes.begin(), bytes.end());

  clouds.addCloudsLayer("wide", 40, 800, 1200, nullptr, 0, 4440);
  clouds.addCloudsLayer("wide", 40, 800, 1200, "half.png", 10000, 4440);
  const cloud_layer_c& masked = *clouds.getLayers()[1];
  for (int row = 0; row < 8; ++row) EXPECT_EQ(masked.maskBit(row, 3), row < 4) << row;
  // Cell (2, 0) has key 2.
  place(vec3_c(3800, 1000, -1200));
  clouds.update(10.0, &camera, &scene);
  ASSERT_EQ(clouds.getLayers()[0]->cells.count(0x0002), 1u);
  ASSERT_EQ(masked.cells.count(0x0002), 1u);
  const auto& plain = clouds.getLayers()[0]->cells.at(0x0002)->instances;
  const auto& kept = masked.cells.at(0x0002)->instances;
  ASSERT_EQ(plain.size(), 40u);

  mersenne_twister_c replay(4440u + 2u);
  size_t next = 0;
  for (size_t copy = 0; copy < 40; ++copy) {
    SCOPED_TRACE(copy);
    const float z = replay.uniform(-1250.0f, 1250.0f), y = replay.uniform(800.0f, 1200.0f),
                x = replay.uniform(3750.0f, 6250.0f), heading = replay.uniform(0.0f, 6.2831855f);
    EXPECT_EQ(plain[copy]->getTranslation(), vec3_c(x, y, z));
    EXPECT_FLOAT_EQ(plain[copy]->getRotation().h, heading);
    // The mask covers 10000 around the origin: the bright mask rows 0..3 are z below -625, and its
    // last column ends at x 4375.
    if (z < -625.0f && x < 4375.0f) {
      ASSERT_LT(next, kept.size());
      EXPECT_EQ(kept[next++]->getTranslation(), vec3_c(x, y, z));
    }
  }
  EXPECT_EQ(next, kept.size());
  EXPECT_GT(next, 0u);
}

// A cell unseen for exactly 3 s stays; only beyond that is it retired.
TEST_F(clouds_test, ACellIsRetiredOnlyWhenUnseenForMoreThanThreeSeconds)
{
  clouds.addCloudsLayer("wide", 12, 800, 1200, nullptr, 0, 4440);
  const cloud_layer_c& layer = *clouds.getLayers()[0];
  place(vec3_c(3800, 1000, -1200));
  clouds.update(10.0, &camera, &scene);
  ASSERT_EQ(layer.cells.count(0x0202), 1u);
  place(vec3_c(3800, 1000, -1200), true);
  clouds.update(13.0, &camera, &scene);
  EXPECT_EQ(layer.cells.count(0x0202), 1u);
  clouds.update(13.0625, &camera, &scene);
  EXPECT_EQ(layer.cells.count(0x0202), 0u);
}

// The cells examined lie around the camera's cell (its position divided by 2500, rounded half to
// even), as many cells away as the reach (1250 plus the smaller of the far distance and the
// pattern's radius) needs, rounded up: at most two.
TEST_F(clouds_test, CellsAreFilledAroundTheRoundedCameraCellWithinTheReach)
{
  // "wide": radius 3000. Looking along +z from the origin: a reach of 2450 stays within one cell,
  // 2550 takes two, and no reach takes three.
  const struct {
    float far;
    uint16_t key;
    bool seen;
  } cases[] = {{1200.0f, 0x0200, false}, {1300.0f, 0x0200, true}, {7000.0f, 0x0300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.far);
    clouds.clear();
    clouds.read_cloud_patterns(script);
    clouds.addCloudsLayer("wide", 1, 800, 1200, nullptr, 0, 4440);
    camera.setProjection(1.0f, 0.75f, 1.0f, c.far);
    place(vec3_c(0, 1000, 0));
    clouds.update(1.0, &camera, &scene);
    EXPECT_EQ(clouds.getLayers()[0]->cells.count(c.key), c.seen ? 1u : 0u) << std::hex << c.key;
  }
  // At x 1250 the camera's cell is 0 (0.5 rounds to even), so looking along -x the cell two to the
  // left is examined and seen.
  clouds.clear();
  clouds.read_cloud_patterns(script);
  clouds.addCloudsLayer("wide", 1, 800, 1200, nullptr, 0, 4440);
  camera.setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  camera.setTranslation(vec3_c(1250, 1000, 0));
  camera.setRotation(hpb_c(-1.5707964f, 0, 0));
  clouds.update(1.0, &camera, &scene);
  EXPECT_EQ(clouds.getLayers()[0]->cells.count(0x00FE), 1u);
}

// The pattern box is the union of its parts' boxes, also when a later part lies outside the first;
// a pattern whose shader is empty is dropped like one without a name or a parts list.
TEST_F(clouds_test, ThePatternBoxJoinsItsPartsAndAPatternNeedsAShader)
{
  script_c spread;
  spread.load("spread", nullptr,
              "cloud_patterns = { 'spread', 'noshader', 'noname', 'nolist' }\n"
              "spread = { name = 'spread', shader = 'fx/cloud.fx', parts = 'spread_parts' }\n"
              "spread_parts = { 's1', 's2' }\n"
              "s1 = { count = 2, pos_min = {0, 0, 0}, pos_max = {100, 100, 0}, sca_min = 1, sca_max = 2 }\n"
              "s2 = { count = 2, pos_min = {200, -50, 10}, pos_max = {300, 0, 20}, sca_min = 1, sca_max = 2 }\n"
              "noshader = { name = 'noshader', shader = '', parts = 'spread_parts' }\n"
              "noname = { name = '', shader = 'fx/cloud.fx', parts = 'spread_parts' }\n"
              "nolist = { name = 'nolist', shader = 'fx/cloud.fx', parts = '' }\n");
  spread.call(nullptr);
  clouds.read_cloud_patterns(spread);
  ASSERT_EQ(clouds.getPatterns().size(), 1u);
  const cloud_pattern_c& p = pattern("spread");
  EXPECT_EQ(p.box.min, vec3_c(0, -50, 0));
  EXPECT_EQ(p.box.max, vec3_c(300, 100, 20));
  // Diagonal sqrt(300^2 + 150^2 + 20^2) = 336.0; radius 4 x that.
  EXPECT_NEAR(p.radius, 4.0f * std::sqrt(300.0f * 300.0f + 150.0f * 150.0f + 20.0f * 20.0f), 1e-2f);
}

// A pattern without a seed draws one for its geometry: a multiple of 111 from 111 x 111 to
// 1111 x 111, named in the geometry.
TEST_F(clouds_test, APatternWithoutASeedDrawsOneForItsGeometry)
{
  clouds.addCloudsLayer("wide", 1, 800, 1200, nullptr, 0, 4440);
  place(vec3_c(0, 1000, 0));
  clouds.update(1.0, &camera, &scene);
  const geom_object_c* geometry = pattern("wide").geometry.get();
  ASSERT_NE(geometry, nullptr);
  int seed = -1;
  ASSERT_EQ(1, std::sscanf(geometry->getName().c_str(), "[Cloud] s:%d", &seed)) << geometry->getName();
  EXPECT_EQ(seed % 111, 0);
  EXPECT_GE(seed, 111 * 111);
  EXPECT_LE(seed, 1111 * 111);
}

// A cell's box reaches half the pattern's diagonal below the layer's lowest height: "wide" (a
// diagonal of 1000) in a layer of 800..1200 gives y 300..1700. The frustum test takes a box's
// full edge lengths as its half-extents (it treats the box as twice its size): centre 1000,
// reaching down to 1000 - 1400 = -400. A camera looking straight up with a far distance of 100
// examines 1250 + 100 = 1350 ahead: from -1700 (1300 below -400) it sees the cell above it, from
// -1800 (1400 below) it does not. (Without the widening the box would reach down only to
// 1250 - 900 = 350.)
TEST_F(clouds_test, ACellReachesHalfThePatternBelowItsLayer)
{
  for (const auto& c : {std::make_pair(-1700.0f, 1u), std::make_pair(-1800.0f, 0u)}) {
    clouds.clear();
    clouds.read_cloud_patterns(script);
    clouds.addCloudsLayer("wide", 1, 800, 1200, nullptr, 0, 4440);
    camera.setProjection(1.0f, 0.75f, 1.0f, 100.0f);
    camera.setTranslation(vec3_c(0, c.first, 0));
    camera.setRotation(hpb_c(0, -1.5707964f, 0));
    clouds.update(1.0, &camera, &scene);
    EXPECT_EQ(clouds.getLayers()[0]->cells.count(0x0000), c.second) << c.first;
  }
}

TEST(clouds_bounds_test, APatternHoldsAtMost65536SpritesAndOneLineNamesTheFirstPartDropped)
{
  script_c script;
  script.load("patterns", nullptr,
              "cloud_patterns = { 'full', 'over', 'again' }\n"
              "full = { name = 'full', shader = 'fx/cloud.fx', seed = 1, parts = 'halves' }\n"
              "halves = { 'half', 'half' }\n"
              "half = { count = 32768, pos_max = {10, 10, 10}, sca_min = 1, sca_max = 2 }\n"
              "over = { name = 'over', shader = 'fx/cloud.fx', seed = 1, parts = 'over_parts' }\n"
              "over_parts = { 'most', 'one', 'most', 'two' }\n"
              "most = { count = 65535, pos_max = {10, 10, 10}, sca_min = 1, sca_max = 2 }\n"
              "one = { count = 1, pos_max = {10, 10, 10}, sca_min = 1, sca_max = 2 }\n"
              "two = { count = 2, pos_max = {10, 10, 10}, sca_min = 1, sca_max = 2 }\n"
              "again = { name = 'again', shader = 'fx/cloud.fx', seed = 1, parts = 'again_parts' }\n"
              "again_parts = { 'one', 'most', 'one' }\n");
  script.call(nullptr);
  mersenne_twister_c seeds{1};
  clouds_c clouds([] { return 3; }, &seeds);
  log_capture_c log;
  clouds.read_cloud_patterns(script);
  const auto counts = [&](const char* _name) {
    std::vector<uint32_t> out;
    for (const auto& part : clouds.getPatterns().at(_name)->parts) out.push_back(part->count);
    return out;
  };
  // 32768 + 32768 is the bound itself; 65535 + 1 too, and the second 65535 and the 2 pass it.
  EXPECT_EQ(counts("full"), (std::vector<uint32_t>{32768, 32768}));
  EXPECT_EQ(counts("over"), (std::vector<uint32_t>{65535, 1}));
  EXPECT_EQ(counts("again"), (std::vector<uint32_t>{1, 65535}));
  EXPECT_EQ(log.str(), "clouds: pattern \"over\" would hold more than 65536 sprites; its part \"most\" is not used\n");
}

TEST_F(clouds_test, ALevelHolds256LayersAndAnotherIsAScriptError)
{
  clouds.addCloudsLayer("wide", 0, 800, 1200, nullptr, 0, 1);  // refused: does not count
  for (int i = 0; i < 256; ++i) clouds.addCloudsLayer("wide", 1, 800, 1200, nullptr, 0, 1);
  ASSERT_EQ(clouds.getLayers().size(), 256u);
  try {
    clouds.addCloudsLayer("wide", 1, 800, 1200, nullptr, 0, 1);
    FAIL() << "a 257th layer was added";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "addCloudsLayer: a level holds at most 256 cloud layers");
  }
  EXPECT_EQ(clouds.getLayers().size(), 256u);
  // A new set of patterns clears the layers and the room with them.
  clouds.read_cloud_patterns(script);
  clouds.addCloudsLayer("wide", 1, 800, 1200, nullptr, 0, 1);
  EXPECT_EQ(clouds.getLayers().size(), 1u);
}

TEST_F(clouds_test, ALevelHolds8192CopiesSharingThePatternMeshAndPlacesNoMoreWithOneLine)
{
  log_capture_c log;
  // Every seen cell asks for 65536 copies: the first fills the 8192 of the level, the others get none.
  clouds.addCloudsLayer("wide", 65536, 800, 1200, nullptr, 0, 4440);
  clouds.addCloudsLayer("cumulus", 10, 800, 1200, nullptr, 0, 4440);
  place(vec3_c(3800, 1000, -1200));
  clouds.update(10.0, &camera, &scene);
  const auto placed = [](const cloud_layer_c& _layer) {
    std::vector<size_t> out;
    for (const auto& cell : _layer.cells) out.push_back(cell.second->instances.size());
    return out;
  };
  const std::vector<size_t> wide = placed(*clouds.getLayers()[0]);
  ASSERT_GT(wide.size(), 1u);
  const size_t cells = clouds.getLayers()[1]->cells.size();
  ASSERT_EQ(cells, wide.size());
  // The cells are filled in the order they are met, the first one in full.
  size_t total = 0;
  for (size_t n : wide) total += n;
  EXPECT_EQ(total, 8192u);
  EXPECT_EQ(std::count(wide.begin(), wide.end(), size_t(8192)), 1);
  EXPECT_EQ(std::count(wide.begin(), wide.end(), size_t(0)), std::ptrdiff_t(wide.size() - 1));
  EXPECT_EQ(placed(*clouds.getLayers()[1]), std::vector<size_t>(cells, 0u));
  EXPECT_EQ(clouds.countCopies(), 8192u);
  EXPECT_EQ(scene.countObjects(), 8192);
  EXPECT_EQ(log.str(),
            "clouds: the layers of pattern \"wide\" would need more than the 8192 cloud copies a level holds; the rest "
            "are not placed\n");

  // Each copy draws the pattern's own mesh: the sprites are held once.
  const geom_object_c& geometry = *pattern("wide").geometry;
  const cloud_cell_c* full = nullptr;
  for (const auto& cell : clouds.getLayers()[0]->cells)
    if (!cell.second->instances.empty()) full = cell.second.get();
  ASSERT_NE(full, nullptr);
  const auto* copy = dynamic_cast<const geom_object_c*>(full->instances.back().get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getModel(0)->getGeometrySource().getMeshes().at(0).get(),
            geometry.getModel(0)->getGeometrySource().getMeshes().at(0).get());

  // Cells that come and go take their copies from the pools: no more are made, no second line.
  place(vec3_c(3800, 1000, -1200), true);
  clouds.update(20.0, &camera, &scene);
  place(vec3_c(3800, 1000, -1200));
  clouds.update(30.0, &camera, &scene);
  EXPECT_EQ(clouds.countCopies(), 8192u);
  EXPECT_LE(scene.countObjects(), 8192);
  EXPECT_EQ(log.lines(), 1);

  // A release gives the room back, and the refusal is told again when the room runs out again.
  clouds.release();
  EXPECT_EQ(clouds.countCopies(), 0u);
  EXPECT_EQ(scene.countObjects(), 0);
  clouds.update(40.0, &camera, &scene);
  EXPECT_EQ(clouds.countCopies(), 8192u);
  EXPECT_EQ(log.lines(), 2);
}
