#pragma once
// Vertex maps of a LightWave layer: texture coordinates, colours and bone weights ("VMAP" entries
// per point, "VMAD" entries per point of one polygon) and morph targets. Maps are found by name
// ignoring case; a name not found appends a new map.

#include <cstdint>
#include <string>
#include <vector>

#include "content/lightwave/lwo2_chunk.h"

extern const char* const LWO2_INVALID_UV_DIMENSION;        // "Invalid UV mapping dimension"
extern const char* const LWO2_INVALID_RGB_DIMENSION;       // "Invalid RGB mapping dimension"
extern const char* const LWO2_INVALID_RGBA_DIMENSION;      // "Invalid RGBA mapping dimension"
extern const char* const LWO2_INVALID_WEIGHT_DIMENSION;    // "Invalid weight mapping dimension"
extern const char* const LWO2_INVALID_MORPH_DIMENSION;     // "Invalid vertex displacement mapping dimension"
extern const char* const LWO2_INVALID_DISCONTINUOUS_TYPE;  // "Invalid discontinuous vertex mapping type"

// Continuous entries carry polygon 0.
struct lwo2_uv_entry_c {
  uint32_t point;
  uint32_t polygon;
  float u;
  float v;  // 1 - v of the file
};

struct lwo2_color_entry_c {
  uint32_t point;
  uint32_t polygon;
  float r, g, b;
  float a;  // 0 in the entries of an "RGB " map
};

struct lwo2_weight_entry_c {
  uint32_t point;
  uint32_t polygon;
  float weight;
};

template <class Entry>
class lwo2_vertex_map_c {
public:
  explicit lwo2_vertex_map_c(const std::string& _name = std::string()) : name(_name) {}

  std::string name;
  std::vector<Entry> continuous;     // from "VMAP"
  std::vector<Entry> discontinuous;  // from "VMAD"
};

typedef lwo2_vertex_map_c<lwo2_uv_entry_c> lwo2_uv_map_c;
typedef lwo2_vertex_map_c<lwo2_color_entry_c> lwo2_color_map_c;
typedef lwo2_vertex_map_c<lwo2_weight_entry_c> lwo2_weight_map_c;

struct lwo2_morph_entry_c {
  uint32_t point;
  vec3_c offset;  // a displacement ("MORF") or a position ("SPOT")
};

class lwo2_morph_map_c {
public:
  explicit lwo2_morph_map_c(const std::string& _name = std::string()) : name(_name) {}

  std::string name;
  std::vector<lwo2_morph_entry_c> entries;
  // True for "MORF" (displacements), false for "SPOT" (positions).
  bool relative = true;
};

// The four map lists of a layer. A weight map's position in its list is its bone number less one.
class lwo2_vertex_maps_c {
public:
  std::vector<lwo2_uv_map_c> uvMaps;
  std::vector<lwo2_color_map_c> colorMaps;  // "RGB " and "RGBA"
  std::vector<lwo2_weight_map_c> weightMaps;
  std::vector<lwo2_morph_map_c> morphMaps;
};

// "VMAP" (_discontinuous false) or "VMAD" (true). A wrong dimension returns its message and reads
// nothing; other types are passed over. Indices are not tested here.
const char* readLwo2VertexMap(lwo2_chunk_c& _chunk, bool _discontinuous, lwo2_vertex_maps_c& _maps);
