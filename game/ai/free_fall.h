#pragma once
// The part that free-fall bombs and air-dropped torpedoes share: a body whose physics carries no
// gravity of its own, to which the round applies gravity and drag itself every 0.1 s while it
// falls, turning its nose into its path with a torque limited per world axis; the camera values,
// the time to live and the placement steps of a flown unit.

#include <cstdint>
#include <istream>
#include <ostream>

#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"

class level_services_c;

class free_fall_round_c : public game_object_c {
public:
  static constexpr float DEFAULT_TIME_TO_LIVE = 5.0f;
  static constexpr float DEFAULT_ROT_SPEED = 1.0f;
  // Gravity, drag and the nose's turn are applied this often (game seconds); the first step
  // takes this length as well.
  static constexpr double PHYSICS_PERIOD = 0.1;
  // The sound set's inputs while the round falls or runs: not firing, the engine layers at half.
  static constexpr float ENGINE_INPUT = 0.5f;

  free_fall_round_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                    int _flags, object_manager_c* _manager);

  // The round's own reset, then the base kill.
  void kill() override;
  void applyTransformation() override;
  void syncTransform() override;
  entity_c* getEntity() override;
  void attachCamera(unit_camera_c* _camera) override;
  // Code 100 shows the wreck; every code gives 0.
  int onMessage(int _code, float _value, game_object_c* _data) override;

  // --- Read access.
  object_body_c& getBody() { return body_; }
  object_sound_set_c& getSounds() { return sounds_; }
  double getLastStepTime() const { return lastStepTime_; }
  float getTimeToLive() const { return timeToLive_; }
  float getCameraRotationSpeed() const { return cameraRotSpeed_; }
  const vec3_c& getCameraShift() const { return cameraShift_; }
  float getDrag() const { return drag_; }
  // Turn limits about the world x ("air_pitch"), y ("air_yaw") and z ("air_roll") axes.
  const vec3_c& getTurnLimits() const { return turnLimits_; }
  double getLaunchTime() const { return launchTime_; }
  double getLastNetworkTime() const { return lastNetworkTime_; }

protected:
  // The round's own parts: its reset (also before reading a script or a record, and when it is
  // killed or destroyed), reading its object script, reading its saved record.
  virtual void reset() = 0;
  virtual void readScript(script_c& _script) = 0;
  virtual void load(std::istream& _in, int _flags) = 0;
  // The constructor's body of a round: reads the record when there is one, else the script; when
  // either throws, the round is reset before the error goes on.
  void construct(script_c* _script, std::istream* _in, int _flags);
  // The destructor's reset: an error is swallowed.
  void resetQuietly() noexcept;
  level_services_c* level() const;
  double now() const;
  // Camera values, launch time, last step time and time to live back to their reset values;
  // the body and the sound set release their parts.
  void resetRound();
  // The camera values, "power", "range", "time_to_live", "drag_coeff" and the turn limits.
  void readRoundKeys(script_c& _script);
  // The body and the sound set from the script, the launch time, the fragile flag for a round
  // with power and less than one energy, and the body's own gravity switched off.
  void buildRound(script_c& _script);
  // The physics world's gravity off for the rigid body.
  void keepOwnGravity();
  // Whether the time to live is over at _now.
  bool lifeOver(double _now) const { return _now > launchTime_ + double(timeToLive_); }
  // The round destroys itself: lethal damage, no shooter, at its own position.
  void destroySelf();
  // The collision step of the level's collision handler; false when it left the round dead.
  bool collide();
  // The free-fall step when one is due at _now.
  void fallStepWhenDue(double _now);
  // The values every round's record holds in this order: the turn limits about y, x and z, the
  // time to live, the camera's rotation speed and shift, the drag and the launch time.
  void writeRoundValues(std::ostream& _out) const;
  void readRoundValues(std::istream& _in);
  // Explosion, blast, the network's kill report and the kill of a round that died; _explodes
  // false only releases the body's scene parts (no blast).
  void onDeath(bool _explodes);

  object_body_c body_;
  object_sound_set_c sounds_;
  double lastStepTime_ = 0.0;
  float timeToLive_ = DEFAULT_TIME_TO_LIVE;
  float cameraRotSpeed_ = DEFAULT_ROT_SPEED;
  vec3_c cameraShift_{0, 6, -15};
  float drag_ = 0.0f;
  vec3_c turnLimits_{0, 0, 0};
  double launchTime_ = 0.0;
  // When its state last went to the other players of a network game.
  double lastNetworkTime_ = 0.0;
  // The round has no children; the shared placement step updates this empty set.
  object_children_c children_;
};
