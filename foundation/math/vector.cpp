/*
 * Builds a direction from Euler angles, rotates and transforms three-component vectors in place,
 * and streams vectors as text. Rotation by angles chains three single-axis turns, while the
 * quaternion form works from one closed formula. Old components are kept until nothing needs them.
 */
#include "foundation/math/vector.h"

#include <istream>
#include <ostream>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quat.h"

// Equals (0, 0, 1) put through rotate(_angles): the bank turns about Z, which leaves that vector
// alone, so b is not read.
vec3_c::vec3_c(const hpb_c& _angles)
{
  float sh, ch, sp, cp;
  sinCos(_angles.h, sh, ch);
  sinCos(_angles.p, sp, cp);
  x = cp * sh;
  y = -sp;
  z = cp * ch;
}

void vec3_c::rotate(int _axis, float _angle)
{
  if (_angle == 0.0f) return;
  float s, c;
  switch (_axis) {
    case X: {
      sinCos(_angle, s, c);
      // The new y waits in ny because the z line still needs the old one. A quarter turn takes (0,
      // 1, 0) to about (0, 0, 1).
      const float ny = y * c - z * s;
      z = y * s + z * c;
      y = ny;
      break;
    }
    case Y: {
      sinCos(_angle, s, c);
      const float nx = x * c + z * s;
      z = z * c - x * s;
      x = nx;
      break;
    }
    case Z: {
      sinCos(_angle, s, c);
      const float nx = x * c - y * s;
      y = x * s + y * c;
      x = nx;
      break;
    }
    default:
      break;
  }
}

void vec3_c::rotate(const hpb_c& _angles)
{
  rotate(Z, _angles.b);
  rotate(X, _angles.p);
  rotate(Y, _angles.h);
}

void vec3_c::rotate(const quat_c& _q)
{
  const vec3_c u(_q.b, _q.c, _q.d);
  const float uv2 = 2.0f * dot(u, *this);
  // This is a*a - |u|^2 rewritten for a unit quaternion; with any other length the result is not a
  // pure rotation.
  const float vScale = 2.0f * _q.a * _q.a - 1.0f;
  const float crossScale = 2.0f * _q.a;
  const vec3_c uxv = cross(u, *this);
  x = uv2 * u.x + vScale * x + crossScale * uxv.x;
  y = uv2 * u.y + vScale * y + crossScale * uxv.y;
  z = uv2 * u.z + vScale * z + crossScale * uxv.z;
}

void vec3_c::setProduct(const vec3_c& _v, const mat3x3_c& _m)
{
  // Copies allow _v to be this, whose x is overwritten before y and z are computed.
  const float vx = _v.x, vy = _v.y, vz = _v.z;
  x = vx * _m.a + vy * _m.e + vz * _m.i;
  y = vx * _m.b + vy * _m.f + vz * _m.j;
  z = vx * _m.c + vy * _m.g + vz * _m.k;
}

void vec3_c::setProduct(const vec3_c& _v, const mat4x3_c& _m)
{
  const float vx = _v.x, vy = _v.y, vz = _v.z;
  x = vx * _m.a + vy * _m.e + vz * _m.i + _m.x;
  y = vx * _m.b + vy * _m.f + vz * _m.j + _m.y;
  z = vx * _m.c + vy * _m.g + vz * _m.k + _m.z;
}

std::ostream& operator<<(std::ostream& _out, const vec3_c& _v)
{
  return _out << _v.x << ' ' << _v.y << ' ' << _v.z;
}

std::istream& operator>>(std::istream& _in, vec3_c& _v)
{
  return _in >> _v.x >> _v.y >> _v.z;
}

std::istream& operator>>(std::istream& _in, vec2_c& _v)
{
  return _in >> _v.x >> _v.y;
}
