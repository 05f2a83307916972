#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "scene/controller.h"

namespace {

const envelope_key_c zeroKey;

// Bisection steps of the two-dimensional Bezier: enough to exhaust float precision, and a bound
// for curves whose time never comes within the tolerance.
const int maxBezierSteps = 64;
const float bezierTolerance = 0.0001f;
const float minBezierLength = 0.00001f;

// The slope of a Bezier handle over the span: value offset over time offset, a near-zero time
// offset counting as 0.00001.
float handleSlope(float _span, float _timeOffset, float _valueOffset) {
  return std::fabs(_timeOffset) > minBezierLength ? _span * _valueOffset / _timeOffset : _span * _valueOffset * 100000.0f;
}

// Outgoing tangent of the span k0 -> k1; p is the key before k0 or null.
float outTangent(const envelope_key_c& _k0, const envelope_key_c* _p, const envelope_key_c& _k1) {
  const float ratio = _p ? (_k1.time - _k0.time) / (_k1.time - _p->time) : 1.0f;
  switch (_k0.shape) {
    case envelope_key_c::tcb: {
      const float a = (1 - _k0.tension) * (1 + _k0.continuity) * (1 + _k0.bias);
      const float b = (1 - _k0.tension) * (1 - _k0.continuity) * (1 - _k0.bias);
      const float d = _k1.value - _k0.value;
      return _p ? ratio * (a * (_k0.value - _p->value) + b * d) : b * d;
    }
    case envelope_key_c::hermite:
      return _p ? _k0.parameters[1] * ratio : _k0.parameters[1];
    case envelope_key_c::bezier2:
      return handleSlope(_k1.time - _k0.time, _k0.parameters[2], _k0.parameters[3]);
    case envelope_key_c::linear: {
      const float d = _k1.value - _k0.value;
      return _p ? ratio * (_k0.value - _p->value + d) : d;
    }
    default:
      return 0.0f;
  }
}

// Incoming tangent of the span k0 -> k1; q is the key after k1 or null.
float inTangent(const envelope_key_c& _k1, const envelope_key_c* _q, const envelope_key_c& _k0) {
  const float ratio = _q ? (_k1.time - _k0.time) / (_q->time - _k0.time) : 1.0f;
  switch (_k1.shape) {
    case envelope_key_c::tcb: {
      const float a = (1 - _k1.tension) * (1 - _k1.continuity) * (1 + _k1.bias);
      const float b = (1 - _k1.tension) * (1 + _k1.continuity) * (1 - _k1.bias);
      const float d = _k1.value - _k0.value;
      return _q ? ratio * (b * (_q->value - _k1.value) + a * d) : a * d;
    }
    case envelope_key_c::hermite:
      return _q ? _k1.parameters[0] * ratio : _k1.parameters[0];
    case envelope_key_c::bezier2:
      return handleSlope(_k1.time - _k0.time, _k1.parameters[0], _k1.parameters[1]);
    case envelope_key_c::linear: {
      const float d = _k1.value - _k0.value;
      return _q ? ratio * (_q->value - _k1.value + d) : d;
    }
    default:
      return 0.0f;
  }
}

float cubic(float _p0, float _p1, float _p2, float _p3, float _s) {
  const float c = 3 * (_p1 - _p0);
  const float b = 3 * (_p2 - _p1) - c;
  const float a = _p3 - _p0 - c - b;
  return ((a * _s + b) * _s + c) * _s + _p0;
}

// A cubic Bezier over time and value: the curve parameter of the time by bisection, then the value.
float bezier2(const envelope_key_c& _k0, const envelope_key_c& _k1, float _t) {
  const bool shaped = _k0.shape == envelope_key_c::bezier2;
  const float x0 = _k0.time;
  const float x1 = shaped ? _k0.time + _k0.parameters[2] : _k0.time + (_k1.time - _k0.time) / 3;
  const float x2 = _k1.time + _k1.parameters[0];
  const float x3 = _k1.time;

  float lo = 0.0f, hi = 1.0f;
  float s = lo + (hi - lo) / 2;
  for (int step = 0; step < maxBezierSteps; ++step) {
    const float x = cubic(x0, x1, x2, x3, s);
    if (!(std::fabs(_t - x) > bezierTolerance)) break;
    if (x > _t)
      hi = s;
    else
      lo = s;
    s = lo + (hi - lo) / 2;
  }

  const float y0 = _k0.value;
  const float y1 = shaped ? _k0.value + _k0.parameters[3] : _k0.value + _k0.parameters[1] / 3;
  const float y2 = _k1.value + _k1.parameters[1];
  const float y3 = _k1.value;
  return cubic(y0, y1, y2, y3, s);
}

bool byTime(const envelope_key_c& _a, const envelope_key_c& _b) { return _a.time < _b.time; }

}  // namespace

envelope_c::envelope_c(const char* _name, int _channel) : controller_c(_name, _channel) {}

float envelope_c::getValue(float _t) const {
  const size_t n = keys_.size();
  if (n == 0) return 0.0f;
  if (n == 1) return keys_[0].value;

  float offset = 0.0f;
  const envelope_key_c& first = keys_[0];
  const envelope_key_c& last = keys_[n - 1];

  // Wraps the time into the keys' range for repeat, oscillate and offset repeat.
  auto wrap = [&](int _behaviour) {
    const float range = last.time - first.time;
    float cycles = 0.0f;
    if (range == 0.0f) {
      _t = first.time;
    } else {
      cycles = std::floor((_t - first.time) / range);
      _t = _t - range * cycles;
    }
    // Odd cycles run backward through the keys' range: first + last - t mirrors the wrapped time
    // inside the range, so the curve meets itself at every period edge whatever the first key's time.
    if (_behaviour == oscillate && std::fmod(cycles, 2.0f) != 0.0f) _t = first.time + last.time - _t;
    if (_behaviour == offset_repeat) offset = cycles * (last.value - first.value);
  };

  if (_t < first.time) {
    switch (pre_) {
      case reset: return 0.0f;
      case constant: return first.value;
      case repeat: case oscillate: case offset_repeat: wrap(pre_); break;
      case linear:
        return outTangent(first, nullptr, keys_[1]) / (keys_[1].time - first.time) * (_t - first.time) + first.value;
      default: break;
    }
  } else if (_t > last.time) {
    switch (post_) {
      case reset: return 0.0f;
      case constant: return last.value;
      case repeat: case oscillate: case offset_repeat: wrap(post_); break;
      case linear:
        return inTangent(last, nullptr, keys_[n - 2]) / (last.time - keys_[n - 2].time) * (_t - last.time) + last.value;
      default: break;
    }
  }

  // The span: the first whose end is not before the time; never past the last span.
  size_t i = 0;
  while (i + 2 < n && !(_t <= keys_[i + 1].time)) ++i;
  const envelope_key_c& k0 = keys_[i];
  const envelope_key_c& k1 = keys_[i + 1];
  if (_t == k0.time) return k0.value + offset;
  if (_t == k1.time) return k1.value + offset;

  const float u = (_t - k0.time) / (k1.time - k0.time);
  switch (k1.shape) {
    case envelope_key_c::tcb:
    case envelope_key_c::hermite: {
      const float h2 = 3 * u * u - 2 * u * u * u;
      const float h1 = 1 - h2;
      const float h3 = u * u * u - 2 * u * u + u;
      const float h4 = u * u * u - u * u;
      const envelope_key_c* previous = i > 0 ? &keys_[i - 1] : nullptr;
      const envelope_key_c* next = i + 2 < n ? &keys_[i + 2] : nullptr;
      return h1 * k0.value + h2 * k1.value + h3 * outTangent(k0, previous, k1) + h4 * inTangent(k1, next, k0) + offset;
    }
    case envelope_key_c::bezier2:
      return bezier2(k0, k1, _t) + offset;
    case envelope_key_c::linear:
      return k0.value + u * (k1.value - k0.value) + offset;
    case envelope_key_c::stepped:
      return k0.value + offset;
    default:
      return offset;
  }
}

const envelope_key_c& envelope_c::getKey(size_t _index) const { return _index < keys_.size() ? keys_[_index] : zeroKey; }

void envelope_c::insertKey(const envelope_key_c& _key) {
  auto at = std::upper_bound(keys_.begin(), keys_.end(), _key, byTime);
  keys_.insert(at, _key);
}

void envelope_c::insertKeys(const std::vector<envelope_key_c>& _keys) {
  // Among equal times the earlier key stays first, and the keys held before precede the new ones:
  // a stable sort of the new keys, then a stable merge.
  const std::ptrdiff_t held = std::ptrdiff_t(keys_.size());
  keys_.insert(keys_.end(), _keys.begin(), _keys.end());
  std::stable_sort(keys_.begin() + held, keys_.end(), byTime);
  std::inplace_merge(keys_.begin(), keys_.begin() + held, keys_.end(), byTime);
}

void envelope_c::setKey(size_t _index, const envelope_key_c& _key) {
  if (_index >= keys_.size()) {
    if (_index >= keys_.max_size()) throw std::length_error("envelope_c::setKey");
    keys_.resize(_index + 1);
  }
  keys_[_index] = _key;
  std::stable_sort(keys_.begin(), keys_.end(), byTime);
}

void envelope_c::shiftKeys(float _timeDelta, float _valueDelta) {
  if (_timeDelta == 0.0f && _valueDelta == 0.0f) return;
  for (envelope_key_c& k : keys_) {
    k.time += _timeDelta;
    k.value += _valueDelta;
  }
}

void envelope_c::scaleKeys(float _timeScale, float _timeOrigin, float _valueScale, float _valueOrigin) {
  if (_timeScale == 1.0f && _valueScale == 1.0f) return;
  for (envelope_key_c& k : keys_) {
    k.time = (k.time - _timeOrigin) * _timeScale + _timeOrigin;
    k.value = (k.value - _valueOrigin) * _valueScale + _valueOrigin;
  }
  if (_timeScale < 0.0f) std::reverse(keys_.begin(), keys_.end());
}

void envelope_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  controller_c::write(_out, _version);
  _out << int32_t(keys_.size());
  for (const envelope_key_c& k : keys_) {
    _out << k.value << k.time << uint8_t(k.shape) << k.tension << k.continuity << k.bias;
    for (float p : k.parameters) _out << p;
  }
  _out << uint8_t(pre_) << uint8_t(post_);
}

void envelope_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  controller_c::read(_in, version);
  keys_.clear();
  // A key takes at least 33 bytes: eight floats and the shape byte.
  keys_.resize(readStreamCount(_in, 33));
  for (envelope_key_c& k : keys_) {
    uint8_t shape;
    _in >> k.value >> k.time >> shape >> k.tension >> k.continuity >> k.bias;
    k.shape = shape;
    for (float& p : k.parameters) _in >> p;
  }
  uint8_t pre, post;
  _in >> pre >> post;
  pre_ = pre;
  post_ = post;
}
