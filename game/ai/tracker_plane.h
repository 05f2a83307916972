#pragma once
// The tracker that flies an AI jet: take-off run, the path with its probes and traffic detours,
// steering by torque toward the current waypoint with the velocity kept along the nose, between a
// ground margin above the terrain and a sky margin, inside the player game area and upright at low
// speed.

#include "game/ai/maneuvre.h"
#include "game/ai/tracker.h"

class tracker_plane_c : public tracker_c, public maneuvre_tracker_c {
public:
  static constexpr float DEFAULT_GROUND_MARGIN = 50.0f;
  static constexpr float SCRIPT_GROUND_MARGIN = 100.0f;
  static constexpr float DEFAULT_SKY_MARGIN = 500.0f;

  // Without a stream a new tracker is idle, flying straight on; with one the save line is read
  // (throws "Damaged object record" when it is cut short).
  tracker_plane_c(rigid_body_c* _body, std::istream* _in);

  void order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius) override;
  tracker_event_e update() override;
  void readParams(script_c& _script) override;
  void rereadParams(script_c& _script) override;
  void adjustWaypoint(waypoint_c& _waypoint) override;
  bool isTimeToBrake(float _targetSpeed) const override;
  void saveState(std::ostream& _out) const override;

  // For 0 <= _fraction <= 1 the cruise speed lies that far between the minimum and maximum speed.
  void setCruiseFraction(float _fraction);
  void goIdle();
  void flapWings(float _phase);
  // One step of steering toward the current waypoint over _dt seconds.
  void steer(float _dt);
  // The turn axis from the nose _nose toward the unit aim _aim: their cross product, stretched to
  // 2 - its length when the aim is abeam or behind.
  static vec3_c turnCommand(const vec3_c& _nose, const vec3_c& _aim);

  // --- What a manoeuvre's prediction reads.
  mat4x3_c getBodyTransformation() const override;
  vec3_c getBodyLinearVelocity() const override { return bodyVelocity(); }
  vec3_c getBodyAngularVelocity() const override;
  float getMaxSpeed() const override { return max_speed; }
  float getMinSpeed() const override { return min_speed; }
  float getInitialMaxSpeed() const override { return max_speed_init; }
  float getAirAcc() const override { return air_acc; }
  float getAirDec() const override { return air_dec; }
  float getAirPitch() const override { return air_pitch; }
  float getAirYaw() const override { return air_yaw; }
  float getAirRoll() const override { return air_roll; }

  float reserved_value = 0.0f;
  vec3_c reserved_vector{0, 0, 0};
  bool arrived = false;
  float reserved_value2 = 0.0f;
  vec3_c up_target{0, 1, 0};
  float cruise_speed = 0.0f;
  float ground_margin = DEFAULT_GROUND_MARGIN;
  float sky_margin = DEFAULT_SKY_MARGIN;
  double last_update = 0.0;

private:
  // Reads the margins with the given defaults, then the "ai_specifics" table's.
  void readMargins(script_c& _script, float _ground, float _sky);
  // The body's velocities zero and its forces cleared.
  void stopBody();
};
