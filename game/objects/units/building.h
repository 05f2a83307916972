#pragma once
// Every static unit: houses, hangars, bunkers and gun or missile turrets. An unarmed building
// animates its body, takes hits and, with a blast in its script, damages what stands around it
// when it is destroyed. An armed building gets an AI brain and works as an automatic turret, or,
// handed to the player, as a turret aimed with the camera and fired with the fire actions.
// Buildings are pooled: a killed building keeps its members and comes back through respawn.

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/units/ai_brain.h"
#include "game/objects/weapons/weapon_system.h"

class level_services_c;

// The firing switches and the shot request that every armed class shares.
namespace armed_unit {
// Turns firing of weapon kind _kind on or off.
void enableFiring(weapon_system_c& _weapons, int _kind, bool _enable = true);
void disableFiring(weapon_system_c& _weapons, int _kind);
bool isFiringDisabled(const weapon_system_c& _weapons, int _kind);
// With the weapon of _kind ready, asks the brain for a shot test at _target: true; else false.
bool requestFire(weapon_system_c& _weapons, ai_brain_c* _brain, int _kind, game_object_c* _target);
}  // namespace armed_unit

class building_c : public game_object_c {
public:
  static constexpr float DEFAULT_MIN_MISSILE_DISTANCE = 50.0f;
  static constexpr float DEFAULT_STEERS_AMP = 0.5f;
  static constexpr float AIM_DISTANCE = 100000.0f;
  static constexpr float NO_LOW_STOP = -667.0f;
  // The shake amounts (rotation and position) of a camera that follows a building.
  static constexpr float CAMERA_SHAKE = 0.01f;
  // The player turret: candidates within this distance, the aiming cone, how long a lock holds,
  // the aim allowance on easy (halved on medium, none on hard), and the view shake while firing.
  static constexpr float CANDIDATE_RANGE = 1900.0f;
  static constexpr float AIM_CONE = 0.995f;
  static constexpr double LOCK_HOLD = 0.25;
  static constexpr float AIM_ALLOWANCE = 0.07f;
  static constexpr float SHAKE_DURATION = 0.25f, SHAKE_STRENGTH = 1.0f;
  // The blast skips damage below this.
  static constexpr float MIN_BLAST_DAMAGE = 0.00001f;
  static constexpr float BLAST_REACH = 100.0f;
  static constexpr float SOUND_THROTTLE = 0.5f;
  static constexpr int MISSILE_KIND = 1;
  // The debug overlay shows buildings nearer to the main view than this.
  static constexpr float OVERLAY_DEPTH_LIMIT = 1000.0f;
  // Object messages a building handles.
  static constexpr int MSG_PAUSE_ON = 50, MSG_PAUSE_OFF = 51, MSG_SHOW_WRECK = 100, MSG_FIRE_GUNS = 101,
                       MSG_FIRE_MISSILE = 102, MSG_STOP_FIRING = 103;

  building_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
             object_manager_c* _manager);
  ~building_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  void respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation, const hpb_c* _rotation,
               int _iff, float _energy = -1.0f, const vec3_c* _linear = nullptr,
               const vec3_c* _angular = nullptr) override;
  vec3_c getNamedNullPosition(const char* _name) override;
  entity_c* getEntity() override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void attachCamera(unit_camera_c* _camera) override;
  void detachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;

  // --- Script methods.
  // Installs a weapon type of the level's library with its full ammunition.
  void installWeapon(int _type);
  void setPlayerControl(bool _on) { playerControl_ = _on; }
  void setEnergyDisplay(game_object_c* _object) { energyDisplay_ = _object ? _object->getUID() : 0; }
  void enableFiring(int _kind, bool _enable = true) { armed_unit::enableFiring(weapons_, _kind, _enable); }
  void disableFiring(int _kind) { armed_unit::disableFiring(weapons_, _kind); }
  bool isFiringDisabled(int _kind) const { return armed_unit::isFiringDisabled(weapons_, _kind); }
  bool requestFire(int _kind, game_object_c* _target)
  {
    return armed_unit::requestFire(weapons_, brain_.get(), _kind, _target);
  }

  // --- Read access.
  object_body_c& getBody() { return body_; }
  weapon_system_c& getWeapons() { return weapons_; }
  object_sound_set_c& getSounds() { return sounds_; }
  ai_brain_c* getBrain() const { return brain_.get(); }
  bool isFiring() const { return firing_; }
  bool hasPlayerControl() const { return playerControl_; }
  game_object_c* getLockedTarget() const;
  game_object_c* getMissileTarget() const;
  game_object_c* getTargetObject() const;
  game_object_c* getEnergyDisplay() const;
  double getFireStartTime() const { return fireStart_; }
  float getLastMissAngle() const { return lastMissAngle_; }
  // The aim point of the last volley of the player turret.
  const vec3_c& getLastAimPoint() const { return lastAim_; }
  const vec3_c& getCameraShift() const { return cameraShift_; }
  float getCameraRotationSpeed() const { return cameraRotSpeed_; }
  float getCameraLowStop() const { return cameraLowStop_; }
  // Whether the script set a low stop for the follow camera (anything but NO_LOW_STOP).
  bool hasCameraLowStop() const { return std::fabs(cameraLowStop_ - NO_LOW_STOP) >= FLT_EPSILON; }
  float getMinMissileDistance() const { return minMissileDist_; }
  float getSteersAmp() const { return steersAmp_; }
  float getGunHeadingSpeed() const { return gunHrotSpeed_; }
  float getGunPitchSpeed() const { return gunVrotSpeed_; }
  const std::string& getHudScript() const { return hudScript_; }

private:
  level_services_c* level() const;
  void reset();
  void killCleanUp();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  void findTurretNodes();
  void automaticTurretStep(double _time);
  void playerTurretStep(double _time);
  void blast();
  // The screen point of the debug overlay: false unless the level shows the texts of buildings
  // and the building lies in front of the main view within the overlay's depth limit.
  bool overlayCursor(vec2_c& _cursor) const;
  // Name, firing flag, energy, "locked" and the direction to a target, position and gun
  // directions; the last miss angle for the player's turret.
  void drawTurretOverlay(bool _fire, game_object_c* _target, bool _withMissAngle);
  void showEnergy();
  game_object_c* lookUp(uint32_t _uid) const;

  object_body_c body_;
  weapon_system_c weapons_;
  object_sound_set_c sounds_;
  std::unique_ptr<ai_brain_c> brain_;
  uint32_t target_ = 0;
  bool firing_ = false;
  float minMissileDist_ = DEFAULT_MIN_MISSILE_DISTANCE;
  bool playerControl_ = false;
  std::vector<game_object_c*> candidates_;
  float aimDistance_ = AIM_DISTANCE;
  float steersAmp_ = DEFAULT_STEERS_AMP;
  float gunHrotSpeed_ = 0.0f;
  float gunVrotSpeed_ = 0.0f;
  uint32_t lockedTarget_ = 0;
  double lockTime_ = 0.0;
  uint32_t missileTarget_ = 0;
  double fireStart_ = -1.0;
  std::string hudScript_;
  uint32_t energyDisplay_ = 0;
  vec3_c cameraShift_{0, 6, -15};
  float cameraRotSpeed_ = 0.0f;
  float cameraLowStop_ = NO_LOW_STOP;
  float lastMissAngle_ = 0.0f;
  vec3_c lastAim_{0, 0, 0};
  entity_c* vrot_ = nullptr;
  entity_c* hrot_ = nullptr;
};
