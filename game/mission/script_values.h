#pragma once
// What a level script hands a service as a place, a direction, angles, a turn or a number is
// checked where it enters, as a peer's transforms are (game/objects/net/peer_transform.h): every
// number finite and within the world's largest coordinate, far beyond every level and every time
// or size a level gives; a turn (a 3 x 3 matrix) a rotation. Nothing not a number, infinite or
// past the world reaches the camera, the clouds' cells, the physics or the display, which turn
// such numbers into integers or cannot make them a rotation.

#include <cmath>
#include <initializer_list>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "game/objects/net/peer_transform.h"

// One value of a call: a number, a vector or angles (three numbers), a turn, or a placement (a turn
// and a place); a null pointer is an argument the script left out, which is fit.
class script_value_c {
public:
  script_value_c(double _number) : count_(1) { numbers_[0] = _number; }
  script_value_c(const vec3_c& _v) : count_(3), numbers_{_v.x, _v.y, _v.z} {}
  script_value_c(const vec3_c* _v) : script_value_c(_v ? *_v : vec3_c(0, 0, 0)) {}
  script_value_c(const hpb_c& _a) : count_(3), numbers_{_a.h, _a.p, _a.b} {}
  script_value_c(const hpb_c* _a) : script_value_c(_a ? *_a : hpb_c(0, 0, 0)) {}
  script_value_c(const mat3x3_c& _turn) : turned_(true), turn_(_turn) {}
  script_value_c(const mat3x3_c* _turn) : turned_(_turn != nullptr)
  {
    if (_turn) turn_ = *_turn;
  }
  script_value_c(const mat4x3_c& _m) : script_value_c(_m.getTranslation())
  {
    turned_ = true;
    turn_ = mat3x3_c(_m);
  }
  // Finite and within the world; a turn a rotation.
  bool fit() const;

private:
  int count_ = 0;
  double numbers_[3] = {0, 0, 0};
  bool turned_ = false;
  mat3x3_c turn_{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The largest a number a level script hands a service may be.
constexpr double MAX_SCRIPT_VALUE = double(game_message::MAX_COORDINATE);

inline bool script_value_c::fit() const
{
  for (int i = 0; i < count_; ++i)
    if (!(std::fabs(numbers_[i]) <= MAX_SCRIPT_VALUE)) return false;
  if (!turned_) return true;
  // A turn is taken as a peer's rotation is: finite, and a rotation within the tolerance.
  mat4x3_c m;
  for (int r = 0; r < 3; ++r) m.getRow(r) = turn_.getRow(r);
  m.getRow(3) = vec3_c(0, 0, 0);
  return game_message::checkTransform(m) == nullptr;
}

// True when every value is fit.
inline bool scriptValuesFit(std::initializer_list<script_value_c> _values)
{
  for (const script_value_c& value : _values)
    if (!value.fit()) return false;
  return true;
}
