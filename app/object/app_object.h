#pragma once
// The application object: the user's settings, kept in the registry, and the engine services
// built from them (renderer with its 4:3 letterbox viewport, sound system with one environment and
// one listener, input devices and actions, profiler and clock), the application strings and the
// decal catalogue. One instance exists at a time, reachable through getInstance.

#include <memory>
#include <string>

#include "app/clock/profiler.h"
#include "app/clock/timer.h"
#include "app/core/app_services.h"
#include "app/input/input_actions.h"
#include "app/object/app_platform.h"
#include "app/object/app_settings.h"
#include "app/object/app_strings.h"
#include "app/object/decal_catalogue.h"
#include "app/object/letterbox.h"
#include "app/sound/sound_math.h"

class advanced_controllers_c;
class environment_c;
class level_settings_c;
class renderer_c;
class sound_listener_c;
class sound_system_c;

class app_c : public app_services_c {
public:
  // A frame takes n = floor(step / subStepLength) + 1 sub-steps with subStepLength = 1 / physics_pf (physics_pf
  // 0 turns sub-stepping off: one sub-step a frame, which the level plans itself). The rate counted here is
  // held in these bounds (a damaged setting neither stops the physics nor floods a frame); 25 counts exactly.
  static constexpr int minPhysicsRate = 1;
  static constexpr int maxPhysicsRate = 200;
  // No frame runs more physics sub-steps than this; with the rate bounds, the bounds chosen for the step.
  static constexpr int maxPhysicsSubSteps = 20;
  // The platform made no renderer and said nothing.
  static constexpr const char* noRendererError = "app_c::createRenderer() no renderer";

  // Reads the settings (reset first with _safemode), makes the services, writes the settings back
  // and loads bindings, strings and decals. An error releases what was made and goes on.
  app_c(app_platform_c& _platform, void* _window, const std::string& _registryPath, bool _safemode);
  ~app_c() override;
  app_c(const app_c&) = delete;
  app_c& operator=(const app_c&) = delete;

  static app_c* getInstance() { return instance_; }

  // --- Registry.
  void loadSettings(const std::string& _path);
  void writeSettings(const std::string& _path);
  void saveSettings(bool _settings, bool _controls);
  void resetSettings(bool _settings, bool _controls, bool _resetVideo);

  // --- Services.
  void createRenderer();
  void createSound();
  void createInput(bool _keepBindings);
  void releaseSound();
  void releaseInput();
  void flushResources() override;
  void blackFrame() override;
  void setFullViewport() override;
  void shutdownServices() override;
  void restartServices(bool _keepBindings) override;
  // A new video mode (or none) and sound library choice (negative: none), from the settings menus.
  void changeVideoAndSound(const display_mode_s* _mode, int _libraryChoice);
  void setListener(const vec3_c& _position, const mat3x3_c& _orientation, const vec3_c& _velocity);
  void syncRenderer();

  // --- app_services_c.
  timer_c& getTimer() override { return *timer_; }
  frame_renderer_c* getRenderer() override;
  sound_services_c* getSound() override;
  bool getAlwaysOnTop() const override { return settings_.general.alwaysOnTop; }

  // --- Settings with side effects.
  float getGamma() const { return settings_.render.gamma; }
  void setGamma(float _gamma);
  float getTreesFactor() const { return settings_.render.treesFactor; }
  void setTreesFactor(float _factor);
  int getTextureQuality() const override { return settings_.render.textureQuality; }
  void setAntialiasing(int _antialiasing) { settings_.render.antialiasing = _antialiasing; }
  float getMusicVolume() const override { return settings_.sound.musicVolume; }
  float getSoundVolume() const { return settings_.sound.soundVolume; }
  float getSpeechVolume() const { return settings_.sound.speechVolume; }
  void setMusicVolume(float _volume);
  void setSoundVolume(float _volume);
  void setSpeechVolume(float _volume);
  float getMouseSensitivity() const { return settings_.general.mouseSensitivity; }
  void setMouseSensitivity(float _sensitivity);
  float getViewDistance() const;
  void setViewDistance(float _distance);
  // physics_pf held within [minPhysicsRate, maxPhysicsRate] (0, sub-stepping off, gives the lowest).
  int getPhysicsRate() const;
  // The sub-steps a frame of _elapsed seconds takes at the physics rate: floor(_elapsed x rate) + 1,
  // at most maxPhysicsSubSteps; 0 for a zero, negative or NaN frame time.
  int getPhysicsSubSteps(double _elapsed) const;
  // The same count at a given rate (sub-steps per second), held within the bounds above; a NaN
  // rate counts as the lowest.
  static int countPhysicsSubSteps(double _elapsed, double _rate);

  // The whole record, for the settings menus and the game; changes take effect as each reader
  // reads them (or at the next renderer, sound system or writeSettings).
  app_settings_s& getSettings() { return settings_; }
  const app_settings_s& getSettings() const { return settings_; }

  // --- Strings and decals.
  void loadAppStrings();
  const wstring_c& getStr(int _id) const { return strings_.getStr(_id); }
  const char16_t* findString(int _id) const { return strings_.findString(_id); }
  const std::map<int, wstring_c>& getStrings() const { return strings_.getStrings(); }
  void loadDecals() { decals_.load(); }
  const decal_catalogue_c& getDecals() const { return decals_; }
  int decalCategoryIndexOf(const std::string& _name) const { return decals_.indexOf(_name); }
  bool decalCategoryHas(int _category, const std::string& _name) const { return decals_.has(_category, _name); }
  bool decalHasPrev(int _category, const std::string& _name) const { return decals_.hasPrev(_category, _name); }
  bool decalHasNext(int _category, const std::string& _name) const { return decals_.hasNext(_category, _name); }
  bool decalPrev(int _category, std::string& _name) const { return decals_.prev(_category, _name); }
  bool decalNext(int _category, std::string& _name) const { return decals_.next(_category, _name); }
  // The category of the first decal on a drawable object's surfaces (model parts in order, each
  // with its surface table); -1 when none.
  int findDecalCategory(const std::vector<const material_c*>& _surfaces, std::string& _name) const {
    return decals_.findSurfaceCategory(_surfaces, _name);
  }
  // The category of the first decal on an entity: a geometry object's surfaces, a group's objects
  // recursively; -1 for null or any other entity.
  int findDecalCategory(const entity_c* _entity, std::string& _name) const {
    return decals_.findEntityCategory(_entity, _name);
  }

  // --- Input actions.
  void loadActions(bool _fromRegistry);
  void updateActions(float _now);
  input_actions_c& getActions();

  // The level state, told about setting changes while it is active; null when there is none.
  void setLevelState(level_settings_c* _level) { level_ = _level; }

  renderer_c* getRendererObject() const { return renderer_.get(); }
  const letterbox_s& getLetterbox() const { return letterbox_; }
  sound_system_c* getSoundSystem() const { return soundSystem_.get(); }
  environment_c* getEnvironment() const { return environment_.get(); }
  sound_listener_c* getListener() const { return listener_.get(); }
  advanced_controllers_c* getControllers() const { return controllers_.get(); }
  profiler_c* getProfiler() const { return profiler_.get(); }
  int getDesktopWidth() const { return desktopWidth_; }
  int getDesktopHeight() const { return desktopHeight_; }
  const std::string& getRegistryPath() const { return path_; }

private:
  class frame_adapter_c;
  class sound_adapter_c;

  // The level state when it exists and is active, else null.
  level_settings_c* activeLevel() const;
  // The input settings the actions read, from the general section.
  void syncInputSettings();
  // Everything the destructor and a failed construction release. _report: the profiler writes
  // its report first when cheats are unlocked (a normal shutdown); a failed construction has
  // nothing worth reporting and deletes it unwritten.
  void releaseAll(bool _report) noexcept;

  app_platform_c& platform_;
  std::unique_ptr<renderer_c> renderer_;
  std::unique_ptr<frame_adapter_c> frameAdapter_;
  letterbox_s letterbox_;
  std::unique_ptr<sound_system_c> soundSystem_;
  std::unique_ptr<environment_c> environment_;
  std::unique_ptr<sound_listener_c> listener_;
  std::unique_ptr<sound_adapter_c> soundAdapter_;
  std::unique_ptr<advanced_controllers_c> controllers_;
  std::unique_ptr<profiler_c> profiler_;
  std::unique_ptr<timer_c> timer_;
  int desktopWidth_ = 0;
  int desktopHeight_ = 0;
  bool desktopKnown_ = false;
  app_settings_s settings_;
  // The stored values loadSettings held; writeSettings leaves them in the store as they are until
  // they change.
  held_settings_t heldSettings_;
  void* window_;
  std::string path_;
  input_settings_s inputSettings_;
  input_actions_c actions_;
  app_strings_c strings_;
  decal_catalogue_c decals_;
  level_settings_c* level_ = nullptr;

  static inline app_c* instance_ = nullptr;
};
