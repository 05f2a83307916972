// The level's chain of screen post effects, the berserk and radial-blur strengths, and the
// vegetation and water detail re-applied to what the level holds.

#include <algorithm>

#include "app/object/app_object.h"
#include "content/params/vegetation.h"
#include "foundation/text/string.h"
#include "game/mission/state_game.h"
#include "render/scene_drawing/water_surface.h"
#include "scene/camera.h"
#include "scene/null_object.h"
#include "scene/shader.h"

namespace {

// Falls back to default-constructed settings while no application exists, so callers need no null
// check.
const app_settings_s& settings()
{
  static const app_settings_s defaults;
  const app_c* app = app_c::getInstance();
  return app ? app->getSettings() : defaults;
}

// Names are compared without regard to case. An effect whose file is none of these four has no
// setting here and always counts as switched on.
bool isSwitchedOff(const std::string& _file, const render_settings_s& _render)
{
  return (equalsNoCase(_file, state_game_c::HEAT_EFFECT) && !_render.heat) ||
         (equalsNoCase(_file, state_game_c::GLOW_EFFECT) && !_render.glow) ||
         (equalsNoCase(_file, state_game_c::BERSERK_EFFECT) && !_render.berserk) ||
         (equalsNoCase(_file, state_game_c::RADIAL_BLUR_EFFECT) && !_render.blur);
}

}  // namespace

// The scene is handed raw pointers, so each effect leaves its chain before the shader is freed.
// The entries keep their file names, from which setupPostEffects builds the shaders again.
void state_game_c::dropPostEffects() noexcept
{
  for (post_effect_s& entry : postEffects_) {
    if (!entry.effect) continue;
    if (scene_) scene_->removePostprocess(entry.effect.get());
    entry.effect.reset();
  }
}

bool state_game_c::isInChain(const shader_c* _effect) const
{
  if (!scene_ || !_effect) return false;
  for (int n = 0; n < scene_->countPostprocesses(); ++n)
    if (scene_->getPostprocess(n) == _effect) return true;
  return false;
}

// Starts from nothing each time, so it can run again after the render settings change. Effects
// join the scene in the order of postEffects_. A rebuild leaves berserk out of the chain even
// while berserkLevel_ is above 0; the next setBerserkLevel with a positive level puts it back.
void state_game_c::setupPostEffects()
{
  dropPostEffects();
  const render_settings_s& render = settings().render;
  for (post_effect_s& entry : postEffects_) {
    if (isSwitchedOff(entry.file, render)) continue;
    entry.effect = std::make_unique<shader_c>(entry.file.c_str());
    // Berserk and radial blur join the chain when their setters switch them on.
    if (equalsNoCase(entry.file, RADIAL_BLUR_EFFECT) || equalsNoCase(entry.file, BERSERK_EFFECT)) continue;
    if (scene_) scene_->addPostprocess(entry.effect.get());
  }
  // The shader was just made anew, so its texture has to be set again.
  if (shader_c* berserk = findPostEffect(BERSERK_EFFECT)) berserk->setParameter(BERSERK_TEXTURE_PARAMETER, berserkTexture_);
}

// Null means either that no entry has this file or that its effect is switched off and has no
// shader, so callers must test the result.
shader_c* state_game_c::findPostEffect(const char* _file) const
{
  const std::string file = _file ? _file : "";
  for (const post_effect_s& entry : postEffects_)
    if (equalsNoCase(entry.file, file)) return entry.effect.get();
  return nullptr;
}

void state_game_c::setBerserkLevel(float _level)
{
  // Written so that a NaN level counts as 0.
  const float level = _level > 0.0f ? std::min(_level, 1.0f) : 0.0f;
  shader_c* berserk = findPostEffect(BERSERK_EFFECT);
  if (berserk && scene_) {
    berserk->setParameter(BERSERK_LEVEL_PARAMETER, level);
    // A change from 0.4 to 0.6 only updates the parameter. The chain is touched when the level
    // reaches 0, rises from 0, or finds berserk missing after a rebuild.
    if (level == 0.0f) {
      scene_->removePostprocess(berserk);
    } else if (berserkLevel_ <= 0.0f || !isInChain(berserk)) {
      // Glow always follows berserk.
      shader_c* glow = findPostEffect(GLOW_EFFECT);
      if (glow) scene_->removePostprocess(glow);
      scene_->addPostprocess(berserk);
      if (glow) scene_->addPostprocess(glow);
    }
  }
  berserkLevel_ = level;
}

void state_game_c::setRadialBlur(float _amount)
{
  // Clamped like the berserk level: 1.5 becomes 1, while negative amounts and NaN become 0. It is
  // stored before the early return, so the amount is kept even without a shader or scene.
  radialBlur_ = _amount > 0.0f ? std::min(_amount, 1.0f) : 0.0f;
  shader_c* blur = findPostEffect(RADIAL_BLUR_EFFECT);
  if (!blur || !scene_) return;
  blur->setParameter(BLUR_AMOUNT_PARAMETER, radialBlur_);
  if (radialBlur_ <= 0.0f)
    scene_->removePostprocess(blur);
  else
    scene_->addPostprocess(blur);
}

void state_game_c::applyForestSettings()
{
  const app_settings_s& s = settings();
  const float factor = s.render.treesFactor;
  for (const vegetation_s& entry : vegetation_) {
    if (!entry.forest || !entry.forest->hasTreeGroups()) continue;
    // Grass needs a higher factor than trees: at 0.2 the trees show and the grass is hidden.
    const bool visible = !s.debug.noTrees && factor >= (entry.grass ? 0.3f : 0.05f);
    entry.forest->setVisible(visible);
    const float far = (entry.grass ? 500.0f : 3000.0f) * factor;
    // At factor 1 grass fades between 150 and 500 and trees between 600 and 3000. At 0.5 the far
    // distances halve to 250 and 1500, and both near distances drop to 0.001.
    const float near = factor < 0.7f ? 0.001f : (entry.grass ? 150.0f : 600.0f) * factor;
    entry.forest->setFadeDistances(near, far);
  }
}

// The totals restart at 0 and cover this pass only. Each forest is updated for view camera 0
// before its counts are read, and hidden forests are counted too.
void state_game_c::updateVegetation()
{
  treeCount_ = treeObjectCount_ = 0;
  camera_c* camera = getViewCamera(0);
  for (const vegetation_s& entry : vegetation_) {
    if (!entry.forest) continue;
    entry.forest->update(camera);
    treeCount_ += entry.forest->getInstanceCount();
    treeObjectCount_ += entry.forest->getBatchCount();
  }
}

// Takes ownership and applies the current settings at once. A null surface just removes the old
// one.
void state_game_c::setWaterSurface(std::unique_ptr<water_surface_c> _water)
{
  water_ = std::move(_water);
  applyWaterSettings();
}

void state_game_c::applyWaterSettings()
{
  const app_settings_s& s = settings();
  const int quality = s.render.water;
  if (water_) {
    water_->setVisible(!s.debug.noWater);
    // Each quality step turns on one more flag: 0 gives none, 1 the third, 2 the first and third,
    // 3 or more all three.
    water_->setupTargets(quality > 1, quality > 2, quality > 0);
  }
  for (const water_record_s& record : waters_)
    if (record.object) record.object->setVisibility(!s.debug.noWater);
}
