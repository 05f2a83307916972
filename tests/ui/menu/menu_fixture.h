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
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "tests/app/core/fakes.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/widget.h"
#include "ui/menu/game_menu.h"
#include "tests/scratch_home.h"

namespace menu_test {

// The font of the test pages' texts.
constexpr const char* FONT = "<font><name>DejaVu Sans</name><size>12</size></font>";

// A widget's rectangle in a menu file.
inline std::string rect(int _l, int _t, int _r, int _b) {
  return "<left>" + std::to_string(_l) + "</left><top>" + std::to_string(_t) + "</top><right>" + std::to_string(_r) +
         "</right><bottom>" + std::to_string(_b) + "</bottom>";
}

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
    folder_ = std::filesystem::path(testScratchDir()) / "scratch" /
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
  // makeCore's controller with its menus loaded and started.
  game_menu_c& startedMenu() {
    game_menu_c& menu = makeCore();
    menu.loadMenu(0);
    menu.startMenu();
    return menu;
  }
  // startedMenu on the page sets _main and _dialogs and the settings script _lua.
  game_menu_c& startedMenu(const std::string& _main, const std::string& _dialogs, const std::string& _lua) {
    write("menu/main.xml", _main);
    write("menu/dialogs.xml", _dialogs);
    write("menu/menu.lua", _lua);
    return startedMenu();
  }
  // A plane's preview script "<_file>.lua" naming the model file _model: a group "plane" of a
  // box "body" and two parts "fastrotor_l" and "prop_fastrotor_r".
  void writePlanePreview(const std::string& _file, const std::string& _model, const std::string& _extra = "") {
    for (const std::string& name : {_file, _model})
      std::filesystem::create_directories((folder_ / name).parent_path());
    write(_file + ".lua", "model = '" + _model + "'\n" + _extra);
    const color_c grey(0.5f, 0.5f, 0.5f);
    aggregate_c model("plane");
    for (const char* part : {"body", "fastrotor_l", "prop_fastrotor_r"})
      model.addObject(geom_object_c::createBox(part, vec3_c(1, 1, 1), &grey));
    model.save(_model);
  }
  // A scene file with a camera "eye" and the given top-level objects (owned by the scene).
  void writeScene(const std::string& _name, std::vector<null_object_c*> _objects = {},
                  camera_c* _camera = nullptr) {
    scene_c scene("scene");
    scene.addCamera(_camera ? _camera : new camera_c("eye"));
    for (null_object_c* object : _objects) scene.addObject(object);
    ofs_file_c out(_name);
    writeObject(out, &scene);
    out.close();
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
