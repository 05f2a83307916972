#pragma once
// The ghosts of another machine's units in a network game: a remote player's fighter and a remote
// projectile (a missile, a bomb, a torpedo). A ghost has the real unit's body and sounds but no flight model, brain or weapons:
// the multiplayer session writes its place, velocities and energy from the owner's motion
// messages and hands on its events as object messages; the ghost animates and sounds its body,
// smokes while badly damaged, and sends the hits it takes here to the machine that owns the real
// unit, which alone applies them.

#include <iosfwd>
#include <limits>

#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/effect_defs.h"
#include "game/objects/object_sound_set.h"

class level_services_c;

namespace network_ghost {
// Object messages from the session: the owner's unit destroyed, its gun trigger, its flight state.
// The value of MSG_DESTROYED is DESTROYED_QUIETLY when the unit goes down without its explosion.
constexpr int MSG_DESTROYED = 201;
constexpr float DESTROYED_QUIETLY = 1.0f;
constexpr int MSG_FIRING = 202;
constexpr int MSG_FLIGHT_STATE = 203;
// Sends a hit on a ghost to the unit's owner: as a hit request to the host from a client, as a
// hit delivery to the owner from the host. Nothing without an owner, a session or (on the host)
// the owner's player.
void forwardHit(game_object_c& _ghost, float _damage, game_object_c* _shooter, const vec3_c* _point);
}  // namespace network_ghost

class shadow_fighter_c : public game_object_c {
public:
  static constexpr const char* SMOKE_EFFECT = "fx_dym";
  // Flight states that fly: the collider's airborne category; the others stand on the ground.
  static constexpr int FS_FLYING = 0, FS_FALLING = 4;
  static constexpr uint32_t AIR_CATEGORY = 0x10, GROUND_CATEGORY = 0x1000;
  // Below this speed the collider takes its slow material.
  static constexpr float SLOW_SPEED = 22.4f;
  // Below this normalised energy the ghost smokes.
  static constexpr float SMOKE_ENERGY = 0.3f;
  static constexpr float ROTOR_FACTOR = 0.01f, ENGINE_FACTOR = 0.005f;

  // Built from the owner's network record only.
  shadow_fighter_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                   int _flags, object_manager_c* _manager);
  ~shadow_fighter_c() override;

  // The place and velocities the session wrote from the owner's motion message go into the body,
  // as for the real unit: the update copies the body's place back, and bullets and missiles meet
  // the body's collider.
  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  entity_c* getEntity() override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;

  void load(std::istream& _in, int _flags);
  void setMode(int _mode);
  void releaseGhost();

  int getMode() const { return mode_; }
  bool isFiring() const { return firing_; }
  int getSmokeEffect() const { return smokeFx_; }
  object_body_c& getBody() { return body_; }
  damage_model_c& getDamage() { return damage_; }

private:
  level_services_c* level() const;

  object_body_c body_;
  object_sound_set_c sounds_;
  int mode_ = FS_FLYING;
  bool firing_ = false;
  int smokeFx_ = 0;
  damage_model_c damage_;
};

// The ghost of a remote projectile: a missile, a bomb or a torpedo, registered under the ghost name
// of each class (the class's type id with bit 31). It never goes off by itself: its place comes
// from its owner's unit states, and it ends with its owner's destroyed message, showing the
// explosion, or quietly LIFE_MARGIN after its flight's end (ordnance::aliveUntil: its weapon's
// time to live, longer while its owner's states keep coming) without that message.
class shadow_missile_c : public game_object_c {
public:
  static constexpr float ENGINE_VALUE = 0.5f;
  // A projectile script's time to live without the key "time_to_live".
  static constexpr float DEFAULT_TIME_TO_LIVE = 5.0f;
  // The owner's kill comes reliably, resent until the transport gives the connection up after
  // this long without a word: a ghost this long past its weapon's life has no owner's unit left.
  // It waits for the kill only: the host refuses a first blast of it past its weapon's life.
  static constexpr double LIFE_MARGIN = 10.0;

  shadow_missile_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                   int _flags, object_manager_c* _manager);
  ~shadow_missile_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  entity_c* getEntity() override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;

  // The weapon's time to live, from the projectile's script.
  float getTimeToLive() const { return timeToLive_; }
  // Its owner's state came (the game time now): its flight goes on.
  void stateCame();
  // The game time at which the ghost ends unless its owner's kill came first.
  double getEndTime() const;

private:
  void release();

  object_body_c body_;
  object_sound_set_c sounds_;
  // A torpedo's record carries its wake's effect and sound before its body.
  vfx_def_c wake_;
  sfx_def_c wakeSound_;
  float timeToLive_ = DEFAULT_TIME_TO_LIVE;
  // The game time when it was made here, and when its owner's last state came (negative infinity:
  // none yet).
  double madeAt_ = 0.0;
  double lastState_ = -std::numeric_limits<double>::infinity();
};
