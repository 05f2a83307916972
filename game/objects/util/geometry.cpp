#include "game/objects/util/geometry.h"

#include <cfloat>
#include <cmath>

#include "content/params/walk_path.h"

float projectionParameter(const vec3_c& _p, const vec3_c& _q, const vec3_c& _start, const vec3_c& _end)
{
  vec3_c direction = _end - _start;
  if (std::fabs(direction.x) < FLT_EPSILON && std::fabs(direction.y) < FLT_EPSILON &&
      std::fabs(direction.z) < FLT_EPSILON)
    return 0.0f;
  const float length = direction.getMagnitude();
  direction *= 1.0f / length;
  return dot(_p - _q, direction) * (1.0f / length);
}

float movingPointsDistance(const vec3_c& _p0, const vec3_c& _p1, const vec3_c& _d0, const vec3_c& _d1, float _time,
                           vec3_c& _out0, vec3_c& _out1)
{
  _out0 = _p0 + _d0 * _time;
  _out1 = _p1 + _d1 * _time;
  return (_out0 - _out1).getMagnitude();
}

void predictInterceptPoint(vec3_c& _out, const vec3_c& _target, const vec3_c& _targetVelocity, const vec3_c& _shooter,
                           float _speed)
{
  // A projectile that does not move would put the point at infinity (or NaN).
  if (!(_speed > 0.0f)) {
    _out = _target;
    return;
  }
  _out = _target + _targetVelocity * ((_target - _shooter).getMagnitude() / _speed);
}

float pathParamStep(float _length, float _distance)
{
  const float step = _length > 0.0f ? _distance / _length : std::copysign(MIN_PATH_PARAM_STEP, _distance);
  return std::fabs(step) < MIN_PATH_PARAM_STEP ? std::copysign(MIN_PATH_PARAM_STEP, step) : step;
}

float pathTravelDirection(const walk_path_c& _path, float _param, const vec3_c& _forward, vec3_c& _way)
{
  const float step = pathParamStep(_path.getLength(), PATH_LOOK_AHEAD);
  _way = _path.getPosition(_param + step) - _path.getPosition(_param);
  return dot(_forward, _way) < 0.0f ? -1.0f : 1.0f;
}

float closestCurveParam(const walk_path_c& _path, const vec3_c& _point)
{
  const double step = 1.0 / _path.getLength();
  float best = 0.0f;
  float bestDistance = FLT_MAX;
  bool found = false;
  // The parameter is counted from the sample index, so a long path cannot stall the walk on a
  // step too small to change an accumulated sum, and a path without a positive length has the
  // one sample at 0.
  for (double n = 0.0;; n += 1.0) {
    const double t = n == 0.0 ? 0.0 : n * step;
    if (!(t < 1.0) || (n > 0.0 && !(step > 0.0))) break;
    const float distance = (_path.getPosition(float(t)) - _point).getMagnitude();
    if (!found || distance < bestDistance) {
      found = true;
      best = float(t);
      bestDistance = distance;
    }
  }
  return best;
}
