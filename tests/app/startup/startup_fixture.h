#pragma once
// Fakes of the start-up services and of the main window, a scratch data folder that becomes the
// working folder, and a fixture that runs the start-up frame over them. Every call goes to the
// one log of the core fakes, so tests can check the order across services.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <boost/filesystem.hpp>

#include "app/startup/game_shell.h"
#include "app/startup/startup_config.h"
#include "app/startup/startup_services.h"
#include "platform/window/message_box.h"
#include "platform/window/message_pump.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/scratch_home.h"

// A state that also notes its deletion.
class logged_state_c : public test_state_c {
public:
  logged_state_c(const char* _name, call_log_t& _log) : test_state_c(_name, _log) {}
  ~logged_state_c() override { log.push_back("state " + getName() + " deleted"); }
  void tick(double _time) override {
    test_state_c::tick(_time);
    log.push_back("tick " + getName());
  }
};

// The main window: delivers a script of messages, a frame (an empty queue) for each gap, and
// a close request when the script is done. With a pump it delivers what the pump translates.
class fake_window_c : public shell_window_c {
public:
  explicit fake_window_c(call_log_t& _log) : log(_log) {}
  ~fake_window_c() override { log.push_back("window gone"); }
  // Like the real window, one activation arrives after the window is shown.
  void show() override {
    log.push_back("show");
    if (!pump) add(wm_activateapp, 1, 0, true);
  }
  void setForeground() override { log.push_back("foreground"); }
  void setTopmost(bool _topmost) override { log.push_back("topmost " + std::to_string(_topmost)); }
  void move(int _x, int _y, int _w, int _h) override {
    log.push_back("move " + std::to_string(_x) + " " + std::to_string(_y) + " " + std::to_string(_w) + " " +
                  std::to_string(_h));
  }
  void playMovie(const char* _path, int _mode) override {
    log.push_back(std::string("movie ") + _path + " " + std::to_string(_mode));
  }
  void setSystemCursor(int _index) override { log.push_back("system cursor " + std::to_string(_index)); }
  uint32_t getTickMilliseconds() override { return 0; }
  bool peekMessage(window_message_c& _message) override {
    if (pump) return pump->peek(_message);
    if (script.empty()) {
      if (closed) return false;
      closed = true;
      _message.id = wm_close;
      return true;
    }
    bool gap = script.front().id == wm_null;
    _message = script.front();
    script.pop_front();
    return !gap;
  }
  // Appends a message (or puts it first); wm_null stands for an empty queue (one frame).
  void add(uint32_t _id, uintptr_t _wParam = 0, intptr_t _lParam = 0, bool _first = false) {
    window_message_c m;
    m.id = _id;
    m.wParam = _wParam;
    m.lParam = _lParam;
    if (_first) script.push_front(m);
    else script.push_back(m);
  }

  call_log_t& log;
  std::deque<window_message_c> script;
  bool closed = false;
  message_pump_c* pump = nullptr;
};

class fake_startup_services_c : public startup_services_c {
public:
  explicit fake_startup_services_c(call_log_t& _log) : log(_log), core(_log) {}
  bool registerFont(const std::string& _path) override {
    log.push_back("font " + _path);
    std::ifstream file(_path);
    return file.good();
  }
  std::unique_ptr<app_cursor_c> createCursor(const std::string& _image, int _hotX, int _hotY) override {
    std::string name = _image + " " + std::to_string(_hotX) + " " + std::to_string(_hotY);
    log.push_back("build cursor " + name);
    return std::unique_ptr<app_cursor_c>(new fake_cursor_c(log, name));
  }
  void registerObjectTypes() override { log.push_back("object types"); }
  std::unique_ptr<shell_window_c> createMainWindow(const std::string& _title) override {
    log.push_back("window " + _title);
    std::unique_ptr<fake_window_c> made(new fake_window_c(log));
    window = made.get();
    made->script = script;
    made->pump = pump;
    return std::unique_ptr<shell_window_c>(made.release());
  }
  core_services_c& getCoreServices() override { return core; }
  std::unique_ptr<app_state_c> createLevelState() override {
    level = new logged_state_c("level", log);
    return std::unique_ptr<app_state_c>(level);
  }
  std::unique_ptr<app_state_c> createMenuState() override {
    menu = makeMenu ? makeMenu(log) : new logged_state_c("menu", log);
    return std::unique_ptr<app_state_c>(menu);
  }
  // Messages for the next window (see fake_window_c::add).
  void add(uint32_t _id, uintptr_t _wParam = 0, intptr_t _lParam = 0) {
    window_message_c m;
    m.id = _id;
    m.wParam = _wParam;
    m.lParam = _lParam;
    script.push_back(m);
  }

  call_log_t& log;
  fake_core_services_c core;
  fake_window_c* window = nullptr;
  logged_state_c* level = nullptr;
  logged_state_c* menu = nullptr;
  std::deque<window_message_c> script;
  message_pump_c* pump = nullptr;
  // Makes the menu state instead of a plain logged one.
  std::function<logged_state_c*(call_log_t&)> makeMenu;
};

// A scratch data folder as the working folder, error boxes recorded, the error stream caught.
class startup_fixture_c : public ::testing::Test {
protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = boost::filesystem::path(testScratchDir()) / "data" / (std::string(info->test_suite_name()) + "." + info->name());
    boost::filesystem::remove_all(folder);
    boost::filesystem::create_directories(folder);
    previous = boost::filesystem::current_path();
    boost::filesystem::current_path(folder);
    message_box_c::setRecording(true);
    message_box_c::clearRecorded();
    unsetenv(startup_config_c::fontsFolderVariable);
    oldCerr = std::cerr.rdbuf(errors.rdbuf());
  }
  void TearDown() override {
    std::cerr.rdbuf(oldCerr);
    message_box_c::setRecording(false);
    boost::filesystem::current_path(previous);
    unsetenv(startup_config_c::fontsFolderVariable);
  }
  void write(const std::string& _name, const std::string& _text) {
    boost::filesystem::path path = folder / _name;
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary) << _text;
  }
  // A configuration with both names and the given extra lines.
  void writeConfig(const std::string& _extra = std::string()) {
    write("config.lua", "app_name = \"Vaz Odiz\"\nreg_key = \"Marsh Orbit Labs\\\\Vaz Odiz\"\n" + _extra);
  }
  int run(const std::string& _commandLine) {
    game_shell_c shell(services);
    return shell.run(_commandLine);
  }
  // The log entries that start with _prefix.
  call_log_t calls(const std::string& _prefix) const {
    call_log_t found;
    for (const auto& entry : log)
      if (entry.compare(0, _prefix.size(), _prefix) == 0) found.push_back(entry);
    return found;
  }
  // Position of the first entry equal to _entry, or -1.
  int indexOf(const std::string& _entry) const {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == _entry) return int(i);
    return -1;
  }

  boost::filesystem::path folder;
  boost::filesystem::path previous;
  call_log_t log;
  fake_startup_services_c services{log};
  std::stringstream errors;
  std::streambuf* oldCerr = nullptr;
};
