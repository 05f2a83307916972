/*
 * Pins down how a passability map stores one bit per cell in square blocks and answers queries by
 * cell or by world point. Tests build a map through makeMap, fill it with loadFromImage or with
 * setCell followed by compact, then read it back. A block that is absent reads as blocked, a full
 * one as passable, and a mixed one keeps its bits. Blocks written by setCell are dropped or marked
 * full when compact runs, while loadFromImage needs no such call.
 */
#include "game/mission/terrain/passability_map.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

const vec3_c AREA_MIN(-100, 0, -200);
const vec3_c AREA_MAX(100, 50, 200);

// _width and _height count cells and _block is a block's side in cells. The area stays 200 x 400
// units, so the cell size follows from the counts. The x + z ground gives every point a height
// that can be worked out by hand.
passability_map_c makeMap(int _width, int _height, uint32_t _block)
{
  return passability_map_c(_width, _height, _block, AREA_MIN, AREA_MAX, [](float _x, float _z) { return _x + _z; });
}

}  // namespace

TEST(PassabilityMap, PixelBit7DecidesAndBottomRowIsLowestZ)
{
  // 2 x 2 image: top row (high z) 127, 128; bottom row (low z) 255, 0.
  const uint8_t pixels[] = {127, 128, 255, 0};
  passability_map_c map = makeMap(2, 2, 8);
  map.loadFromImage(pixels);
  EXPECT_TRUE(map.isCellSet(0, 0));
  EXPECT_FALSE(map.isCellSet(1, 0));
  EXPECT_FALSE(map.isCellSet(0, 1));
  EXPECT_TRUE(map.isCellSet(1, 1));
}

TEST(PassabilityMap, UniformImagesStoreNoBlockOrOnlyFullBlocks)
{
  // 64 x 32 cells in blocks of 16 make 4 x 2 = 8 blocks.
  std::vector<uint8_t> black(64 * 32, 0), white(64 * 32, 255);
  passability_map_c dark = makeMap(64, 32, 16);
  dark.loadFromImage(black.data());
  EXPECT_EQ(dark.getBlockCount(), 0u);
  EXPECT_FALSE(dark.isCellSet(10, 10));

  passability_map_c open = makeMap(64, 32, 16);
  open.loadFromImage(white.data());
  EXPECT_EQ(open.getBlockCount(), 8u);
  for (int i = 0; i < 64; i += 5)
    for (int j = 0; j < 32; j += 3) {
      EXPECT_EQ(open.getBlock(i, j), passability_map_c::BLOCK_FULL);
      EXPECT_TRUE(open.isCellSet(i, j));
    }
}

TEST(PassabilityMap, EdgeBlocksKeepTheirBits)
{
  std::vector<uint8_t> white(100 * 100, 255);
  // 100 = 6 * 16 + 4, so the last block on either axis covers just 4 cells of the map and cannot
  // become full, even under a white image. getBlock takes cell coordinates, not block indices.
  passability_map_c map = makeMap(100, 100, 16);
  map.loadFromImage(white.data());
  EXPECT_EQ(map.getBlock(0, 0), passability_map_c::BLOCK_FULL);
  EXPECT_EQ(map.getBlock(95, 95), passability_map_c::BLOCK_FULL);
  EXPECT_EQ(map.getBlock(96, 0), passability_map_c::BLOCK_BITS);
  EXPECT_EQ(map.getBlock(0, 99), passability_map_c::BLOCK_BITS);
  EXPECT_EQ(map.getBlock(99, 99), passability_map_c::BLOCK_BITS);
  EXPECT_TRUE(map.isCellSet(99, 99));
}

TEST(PassabilityMap, SmallBlocksReadEveryCell)
{
  // A checker pattern over 7 x 5 cells with blocks of 2 and 3 (fewer than 8 bits, and bits that
  // do not fill whole bytes).
  for (uint32_t block : {1u, 2u, 3u}) {
    SCOPED_TRACE(block);
    std::vector<uint8_t> pixels(7 * 5);
    for (int row = 0; row < 5; ++row)
      for (int i = 0; i < 7; ++i) pixels[row * 7 + i] = ((i + row) % 2) ? 255 : 0;
    passability_map_c map = makeMap(7, 5, block);
    map.loadFromImage(pixels.data());
    // Image rows run from the top and j from the bottom, so cell row j reads pixel row 4 - j.
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 7; ++i) EXPECT_EQ(map.isCellSet(i, j), ((i + 4 - j) % 2) != 0) << i << "," << j;
  }
}

TEST(PassabilityMap, CompactLooksAtEveryCellOfTheBlock)
{
  // B = 3: nine bits, the ninth in the second byte. Only the ninth cell (2, 2) blocked.
  passability_map_c map = makeMap(3, 3, 3);
  // A check of the first byte alone would find eight set bits and wrongly call the block full.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) map.setCell(i, j, !(i == 2 && j == 2));
  map.compact();
  EXPECT_EQ(map.getBlock(0, 0), passability_map_c::BLOCK_BITS);
  EXPECT_FALSE(map.isCellSet(2, 2));
  EXPECT_TRUE(map.isCellSet(1, 2));

  // Only the ninth set: kept too.
  passability_map_c single = makeMap(3, 3, 3);
  // Here the first byte is all zero, so stopping there would drop the block and lose the cell.
  single.setCell(2, 2, true);
  single.compact();
  EXPECT_EQ(single.getBlock(0, 0), passability_map_c::BLOCK_BITS);
  EXPECT_TRUE(single.isCellSet(2, 2));

  // All nine set: full.
  passability_map_c full = makeMap(3, 3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) full.setCell(i, j, true);
  full.compact();
  EXPECT_EQ(full.getBlock(1, 1), passability_map_c::BLOCK_FULL);
}

TEST(PassabilityMap, BlockKeyStrideIsTheHeightInCells)
{
  // 40 x 20 cells, B = 10: block (1, 0) has key 20; blocks stay apart.
  passability_map_c map = makeMap(40, 20, 10);
  // Cells (15, 3), (5, 3) and (15, 13) share the offset (5, 3) within their blocks, so two blocks
  // under one key would show up as a wrongly set cell.
  map.setCell(15, 3, true);
  EXPECT_TRUE(map.isCellSet(15, 3));
  EXPECT_FALSE(map.isCellSet(5, 3));
  EXPECT_FALSE(map.isCellSet(15, 13));
  EXPECT_EQ(map.getBlockCount(), 1u);
  map.setCell(15, 3, false);
  EXPECT_FALSE(map.isCellSet(15, 3));
}

TEST(PassabilityMap, CellsAndWorldPoints)
{
  passability_map_c map = makeMap(20, 40, 4);  // cells of 10 x 10
  EXPECT_FLOAT_EQ(map.getCellSizeX(), 10.0f);
  vec3_c p(0, 7, 0);
  // Gives the cell's centre: -100 + 10 / 2 = -95. With false, y keeps the value passed in.
  map.cellToWorld(0, 0, p, false);
  EXPECT_FLOAT_EQ(p.x, -95.0f);
  EXPECT_FLOAT_EQ(p.y, 7.0f);
  EXPECT_FLOAT_EQ(p.z, -195.0f);
  // With true, y becomes the ground height at the centre plus 1.
  map.cellToWorld(3, 2, p, true);
  EXPECT_FLOAT_EQ(p.x, -65.0f);
  EXPECT_FLOAT_EQ(p.z, -175.0f);
  EXPECT_FLOAT_EQ(p.y, -65.0f - 175.0f + 1.0f);

  int i = -1, j = -1;
  // (-65 + 100) / 10 = 3.5 and (-175 + 200) / 10 = 2.5, both rounded down.
  map.worldToCell(vec3_c(-65, 0, -175), i, j);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(j, 2);
  // Half-diagonal estimate: (10 + 10) * sqrt(2) / 4.
  EXPECT_NEAR(map.getRange(), 7.0710678f, 1e-5f);
  // The distance includes y: (5, 5, 0.1) is about 7.072 away, just past the range, though only 5
  // on x and z.
  EXPECT_TRUE(map.isWithinRange(vec3_c(0, 0, 0), vec3_c(4, 4, 4)));
  EXPECT_FALSE(map.isWithinRange(vec3_c(0, 0, 0), vec3_c(5, 5, 0.1f)));
}

TEST(PassabilityMap, OutsideIsNotPassable)
{
  std::vector<uint8_t> white(20 * 40, 255);
  passability_map_c map = makeMap(20, 40, 4);
  map.loadFromImage(white.data());
  EXPECT_TRUE(map.isPositionSet(vec3_c(-99, 0, -199)));
  // -100.5 gives -0.05 cells, which a plain cast to int would turn into cell 0; 1e30 does not fit
  // an int at all.
  const vec3_c outside[] = {{-101, 0, 0}, {-100.5f, 0, 0}, {0, 0, -200.5f}, {101, 0, 0}, {0, 0, 250}, {1e30f, 0, 0}};
  for (const vec3_c& p : outside) EXPECT_FALSE(map.isPositionSet(p)) << p.x << "," << p.z;
  const int cells[][2] = {{-1, 0}, {0, -1}, {20, 0}, {0, 40}, {-2147483647 - 1, 5}};
  for (const auto& c : cells) EXPECT_FALSE(map.isCellSet(c[0], c[1]));
  map.setCell(-1, 0, true);  // ignored
  map.setCell(20, 39, true);
  EXPECT_FALSE(map.isCellSet(-1, 0));
}

TEST(PassabilityMap, RefusesBadSizes)
{
  EXPECT_THROW(makeMap(10, 10, 0), std::invalid_argument);
  EXPECT_THROW(makeMap(10, 10, 2000), std::invalid_argument);
  EXPECT_THROW(makeMap(0, 10, 4), std::invalid_argument);
  // A block may be far larger than the map; 1024 is accepted and 2000 refused.
  EXPECT_NO_THROW(makeMap(10, 10, 1024));
}

TEST(PassabilityMap, CompactRemovesABlockClearedAgain)
{
  passability_map_c map = makeMap(32, 32, 16);
  map.setCell(3, 4, true);
  map.setCell(20, 4, true);
  // Clearing the last set bit leaves the empty block stored, so the count stays 2 until compact.
  map.setCell(3, 4, false);
  ASSERT_EQ(map.getBlockCount(), 2u);
  map.compact();
  EXPECT_EQ(map.getBlock(3, 4), passability_map_c::BLOCK_NONE);
  EXPECT_EQ(map.getBlock(20, 4), passability_map_c::BLOCK_BITS);
  EXPECT_EQ(map.getBlockCount(), 1u);
}
