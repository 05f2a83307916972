// The level's play area and the shared tables of "levels/initialize.lua".

#include <cstring>
#include <stdexcept>

#include "app/object/app_object.h"
#include "foundation/script/script.h"
#include "game/ai/maneuvres_library.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/level_physics_world.h"
#include "game/mission/state_game.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/collision_masks.h"
#include "scene/shader.h"

// The position in this table is the effect's index: it selects the entry of fixedVisuals_, decides
// the group in readFixedEffects and, through fixedSoundIndex, picks the sound. Each string is also
// the name read from the script tables, so neither order nor spelling can change alone.
const char* const state_game_c::FIXED_EFFECT_NAMES[FIXED_VISUAL_EFFECTS] = {
    "fx_terrain_dust",         "fx_terrain_dust_object",      "fx_water_plusk",          "fx_water_plusk_object",
    "fx_kolowanie",            "fx_plywanie",                 "fx_ladowanie_na_terenie", "fx_ladowanie_na_lotniskowcu",
    "fx_ladowanie_na_wodzie",  "fx_ogniki_luski",             "fx_ogniki_gun",           "fx_dym",
    "fx_dym_gracza",           "fx_rain"};

// Compares case-sensitively and returns a pointer into fixedVisuals_, owned by the level, or null
// for an unknown or null name.
const vfx_def_c* state_game_c::findFixedVisual(const char* _name) const
{
  for (int n = 0; _name && n < FIXED_VISUAL_EFFECTS; ++n)
    if (std::strcmp(FIXED_EFFECT_NAMES[n], _name) == 0) return &fixedVisuals_[n];
  return nullptr;
}

// Searches only the stretch of the name table that has sounds, so the name of a purely visual
// effect gives null here although findFixedVisual finds it.
const sfx_def_c* state_game_c::findFixedSound(const char* _name) const
{
  for (int n = FX_FIRST_WITH_SOUND; _name && n < FX_FIRST_WITH_SOUND + FIXED_SOUND_EFFECTS; ++n)
    if (std::strcmp(FIXED_EFFECT_NAMES[n], _name) == 0) return &fixedSounds_[fixedSoundIndex(n)];
  return nullptr;
}

namespace {

// The sub-step length the physics setting asks for: physics_pf 0 turns sub-stepping off (length 0,
// one sub-step a frame); loading the settings holds a negative value to the default, and one set
// in memory since counts as off too. Any other value gives 1 / the rate, within app_c's bounds.
double subStepLengthFor(const app_c* _app)
{
  // Without an application the default settings supply the rate: 50 sub-steps a second would give
  // a length of 1 / 50 = 0.02 s.
  const int perSecond = _app ? _app->getSettings().general.physicsPf : general_settings_s().physicsPf;
  if (perSecond <= 0) return 0.0;
  const int rate = _app ? _app->getPhysicsRate() : perSecond;
  return 1.0 / rate;
}

}  // namespace

// Sets up the area, the physics world and the level tables, in that order. Both checks come before
// the first assignment, so a refused call leaves the level as it was.
void state_game_c::gameArea(const vec3_c& _min, const vec3_c& _max, int _value)
{
  // The physics world doubles as the mark that an area has been set.
  if (world_) throw std::runtime_error(GAME_AREA_TWICE_ERROR);
  // Written so that a corner with a NaN coordinate is refused too; one past the world is as well.
  if (!scriptValuesFit({_min, _max}) || !(_max.x - _min.x >= MIN_GAME_AREA_SIZE && _max.y - _min.y >= MIN_GAME_AREA_SIZE &&
        _max.z - _min.z >= MIN_GAME_AREA_SIZE))
    throw std::runtime_error(WRONG_GAME_AREA_ERROR);

  gameAreaValue_ = _value;
  gameAreaMin_ = playerAreaMin_ = _min;
  gameAreaMax_ = playerAreaMax_ = _max;
  const vec3_c margin(OUTER_AREA_MARGIN, OUTER_AREA_HEIGHT_MARGIN, OUTER_AREA_MARGIN);
  outerAreaMin_ = _min - margin;
  outerAreaMax_ = _max + margin;
  hasGameArea_ = true;

  // The world has to exist before readLevelTables runs, which reads the collision response only
  // when there is one.
  world_ = std::make_unique<level_physics_world_c>();
  setSubStepLength(subStepLengthFor(app_c::getInstance()));
  world_->stepTo(clock_.gameTime);

  // The script object is local and gone when this method returns, so the readers must copy
  // whatever the level keeps.
  script_c tables;
  tables.load(INITIALIZE_FILE);
  tables.call(nullptr);
  readLevelTables(tables);
}

// Hands the tables to each part of the level that wants them. The bullets, world, clouds,
// manoeuvres and effects are optional, and the tables of an absent one are skipped.
void state_game_c::readLevelTables(script_c& _tables)
{
  if (bullet_manager_c* bullets = getBulletManager()) bullets->readConfig(_tables);
  if (world_c* world = getPhysicsWorld()) readCollisionResponse(_tables, *world);
  collisions_.readCollisionEffects(_tables);
  weaponLibrary_.readScript(_tables, getDifficultyLevel());
  if (level_clouds_c* clouds = bridges_.services.clouds.get()) clouds->readPatterns(_tables);
  if (maneuvres_) maneuvres_->load(_tables);
  // loadDefinitions belongs to the concrete manager and not to the interface fx_ is held by, hence
  // the cast. No sound list is passed.
  if (auto* effects = dynamic_cast<fx_manager_c*>(fx_.get())) effects->loadDefinitions(_tables, VFX_CACHE_GLOBAL, nullptr);

  readFixedEffects(_tables);

  for (std::string& file : _tables.getArrayStrings(GLOBAL_EFFECTS_GLOBAL)) postEffects_.push_back({std::move(file), nullptr});
  setupPostEffects();

  const int lodQuality = getLodQuality();
  for (const std::string& name : _tables.getArrayStrings(ROADS_GLOBAL))
    roads_.push_back(road_definition_s::read(_tables, name.c_str(), lodQuality));
  for (const std::string& name : _tables.getArrayStrings(TERRAIN_PATCHES_GLOBAL))
    patchDefinitions_.push_back(patch_definition_s::read(_tables, name.c_str(), lodQuality));

  berserkFadeIn_ = _tables.getFloat("berserk_fadein_speed", DEFAULT_BERSERK_FADEIN);
  berserkFadeOut_ = _tables.getFloat("berserk_fadeout_speed", DEFAULT_BERSERK_FADEOUT);
  berserkTexture_ = _tables.getString("berserk_texture", DEFAULT_BERSERK_TEXTURE);
  // The texture name is stored either way; it reaches the shader only when the post effect was
  // found, so this has to follow setupPostEffects.
  if (shader_c* berserk = findPostEffect(BERSERK_EFFECT)) berserk->setParameter(BERSERK_TEXTURE_PARAMETER, berserkTexture_);
}

void state_game_c::readFixedEffects(script_c& _tables)
{
  for (int n = 0; n < FIXED_VISUAL_EFFECTS; ++n) {
    const char* name = FIXED_EFFECT_NAMES[n];
    vfx_def_c& visual = fixedVisuals_[n];
    if (n == FX_TERRAIN_DUST) groundEffectDistance_ = FIXED_EFFECT_DISTANCE;
    visual.name = name;
    // The table is read first, so the values set below for each group win over what the script
    // gives.
    visual.read(_tables, name);
    if (n == FX_TERRAIN_DUST_OBJECT) rainDistance_ = FIXED_EFFECT_DISTANCE;
    if (n < FX_FIRST_WITH_SOUND - 2) {
      // Dust and splashes run long and go when they end.
      visual.time = 1000.0f;
    } else if (n >= FX_FIRST_WITH_SOUND && n < FX_FIRST_WITH_SOUND + FIXED_SOUND_EFFECTS) {
      // These visuals keep the running time from the table but stay in the manager when they
      // finish.
      visual.unload_on_finish = false;
      sfx_def_c& sound = fixedSounds_[fixedSoundIndex(n)];
      sound.name = name;
      sound.read(_tables, name);
      // The level keeps these sounds and stops them itself.
      sound.auto_delete = false;
    } else {
      // Reached by the two effects just before the first one with sound and by those after the
      // last: they run without end, a time of 0 being endless.
      visual.time = 0.0f;
      visual.unload_on_finish = false;
    }
  }
}

bool state_game_c::getGameArea(vec3_c& _min, vec3_c& _max) const
{
  // Without an area the arguments are left untouched, so callers must look at the result before
  // using them.
  if (!hasGameArea_) return false;
  _min = gameAreaMin_;
  _max = gameAreaMax_;
  return true;
}

bool state_game_c::getPlayerArea(vec3_c& _min, vec3_c& _max) const
{
  if (!hasGameArea_) return false;
  _min = playerAreaMin_;
  _max = playerAreaMax_;
  return true;
}

bool state_game_c::getOuterArea(vec3_c& _min, vec3_c& _max) const
{
  if (!hasGameArea_) return false;
  _min = outerAreaMin_;
  _max = outerAreaMax_;
  return true;
}

// Puts the area back to its defaults and drops what was read for it. world_ is not released here,
// and gameArea refuses a new area for as long as it exists.
void state_game_c::releaseGameArea() noexcept
{
  hasGameArea_ = false;
  gameAreaValue_ = DEFAULT_GAME_AREA_VALUE;
  const vec3_c corner(DEFAULT_AREA_HALF_SIZE, DEFAULT_AREA_HALF_SIZE, DEFAULT_AREA_HALF_SIZE);
  // The bounds become a cube around the origin, though the getters go on returning false because
  // hasGameArea_ is cleared.
  gameAreaMin_ = playerAreaMin_ = -corner;
  gameAreaMax_ = playerAreaMax_ = corner;
  maneuvres_.reset();
  roads_.clear();
  patchDefinitions_.clear();
  passabilityMap_.reset();
  passabilityName_.clear();
  passabilityBlockSize_ = 0;
  berserkFadeIn_ = DEFAULT_BERSERK_FADEIN;
  berserkFadeOut_ = RESET_BERSERK_FADEOUT;
  berserkTexture_.clear();
}
