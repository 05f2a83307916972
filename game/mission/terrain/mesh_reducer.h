#pragma once
// Lowers the vertex count of an indexed triangle mesh by edge collapses: every vertex is ranked by
// the cost of moving it onto its cheapest neighbour, vertices are removed cheapest first to give a
// full collapse order, and the mesh is rebuilt from the first vertices of that order, every other
// vertex mapped onto the one it collapses to. Flat areas go first, creases and outlines last.

#include <cstdint>
#include <list>
#include <vector>

#include "foundation/math/vector.h"

namespace q7e {
class mesh_c;
}

class reducer_triangle_c;

class reducer_vertex_c {
public:
  reducer_vertex_c(const vec3_c& _position, int _id) : position(_position), id(_id) {}
  // Leaves the neighbour lists of its neighbours.
  ~reducer_vertex_c();
  reducer_vertex_c(const reducer_vertex_c&) = delete;
  reducer_vertex_c& operator=(const reducer_vertex_c&) = delete;

  // Drops _other as a neighbour unless a face of this vertex still holds it.
  void removeIfNonNeighbor(reducer_vertex_c* _other);
  void addNeighbor(reducer_vertex_c* _other);
  // Some neighbour shares exactly one face with this vertex.
  bool isBorder() const;

  vec3_c position;
  int id;
  std::vector<reducer_vertex_c*> neighbors;
  std::vector<reducer_triangle_c*> faces;
  float cost = 0.0f;
  reducer_vertex_c* target = nullptr;
  // Its place in the reducer's list.
  std::list<reducer_vertex_c*>::iterator self;
};

class reducer_triangle_c {
public:
  // Joins the face lists of its vertices and makes them neighbours of each other.
  reducer_triangle_c(reducer_vertex_c* _v0, reducer_vertex_c* _v1, reducer_vertex_c* _v2);
  // Leaves the face lists of its vertices, which drop each other unless they still share a face.
  ~reducer_triangle_c();
  reducer_triangle_c(const reducer_triangle_c&) = delete;
  reducer_triangle_c& operator=(const reducer_triangle_c&) = delete;

  // (v1 - v0) x (v2 - v1), normalised unless exactly zero.
  void computeNormal();
  bool hasVertex(const reducer_vertex_c* _v) const;
  // The slot holding _old gets _new, with the face and neighbour lists following.
  void replaceVertex(reducer_vertex_c* _old, reducer_vertex_c* _new);

  reducer_vertex_c* vertex[3];
  vec3_c normal{0, 0, 0};
  std::list<reducer_triangle_c*>::iterator self;
};

class mesh_reducer_c {
public:
  mesh_reducer_c() = default;
  ~mesh_reducer_c();
  mesh_reducer_c(const mesh_reducer_c&) = delete;
  mesh_reducer_c& operator=(const mesh_reducer_c&) = delete;

  // Rebuilds the indexed triangle list _mesh in place with at most _target vertices, keeping
  // positions, normals, 32-bit colours and texture-coordinate sets 0 and 1 (other streams are
  // dropped). A target of 0 or less removes every triangle. A mesh whose index list is not whole
  // triangles within its vertices is left as it is.
  void reduce(q7e::mesh_c& _mesh, int _target);
  // The collapse order of the triangles (three indices each) over the positions: vertex i moves
  // to slot _permutation[i]; vertex k of the new order collapses onto _map[k] < k (0 for k = 0).
  void buildCollapseOrder(const std::vector<vec3_c>& _positions, const std::vector<uint32_t>& _triangles,
                          std::vector<int>& _map, std::vector<int>& _permutation);

  // The cost of moving _u onto _v.
  static float computeEdgeCollapseCost(const reducer_vertex_c* _u, const reducer_vertex_c* _v);
  // Cost and target of _u: its cheapest neighbour (the first among equals); -0.01 and no target
  // without neighbours.
  static void computeEdgeCostAtVertex(reducer_vertex_c* _u);
  static constexpr float LONELY_VERTEX_COST = -0.01f;
  static constexpr float NO_COST = 1000000.0f;

private:
  // Moves _u onto _v (removing the faces they share) or, without _v, drops _u.
  void collapse(reducer_vertex_c* _u, reducer_vertex_c* _v);
  void deleteTriangle(reducer_triangle_c* _triangle);
  void deleteVertex(reducer_vertex_c* _vertex);
  void release();

  std::list<reducer_vertex_c*> vertices_;
  std::list<reducer_triangle_c*> triangles_;
};
