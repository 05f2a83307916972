/*
 * Cuts the terrain's triangles to the outline of a patch or road quad and gathers them, with new
 * texture coordinates, in an output mesh. setPatch() or setRoadQuad() must first fill the region
 * and planes; collect() then walks a part's quadtree to the nodes of one level, and collectNode()
 * clips, projects and merges their triangles. road_strip_s follows a path and sets the cut up
 * again for each quad. fadeRoadEnds() comes last, as it reads the road distance back from the
 * projected v coordinate.
 */
#include "game/mission/terrain/terrain_cutter.h"

#include <algorithm>
#include <cmath>

#include "render/geometry_source.h"
#include "scene/model.h"
#include "scene/terrain.h"

// --- terrain_part_table_c

bool terrain_part_table_c::registerPart(terrain_c* _part)
{
  // Duplicates aren't looked for: a part registered twice takes two slots and is built on twice.
  for (terrain_c*& slot : parts_)
    if (!slot) {
      slot = _part;
      return true;
    }
  return false;
}

terrain_c* terrain_part_table_c::getPart(int _index) const
{
  return _index >= 0 && _index < SLOTS ? parts_[_index] : nullptr;
}

void terrain_part_table_c::clear() { std::fill(std::begin(parts_), std::end(parts_), nullptr); }

std::vector<terrain_c*> terrain_part_table_c::getBuildParts() const
{
  std::vector<terrain_c*> parts;
  for (terrain_c* part : parts_) {
    // Slots fill from the front and are only emptied all together, so nothing can follow the first
    // empty one.
    if (!part) break;
    parts.push_back(part);
  }
  return parts;
}

// --- clipping

namespace {

// The point at _t of the way from _a (0) to _b (1). Colour bytes 100 and 201 at 0.5 give 150.5,
// stored as 150.
clip_vertex_s crossing(const clip_vertex_s& _a, const clip_vertex_s& _b, float _t)
{
  clip_vertex_s v;
  v.position = _a.position + (_b.position - _a.position) * _t;
  for (int i = 0; i < 4; ++i) v.color[i] = uint8_t(float(_a.color[i]) + (float(_b.color[i]) - float(_a.color[i])) * _t);
  v.uv0 = _a.uv0 + (_b.uv0 - _a.uv0) * _t;
  v.uv1 = _a.uv1 + (_b.uv1 - _a.uv1) * _t;
  // Marks the vertex as new, which makes merge() look for it by position instead of by terrain
  // index.
  v.source = -1;
  return v;
}

// Blue goes in the lowest byte and alpha in the highest, the one fadeRoadEnds() replaces.
uint32_t packColor(const uint8_t _bgra[4])
{
  return uint32_t(_bgra[0]) | uint32_t(_bgra[1]) << 8 | uint32_t(_bgra[2]) << 16 | uint32_t(_bgra[3]) << 24;
}

void unpackColor(uint32_t _color, uint8_t _bgra[4])
{
  for (int i = 0; i < 4; ++i) _bgra[i] = uint8_t(_color >> (8 * i));
}

// The plane through _a, _b and the point 1 above their midpoint, turned so that _inside is inside.
clip_plane_s edgePlane(const vec3_c& _a, const vec3_c& _b, const vec3_c& _inside)
{
  // Going straight up from the midpoint makes the plane vertical, so a height difference between
  // the two ends doesn't tilt it and the cut is the same at every height.
  const vec3_c above = (_a + _b) * 0.5f + vec3_c(0, 1, 0);
  vec3_c n = cross(_b - _a, above - _a);
  const float length = std::sqrt(dot(n, n));
  clip_plane_s plane;
  plane.enabled = true;
  // Coinciding ends leave a zero normal and offset: every distance is then 0, which counts as
  // inside, and the plane cuts nothing.
  if (length > 0.0f) n = n * (1.0f / length);
  plane.normal = n;
  plane.offset = -dot(n, _a);
  // Negating normal and offset together swaps the sides without moving the plane.
  if (plane.distance(_inside) < 0.0f) {
    plane.normal = -n;
    plane.offset = -plane.offset;
  }
  return plane;
}

bool sameCorner(const vec3_c& _a, const vec3_c& _b)
{
  // The tolerance is tiny: beyond a few units from zero neighbouring floats lie further apart than
  // this, so only equal coordinates pass.
  const float e = terrain_cut_c::PLANE_EPSILON;
  return std::fabs(_a.x - _b.x) <= e && std::fabs(_a.y - _b.y) <= e && std::fabs(_a.z - _b.z) <= e;
}

}  // namespace

void clipPolygon(std::vector<clip_vertex_s>& _polygon, const clip_plane_s& _plane)
{
  if (_polygon.empty()) return;
  std::vector<clip_vertex_s> out;
  out.reserve(_polygon.size() + 2);
  // Walks the edges in order, wrapping from the last corner to the first, so the winding is kept.
  // The result can be empty or have fewer than three corners; collectNode() drops such remains.
  for (size_t i = 0; i < _polygon.size(); ++i) {
    const clip_vertex_s& a = _polygon[i];
    const clip_vertex_s& b = _polygon[(i + 1) % _polygon.size()];
    const float da = _plane.distance(a.position), db = _plane.distance(b.position);
    const bool aIn = da >= 0.0f, bIn = db >= 0.0f;
    if (aIn) out.push_back(a);
    // Distances of 3 and -1 put the crossing at 3 / 4 of the edge. The divisor can't be 0, since
    // one distance is at least 0 and the other below it.
    if (aIn != bIn) out.push_back(crossing(a, b, da / (da - db)));
  }
  _polygon.swap(out);
}

bool boxOutsidePlane(const aa_box_c& _box, const clip_plane_s& _plane)
{
  // One corner on or inside the plane is enough to keep the box. False therefore doesn't promise
  // that anything survives the clipping.
  for (int i = 0; i < 8; ++i)
    if (_plane.distance(_box.getCorner(i)) >= 0.0f) return false;
  return true;
}

uint32_t lodColor(int _lod)
{
  // In B, G, R, A order these are white, red and green for levels 0, 1 and 2; levels outside that
  // range use the nearest.
  const uint8_t colors[3][4] = {{255, 255, 255, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};
  return packColor(colors[std::clamp(_lod, 0, 2)]);
}

// --- terrain_cut_c

void terrain_cut_c::setPatch(const vec3_c& _centre, float _width, float _height, float _rotation, bool _ownProjection,
                             float _detailScale)
{
  road_ = false;
  ownProjection_ = _ownProjection;
  centre_ = _centre;
  width_ = _width;
  height_ = _height;
  tile_ = _detailScale;
  // Two perpendicular unit vectors on the ground, the rotation in radians; the planes and the
  // patch's own projection both measure along them.
  axisA_ = vec3_c(std::cos(_rotation), 0, std::sin(_rotation));
  axisB_ = vec3_c(-std::sin(_rotation), 0, std::cos(_rotation));
  region_ = aa_box_c(vec3_c(_centre.x - _width, _centre.y - VERTICAL_REACH, _centre.z - _height),
                     vec3_c(_centre.x + _width, _centre.y + VERTICAL_REACH, _centre.z + _height));
  // a.(p - c) >= -w/2, a.(p - c) <= w/2, the same on b with the height; the vertical bounds off.
  const float ac = dot(axisA_, _centre), bc = dot(axisB_, _centre);
  // For a centre at x = 100, width 40 and no rotation, the offsets are -80 and 120, which keeps x
  // from 80 to 120.
  planes_[0] = {axisA_, -ac + _width * 0.5f, true};
  planes_[1] = {-axisA_, ac + _width * 0.5f, true};
  planes_[2] = {axisB_, -bc + _height * 0.5f, true};
  planes_[3] = {-axisB_, bc + _height * 0.5f, true};
  planes_[4] = {vec3_c(0, 1, 0), -_centre.y + 50000.0f, false};
  planes_[5] = {vec3_c(0, -1, 0), _centre.y + 50000.0f, false};
  // Counts the two disabled planes as well, so loops over the planes have to test enabled.
  planeCount_ = 6;
}

void terrain_cut_c::setRoadQuad(const vec3_c& _startLeft, const vec3_c& _endLeft, const vec3_c& _startRight,
                                const vec3_c& _endRight, const vec3_c& _side, const vec3_c& _direction, float _width,
                                float _vScale, float _distance, bool _ccw)
{
  road_ = true;
  origin_ = _startLeft;
  side_ = _side;
  direction_ = _direction;
  width_ = _width;
  vScale_ = _vScale;
  distance_ = _distance;
  ccw_ = _ccw;
  tile_ = ROAD_TILE;
  const vec3_c centre = (_startLeft + _endLeft + _startRight + _endRight) * 0.25f;
  planes_[0] = edgePlane(_startLeft, _endLeft, centre);
  // On the inside of a tight bend a side can shrink to a point, which defines no plane; the other
  // three planes then bound the quad.
  planes_[0].enabled = !sameCorner(_startLeft, _endLeft);
  planes_[1] = edgePlane(_startRight, _endRight, centre);
  planes_[1].enabled = !sameCorner(_startRight, _endRight);
  // The next quad starts from these same two corners, so its start plane coincides with this one
  // and the quads meet without gap or overlap.
  planes_[2] = edgePlane(_endLeft, _endRight, centre);
  planes_[3] = edgePlane(_startLeft, _startRight, centre);
  planeCount_ = 4;
  const vec3_c corners[4] = {_startLeft, _endLeft, _startRight, _endRight};
  // Corner heights are ignored: the region spans the full vertical reach around 0, and the loop
  // below widens it on x and z only.
  region_ = aa_box_c(vec3_c(corners[0].x, -VERTICAL_REACH, corners[0].z), vec3_c(corners[0].x, VERTICAL_REACH, corners[0].z));
  for (const vec3_c& c : corners) {
    region_.min.x = std::min(region_.min.x, c.x);
    region_.max.x = std::max(region_.max.x, c.x);
    region_.min.z = std::min(region_.min.z, c.z);
    region_.max.z = std::max(region_.max.z, c.z);
  }
}

bool terrain_cut_c::meetsRegion(const aa_box_c& _box) const { return _box.isValid() && region_.intersects(_box); }

// Runs on clipped vertices, whose positions are final. A patch without its own projection keeps
// the uv0 interpolated from the terrain, while uv1 is always computed anew.
void terrain_cut_c::project(clip_vertex_s& _v, const aa_box_c& _partBox) const
{
  const vec3_c& p = _v.position;
  if (road_) {
    // Across the road u goes from 0 at the left edge to 1 at the right, mirrored unless ccw_.
    // Along it v is road distance / vScale_: 10 units into a quad that starts at 100, with a scale
    // of 50, v is 0.2 + 2 = 2.2.
    float u = dot(side_, p - origin_) / width_;
    if (!ccw_) u = 1.0f - u;
    _v.uv0 = vec2_c(u, dot(direction_, p - origin_) / vScale_ + distance_ / vScale_);
  } else if (ownProjection_) {
    // The centre maps to (0.5, 0.5); v is turned over, so it falls along axisB_.
    const vec3_c d = p - centre_;
    _v.uv0 = vec2_c(dot(axisA_, d) / width_ + 0.5f, 1.0f - (dot(axisB_, d) / height_ + 0.5f));
  }
  // The second set tiles the terrain part's box (size 1 on each axis for an empty box).
  float minX = 0.0f, maxZ = 0.0f, sizeX = 1.0f, sizeZ = 1.0f;
  if (_partBox.min.x <= _partBox.max.x && _partBox.min.y <= _partBox.max.y && _partBox.min.z <= _partBox.max.z) {
    minX = _partBox.min.x;
    maxZ = _partBox.max.z;
    sizeX = _partBox.max.x - _partBox.min.x;
    sizeZ = _partBox.max.z - _partBox.min.z;
  } else {
    minX = _partBox.min.x;
    maxZ = _partBox.max.z;
  }
  // The tile size is capped at the box's x size. In a box 1000 wide, a point 500 from minX gets u
  // = 2 with a tile of 250; a tile of 2000 is capped to 1000, and the texture then stretches once
  // over the whole box on both axes.
  const float s = std::min(std::max(tile_, PLANE_EPSILON), sizeX);
  if (s == sizeX && sizeX > 0.0f && sizeZ > 0.0f)
    _v.uv1 = vec2_c((p.x - minX) / sizeX, (maxZ - p.z) / sizeZ);
  else
    _v.uv1 = vec2_c((p.x - minX) / s, (maxZ - p.z) / s);
}

void terrain_cut_c::addOutput(const clip_vertex_s& _v, terrain_output_s& _out)
{
  q7e::mesh_c& mesh = _out.mesh;
  const uint32_t index = uint32_t(mesh.positions.size());
  mesh.positions.push_back(_v.position);
  mesh.colors.push_back(packColor(_v.color));
  mesh.uvs[0].push_back(_v.uv0);
  mesh.uvs[1].push_back(_v.uv1);
  // merge() must compute its cells with this same formula, or it would search in the wrong places.
  const int64_t cx = int64_t(std::floor(double(_v.position.x) / MERGE_DISTANCE));
  const int64_t cz = int64_t(std::floor(double(_v.position.z) / MERGE_DISTANCE));
  _out.cells[cellKey(cx, cz)].push_back(index);
}

uint32_t terrain_cut_c::merge(const clip_vertex_s& _v, std::vector<int>& _remap, terrain_output_s& _out)
{
  // A terrain vertex is reused through its index, without a position search. _remap belongs to one
  // node, so a vertex on the border of two nodes is output once for each.
  if (_v.source >= 0) {
    int& slot = _remap[size_t(_v.source)];
    if (slot < 0) {
      slot = int(_out.mesh.positions.size());
      addOutput(_v, _out);
    }
    return uint32_t(slot);
  }
  const int64_t cx = int64_t(std::floor(double(_v.position.x) / MERGE_DISTANCE));
  const int64_t cz = int64_t(std::floor(double(_v.position.z) / MERGE_DISTANCE));
  // Close points can fall in neighbouring cells: 0.0009 and 0.0011 lie in cells 0 and 1 though
  // only 0.0002 apart. The earlier vertex wins with its colour and texture coordinates, and
  // heights aren't compared.
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dz = -1; dz <= 1; ++dz) {
      auto found = _out.cells.find(cellKey(cx + dx, cz + dz));
      if (found == _out.cells.end()) continue;
      for (uint32_t index : found->second) {
        const vec3_c& p = _out.mesh.positions[index];
        if (std::fabs(p.x - _v.position.x) <= MERGE_DISTANCE && std::fabs(p.z - _v.position.z) <= MERGE_DISTANCE)
          return index;
      }
    }
  const uint32_t index = uint32_t(_out.mesh.positions.size());
  addOutput(_v, _out);
  return index;
}

void terrain_cut_c::collectNode(const q7e::mesh_c& _vertices, const std::vector<uint32_t>& _indices, int _lod,
                                const aa_box_c& _partBox, terrain_output_s& _out)
{
  const size_t count = _vertices.positions.size();
  std::vector<int> remap(count, -1);
  // An attribute array counts only when it is as long as the positions, so the one index check
  // below covers them all.
  const bool hasColors = _vertices.colors.size() == count;
  const bool hasUv0 = _vertices.uvs[0].size() == count, hasUv1 = _vertices.uvs[1].size() == count;
  std::vector<clip_vertex_s> polygon;
  for (size_t t = 0; t + 2 < _indices.size(); t += 3) {
    polygon.clear();
    bool valid = true;
    for (int c = 0; c < 3; ++c) {
      const uint32_t index = _indices[t + size_t(c)];
      if (index >= count) {
        valid = false;
        break;
      }
      clip_vertex_s v;
      v.position = _vertices.positions[index];
      // Ground below 0 is raised to 0 before clipping, so crossing vertices are interpolated from
      // the raised heights.
      if (v.position.y < 0.0f) v.position.y = 0.0f;
      unpackColor(hasColors ? _vertices.colors[index] : lodColor(_lod), v.color);
      // A missing set borrows the other one; with neither present both are zero.
      const vec2_c uv0 = hasUv0 ? _vertices.uvs[0][index] : (hasUv1 ? _vertices.uvs[1][index] : vec2_c(0, 0));
      const vec2_c uv1 = hasUv1 ? _vertices.uvs[1][index] : uv0;
      v.uv0 = uv0;
      v.uv1 = uv1;
      v.source = int(index);
      polygon.push_back(v);
    }
    if (!valid) continue;
    for (int p = 0; p < planeCount_ && !polygon.empty(); ++p)
      if (planes_[p].enabled) clipPolygon(polygon, planes_[p]);
    if (polygon.size() < 3) continue;
    for (clip_vertex_s& v : polygon) project(v, _partBox);
    const uint32_t first = merge(polygon[0], remap, _out);
    uint32_t previous = merge(polygon[1], remap, _out);
    // Clipping a triangle leaves a convex polygon, so a fan from corner 0 covers it: five corners
    // give (0,1,2), (0,2,3) and (0,3,4).
    for (size_t j = 2; j < polygon.size(); ++j) {
      const uint32_t current = merge(polygon[j], remap, _out);
      // A cut along a triangle's edge leaves slivers whose corners merge into one: nothing to draw.
      if (first != previous && previous != current && first != current)
        _out.mesh.indices.insert(_out.mesh.indices.end(), {first, previous, current});
      // Moves on even after a skipped sliver, so the fan continues from the latest corner.
      previous = current;
    }
  }
}

void terrain_cut_c::collect(terrain_c& _part, int _lod, terrain_output_s& _out)
{
  model_c* model = _part.getModel();
  if (!model) return;
  const auto& meshes = model->getGeometrySource().getMeshes();
  // The finest level of the tree: every patch splits into four down to the leaves.
  int finest = _part.level;
  // Follows only the first child, which relies on all branches being equally deep.
  for (terrain_c* node = &_part; node->getQuad(0); node = node->getQuad(0)) finest = node->getQuad(0)->level;
  // With leaves at level 5, a _lod of 2 uses the nodes of level 3. A part without that many levels
  // adds nothing.
  const int wanted = finest - _lod;
  if (wanted < _part.level) return;
  const aa_box_c partBox = _part.getBoundingBox();
  std::vector<terrain_c*> nodes;
  // A std::function because the lambda calls itself. Nodes of the wanted level are taken before
  // the extent test, so their own boxes are checked in the loop below.
  std::function<void(terrain_c*)> walk = [&](terrain_c* _node) {
    if (!_node) return;
    if (_node->level == wanted) {
      nodes.push_back(_node);
      return;
    }
    // A patch's area holds its quads': one the region misses holds none to use.
    if (_node->extent.isValid() && !region_.intersects(_node->extent)) return;
    for (int q = 0; q < 4; ++q) walk(_node->getQuad(q));
  };
  walk(&_part);
  for (terrain_c* node : nodes) {
    const aa_box_c& box = node->getBoundingBox();
    if (!box.isValid() || !region_.intersects(box)) continue;
    bool outside = false;
    // The planes follow the rotated outline more closely than the region box and drop further
    // nodes before any triangle is clipped.
    for (int p = 0; p < planeCount_ && !outside; ++p)
      if (planes_[p].enabled && boxOutsidePlane(box, planes_[p])) outside = true;
    if (outside) continue;
    // Vertices and triangles come from different entries of the mesh list: meshIndex selects the
    // vertices, the seam type the index list.
    const int seam = node->getSeamType();
    if (node->meshIndex < 0 || size_t(node->meshIndex) >= meshes.size() || seam < 0 || size_t(seam) >= meshes.size())
      continue;
    const auto& vertices = meshes[size_t(node->meshIndex)];
    const auto& indices = meshes[size_t(seam)];
    if (!vertices || !indices) continue;
    // Passes the whole part's box, not the node's, so that uv1 runs on across node borders.
    collectNode(*vertices, indices->indices, _lod, partBox, _out);
  }
}

// --- road strip

float road_strip_s::buildChunk(float _start, terrain_cut_c& _cut, const std::function<void(terrain_cut_c&)>& _quad)
{
  const float chunkEnd = std::min(_start + CHUNK_LENGTH, length);
  float s = _start;
  auto directionOver = [this](float _from, float _to) {
    vec3_c d = pointAt(_to) - pointAt(_from);
    // Flattened, so that slopes neither count as bends nor tilt the road's sides.
    d.y = 0.0f;
    const float l = std::sqrt(dot(d, d));
    return l > 0.0f ? d * (1.0f / l) : vec3_c(0, 0, 0);
  };
  while (s < chunkEnd) {
    // A straight chunk of 1999 units gives 79 segments of 25 and a last one of 24.
    float segment = std::min(SEGMENT_LENGTH, chunkEnd - s);
    vec3_c direction = directionOver(s, s + segment);
    // The first quad has no previous direction to compare with. BEND_DOT allows a turn of about 18
    // degrees; a road no wider than 25 never lengthens a full segment, as growth stops at the
    // width.
    if (started) {
      // Around a bend the segment grows (up to the road's width) until it turns little enough;
      // it never reaches past the path's end.
      while (dot(direction, previousDirection) < BEND_DOT && segment < width && s + segment < length) {
        segment = std::min(segment + 1.0f, length - s);
        direction = directionOver(s, s + segment);
      }
    }
    const vec3_c side = normalizedVec3(cross(vec3_c(0, 1, 0), direction));
    const vec3_c half = side * (width * 0.5f);
    const vec3_c endPoint = pointAt(s + segment);
    if (!started) {
      const vec3_c startPoint = pointAt(s);
      endLeft = startPoint - half;
      endRight = startPoint + half;
    }
    // The previous quad's far corners are reused as they are, even over a chunk border, so the
    // strip stays closed where the direction changes.
    const vec3_c startLeft = endLeft, startRight = endRight;
    endLeft = endPoint - half;
    endRight = endPoint + half;
    _cut.setRoadQuad(startLeft, endLeft, startRight, endRight, side, direction, width, vScale, s, ccw);
    _quad(_cut);
    started = true;
    previousDirection = direction;
    const float next = s + segment;
    // Adding a very small segment to a large distance can leave the float unchanged, and the loop
    // would never end.
    if (!(next > s)) break;
    s = next;
  }
  // Can lie past chunkEnd when a bend lengthened the last segment.
  return s;
}

void fadeRoadEnds(q7e::mesh_c& _mesh, float _fadeout, float _length, float _vScale)
{
  if (!(_fadeout > 0.0f)) return;
  // Limited to half the road so the two fades don't overlap: a fadeout of 80 on a road of 100
  // becomes 50.
  const float f = std::min(_fadeout, _length * 0.5f);
  if (!(f > 0.0f)) return;
  for (size_t i = 0; i < _mesh.colors.size() && i < _mesh.uvs[0].size(); ++i) {
    // Undoes the division by the scale in project(). With a length of 1000 and a fade of 50, a
    // vertex at 25 gets alpha 0.5, stored as 127, and one at 990 gets 0.2, stored as 51.
    const float g = _mesh.uvs[0][i].y * _vScale;
    float alpha = 1.0f;
    if (g <= f)
      alpha = g / f;
    else if (g >= _length - f)
      alpha = (_length - g) / f;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // Replaces the alpha instead of multiplying it, so the terrain's own alpha is lost while its
    // colour bytes stay.
    _mesh.colors[i] = (_mesh.colors[i] & 0x00ffffffu) | uint32_t(uint8_t(alpha * 255.0f)) << 24;
  }
}
