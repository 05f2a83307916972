#pragma once
// The gun rounds of a level. Bullets are not game objects: each is a small record with a physics
// ray that is moved along the bullet's line of flight in every simulation sub-step, so that the
// next world step tests the stretch the bullet is about to fly. A ray hit damages the game object
// behind the collider and plays the hit effects of its material; crossing the water surface plays
// the water's effects once; a fly-by sound starts near the camera. Records, rays and tracer views
// are kept per bullet type and reused, so firing does not allocate once a type has spare records.
// In a network game every local shot is announced to the other players by message 267.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "game/objects/bullet_hits.h"
#include "game/objects/effect_defs.h"
#include "game/objects/level_bullets.h"
#include "scene/null_object.h"

class game_object_c;
class level_services_c;
class net_message_c;
class object_manager_c;
class script_c;
class sensor_c;

// One bullet in flight, or waiting in its type's free list.
class bullet_c {
public:
  bullet_c();
  // Deletes the ray and the view (which must be out of any scene by then).
  ~bullet_c();
  bullet_c(const bullet_c&) = delete;
  bullet_c& operator=(const bullet_c&) = delete;

  bool remote = false;
  int typeIndex = 0;
  // Rows x axis, y axis, z axis (the line of flight), position (the muzzle).
  mat4x3_c transform;
  std::unique_ptr<sensor_c> ray;
  // The shooter is kept by uid with the manager that holds it, so that it is never a dangling
  // pointer; 0 for none.
  uint32_t shooterUid = 0;
  object_manager_c* shooterManager = nullptr;
  null_object_c* view = nullptr;
  float firingTime = 0.0f;
  int flyBySound = 0;
  bool waterCrossed = false;
  float speed = 0.0f;
};

class bullet_type_c {
public:
  uint32_t mask = 0;
  float power = 1.0f;
  float speed = 100.0f;
  float range = 300.0f;
  std::vector<std::string> views;
  // Each view as read from its file, on the first record that needs it; a record's view is a copy,
  // which shares the view's geometry, so a new record reads no file and uploads no mesh.
  std::vector<std::unique_ptr<null_object_c>> viewModels;
  std::vector<sfx_def_c> flyBySounds;
  // Ended records of this type, reused first in, first out.
  std::list<std::unique_ptr<bullet_c>> freeRecords;
};

class bullet_manager_c : public level_bullets_c {
public:
  // Type ids run from 1 to MAX_TYPE.
  static constexpr int MAX_TYPE = 99;
  // A type id with this bit came from another player's message 267.
  static constexpr int REMOTE_FLAG = 0x10000;
  // The network message of a fired bullet, and its body's size.
  static constexpr uint16_t FIRED_MESSAGE = 267;
  static constexpr uint16_t FIRED_MESSAGE_SIZE = 58;
  // The category bit of the rays.
  static constexpr uint32_t RAY_CATEGORY = 0x80000000u;
  static constexpr const char* RAY_NAME = "bullet";
  // Rays reach this share past one nominal sub-step, and are at least this long.
  static constexpr float RAY_MARGIN = 1.1f;
  static constexpr float MIN_RAY = 10.0f;
  // A bullet ends once it has flown this close to its range.
  static constexpr float RANGE_MARGIN = 0.01f;
  // Hit effects on one object are at least this far apart in game time.
  static constexpr double HIT_EFFECT_PERIOD = 0.25;
  // Damage factors: friendly fire and bullets without a shooter; the player's with lethal bullets.
  static constexpr float FRIENDLY_FACTOR = 0.1f;
  static constexpr float LETHAL_FACTOR = 100.0f;
  // Fly-by sounds: at most this many at once, started within this distance of the camera.
  static constexpr unsigned MAX_FLY_BY = 3;
  static constexpr float FLY_BY_DISTANCE = 25.0f;
  // Bullets of other players' shots (their messages 267) alive at once: more than the guns of a
  // full game keep in the air (a fighter's 30 rounds a second, each flying a second or two), so
  // that a flood of shots makes no more records, rays and views; past them a received shot is not
  // shown. It deals no damage here.
  static constexpr size_t MAX_REMOTE_BULLETS = 4096;

  // Configuration globals and the keys of their tables.
  static constexpr const char* POWER_MOD_EASY = "bullet_power_mod_easy";
  static constexpr const char* POWER_MOD_MEDIUM = "bullet_power_mod_medium";
  static constexpr const char* POWER_MOD_HARD = "bullet_power_mod_hard";
  static constexpr const char* TYPES_GLOBAL = "bullet_types";
  static constexpr const char* FLY_BY_GLOBAL = "bullet_swisty";
  static constexpr const char* HITS_GLOBAL = "default_bullet_hits";

  explicit bullet_manager_c(level_services_c& _level);
  ~bullet_manager_c() override;
  bullet_manager_c(const bullet_manager_c&) = delete;
  bullet_manager_c& operator=(const bullet_manager_c&) = delete;

  // Reads the power factors, the types, the fly-by sounds and the hit effects from the globals of
  // the level's set-up script.
  void readConfig(script_c& _script);
  // Keeps _type under _id (1 to MAX_TYPE) unless the id already holds one; false when dropped.
  bool addType(int _id, std::unique_ptr<bullet_type_c> _type);
  // The type of a 1-based id; null for 0, an id past the table or an undefined one.
  const bullet_type_c* getType(int _id) const;
  bullet_hit_table_c& getHitTable() { return hits_; }

  // Fires a bullet of type _type (REMOTE_FLAG marks one received from another player) from
  // _transform's position along its z axis; _shooter may be null. In a network game a local shot
  // is announced first; an unknown type fires nothing.
  void fire(int _type, const mat4x3_c& _transform, game_object_c* _shooter) override;
  bool hasType(int _type) const override
  {
    return getType(_type) != nullptr;
  }
  // Turns the hits of the last world step into damage and effects, ends the bullets that hit or
  // flew their range, and places the rays of the others for the next step.
  void update(double _gameTime, double _step) override;
  // Deletes every record with its ray and view, every type and the hit table.
  void clear();

  // The body of message 267 for a shot by the local player _sender.
  static void writeFiredMessage(net_message_c& _message, uint16_t _sender, int _type, const mat4x3_c& _transform,
                                const game_object_c* _shooter);

  const std::list<std::unique_ptr<bullet_c>>& getLiveBullets() const { return live_; }
  size_t getLiveCount() const override { return live_.size(); }
  unsigned getFlyByCount() const { return flyByCount_; }
  // The power factor of difficulty 0, 1 or 2 (others held within).
  float getPowerFactor(int _difficulty) const
  {
    return powerFactors_[_difficulty < 0 ? 0 : _difficulty > 2 ? 2 : _difficulty];
  }

private:
  using record_list_t = std::list<std::unique_ptr<bullet_c>>;

  // The slot in types_ of type id _id; types_.size() when the id is below 1 or past the table.
  size_t slotOf(int _id) const;

  // The live record at _it goes to its type's free list; returns the record after it.
  record_list_t::iterator endBullet(record_list_t::iterator _it);
  // The shooter of a record while its manager keeps it, killed or not.
  static game_object_c* shooterOf(const bullet_c& _bullet);
  void hit(bullet_c& _bullet, const bullet_type_c& _type, game_object_c* _object, game_object_c* _shooter);
  // Takes the view out of the object scene it is in.
  void removeView(bullet_c& _bullet);
  void deleteRecord(bullet_c& _bullet);

  level_services_c& level_;
  record_list_t live_;
  // The live records of other players' shots.
  size_t remoteLive_ = 0;
  unsigned flyByCount_ = 0;
  std::vector<std::unique_ptr<bullet_type_c>> types_;
  bullet_hit_table_c hits_;
  float powerFactors_[3] = {1.5f, 1.0f, 0.75f};
};
