#pragma once
// A free-fall bomb: its physics body falls without the world's own gravity; every 0.1 s the bomb
// applies gravity and air drag to its velocity itself and turns its nose into its path with a
// torque limited per axis. It explodes on contact (its collisions may be held off for a while
// after release), at or below sea level, or when its time to live is over, and damages everything
// around the blast like a missile, sparing the dropping unit's side.

#include <cstdint>
#include <istream>
#include <ostream>

#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"

class level_services_c;

class ww2bomb_c : public game_object_c {
public:
  static constexpr float DEFAULT_TIME_TO_LIVE = 5.0f;
  static constexpr float DEFAULT_ROT_SPEED = 1.0f;
  // Gravity, drag and the nose's turn are applied this often (game seconds); the first step
  // takes this length as well.
  static constexpr double PHYSICS_PERIOD = 0.1;
  // No collision delay pending.
  static constexpr double NO_DELAY = -1.0;

  ww2bomb_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
            object_manager_c* _manager);
  ~ww2bomb_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  entity_c* getEntity() override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void attachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;

  // --- Read access.
  object_body_c& getBody() { return body_; }
  object_sound_set_c& getSounds() { return sounds_; }
  double getLastStepTime() const { return lastStepTime_; }
  float getTimeToLive() const { return timeToLive_; }
  float getCameraRotationSpeed() const { return cameraRotSpeed_; }
  const vec3_c& getCameraShift() const { return cameraShift_; }
  float getDrag() const { return drag_; }
  // Turn limits about the world x (pitch), y (yaw) and z (roll) axes.
  const vec3_c& getTurnLimits() const { return turnLimits_; }
  double getCollisionEnableTime() const { return collisionEnableTime_; }
  double getLaunchTime() const { return launchTime_; }

private:
  level_services_c* level() const;
  double now() const;
  void reset();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  // Holds the collider off for _delay seconds from now; without a collider nothing is pending.
  void delayCollisions(double _delay);

  object_body_c body_;
  object_sound_set_c sounds_;
  double lastStepTime_ = 0.0;
  float timeToLive_ = DEFAULT_TIME_TO_LIVE;
  float cameraRotSpeed_ = DEFAULT_ROT_SPEED;
  vec3_c cameraShift_{0, 6, -15};
  float drag_ = 0.0f;
  vec3_c turnLimits_{0, 0, 0};
  double collisionEnableTime_ = NO_DELAY;
  double launchTime_ = 0.0;
  // A bomb has no children; the shared placement step updates this empty set.
  object_children_c children_;
};
