#pragma once
// Scalar helpers of the game classes: the six interpolation curves of camera keys, rate-limited
// approach of a value, and angle arithmetic in radians.

// The curves by the kind of a camera key, functions of t in [0, 1].
float curveStep(float _t);      // 0 below 1, else 1
float curveLinear(float _t);    // t
float curveSmooth(float _t);    // t^2 (3 - 2t)
float curvePower(float _t);     // t^(2/3)
float curveEaseIn(float _t);    // sin(t pi/2 - pi/2) + 1
float curveEaseOut(float _t);   // sin(t pi/2)

using curve_function_t = float (*)(float);
constexpr int CURVE_COUNT = 6;
extern const curve_function_t CURVES[CURVE_COUNT];

// Moves _current toward _target by _rate * _dt without passing it.
float approach(float _current, float _target, float _rate, float _dt);
// As approach, with _rateUp when rising and _rateDown when falling.
float approachUpDown(float _current, float _target, float _rateUp, float _rateDown, float _dt);
// The speed after _dt of accelerating by _acceleration toward the end of the remaining distance
// _distance, braking once the speed would carry past it.
float approachWithBraking(float _speed, float _distance, float _acceleration, float _dt);

// Adds one turn to a negative angle (once: -7 gives about -0.717).
float wrapAngle(float _angle);
// The difference of two angles across the wrap: (0.1, 6.2) gives about 0.183.
float angleDistance(float _a, float _b);
// The sense of turning from _a toward _b (both in [0, 2 pi)): -1 or +1.
int turnDirection(float _a, float _b);
