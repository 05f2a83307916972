#pragma once
// Small point and segment geometry of the game classes: projections onto segments, moving
// points, aiming lead and the nearest point of a walk path.

#include "foundation/math/vector.h"

class walk_path_c;

// The parameter of the projection of _p - _q onto the segment _start.._end, in units of the
// segment's length (0 for a segment shorter than 2^-23 on every axis).
float projectionParameter(const vec3_c& _p, const vec3_c& _q, const vec3_c& _start, const vec3_c& _end);
// Moves _p0 and _p1 by their velocities for _time into _out0 and _out1; returns their distance.
float movingPointsDistance(const vec3_c& _p0, const vec3_c& _p1, const vec3_c& _d0, const vec3_c& _d1, float _time,
                           vec3_c& _out0, vec3_c& _out1);
// Where the target will be when a projectile of _speed from _shooter covers the distance to its
// position now. A speed that is not above 0 leads nothing: the target's position.
void predictInterceptPoint(vec3_c& _out, const vec3_c& _target, const vec3_c& _targetVelocity, const vec3_c& _shooter,
                           float _speed);
// How far along a path a unit looks to tell which way the path runs, in world units, and the
// least size of the parameter step that stands for a distance (on a path longer than 250 a
// quarter unit is a smaller step).
constexpr float PATH_LOOK_AHEAD = 0.25f;
constexpr float MIN_PATH_PARAM_STEP = 0.001f;
// The parameter step for _distance world units along a path of _length, with the sign of
// _distance and at least MIN_PATH_PARAM_STEP in size (that size on a path of no length).
float pathParamStep(float _length, float _distance);
// The direction of travel, +1 or -1, of a unit at _param on _path whose forward axis is _forward:
// the sign of the dot product of _forward with the path's way from _param to PATH_LOOK_AHEAD
// further on (+1 when it is 0). _way receives that way.
float pathTravelDirection(const walk_path_c& _path, float _param, const vec3_c& _forward, vec3_c& _way);
// The path parameter in [0, 1) of the sample nearest to _point, sampling about once per unit of
// the path's length (the first of equal distances; 0 without samples).
float closestCurveParam(const walk_path_c& _path, const vec3_c& _point);
