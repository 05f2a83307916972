#pragma once
// Rays that meet a triangle mesh on a seam: through an edge or a corner that its triangles share,
// or along its outer edge.
//
// The library's ray test against a triangle mesh checks a triangle's barycentric bounds in single
// precision, after multiplying by the inverse of the determinant, and takes a zero whose sign bit
// is set for a negative value. A ray that meets a triangle from behind (a negative determinant)
// exactly on one of its edges gets such a zero and is turned away, by every triangle that has the
// edge; where the edge is not exact in single precision, rounding can turn it away from both
// triangles of the edge in either direction. Every mesh is handed to the library mirrored in z and
// placed through a mirroring transform (the library's sphere and capsule tests take that winding's
// side as the solid one), so in the library's frame a ray straight down meets every triangle of
// the ground from behind: each shared edge and corner of the ground was blind to it, and a fighter
// spawned over the terrain's seam took the ground for missing and fell through.
// A ray the library lets through, on a mesh whose bounds it crosses, is asked again here.

#include <ode/ode.h>

// Looks again for the surface of the triangle mesh _mesh along the ray _ray after the library
// found none: the scratch ray _probe (outside every space) is cast with the same length and modes
// from up to NUDGES places round the ray's start, NUDGE_SHARE of its coordinates' size (at least
// MIN_NUDGE) away across the ray, until one of them meets a triangle that the ray itself meets
// within a SLACK_SHARE of that distance of its edges. The hit is where the ray itself crosses that
// triangle's plane, with the library's normal of the triangle, as from a call with the ray first.
// Either geometry may be wrapped in a transform geometry. False, leaving _hit as it was, when no
// triangle is met that way.
bool findRayHitOnMeshSeam(dGeomID _ray, dGeomID _mesh, dGeomID _probe, dContactGeom& _hit);

namespace mesh_ray {

constexpr int NUDGES = 4;
constexpr double MIN_NUDGE = 1e-3;
// 2^-17 of the largest coordinate: far above the rounding of the library's single-precision test
// (2^-24 of it), far below any triangle that takes part in a level (4 mm at 500, 8 cm at 10000).
constexpr double NUDGE_SHARE = 1.0 / 131072.0;
// The ray may pass this far outside the triangle found (2^-21 of the size, four times the
// rounding of a single-precision coordinate): the place a caller gives for a corner or an edge
// rounds off to either side of it.
constexpr double SLACK_SHARE = 1.0 / 16.0;

}  // namespace mesh_ray
