// Level services of what the player sees and hears: the heads-up display forwards, rain and
// effect stops, clouds and trails, the view distance, shadows and dynamic lights.

#include <algorithm>
#include <stdexcept>

#include "app/object/app_object.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_effects.h"
#include "scene/light.h"

namespace {

// Null while there is no application instance; callers then read the defaults of a fresh
// render_settings_s.
const app_settings_s* settings()
{
  app_c* app = app_c::getInstance();
  return app ? &app->getSettings() : nullptr;
}

}  // namespace

// Returns 0 without reaching the display when the text is null or empty, there is no display, or a
// time value is refused; otherwise the display's own result.
int state_game_c::message(int _textId, const char* _text, int _panel, int _style, int _head, const char* _speech,
                          float _duration, int _kind, int _repeatLimit, const char* _endEvent, double _waitLimit,
                          uint32_t _speaker)
{
  if (!_text || !*_text || !hud_) return 0;
  if (!takesValues("message", {_duration, _waitLimit})) return 0;
  // Speaker id 0 means no speaker. An id that finds no unit may also give null, and the message is
  // still passed on.
  game_object_c* speaker = _speaker ? getGameObject(_speaker) : nullptr;
  return hud_->message(_textId, _text, _panel, _style, _head, _speech, _duration, _kind, _repeatLimit, _endEvent,
                       _waitLimit, speaker);
}

void state_game_c::clearCurrentMessages()
{
  if (hud_) hud_->clearCurrentMessages();
}

void state_game_c::removeObjective(int _id)
{
  if (hud_) hud_->removeObjective(_id);
}

void state_game_c::removeAllObjectives()
{
  if (hud_) hud_->removeAllObjectives();
}

int state_game_c::markArea(const vec3_c& _centre, float _radius)
{
  // Checked before the display, so a bad value is reported even when there is no display to mark
  // on.
  if (!takesValues("markArea", {_centre, _radius})) return 0;
  return hud_ ? hud_->markArea(_centre, _radius) : 0;
}

// For a child unit the result is its own UID and the display is not called; otherwise the result
// is what the display returns.
int state_game_c::markObjective(game_object_c* _object)
{
  // A part of another unit is not marked by itself.
  if (_object && _object->isChild()) return int(_object->getUID());
  return hud_ ? hud_->markObjective(_object) : 0;
}

void state_game_c::markOff(int _id)
{
  if (hud_) hud_->markOff(_id);
}

void state_game_c::repeatObjectives(bool _force)
{
  if (!missionOver_ && levelScript_ && hud_) hud_->repeatObjectives(_force);
}

void state_game_c::rain(bool _on)
{
  if (!fx_) return;
  if (_on) {
    // rainEffect_ holds the running effect's id, 0 meaning none, so switching rain on twice starts
    // one effect.
    if (rainEffect_ == 0) rainEffect_ = fx_->startVisual(fixedVisuals_[FX_RAIN], nullptr);
  } else if (rainEffect_ != 0) {
    fx_->removeVisual(rainEffect_);
    // Reset so that the next rain(true) starts a new effect.
    rainEffect_ = 0;
  }
}

void state_game_c::stopVisualFx(int _uid)
{
  if (fx_) fx_->stopVisual(_uid, false);
}

void state_game_c::stopSoundFx(int _uid)
{
  if (fx_) fx_->stopSound(_uid);
}

void state_game_c::addCloudsLayer(const char* _pattern, int _count, float _lowest, float _highest, const char* _mask,
                                  float _maskScale, int _seed)
{
  level_clouds_c* clouds = bridges_.services.clouds.get();
  // Unlike the other cloud and trail calls here, which skip a missing part, adding a layer without
  // clouds throws.
  if (!clouds) throw std::runtime_error(NO_CLOUDS_ERROR);
  if (!takesValues("addCloudsLayer", {_lowest, _highest, _maskScale})) return;
  clouds->addLayer(_pattern, _count, _lowest, _highest, _mask, _maskScale, _seed);
}

void state_game_c::rebuildClouds()
{
  // Built again at once at the current detail.
  if (level_clouds_c* clouds = bridges_.services.clouds.get()) {
    clouds->rebuild();
    // Updated right after the rebuild, around view 0's camera, rather than waiting for the next
    // frame's update.
    clouds->update(clock_.gameTime, getViewCamera(0), scene_.get());
  }
}

int state_game_c::createTrails(entity_c* _null)
{
  level_trails_c* trails = bridges_.services.trails.get();
  return trails ? trails->addTrail(_null) : 0;
}

void state_game_c::removeTrails(int _id)
{
  if (level_trails_c* trails = bridges_.services.trails.get()) trails->removeTrail(_id);
}

// fog_ keeps the unscaled distances and the scene gets a scaled copy, so repeated calls never
// compound the scaling. With a far clipping distance of 4500, a fog start of 1000 becomes 1000 *
// 4500 / 9000 = 500.
void state_game_c::applyViewDistance()
{
  if (scene_) {
    const app_settings_s* s = settings();
    const float fcp = s ? s->render.cameraFcp : render_settings_s().cameraFcp;
    fog_c& fog = scene_->getFog();
    fog = fog_;
    // Each distance times the far clipping distance, then times 1 / 9000 (in that order: the
    // product rounds differently when the two factors are taken together first).
    fog.start = fog_.start * fcp * (1.0f / FOG_REFERENCE_DISTANCE);
    fog.end = fog_.end * fcp * (1.0f / FOG_REFERENCE_DISTANCE);
  }
  if (level_camera_c* view = getView(0)) view->update();
}

// Only light 0 takes the setting, the same light getLightDirection reads; without a scene or
// lights nothing happens.
void state_game_c::applyShadowsSetting()
{
  if (!scene_ || scene_->countLights() < 1) return;
  const app_settings_s* s = settings();
  scene_->getLight(0)->enableShadowsProducing(s ? s->render.shadows : render_settings_s().shadows);
}

bool state_game_c::canAddDynamicLight() const
{
  const int lights = scene_ ? scene_->countLights() : 0;
  // Room is counted up to 8 lights in the scene, held between 0 and 5: 2 lights leave 5 (6
  // capped), 4 leave 4, 9 leave 0.
  const int free = std::min(std::max(8 - lights, 0), 5);
  const app_settings_s* s = settings();
  const int quality = s ? s->render.lodQuality : render_settings_s().lodQuality;
  if (quality <= 0) return false;
  // Lower quality needs more room left: quality 1 accepts a light with at most 3 in the scene,
  // quality 2 with at most 5, and higher values with at most 7.
  if (quality == 1) return free > 4;
  if (quality == 2) return free > 2;
  return free > 0;
}

int state_game_c::getLodQuality() const
{
  const app_settings_s* s = settings();
  return s ? s->render.lodQuality : render_settings_s().lodQuality;
}

// On false _direction is left as the caller set it, so the result must be checked before using it.
bool state_game_c::getLightDirection(vec3_c& _direction) const
{
  if (!scene_ || scene_->countLights() < 1) return false;
  _direction = scene_->getLight(0)->getWorldDirection();
  return true;
}
