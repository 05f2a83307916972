#pragma once
// The game's start-up services: the SDL main window, fonts registered with the renderer's font
// registry, image cursors, and the core services that build the application object on the main
// window with the Direct3D renderer. The player interface's parts (main menu, in-game menu,
// intermission data, loading bar) and what the game's libraries above app/ supply (the registration of
// the game-object classes, the level state) are installed into these services by the program's
// main().

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/core_services.h"
#include "app/startup/startup_services.h"

class game_platform_c;
class sdl_shell_window_c;

class game_core_services_c : public core_services_c {
public:
  game_core_services_c();
  ~game_core_services_c() override;

  // The window the application object renders to; null until the main window exists. The
  // application object, made once inside the window's creation message, goes before the window.
  void setWindow(sdl_shell_window_c* _window) { window_ = _window; }

  // An app_c on the main window with the registry path of "config.lua". Also hands the configured
  // network port to the session layer. Throws std::logic_error without a window.
  std::unique_ptr<app_services_c> createAppObject(bool _safemode) override;
  // The installed factories; without one there is no such part.
  std::unique_ptr<pilot_profiles_c> createPilotProfiles() override;
  std::unique_ptr<core_part_c> createIntermissionData() override;
  std::unique_ptr<menu_controller_c> createMainMenu() override;
  std::unique_ptr<core_part_c> createIngameMenu() override;
  // The network object over the game's network manager.
  std::unique_ptr<network_object_c> createNetwork() override;
  std::unique_ptr<loading_bar_c> createLoadingBar(const string_c& _name, bool _resolved) override;

  using profiles_factory_t = std::function<std::unique_ptr<pilot_profiles_c>()>;
  using part_factory_t = std::function<std::unique_ptr<core_part_c>()>;
  using menu_factory_t = std::function<std::unique_ptr<menu_controller_c>()>;
  using loading_bar_factory_t = std::function<std::unique_ptr<loading_bar_c>(const string_c&, bool)>;
  void setPilotProfilesFactory(profiles_factory_t _factory) { profilesFactory_ = std::move(_factory); }
  void setIntermissionDataFactory(part_factory_t _factory) { intermissionFactory_ = std::move(_factory); }
  void setMainMenuFactory(menu_factory_t _factory) { mainMenuFactory_ = std::move(_factory); }
  void setIngameMenuFactory(part_factory_t _factory) { ingameMenuFactory_ = std::move(_factory); }
  void setLoadingBarFactory(loading_bar_factory_t _factory) { loadingBarFactory_ = std::move(_factory); }

  void setTextureReduction(int _maxResolution) override;
  void setTextureExcludeFilter(const std::vector<string_c>* _names) override;
  void setTextureIncludeFilter(const std::vector<string_c>* _names) override;
  void clearTextureFilters() override;

  static constexpr const char* noWindowError = "game_core_services_c::createAppObject() no main window";

private:
  sdl_shell_window_c* window_ = nullptr;
  std::unique_ptr<game_platform_c> platform_;
  profiles_factory_t profilesFactory_;
  part_factory_t intermissionFactory_;
  menu_factory_t mainMenuFactory_;
  part_factory_t ingameMenuFactory_;
  loading_bar_factory_t loadingBarFactory_;
  // The renderer reads the filters by name; these are copies of the core's lists.
  std::vector<std::string> excluded_;
  std::vector<std::string> included_;
};

class game_services_c : public startup_services_c {
public:
  game_services_c();
  ~game_services_c() override;

  bool registerFont(const std::string& _path) override;
  std::unique_ptr<app_cursor_c> createCursor(const std::string& _image, int _hotX, int _hotY) override;
  // Runs the installed registration of the game-object classes; nothing when none is installed.
  void registerObjectTypes() override;
  void setObjectTypeRegistration(std::function<void()> _registration) { objectTypeRegistration_ = std::move(_registration); }
  const std::function<void()>& getObjectTypeRegistration() const { return objectTypeRegistration_; }
  std::unique_ptr<shell_window_c> createMainWindow(const std::string& _title) override;
  core_services_c& getCoreServices() override { return coreServices_; }
  game_core_services_c& getGameCoreServices() { return coreServices_; }
  // The installed level state ("level"); without one, a state that only counts its ticks.
  std::unique_ptr<app_state_c> createLevelState() override;
  using level_state_factory_t = std::function<std::unique_ptr<app_state_c>()>;
  void setLevelStateFactory(level_state_factory_t _factory) { levelStateFactory_ = std::move(_factory); }
  const level_state_factory_t& getLevelStateFactory() const { return levelStateFactory_; }

private:
  game_core_services_c coreServices_;
  std::function<void()> objectTypeRegistration_;
  level_state_factory_t levelStateFactory_;
};

// The environment variable naming the only hosts (comma-separated) the session layer searches
// and the one a server binds to.
constexpr const char* NETWORK_HOSTS_VARIABLE = "VO_NET_HOSTS";
// Makes the session layer look for sessions on the given port (the configured network port), on
// the hosts of NETWORK_HOSTS_VARIABLE when it is set.
void setNetworkPort(int _port);
