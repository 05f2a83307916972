#include "game/objects/net/peer_transform.h"

#include <cmath>
#include <istream>

#include "game/objects/core/game_object.h"

namespace game_message {

namespace {

struct row_s {
  double x, y, z;
};

double dot(const row_s& _a, const row_s& _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z; }

row_s cross(const row_s& _a, const row_s& _b)
{
  return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}

row_s minus(const row_s& _a, const row_s& _b, double _k) { return {_a.x - _b.x * _k, _a.y - _b.y * _k, _a.z - _b.z * _k}; }

row_s unit(const row_s& _a)
{
  const double k = 1.0 / std::sqrt(dot(_a, _a));
  return {_a.x * k, _a.y * k, _a.z * k};
}

}  // namespace

const char* checkPlace(const vec3_c& _place)
{
  const bool within = std::fabs(_place.x) <= MAX_COORDINATE && std::fabs(_place.y) <= MAX_COORDINATE &&
                      std::fabs(_place.z) <= MAX_COORDINATE;
  return within ? nullptr : OUTSIDE_THE_WORLD;
}

const char* checkTransform(mat4x3_c& _m)
{
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i)
    if (!std::isfinite(_m.data()[i])) return "value not finite";
  if (const char* why = checkPlace(_m.getTranslation())) return why;
  row_s r[3];
  for (int i = 0; i < 3; ++i) r[i] = {_m.getRow(i).x, _m.getRow(i).y, _m.getRow(i).z};
  // Rows of unit length at right angles to each other, within the tolerance...
  double worst = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) worst = std::fmax(worst, std::fabs(dot(r[i], r[j]) - (i == j ? 1.0 : 0.0)));
  if (!(worst <= ROTATION_TOLERANCE)) return NOT_A_ROTATION;
  // ...turning the right way round: a mirror image has the lengths and angles of a rotation too.
  if (dot(cross(r[0], r[1]), r[2]) <= 0.0) return NOT_A_ROTATION;
  if (worst <= ROTATION_ROUNDING) return nullptr;
  // Gram-Schmidt: the first row's direction, the second made square to it, the third their cross.
  const row_s x = unit(r[0]);
  const row_s y = unit(minus(r[1], x, dot(r[1], x)));
  const row_s rows[3] = {x, y, cross(x, y)};
  for (int i = 0; i < 3; ++i) _m.getRow(i).set(float(rows[i].x), float(rows[i].y), float(rows[i].z));
  return nullptr;
}

const char* checkRecordTransform(std::istream& _record)
{
  game_object_c::record_head_s head;
  if (!game_object_c::readRecordHead(_record, head)) return nullptr;
  return checkTransform(head.transform);
}

}  // namespace game_message
