/*
 * Generates the vertices of simple shapes centred on the y axis, with sizes and step counts as
 * input. Each builder first checks its arguments and returns false with mesh and name untouched if
 * they are refused; otherwise it clears the mesh to its primitive type, writes a name that holds
 * the parameters and appends the vertices. The quad and the teapot are indexed triangles and the
 * box plain triangles, while sphere, cylinder, cone and torus are each one long strip, so the
 * order of their vertices decides which way the surface faces.
 */
#include "scene/primitive_meshes.h"

#include <cmath>

#include "foundation/text/string.h"
#include "scene/bezier_patch.h"
#include "scene/mesh.h"
#include "scene/teapot_data.h"

namespace {

// %g keeps six significant digits, so sizes that differ only beyond them give the same name.
const char* const quadNameFormat = "(quad s=%g g=%d)";
const char* const boxNameFormat = "(box e=%gx%gx%g)";
const char* const sphereNameFormat = "(sphere r=%g s=%dx%d)";
const char* const cylinderNameFormat = "(cylinder r=%g h=%g s=%dx%d)";
const char* const coneNameFormat = "(cone r=%g h=%g s=%dx%d)";
// The first radius is that of the tube, not of the hole: tube 1 and ring 3 leave a hole of radius
// 2 but are named ir=1 or=3.
const char* const torusNameFormat = "(torus ir=%g or=%g s=%dx%d)";
const char* const teapotNameFormat = "(teapot s=%dx%d)";

const float twoPi = 6.2831855f;
const float pi = 3.1415927f;
const float halfPi = 1.5707964f;
const float threeHalvesPi = 4.712389f;

// Sine and cosine in extended precision, stored as floats.
struct angle_s {
  float s;
  float c;
};

angle_s angleOf(float _a)
{
  const long double a = _a;
  return {float(std::sin(a)), float(std::cos(a))};
}

// The angle of step _j of _count around a full turn; the last step is 0 exactly so that rings
// close without a gap.
angle_s ringAngle(int _j, int _count, float _step)
{
  // Multiplying out the last step would give the float 2 pi, whose sine is about 1.7e-7 and not 0.
  return angleOf(_j == _count ? 0.0f : float(_j) * _step);
}

// True for a positive number (a NaN is refused as well).
bool positive(float _v) { return _v > 0.0f; }

// True when a mesh of _vertices vertices (counted in doubles, so that no product of counts
// overflows) stays within primitiveMaximumVertices.
bool fits(double _vertices) { return _vertices <= primitiveMaximumVertices; }

// Keeps positions and normals the same length, one normal for each position; the normal is stored
// as given, not normalised.
void addVertex(q7e::mesh_c& _mesh, const vec3_c& _position, const vec3_c& _normal)
{
  _mesh.positions.push_back(_position);
  _mesh.normals.push_back(_normal);
}

// Centre and rim of a cap at height _y: the bottom cap runs centre then rim, the top cap rim then
// centre, so that both face outwards.
void addCap(q7e::mesh_c& _mesh, float _radius, float _y, int _s, bool _top)
{
  const float step = twoPi / float(_s);
  const vec3_c normal(0.0f, _top ? 1.0f : -1.0f, 0.0f);
  const vec3_c centre(0.0f, _y, 0.0f);
  for (int j = 0; j <= _s; ++j) {
    const angle_s phi = ringAngle(j, _s, step);
    const vec3_c rim(_radius * phi.s, _y, -_radius * phi.c);
    // At angle 0 the bottom cap thus ends on its rim and the top cap starts on its rim, which is
    // where the side's bands start and end. The strip can run from cap to side to cap through
    // triangles without area.
    addVertex(_mesh, _top ? rim : centre, normal);
    addVertex(_mesh, _top ? centre : rim, normal);
  }
}

}  // namespace

bool buildQuadMesh(float _size, int _segments, q7e::mesh_c& _mesh, std::string& _name)
{
  // The segment test also keeps the divisions below from dividing by zero. Ten segments need 11 x
  // 11 = 121 vertices.
  if (!positive(_size) || _segments <= 0 || !fits((_segments + 1.0) * (_segments + 1.0))) return false;
  _mesh.clear(PRIMITIVE_TRIANGLES);
  _name = formatString(quadNameFormat, double(_size), _segments);

  const float step = (1.0f / float(_segments)) * _size;
  const float uvStep = 1.0f / float(_segments);
  // Rows run from +z to -z while v grows from 0, which is why the binormal is -z; the tangent
  // follows u along +x.
  float z = _size / 2.0f;
  float v = 0.0f;
  for (int r = 0; r <= _segments; ++r) {
    // Restarting x in each row gives every row the same column positions, rounding included, so
    // the columns stay straight.
    float x = -_size / 2.0f;
    float u = 0.0f;
    for (int c = 0; c <= _segments; ++c) {
      _mesh.positions.push_back(vec3_c(x, 0.0f, z));
      _mesh.tangents.push_back(vec3_c(1.0f, 0.0f, 0.0f));
      _mesh.binormals.push_back(vec3_c(0.0f, 0.0f, -1.0f));
      _mesh.normals.push_back(vec3_c(0.0f, 1.0f, 0.0f));
      _mesh.uvs[0].push_back(vec2_c(u, v));
      x += step;
      u += uvStep;
    }
    z -= step;
    v += uvStep;
  }

  const uint32_t w = uint32_t(_segments) + 1;
  for (uint32_t r = 0; r < uint32_t(_segments); ++r) {
    for (uint32_t c = 0; c < uint32_t(_segments); ++c) {
      // a and b lie on row r, d and e below them on the next row. With 2 segments w is 3, so r =
      // 1, c = 0 gives 3, 4, 6, 7 and the triangles (3, 7, 6) and (3, 4, 7), both
      // counter-clockwise seen from above, in line with the +y normal.
      const uint32_t a = r * w + c, b = a + 1, d = a + w, e = d + 1;
      const uint32_t triangles[6] = {a, e, d, a, b, e};
      _mesh.indices.insert(_mesh.indices.end(), triangles, triangles + 6);
    }
  }
  return true;
}

bool buildBoxMesh(const vec3_c& _extent, q7e::mesh_c& _mesh, std::string& _name)
{
  if (!positive(_extent.x) || !positive(_extent.y) || !positive(_extent.z)) return false;
  _mesh.clear(PRIMITIVE_TRIANGLES);
  _name = formatString(boxNameFormat, double(_extent.x), double(_extent.y), double(_extent.z));

  const float hx = _extent.x / 2.0f, hy = _extent.y / 2.0f, hz = _extent.z / 2.0f;
  vec3_c corners[8];
  // Corners 0 to 3 lie on the -x side and 4 to 7 on the +x side; corner 5, for example, is (hx,
  // -hy, hz).
  for (int k = 0; k < 8; ++k) {
    const bool high = k >= 4;
    const bool top = k == 2 || k == 3 || k == 6 || k == 7;
    const bool front = k == 1 || k == 2 || k == 5 || k == 6;
    corners[k].set(high ? hx : -hx, top ? hy : -hy, front ? hz : -hz);
  }
  // Each row goes round its face counter-clockwise seen from outside, and row f belongs to row f
  // of the normals; change the two tables together.
  static const int faces[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {7, 6, 5, 4},
                                  {4, 5, 1, 0}, {5, 6, 2, 1}, {7, 4, 0, 3}};
  static const float normals[6][3] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const vec3_c normal(normals[f][0], normals[f][1], normals[f][2]);
    // Two triangles, 0 1 3 and 1 2 3, which split the face along its 1-3 diagonal. The box has 36
    // vertices, since corners are not shared between faces with different normals.
    for (int k : {0, 1, 3, 1, 2, 3}) addVertex(_mesh, corners[faces[f][k]], normal);
  }
  return true;
}

bool buildSphereMesh(float _radius, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name)
{
  // Each of the _t bands holds _s + 1 pairs: 16 by 8 steps make 2 x 17 x 8 = 272 vertices.
  if (!positive(_radius) || _s <= 0 || _t <= 0 || !fits(2.0 * (_s + 1.0) * _t)) return false;
  _mesh.clear(PRIMITIVE_TRIANGLE_STRIP);
  _name = formatString(sphereNameFormat, double(_radius), _s, _t);

  const float dPhi = twoPi / float(_s);
  const float dTheta = pi / float(_t);
  // A band ends at angle 0 on its lower ring, where the next band begins, so the strip goes on
  // without a visible joining triangle. The even number of vertices in a band keeps the facing of
  // the next one.
  for (int i = 0; i < _t; ++i) {
    const float theta0 = float(i) * dTheta;
    const angle_s rings[2] = {angleOf(theta0), angleOf(theta0 + dTheta)};
    for (int j = 0; j <= _s; ++j) {
      const angle_s phi = ringAngle(j, _s, dPhi);
      for (const angle_s& theta : rings) {
        // The angle turns towards -x here, but towards +x on cylinder and cone. The pairs here run
        // top to bottom and theirs bottom to top, so both orders face outwards. As n has length 1,
        // it also serves as the direction to scale by the radius.
        const vec3_c n(-phi.s * theta.s, theta.c, -phi.c * theta.s);
        addVertex(_mesh, n * _radius, n);
      }
    }
  }
  return true;
}

bool buildCylinderMesh(float _radius, float _height, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name)
{
  if (!positive(_radius) || !positive(_height) || _s <= 0 || _t <= 0) return false;
  // The 2 added to _t stands for the two caps, which have as many vertices as a band each.
  if (!fits(2.0 * (_s + 1.0) * (_t + 2.0))) return false;
  _mesh.clear(PRIMITIVE_TRIANGLE_STRIP);
  _name = formatString(cylinderNameFormat, double(_radius), double(_height), _s, _t);

  addCap(_mesh, _radius, -_height / 2.0f, _s, false);
  const float step = twoPi / float(_s);
  float y0 = -_height / 2.0f;
  const float dy = _height / float(_t);
  for (int band = 0; band < _t; ++band) {
    for (int j = 0; j <= _s; ++j) {
      const angle_s phi = ringAngle(j, _s, step);
      const vec3_c normal(phi.s, 0.0f, -phi.c);
      addVertex(_mesh, vec3_c(_radius * phi.s, y0, -_radius * phi.c), normal);
      addVertex(_mesh, vec3_c(_radius * phi.s, y0 + dy, -_radius * phi.c), normal);
    }
    y0 += dy;
  }
  // Takes the summed y0 rather than _height / 2, so that the cap meets the last band exactly even
  // when the steps have rounded.
  addCap(_mesh, _radius, y0, _s, true);
  return true;
}

bool buildConeMesh(float _radius, float _height, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name)
{
  if (!positive(_radius) || !positive(_height) || _s <= 0 || _t <= 0) return false;
  // Only one cap is added to the bands, as the side closes in a point.
  if (!fits(2.0 * (_s + 1.0) * (_t + 1.0))) return false;
  _mesh.clear(PRIMITIVE_TRIANGLE_STRIP);
  _name = formatString(coneNameFormat, double(_radius), double(_height), _s, _t);

  addCap(_mesh, _radius, -_height / 2.0f, _s, false);
  const float step = twoPi / float(_s);
  float r = _radius;
  float y = -_height / 2.0f;
  const float dr = (1.0f / float(_t)) * _radius;
  const float dy = (1.0f / float(_t)) * _height;
  // Rise of the side's normal for each unit outwards. With radius 1 and height 2, k is 0.5 and the
  // normalised normal points about 0.894 outwards and 0.447 up, the same at all heights.
  const float k = _radius / _height;
  for (int band = 0; band < _t; ++band) {
    for (int j = 0; j <= _s; ++j) {
      const angle_s phi = ringAngle(j, _s, step);
      // Normalised with the squares summed as sin² + cos² + k² (a different order moves the
      // last bit of about one normal in nine).
      vec3_c normal(phi.s, k, -phi.c);
      const float squareLength = phi.s * phi.s + phi.c * phi.c + k * k;
      double factor;
      if (normalizingFactor(squareLength, factor))
        normal = vec3_c(float(phi.s * factor), float(k * factor), float(-phi.c * factor));
      addVertex(_mesh, vec3_c(r * phi.s, y, -r * phi.c), normal);
      addVertex(_mesh, vec3_c((r - dr) * phi.s, y + dy, -(r - dr) * phi.c), normal);
    }
    r -= dr;
    y += dy;
  }
  return true;
}

bool buildTorusMesh(float _tubeRadius, float _ringRadius, int _s, int _t, q7e::mesh_c& _mesh, std::string& _name)
{
  // Written as a negated <= so that a NaN ring radius is refused as well. The bound keeps the tube
  // from crossing the y axis.
  if (!positive(_tubeRadius) || !(_tubeRadius <= _ringRadius) || _s <= 0 || _t <= 0) return false;
  if (!fits(2.0 * (_s + 1.0) * _t)) return false;
  _mesh.clear(PRIMITIVE_TRIANGLE_STRIP);
  _name = formatString(torusNameFormat, double(_tubeRadius), double(_ringRadius), _s, _t);

  const float dBeta = twoPi / float(_t);
  const float dAlpha = twoPi / float(_s);
  float beta0 = 0.0f;
  // Sine and cosine of angle 0. Each band then takes over b1 as its b0, so that neighbouring bands
  // use identical values for their common ring.
  angle_s b0{0.0f, 1.0f};
  for (int i = 0; i < _t; ++i) {
    const float beta1 = beta0 + dBeta;
    const angle_s b1 = angleOf(beta1);
    for (int k = 1; k <= _s + 1; ++k) {
      const angle_s alpha = angleOf(float(k) * dAlpha);
      // Distance of the vertex from the y axis: with tube 1 and ring 3 it runs between 2 and 4.
      const float q = alpha.c * _tubeRadius + _ringRadius;
      // The further ring comes first, which makes the triangles face outwards as alpha grows.
      for (const angle_s& beta : {b1, b0}) {
        addVertex(_mesh, vec3_c(q * beta.c, _tubeRadius * alpha.s, q * beta.s),
                  vec3_c(alpha.c * beta.c, alpha.s, alpha.c * beta.s));
      }
    }
    beta0 = beta1;
    b0 = b1;
  }
  return true;
}

namespace {

// Patch _p of the teapot with each point (x, y, z) used as (x, z, y): the height becomes y.
bezier_patch_c teapotPatch(int _p)
{
  bezier_patch_c patch;
  for (int k = 0; k < 16; ++k) {
    const float* p = teapot_data::points[teapot_data::patches[_p][k]];
    patch.points[k].set(p[0], p[2], p[1]);
  }
  return patch;
}

// Vertices on the vertical axis get the pole normal (the patch tangents vanish there).
void setPoleNormals(q7e::mesh_c& _mesh, const vec3_c& _normal)
{
  // The test is for exactly 0, so it finds only vertices that the patch puts right on the axis.
  for (size_t v = 0; v < _mesh.positions.size(); ++v)
    if (_mesh.positions[v].x == 0.0f && _mesh.positions[v].z == 0.0f) _mesh.normals[v] = _normal;
}

// Indices into the patch table: the patches before teapotRevolvedPatches are quarters to be
// turned, the rest are halves to be mirrored.
const int teapotLidPole = 3;
const int teapotBottom = 5;
const int teapotRevolvedPatches = 6;

}  // namespace

bool buildTeapotMesh(int _s, int _t, q7e::mesh_c& _mesh, std::string& _name)
{
  // The 32 pieces fit a table of 10 patches: 6 turned ones in 4 places and 4 mirrored ones in 2
  // make 24 + 8. A different table needs a different factor.
  if (_s < 1 || _t < 1 || !fits(32.0 * (_s + 1.0) * (_t + 1.0))) return false;
  _mesh.clear(PRIMITIVE_TRIANGLES);
  _name = formatString(teapotNameFormat, _s, _t);

  // Rim, body, lid and bottom: one quarter, turned about y to four places (0, pi/2, 3pi/2, pi:
  // the turns add up).
  for (int p = 0; p < teapotRevolvedPatches; ++p) {
    q7e::mesh_c quarter;
    tessellateBezierPatch(teapotPatch(p), quarter, _s, _t);
    // Done before the turns, so the three turned copies take over the corrected normals, which a
    // turn about y leaves upright.
    if (p == teapotLidPole) setPoleNormals(quarter, vec3_c(0.0f, 1.0f, 0.0f));
    if (p == teapotBottom) setPoleNormals(quarter, vec3_c(0.0f, -1.0f, 0.0f));
    _mesh.append(quarter);
    for (float angle : {halfPi, pi, threeHalvesPi}) {
      mat3x3_c turn;
      turn.setRotation(vec3_c::Y, angle);
      // Turns quarter in place, on top of the earlier turns: pi/2, then pi/2 + pi = 3pi/2, then
      // 3pi/2 + 3pi/2 = 3pi, the same place as pi.
      quarter.transform(turn, false);
      _mesh.append(quarter);
    }
  }

  // Handle and spout: one half, then its mirror image across z = 0 with the winding reversed.
  for (int p = teapotRevolvedPatches; p < teapot_data::PATCH_COUNT; ++p) {
    bezier_patch_c patch = teapotPatch(p);
    q7e::mesh_c half;
    tessellateBezierPatch(patch, half, _s, _t);
    _mesh.append(half);

    // Changes the control points only after the first half has been tessellated and appended.
    for (vec3_c& point : patch.points) point.z = -point.z;
    q7e::mesh_c mirrored;
    tessellateBezierPatch(patch, mirrored, _s, _t);
    // Mirroring flips the direction of a normal worked out from the patch's tangents, so it is
    // turned back here; swapping two indices of each triangle does the same for the winding.
    for (vec3_c& n : mirrored.normals) n = -n;
    for (size_t k = 0; k + 2 < mirrored.indices.size(); k += 3) std::swap(mirrored.indices[k + 1], mirrored.indices[k + 2]);
    _mesh.append(mirrored);
  }
  return true;
}
