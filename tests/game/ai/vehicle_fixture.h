#pragma once
// A level for ground vehicles: flat ground (or a given terrain), named walk paths, a sub-step of
// 0.1 s, an object manager whose group factory makes convoys, and helpers that make vehicles
// from object scripts and step them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/ai/creature_formation.h"
#include "game/ai/vehicle.h"
#include "game/ai/vehicle_convoy.h"
#include "scene/camera.h"
#include "tests/game/ai/creature_fixture.h"

// The road level: the debug overlay (the types shown, the lines printed and view 0's camera at the
// origin looking along +z) and the aim scatter handed out with the distance it was asked for.
class vehicle_level_c : public creature_level_c {
public:
  using creature_level_c::creature_level_c;
  uint32_t statsTypes = 0;
  std::vector<std::string> debugLines;
  camera_c viewCamera;
  camera_c* getViewCamera(int _slot) override { return _slot == 0 ? &viewCamera : nullptr; }
  bool showsObjectStats(uint32_t _type) const override { return (statsTypes & _type) != 0; }
  void addDebugText(float, float, const char* _text) override { debugLines.push_back(_text); }
  std::vector<uint32_t> forgotten;
  void forgetObject(game_object_c* _object) override { forgotten.push_back(_object->getUID()); }
  vec3_c scatter{0, 0, 0};
  mutable float scatterDistance = -1.0f;
  vec3_c getAimScatter(float _distance) const override
  {
    scatterDistance = _distance;
    return scatter;
  }
};

// A truck 4 units high driving 10 units a second at most, accelerating by 2 and braking by 1 (x15).
constexpr const char* TRUCK =
    "type = 'vehicle_c' category = 8 model = 'truck.vo' material = 1 energy = 100 max_speed_init = 10 "
    "grnd_acc = 2 grnd_dec = 1\n";

class vehicle_fixture_c : public ::testing::Test, public weapon_fixture_c {
protected:
  // With _allTypes the game's own registration of every class is used (as a level does); else
  // only the vehicle class joins the registry.
  explicit vehicle_fixture_c(bool _allTypes = false)
  {
    if (_allTypes) {
      registerObjectTypes();
    } else if (!isObjectTypeRegistered("vehicle_c")) {
      registerObjectType("vehicle_c", OBJ_VEHICLE, makeGameObject<vehicle_c>);
    }
    const color_c grey(0.4f, 0.4f, 0.4f);
    saveModel(geom_object_c::createBox("truck", vec3_c(2, 4, 5), &grey), "truck.vo");
    roads.world = &world;
    roads.scene = &scene;
    roads.effects = &fx;
    roads.objects = &vehicles;
    roads.library = &library;
    roads.bullets = bullets.get();
    roads.subStep = 0.1;
  }
  ~vehicle_fixture_c() override { vehicles.clear(); }

  // A straight road of 100 units along +z, open at both ends.
  walk_path_c& road(const char* _name = "road")
  {
    return path(_name, {vec3_c(0, 0, 0), vec3_c(0, 0, 50), vec3_c(0, 0, 100)});
  }
  walk_path_c& path(const char* _name, std::initializer_list<vec3_c> _points)
  {
    paths.push_back(std::make_unique<walk_path_c>());
    makeWalkPath(*paths.back(), _points);
    roads.paths[_name] = paths.back().get();
    return *paths.back();
  }
  vehicle_c& vehicle(const vec3_c& _at, const std::string& _text = TRUCK, const char* _name = "v")
  {
    fs.files["truck.lua"] = _text;
    game_object_c* made = vehicles.spawnObject(_name, "truck.lua", _text.c_str(), &_at, nullptr, nullptr, 1);
    return *static_cast<vehicle_c*>(made);
  }
  // A vehicle made as vehicle() makes it, _z along the road (see road()) and following it.
  vehicle_c& onRoad(float _z, const char* _name = "v", const std::string& _text = TRUCK)
  {
    vehicle_c& made = vehicle(vec3_c(0, 0, _z), _text, _name);
    made.aiFollowPath("road");
    return made;
  }
  // Runs _steps updates of every vehicle given, the level clock advancing by the sub-step.
  void run(std::initializer_list<vehicle_c*> _list, int _steps)
  {
    for (int k = 0; k < _steps; ++k) {
      roads.gameTime += roads.subStep;
      for (vehicle_c* v : _list) v->update(roads.gameTime, 0);
    }
  }
  static int kind(const vehicle_c& _v)
  {
    const ai_state_c* order = _v.getAI() ? _v.getAI()->getCurrentOrder() : nullptr;
    return order ? order->kind : -1;
  }
  // The "CONV" lines of the manager's save stream.
  std::vector<std::string> convoyLines()
  {
    std::ostringstream out;
    vehicles.save(out, 0);
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("CONV ", 0) == 0) lines.push_back(line);
    return lines;
  }

  vehicle_level_c roads;
  unit_group_factory_c groups;
  object_manager_c vehicles{&roads, &groups};
  std::vector<std::unique_ptr<walk_path_c>> paths;
};
