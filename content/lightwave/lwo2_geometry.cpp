#include "content/lightwave/lwo2_geometry.h"

#include <utility>

#include "foundation/text/string.h"

const char* const LWO2_POLYGONS_PASSED_OVER = "All >3 vertices polygons passed over";
const char* const LWO2_POLYGON_NOT_FOUND = "Polygon not found";
const char* const LWO2_TAG_NOT_FOUND = "Tag not found";
const char* const LWO2_BASE_GROUP = "(base)";

namespace {

using lwo2_tag::FACE;
using lwo2_tag::SURF;
constexpr uint32_t SMGP = lwo2Tag("SMGP");

// The six high bits of a polygon's vertex-count word are flags.
constexpr uint32_t VERTEX_COUNT_MASK = 0x3FF;

// The surface named by the tag text (ignoring case), made with the default grey when missing.
lwo2_surface_c* findOrMakeSurface(const std::string& _name, lwo2_surface_list_t& _surfaces) {
  for (const std::unique_ptr<lwo2_surface_c>& s : _surfaces)
    if (equalsNoCase(s->getName(), _name)) return s.get();
  std::unique_ptr<lwo2_surface_c> surface(new lwo2_surface_c(_name.c_str()));
  const color_c grey(lwo2_surface_c::DEFAULT_GREY);
  surface->setAmbience(grey);
  surface->setDiffusion(grey);
  _surfaces.push_back(std::move(surface));
  return _surfaces.back().get();
}

// The surface's point, line or triangle count for a polygon's vertex count; null for 0.
uint32_t* polygonCount(lwo2_surface_c& _surface, uint32_t _vertexCount) {
  switch (_vertexCount) {
    case 1: return &_surface.pointCount;
    case 2: return &_surface.lineCount;
    case 3: return &_surface.triangleCount;
    default: return nullptr;
  }
}

}  // namespace

const char* readLwo2Points(lwo2_chunk_c& _chunk, lwo2_group_c& _points) {
  const uint32_t count = _chunk.getLeft() / 12;
  if (count == 0) return nullptr;
  std::vector<vec3_c>& points = _points.points;
  points.reserve(points.size() + count);  // the bytes of every point are present
  for (uint32_t i = 0; i < count; ++i) points.push_back(_chunk.readVEC12());
  return nullptr;
}

const char* readLwo2Polygons(lwo2_chunk_c& _chunk, lwo2_group_c& _polygons, uint32_t& _type) {
  _type = _chunk.readID4();
  if (_chunk.hasFailed() || _type != FACE || !_chunk.hasLeft()) return nullptr;

  const char* message = nullptr;
  std::vector<lwo2_polygon_c> read;
  while (_chunk.hasLeft()) {
    const uint32_t count = _chunk.readU2() & VERTEX_COUNT_MASK;
    lwo2_polygon_c polygon;
    if (count >= 1 && count <= 3) {
      for (uint32_t i = 0; i < count; ++i) polygon.points[i] = _chunk.readVX();
      polygon.vertexCount = count;
    } else {
      for (uint32_t i = 0; i < count && !_chunk.hasFailed(); ++i) _chunk.readVX();
      message = LWO2_POLYGONS_PASSED_OVER;
    }
    if (_chunk.hasFailed()) return nullptr;
    read.push_back(polygon);
  }
  std::vector<lwo2_polygon_c>& polygons = _polygons.polygons;
  polygons.insert(polygons.end(), read.begin(), read.end());
  return message;
}

const char* readLwo2Tags(lwo2_chunk_c& _chunk, std::vector<lwo2_tag_c>& _tags) {
  std::vector<lwo2_tag_c> read;
  while (_chunk.hasLeft()) {
    std::string text = _chunk.readS0();
    if (_chunk.hasFailed()) return nullptr;
    read.emplace_back(text);
  }
  _tags.insert(_tags.end(), read.begin(), read.end());
  return nullptr;
}

const char* readLwo2PolygonTags(lwo2_chunk_c& _chunk, lwo2_group_c& _polygons, std::vector<lwo2_tag_c>& _tags,
                                lwo2_surface_list_t& _surfaces) {
  const uint32_t type = _chunk.readID4();
  if (_chunk.hasFailed() || (type != SURF && type != SMGP) || !_chunk.hasLeft()) return nullptr;

  // Every entry is read before any is applied, so a chunk that ends inside an entry changes nothing.
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  while (_chunk.hasLeft()) {
    const uint32_t polygon = _chunk.readVX();
    const uint32_t tag = _chunk.readU2();
    if (_chunk.hasFailed()) return nullptr;
    entries.emplace_back(polygon, tag);
  }

  const char* message = nullptr;
  std::vector<lwo2_polygon_c>& polygons = _polygons.polygons;
  for (const std::pair<uint32_t, uint32_t>& e : entries) {
    if (e.first >= polygons.size()) {
      message = LWO2_POLYGON_NOT_FOUND;
      continue;
    }
    if (e.second >= _tags.size()) {
      message = LWO2_TAG_NOT_FOUND;
      continue;
    }
    lwo2_polygon_c& polygon = polygons[e.first];
    if (type == SMGP) {
      polygon.smoothingGroup = static_cast<int32_t>(e.second);
      continue;
    }
    lwo2_tag_c& tag = _tags[e.second];
    if (!tag.surface) tag.surface = findOrMakeSurface(tag.text, _surfaces);
    // Every surface entry counts for the surface it names; a polygon tagged again leaves the
    // earlier surface's count as it was.
    polygon.surface = tag.surface;
    if (uint32_t* count = polygonCount(*tag.surface, polygon.vertexCount)) ++*count;
  }
  return message;
}
