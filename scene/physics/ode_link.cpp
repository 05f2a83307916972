#include "scene/physics/ode_link.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "foundation/text/told_line.h"

namespace ode_link {

namespace {

// The library's informational messages go to the log stream; its errors keep their handlers.
void logMessage(int _number, const char* _format, va_list _args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, _format, _args);
  // The library may say the same at every step of the world: told once, and a few a second.
  static told_lines_c lines("physics library messages", std::clog);
  lines.tell("physics library message " + std::to_string(_number) + ": " + text);
}

}  // namespace

void ensureStarted() {
  static std::once_flag once;
  std::call_once(once, [] {
    dInitODE2(0);
    dSetMessageHandler(&logMessage);
  });
}

void toLibraryRotation(const mat3x3_c& _m, dMatrix3 _out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) _out[4 * r + c] = _m.getRow(c).data()[r];
    _out[4 * r + 3] = 0;
  }
}

mat3x3_c fromLibraryRotation(const dReal* _r) {
  mat3x3_c m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.getRow(c).data()[r] = float(_r[4 * r + c]);
  return m;
}

void placeGeom(dGeomID _geom, const mat4x3_c& _m) {
  dMatrix3 r;
  toLibraryRotation(_m.getRotationPart(), r);
  dGeomSetRotation(_geom, r);
  dGeomSetPosition(_geom, _m.x, _m.y, _m.z);
}

mat3x3_c inertiaOf(const dMass& _m) {
  const dReal* i = _m.I;
  return mat3x3_c(float(i[0]), float(i[1]), float(i[2]), float(i[4]), float(i[5]), float(i[6]), float(i[8]),
                  float(i[9]), float(i[10]));
}

dMass centredMass(const dMass& _m) {
  // I about the centre = I about the reference point - m (|c|^2 E - c c^T).
  dMass centred = _m;
  const dReal* c = _m.c;
  const dReal cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) centred.I[4 * r + k] -= _m.mass * ((r == k ? cc : 0) - c[r] * c[k]);
    centred.c[r] = 0;
  }
  return centred;
}

bool isUsableMass(const dMass& _m) {
  // A record that is not finite (or overflows the float fields the body keeps) is refused too.
  if (!(_m.mass > 0) || !std::isfinite(float(_m.mass))) return false;
  for (int n = 0; n < 3; ++n)
    if (!std::isfinite(float(_m.c[n]))) return false;
  for (int n = 0; n < 12; ++n)
    if (n % 4 != 3 && !std::isfinite(float(_m.I[n]))) return false;
  const dMass centred = centredMass(_m);
  const dReal* i = centred.I;
  // Leading principal minors of a positive definite matrix are positive.
  const dReal m1 = i[0];
  const dReal m2 = i[0] * i[5] - i[1] * i[4];
  const dReal m3 = i[0] * (i[5] * i[10] - i[6] * i[9]) - i[1] * (i[4] * i[10] - i[6] * i[8]) +
                   i[2] * (i[4] * i[9] - i[5] * i[8]);
  return m1 > 0 && m2 > 0 && m3 > 0;
}

}  // namespace ode_link
