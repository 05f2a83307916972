#pragma once
// A view's follow camera as a unit sees it, keeping what the unit sets: the offset, the rotation
// speed and the level horizon. It starts with values no unit gives, so a setting left out shows.

#include "foundation/math/vector.h"
#include "game/objects/core/unit_camera.h"

class follow_camera_fake_c : public unit_camera_c {
public:
  vec3_c shift{-1, -1, -1};
  float speed = -1.0f;
  bool levelHorizon = false;
  void setFollowShift(const vec3_c& _shift) override { shift = _shift; }
  void setFollowSpeed(float _speed) override { speed = _speed; }
  void setLevelHorizon(bool _on) override { levelHorizon = _on; }
  void setHeightLimit(float) override {}
  void clearHeightLimit() override {}
  void setNoise(float, float) override {}
  void setShakeAmounts(float, float) override {}
};
