#include "foundation/math/euler.h"

#include <algorithm>
#include <cmath>
#include <istream>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

namespace {

float clampedAsin(float _v) { return std::asin(std::clamp(_v, -1.0f, 1.0f)); }
float clampedAcos(float _v) { return std::acos(std::clamp(_v, -1.0f, 1.0f)); }

// Angles of a rotation block given by its rows.
hpb_c anglesOfRows(const float* _r0, const float* _r1, const float* _r2)
{
  hpb_c out;
  out.p = clampedAsin(-_r2[1]);
  if (1.0f - std::fabs(_r2[1]) > math_limits::EPSILON) {
    const float k = 1.0f / std::cos(out.p);
    out.h = clampedAcos(_r2[2] * k);
    if (_r2[0] < 0.0f) out.h = -out.h;
    out.b = std::atan2(_r0[1] * k, _r1[1] * k);
  } else {
    // Looking straight up or down: heading and bank turn about the same axis, so the heading is
    // set to 0 and the bank carries the whole turn. The second column is (nearly) zero here, so
    // the bank is read from the first column, where rows 0 and 1 hold (cos b, -sin b).
    out.h = 0.0f;
    out.b = std::atan2(-_r1[0], _r0[0]);
  }
  return out;
}

}  // namespace

hpb_c::hpb_c(const vec3_c& _direction)
{
  const double dx = _direction.x, dy = _direction.y, dz = _direction.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  h = p = b = 0.0f;
  if (length <= static_cast<double>(math_limits::EPSILON)) return;
  const float nx = static_cast<float>(dx / length);
  const float ny = static_cast<float>(dy / length);
  const float nz = static_cast<float>(dz / length);
  p = clampedAsin(-ny);
  if (1.0f - std::fabs(ny) > math_limits::EPSILON) {
    h = clampedAcos(nz / std::cos(p));
    if (nx < 0.0f) h = -h;
  }
}

hpb_c::hpb_c(const mat3x3_c& _m) : hpb_c(anglesOfRows(&_m.a, &_m.e, &_m.i)) {}

hpb_c::hpb_c(const mat4x3_c& _m) : hpb_c(anglesOfRows(&_m.a, &_m.e, &_m.i)) {}

hpb_c::hpb_c(const mat4x4_c& _m) : hpb_c(anglesOfRows(&_m.a, &_m.e, &_m.i)) {}

std::istream& operator>>(std::istream& _in, hpb_c& _angles)
{
  float h, p, b;
  if (_in >> h >> p >> b) _angles.set(h * DEG_TO_RAD_F, p * DEG_TO_RAD_F, b * DEG_TO_RAD_F);
  return _in;
}
