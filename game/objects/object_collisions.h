#pragma once
// What a contact of the physics world means for the game. After each world step a moving unit
// hands its physics body to collide, which walks the contacts of the unit's collider: it finds the
// game object behind each other collider, takes the impact speed along the contact normal, splits
// the damage by mass, applies the rules of contact-explosive objects, obstacles, head-on impacts of
// the player's fighter, and plays the collision effect of the two surface numbers. The level owns
// one handler; its effects table is read with the level's set-up script and emptied at unloading.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/math/vector.h"
#include "game/objects/effect_defs.h"

class collider_c;
class game_object_c;
class level_services_c;
class object_manager_c;
class rigid_body_c;
class script_c;
class shape_c;

// The effects of one pair of surfaces; one of each list is chosen at random when the pair meets.
class collision_effects_c {
public:
  std::vector<vfx_def_c> visuals;
  std::vector<sfx_def_c> sounds;
};

class object_collisions_c {
public:
  // The global array naming the tables of the effects table.
  static constexpr const char* EFFECTS_GLOBAL = "collision_effects";
  // Only units of these categories collide here; bit 0x80 marks the ones that splash into water.
  static constexpr uint32_t UNIT_CATEGORIES = 0x34d0;
  static constexpr uint32_t SPLASHING_CATEGORY = 0x80;
  // An object of this category counts as an obstacle.
  static constexpr uint32_t HEAVY_CATEGORY = 2;
  // Surface numbers: water, and an immovable obstacle.
  static constexpr int WATER_SURFACE = 2;
  static constexpr int OBSTACLE_SURFACE = 1;
  // The damage of a contact-explosive object's own contact.
  static constexpr float EXPLOSIVE_DAMAGE = 10000000.0f;
  // The obstacle boost: the damage per point of immunity, its cap, the speed above which and the
  // cosine to the normal above which it applies, and the mass share of the obstacle it needs.
  static constexpr float BOOST_PER_IMMUNITY = 100000.0f;
  static constexpr float BOOST_CAP = 9999999.0f;
  static constexpr float BOOST_MIN_SPEED = 10.0f;
  static constexpr float BOOST_MIN_COSINE = 0.7f;
  static constexpr float BOOST_MASS_SHARE = 0.2f;
  // A massless side weighs this many times the other.
  static constexpr float MASSLESS_FACTOR = 100.0f;
  // The cosine above which the player's fighter meets another unit head-on, and the spin it keeps.
  static constexpr float HEAD_ON_COSINE = 0.98f;
  static constexpr float MAX_KEPT_SPIN = 1.0f;
  // Collision damage and collision effects on one object are at least this far apart in game time.
  static constexpr double DAMAGE_PERIOD = 0.33;
  static constexpr double EFFECT_PERIOD = 0.5;
  // The object message sent after collision damage.
  static constexpr int DAMAGE_MESSAGE = 107;

  explicit object_collisions_c(level_services_c* _level);
  ~object_collisions_c();
  object_collisions_c(const object_collisions_c&) = delete;
  object_collisions_c& operator=(const object_collisions_c&) = delete;

  // Fills the effects table from the global array EFFECTS_GLOBAL (up to its first element that is
  // not a string). Each table names a pair by "mat1" and "mat2" (a table with either 0 is skipped)
  // and is read as a visual and as a sound definition; the ones naming a file join the pair.
  void readCollisionEffects(script_c& _script);
  void clear();
  // The entry of the unordered pair, null when there is none.
  const collision_effects_c* getEffects(int _a, int _b) const;

  // Starts one visual and one sound of the pair at _point, each chosen at random.
  void playEffect(int _a, int _b, const vec3_c& _point);
  // One is in the other's genealogy (a null object is in none).
  static bool areRelated(game_object_c* _a, game_object_c* _b);
  // The live object whose collider this is ("#" and its uid), null for scenery and for a uid that
  // no live object of _objects has.
  static game_object_c* findColliderObject(const collider_c* _collider, const object_manager_c* _objects);
  // The surface number of a collider (0 for one that is not a solid shape).
  static int surfaceOf(const collider_c* _collider);

  // Handles the contacts of _object's collider (_shape, or the first shape of _body) recorded by
  // the last world step; true when it touched something other than water.
  bool collide(rigid_body_c* _body, game_object_c* _object, shape_c* _shape);

private:
  level_services_c* level_;
  // Keyed by (larger, smaller) surface number.
  std::map<std::pair<int, int>, std::unique_ptr<collision_effects_c>> effects_;
};
