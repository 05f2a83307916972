#pragma once
// AI orders: what an AI-driven unit has been told to do (go to a point, patrol, guard, attack,
// follow a path, aim, dodge) with the finish conditions under which its brain pops it, the
// terrain probe that lifts a destination above the ground, and the command record of the jet AI.
// Orders hold their target and guarded object as uids looked up in the object manager, so a
// unit that is gone reads as none.

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "foundation/math/vector.h"
#include "foundation/text/string.h"

class ai_c;
class game_object_c;
class level_services_c;
class object_manager_c;

enum ai_state_kind_e : int {
  GROUNDED = 0,
  AI_GOTO = 1,
  AI_AIM = 2,
  AI_FOLLOW = 3,
  AI_DODGE = 4,
  AI_PATROL = 5,
  AI_GUARD = 6,
  AI_ATTACK = 7,
  AI_FOLLOW_PATH = 8,
  AI_ATTACKGROUND = 9,
};

// A downward ray that finds the ground under a destination and lifts the destination above it.
class terrain_probe_c {
public:
  // The ray starts this far above the point and reaches as far below minHeight.
  static constexpr float RAY_LIFT = 1500.0f;
  static constexpr unsigned COLLIDE_BITS = 3;

  explicit terrain_probe_c(level_services_c* _level) : level_(_level) {}
  terrain_probe_c(const terrain_probe_c&) = delete;
  terrain_probe_c& operator=(const terrain_probe_c&) = delete;

  // Stores the arguments and casts the ray through a new, active sensor.
  void start(const vec3_c& _point, float _speed, float _value, float _minHeight);
  // False until the sensor's result is ready; then places point (see the class comment) and
  // deactivates the sensor.
  bool poll();
  // Deletes the sensor.
  void release();

  void save(std::ostream& _out) const;
  // Throws game_object_c::badRecordError for a record the stream cannot give.
  void load(std::istream& _in);

  int sensor = 0;
  vec3_c point{0, 0, 0};
  vec3_c look{0, 0, 0};
  float speed = 0.0f;
  float value = 0.0f;
  float minHeight = 0.0f;

private:
  level_services_c* level_;
};

class ai_state_c {
public:
  // Finish conditions.
  static constexpr uint32_t FINISH_AT_POINT = 0x1;
  static constexpr uint32_t FINISH_RADAR_ENEMY = 0x2;
  static constexpr uint32_t FINISH_TARGET_OUTSIDE_AREA = 0x4;
  static constexpr uint32_t FINISH_TARGET_STOPPED = 0x8;
  static constexpr uint32_t FINISH_TARGET_SLOW = 0x10;
  static constexpr uint32_t FINISH_TARGET_CLOSE = 0x40;
  static constexpr uint32_t FINISH_TARGET_TOO_CLOSE = 0x80;
  static constexpr uint32_t FINISH_TARGET_FAR = 0x100;
  static constexpr uint32_t FINISH_TARGET_VERY_FAR = 0x200;
  static constexpr uint32_t FINISH_TARGET_FACING = 0x400;
  static constexpr uint32_t FINISH_TARGET_GONE = 0x800;
  static constexpr uint32_t FINISH_GUARDED_GONE = 0x2000;
  static constexpr uint32_t FINISH_POINT_BEHIND_GUARDED = 0x4000;
  static constexpr uint32_t FINISH_OWNER_LOW = 0x8000;
  static constexpr uint32_t FINISH_TARGET_AHEAD = 0x10000;
  static constexpr uint32_t FINISH_TARGET_ASIDE = 0x20000;
  static constexpr uint32_t FINISH_TARGET_BEHIND = 0x40000;
  // cos 45°: the limit of "ahead" and of sector 1.
  static constexpr float AHEAD_LIMIT = 0.70710677f;
  // A target facing the owner: the horizontal cosine below this.
  static constexpr float FACING_LIMIT = -0.2f;
  static constexpr int STOP_FIRING_MESSAGE = 103;

  // The defaults of the table, owner null; the creator sets ai, the thresholds and fresh. Target
  // and guarded are looked up in _objects (none without).
  explicit ai_state_c(object_manager_c* _objects = nullptr);
  // For a brain: from the stream (target and guarded none until restoreLinks), or without one the
  // defaults with the brain's thresholds. Throws game_object_c::badRecordError for a record the
  // stream cannot give.
  ai_state_c(ai_c* _ai, std::istream* _in);
  // For the jet AI: from the stream or with defaults, without a brain.
  ai_state_c(object_manager_c* _objects, std::istream* _in);
  // Copies everything but the probe (none) and fresh; the owner comes from the brain.
  ai_state_c(const ai_state_c& _other);
  ai_state_c& operator=(const ai_state_c&) = delete;
  // Releases the probe's sensor.
  virtual ~ai_state_c();

  // --- The virtual operations, in slot order after the destructor.
  virtual void saveValues(std::ostream& _out) const;
  // The uids of guarded and target.
  virtual void saveLinks(std::ostream& _out) const;
  // Deletes the probe (and its sensor), then reads the record; target becomes none.
  virtual void loadValues(std::istream& _in);
  virtual void restoreLinks(std::istream& _in);

  // kind, point, direction, speed, value, pointSector, flags, thresholds 0, weaponMessage 103,
  // weaponScore 0, target none; guarded is kept.
  void clear();
  // The finish conditions of the set flags, in their order of evaluation; true at the first that
  // holds.
  bool isFinished() const;

  // --- The single tests.
  bool isTargetStopped() const;
  bool isTargetSlow() const;
  bool isTargetFast() const;
  bool isTargetClose() const;
  bool isTargetTooClose() const;
  bool isTargetFar() const;
  bool isTargetVeryFar() const;
  // Guarded none, _object none or dead, or _object not horizontally within AreaRadius of guarded.
  bool isTargetOutsideArea(game_object_c* _object) const;
  bool isTargetFacingOwner() const;
  bool isTargetGone() const;
  bool isTargetAhead() const;
  bool isTargetAside() const;
  bool isTargetBehind() const;
  bool isOwnerLow() const;
  bool isPointBehindGuarded() const;
  bool hasRadarEnemy() const;
  // 1 ahead, 2 to the side, 3 behind: where point lies from the owner's heading.
  int getPointSector() const;

  game_object_c* getTarget() const { return lookUp(targetUid_); }
  // The uid the target was set with, 0 for none: it stays when the target is killed.
  uint32_t getTargetUid() const { return targetUid_; }
  void setTarget(game_object_c* _target);
  game_object_c* getGuarded() const { return lookUp(guardedUid_); }
  void setGuarded(game_object_c* _guarded);
  object_manager_c* getObjects() const { return objects_; }
  void setObjects(object_manager_c* _objects) { objects_ = _objects; }

  ai_c* ai = nullptr;
  bool fresh = false;
  int kind = AI_PATROL;
  game_object_c* owner = nullptr;
  vec3_c point{0, 0, 0};
  vec3_c direction{0, 0, 0};
  float speed = 0.0f;
  float value = 0.0f;
  int pointSector = 0;
  int weaponMessage = STOP_FIRING_MESSAGE;
  float weaponScore = 0.0f;
  uint32_t flags = 0;
  float AreaRadius = 0.0f;
  float SlowSpeed = 0.0f;
  float FastSpeed = 0.0f;
  float StopSpeed = 0.0f;
  float TooCloseDistance = 0.0f;
  float CloseDistance = 0.0f;
  float FarDistance = 0.0f;
  float VeryFarDistance = 0.0f;
  float LowHeight = 0.0f;
  std::unique_ptr<terrain_probe_c> probe;

private:
  game_object_c* lookUp(uint32_t _uid) const;
  level_services_c* level() const;
  void releaseProbe();
  // The target and the owner both present, else null.
  game_object_c* targetWithOwner() const;
  float targetSpeed() const;
  float targetDistance() const;
  // owner.forward · (target - owner), not normalised.
  float targetHeading() const;

  object_manager_c* objects_ = nullptr;
  uint32_t targetUid_ = 0;
  uint32_t guardedUid_ = 0;
};

// A command of the jet AI.
class jet_command_c {
public:
  jet_command_c() = default;
  jet_command_c(unsigned _kind, const vec3_c& _point, float _radius1, unsigned _priority);
  jet_command_c(unsigned _kind, game_object_c* _object, float _radius1, float _radius2, unsigned _priority);
  jet_command_c(unsigned _kind, game_object_c* _object, unsigned _priority);

  void save(std::ostream& _out) const;
  // Resolves the uids in _objects (none without); throws game_object_c::badRecordError for a
  // record the stream cannot give.
  void load(std::istream& _in, const object_manager_c* _objects);

  unsigned kind = 0;
  // The units by uid (0 for none), looked up when used: a command may outlive its unit, which the
  // pool of killed units frees in time.
  uint32_t target = 0;
  uint32_t other = 0;
  vec3_c point{0, 0, 0};
  float radius1 = 0.0f;
  float radius2 = 0.0f;
  string_c pathName;
  unsigned priority = 0;
  int param = 0;
};
