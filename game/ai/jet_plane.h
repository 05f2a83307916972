#pragma once
// A computer-flown jet fighter: a game object with a body, weapons, sounds, children and a damage
// model, flown by its own brain over a plane tracker. It is built from its object script or a
// save, takes orders from level scripts, keeps the links of command groups (a commander jet and
// its subordinates, the player's plane whose wingman it is) and once per step updates body,
// brain, weapons, sounds and its debug overlay.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/vector.h"
#include "game/ai/wingman.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/weapons/weapon_system.h"

class jet_ai_c;
class level_services_c;

class jet_plane_c : public game_object_c, public wingman_c {
public:
  // Object messages the jet handles.
  static constexpr int MSG_SHOW_WRECK = 100, MSG_GUNS = 101, MSG_MISSILE = 102, MSG_STOP_FIRING = 103,
                       MSG_BOMB = 104, MSG_TORPEDO = 105, MSG_START = 106;
  static constexpr int KIND_MISSILE = 1, KIND_BOMB = 5, KIND_TORPEDO = 6;
  // Below this cosine between the nose and the lead point the gun aim is pulled toward the nose.
  static constexpr float AIM_CORRECTION_COSINE = 0.8f;
  // The debug overlay shows jets nearer than this.
  static constexpr float OVERLAY_DEPTH = 1000000.0f;
  // Defaults of the object-script keys.
  static constexpr float DEFAULT_ROT_SPEED = 1.0f;
  static constexpr float DEFAULT_ATTACKGROUND_DIST = 1000.0f;
  static constexpr float DEFAULT_LOW_FLIGHT_LIMIT = 60.0f;
  static constexpr float DEFAULT_GROUND_MARGIN = 100.0f;
  static constexpr float DEFAULT_SKY_MARGIN = 500.0f;
  static constexpr float DEFAULT_GUARD_RADIUS_1 = 200.0f;
  static constexpr float DEFAULT_GUARD_RADIUS_2 = 400.0f;
  static constexpr float DEFAULT_PATROL_RADIUS = 800.0f;
  static constexpr float DEFAULT_PATH_THRESHOLD = 75.0f;
  static constexpr float DEFAULT_SLOW_FRAC = 0.7f;
  static constexpr float DEFAULT_STARTING_TIME = 14.0f;
  // The tracker's tuning for a jet of radius r and speeds min and max.
  static constexpr float WAYPOINT_RADIUS_EXTRA = 30.0f;
  static constexpr float CLIMB_OFFSET = 220.0f;
  static constexpr float LEG_LENGTH_FACTOR = 10.0f;
  static constexpr float LOW_PROBE_PITCH = 0.2617994f;
  static constexpr const char* SMOKE_EFFECT = "fx_dym";

  jet_plane_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
              object_manager_c* _manager);
  ~jet_plane_c() override;

  // --- The virtual operations.
  void applyTransformation() override;
  void syncTransform() override;
  game_object_c* getTarget() override;
  void kill() override;
  vec3_c getNamedNullPosition(const char* _name) override;
  entity_c* getEntity() override;
  void getChildren(std::vector<game_object_c*>& _children) override { children_.getAlive(_children); }
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  bool hit_area(float _damage, game_object_c* _shooter, int _slot) override;
  void attachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;
  damage_model_c* getDamageModel() override { return &damage_; }

  // --- Script methods (the order methods do nothing on a jet that is not alive).
  void aiGoto(const vec3_c& _point, float _radius, int _priority = 0);
  void aiPatrol(const vec3_c& _point, float _radius) override { aiPatrol(_point, _radius, 0); }
  void aiPatrol(const vec3_c& _point, float _radius, int _priority);
  void aiGuard(game_object_c* _object, float _radius1, float _radius2) override { aiGuard(_object, _radius1, _radius2, 0); }
  void aiGuard(game_object_c* _object, float _radius1, float _radius2, int _priority);
  void aiAttack(game_object_c* _target, bool _untilDestroyed) override { aiAttack(_target, _untilDestroyed, 1); }
  void aiAttack(game_object_c* _target, bool _untilDestroyed, int _priority);
  void aiFollowPath(const char* _pathName, int _priority = 0);
  void aiGotoWithPriority(const vec3_c& _point, float _radius, int _priority) { aiGoto(_point, _radius, _priority); }
  void aiPatrolWithPriority(const vec3_c& _point, float _radius, int _priority) { aiPatrol(_point, _radius, _priority); }
  void aiGuardWithPriority(game_object_c* _object, float _radius1, float _radius2, int _priority)
  {
    aiGuard(_object, _radius1, _radius2, _priority);
  }
  void aiAttackWithPriority(game_object_c* _target, int _priority) { aiAttack(_target, true, _priority); }
  void aiFollowPathWithPriority(const char* _pathName, int _priority) { aiFollowPath(_pathName, _priority); }
  void aiClearOrders() override;
  void aiStart();
  // A carrier deck made this jet (its script had both start keys, and the ground won): it waits
  // parked on the deck, TS_ONCARRIER, until the start message.
  void parkOnCarrier();
  bool isAce() const { return ace; }
  void flapWings();
  float getSpeed() const;
  void setSpeed(float _fraction);
  float getGroundMargin() const;
  void setGroundMargin(float _margin);
  float getSkyMargin() const;
  void setSkyMargin(float _margin);
  float getRadarRange() const;
  void setRadarRange(float _range);
  void enableFiring(int _kind, bool _enable = true) { weapons_.enableFiring(_kind, _enable); }
  void disableFiring(int _kind) { weapons_.enableFiring(_kind, false); }
  bool isFiringDisabled(int _kind) const { return weapons_.isFiringDisabled(_kind); }
  void enableAllFiring();
  void disableAllFiring();
  bool requestFire(int _kind, game_object_c* _target);
  // Runs the pilot-profile file in a fresh script state and re-reads the jet's and its brain's
  // tuning from its globals. The name must stay under the data root; a refused, missing or failing
  // file throws and changes nothing.
  void setPilotProfile(const char* _fileName);
  void addSubordinate(jet_plane_c* _jet);
  void removeSubordinate(jet_plane_c* _jet);
  jet_plane_c* getAICommander() const;
  void deleteCommand();

  // --- The wingman side.
  float getGuardRadius1() const override { return guard_radius_1; }
  float getGuardRadius2() const override { return guard_radius_2; }
  float getPatrolRadius() const override { return patrol_radius; }
  void setPlayerLeader(game_object_c* _leader) override { playerLeader_ = _leader ? _leader->getUID() : 0; }
  game_object_c* getPlayerLeader() const { return lookUp(playerLeader_); }

  // --- Read access.
  jet_ai_c* getBrain() const { return brain_.get(); }
  object_body_c& getBody() { return body_; }
  weapon_system_c& getWeapons() { return weapons_; }
  object_sound_set_c& getSounds() { return sounds_; }
  std::vector<jet_plane_c*> getSubordinates() const;
  bool isFiring() const { return firing; }
  float getEngineValue() const { return engine_; }
  float getStartTime() const { return start_time; }
  float getStartDelay() const { return start_delay; }
  float getGearUpPending() const { return gear_up_pending; }
  int getSmokeEffect() const { return smoke_fx; }

  float rot_speed = DEFAULT_ROT_SPEED;
  vec3_c shift{0, 6, -15};
  float start_delay = 0.0f;
  float attackground_dist = DEFAULT_ATTACKGROUND_DIST;
  float low_flight_limit = DEFAULT_LOW_FLIGHT_LIMIT;
  bool ace = false;
  float guard_radius_1 = DEFAULT_GUARD_RADIUS_1;
  float guard_radius_2 = DEFAULT_GUARD_RADIUS_2;
  float patrol_radius = DEFAULT_PATROL_RADIUS;
  float path_threshold = DEFAULT_PATH_THRESHOLD;
  bool firing = false;
  float start_time = -1.0f;
  float gear_up_pending = 0.0f;
  int smoke_fx = 0;

private:
  level_services_c* level() const;
  double now() const;
  game_object_c* lookUp(uint32_t _uid) const;
  jet_plane_c* jetOf(uint32_t _uid) const;
  // A jet that is not killed and whose energy is not exactly 0.
  bool canTakeOrders() const { return !isKilled() && getEnergy() != 0.0f && brain_; }

  void reset();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  void tuneTracker(float _groundMargin, float _skyMargin);
  void setUpLights();
  void removeSmoke();
  // In the update: a descending jet below the low-flight limit is pulled toward level flight.
  void pullUpLowFlight();
  void drawDebugOverlay() const;
  // Takes _jet out of this jet's list.
  void eraseSubordinate(uint32_t _jet);
  // The same, and clears this jet's own commander when the list is then empty.
  void dropSubordinate(uint32_t _jet);

  object_body_c body_;
  weapon_system_c weapons_;
  object_sound_set_c sounds_;
  object_children_c children_;
  std::unique_ptr<jet_ai_c> brain_;
  uint32_t playerLeader_ = 0;
  uint32_t commander_ = 0;
  std::vector<uint32_t> subordinates_;
  damage_model_c damage_;
  float engine_ = 0.0f;
};
