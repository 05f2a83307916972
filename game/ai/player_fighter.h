#pragma once
// The plane the local player flies: a game object with a body, weapons, sounds, children and a
// damage model like every armed unit, a parameter block from its object script, a small flight
// state machine, five views handed to the follow camera and the heads-up display, and the
// wingmen it commands. It starts in the air, on the ground or on a carrier deck, and is saved and
// restored with everything it runs.

#include <memory>
#include <vector>

#include "game/ai/player_fighter_params.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/weapons/weapon_system.h"

class input_actions_c;
class level_services_c;
class light_c;
class sound_source_c;
class unit_hud_c;
class wingman_c;

class player_fighter_c : public game_object_c {
public:
  enum flight_state_e : int32_t { FS_FLYING = 0, FS_ON_DECK = 1, FS_STOPPED = 2, FS_ROLLING = 3, FS_FALLING = 4 };
  enum view_mode_e : int32_t {
    VIEW_FPP_COCKPIT = 0,
    VIEW_TPP = 1,
    VIEW_FPP_GLASSES = 2,
    VIEW_TPP2 = 3,
    VIEW_FLYBY = 4
  };
  // Object messages the plane handles or sends.
  static constexpr int MSG_PAUSE_ON = 50, MSG_PAUSE_OFF = 51, MSG_START = 106, MSG_IMPACT = 107, MSG_HOLD_DECK = 108,
                       MSG_RELEASE_DECK = 109;
  // Secondary weapon kinds and their heads-up display slots.
  static constexpr int KIND_MISSILE = 1, KIND_BOMB = 5, KIND_TORPEDO = 6;
  // The collider's category while the plane stands or rolls.
  static constexpr uint32_t GROUND_CATEGORY = 0x1000;
  // The surface categories told apart under the plane; any other counts as terrain.
  static constexpr uint32_t SURFACE_TERRAIN = 0x1, SURFACE_WATER = 0x20, SURFACE_DECK = 0x2000;
  // What the two ray sensors collide with: terrain and deck, and water for a plane that lands on it.
  static constexpr unsigned SENSOR_MASK = 0x2001, WATER_MASK = 0x20;
  static constexpr float GROUND_RAY_FACTOR = -1.8f;
  static constexpr float APPROACH_DOWN = -30.0f, APPROACH_AHEAD = 90.0f;
  // "onPlayerFighterHit" comes at most this often; a hit above the shake threshold shakes view 0.
  static constexpr double HIT_CALLBACK_PERIOD = 4.0;
  static constexpr float SHAKE_THRESHOLD = 4.0f, SHAKE_DURATION = 0.5f, SHAKE_PER_DAMAGE = 0.15f, MAX_SHAKE = 9.0f;
  // The follow camera lags while the plane is not airborne and for a second after take-off.
  static constexpr float GROUND_FOLLOW_FACTOR = 0.3f;
  static constexpr float GLASSES_FOV = 1.134464f;
  static constexpr double FLYBY_PERIOD = 8.0;
  static constexpr float FLYBY_DISTANCE = 300.0f;
  static constexpr float RESET_LIFT = 0.05f;
  // A network game sends the plane's motion at most this often.
  static constexpr double NET_SEND_PERIOD = 0.09;
  // A gun target lost for longer than this is no longer locked.
  static constexpr double LOCK_HOLD = 0.25;
  // The aiming flags handed to the heads-up display.
  static constexpr int AIM_LIMITED = 1, AIM_NOSE = 2, AIM_INTERCEPT = 4;
  static constexpr const char* RESET_NULL = "srodek";
  static constexpr int MAX_GUN_LIGHTS = 2;
  static constexpr const char* GEAR_DOWN_SOUND = "sounds/podwozie_dol.wav";
  static constexpr const char* GEAR_UP_SOUND = "sounds/podwozie_gora.wav";
  static constexpr const char* FLAPS_DOWN_SOUND = "sounds/flaps_dol.wav";
  static constexpr const char* FLAPS_UP_SOUND = "sounds/flaps_gora.wav";

  player_fighter_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
                   object_manager_c* _manager);
  ~player_fighter_c() override;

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
  void detachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;
  damage_model_c* getDamageModel() override { return &damage_; }

  // --- Flight state and the steps the update runs.
  void setFlightState(int _state);
  // The view chosen with "camera" and "f1".."f5", handed to view 0 when it changes, and the
  // per-update camera settings of the view player.
  void selectView(const input_actions_c& _actions);
  // The look pitch and follow speed that view 0's controller gets every update of the view player.
  void updateCameraSettings(const input_actions_c* _actions);
  // "change-secondary" and "weapon1".."weapon3".
  void selectSecondaryWeapon(const input_actions_c& _actions);
  // "attack", "help", "follow" and "patrol" to every wingman, with their level callbacks.
  void handleWingmanCommands(const input_actions_c& _actions);
  // Re-aims the ground and approach sensors, or creates and activates them.
  void updateSensors();
  // Puts the plane on the "srodek" null of the object under its ground sensor.
  void resetPosition();
  // The deck object held by message 108, or none.
  void setHookedObject(game_object_c* _object);
  void releaseHookedObject();
  // Lets go of a deck the plane flew off or rolled away from; forgets a dead one.
  void checkHookedObject();
  // The filter of the nearby-object query.
  bool isRadarCandidate(const game_object_c* _object) const;
  // Turns the rigid body toward _direction (kept slightly nose-up with _keepLevel) with strength
  // _strength.
  void steerTowards(const vec3_c& _direction, bool _keepLevel, float _strength);
  void updateBoost(float _dt);
  // Adds the damage-driven swing to the yaw and pitch inputs.
  void applySwing(double _now, float& _yaw, float& _pitch) const;
  // The post effects of the flight: the field of view widens while boosting and the radial blur
  // grows past the blur speed; the berserk level fades in with the boost and rises with speed.
  void updateFovAndBlur(float _dt);
  void updateBerserk(float _dt, bool _boostActive);
  // Shakes the cockpit or the outside camera by the guns, the boost, the speed and the damage.
  void updateShock(float _boostShare, bool _boostActive, bool _firing);
  // Puts the gun lights into the scene and flickers them while the guns fire.
  void updateGunLights(double _now, bool _firing);

  // --- Script methods.
  void installWeapon(int _type);
  void activateWeapon(int _kind);
  // Refills every installed weapon below its library count; true when one was refilled.
  bool reloadWeapon();
  // Accepts only planes that can fly as wingmen. The list may hold a jet twice, and holds at most
  // MAX_WINGMEN entries (as many as the units of a level): one more is not listed, with the level's
  // line (level_services_c::tellRefused).
  static constexpr size_t MAX_WINGMEN = 512;
  static constexpr const char* TOO_MANY_WINGMEN = "the player's plane already lists %zu wingmen, the most it keeps";
  void addWingman(game_object_c* _jet);
  void removeWingman(game_object_c* _jet);
  void eraseWingmen();
  int getWingmenNumber() const { return static_cast<int>(wingmen_.size()); }

  // --- Read access.
  const player_fighter_params_c& getParams() const { return params_; }
  player_fighter_params_c& getParams() { return params_; }
  object_body_c& getBody() { return body_; }
  weapon_system_c& getWeapons() { return weapons_; }
  object_sound_set_c& getSounds() { return sounds_; }
  object_children_c& getChildSet() { return children_; }
  int getFlightState() const { return flightState_; }
  int getView() const { return view_; }
  int getAppliedView() const { return appliedView_; }
  int getActiveWeapon() const { return activeWeapon_; }
  int getHudWeaponSlot() const { return hudWeaponSlot_; }
  bool isGearUp() const { return gearUp_; }
  bool areFlapsUp() const { return flapsUp_; }
  double getHeatRate() const { return heatRate_; }
  double getCoolRate() const { return coolRate_; }
  double getImpactTime() const { return impactTime_; }
  double getTouchdownTime() const { return touchdownTime_; }
  float getAirborneTime() const { return airborneTime_; }
  int getGroundSensor() const { return groundSensor_; }
  int getApproachSensor() const { return approachSensor_; }
  game_object_c* getHookedObject() const;
  std::vector<game_object_c*> getWingmen() const;
  const std::vector<std::unique_ptr<light_c>>& getGunLights() const { return gunLights_; }
  // The gear and flaps sources: gear down, gear up, flaps down, flaps up (null without sound).
  sound_source_c* getGearSound(int _index) const { return gearSounds_[_index].get(); }
  float getBombfireCoeff() const { return bombfireCoeff_; }
  float getPlayerAreaMargin() const { return playerAreaMargin_; }
  const std::vector<int>& getGunSparks() const { return fxGunSparks_; }
  double getHeat() const { return heat_; }
  bool isFiring() const { return firing_; }
  double getTakeoffTime() const { return takeoffTime_; }
  // What one update read and found: the inputs, the ground under the plane and the time.
  struct flight_inputs_s {
    double now = 0.0;
    float dt = 0.0f;
    float pitch = 0.0f, yaw = 0.0f, thrust = 0.0f, strafe = 0.0f;
    float boost = 0.0f;
    bool controls = false, freeAim = false;
    bool takeoffProtect = false;
    bool grounded = false, groundHit = false;
    uint32_t surface = 0;
    uint32_t groundUid = 0;
    vec3_c groundPoint{0, 0, 0};
    float altitude = 0.0f;
    bool trigger = false;
    // The aiming of the update: view 0's camera position, the free-aim direction, the free-aim,
    // nose-aim and aim points, the heads-up display's aiming flags, the gun and weapon targets
    // chosen (uids, 0 for none) and the heat gauge.
    vec3_c camera{0, 0, 0}, freeAimDirection{0, 0, 1};
    vec3_c freeAimPoint{0, 0, 0}, noseAimPoint{0, 0, 0}, aimPoint{0, 0, 0};
    int aimFlags = AIM_NOSE;
    uint32_t gunTarget = 0, weaponTarget = 0;
    double heatGauge = 0.0;
  };
  // The last update's inputs.
  const flight_inputs_s& getLastInputs() const { return inputs_; }
  int getRollingEffect() const { return fxRolling_; }
  game_object_c* getLockTarget() const { return lookUp(lockTarget_); }

private:
  level_services_c* level() const;
  unit_hud_c* hud() const;
  bool isViewPlayer() const;
  game_object_c* lookUp(uint32_t _uid) const;
  // Calls a level function unless the mission is over or the level has no script.
  void callLevel(const char* _name, std::initializer_list<double> _args);

  void reset();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  void applyDecal();
  void createGunLights();
  void createEffects();
  void removeEffects();
  void createGearSounds();
  void releaseGearSounds();
  void passDamageToHud(unit_hud_c& _hud);
  // The follow speed of step 4 of attachCamera.
  float followSpeed(double _now) const;
  // The pitch of the look angles while the plane is on a surface or flies helicopter-style.
  float lookPitch(const input_actions_c* _actions) const;
  void chooseWeaponSlot(int _kind);

  // The steps of the update.
  void readInputs(const input_actions_c* _actions, bool _viewPlayer, int _tickCount);
  void findGround();
  void updateGearAndFlaps(const input_actions_c* _actions);
  void runFlightModel();
  void takeoffAndStopTests();
  void groundModel();
  // False when a belly landing killed the plane.
  bool airModel();
  void heliModel();
  void updateGunHeat();
  // The free-aim direction and the free-aim and nose-aim points from view 0's camera.
  void aimLines();
  // The gun and weapon targets of the update (free aim only).
  void chooseTargets(const std::vector<game_object_c*>& _nearby, bool _manual);
  // The aim point and the aiming flags, led toward the gun target's intercept point.
  void aimAtTarget(bool _manual);
  // The heads-up display's gauges, readouts and weapon indicator, then the debug overlay: the
  // active weapon's state and rounds as the update found them, and the engine sound input.
  void feedHud(int _weaponState, unsigned _ammo, float _engine);
  void drawDebugOverlay(float _engine);
  void steerIntoPlayArea(float _lift);
  void lowerGear();
  void raiseGear();
  // The touchdown visual and sound of the surface under the plane.
  void playTouchdown();
  void playSurfaceEffects();

  object_body_c body_;
  weapon_system_c weapons_;
  object_sound_set_c sounds_;
  object_children_c children_;
  damage_model_c damage_;
  player_fighter_params_c params_;

  int32_t view_ = 0;
  int32_t appliedView_ = 0;
  int32_t flightState_ = FS_FLYING;
  float diveFactor_ = 0.0f;
  float boostSoundLevel_ = 0.0f;
  double takeoffTime_ = 0.0;
  float airborneTime_ = 0.0f;
  std::vector<uint32_t> nearbyObjects_;
  int groundLostCount_ = 0;
  double impactTime_ = -100.0;
  int activeWeapon_ = 0;
  uint32_t lockTarget_ = 0;
  double lockTime_ = 0.0;
  double flybyTime_ = 0.0;
  double netSendTime_ = 0.0;
  bool firing_ = false;
  double heatTime_ = 0.0;
  double heat_ = 0.0;
  double heatRate_ = 0.0;
  double coolRate_ = 0.0;
  double hitCallbackTime_ = 0.0;
  int groundSensor_ = 0, approachSensor_ = 0;
  double touchdownTime_ = 0.0;
  float lastThrust_ = 1.0f;
  uint32_t hookedObject_ = 0;
  float playerAreaMargin_ = 150.0f;
  bool spareFlag_ = false;
  int fxRolling_ = 0, fxFloating_ = 0;
  int fxTouchdownGround_ = 0, sfxTouchdownGround_ = 0;
  int fxTouchdownDeck_ = 0, sfxTouchdownDeck_ = 0;
  int fxTouchdownWater_ = 0, sfxTouchdownWater_ = 0;
  std::vector<int> fxGunSparks_;
  int sfxGunSparks1_ = 0, sfxGunSparks2_ = 0;
  int fxPlayerSmoke_ = 0;
  std::unique_ptr<sound_source_c> gearSounds_[4];
  bool gearUp_ = false, flapsUp_ = false;
  float bombfireCoeff_ = 1.0f;
  // Uids, so a wingman that goes is simply not found.
  std::vector<uint32_t> wingmen_;
  int hudWeaponSlot_ = 0;
  bool collisionRestorePending_ = false;
  std::vector<std::unique_ptr<light_c>> gunLights_;
  flight_inputs_s inputs_;
};
