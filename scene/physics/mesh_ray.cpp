#include "scene/physics/mesh_ray.h"

// Transform geometries are marked deprecated by the library (in favour of body offsets), but they
// also place geometries without a body, which body offsets cannot.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <algorithm>
#include <cmath>

namespace {

struct dvec_s {
  double x, y, z;
};

dvec_s operator+(const dvec_s& _a, const dvec_s& _b) { return {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z}; }
dvec_s operator-(const dvec_s& _a, const dvec_s& _b) { return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z}; }
dvec_s operator*(const dvec_s& _a, double _k) { return {_a.x * _k, _a.y * _k, _a.z * _k}; }
double dot(const dvec_s& _a, const dvec_s& _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z; }
dvec_s cross(const dvec_s& _a, const dvec_s& _b) {
  return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}
double length(const dvec_s& _a) { return std::sqrt(dot(_a, _a)); }
double largestCoordinate(const dvec_s& _a) { return std::max({std::fabs(_a.x), std::fabs(_a.y), std::fabs(_a.z)}); }
dvec_s fromLibrary(const dReal* _v) { return {double(_v[0]), double(_v[1]), double(_v[2])}; }

// A placement: p' = R p + t.
struct pose_s {
  dReal rotation[12];
  dvec_s translation;

  dvec_s turn(const dvec_s& _v) const {
    const dReal* r = rotation;
    return {r[0] * _v.x + r[1] * _v.y + r[2] * _v.z, r[4] * _v.x + r[5] * _v.y + r[6] * _v.z,
            r[8] * _v.x + r[9] * _v.y + r[10] * _v.z};
  }
  dvec_s place(const dvec_s& _v) const { return turn(_v) + translation; }
};

bool isWrapped(dGeomID _geom) { return dGeomGetClass(_geom) == dGeomTransformClass; }

dGeomID innerGeom(dGeomID _geom) { return isWrapped(_geom) ? dGeomTransformGetGeom(_geom) : _geom; }

// Where the frame a wrapped geometry's own placement is given in lies in the world: the
// transform geometry's placement; the world itself for a geometry that is not wrapped.
pose_s outerPose(dGeomID _geom) {
  pose_s pose;
  for (int n = 0; n < 12; ++n) pose.rotation[n] = n % 5 == 0 ? 1 : 0;
  pose.translation = {0, 0, 0};
  if (!isWrapped(_geom)) return pose;
  std::copy(dGeomGetRotation(_geom), dGeomGetRotation(_geom) + 12, pose.rotation);
  pose.translation = fromLibrary(dGeomGetPosition(_geom));
  return pose;
}

struct ray_s {
  dvec_s start, direction;  // the direction has unit length
  double length;
};

// The plane of the triangle meets the ray, and that point lies inside the triangle or within
// _slack of its edges: the distance along the ray.
bool crossesTriangle(const ray_s& _ray, const dvec_s (&_corner)[3], double _slack, double& _distance) {
  const dvec_s normal = cross(_corner[1] - _corner[0], _corner[2] - _corner[0]);
  const double area = length(normal);
  if (!(area > 0)) return false;
  const double facing = dot(normal, _ray.direction);
  // A ray in the triangle's plane crosses it nowhere in particular.
  if (!(std::fabs(facing) > 1e-9 * area)) return false;
  const double t = dot(normal, _corner[0] - _ray.start) / facing;
  if (!(t >= 0 && t <= _ray.length)) return false;
  const dvec_s point = _ray.start + _ray.direction * t;
  for (int k = 0; k < 3; ++k) {
    const dvec_s& from = _corner[k];
    const dvec_s edge = _corner[(k + 1) % 3] - from;
    const double edgeLength = length(edge);
    if (!(edgeLength > 0)) return false;
    // The distance of the point from the edge's line, positive on the triangle's side.
    const double inside = dot(cross(edge, point - from), normal) / (area * edgeLength);
    if (inside < -_slack) return false;
  }
  _distance = t;
  return true;
}

}  // namespace

bool findRayHitOnMeshSeam(dGeomID _ray, dGeomID _mesh, dGeomID _probe, dContactGeom& _hit) {
  const dGeomID ray = innerGeom(_ray), mesh = innerGeom(_mesh);
  if (!ray || !mesh || dGeomGetClass(ray) != dRayClass || dGeomGetClass(mesh) != dTriMeshClass) return false;
  const int triangles = dGeomTriMeshGetTriangleCount(mesh);
  if (triangles <= 0) return false;

  dVector3 start, direction;
  dGeomRayGet(ray, start, direction);
  const pose_s rayPose = outerPose(_ray);
  ray_s line;
  line.start = rayPose.place(fromLibrary(start));
  line.direction = rayPose.turn(fromLibrary(direction));
  line.length = double(dGeomRayGetLength(ray));
  const double directionLength = length(line.direction);
  if (!(directionLength > 0) || !std::isfinite(directionLength) || !(line.length > 0) ||
      !std::isfinite(largestCoordinate(line.start)))
    return false;
  line.direction = line.direction * (1.0 / directionLength);

  // The library tests in single precision where the mesh's own vertices lie: its rounding grows
  // with the coordinates of the ray's ends there and in the world.
  const dvec_s end = line.start + line.direction * line.length;
  const dvec_s meshOrigin = fromLibrary(dGeomGetPosition(_mesh));
  const double size = std::max({largestCoordinate(line.start), largestCoordinate(end),
                                largestCoordinate(line.start - meshOrigin), largestCoordinate(end - meshOrigin)});
  const double nudge = std::max(mesh_ray::MIN_NUDGE, size * mesh_ray::NUDGE_SHARE);

  // Two directions across the ray: along the axis it runs least along, made square to it.
  const double ax = std::fabs(line.direction.x), ay = std::fabs(line.direction.y), az = std::fabs(line.direction.z);
  const dvec_s axis = ax <= ay && ax <= az ? dvec_s{1, 0, 0} : ay <= az ? dvec_s{0, 1, 0} : dvec_s{0, 0, 1};
  dvec_s across = cross(line.direction, axis);
  across = across * (1.0 / length(across));
  const dvec_s across2 = cross(line.direction, across);

  int firstContact = 0, backfaceCull = 0;
  dGeomRayGetParams(ray, &firstContact, &backfaceCull);
  dGeomRaySetParams(_probe, firstContact, backfaceCull);
  dGeomRaySetClosestHit(_probe, dGeomRayGetClosestHit(ray));
  dGeomRaySetLength(_probe, dReal(line.length));

  const pose_s meshPose = outerPose(_mesh);
  for (int n = 0; n < mesh_ray::NUDGES; ++n) {
    // Four ways a quarter turn apart, turned off the axes and the diagonals of a grid: whatever
    // triangles meet at a corner, one way leads into one of them, and at least one of any two
    // leads off an edge into the mesh.
    const double angle = 0.4 + n * (M_PI / 2);
    const dvec_s from = line.start + (across * std::cos(angle) + across2 * std::sin(angle)) * nudge;
    dGeomRaySet(_probe, dReal(from.x), dReal(from.y), dReal(from.z), dReal(line.direction.x),
                dReal(line.direction.y), dReal(line.direction.z));
    dContactGeom found;
    if (dCollide(_probe, _mesh, 1, &found, sizeof found) != 1) continue;
    // The mesh comes second: the library names its triangle on that side.
    const int index = found.side2;
    if (index < 0 || index >= triangles) continue;
    dVector3 v[3];
    dGeomTriMeshGetTriangle(mesh, index, &v[0], &v[1], &v[2]);
    const dvec_s corner[3] = {meshPose.place(fromLibrary(v[0])), meshPose.place(fromLibrary(v[1])),
                              meshPose.place(fromLibrary(v[2]))};
    double distance = 0;
    if (!crossesTriangle(line, corner, nudge * mesh_ray::SLACK_SHARE, distance)) continue;
    const dvec_s point = line.start + line.direction * distance;
    _hit = found;
    _hit.pos[0] = dReal(point.x), _hit.pos[1] = dReal(point.y), _hit.pos[2] = dReal(point.z);
    _hit.depth = dReal(distance);
    _hit.g1 = _ray;
    _hit.g2 = _mesh;
    return true;
  }
  return false;
}
