#pragma once
// A manoeuvre: a turn (heading, pitch, bank) flown within a maximum time, with the lowest relative
// speed it may start at and the change of speed it makes; and the prediction of where it leaves a
// plane, made in quarter-second steps from what the plane's tracker reports.

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"

class waypoint_c;

// What a prediction reads of the tracker that flies the plane: its body's placement and
// velocities, its speed range and its acceleration and turn limits.
class maneuvre_tracker_c {
public:
  virtual ~maneuvre_tracker_c() = default;
  // The body's transformation: the translation is its position, the third row its forward axis.
  virtual mat4x3_c getBodyTransformation() const = 0;
  virtual vec3_c getBodyLinearVelocity() const = 0;
  virtual vec3_c getBodyAngularVelocity() const = 0;
  // The current maximum speed, the minimum speed and the initial maximum speed ("max_speed_init").
  virtual float getMaxSpeed() const = 0;
  virtual float getMinSpeed() const = 0;
  virtual float getInitialMaxSpeed() const = 0;
  // "air_acc", "air_dec", "air_pitch", "air_yaw", "air_roll".
  virtual float getAirAcc() const = 0;
  virtual float getAirDec() const = 0;
  virtual float getAirPitch() const = 0;
  virtual float getAirYaw() const = 0;
  virtual float getAirRoll() const = 0;
};

class maneuvre_c {
public:
  // The time step of a prediction.
  static constexpr float PREDICTION_STEP = 0.25f;
  // A prediction has settled once the squared direction step is at most this and the speed is
  // within SETTLED_SPEED of the end speed.
  static constexpr float SETTLED_TURN = 0.04f;
  static constexpr float SETTLED_SPEED = 2.0f;
  // type bits: turn the reference direction instead of the forward axis; keep the result level.
  static constexpr int TYPE_REFERENCE = 1;
  static constexpr int TYPE_HORIZONTAL = 2;
  static constexpr const char* DEFAULT_NAME = "follow";

  hpb_c getHPBTurn() const { return turn; }
  void setHPBTurn(const hpb_c& _turn) { turn = _turn; }
  float getEndSpeedDifference() const { return endspeed_difference; }
  void setEndSpeedDifference(float _value) { endspeed_difference = _value; }
  float getStartSpeed() const { return startspeed; }
  void setStartSpeed(float _value) { startspeed = _value; }
  int getManeuvreType() const { return type; }
  void setManeuvreType(int _type) { type = _type; }
  int getID() const { return id; }
  void setID(int _id) { id = _id; }
  const char* getName() const { return name.c_str(); }
  void setName(const char* _name) { name = _name ? _name : ""; }
  int getAICategory() const { return category; }
  void setAICategory(int _category) { category = _category; }
  float getMaxTime() const { return maxtime; }
  void setMaxTime(float _time) { maxtime = _time; }

  // The direction the manoeuvre turns toward (_step is not used).
  void getTargetDirection(const maneuvre_tracker_c& _tracker, float _step, vec3_c& _result) const;
  // The same from _reference instead of the record's own reference: the library's records are shared
  // by every plane of the level, so a tracker flies the reference it was given.
  void getTargetDirection(const maneuvre_tracker_c& _tracker, const vec3_c& _reference, vec3_c& _result) const;
  // Fills _result with where the manoeuvre leaves the tracker's plane: kind 1, position,
  // direction, the end speed and the time taken as tag; radius and probed stay.
  void predict(const maneuvre_tracker_c& _tracker, waypoint_c& _result) const;

  hpb_c turn{0, 0, 0};
  vec3_c reference{0, 0, 0};
  float endspeed_difference = 0.0f;
  float startspeed = 0.0f;
  int type = 0;
  int id = 8;
  string_c name{DEFAULT_NAME};
  int category = 1;
  float maxtime = 1.0f;

private:
  // The rotation of one second of the turn; the whole turn when maxtime is not positive.
  mat3x3_c stepRotation() const;
  // The goal direction from the forward axis _forward.
  vec3_c targetFrom(const vec3_c& _forward) const;
  vec3_c targetFrom(const vec3_c& _forward, const vec3_c& _reference) const;
};
