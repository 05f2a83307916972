#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "render/image/image.h"
#include "render/image/image_errors.h"

namespace {

image_c greyRow(std::initializer_list<uint8_t> _values, int _height = 1) {
  image_c image(int(_values.size()), _height, FORMAT_L8);
  for (int y = 0; y < _height; ++y) std::memcpy(image.getPixels() + y * _values.size(), _values.begin(), _values.size());
  return image;
}

std::vector<uint8_t> row(const image_c& _image, int _y = 0) {
  const uint8_t* p = _image.getPixels() + _y * _image.getRowSize();
  return std::vector<uint8_t>(p, p + _image.getWidth() * _image.getBitsPerPixel() / 8);
}

}  // namespace

TEST(Scale, PointTakesCentredSourceColumns) {
  image_c image = greyRow({10, 20, 30, 40});
  image.scale(2, 1, RESAMPLE_POINT);
  EXPECT_EQ(row(image), (std::vector<uint8_t>{20, 40}));

  image_c up = greyRow({10, 20});
  up.scale(4, 1, RESAMPLE_POINT);
  EXPECT_EQ(row(up), (std::vector<uint8_t>{10, 10, 20, 20}));

  // 32-bit pixels are copied whole, fourth byte included.
  image_c colour(2, 1, FORMAT_X8R8G8B8);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(colour.getPixels(), bytes, 8);
  colour.scale(1, 1, RESAMPLE_POINT);
  EXPECT_EQ(row(colour), (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST(Scale, BilinearClampsAtTheEdges) {
  image_c image = greyRow({0, 255});
  image.scale(4, 1, RESAMPLE_BILINEAR);
  EXPECT_EQ(row(image), (std::vector<uint8_t>{0, 63, 191, 255}));

  // Channels of X8R8G8B8 are filtered, the fourth byte of the result is 0.
  image_c colour(2, 2, FORMAT_X8R8G8B8);
  std::memset(colour.getPixels(), 200, colour.getDataSize());
  colour.scale(3, 3, RESAMPLE_BILINEAR);
  EXPECT_EQ(row(colour, 1), (std::vector<uint8_t>{200, 200, 200, 0, 200, 200, 200, 0, 200, 200, 200, 0}));
}

TEST(Scale, BicubicClampsOvershoot) {
  // A hard edge overshoots with a = -0.5; the results stay within 0..255 and the flat parts keep
  // their values.
  image_c image = greyRow({0, 0, 0, 255, 255, 255}, 2);
  image.scale(24, 2, RESAMPLE_BICUBIC);
  const std::vector<uint8_t> r = row(image);
  EXPECT_EQ(r.front(), 0);
  EXPECT_EQ(r.back(), 255);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_GE(r[i], r[i - 1]) << i;  // still monotonic once clamped

  image_c flat(3, 3, FORMAT_A8R8G8B8);
  std::memset(flat.getPixels(), 77, flat.getDataSize());
  flat.scale(7, 5, RESAMPLE_BICUBIC);
  for (int y = 0; y < 5; ++y) {
    for (uint8_t v : row(flat, y)) EXPECT_NEAR(v, 77, 1);
  }
}

TEST(Scale, BilinearRowsTakeTheVerticalWeight) {
  // One column, black over white, twice as tall: the rows between blend by fy = 64 then 192
  // (out of 256), the first weight going to the lower row.
  image_c column(1, 2, FORMAT_L8);
  column.getPixels()[0] = 0;
  column.getPixels()[1] = 255;
  column.scale(1, 4, RESAMPLE_BILINEAR);
  const uint8_t* c = column.getPixels();
  EXPECT_EQ((std::vector<uint8_t>{c[0], c[1], c[2], c[3]}), (std::vector<uint8_t>{0, 63, 191, 255}));

  // Both directions at once: 2 x 3 to 3 x 5. Column taps (x0, x1, fx): (0, 0, 213), (0, 1, 127),
  // (1, 1, 42); row taps (y0, y1, fy): (0, 0, 204), (0, 1, 102), (0, 1, 255), (1, 2, 153),
  // (2, 2, 51); each pixel (top x 256 + (bottom - top) x fy) >> 16.
  image_c grid(2, 3, FORMAT_L8);
  const uint8_t source[6] = {0, 200, 100, 40, 255, 10};
  std::memcpy(grid.getPixels(), source, 6);
  grid.scale(3, 5, RESAMPLE_BILINEAR);
  const std::vector<uint8_t> expected[5] = {
      {0, 99, 200}, {39, 87, 136}, {99, 70, 40}, {192, 108, 22}, {255, 133, 10}};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(row(grid, y), expected[y]) << "row " << y;
}

TEST(Scale, BicubicSamplesExactly) {
  // 4 x 2 to 6 x 3 with a = -0.5 in single precision. Columns: ratio 2/3, positions 0.8333,
  // 1.5, 2.1667, 2.8333, 3.5, 4.1667, taps n - 2 .. n + 1 clamped to the image. Rows: ratio 2/3,
  // positions 0.8333, 1.5, 2.1667. The sums, truncated toward zero, then clamped:
  //   row 0: -17.72, 114.34, 198.68, 38.50, 136.49, 281.92
  //   row 1:  41.53,  72.50, 113.32, 141.02, 146.25, 142.36
  //   row 2: 100.78,  30.66,  27.95, 243.55, 156.01,   2.79
  image_c image(4, 2, FORMAT_L8);
  const uint8_t source[8] = {0, 200, 40, 255, 90, 10, 250, 30};
  std::memcpy(image.getPixels(), source, 8);
  image.scale(6, 3, RESAMPLE_BICUBIC);
  const std::vector<uint8_t> expected[3] = {
      {0, 114, 198, 38, 136, 255}, {41, 72, 113, 141, 146, 142}, {100, 30, 27, 243, 156, 2}};
  for (int y = 0; y < 3; ++y) EXPECT_EQ(row(image, y), expected[y]) << "row " << y;
}

TEST(Scale, ViewsAndUnsupportedFormats) {
  // A source with padding is read row by row; the result is packed.
  image_c parent = greyRow({1, 2, 3, 4, 5, 6, 7, 8}, 2);
  sub_image_c view(parent, 4, 0, 4, 2);
  image_c copy(view);
  EXPECT_EQ(row(copy), (std::vector<uint8_t>{5, 6, 7, 8}));
  uint8_t out[2];
  scalePoint(out, 2, 1, 0, view.getPixels(), 4, 2, view.getPadding(), FORMAT_L8);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[1], 8);

  image_c wide(4, 4, FORMAT_R5G6B5);
  wide.getPixels();
  for (resample_e kind : {RESAMPLE_POINT, RESAMPLE_BILINEAR, RESAMPLE_BICUBIC}) {
    EXPECT_THROW(wide.scale(2, 2, kind), std::invalid_argument);
    EXPECT_EQ(wide.getWidth(), 4);
  }
  try {
    wide.scale(2, 2, RESAMPLE_BICUBIC);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), SCALE_BICUBIC_ERROR);
  }

  // A shaped image only changes its size.
  image_c shaped(4, 4, FORMAT_R5G6B5);
  shaped.scale(8, 2, RESAMPLE_BILINEAR);
  EXPECT_EQ(shaped.getWidth(), 8);
  EXPECT_FALSE(shaped.hasPixels());
}

TEST(Filter, BiasDivisorAndClamping) {
  const int edge[3][3] = {{0, -1, 0}, {-1, 4, -1}, {0, -1, 0}};  // sums to 0
  image_c flat = greyRow({50, 50, 50}, 3);
  flat.filter(edge, false, true);
  EXPECT_EQ(row(flat, 1), (std::vector<uint8_t>{128, 128, 128}));
  image_c plain = greyRow({50, 50, 50}, 3);
  plain.filter(edge, false, false);
  EXPECT_EQ(row(plain, 1), (std::vector<uint8_t>{0, 0, 0}));
  // A ridge: the sums 4 x 41 - 2 x 41 = 82 in the middle and -41 beside it (clamped neighbours)
  // become 82 >> 1 + 128 = 169 and -41 >> 1 + 128 = 107.
  image_c ridge = greyRow({0, 41, 0}, 3);
  ridge.filter(edge, false, true);
  EXPECT_EQ(row(ridge, 1), (std::vector<uint8_t>{107, 169, 107}));

  const int box[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  image_c spot = greyRow({0, 0, 0, 90, 0, 0, 0, 0, 0}, 1);
  spot.filter(box, true, true);  // wrapping: the row above and below are the row itself
  EXPECT_EQ(row(spot), (std::vector<uint8_t>{0, 0, 30, 30, 30, 0, 0, 0, 0}));
  image_c bright = greyRow({100, 100}, 1);
  bright.filter(box, false, false);  // no divisor: 900 clamps to 255
  EXPECT_EQ(row(bright), (std::vector<uint8_t>{255, 255}));

  // Edges: clamped neighbours without wrap, the opposite side with wrap.
  const int left[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  image_c a = greyRow({10, 20, 30});
  a.filter(left, false, true);
  EXPECT_EQ(row(a), (std::vector<uint8_t>{10, 10, 20}));
  image_c b = greyRow({10, 20, 30});
  b.filter(left, true, true);
  EXPECT_EQ(row(b), (std::vector<uint8_t>{30, 10, 20}));
}

TEST(Filter, Refusals) {
  const int negative[3][3] = {{0, 0, 0}, {0, -1, 0}, {0, 0, 0}};
  image_c image = greyRow({7, 8, 9});
  EXPECT_THROW(image.filter(negative, true, true), std::invalid_argument);
  EXPECT_EQ(row(image), (std::vector<uint8_t>{7, 8, 9}));

  const int box[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  image_c wide(2, 2, FORMAT_R5G6B5);
  wide.getPixels();
  try {
    wide.filter(box, true, true);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), FILTER_ERROR);
  }
  EXPECT_EQ(wide.getFormat(), FORMAT_R5G6B5);
}

TEST(NormalMap, FlatAndSlopedHeights) {
  const struct {
    format_e format;
    std::vector<uint8_t> flat;
  } rows[] = {
      {FORMAT_X8R8G8B8, {255, 128, 128, 255}},
      {FORMAT_A8R8G8B8, {255, 128, 128, 255}},
      {FORMAT_V8U8, {0, 0}},
      {FORMAT_Q8W8V8U8, {0, 0, 127, 127}},
  };
  for (const auto& r : rows) {
    image_c image = greyRow({40, 40, 40}, 2);
    image.makeNormalMap(r.format, true);
    EXPECT_EQ(image.getFormat(), r.format);
    EXPECT_EQ(std::vector<uint8_t>(image.getPixels(), image.getPixels() + r.flat.size()), r.flat) << r.format;
  }

  // A ramp rising to the right: the centre's normal leans along x (R), not along y (G).
  image_c ramp = greyRow({0, 64, 128}, 3);
  ramp.makeNormalMap(FORMAT_X8R8G8B8, false);
  const uint8_t* centre = ramp.getPixels() + (1 * 3 + 1) * 4;
  const float dx = 4 * 128 * 0.003921569f;
  const float n = 1.0f / std::sqrt(dx * dx + 1);
  EXPECT_EQ(centre[2], 128 + int(127 * n * dx));
  EXPECT_EQ(centre[1], 128);
  EXPECT_EQ(centre[0], 128 + int(127 * n));

  // Heights rising downward: row y + 1 is the row below, so dy is positive and the normal leans
  // along +y (G above 128). dy = 512 / 255 = 2.0078433, n = 1 / sqrt(dy^2 + 1) = 0.4458144:
  // 127 n dy = 113.7 and 127 n = 56.6.
  const struct {
    format_e format;
    std::vector<uint8_t> centre;
  } down[] = {
      {FORMAT_X8R8G8B8, {128 + 56, 128 + 113, 128, 255}},
      {FORMAT_V8U8, {0, 113}},
      {FORMAT_Q8W8V8U8, {0, 113, 56, 127}},
  };
  for (const auto& d : down) {
    image_c slope(3, 3, FORMAT_L8);
    const uint8_t rows[9] = {0, 0, 0, 64, 64, 64, 128, 128, 128};
    std::memcpy(slope.getPixels(), rows, 9);
    slope.makeNormalMap(d.format, false);
    const size_t bytes = d.centre.size();
    const uint8_t* p = slope.getPixels() + (1 * 3 + 1) * bytes;
    EXPECT_EQ(std::vector<uint8_t>(p, p + bytes), d.centre) << d.format;
  }

  image_c colour(2, 2, FORMAT_X8R8G8B8);
  colour.getPixels();
  EXPECT_THROW(colour.makeNormalMap(FORMAT_X8R8G8B8, true), std::invalid_argument);
  image_c grey = greyRow({1, 2});
  EXPECT_THROW(grey.makeNormalMap(FORMAT_R5G6B5, true), std::invalid_argument);
  EXPECT_EQ(grey.getFormat(), FORMAT_L8);
}
