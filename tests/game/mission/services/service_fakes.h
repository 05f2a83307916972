/*
 * Turns the calls a level makes on its services into lines of text in one shared log, which a test
 * then compares with the lines it expects. The fixture hands the fakes to the level through its
 * bridges, some as finished objects and some as functions the level calls to make them. The level
 * owns the fakes, and the fixture keeps plain pointers to the few that tests steer or read. Fakes
 * that must return something give fixed numbers, so a test can see that the level passed them on.
 * Units can be made only once a level is running, since they register with its object manager.
 */
#pragma once
// Recording fakes of what the level's services drive (the HUD's forwards, bullets, effects, clouds,
// trails, formations, the session) and a fixture that installs them; the view slots' game cameras
// and units are the level fixture's.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/startup/startup_config.h"
#include "app/startup/startup_services.h"
#include "tests/app/startup/quiet_startup_services.h"
#include "foundation/script/script.h"
#include "game/objects/core/object_groups.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_bullets.h"
#include "scene/camera.h"
#include "tests/game/mission/fakes.h"

// The level's HUD with the services' forwards recorded.
class service_hud_c : public recording_hud_c {
public:
  using recording_hud_c::recording_hud_c;
  // The buffer cuts an entry at 255 characters. The text goes in without a null check, so the
  // level has to stop null texts before this call; a missing speech, event or speaker is written
  // as "-".
  int message(int _textId, const char* _text, int _panel, int _style, int _head, const char* _speech,
              float _duration, int _kind, int _repeatLimit, const char* _endEvent, double _waitLimit,
              game_object_c* _speaker) override
  {
    char buffer[256];
    snprintf(buffer, sizeof buffer, "hud message %d %s %d %d %d %s %g %d %d %s %g %s", _textId, _text, _panel, _style,
             _head, _speech ? _speech : "-", _duration, _kind, _repeatLimit, _endEvent ? _endEvent : "-", _waitLimit,
             _speaker ? _speaker->getNameA() : "-");
    log.push_back(buffer);
    return 77;
  }
  void clearCurrentMessages() override { log.push_back("hud clear messages"); }
  void removeObjective(int _id) override { log.push_back("hud remove objective " + std::to_string(_id)); }
  void removeAllObjectives() override { log.push_back("hud remove objectives"); }
  int markArea(const vec3_c& _c, float _r) override
  {
    // The radius loses its fraction in the log: 40.0 is written as 40, and 40.9 would be too.
    log.push_back("hud mark area " + recording_camera_c::text(vec3_c(_c.x, _c.y, _c.z)) + " " + std::to_string(int(_r)));
    return -1;
  }
  int markObjective(game_object_c* _object) override
  {
    log.push_back(std::string("hud mark ") + (_object ? _object->getNameA() : "-"));
    return 5;
  }
  void markOff(int _id) override { log.push_back("hud mark off " + std::to_string(_id)); }
  // The second flag is dropped from the entry, so a test on this line cannot tell how the level
  // set it.
  void showHorizon(bool _shown, bool) override { log.push_back(std::string("hud horizon ") + (_shown ? "on" : "off")); }
};

// Keeps the types itself but writes the placements to a list of the fixture, which can still be
// read when this object is gone. The two lists match by index as long as both began empty.
class recording_bullets_c : public level_bullets_c {
public:
  explicit recording_bullets_c(std::vector<mat4x3_c>& _fired) : fired(_fired) {}
  void update(double, double) override {}
  void fire(int _type, const mat4x3_c& _transform, game_object_c*) override
  {
    types.push_back(_type);
    fired.push_back(_transform);
  }
  // Every round fired stays in flight.
  size_t getLiveCount() const override { return fired.size(); }
  std::vector<mat4x3_c>& fired;
  std::vector<int> types;
};

class service_effects_c : public recording_effects_c {
public:
  using recording_effects_c::recording_effects_c;
  void removeVisual(int _uid) override { log.push_back("remove " + std::to_string(_uid)); }
  void stopSound(int _uid) override { log.push_back("stop sound " + std::to_string(_uid)); }
};

class recording_clouds_c : public level_clouds_c {
public:
  explicit recording_clouds_c(call_log_t& _log) : log(_log) {}
  void addLayer(const char* _pattern, int _count, float _low, float _high, const char* _mask, float _scale,
                int _seed) override
  {
    // The two heights and the scale are packed into a vector only to share the camera fake's
    // number format: 100, 200 and 1 come out as "100 200 1".
    log.push_back(std::string("clouds layer ") + _pattern + " " + std::to_string(_count) + " " +
                  recording_camera_c::text(vec3_c(_low, _high, _scale)) + " " + (_mask ? _mask : "-") + " " +
                  std::to_string(_seed));
  }
  void rebuild() override { log.push_back("clouds rebuild"); }
  call_log_t& log;
};

class recording_trails_c : public level_trails_c {
public:
  explicit recording_trails_c(call_log_t& _log) : log(_log) {}
  int addTrail(entity_c* _null) override
  {
    log.push_back("trail " + (_null ? _null->getName() : std::string("-")));
    // A fixed id, the same for each trail, so the log alone tells two trails apart.
    return 12;
  }
  void removeTrail(int _id) override { log.push_back("trail off " + std::to_string(_id)); }
  call_log_t& log;
};

// Logs under the number it was made with, not its present place in the level's list. That is how a
// test sees the numbers shift after a deletion.
class service_formation_c : public formation_c {
public:
  service_formation_c(call_log_t& _log, int _number) : log(_log), name("formation" + std::to_string(_number)) {}
  // Logged from the destructor, so the entry shows that the level really let the formation go and
  // did not merely forget its number.
  ~service_formation_c() override { log.push_back(name + " deleted"); }
  bool isRigid() const override { return true; }
  void addMember(game_object_c* _object) override { log.push_back(name + " add " + _object->getNameA()); }
  void update() override { log.push_back(name + " update"); }
  void followPath(const char* _path) override { log.push_back(name + " follow " + _path); }
  call_log_t& log;
  std::string name;
};

class service_groups_c : public object_group_factory_c {
public:
  explicit service_groups_c(call_log_t& _log) : log(_log) {}
  std::unique_ptr<convoy_c> createConvoy() override { return nullptr; }
  std::unique_ptr<formation_c> createFormation(bool _rigid) override
  {
    log.push_back(std::string("new formation ") + (_rigid ? "rigid" : "loose"));
    // The request is logged even when it is refused, and the counter stays put, so refused calls
    // leave no gap in the names.
    if (refuse) return nullptr;
    return std::make_unique<service_formation_c>(log, ++made);
  }
  call_log_t& log;
  bool refuse = false;
  int made = 0;
};

// A session that records the multiplayer hooks.
class service_session_c : public recording_session_c {
public:
  using recording_session_c::recording_session_c;
  int announceObject(game_object_c* _object) override
  {
    log.push_back(std::string("announce ") + _object->getNameA());
    return 3;
  }
  void switchSide(game_object_c* _fighter) override { log.push_back(std::string("switch ") + _fighter->getNameA()); }
  // The killer is not logged; a test sees only the victim's name and the fixed result.
  int reportKill(game_object_c* _victim, game_object_c*) override
  {
    log.push_back(std::string("kill ") + _victim->getNameA());
    return 9;
  }
};

class service_network_c : public recording_network_c {
public:
  using recording_network_c::recording_network_c;
  std::unique_ptr<level_session_c> createSession(state_game_c&) override
  {
    auto made = std::make_unique<service_session_c>(log);
    // The level takes the session, and this pointer follows the newest one. It must not be used
    // after the level has dropped that session.
    session = made.get();
    return made;
  }
};

// The start-up configuration's difficulty tables from a script text.
using config_services_c = quiet_startup_services_c;

class services_fixture_c : public level_fixture_c {
protected:
  void TearDown() override
  {
    level_fixture_c::TearDown();
    // The start-up configuration is one object for the whole process, so the tables a test has set
    // are replaced here before another test can read them.
    setConfig("");
  }
  void extendBridges(level_bridges_s& _bridges) override
  {
    // These three are functions because the level makes the objects itself. They capture the
    // fixture, which therefore has to outlive the level.
    _bridges.makeHud = [this] { return std::make_unique<service_hud_c>(log); };
    _bridges.makeEffects = [this] { return std::make_unique<service_effects_c>(log); };
    _bridges.makeBullets = [this] {
      auto made = std::make_unique<recording_bullets_c>(fired);
      // Taken before the object is handed over, and set anew each time the level makes its
      // bullets, so it points at the latest ones.
      bullets = made.get();
      return made;
    };
    auto net = std::make_unique<service_network_c>(log);
    network = net.get();
    _bridges.network = std::move(net);
    level_service_bridges_s& services = _bridges.services;
    services.clouds = std::make_unique<recording_clouds_c>(log);
    services.trails = std::make_unique<recording_trails_c>(log);
    auto made = std::make_unique<service_groups_c>(log);
    groups = made.get();
    services.groups = std::move(made);
    // Reads the member at each call, so a test can change the difficulty while the level runs.
    services.profileDifficulty = [this] { return difficulty; };
  }
  // Runs _text as "config.lua" and reads its tables into the start-up configuration.
  void setConfig(const std::string& _text)
  {
    script_c config;
    // The two assignments in front are added to each text so that tests need to write only the
    // tables they are about.
    config.load("config.lua", nullptr, ("app_name = 'x' reg_key = 'y'\n" + _text).c_str());
    // Loading only prepares the script. It has to run before its tables exist for readFrom() to
    // find.
    config.call(nullptr, 0);
    config_services_c startup(services);
    startup_config_c::get().readFrom(config, startup);
  }
  // A unit of the running level.
  view_unit_c* unit(const char* _name, uint32_t _type = OBJ_BUILDING, const vec3_c& _at = vec3_c(0, 0, 0))
  {
    object_manager_c* manager = level->getObjects();
    auto* made = new view_unit_c(manager->getNextUid(), _type, _name, nullptr, nullptr, 0, manager);
    // The counter is moved on by hand, so the next unit gets a uid of its own and lookups by uid
    // stay unambiguous.
    manager->setNextUid(made->getUID() + 1);
    made->setPosition(_at);
    return made;
  }

  recording_bullets_c* bullets = nullptr;
  service_groups_c* groups = nullptr;
  // Lives as long as the fixture, so it also holds rounds from earlier levels of the same test
  // unless the test clears it.
  std::vector<mat4x3_c> fired;
  int difficulty = 1;
};
