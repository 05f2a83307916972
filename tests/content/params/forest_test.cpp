// Forests: segments that batch 78 trees per draw around the camera (distances, tree counts,
// refreshes, the near and far batches and their shader values), and the forest object that cuts
// its density map into segments over its terrain, with its chunks and bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "content/params/forest_object.h"
#include "content/params/forest_segment.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/math/random.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/content/params/vegetation_files.h"

using namespace bytes;

namespace {

// A segment over a density image built in memory, its trees from "tree.vo" (four triangles).
class segment_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    files.writePlant("tree.vo", 4);
    files.writePlant("lines.vo", 4, "tree.fx", PRIMITIVE_LINES);
  }
  std::unique_ptr<forest_segment_c> segment(const image_c& _density, const aa_box_c& _rectangle,
                                            bool _random = true, const char* _model = "tree.vo",
                                            const char* _lightMap = "")
  {
    return std::make_unique<forest_segment_c>(&world.scene, world.terrain, _density, 1.0f, _model, _model, _lightMap,
                                              _rectangle, _random);
  }
  static image_c density(int _width, int _height, const std::function<uint8_t(int, int)>& _byte)
  {
    image_c image(_width, _height, FORMAT_L8);
    for (int y = 0; y < _height; ++y)
      for (int x = 0; x < _width; ++x) image.getPixels()[size_t(y) * image.getRowSize() + size_t(x)] = _byte(x, y);
    return image;
  }
  static aa_box_c square(float _min, float _max) { return aa_box_c(vec3_c(_min, -50, _min), vec3_c(_max, 50, _max)); }

  vegetation_files_c files;
  vegetation_scene_c world;
};

std::vector<vec4_c> instances(const geom_object_c* _batch)
{
  return shaderValue<std::vector<vec4_c>>(_batch, "instance_array");
}

bool sameTrees(const std::vector<vec4_c>& _a, const std::vector<vec4_c>& _b)
{
  if (_a.size() != _b.size()) return false;
  for (size_t i = 0; i < _a.size(); ++i)
    if (_a[i].x != _b[i].x || _a[i].y != _b[i].y || _a[i].z != _b[i].z || _a[i].w != _b[i].w) return false;
  return true;
}

}  // namespace

// Texel diagonal 10: ten texels over 70.71 units each way.
TEST_F(segment_test, VisibilityRangeKeepsTwoTexelDiagonalsBetweenTheDistances)
{
  auto s = segment(density(10, 10, [](int, int) { return uint8_t(128); }), square(0, 70.710678f));
  ASSERT_NEAR(s->getTexelDiagonal(), 10.0f, 1e-4f);
  // Construction sets 500 and 1500.
  EXPECT_FLOAT_EQ(s->getNearDistance(), 500.0f);
  EXPECT_FLOAT_EQ(s->getFarDistance(), 1500.0f);
  struct row_s {
    float near, far, expectedNear, expectedFar;
  } rows[] = {{0.001f, 300, 0.001f, 300}, {1.0f, 300, 1.0f, 300}, {1.001f, 300, 20, 300}, {5, 300, 20, 300},
              {5, 10, 20, 40}, {0.5f, 10, 0.5f, 20.5f}, {30, 45, 30, 50}, {30, 50, 30, 50}};
  for (const row_s& r : rows) {
    s->setVisibilityRange(r.near, r.far);
    EXPECT_NEAR(s->getNearDistance(), r.expectedNear, 1e-3f) << r.near << " " << r.far;
    EXPECT_NEAR(s->getFarDistance(), r.expectedFar, 1e-3f) << r.near << " " << r.far;
  }
}

TEST_F(segment_test, BuildsOneBatchPerModelNamedAfterTheTree)
{
  auto s = segment(density(4, 4, [](int, int) { return uint8_t(128); }), square(0, 40), true, "tree.vo", "lm.dds");
  ASSERT_EQ(s->countBatches(0), 1);
  ASSERT_EQ(s->countBatches(1), 1);
  EXPECT_EQ(s->getTrianglesPerTree(0), 4);
  const geom_object_c* batch = s->getBatch(0, 0);
  EXPECT_EQ(batch->getName(), "plant (segment)");
  const model_c* model = batch->getModel(0);
  EXPECT_EQ(model->getName(), "plant part (segment)");
  EXPECT_EQ(model->getGeometrySource().getName(), "plant mesh (segment)");
  EXPECT_EQ(model->getGeometrySource().getFormat(), vertex_format_c(1, 0, 0, 0, 2));
  EXPECT_TRUE(batch->isAffectedByFog());
  // 78 copies, the highest triangle first, copy j carrying j in its second set.
  const q7e::mesh_c& mesh = *model->getGeometrySource().getMeshes()[0];
  ASSERT_EQ(mesh.positions.size(), size_t(78 * 12));
  EXPECT_TRUE(mesh.indices.empty());
  EXPECT_FLOAT_EQ(mesh.positions[0].y, 3.0f);
  EXPECT_FLOAT_EQ(mesh.positions[9].y, 0.0f);
  EXPECT_FLOAT_EQ(mesh.uvs[1][12 * 77].x, 77.0f);
  EXPECT_FLOAT_EQ(mesh.uvs[1][12 * 77].y, 77.0f);
  EXPECT_FLOAT_EQ(mesh.uvs[1][11].x, 0.0f);
  const shader_parameter_c* light = batch->getSurface(0)->getShader()->findParameter("light_map");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->tag, shader_tag::MAP);
}

TEST_F(segment_test, TreeCountsComeFromTheDensityBytes)
{
  // 128 rounds to one tree, 0 to none; 100 (0.39) is a chance that the texel's seed decides.
  auto s = segment(density(3, 1, [](int x, int) { return uint8_t(x == 0 ? 128 : x == 1 ? 0 : 100); }), square(0, 30));
  EXPECT_EQ(s->getTreeCount(0, 0), 1);
  EXPECT_EQ(s->getTreeCount(1, 0), 0);
  const int texelX = 2, texelZ = 0;
  minstd_random_c random(texelX ^ texelZ);
  const float v = 100 * 0.003922f;
  EXPECT_EQ(s->getTreeCount(2, 0), v > float(random.next()) ? 1 : 0);
  EXPECT_EQ(s->getTreeTotal(), s->getTreeCount(0, 0) + s->getTreeCount(2, 0));
}

TEST_F(segment_test, NearTreesFillBatchesOf78)
{
  auto s = segment(density(20, 20, [](int x, int y) { return uint8_t(y * 20 + x < 170 ? 128 : 0); }), square(-100, 100));
  s->setVisibilityRange(1000, 2000);
  world.look(0, 0);
  s->update();
  EXPECT_EQ(s->getTreesPlaced(), 170);
  ASSERT_EQ(s->getShownBatches(0), 3);
  EXPECT_EQ(s->getShownBatches(1), 0);
  EXPECT_EQ(s->getBatchesShown(), 3);
  const int limits[] = {-1, -1, 14 * 4};
  const size_t sizes[] = {78, 78, 14};
  for (int i = 0; i < 3; ++i) {
    const geom_object_c* batch = s->getBatch(0, i);
    EXPECT_EQ(world.countShown(batch), 1);
    EXPECT_EQ(batch->getModel(0)->getCountLimit(0), limits[i]);
    EXPECT_EQ(instances(batch).size(), sizes[i]);
  }
  // The bounds hold the batch's trees widened by the tree's reach and raised by its height.
  const geom_object_c* last = s->getBatch(0, 2);
  aa_box_c trees;
  for (const vec4_c& t : instances(last)) {
    trees.min.set(std::min(trees.min.x, t.x), std::min(trees.min.y, t.y), std::min(trees.min.z, t.z));
    trees.max.set(std::max(trees.max.x, t.x), std::max(trees.max.y, t.y), std::max(trees.max.z, t.z));
  }
  aa_box_c bounds = const_cast<geom_object_c*>(last)->getBoundingBox();
  EXPECT_FLOAT_EQ(bounds.min.x, trees.min.x - 1.0f);
  EXPECT_FLOAT_EQ(bounds.max.z, trees.max.z + 1.0f);
  EXPECT_FLOAT_EQ(bounds.min.y, trees.min.y);
  EXPECT_FLOAT_EQ(bounds.max.y, trees.max.y + 4.0f);
}

TEST_F(segment_test, NearAndFarBatchesTakeTheirFadeValues)
{
  // Texels of 10 units: the near distance 100 splits the trees, all within the far distance.
  auto s = segment(density(40, 40, [](int, int) { return uint8_t(128); }), square(-200, 200));
  s->setVisibilityRange(100, 300);
  world.look(0, 0);
  s->update();
  ASSERT_GT(s->getShownBatches(0), 0);
  ASSERT_GT(s->getShownBatches(1), 0);
  const geom_object_c* nearBatch = s->getBatch(0, 0);
  const geom_object_c* farBatch = s->getBatch(1, 0);
  EXPECT_FLOAT_EQ(shaderValue<float>(nearBatch, "min_visibility_distance"), -50.0f);
  EXPECT_FLOAT_EQ(shaderValue<float>(nearBatch, "max_visibility_distance"), 125.0f);
  EXPECT_FLOAT_EQ(shaderValue<float>(nearBatch, "blend_distance"), 50.0f);
  EXPECT_FLOAT_EQ(shaderValue<float>(farBatch, "min_visibility_distance"), 75.0f);
  EXPECT_FLOAT_EQ(shaderValue<float>(farBatch, "max_visibility_distance"), 300.0f);
  EXPECT_FLOAT_EQ(shaderValue<float>(farBatch, "blend_distance"), 50.0f);
  EXPECT_FALSE(shaderValue<bool>(farBatch, "fade_in"));
  EXPECT_FALSE(shaderValue<bool>(farBatch, "fade_out"));
  const vec4_c scale = shaderValue<vec4_c>(nearBatch, "trn_scale");
  EXPECT_FLOAT_EQ(scale.x, 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(scale.y, 1.0f / 100.0f);
  EXPECT_FLOAT_EQ(shaderValue<vec4_c>(nearBatch, "trn_minimum").x, -200.0f);
  EXPECT_FLOAT_EQ(shaderValue<vec4_c>(nearBatch, "trn_maximum").z, 200.0f);
  // Every near tree is within the near distance of the camera's texel, every far one beyond it.
  for (const vec4_c& t : instances(nearBatch)) EXPECT_LE(std::hypot(t.x, t.z), 100.0f + 15.0f);
  for (const vec4_c& t : instances(farBatch)) EXPECT_GE(std::hypot(t.x, t.z), 100.0f - 15.0f);
}

TEST_F(segment_test, RefreshesOnlyWhenTheCameraChangesTexelOrAxis)
{
  auto s = segment(density(40, 40, [](int, int) { return uint8_t(128); }), square(-200, 200));
  s->setVisibilityRange(100, 300);
  world.look(1, 1);
  s->update();
  const geom_object_c* batch = s->getBatch(0, 0);
  const std::vector<vec4_c> first = instances(batch);
  // A mark on a shown batch's shader survives until the next refresh rewrites it.
  auto mark = [&] { batch->getSurface(0)->getShader()->setParameter("fade_in", true); };
  auto refreshed = [&] { return !shaderValue<bool>(batch, "fade_in"); };
  mark();
  world.look(9, 9);
  s->update();
  EXPECT_FALSE(refreshed()) << "moved within the texel";
  world.look(11, 9);
  s->update();
  EXPECT_TRUE(refreshed()) << "crossed a texel border";
  mark();
  world.look(11, 9, true);
  s->update();
  EXPECT_TRUE(refreshed()) << "turned to look along x";
  // Back in the first texel looking along z: the same trees in the same places.
  world.look(1, 1);
  s->update();
  EXPECT_TRUE(sameTrees(instances(batch), first));
}

TEST_F(segment_test, HiddenSegmentsTakeTheirBatchesOutAtTheNextUpdate)
{
  auto s = segment(density(10, 10, [](int, int) { return uint8_t(128); }), square(-50, 50));
  s->setVisibilityRange(30, 200);
  world.look(0, 0);
  s->update();
  ASSERT_GT(s->getBatchesShown(), 0);
  s->setVisible(false);
  EXPECT_GT(s->getBatchesShown(), 0) << "nothing changes before the update";
  s->update();
  EXPECT_EQ(s->getBatchesShown(), 0);
  EXPECT_EQ(s->getTreesPlaced(), 0);
  EXPECT_EQ(world.scene.countObjects(), 1) << "only the terrain is left";
  s->setVisible(true);
  s->update();
  EXPECT_EQ(s->getTreesPlaced(), 100);
}

// A texel whose byte is 255 holds a second tree when its seed's first draw is tiny.
TEST_F(segment_test, WithoutRandomPositionsATexelShowsOneTreeAtItsCorner)
{
  const float f = 255 * 0.003922f - 1.0f;
  int x = 0;
  for (; x < (1 << 20); ++x) {
    minstd_random_c random(x);
    if (f > float(random.next())) break;
  }
  ASSERT_LT(x, 1 << 20);
  const image_c map = density(x + 1, 1, [x](int _x, int) { return uint8_t(_x == x ? 255 : 0); });
  const aa_box_c rectangle(vec3_c(0, -50, 0), vec3_c(float(x + 1) * 10, 50, 10));
  for (bool random : {true, false}) {
    auto s = segment(map, rectangle, random);
    ASSERT_EQ(s->getTreeCount(x, 0), 2);
    s->setVisibilityRange(100, 200);
    world.look(float(x) * 10 + 5, 5);
    s->update();
    const std::vector<vec4_c> trees = instances(s->getBatch(0, 0));
    ASSERT_EQ(trees.size(), random ? 2u : 1u);
    EXPECT_EQ(s->getTreesPlaced(), random ? 2 : 1);
    if (!random) {
      EXPECT_FLOAT_EQ(trees[0].x, float(x) * 10);
      EXPECT_FLOAT_EQ(trees[0].z, 0.0f);
    }
  }
}

TEST_F(segment_test, UnusableTreesLeaveTheSegmentEmpty)
{
  vegetation_log_c log;
  files.writePlant("huge.vo", 100000);
  // At most one line for each of the two models.
  struct row_s {
    const char* model;
    int logLines;
  } rows[] = {{"lines.vo", 0}, {"huge.vo", 2}, {"missing.vo", 2}, {"../outside.vo", 2}};
  for (const row_s& r : rows) {
    const int before = log.lines();
    auto s = segment(density(4, 4, [](int, int) { return uint8_t(255); }), square(0, 40), true, r.model);
    EXPECT_EQ(s->countBatches(0), 0) << r.model;
    EXPECT_EQ(s->getTreeTotal(), 0) << r.model;
    EXPECT_LE(log.lines() - before, r.logLines) << r.model;
    world.look(20, 20);
    s->update();
    EXPECT_EQ(s->getTreesPlaced(), 0);
  }
}

TEST_F(segment_test, AFarCameraOverflowsNothing)
{
  auto s = segment(density(16, 16, [](int, int) { return uint8_t(128); }), square(-80, 80));
  s->setVisibilityRange(100, FLT_MAX / 4);
  for (float at : {1e30f, -1e30f, NAN}) {
    world.look(at, at);
    s->update();
    EXPECT_LE(s->getTreesPlaced(), 256);
  }
}

// Bytes of 128 and above (v from 0.502 to 1.0001) round to one tree; below 128 a texel holds a
// tree exactly when the first draw of its seed (x XOR z) falls under v. The byte of texel (x, z)
// is 16 z + x, so every byte occurs once.
TEST_F(segment_test, EveryDensityByteGivesItsTreeCount)
{
  auto s = segment(density(16, 16, [](int x, int z) { return uint8_t(z * 16 + x); }), square(0, 160));
  int total = 0;
  for (int z = 0; z < 16; ++z) {
    for (int x = 0; x < 16; ++x) {
      const int byte = z * 16 + x;
      int expected = 0;
      if (byte >= 128) {
        expected = 1;
      } else if (byte > 0) {
        minstd_random_c random(x ^ z);
        expected = double(float(byte) * 0.003922f) > random.next() ? 1 : 0;
      }
      // Byte 255 holds a second tree only for a first draw under 0.00011.
      if (byte == 255) {
        minstd_random_c random(x ^ z);
        if (random.next() < 0.0001) expected = 2;
      }
      EXPECT_EQ(s->getTreeCount(x, z), expected) << "byte " << byte;
      total += expected;
    }
  }
  EXPECT_EQ(s->getTreeTotal(), total);

  // Seeds below 128 draw first values between 0.2422 and 0.2433: byte 62 (v = 0.24316) holds a
  // tree in some texels and not in others, as the seed x XOR z (not x OR z, say) decides.
  auto edge = segment(density(128, 128, [](int, int) { return uint8_t(62); }), square(0, 1280));
  const float v = 62 * 0.003922f;
  int trees = 0;
  for (int z = 0; z < 128; ++z) {
    for (int x = 0; x < 128; ++x) {
      minstd_random_c random(x ^ z);
      const int expected = double(v) > random.next() ? 1 : 0;
      ASSERT_EQ(edge->getTreeCount(x, z), expected) << x << ", " << z;
      trees += expected;
    }
  }
  EXPECT_GT(trees, 0);
  EXPECT_LT(trees, 128 * 128);
}

namespace {

// The trees a refresh should place, worked out texel by texel from the camera at (_px, _pz) on a
// segment over square(-200, 200) with 40 x 40 texels of 10 units: the texels within reach in the
// order of the axis choice, each with its own reseeded generator.
struct scatter_s {
  std::vector<vec4_c> nearTrees, farTrees;
};

scatter_s expectedScatter(const forest_segment_c& _segment, float _px, float _pz, bool _alongX, bool _random,
                          float _near, float _far)
{
  const float c = 10.0f, minX = -200.0f, maxZ = 200.0f, diagonal = _segment.getTexelDiagonal();
  const int tx = int((_px - minX) / c), tz = int((maxZ - _pz) / c);
  const int n = int(std::ceil((_far + diagonal) / c));
  const float reach = diagonal / 2 + _far;
  scatter_s out;
  const int x0 = std::max(tx - n, 0), x1 = std::min(tx + n, 39), z0 = std::max(tz - n, 0), z1 = std::min(tz + n, 39);
  auto visit = [&](int x, int z) {
    const int k = _segment.getTreeCount(x, z);
    if (k == 0) return;
    const float dx = float(x) * c + minX + c / 2 - _px;
    const float dz = maxZ - float(z + 1) * c + c / 2 - _pz;
    const float d2 = dx * dx + dz * dz;
    if (d2 > reach * reach) return;
    minstd_random_c random(x ^ z);
    random.next();
    std::vector<vec4_c>& list = d2 > _near * _near ? out.farTrees : out.nearTrees;
    const float left = float(x) * c + minX, back = maxZ - float(z + 1) * c;
    if (!_random) {
      list.emplace_back(left, 0.0f, back, random.uniform(0.0f, 1.0f));
      return;
    }
    for (int i = 0; i < k; ++i) {
      const float X = random.uniform(left, left + c);
      const float Z = random.uniform(back, back + c);
      list.emplace_back(X, 0.0f, Z, random.uniform(0.0f, 1.0f));
    }
  };
  if (_alongX) {
    for (int x = x0; x <= x1; ++x)
      for (int z = z0; z <= z1; ++z) visit(x, z);
  } else {
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) visit(x, z);
  }
  return out;
}

// The trees of every shown batch of a model, in batch order.
std::vector<vec4_c> shownTrees(const forest_segment_c& _segment, int _model)
{
  std::vector<vec4_c> all;
  for (int b = 0; b < _segment.getShownBatches(_model); ++b) {
    const std::vector<vec4_c> trees = instances(_segment.getBatch(_model, b));
    all.insert(all.end(), trees.begin(), trees.end());
  }
  return all;
}

void expectTrees(const std::vector<vec4_c>& _actual, const std::vector<vec4_c>& _expected, const std::string& _what)
{
  ASSERT_EQ(_actual.size(), _expected.size()) << _what;
  for (size_t i = 0; i < _actual.size(); ++i) {
    EXPECT_FLOAT_EQ(_actual[i].x, _expected[i].x) << _what << " tree " << i;
    EXPECT_FLOAT_EQ(_actual[i].y, _expected[i].y) << _what << " tree " << i;
    EXPECT_FLOAT_EQ(_actual[i].z, _expected[i].z) << _what << " tree " << i;
    EXPECT_FLOAT_EQ(_actual[i].w, _expected[i].w) << _what << " tree " << i;
  }
}

}  // namespace

// Near 50 and far 100 on texels of 10 units: the camera at a texel's centre puts the texel 3 across
// and 4 down exactly on the near distance (it stays near); at the texel's edge the texel 11 across
// is inside the far reach (100 + half a diagonal) only because the walk reaches far + a diagonal.
TEST_F(segment_test, TheScatterPlacesTheTreesOfEveryTexelInReach)
{
  // Every fifth texel is empty.
  const image_c map = density(40, 40, [](int x, int z) { return uint8_t((x * 7 + z * 13) % 5 ? 200 : 0); });
  struct row_s {
    float px, pz;
    bool alongX, random;
  } rows[] = {{5, -5, false, true}, {5, -5, true, true}, {9.9f, -0.1f, false, true},
              {9.9f, -0.1f, true, false}, {-183, 171, false, true}, {5, -5, false, false}};
  for (const row_s& r : rows) {
    auto fresh = segment(map, square(-200, 200), r.random);
    fresh->setVisibilityRange(50, 100);
    world.look(r.px, r.pz, r.alongX);
    fresh->update();
    const scatter_s expected = expectedScatter(*fresh, r.px, r.pz, r.alongX, r.random, 50, 100);
    const std::string what = std::to_string(r.px) + ", " + std::to_string(r.pz) + (r.alongX ? " along x" : " along z") +
                             (r.random ? " random" : " corners");
    ASSERT_FALSE(expected.nearTrees.empty()) << what;
    ASSERT_FALSE(expected.farTrees.empty()) << what;
    expectTrees(shownTrees(*fresh, 0), expected.nearTrees, what + ", near");
    expectTrees(shownTrees(*fresh, 1), expected.farTrees, what + ", far");
    EXPECT_EQ(fresh->getTreesPlaced(), int(expected.nearTrees.size() + expected.farTrees.size())) << what;
  }
}

// A new range shows at the next update even when the camera has not moved.
TEST_F(segment_test, ANewVisibilityRangeRefreshesInPlace)
{
  auto s = segment(density(40, 40, [](int, int) { return uint8_t(128); }), square(-200, 200));
  s->setVisibilityRange(100, 300);
  world.look(5, 5);
  s->update();
  ASSERT_GT(s->getShownBatches(0), 0);
  EXPECT_FLOAT_EQ(shaderValue<float>(s->getBatch(0, 0), "max_visibility_distance"), 125.0f);
  s->setVisibilityRange(60, 300);
  s->update();
  EXPECT_FLOAT_EQ(shaderValue<float>(s->getBatch(0, 0), "max_visibility_distance"), 85.0f);
  EXPECT_FLOAT_EQ(shaderValue<float>(s->getBatch(1, 0), "min_visibility_distance"), 35.0f);
  // Only the far distance changes: it is kept and shown too.
  s->setVisibilityRange(60, 250);
  EXPECT_FLOAT_EQ(s->getFarDistance(), 250.0f);
  s->update();
  EXPECT_FLOAT_EQ(shaderValue<float>(s->getBatch(1, 0), "max_visibility_distance"), 250.0f);
}

// "trn_scale" holds 1 / extent on each axis of the segment's rectangle, z included; without a
// light-map name the batches get no "light_map".
TEST_F(segment_test, TheScaleTakesEachExtentAndAnEmptyLightMapNameSetsNone)
{
  auto s = segment(density(40, 20, [](int, int) { return uint8_t(128); }),
                   aa_box_c(vec3_c(-200, -50, -100), vec3_c(200, 50, 100)), true, "tree.vo", "");
  s->setVisibilityRange(100, 300);
  world.look(0, 0);
  s->update();
  ASSERT_GT(s->getShownBatches(0), 0);
  const geom_object_c* batch = s->getBatch(0, 0);
  const vec4_c scale = shaderValue<vec4_c>(batch, "trn_scale");
  EXPECT_FLOAT_EQ(scale.x, 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(scale.y, 1.0f / 100.0f);
  EXPECT_FLOAT_EQ(scale.z, 1.0f / 200.0f);
  EXPECT_EQ(batch->getSurface(0)->getShader()->findParameter("light_map"), nullptr);
}

// A camera looking exactly as much along x as along z walks the texels row by row (the choice of
// the x axis needs a larger x component).
TEST_F(segment_test, ACameraLookingAlongTheDiagonalWalksRowByRow)
{
  const image_c map = density(40, 40, [](int x, int z) { return uint8_t((x * 7 + z * 13) % 5 ? 200 : 0); });
  auto s = segment(map, square(-200, 200));
  s->setVisibilityRange(50, 100);
  const float a = 0.70710678f;
  mat4x3_c diagonal(mat3x3_c(a, 0, -a, 0, 1, 0, a, 0, a));
  diagonal.getTranslation() = vec3_c(5, 10, -5);
  world.camera->setLocalTransformation(diagonal, true, true);
  const vec3_c look = world.camera->getWorldOrientation().getRow(2);
  ASSERT_EQ(std::fabs(look.x), std::fabs(look.z));
  s->update();
  const scatter_s expected = expectedScatter(*s, 5, -5, false, true, 50, 100);
  expectTrees(shownTrees(*s, 0), expected.nearTrees, "near");
  expectTrees(shownTrees(*s, 1), expected.farTrees, "far");
}

// Trees stand on a terrain of the scene the batches are shown in; a terrain held elsewhere gives
// the segment no trees.
TEST_F(segment_test, ATerrainOutsideTheSceneGivesNoTrees)
{
  aggregate_c elsewhere("elsewhere");
  vegetation_scene_c other;
  other.scene.removeObject(other.terrain);
  elsewhere.addObject(other.terrain);
  const image_c map = density(8, 8, [](int, int) { return uint8_t(255); });
  forest_segment_c held(&world.scene, other.terrain, map, 1.0f, "tree.vo", "tree.vo", "", square(0, 80), true);
  EXPECT_EQ(held.getTreeTotal(), 0);
  forest_segment_c own(&world.scene, world.terrain, map, 1.0f, "tree.vo", "tree.vo", "", square(0, 80), true);
  EXPECT_EQ(own.getTreeTotal(), 64);
}

namespace {

// A forest over the flat terrain of the scene (1280 units a side), its trees from "tree.vo".
class forest_test : public segment_test {
protected:
  std::unique_ptr<forest_object_c> forest(const char* _map)
  {
    auto f = std::make_unique<forest_object_c>();
    f->setName("woods");
    f->densityMap = _map;
    f->highDetailModel = "tree.vo";
    f->lowDetailModel = "tree.vo";
    f->setSceneAggregate(&world.scene);
    f->setTerrain(world.terrain);
    return f;
  }
  std::vector<std::vector<vec4_c>> drawn(const forest_object_c& _forest)
  {
    std::vector<std::vector<vec4_c>> all;
    for (int i = 0; i < _forest.countSegments(); ++i)
      for (int m = 0; m < 2; ++m)
        for (int b = 0; b < _forest.getSegment(i)->getShownBatches(m); ++b)
          all.push_back(instances(_forest.getSegment(i)->getBatch(m, b)));
    return all;
  }
};

}  // namespace

TEST_F(forest_test, TheDensityMapIsCutIntoBlocksOf128)
{
  files.writeFlatImage("wide.png", 300, 200, 255);
  auto f = forest("wide.png");
  f->rebuild();
  ASSERT_EQ(f->countSegments(), 4);
  const int sides[4][2] = {{128, 128}, {72, 128}, {128, 72}, {72, 72}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f->getSegment(i)->getWidth(), sides[i][0]) << i;
    EXPECT_EQ(f->getSegment(i)->getHeight(), sides[i][1]) << i;
  }
  EXPECT_TRUE(f->hasTreeGroups());

  files.writeFlatImage("empty.png", 64, 64, 0);
  f->densityMap = "empty.png";
  f->rebuild();
  EXPECT_EQ(f->countSegments(), 0);
  EXPECT_FALSE(f->hasTreeGroups());
}

TEST_F(forest_test, SegmentsCoverTheTerrainFromTheLargestZ)
{
  files.writeImage("corner.png", 256, 256, [](int x, int y) { return uint8_t(x == 0 && y == 0 ? 128 : 0); });
  auto f = forest("corner.png");
  f->rebuild();
  ASSERT_EQ(f->countSegments(), 1);
  f->setVisibilityRange(100, 300);
  world.look(-640, 640);
  f->update(nullptr);
  ASSERT_EQ(f->getInstanceCount(), 1);
  EXPECT_EQ(f->getBatchCount(), 1);
  const vec4_c tree = instances(f->getSegment(0)->getBatch(0, 0))[0];
  EXPECT_GE(tree.x, -640.0f);
  EXPECT_LE(tree.x, -635.0f);
  EXPECT_LE(tree.z, 640.0f);
  EXPECT_GE(tree.z, 635.0f);
}

// Blocks of one image row lie side by side along x, blocks of one image column along z: with a
// texel of 1280 / 256 = 5 units, the block from column 128 starts at x = -640 + 128 * 5 = 0 and the
// block from row 128 ends at z = 640 - 128 * 5 = 0.
TEST_F(forest_test, BlockColumnsLieAlongXAndBlockRowsAlongZ)
{
  const struct {
    int x, y;  // the one tree's texel
    float minX, maxZ;
  } rows[] = {{128, 0, 0, 640}, {0, 128, -640, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.x);
    const std::string name = "one" + std::to_string(row.x) + ".png";
    files.writeImage(name.c_str(), 256, 256, [&](int x, int y) { return uint8_t(x == row.x && y == row.y ? 128 : 0); });
    auto f = forest(name.c_str());
    f->rebuild();
    ASSERT_EQ(f->countSegments(), 1);
    f->setVisibilityRange(100, 300);
    world.look(row.minX, row.maxZ);
    f->update(nullptr);
    ASSERT_EQ(f->getInstanceCount(), 1);
    const vec4_c tree = instances(f->getSegment(0)->getBatch(0, 0))[0];
    EXPECT_GE(tree.x, row.minX);
    EXPECT_LE(tree.x, row.minX + 5);
    EXPECT_LE(tree.z, row.maxZ);
    EXPECT_GE(tree.z, row.maxZ - 5);
  }
}

TEST_F(forest_test, HiddenForestsShowNothingAndCountNothing)
{
  files.writeFlatImage("woods.png", 64, 64, 128);
  auto f = forest("woods.png");
  f->rebuild();
  f->setFadeDistances(100, 300);
  world.look(0, 0);
  f->update(nullptr);
  ASSERT_GT(f->getInstanceCount(), 0);
  ASSERT_GT(f->getBatchCount(), 0);
  f->setVisible(false);
  f->update(nullptr);
  EXPECT_EQ(f->getInstanceCount(), 0);
  EXPECT_EQ(f->getBatchCount(), 0);
  EXPECT_EQ(world.scene.countObjects(), 1);
}

TEST_F(forest_test, DensityChangesNothingDrawn)
{
  files.writeFlatImage("woods.png", 64, 64, 128);
  auto f = forest("woods.png");
  f->rebuild();
  world.look(0, 0);
  f->update(nullptr);
  const auto before = drawn(*f);
  ASSERT_FALSE(before.empty());
  parameter_list_c list;
  f->exchangeParameters(list, false);
  ASSERT_EQ(list.size(), 4u);
  dynamic_cast<parameter_float_c*>(list.find("Density"))->setValue(0.2f);
  f->exchangeParameters(list, true);
  EXPECT_FLOAT_EQ(f->density, 0.2f);
  f->update(nullptr);
  const auto after = drawn(*f);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(sameTrees(before[i], after[i]));
}

TEST_F(forest_test, AForestWithoutTerrainBuildsNothing)
{
  vegetation_log_c log;
  files.writeFlatImage("woods.png", 64, 64, 128);
  auto f = forest("woods.png");
  f->setTerrain(nullptr);
  f->rebuild();
  EXPECT_EQ(f->countSegments(), 0);
  EXPECT_EQ(log.lines(), 1);
  f->update(nullptr);
  EXPECT_EQ(f->getInstanceCount(), 0);
}

TEST_F(forest_test, AnUnreadableDensityMapFailsAsTheImageLoaderFails)
{
  auto f = forest("missing.png");
  EXPECT_ANY_THROW(f->rebuild());
  f->densityMap = "../outside.png";
  EXPECT_ANY_THROW(f->rebuild());
  EXPECT_EQ(f->countSegments(), 0);
}

TEST_F(forest_test, ChunksFollowTheBaseChunks)
{
  forest_object_c f;
  EXPECT_EQ(f.getType(), 11u);
  EXPECT_STREQ(f.getTypeName(), "ForestObject");
  ASSERT_NE(f.getSceneObject(), nullptr);
  EXPECT_EQ(f.getSceneObject()->getName(), "kompletnie_niepotrzebny_obiekt");
  EXPECT_FLOAT_EQ(f.density, 1.0f);
  EXPECT_TRUE(f.getRandomPositions());
  f.densityMap = "d.png";
  f.density = 2.5f;
  f.highDetailModel = "hi.vo";
  f.lowDetailModel = "lo.vo";
  f.setTerrainIndex(3);
  const std::string written = writtenBytes([&](CChunkSaver& _s) { f.serialize(_s, nullptr, nullptr); });
  const std::string own =
      text("dnMp", "d.png") + chunk("dnSi", f32(2.5f)) + text("hDmo", "hi.vo") + text("lDmo", "lo.vo") + chunk("terI", i32(3));
  ASSERT_GE(written.size(), own.size());
  EXPECT_EQ(written.substr(written.size() - own.size()), own);

  forest_object_c read;
  readBytes(written, [&](CChunkSaver& _s) { read.serialize(_s, nullptr, nullptr); });
  EXPECT_EQ(read.densityMap, "d.png");
  EXPECT_FLOAT_EQ(read.density, 2.5f);
  EXPECT_EQ(read.lowDetailModel, "lo.vo");
  EXPECT_EQ(read.getTerrainIndex(), 3);
  EXPECT_TRUE(dynamic_cast<null_object_c*>(read.getSceneObject())->isVisible());
}

TEST_F(forest_test, ASceneFileLinksTheForestToItsTerrain)
{
  files.writeFlatImage("h.png", 33, 33, 0);
  files.writeFlatImage("woods.png", 16, 16, 128);
  parameter_scene_c doc;
  auto* terrain = static_cast<terrain_object_c*>(doc.addObject(createParameterObject(OBJECT_TERRAIN, nullptr)));
  terrain->heightMap = "h.png";
  terrain->rebuild();
  doc.addObject(createParameterObject(OBJECT_WALK_PATH, nullptr));
  auto* f = static_cast<forest_object_c*>(doc.addObject(createParameterObject(OBJECT_FOREST, nullptr)));
  f->setName("woods");
  f->densityMap = "woods.png";
  f->highDetailModel = f->lowDetailModel = "tree.vo";
  f->setTerrain(terrain->getTerrain());
  const std::string file = writtenBytes([&](CChunkSaver& _s) { doc.serialize(nullptr, _s, nullptr); });
  EXPECT_EQ(f->getTerrainIndex(), 0);

  aggregate_c scene("level");
  scene.addCamera(new camera_c("view"));
  {
    parameter_scene_c read;
    readBytes(file, [&](CChunkSaver& _s) { read.serialize(&scene, _s, nullptr); });
    auto* forest = dynamic_cast<forest_object_c*>(read.getObject(2));
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->getTerrainIndex(), 0);
    EXPECT_EQ(forest->getTerrain(), read.getObject(0)->getSceneObject());
    EXPECT_EQ(forest->getSceneObject()->getName(), "woods");
    EXPECT_EQ(forest->countSegments(), 1);
  }
  // The document went before the scene; its terrain and batches left the scene with it.
  EXPECT_EQ(scene.countObjects(), 0);
}

TEST_F(forest_test, AForestWithoutItsTerrainInAFileLetsTheRestLoad)
{
  parameter_scene_c doc;
  auto* f = static_cast<forest_object_c*>(doc.addObject(createParameterObject(OBJECT_FOREST, nullptr)));
  f->densityMap = "woods.png";
  f->setTerrainIndex(5);
  doc.addObject(createParameterObject(OBJECT_WALK_PATH, nullptr))->setName("road");
  const std::string file = writtenBytes([&](CChunkSaver& _s) { doc.serialize(nullptr, _s, nullptr); });
  vegetation_log_c log;
  parameter_scene_c read;
  readBytes(file, [&](CChunkSaver& _s) { read.serialize(&world.scene, _s, nullptr); });
  ASSERT_EQ(read.countObjects(), 2);
  EXPECT_EQ(dynamic_cast<forest_object_c*>(read.getObject(0))->countSegments(), 0);
  EXPECT_EQ(read.getObject(1)->getName(), "road");
  EXPECT_EQ(log.lines(), 1);
}

// The light map, the random-positions flag, both models and the area's y range reach every
// segment; the two counts sum the trees placed and the batches shown.
TEST_F(forest_test, EverySegmentTakesTheForestsSettings)
{
  files.writePlant("low.vo", 2);
  files.writeFlatImage("woods.png", 64, 64, 128);
  auto f = forest("woods.png");
  f->lowDetailModel = "low.vo";
  f->setLightMap("lm.dds");
  f->setRandomPositions(false);
  f->rebuild();
  ASSERT_EQ(f->countSegments(), 1);
  const forest_segment_c& s = *f->getSegment(0);
  EXPECT_EQ(s.getTrianglesPerTree(0), 4);
  EXPECT_EQ(s.getTrianglesPerTree(1), 2);
  f->setVisibilityRange(100, 300);
  world.look(10, 10);
  f->update(nullptr);
  ASSERT_GT(s.getShownBatches(0), 0);
  ASSERT_GT(s.getShownBatches(1), 0);
  int trees = 0;
  for (int m = 0; m < 2; ++m) {
    const geom_object_c* batch = s.getBatch(m, 0);
    const shader_parameter_c* light = batch->getSurface(0)->getShader()->findParameter("light_map");
    ASSERT_NE(light, nullptr) << m;
    EXPECT_EQ(light->tag, shader_tag::MAP) << m;
    // The area's y range is centred on 0: the terrain's extent is 100 high.
    EXPECT_FLOAT_EQ(shaderValue<vec4_c>(batch, "trn_minimum").y, -50.0f) << m;
    EXPECT_FLOAT_EQ(shaderValue<vec4_c>(batch, "trn_maximum").y, 50.0f) << m;
    for (int b = 0; b < s.getShownBatches(m); ++b) {
      for (const vec4_c& t : instances(s.getBatch(m, b))) {
        // Texels of 20 units from -640: without random positions every tree stands on a corner.
        EXPECT_FLOAT_EQ(std::fmod(t.x + 640.0f, 20.0f), 0.0f);
        EXPECT_FLOAT_EQ(std::fmod(t.z + 640.0f, 20.0f), 0.0f);
        ++trees;
      }
    }
  }
  EXPECT_EQ(f->getInstanceCount(), trees);
  EXPECT_EQ(f->getBatchCount(), s.getShownBatches(0) + s.getShownBatches(1));
  EXPECT_GT(f->getInstanceCount(), f->getBatchCount());
}

// The forest hands both distances to every segment; reading its parameters back builds the
// segments again from the new values.
TEST_F(forest_test, SegmentsTakeBothDistancesAndReadingParametersBackRebuilds)
{
  files.writeFlatImage("small.png", 64, 64, 128);
  files.writeFlatImage("large.png", 256, 256, 128);
  auto f = forest("small.png");
  f->rebuild();
  ASSERT_EQ(f->countSegments(), 1);
  f->setVisibilityRange(100, 700);
  EXPECT_FLOAT_EQ(f->getSegment(0)->getNearDistance(), 100.0f);
  EXPECT_FLOAT_EQ(f->getSegment(0)->getFarDistance(), 700.0f);

  parameter_list_c list;
  f->exchangeParameters(list, false);
  ASSERT_EQ(list[0]->getName(), "Density Map");
  dynamic_cast<parameter_file_c*>(list[0])->setValue(std::string("large.png"));
  f->exchangeParameters(list, true);
  EXPECT_EQ(f->densityMap, "large.png");
  EXPECT_EQ(f->countSegments(), 4);
}

// Each side is held to 512 before the smaller one is taken: a 600 x 600 map gives 4 x 4 blocks
// of 128, a 600 x 300 map 300 texels a side.
TEST_F(forest_test, DensityMapsAreUsedAtMost512Texels)
{
  struct row_s {
    int width, height, segments, lastSide;
  } rows[] = {{600, 600, 16, 128}, {600, 300, 9, 44}, {1, 700, 1, 1}};
  for (const row_s& r : rows) {
    files.writeFlatImage("big.png", r.width, r.height, 255);
    auto f = forest("big.png");
    f->rebuild();
    ASSERT_EQ(f->countSegments(), r.segments) << r.width << " x " << r.height;
    EXPECT_EQ(f->getSegment(r.segments - 1)->getWidth(), r.lastSide) << r.width << " x " << r.height;
    EXPECT_EQ(f->getSegment(r.segments - 1)->getHeight(), r.lastSide) << r.width << " x " << r.height;
  }
}

// The density map is scaled to a square with bicubic resampling: trees stand where the scaled
// map's bytes give them.
TEST_F(forest_test, TheDensityMapIsScaledBicubically)
{
  // 11 x 7 becomes 7 x 7: samples fall between source texels, where bicubic and bilinear differ.
  auto byte = [](int x, int y) { return uint8_t(x % 3 == 1 ? 255 : (x * 37 + y * 91) % 97); };
  files.writeImage("strip.png", 11, 7, byte);
  image_c expected(11, 7, FORMAT_L8);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) expected.getPixels()[size_t(y) * expected.getRowSize() + size_t(x)] = byte(x, y);
  expected.scale(7, 7, RESAMPLE_BICUBIC);
  auto f = forest("strip.png");
  f->rebuild();
  ASSERT_EQ(f->countSegments(), 1);
  int trees = 0;
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const uint8_t scaled = expected.getPixels()[size_t(y) * expected.getRowSize() + size_t(x)];
      minstd_random_c random(x ^ y);
      const bool tree = scaled >= 128 || double(float(scaled) * 0.003922f) > random.next();
      EXPECT_EQ(f->getSegment(0)->getTreeCount(x, y) > 0, tree) << x << ", " << y << ": " << int(scaled);
      trees += tree;
    }
  }
  EXPECT_GT(trees, 1);
  EXPECT_LT(trees, 49);
}

TEST_F(forest_test, ParametersAndReadingBack)
{
  forest_object_c f;
  parameter_list_c list;
  f.exchangeParameters(list, false);
  const char* names[] = {"Density Map", "High Detail Model", "Low Detail Model", "Density"};
  const uint32_t kinds[] = {PARAMETER_FILE, PARAMETER_FILE, PARAMETER_FILE, PARAMETER_FLOAT};
  ASSERT_EQ(list.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i]->getName(), names[i]) << i;
    EXPECT_EQ(list[i]->getKind(), kinds[i]) << i;
  }
  EXPECT_EQ(dynamic_cast<parameter_float_c*>(list[3])->getMin(), -FLT_MAX);
  EXPECT_EQ(dynamic_cast<parameter_float_c*>(list[3])->getMax(), FLT_MAX);

  // Reading makes the forest's own scene object visible.
  const std::string written = writtenBytes([&](CChunkSaver& _s) { f.serialize(_s, nullptr, nullptr); });
  forest_object_c read;
  dynamic_cast<null_object_c*>(read.getSceneObject())->setVisibility(false);
  readBytes(written, [&](CChunkSaver& _s) { read.serialize(_s, nullptr, nullptr); });
  EXPECT_TRUE(dynamic_cast<null_object_c*>(read.getSceneObject())->isVisible());
}
