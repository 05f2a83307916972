#pragma once
// Recording fakes of what the game objects ask of the level, the pilot profiles, the groups and
// the generators, and a plain test object that records its updates and messages.

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/script/script.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_groups.h"
#include "game/objects/effect_defs.h"
#include "game/objects/level_effects.h"
#include "scene/entity.h"

// An effects manager that hands out uids from 100 and logs every call as one line:
// "visual file x y z", "play uid x y z [velocity vx vy vz]", "stop uid", "cached file",
// "precache file count", "take file x y z", "take by name name", "remove uid",
// "sound file x y z gain", "create file force", "create sound file force", "remove sound uid".
class recording_fx_c : public level_effects_c {
public:
  std::vector<std::string> log;
  int nextUid = 100;
  // take hands out 0 (no instance) while this is set.
  bool noInstances = false;
  // Files hasCached answers true for.
  std::vector<std::string> cachedFiles;
  // Every stopVisual: the uid and whether the effect was let finish (fade out).
  std::vector<std::pair<int, bool>> stops;

  static std::string place(const mat4x3_c& _m)
  {
    char text[64];
    std::snprintf(text, sizeof text, " %g %g %g", _m.x, _m.y, _m.z);
    return text;
  }
  int startVisual(const vfx_def_c& _def, game_object_c*) override
  {
    log.push_back("visual " + _def.effect_file + place(_def.transformation));
    return nextUid++;
  }
  void playVisual(int _uid, const mat4x3_c& _transform, const vec3_c* _velocity, game_object_c*) override
  {
    std::string line = "play " + std::to_string(_uid) + place(_transform);
    if (_velocity) {
      char text[64];
      std::snprintf(text, sizeof text, " velocity %g %g %g", _velocity->x, _velocity->y, _velocity->z);
      line += text;
    }
    log.push_back(line);
  }
  void stopVisual(int _uid, bool _letFinish) override
  {
    log.push_back("stop " + std::to_string(_uid));
    stops.emplace_back(_uid, _letFinish);
  }
  bool hasCached(const vfx_def_c& _def) const override
  {
    for (const std::string& file : cachedFiles) {
      if (file == _def.effect_file) return true;
    }
    return false;
  }
  bool precache(const vfx_def_c& _def, int _count) override
  {
    log.push_back("precache " + _def.effect_file + " " + std::to_string(_count));
    return true;
  }
  int takeCached(const vfx_def_c& _def, int) override
  {
    log.push_back("take " + _def.effect_file + place(_def.transformation));
    return noInstances ? 0 : nextUid++;
  }
  int takeCachedByName(const std::string& _name) override
  {
    log.push_back("take by name " + _name);
    return noInstances ? 0 : nextUid++;
  }
  void removeVisual(int _uid) override { log.push_back("remove " + std::to_string(_uid)); }
  // "create file force" and "create sound file force": made, not played.
  int createVisual(const vfx_def_c& _def, bool _force, int) override
  {
    log.push_back("create " + _def.effect_file + " " + std::to_string(_force));
    return nextUid++;
  }
  int createSound(const sfx_def_c& _def, bool _force, int) override
  {
    log.push_back("create sound " + _def.sound_file + " " + std::to_string(_force));
    return nextUid++;
  }
  void removeSound(int _uid) override { log.push_back("remove sound " + std::to_string(_uid)); }
  int startSound(const sfx_def_c& _def, int, float _gain) override
  {
    char text[96];
    std::snprintf(text, sizeof text, " %g %g %g %g", _def.position.x, _def.position.y, _def.position.z, _gain);
    log.push_back("sound " + _def.sound_file + text);
    return nextUid++;
  }
  // Sounds play until a test ends them.
  std::set<int> endedSounds;
  int getSoundState(int _uid) const override { return endedSounds.count(_uid) ? 0 : 1; }
};

class recording_players_c : public pilot_statistics_c {
public:
  std::vector<std::pair<int, int>> kills;     // (pilot, counter)
  std::vector<std::pair<int, int>> statuses;  // (pilot, status)
  int addKillCounter(int _pilot, int _index) override {
    kills.emplace_back(_pilot, _index);
    return int(kills.size());
  }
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

  // How many more units the level takes (-1: any number); each unit asked for takes one place.
  // The routes of the refused ones, in order.
  int unitRoom = -1;
  std::vector<std::string> refusedRoutes;
  bool hasRoomForUnit(const char* _route) override
  {
    if (unitRoom < 0) return true;
    if (unitRoom > 0) {
      --unitRoom;
      return true;
    }
    refusedRoutes.push_back(_route ? _route : "");
    return false;
  }

  // The units the level was told to forget, in order (addresses only: they may be freed since).
  std::vector<const game_object_c*> forgotten;
  void forgetObject(game_object_c* _object) override { forgotten.push_back(_object); }

  // The refusals told, "<call>: <why>", in order (the level would tell only the first of each call).
  std::vector<std::string> refusals;
  void tellRefused(const char* _call, const std::string& _why) override
  {
    refusals.push_back(std::string(_call ? _call : "") + ": " + _why);
  }

  double getGameTime() const override { return gameTime; }
  int getTickCount() const override { return tickCount; }
  bool getViewCameraPosition(vec3_c& _position) const override
  {
    if (hasCamera) _position = camera;
    return hasCamera;
  }
  // The level's box; none unless a test sets hasBox.
  bool hasBox = false;
  vec3_c boxMin{0, 0, 0}, boxMax{0, 0, 0};
  bool getLevelBox(vec3_c& _min, vec3_c& _max) const override
  {
    if (hasBox) {
      _min = boxMin;
      _max = boxMax;
    }
    return hasBox;
  }
  script_c* getScript() override { return withScript ? script.get() : nullptr; }
  bool isMissionOver() const override { return missionOver; }
  bool hasSession() const override { return session; }
  pilot_statistics_c* getPlayers() override { return &players; }

  // What the object bodies use: all optional.
  aggregate_c* scene = nullptr;
  world_c* world = nullptr;
  recording_fx_c* effects = nullptr;
  double subStep = 0.0;
  int nextTrails = 1;
  std::string refusedTrail;
  std::vector<std::string> bodyLog;  // "trails name handle", "untrails handle", "water name", "unwater name"
  aggregate_c* getObjectScene() override { return scene; }
  world_c* getPhysicsWorld() override { return world; }
  level_effects_c* getEffects() const override { return effects; }
  double getSubStepLength() const override { return subStep; }
  // What collisions and bullets use: all optional.
  object_manager_c* objects = nullptr;
  GameNetManager* net = nullptr;
  bool soundSystem = false;
  int difficulty = 1;
  int lodQuality = level_services_c::DEFAULT_LOD_QUALITY;
  bool hasLight = false;
  vec3_c lightDirection{0, 0, 1};
  int getLodQuality() const override { return lodQuality; }
  bool getLightDirection(vec3_c& _direction) const override
  {
    if (hasLight) _direction = lightDirection;
    return hasLight;
  }
  object_manager_c* getObjectManager() override { return objects; }
  GameNetManager* getNetManager() override { return net; }
  bool hasSoundSystem() const override { return soundSystem; }
  int getDifficultyLevel() const override { return difficulty; }
  int createTrails(entity_c* _node) override
  {
    // The level's trail manager refuses a null whose name does not read as trail parameters.
    if (_node->getName() == refusedTrail) throw std::runtime_error("Bad trail parameters in object: " + refusedTrail);
    bodyLog.push_back("trails " + _node->getName() + " " + std::to_string(nextTrails));
    return nextTrails++;
  }
  void removeTrails(int _handle) override { bodyLog.push_back("untrails " + std::to_string(_handle)); }
  void addWaterActiveModel(entity_c* _model) override { bodyLog.push_back("water " + _model->getName()); }
  void removeWaterActiveModel(entity_c* _model) override { bodyLog.push_back("unwater " + _model->getName()); }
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

// A test object that logs every hit it is given (before the base applies it) and whose collision
// values a test may set.
class hit_log_object_c : public test_object_c {
public:
  struct hit_s {
    float damage;
    game_object_c* by;
    vec3_c point;
  };
  using test_object_c::test_object_c;
  std::vector<hit_s> hits;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override
  {
    hits.push_back(hit_s{_damage, _shooter, _point ? *_point : vec3_c(0, 0, 0)});
    return game_object_c::hit(_damage, _shooter, _point);
  }
  void setCollision(float _immunity, float _minimalSpeed) { setCollisionValues(_immunity, _minimalSpeed); }
  std::vector<float> damages() const
  {
    std::vector<float> list;
    for (const hit_s& h : hits) list.push_back(h.damage);
    return list;
  }
};
