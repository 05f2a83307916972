/*
 * Lets application_c run in tests without a window, sound device or network. The core gets its
 * parts from fake_core_services_c, which hands over ownership but keeps plain pointers to some of
 * them, so tests can set their answers and trigger events. Time moves only by hand, through the
 * counter behind the timer and through the shell's milliseconds. Destructors write to the log as
 * well, so the log has to outlive the core. The fixture at the end installs the shell before a
 * core is built and destroys the core before removing it.
 */
#pragma once
// Recording fakes of the services the application core uses, and a fixture that builds a core
// over them. Every call is appended to one log, so tests can check the order across services.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/clock/timer.h"
#include "app/core/app_services.h"
#include "app/core/application.h"
#include "app/core/core_services.h"
#include "app/core/loading_step.h"
#include "app/core/menu_state.h"
#include "app/core/startup_values.h"
#include "app/core/window_shell.h"
#include "tests/app/clock/fake_counter.h"

using call_log_t = std::vector<std::string>;

// Arguments are written with std::to_string, so expected texts need six decimals for floats and 0
// or 1 for flags, as in "sync" after "swap 1".
class fake_renderer_c : public frame_renderer_c {
public:
  explicit fake_renderer_c(call_log_t& _log) : log(_log) {}
  void setViewport(float _x, float _y, float _w, float _h, float _aspect) override {
    log.push_back("viewport " + std::to_string(_x) + " " + std::to_string(_y) + " " +
                  std::to_string(_w) + " " + std::to_string(_h) + " " + std::to_string(_aspect));
  }
  // The colour is logged as the sum of its three components, so colours with equal sums give the
  // same entry. The flags are joined without spaces: colour and depth without stencil reads "110".
  void clearBuffers(const color_c& _c, float _depth, bool _color, bool _z, bool _stencil) override {
    log.push_back("clear " + std::to_string(_c.r + _c.g + _c.b) + " " + std::to_string(_depth) +
                  " " + std::to_string(_color) + std::to_string(_z) + std::to_string(_stencil));
  }
  void beginRendering() override { log.push_back("begin"); }
  void endRendering() override { log.push_back("end"); }
  bool swapBuffers(bool _wait) override {
    log.push_back("swap " + std::to_string(_wait));
    return true;
  }
  void syncBuffers() override { log.push_back("sync"); }
  void setBrightness(float _value, bool _apply) override {
    log.push_back("brightness " + std::to_string(_value) + " " + std::to_string(_apply));
  }
  // One kind of target: the frame is drawn once.
  void prepareFirstFrame(const std::function<void()>& _drawFrame) override {
    // The callback runs synchronously between the two entries, so whatever it draws appears in the
    // log between them.
    log.push_back("prepare first frame");
    _drawFrame();
    log.push_back("first frame prepared");
  }
  call_log_t& log;
};

class fake_music_c : public music_stream_c {
public:
  fake_music_c(call_log_t& _log, std::string _name) : log(_log), name(std::move(_name)) {}
  // Stopping is seen through destruction: releasing the stream is what writes the stop entry.
  ~fake_music_c() override { log.push_back("music stop " + name); }
  void setGain(float _gain) override { log.push_back("music gain " + std::to_string(_gain)); }
  void play() override { log.push_back("music play " + name); }
  call_log_t& log;
  std::string name;
};

class fake_sound_c : public sound_services_c {
public:
  explicit fake_sound_c(call_log_t& _log) : log(_log) {}
  void pause() override { log.push_back("sound pause"); }
  void resume() override { log.push_back("sound resume"); }
  void update() override { log.push_back("sound update"); }
  std::unique_ptr<music_stream_c> createMusic(const string_c& _name) override {
    log.push_back("music create " + _name);
    return std::make_unique<fake_music_c>(log, _name);
  }
  call_log_t& log;
};

// The timer reads the counter of the factory by reference, so a test that moves that counter moves
// this object's time. The volume, always-on-top and texture quality values are plain fields that a
// test may change while the core is running.
class fake_app_object_c : public app_services_c {
public:
  explicit fake_app_object_c(call_log_t& _log, const timer_counter_c& _counter)
      : log(_log), timer(_counter), renderer(std::make_unique<fake_renderer_c>(_log)),
        sound(std::make_unique<fake_sound_c>(_log)) {}
  ~fake_app_object_c() override { log.push_back("app object deleted"); }
  timer_c& getTimer() override { return timer; }
  frame_renderer_c* getRenderer() override { return renderer.get(); }
  sound_services_c* getSound() override { return sound.get(); }
  float getMusicVolume() const override { return musicVolume; }
  bool getAlwaysOnTop() const override { return alwaysOnTop; }
  int getTextureQuality() const override { return textureQuality; }
  void blackFrame() override { log.push_back("black frame"); }
  void setFullViewport() override { log.push_back("full viewport"); }
  void flushResources() override { log.push_back("flush"); }
  // From here until restartServices, getRenderer and getSound return null, so a caller in between
  // has to check. Timer and settings are kept.
  void shutdownServices() override {
    log.push_back("shutdown");
    renderer.reset();
    sound.reset();
  }
  // Makes new renderer and sound objects; pointers fetched before the shutdown are no longer
  // valid.
  void restartServices(bool _keepBindings) override {
    log.push_back("restart " + std::to_string(_keepBindings));
    renderer = std::make_unique<fake_renderer_c>(log);
    sound = std::make_unique<fake_sound_c>(log);
  }

  call_log_t& log;
  timer_c timer;
  std::unique_ptr<fake_renderer_c> renderer;
  std::unique_ptr<fake_sound_c> sound;
  float musicVolume = 0.4f;
  bool alwaysOnTop = false;
  int textureQuality = 1;
};

class fake_menu_c : public menu_controller_c {
public:
  explicit fake_menu_c(call_log_t& _log) : log(_log) {}
  ~fake_menu_c() override { log.push_back("menu deleted"); }
  // Reports stepsOnLoad loading steps from inside the call, as a real loader would while working,
  // so the progress changes before loadMenu returns. The default 0 reports none.
  void loadMenu(int _mode) override {
    log.push_back("menu load " + std::to_string(_mode));
    for (int i = 0; i < stepsOnLoad; ++i)
      reportLoadingStep();
  }
  void startMenu() override { log.push_back("menu start"); }
  void unloadMenu() override { log.push_back("menu unload"); }
  void goToPage(const char* _page) override {
    log.push_back(std::string("menu page ") + _page);
    // The request comes from within the page jump, so the menu state must cope with it while still
    // inside its own call. Without a menu state the flag has no effect.
    if (creditsOnJump && state_menu_c::instance())
      state_menu_c::instance()->requestCredits();
  }
  void showDialog(const char* _page, int _t1, int _t2, int _b1, int _b2,
                  const char* _script) override {
    // _page and _script are joined as C strings, so neither may be null; the same holds for
    // _detail in showNotice.
    log.push_back(std::string("menu dialog ") + _page + " " + std::to_string(_t1) + " " +
                  std::to_string(_t2) + " " + std::to_string(_b1) + " " + std::to_string(_b2) +
                  " " + _script);
  }
  void showNotice(int _title, int _text, const char* _detail, int _remedy) override {
    log.push_back("menu notice " + std::to_string(_title) + " " + std::to_string(_text) + " " + _detail + " " +
                  std::to_string(_remedy));
  }
  bool update(double _time) override {
    log.push_back("menu update " + std::to_string(_time));
    return drawFrames;
  }
  void draw() override { log.push_back("menu draw"); }
  const char* getCurrentPageName() override { return currentPage; }
  void hidePageSets() override { log.push_back("menu hide"); }
  void connectNetwork() override { log.push_back("menu connect"); }
  void disconnectNetwork() override { log.push_back("menu disconnect"); }
  string_c getLoadingScreenName() override { return "menu_screen"; }

  call_log_t& log;
  bool drawFrames = true;
  // Not owned: a text set here has to stay alive as long as the fake can be asked. Null means that
  // there is no current page.
  const char* currentPage = nullptr;
  int stepsOnLoad = 0;         // loading steps the loader reports
  bool creditsOnJump = false;  // a page jump asks for the credits
};

// Creation, progress and release all log with the prefix "bar", so calls("bar") gives the life of
// a bar in order.
class fake_loading_bar_c : public loading_bar_c {
public:
  explicit fake_loading_bar_c(call_log_t& _log) : log(_log) {}
  ~fake_loading_bar_c() override { log.push_back("bar released"); }
  void setProgress(float _fraction) override { log.push_back("bar " + std::to_string(_fraction)); }
  call_log_t& log;
};

class fake_profiles_c : public pilot_profiles_c {
public:
  explicit fake_profiles_c(call_log_t& _log) : log(_log) {}
  ~fake_profiles_c() override { log.push_back("profiles deleted"); }
  void initialize() override { log.push_back("profiles init"); }
  void cancelPilotsChanges() override { log.push_back("cancel pilots"); }
  void cancelGlobalsChanges() override { log.push_back("cancel globals"); }
  void updateMissionProgression() override;
  void selectPlane(const char* _plane) override { log.push_back(std::string("plane ") + _plane); }
  call_log_t& log;
  bool campaignComplete = false;
};

class fake_network_c : public network_object_c {
public:
  explicit fake_network_c(call_log_t& _log) : log(_log) {}
  ~fake_network_c() override { log.push_back("network deleted"); }
  // Returns 0, with which the core keeps the object and hands it out from getNetwork.
  int open(int _kind) override {
    log.push_back("network open " + std::to_string(_kind));
    return 0;
  }
  void clearMessageCallback() override { log.push_back("network callback cleared"); }
  void close() override { log.push_back("network close"); }
  call_log_t& log;
};

// One class serves for parts of which only the lifetime matters; the name tells the intermission
// data and the in-game menu apart in the log.
class fake_part_c : public core_part_c {
public:
  fake_part_c(call_log_t& _log, std::string _name) : log(_log), name(std::move(_name)) {}
  ~fake_part_c() override { log.push_back(name + " deleted"); }
  call_log_t& log;
  std::string name;
};

// The pointers appObject, profiles and menu do not own anything and dangle once the core has been
// destroyed. Set textureQuality, alwaysOnTop and failMenu before building the core, as they are
// read while it is being constructed.
class fake_core_services_c : public core_services_c {
public:
  explicit fake_core_services_c(call_log_t& _log) : log(_log) {}
  std::unique_ptr<app_services_c> createAppObject(bool _safemode) override {
    log.push_back("app object " + std::to_string(_safemode));
    auto app = std::make_unique<fake_app_object_c>(log, counter);
    // Copied once at creation: a later change of the factory's field does not reach an existing
    // application object, whose own field has to be changed instead.
    app->textureQuality = textureQuality;
    app->alwaysOnTop = alwaysOnTop;
    appObject = app.get();
    return app;
  }
  std::unique_ptr<pilot_profiles_c> createPilotProfiles() override {
    auto profiles = std::make_unique<fake_profiles_c>(log);
    // The local variable hides the member of the same name, so this-> is needed to store the
    // pointer before ownership moves to the caller.
    this->profiles = profiles.get();
    return profiles;
  }
  std::unique_ptr<core_part_c> createIntermissionData() override {
    return std::make_unique<fake_part_c>(log, "intermission");
  }
  std::unique_ptr<menu_controller_c> createMainMenu() override {
    if (failMenu)
      throw std::runtime_error("menu failed");
    auto menu = std::make_unique<fake_menu_c>(log);
    this->menu = menu.get();
    return menu;
  }
  std::unique_ptr<core_part_c> createIngameMenu() override {
    return std::make_unique<fake_part_c>(log, "in-game menu");
  }
  std::unique_ptr<network_object_c> createNetwork() override {
    return std::make_unique<fake_network_c>(log);
  }
  std::unique_ptr<loading_bar_c> createLoadingBar(const string_c& _name, bool _flag) override {
    log.push_back("bar " + _name + " " + std::to_string(_flag));
    return std::make_unique<fake_loading_bar_c>(log);
  }
  void setTextureReduction(int _max) override {
    log.push_back("reduction " + std::to_string(_max));
  }
  // Stores the address instead of logging, so a test can check that the core passed its own list
  // and not a copy.
  void setTextureExcludeFilter(const std::vector<string_c>* _names) override {
    exclude = _names;
  }
  void setTextureIncludeFilter(const std::vector<string_c>* _names) override {
    include = _names;
  }
  void clearTextureFilters() override {
    log.push_back("filters cleared");
    exclude = include = nullptr;
  }

  call_log_t& log;
  fake_counter_c counter;
  fake_app_object_c* appObject = nullptr;
  fake_profiles_c* profiles = nullptr;
  fake_menu_c* menu = nullptr;
  const std::vector<string_c>* exclude = nullptr;
  const std::vector<string_c>* include = nullptr;
  int textureQuality = 1;
  bool alwaysOnTop = false;
  bool failMenu = false;
};

class fake_shell_c : public window_shell_c {
public:
  explicit fake_shell_c(call_log_t& _log) : log(_log) {}
  void setTopmost(bool _topmost) override { log.push_back("topmost " + std::to_string(_topmost)); }
  void setForeground() override { log.push_back("foreground"); }
  void playMovie(const char* _path, int _mode) override {
    log.push_back(std::string("movie ") + _path + " " + std::to_string(_mode));
  }
  void setSystemCursor(int _index) override { log.push_back("cursor " + std::to_string(_index)); }
  // Separate from the timer's counter: advanceSeconds does not move it. Starting at 5000 puts the
  // first redraw of a loading bar well past its 100 ms limit.
  uint32_t getTickMilliseconds() override { return milliseconds; }
  call_log_t& log;
  uint32_t milliseconds = 5000;
};

class fake_cursor_c : public app_cursor_c {
public:
  fake_cursor_c(call_log_t& _log, std::string _name) : log(_log), name(std::move(_name)) {}
  // Shares the prefix "cursor" with the shell's system cursors; a name instead of a number shows
  // that a configured cursor was applied.
  void apply() override { log.push_back("cursor " + name); }
  call_log_t& log;
  std::string name;
};

// Defined outside the class in a header, so it needs inline to let several test files include it
// without duplicate definitions.
inline void fake_profiles_c::updateMissionProgression() {
  log.push_back("profiles progression");
  if (campaignComplete && state_menu_c::instance())
    state_menu_c::instance()->requestCredits();
}

// A core over the fakes, with the shell installed and the start-up values cleared.
class core_fixture_c : public ::testing::Test {
protected:
  void SetUp() override {
    // The shell has to be in place before a core is built, because the constructor already sets a
    // cursor. The topmost state and start-up values are static and would otherwise carry over from
    // the previous test.
    window_shell_c::setCurrent(&shell);
    application_c::resetTopmost();
    startup_values_c& startup = startup_values_c::get();
    startup.loadingScreens.clear();
    startup.loadingScreensMap.clear();
    startup.arrowCursor.reset();
    startup.hourglassCursor.reset();
    startup.skipMovies = false;
  }
  void TearDown() override {
    // The core goes first, while the shell is still installed; clearing the shell afterwards
    // leaves no pointer to this fixture's member.
    core.reset();
    window_shell_c::setCurrent(nullptr);
  }
  // Drops the construction entries from the log. Reset an existing core before calling this again:
  // the new core is built before the assignment destroys the old one, so both would exist for a
  // moment.
  void makeCore(bool _safemode = false) {
    core = std::make_unique<application_c>(services, _safemode);
    log.clear();
  }
  // The log entries that start with _prefix.
  call_log_t calls(const std::string& _prefix) const {
    call_log_t found;
    for (const auto& entry : log)
      if (entry.compare(0, _prefix.size(), _prefix) == 0)
        found.push_back(entry);
    return found;
  }
  void advanceSeconds(double _seconds) {
    // The fake counter runs at 1 MHz by default, so 1.5 seconds add 1500000 counts. Adding 0.5
    // rounds to the nearest count instead of cutting off; _seconds must not be negative.
    services.counter.counter += uint64_t(_seconds * 1e6 + 0.5);
  }

  // The order of the members matters. Services and shell refer to the log, and the core uses both,
  // so the log is built first and the core is destroyed first.
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  std::unique_ptr<application_c> core;
};
