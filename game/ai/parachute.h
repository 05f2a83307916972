#pragma once
// A parachute that sinks under its canopy: its physics body carries no gravity of its own; every
// 0.33 s the parachute applies drag, gravity and a limit on its sink speed to the body's velocity
// and steers the body's spin so that it hangs along its motion. When it reaches the ground or the
// water it is replaced by the object its script names for that ("parachute_landed" on the ground,
// "pontoon_script" on the water) and the level script is told.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"

class level_services_c;

class parachute_c : public game_object_c {
public:
  static constexpr float DEFAULT_FALLING_SPEED = 15.0f;
  // Drag, gravity and the spin are applied this often (game seconds); the first step takes
  // FIRST_STEP.
  static constexpr double STEP_PERIOD = 0.33;
  static constexpr double FIRST_STEP = 0.1;
  // The canopy opens over this long; the model's animation runs 0..1 meanwhile.
  static constexpr double OPENING_TIME = 2.0;
  // Within this height of the ground the parachute touches down.
  static constexpr float TOUCH_DOWN_HEIGHT = 7.5f;
  // Above this squared horizontal speed the ground height under it is looked up again.
  static constexpr float DRIFT_SQUARED = 0.1f;
  static constexpr const char* GROUND_CALLBACK = "onParachuteLanded";
  static constexpr const char* WATER_CALLBACK = "onPontoonLanded";
  // The log line of a landing that made no object: the parachute's name and the script.
  static constexpr const char* NO_LANDING_TEXT = "parachute %s: landing script '%s' made no object";
  // What a refusal of the landed object for the level's bound of units names.
  static constexpr const char* LANDING_ROUTE = "a parachute's landing";

  parachute_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
              object_manager_c* _manager);
  ~parachute_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  entity_c* getEntity() override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void saveState(std::ostream& _out, int _flags) override;

  // --- Read access.
  object_body_c& getBody() { return body_; }
  object_sound_set_c& getSounds() { return sounds_; }
  float getDrag() const { return drag_coeff; }
  float getFallingSpeed() const { return falling_speed; }
  // Spin limits about x ("air_pitch"), y ("air_yaw") and z ("air_roll").
  vec3_c getTurnLimits() const { return vec3_c(air_pitch, air_yaw, air_roll); }
  bool hasLandedOnGround() const { return landedOnGround_; }
  bool hasLandedOnWater() const { return landedOnWater_; }
  double getLastStepTime() const { return lastStepTime_; }
  const std::string& getPontoonScript() const { return pontoonScript_; }
  const std::string& getLandedScript() const { return landedScript_; }
  float getGroundHeight() const { return groundHeight_; }
  double getOpeningStart() const { return openingStart_; }
  bool isOpening() const { return opening_; }

private:
  level_services_c* level() const;
  double now() const;
  void clear();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  float terrainHeightAt(float _x, float _z) const;
  // One flight step of _dt seconds (drag, gravity, sink limit, spin, touch-down test).
  void fly(float _dt);
  // Replaces the parachute with the object of _script at height _height; the new object's uid,
  // 0 when none was made.
  uint32_t land(const std::string& _script, float _height);
  void landOnGround();
  void landOnWater();

  float drag_coeff = 0.0f;
  float air_yaw = 0.0f;
  float air_pitch = 0.0f;
  float air_roll = 0.0f;
  float falling_speed = DEFAULT_FALLING_SPEED;
  bool landedOnGround_ = false;
  bool landedOnWater_ = false;
  object_body_c body_;
  object_sound_set_c sounds_;
  double lastStepTime_ = 0.0;
  std::string pontoonScript_;
  float groundHeight_ = 0.0f;
  double openingStart_ = 0.0;
  std::string landedScript_;
  bool opening_ = false;
  // A parachute has no children; the shared placement step updates this empty set.
  object_children_c children_;
};
