#pragma once
// The quadtree of terrain patches over a height field. Every patch is a grid of 16 x 16 cells
// (17 x 17 vertices) at its own resolution; a patch is split into its four quads when the camera
// is near enough, and the edges of a drawn patch that meet a coarser neighbour are stitched by one
// of thirteen shared index meshes. This is the terrain node's tree without the node itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/math/matrix.h"
#include "render/image/image.h"
#include "scene/box.h"

namespace q7e {
class mesh_c;
}

// Height cells along the side of a patch and of a unit cell.
constexpr int TERRAIN_PATCH_CELLS = 16;
constexpr int TERRAIN_PATCH_VERTICES = TERRAIN_PATCH_CELLS + 1;
// The index meshes shared by every patch: unstitched, then three per quadrant.
constexpr int TERRAIN_INDEX_MESHES = 13;

// What a drawing pass needs to walk the tree: the camera position in the terrain's space, the
// split factors and the visibility test of a quad's bounding box (clip plane and frustum).
struct terrain_view_s {
  vec3_c camera{0.0f, 0.0f, 0.0f};
  float accuracy = 1.0f;
  float spareScale = 1.0f;
  std::function<bool(const aa_box_c&)> isVisible;
};

class terrain_patch_c {
public:
  aa_box_c bounds;   // the extent with the y range of the patch's vertices once built
  aa_box_c extent;   // the area covered: a quarter of the parent's x-z area, its full y range
  int level = 0;     // depth in the tree, the root 0
  int quadrant = 0;  // 0 min-x/max-z, 1 max-x/max-z, 2 min-x/min-z, 3 max-x/min-z
  int cellX = 0;     // column and row of the first unit cell (16 x 16 height cells)
  int cellY = 0;
  int cellSize = 0;  // side in unit cells
  int meshIndex = -1;
  std::unique_ptr<terrain_patch_c> quads[4];

  terrain_patch_c() = default;
  terrain_patch_c(const terrain_patch_c&) = delete;
  terrain_patch_c& operator=(const terrain_patch_c&) = delete;
  virtual ~terrain_patch_c() = default;

  // Sets the fields, deletes existing quads and, unless _size is below 2, creates four quads of
  // half the size recursively.
  void subdivide(const aa_box_c& _box, int _level, int _quadrant, int _cellX, int _cellY, int _size);
  // Makes this patch the root of the tree over a height image of side n: size (n - 1) / 16.
  void subdivideRoot(const aa_box_c& _extent, int _heightSide);

  int countQuads() const;
  terrain_patch_c* getQuad(int _index) const { return _index >= 0 && _index < 4 ? quads[_index].get() : nullptr; }
  // Calls _visit for this patch and every patch below it, the quads before the patch.
  void visitPostOrder(const std::function<void(terrain_patch_c&)>& _visit);

  // Appends one 17 x 17 vertex mesh per patch to _meshes (the quads first) from the height image
  // and its normal map (Q8W8V8U8) of this patch's area; each patch notes its mesh index and its
  // bounds. Lit meshes carry normals, unlit ones colours from the normals and _detailStrength.
  void buildPatchMeshes(const image_c& _heights, const image_c& _normals, bool _lit, const vec3_c& _detailStrength,
                        std::vector<q7e::mesh_c>& _meshes);

  // One drawing pass from the root: _levels becomes cellSize x cellSize of 255, then the patches
  // drawn are appended to _drawn and write their level over their cells.
  void collectRoot(const terrain_view_s& _view, image_c& _levels, std::vector<terrain_patch_c*>& _drawn);
  // The pass below the root.
  void collect(const terrain_view_s& _view, image_c& _levels, std::vector<terrain_patch_c*>& _drawn);

  // The index mesh (0..12) to draw this patch with after a pass, from the levels around it.
  int getSeamType(const image_c& _levels) const;

protected:
  // A new, empty quad of this patch at the level and unit cell given; subdivide fills it.
  virtual terrain_patch_c* newQuad(int _level, int _cellX, int _cellY);
  // Copies the tree fields (not the quads) of another patch.
  void copyPatchFields(const terrain_patch_c& _other);
};

// The thirteen index meshes over the 17 x 17 vertex grid of a patch, in the order (quadrant 0,
// sides 0..3), then (quadrant q, sides 1..3) for q = 1, 2, 3. Sides bit 1 stitches the quadrant's
// outer row edge, bit 2 its outer column edge.
void buildTerrainIndexMeshes(std::vector<q7e::mesh_c>& _meshes);
// The mesh number of a quadrant and a sides mask: 3 quadrant + sides, 0 for no sides.
int terrainIndexMeshNumber(int _quadrant, int _sides);
// The seam type from a level image: 0 for the root (level 0) or an invalid image; otherwise
// 3 quadrant + V + 2 H when the quadrant's row-side (V) or column-side (H) neighbour holds a
// coarser level.
int terrainSeamType(const image_c& _levels, int _cellX, int _cellY, int _cellSize, int _level, int _quadrant);
// True when a patch over _extent is split for a camera at _camera (same space).
bool terrainPatchSplits(const aa_box_c& _extent, float _accuracy, float _spareScale, const vec3_c& _camera);
// The colour word (alpha 255, then red, green, blue) of an unlit vertex with that normal.
uint32_t terrainVertexColor(const vec3_c& _normal, const vec3_c& _detailStrength);
// The texture transformation of colour map slot _slot (0..3) projected from _extent and tiled
// every _tileSize units; returns whether the map repeats.
bool terrainColorMapTransform(int _slot, const aa_box_c& _extent, float _tileSize, mat4x3_c& _out);
