#pragma once
// The AI-flown helicopter: a game object with a body, weapons and a sound set, moved by a
// helicopter tracker and commanded by a general AI brain. Every half second its state machine
// turns the brain's current order into tracker commands and sub-orders: take-off and flight to
// points lifted above the terrain, patrols that wander inside a circle, circling a guarded object,
// and an attack pattern of approach, follow, aim, dodge and back-off steps. It animates its main
// rotors on its own clock, fires machine guns at predicted points and missiles at objects, lands
// by itself when idle near the ground, and takes orders from level scripts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/vector.h"
#include "foundation/text/string.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/weapons/weapon_system.h"

class ai_c;
class ai_state_c;
class entity_c;
class level_services_c;
class tracker_c;
class tracker_heli_c;

class helicopter_c : public game_object_c {
public:
  static constexpr int MSG_SHOW_WRECK = 100, MSG_GUNS = 101, MSG_MISSILE = 102, MSG_STOP_FIRING = 103;
  static constexpr int KIND_MISSILE = 1;
  static constexpr float EPSILON = 1.1920929e-7f;
  // The tracker steps every this many seconds, the state machine every STATE_PERIOD.
  static constexpr double TRACKER_PERIOD = 0.33, STATE_PERIOD = 0.5;
  // A new helicopter's rotors count as spun up since this game time.
  static constexpr double SPIN_START = -14.0;
  // Spin-up rate (a full spin-up takes 14 s), the fast phase's start and the rotor speeds.
  static constexpr float SPIN_RATE = 0.071428575f;
  static constexpr float SLOW_PHASE_END = 0.7f;
  static constexpr float SLOW_SPEED_FACTOR = 22.857143f;
  static constexpr float FAST_SPEED_START = 15.0f;
  static constexpr float FAST_SPEED_SLOPE = 46.333332f;
  // Heading that asks the tracker to stop without turning.
  static constexpr float NO_HEADING = -667.0f;
  // 5 degrees: an aim order is done within this of the target's bearing.
  static constexpr float AIM_TOLERANCE = 0.0872665f;
  static constexpr float OVERLAY_DEPTH = 1000000.0f;
  static constexpr float DEFAULT_ROT_SPEED = 1.0f;
  // Terrain probes keep destinations this high above the ground.
  static constexpr float GOTO_MIN_HEIGHT = 10.0f, FOLLOW_MIN_HEIGHT = 200.0f;
  // The landing check: squared speed limit and share of the model height.
  static constexpr float LANDING_SQUARED_SPEED = 5.0f, LANDING_HEIGHT_SHARE = 0.75f;

  helicopter_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
               object_manager_c* _manager);
  ~helicopter_c() override;

  // --- The virtual operations.
  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  vec3_c getNamedNullPosition(const char* _name) override;
  entity_c* getEntity() override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void attachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;

  // --- Script methods (the four orders do nothing on a killed helicopter or one without energy).
  void aiGoto(const vec3_c& _point);
  void aiPatrol(const vec3_c& _point, float _radius);
  void aiGuard(game_object_c* _object, float _radius, float _guardRadius);
  void aiAttack(game_object_c* _object, bool _clear = true);
  bool requestFire(int _kind, game_object_c* _target);
  void enableFiring(int _kind, bool _enable = true);
  void disableFiring(int _kind);
  bool isFiringDisabled(int _kind) const;

  // --- Tracker commands, shared with the boats. trackerGoto clamps _point into the level's
  // player game area and aims the tracker's manoeuvre at _look when it has one.
  static void trackerGoto(tracker_c& _tracker, level_services_c* _level, const vec3_c& _point, const vec3_c& _look,
                          float _speed, float _value);
  void holdHeading(float _heading);

  // --- Steps of update, open to tests.
  void landingCheck();
  void stateStep();
  // Pushes the attack sub-order for the current ATTACK order o.
  void chooseAttack(ai_state_c& _order);
  void circleStep(ai_state_c& _order);
  void wanderStep(ai_state_c& _order);
  void animateRotors(double _now, double _step);

  // --- Read access.
  ai_c* getBrain() const { return ai.get(); }
  tracker_heli_c* getTracker() const { return tracker.get(); }
  object_body_c& getBody() { return body; }
  weapon_system_c& getWeapons() { return weapons; }
  object_sound_set_c& getSounds() { return sounds; }
  bool isFiring() const { return firing; }
  bool isScriptOrdered() const { return scriptOrdered; }
  const string_c& getStateName() const { return stateName; }
  float getSpin() const { return spin; }
  float getRotorAngle() const { return rotorAngle; }
  double getSpinStart() const { return spinStart; }
  double getLastTrackerStep() const { return lastTrackerStep; }
  double getLastStateStep() const { return lastStateStep; }
  float getSoundLevel() const { return soundLevel_; }
  const std::vector<entity_c*>& getFastRotorY() const { return fastRotorY; }

  object_body_c body;
  weapon_system_c weapons;
  object_sound_set_c sounds;
  std::vector<entity_c*> fastRotorX, slowRotorX, fastRotorY, slowRotorY;
  float spin = 0.0f;
  float rotorAngle = 0.0f;
  double spinStart = 0.0;
  float rot_speed = DEFAULT_ROT_SPEED;
  vec3_c shift{0, 6, -15};
  std::unique_ptr<ai_c> ai;
  std::unique_ptr<tracker_heli_c> tracker;
  double lastTrackerStep = 0.0;
  double lastStateStep = 0.0;
  bool scriptOrdered = false;
  bool firing = false;
  string_c stateName;

private:
  void reset();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  void bindRotors();
  bool canTakeOrders() const;
  // The order methods' common end: the brain's script order and scriptOrdered.
  void markScriptOrder(int _order);
  level_services_c* level() const;
  double now() const;
  float trackerMaxSpeed() const;
  void startProbe(ai_state_c& _order, const vec3_c& _point, float _speed, float _value, float _minHeight);
  void drawDebugOverlay() const;

  float soundLevel_ = 0.0f;
};
