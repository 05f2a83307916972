/*
 * Stores one bit per grid cell in square blocks that are allocated on demand. A block is in one of
 * three states: missing from the map means all clear, a null pointer means all set, and otherwise
 * it holds its own bits. setCell and loadFromImage fill the blocks, compact turns uniform ones
 * into the two cheap states, and the queries read all three. Clearing cells has to happen before
 * compact, because a full block ignores later writes.
 */
#include "game/mission/terrain/passability_map.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// A cell coordinate from a position in cells, truncated toward zero; -1 when it is not a number
// or beyond the int range.
int toCell(double _cells)
{
  // Written as a negated test so that NaN, which fails both comparisons, also ends up here.
  if (!(_cells > double(INT_MIN) && _cells < double(INT_MAX))) return -1;
  return int(_cells);
}

}  // namespace

passability_map_c::passability_map_c(int _width, int _height, uint32_t _blockSize, const vec3_c& _areaMin,
                                     const vec3_c& _areaMax, height_fn _terrainHeight)
    : blockSize_(_blockSize), width_(_width), height_(_height), terrainHeight_(std::move(_terrainHeight))
{
  // Both sizes are divisors below, and the block size is one in blockKey and bitIndex.
  if (_width < 1 || _height < 1) throw std::invalid_argument("passability map without cells");
  if (_blockSize < MIN_BLOCK_SIZE || _blockSize > MAX_BLOCK_SIZE)
    throw std::invalid_argument("passability map block size outside 1..1024");
  cellSizeX_ = (_areaMax.x - _areaMin.x) / float(_width);
  cellSizeZ_ = (_areaMax.z - _areaMin.z) / float(_height);
  offsetX_ = -_areaMin.x;
  offsetZ_ = -_areaMin.z;
  // For square cells this is half the diagonal: a size of 4 gives 8 * 1.414 * 0.25, about 2.83.
  range_ = (cellSizeX_ + cellSizeZ_) * std::sqrt(2.0f) * 0.25f;
}

// The stride is the height in cells, more than the number of block rows, so keys stay distinct
// while the product fits 32 bits. With blocks of 8 and a height of 32, cell (17, 10) gives 1 + 2 *
// 32 = 65. compact builds its keys the same way.
uint32_t passability_map_c::blockKey(int _i, int _j) const
{
  return uint32_t(_j) / blockSize_ + uint32_t(_i) / blockSize_ * uint32_t(height_);
}

// With blocks of 8, cell (17, 10) gives 2 + 1 * 8 = 10, which is bit 2 of byte 1.
uint32_t passability_map_c::bitIndex(int _i, int _j) const
{
  return uint32_t(_j) % blockSize_ + uint32_t(_i) % blockSize_ * blockSize_;
}

void passability_map_c::setCell(int _i, int _j, bool _value)
{
  if (!isInside(_i, _j)) return;
  const uint32_t key = blockKey(_i, _j);
  const uint32_t bit = bitIndex(_i, _j);
  auto found = blocks_.find(key);
  if (found == blocks_.end()) {
    // A missing block already reads as clear, so nothing is allocated.
    if (!_value) return;
    std::unique_ptr<uint8_t[]> bits(new uint8_t[blockBytes()]);
    std::memset(bits.get(), 0, blockBytes());
    bits[bit / 8] |= uint8_t(1u << (bit % 8));
    blocks_.emplace(key, std::move(bits));
    return;
  }
  uint8_t* bits = found->second.get();
  if (!bits) return;  // a full block keeps its cells set
  if (_value)
    bits[bit / 8] |= uint8_t(1u << (bit % 8));
  else
    bits[bit / 8] &= uint8_t(~(1u << (bit % 8)));
}

void passability_map_c::loadFromImage(const uint8_t* _pixels)
{
  for (int j = 0; j < height_; ++j) {
    // The image is stored with its last row at j = 0, one byte per pixel and no padding. Values
    // from 128 up set the cell.
    const uint8_t* row = _pixels + size_t(height_ - 1 - j) * size_t(width_);
    for (int i = 0; i < width_; ++i) setCell(i, j, (row[i] & 0x80) != 0);
  }
  compact();
}

void passability_map_c::compact()
{
  const uint32_t cells = blockSize_ * blockSize_;
  // Blocks of size 1 or 2 have fewer than 8 cells and are never compacted.
  if (cells < 8) return;
  // Rounding down leaves out blocks cut off by the map edge: a width of 100 with blocks of 32
  // gives 3 columns, and cells 96 to 99 keep their bits.
  const uint32_t columns = uint32_t(width_) / blockSize_;
  const uint32_t rows = uint32_t(height_) / blockSize_;
  for (uint32_t bi = 0; bi < columns; ++bi)
    for (uint32_t bj = 0; bj < rows; ++bj) {
      auto found = blocks_.find(bj + bi * uint32_t(height_));
      if (found == blocks_.end() || !found->second) continue;
      // Every one of the B x B bits counts; the spare bits of the last byte do not.
      const uint8_t* bits = found->second.get();
      bool seenClear = false, seenSet = false;
      for (uint32_t b = 0; b < cells && !(seenClear && seenSet); ++b) {
        if (bits[b / 8] & (1u << (b % 8)))
          seenSet = true;
        else
          seenClear = true;
      }
      if (!seenSet)
        blocks_.erase(found);
      else if (!seenClear)
        found->second.reset();
    }
}

// The sums are done in double, so a large offset does not cost the precision of a float addition.
void passability_map_c::worldToCell(const vec3_c& _point, int& _i, int& _j) const
{
  _i = toCell((double(offsetX_) + _point.x) / cellSizeX_);
  _j = toCell((double(_point.z) + offsetZ_) / cellSizeZ_);
}

// Gives the cell's centre: with a size of 2 and a minimum of -100, cell 3 maps to -93, which
// worldToCell turns back into 3. The height is one unit above the terrain, or 1 without a height
// function, and stays untouched unless _onTerrain is set.
void passability_map_c::cellToWorld(int _i, int _j, vec3_c& _point, bool _onTerrain) const
{
  _point.x = cellSizeX_ * (float(_i) + 0.5f) - offsetX_;
  _point.z = cellSizeZ_ * (float(_j) + 0.5f) - offsetZ_;
  if (_onTerrain) _point.y = (terrainHeight_ ? terrainHeight_(_point.x, _point.z) : 0.0f) + 1.0f;
}

bool passability_map_c::isCellSet(int _i, int _j) const
{
  if (!isInside(_i, _j)) return false;
  auto found = blocks_.find(blockKey(_i, _j));
  if (found == blocks_.end()) return false;
  if (!found->second) return true;
  const uint32_t bit = bitIndex(_i, _j);
  return (found->second[bit / 8] & (1u << (bit % 8))) != 0;
}

// With a cell size of 2, a point 1 below the minimum lies at -0.5 cells, which would truncate to
// 0. The negated tests reject NaN as well.
bool passability_map_c::isPositionSet(const vec3_c& _point) const
{
  // Truncation toward zero would take a point just below the area's minimum into the first cell.
  if (!(offsetX_ + _point.x >= 0.0f) || !(_point.z + offsetZ_ >= 0.0f)) return false;
  int i = 0, j = 0;
  worldToCell(_point, i, j);
  return isCellSet(i, j);
}

bool passability_map_c::isWithinRange(const vec3_c& _a, const vec3_c& _b) const
{
  const float dx = _a.x - _b.x, dy = _a.y - _b.y, dz = _a.z - _b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= range_;
}

// A block whose cells are all set still reports BLOCK_BITS until compact has dropped its bits.
passability_map_c::block_e passability_map_c::getBlock(int _i, int _j) const
{
  if (!isInside(_i, _j)) return BLOCK_NONE;
  auto found = blocks_.find(blockKey(_i, _j));
  if (found == blocks_.end()) return BLOCK_NONE;
  return found->second ? BLOCK_BITS : BLOCK_FULL;
}
