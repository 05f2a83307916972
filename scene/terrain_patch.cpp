/*
 * Splits a square of height samples into a quadtree of patches, gives each patch a vertex grid of
 * the same size, and chooses per view which patches to draw. subdivideRoot lays out the tree
 * first, buildPatchMeshes then fills in mesh numbers and tighter boxes, and collectRoot walks the
 * tree for a camera. The walk writes the level drawn into an image with one pixel per unit cell;
 * terrainSeamType compares neighbouring pixels there to pick the index mesh that closes the gap to
 * a coarser neighbour. Image row 0 lies at the greatest z throughout, so rows count towards
 * smaller z.
 */
#include "scene/terrain_patch.h"

#include <algorithm>
#include <cmath>

#include "scene/height_field.h"
#include "scene/mesh.h"

namespace {

// Greater than the levels a tree reaches, so a cell where nothing was drawn never counts as
// coarser in terrainSeamType.
const uint8_t noLevel = 255;

vec3_c nearestPointOfBox(const aa_box_c& _box, const vec3_c& _p)
{
  // A point inside the box is returned unchanged, which makes its distance zero.
  return vec3_c(std::min(std::max(_p.x, _box.min.x), _box.max.x), std::min(std::max(_p.y, _box.min.y), _box.max.y),
                std::min(std::max(_p.z, _box.min.z), _box.max.z));
}

// The block edges of a patch grid that sides mask _sides stitches for _quadrant.
int stitchedEdges(int _quadrant, int _sides)
{
  int edges = 0;
  // Bit 1 stands for the neighbour above or below, bit 2 for the one at the left or right. Only a
  // quadrant's two outer edges matter: its inner edges face siblings, which come from the same
  // split and so are never drawn coarser.
  if (_sides & 1) edges |= _quadrant < 2 ? BLOCK_EDGE_TOP : BLOCK_EDGE_BOTTOM;
  if (_sides & 2) edges |= (_quadrant % 2 == 0) ? BLOCK_EDGE_LEFT : BLOCK_EDGE_RIGHT;
  return edges;
}

}  // namespace

int terrainIndexMeshNumber(int _quadrant, int _sides) { return _sides == 0 ? 0 : 3 * _quadrant + _sides; }

void buildTerrainIndexMeshes(std::vector<q7e::mesh_c>& _meshes)
{
  const int blocks = TERRAIN_PATCH_CELLS / 2;
  const uint32_t stride = TERRAIN_PATCH_VERTICES;
  for (int number = 0; number < TERRAIN_INDEX_MESHES; ++number) {
    // Undoes terrainIndexMeshNumber: number 8 gives quadrant 7 / 3 = 2 and sides 7 % 3 + 1 = 2,
    // and 3 * 2 + 2 is 8 again. The two must change together.
    const int quadrant = number == 0 ? 0 : (number - 1) / 3;
    const int sides = number == 0 ? 0 : (number - 1) % 3 + 1;
    const int edges = stitchedEdges(quadrant, sides);

    q7e::mesh_c mesh(PRIMITIVE_TRIANGLES);
    mesh.indices.reserve(size_t(blocks) * blocks * 24);
    for (int br = 0; br < blocks; ++br) {
      for (int bc = 0; bc < blocks; ++bc) {
        // Only blocks on the patch's border take a stitched edge, and a corner block may take two.
        int stitch = 0;
        if (br == 0) stitch |= edges & BLOCK_EDGE_TOP;
        if (br == blocks - 1) stitch |= edges & BLOCK_EDGE_BOTTOM;
        if (bc == 0) stitch |= edges & BLOCK_EDGE_LEFT;
        if (bc == blocks - 1) stitch |= edges & BLOCK_EDGE_RIGHT;
        // The block's first vertex: with 17 vertices a row, block row 1, column 2 starts at 2 * 17
        // + 4 = 38.
        appendBlockFan(mesh.indices, uint32_t(2 * br) * stride + uint32_t(2 * bc), stride, stitch);
      }
    }
    _meshes.push_back(std::move(mesh));
  }
}

int terrainSeamType(const image_c& _levels, int _cellX, int _cellY, int _cellSize, int _level, int _quadrant)
{
  if (_level == 0 || !_levels.isValid() || _levels.getFormat() != FORMAT_L8 || !_levels.getPixels()) return 0;
  const int w = _levels.getWidth(), h = _levels.getHeight();
  const uint8_t* cells = _levels.getPixels();
  const size_t stride = _levels.getRowSize();
  auto coarser = [&](int _column, int _row) {
    // Beyond the ground's edge there is no neighbour to meet, so nothing is stitched.
    if (_column < 0 || _row < 0 || _column >= w || _row >= h) return false;
    return int(cells[size_t(_row) * stride + size_t(_column)]) < _level;
  };
  // One cell per side is enough: a coarser neighbour is a larger, aligned square and so covers the
  // whole side if it touches it at all.
  const bool left = _cellX > 0 && coarser(_cellX - 1, _cellY);
  const bool right = coarser(_cellX + _cellSize, _cellY);
  const bool above = _cellY > 0 && coarser(_cellX, _cellY - 1);
  const bool below = coarser(_cellX, _cellY + _cellSize);
  const bool H = (_quadrant % 2 == 0) ? left : right;
  const bool V = _quadrant < 2 ? above : below;
  if (!H && !V) return 0;
  // Quadrant 1 with coarser patches above and to the right gives 3 + 1 + 2 = 6.
  return 3 * _quadrant + (V ? 1 : 0) + (H ? 2 : 0);
}

bool terrainPatchSplits(const aa_box_c& _extent, float _accuracy, float _spareScale, const vec3_c& _camera)
{
  const vec3_c q = nearestPointOfBox(_extent, _camera);
  // With accuracy and scale 1, a patch 256 units wide splits once the camera is nearer than 256
  // units, its quads nearer than 128. Greater factors therefore bring finer patches further out.
  return (_extent.max.x - _extent.min.x) * _accuracy * _spareScale > (_camera - q).getMagnitude();
}

uint32_t terrainVertexColor(const vec3_c& _normal, const vec3_c& _detailStrength)
{
  // Squared components of a unit vector add up to 1, so the channels act as shares of about 255
  // and lose their sign. At strength 1 the normal (0.6, 0.8, 0) gives red 91 and green 163; a
  // greater x strength moves share to red.
  vec3_c n(_normal.x * _detailStrength.x, _normal.y * _detailStrength.y, _normal.z * _detailStrength.z);
  n.normalize();
  auto channel = [](float _c) {
    // Squares of unit components lie in 0..1; the clamp only guards an unnormalised zero vector.
    const float v = std::min(_c * _c, 1.0f) * 255.0f;
    return uint32_t(v);
  };
  return 0xFF000000u | (channel(n.x) << 16) | (channel(n.y) << 8) | channel(n.z);
}

bool terrainColorMapTransform(int _slot, const aa_box_c& _extent, float _tileSize, mat4x3_c& _out)
{
  const bool valid = _extent.isValid();
  const vec3_c e = valid ? _extent.getExtent() : vec3_c(1.0f, 1.0f, 1.0f);
  const vec3_c origin = valid ? _extent.min : vec3_c(0.0f, 0.0f, 0.0f);
  // A tile wider than the ground is cut to its width and then counts as not tiled, so the image
  // covers the ground once.
  const float f = std::min(e.x, std::max(_tileSize, FLT_EPSILON));
  const bool tiled = e.x > f;

  mat4x3_c step;
  _out.setTranslation(-origin);
  // Together with the shift by one below, this maps the extent to 0..1 with y and z reversed, so
  // the greatest z gets 0, matching image row 0.
  step.setScale(vec3_c(1.0f / e.x, -1.0f / e.y, -1.0f / e.z));
  _out *= step;
  step.setTranslation(vec3_c(0.0f, 1.0f, 1.0f));
  _out *= step;
  if (tiled) {
    // Undoes the division by the extent and divides by the tile size, so a tile is equally long on
    // all axes. Ground 512 wide with tiles of 64 repeats 8 times.
    step.setScale(vec3_c(e.x / f, e.y / f, e.z / f));
    _out *= step;
  }
  // The slot's projection picks the two coordinates that become (u, v).
  int u = 0, v = 2;
  if (_slot == 2) u = 2, v = 1;
  if (_slot == 3) u = 0, v = 1;
  mat4x3_c projection(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Each group of three values belongs to one input axis: axis u feeds the first output, axis v
  // the second. Slots 0 and 1 give (x, z), slot 2 (z, y), slot 3 (x, y).
  projection.data()[u * 3 + 0] = 1.0f;
  projection.data()[v * 3 + 1] = 1.0f;
  _out *= projection;
  return tiled;
}

void terrain_patch_c::subdivide(const aa_box_c& _box, int _level, int _quadrant, int _cellX, int _cellY, int _size)
{
  bounds = extent = _box;
  level = _level;
  quadrant = _quadrant;
  cellX = _cellX;
  cellY = _cellY;
  cellSize = _size;
  meshIndex = -1;
  for (auto& q : quads) q.reset();
  // A single unit cell is a leaf. Sixteen cells a side give sizes 16, 8, 4, 2 and 1, that is
  // levels 0 to 4.
  if (_size < 2) return;

  const int s = _size / 2;
  const vec3_c c = _box.getCenter();
  // In image order: 0 and 1 hold the greater z, 0 and 2 the smaller x. This has to agree with q %
  // 2 as column and q / 2 as row, here and in buildPatchMeshes. The y range isn't divided.
  const aa_box_c boxes[4] = {
      aa_box_c(vec3_c(_box.min.x, _box.min.y, c.z), vec3_c(c.x, _box.max.y, _box.max.z)),
      aa_box_c(vec3_c(c.x, _box.min.y, c.z), vec3_c(_box.max.x, _box.max.y, _box.max.z)),
      aa_box_c(vec3_c(_box.min.x, _box.min.y, _box.min.z), vec3_c(c.x, _box.max.y, c.z)),
      aa_box_c(vec3_c(c.x, _box.min.y, _box.min.z), vec3_c(_box.max.x, _box.max.y, c.z)),
  };
  for (int q = 0; q < 4; ++q) {
    // newQuad is virtual, so a derived class puts its own node type into the tree; the patch owns
    // what it returns.
    quads[q].reset(newQuad(_level + 1, _cellX + (q % 2) * s, _cellY + (q / 2) * s));
    quads[q]->subdivide(boxes[q], _level + 1, q, _cellX + (q % 2) * s, _cellY + (q / 2) * s, s);
  }
}

terrain_patch_c* terrain_patch_c::newQuad(int, int, int) { return new terrain_patch_c; }

void terrain_patch_c::copyPatchFields(const terrain_patch_c& _other)
{
  // The quads are left out, as a copy needs its own: the caller clones them.
  bounds = _other.bounds;
  extent = _other.extent;
  level = _other.level;
  quadrant = _other.quadrant;
  cellX = _other.cellX;
  cellY = _other.cellY;
  cellSize = _other.cellSize;
  meshIndex = _other.meshIndex;
}

void terrain_patch_c::subdivideRoot(const aa_box_c& _extent, int _heightSide)
{
  // With 16 cells to a patch, 257 samples a side give 256 / 16 = 16 unit cells.
  subdivide(_extent, 0, 0, 0, 0, (_heightSide - 1) / TERRAIN_PATCH_CELLS);
}

int terrain_patch_c::countQuads() const
{
  return int(std::count_if(std::begin(quads), std::end(quads), [](const auto& _q) { return bool(_q); }));
}

void terrain_patch_c::visitPostOrder(const std::function<void(terrain_patch_c&)>& _visit)
{
  for (auto& q : quads)
    if (q) q->visitPostOrder(_visit);
  _visit(*this);
}

void terrain_patch_c::buildPatchMeshes(const image_c& _heights, const image_c& _normals, bool _lit,
                                       const vec3_c& _detailStrength, std::vector<q7e::mesh_c>& _meshes)
{
  const int w = _heights.getWidth(), h = _heights.getHeight();
  const int e = (w - 1) / 2, f = (h - 1) / 2;
  for (int q = 0; q < 4; ++q) {
    if (!quads[q]) continue;
    const int x = (q % 2) * e, y = (q / 2) * f;
    // Neighbouring quads share their border samples, so their edges meet: 33 samples give e = 16,
    // and the parts start at 0 and 16 with 17 samples each.
    const sub_image_c heights(_heights, x, y, e + 1, f + 1);
    const sub_image_c normals(_normals, x, y, e + 1, f + 1);
    quads[q]->buildPatchMeshes(heights, normals, _lit, _detailStrength, _meshes);
  }

  image_c grid(_heights);
  while (grid.getWidth() > TERRAIN_PATCH_VERTICES && halveHeightImage(grid)) {
  }

  q7e::mesh_c mesh(PRIMITIVE_TRIANGLES);
  const int n = TERRAIN_PATCH_VERTICES;
  // If the image can't be brought to the patch grid, the mesh stays empty but is still appended,
  // and the box stays the full extent.
  if (grid.getWidth() == n && grid.getHeight() == n && grid.getFormat() == FORMAT_L8) {
    std::vector<float> xs, zs;
    gridCoordinates(extent.min.x, extent.max.x, n, xs);
    gridCoordinates(extent.max.z, extent.min.z, n, zs);
    // Normals aren't shrunk with the heights but picked from the full image: at 65 samples k is 4,
    // so grid column 3 reads pixel 12.
    const int k = (w - 1) / TERRAIN_PATCH_CELLS;
    const bool haveNormals = _normals.getPixels() && _normals.getFormat() == FORMAT_Q8W8V8U8 &&
                             _normals.getWidth() == w && _normals.getHeight() == h;
    mesh.positions.reserve(size_t(n) * n);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        const float y = sampleToHeight(grid.getPixels()[size_t(r) * grid.getRowSize() + size_t(c)], extent);
        mesh.positions.push_back(vec3_c(xs[c], y, zs[r]));
        const vec3_c normal =
            haveNormals ? normalFromMapPixel(_normals.getPixels() + size_t(r * k) * _normals.getRowSize() + 4u * size_t(c * k))
                        : vec3_c(0.0f, 1.0f, 0.0f);
        if (_lit) {
          mesh.normals.push_back(normal);
        } else {
          mesh.colors.push_back(terrainVertexColor(normal, _detailStrength));
        }
      }
    }
  }

  // Taken before the mesh is appended, so it counts what the list holds already; the quads' meshes
  // come before their parent's.
  meshIndex = int(_meshes.size());
  bounds = extent;
  if (!mesh.positions.empty()) {
    const aa_box_c box = mesh.computeBoundingBox();
    bounds.min.y = box.min.y;
    bounds.max.y = box.max.y;
  }
  _meshes.push_back(std::move(mesh));
}

void terrain_patch_c::collectRoot(const terrain_view_s& _view, image_c& _levels, std::vector<terrain_patch_c*>& _drawn)
{
  const int side = std::max(cellSize, 1);
  if (!_levels.isValid() || _levels.getFormat() != FORMAT_L8 || _levels.getWidth() != side ||
      _levels.getHeight() != side) {
    _levels.create(side, side, FORMAT_L8);
  }
  uint8_t* cells = _levels.getPixels();
  // Filled row by row because a row in memory may be longer than the image is wide.
  for (int r = 0; r < side; ++r) std::fill_n(cells + size_t(r) * _levels.getRowSize(), side, noLevel);
  collect(_view, _levels, _drawn);
}

void terrain_patch_c::collect(const terrain_view_s& _view, image_c& _levels, std::vector<terrain_patch_c*>& _drawn)
{
  if (countQuads() == 4 && terrainPatchSplits(extent, _view.accuracy, _view.spareScale, _view.camera)) {
    for (auto& q : quads) {
      // A quad left out here keeps noLevel in its cells, so drawn neighbours don't stitch towards
      // it.
      if (_view.isVisible && !_view.isVisible(q->bounds)) continue;
      q->collect(_view, _levels, _drawn);
    }
    return;
  }

  uint8_t* cells = _levels.getPixels();
  const size_t stride = _levels.getRowSize();
  const int w = _levels.getWidth(), h = _levels.getHeight();
  // A patch marks its whole square, not just its border. Neighbours visited later still add
  // theirs, so seams are settled only once the walk is over.
  for (int r = std::max(cellY, 0); r < std::min(cellY + cellSize, h); ++r)
    for (int c = std::max(cellX, 0); c < std::min(cellX + cellSize, w); ++c) cells[size_t(r) * stride + size_t(c)] = uint8_t(level);
  _drawn.push_back(this);
}

int terrain_patch_c::getSeamType(const image_c& _levels) const
{
  return terrainSeamType(_levels, cellX, cellY, cellSize, level, quadrant);
}
