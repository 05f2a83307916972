/*
 * Runs edge-collapse reduction over a linked graph in which vertices and triangles list each other
 * and neighbour links follow from shared faces. reduce asks buildCollapseOrder for a permutation
 * and a collapse map, then rebuilds the mesh from those two arrays, so the graph is released
 * before the rebuild. The order comes from collapsing the cheapest vertex again and again, with
 * constructors, destructors and replaceVertex keeping the links symmetric. The reducer's two lists
 * own the nodes, and a vertex may be destroyed only once no triangle points to it.
 */
#include "game/mission/terrain/mesh_reducer.h"

#include <algorithm>
#include <cmath>

#include "scene/mesh.h"

namespace {

// Removes the first match and keeps the rest in order, which matters because
// computeEdgeCostAtVertex settles equal costs by list position. An absent value changes nothing.
template <class T>
void eraseValue(std::vector<T*>& _list, const T* _value)
{
  auto found = std::find(_list.begin(), _list.end(), _value);
  if (found != _list.end()) _list.erase(found);
}

// A copy of _stream with element i in slot _permutation[i]; empty when the stream does not have
// one element per vertex.
template <class T>
std::vector<T> reordered(const std::vector<T>& _stream, const std::vector<int>& _permutation)
{
  // reduce reads the empty result as an absent stream: a mesh with 100 positions but 90 normals
  // comes out without normals.
  if (_stream.size() != _permutation.size()) return {};
  std::vector<T> out(_stream.size());
  for (size_t i = 0; i < _stream.size(); ++i) out[size_t(_permutation[i])] = _stream[i];
  return out;
}

}  // namespace

// --- reducer_vertex_c

reducer_vertex_c::~reducer_vertex_c()
{
  for (reducer_vertex_c* n : neighbors) eraseValue(n->neighbors, this);
}

void reducer_vertex_c::addNeighbor(reducer_vertex_c* _other)
{
  if (_other != this && std::find(neighbors.begin(), neighbors.end(), _other) == neighbors.end())
    neighbors.push_back(_other);
}

// Must run after the face lists have changed. When two triangles share an edge and one is deleted,
// the ends of that edge stay neighbours through the other.
void reducer_vertex_c::removeIfNonNeighbor(reducer_vertex_c* _other)
{
  if (std::find(neighbors.begin(), neighbors.end(), _other) == neighbors.end()) return;
  for (const reducer_triangle_c* face : faces)
    if (face->hasVertex(_other)) return;
  eraseValue(neighbors, _other);
}

// Counts the faces on the edge to each neighbour. An edge inside a closed surface has two and an
// open edge has one; edges with three or more do not make a border.
bool reducer_vertex_c::isBorder() const
{
  for (const reducer_vertex_c* n : neighbors) {
    int shared = 0;
    for (const reducer_triangle_c* face : faces)
      if (face->hasVertex(n)) ++shared;
    if (shared == 1) return true;
  }
  return false;
}

// --- reducer_triangle_c

reducer_triangle_c::reducer_triangle_c(reducer_vertex_c* _v0, reducer_vertex_c* _v1, reducer_vertex_c* _v2)
    : vertex{_v0, _v1, _v2}
{
  computeNormal();
  for (int i = 0; i < 3; ++i) {
    vertex[i]->faces.push_back(this);
    for (int j = 0; j < 3; ++j)
      if (i != j) vertex[i]->addNeighbor(vertex[j]);
  }
}

reducer_triangle_c::~reducer_triangle_c()
{
  // The face leaves all three lists before any link is tested, otherwise removeIfNonNeighbor would
  // still find it and keep the corners joined.
  for (reducer_vertex_c* v : vertex) eraseValue(v->faces, this);
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    vertex[i]->removeIfNonNeighbor(vertex[j]);
    vertex[j]->removeIfNonNeighbor(vertex[i]);
  }
}

void reducer_triangle_c::computeNormal()
{
  const vec3_c n = cross(vertex[1]->position - vertex[0]->position, vertex[2]->position - vertex[1]->position);
  // A triangle without area would divide by zero. Its zero normal gives a dot product of 0, below
  // the 0.99 limit in computeEdgeCollapseCost, so its corners are priced like creases.
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
    normal = n;
    return;
  }
  const float length = std::sqrt(dot(n, n));
  normal = vec3_c(n.x / length, n.y / length, n.z / length);
}

bool reducer_triangle_c::hasVertex(const reducer_vertex_c* _v) const
{
  return vertex[0] == _v || vertex[1] == _v || vertex[2] == _v;
}

// _new must not already be a corner, or the face would hold it twice; collapse ensures this by
// deleting the shared faces first.
void reducer_triangle_c::replaceVertex(reducer_vertex_c* _old, reducer_vertex_c* _new)
{
  for (reducer_vertex_c*& v : vertex)
    if (v == _old) {
      v = _new;
      break;
    }
  // With the slot already rewritten and the face gone from this list, the tests below see only the
  // other faces, so _old keeps just the neighbours those still reach.
  eraseValue(_old->faces, this);
  _new->faces.push_back(this);
  for (reducer_vertex_c* v : vertex) {
    _old->removeIfNonNeighbor(v);
    v->removeIfNonNeighbor(_old);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j) vertex[i]->addNeighbor(vertex[j]);
  computeNormal();
}

// --- mesh_reducer_c

mesh_reducer_c::~mesh_reducer_c() { release(); }

void mesh_reducer_c::release()
{
  // Triangles first: they unlink themselves from vertices that still exist.
  while (!triangles_.empty()) deleteTriangle(triangles_.back());
  while (!vertices_.empty()) deleteVertex(vertices_.back());
}

void mesh_reducer_c::deleteTriangle(reducer_triangle_c* _triangle)
{
  // The list entry goes first because its iterator is stored in the object about to be deleted.
  triangles_.erase(_triangle->self);
  delete _triangle;
}

// Faces are not touched here, so none may still refer to the vertex.
void mesh_reducer_c::deleteVertex(reducer_vertex_c* _vertex)
{
  vertices_.erase(_vertex->self);
  delete _vertex;
}

// The price is the squared edge length times a weight: 10 when some face of _u turns more than
// about 8 degrees from a face on the edge, otherwise 1 on a border and 0 in a flat interior. An
// edge 3 long costs 90, 9 or 0. Only faces around _u are examined, so the reverse move can cost
// something else.
float mesh_reducer_c::computeEdgeCollapseCost(const reducer_vertex_c* _u, const reducer_vertex_c* _v)
{
  const vec3_c edge = _v->position - _u->position;
  const float length = dot(edge, edge);
  std::vector<const reducer_triangle_c*> sides;
  for (const reducer_triangle_c* face : _u->faces)
    if (face->hasVertex(_v)) sides.push_back(face);
  float curvature = 0.0f;
  for (const reducer_triangle_c* face : _u->faces)
    for (const reducer_triangle_c* side : sides)
      if (dot(face->normal, side->normal) < 0.99f) curvature = 10.0f;
  // An outline vertex costs its edge length, along the outline as well as inward, so a flat
  // patch loses its interior first and keeps its outline longest.
  if (_u->isBorder() && curvature < 10.0f) curvature = 1.0f;
  return curvature * length;
}

void mesh_reducer_c::computeEdgeCostAtVertex(reducer_vertex_c* _u)
{
  _u->target = nullptr;
  if (_u->neighbors.empty()) {
    // Being negative, this ranks below the 0 of a flat interior vertex, so vertices that no
    // triangle uses are removed first.
    _u->cost = LONELY_VERTEX_COST;
    return;
  }
  _u->cost = NO_COST;
  for (reducer_vertex_c* n : _u->neighbors) {
    const float cost = computeEdgeCollapseCost(_u, n);
    if (cost < _u->cost) {
      _u->cost = cost;
      _u->target = n;
    }
  }
}

void mesh_reducer_c::collapse(reducer_vertex_c* _u, reducer_vertex_c* _v)
{
  if (!_v) {
    deleteVertex(_u);
    return;
  }
  // Copied because the list shrinks as faces go and dies with _u.
  const std::vector<reducer_vertex_c*> touched = _u->neighbors;
  // Each deletion shortens the face list, so both loops walk it from the back.
  for (size_t i = _u->faces.size(); i-- > 0;)
    if (i < _u->faces.size() && _u->faces[i]->hasVertex(_v)) deleteTriangle(_u->faces[i]);
  for (size_t i = _u->faces.size(); i-- > 0;)
    if (i < _u->faces.size()) _u->faces[i]->replaceVertex(_u, _v);
  deleteVertex(_u);
  // These are the only vertices whose faces changed, so other costs remain valid. It also replaces
  // every target that still points to the deleted _u.
  for (reducer_vertex_c* n : touched) computeEdgeCostAtVertex(n);
}

void mesh_reducer_c::buildCollapseOrder(const std::vector<vec3_c>& _positions, const std::vector<uint32_t>& _triangles,
                                        std::vector<int>& _map, std::vector<int>& _permutation)
{
  release();
  const size_t count = _positions.size();
  _map.assign(count, 0);
  _permutation.assign(count, 0);
  std::vector<reducer_vertex_c*> byId(count);
  for (size_t i = 0; i < count; ++i) {
    byId[i] = new reducer_vertex_c(_positions[i], int(i));
    byId[i]->self = vertices_.insert(vertices_.end(), byId[i]);
  }
  for (size_t t = 0; t + 2 < _triangles.size(); t += 3) {
    const uint32_t a = _triangles[t], b = _triangles[t + 1], c = _triangles[t + 2];
    // Triangles with a repeated corner have no edges to collapse.
    if (a >= count || b >= count || c >= count || a == b || b == c || a == c) continue;
    auto* triangle = new reducer_triangle_c(byId[a], byId[b], byId[c]);
    triangle->self = triangles_.insert(triangles_.end(), triangle);
  }
  for (reducer_vertex_c* v : vertices_) computeEdgeCostAtVertex(v);

  while (!vertices_.empty()) {
    reducer_vertex_c* cheapest = vertices_.front();
    for (reducer_vertex_c* v : vertices_)
      if (v->cost < cheapest->cost) cheapest = v;
    // Slots are handed out from the back: the first vertex removed gets the highest one, and the
    // last survivor gets slot 0.
    const size_t slot = vertices_.size() - 1;
    _permutation[size_t(cheapest->id)] = int(slot);
    _map[slot] = cheapest->target ? cheapest->target->id : -1;
    collapse(cheapest, cheapest->target);
  }
  // Until here _map holds original ids, since a target's slot is unknown until it is removed too.
  // If vertex 5 of 8 goes first, onto vertex 2, _map[7] is 2; if vertex 2 later gets slot 3,
  // _map[7] becomes 3.
  for (int& entry : _map) entry = entry == -1 ? 0 : _permutation[size_t(entry)];
}

void mesh_reducer_c::reduce(q7e::mesh_c& _mesh, int _target)
{
  const size_t count = _mesh.positions.size();
  // The indices are used below to look up permutation, so they are checked before anything
  // changes.
  if (_mesh.indices.size() % 3 != 0 || !_mesh.hasValidIndices()) return;
  std::vector<int> map, permutation;
  buildCollapseOrder(_mesh.positions, _mesh.indices, map, permutation);
  release();

  const std::vector<vec3_c> positions = reordered(_mesh.positions, permutation);
  const std::vector<vec3_c> normals = reordered(_mesh.normals, permutation);
  const std::vector<uint32_t> colors = reordered(_mesh.colors, permutation);
  const std::vector<vec2_c> uvs0 = reordered(_mesh.uvs[0], permutation);
  const std::vector<vec2_c> uvs1 = reordered(_mesh.uvs[1], permutation);
  std::vector<uint32_t> indices = _mesh.indices;
  for (uint32_t& index : indices) index = uint32_t(permutation[index]);

  _mesh.clear(PRIMITIVE_TRIANGLES);
  std::vector<int> newIndex(count, -1);
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    int k[3];
    for (int c = 0; c < 3; ++c) {
      // Follows the collapses down to a kept slot. With a target of 4, map[9] = 6 and map[6] = 2,
      // corner 9 becomes 2. The walk ends because each entry is lower than its own slot.
      int v = int(indices[t + size_t(c)]);
      if (_target > 0)
        while (v >= _target) v = map[size_t(v)];
      else
        v = 0;
      k[c] = v;
    }
    // Corners that merged leave no area to draw.
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) continue;
    for (int v : k) {
      // A vertex is written when a surviving triangle first uses it, so the result can have fewer
      // than _target vertices.
      if (newIndex[size_t(v)] != -1) continue;
      newIndex[size_t(v)] = int(_mesh.positions.size());
      _mesh.positions.push_back(positions[size_t(v)]);
      if (!normals.empty()) _mesh.normals.push_back(normals[size_t(v)]);
      if (!colors.empty()) _mesh.colors.push_back(colors[size_t(v)]);
      if (!uvs0.empty()) _mesh.uvs[0].push_back(uvs0[size_t(v)]);
      if (!uvs1.empty()) _mesh.uvs[1].push_back(uvs1[size_t(v)]);
    }
    for (int v : k) _mesh.indices.push_back(uint32_t(newIndex[size_t(v)]));
  }
}
