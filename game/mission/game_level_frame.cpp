#include "game/mission/game_level_frame.h"

#include <set>

#include "app/object/app_object.h"
#include "app/sound/room.h"
#include "app/sound/sound_system.h"
#include "game/mission/state_game.h"
#include "game/objects/level_effects.h"
#include "render/scene_drawing/water_surface.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/shader.h"

state_game_c* game_level_frame_c::level() const { return level_ ? level_ : state_game_c::instance; }

void game_level_frame_c::updateScenery(double _gameTime)
{
  state_game_c* level = this->level();
  if (!level) return;
  const float time = float(_gameTime);
  for (null_object_c* object : level->getStatics())
    if (object) object->setTime(time);
  if (water_surface_c* water = level->getWaterSurface())
    if (geom_object_c* object = water->getWaterObject()) object->setTime(time);
  for (const state_game_c::water_record_s& sheet : level->getWaters())
    if (sheet.object) sheet.object->setTime(time);
  camera_c* camera = level->getViewCamera(0);
  for (const std::unique_ptr<level_border_c>& border : level->getBorders()) border->update(camera, _gameTime);
  if (scene_c* scene = level->getScene())
    for (int i = 0; i < scene->countPostprocesses(); ++i)
      if (shader_c* effect = scene->getPostprocess(i)) effect->setParameter("time", time);
}

void game_level_frame_c::placeSunObjects()
{
  state_game_c* level = this->level();
  if (!level || level->getSunObjects().empty()) return;
  scene_c* scene = level->getScene();
  camera_c* camera = level->getViewCamera(0);
  if (!scene || scene->countLights() < 1 || !camera) return;
  const vec3_c at = camera->getWorldPosition() - level->getSunDirection() * SUN_DISTANCE;
  for (null_object_c* flare : level->getSunObjects())
    if (flare) flare->setTranslation(at);
}

void game_level_frame_c::placeRain()
{
  state_game_c* level = this->level();
  if (!level || level->getRainEffect() == 0) return;
  level_effects_c* effects = level->getEffects();
  camera_c* camera = level->getViewCamera(0);
  if (!effects || !camera) return;
  mat4x3_c placement(camera->getWorldOrientation());
  placement.getTranslation() = camera->getWorldPosition() + camera->getWorldDirection() * RAIN_DISTANCE;
  effects->playVisual(level->getRainEffect(), placement, nullptr, nullptr);
}

void game_level_frame_c::renderWaterTargets()
{
  state_game_c* level = this->level();
  // With the frame's other buffers: the targets start each frame from flat colours, so that
  // nothing of the last frame's reflection or refraction stays where this frame draws nothing.
  if (water_surface_c* water = level ? level->getWaterSurface() : nullptr)
    water->clearTargets(color_c(0.0f, 0.0f, 0.0f), true);
}

void game_level_frame_c::renderWaterPass()
{
  state_game_c* level = this->level();
  water_surface_c* water = level ? level->getWaterSurface() : nullptr;
  if (!water) return;
  // The maps on as far as the water setting made targets, then the targets drawn through the
  // view-0 camera as this frame placed it, with what the water mirrors: the terrain parts,
  // statics and models registered for its pass.
  water->updateShaderFlags();
  std::set<null_object_c*> mirrored;
  for (entity_c* entity : level->getWaterPassEntities())
    if (auto* object = dynamic_cast<null_object_c*>(entity)) mirrored.insert(object);
  water->render(mirrored);
}

void game_level_frame_c::switchWaterMapsOff()
{
  state_game_c* level = this->level();
  if (water_surface_c* water = level ? level->getWaterSurface() : nullptr) water->disableShaderFlags();
}

void game_level_frame_c::detachEnvironment()
{
  app_c* app = app_c::getInstance();
  environment_c* environment = app ? app->getEnvironment() : nullptr;
  sound_system_c* system = environment ? environment->getSystem() : nullptr;
  if (system && system->getEnvironment() == environment) system->setEnvironment(nullptr);
}

void game_level_frame_c::attachEnvironment()
{
  app_c* app = app_c::getInstance();
  if (environment_c* environment = app ? app->getEnvironment() : nullptr) environment->makeCurrent();
}

void game_level_frame_c::applyDynamicLightSettings()
{
  // The application calls this when the trees factor changes: the vegetation takes its detail
  // from that factor again.
  if (state_game_c* level = this->level()) level->applyForestSettings();
}
