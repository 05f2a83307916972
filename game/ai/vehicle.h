#pragma once
// Ground vehicles: trucks, tanks and anti-aircraft carriers that drive along a named walk path of
// the level at a controlled speed, alone or as members of a convoy that keeps them in order. A
// vehicle follows the terrain, carries a turret gunner that aims and fires its machine gun and
// missiles through the AI brain, children on its nulls, a damage model and an object sound set
// whose engine follows the speed. When it dies it may blast what stands around it. Vehicles are
// pooled: a killed vehicle keeps its members and comes back through respawn.
//
// Object-script keys of its own (besides those of the body, weapons, sounds, children, damage
// model and brain): "follow_camera_params" = { "rot_speed" [1], "shift" [(0, 6, -15)] },
// "max_speed_init" [0], "power" [0] and "range" [0] (the death blast), "grnd_acc" [0] and
// "grnd_dec" [the value of "grnd_acc"]: the deceleration, which brakes with 15 times its value
// and sets the safe distance to the vehicle ahead in a convoy (max speed squared over 15 times
// the deceleration; 0 without a deceleration).

#include <memory>
#include <string>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "game/ai/ai.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/units/building.h"
#include "game/objects/weapons/weapon_system.h"

class level_services_c;
class vehicle_convoy_c;
class walk_path_c;

// The rotation facing _forward (normalised here when its length is finite): up is
// forward x (world up x forward), right is up x forward; neither is normalised again.
mat3x3_c vehicleOrientation(const vec3_c& _forward);

class vehicle_c : public game_object_c {
public:
  static constexpr float EPSILON = 1.1920929e-7f;
  // Braking is this many times the deceleration; the safe distance divides by it too.
  static constexpr float BRAKE_FACTOR = 15.0f;
  // A speed this far above the maximum is braked.
  static constexpr float BRAKE_MARGIN = 5.0f;
  // A path whose ends are closer than this (squared) loops forward, resp. backward.
  static constexpr float LOOP_FORWARD_SQUARED = 1.0f;
  static constexpr float LOOP_BACKWARD_SQUARED = 25.0f;
  static constexpr double PATH_END_MARGIN = 2.220446e-16;
  // Slot 1 shoots at targets beyond this distance.
  static constexpr float SLOT1_DISTANCE = 50.0f;
  static constexpr int SLOT1 = 1;
  // The death blast: power or range above MIN_POWER, reach beyond the range, least damage.
  static constexpr float MIN_POWER = 0.001f;
  static constexpr float BLAST_REACH = 100.0f;
  static constexpr float MIN_BLAST_DAMAGE = 0.00001f;
  static constexpr float OVERLAY_DEPTH_LIMIT = 1000000.0f;
  static constexpr int MSG_SHOW_WRECK = 100;
  static constexpr const char* MODE_FOLLOW_PATH = "AI_FOLLOW_PATH";

  vehicle_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
            object_manager_c* _manager);
  ~vehicle_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  void respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation, const hpb_c* _rotation,
               int _iff, float _energy = -1.0f, const vec3_c* _linear = nullptr,
               const vec3_c* _angular = nullptr) override;
  vec3_c getNamedNullPosition(const char* _name) override;
  entity_c* getEntity() override;
  void animate(float _timeOffset, float _endValue) override;
  void getChildren(std::vector<game_object_c*>& _children) override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  bool hit_area(float _damage, game_object_c* _shooter, int _slot) override;
  void attachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;
  damage_model_c* getDamageModel() override { return &damage_; }

  // --- Script methods.
  void aiFollowPath(const char* _path);
  void aiStop();
  // Puts both vehicles into one convoy when they follow the same path (see vehicle_convoy.h).
  void joinConvoy(vehicle_c* _other);
  void setMaxSpeed(float _speed);
  bool walksOnGround() const { return followTerrain_; }
  void setWalksOnGround(bool _onGround) { followTerrain_ = _onGround; }
  void enableFiring(int _kind, bool _enable = true) { armed_unit::enableFiring(weapons_, _kind, _enable); }
  void disableFiring(int _kind) { armed_unit::disableFiring(weapons_, _kind); }
  bool isFiringDisabled(int _kind) const { return armed_unit::isFiringDisabled(weapons_, _kind); }
  bool requestFire(int _kind, game_object_c* _target)
  {
    return armed_unit::requestFire(weapons_, ai_.get(), _kind, _target);
  }

  // --- Convoys.
  // Takes the vehicle out of its convoy; the manager deletes a convoy its last member leaves.
  void leaveConvoy();
  vehicle_convoy_c* getConvoy() const { return convoy_; }
  int getConvoyIndex() const { return convoyIndex_; }
  // Set by the convoy.
  void setConvoy(vehicle_convoy_c* _convoy) { convoy_ = _convoy; }
  void setConvoyIndex(int _index) { convoyIndex_ = _index; }
  // How far along the path the vehicle is in its sense of travel: s x direction.
  double getProgress() const { return pathParam_ * pathDirection_; }
  // Finishes a running follow-path order and stops (no velocity, speed 0).
  void stopOnPath();

  // --- Steps of update, open to the convoys and tests.
  void controlSpeed(float _dt);
  void aiMove();
  void gunnerStep();

  // --- Read access and test set-up.
  ai_c* getAI() const { return ai_.get(); }
  object_body_c& getBody() { return body_; }
  weapon_system_c& getWeapons() { return weapons_; }
  object_sound_set_c& getSounds() { return sounds_; }
  object_children_c& getChildList() { return children_; }
  const walk_path_c* getPath() const { return path_; }
  const std::string& getPathName() const { return pathName_; }
  double getPathParam() const { return pathParam_; }
  void setPathParam(double _s) { pathParam_ = _s; }
  float getPathDirection() const { return pathDirection_; }
  void setPathDirection(float _direction) { pathDirection_ = _direction; }
  float getFrameStep() const { return frameStep_; }
  float getMaxSpeed() const { return maxSpeed_; }
  float getInitialMaxSpeed() const { return initialMaxSpeed_; }
  float getAcceleration() const { return acceleration_; }
  float getDeceleration() const { return deceleration_; }
  float getSpeed() const { return speed_; }
  void setSpeed(float _speed) { speed_ = _speed; }
  float getHalfHeight() const { return halfHeight_; }
  float getSafeDistance() const { return safeDistance_; }
  bool isFiring() const { return firing_; }
  bool isAnimating() const { return animating_; }
  const std::string& getStateName() const { return stateName_; }
  double getCreationTime() const { return creationTime_; }
  float getCameraRotationSpeed() const { return cameraRotSpeed_; }
  const vec3_c& getCameraShift() const { return cameraShift_; }
  game_object_c* getGunnerTarget() const;
  void setGunnerTarget(game_object_c* _target) { gunnerTarget_ = _target ? _target->getUID() : 0; }

private:
  level_services_c* level() const;
  double now() const;
  game_object_c* lookUp(uint32_t _uid) const;
  void reset();
  void release();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  // Looks the path up by the stored name (the level's error when it has none of that name).
  void findPath();
  // The parameter step of the look-ahead along the path in the sense _sense (pathParamStep).
  float lookAheadStep(float _sense) const;
  void place(const vec3_c& _position, const vec3_c& _forward);
  // The cached speed over the initial maximum speed (0 without one): rotor throttle and engine.
  float speedRatio() const;
  // The vehicle reached the end of an open path: it and every live member of its convoy stop.
  void stopAtEnd();
  void blast();
  void drawOverlay(float _engine);

  object_body_c body_;
  weapon_system_c weapons_;
  object_sound_set_c sounds_;
  object_children_c children_;
  float cameraRotSpeed_ = 1.0f;
  vec3_c cameraShift_{0, 6, -15};
  std::unique_ptr<ai_c> ai_;
  uint32_t gunnerTarget_ = 0;
  double creationTime_ = 0.0;
  walk_path_c* path_ = nullptr;
  std::string pathName_;
  double pathParam_ = 0.0;
  float pathDirection_ = 1.0f;
  float frameStep_ = 0.0f;
  float maxSpeed_ = 0.0f;
  float initialMaxSpeed_ = 0.0f;
  float acceleration_ = 0.0f;
  float deceleration_ = 0.0f;
  float speed_ = 0.0f;
  float halfHeight_ = 0.0f;
  bool followTerrain_ = true;
  vehicle_convoy_c* convoy_ = nullptr;
  int convoyIndex_ = 0;
  float safeDistance_ = 0.0f;
  bool firing_ = false;
  bool animating_ = false;
  float animationStart_ = 0.0f;
  float animationEnd_ = 0.0f;
  std::string stateName_;
  damage_model_c damage_;
};
