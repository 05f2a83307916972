#pragma once
// The level's passability map: one bit per cell of a grid over the game area (set: passable),
// read from a grey-scale image. Cells are kept in square blocks of B x B cells in an ordered map;
// a block with no passable cell is not stored, a block with only passable cells is stored without
// its bits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "foundation/math/vector.h"
#include "game/objects/core/passability.h"

class passability_map_c : public passability_c {
public:
  // The terrain height at (x, z), for points placed on the terrain.
  using height_fn = std::function<float(float _x, float _z)>;
  static constexpr uint32_t MIN_BLOCK_SIZE = 1;
  static constexpr uint32_t MAX_BLOCK_SIZE = 1024;

  // A map of _width x _height cells over the game area from _areaMin to _areaMax (x and z), in
  // blocks of _blockSize cells per side; every cell starts clear. Throws std::invalid_argument for
  // a size below 1 or a block size outside MIN_BLOCK_SIZE..MAX_BLOCK_SIZE.
  passability_map_c(int _width, int _height, uint32_t _blockSize, const vec3_c& _areaMin, const vec3_c& _areaMax,
                    height_fn _terrainHeight = {});

  // One byte per pixel, width x height bytes, rows from the top of the image: cell (i, j) takes
  // bit 7 of the pixel at row height - 1 - j (the bottom row is the lowest z). Then compacts.
  void loadFromImage(const uint8_t* _pixels);
  // Sets or clears one cell (a cell outside the map is ignored).
  void setCell(int _i, int _j, bool _value);
  // Drops the whole blocks with no passable cell and stores the ones with only passable cells
  // without their bits. Blocks cut by the right or far edge stay as they are.
  void compact();

  int getWidth() const override { return width_; }
  int getHeight() const override { return height_; }
  float getCellSizeX() const override { return cellSizeX_; }
  float getCellSizeZ() const { return cellSizeZ_; }
  uint32_t getBlockSize() const { return blockSize_; }
  float getRange() const { return range_; }
  void worldToCell(const vec3_c& _point, int& _i, int& _j) const override;
  void cellToWorld(int _i, int _j, vec3_c& _point, bool _onTerrain) const override;
  bool isCellSet(int _i, int _j) const override;
  // A point outside the game area is not passable.
  bool isPositionSet(const vec3_c& _point) const override;
  bool isWithinRange(const vec3_c& _a, const vec3_c& _b) const override;

  // How the block of cell (_i, _j) is stored.
  enum block_e { BLOCK_NONE, BLOCK_FULL, BLOCK_BITS };
  block_e getBlock(int _i, int _j) const;
  size_t getBlockCount() const { return blocks_.size(); }

private:
  bool isInside(int _i, int _j) const { return _i >= 0 && _i < width_ && _j >= 0 && _j < height_; }
  uint32_t blockKey(int _i, int _j) const;
  // The bit of cell (_i, _j) in its block.
  uint32_t bitIndex(int _i, int _j) const;
  size_t blockBytes() const { return (size_t(blockSize_) * blockSize_ + 7) / 8; }

  // Null marks a full block.
  std::map<uint32_t, std::unique_ptr<uint8_t[]>> blocks_;
  uint32_t blockSize_;
  int width_;
  int height_;
  float cellSizeX_;
  float cellSizeZ_;
  float offsetX_;
  float offsetZ_;
  float range_;
  height_fn terrainHeight_;
};
