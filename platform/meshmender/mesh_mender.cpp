#include "platform/meshmender/mesh_mender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace meshmender {

namespace {

struct v3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

v3 load(const float* _p) { return {_p[0], _p[1], _p[2]}; }
void store(const v3& _v, float* _p) {
  _p[0] = _v.x;
  _p[1] = _v.y;
  _p[2] = _v.z;
}
v3 sub(const v3& _a, const v3& _b) { return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z}; }
v3 add(const v3& _a, const v3& _b) { return {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z}; }
v3 scale(const v3& _a, float _k) { return {_a.x * _k, _a.y * _k, _a.z * _k}; }
float dot(const v3& _a, const v3& _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z; }
v3 cross(const v3& _a, const v3& _b) {
  return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}
float length(const v3& _a) { return std::sqrt(dot(_a, _a)); }

// Unit length, or zero for a vector too short to have a direction.
v3 unit(const v3& _a) {
  const float l = length(_a);
  return l > 1e-20f ? scale(_a, 1.0f / l) : v3();
}
bool isZero(const v3& _a) { return _a.x == 0.0f && _a.y == 0.0f && _a.z == 0.0f; }

// Two unit directions belong together when they meet within the crease; a zero direction (a
// degenerate triangle or texture mapping) goes with anything.
bool within(const v3& _a, const v3& _b, float _creaseCos) {
  return isZero(_a) || isZero(_b) || dot(_a, _b) >= _creaseCos;
}

// _v with its part along the unit vector _n removed, made unit length.
v3 orthogonalTo(const v3& _v, const v3& _n) { return unit(sub(_v, scale(_n, dot(_v, _n)))); }

struct face_frame_s {
  v3 normal, tangent, binormal;
  float area = 0.0f;
};

face_frame_s computeFrame(const vertex_s& _a, const vertex_s& _b, const vertex_s& _c) {
  face_frame_s f;
  const v3 e1 = sub(load(_b.pos), load(_a.pos));
  const v3 e2 = sub(load(_c.pos), load(_a.pos));
  const v3 n = cross(e1, e2);
  f.area = 0.5f * length(n);
  f.normal = unit(n);
  const float du1 = _b.s - _a.s, dv1 = _b.t - _a.t;
  const float du2 = _c.s - _a.s, dv2 = _c.t - _a.t;
  const float r = du1 * dv2 - du2 * dv1;
  if (std::fabs(r) > 1e-20f) {
    // The directions in which s and t grow across the triangle's plane.
    f.tangent = unit(scale(sub(scale(e1, dv2), scale(e2, dv1)), 1.0f / r));
    f.binormal = unit(scale(sub(scale(e2, du1), scale(e1, du2)), 1.0f / r));
  }
  return f;
}

struct position_hash_s {
  size_t operator()(const std::array<uint32_t, 3>& _k) const {
    return (size_t(_k[0]) * 73856093u) ^ (size_t(_k[1]) * 19349663u) ^ (size_t(_k[2]) * 83492791u);
  }
};

std::array<uint32_t, 3> positionKey(const vertex_s& _v) {
  std::array<uint32_t, 3> k;
  for (int n = 0; n < 3; ++n) {
    const float c = _v.pos[n] == 0.0f ? 0.0f : _v.pos[n];  // -0 and +0 are one position
    std::memcpy(&k[n], &c, sizeof c);
  }
  return k;
}

// Twice the signed area of a triangle in texture space.
float uvArea(const float _s[3], const float _t[3]) {
  return (_s[1] - _s[0]) * (_t[2] - _t[0]) - (_s[2] - _s[0]) * (_t[1] - _t[0]);
}

// Gives the corners of triangles that cross a wrap seam their own vertices on the high side. A
// triangle crosses a seam in s or t when its texture winding opposes the mesh's prevailing one,
// the coordinate spans more than one half across it, and raising its low corners by one restores
// the winding.
void fixWrapSeams(std::vector<vertex_s>& _vertices, std::vector<uint32_t>& _indices,
                  std::vector<uint32_t>& _newToOld) {
  const size_t triangleCount = _indices.size() / 3;
  auto corners = [&](size_t _tri, float _s[3], float _t[3]) {
    for (int c = 0; c < 3; ++c) {
      _s[c] = _vertices[_indices[3 * _tri + c]].s;
      _t[c] = _vertices[_indices[3 * _tri + c]].t;
    }
  };
  double prevailing = 0.0;
  for (size_t tri = 0; tri < triangleCount; ++tri) {
    float s[3], t[3];
    corners(tri, s, t);
    prevailing += uvArea(s, t) > 0.0f ? 1.0 : (uvArea(s, t) < 0.0f ? -1.0 : 0.0);
  }
  if (prevailing == 0.0) return;

  std::map<std::pair<uint32_t, int>, uint32_t> raised;  // (vertex, coordinate) -> raised copy
  for (size_t tri = 0; tri < triangleCount; ++tri) {
    float s[3], t[3];
    corners(tri, s, t);
    if (uvArea(s, t) * prevailing >= 0.0) continue;
    for (int coord = 0; coord < 2; ++coord) {
      float* w = coord == 0 ? s : t;
      const float hi = std::max(w[0], std::max(w[1], w[2]));
      const float lo = std::min(w[0], std::min(w[1], w[2]));
      if (hi - lo <= 0.5f) continue;
      float moved[3];
      for (int c = 0; c < 3; ++c) moved[c] = w[c] < hi - 0.5f ? w[c] + 1.0f : w[c];
      const float area = coord == 0 ? uvArea(moved, t) : uvArea(s, moved);
      if (area * prevailing <= 0.0) continue;
      for (int c = 0; c < 3; ++c) {
        if (moved[c] == w[c]) continue;
        const uint32_t v = _indices[3 * tri + c];
        auto it = raised.find({v, coord});
        if (it == raised.end()) {
          vertex_s copy = _vertices[v];
          (coord == 0 ? copy.s : copy.t) += 1.0f;
          _vertices.push_back(copy);
          _newToOld.push_back(_newToOld[v]);
          it = raised.emplace(std::make_pair(v, coord), uint32_t(_vertices.size() - 1)).first;
        }
        _indices[3 * tri + c] = it->second;
      }
      break;
    }
  }
}

}  // namespace

bool mend(std::vector<vertex_s>& _vertices, std::vector<uint32_t>& _indices,
          std::vector<uint32_t>& _newToOld, float _normalCreaseCos, float _tangentCreaseCos,
          float _binormalCreaseCos, float _normalWeightByArea, normal_calc_e _normals,
          existing_splits_e _splits, cylindrical_e _cylindrical) {
  if (_indices.size() % 3 != 0) return false;
  for (uint32_t i : _indices)
    if (i >= _vertices.size()) return false;

  const float areaWeight = std::min(1.0f, std::max(0.0f, _normalWeightByArea));
  _newToOld.resize(_vertices.size());
  for (size_t v = 0; v < _vertices.size(); ++v) _newToOld[v] = uint32_t(v);

  if (_cylindrical == fix_cylindrical) {
    fixWrapSeams(_vertices, _indices, _newToOld);
  }

  const size_t triangleCount = _indices.size() / 3;
  std::vector<face_frame_s> frames(triangleCount);
  for (size_t tri = 0; tri < triangleCount; ++tri)
    frames[tri] = computeFrame(_vertices[_indices[3 * tri]], _vertices[_indices[3 * tri + 1]],
                               _vertices[_indices[3 * tri + 2]]);

  // The corners (positions in the index list) of every vertex.
  const size_t vertexCount = _vertices.size();
  std::vector<std::vector<uint32_t>> corners(vertexCount);
  for (size_t c = 0; c < _indices.size(); ++c) corners[_indices[c]].push_back(uint32_t(c));

  // Without respected splits, the vertices at one position share their faces for the normals.
  std::unordered_map<std::array<uint32_t, 3>, std::vector<uint32_t>, position_hash_s> atPosition;
  if (_splits == ignore_splits)
    for (size_t v = 0; v < vertexCount; ++v) atPosition[positionKey(_vertices[v])].push_back(uint32_t(v));

  auto faceWeight = [&](uint32_t _tri) { return (1.0f - areaWeight) + areaWeight * frames[_tri].area; };

  for (size_t v = 0; v < vertexCount; ++v) {
    const std::vector<uint32_t>& own = corners[v];
    if (own.empty()) continue;

    // The triangles whose normals may be smoothed into this vertex, each once.
    std::vector<uint32_t> normalFaces;
    if (_splits == ignore_splits) {
      for (uint32_t other : atPosition[positionKey(_vertices[v])])
        for (uint32_t c : corners[other]) normalFaces.push_back(c / 3);
    } else {
      for (uint32_t c : own) normalFaces.push_back(c / 3);
    }
    std::sort(normalFaces.begin(), normalFaces.end());
    normalFaces.erase(std::unique(normalFaces.begin(), normalFaces.end()), normalFaces.end());

    // Corners go to the first group whose first triangle's frame they match.
    std::vector<std::vector<uint32_t>> groups;
    for (uint32_t c : own) {
      const face_frame_s& f = frames[c / 3];
      bool placed = false;
      for (auto& g : groups) {
        const face_frame_s& seed = frames[g.front() / 3];
        const bool normalOk = _normals == keep_normals || within(f.normal, seed.normal, _normalCreaseCos);
        if (normalOk && within(f.tangent, seed.tangent, _tangentCreaseCos) &&
            within(f.binormal, seed.binormal, _binormalCreaseCos)) {
          g.push_back(c);
          placed = true;
          break;
        }
      }
      if (!placed) groups.push_back({c});
    }

    const vertex_s original = _vertices[v];
    for (size_t g = 0; g < groups.size(); ++g) {
      const face_frame_s& seed = frames[groups[g].front() / 3];
      v3 normal = load(original.normal);
      if (_normals == calculate_normals) {
        v3 sum;
        for (uint32_t tri : normalFaces)
          if (within(frames[tri].normal, seed.normal, _normalCreaseCos))
            sum = add(sum, scale(frames[tri].normal, faceWeight(tri)));
        normal = unit(sum);
      }
      v3 tangent, binormal;
      for (uint32_t c : groups[g]) {
        tangent = add(tangent, frames[c / 3].tangent);
        binormal = add(binormal, frames[c / 3].binormal);
      }
      const v3 n = unit(normal);
      tangent = orthogonalTo(tangent, n);
      binormal = orthogonalTo(binormal, n);

      uint32_t target = uint32_t(v);
      if (g > 0) {
        _vertices.push_back(original);
        _newToOld.push_back(_newToOld[v]);
        target = uint32_t(_vertices.size() - 1);
        for (uint32_t c : groups[g]) _indices[c] = target;
      }
      vertex_s& out = _vertices[target];
      store(normal, out.normal);
      store(tangent, out.tangent);
      store(binormal, out.binormal);
    }
  }
  return true;
}

}  // namespace meshmender
