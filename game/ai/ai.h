#pragma once
// The general AI brain of every AI-driven unit but the jets and the player's fighter: the order
// stack, a radar that scans for enemies, machine-gun burst timing, the weapon choice against the
// current target, ray tests of the line of fire before shooting, and the finishing of orders with
// the reports of finished script orders to the level script. It does not steer: the unit reads
// the current order and calls update once per step.
// Objects found or aimed at are held as uids looked up in the owner's object manager.

#include <cfloat>
#include <cstdint>
#include <istream>
#include <list>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/math/vector.h"
#include "game/ai/ai_orders.h"
#include "game/objects/units/ai_brain.h"

class game_object_c;
class level_services_c;
class object_manager_c;
class script_c;
class tracker_c;
class weapon_system_c;

class ai_c : public ai_brain_c {
public:
  // A radar scan period of this (or more) turns the radar off.
  static constexpr double RADAR_OFF = FLT_MAX;
  // RADAR_OFF as a save record writes it (six significant digits); a saved period from this up
  // loads as RADAR_OFF, so a radar that was off stays off.
  static constexpr double RADAR_OFF_SAVED = 3.40282e38;
  // Scripted order codes (scriptOrder).
  static constexpr int SCRIPT_NONE = 0, SCRIPT_GOTO = 1, SCRIPT_PATROL = 2, SCRIPT_GUARD = 3, SCRIPT_ATTACK = 4,
                       SCRIPT_FOLLOW_PATH = 5;
  // Weapon messages to the owner.
  static constexpr int MSG_FIRE_GUNS = 101, MSG_FIRE_MISSILE = 102, MSG_DROP_BOMB = 104, MSG_LAUNCH_TORPEDO = 105;
  // A choice is sent above this score; the last choice is repeated from this score on.
  static constexpr float SEND_SCORE = 0.75f;
  static constexpr float REPEAT_SCORE = 0.1f;
  // Categories that bombs and torpedoes can be rated against.
  static constexpr uint32_t BOMB_CATEGORIES = 0x2146;
  static constexpr uint32_t TORPEDO_CATEGORIES = 0x2140;
  // Collide bits of the shot-test rays when the machine gun gives no bullet type.
  static constexpr unsigned DEFAULT_RAY_BITS = 4115;
  // Records cut short or beyond this many orders or radar objects are damaged.
  static constexpr uint32_t MAX_SAVED_COUNT = 4096;
  static constexpr const char* FINISH_CALLBACK = "onAi%sFinish_%s";
  static constexpr const char* FINISH_CALLBACK_ANY = "onAi%sFinish";

  // From the unit's object script (null: every key at its default), then one default order.
  ai_c(game_object_c* _owner, weapon_system_c* _weapons, script_c* _script);
  // From the save values; the order stack stays empty until loadLinks. Throws
  // game_object_c::badRecordError for a record the stream cannot give.
  ai_c(game_object_c* _owner, weapon_system_c* _weapons, std::istream& _in);
  ~ai_c() override;
  ai_c(const ai_c&) = delete;
  ai_c& operator=(const ai_c&) = delete;

  // --- The virtual operations of the brain.
  virtual void saveValues(std::ostream& _out) const;
  void saveLinks(std::ostream& _out) const override;
  // Throws game_object_c::badRecordError for a record cut short or unreadable, or with more than
  // MAX_SAVED_COUNT orders or radar objects.
  void loadLinks(std::istream& _in) override;

  // --- What the units ask (ai_brain_c).
  void update(double _gameTime) override;
  bool isShooting() const override { return firedAtPoint; }
  void endFinishedGunRound() override { endGunRound(); }
  game_object_c* getOrderTarget() const override;
  void setOrderTarget(game_object_c* _target) override;
  float getRadarRange() const override { return radar_range; }
  game_object_c* getRadarTarget() override;
  uint32_t getTargetMask() const override { return target_category_mask; }
  bool canFireBurst() override { return startGunRound(); }
  void resetGunRound() override;
  void requestShotAtPoint(const vec3_c& _point) override;
  void requestShotAtObject(int _kind, game_object_c* _target) override;
  void reset() override;
  void setDefaultOrder() override { addDefaultOrder(); }
  void save(std::ostream& _out) const override { saveValues(_out); }
  // As the construction from a stream: the brain is reset and reads the save values.
  void load(std::istream& _in) override;

  void clearNewOrderFlag() { ordersChanged = false; }
  // The objects of the last scan that still exist.
  std::vector<game_object_c*> getRadarObjects() const;
  // The first enemy of the last scan whose category shares a bit with _mask (and near the
  // guarded object of the current order when it has one); null when none.
  game_object_c* scanForEnemy(uint32_t _mask) const;
  game_object_c* getRadarEnemy() const { return lookUp(radarEnemy); }
  game_object_c* getGuardEnemy() const { return lookUp(guardEnemy); }
  game_object_c* getShotTarget() const { return lookUp(shotTarget); }

  // --- Orders.
  ai_state_c* getCurrentOrder() const { return orders.empty() ? nullptr : orders.back().get(); }
  size_t getOrderCount() const { return orders.size(); }
  void clearOrders();
  void clearAllOrders() { clearOrders(); }
  ai_state_c& pushDefaultOrder();
  ai_state_c& addDefaultOrder() { return pushDefaultOrder(); }
  ai_state_c& pushOrderOfKind(int _kind);
  ai_state_c& pushAreaOrder(int _kind, const vec3_c& _point, const vec3_c& _direction, float _speed, uint32_t _set,
                            uint32_t _mask);
  ai_state_c& pushPointOrder(int _kind, const vec3_c& _point, const vec3_c& _direction, float _speed, float _value,
                             uint32_t _set, uint32_t _mask);
  ai_state_c& pushGotoOrder(int _kind, const vec3_c& _point, float _speed, float _value, uint32_t _set,
                            uint32_t _mask);
  ai_state_c& pushValueOrder(int _kind, float _speed, float _value, uint32_t _set, uint32_t _mask);
  ai_state_c& pushTargetOrder(int _kind, game_object_c* _target, uint32_t _set, uint32_t _mask);
  ai_state_c& pushTargetOrderWithSpeed(int _kind, game_object_c* _target, float _speed, uint32_t _set,
                                       uint32_t _mask);
  // Pops the current order, with the script report of a finished script order (see the class
  // comment); trackerResult becomes 0.
  void finishCurrentOrder();
  // finishCurrentOrder, a default order on an empty stack, and ordersChanged.
  void finishOrder();

  // --- Steering through the unit's tracker (set by the unit; none: nothing is ordered).
  void setTracker(tracker_c* _tracker) { tracker = _tracker; }
  tracker_c* getTracker() const { return tracker; }
  // Clamps _point into the level's game-area box (when the level has one), then gives the tracker
  // a go-to order (mode 0) with the point, direction, speed and arrival radius.
  void goToPoint(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);

  // --- Gun bursts (game times).
  bool startGunRound();
  void endGunRound();

  // --- Steps of update, open to the units and tests.
  void radarScan(double _gameTime);
  void fireTestedShots();
  void chooseWeapon(double _gameTime);
  // Whether the tested shot of sensor _sensor may fire (see the shot rules).
  bool getShotResult(int _sensor);

  game_object_c* getOwner() const { return owner; }
  weapon_system_c* getWeapons() const { return weapons; }
  level_services_c* level() const;
  object_manager_c* objects() const;

  float rayStartOffset = -1.0f;
  bool ordersChanged = false;
  int scriptOrder = SCRIPT_NONE;
  int trackerResult = 0;
  int attackCount = 0;
  float radar_range = 1000.0f;
  double radar_scan_period = RADAR_OFF;
  uint32_t target_category_mask = 0xffffffffu;
  uint32_t radarEnemy = 0;
  uint32_t guardEnemy = 0;
  std::vector<uint32_t> radarObjects;
  double lastRadarScan = 0.0;
  bool firedAtPoint = false;
  double shotTestDelay = 0.2;
  float weaponScore = 0.0f;
  int weaponMessage = 0;
  double roundTime = 0.0;
  bool roundRunning = false;
  float roundPause = 0.0f;
  int pointSensor = 0;
  int objectSensor = 0;
  vec3_c shotPoint{0, 0, 0};
  uint32_t shotTarget = 0;
  unsigned shotSlot = 0;
  float gun_round_period = 1.5f;
  float gun_round_pause_min = 2.0f;
  float gun_round_pause_max = 3.0f;
  // The thresholds every order made from scratch starts with.
  float AreaRadius = 0.0f;
  float SlowSpeed = 20.0f;
  float FastSpeed = 100.0f;
  float StopSpeed = 5.0f;
  float TooCloseDistance = 150.0f;
  float CloseDistance = 300.0f;
  float FarDistance = 300.0f;
  float VeryFarDistance = 700.0f;
  float LowHeight = 50.0f;
  // Weapon weights by the target's medium.
  float air_mg = 0.0f, air_missile = 0.0f, air_ww2bomb = 0.0f, air_torpedo = 0.0f;
  float water_mg = 0.0f, water_missile = 0.0f, water_ww2bomb = 0.0f, water_torpedo = 0.0f;
  float ground_mg = 0.0f, ground_missile = 0.0f, ground_ww2bomb = 0.0f, ground_torpedo = 0.0f;
  double lastWeaponChoice = -1.0;

private:
  void readScript(script_c* _script);
  void readValues(std::istream& _in);
  game_object_c* lookUp(uint32_t _uid) const;
  double now() const;
  // A new order on the stack: a copy of the current one or a default one, fresh; ordersChanged.
  ai_state_c& pushOrder();
  void popOrder();
  // Casts the shot-test ray of _sensor (made on first use) from the owner toward _aim.
  void castShotTestRay(int& _sensor, const vec3_c& _aim);
  // Whether a current target lies outside the owner's firing cone.
  bool targetOutsideCone() const;
  bool isSensorActive(int _sensor) const;
  void deleteSensor(int& _sensor);
  // The weight array of the target's medium: mg, missile, bomb, torpedo; null for none.
  const float* weightsFor(uint32_t _category) const;

  game_object_c* owner;
  weapon_system_c* weapons;
  tracker_c* tracker = nullptr;
  std::list<std::unique_ptr<ai_state_c>> orders;
};
