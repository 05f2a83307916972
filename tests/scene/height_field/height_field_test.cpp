#include "scene/height_field.h"

#include <gtest/gtest.h>

#include "render/resource_source.h"
#include "scene/mesh.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

const aa_box_c unitExtent(vec3_c(0, 0, 0), vec3_c(4, 255, 4));

TEST(HeightField, NearestPowerOfTwo)
{
  const int cases[][2] = {{1, 1}, {2, 2}, {3, 2}, {5, 4}, {6, 4}, {7, 8}, {96, 64}, {99, 128},
                          {199, 256}, {299, 256}, {256, 256}};
  for (const auto& c : cases) EXPECT_EQ(nearestPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(HeightField, ConformMakesSquareGridAndExtent)
{
  struct {
    int width, height, side;
  } cases[] = {{300, 200, 257}, {100, 100, 129}, {97, 97, 65}, {2, 2, 3}, {17, 17, 17}};
  for (const auto& c : cases) {
    const height_field_c field(aa_box_c(vec3_c(0, 0, 0), vec3_c(100, 10, 50)),
                               makeHeightImage(c.width, c.height, [](int, int) { return 7; }));
    EXPECT_EQ(field.heights->getWidth(), c.side) << c.width << "x" << c.height;
    EXPECT_EQ(field.heights->getHeight(), c.side);
    EXPECT_EQ(field.heights->getFormat(), FORMAT_L8);
    EXPECT_EQ(field.extent.min.z, -25.0f);
    EXPECT_EQ(field.extent.max.z, 75.0f);
    EXPECT_TRUE(field.isValid());
  }
  // Whatever the image, no more than 1025 samples a side are built: 1537 rounds to 1025, 1538 and
  // 2049 would round to 2049.
  for (int side : {1537, 1538, 2049}) {
    const height_field_c capped(aa_box_c(vec3_c(0, 0, 0), vec3_c(100, 10, 100)),
                                makeHeightImage(side, side, [](int, int) { return 7; }));
    EXPECT_EQ(capped.heights->getWidth(), 1025) << side;
    EXPECT_EQ(capped.heights->getHeight(), 1025) << side;
    EXPECT_TRUE(capped.isValid());
  }
  // A wider z side grows x instead.
  const height_field_c tall(aa_box_c(vec3_c(0, 0, 0), vec3_c(10, 1, 30)), makeHeightImage(5, 5, [](int, int) { return 0; }));
  EXPECT_EQ(tall.extent.min.x, -10.0f);
  EXPECT_EQ(tall.extent.max.x, 20.0f);
}

TEST(HeightField, ValidityRules)
{
  height_field_c field(unitExtent, makeHeightImage(5, 5, [](int, int) { return 0; }));
  EXPECT_TRUE(field.isValid());
  EXPECT_FALSE(height_field_c().isValid());
  height_field_c notSquare = field;
  notSquare.extent.max.x = 5;
  EXPECT_FALSE(notSquare.isValid());
  height_field_c badSide = field;
  badSide.heights.reset(new image_c(makeHeightImage(6, 6, [](int, int) { return 0; })));
  EXPECT_FALSE(badSide.isValid());
}

TEST(HeightField, HalveFiltersInteriorAndCopiesBorders)
{
  // 9 x 9 with a single bright interior sample at (4, 4) and a bright border sample at (0, 4).
  height_field_c field(unitExtent, makeHeightImage(9, 9, [](int c, int r) {
    if (c == 4 && r == 4) return 160;
    if (c == 0 && r == 4) return 200;
    return 0;
  }));
  const boost::shared_ptr<image_c> before = field.heights;
  ASSERT_TRUE(field.halve());
  const image_c& h = *field.heights;
  ASSERT_EQ(h.getWidth(), 5);
  ASSERT_EQ(h.getHeight(), 5);
  EXPECT_EQ(sampleAt(h, 2, 2), (2 * ((2 * 160 + 2) >> 2) + 2) >> 2);  // filtered both ways: 80 then 40
  EXPECT_EQ(sampleAt(h, 0, 2), 200);                                    // border column copied unfiltered
  EXPECT_EQ(sampleAt(h, 1, 2), 0);                                      // the border never bleeds inwards
  EXPECT_EQ(sampleAt(*before, 4, 4), 160);  // a copy sharing the old grid keeps it

  // Each pass rounds: a lone 5 in the middle of a 5 x 5 field becomes 3 across ((10 + 2) >> 2),
  // then 2 down ((6 + 2) >> 2).
  height_field_c lone(unitExtent, makeHeightImage(5, 5, [](int c, int r) { return c == 2 && r == 2 ? 5 : 0; }));
  ASSERT_TRUE(lone.halve());
  EXPECT_EQ(sampleAt(*lone.heights, 1, 1), 2);

  height_field_c five(unitExtent, makeHeightImage(5, 5, [](int, int) { return 9; }));
  EXPECT_TRUE(five.halve());
  EXPECT_EQ(five.heights->getWidth(), 3);
  EXPECT_FALSE(five.halve());  // 3 x 3
  image_c four = makeHeightImage(4, 4, [](int, int) { return 0; });
  EXPECT_FALSE(halveHeightImage(four));
  EXPECT_EQ(four.getWidth(), 4);
}

TEST(HeightField, HeightsAtCornersAndBetweenSamples)
{
  // Sample value = 10 * column + row; extent y 0..255 gives height = value.
  const height_field_c field(unitExtent, makeHeightImage(5, 5, [](int c, int r) { return 10 * c + r; }));
  EXPECT_FLOAT_EQ(field.getHeight(0, 4), 0.0f);   // column 0, row 0 (max z)
  EXPECT_NEAR(field.getHeight(0, 0), 4.0f, 1e-3f);  // row 4 (min z)
  EXPECT_NEAR(field.getHeight(4, 0), 44.0f, 1e-3f);  // just inside the last sample
  EXPECT_NEAR(field.getHeight(4, 4), 40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(field.getHeight(1.5f, 3.5f), 15.5f);  // between four samples
  EXPECT_FLOAT_EQ(field.getHeight(-10, 100), 0.0f);     // clamped outside
  EXPECT_NEAR(field.getHeight(100, -100), 44.0f, 1e-3f);
  EXPECT_EQ(height_field_c().getHeight(1, 1), 0.0f);

  height_field_c raised = field;
  raised.extent.min.y = 100;
  raised.extent.max.y = 355;
  EXPECT_FLOAT_EQ(raised.getHeight(1, 4), 110.0f);
}

TEST(HeightField, MeshHeightsAreMinPlusSampleTimesRangeOver255)
{
  // Every sample value over an uneven height range: each vertex is min.y + v (max.y - min.y) / 255
  // to the last bit, the same value the sampler gives for that sample.
  const aa_box_c extent(vec3_c(-32, -7.3f, -32), vec3_c(32, 1234.567f, 32));
  const height_field_c field(extent, makeHeightImage(65, 65, [](int c, int r) { return (7 * c + 13 * r) % 256; }));
  q7e::mesh_c mesh;
  ASSERT_TRUE(field.buildMesh(mesh, false));
  ASSERT_EQ(mesh.positions.size(), 65u * 65u);
  for (int r = 0; r < 65; ++r)
    for (int c = 0; c < 65; ++c) {
      const float v = float((7 * c + 13 * r) % 256);
      const float expected = v * (1234.567f - -7.3f) / 255.0f + -7.3f;
      ASSERT_EQ(mesh.positions[r * 65 + c].y, expected) << "column " << c << " row " << r;
      // The sampler clamps just inside the last row and column, so it is exact only before them.
      if (c < 64 && r < 64) ASSERT_EQ(sampleHeightImage(*field.heights, extent, float(c), float(r)), expected) << c << " " << r;
    }
}

TEST(HeightField, BuildMeshGridAndFans)
{
  const height_field_c field(aa_box_c(vec3_c(-2, 0, -2), vec3_c(2, 255, 2)),
                             makeHeightImage(5, 5, [](int c, int) { return c; }));
  q7e::mesh_c mesh;
  ASSERT_TRUE(field.buildMesh(mesh, true));
  ASSERT_EQ(mesh.positions.size(), 25u);
  EXPECT_EQ(mesh.positions[0], vec3_c(-2, 0, 2));
  EXPECT_EQ(mesh.positions[12], vec3_c(0, 2, 0));
  EXPECT_EQ(mesh.positions[24], vec3_c(2, 4, -2));
  EXPECT_EQ(mesh.indices.size(), 4u * 24u);
  EXPECT_EQ(std::vector<uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 24),
            (std::vector<uint32_t>{0, 1, 6, 0, 6, 5, 1, 2, 6, 2, 7, 6, 5, 6, 10, 6, 11, 10, 6, 7, 12, 6, 12, 11}));
  ASSERT_EQ(mesh.normals.size(), 25u);
  // The ground rises towards +x, so the normals lean towards -x and stay up.
  EXPECT_LT(mesh.normals[12].x, 0.0f);
  EXPECT_GT(mesh.normals[12].y, 0.0f);

  q7e::mesh_c empty(PRIMITIVE_LINES);
  empty.positions.push_back(vec3_c(1, 1, 1));
  EXPECT_FALSE(height_field_c().buildMesh(empty, false));
  EXPECT_TRUE(empty.positions.empty());
  EXPECT_EQ(empty.type, PRIMITIVE_TRIANGLES);
}

}  // namespace
