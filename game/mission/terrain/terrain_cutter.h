#pragma once
// Cuts textured meshes out of the terrain's own triangles: the terrain-part table that builders
// walk, the clip planes of a patch rectangle or of one quad of a road strip, the walk over a
// terrain part's quadtree at a level of detail, clipping against the planes and merging into an
// output mesh, and the road strip's segments and chunks.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "foundation/math/vector.h"
#include "scene/box.h"
#include "scene/mesh.h"

class terrain_c;

// The level's terrain parts that patches and roads are laid on: 20 slots, filled from the first.
class terrain_part_table_c {
public:
  static constexpr int SLOTS = 20;
  // Takes the first empty slot; false (not registered) when all are used.
  bool registerPart(terrain_c* _part);
  // Null outside 0..19 or for an empty slot.
  terrain_c* getPart(int _index) const;
  void clear();
  // The parts from slot 0 up to the first empty slot.
  std::vector<terrain_c*> getBuildParts() const;

private:
  terrain_c* parts_[SLOTS] = {};
};

// A vertex while clipping: colour bytes in the order B, G, R, A; source -1 for a vertex made by
// clipping.
struct clip_vertex_s {
  vec3_c position{0, 0, 0};
  uint8_t color[4] = {255, 255, 255, 255};
  vec2_c uv0{0, 0};
  vec2_c uv1{0, 0};
  int source = -1;
};

// A point p is inside when dot(normal, p) + offset >= 0.
struct clip_plane_s {
  vec3_c normal{0, 0, 0};
  float offset = 0.0f;
  bool enabled = false;
  float distance(const vec3_c& _p) const { return dot(normal, _p) + offset; }
};

// Sutherland-Hodgman: keeps the part of _polygon inside _plane; crossing vertices interpolate every
// attribute by the crossing parameter (colour bytes truncated).
void clipPolygon(std::vector<clip_vertex_s>& _polygon, const clip_plane_s& _plane);
// True when all eight corners of _box lie outside _plane.
bool boxOutsidePlane(const aa_box_c& _box, const clip_plane_s& _plane);

// The colour word of the vertices of a node without colours, per level of detail.
uint32_t lodColor(int _lod);

// An output mesh (positions, colours, uv sets 0 and 1, indices) with its vertices by merge cell.
struct terrain_output_s {
  q7e::mesh_c mesh{PRIMITIVE_TRIANGLES};
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
};

// What a patch or a road quad cuts: its region, planes and texture projection.
class terrain_cut_c {
public:
  static constexpr float VERTICAL_REACH = 100000.0f;
  static constexpr float MERGE_DISTANCE = 0.001f;
  static constexpr float PLANE_EPSILON = 1.1920929e-7f;
  static constexpr float ROAD_TILE = 250.0f;

  // A rotated rectangle: centre, width along (cos r, 0, sin r), height along (-sin r, 0, cos r).
  void setPatch(const vec3_c& _centre, float _width, float _height, float _rotation, bool _ownProjection,
                float _detailScale);
  // One road quad from its start corners to its end corners (left = point - side x width / 2);
  // _distance is the road distance at the quad's start.
  void setRoadQuad(const vec3_c& _startLeft, const vec3_c& _endLeft, const vec3_c& _startRight,
                   const vec3_c& _endRight, const vec3_c& _side, const vec3_c& _direction, float _width,
                   float _vScale, float _distance, bool _ccw);

  // Whether the region meets the box of a terrain part.
  bool meetsRegion(const aa_box_c& _box) const;
  // Clips the triangles of the part's nodes _lod levels above its finest (level 0: the leaves)
  // into _out.
  void collect(terrain_c& _part, int _lod, terrain_output_s& _out);
  // The same over one node's vertex mesh and index list.
  void collectNode(const q7e::mesh_c& _vertices, const std::vector<uint32_t>& _indices, int _lod,
                   const aa_box_c& _partBox, terrain_output_s& _out);

  const aa_box_c& getRegion() const { return region_; }
  const clip_plane_s* getPlanes() const { return planes_; }
  int countPlanes() const { return planeCount_; }

private:
  void project(clip_vertex_s& _v, const aa_box_c& _partBox) const;
  // The output index of a clip vertex, merged with a vertex within MERGE_DISTANCE on x and z.
  static uint32_t merge(const clip_vertex_s& _v, std::vector<int>& _remap, terrain_output_s& _out);
  static void addOutput(const clip_vertex_s& _v, terrain_output_s& _out);
  static uint64_t cellKey(int64_t _x, int64_t _z) { return (uint64_t(_x) << 32) ^ uint64_t(uint32_t(_z)); }

  bool road_ = false;
  bool ownProjection_ = false;
  aa_box_c region_;
  clip_plane_s planes_[6];
  int planeCount_ = 0;
  vec3_c centre_{0, 0, 0}, axisA_{1, 0, 0}, axisB_{0, 0, 1};
  float width_ = 1.0f, height_ = 1.0f;
  float tile_ = 1.0f;
  // Road projection.
  vec3_c origin_{0, 0, 0}, side_{1, 0, 0}, direction_{0, 0, 1};
  float vScale_ = 1.0f, distance_ = 0.0f;
  bool ccw_ = false;
};

// One road chunk of at most CHUNK_LENGTH units from _start: quads of about SEGMENT_LENGTH units
// along the path, each handed to _quad with its planes set up. Returns the distance reached.
struct road_strip_s {
  static constexpr float CHUNK_LENGTH = 1999.0f;
  static constexpr float SEGMENT_LENGTH = 25.0f;
  static constexpr float BEND_DOT = 0.95f;
  std::function<vec3_c(float _distance)> pointAt;
  float length = 0.0f;
  float width = 0.0f;
  float vScale = 1.0f;
  bool ccw = false;
  // Carried between chunks.
  bool started = false;
  vec3_c previousDirection{0, 0, 0};
  vec3_c endLeft{0, 0, 0}, endRight{0, 0, 0};
  float buildChunk(float _start, terrain_cut_c& _cut, const std::function<void(terrain_cut_c&)>& _quad);
};

// Fades the alpha of a road chunk's vertices over _fadeout units at both ends of a road of
// _length (the vertex's road distance is its v coordinate x _vScale).
void fadeRoadEnds(q7e::mesh_c& _mesh, float _fadeout, float _length, float _vScale);
