#pragma once
// Start-up services that only hand over the core's: what the start-up configuration needs to read
// its script in a test, with nothing registered or built.

#include <memory>
#include <string>

#include "app/startup/startup_services.h"

class quiet_startup_services_c : public startup_services_c {
public:
  explicit quiet_startup_services_c(core_services_c& _core) : core(_core) {}
  bool registerFont(const std::string&) override { return true; }
  std::unique_ptr<app_cursor_c> createCursor(const std::string&, int, int) override { return nullptr; }
  void registerObjectTypes() override {}
  std::unique_ptr<shell_window_c> createMainWindow(const std::string&) override { return nullptr; }
  core_services_c& getCoreServices() override { return core; }
  std::unique_ptr<app_state_c> createLevelState() override { return nullptr; }
  core_services_c& core;
};
