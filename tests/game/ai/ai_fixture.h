#pragma once
// A level for AI brains: the weapon level with a real ray-sensor table over the physics world,
// finish callbacks recorded by the level script, and helpers that make units, brains and
// colliders and step the level's game time with the physics.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/random.h"
#include "game/ai/ai.h"
#include "game/mission/ray_sensors.h"
#include "scene/physics/shape.h"
#include "tests/game/objects/weapons/weapon_fixture.h"

// Each component of _actual within _tolerance of _expected.
inline void expectNear(const vec3_c& _expected, const vec3_c& _actual, float _tolerance = 1e-5f)
{
  EXPECT_NEAR(_expected.x, _actual.x, _tolerance);
  EXPECT_NEAR(_expected.y, _actual.y, _tolerance);
  EXPECT_NEAR(_expected.z, _actual.z, _tolerance);
}

// The bytes of the shipped data file _path (relative to data/); empty when it cannot be read.
inline std::string shippedFile(const char* _path)
{
  std::ifstream in(std::string(VO_TEST_SOURCE_DIR) + "/../../../data/" + _path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ai_test_level_c : public weapon_level_c {
public:
  using weapon_level_c::weapon_level_c;
  ray_sensors_c sensors;

  int createSensor(const vec3_c& _origin, const vec3_c& _direction, unsigned _bits, bool _closest) override
  {
    sensors.setSpace(world);
    return sensors.create(_origin, _direction, _bits, _closest, gameTime);
  }
  void setSensorRay(int _id, const vec3_c& _origin, const vec3_c& _direction) override
  {
    sensors.setRay(_id, _origin, _direction);
  }
  void activateSensor(int _id) override { sensors.activate(_id, gameTime); }
  bool isSensorActive(int _id) const override { return sensors.isActive(_id); }
  bool isSensorResultReady(int _id) const override { return sensors.isResultReady(_id, gameTime); }
  void deactivateSensor(int _id) override { sensors.deactivate(_id); }
  bool sensorHasHit(int _id) const override { return sensors.hasHit(_id); }
  collider_c* getSensorHit(int _id) const override { return sensors.getHit(_id); }
  vec3_c getSensorHitPoint(int _id) const override { return sensors.getHitPoint(_id); }
  vec3_c getSensorHitNormal(int _id) const override { return sensors.getHitNormal(_id); }
  void deleteSensor(int _id) override { sensors.remove(_id); }
};

constexpr const char* AI_LIBRARY =
    "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "bullet_types = {'gb'}\n"
    "mg = {type = 1, bullet = 1, period = 0.1}\n"
    "machine_guns = {'mg'}\n"
    "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 1, ammo_medium = 5}\n"
    "weapons = {'aa'}\n";

class ai_fixture_c : public ::testing::Test, public weapon_fixture_c {
protected:
  ai_fixture_c()
  {
    aiLevel.world = &world;
    aiLevel.scene = &scene;
    aiLevel.effects = &fx;
    aiLevel.objects = &aiObjects;
    aiLevel.library = &library;
    aiLevel.bullets = bullets.get();
    readLibrary(AI_LIBRARY);
    globalRandom().seed(66);
  }
  ~ai_fixture_c() override
  {
    brains.clear();
    systems.clear();
    aiUnits.clear();
    colliders.clear();
    aiObjects.clear();
  }

  // A unit of side _iff and category _category at _at, facing +z.
  armed_object_c& make(const vec3_c& _at, int _iff = -1, uint32_t _category = 8, const char* _name = "unit",
                       const std::string& _script = "energy = 100 max_fire_range = 0.9\n")
  {
    auto script = run(_script);
    const uint32_t uid = aiObjects.getNextUid();
    aiObjects.setNextUid(uid + 1);
    aiUnits.push_back(
        std::make_unique<armed_object_c>(uid, OBJ_VEHICLE, _name, script.get(), nullptr, 0, &aiObjects));
    armed_object_c& made = *aiUnits.back();
    made.setPosition(_at);
    made.setIFF(_iff);
    made.setCategory(_category);
    return made;
  }
  // A brain of _owner from the object script _text, with the weapon system of _weapons when given.
  ai_c& brain(game_object_c& _owner, const std::string& _text = "", weapon_system_c* _weapons = nullptr)
  {
    auto script = run(_text);
    brains.push_back(std::make_unique<ai_c>(&_owner, _weapons, script.get()));
    return *brains.back();
  }
  weapon_system_c& armed(armed_object_c& _unit, const std::string& _text = "machine_gun = 1\n")
  {
    return system(_unit, _text);
  }
  // A solid box collider named _name in the world over [_min, _max].
  shape_c* box(const char* _name, const vec3_c& _min, const vec3_c& _max)
  {
    colliders.push_back(std::make_unique<shape_c>(_name, aa_box_c(_min, _max), &world, nullptr));
    shape_c* made = colliders.back().get();
    made->setCategoryBits(0xffffu);
    made->enable(true);
    return made;
  }
  // Advances the game time by _step and steps the physics world to it (the sensors' rays).
  void step(double _step = 0.01)
  {
    aiLevel.gameTime += _step;
    world.step(aiLevel.gameTime);
  }

  ai_test_level_c aiLevel{{"onAiGotoFinish_hangar", "onAiGotoFinish", "onAiAttackFinish_hangar", "onAiAttackFinish",
                      "onAiGuardFinish_hangar", "onAiGuardFinish", "onAiFollowPathFinish_hangar",
                      "onAiFollowPathFinish"}};
  object_manager_c aiObjects{&aiLevel};
  std::vector<std::unique_ptr<armed_object_c>> aiUnits;
  std::vector<std::unique_ptr<shape_c>> colliders;
  std::vector<std::unique_ptr<ai_c>> brains;
};
