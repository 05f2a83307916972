#pragma once
// The follow record of a view's game camera, as a unit fills it when the camera is attached to it
// (attachCamera) and clears it when the camera leaves (detachCamera). The level's game camera
// implements it; the units see the camera only through this.

#include "foundation/math/euler.h"
#include "foundation/math/vector.h"

class unit_camera_c {
public:
  virtual ~unit_camera_c() = default;
  // The offset from the followed unit.
  virtual void setFollowShift(const vec3_c& _shift) = 0;
  // The smoothing rate of the rotation per second; 0 snaps.
  virtual void setFollowSpeed(float _speed) = 0;
  // Whether the view keeps its horizon level.
  virtual void setLevelHorizon(bool _on) = 0;
  // Keeps the camera at least _limit above the followed unit's ground plane, or stops doing so
  // (the limit is kept).
  virtual void setHeightLimit(float _limit) = 0;
  virtual void clearHeightLimit() = 0;
  // The steady noise and the amounts of a shake, each as (rotation, position).
  virtual void setNoise(float _rotation, float _position) = 0;
  virtual void setShakeAmounts(float _rotation, float _position) = 0;

  // --- What a flown unit adds. The plain versions keep nothing.
  // The follow mode of the camera (0 follow, 2 track).
  virtual int getMode() const { return 0; }
  // The eye point in the unit's frame.
  virtual void setPivot(const vec3_c& /*_pivot*/) {}
  // The unit's top speed, which scales the camera's lag.
  virtual void setMaxSpeed(float /*_speed*/) {}
  // The stick-dependent offset and whether it is on.
  virtual void setDynamicShift(bool /*_on*/, const vec3_c* /*_gains*/) {}
  // The range of looking around (heading, pitch, bank).
  virtual void setLookAmp(const hpb_c& /*_amp*/) {}
  // The rotation parts of the steady noise and of a shake, so a view can clear only the position
  // parts.
  virtual float getNoiseRotation() const { return 0.0f; }
  virtual float getShakeRotation() const { return 0.0f; }
  virtual hpb_c getLookAngles() const { return hpb_c(0, 0, 0); }
  virtual void setLookAngles(const hpb_c& /*_angles*/) {}
  virtual void setTrackPoint(const vec3_c& /*_point*/) {}
  // The next update places the camera without smoothing.
  virtual void snapNext() {}
  virtual float getFOV() const { return 1.0471976f; }
  virtual void setFOV(float /*_fov*/) {}
  virtual void shake(float /*_duration*/, float /*_strength*/) {}
};
