/*
 * Supplies the start-up frame with the game's real parts. createMainWindow() leaves the new window
 * with the core services, and createAppObject() needs it there to build the platform and then the
 * application object. Parts from higher libraries come from installed factories, and an absent
 * factory gives a null part, or a plain state for the level. The texture filters work on copies
 * that the core services own, so the copies must last as long as the renderer may read them.
 */
#include "app/startup/game_services.h"

#include <cstdlib>

#include <stdexcept>

#include "app/core/app_state.h"
#include "app/net/network_object.h"
#include "app/object/app_object.h"
#include "app/startup/game_platform.h"
#include "app/startup/sdl_shell_window.h"
#include "app/startup/startup_config.h"
#include "platform/dplay8/dplay8.h"
#include "platform/window/main_window.h"
#include "render/font/font_instance.h"
#include "render/image/cursor.h"
#include "render/image/texture_image.h"

namespace {

// An image cursor of the renderer's cursor module as the application core applies it. The
// configuration is read before the window's video is up, when no cursor can be made yet: the
// cursor is built when it is first applied. One the window layer could not make has no handle,
// and applying it hides the pointer.
class image_app_cursor_c : public app_cursor_c {
public:
  image_app_cursor_c(const std::string& _image, int _hotX, int _hotY) : image_(_image), hotX_(_hotX), hotY_(_hotY) {}
  void apply() override {
    // Built on the first call and kept, so later calls only apply it again.
    if (!cursor_) cursor_.reset(new cursor_c(image_.c_str(), hotX_, hotY_));
    cursor_->apply();
  }

private:
  std::string image_;
  int hotX_;
  int hotY_;
  std::unique_ptr<cursor_c> cursor_;
};

// Converts the names into _copy and answers its address, so the result is good only while _copy
// lives. A null list stays null, which keeps "no list" apart from an empty one.
const std::vector<std::string>* copyNames(const std::vector<string_c>* _names, std::vector<std::string>& _copy) {
  if (!_names) return nullptr;
  _copy.assign(_names->begin(), _names->end());
  return &_copy;
}

}  // namespace

void setNetworkPort(int _port) {
  if (_port <= 0 || _port > 0xFFFF) return;  // an impossible port keeps the layer's default
  // Starts from a fresh settings object, so whatever is not set below has its default value, not
  // that of an earlier call.
  dplay8::settings_c settings = dplay8::settings();
  settings.searchPorts = {uint16_t(_port)};
  // Hosts named in the environment (comma-separated) are the only ones searched, and a server
  // binds to the first of them only.
  if (const char* hosts = std::getenv(NETWORK_HOSTS_VARIABLE)) {
    settings.searchHosts.clear();
    std::string list(hosts);
    // Empty names are skipped: "a,,b" gives "a" and "b". When no comma is left, end becomes the
    // list's size and start moves one past it, which ends the loop.
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) settings.searchHosts.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    // A list of commas alone leaves no host, and front() must not be called on an empty vector.
    settings.bindHost = settings.searchHosts.empty() ? std::string() : settings.searchHosts.front();
  }
  dplay8::setSettings(settings);
}

// --- Core services.

game_core_services_c::game_core_services_c() = default;

// The renderer was given pointers to excluded_ and included_, so the filters are withdrawn before
// these members are destroyed.
game_core_services_c::~game_core_services_c() { clearTextureFilters(); }

std::unique_ptr<app_services_c> game_core_services_c::createAppObject(bool _safemode) {
  if (!window_) throw std::logic_error(noWindowError);
  const startup_config_c& config = startup_config_c::get();
  setNetworkPort(config.getNetworkPort());
  // Kept in a member because the application object is built on a reference to it and outlasts
  // this call.
  platform_.reset(new game_platform_c(window_->getMainWindow().getWindow()));
  return std::unique_ptr<app_services_c>(
      new app_c(*platform_, window_->getNativeHandle(), config.getRegistryPath(), _safemode));
}

std::unique_ptr<pilot_profiles_c> game_core_services_c::createPilotProfiles() {
  // Calling an empty std::function throws std::bad_function_call, so this factory and the ones
  // below are tested before use.
  return profilesFactory_ ? profilesFactory_() : nullptr;
}

std::unique_ptr<core_part_c> game_core_services_c::createIntermissionData() {
  return intermissionFactory_ ? intermissionFactory_() : nullptr;
}

std::unique_ptr<menu_controller_c> game_core_services_c::createMainMenu() {
  return mainMenuFactory_ ? mainMenuFactory_() : nullptr;
}

std::unique_ptr<core_part_c> game_core_services_c::createIngameMenu() {
  return ingameMenuFactory_ ? ingameMenuFactory_() : nullptr;
}

std::unique_ptr<network_object_c> game_core_services_c::createNetwork() {
  return std::make_unique<game_network_object_c>();
}

std::unique_ptr<loading_bar_c> game_core_services_c::createLoadingBar(const string_c& _name, bool _resolved) {
  return loadingBarFactory_ ? loadingBarFactory_(_name, _resolved) : nullptr;
}

void game_core_services_c::setTextureReduction(int _maxResolution) {
  // Zero and negative limits both become 0; converted without the test, -1 would turn into a huge
  // unsigned limit.
  setMaxTextureResolution(_maxResolution > 0 ? unsigned(_maxResolution) : 0u);
}

void game_core_services_c::setTextureExcludeFilter(const std::vector<string_c>* _names) {
  ::setTextureExcludeFilter(copyNames(_names, excluded_));
}

void game_core_services_c::setTextureIncludeFilter(const std::vector<string_c>* _names) {
  ::setTextureIncludeFilter(copyNames(_names, included_));
}

void game_core_services_c::clearTextureFilters() {
  ::clearTextureFilters();
  excluded_.clear();
  included_.clear();
}

// --- Start-up services.

game_services_c::game_services_c() = default;

game_services_c::~game_services_c() = default;

void game_services_c::registerObjectTypes()
{
  if (objectTypeRegistration_) objectTypeRegistration_();
}

bool game_services_c::registerFont(const std::string& _path) { return ::registerFont(_path); }

std::unique_ptr<app_cursor_c> game_services_c::createCursor(const std::string& _image, int _hotX, int _hotY) {
  return std::unique_ptr<app_cursor_c>(new image_app_cursor_c(_image, _hotX, _hotY));
}

std::unique_ptr<shell_window_c> game_services_c::createMainWindow(const std::string& _title) {
  std::unique_ptr<sdl_shell_window_c> window(new sdl_shell_window_c(_title));
  // The core services get a plain pointer only, while ownership goes to the caller. It is set
  // before the return because createAppObject() throws without it.
  coreServices_.setWindow(window.get());
  return std::unique_ptr<shell_window_c>(window.release());
}

std::unique_ptr<app_state_c> game_services_c::createLevelState() {
  if (levelStateFactory_) return levelStateFactory_();
  return std::make_unique<app_state_c>("level");
}
