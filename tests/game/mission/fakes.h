#pragma once
// Recording fakes of the parts the level state drives, and a fixture that runs a level state on
// an application core over the core's fakes, with a mission script in a memory file system.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/fs/vfs.h"
#include "foundation/script/script.h"
#include "game/mission/level_bridges.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/level_effects.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/foundation/fs/memory_fs.h"

// Actions pressed for the next update only (or for every update while held down).
class recording_input_c : public level_input_c {
public:
  void update(double) override
  {
    ++updates;
    pressed = next;
    next = down;
  }
  bool isPressed(int _slot) const override { return pressed.count(_slot) != 0; }
  void hold(int _slot) override { held.push_back(_slot); }
  void flushAndDrain() override { ++flushes; }
  void clearLook() override { ++lookClears; }
  // Presses _slot for the next update.
  void press(int _slot) { next.insert(_slot); }

  std::set<int> pressed, next, down;
  std::vector<int> held;
  int updates = 0;
  int flushes = 0;
  int lookClears = 0;
};

class recording_world_c : public level_world_c {
public:
  explicit recording_world_c(std::vector<double>& _steps) : steps(_steps) {}
  void stepTo(double _time) override { steps.push_back(_time); }
  std::vector<double>& steps;
};

class recording_hud_c : public level_hud_c {
public:
  explicit recording_hud_c(call_log_t& _log) : log(_log) {}
  ~recording_hud_c() override { log.push_back("hud deleted"); }
  void update() override { log.push_back("hud update"); }
  void render(bool _secondary, bool _cockpit) override
  {
    log.push_back("hud render");
    renders.push_back({_secondary, _cockpit});
  }
  void nextColour() override { log.push_back("hud colour"); }
  void repeatObjectives(bool _force) override { log.push_back(_force ? "hud objectives forced" : "hud objectives"); }
  void pauseSounds() override { log.push_back("hud pause"); }
  void resumeSounds() override { log.push_back("hud resume"); }
  void releaseSounds() override { log.push_back("hud release sounds"); }
  call_log_t& log;
  // The flags of every render: secondary view drawn, cockpit shown.
  std::vector<std::pair<bool, bool>> renders;
};

class recording_ingame_menu_c : public level_ingame_menu_c {
public:
  explicit recording_ingame_menu_c(call_log_t& _log) : log(_log) {}
  void load() override { log.push_back("ingame load"); }
  void unload() override { log.push_back("ingame unload"); }
  void show() override
  {
    shown = true;
    log.push_back("ingame show");
  }
  void hide() override
  {
    shown = false;
    log.push_back("ingame hide");
  }
  bool isShown() const override { return shown; }
  bool isActive() const override { return active; }
  bool update(double) override { return keepDrawing; }
  void draw() override { log.push_back("ingame draw"); }
  call_log_t& log;
  bool shown = false;
  bool active = false;
  bool keepDrawing = true;
};

// A session whose level has arrived; spawning logs "spawn" and whether the plane script saw the
// globals "player" and "multiplayer", and gives the object set in `spawned`.
class recording_session_c : public level_session_c {
public:
  explicit recording_session_c(call_log_t& _log) : log(_log) {}
  bool hasLevel() const override { return true; }
  bool updateScoreboard(double) override { return over; }
  void restartTimers(double) override {}
  void drawScoreboard() override {}
  game_object_c* spawnLocalPlayer(script_c& _planeScript) override
  {
    const bool flags = _planeScript.getBool("player", false) && _planeScript.getBool("multiplayer", false);
    log.push_back(std::string("spawn ") + _planeScript.getString("plane", "?") + (flags ? " flagged" : " plain"));
    return spawned;
  }
  call_log_t& log;
  bool over = false;
  game_object_c* spawned = nullptr;
};

class recording_network_c : public level_network_c {
public:
  explicit recording_network_c(call_log_t& _log) : log(_log) {}
  int getMode() const override { return mode; }
  // Gives no session unless giveSession is set.
  std::unique_ptr<level_session_c> createSession(state_game_c&) override
  {
    log.push_back("session");
    if (!giveSession) return nullptr;
    auto made = std::make_unique<recording_session_c>(log);
    session = made.get();
    return made;
  }
  call_log_t& log;
  int mode = SINGLE;
  bool giveSession = false;
  recording_session_c* session = nullptr;
};

// View slots that log what the level asks of them by the objects' names.
class recording_views_c : public level_views_c {
public:
  explicit recording_views_c(call_log_t& _log) : log(_log) {}
  game_object_c* getReturnObject(int) const override { return returnObject; }
  void clearReturnObject(int _view) override
  {
    returnObject = nullptr;
    log.push_back("clear return " + std::to_string(_view));
  }
  void clearTarget(int _view) override { log.push_back("clear target " + std::to_string(_view)); }
  int getCameraMode(int) const override { return mode; }
  vec3_c getTargetPoint(int) const override { return target; }
  void setFollowCamera(game_object_c* _object, bool _force, int _view) override
  {
    log.push_back("follow " + _object->getName() + (_force ? " forced " : " eased ") + std::to_string(_view));
  }
  void setTrackCamera(game_object_c* _object, const vec3_c& _position, int _view) override
  {
    char text[64];
    snprintf(text, sizeof text, " %g %g %g ", _position.x, _position.y, _position.z);
    log.push_back("track " + _object->getName() + text + std::to_string(_view));
  }
  // Logs "update view <view> <time> forced|eased" and stamps the view's last update time.
  void updateView(double _time, int _view, bool _force) override
  {
    char text[80];
    snprintf(text, sizeof text, "update view %d %.4f %s", _view, _time, _force ? "forced" : "eased");
    log.push_back(text);
    lastUpdate[_view] = _time;
  }
  double getLastUpdateTime(int _view) const override { return lastUpdate[_view]; }
  void setLastUpdateTime(int _view, double _time) override { lastUpdate[_view] = _time; }
  bool needsUpdate(int _view) const override { return needs[_view]; }
  game_object_c* getViewObject(int _view) const override { return viewObject[_view]; }
  bool hasTarget(int _view) const override { return targeted[_view]; }
  // The cameras are made into the scene given, which owns them.
  void createCameras(scene_c& _scene) override
  {
    for (int view = 0; view < 2; ++view)
      cameras[view] = _scene.addCamera(new camera_c(view == 0 ? "view 0" : "view 1"));
    log.push_back("cameras made");
  }
  void deleteCameras() override
  {
    if (!cameras[0]) return;
    log.push_back(std::string("cameras deleted") + (state_game_c::instance->getScene() ? " in scene" : ""));
    for (camera_c*& camera : cameras) {
      delete camera;
      camera = nullptr;
    }
  }
  camera_c* getViewCamera(int _view) const override { return cameras[_view]; }
  call_log_t& log;
  game_object_c* returnObject = nullptr;
  int mode = FOLLOW;
  vec3_c target{0, 0, 0};
  double lastUpdate[2] = {0, 0};
  bool needs[2] = {false, false};
  game_object_c* viewObject[2] = {nullptr, nullptr};
  bool targeted[2] = {false, false};
  camera_c* cameras[2] = {nullptr, nullptr};
};

class recording_archive_c : public level_save_archive_c {
public:
  explicit recording_archive_c(call_log_t& _log) : log(_log) {}
  bool hasPending() const override { return pending; }
  void restore(state_game_c&) override { log.push_back("archive restore"); }
  void dropPending() override
  {
    pending = false;
    log.push_back("archive drop");
  }
  call_log_t& log;
  bool pending = false;
};

class fake_track_c : public level_music_track_c {
public:
  bool isPlaying() const override { return playing; }
  void setGain(float _gain) override { gains.push_back(_gain); }
  void stop() override { playing = false; }
  bool playing = true;
  std::vector<float> gains;
};

// Hands out uids from 1 and records "start file x y z", "move uid x y z" and "stop uid finish".
class recording_effects_c : public level_effects_c {
public:
  explicit recording_effects_c(call_log_t& _log) : log(_log) {}
  int startVisual(const vfx_def_c& _def, game_object_c*) override
  {
    log.push_back("start " + _def.effect_file + place(_def.transformation));
    return ++lastUid;
  }
  void playVisual(int _uid, const mat4x3_c& _transform, const vec3_c*, game_object_c*) override
  {
    log.push_back("move " + std::to_string(_uid) + place(_transform));
  }
  void releaseSounds() override { log.push_back("fx release sounds"); }
  void stopVisual(int _uid, bool _letFinish) override
  {
    log.push_back("stop " + std::to_string(_uid) + (_letFinish ? " finish" : " now"));
  }
  static std::string place(const mat4x3_c& _m)
  {
    char text[64];
    snprintf(text, sizeof text, " %g %g %g", _m.x, _m.y, _m.z);
    return text;
  }
  call_log_t& log;
  int lastUid = 0;
};

// Records the debug mode's three calls of the tick.
class recording_debug_c : public level_debug_c {
public:
  explicit recording_debug_c(call_log_t& _log) : log(_log) {}
  void handleKeys(state_game_c&) override { log.push_back("debug keys"); }
  void drawOverlays(state_game_c&) override { log.push_back("debug overlays"); }
  void updateStatistics(state_game_c&, double) override { log.push_back("debug statistics"); }
  call_log_t& log;
};

class level_fixture_c : public core_fixture_c {
protected:
  void SetUp() override
  {
    core_fixture_c::SetUp();
    previousFs = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
    makeCore();
    menuState = std::make_unique<test_state_c>("menu", log);
    fs.files["m.lua"] = "started = true\n";
    makeLevel();
  }
  void TearDown() override
  {
    level.reset();
    menuState.reset();
    core_fixture_c::TearDown();
    vfs_c::setCurrent(previousFs);
  }
  void makeLevel()
  {
    level.reset();
    level_bridges_s bridges;
    auto in = std::make_unique<recording_input_c>();
    input = in.get();
    bridges.input = std::move(in);
    auto net = std::make_unique<recording_network_c>(log);
    network = net.get();
    bridges.network = std::move(net);
    auto saved = std::make_unique<recording_archive_c>(log);
    archive = saved.get();
    bridges.archive = std::move(saved);
    bridges.makeHud = [this] {
      auto made = std::make_unique<recording_hud_c>(log);
      hud = made.get();
      return made;
    };
    bridges.makeIngameMenu = [this] {
      auto menu = std::make_unique<recording_ingame_menu_c>(log);
      ingameMenu = menu.get();
      return menu;
    };
    bridges.quickSave = [this](state_game_c&) { log.push_back("quick save"); };
    bridges.debug = std::make_unique<recording_debug_c>(log);
    bridges.makeEffects = [this] { return std::make_unique<recording_effects_c>(log); };
    auto slots = std::make_unique<recording_views_c>(log);
    views = slots.get();
    bridges.views = std::move(slots);
    bridges.selectedPlane = [this] { return selectedPlane; };
    level = std::make_unique<state_game_c>(std::move(bridges));
  }
  // Switches the core to the level with the mission script _path.
  void start(const char* _path = "m.lua") { core->changeState("level", const_cast<char*>(_path)); }
  // Runs the first four ticks (0.01 s of game time each) from real time _now.
  void runFirstTicks(double _now = 10.0)
  {
    for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level->tick(_now + 0.01 * i);
  }
  void giveWorld() { level->setWorld(std::make_unique<recording_world_c>(worldSteps)); }
  bool scriptFlag(const char* _name) { return level->getScript() && level->getScript()->getBool(_name, false); }
  std::string currentState() const
  {
    return core->getCurrentState() ? std::string(core->getCurrentState()->getName()) : std::string();
  }

  memory_fs_c fs;
  vfs_c* previousFs = nullptr;
  std::unique_ptr<test_state_c> menuState;
  std::unique_ptr<state_game_c> level;
  recording_input_c* input = nullptr;
  recording_network_c* network = nullptr;
  recording_archive_c* archive = nullptr;
  recording_ingame_menu_c* ingameMenu = nullptr;
  recording_views_c* views = nullptr;
  recording_hud_c* hud = nullptr;
  std::string selectedPlane = "plane";
  std::vector<double> worldSteps;
};
