// Level services of the mission: the services' members, the pause messages, the difficulty and
// its factors, and the small script utilities.

#include <algorithm>

#include "app/startup/startup_config.h"
#include "foundation/math/random.h"
#include "game/mission/game_camera.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"

void state_game_c::makeServiceMembers()
{
  scene_ = std::make_unique<scene_c>();
  fog_ = fog_c();
  secondaryViewHold_ = 0.0;
  rainEffect_ = 0;
  dynamicLights_ = 0;
  terrainParts_.clear();
  for (int slot = 0; slot < 2; ++slot) {
    views_[slot] = view_slot_s();
    views_[slot].camera =
        bridges_.services.makeCamera ? bridges_.services.makeCamera(slot) : std::make_unique<game_camera_c>();
    if (views_[slot].camera) views_[slot].camera->addToScene(*scene_);
  }
}

void state_game_c::releaseServiceMembers() noexcept
{
  terrainParts_.clear();
  rainEffect_ = 0;
}

void state_game_c::sendViewMessage(int _code)
{
  game_object_c::sendObjectMessage(getViewObject(0), _code, 0.0f, nullptr);
}

int state_game_c::getDifficultyLevel() const
{
  if (session_) return 1;
  // Without pilot profiles the level plays at a new profile's level, medium.
  return bridges_.services.profileDifficulty ? bridges_.services.profileDifficulty() : 1;
}

vec3_c state_game_c::getAimScatter(float _distance) const
{
  const float spread = startup_config_c::get().getEnemyGunsSpread(getDifficultyLevel());
  // Drawn x, then y, then z (the arguments of one call would be drawn in no set order).
  vec3_c scatter;
  for (int axis = 0; axis < 3; ++axis) scatter.data()[axis] = randomRange(-1.0f, 1.0f) * spread * _distance * 0.01f;
  return scatter;
}

float state_game_c::getPlayerHitMultiplier() const
{
  return startup_config_c::get().getPlayerHitMul(getDifficultyLevel());
}

float state_game_c::getGunSightCorrection() const
{
  return startup_config_c::get().getGunSightCorrection(getDifficultyLevel());
}

float state_game_c::getGunOptimalTargetFilter() const { return startup_config_c::get().getGunOptimalTargetFilter(); }

float state_game_c::getWeaponOptimalTargetFilter() const
{
  return startup_config_c::get().getWeaponOptimalTargetFilter();
}

float state_game_c::getEasyModeFactor() const { return !session_ && getDifficultyLevel() == 0 ? EASY_MODE_FACTOR : 1.0f; }

float state_game_c::randomize(float _centre, float _spread) const { return _centre + randomRange(-_spread, _spread); }
