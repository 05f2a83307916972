#pragma once
// Rounds that explode (missiles, bombs, torpedoes) in a level with physics: the level records what
// a network game is told and which objects the level forgets; plain units of a side log the
// blast's hits, and the level script records its "onMissileHit_" calls.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/objects/core/unit_camera.h"
#include "game/objects/object_collisions.h"
#include "game/objects/core/object_types.h"
#include "game/objects/weapons/weapon_system.h"
#include "tests/game/ai/tracker_fixture.h"

// The tracker level that also records what a network game is told.
class missile_level_c : public tracker_test_level_c {
public:
  using tracker_test_level_c::tracker_test_level_c;
  object_collisions_c* collisions = nullptr;
  std::vector<uint32_t> unitStates;
  std::vector<std::string> kills;  // "victim killer"
  std::vector<uint32_t> forgotten;
  object_collisions_c* getCollisions() override { return collisions; }
  void sendUnitState(game_object_c* _unit) override { unitStates.push_back(_unit->getUID()); }
  int onMultiplayerKill(game_object_c* _victim, game_object_c* _killer) override
  {
    kills.push_back(std::to_string(_victim->getUID()) + " " + std::to_string(_killer ? _killer->getUID() : 0));
    return 0;
  }
  void forgetObject(game_object_c* _object) override { forgotten.push_back(_object->getUID()); }
  bool dynamicLights = false, lightFree = false;
  // The level's fixed effect definitions: one under the name fixedVisualName.
  std::string fixedVisualName;
  vfx_def_c fixedVisual;
  const vfx_def_c* findFixedVisual(const char* _name) const override
  {
    return _name && fixedVisualName == _name ? &fixedVisual : nullptr;
  }
  bool hasDynamicLights() const override { return dynamicLights; }
  bool canAddDynamicLight() const override { return lightFree; }
};

class unit_camera_record_c : public unit_camera_c {
public:
  vec3_c shift{0, 0, 0};
  float speed = -1.0f;
  void setFollowShift(const vec3_c& _shift) override { shift = _shift; }
  void setFollowSpeed(float _speed) override { speed = _speed; }
  void setLevelHorizon(bool) override {}
  void setHeightLimit(float) override {}
  void clearHeightLimit() override {}
  void setNoise(float, float) override {}
  void setShakeAmounts(float, float) override {}
};

// Registers the class T under _name unless another test of this program has already.
template <class T>
void registerTestType(const char* _name, uint32_t _type)
{
  if (!isObjectTypeRegistered(_name)) registerObjectType(_name, _type, makeGameObject<T>);
}

// The level of exploding rounds whose script knows the callbacks _functions.
class ordnance_fixture_c : public tracker_fixture_c {
protected:
  explicit ordnance_fixture_c(std::vector<std::string> _functions) : level_(std::move(_functions))
  {
    level_.world = &world;
    level_.scene = &scene;
    level_.effects = &fx;
    level_.objects = &objects_;
    level_.library = &library;
    level_.bullets = bullets.get();
    level_.gameTime = 10.0;
    level_services_c::setCurrent(&level_);
    ai_level_c::setCurrent(&level_);
  }
  ~ordnance_fixture_c() override { objects_.clear(); }

  // A plain unit of side _iff and extent _extent at _at, logging its hits.
  hit_log_object_c& unitAt(const vec3_c& _at, int _iff, float _extent = 0.0f)
  {
    struct sized_c : hit_log_object_c {
      using hit_log_object_c::hit_log_object_c;
      using hit_log_object_c::setModelSize;
    };
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    auto* made = new sized_c(uid, OBJ_VEHICLE, "u", nullptr, nullptr, 0, &objects_);
    made->setPosition(_at);
    made->setIFF(_iff);
    made->setCategory(8);
    made->setEnergy(1000, 0);
    made->setModelSize(vec3_c(_extent, _extent, _extent), _extent);
    objects_.setObjTable();
    return *made;
  }
  void clearCalls()
  {
    lua_State* state = level_.script->getState();
    lua_newtable(state);
    lua_setglobal(state, "calls");
  }
  std::vector<std::string> hitCalls()
  {
    std::vector<std::string> list;
    for (const std::string& line : level_.calls())
      if (line.rfind("onMissileHit_", 0) == 0) list.push_back(line);
    return list;
  }


  // A launcher of side 1 at _at facing +z with the weapons of _text.
  std::pair<armed_object_c*, weapon_system_c*> launcher(const vec3_c& _at, const std::string& _text)
  {
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    auto* unit = new armed_object_c(uid, OBJ_VEHICLE, "launcher", nullptr, nullptr, 0, &objects_);
    unit->setPosition(_at);
    unit->setIFF(1);
    unit->setCategory(8);
    unit->setEnergy(10, 0);
    auto script = run(_text);
    launchers_.push_back(std::make_unique<weapon_system_c>());
    launchers_.back()->readScript(unit, *script);
    return {unit, launchers_.back().get()};
  }
  // One sub-step of the level: time, physics, then the objects.
  void subStep(double _step = 0.04)
  {
    level_.gameTime += _step;
    world.step(level_.gameTime);
    objects_.tick(level_.gameTime, 1);
  }

  // The shipped data files _files in the memory file system, under both path spellings.
  void shipFiles(std::initializer_list<const char*> _files)
  {
    for (const char* file : _files) {
      const std::string bytes = shippedFile(file);
      EXPECT_FALSE(bytes.empty()) << file;
      std::string dos = file;
      std::replace(dos.begin(), dos.end(), '/', '\\');
      fs.files[file] = bytes;
      fs.files[dos] = bytes;
    }
  }
  // The projectile scripts the shipped level's weapons name (its weapon library reads them all).
  void shipWeaponScripts()
  {
    shipFiles({"units/demo_missile.lua", "units/demo_bomb.lua", "units/demo_torpedo.lua"});
  }

  missile_level_c level_;
  object_manager_c objects_{&level_};
  std::vector<std::unique_ptr<weapon_system_c>> launchers_;
};
