#pragma once
// The geometry of one layer of a LightWave object file: points, polygons of one to three
// vertices, tag strings and the surfaces and smoothing groups that polygon tags assign. The
// readers only collect; each returns a message (null for none) and keeps nothing of a chunk that
// ends inside an entry.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/lightwave/lwo2_chunk.h"
#include "content/lightwave/lwo2_surface.h"
#include "render/image/bgra.h"

extern const char* const LWO2_POLYGONS_PASSED_OVER;  // "All >3 vertices polygons passed over"
extern const char* const LWO2_POLYGON_NOT_FOUND;     // "Polygon not found"
extern const char* const LWO2_TAG_NOT_FOUND;         // "Tag not found"

// Name of the point group and the polygon group every layer starts with.
extern const char* const LWO2_BASE_GROUP;  // "(base)"

class lwo2_polygon_c {
public:
  static constexpr int UV_SETS = 8;
  static constexpr int BONE_SLOTS = 4;

  uint32_t points[3] = {0, 0, 0};
  // 1, 2 or 3; 0 for a polygon that was passed over.
  uint32_t vertexCount = 0;
  vec3_c faceNormal{0.0f, 0.0f, 0.0f};
  vec3_c vertexNormals[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  bgra_c colors[3];
  vec2_c uvs[UV_SETS][3] = {};
  float boneWeights[BONE_SLOTS][3] = {};
  // Weight-map index + 1; 0 for no bone.
  uint32_t boneIndices[BONE_SLOTS][3] = {};
  // Owned by the layer's surface list.
  lwo2_surface_c* surface = nullptr;
  int32_t smoothingGroup = -1;
};

// A named list of points or of polygons; a point group leaves its polygons empty and the other
// way round.
class lwo2_group_c {
public:
  explicit lwo2_group_c(const std::string& _name = LWO2_BASE_GROUP) : name(_name) {}

  std::string name;
  std::vector<vec3_c> points;
  std::vector<lwo2_polygon_c> polygons;
};

// One text of a "TAGS" chunk and the surface made for it (owned by the surface list).
class lwo2_tag_c {
public:
  explicit lwo2_tag_c(const std::string& _text = std::string()) : text(_text) {}

  std::string text;
  lwo2_surface_c* surface = nullptr;
};

// "PNTS": appends the chunk's points (size / 12 of them) to the point group.
const char* readLwo2Points(lwo2_chunk_c& _chunk, lwo2_group_c& _points);
// "POLS": gives the polygon type; for "FACE" appends one polygon per entry, an empty one for
// entries of no or more than three vertices (so later polygon numbers stay aligned).
const char* readLwo2Polygons(lwo2_chunk_c& _chunk, lwo2_group_c& _polygons, uint32_t& _type);
// "TAGS": appends one tag per text.
const char* readLwo2Tags(lwo2_chunk_c& _chunk, std::vector<lwo2_tag_c>& _tags);
// "PTAG" of type "SURF" (surfaces, made on first use) or "SMGP" (smoothing groups).
const char* readLwo2PolygonTags(lwo2_chunk_c& _chunk, lwo2_group_c& _polygons, std::vector<lwo2_tag_c>& _tags,
                                lwo2_surface_list_t& _surfaces);
