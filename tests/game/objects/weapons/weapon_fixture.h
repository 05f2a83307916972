#pragma once
// A level for weapon systems: a real physics world with gravity, an object scene, an object
// manager, a bullet manager, a recording effects manager and a weapon library read from a data
// script; the model files and projectile scripts live in memory. Armed test units carry a model
// built with the primitive builders; test projectile classes take what the launch hands over.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/weapons/projectile_links.h"
#include "game/objects/weapons/weapon_library.h"
#include "game/objects/weapons/weapon_system.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/physics/world.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/game/objects/fakes.h"

// A level that also gives the weapon library, a terrain height, and records announcements and
// views.
class weapon_level_c : public recording_level_c {
public:
  using recording_level_c::recording_level_c;
  const weapon_library_c* library = nullptr;
  bullet_manager_c* bullets = nullptr;
  double frameStep = 0.0;
  std::function<float(float, float)> terrain;
  std::vector<uint32_t> announced;
  std::vector<std::string> follows;  // "uid view force"

  const weapon_library_c* getWeaponLibrary() const override { return library; }
  bullet_manager_c* getBulletManager() override { return bullets; }
  double getFrameStep() const override { return frameStep; }
  float getTerrainHeightAt(float _x, float _z) const override { return terrain ? terrain(_x, _z) : 0.0f; }
  int sendMultiplayerObject(game_object_c* _object) override
  {
    announced.push_back(_object->getUID());
    return 0;
  }
  void setFollowCamera(game_object_c* _object, bool _view, bool _force) override
  {
    follows.push_back(std::to_string(_object->getUID()) + (_view ? " 1" : " 0") + (_force ? " 1" : " 0"));
  }
};

// Effects that also record where visuals are hung and how sounds are stopped and placed.
class weapon_fx_c : public recording_fx_c {
public:
  void attachVisual(int _uid, entity_c* _parent) override
  {
    log.push_back("attach " + std::to_string(_uid) + " " + (_parent ? _parent->getName() : std::string("-")));
  }
  void stopSound(int _uid) override { log.push_back("sound stop " + std::to_string(_uid)); }
  void playSound(int _uid, const mat4x3_c* _placement, float _volume) override
  {
    char text[32];
    std::snprintf(text, sizeof text, " %g", _volume);
    log.push_back("sound play " + std::to_string(_uid) + (_placement ? place(*_placement) : std::string(" -")) + text);
  }
};

// A projectile that records what the launch handed over.
class test_missile_c : public test_object_c, public missile_target_c {
public:
  using test_object_c::test_object_c;
  game_object_c* targetObject = nullptr;
  bool hasPoint = false;
  vec3_c targetPoint{0, 0, 0};
  float ttlScale = 1.0f;
  int applied = 0;
  void setTargetObject(game_object_c* _target) override { targetObject = _target; }
  void setTargetPoint(const vec3_c& _point) override
  {
    hasPoint = true;
    targetPoint = _point;
  }
  bool scaleTimeToLive(float _factor) override
  {
    ttlScale *= _factor;
    return true;
  }
  void applyTransformation() override { ++applied; }
};

class test_torpedo_c : public test_object_c, public torpedo_launch_c {
public:
  using test_object_c::test_object_c;
  bool launched = false;
  mat3x3_c orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  void setLaunchOrientation(const mat3x3_c& _orientation) override
  {
    launched = true;
    orientation = _orientation;
  }
};

// An armed unit whose model root a test builds.
class armed_object_c : public test_object_c {
public:
  using test_object_c::test_object_c;
  entity_c* model = nullptr;
  entity_c* getEntity() override { return model; }
  void setExtent(float _extent) { setModelSize(vec3_c(_extent, _extent, _extent), _extent); }
};

class weapon_fixture_c {
public:
  static constexpr uint32_t MISSILE_TYPE_ID = 0x7101;
  static constexpr uint32_t TORPEDO_TYPE_ID = 0x7102;

  weapon_fixture_c()
  {
    static bool missileRegistered = false, torpedoRegistered = false;
    registerObjectTypeOnce(missileRegistered, "test_missile_c", MISSILE_TYPE_ID, makeGameObject<test_missile_c>);
    registerObjectTypeOnce(torpedoRegistered, "test_torpedo_c", TORPEDO_TYPE_ID, makeGameObject<test_torpedo_c>);
    previousFs = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
    const color_c grey(0.5f, 0.5f, 0.5f);
    saveModel(geom_object_c::createBox("sight", vec3_c(1, 1, 1), &grey), "sight.vo");
    saveModel(geom_object_c::createBox("round", vec3_c(0.2f, 0.2f, 1), &grey), "round.vo");
    fs.files["p_missile.lua"] = "type = 'test_missile_c' max_speed_init = 100 time_to_live = 10 range = 5\n";
    fs.files["p_bomb.lua"] = "type = 'test_missile_c' max_speed_init = 1 time_to_live = 11 range = 20\n";
    fs.files["p_torpedo.lua"] = "type = 'test_torpedo_c' max_speed_init = 20 time_to_live = 40 range = 5\n";
    world.enable(true);
    world.setGravity(vec3_c(0, -9.81f, 0));
    level.world = &world;
    level.scene = &scene;
    level.effects = &fx;
    level.objects = &objects;
    level.library = &library;
    level.bullets = bullets.get();
    level.frameStep = 0.02;
  }
  ~weapon_fixture_c()
  {
    // Weapon systems and units go before the models, the scene and the world.
    systems.clear();
    units.clear();
    bullets.reset();
    objects.clear();
    owned.clear();
    models.clear();
    vfs_c::setCurrent(previousFs);
  }

  void saveModel(null_object_c* _node, const char* _path)
  {
    std::unique_ptr<null_object_c> node(_node);
    node->save(_path, &fs);
  }
  std::unique_ptr<script_c> run(const std::string& _text, const char* _name = "unit.lua")
  {
    auto script = std::make_unique<script_c>();
    // A leading comment keeps an empty script from being read as a file name.
    const std::string text = "-- " + std::string(_name) + "\n" + _text;
    script->load(_name, nullptr, text.c_str());
    script->call(nullptr, 0);
    return script;
  }
  // The level's data script: machine guns, bullet types and weapons.
  void readLibrary(const std::string& _text, int _difficulty = 1)
  {
    auto script = run(_text, "levels/initialize.lua");
    library.readScript(*script, _difficulty);
    bullets->readConfig(*script);
  }
  // A model: a group holding one box for each name (a name "a/b" puts box b under box a).
  aggregate_c* model(const std::vector<std::string>& _nodes)
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    models.push_back(std::make_unique<aggregate_c>("unit"));
    aggregate_c* root = models.back().get();
    for (const std::string& name : _nodes) {
      const size_t slash = name.find('/');
      const std::string own = slash == std::string::npos ? name : name.substr(slash + 1);
      geom_object_c* box = geom_object_c::createBox(own.c_str(), vec3_c(0.5f, 0.5f, 0.5f), &grey);
      root->addObject(box);
      owned.push_back(std::unique_ptr<null_object_c>(box));
      if (slash != std::string::npos) {
        const std::string parent = name.substr(0, slash);
        for (int i = 0; i < root->countObjects(); ++i)
          if (root->getObject(i)->getName() == parent) box->setParent(root->getObject(i));
      }
    }
    return root;
  }
  armed_object_c& unit(entity_c* _model = nullptr, const std::string& _script = "energy = 100\n")
  {
    auto script = run(_script);
    const uint32_t uid = objects.getNextUid();
    objects.setNextUid(uid + 1);
    units.push_back(std::make_unique<armed_object_c>(uid, OBJ_VEHICLE, "unit", script.get(), nullptr, 0, &objects));
    units.back()->model = _model;
    return *units.back();
  }
  // A weapon system of a unit with _model, read from the object script _text.
  weapon_system_c& system(armed_object_c& _unit, const std::string& _text)
  {
    auto script = run(_text);
    systems.push_back(std::make_unique<weapon_system_c>());
    systems.back()->readScript(&_unit, *script);
    return *systems.back();
  }
  // A target on side _iff at _position moving at _velocity with extent _extent.
  armed_object_c& target(const vec3_c& _position, const vec3_c& _velocity = vec3_c(0, 0, 0), float _extent = 4.0f,
                        int _iff = -1)
  {
    auto script = run("energy = 100\n");
    const uint32_t uid = objects.getNextUid();
    objects.setNextUid(uid + 1);
    units.push_back(std::make_unique<armed_object_c>(uid, OBJ_VEHICLE, "target", script.get(), nullptr, 0, &objects));
    armed_object_c& made = *units.back();
    made.setPosition(_position);
    made.setLinearVelocity(_velocity);
    made.setIFF(_iff);
    made.setExtent(_extent);
    return made;
  }

  memory_fs_c fs;
  vfs_c* previousFs = nullptr;
  world_c world{"world", -3, 8};
  aggregate_c scene{"objects"};
  weapon_fx_c fx;
  weapon_level_c level{{"onRunOutOfAmmo"}};
  object_manager_c objects{&level};
  std::unique_ptr<bullet_manager_c> bullets = std::make_unique<bullet_manager_c>(level);
  weapon_library_c library;
  std::vector<std::unique_ptr<aggregate_c>> models;
  std::vector<std::unique_ptr<null_object_c>> owned;
  std::vector<std::unique_ptr<armed_object_c>> units;
  std::vector<std::unique_ptr<weapon_system_c>> systems;
};
