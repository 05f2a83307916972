#pragma once
// Conversions between the engine's row-vector matrices and the physics library's layout, and the
// one-time start of the library.

#include <ode/ode.h>

#include "foundation/math/matrix.h"

namespace ode_link {

// Starts the library once per process; every collider and body calls it before the first use.
void ensureStarted();

// The library's row-major 3x4 rotation (fourth column zero) from the transposed 3x3 part.
void toLibraryRotation(const mat3x3_c& _m, dMatrix3 _out);
mat3x3_c fromLibraryRotation(const dReal* _r);

// Rotation and position of a geometry from a 4x3 matrix.
void placeGeom(dGeomID _geom, const mat4x3_c& _m);

// The three-by-three inertia of a mass record.
mat3x3_c inertiaOf(const dMass& _m);

// The record moved so that its centre is the reference point (inertia about the centre).
dMass centredMass(const dMass& _m);

// True when the record is one the library accepts for a body: a positive mass and an inertia about
// the centre that is positive definite, all of it finite.
bool isUsableMass(const dMass& _m);

}  // namespace ode_link
