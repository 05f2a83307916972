#pragma once
// People and animals on foot: soldiers, civilians, animals. A creature walks on the terrain (one
// unit above it), turns to face where it goes and runs an AI brain for its orders and weapons. It
// goes to a point (straight, or over the level's passability map along waypoints, with an A*
// search when the straight line is blocked), follows a named walk path, is moved by a formation,
// or wanders around a home point. Soldiers gather under a commander whose target they share.
// Creatures are pooled: a killed creature keeps its members and comes back through respawn.

#include <memory>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "game/ai/ai.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/weapons/weapon_system.h"

class formation_c;
class level_services_c;
class passability_c;
class walk_path_c;

// The rotation of a unit on foot facing _forward (a unit vector): the forward row is _forward, the
// up row is the world up without its part along _forward, the side row up x forward. Neither of
// the two is normalised: both are as long as the horizontal part of _forward.
mat3x3_c walkingOrientation(const vec3_c& _forward);

class creature_c : public game_object_c {
public:
  static constexpr float EPSILON = 1.1920929e-7f;
  // Motion states.
  static constexpr int STATE_FROZEN = 0, STATE_STANDING = 1, STATE_WALKING = 2, STATE_RUNNING = 3;
  // Every new creature wanders within this radius of where it was made.
  static constexpr float SPAWN_WANDER_RADIUS = 25.0f;
  static constexpr int RANDOM_MOVE_TRIES = 10;
  static constexpr int PANIC_TRIES = 5;
  // A path search expands at most this many nodes.
  static constexpr int ASTAR_ROUNDS = 512;
  // Braking is 15 times the acceleration; a speed this far above the target is braked.
  static constexpr float BRAKE_FACTOR = 15.0f;
  static constexpr float BRAKE_MARGIN = 5.0f;
  // A GOTO without passability arrives inside this squared distance.
  static constexpr float ARRIVAL_SQUARED = 0.25f;
  // Closed walk paths: ends closer than this (squared) loop forward, resp. backward.
  static constexpr float LOOP_FORWARD_SQUARED = 1.0f;
  static constexpr float LOOP_BACKWARD_SQUARED = 25.0f;
  // The last waypoint counts as reached this near.
  static constexpr float LAST_WAYPOINT_REACH = 1.0f;
  // Slot 1 shoots at targets beyond this distance.
  static constexpr float SLOT1_DISTANCE = 50.0f;
  static constexpr int SLOT1 = 1;
  static constexpr float OVERLAY_DEPTH_LIMIT = 1000000.0f;
  static constexpr int MSG_SHOW_WRECK = 100;
  static constexpr const char* MODE_GOTO = "AI_GOTO";
  static constexpr const char* MODE_FOLLOW_PATH = "AI_FOLLOW_PATH";
  static constexpr const char* MODE_FORMATION = "AI_FOLLOW_FORMATION";

  creature_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
             object_manager_c* _manager);
  ~creature_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  void respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation, const hpb_c* _rotation,
               int _iff, float _energy = -1.0f, const vec3_c* _linear = nullptr,
               const vec3_c* _angular = nullptr) override;
  vec3_c getNamedNullPosition(const char* _name) override;
  entity_c* getEntity() override;
  void animate(float _timeOffset, float _endValue) override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void attachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;

  // --- Script methods.
  void aiGoto(const vec3_c& _point, bool _run);
  void aiFollowPath(const char* _path);
  void aiStop();
  void setMaxSpeed(float _speed);
  void panic(float _time);
  void freeze() { setMoveState(STATE_FROZEN); }
  void stand() { setMoveState(STATE_STANDING); }
  void setMovingRandomly(bool _moving, bool _run = false, float _radius = SPAWN_WANDER_RADIUS);
  bool isMovingRandomly() const { return movingRandomly_; }
  void setCommandRadius(float _radius) { commandRadius_ = _radius; }
  float getCommandRadius() const { return commandRadius_; }
  // The command radius becomes 1 (true) or 0 (false); the gathering runs at the next update.
  void setCommander(bool _commander);
  void deleteCommand();
  void enableFiring(int _kind, bool _enable = true);
  void disableFiring(int _kind);
  bool isFiringDisabled(int _kind) const;
  bool requestFire(int _kind, game_object_c* _target);

  // --- Movement, open to the formations and tests.
  // 0 frozen, 1 standing, 2 walking, 3 running (see the class comment of the states).
  void setMoveState(int _state);
  // One speed-control step of _dt toward the target speed of the motion state.
  void controlSpeed(float _dt);
  // Plans a route to the target point over the passability map (see the path search); the answer
  // is 0 without a map, -1 when no route was found, else the route's length or cost.
  float requestPath(bool _build = true);
  // Gathers the soldiers within the command radius as subordinates.
  void takeCommand();
  // Leaves the command group: a commander hands its subordinates to the first of them; a
  // subordinate leaves its commander's list.
  void leaveCommand();
  // Set by the formation: the creature's formation (null for none).
  void setFormation(formation_c* _formation) { formation_ = _formation; }
  formation_c* getFormation() const { return formation_; }
  // Stands still where the formation stops: no velocity, speed 0, standing.
  void stopInFormation();
  // Places the creature at _position facing _forward (unit) and pushes it into the body.
  void place(const vec3_c& _position, const mat3x3_c& _orientation);

  // --- Read access.
  int getMoveState() const { return moveState_; }
  float getSpeed() const { return speed_; }
  void setSpeed(float _speed) { speed_ = _speed; }
  float getMaxSpeed() const { return maxSpeed_; }
  float getNominalMaxSpeed() const { return nominalMaxSpeed_; }
  float getAcceleration() const { return acceleration_; }
  void setAcceleration(float _acc) { acceleration_ = _acc; }
  float getBrakingDistance() const { return brakingDistance_; }
  const vec3_c& getTargetPoint() const { return targetPoint_; }
  const std::vector<vec3_c>& getWaypoints() const { return waypoints_; }
  const vec3_c& getHomePoint() const { return homePoint_; }
  float getRandomMoveRadius() const { return randomMoveRadius_; }
  float getPanicTime() const { return panicTime_; }
  bool isAnimating() const { return animating_; }
  bool isAnimatedStanding() const { return animatedStanding_; }
  bool usesAstar() const { return useAstar_; }
  void setUseAstar(bool _use) { useAstar_ = _use; }
  bool usesPassability() const { return usePassability_; }
  void setUsePassability(bool _use) { usePassability_ = _use; }
  bool isSoldier() const { return soldier_; }
  void setSoldier(bool _soldier) { soldier_ = _soldier; }
  bool isCommandPending() const { return commandPending_; }
  creature_c* getCommander() const;
  std::vector<creature_c*> getSubordinates() const;
  const std::string& getPathName() const { return pathName_; }
  double getPathParam() const { return pathParam_; }
  void setPathParam(double _p) { pathParam_ = _p; }
  float getPathDirection() const { return pathDirection_; }
  float getTimeStep() const { return timeStep_; }
  const std::string& getModeName() const { return modeName_; }
  bool isFiring() const { return firing_; }
  const float* getAnimationTimes() const { return animTimes_; }
  double getCreationTime() const { return creationTime_; }
  const vec3_c& getCameraShift() const { return cameraShift_; }
  float getCameraRotationSpeed() const { return cameraRotSpeed_; }
  ai_c* getAI() const { return ai_.get(); }
  object_body_c& getBody() { return body_; }
  weapon_system_c& getWeapons() { return weapons_; }
  object_sound_set_c& getSounds() { return sounds_; }
  game_object_c* getTargetObject() const;

private:
  level_services_c* level() const;
  const passability_c* passability() const;
  // Passability is used but the level has no map: orders that need it are ignored.
  bool missingMap() const;
  float terrainHeight(float _x, float _z) const;
  void reset();
  void killCleanUp();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  // The soldier and animated-standing keys of the object script the body was rebuilt from.
  void readKeysAfterLoad();
  // The motion state a loaded creature takes from its loaded order.
  void restoreMoveState();
  void setRiggedWeight();
  void pushGoto(int _state);
  void startRandomMove();
  void arrive();
  void move();
  void moveGoto();
  void moveFollowPath();
  // Faces _heading (normalised here) at _position and applies the transformation.
  void face(const vec3_c& _position, const vec3_c& _heading);
  bool straightLine(const passability_c& _map, int _i0, int _j0, int _i1, int _j1);
  float searchAstar(const passability_c& _map, int _i0, int _j0, int _i1, int _j1, bool _build);
  void weaponStep();
  void drawOverlay();
  creature_c* creatureOf(uint32_t _uid) const;
  game_object_c* lookUp(uint32_t _uid) const;

  vec3_c targetPoint_{0, 0, 0};
  std::vector<vec3_c> waypoints_;
  object_body_c body_;
  weapon_system_c weapons_;
  object_sound_set_c sounds_;
  float cameraRotSpeed_ = 1.0f;
  vec3_c cameraShift_{0, 6, -15};
  std::unique_ptr<ai_c> ai_;
  uint32_t target_ = 0;
  double creationTime_ = 0.0;
  walk_path_c* path_ = nullptr;
  std::string pathName_;
  double pathParam_ = 0.0;
  float pathDirection_ = 1.0f;
  float timeStep_ = 0.0f;
  float maxSpeed_ = 0.0f;
  float nominalMaxSpeed_ = 0.0f;
  float acceleration_ = 0.0f;
  float speed_ = 0.0f;
  int moveState_ = STATE_FROZEN;
  bool animatedStanding_ = false;
  bool useAstar_ = false;
  bool usePassability_ = false;
  float brakingDistance_ = 0.0f;
  bool firing_ = false;
  formation_c* formation_ = nullptr;
  bool soldier_ = false;
  bool commandPending_ = false;
  uint32_t commander_ = 0;
  float commandRadius_ = 0.0f;
  std::vector<uint32_t> subordinates_;
  float panicTime_ = 0.0f;
  bool movingRandomly_ = false;
  vec3_c homePoint_{0, 0, 0};
  float randomMoveRadius_ = 4.0f;
  bool animating_ = true;
  // stand_on, stand_off, walk_on, walk_off, run_on, run_off.
  float animTimes_[6] = {10.0f / 30, 119.0f / 30, 121.0f / 30, 149.0f / 30, 151.0f / 30, 173.0f / 30};
  std::string modeName_;
};
