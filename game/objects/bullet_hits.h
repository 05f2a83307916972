#pragma once
// The effects a bullet plays where it hits: lists per surface material, per bullet type within a
// material, and the default lists that play when nothing more particular did. Definitions are
// templates: playing one copies the point into it and starts it.

#include <map>
#include <memory>
#include <vector>

#include "foundation/math/vector.h"
#include "game/objects/effect_defs.h"

class level_effects_c;

class bullet_hits_c {
public:
  // Starts one visual and one sound, each chosen at random, at _point through _fx (which may be
  // null: nothing starts). True when either list holds something.
  bool play(level_effects_c* _fx, const vec3_c& _point);
  bool empty() const { return visuals.empty() && sounds.empty(); }

  std::vector<vfx_def_c> visuals;
  std::vector<sfx_def_c> sounds;
};

class bullet_material_hits_c : public bullet_hits_c {
public:
  // The lists of bullet type _type when it has some that play, else the material's own.
  bool playForBullet(level_effects_c* _fx, int _type, const vec3_c& _point);
  // The lists of bullet type _type, null when none were added.
  const bullet_hits_c* getBulletHits(int _type) const;

  std::map<int, std::unique_ptr<bullet_hits_c>> bullets;
};

class bullet_hit_table_c {
public:
  // Water, and the material the water surface itself counts as.
  static constexpr int WATER_MATERIAL = 2;

  // Adds a copy of _def: to the default lists for material 0 (the bullet then does not matter),
  // else to the lists of bullet _bullet within material _material, or to the material's own lists
  // for bullet 0. A negative material or bullet adds nothing.
  void addVisual(int _material, int _bullet, const vfx_def_c& _def);
  void addSound(int _material, int _bullet, const sfx_def_c& _def);
  // The effects of a hit on _material by bullet type _bullet: the bullet's lists within the
  // material, else the material's own, else the default lists.
  void play(level_effects_c* _fx, int _material, int _bullet, const vec3_c& _point);
  void clear();

  const bullet_hits_c& getDefaults() const { return defaults_; }
  // The entry of _material, null when nothing was added for it.
  const bullet_material_hits_c* getMaterial(int _material) const;

private:
  // The lists a definition for (_material, _bullet) goes to; null for a negative number.
  bullet_hits_c* listsFor(int _material, int _bullet);

  bullet_hits_c defaults_;
  // By material number; a map, so that a large number in the configuration costs one entry.
  std::map<int, std::unique_ptr<bullet_material_hits_c>> materials_;
};
