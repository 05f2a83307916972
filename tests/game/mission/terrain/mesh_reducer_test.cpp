#include "game/mission/terrain/mesh_reducer.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/mesh.h"

namespace {

// A flat n x n grid of vertices in the xz plane, one unit apart, two triangles per cell.
q7e::mesh_c flatGrid(int _n)
{
  q7e::mesh_c mesh(PRIMITIVE_TRIANGLES);
  for (int z = 0; z < _n; ++z)
    for (int x = 0; x < _n; ++x) mesh.positions.emplace_back(float(x), 0.0f, float(z));
  for (int z = 0; z + 1 < _n; ++z)
    for (int x = 0; x + 1 < _n; ++x) {
      const uint32_t a = uint32_t(z * _n + x), b = a + 1, c = a + uint32_t(_n), d = c + 1;
      mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
    }
  return mesh;
}

bool onOutline(int _id, int _n)
{
  const int x = _id % _n, z = _id / _n;
  return x == 0 || z == 0 || x == _n - 1 || z == _n - 1;
}

}  // namespace

TEST(MeshReducer, FlatGridLosesItsInteriorFirstInListOrder)
{
  const int n = 5;
  const q7e::mesh_c grid = flatGrid(n);
  mesh_reducer_c reducer;
  std::vector<int> map, permutation;
  reducer.buildCollapseOrder(grid.positions, grid.indices, map, permutation);
  // The 9 interior vertices take the last slots (collapsed first), the first interior vertex (6)
  // first of all: equal costs go in list order.
  for (int id = 0; id < n * n; ++id) EXPECT_EQ(permutation[size_t(id)] >= 16, !onOutline(id, n)) << id;
  EXPECT_EQ(permutation[6], 24);
  EXPECT_EQ(map[0], 0);
  for (size_t k = 1; k < map.size(); ++k) EXPECT_LT(map[k], int(k)) << k;

  q7e::mesh_c reduced = grid;
  reducer.reduce(reduced, 16);
  EXPECT_LE(reduced.positions.size(), 16u);
  const aa_box_c box = reduced.computeBoundingBox();
  EXPECT_FLOAT_EQ(box.min.x, 0.0f);
  EXPECT_FLOAT_EQ(box.max.x, 4.0f);
  EXPECT_FLOAT_EQ(box.min.z, 0.0f);
  EXPECT_FLOAT_EQ(box.max.z, 4.0f);
}

TEST(MeshReducer, CollapseCosts)
{
  // A crease: two triangles folded at 90 degrees along the edge a-b, and a flat pair.
  reducer_vertex_c a(vec3_c(0, 0, 0), 0), b(vec3_c(0, 0, 2), 1), c(vec3_c(1, 0, 1), 2), d(vec3_c(0, 1, 1), 3);
  {
    reducer_triangle_c t1(&a, &b, &c), t2(&b, &a, &d);
    // Moving a along the crease onto b: the faces' normals differ, 10 x the squared length.
    EXPECT_FLOAT_EQ(mesh_reducer_c::computeEdgeCollapseCost(&a, &b), 40.0f);
  }
  // The triangles unlinked themselves: no faces, no neighbours.
  EXPECT_TRUE(a.faces.empty());
  EXPECT_TRUE(a.neighbors.empty());
  mesh_reducer_c::computeEdgeCostAtVertex(&a);
  EXPECT_FLOAT_EQ(a.cost, mesh_reducer_c::LONELY_VERTEX_COST);
  EXPECT_EQ(a.target, nullptr);

  // Outline of a flat patch: moving along it or inward costs the squared length.
  reducer_vertex_c e(vec3_c(2, 0, 0), 4), f(vec3_c(1, 0, -1), 5);
  reducer_triangle_c t3(&a, &b, &c), t4(&a, &c, &f), t5(&c, &e, &f);
  EXPECT_FLOAT_EQ(mesh_reducer_c::computeEdgeCollapseCost(&a, &c), 2.0f);
  EXPECT_FLOAT_EQ(mesh_reducer_c::computeEdgeCollapseCost(&a, &b), 4.0f);

  // A face of no area (three points on a line) keeps the zero normal, not one divided by 0.
  reducer_vertex_c g(vec3_c(0, 0, 0), 6), h(vec3_c(1, 0, 0), 7), i(vec3_c(3, 0, 0), 8);
  reducer_triangle_c line(&g, &h, &i);
  EXPECT_EQ(line.normal, vec3_c(0, 0, 0));
}

TEST(MeshReducer, SlightCreasesAndTiesBetweenNeighbours)
{
  // Two faces of u folded along u-v by about 15 degrees (normals' dot product 0.966): a crease,
  // 10 x the squared length, although the fold is far below 90 degrees.
  {
    reducer_vertex_c u(vec3_c(0, 0, 0), 0), v(vec3_c(0, 0, 2), 1), w(vec3_c(1, 0, 1), 2),
        x(vec3_c(-1, 0.26795f, 1), 3);
    reducer_triangle_c t1(&u, &v, &w), t2(&v, &u, &x);
    EXPECT_GT(dot(t1.normal, t2.normal), 0.9f);
    EXPECT_LT(dot(t1.normal, t2.normal), 0.99f);
    EXPECT_FLOAT_EQ(mesh_reducer_c::computeEdgeCollapseCost(&u, &v), 40.0f);
  }
  // Every neighbour of u at the same cost: the first in its neighbour list becomes the target.
  reducer_vertex_c u(vec3_c(0, 0, 0), 0), a(vec3_c(1, 0, 0), 1), b(vec3_c(0, 0, 1), 2), c(vec3_c(-1, 0, 0), 3),
      d(vec3_c(0, 0, -1), 4);
  reducer_triangle_c t1(&u, &b, &a), t2(&u, &c, &b), t3(&u, &d, &c), t4(&u, &a, &d);
  ASSERT_EQ(u.neighbors.front(), &b);
  mesh_reducer_c::computeEdgeCostAtVertex(&u);
  EXPECT_FLOAT_EQ(u.cost, 0.0f);
  EXPECT_EQ(u.target, &b);
}

TEST(MeshReducer, UnusedVertexGoesFirstWithoutTarget)
{
  q7e::mesh_c grid = flatGrid(3);
  grid.positions.emplace_back(50.0f, 0.0f, 50.0f);
  mesh_reducer_c reducer;
  std::vector<int> map, permutation;
  reducer.buildCollapseOrder(grid.positions, grid.indices, map, permutation);
  EXPECT_EQ(permutation[9], 9);
  EXPECT_EQ(map[9], 0);
}

TEST(MeshReducer, LargeTargetKeepsEveryTriangleRenumberedByFirstUse)
{
  q7e::mesh_c mesh(PRIMITIVE_TRIANGLES);
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  mesh.colors = {0xff000000u, 0xff000001u, 0xff000002u, 0xff000003u};
  mesh.uvs[0] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  mesh.uvs[1] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
  mesh.uvs[2] = mesh.uvs[0];
  mesh.tangents = mesh.normals;
  mesh.indices = {2, 3, 0, 0, 3, 1};
  for (int target : {4, 100}) {
    SCOPED_TRACE(target);
    q7e::mesh_c reduced = mesh;
    mesh_reducer_c().reduce(reduced, target);
    EXPECT_EQ(reduced.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(reduced.colors, (std::vector<uint32_t>{0xff000002u, 0xff000003u, 0xff000000u, 0xff000001u}));
    ASSERT_EQ(reduced.positions.size(), 4u);
    EXPECT_FLOAT_EQ(reduced.positions[0].z, 1.0f);
    EXPECT_EQ(reduced.uvs[1], (std::vector<vec2_c>{{0, 2}, {2, 2}, {0, 0}, {2, 0}}));
    EXPECT_EQ(reduced.normals.size(), 4u);
    EXPECT_EQ(reduced.uvs[0].size(), 4u);
    EXPECT_TRUE(reduced.uvs[2].empty());
    EXPECT_TRUE(reduced.tangents.empty());
  }
}

TEST(MeshReducer, TinyTargetsEmptyTheMesh)
{
  for (int target : {1, 0, -3}) {
    q7e::mesh_c mesh = flatGrid(4);
    mesh_reducer_c().reduce(mesh, target);
    EXPECT_TRUE(mesh.indices.empty()) << target;
    EXPECT_TRUE(mesh.positions.empty()) << target;
  }
}

TEST(MeshReducer, ReducesToTheTargetAndLeavesBrokenMeshesAlone)
{
  q7e::mesh_c mesh = flatGrid(12);
  mesh_reducer_c().reduce(mesh, 40);
  EXPECT_LE(mesh.positions.size(), 40u);
  EXPECT_FALSE(mesh.indices.empty());
  EXPECT_TRUE(mesh.hasValidIndices());

  q7e::mesh_c broken = flatGrid(3);
  broken.indices.push_back(99);
  broken.indices.push_back(0);
  broken.indices.push_back(1);
  const std::vector<uint32_t> before = broken.indices;
  mesh_reducer_c().reduce(broken, 2);
  EXPECT_EQ(broken.indices, before);
}
