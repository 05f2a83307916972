#pragma once
// The weapons of one armed unit: its machine gun and one launched weapon per kind (1 to 9),
// installed from the level's weapon library. It reloads, fires volleys through the bullet manager
// and projectiles through the object manager, shows the dummy rounds on the launcher nodes, turns
// the turret nodes, predicts bomb and torpedo falls (with their sight markers), rates shots and
// chooses targets for the AI, and saves and loads its state.

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/math/vector.h"
#include "foundation/text/string.h"

class entity_c;
class game_object_c;
class level_services_c;
class machine_gun_def_c;
class null_object_c;
class script_c;
class weapon_def_c;

// The aiming record the AI fills and the ratings read.
class launch_info_c {
public:
  game_object_c* target = nullptr;
  vec3_c forward{0, 0, 1};
  vec3_c position{0, 0, 0};
  vec3_c velocity{0, 0, 0};
  // The projectile's time to live in seconds, its initial speed and its drag.
  float timeBudget = 0.0f;
  float speed = 0.0f;
  float drag = 0.0f;
  // The fall prediction's step: (height above the ground) / scale, within [smallest, largest].
  float stepScale = 1.0f;
  float largestStep = 1.0f;
  float smallestStep = 0.05f;
  float range = 0.0f;
  float maxSubmergeSpeed = 0.0f;
};

// One installed launched weapon.
class weapon_slot_c {
public:
  weapon_slot_c() = default;
  ~weapon_slot_c();
  weapon_slot_c(const weapon_slot_c&) = delete;
  weapon_slot_c& operator=(const weapon_slot_c&) = delete;

  const weapon_def_c* def = nullptr;
  float lastShotTime = 0.0f;
  unsigned ammo = 0;
  // The launcher nodes of the owner's model (not owned).
  std::vector<entity_c*> launchers;
  // One dummy round per launcher that shows one, each a child of its launcher, and the game time
  // at which each reloaded round is fully shown again (0: shown, or gone for good).
  std::vector<std::unique_ptr<null_object_c>> dummies;
  std::vector<float> reappearTimes;
  int currentLauncher = -1;
  int shownRounds = 0;
};

class weapon_system_c {
public:
  static constexpr int MAX_KIND = 9;
  static constexpr int KIND_BOMB = 5;
  static constexpr int KIND_TORPEDO = 6;
  static constexpr unsigned UNLIMITED_AMMO = 1000000;
  static constexpr const char* PROJECTILE_NAME = "somemissile";
  static constexpr const char* OUT_OF_AMMO_FUNCTION = "onRunOutOfAmmo";
  static constexpr const char* BARREL_NAME = "gun";
  static constexpr const char* VERTICAL_NODE = "vrot";
  static constexpr const char* HORIZONTAL_NODE = "hrot";
  // Category masks of the objects a bomb or a torpedo is aimed at.
  static constexpr uint32_t BOMB_TARGET_MASK = 0x2146;
  static constexpr uint32_t TORPEDO_TARGET_MASK = 0x2140;
  // Below this height above the terrain no fall is predicted.
  static constexpr float MIN_DROP_HEIGHT = 25.0f;
  // How far ahead an untargeted projectile aims, and how long a dummy round takes to fade in.
  static constexpr float NO_TARGET_DISTANCE = 100000.0f;
  static constexpr float DUMMY_FADE_TIME = 2.0f;
  // How far beyond a stop an aim still holds the turret at the stop (farther: it swings to 0).
  static constexpr float STOP_HOLD = 0.2f;
  // A script key read with this default counts as missing.
  static constexpr float MISSING_KEY = -667.0f;
  // The disabled kinds hold every kind of a slot (1 to MAX_KIND) and at most this many others,
  // which no weapon has but a script may switch off and ask about: at most 25 entries of 4 bytes.
  static constexpr size_t MAX_OTHER_DISABLED_KINDS = 16;
  static constexpr size_t MAX_DISABLED_KINDS = MAX_KIND + MAX_OTHER_DISABLED_KINDS;
  static constexpr const char* TOO_MANY_DISABLED_KINDS =
      "the unit \"%s\" already has %u weapon kinds outside 1 to 9 switched off, the most it keeps; kind %d is "
      "not switched off";

  weapon_system_c() = default;
  ~weapon_system_c();
  weapon_system_c(const weapon_system_c&) = delete;
  weapon_system_c& operator=(const weapon_system_c&) = delete;

  // --- Set-up and persistence.
  // The configuration keys of the owner's object script (only while no owner is set), then the
  // barrels and turret nodes of the owner's model and the listed weapons.
  void readScript(game_object_c* _owner, script_c& _script);
  // Restores the save record; _entity is the owner's model root. A malformed record throws
  // std::runtime_error.
  void load(game_object_c* _owner, entity_c* _entity, std::istream& _in);
  void save(std::ostream& _out) const;
  // Everything back to the constructed state.
  void clear();
  // Drops the slots, sights and nodes; keeps the configuration for a respawn from the pool.
  void disarm();
  // Installs _type into the slot of its kind (replacing it); _ammo -1 gives the full ammunition.
  // Null for an unknown type or one of kind 0.
  weapon_slot_c* installWeapon(int _type, int _ammo);
  // Reinstalls every slot below its full ammunition; true when any was.
  bool refillAmmo();
  // A kind switched off is kept until switched on again; one outside 1 to MAX_KIND past
  // MAX_OTHER_DISABLED_KINDS others is not taken, told once a level (level_services_c::tellRefused).
  void enableFiring(int _kind, bool _enable);
  bool isFiringDisabled(int _kind) const;

  // --- Queries.
  bool hasMachineGun() const { return machineGun_ != nullptr; }
  bool isMachineGunReady() const;
  int getMachineGunBulletType() const;
  float getMachineGunBulletSpeed() const;
  bool hasAnyWeapon() const;
  bool hasWeapon(int _kind) const { return getSlot(_kind) != nullptr; }
  bool hasLoadedWeapon(int _kind) const;
  bool isWeaponReady(int _kind) const;
  // 0 no slot or empty, 1 reloading, 2 ready (the disabled list is not consulted).
  int getWeaponState(int _kind, unsigned* _ammoOut = nullptr) const;
  bool canHitTarget(int _kind, game_object_c* _target) const;
  weapon_slot_c* getSlot(int _kind) const;

  // --- Firing.
  bool fire(int _kind, game_object_c* _targetObject, const vec3_c* _targetPoint, bool _followCamera);
  void fireMachineGuns(const vec3_c& _aimPoint, const int* _visualUids, const int* _soundUids, int _count,
                       const vec3_c* _effectOffset);

  // --- Aiming and targets.
  // Fades reloaded dummy rounds in; with an aim point turns the turret nodes toward it.
  void update(const vec3_c* _aimPoint);
  void rotateGuns(float _vertical, float _horizontal);
  float approachAngle(float _current, float _target, float _speed) const;
  void getLaunchInfo(launch_info_c& _info, game_object_c* _unit) const;
  void fillLaunchInfo(launch_info_c& _info, const weapon_slot_c& _slot) const;
  bool predictImpact(const launch_info_c& _info, vec3_c* _pointOut, float* _timeOut, vec3_c* _velocityOut) const;
  float rateShotKind1(launch_info_c& _info) const;
  float rateShotKind5(launch_info_c& _info, vec3_c* _pointOut) const;
  float rateShotKind6(launch_info_c& _info) const;
  game_object_c* chooseTarget(int _kind, const std::vector<game_object_c*>& _candidates, const vec3_c* _origin,
                              const vec3_c* _forward, float _cone);
  game_object_c* chooseGunTarget(const std::vector<game_object_c*>& _candidates, const vec3_c* _origin,
                                 const vec3_c* _forward, float _cone) const;

  // --- Read access.
  game_object_c* getOwner() const { return owner_; }
  const machine_gun_def_c* getMachineGun() const { return machineGun_; }
  float getLastVolleyTime() const { return lastVolleyTime_; }
  const std::vector<entity_c*>& getBarrels() const { return barrels_; }
  entity_c* getVerticalNode() const { return vrot_; }
  entity_c* getHorizontalNode() const { return hrot_; }
  null_object_c* getBombsight() const { return bombsight_.get(); }
  null_object_c* getTorpedoSight() const { return torpedoSight_.get(); }
  const std::vector<int>& getWeaponList() const { return weaponList_; }
  const std::vector<int>& getDisabledKinds() const { return disabledKinds_; }
  float getBombCoefficient() const { return bombCoeff_; }

private:
  level_services_c* level() const;
  double now() const;
  void hideSights();
  // Calls the level script's "onRunOutOfAmmo" (uid, kind) when it is a function.
  void callOutOfAmmo(script_c& _script, int _kind) const;
  // Loads a sight model into the level scene, hidden; null for an empty path.
  std::unique_ptr<null_object_c> loadSight(const string_c& _path) const;
  void findNodes(entity_c* _model);
  void deleteSlots();
  // installWeapon's work; with _zeroUnlimited clear an ammo of 0 leaves the slot empty.
  weapon_slot_c* install(int _type, int _ammo, bool _zeroUnlimited);
  game_object_c* chooseBombTarget(const vec3_c& _origin, const vec3_c& _forward);
  game_object_c* chooseTorpedoTarget(const std::vector<game_object_c*>& _candidates, const vec3_c& _origin,
                                     const vec3_c& _forward);
  game_object_c* coneSearch(const std::vector<game_object_c*>& _candidates, const vec3_c& _origin,
                            const vec3_c& _forward, float _cone, float _limit) const;
  // One bullet from _origin toward _aimPoint, with the volley's visual and sound instances.
  void fireBullet(const vec3_c& _origin, entity_c* _barrel, const vec3_c& _aimPoint, int _visualUid, int _soundUid,
                  const vec3_c* _effectOffset);
  void aimTurrets(const vec3_c& _aimPoint);

  game_object_c* owner_ = nullptr;
  const machine_gun_def_c* machineGun_ = nullptr;
  float lastVolleyTime_ = 0.0f;
  std::vector<entity_c*> barrels_;
  entity_c* vrot_ = nullptr;
  entity_c* hrot_ = nullptr;
  bool lowStop_ = false;
  float lowStopAngle_ = 0.0f;
  bool highStop_ = false;
  float highStopAngle_ = 0.0f;
  bool horizStops_ = false;
  float horizStopsAngle_ = 0.0f;
  float hrotSpeed_ = 0.0f;
  float vrotSpeed_ = 0.0f;
  std::vector<std::unique_ptr<weapon_slot_c>> slots_;
  std::vector<int> disabledKinds_;
  string_c bombsightPath_;
  string_c torpedoSightPath_;
  std::unique_ptr<null_object_c> bombsight_;
  std::unique_ptr<null_object_c> torpedoSight_;
  float bombCoeff_ = 1.0f;
  int machineGunType_ = 0;
  std::vector<int> weaponList_;
  bool usePreMissile_ = false;
  float rangeAngleCos_ = 0.8f;
};
