#pragma once
// Recording fakes of what the game objects ask of the level, the pilot profiles, the groups and
// the generators, and a plain test object that records its updates and messages.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/script/script.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_groups.h"

class recording_players_c : public players_c {
public:
  std::vector<std::pair<int, int>> kills;     // (pilot, counter)
  std::vector<std::pair<int, int>> statuses;  // (pilot, status)
  void addKillCounter(int _pilot, int _index) override { kills.emplace_back(_pilot, _index); }
  void setStatus(int _pilot, int _status) override { statuses.emplace_back(_pilot, _status); }
};

// A level whose script records every callback it defines as one line "name arg arg ..." in the
// global array "calls".
class recording_level_c : public level_services_c {
public:
  double gameTime = 0.0;
  int tickCount = 0;
  bool hasCamera = false;
  vec3_c camera{0, 0, 0};
  bool missionOver = false;
  bool session = false;
  bool withScript = true;
  std::unique_ptr<script_c> script;
  recording_players_c players;

  explicit recording_level_c(const std::vector<std::string>& _callbacks = {})
  {
    script = std::make_unique<script_c>();
    std::string text =
        "calls = {}\n"
        "local function rec(name) return function(...) local t = {name}\n"
        "  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end\n"
        "  calls[#calls + 1] = table.concat(t, ' ') end end\n";
    for (const std::string& name : _callbacks) text += name + " = rec('" + name + "')\n";
    script->load("level.lua", nullptr, text.c_str());
    script->call(nullptr, 0);
  }

  std::vector<std::string> calls()
  {
    std::vector<std::string> lines;
    for (int i = 0;; ++i) {
      const char* line = script->getArrayString("calls", i, nullptr);
      if (!line) break;
      lines.push_back(line);
    }
    return lines;
  }
  // The names of the calls, in order.
  std::vector<std::string> callNames()
  {
    std::vector<std::string> names;
    for (const std::string& line : calls()) names.push_back(line.substr(0, line.find(' ')));
    return names;
  }

  double getGameTime() const override { return gameTime; }
  int getTickCount() const override { return tickCount; }
  bool getViewCameraPosition(vec3_c& _position) const override
  {
    if (hasCamera) _position = camera;
    return hasCamera;
  }
  script_c* getScript() override { return withScript ? script.get() : nullptr; }
  bool isMissionOver() const override { return missionOver; }
  bool hasSession() const override { return session; }
  players_c* getPlayers() override { return &players; }
};

class recording_convoy_c : public convoy_c {
public:
  explicit recording_convoy_c(std::vector<std::string>& _log) : log(_log) {}
  ~recording_convoy_c() override { log.push_back("convoy deleted"); }
  std::vector<std::string>& log;
};

class recording_formation_c : public formation_c {
public:
  recording_formation_c(std::vector<std::string>& _log, bool _rigid) : log(_log), rigid(_rigid) {}
  ~recording_formation_c() override { log.push_back("formation deleted"); }
  bool isRigid() const override { return rigid; }
  std::vector<std::string>& log;
  bool rigid;
};

class recording_group_factory_c : public object_group_factory_c {
public:
  std::vector<std::string> log;
  std::unique_ptr<convoy_c> createConvoy() override
  {
    log.push_back("convoy");
    return std::make_unique<recording_convoy_c>(log);
  }
  std::unique_ptr<formation_c> createFormation(bool _rigid) override
  {
    log.push_back(std::string("formation ") + (_rigid ? "rigid" : "loose"));
    return std::make_unique<recording_formation_c>(log, _rigid);
  }
};

class recording_generator_c : public object_generator_c {
public:
  explicit recording_generator_c(std::vector<std::string>& _log) : log(_log) {}
  void spawnNear(const vec3_c& _camera) override { log.push_back("spawn " + std::to_string(int(_camera.x))); }
  void foldBack(const vec3_c& _camera) override { log.push_back("fold " + std::to_string(int(_camera.x))); }
  std::vector<std::string>& log;
};

// A plain object: records updates and messages; an update may run a test's action.
class test_object_c : public game_object_c {
public:
  using game_object_c::game_object_c;
  std::vector<std::pair<double, int>> updates;
  std::vector<int> messages;
  std::function<void(test_object_c&)> onUpdate;
  void update(double _time, int _tick) override
  {
    updates.emplace_back(_time, _tick);
    if (onUpdate) onUpdate(*this);
  }
  int onMessage(int _code, float _value, game_object_c* _data) override
  {
    messages.push_back(_code);
    return 7;
  }
};
