#pragma once
// The game menu controller on the application core's fakes: a scratch folder as the working folder
// and current file system for "menu/menu.lua" and the page sets, core services whose main menu is
// the real controller (with the bridges the test sets), and the error stream captured.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "foundation/fs/win32_fs.h"
#include "tests/app/core/fakes.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/widget.h"
#include "ui/menu/game_menu.h"

namespace menu_test {

class menu_services_c : public fake_core_services_c {
public:
  using fake_core_services_c::fake_core_services_c;
  std::unique_ptr<menu_controller_c> createMainMenu() override {
    auto menu = std::make_unique<game_menu_c>(bridges);
    gameMenu = menu.get();
    return menu;
  }
  // The network object the core makes: the fake's unless a test sets its own.
  std::unique_ptr<network_object_c> createNetwork() override {
    return networkFactory ? networkFactory() : fake_core_services_c::createNetwork();
  }
  menu_bridges_s bridges;
  game_menu_c* gameMenu = nullptr;
  std::function<std::unique_ptr<network_object_c>()> networkFactory;
};

// A widget that counts the key presses that reach it.
class key_probe_c : public widget_c {
public:
  key_probe_c(gui_page_c* _page) : widget_c("probe", _page, nullptr) {}
  void keyDown(const key_down_t& _key) override { keys.push_back(_key.key); }
  std::vector<int> keys;
};

class menu_fixture_c : public ::testing::Test {
protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(VO_TEST_BINARY_DIR) / "scratch" /
              (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "menu");
    std::filesystem::create_directories(folder_ / "registry");
    setenv("VO_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    previousFs_ = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs_);
    window_shell_c::setCurrent(&shell_);
    application_c::resetTopmost();
    startup_values_c& startup = startup_values_c::get();
    startup.loadingScreens.clear();
    startup.loadingScreensMap.clear();
    previousErr_ = std::cerr.rdbuf(err_.rdbuf());
  }
  void TearDown() override {
    core.reset();
    std::cerr.rdbuf(previousErr_);
    window_shell_c::setCurrent(nullptr);
    vfs_c::setCurrent(previousFs_);
    std::filesystem::current_path(previousDir_);
    unsetenv("VO_REGISTRY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void write(const std::string& _name, const std::string& _text) {
    std::ofstream out(folder_ / _name, std::ios::binary);
    out << _text;
  }
  // A core over the fakes whose main menu is the controller on the files written so far.
  game_menu_c& makeCore() {
    core = std::make_unique<application_c>(services, false);
    log.clear();
    return *services.gameMenu;
  }
  // Lines written to the error stream since the last call.
  std::string takeErrors() {
    const std::string text = err_.str();
    err_.str("");
    return text;
  }
  // The log entries that start with _prefix.
  call_log_t calls(const std::string& _prefix) const {
    call_log_t found;
    for (const auto& entry : log)
      if (entry.compare(0, _prefix.size(), _prefix) == 0) found.push_back(entry);
    return found;
  }
  void advanceSeconds(double _seconds) { services.counter.counter += uint64_t(_seconds * 1e6 + 0.5); }

  call_log_t log;
  menu_services_c services{log};
  fake_shell_c shell_{log};
  std::unique_ptr<application_c> core;

private:
  std::filesystem::path folder_;
  std::filesystem::path previousDir_;
  win32_fs_c fs_;
  vfs_c* previousFs_ = nullptr;
  std::ostringstream err_;
  std::streambuf* previousErr_ = nullptr;
};

}  // namespace menu_test
