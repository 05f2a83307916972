#pragma once
// A sea level for boats: named walk paths, a game area, a level script that records the order
// callbacks and the deck callbacks, a sub-step of 0.1 s, and helpers that make boats and step them.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/params/walk_path.h"
#include "game/ai/boat.h"
#include "game/objects/core/object_types.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "tests/game/objects/weapons/weapon_fixture.h"

inline bool allFinite(const vec3_c& _v)
{
  return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z);
}

// A level with named walk paths, a game area, the player's selected plane and a level script that
// records the order and deck callbacks.
class boat_level_c : public weapon_level_c {
public:
  boat_level_c()
      : weapon_level_c({"onAiFollowPathFinish_b", "onAiFollowPathFinish", "onAiGotoFinish_b", "onAiGotoFinish",
                        "onCreatePlane_c", "onStartPlane_c", "onObjectDeath_b_turret"})
  {
  }
  std::map<std::string, walk_path_c*> paths;
  std::string selectedPlane;
  bool hasArea = false;
  vec3_c areaMin{0, 0, 0}, areaMax{0, 0, 0};

  walk_path_c& getWalkPath(const char* _name) override
  {
    auto found = paths.find(_name ? _name : "");
    if (found == paths.end()) return level_services_c::getWalkPath(_name);
    return *found->second;
  }
  std::string getSelectedPlane() const override { return selectedPlane; }
  // The objects the level forgot, the debug overlay (view 0's camera at the origin looking along
  // +z, the type ids whose stats show) and its lines.
  std::vector<game_object_c*> forgotten;
  void forgetObject(game_object_c* _object) override { forgotten.push_back(_object); }
  camera_c viewCamera;
  uint32_t statsTypes = 0;
  std::vector<std::string> debugLines;
  camera_c* getViewCamera(int _slot) override { return _slot == 0 ? &viewCamera : nullptr; }
  bool showsObjectStats(uint32_t _type) const override { return (statsTypes & _type) != 0; }
  void addDebugText(float, float, const char* _text) override { debugLines.push_back(_text); }
  // The aim scatter handed out, and the distance it was last asked for.
  vec3_c scatter{0, 0, 0};
  mutable float scatterDistance = -1.0f;
  vec3_c getAimScatter(float _distance) const override
  {
    scatterDistance = _distance;
    return scatter;
  }
  bool getGameArea(vec3_c& _min, vec3_c& _max) const override
  {
    if (hasArea) {
      _min = areaMin;
      _max = areaMax;
    }
    return hasArea;
  }
};

inline void makePath(walk_path_c& _path, std::initializer_list<vec3_c> _points)
{
  size_t k = 0;
  for (const vec3_c& p : _points) {
    const float time = static_cast<float>(k + 1);
    _path.getAxis(0)->setKey(k, envelope_key_c(p.x, time, envelope_key_c::linear));
    _path.getAxis(1)->setKey(k, envelope_key_c(p.y, time, envelope_key_c::linear));
    _path.getAxis(2)->setKey(k, envelope_key_c(p.z, time, envelope_key_c::linear));
    ++k;
  }
  _path.retimeByArcLength();
}

inline mat3x3_c facing(const vec3_c& _forward)
{
  mat3x3_c m;
  hpb_c angles(std::atan2(_forward.x, _forward.z), 0.0f, 0.0f);
  m.setRotation(angles);
  return m;
}

// A boat 4 wide, 2 high and 10 long, up to 10 units a second.
constexpr const char* BOAT =
    "type = 'boat_c' category = 4 model = 'boat.vo' model_coll = 'box' material = 1 energy = 100 max_speed_init = 10 "
    "water_acc = 5 water_yaw = 1\n";

class boat_fixture_c : public ::testing::Test, public weapon_fixture_c {
protected:
  boat_fixture_c()
  {
    // Only the boat class joins here; the game's own registration is run by other suites.
    if (!isObjectTypeRegistered("boat_c")) registerObjectType("boat_c", OBJ_BOAT, makeGameObject<boat_c>);
    const color_c grey(0.5f, 0.5f, 0.5f);
    saveModel(geom_object_c::createBox("hull", vec3_c(4, 2, 10), &grey), "boat.vo");
    saveModel(geom_object_c::createBox("enemy", vec3_c(2, 2, 2), &grey), "enemy.vo");
    sea.world = &world;
    sea.scene = &scene;
    sea.effects = &fx;
    sea.objects = &boats;
    sea.library = &library;
    sea.bullets = bullets.get();
    sea.subStep = 0.1;
    previous = level_services_c::getCurrent();
    level_services_c::setCurrent(&sea);
  }
  ~boat_fixture_c() override
  {
    boats.clear();
    level_services_c::setCurrent(previous);
  }

  boat_c& boat(const std::string& _text, const vec3_c& _at, const char* _name = "b")
  {
    fs.files["boat.lua"] = _text;
    game_object_c* made = boats.spawnObject(_name, "boat.lua", _text.c_str(), &_at, nullptr, nullptr, 1);
    return *static_cast<boat_c*>(made);
  }
  // A boat of BOAT at _at facing along _forward that takes the path _name (the level's path _path).
  boat_c& sailing(walk_path_c& _path, const char* _name, const vec3_c& _at, const vec3_c& _forward)
  {
    sea.paths[_name] = &_path;
    boat_c& made = boat(BOAT, _at);
    made.setOrientation(facing(_forward));
    made.aiFollowPath(_name);
    return made;
  }
  game_object_c& enemy(const vec3_c& _at, uint32_t _category)
  {
    const std::string text =
        "type = 'boat_c' model = 'enemy.vo' energy = 10 category = " + std::to_string(_category) + "\n";
    fs.files["enemy.lua"] = text;
    game_object_c* made = boats.spawnObject("e", "enemy.lua", text.c_str(), &_at, nullptr, nullptr, -1);
    made->setIFF(-1);
    return *made;
  }
  // Updates of the boat, the clock advancing by the sub-step.
  void run(boat_c& _b, int _steps)
  {
    for (int k = 0; k < _steps; ++k) {
      sea.gameTime += sea.subStep;
      _b.update(sea.gameTime, 0);
    }
  }
  int kind(const boat_c& _b) const
  {
    const ai_state_c* order = _b.getAI() ? _b.getAI()->getCurrentOrder() : nullptr;
    return order ? order->kind : -1;
  }

  boat_level_c sea;
  object_manager_c boats{&sea};
  level_services_c* previous = nullptr;
};
