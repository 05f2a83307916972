#pragma once
// The tracker of a guided missile: it turns the body toward its waypoint by setting the angular
// velocity (faded in after launch and clamped to the turn rates) and drives the speed along the
// nose toward the top speed, ramping the throttle up after launch unless it starts fast.

#include "game/ai/tracker.h"

class tracker_missile_c : public tracker_c {
public:
  // The launch fade of the turn and the throttle ramp, in seconds after launch.
  static constexpr float TURN_FADE_START = 0.3f, THROTTLE_START = 0.1f, LAUNCH_END = 1.0f;
  // A step shorter than this moves nothing.
  static constexpr float MIN_STEP = 1e-5f;
  // Turn components at or below this are not scaled by the agility.
  static constexpr float SMALL_TURN = 0.001f;
  static constexpr float DEFAULT_AGILITY = 20.0f;

  // Without a stream a new tracker is idle and launched now; with one the save line is read
  // (throws "Damaged object record" when it is cut short).
  tracker_missile_c(rigid_body_c* _body, std::istream* _in);

  void order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius) override;
  tracker_event_e update() override;
  void adjustWaypoint(waypoint_c& /*_waypoint*/) override {}
  void saveState(std::ostream& _out) const override;

  void goTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);
  // One step of turning toward the current waypoint and speeding up along the nose.
  void steer();
  // The share of the turn after the launch fade at game time _t (0 in the first 0.3 s, which the
  // steering takes as no fade), and the throttle ramp.
  float turnFade(float _t) const;
  float throttleRamp(float _t) const;

  bool idle_entered = true;
  float cruise_speed = 0.0f;
  float agility = DEFAULT_AGILITY;
  float last_update = 0.0f;
  float launch_time = 0.0f;

private:
  // The forward part of the body's velocity approaches _speed; the result, when not zero, becomes
  // the body's velocity along the nose.
  void driveAlongNose(float _speed, float _acc, float _dec, float _dt);
};
