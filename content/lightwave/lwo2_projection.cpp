/*
 * Computes texture coordinates from vertex positions for planar, cubic, cylindrical and spherical
 * projections. projectTriangles() feeds a mesh three vertices at a time to
 * projectTextureCoordinates(), which sends each vertex through projectVertex() and then, for the
 * two round kinds, shifts u values that jump the seam. Angles between these steps are in radians.
 */
#include "content/lightwave/lwo2_projection.h"

#include <cfloat>
#include <cmath>

#include "scene/mesh.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831855f;

// The tolerance is absolute, about 1.2e-7, so two values of magnitude 1 or more pass only when
// they are equal.
bool close(float _a, float _b) { return std::fabs(_a - _b) < FLT_EPSILON; }

bool close(const vec3_c& _a, const vec3_c& _b) { return close(_a.x, _b.x) && close(_a.y, _b.y) && close(_a.z, _b.z); }

// The planar row of one axis on a centred and rotated position.
vec2_c planar(const vec3_c& _d, const vec3_c& _size, int _axis) {
  // The centre maps to (0.5, 0.5) and v falls as its coordinate grows. On the Z axis, size (4, 2,
  // 1) and offset (1, 0.5, 0) give u = 0.75 and v = 0.25.
  switch (_axis) {
    case lwo2_projection_c::AXIS_X: return vec2_c(_d.z / _size.z + 0.5f, 0.5f - _d.y / _size.y);
    case lwo2_projection_c::AXIS_Y: return vec2_c(_d.x / _size.x + 0.5f, 0.5f - _d.z / _size.z);
    case lwo2_projection_c::AXIS_Z: return vec2_c(_d.x / _size.x + 0.5f, 0.5f - _d.y / _size.y);
    default: return vec2_c(0.0f, 0.0f);
  }
}

// Shifts u by the wrap width when it jumps the seam from the value before it.
void correctSeam(float& _u, float _previous, float _wrapWidth) {
  const float d = _u - _previous;
  if (std::fabs(d) >= LWO2_SEAM_GAP) _u = d < 0.0f ? _u + _wrapWidth : _u - _wrapWidth;
}

}  // namespace

bool lwo2_projection_c::operator==(const lwo2_projection_c& _other) const {
  return kind == _other.kind && axis == _other.axis && close(centre, _other.centre) &&
         close(rotation, _other.rotation) && close(size, _other.size) && close(wrapWidth, _other.wrapWidth) &&
         close(wrapHeight, _other.wrapHeight);
}

float headingAngle(float _a, float _b) {
  if (_a == 0.0f && _b == 0.0f) return 0.0f;
  // Adding a full turn to negative results keeps the angle between 0 and 2 pi: (-1, 0) gives pi /
  // 2 and (1, 0) gives 3 pi / 2.
  float h = -std::atan2(_a, _b);
  if (h < 0.0f) h += TWO_PI;
  return h;
}

void headingPitchAngles(float _a, float _c, float _b, float& _heading, float& _pitch) {
  if (_a != 0.0f || _b != 0.0f) {
    _heading = headingAngle(_a, _b);
    const float r = std::sqrt(_a * _a + _b * _b);
    _pitch = std::atan(_c / r);
    return;
  }
  _heading = 0.0f;
  _pitch = _c == 0.0f ? 0.0f : _c < 0.0f ? -PI / 2.0f : PI / 2.0f;
}

int dominantAxis(const vec3_c& _normal) {
  const float x = std::fabs(_normal.x), y = std::fabs(_normal.y), z = std::fabs(_normal.z);
  // A tie for the largest goes to z when z shares it, otherwise to x; a zero normal gives 2.
  if (y > x) return y > z ? 1 : 2;
  return x > z ? 0 : 2;
}

vec2_c projectVertex(const vec3_c& _position, const lwo2_projection_c& _projection, const vec3_c& _normal) {
  vec3_c d = _position - _projection.centre;
  // Undoes the projection's rotation: rotation.x turns about Y, rotation.y about X and rotation.z
  // about Z. Rotations do not commute, so the order has to stay.
  d.rotate(vec3_c::Y, -_projection.rotation.x);
  d.rotate(vec3_c::X, -_projection.rotation.y);
  d.rotate(vec3_c::Z, -_projection.rotation.z);
  const vec3_c& s = _projection.size;
  const float W = _projection.wrapWidth;
  const float H = _projection.wrapHeight;

  switch (_projection.kind) {
    case lwo2_projection_c::PLANAR: return planar(d, s, _projection.axis);
    case lwo2_projection_c::CUBIC: return planar(d, s, dominantAxis(_normal));
    case lwo2_projection_c::CYLINDRICAL: {
      float h, v;
      switch (_projection.axis) {
        case lwo2_projection_c::AXIS_X: h = headingAngle(d.z, -d.y); v = 0.5f - d.x / s.x; break;
        case lwo2_projection_c::AXIS_Y: h = headingAngle(-d.x, d.z); v = 0.5f - d.y / s.y; break;
        case lwo2_projection_c::AXIS_Z: h = headingAngle(-d.x, -d.y); v = 0.5f - d.z / s.z; break;
        default: return vec2_c(0.0f, 0.0f);
      }
      float u = 1.0f - h / TWO_PI;
      if (W != 1.0f) u *= W;
      return vec2_c(u, v);
    }
    case lwo2_projection_c::SPHERICAL: {
      float h, q;
      switch (_projection.axis) {
        case lwo2_projection_c::AXIS_X: headingPitchAngles(d.z, d.x, -d.y, h, q); break;
        case lwo2_projection_c::AXIS_Y: headingPitchAngles(-d.x, d.y, d.z, h, q); break;
        case lwo2_projection_c::AXIS_Z: headingPitchAngles(-d.x, d.z, -d.y, h, q); break;
        default: return vec2_c(0.0f, 0.0f);
      }
      float u = 1.0f - h / TWO_PI;
      if (W != 1.0f) u *= W;
      // Pitch pi / 2 gives v = 0 and -pi / 2 gives 1, before the wrap height scales it.
      float v = 0.5f - q / PI;
      if (H != 1.0f) v *= H;
      return vec2_c(u, v);
    }
    default: return vec2_c(0.0f, 0.0f);
  }
}

void projectTextureCoordinates(const lwo2_projection_c& _projection, const vec3_c* _positions, size_t _count,
                               vec2_c* _uvs) {
  if (_projection.kind == lwo2_projection_c::UV_MAP || _count < 3 || !_positions || !_uvs) return;

  vec3_c normal(0.0f, 0.0f, 0.0f);
  // One normal from the first three corners serves the whole polygon, so all its vertices use the
  // same cube side. dominantAxis() only compares components, so the length does not matter.
  if (_projection.kind == lwo2_projection_c::CUBIC)
    normal.setCrossProduct(_positions[1] - _positions[0], _positions[2] - _positions[0]);

  for (size_t i = 0; i < _count; ++i) _uvs[i] = projectVertex(_positions[i], _projection, normal);

  if (_projection.kind != lwo2_projection_c::CYLINDRICAL && _projection.kind != lwo2_projection_c::SPHERICAL) return;
  // Each u is compared with its already shifted neighbour, so a shift carries on. With wrap width
  // 1, and if the gap catches these jumps, 0.95, 0.05, 0.1 become 0.95, 1.05, 1.1.
  for (size_t i = 1; i < _count; ++i) correctSeam(_uvs[i].x, _uvs[i - 1].x, _projection.wrapWidth);
  correctSeam(_uvs[0].x, _uvs[_count - 1].x, _projection.wrapWidth);
}

void projectTriangles(q7e::mesh_c& _mesh, int _set, const lwo2_projection_c& _projection) {
  if (_set < 0 || _set >= q7e::mesh_c::UV_SETS) return;
  std::vector<vec2_c>& uvs = _mesh.uvs[_set];
  uvs.resize(_mesh.positions.size(), vec2_c(0.0f, 0.0f));
  // Every three positions in a row form a triangle; of seven positions the last is not projected.
  const size_t triangles = _mesh.positions.size() / 3;
  for (size_t t = 0; t < triangles; ++t)
    projectTextureCoordinates(_projection, &_mesh.positions[3 * t], 3, &uvs[3 * t]);
}
