#pragma once
// The tracker that flies a helicopter's physics body with forces and torques: it takes off from
// the ground (a wait on the ground, then lift), hovers with a slow drift around a hover point,
// flies its path toward a destination and brakes to a stop on a given heading.

#include "game/ai/tracker.h"

class tracker_heli_c : public tracker_c {
public:
  // A stop order's heading that asks for none.
  static constexpr float NO_HEADING = -667.0f;
  // A new destination this close to the current one only re-aims the destination waypoint.
  static constexpr float RETARGET_DISTANCE = 50.0f;
  // The turn delay is this over the squared distance to a new destination.
  static constexpr double TURN_DELAY_FACTOR = 230.0;
  // Take-off: the time on the ground and the end of the lift after the take-off clock started.
  static constexpr double TAKEOFF_WAIT = 14.0, TAKEOFF_END = 17.0;
  // A stop ends below this squared speed and within this of the wanted heading.
  static constexpr float STOP_SQUARED_SPEED = 2.0f;
  static constexpr float STOP_HEADING_TOLERANCE = 0.05235988f;
  // The values saved for the two fields that have no behaviour.
  static constexpr float RESERVED_ANGLE = 0.5235988f;
  static constexpr float RESERVED_VALUE = 15.0f;

  // Without a stream a new tracker is grounded (_startGrounded) or hovering where it is; with one
  // the save line is read (throws "Damaged object record" when it is cut short).
  tracker_heli_c(bool _startGrounded, rigid_body_c* _body, std::istream* _in);

  void order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius) override;
  tracker_event_e update() override;
  void adjustWaypoint(waypoint_c& /*_waypoint*/) override {}
  void saveState(std::ostream& _out) const override;

  // A new destination: re-aims the current one when close to it while going, else a new path.
  void goTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);
  // One step of flying toward the current waypoint.
  void steer();
  // Torques that bring the body's pitch and roll back to level.
  void levelAttitude();
  // A torque about the vertical axis toward heading _heading.
  void turnToHeading(float _heading);
  // The body's heading: atan2 of the nose's z and x, in [0, 2 pi).
  float currentHeading() const;

  float reserved_angle = RESERVED_ANGLE;
  bool started = false;
  double takeoff_time = 0.0;
  float reserved_value = RESERVED_VALUE;
  double order_time = 0.0;
  double turn_delay = 0.0;
  vec3_c steering_acceleration{0, 0, 0};
  bool capture_hover_point = false;
  vec3_c hover_point{0, 0, 0};

private:
  // The hover and take-off wobble: an angular acceleration of noise at game time _t.
  void wobble(double _t);
  // Forces cleared and both velocities zero.
  void stopBody();
  void enterIdle();
};
