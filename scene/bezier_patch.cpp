/*
 * Samples a bicubic patch on a regular grid and appends the result to a mesh. Each vertex blends
 * the control points with the products of two sets of basis weights; swapping one set for its
 * derivatives gives a tangent, and the cross product of both tangents gives the normal.
 */
#include "scene/bezier_patch.h"

#include "scene/mesh.h"

bezier_patch_c::bezier_patch_c()
{
  for (vec3_c& p : points) p.setZero();
}

// The weights sum to 1: _t = 0.5 gives 0.125, 0.375, 0.375, 0.125.
void bezierBasis(float _t, float _out[4])
{
  const float s = 1.0f - _t;
  _out[0] = s * s * s;
  _out[1] = 3.0f * _t * s * s;
  _out[2] = 3.0f * _t * _t * s;
  _out[3] = _t * _t * _t;
}

// These sum to 0: _t = 0.5 gives -0.75, -0.75, 0.75, 0.75.
void bezierBasisDerivative(float _t, float _out[4])
{
  const float s = 1.0f - _t;
  _out[0] = -3.0f * s * s;
  _out[1] = s * (3.0f * s - 6.0f * _t);
  _out[2] = _t * (6.0f * s - 3.0f * _t);
  _out[3] = 3.0f * _t * _t;
}

namespace {

// Sum over a and b of _wu[a] * _wv[b] * P[a * 4 + b].
vec3_c weightedSum(const bezier_patch_c& _patch, const float _wu[4], const float _wv[4])
{
  vec3_c sum(0.0f, 0.0f, 0.0f);
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) sum += _patch.points[a * 4 + b] * (_wu[a] * _wv[b]);
  return sum;
}

}  // namespace

bool tessellateBezierPatch(const bezier_patch_c& _patch, q7e::mesh_c& _mesh, int _columns, int _rows)
{
  _mesh.type = PRIMITIVE_TRIANGLES;
  if (_columns <= 0 || _rows < 1) return false;

  const float du = 1.0f / float(_columns);
  const float dv = 1.0f / float(_rows);
  // The mesh may already hold vertices, so the new indices start after them.
  const uint32_t first = uint32_t(_mesh.positions.size());

  for (int i = 0; i <= _rows; ++i) {
    float bv[4], dbv[4];
    bezierBasis(float(i) * dv, bv);
    bezierBasisDerivative(float(i) * dv, dbv);
    for (int j = 0; j <= _columns; ++j) {
      float bu[4], dbu[4];
      bezierBasis(float(j) * du, bu);
      bezierBasisDerivative(float(j) * du, dbu);

      const vec3_c tangentU = weightedSum(_patch, dbu, bv);
      const vec3_c tangentV = weightedSum(_patch, bu, dbv);
      vec3_c normal;
      normal.setCrossProduct(tangentU, tangentV);
      // A zero cross product (a degenerate corner) stays unscaled.
      normal.normalize();

      _mesh.positions.push_back(weightedSum(_patch, bu, bv));
      _mesh.normals.push_back(normal);
    }
  }

  const uint32_t w = uint32_t(_columns) + 1;
  for (int i = 0; i < _rows; ++i) {
    for (int j = 0; j < _columns; ++j) {
      const uint32_t k = first + uint32_t(i) * w + uint32_t(j);
      // Both triangles share the diagonal from k to k + w + 1. With 2 columns, w is 3, and cell k
      // = 0 gives 0, 4, 3 and 0, 1, 4.
      const uint32_t triangles[6] = {k, k + w + 1, k + w, k, k + 1, k + w + 1};
      _mesh.indices.insert(_mesh.indices.end(), triangles, triangles + 6);
    }
  }
  return true;
}
