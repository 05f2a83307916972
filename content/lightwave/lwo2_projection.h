#pragma once
// Texture projections of LightWave surfaces: how a texture block places its image (planar,
// cylindrical, spherical or cubic around an axis) and the texture coordinates that follow from it
// for the vertices of a polygon, corrected across the seam of cylinders and spheres.

#include <cstddef>

#include "foundation/math/vector.h"

namespace q7e {
class mesh_c;
}

class lwo2_projection_c {
public:
  enum kind_e { UV_MAP = 0, PLANAR = 1, CYLINDRICAL = 2, SPHERICAL = 3, CUBIC = 4 };
  enum axis_e { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2 };

  vec3_c centre{0.0f, 0.0f, 0.0f};
  vec3_c rotation{0.0f, 0.0f, 0.0f};  // heading, pitch, bank in radians
  vec3_c size{1.0f, 1.0f, 1.0f};
  int kind = UV_MAP;
  int axis = AXIS_Z;
  float wrapWidth = 1.0f;
  float wrapHeight = 1.0f;

  // Kind and axis equal, every float closer than FLT_EPSILON.
  bool operator==(const lwo2_projection_c& _other) const;
  bool operator!=(const lwo2_projection_c& _other) const { return !(*this == _other); }
};

// Neighbouring u values this far apart or farther lie across the seam of a cylinder or sphere.
constexpr float LWO2_SEAM_GAP = 0.8125f;

// Fills texture-coordinate set _set of every whole triangle of an unindexed triangle list from
// its positions. The set is sized to the positions first (new entries 0); a set outside 0..7
// is left alone.
void projectTriangles(q7e::mesh_c& _mesh, int _set, const lwo2_projection_c& _projection);

// Fills _uvs[0.._count) for the vertices of one polygon. Nothing is written for the UV-map kind
// or a polygon of fewer than three vertices.
void projectTextureCoordinates(const lwo2_projection_c& _projection, const vec3_c* _positions, size_t _count,
                               vec2_c* _uvs);

// (u, v) of one position; the normal chooses the planar row of the cubic kind.
vec2_c projectVertex(const vec3_c& _position, const lwo2_projection_c& _projection, const vec3_c& _normal);

// An angle in [0, 2 pi): 0 when both are 0, else -atan2(a, b) made positive.
float headingAngle(float _a, float _b);
// Heading of (a, b) and pitch atan(c / |(a, b)|); on the axis heading 0 and pitch 0 or +-pi/2.
void headingPitchAngles(float _a, float _c, float _b, float& _heading, float& _pitch);
// 0, 1 or 2: the largest absolute component; x wins a tie with y, z wins a tie with x or y.
int dominantAxis(const vec3_c& _normal);
