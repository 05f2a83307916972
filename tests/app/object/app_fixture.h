#pragma once
// A scratch world for the application object: a private registry store, a working folder with
// "config.lua" and "strings.txt" as the current file system, and a platform whose renderer,
// sound system and desktop are fakes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/input/advanced_controllers.h"
#include "app/object/app_object.h"
#include "app/object/app_platform.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/text/registry_key.h"
#include "tests/app/input/fake_input.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/scratch_home.h"

// A sound system that does nothing; counts the live ones.
class quiet_sound_system_c : public sound_system_c {
public:
  static inline int alive = 0;
  quiet_sound_system_c() { ++alive; }
  ~quiet_sound_system_c() override { --alive; }
  void lock() override {}
  void unlock() override {}
  void pause() override {}
  void resume() override {}
  void update() override {}
  void flushBuffers() override { ++flushes; }
  int flushes = 0;
};

class fake_platform_c : public app_platform_c {
public:
  display_mode_s desktop{1920, 1080, 32, 60};
  // The renderer's window; zero: the size the parameters ask for (or the desktop's when windowed).
  int windowWidth = 0;
  int windowHeight = 0;
  bool rendererFails = false;
  bool soundFails = false;
  bool soundMissing = false;
  std::vector<renderer_params_s> renderers;
  std::vector<openal_params_c> soundSystems;
  int desktopQueries = 0;
  recording_renderer_c* lastRenderer = nullptr;

  display_mode_s getDesktopMode() override {
    ++desktopQueries;
    return desktop;
  }
  std::unique_ptr<renderer_c> createRenderer(const renderer_params_s& _params) override {
    renderers.push_back(_params);
    if (rendererFails) throw std::runtime_error("no device");
    auto renderer = std::make_unique<recording_renderer_c>();
    int w = windowWidth ? windowWidth : (_params.windowed ? desktop.width : _params.mode.width);
    int h = windowHeight ? windowHeight : (_params.windowed ? desktop.height : _params.mode.height);
    renderer->setScreenSize(w, h);
    lastRenderer = renderer.get();
    return renderer;
  }
  std::unique_ptr<sound_system_c> createSoundSystem(const openal_params_c& _params) override {
    soundSystems.push_back(_params);
    if (soundFails) throw openal_error_c();
    if (soundMissing) return nullptr;  // as the OpenAL factory answers when OpenAL cannot start
    return std::make_unique<quiet_sound_system_c>();
  }
  // With devices: a fake system keyboard and mouse; without: no controllers at all.
  bool devices = false;
  int controllersMade = 0;
  std::unique_ptr<advanced_controllers_c> createControllers(void* _window) override {
    if (!devices) return nullptr;
    ++controllersMade;
    return std::make_unique<advanced_controllers_c>(_window, fakeFactory({fakeKeyboard(), fakeMouse()}));
  }
};

class app_fixture_c : public ::testing::Test {
protected:
  static constexpr const char* path = "Test Maker\\Test Game";

  void SetUp() override {
    namespace fs = std::filesystem;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A folder of this process's own: the same test run twice at once (two test runs over one
    // build) must not clear or overwrite the other's files while it reads them.
    dir = fs::path(testScratchDir()) / "app_object" /
          (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "registry");
    setenv("VO_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    previousFolder = fs::current_path();
    fs::current_path(dir / "work");
    writeFile("config.lua", "decals = {}\n");
    writeFile("strings.txt", "[a,1]one\n");
    previousFs = vfs_c::getCurrent();
    vfs_c::setCurrent(&files);
  }
  void TearDown() override {
    app.reset();
    vfs_c::setCurrent(previousFs);
    std::filesystem::current_path(previousFolder);
    unsetenv("VO_REGISTRY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  void writeFile(const std::string& _name, const std::string& _text) {
    std::ofstream out(dir / "work" / _name, std::ios::binary);
    out << _text;
  }

  app_c& start(bool _safemode = false) {
    app.reset();
    app.reset(new app_c(platform, nullptr, path, _safemode));
    return *app;
  }

  static std::string key(const char* _section = nullptr) {
    std::string k = std::string("Software\\") + path;
    if (_section) k += std::string("\\") + _section;
    return k;
  }
  static void putDword(const char* _section, const char* _name, uint32_t _value) {
    registry_writer_c k(hkey_current_user, key(_section).c_str());
    k.writeDword(_name, _value);
  }
  static void putString(const char* _section, const char* _name, const std::string& _value) {
    registry_writer_c k(hkey_current_user, key(_section).c_str());
    k.writeString(_name, _value);
  }
  static void drop(const char* _section, const char* _name) {
    registry_writer_c k(hkey_current_user, key(_section).c_str());
    k.deleteValue(_name);
  }
  static bool getDword(const char* _section, const char* _name, uint32_t& _value) {
    registry_reader_c k(hkey_current_user, key(_section).c_str());
    return k.readDword(_name, _value);
  }
  static std::string getString(const char* _section, const char* _name) {
    registry_reader_c k(hkey_current_user, key(_section).c_str());
    std::string v = "<missing>";
    if (!k.readString(_name, v)) v = "<missing>";
    return v;
  }

  std::filesystem::path dir;
  std::filesystem::path previousFolder;
  vfs_c* previousFs = nullptr;
  win32_fs_c files;
  fake_platform_c platform;
  std::unique_ptr<app_c> app;
};
