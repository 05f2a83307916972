#pragma once
// What ground units on foot ask of the level's passability map: whether a cell or a world point
// may be walked to, and the conversion between cells and world points.

#include "foundation/math/vector.h"

class passability_c {
public:
  virtual ~passability_c() = default;
  // Cells along x and along z.
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  virtual float getCellSizeX() const = 0;
  // The cell holding the world point (x and z), truncated toward zero.
  virtual void worldToCell(const vec3_c& _point, int& _i, int& _j) const = 0;
  // The centre of cell (_i, _j); with _onTerrain its y is 1 above the terrain, else y is kept.
  virtual void cellToWorld(int _i, int _j, vec3_c& _point, bool _onTerrain) const = 0;
  // Whether the cell is passable; a cell outside the map is not.
  virtual bool isCellSet(int _i, int _j) const = 0;
  virtual bool isPositionSet(const vec3_c& _point) const = 0;
  // Whether the two points are at most about half a cell's diagonal apart.
  virtual bool isWithinRange(const vec3_c& _a, const vec3_c& _b) const = 0;
};
