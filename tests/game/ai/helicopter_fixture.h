#pragma once
// Helicopters in a level of their own: a model with slow and fast rotor nodes (and one without),
// the machine-gun library, targets of the vehicle type and an object manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/random.h"
#include "game/ai/helicopter.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/physics/rigid_body.h"
#include "tests/game/ai/tracker_fixture.h"

// The level, with a settable frame step.
class heli_level_c : public tracker_test_level_c {
public:
  using tracker_test_level_c::tracker_test_level_c;
  double frameStep = 0.0;
  double getFrameStep() const override { return frameStep; }
  // The debug overlay: the types shown, the lines printed and view 0's camera at the origin
  // looking along +z.
  uint32_t statsTypes = 0;
  std::vector<std::string> debugLines;
  camera_c viewCamera;
  camera_c* getViewCamera(int _slot) override { return _slot == 0 ? &viewCamera : nullptr; }
  bool showsObjectStats(uint32_t _type) const override { return (statsTypes & _type) != 0; }
  void addDebugText(float, float, const char* _text) override { debugLines.push_back(_text); }
  // The aim scatter handed out and the distance it was last asked for.
  vec3_c scatter{0, 0, 0};
  mutable float scatterDistance = -1.0f;
  vec3_c getAimScatter(float _distance) const override
  {
    scatterDistance = _distance;
    return scatter;
  }
};

inline constexpr const char* HELI = "type = 'helicopter_c' category = 16 model = 'heli.vo' model_coll = 'box' material = 1 "
                             "energy = 100 machine_gun = 1 max_speed_init = 40 "
                             "dynamics = { shape = 'box', mass = 1, size = {4, 3, 10} }\n";

class helicopter_fixture_c : public tracker_fixture_c {
protected:
  helicopter_fixture_c()
  {
    if (!isObjectTypeRegistered("helicopter_c"))
      registerObjectType("helicopter_c", OBJ_HELICOPTER, makeGameObject<helicopter_c>);
    const color_c grey(0.5f, 0.5f, 0.5f);
    auto* model = new aggregate_c("heli");
    model->addObject(geom_object_c::createBox("hull", vec3_c(4, 3, 10), &grey));
    for (const char* name : {"slowrotory_1", "slowrotory_2", "fastrotory_1", "fastrotory_2", "slowrotorx_t",
                             "fastrotorx_t"}) {
      model->addObject(geom_object_c::createBox(name, vec3_c(1, 0.1f, 1), &grey));
    }
    saveModel(model, "heli.vo");
    saveModel(geom_object_c::createBox("bare", vec3_c(4, 3, 10), &grey), "bare.vo");
    heliLevel.world = &world;
    heliLevel.scene = &scene;
    heliLevel.effects = &fx;
    heliLevel.objects = &helis;
    heliLevel.library = &library;
    heliLevel.bullets = bullets.get();
    heliLevel.gameTime = 10.0;
    level_services_c::setCurrent(&heliLevel);
    ai_level_c::setCurrent(&heliLevel);
    globalRandom().seed(83);
  }
  ~helicopter_fixture_c() override
  {
    targets.clear();
    helis.clear();
    level_services_c::setCurrent(previousLevel);
    ai_level_c::setCurrent(previousAi);
  }

  helicopter_c& heli(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 100, 0), const char* _name = "h")
  {
    game_object_c* made =
        helis.spawnObject(_name, "units/h.lua", (std::string(HELI) + _keys).c_str(), &_at, nullptr, nullptr, -1);
    return *static_cast<helicopter_c*>(made);
  }
  armed_object_c& target(const vec3_c& _at, const vec3_c& _velocity = vec3_c(0, 0, 0), int _iff = 1)
  {
    auto script = run("energy = 100\n");
    const uint32_t uid = helis.getNextUid();
    helis.setNextUid(uid + 1);
    targets.push_back(std::make_unique<armed_object_c>(uid, OBJ_VEHICLE, "t", script.get(), nullptr, 0, &helis));
    armed_object_c& made = *targets.back();
    made.setPosition(_at);
    made.setLinearVelocity(_velocity);
    made.setIFF(_iff);
    made.setCategory(8);
    return made;
  }

  // Advances the level's game time by _step, steps the physics to it and updates _heli.
  void fly(helicopter_c& _heli, double _step = 0.02)
  {
    heliLevel.gameTime += _step;
    heliLevel.frameStep = _step;
    world.step(heliLevel.gameTime);
    _heli.update(heliLevel.gameTime, 1);
  }

  heli_level_c heliLevel{{"onAiGotoFinish_h", "onAiGotoFinish", "onAiGotoFinish_demo", "onAiGuardFinish_h", "onAiGuardFinish"}};
  object_manager_c helis{&heliLevel};
  std::vector<std::unique_ptr<armed_object_c>> targets;
};

