#pragma once
// Ships and boats. A boat is driven by an AI brain, which keeps its orders,
// finds targets and tests shots, and by a boat tracker, which steers the hull
// on the water plane. Every 0.2 s of game time the boat turns the current order
// into tracker commands (go to a point, follow a named walk path); each step it
// aims and fires its guns and missiles and tells its sound set the engine
// throttle and whether it fires.

#include <memory>
#include <string>

#include "foundation/math/vector.h"
#include "game/ai/ai.h"
#include "game/ai/carrier_deck.h"
#include "game/ai/tracker_boat.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/units/building.h"
#include "game/objects/weapons/weapon_system.h"

class level_services_c;
class walk_path_c;

class boat_c : public game_object_c {
public:
  // The steering step runs this often (game time).
  static constexpr double STEER_PERIOD = 0.2;
  // Tracker values of a boat: look-ahead at rest and at full speed, the four
  // traffic and detour tuning values, the probe look-ahead, the collide bits of
  // the probe rays and the flag of the waypoints it makes.
  static constexpr float LOOKAHEAD_AT_REST = 5.0f, LOOKAHEAD_AT_FULL_SPEED = 15.0f;
  static constexpr float CLEARANCE_FACTOR = 0.5f, SIDESTEP_MIN = 3.0f, SIDESTEP_MAX = 20.0f, MAX_LEG = 100.0f;
  static constexpr float PROBE_LOOKAHEAD = 15.0f;
  static constexpr int PROBE_COLLIDE_BITS = 2;
  static constexpr bool WAYPOINT_FLAG = true;
  static constexpr int DEFAULT_GUN_MASK = 4112;
  static constexpr int DEFAULT_MISSILE_MASK = 2;
  // A GOTO order of aiGoto: its arrival value and flag bits.
  static constexpr float GOTO_VALUE = 20.0f;
  static constexpr uint32_t GOTO_FLAGS = 1;
  // The finish code of aiStop: no callback runs.
  static constexpr int FINISH_STOPPED = 6;
  // Missiles: slot 1 against these categories beyond MISSILE_MIN_DISTANCE, else
  // slot 6 against the second set.
  static constexpr int MISSILE_SLOT = 1, SECOND_MISSILE_SLOT = 6;
  static constexpr uint32_t MISSILE_CATEGORIES = 0x10 | 0x8;
  static constexpr uint32_t SECOND_MISSILE_CATEGORIES = 0x40 | 0x100;
  static constexpr float MISSILE_MIN_DISTANCE = 50.0f;
  // The projectile speed of the lead point of message 101.
  static constexpr float MESSAGE_BULLET_SPEED = 1000.0f;
  // Path following: ten refinement samples, the least speed of a sample step,
  // its share of the path, the arrival radius as a share of the object's
  // radius, and the squared distance of the ends of a closed path.
  static constexpr int PATH_SAMPLES = 10;
  static constexpr float PATH_MIN_SPEED = 2.0f, PATH_STEP_SHARE = 0.3f, PATH_ARRIVAL_SHARE = 0.3f;
  static constexpr float CLOSED_PATH_SQUARED = 25.0f;
  static constexpr float OVERLAY_DEPTH_LIMIT = 1000000.0f;
  static constexpr int MSG_SHOW_WRECK = 100, MSG_FIRE_GUNS = 101, MSG_RESET_BURST = 103, MSG_HOLD_ON = 108,
                       MSG_HOLD_OFF = 109;
  static constexpr const char* MODE_GOTO = "AI_GOTO";
  static constexpr const char* MODE_FOLLOW_PATH = "AI_FOLLOW_PATH";

  boat_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
         object_manager_c* _manager);
  ~boat_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  vec3_c getNamedNullPosition(const char* _name) override;
  entity_c* getEntity() override;
  void getChildren(std::vector<game_object_c*>& _children) override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void attachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;

  // --- Script methods.
  void aiGoto(const vec3_c& _point);
  void aiFollowPath(const char* _path);
  void aiStop();
  void setMaxSpeed(float _speed);
  void enableFiring(int _kind, bool _enable = true) { armed_unit::enableFiring(weapons_, _kind, _enable); }
  void disableFiring(int _kind) { armed_unit::disableFiring(weapons_, _kind); }
  bool isFiringDisabled(int _kind) const { return armed_unit::isFiringDisabled(weapons_, _kind); }
  bool requestFire(int _kind, game_object_c* _target)
  {
    return armed_unit::requestFire(weapons_, ai_.get(), _kind, _target);
  }

  // Planes of the carrier deck: _count planes of the plane script _script join the deck (see
  // carrier_deck_c::addPlanes), and _count more planes are to take off.
  void aiAddPlanes(const char* _script, int _count, bool _queueOnly = false)
  {
    addDeckPlanes(_script, _count, _queueOnly);
  }
  void aiStartPlanes(int _count) { deck_.startPlanes(_count); }

  // --- The carrier deck.
  void readDeckScript(script_c& _script) { deck_.readScript(this, _script); }
  void addDeckPlanes(const char* _script, int _count, bool _queueOnly)
  {
    deck_.addPlanes(_script ? _script : "", _count, _queueOnly);
  }
  game_object_c* createDeckPlanes(entity_c* _node) { return deck_.createPlane(_node); }
  void startDeckPlane(game_object_c* _plane) { deck_.startPlane(_plane); }
  void updateDeck(float _time) { deck_.update(_time); }
  void placeDeckPlanes() { deck_.placePlanes(); }
  void destroyDeck() { deck_.destroy(); }
  void clearDeck() { deck_.clear(); }
  void saveDeck(std::ostream& _out) const { deck_.save(_out); }
  void loadDeck(std::istream& _in) { deck_.load(_in, this); }

  // --- Steps of update, open to tests.
  void steer();
  void weaponStep();
  // The engine throttle from the linear speed between the tracker's speed
  // limits.
  float engineThrottle() const;

  // --- Read access.
  ai_c* getAI() const { return ai_.get(); }
  tracker_boat_c* getTracker() const { return tracker_.get(); }
  object_body_c& getBody() { return body_; }
  weapon_system_c& getWeapons() { return weapons_; }
  object_sound_set_c& getSounds() { return sounds_; }
  object_children_c& getChildList() { return children_; }
  const std::string& getModeName() const { return modeName_; }
  const std::string& getPathName() const { return pathName_; }
  const walk_path_c* getPath() const { return path_; }
  float getPathParam() const { return pathParam_; }
  float getPathDirection() const { return pathDirection_; }
  double getLastSteerTime() const { return lastSteer_; }
  float getSteerInterval() const { return steerInterval_; }
  int getGunMask() const { return gunMask_; }
  int getMissileMask() const { return missileMask_; }
  bool isFiring() const { return firing_; }
  bool isHolding() const { return deck_.hold; }
  carrier_deck_c& getDeck() { return deck_; }
  const carrier_deck_c& getDeck() const { return deck_; }
  float getCameraRotationSpeed() const { return cameraRotSpeed_; }
  const vec3_c& getCameraShift() const { return cameraShift_; }
  game_object_c* getGunTarget() const { return lookUp(gunTarget_); }
  game_object_c* getMissileTarget() const { return lookUp(missileTarget_); }

private:
  level_services_c* level() const;
  game_object_c* lookUp(uint32_t _uid) const;
  void reset();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  // The tracker values every boat sets over the tracker's own.
  void tuneTracker();
  void steerFollowPath();
  // Finishes the order and stops the tracker.
  void finishPath();
  // Keeps a live target within the radar range, else scans for one of _mask.
  game_object_c* keepOrScan(uint32_t& _target, uint32_t _mask);
  bool tryMissileSlot(int _slot, uint32_t _categories);
  void drawOverlay(bool _changed);

  object_body_c body_;
  weapon_system_c weapons_;
  object_sound_set_c sounds_;
  object_children_c children_;
  carrier_deck_c deck_;
  std::unique_ptr<tracker_boat_c> tracker_;
  double reserved_ = 0.0;
  double lastSteer_ = 0.0;
  std::string modeName_;
  float cameraRotSpeed_ = 1.0f;
  vec3_c cameraShift_{0, 6, -15};
  std::unique_ptr<ai_c> ai_;
  walk_path_c* path_ = nullptr;
  std::string pathName_;
  float pathParam_ = 0.0f;
  float pathDirection_ = 1.0f;
  float steerInterval_ = 0.0f;
  uint32_t gunTarget_ = 0;
  uint32_t missileTarget_ = 0;
  int gunMask_ = DEFAULT_GUN_MASK;
  int missileMask_ = DEFAULT_MISSILE_MASK;
  bool firing_ = false;
};
