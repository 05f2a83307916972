/*
 * Shapes, limits and measures scalar values with functions that keep no state. The approach
 * functions return the next value and leave storing it to the caller, who passes it back in on the
 * following step. The angle functions work in radians and correct for at most one turn.
 */
#include "game/objects/util/curves.h"

#include <cmath>

namespace {

constexpr float HALF_PI = 1.5707964f;
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
// Two thirds as a single-precision constant.
constexpr float TWO_THIRDS = 0.6666666865348816f;

float sign(float _v) { return _v > 0.0f ? 1.0f : (_v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

float curveStep(float _t) { return _t < 1.0f ? 0.0f : 1.0f; }
float curveLinear(float _t) { return _t; }
float curveSmooth(float _t) { return _t * _t * (3.0f - 2.0f * _t); }
float curvePower(float _t) { return std::pow(_t, TWO_THIRDS); }
float curveEaseIn(float _t) { return std::sin(_t * HALF_PI - HALF_PI) + 1.0f; }
float curveEaseOut(float _t) { return std::sin(_t * HALF_PI); }

const curve_function_t CURVES[CURVE_COUNT] = {curveStep, curveLinear, curveSmooth,
                                              curvePower, curveEaseIn, curveEaseOut};

float approachUpDown(float _current, float _target, float _rateUp, float _rateDown, float _dt)
{
  if (_current < _target) {
    const float next = _current + _rateUp * _dt;
    return next > _target ? _target : next;
  }
  if (_current > _target) {
    const float next = _current - _rateDown * _dt;
    return next < _target ? _target : next;
  }
  return _target;
}

float approach(float _current, float _target, float _rate, float _dt)
{
  return approachUpDown(_current, _target, _rate, _rate, _dt);
}

float approachWithBraking(float _speed, float _distance, float _acceleration, float _dt)
{
  // At distance 0 the sign of the speed is used, so the flip below slows the movement. The
  // stopping value is twice the true braking distance, so braking starts early: speed 4,
  // acceleration 2 and distance 5 give 8 > 5 and, after 0.5, speed 3. _acceleration must be
  // positive.
  float e = _acceleration * (_distance != 0.0f ? sign(_distance) : sign(_speed));
  const float stopping = _speed * _speed / _acceleration;
  if ((_distance >= 0.0f && _speed > 0.0f && _distance < stopping) ||
      (_distance <= 0.0f && _speed < 0.0f && stopping > -_distance))
    e = -e;
  return _speed + e * _dt;
}

float wrapAngle(float _angle) { return _angle < 0.0f ? _angle + TWO_PI : _angle; }

float angleDistance(float _a, float _b)
{
  const float d = std::fabs(_a - _b);
  return d > PI ? std::fabs(d - TWO_PI) : d;
}

int turnDirection(float _a, float _b)
{
  // c is the direction opposite _a. Turning toward rising angles gives -1: from 1 to 2, c is about
  // 4.14 and _b lies between.
  const float c = std::fmod(_a + PI, TWO_PI);
  if (_a <= c) return (_a < _b && _b < c) ? -1 : 1;
  return (c < _b && _b < _a) ? 1 : -1;
}
