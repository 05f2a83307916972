#pragma once
// The game's per-frame level services: the sound environment taken off the sound system while the
// level starts and put back by the tick, the water's reflection and refraction and its maps,
// scenery that follows the game time, the sun's flares and the rain kept with the view-0 camera,
// and the trees-factor change re-applied to the level's vegetation. Clouds, trails, effects and
// forests keep the plain calls until their parts are built.

#include "game/mission/level_bridges.h"

class game_level_frame_c : public level_frame_c {
public:
  // Serves _level, or the one level state (state_game_c::instance) when null: the game's bridges
  // are made before the level state that holds them.
  explicit game_level_frame_c(state_game_c* _level = nullptr) : level_(_level) {}

  void updateScenery(double _gameTime) override;
  void placeSunObjects() override;
  void placeRain() override;
  void renderWaterTargets() override;
  void renderWaterPass() override;
  void switchWaterMapsOff() override;
  void detachEnvironment() override;
  void attachEnvironment() override;
  void applyDynamicLightSettings() override;

  // How far before the view-0 camera the rain runs, and how far toward the sun the flares stand.
  static constexpr float RAIN_DISTANCE = 35.0f;
  static constexpr float SUN_DISTANCE = 1000.0f;

private:
  state_game_c* level() const;

  state_game_c* level_;
};
