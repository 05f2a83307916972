#pragma once
// Recording fakes of the parts the level state drives, and a fixture that runs a level state on
// an application core over the core's fakes, with a mission script in a memory file system.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/net/game_net_manager.h"
#include "app/net/net_wire.h"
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
  void pauseTimers() override { log.push_back("hud pause"); }
  void resumeTimers() override { log.push_back("hud resume"); }
  void releaseSounds() override { log.push_back("hud release sounds"); }
  void load(const char* _file) override { log.push_back(std::string("hud load ") + _file); }
  void setMap(const char* _image, float _range) override
  {
    log.push_back(std::string("hud map ") + _image + " " + std::to_string(int(_range)));
  }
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

// An open transport that records what it is asked to send, each word as the transport puts it on
// the wire.
class recording_net_c : public GameNetManager {
public:
  explicit recording_net_c(uint16_t _id) { ownId = _id; }
  bool isOpen() const override { return open; }
  void send(uint16_t _word, const net_message_c& _message, bool _relay, bool _scramble, bool _flag4000) override
  {
    uint16_t word = _word;
    if (_relay) word |= net_word::relay;
    if (_scramble) word |= net_word::scrambled;
    if (_flag4000) word |= net_word::carried;
    words.push_back(word);
    messages.push_back(_message);
  }
  bool open = true;
  std::vector<uint16_t> words;
  std::vector<net_message_c> messages;
};

// A session whose level has arrived unless the test says otherwise; spawning logs "spawn" and whether the plane script saw the
// globals "player" and "multiplayer", and gives the object set in `spawned`.
class recording_session_c : public level_session_c {
public:
  explicit recording_session_c(call_log_t& _log) : log(_log) {}
  bool hasLevel() const override { return levelArrived; }
  bool updateScoreboard(double) override
  {
    ++scoreboardUpdates;
    return over;
  }
  int gameEnd(std::string&) const override { return ended; }
  void restartTimers(double) override {}
  void drawScoreboard() override {}
  GameNetManager* getNetManager() override { return net; }
  game_object_c* spawnLocalPlayer(script_c& _planeScript) override
  {
    const bool flags = _planeScript.getBool("player", false) && _planeScript.getBool("multiplayer", false);
    log.push_back(std::string("spawn ") + _planeScript.getString("plane", "?") + (flags ? " flagged" : " plain"));
    spawnPosition = _planeScript.getVec3("start_position", vec3_c(0, 0, 0));
    return spawned;
  }
  call_log_t& log;
  // Whether the session is over, and how it ended under a joined player (gameEnd: 1 its host
  // ended it, 2 its host stopped answering).
  bool over = false;
  int ended = 0;
  // Whether the host's level has arrived, and how often the scoreboard was updated.
  bool levelArrived = true;
  int scoreboardUpdates = 0;
  // The "start_position" the last spawned plane script carried.
  vec3_c spawnPosition{0, 0, 0};
  game_object_c* spawned = nullptr;
  GameNetManager* net = nullptr;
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

// The game camera of a view slot. Its camera entity goes into the level's scene; every call is
// logged as "cam<slot> <call>", a move as "update view <slot> <time> forced|eased" with the view's
// time (the slot's update time before the move plus the elapsed seconds), and its deletion as
// "cam<slot> deleted", with " in scene" while the level still has its scene.
class recording_camera_c : public level_camera_c {
public:
  recording_camera_c(call_log_t& _log, int _slot)
      : log(_log), slot(_slot), prefix("cam" + std::to_string(_slot) + " "),
        camera(new camera_c(_slot == 0 ? "view 0" : "view 1"))
  {
  }
  ~recording_camera_c() override
  {
    if (inScene) {
      const state_game_c* level = state_game_c::instance;
      add(std::string("deleted") + (level && level->getScene() ? " in scene" : ""));
    }
    delete camera;
  }
  camera_c* getCamera() override { return camera; }
  void addToScene(scene_c& _scene) override
  {
    _scene.addCamera(camera);
    inScene = true;
    add("added to scene");
  }
  void advance(float _elapsed, bool _force) override
  {
    const double time = state_game_c::instance->getViewUpdateTime(slot) + _elapsed;
    char text[80];
    snprintf(text, sizeof text, "update view %d %.4f %s", slot, time, _force ? "forced" : "eased");
    log.push_back(text);
    elapsed.push_back(_elapsed);
  }
  bool needsUpdate() const override { return needs; }
  void resetState() override { add("reset"); }
  void levelOrientation() override { add("level"); }
  void setMode(int _mode) override
  {
    mode = _mode;
    add("mode " + std::to_string(_mode));
  }
  int getMode() const override { return mode; }
  void setTrackPoint(const vec3_c& _p) override
  {
    trackPoint = _p;
    add("track " + text(_p));
  }
  vec3_c getTrackPoint() const override { return trackPoint; }
  void shake(float _a, float _b) override { add("shake " + text(vec3_c(_a, _b, 0))); }
  void update() override { add("update"); }
  void startMovePath(bool _cut, bool _spline) override { add(std::string("move path ") + flags(_cut, _spline)); }
  void startRotationPath(int _mode, bool _cut, bool _spline) override
  {
    add("rotation path " + std::to_string(_mode) + " " + flags(_cut, _spline));
  }
  void startFOVPath(bool _cut, bool _spline) override { add(std::string("fov path ") + flags(_cut, _spline)); }
  bool addMovePath(const vec3_c& _p, float _step, int _curve) override
  {
    add("add move " + text(_p) + " " + text(vec3_c(_step, float(_curve), 0)));
    return true;
  }
  bool addRotationPath(const vec3_c& _p, float _step, int _curve) override
  {
    add("add rotation " + text(_p) + " " + text(vec3_c(_step, float(_curve), 0)));
    return true;
  }
  bool addFOVPath(float _fov, float _step, int _curve) override
  {
    add("add fov " + text(vec3_c(_fov, _step, float(_curve))));
    return true;
  }
  void setFOV(float _fov) override { fov = _fov; }
  float getFOV() const override { return fov; }
  // A camera animation logs "animate" and runs while `animating` is set (from a positive duration).
  void animate(const hpb_c&, const hpb_c&, const vec3_c&, const vec3_c&, float _duration) override
  {
    add("animate");
    animating = _duration > 0.0f;
  }
  bool isAnimating() const override { return animating; }
  void follow(const mat4x3_c& _target, const mat4x3_c& _reference) override
  {
    target = _target;
    reference = _reference;
  }
  void setSpeed(float _speed) override { speed = _speed; }
  void clearPaths(bool _a, bool _b, bool _c) override { add(std::string("clear ") + flags(_a, _b) + flags(_c, _c)); }

  static std::string text(const vec3_c& _p)
  {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%g %g %g", _p.x, _p.y, _p.z);
    return buffer;
  }
  static std::string flags(bool _a, bool _b) { return std::string(_a ? "1" : "0") + (_b ? "1" : "0"); }
  void add(const std::string& _call) { log.push_back(prefix + _call); }

  call_log_t& log;
  int slot;
  std::string prefix;
  camera_c* camera;
  bool inScene = false;
  bool needs = false;
  int mode = 0;
  vec3_c trackPoint{0, 0, 0};
  float fov = 0.0f;
  bool animating = false;
  mat4x3_c target, reference;
  float speed = 0.0f;
  // The seconds of every move.
  std::vector<float> elapsed;
};

// A unit that records its messages and the cameras attached to it (logged as "attach <name>" and
// "detach <name>" when it has a log).
class view_unit_c : public game_object_c {
public:
  using game_object_c::game_object_c;
  int onMessage(int _code, float, game_object_c*) override
  {
    messages.push_back(_code);
    return 0;
  }
  void attachCamera(unit_camera_c*) override
  {
    ++attached;
    if (log) log->push_back("attach " + getName());
  }
  void detachCamera(unit_camera_c*) override
  {
    ++detached;
    if (log) log->push_back("detach " + getName());
  }
  entity_c* getEntity() override { return entity; }
  std::vector<int> messages;
  int attached = 0, detached = 0;
  entity_c* entity = nullptr;
  call_log_t* log = nullptr;
};

// Installs recording game cameras for both view slots; _made receives each as it is made.
inline void installRecordingCameras(level_bridges_s& _bridges, call_log_t& _log, recording_camera_c* (&_made)[2])
{
  _bridges.services.makeCamera = [&_log, &_made](int _slot) {
    auto made = std::make_unique<recording_camera_c>(_log, _slot);
    _made[_slot] = made.get();
    return made;
  };
}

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

// Hands out uids from 1 and records "start file x y z", "move uid x y z" and "stop uid finish"
// ("script " before the start or sound of an effect the level's script asks for).
class recording_effects_c : public level_effects_c {
public:
  explicit recording_effects_c(call_log_t& _log) : log(_log) {}
  int startVisual(const vfx_def_c& _def, game_object_c*) override
  {
    log.push_back("start " + _def.effect_file + place(_def.transformation));
    lastVisual = _def;
    return ++lastUid;
  }
  int startSound(const sfx_def_c& _def, int, float _volume) override
  {
    log.push_back("sound " + _def.sound_file);
    lastSound = _def;
    lastVolume = _volume;
    return ++lastUid;
  }
  int startScriptVisual(const vfx_def_c& _def) override
  {
    log.push_back("script");
    return level_effects_c::startScriptVisual(_def);
  }
  int startScriptSound(const sfx_def_c& _def) override
  {
    log.push_back("script");
    return level_effects_c::startScriptSound(_def);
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
  vfx_def_c lastVisual;
  sfx_def_c lastSound;
  float lastVolume = 0.0f;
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
    bridges.makeEffects = [this] {
      auto made = std::make_unique<recording_effects_c>(log);
      effects = made.get();
      return made;
    };
    installRecordingCameras(bridges, log, cameras);
    bridges.selectedPlane = [this] { return selectedPlane; };
    extendBridges(bridges);
    level = std::make_unique<state_game_c>(std::move(bridges));
  }
  // Lets a fixture add or replace bridges before the level is made.
  virtual void extendBridges(level_bridges_s&) {}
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
  // The game cameras of the running level's two view slots.
  recording_camera_c* cameras[2] = {nullptr, nullptr};
  recording_hud_c* hud = nullptr;
  recording_effects_c* effects = nullptr;
  std::string selectedPlane = "plane";
  std::vector<double> worldSteps;
};
