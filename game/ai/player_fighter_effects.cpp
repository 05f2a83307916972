// The player's fighter: the post effects, camera shake and gun lights that follow the flight.

#include <algorithm>
#include <cmath>

#include "foundation/math/noise.h"
#include "game/ai/player_fighter.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/core/unit_hud.h"
#include "scene/aggregate.h"
#include "scene/light.h"

namespace {

// The field of view widens from 60 to 70 degrees while boosting.
constexpr float NORMAL_FOV = 1.0471976f;
constexpr float BOOST_FOV = 1.2217305f;

}  // namespace

void player_fighter_c::updateFovAndBlur(float _dt)
{
  level_services_c* services = level();
  if (!services) return;
  if (unit_camera_c* camera = services->getUnitCamera(0)) {
    const float f = camera->getFOV();
    float next = f;
    bool changed = false;
    if (params_.boosting && params_.boost_capacity != 0.0f) {
      next = std::clamp(f + 0.25f * _dt, NORMAL_FOV, BOOST_FOV);
      changed = true;
    } else if (f > NORMAL_FOV) {
      next = std::clamp(f - 0.3f * _dt, NORMAL_FOV, BOOST_FOV);
      changed = true;
    }
    if (changed) {
      camera->setFOV(next);
      // The cockpit has its own angle and is shifted by the camera's distance from the normal
      // view, so both widen by the same amount.
      if (unit_hud_c* display = hud()) display->setCockpitFov(next + (params_.cockpit_fov - NORMAL_FOV));
    }
  }
  const float speed = getLinearSpeed();
  // With the default parameters the blur starts at 0.9 * 200 = 180, and a speed of 200 gives (200
  // / 180 - 1) * 5.5, about 0.61.
  const float start = params_.blur_start * params_.max_speed_init;
  if (speed > start)
    services->setRadialBlur((speed / start - 1.0f) * params_.blur_coeff);
  else if (services->getRadialBlur() > 0.0f)
    services->setRadialBlur(0.0f);
}

void player_fighter_c::updateBerserk(float _dt, bool _boostActive)
{
  level_services_c* services = level();
  if (!services) return;
  const float fade = _boostActive ? services->getBerserkFadeinSpeed() * _dt : -services->getBerserkFadeoutSpeed() * _dt;
  float next = std::clamp(services->getBerserkLevel() + fade, 0.0f, 1.0f);
  const float speed = getLinearSpeed();
  // Speed puts a floor under the faded level: with a border of 100, a top speed of 200 and
  // berserk_speed_max at 0.75, a speed of 150 holds the level at 0.375 or more.
  const float border = params_.berserk_speed_border;
  // A top speed at the border leaves no range to scale over: speed alone adds nothing then.
  if (speed >= border && params_.max_speed_init > border)
    next = std::max(next, (speed - border) / (params_.max_speed_init - border) * params_.berserk_speed_max);
  services->setBerserkLevel(next);
}

void player_fighter_c::updateShock(float _boostShare, bool _boostActive, bool _firing)
{
  level_services_c* services = level();
  if (!services) return;
  float x = 0.0f;
  if (_firing) x += params_.shock_guns_influence;
  // A lower share shakes harder: a share of 1 adds half the influence, a share of 0 adds one and a
  // half times it.
  if (_boostActive) x += params_.shock_boost_influence * (1.5f - _boostShare);
  if (params_.max_speed_init > 0.0f) x += params_.shock_speed_influence * getLinearSpeed() / params_.max_speed_init;
  if (damage_.areasEnergyMax > 0.0f)
    x += params_.shock_damage_influence * (1.0f - damage_.areasEnergy / damage_.areasEnergyMax);
  x = std::clamp(x, 0.0f, 1.0f);
  if (view_ == VIEW_FPP_COCKPIT || view_ == VIEW_FPP_GLASSES) {
    if (unit_hud_c* display = hud()) display->startPulse(0.25f, params_.shock_max_pow * x * 0.03f);
  } else if (unit_camera_c* camera = services->getUnitCamera(0)) {
    camera->setNoise(0.0f, params_.shock_max_pow * x);
  }
}

void player_fighter_c::updateGunLights(double _now, bool _firing)
{
  if (gunLights_.empty()) return;
  level_services_c* services = level();
  if (_firing) {
    aggregate_c* scene = services ? services->getObjectScene() : nullptr;
    entity_c* model = body_.getModel();
    // The flicker follows the game time, the same for every light.
    const float n = std::fabs(perlinNoise(static_cast<float>(_now) * 10.0f, 2));
    for (auto& light : gunLights_) {
      // The owner test keeps a light that is already in the scene from being added again on each
      // firing update.
      if (!light->getOwner() && scene) {
        scene->addLight(light.get());
        if (model) light->setParent(model);
      }
      light->setColor(color_c(n, n, n));
    }
  } else if (gunLights_.front()->getOwner()) {
    for (auto& light : gunLights_) {
      if (aggregate_c* scene = light->getOwner()) scene->removeLight(light.get());
    }
  }
}
