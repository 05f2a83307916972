#pragma once
// Clip planes on devices without user clip planes: the plane is folded into the projection as an
// oblique near plane, so that depth 0 in clip space lies on the plane.

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

// _projection x N, where N is the identity with its third column replaced by the world-space
// plane carried into clip space (plane x transpose(inverse(view x projection))). Clip-space z of
// a world point then equals its signed distance term to the plane; x, y and w are unchanged.
mat4x4_c getObliqueProjection(const mat4x4_c& _view, const mat4x4_c& _projection, const vec4_c& _plane);
