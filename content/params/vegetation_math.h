#pragma once
// Float-to-int steps of the vegetation: each value is clamped in floating point before it is
// converted, so a far camera, a huge range or a NaN never overflows the conversion. NaN gives the
// lower bound.

#include <cmath>

inline int clampedWhole(double _value, int _low, int _high)
{
  if (!(_value >= double(_low))) return _low;
  if (_value > double(_high)) return _high;
  return int(_value);
}

inline int clampedTrunc(double _value, int _low, int _high) { return clampedWhole(std::trunc(_value), _low, _high); }
inline int clampedCeil(double _value, int _low, int _high) { return clampedWhole(std::ceil(_value), _low, _high); }
inline int clampedFloor(double _value, int _low, int _high) { return clampedWhole(std::floor(_value), _low, _high); }
