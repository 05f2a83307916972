#include "scene/terrain_patch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scene/height_field.h"
#include "scene/mesh.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

int countPatches(terrain_patch_c& _root, int* _leaves = nullptr, int* _deepest = nullptr)
{
  int patches = 0;
  _root.visitPostOrder([&](terrain_patch_c& _p) {
    ++patches;
    if (_p.countQuads() == 0) {
      if (_leaves) ++*_leaves;
      if (_deepest) *_deepest = std::max(*_deepest, _p.level);
    }
  });
  return patches;
}

TEST(TerrainTree, CellsAndLeavesOf257Field)
{
  terrain_patch_c root;
  root.subdivideRoot(aa_box_c(vec3_c(0, 0, 0), vec3_c(256, 50, 256)), 257);
  EXPECT_EQ(root.cellSize, 16);
  int leaves = 0, deepest = 0;
  EXPECT_EQ(countPatches(root, &leaves, &deepest), 1 + 4 + 16 + 64 + 256);
  EXPECT_EQ(leaves, 256);
  EXPECT_EQ(deepest, 4);

  // Quadrant layout: 1 is max-x/max-z at cell column 8, row 0; 2 is min-x/min-z at column 0, row 8.
  const terrain_patch_c* q1 = root.getQuad(1);
  EXPECT_EQ(q1->cellX, 8);
  EXPECT_EQ(q1->cellY, 0);
  EXPECT_EQ(q1->extent.min, vec3_c(128, 0, 128));
  EXPECT_EQ(q1->extent.max, vec3_c(256, 50, 256));
  const terrain_patch_c* q2 = root.getQuad(2);
  EXPECT_EQ(q2->cellX, 0);
  EXPECT_EQ(q2->cellY, 8);
  EXPECT_EQ(q2->extent.max, vec3_c(128, 50, 128));
  EXPECT_EQ(root.getQuad(4), nullptr);

  terrain_patch_c single;
  single.subdivideRoot(aa_box_c(vec3_c(0, 0, 0), vec3_c(16, 1, 16)), 17);
  EXPECT_EQ(single.cellSize, 1);
  EXPECT_EQ(single.countQuads(), 0);
}

TEST(TerrainTree, IndexMeshCountsAndStitchedEdges)
{
  std::vector<q7e::mesh_c> meshes;
  buildTerrainIndexMeshes(meshes);
  ASSERT_EQ(meshes.size(), 13u);
  const size_t expected[13] = {1536, 1512, 1512, 1488, 1512, 1512, 1488, 1512, 1512, 1488, 1512, 1512, 1488};
  for (int m = 0; m < 13; ++m) {
    EXPECT_EQ(meshes[m].indices.size(), expected[m]) << m;
    EXPECT_TRUE(meshes[m].positions.empty());
    EXPECT_LE(*std::max_element(meshes[m].indices.begin(), meshes[m].indices.end()), 288u);
  }

  // The odd vertices of a stitched edge are never used: the edge meets a grid of half resolution.
  auto uses = [&](int _mesh, uint32_t _vertex) {
    const auto& i = meshes[_mesh].indices;
    return std::find(i.begin(), i.end(), _vertex) != i.end();
  };
  struct {
    int mesh;
    uint32_t first, step;  // vertex 1 of the edge and the step along it
    bool stitched;
  } edges[] = {
      {terrainIndexMeshNumber(0, 1), 1, 2, true},            // quadrant 0 row edge: top
      {terrainIndexMeshNumber(0, 2), 17, 34, true},          // quadrant 0 column edge: left
      {terrainIndexMeshNumber(1, 2), 33, 34, true},          // quadrant 1 column edge: right
      {terrainIndexMeshNumber(3, 1), 16 * 17 + 1, 2, true},  // quadrant 3 row edge: bottom
      {terrainIndexMeshNumber(3, 1), 1, 2, false},           // ... its top edge stays whole
      {0, 1, 2, false},
  };
  for (const auto& e : edges) {
    for (uint32_t k = 0, v = e.first; k < 8; ++k, v += e.step) EXPECT_EQ(uses(e.mesh, v), !e.stitched) << e.mesh << " " << v;
  }
}

TEST(TerrainTree, SeamTypesFromNeighbourLevels)
{
  // A 4 x 4 cell level image: the patch under test covers cells (2..3, 0..1) at level 2.
  struct {
    int quadrant, left, right, above, below, seam;
  } cases[] = {
      {1, 2, 2, 2, 2, 0},      // no coarser neighbour
      {1, 1, 2, 2, 2, 0},      // coarser on the left is not the quadrant's column side
      {1, 2, 2, 2, 1, 0},      // nor below its row side
  };
  for (const auto& c : cases) {
    image_c levels = makeHeightImage(4, 4, [&](int _column, int _row) {
      if (_column == 1 && _row == 0) return c.left;
      if (_row == 2 && _column == 2) return c.below;
      return 2;
    });
    EXPECT_EQ(terrainSeamType(levels, 2, 0, 2, 2, c.quadrant), c.seam);
  }

  // Patch at cells (1, 1), size 1, level 3, surrounded by level 3 except where noted.
  struct {
    int quadrant;
    int coarseColumn, coarseRow;  // the one coarser neighbour, or -1
    int seam;
  } around[] = {
      {1, 2, 1, 5},    // right neighbour coarser, quadrant 1: mesh 5
      {0, 0, 1, 2},    // left for quadrant 0
      {0, 1, 0, 1},    // above for quadrant 0
      {3, 1, 2, 10},   // below for quadrant 3
      {2, 2, 1, 0},    // right is not quadrant 2's side
      {0, -1, -1, 0},
  };
  for (const auto& a : around) {
    const image_c levels =
        makeHeightImage(3, 3, [&](int _c, int _r) { return _c == a.coarseColumn && _r == a.coarseRow ? 2 : 3; });
    EXPECT_EQ(terrainSeamType(levels, 1, 1, 1, 3, a.quadrant), a.seam) << a.quadrant << " " << a.coarseColumn;
  }
  // Both sides coarser, and the root or a missing image.
  const image_c corner = makeHeightImage(3, 3, [](int _c, int _r) { return (_c == 0 && _r == 1) || (_c == 1 && _r == 0) ? 1 : 3; });
  EXPECT_EQ(terrainSeamType(corner, 1, 1, 1, 3, 0), 3);
  EXPECT_EQ(terrainSeamType(corner, 1, 1, 1, 0, 0), 0);
  EXPECT_EQ(terrainSeamType(image_c(), 1, 1, 1, 3, 0), 0);
}

TEST(TerrainTree, SplitDistance)
{
  const aa_box_c patch(vec3_c(0, 0, 0), vec3_c(100, 10, 100));
  EXPECT_TRUE(terrainPatchSplits(patch, 1, 1, vec3_c(50, 109, 50)));   // 99 above the box
  EXPECT_FALSE(terrainPatchSplits(patch, 1, 1, vec3_c(50, 111, 50)));  // 101 above
  EXPECT_FALSE(terrainPatchSplits(patch, 1, 1, vec3_c(50, 110, 50)));  // exactly the width above
  EXPECT_TRUE(terrainPatchSplits(patch, 1, 1, vec3_c(20, 5, 30)));     // inside
  EXPECT_TRUE(terrainPatchSplits(patch, 2, 1, vec3_c(-150, 5, 50)));   // accuracy doubles the reach
  EXPECT_FALSE(terrainPatchSplits(patch, 1, 0.5f, vec3_c(-60, 5, 50)));
}

class TerrainPass : public ::testing::Test {
protected:
  void SetUp() override
  {
    root.subdivideRoot(aa_box_c(vec3_c(0, 0, 0), vec3_c(64, 10, 64)), 65);  // 4 x 4 unit cells, levels 0..2
  }
  terrain_patch_c root;
  image_c levels;
  std::vector<terrain_patch_c*> drawn;
};

TEST_F(TerrainPass, FarCameraDrawsTheRootOnly)
{
  terrain_view_s view;
  view.camera.set(32, 1000, 32);
  root.collectRoot(view, levels, drawn);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], &root);
  EXPECT_EQ(levels.getWidth(), 4);
  EXPECT_EQ(sampleAt(levels, 3, 3), 0);
  EXPECT_EQ(root.getSeamType(levels), 0);
}

TEST_F(TerrainPass, NearCornerRefinesAndNeighboursStitch)
{
  terrain_view_s view;
  view.camera.set(1, 5, 63);  // above the min-x/max-z corner
  view.accuracy = 0.5f;       // a patch splits within half its width
  root.collectRoot(view, levels, drawn);
  // Quadrant 0 splits into four leaves; the other three quadrants stay at level 1.
  EXPECT_EQ(drawn.size(), 4u + 3u);
  EXPECT_EQ(sampleAt(levels, 0, 0), 2);
  EXPECT_EQ(sampleAt(levels, 3, 3), 1);
  // Leaf 1 of quadrant 0 (cells (1, 0)) borders quadrant 1 (level 1) on its right: its column side.
  const terrain_patch_c* leaf = root.getQuad(0)->getQuad(1);
  EXPECT_EQ(leaf->getSeamType(levels), 3 * 1 + 2);
  // Leaf 3 of quadrant 0 (cells (1, 1)) borders coarser cells right and below: both its sides.
  EXPECT_EQ(root.getQuad(0)->getQuad(3)->getSeamType(levels), 3 * 3 + 1 + 2);
  EXPECT_EQ(root.getQuad(0)->getQuad(0)->getSeamType(levels), 0);
}

TEST_F(TerrainPass, CulledQuadsLeaveTheirCellsEmpty)
{
  terrain_view_s view;
  view.camera.set(32, 5, 32);
  view.isVisible = [](const aa_box_c& _box) { return _box.min.x < 32.0f; };  // the max-x half is culled
  root.collectRoot(view, levels, drawn);
  EXPECT_EQ(sampleAt(levels, 3, 0), 255);
  EXPECT_EQ(sampleAt(levels, 3, 3), 255);
  EXPECT_NE(sampleAt(levels, 0, 0), 255);
  // No drawn patch stitches against the culled cells.
  for (terrain_patch_c* p : drawn) EXPECT_LE(p->cellX + p->cellSize, 2);
  EXPECT_EQ(root.getQuad(0)->getQuad(1)->getSeamType(levels), 0);
}

TEST(TerrainMeshes, PatchHeightsAreMinPlusSampleTimesRangeOver255)
{
  // A single 17 x 17 patch over every kind of sample and an uneven height range.
  const aa_box_c extent(vec3_c(0, -7.3f, 0), vec3_c(16, 1234.567f, 16));
  const height_field_c field(extent, makeHeightImage(17, 17, [](int c, int r) { return (7 * c + 29 * r) % 256; }));
  terrain_patch_c root;
  root.subdivideRoot(field.extent, 17);
  image_c normals(*field.heights);
  normals.makeNormalMap(FORMAT_Q8W8V8U8, false);
  std::vector<q7e::mesh_c> meshes;
  root.buildPatchMeshes(*field.heights, normals, true, vec3_c(1, 1, 1), meshes);
  ASSERT_EQ(root.meshIndex, int(meshes.size()) - 1);
  const q7e::mesh_c& mesh = meshes.back();
  ASSERT_EQ(mesh.positions.size(), 289u);
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 17; ++c) {
      const float v = float((7 * c + 29 * r) % 256);
      ASSERT_EQ(mesh.positions[r * 17 + c].y, v * (1234.567f - -7.3f) / 255.0f + -7.3f) << c << " " << r;
    }
}

TEST(TerrainMeshes, PatchMeshesInPostOrderWithBounds)
{
  // 33 x 33 heights rising with the column: a root of two unit cells and four leaves.
  const height_field_c field(aa_box_c(vec3_c(0, 0, 0), vec3_c(32, 255, 32)),
                             makeHeightImage(33, 33, [](int c, int) { return 2 * c; }));
  terrain_patch_c root;
  root.subdivideRoot(field.extent, 33);
  image_c normals(*field.heights);
  normals.makeNormalMap(FORMAT_Q8W8V8U8, false);

  std::vector<q7e::mesh_c> meshes;
  buildTerrainIndexMeshes(meshes);
  root.buildPatchMeshes(*field.heights, normals, true, vec3_c(1, 1, 1), meshes);
  ASSERT_EQ(meshes.size(), 13u + 5u);
  EXPECT_EQ(root.getQuad(0)->meshIndex, 13);
  EXPECT_EQ(root.getQuad(3)->meshIndex, 16);
  EXPECT_EQ(root.meshIndex, 17);

  const q7e::mesh_c& rootMesh = meshes[17];
  ASSERT_EQ(rootMesh.positions.size(), 289u);
  EXPECT_EQ(rootMesh.normals.size(), 289u);
  EXPECT_TRUE(rootMesh.colors.empty());
  EXPECT_EQ(rootMesh.positions[16], vec3_c(32, 64, 32));  // end of row 0: column 32, sample 64
  EXPECT_EQ(rootMesh.positions[8].x, 16.0f);
  // Quadrant 1 covers columns 16..32; its first vertex samples column 16.
  EXPECT_EQ(meshes[14].positions[0], vec3_c(16, 32, 32));
  EXPECT_EQ(root.getQuad(1)->bounds.min.y, 32.0f);
  EXPECT_EQ(root.getQuad(1)->bounds.max.y, 64.0f);
  EXPECT_EQ(root.bounds.max.y, 64.0f);

  std::vector<q7e::mesh_c> unlit;
  root.buildPatchMeshes(*field.heights, normals, false, vec3_c(1, 1, 1), unlit);
  EXPECT_EQ(unlit.back().colors.size(), 289u);
  EXPECT_TRUE(unlit.back().normals.empty());
}

TEST(TerrainMeshes, EachPatchTakesEveryKthPixelOfItsNormalMapView)
{
  // 33 x 33 heights curving both ways, so that neighbouring normal-map pixels differ: the root
  // (k = 2) takes pixel (2c, 2r) for vertex (c, r), a leaf (k = 1) the pixel of its own view.
  const height_field_c field(aa_box_c(vec3_c(0, 0, 0), vec3_c(32, 255, 32)),
                             makeHeightImage(33, 33, [](int c, int r) { return (c * c + r * r) / 9; }));
  terrain_patch_c root;
  root.subdivideRoot(field.extent, 33);
  image_c normals(*field.heights);
  normals.makeNormalMap(FORMAT_Q8W8V8U8, false);
  std::vector<q7e::mesh_c> meshes;
  root.buildPatchMeshes(*field.heights, normals, true, vec3_c(1, 1, 1), meshes);
  auto pixel = [&](int _column, int _row) {
    return normalFromMapPixel(normals.getPixels() + size_t(_row) * normals.getRowSize() + 4u * size_t(_column));
  };
  const q7e::mesh_c& rootMesh = meshes[size_t(root.meshIndex)];
  const q7e::mesh_c& leafMesh = meshes[size_t(root.getQuad(3)->meshIndex)];
  ASSERT_EQ(rootMesh.normals.size(), 289u);
  ASSERT_EQ(leafMesh.normals.size(), 289u);
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 17; ++c) {
      EXPECT_EQ(pixel(2 * c, 2 * r), rootMesh.normals[size_t(r * 17 + c)]) << c << " " << r;
      EXPECT_EQ(pixel(16 + c, 16 + r), leafMesh.normals[size_t(r * 17 + c)]) << c << " " << r;
    }
}

TEST(TerrainMeshes, VertexColoursAndColourMapProjection)
{
  EXPECT_EQ(terrainVertexColor(vec3_c(0, 1, 0), vec3_c(1, 1, 1)), 0xFF00FF00u);
  EXPECT_EQ(terrainVertexColor(vec3_c(1, 0, 0), vec3_c(1, 1, 1)), 0xFFFF0000u);
  // The detail strength stretches the components before normalising: (1, 1, 0) -> x^2 = y^2 = 0.5.
  EXPECT_EQ(terrainVertexColor(vec3_c(0.5f, 1, 0), vec3_c(2, 1, 1)), 0xFF7F7F00u);
  EXPECT_EQ(terrainVertexColor(vec3_c(0, 0, 0), vec3_c(1, 1, 1)), 0xFF000000u);

  const aa_box_c extent(vec3_c(-100, 0, -100), vec3_c(100, 50, 100));
  mat4x3_c m;
  EXPECT_TRUE(terrainColorMapTransform(0, extent, 10, m));
  vec3_c uv;
  uv.setProduct(vec3_c(-80, 20, 70), m);
  EXPECT_NEAR(uv.x, 2.0f, 1e-4f);  // (x - min.x) / f
  EXPECT_NEAR(uv.y, 3.0f, 1e-4f);  // (max.z - z) / f

  EXPECT_FALSE(terrainColorMapTransform(0, extent, 500, m));  // one tile over the whole extent
  uv.setProduct(vec3_c(100, 0, -100), m);
  EXPECT_NEAR(uv.x, 1.0f, 1e-5f);
  EXPECT_NEAR(uv.y, 1.0f, 1e-5f);

  EXPECT_FALSE(terrainColorMapTransform(3, extent, 500, m));  // slot 3 projects (x, y)
  uv.setProduct(vec3_c(0, 50, 0), m);
  EXPECT_NEAR(uv.x, 0.5f, 1e-5f);
  EXPECT_NEAR(uv.y, 0.0f, 1e-5f);
}

}  // namespace
