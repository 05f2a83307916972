#pragma once
// What the application object asks of the level state when settings change while it runs.

class level_settings_c {
public:
  virtual ~level_settings_c();
  // The level state is active while its tick count is not negative.
  virtual bool isLevelActive() const = 0;
  virtual void setupPostEffects() = 0;
  virtual void applyViewDistance() = 0;
  virtual void applyDynamicLightSettings() = 0;
  virtual void rebuildClouds() = 0;
  virtual void applyWaterSettings() = 0;
  virtual void applyMusicVolume() = 0;
};
