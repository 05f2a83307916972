#pragma once
// The level's catalogue of weapon types: the machine-gun types of the global "machine_guns" and
// the launched-weapon types of the global "weapons", both read once per level from the level's
// data script and indexed by type id (1 to 99). Armed units hold plain pointers to the entries,
// valid until the library is cleared.

#include <memory>
#include <vector>

#include "foundation/text/string.h"
#include "game/objects/effect_defs.h"

class script_c;

// One machine-gun type.
class machine_gun_def_c {
public:
  int type = 0;
  // The bullet type it fires (an id of the bullet manager's types).
  int bullet = 0;
  // Seconds between two volleys.
  float period = 0.0f;
};

// One launched-weapon type (missile, bomb, torpedo).
class weapon_def_c {
public:
  int type = 0;
  // The weapon-system slot it occupies, 1 to 9 (5 bombs, 6 torpedoes, others missiles).
  int kind = 0;
  // The object script of the projectile one shot creates; never empty in a stored entry.
  string_c missile;
  // The class that script names in its global "type" (the class of the projectile a shot makes);
  // empty when it names none.
  string_c missile_class;
  // Seconds between two shots; above 0 in a stored entry.
  float load_time = 0.0f;
  // Rounds given on installation; 0 stands for unlimited.
  int ammo = 0;
  float start_vel_y = 0.0f;
  bool look_at_target = false;
  // The dummy round hung on each launcher while it is loaded (object stream); may be empty.
  string_c pre_missile;
  // The text that names the launcher nodes of a unit's model; may be empty.
  string_c slot_name;
  // The launch sound.
  sfx_def_c sfx;
  bool flak = false;
  // Taken from the projectile's script.
  float max_speed_init = 0.0f;
  // time_to_live x max_speed_init: how far the projectile flies in its life.
  float reach = 0.0f;
  // The projectile's life in seconds (0: not given) and the damage at the centre of its blast.
  float time_to_live = 0.0f;
  float power = 0.0f;
  float drag_coeff = 0.0f;
  float range = 0.0f;
  float max_submerge_speed = 80.0f;
};

class weapon_library_c {
public:
  static constexpr int MAX_TYPE = 99;
  static constexpr int MAX_KIND = 9;
  static constexpr const char* MACHINE_GUNS_GLOBAL = "machine_guns";
  static constexpr const char* WEAPONS_GLOBAL = "weapons";
  static constexpr float DEFAULT_MAX_SUBMERGE_SPEED = 80.0f;

  // The ammunition key of a difficulty level: "ammo_easy", "ammo_medium", "ammo_hard", else "ammo".
  static const char* ammoKey(int _difficulty);

  // Reads both tables from the level's data script for the given difficulty level (0 easy,
  // 1 medium, 2 hard; a network level passes 1). Every projectile script of a weapon with a valid
  // type id runs in a transient state; one that cannot be read or fails throws as the script host
  // reports it. The first definition of an id wins; unusable elements are dropped silently.
  void readScript(script_c& _script, int _difficulty);

  // Null for 0, an id beyond the table or one without an entry.
  const weapon_def_c* getWeapon(int _type) const;
  const machine_gun_def_c* getMachineGun(int _type) const;
  // Every stored launched-weapon type.
  std::vector<const weapon_def_c*> getWeapons() const;

  // Deletes every entry of both tables.
  void clear();

private:
  void readMachineGuns(script_c& _script);
  void readWeapons(script_c& _script, int _difficulty);
  // Copies the values of the projectile script _file into _def.
  static void readProjectile(const char* _file, weapon_def_c& _def);

  std::vector<std::unique_ptr<machine_gun_def_c>> machineGuns_;
  std::vector<std::unique_ptr<weapon_def_c>> weapons_;
};
