#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/math/matrix.h"
#include "render/d3d9/frame_sort.h"
#include "scene/box.h"
#include "scene/null_object.h"

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// Sorts the letters "abc..." by the given keys.
std::string sortLetters(const std::vector<float>& _keys, float _min, float _max, bool _descending) {
  std::string in, out(_keys.size(), '?');
  for (size_t i = 0; i < _keys.size(); ++i) in += char('a' + i);
  std::vector<float> keys = _keys;
  counting_sorter_c sorter;
  sorter.sort(&out[0], in.data(), keys.data(), int(keys.size()), _min, _max, _descending);
  return out;
}

TEST(CountingSortTest, TableOfOrders) {
  struct row_s {
    std::vector<float> keys;
    float min, max;
    bool descending;
    const char* expected;
  } rows[] = {
      {{}, 0, 1, false, ""},
      {{5}, 5, 5, true, "a"},
      {{30, 10, 20}, 10, 30, false, "bca"},
      {{30, 10, 20}, 10, 30, true, "acb"},
      // Equal keys: stable ascending, reversed descending.
      {{1, 2, 1, 2}, 1, 2, false, "acbd"},
      {{1, 2, 1, 2}, 1, 2, true, "dbca"},
      // Keys closer than a bucket width share a bucket and are not ordered by value.
      {{0.0f, 1000.0f, 1000.1f, 999.9f}, 0, 1023000, false, "abcd"},
      {{0.0f, 1000.0f, 1000.1f, 999.9f}, 0, 1023000, true, "dcba"},
      // Keys that are not finite stay inside the end buckets.
      {{nan, 5, -inf, inf, 0}, 0, 10, false, "acebd"},
      {{nan, 5, -inf, inf, 0}, 0, 10, true, "dbeca"},
      // A degenerate range (min = max, or an infinite one) cannot push a key out of the buckets.
      {{3, 3, 4}, 3, 3, false, "abc"},
      {{1, 2, 3}, -inf, inf, false, "abc"},
      {{-FLT_MAX, FLT_MAX, 0}, -FLT_MAX, FLT_MAX, false, "acb"},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    EXPECT_EQ(sortLetters(r.keys, r.min, r.max, r.descending), r.expected);
  }
}

TEST(CountingSortTest, KeysBecomeBucketNumbers) {
  counting_sorter_c sorter;
  std::vector<float> keys = {0.0f, 0.5f, 1.0f, 0.25f, nan, 2.0f, -1.0f};
  char in[7] = {}, out[7];
  sorter.sort(out, in, keys.data(), 7, 0.0f, 1.0f, false);
  EXPECT_EQ(keys, (std::vector<float>{0, 512, 1023, 256, 0, 1023, 0}));
  EXPECT_EQ(counting_sorter_c::bucketOf(2.4f, 0.0f, 1023.0f), 2);  // rounded to the nearest bucket
  EXPECT_EQ(counting_sorter_c::bucketOf(2.6f, 0.0f, 1023.0f), 3);
}

// A node whose local box can be chosen, placed at a position.
class box_node_c : public null_object_c {
 public:
  box_node_c(const vec3_c& _position, const aa_box_c& _box) : box_(_box) { setTranslation(_position); }
  const aa_box_c& getBoundingBox() override { return box_; }

 private:
  aa_box_c box_;
};

class DepthSortTest : public testing::Test {
 protected:
  null_object_c* add(float _depth, const aa_box_c& _box = aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1))) {
    nodes_.emplace_back(new box_node_c(vec3_c(0.0f, 0.0f, _depth), _box));
    return nodes_.back().get();
  }
  std::vector<std::unique_ptr<null_object_c>> nodes_;
  counting_sorter_c sorter_;
  mat4x3_c identity_ = [] {
    mat4x3_c m;
    m.setIdentity();
    return m;
  }();
};

TEST_F(DepthSortTest, ViewDepthOrdersLayersByDepthTestBit) {
  null_object_c* n10 = add(10);
  null_object_c* n30 = add(30);
  null_object_c* n20 = add(20);
  render_layers_c layers;
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer)
    for (null_object_c* n : {n10, n30, n20}) layers.append(layer, n);
  render_options_c options;
  std::vector<null_object_c*> sorted[RENDER_LAYER_COUNT];
  const std::vector<null_object_c*> backToFront = {n30, n20, n10}, frontToBack = {n10, n20, n30};

  sorter_.sortLayers(sorted, layers, identity_, true, options);
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer)
    EXPECT_EQ(sorted[layer], layer < RENDER_LAYER_SHADOW ? frontToBack : backToFront) << layer;

  sorter_.sortLayers(sorted, layers, identity_, false, options);
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer) EXPECT_EQ(sorted[layer], backToFront) << layer;

  // A disabled layer byte empties the sorted list even though the layer list holds nodes.
  options.layerEnabled[7] = false;
  sorter_.sortLayers(sorted, layers, identity_, true, options);
  EXPECT_TRUE(sorted[7].empty());
  EXPECT_EQ(sorted[6], backToFront);
}

TEST_F(DepthSortTest, DepthIsTakenInViewSpaceFromTheBoxCentre) {
  // Box centres at z 5 + 20 = 25 and 15 - 20 = -5; the camera looks from z = 100 back towards -z
  // (view = turn half round about y, then shift), so view depth = 100 - z.
  null_object_c* a = add(5, aa_box_c(vec3_c(0, 0, 10), vec3_c(0, 0, 30)));
  null_object_c* b = add(15, aa_box_c(vec3_c(0, 0, -30), vec3_c(0, 0, -10)));
  mat4x3_c view;
  view.setRotation(1, float(M_PI));
  view.getTranslation() = vec3_c(0, 0, 100);
  std::vector<null_object_c*> out;
  sorter_.sortByDepth(out, {a, b}, view, false);
  EXPECT_EQ(out, (std::vector<null_object_c*>{a, b}));
  sorter_.sortByDepth(out, {a, b}, identity_, false);
  EXPECT_EQ(out, (std::vector<null_object_c*>{b, a}));
}

TEST_F(DepthSortTest, EqualDepthsAndOneNodeKeepInputOrder) {
  null_object_c* a = add(7);
  null_object_c* b = add(7);
  null_object_c* c = add(7);
  std::vector<null_object_c*> out;
  sorter_.sortByDepth(out, {c, a, b}, identity_, true);
  EXPECT_EQ(out, (std::vector<null_object_c*>{c, a, b}));
  sorter_.sortByDepth(out, {b}, identity_, true);
  EXPECT_EQ(out, (std::vector<null_object_c*>{b}));
}

TEST_F(DepthSortTest, DegenerateBoundsDoNotDisturbTheOthers) {
  // An infinite box has a centre of NaN, a node placed at infinity an infinite depth; neither
  // sets the range, NaN goes to the nearest bucket and infinity to the farthest.
  null_object_c* bad = add(0, aa_box_c(vec3_c(-inf, -inf, -inf), vec3_c(inf, inf, inf)));
  null_object_c* far = add(inf);
  null_object_c* n10 = add(10);
  null_object_c* n20 = add(20);
  std::vector<null_object_c*> out;
  sorter_.sortByDepth(out, {n20, bad, far, n10}, identity_, false);
  EXPECT_EQ(out, (std::vector<null_object_c*>{bad, n10, n20, far}));
  sorter_.sortByDepth(out, {n20, bad, far, n10}, identity_, true);
  EXPECT_EQ(out, (std::vector<null_object_c*>{far, n20, n10, bad}));
  // Only degenerate nodes: the input order.
  sorter_.sortByDepth(out, {far, bad}, identity_, true);
  EXPECT_EQ(out, (std::vector<null_object_c*>{far, bad}));
}

}  // namespace
