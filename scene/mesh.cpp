/*
 * Holds, queries, edits and serialises geometry as parallel per-vertex arrays, where an empty
 * array means that the attribute is absent. Corners go through the index list, or straight to the
 * positions in order when that list is empty; counting, corner lookup and ray tests all follow
 * this rule. The editing operations weld, stripify and buildTangentSpace test stream lengths and
 * indices first, because they then look vertices up without bounds checks. weld and
 * buildTangentSpace refuse strips, so stripify belongs after them.
 */
#include "scene/mesh.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "platform/meshmender/mesh_mender.h"
#include "scene/strip.h"

const char* const meshIndexError = "Mesh index past the last vertex";

// computeTriangleNormal is the scene-content service of foundation/script/scene_services.cpp.

namespace q7e {

namespace {

// The raw bits are copied out with memcpy because reading a float through an integer pointer would
// break the aliasing rules.
uint32_t bitsOf(float _f) {
  uint32_t u;
  std::memcpy(&u, &_f, sizeof u);
  return u;
}

// The tolerance is absolute, not scaled to the operands. A NaN on either side compares false, so a
// vertex holding one never equals another, not even an identical copy.
bool close(float _a, float _b) { return std::fabs(_a - _b) < FLT_EPSILON; }
bool close(const vec3_c& _a, const vec3_c& _b) { return close(_a.x, _b.x) && close(_a.y, _b.y) && close(_a.z, _b.z); }

// The ray's frame of the watertight ray/triangle test: the axis the direction runs most along (z),
// the other two in the order that keeps the triangles' winding, and the shear that puts the ray on
// that axis through the origin.
struct ray_frame_s {
  int kx, ky, kz;
  double sx, sy, sz;
  double origin[3];

  // False for a direction without length.
  bool set(const vec3_c& _origin, const vec3_c& _direction) {
    const float* d = _direction.data();
    kz = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(d[k]) > std::fabs(d[kz])) kz = k;
    // Written as a negated test so that a NaN in the chosen component is refused along with the
    // zero vector; sz below divides by this component.
    if (!(std::fabs(d[kz]) > 0.0f)) return false;
    kx = (kz + 1) % 3;
    ky = (kx + 1) % 3;
    // Running backwards along the main axis mirrors the view, so the two cross axes trade places
    // to keep front faces front. Direction (0, 0, -2) gives kz = 2, kx = 1, ky = 0 and sz = -0.5;
    // a point 4 units down that axis from the origin then gets z = 2, which is its ray parameter.
    if (d[kz] < 0.0f) std::swap(kx, ky);
    sx = double(d[kx]) / d[kz];
    sy = double(d[ky]) / d[kz];
    sz = 1.0 / d[kz];
    for (int k = 0; k < 3; ++k) origin[k] = _origin.data()[k];
    return true;
  }

  // A corner in the sheared frame: x and y across the ray, z along it.
  void place(const vec3_c& _p, double (&_out)[3]) const {
    // The subtraction and the shear run in double, so the float coordinates lose little before the
    // edge signs are taken.
    const double x = _p.data()[kx] - origin[kx], y = _p.data()[ky] - origin[ky], z = _p.data()[kz] - origin[kz];
    _out[0] = x - sx * z;
    _out[1] = y - sy * z;
    _out[2] = sz * z;
  }

  // The ray parameter at which the ray meets the front of the closed triangle (a, b, c), or a
  // negative value. Each edge's side is worked out from its two sheared corners alone, the same
  // products for both triangles that share it: a ray through a shared edge or corner meets at
  // least one of the triangles that have it, however the coordinates round.
  double meet(const vec3_c& _a, const vec3_c& _b, const vec3_c& _c) const {
    double a[3], b[3], c[3];
    place(_a, a);
    place(_b, b);
    place(_c, c);
    // u, v and w are twice the signed areas opposite a, b and c, seen along the ray. All three are
    // non-negative only when the ray passes inside or on the border of a triangle whose normal (b
    // - a) x (c - a) points against the ray.
    const double u = c[0] * b[1] - c[1] * b[0];
    const double v = a[0] * c[1] - a[1] * c[0];
    const double w = b[0] * a[1] - b[1] * a[0];
    if (u < 0.0 || v < 0.0 || w < 0.0) return -1.0;
    const double det = u + v + w;
    // Zero here means a triangle that is edge-on or without area, for which the division below has
    // no meaning.
    if (!(det > 0.0)) return -1.0;
    // The areas divided by their sum are the barycentric weights, which blend the corner depths
    // into the ray parameter. It is still negative for a triangle behind the origin, which the
    // caller discards.
    return (u * a[2] + v * b[2] + w * c[2]) / det;
  }
};

// An absent stream fits every mesh; a present one must match the position count exactly.
template <class T>
bool fits(const std::vector<T>& _stream, size_t _count) {
  return _stream.empty() || _stream.size() == _count;
}

void writeVectors(ofs_file_c& _out, const std::vector<vec3_c>& _list) {
  _out << int32_t(_list.size());
  for (const vec3_c& v : _list) _out << v.x << v.y << v.z;
}

void readVectors(ifs_file_c& _in, std::vector<vec3_c>& _list) {
  // The second argument is the number of bytes one entry takes in the file, which lets the count
  // be checked against the data that is left before memory is sized from it.
  _list.resize(readStreamCount(_in, 12));
  for (vec3_c& v : _list) _in >> v.x >> v.y >> v.z;
}

}  // namespace

// The streams differ in element type, so the callable must be generic. A new per-vertex stream has
// to be added here and also in isConsistent, matchesFormat, append, hashVertex, sameVertex, write
// and read, which name the streams themselves.
template <class F>
void mesh_c::forEachStream(F&& _f) {
  _f(positions);
  _f(tangents);
  _f(binormals);
  _f(normals);
  _f(weights);
  _f(colors);
  for (auto& uv : uvs) _f(uv);
}

void mesh_c::clear(int32_t _type) {
  type = _type;
  forEachStream([](auto& _s) { _s.clear(); });
  indices.clear();
}

int mesh_c::getVerticesPerPrimitive() const {
  switch (type) {
    case PRIMITIVE_POINTS:
      return 1;
    case PRIMITIVE_LINES:
    case PRIMITIVE_LINE_STRIP:
      return 2;
    case PRIMITIVE_TRIANGLES:
    case PRIMITIVE_TRIANGLE_STRIP:
      return 3;
    default:
      return 0;
  }
}

int mesh_c::countPrimitives(int _class) const {
  // The class is the number of vertices per primitive: a strip of 10 corners gives 8 for class 0
  // or 3, and 0 for class 1 or 2.
  if (_class != 0 && _class != getVerticesPerPrimitive()) return 0;
  const int n = getCornerCount();
  switch (type) {
    case PRIMITIVE_POINTS:
      return n;
    case PRIMITIVE_LINES:
      return n / 2;
    case PRIMITIVE_LINE_STRIP:
      // The max keeps an empty strip at 0 instead of -1; the triangle strip below does the same
      // for fewer than two corners.
      return std::max(n, 1) - 1;
    case PRIMITIVE_TRIANGLES:
      return n / 3;
    case PRIMITIVE_TRIANGLE_STRIP:
      return std::max(n, 2) - 2;
    default:
      return 0;
  }
}

// Neither argument is range checked. Strip corners come back in stored order, so the winding of
// odd triangles is not turned round here as it is in intersectRay.
uint32_t mesh_c::getVertexIndex(int _primitive, int _corner) const {
  uint32_t corner;
  switch (type) {
    case PRIMITIVE_POINTS:
    case PRIMITIVE_LINE_STRIP:
    case PRIMITIVE_TRIANGLE_STRIP:
      corner = uint32_t(_primitive + _corner);
      break;
    case PRIMITIVE_LINES:
      corner = uint32_t(2 * _primitive + _corner);
      break;
    case PRIMITIVE_TRIANGLES:
      corner = uint32_t(3 * _primitive + _corner);
      break;
    default:
      return 0;
  }
  return indices.empty() ? corner : indices[corner];
}

bool mesh_c::isConsistent() const {
  const size_t n = positions.size();
  if (!fits(tangents, n) || !fits(binormals, n) || !fits(normals, n) || !fits(weights, n) || !fits(colors, n))
    return false;
  for (const auto& uv : uvs)
    if (!fits(uv, n)) return false;
  return true;
}

bool mesh_c::hasValidIndices() const {
  for (uint32_t i : indices)
    if (i >= positions.size()) return false;
  return true;
}

bool mesh_c::matchesFormat(const vertex_format_c& _format) const {
  const size_t n = positions.size();
  // Without positions in the format the mesh must have no vertices at all; every other stream is
  // then required to be empty too, as n is 0.
  if (!_format.position && n != 0) return false;
  // A wanted stream must be full and an unwanted one empty, which is stricter than isConsistent,
  // where an absent stream is always accepted.
  auto matches = [n](bool _wanted, size_t _size) { return _wanted ? _size == n : _size == 0; };
  if (!matches(_format.tangent, tangents.size()) || !matches(_format.binormal, binormals.size()) ||
      !matches(_format.normal, normals.size()) || !matches(_format.weights != 0, weights.size()) ||
      !matches(_format.colors, colors.size()))
    return false;
  for (int s = 0; s < UV_SETS; ++s)
    if (!matches(s < _format.uvSets, uvs[s].size())) return false;
  return true;
}

namespace {

// std::fmin and std::fmax as the x86-64 C library gives them (a NaN argument yields the other,
// an equal one the second), without a library call per component: bounding boxes of large meshes
// are taken every frame.
inline float lesser(float _a, float _b) { return (_a < _b || _b != _b) ? _a : _b; }
inline float greater(float _a, float _b) { return (_a > _b || _b != _b) ? _a : _b; }

}  // namespace

// Starts from the bounds of a default box, which is also the result for a mesh without positions.
// Vertices that no index refers to still count, and NaN components are passed over.
aa_box_c mesh_c::computeBoundingBox() const {
  aa_box_c box;
  float x0 = box.min.x, y0 = box.min.y, z0 = box.min.z, x1 = box.max.x, y1 = box.max.y, z1 = box.max.z;
  for (const vec3_c& p : positions) {
    x0 = lesser(x0, p.x);
    y0 = lesser(y0, p.y);
    z0 = lesser(z0, p.z);
    x1 = greater(x1, p.x);
    y1 = greater(y1, p.y);
    z1 = greater(z1, p.z);
  }
  box.min.set(x0, y0, z0);
  box.max.set(x1, y1, z1);
  return box;
}

void mesh_c::transform(const mat3x3_c& _m, bool _renormalize) {
  for (vec3_c& p : positions) p *= _m;
  if (!tangents.empty() || !binormals.empty() || !normals.empty()) {
    mat3x3_c n;
    // The inverse transpose keeps normals perpendicular under uneven scaling. Scaling x by 2 turns
    // the surface direction (1, -1, 0) into (2, -1, 0) and the normal (1, 1, 0) into (0.5, 1, 0),
    // whose dot product is still 0. The matrix therefore has to be invertible when any of these
    // streams is present.
    n.setInverse(_m);
    n.transpose();
    for (vec3_c& v : tangents) v *= n;
    for (vec3_c& v : binormals) v *= n;
    for (vec3_c& v : normals) v *= n;
  }
  if (_renormalize) {
    for (vec3_c& v : normals) {
      double k;
      // A normal for which no factor can be found keeps its value; tangents and binormals are not
      // rescaled at all.
      if (normalizingFactor(v.getSquareMagnitude(), k)) v *= float(k);
    }
  }
}

float mesh_c::intersectRay(const vec3_c& _origin, const vec3_c& _direction, vec3_c* _normal,
                           int (*_corners)[3]) const {
  const float miss = std::numeric_limits<float>::infinity();
  if ((type != PRIMITIVE_TRIANGLES && type != PRIMITIVE_TRIANGLE_STRIP) || positions.empty()) return miss;

  const int cornerCount = getCornerCount();
  // Negative for a strip of fewer than two corners, in which case the loop below does not run.
  const int triangleCount = type == PRIMITIVE_TRIANGLES ? cornerCount / 3 : cornerCount - 2;
  auto corner = [&](int _c) { return indices.empty() ? uint32_t(_c) : indices[_c]; };

  ray_frame_s frame;
  if (!frame.set(_origin, _direction)) return miss;
  float best = miss;
  uint32_t bestCorners[3] = {0, 0, 0};
  for (int k = 0; k < triangleCount; ++k) {
    uint32_t a, b, c;
    if (type == PRIMITIVE_TRIANGLES) {
      a = corner(3 * k), b = corner(3 * k + 1), c = corner(3 * k + 2);
    } else if (k % 2 == 0) {
      a = corner(k), b = corner(k + 1), c = corner(k + 2);
    } else {
      // Every second triangle of a strip is wound the other way, so two corners are swapped to
      // keep its front side. Triangle 1 of the strip 0, 1, 2, 3 is read as 1, 3, 2.
      a = corner(k), b = corner(k + 2), c = corner(k + 1);
    }
    // Triangles naming vertices past the end take no part.
    if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
    const float t = float(frame.meet(positions[a], positions[b], positions[c]));
    // Drops misses and hits behind the origin. The negated comparison also drops a NaN, and with
    // equal distances the earlier triangle stays.
    if (t < 0.0f || !(t < best)) continue;
    best = t;
    bestCorners[0] = a, bestCorners[1] = b, bestCorners[2] = c;
  }
  if (best == miss) return miss;
  if (_normal)
    *_normal = computeTriangleNormal(positions[bestCorners[0]], positions[bestCorners[1]], positions[bestCorners[2]]);
  // These are vertex numbers, not positions in the index list, in the winding order used for the
  // test.
  if (_corners)
    for (int n = 0; n < 3; ++n) (*_corners)[n] = int(bestCorners[n]);
  // Measured in lengths of the direction vector, which is not normalised: with a direction of
  // length 2, a hit 6 units away gives 3.
  return best;
}

// Streams are joined one by one without a check, so both meshes need the same type, the same set
// of streams and the same kind of indexing for the result to stay consistent.
void mesh_c::append(const mesh_c& _other) {
  const uint32_t vertexCount = uint32_t(positions.size());
  const size_t indexCount = indices.size();
  positions.insert(positions.end(), _other.positions.begin(), _other.positions.end());
  tangents.insert(tangents.end(), _other.tangents.begin(), _other.tangents.end());
  binormals.insert(binormals.end(), _other.binormals.begin(), _other.binormals.end());
  normals.insert(normals.end(), _other.normals.begin(), _other.normals.end());
  weights.insert(weights.end(), _other.weights.begin(), _other.weights.end());
  colors.insert(colors.end(), _other.colors.begin(), _other.colors.end());
  for (int s = 0; s < UV_SETS; ++s) uvs[s].insert(uvs[s].end(), _other.uvs[s].begin(), _other.uvs[s].end());
  indices.insert(indices.end(), _other.indices.begin(), _other.indices.end());
  // Only the newly added indices move: with 4 vertices already here, the other mesh's 0, 1, 2
  // become 4, 5, 6.
  if (vertexCount != 0)
    for (size_t i = indexCount; i < indices.size(); ++i) indices[i] += vertexCount;
}

// Mixes the exact bits of every present attribute, with unsigned arithmetic that wraps on
// overflow. Each non-empty stream is read at _v, so the mesh must be consistent.
uint32_t mesh_c::hashVertex(size_t _v) const {
  const vec3_c& p = positions[_v];
  uint32_t h = ((bitsOf(p.x) + 629u) * 37u + bitsOf(p.y)) * 37u + bitsOf(p.z);
  for (const auto* stream : {&tangents, &binormals, &normals}) {
    if (stream->empty()) continue;
    const vec3_c& v = (*stream)[_v];
    h = ((h * 37u + bitsOf(v.x)) * 37u + bitsOf(v.y)) * 37u + bitsOf(v.z);
  }
  if (!weights.empty()) {
    for (float w : weights[_v].w) h = h * 37u + bitsOf(w);
    h = h * 37u + uint32_t(weights[_v].bones);
  }
  if (!colors.empty()) h = h * 37u + colors[_v];
  for (const auto& uv : uvs)
    if (!uv.empty()) h = (h * 37u + bitsOf(uv[_v].x)) * 37u + bitsOf(uv[_v].y);
  return h;
}

// Settles whether two vertices in the same hash bucket really match, since different vertices can
// share a hash. Colours and the bone word must be identical, while floats may differ within the
// tolerance of close.
bool mesh_c::sameVertex(size_t _a, size_t _b) const {
  if (!close(positions[_a], positions[_b])) return false;
  for (const auto* stream : {&tangents, &binormals, &normals})
    if (!stream->empty() && !close((*stream)[_a], (*stream)[_b])) return false;
  if (!weights.empty()) {
    const skin_weight_c &a = weights[_a], &b = weights[_b];
    for (int n = 0; n < 4; ++n)
      if (!close(a.w[n], b.w[n])) return false;
    if (a.bones != b.bones) return false;
  }
  if (!colors.empty() && colors[_a] != colors[_b]) return false;
  for (const auto& uv : uvs)
    if (!uv.empty() && !(close(uv[_a].x, uv[_b].x) && close(uv[_a].y, uv[_b].y))) return false;
  return true;
}

bool mesh_c::weld() {
  const size_t n = positions.size();
  // Strips are refused along with points, and the two checks at the end protect the unchecked
  // lookups that follow.
  if (n < 2 || (type != PRIMITIVE_LINES && type != PRIMITIVE_TRIANGLES) || !isConsistent() || !hasValidIndices())
    return false;

  std::vector<uint32_t> remap(n);
  std::unordered_map<uint32_t, std::vector<uint32_t>> byHash;  // earlier vertices of each hash
  bool found = false;
  for (size_t m = 0; m < n; ++m) {
    remap[m] = uint32_t(m);
    // Only vertices with equal hashes are compared, which spares testing every pair. As the hash
    // uses exact bits, nearly equal vertices usually land in different buckets and stay separate.
    std::vector<uint32_t>& same = byHash[hashVertex(m)];
    for (auto it = same.rbegin(); it != same.rend(); ++it) {
      if (sameVertex(*it, m)) {
        // Copying the match's own entry, rather than its number, makes each duplicate point
        // straight at the first vertex of its group.
        remap[m] = remap[*it];
        found = true;
        break;
      }
    }
    same.push_back(uint32_t(m));
  }
  if (!found) return false;

  // An unindexed mesh gets the list 0, 1, 2 and so on first, so that its corners survive the
  // removal of vertices.
  if (indices.empty()) {
    indices.resize(n);
    for (size_t i = 0; i < n; ++i) indices[i] = uint32_t(i);
  }
  // Packs the kept vertices to the front and turns remap from old representatives into new
  // numbers. For vertices A, B, A, C it goes from 0, 1, 0, 3 to 0, 1, 0, 2, C moves to slot 2 and
  // k ends at 3. Writing in place is fine because k never passes i.
  uint32_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    if (remap[i] == i) {
      remap[i] = k;
      if (i != k) forEachStream([&](auto& _s) {
          if (!_s.empty()) _s[k] = _s[i];
        });
      ++k;
    } else {
      // The representative comes earlier in the list, so its entry already holds the new number.
      remap[i] = remap[remap[i]];
    }
  }
  forEachStream([&](auto& _s) {
    if (!_s.empty()) _s.resize(k);
  });
  for (uint32_t& x : indices) x = remap[x];
  return true;
}

bool mesh_c::stripify() {
  // Requires at least two triangles and fewer than 65536 vertices; an unindexed mesh has no
  // indices and is refused here.
  if (positions.size() >= 65536 || indices.size() < 6 || type != PRIMITIVE_TRIANGLES || !isConsistent() ||
      !hasValidIndices())
    return false;

  setStripCacheSize(24);
  std::unique_ptr<primitive_group_c[]> groups;
  uint16_t groupCount = 0;
  generate_strips(indices.data(), uint32_t(indices.size()), groups, groupCount, false);
  if (groupCount == 0 || !groups) return false;

  const primitive_group_c& group = groups[0];
  const uint32_t length = group.numIndices;
  const uint32_t triangles = uint32_t(indices.size() / 3);
  // The strip must be shorter than the list and hold under 1.2 strip triangles for each original
  // one. For 100 triangles, 121 indices give 119 / 100 = 1.19 and pass, while 122 give 1.2 and
  // leave the mesh as it was.
  if (length >= indices.size() || float(std::max(length, 2u) - 2u) / float(triangles) >= 1.2f) return false;

  type = PRIMITIVE_TRIANGLE_STRIP;
  indices.assign(group.indices.get(), group.indices.get() + length);
  return true;
}

// Copies the vertices into a kit, lets the mender compute the vectors and split vertices, then
// rebuilds every stream from the result. A refusal comes before any change to the mesh.
bool mesh_c::buildTangentSpace(int _uvSet, float _tangentCrease, float _binormalCrease, float _normalCrease,
                               float _weightByArea, bool _respectSplits, bool _fixCylindrical) {
  const size_t n = positions.size();
  if (_uvSet < 0 || _uvSet >= UV_SETS || n == 0 || uvs[_uvSet].size() != n || type != PRIMITIVE_TRIANGLES ||
      !isConsistent() || !hasValidIndices())
    return false;

  std::vector<meshmender::vertex_s> kit(n);
  const bool hasNormals = normals.size() == n;
  for (size_t v = 0; v < n; ++v) {
    meshmender::vertex_s& x = kit[v];
    x = meshmender::vertex_s{};
    std::memcpy(x.pos, positions[v].data(), sizeof x.pos);
    if (hasNormals) std::memcpy(x.normal, normals[v].data(), sizeof x.normal);
    x.s = uvs[_uvSet][v].x;
    x.t = uvs[_uvSet][v].y;
  }
  std::vector<uint32_t> kitIndices = indices;
  // The mender needs an index list, so an unindexed mesh lends it a temporary one counting up from
  // 0.
  if (kitIndices.empty()) {
    kitIndices.resize(n);
    for (size_t i = 0; i < n; ++i) kitIndices[i] = uint32_t(i);
  }
  std::vector<uint32_t> newToOld;
  // The crease angles are passed as cosines, and the area weight is held to 0..1.
  meshmender::mend(kit, kitIndices, newToOld, std::cos(_normalCrease), std::cos(_tangentCrease),
                   std::cos(_binormalCrease), std::fmin(1.0f, std::fmax(0.0f, _weightByArea)),
                   meshmender::calculate_normals, _respectSplits ? meshmender::respect_splits : meshmender::ignore_splits,
                   _fixCylindrical ? meshmender::fix_cylindrical : meshmender::keep_wrapping);

  // New vertices take the other attributes of their source vertex.
  const size_t grown = kit.size();
  // Streams that are absent stay absent. The first n entries keep their place, and each vertex
  // added after them looks up its source in newToOld.
  auto extend = [&](auto& _s) {
    if (_s.size() != n) return;
    _s.resize(grown);
    for (size_t i = n; i < grown; ++i) _s[i] = _s[newToOld[i]];
  };
  extend(weights);
  extend(colors);
  for (auto& uv : uvs) extend(uv);
  // The chosen uv set is taken back from the kit rather than copied from the source vertex: when
  // cylindrical wrapping is fixed, a vertex split across the seam has had one coordinate raised by
  // 1, and copying the source's value would undo that fix and smear the texture over the seam.
  for (size_t i = 0; i < grown; ++i) uvs[_uvSet][i].set(kit[i].s, kit[i].t);

  positions.resize(grown);
  tangents.resize(grown);
  binormals.resize(grown);
  normals.resize(grown);
  for (size_t i = 0; i < grown; ++i) {
    const meshmender::vertex_s& x = kit[i];
    positions[i].set(x.pos[0], x.pos[1], x.pos[2]);
    tangents[i].set(x.tangent[0], x.tangent[1], x.tangent[2]);
    binormals[i].set(x.binormal[0], x.binormal[1], x.binormal[2]);
    normals[i].set(x.normal[0], x.normal[1], x.normal[2]);
  }

  // A list that only counts 0, 1, 2 up to the last vertex says nothing that the vertex order does
  // not, so the mesh is left unindexed.
  bool identity = kitIndices.size() == grown;
  for (size_t i = 0; identity && i < kitIndices.size(); ++i) identity = kitIndices[i] == i;
  if (identity)
    indices.clear();
  else
    indices = std::move(kitIndices);
  return true;
}

// The type takes one byte, then each stream follows as an int32 count and its entries; an absent
// stream is a count of 0. read must take the fields in exactly this order.
void mesh_c::write(ofs_file_c& _out, int) const {
  _out << uint8_t(type);
  writeVectors(_out, positions);
  writeVectors(_out, tangents);
  writeVectors(_out, binormals);
  writeVectors(_out, normals);
  _out << int32_t(weights.size());
  for (const skin_weight_c& w : weights) _out << w.w[0] << w.w[1] << w.w[2] << w.w[3] << w.bones;
  _out << int32_t(colors.size());
  for (uint32_t c : colors) _out << c;
  for (const auto& uv : uvs) {
    _out << int32_t(uv.size());
    for (const vec2_c& t : uv) _out << t.x << t.y;
  }
  _out << int32_t(indices.size());
  for (uint32_t i : indices) _out << i;
}

void mesh_c::read(ifs_file_c& _in, int) {
  uint8_t t;
  _in >> t;
  type = t;
  readVectors(_in, positions);
  readVectors(_in, tangents);
  readVectors(_in, binormals);
  readVectors(_in, normals);
  weights.resize(readStreamCount(_in, 20));
  for (skin_weight_c& w : weights) _in >> w.w[0] >> w.w[1] >> w.w[2] >> w.w[3] >> w.bones;
  colors.resize(readStreamCount(_in, 4));
  for (uint32_t& c : colors) _in >> c;
  for (auto& uv : uvs) {
    uv.resize(readStreamCount(_in, 8));
    for (vec2_c& x : uv) _in >> x.x >> x.y;
  }
  indices.resize(readStreamCount(_in, 4));
  for (uint32_t& i : indices) _in >> i;
  // Possible only now, with both the positions and the indices loaded. The mesh already holds the
  // data that was read when this throws, and stream lengths are left for isConsistent to test.
  if (!hasValidIndices()) throw stream_error_c(meshIndexError);
}

}  // namespace q7e
