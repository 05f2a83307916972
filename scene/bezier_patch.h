#pragma once
// Bicubic Bezier patches of 4 x 4 control points and their tessellation into an indexed triangle
// mesh with normals.

#include "foundation/math/vector.h"

namespace q7e {
class mesh_c;
}

class bezier_patch_c {
public:
  // Control point of row _a and column _b is points[_a * 4 + _b]; a new patch is all zeros.
  vec3_c points[16];

  bezier_patch_c();
};

// The four cubic Bernstein polynomials at _t, and their derivatives.
void bezierBasis(float _t, float _out[4]);
void bezierBasisDerivative(float _t, float _out[4]);

// Appends (_rows + 1) x (_columns + 1) vertices with normals and two triangles per grid cell to
// the mesh, whose type becomes triangles first. False, appending nothing, when _columns <= 0 or
// _rows < 1.
bool tessellateBezierPatch(const bezier_patch_c& _patch, q7e::mesh_c& _mesh, int _columns, int _rows);
