#pragma once
// What a transform or a place that another machine sends may be, checked where its message or
// record is read: finite, placed within the world a level can hold, and turned by a rotation.
//
// An honest sender's rotation comes from its unit's physics body or from a heading, pitch and
// bank: orthonormal but for float rounding. One within ROTATION_TOLERANCE of a rotation is taken as
// that rotation (made orthonormal when it is off by more than the rounding, so that every machine
// turns the unit alike and the relayed copy carries what was taken); anything further off (no
// length, rows alike, a scale, a shear, a mirror image) is no state a unit can be in and is refused,
// rather than made into a rotation its sender never had. The physics library stops the process on
// a rotation it cannot make orthonormal, and on a place whose cell of its space does not fit an
// integer: neither may come from a peer.

#include <iosfwd>

#include "foundation/math/matrix.h"

namespace game_message {

// How far each element of R Rᵀ may be from the identity's.
constexpr double ROTATION_TOLERANCE = 0.01;
// Below this every element is float rounding: the rotation is taken as it came.
constexpr double ROTATION_ROUNDING = 1.0e-6;
// The largest coordinate of a place, far beyond every level (the largest is 24000 across).
constexpr float MAX_COORDINATE = 1.0e6f;

constexpr const char* NOT_A_ROTATION = "rotation not a rotation";
constexpr const char* OUTSIDE_THE_WORLD = "place outside the world";

// Null when the place is within the world (every coordinate within MAX_COORDINATE); else why not.
const char* checkPlace(const vec3_c& _place);

// Null when _m may be taken (its rotation part then orthonormal, its place unchanged); else why
// not, and _m is left as it came.
const char* checkTransform(mat4x3_c& _m);

// Null when the head of the object record in _record (after its type and uid) cannot be read, which
// the object's own reading refuses, or when the transform it holds may be taken; else why not.
const char* checkRecordTransform(std::istream& _record);

}  // namespace game_message
