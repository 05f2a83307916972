#pragma once
// Meshes of the simple shapes the geometry-object builders wrap: quad, box, sphere, cylinder,
// cone, torus and teapot. Each builder fills the mesh and the name of its geometry source, or
// returns false for refused parameters before touching either. Shapes are centred on the origin
// (the teapot stands on y = 0) with y up, and every triangle faces outwards.

#include <string>

#include "foundation/math/vector.h"

// The most vertices a builder makes: larger counts are refused like a count of 0 (a script can ask
// for a billion segments; the vertex total is computed without overflow before anything is made).
constexpr long long primitiveMaximumVertices = 1 << 22;

namespace q7e {
class mesh_c;
}

// Indexed triangle list of (segments + 1)^2 vertices in the plane y = 0, with tangents,
// binormals, normals and one uv set. Refused unless _size > 0 and _segments > 0.
bool buildQuadMesh(float _size, int _segments, q7e::mesh_c& _mesh, std::string& _name);
// Unindexed triangle list of 36 vertices with face normals. Refused unless every extent is > 0.
bool buildBoxMesh(const vec3_c& _extent, q7e::mesh_c& _mesh, std::string& _name);
// One strip of 2 (s + 1) t vertices, starting at the top. Refused unless radius > 0, s > 0, t > 0.
bool buildSphereMesh(float _radius, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name);
// One strip of 2 (s + 1) (t + 2) vertices: bottom cap, t side bands, top cap.
bool buildCylinderMesh(float _radius, float _height, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name);
// One strip of 2 (s + 1) (t + 1) vertices: bottom cap and t bands narrowing to the apex.
bool buildConeMesh(float _radius, float _height, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name);
// One strip of 2 (s + 1) t vertices. Refused unless 0 < tube radius <= ring radius, s > 0, t > 0.
bool buildTorusMesh(float _tubeRadius, float _ringRadius, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name);
// Indexed triangle list of 32 patch tessellations of s x t cells. Refused unless s >= 1, t >= 1.
bool buildTeapotMesh(int _s, int _t, q7e::mesh_c& _mesh, std::string& _name);
