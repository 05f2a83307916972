// The game's entry: runs the start-up frame on the data in the working folder with the words of
// the command line ("skipmovies", "safemode", "mission <name>", "plane <name>").

#include <cstdio>
#include <memory>
#include <string>

#include "app/clock/timer.h"
#include "app/core/app_services.h"
#include "app/core/app_state.h"
#include "app/core/core_services.h"
#include "app/startup/game_shell.h"
#include "app/startup/sdl_shell_window.h"

namespace {

// Until the application object, the renderer, the menus and the level state are built, the
// game runs with these stand-ins: a clock that pauses with the window, no renderer, no sound,
// no menus, and a level state that only counts its ticks.
class interim_app_object_c : public app_services_c {
public:
  timer_c& getTimer() override { return timer_; }
  frame_renderer_c* getRenderer() override { return nullptr; }
  sound_services_c* getSound() override { return nullptr; }
  float getMusicVolume() const override { return 0.0f; }
  bool getAlwaysOnTop() const override { return false; }
  int getTextureQuality() const override { return 1; }
  void blackFrame() override {}
  void setFullViewport() override {}
  void flushResources() override {}
  void shutdownServices() override {}
  void restartServices(bool) override {}

private:
  timer_c timer_;
};

class interim_core_services_c : public core_services_c {
public:
  std::unique_ptr<app_services_c> createAppObject(bool) override {
    return std::unique_ptr<app_services_c>(new interim_app_object_c());
  }
  std::unique_ptr<pilot_profiles_c> createPilotProfiles() override { return nullptr; }
  std::unique_ptr<core_part_c> createIntermissionData() override { return nullptr; }
  std::unique_ptr<menu_controller_c> createMainMenu() override { return nullptr; }
  std::unique_ptr<core_part_c> createIngameMenu() override { return nullptr; }
  std::unique_ptr<network_object_c> createNetwork() override { return nullptr; }
  std::unique_ptr<loading_bar_c> createLoadingBar(const string_c&, bool) override { return nullptr; }
  void setTextureReduction(int) override {}
  void setTextureExcludeFilter(const std::vector<string_c>*) override {}
  void setTextureIncludeFilter(const std::vector<string_c>*) override {}
  void clearTextureFilters() override {}
};

class interim_level_state_c : public app_state_c {
public:
  interim_level_state_c() : app_state_c("level") {}
};

class game_services_c : public startup_services_c {
public:
  // A font is usable when its file can be read.
  bool registerFont(const std::string& _path) override {
    std::FILE* file = std::fopen(_path.c_str(), "rb");
    if (file) std::fclose(file);
    return file != nullptr;
  }
  std::unique_ptr<app_cursor_c> createCursor(const std::string&, int, int) override { return nullptr; }
  void registerObjectTypes() override {}
  std::unique_ptr<shell_window_c> createMainWindow(const std::string& _title) override {
    return std::unique_ptr<shell_window_c>(new sdl_shell_window_c(_title));
  }
  core_services_c& getCoreServices() override { return coreServices_; }
  std::unique_ptr<app_state_c> createLevelState() override {
    return std::unique_ptr<app_state_c>(new interim_level_state_c());
  }

private:
  interim_core_services_c coreServices_;
};

}  // namespace

int main(int _argc, char** _argv) {
  std::string commandLine;
  for (int i = 1; i < _argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += _argv[i];
  }
  game_services_c services;
  game_shell_c shell(services);
  return shell.run(commandLine);
}
