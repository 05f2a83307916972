/*
 * Turns a parsed LWO2 layer into models of a geom_object_c. buildLwo2Layer sets the order: morph
 * groups are copied from the base points and polygons, normals are computed for each pair of
 * groups, then the base model and the morph models are built. The apply functions write UVs,
 * colors and bone weights into the polygons' corners, and buildMesh later reads those corners into
 * vertex streams, so they must run first. Problems in the data come back as message pointers, with
 * null for none, and go to the load log while the rest is still built.
 */
#include "content/lightwave/lwo2_build.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iostream>
#include <memory>
#include <unordered_map>

#include "content/lightwave/lwo2_projection.h"
#include "foundation/fs/load_limits.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/texture_map.h"

const char* const LWO2_POINT_NOT_FOUND = "Point not found";
const char* const LWO2_UV_POINT_NOT_FOUND = "Point not found!";
const char* const LWO2_UV_MAP_NOT_FOUND = "UV mapping coordinates not found";
const char* const LWO2_COLOR_MAP_NOT_FOUND = "Color mapping coordinates not found";
const char* const LWO2_POINTS_WITH_TRIANGLES =
    "1 and 3 vertex polygons share the same surface - 1 vertex polygons passed over";
const char* const LWO2_LINES_WITH_TRIANGLES =
    "2 and 3 vertex polygons share the same surface - 2 vertex polygons passed over";
const char* const LWO2_POINTS_WITH_LINES = "1 and 2 vertex polygons share the same surface - 1 vertex polygons passed over";
const char* const LWO2_NO_POINTS = "List of points not found";
const char* const LWO2_NO_POLYGONS = "List of polygons not found";
const char* const LWO2_TOO_MANY_MORPHS = "Too many morph map copies";
const char* const LWO2_TOO_MUCH_SMOOTHING = "Too many polygons share a point - smoothing passed over";

namespace {

// True when every point index of the polygon lies inside the point list.
bool hasValidPoints(const lwo2_polygon_c& _polygon, size_t _pointCount) {
  // Only the first three corners are looked at, as in the other corner loops here. A polygon
  // without corners passes.
  for (uint32_t v = 0; v < _polygon.vertexCount && v < 3; ++v)
    if (_polygon.points[v] >= _pointCount) return false;
  return true;
}

// Blue ends up in the lowest byte and alpha in the highest: b 0x10, g 0x20, r 0x30, a 0xFF give
// 0xFF302010. The casts come before the shifts so that a large alpha is not shifted into the sign
// bit of an int.
uint32_t packColor(const bgra_c& _c) {
  return uint32_t(_c.b) | uint32_t(_c.g) << 8 | uint32_t(_c.r) << 16 | uint32_t(_c.a) << 24;
}

// The polygons of each surface (in list order) that have polygons in the layer, in polygon order.
struct surface_use_c {
  lwo2_surface_c* surface;
  std::vector<uint32_t> polygons;
};

std::vector<surface_use_c> usedSurfaces(const lwo2_layer_c& _layer, const std::vector<lwo2_polygon_c>& _polygons) {
  std::vector<surface_use_c> used;
  std::unordered_map<const lwo2_surface_c*, size_t> position;
  for (const std::unique_ptr<lwo2_surface_c>& s : _layer.surfaces) {
    // A surface whose three counts are all zero gets no entry, hence no mesh and no copy in the
    // object. The order of the entries left decides the mesh and surface numbers of the model.
    if (s->pointCount == 0 && s->lineCount == 0 && s->triangleCount == 0) continue;
    position[s.get()] = used.size();
    used.push_back({s.get(), {}});
  }
  for (size_t p = 0; p < _polygons.size(); ++p) {
    // A polygon whose surface is null or was left out above is not found here and ends up in no
    // mesh.
    const auto it = position.find(_polygons[p].surface);
    if (it != position.end()) used[it->second].polygons.push_back(uint32_t(p));
  }
  return used;
}

// The index of a map, made on first use.
template <class Entry>
const lwo2_entry_index_c<Entry>& indexOf(std::unordered_map<const lwo2_vertex_map_c<Entry>*, lwo2_entry_index_c<Entry>>& _indices,
                                         const lwo2_vertex_map_c<Entry>& _map, size_t _points, size_t _polygons,
                                         const char* _pointMessage) {
  // Indices are keyed by the map's address and hold pointers to its entries, so the maps must stay
  // in place and unchanged for as long as the indices are used. The message is stored with the
  // index, so a later surface using the same map gets it again.
  const auto found = _indices.find(&_map);
  if (found != _indices.end()) return found->second;
  lwo2_entry_index_c<Entry>& index = _indices[&_map];
  for (const Entry& e : _map.continuous) {
    // A later continuous entry for the same point replaces the earlier one, while the
    // discontinuous entries of a polygon are kept in file order for applyEntries to apply in turn.
    if (e.point < _points) index.byPoint[e.point] = &e;
    else index.message = _pointMessage;
  }
  for (const Entry& e : _map.discontinuous) {
    if (e.point < _points && e.polygon < _polygons) index.byPolygon[e.polygon].push_back(&e);
    else index.message = LWO2_POLYGON_NOT_FOUND;
  }
  return index;
}

template <class Map>
const Map* findMap(const std::vector<Map>& _maps, const std::string& _name) {
  // Case is ignored, and the first of several maps with matching names wins.
  for (const Map& m : _maps)
    if (equalsNoCase(m.name, _name)) return &m;
  return nullptr;
}

// Applies a map to the vertices of the listed polygons: the continuous entry of each point (or
// _none), then the discontinuous entries of the polygon for its points.
template <class Entry, class Set, class Value>
void applyEntries(const lwo2_entry_index_c<Entry>& _index, std::vector<lwo2_polygon_c>& _polygons,
                  const std::vector<uint32_t>& _surfacePolygons, const Value& _none, Set _set) {
  // The discontinuous pass comes second so that it overrides the first. If point 7 has a
  // continuous u of 0.2 and polygon 3 has its own entry of 0.9 there, polygon 3 gets 0.9 and the
  // other listed polygons without such an entry keep 0.2. Corners without an entry are overwritten
  // with _none, not left as they were.
  for (uint32_t p : _surfacePolygons) {
    lwo2_polygon_c& polygon = _polygons[p];
    for (uint32_t v = 0; v < polygon.vertexCount && v < 3; ++v) {
      const auto it = _index.byPoint.find(polygon.points[v]);
      if (it != _index.byPoint.end()) _set(polygon, v, *it->second);
      else _set(polygon, v, _none);
    }
    const auto d = _index.byPolygon.find(p);
    if (d == _index.byPolygon.end()) continue;
    for (const Entry* e : d->second)
      for (uint32_t v = 0; v < polygon.vertexCount && v < 3; ++v)
        if (polygon.points[v] == e->point) _set(polygon, v, *e);
  }
}

// A corner of a triangle as the smoothing sees it: its point, and the group, face normal and
// smoothing cosine of its triangle. Equal keys give equal sums, bit for bit.
struct smoothing_key_s {
  uint32_t point;
  int32_t group;
  uint32_t cosine;
  uint32_t normal[3];

  bool operator==(const smoothing_key_s& _other) const {
    return point == _other.point && group == _other.group && cosine == _other.cosine &&
           normal[0] == _other.normal[0] && normal[1] == _other.normal[1] && normal[2] == _other.normal[2];
  }
};

// Mixes the same six values that operator== compares, so equal keys hash equally, as unordered_map
// requires.
struct smoothing_key_hash_s {
  size_t operator()(const smoothing_key_s& _key) const {
    uint64_t h = _key.point;
    for (uint32_t v : {uint32_t(_key.group), _key.cosine, _key.normal[0], _key.normal[1], _key.normal[2]})
      h = (h ^ v) * 0x100000001B3ull;
    // Multiplying carries differences only towards the high bits. The shift folds them back into
    // the low bits, which a table may use to choose the bucket.
    return size_t(h ^ (h >> 29));
  }
};

// Comparing bits makes key equality exact, and a NaN equals itself. 0.0 and -0.0 count as
// different, which costs one more sum but changes no result. memcpy is used because reading a
// float through an integer pointer is undefined.
uint32_t floatBits(float _f) {
  uint32_t bits;
  std::memcpy(&bits, &_f, sizeof bits);
  return bits;
}

// Points used by more polygons than this keep the sums of their corners, so that equal triangles
// at one point (a fan of copies, a flat disc) cost one sum; fewer are cheaper to sum again.
constexpr uint32_t SHARED_POINT_USERS = 32;

// Positions less the pivot, and every other stream of the format from the polygon's vertex.
void addVertex(q7e::mesh_c& _mesh, const vertex_format_c& _format, const lwo2_polygon_c& _polygon, uint32_t _v,
               const std::vector<vec3_c>& _points, const vec3_c& _pivot, bool _withUvs) {
  const vec3_c zero(0.0f, 0.0f, 0.0f);
  _mesh.positions.push_back(_points[_polygon.points[_v]] - _pivot);
  // The zeros are placeholders that keep these streams as long as the positions. A stream that the
  // format asks for must get one entry for each vertex, even from surfaces that have no use for
  // it.
  if (_format.tangent) _mesh.tangents.push_back(zero);
  if (_format.binormal) _mesh.binormals.push_back(zero);
  if (_format.normal) _mesh.normals.push_back(_polygon.vertexNormals[_v]);
  if (_format.weights > 0) {
    skin_weight_c w{};
    uint32_t bones = 0;
    for (int k = 0; k < lwo2_polygon_c::BONE_SLOTS; ++k) {
      w.w[k] = _polygon.boneWeights[k][_v];
      // Each slot takes one byte, the first slot the lowest: indices 3 and 1 in the first two
      // slots, with zeros in the rest, pack to 0x0103. applyWeightMaps has already added one to
      // the map number.
      bones |= (_polygon.boneIndices[k][_v] & 0xFFu) << (8 * k);
    }
    w.bones = int32_t(bones);
    _mesh.weights.push_back(w);
  }
  if (_format.colors) _mesh.colors.push_back(packColor(_polygon.colors[_v]));
  for (int set = 0; set < _format.uvSets && set < q7e::mesh_c::UV_SETS; ++set)
    _mesh.uvs[set].push_back(_withUvs ? _polygon.uvs[set][_v] : vec2_c(0.0f, 0.0f));
}

// The mesh of one surface: triangles when it has any (its points and lines passed over with a
// warning), else lines, else points. Polygons with a point outside the list are left out.
boost::shared_ptr<q7e::mesh_c> buildMesh(lwo2_layer_c& _layer, const lwo2_surface_c& _surface,
                                         const std::vector<uint32_t>& _surfacePolygons, const lwo2_group_c& _points,
                                         const lwo2_group_c& _polygons, const vertex_format_c& _format, bool _morph) {
  const std::vector<vec3_c>& points = _points.points;
  const std::vector<lwo2_polygon_c>& polygons = _polygons.polygons;
  uint32_t vertexCount;
  int32_t type;
  // The surface's counts pick a single primitive type, and the loop below skips polygons with any
  // other number of corners. A surface with 10 triangles and 2 lines gives a triangle mesh and one
  // warning about the lines.
  if (_surface.triangleCount > 0) {
    if (_surface.pointCount > 0) _layer.report(LWO2_POINTS_WITH_TRIANGLES);
    if (_surface.lineCount > 0) _layer.report(LWO2_LINES_WITH_TRIANGLES);
    vertexCount = 3;
    type = PRIMITIVE_TRIANGLES;
  } else if (_surface.lineCount > 0) {
    if (_surface.pointCount > 0) _layer.report(LWO2_POINTS_WITH_LINES);
    vertexCount = 2;
    type = PRIMITIVE_LINES;
  } else {
    vertexCount = 1;
    type = PRIMITIVE_POINTS;
  }

  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(type));
  // Remembered in a flag so that a surface with many bad polygons reports once.
  bool dropped = false;
  for (uint32_t p : _surfacePolygons) {
    const lwo2_polygon_c& polygon = polygons[p];
    if (polygon.vertexCount != vertexCount) continue;
    if (!hasValidPoints(polygon, points.size())) {
      dropped = true;
      continue;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
      addVertex(*mesh, _format, polygon, v, points, _layer.pivot, type == PRIMITIVE_TRIANGLES);
  }
  if (dropped) _layer.report(LWO2_POINT_NOT_FOUND);

  if (type == PRIMITIVE_TRIANGLES) {
    // Fills the UV sets that applyUvMaps leaves alone, those of slots without a UV map name. It
    // runs before weld(), while the vertices still lie three to a triangle in the order addVertex
    // wrote them.
    if (!_morph)
      for (int i = 0; i < _surface.slotCount && i < _format.uvSets; ++i)
        if (_surface.uvMapNames[i].empty()) projectTriangles(*mesh, i, _surface.projections[i]);
    mesh->weld();
    // computeLwo2Normals passes over surfaces with a normal map, so for these the smoothing angle
    // is handed on here instead, as the crease limit of the tangent space build.
    if (const map_c* normalMap = _surface.getNormalMap()) {
      const float crease = _surface.smoothingAngle;
      mesh->buildTangentSpace(normalMap->getTextureCoordinateSet(), crease, crease, crease, 0.0f, false, false);
    }
    mesh->stripify();
  } else if (type == PRIMITIVE_LINES) {
    mesh->weld();
    mesh->stripify();
  } else {
    mesh->weld();
  }
  return mesh;
}

// File "a.lwo", layer "Hull" and model "Smile" give "a.lwo:Hull:Smile", so the base and the morph
// models of one layer have different source names when their model names differ.
std::string sourceName(const lwo2_layer_c& _layer, const std::string& _modelName) {
  return _layer.fileName + ":" + _layer.name + ":" + _modelName;
}

// Tangents and binormals when a surface with triangles has a normal map; normals when one has
// triangles.
void foldGeometryFormat(vertex_format_c& _format, const lwo2_surface_c& _surface) {
  // Flags are only ever set, so calling this for surface after surface collects what any of them
  // needs. One normal-mapped surface with triangles therefore gives all meshes of the model
  // tangents and binormals.
  if (_surface.triangleCount == 0) return;
  _format.normal = 1;
  if (_surface.getNormalMap()) _format.tangent = _format.binormal = 1;
}

}  // namespace

// Both group lists start with one entry, the base group at index 0, which lets the build functions
// read element 0 without a check. Morph groups are appended behind it.
lwo2_layer_c::lwo2_layer_c(const std::string& _fileName, const std::string& _directory, int _requested)
    : fileName(_fileName), directory(_directory), requested(_requested), pointGroups(1), polygonGroups(1) {}

void reportLwo2(const std::string& _fileName, const char* _message) {
  // Null means nothing to report, so callers can pass on a returned message without testing it.
  if (_message) writeLoadLogLine("[" + toldText(_fileName) + "] " + _message);
}

void lwo2_layer_c::report(const char* _message) const { reportLwo2(fileName, _message); }

// Morph groups must exist before the normals are computed, because each moved copy needs normals
// of its own. The copies are also taken before buildLwo2Model writes weights, UVs and colors into
// the base polygons, so they do not carry those.
void buildLwo2Layer(lwo2_layer_c& _layer, geom_object_c& _object) {
  _layer.report(buildMorphGroups(_layer));
  _layer.report(computeLwo2Normals(_layer));
  buildLwo2Model(_layer, _object, LWO2_BASE_GROUP, _layer.pointGroups[0], _layer.polygonGroups[0]);
  // Index i names the same morph in both lists. If the morph budget was exceeded only index 0
  // exists, and the layer is built without morphs.
  for (size_t i = 1; i < _layer.pointGroups.size() && i < _layer.polygonGroups.size(); ++i)
    if (!_layer.pointGroups[i].points.empty() && !_layer.polygonGroups[i].polygons.empty())
      buildLwo2MorphModel(_layer, _object, _layer.pointGroups[i], _layer.polygonGroups[i]);
}

const char* buildMorphGroups(lwo2_layer_c& _layer) {
  // The whole set or none: a character with only some of its targets would animate wrongly.
  const size_t copy = _layer.pointGroups[0].points.size() + _layer.polygonGroups[0].polygons.size();
  // The cost is counted in full before anything is copied, so a refusal leaves just the base
  // groups. With 1000 points and 2000 polygons, ten maps with entries cost 30000; maps without
  // entries cost nothing.
  size_t copies = 0;
  for (const lwo2_morph_map_c& map : _layer.maps.morphMaps)
    if (!map.entries.empty()) {
      copies += copy;
      if (copies > LWO2_MORPH_COPY_BUDGET) return LWO2_TOO_MANY_MORPHS;
    }
  const char* message = nullptr;
  for (const lwo2_morph_map_c& map : _layer.maps.morphMaps) {
    if (map.entries.empty()) continue;
    lwo2_group_c points(map.name);
    lwo2_group_c polygons(map.name);
    // Each morph starts from the base points and not from the previous morph, so morphs do not add
    // up.
    points.points = _layer.pointGroups[0].points;
    polygons.polygons = _layer.polygonGroups[0].polygons;
    for (const lwo2_morph_entry_c& e : map.entries) {
      // A bad entry is skipped and reported, and the rest of the map still applies.
      if (e.point >= points.points.size()) {
        message = LWO2_POINT_NOT_FOUND;
        continue;
      }
      vec3_c& p = points.points[e.point];
      // For a point at (1, 2, 3) and an offset of (0, 0.5, 0), a relative map gives (1, 2.5, 3)
      // and an absolute one (0, 0.5, 0). Repeated relative entries for one point add up, while for
      // an absolute map the last one counts.
      p = map.relative ? p + e.offset : e.offset;
    }
    _layer.pointGroups.push_back(std::move(points));
    _layer.polygonGroups.push_back(std::move(polygons));
  }
  return message;
}

// Works in two passes over each pair of groups: face normals first, then corner normals summed
// from the faces round each point. The second pass reads neighbors anywhere in the list, so the
// first must be complete. When several problems occur, the last message is returned.
const char* computeLwo2Normals(lwo2_layer_c& _layer, size_t _budget) {
  const char* message = nullptr;
  for (size_t g = 0; g < _layer.pointGroups.size() && g < _layer.polygonGroups.size(); ++g) {
    const std::vector<vec3_c>& points = _layer.pointGroups[g].points;
    std::vector<lwo2_polygon_c>& polygons = _layer.polygonGroups[g].polygons;
    if (points.empty() || polygons.empty()) continue;
    // The null test on the surface must come first, as the rest of the function reads the surface
    // of any triangle accepted here. Normal-mapped surfaces are left to buildMesh.
    auto smoothable = [](const lwo2_polygon_c& _p) {
      return _p.vertexCount == 3 && _p.surface && !_p.surface->getNormalMap();
    };

    bool made = false;
    for (lwo2_polygon_c& t : polygons) {
      if (!smoothable(t)) continue;
      if (!hasValidPoints(t, points.size())) {
        message = LWO2_POINT_NOT_FOUND;
        continue;
      }
      t.faceNormal = computeTriangleNormal(points[t.points[0]], points[t.points[1]], points[t.points[2]]);
      made = true;
    }
    if (!made) continue;

    // The polygons that use each point, once per use: offsets into one list.
    std::vector<uint32_t> first(points.size() + 1, 0);
    // Uses of point i are counted in first[i + 1], and the running sum turns the counts into
    // offsets. Three points used 2, 0 and 3 times give 0, 2, 0, 3 and then 0, 2, 2, 5, so the
    // users of point 2 are at 2 to 4 and those of point 1 are an empty range.
    for (const lwo2_polygon_c& q : polygons)
      for (uint32_t v = 0; v < q.vertexCount && v < 3; ++v)
        if (q.points[v] < points.size()) ++first[q.points[v] + 1];
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<uint32_t> users(first.back());
    // A second copy of the offsets moves forward as users are written; first must stay intact,
    // because the smoothing reads its ranges.
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t p = 0; p < polygons.size(); ++p) {
      const lwo2_polygon_c& q = polygons[p];
      for (uint32_t v = 0; v < q.vertexCount && v < 3; ++v)
        if (q.points[v] < points.size()) users[fill[q.points[v]]++] = uint32_t(p);
    }

    // The sum of the face normals at a point that smooth with the triangle: those of triangles of
    // its group within its smoothing angle, one per use of the point.
    size_t budget = _budget + LWO2_SMOOTHING_BUDGET_PER_CORNER * users.size();
    // Only the cosine of _t's surface decides, so where two surfaces have different smoothing
    // angles, one triangle may count its neighbor while the neighbor does not count it.
    auto smoothedNormal = [&](const lwo2_polygon_c& _t, uint32_t _point) {
      const float cosine = _t.surface->smoothingCosine;
      vec3_c sum(0.0f, 0.0f, 0.0f);
      const uint32_t count = first[_point + 1] - first[_point];
      // The charge is for all users of the point, since the loop visits them even when it filters
      // them out. It stops at 0 because an unsigned budget would wrap round: 10 less 4 leaves 6,
      // while 4 less 4 or 3 less 4 leaves 0.
      budget = budget > count ? budget - count : 0;
      for (uint32_t u = first[_point]; u < first[_point + 1]; ++u) {
        const lwo2_polygon_c& q = polygons[users[u]];
        if (q.vertexCount != 3 || q.smoothingGroup != _t.smoothingGroup) continue;
        // With a cosine of 0.5, a face turned by 45 degrees (dot about 0.71) is added and one
        // turned by 90 degrees (dot 0) is not.
        if (dot(q.faceNormal, _t.faceNormal) >= cosine) sum = sum + q.faceNormal;
      }
      sum.normalize();
      return sum;
    };
    // Made anew for each pair of groups: the keys hold point indices, and the same index has other
    // neighbors' normals around it in a morph.
    std::unordered_map<smoothing_key_s, vec3_c, smoothing_key_hash_s> shared;

    bool spent = false;
    for (lwo2_polygon_c& t : polygons) {
      if (!smoothable(t)) continue;
      if (!t.surface->isSmoothingEnabled()) {
        for (vec3_c& n : t.vertexNormals) n = t.faceNormal;
        continue;
      }
      for (uint32_t v = 0; v < 3 && !spent; ++v) {
        const uint32_t point = t.points[v];
        if (point >= points.size()) continue;
        // The count is of uses, not of different polygons: 32 uses still take the direct sum, 33
        // go through the shared table.
        if (first[point + 1] - first[point] <= SHARED_POINT_USERS) {
          t.vertexNormals[v] = smoothedNormal(t, point);
        } else {
          const smoothing_key_s key{point, t.smoothingGroup, floatBits(t.surface->smoothingCosine),
                                    {floatBits(t.faceNormal.x), floatBits(t.faceNormal.y), floatBits(t.faceNormal.z)}};
          const auto found = shared.find(key);
          // A sum found in the table costs no budget; only the first corner with a given key is
          // charged.
          t.vertexNormals[v] = found != shared.end() ? found->second : (shared[key] = smoothedNormal(t, point));
        }
        // Reaching 0 counts as spent even if this was the last corner, so the budget must exceed
        // the total cost for the smoothed result to stay.
        spent = budget == 0;
      }
      if (spent) break;
    }
    if (!spent) continue;
    // A pathological sharing (a huge fan round one point): the whole pair takes face normals.
    message = LWO2_TOO_MUCH_SMOOTHING;
    // Starts again from the first triangle and overwrites corners already smoothed, so that the
    // pair does not mix smooth and flat shading according to where the budget ran out. Other pairs
    // keep their own results.
    for (lwo2_polygon_c& t : polygons)
      if (smoothable(t))
        for (vec3_c& n : t.vertexNormals) n = t.faceNormal;
  }
  return message;
}

const char* applyUvMaps(const std::vector<vec3_c>& _points, std::vector<lwo2_polygon_c>& _polygons,
                        const std::vector<uint32_t>& _surfacePolygons, const lwo2_surface_c& _surface,
                        const std::vector<lwo2_uv_map_c>& _maps, lwo2_map_indices_c& _indices) {
  const char* message = nullptr;
  for (int i = 0; i < _surface.slotCount && i < lwo2_polygon_c::UV_SETS; ++i) {
    // Slots without a map name are skipped here and get projected coordinates in buildMesh.
    if (_surface.uvMapNames[i].empty()) continue;
    const lwo2_uv_map_c* map = findMap(_maps, _surface.uvMapNames[i]);
    // A missing map leaves this UV set as it was in the polygons, and the remaining slots are
    // still handled.
    if (!map) {
      message = LWO2_UV_MAP_NOT_FOUND;
      continue;
    }
    const lwo2_entry_index_c<lwo2_uv_entry_c>& index =
        indexOf(_indices.uv, *map, _points.size(), _polygons.size(), LWO2_UV_POINT_NOT_FOUND);
    if (index.message) message = index.message;
    const lwo2_uv_entry_c none{0, 0, 0.0f, 0.0f};
    applyEntries(index, _polygons, _surfacePolygons, none,
                 [i](lwo2_polygon_c& _p, uint32_t _v, const lwo2_uv_entry_c& _e) { _p.uvs[i][_v] = vec2_c(_e.u, _e.v); });
  }
  return message;
}

const char* applyColorMaps(const std::vector<vec3_c>& _points, std::vector<lwo2_polygon_c>& _polygons,
                           const std::vector<uint32_t>& _surfacePolygons, const lwo2_surface_c& _surface,
                           const std::vector<lwo2_color_map_c>& _maps, lwo2_map_indices_c& _indices) {
  if (_surface.colorMapName.empty()) return nullptr;
  const lwo2_color_map_c* map = findMap(_maps, _surface.colorMapName);
  // The polygons keep the colors they had. buildLwo2Model still asks for a color stream in this
  // case, because it goes by the name and not by whether the map was found.
  if (!map) return LWO2_COLOR_MAP_NOT_FOUND;
  const lwo2_entry_index_c<lwo2_color_entry_c>& index =
      indexOf(_indices.color, *map, _points.size(), _polygons.size(), LWO2_POINT_NOT_FOUND);
  const char* message = index.message;
  const lwo2_color_entry_c none{0, 0, 0.0f, 0.0f, 0.0f, 0.0f};
  applyEntries(index, _polygons, _surfacePolygons, none, [](lwo2_polygon_c& _p, uint32_t _v, const lwo2_color_entry_c& _e) {
    _p.colors[_v] = bgra_c(color_c(_e.r, _e.g, _e.b), _e.a);
  });
  return message;
}

// Returns the highest number of bone slots used by a corner, which buildLwo2Model puts into the
// vertex format; 0 means no weight stream. _message is written only when an entry is out of range,
// so the caller must set it beforehand.
int applyWeightMaps(const std::vector<vec3_c>& _points, std::vector<lwo2_polygon_c>& _polygons,
                    const std::vector<lwo2_weight_map_c>& _maps, const char*& _message) {
  if (_maps.empty()) return 0;
  struct weight_c {
    uint32_t map;
    uint32_t point;
    float weight;
  };
  // Continuous entries by point and discontinuous ones by polygon, each in map and file order, so
  // a later entry of a map replaces an earlier one.
  std::vector<uint32_t> first(_points.size() + 1, 0);
  // The same counting and running sum as in computeLwo2Normals, here giving each point a range of
  // weights in byPoint.
  for (const lwo2_weight_map_c& m : _maps)
    for (const lwo2_weight_entry_c& e : m.continuous)
      if (e.point < _points.size()) ++first[e.point + 1];
  for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<weight_c> byPoint(first.back());
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);
  std::unordered_map<uint32_t, std::vector<weight_c>> byPolygon;
  for (uint32_t m = 0; m < _maps.size(); ++m) {
    for (const lwo2_weight_entry_c& e : _maps[m].continuous) {
      if (e.point < _points.size()) byPoint[fill[e.point]++] = {m, e.point, e.weight};
      else _message = LWO2_POINT_NOT_FOUND;
    }
    for (const lwo2_weight_entry_c& e : _maps[m].discontinuous) {
      if (e.point < _points.size() && e.polygon < _polygons.size()) byPolygon[e.polygon].push_back({m, e.point, e.weight});
      else _message = LWO2_POLYGON_NOT_FOUND;
    }
  }

  int largest = 0;
  std::vector<weight_c> gathered;
  for (size_t p = 0; p < _polygons.size(); ++p) {
    lwo2_polygon_c& polygon = _polygons[p];
    if (polygon.vertexCount < 1 || polygon.vertexCount > 3) continue;
    const auto d = byPolygon.find(uint32_t(p));
    for (uint32_t v = 0; v < polygon.vertexCount; ++v) {
      const uint32_t point = polygon.points[v];
      if (point >= _points.size()) continue;
      gathered.clear();
      // Keeps one weight per map, the last one put. Since the polygon's own entries follow the
      // continuous ones, a discontinuous 0 cancels a continuous 0.8 for that polygon alone: the
      // zero replaces it and is then removed below.
      auto put = [&](const weight_c& _w) {
        for (weight_c& g : gathered)
          if (g.map == _w.map) {
            g.weight = _w.weight;
            return;
          }
        gathered.push_back(_w);
      };
      for (uint32_t u = first[point]; u < first[point + 1]; ++u) put(byPoint[u]);
      if (d != byPolygon.end())
        for (const weight_c& w : d->second)
          if (w.point == point) put(w);

      // The largest weights above 0, the earlier map first on equal weights.
      gathered.erase(std::remove_if(gathered.begin(), gathered.end(), [](const weight_c& _w) { return !(_w.weight > 0.0f); }),
                     gathered.end());
      // Each map occurs once in the list, so the tie-break on the map number leaves no two entries
      // equal and the result does not depend on how std::sort treats ties.
      std::sort(gathered.begin(), gathered.end(), [](const weight_c& _a, const weight_c& _b) {
        return _a.weight != _b.weight ? _a.weight > _b.weight : _a.map < _b.map;
      });
      const size_t picked = std::min<size_t>(gathered.size(), lwo2_polygon_c::BONE_SLOTS);
      float sum = 0.0f;
      // Only the weights that fit the slots are summed, so those kept add up to about one again:
      // 0.6 and 0.2 become 0.75 and 0.25. With nothing gathered the loops do not run and there is
      // no division by zero.
      for (size_t k = 0; k < picked; ++k) sum += gathered[k].weight;
      int count = 0;
      for (size_t k = 0; k < picked; ++k) {
        const float w = gathered[k].weight / sum;
        if (!(w > FLT_EPSILON)) continue;
        polygon.boneWeights[k][v] = w;
        // Bone indices start at 1: map 0 is stored as 1.
        polygon.boneIndices[k][v] = gathered[k].map + 1;
        // The weights are in falling order, so those too small to store come last and k + 1 is the
        // number of slots filled.
        count = int(k) + 1;
      }
      largest = std::max(largest, count);
    }
  }
  return largest;
}

// Weights come first because their result is part of the format. One loop over the surfaces then
// completes the format and a second builds the meshes, as every mesh must be written with the same
// final set of streams.
void buildLwo2Model(lwo2_layer_c& _layer, geom_object_c& _object, const std::string& _modelName,
                    const lwo2_group_c& _points, lwo2_group_c& _polygons) {
  const char* message = nullptr;
  const int weights = applyWeightMaps(_points.points, _polygons.polygons, _layer.maps.weightMaps, message);
  _layer.report(message);

  const std::vector<surface_use_c> used = usedSurfaces(_layer, _polygons.polygons);
  vertex_format_c format(1, weights, 0, 0, 0);
  bool secondFlag = false;
  std::vector<surface_c*> copies;
  for (const surface_use_c& u : used) {
    // The cast copies just the surface_c part of the LightWave surface, so the object gets a plain
    // surface apart from the layer's own.
    surface_c* copy = new surface_c(static_cast<const surface_c&>(*u.surface));
    _object.addSurface(copy);
    copies.push_back(copy);
    foldGeometryFormat(format, *u.surface);
    if (!u.surface->colorMapName.empty()) format.colors = 1;
    // The surface with the most slots decides. Next to one with 3 slots, a surface with 1 slot
    // also writes 3 sets, the extra ones holding whatever its corners contain.
    format.uvSets = std::max(format.uvSets, int32_t(u.surface->slotCount));
    if (u.surface->getShader()) secondFlag = true;
  }

  geometry_source_c source(sourceName(_layer, _modelName));
  source.setFormat(format);
  // Shared by all surfaces of this model, so a map used by several of them is indexed once.
  lwo2_map_indices_c indices;
  for (const surface_use_c& u : used) {
    const std::vector<vec3_c>& points = _points.points;
    std::vector<lwo2_polygon_c>& polygons = _polygons.polygons;
    _layer.report(applyUvMaps(points, polygons, u.polygons, *u.surface, _layer.maps.uvMaps, indices));
    _layer.report(applyColorMaps(points, polygons, u.polygons, *u.surface, _layer.maps.colorMaps, indices));
    source.addMesh(buildMesh(_layer, *u.surface, u.polygons, _points, _polygons, format, false));
  }

  model_c* model = new model_c(_modelName.c_str(), source, false, secondFlag);
  _object.addModel(model);
  // copies and the meshes were both filled in the order of used, so surface k belongs to mesh k.
  for (size_t k = 0; k < copies.size(); ++k) model->setSurface(int(k), copies[k]);
}

// Writes geometry streams only and applies no weight, UV or color maps. The polygons are copies of
// the base ones with the same surfaces, so usedSurfaces gives the same surfaces in the same order
// and mesh k here corresponds to mesh k of the base model.
void buildLwo2MorphModel(lwo2_layer_c& _layer, geom_object_c& _object, const lwo2_group_c& _points,
                         const lwo2_group_c& _polygons) {
  const std::vector<surface_use_c> used = usedSurfaces(_layer, _polygons.polygons);
  vertex_format_c format(1, 0, 0, 0, 0);
  for (const surface_use_c& u : used) foldGeometryFormat(format, *u.surface);

  geometry_source_c source(sourceName(_layer, _points.name));
  source.setFormat(format);
  for (const surface_use_c& u : used)
    source.addMesh(buildMesh(_layer, *u.surface, u.polygons, _points, _polygons, format, true));

  model_c* model = new model_c(_points.name.c_str(), source, false, false);
  model->setType(model_c::TYPE_SECONDARY_DATA);
  _object.addModel(model);
}
