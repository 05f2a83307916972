/*
 * Chooses and starts the effects of a bullet hit, going from the particular to the general. A hit
 * looks up its material, then the bullet type within it, and each level reports whether it had
 * anything to play, so that the next one steps in if not. Adding a definition walks the same
 * levels and creates missing entries on the way.
 */
#include "game/objects/bullet_hits.h"

#include "foundation/math/random.h"
#include "game/objects/level_effects.h"

// The result tells whether the lists hold something, not whether an effect started, so a null _fx
// does not send the caller on to other lists. The emptiness tests also guard size() - 1, which
// would wrap round at 0.
bool bullet_hits_c::play(level_effects_c* _fx, const vec3_c& _point)
{
  if (!visuals.empty()) {
    vfx_def_c& visual = visuals[randomUint(0, uint32_t(visuals.size() - 1))];
    visual.transformation.getTranslation() = _point;
    if (_fx) _fx->startVisual(visual, nullptr);
  }
  if (!sounds.empty()) {
    sfx_def_c& sound = sounds[randomUint(0, uint32_t(sounds.size() - 1))];
    sound.position = _point;
    if (_fx) _fx->startSound(sound, 0, 1.0f);
  }
  return !empty();
}

bool bullet_material_hits_c::playForBullet(level_effects_c* _fx, int _type, const vec3_c& _point)
{
  if (_type != 0) {
    auto it = bullets.find(_type);
    // A type entry with empty lists returns false and falls through to the material's own.
    if (it != bullets.end() && it->second->play(_fx, _point)) return true;
  }
  return play(_fx, _point);
}

const bullet_hits_c* bullet_material_hits_c::getBulletHits(int _type) const
{
  auto it = bullets.find(_type);
  return it == bullets.end() ? nullptr : it->second.get();
}

bullet_hits_c* bullet_hit_table_c::listsFor(int _material, int _bullet)
{
  if (_material < 0 || _bullet < 0) return nullptr;
  // Material 0 is tested before the bullet, so any bullet number from 0 up lands in the defaults.
  if (_material == 0) return &defaults_;
  std::unique_ptr<bullet_material_hits_c>& material = materials_[_material];
  if (!material) material = std::make_unique<bullet_material_hits_c>();
  if (_bullet == 0) return material.get();
  std::unique_ptr<bullet_hits_c>& bullet = material->bullets[_bullet];
  if (!bullet) bullet = std::make_unique<bullet_hits_c>();
  return bullet.get();
}

void bullet_hit_table_c::addVisual(int _material, int _bullet, const vfx_def_c& _def)
{
  if (bullet_hits_c* lists = listsFor(_material, _bullet)) lists->visuals.push_back(_def);
}

void bullet_hit_table_c::addSound(int _material, int _bullet, const sfx_def_c& _def)
{
  if (bullet_hits_c* lists = listsFor(_material, _bullet)) lists->sounds.push_back(_def);
}

void bullet_hit_table_c::play(level_effects_c* _fx, int _material, int _bullet, const vec3_c& _point)
{
  bool played = false;
  if (_material != 0) {
    auto it = materials_.find(_material);
    if (it != materials_.end()) played = it->second->playForBullet(_fx, _bullet, _point);
  }
  if (!played) defaults_.play(_fx, _point);
}

void bullet_hit_table_c::clear()
{
  defaults_ = bullet_hits_c();
  materials_.clear();
}

const bullet_material_hits_c* bullet_hit_table_c::getMaterial(int _material) const
{
  auto it = materials_.find(_material);
  return it == materials_.end() ? nullptr : it->second.get();
}
