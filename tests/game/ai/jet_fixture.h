#pragma once
// AI jets and the player's plane in a level of their own over a real physics world: the game's
// unit classes registered, a box model for both, the AI weapon library (the kind-1 missile "aa") and an
// object manager that deletes what it made.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "game/ai/jet_ai.h"
#include "game/ai/jet_plane.h"
#include "game/ai/player_fighter.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/mission/object_type_registration.h"
#include "scene/geom_object.h"
#include "tests/game/ai/tracker_fixture.h"

inline constexpr const char* JET_SCRIPT =
    "type = 'jet_plane_c' category = 16 model = 'jet.vo' model_coll = 'box' material = 1 "
    "energy = 100 min_speed = 50 max_speed_init = 200 machine_gun = 1 "
    "dynamics = { shape = 'box', mass = 1, size = {6, 2, 8} }\n";

class jet_fixture_c : public tracker_fixture_c {
protected:
  jet_fixture_c()
  {
    // The game's own registration, which other suites of the program run as well.
    registerObjectTypes();
    const color_c grey(0.5f, 0.5f, 0.5f);
    saveModel(geom_object_c::createBox("jet", vec3_c(6, 2, 8), &grey), "jet.vo");
    jetLevel.world = &world;
    jetLevel.scene = &scene;
    jetLevel.effects = &fx;
    jetLevel.objects = &jets;
    jetLevel.library = &library;
    jetLevel.bullets = bullets.get();
    jetLevel.gameTime = 10.0;
    level_services_c::setCurrent(&jetLevel);
    ai_level_c::setCurrent(&jetLevel);
  }
  ~jet_fixture_c() override
  {
    jets.clear();
    level_services_c::setCurrent(previousLevel);
    ai_level_c::setCurrent(previousAi);
  }

  jet_plane_c& jet(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 1000, 0), const char* _name = "j")
  {
    game_object_c* made =
        jets.spawnObject(_name, "planes/j.lua", (std::string(JET_SCRIPT) + _keys).c_str(), &_at, nullptr, nullptr, -1);
    return *static_cast<jet_plane_c*>(made);
  }
  // The player's plane with the kind-1 missile installed, made directly (the manager deletes it).
  player_fighter_c& fighter()
  {
    auto script = run("category = 16 model = 'jet.vo' model_coll = 'box' material = 1 weapons = {1}\n",
                      "planes/p.lua");
    const uint32_t uid = jets.getNextUid();
    jets.setNextUid(uid + 1);
    return *new player_fighter_c(uid, OBJ_PLAYER_FIGHTER, "p", script.get(), nullptr, 0, &jets);
  }
  // A unit of category _category at _at that the manager deletes.
  game_object_c& unit(uint32_t _category, const vec3_c& _at = vec3_c(0, 1000, 500))
  {
    const uint32_t uid = jets.getNextUid();
    jets.setNextUid(uid + 1);
    auto* made = new traffic_unit_c(uid, OBJ_VEHICLE, "t", nullptr, nullptr, 0, &jets);
    made->setCategory(_category);
    made->setPosition(_at);
    return *made;
  }
  const std::vector<std::unique_ptr<jet_command_c>>& commands(jet_plane_c& _jet)
  {
    return _jet.getBrain()->getCommands();
  }

  tracker_test_level_c jetLevel{{}};
  object_manager_c jets{&jetLevel};
};
