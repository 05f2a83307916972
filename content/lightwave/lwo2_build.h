#pragma once
// The layer state of one object-file load and the steps that turn it into engine geometry: morph
// groups, smoothed vertex normals, texture coordinates, vertex colours and bone weights per
// polygon vertex, then one model per point and polygon group with one mesh per used surface.
// Every problem is a line "[file] message" on the log stream; nothing here throws for bad content,
// and no point index from the file reaches a mesh unchecked.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/lightwave/lwo2_clip.h"
#include "content/lightwave/lwo2_envelope.h"
#include "content/lightwave/lwo2_geometry.h"
#include "content/lightwave/lwo2_surface.h"
#include "content/lightwave/lwo2_vertex_map.h"

class geom_object_c;

extern const char* const LWO2_POINT_NOT_FOUND;        // "Point not found"
extern const char* const LWO2_UV_POINT_NOT_FOUND;     // "Point not found!"
extern const char* const LWO2_UV_MAP_NOT_FOUND;       // "UV mapping coordinates not found"
extern const char* const LWO2_COLOR_MAP_NOT_FOUND;    // "Color mapping coordinates not found"
extern const char* const LWO2_POINTS_WITH_TRIANGLES;  // "1 and 3 vertex polygons share the same surface - 1 vertex polygons passed over"
extern const char* const LWO2_LINES_WITH_TRIANGLES;   // "2 and 3 vertex polygons share the same surface - 2 vertex polygons passed over"
extern const char* const LWO2_POINTS_WITH_LINES;      // "1 and 2 vertex polygons share the same surface - 1 vertex polygons passed over"
extern const char* const LWO2_NO_POINTS;              // "List of points not found"
extern const char* const LWO2_NO_POLYGONS;            // "List of polygons not found"
// The morph maps of a layer would copy more points and polygons than one load may hold.
extern const char* const LWO2_TOO_MANY_MORPHS;  // "Too many morph map copies"

// Points and polygons the morph groups of one load may copy together (each morph map with entries
// copies all the base points and polygons): about 8 million, several times what a morph-heavy
// character copies (20,000 polygons and 10,000 points with 40 targets copy 1.2 million), while a
// small file naming many one-entry maps over a large mesh could otherwise ask for hundreds of
// gigabytes.
constexpr size_t LWO2_MORPH_COPY_BUDGET = size_t(1) << 23;

// Writes "[file] message\n" to the log stream; nothing for a null message.
void reportLwo2(const std::string& _fileName, const char* _message);

// Everything one walk over the file collects for the requested layer; freed when the load ends.
class lwo2_layer_c {
public:
  lwo2_layer_c(const std::string& _fileName, const std::string& _directory, int _requested);
  lwo2_layer_c(const lwo2_layer_c&) = delete;
  lwo2_layer_c& operator=(const lwo2_layer_c&) = delete;

  // Writes "[file] message\n" to the log stream; nothing for a null message.
  void report(const char* _message) const;

  std::string fileName;
  std::string directory;
  int requested;
  int current = 0;
  uint32_t polygonType = 0;  // of the requested layer's last "POLS"; 0 before one
  std::string name;
  vec3_c pivot{0.0f, 0.0f, 0.0f};
  // Pair 0 is the base "(base)"; each morph map with entries adds one pair.
  std::vector<lwo2_group_c> pointGroups;
  std::vector<lwo2_group_c> polygonGroups;
  std::vector<lwo2_tag_c> tags;
  lwo2_surface_list_t surfaces;
  lwo2_vertex_maps_c maps;
  lwo2_clip_list_c clips;
  lwo2_envelope_list_t envelopes;
};

// The entries of one map by point (the last continuous entry of each) and by polygon (the
// discontinuous ones in file order), and the message of its entries whose indices are outside the
// lists.
template <class Entry>
class lwo2_entry_index_c {
public:
  std::unordered_map<uint32_t, const Entry*> byPoint;
  std::unordered_map<uint32_t, std::vector<const Entry*>> byPolygon;
  const char* message = nullptr;
};

// The indices of the UV and colour maps that the surfaces of one model share, each made once.
class lwo2_map_indices_c {
public:
  std::unordered_map<const lwo2_uv_map_c*, lwo2_entry_index_c<lwo2_uv_entry_c>> uv;
  std::unordered_map<const lwo2_color_map_c*, lwo2_entry_index_c<lwo2_color_entry_c>> color;
};

// Runs the build of a layer that has points and polygons: morph groups, normals, the base model
// "(base)" and one secondary model per morph group.
void buildLwo2Layer(lwo2_layer_c& _layer, geom_object_c& _object);

// Appends a point and a polygon group per morph map with entries: the base points moved (relative
// maps) or replaced (absolute maps), and a copy of the base polygons. When the maps with entries
// together would copy more than LWO2_MORPH_COPY_BUDGET points and polygons, none is built (the
// layer loads without morph models) and the message is LWO2_TOO_MANY_MORPHS.
const char* buildMorphGroups(lwo2_layer_c& _layer);

// The neighbours one smoothing pass may look at: a fixed part and a part per triangle corner. A
// corner looks at every polygon of its point, so a point shared by n triangles costs n^2 when
// their normals differ (corners of equal triangles at one point share one sum). Ordinary meshes
// (a few dozen polygons at a point) stay far below; a fan of hundreds of thousands of triangles
// round one point would take hours.
constexpr size_t LWO2_SMOOTHING_BUDGET = size_t(1) << 26;
constexpr size_t LWO2_SMOOTHING_BUDGET_PER_CORNER = 256;

// The smoothing of a group would look at more neighbours than its budget allows.
extern const char* const LWO2_TOO_MUCH_SMOOTHING;  // "Too many polygons share a point - smoothing passed over"

// Face normals of the triangles of surfaces without a normal map, and their vertex normals,
// smoothed by smoothing group and the surface's smoothing angle. When the smoothing of a group
// pair would spend its budget, its triangles keep their face normals and the message is
// LWO2_TOO_MUCH_SMOOTHING. _budget is the fixed part of the budget.
const char* computeLwo2Normals(lwo2_layer_c& _layer, size_t _budget = LWO2_SMOOTHING_BUDGET);

// Texture-coordinate sets from the UV maps named by the surface's slots, for the polygons listed
// in _surfacePolygons (the polygons that carry the surface). The maps' indices are taken from
// _indices (made there when missing), so the surfaces of a model index each map once.
const char* applyUvMaps(const std::vector<vec3_c>& _points, std::vector<lwo2_polygon_c>& _polygons,
                        const std::vector<uint32_t>& _surfacePolygons, const lwo2_surface_c& _surface,
                        const std::vector<lwo2_uv_map_c>& _maps, lwo2_map_indices_c& _indices);

// Packed vertex colours from the surface's colour map, for the polygons listed in _surfacePolygons.
const char* applyColorMaps(const std::vector<vec3_c>& _points, std::vector<lwo2_polygon_c>& _polygons,
                           const std::vector<uint32_t>& _surfacePolygons, const lwo2_surface_c& _surface,
                           const std::vector<lwo2_color_map_c>& _maps, lwo2_map_indices_c& _indices);

// Up to four normalised bone weights per polygon vertex (the largest above 0; bone number = map
// index + 1); gathered per vertex from the entries that name its point. Returns the largest
// weight count of any vertex.
int applyWeightMaps(const std::vector<vec3_c>& _points, std::vector<lwo2_polygon_c>& _polygons,
                    const std::vector<lwo2_weight_map_c>& _maps, const char*& _message);

// The model of a point and polygon group with every stream the surfaces need, the surfaces copied
// into the object and bound to the model's meshes.
void buildLwo2Model(lwo2_layer_c& _layer, geom_object_c& _object, const std::string& _modelName,
                    const lwo2_group_c& _points, lwo2_group_c& _polygons);

// The secondary model of a morph group: positions, normals (and tangent space) only.
void buildLwo2MorphModel(lwo2_layer_c& _layer, geom_object_c& _object, const lwo2_group_c& _points,
                         const lwo2_group_c& _polygons);
