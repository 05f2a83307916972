#pragma once
// A bullet manager in a level with a real physics world, an object scene, an object manager and a
// recording effects manager; targets are box colliders of test objects, and steps run the world
// and the bullets as the level's sub-step does.

#include <memory>
#include <string>
#include <vector>

#include "game/objects/bullet_manager.h"
#include "game/objects/core/object_manager.h"
#include "scene/aggregate.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/game/objects/fakes.h"

// Type 1: speed 500, range 300, mask 0x10, power 10; type 2: speed 100, range 7.
constexpr const char* BULLET_CONFIG =
    "gun = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "short = {type = 2, mask = 16, power = 10, speed = 100, range = 7}\n"
    "bullet_types = {'gun', 'short'}\n";

class bullet_fixture_c {
public:
  static constexpr uint32_t TARGET_CATEGORY = 0x10;

  bullet_fixture_c()
  {
    world.enable(true);
    level.world = &world;
    level.scene = &scene;
    level.effects = &fx;
    level.objects = &objects;
    level.subStep = 0.04;
    level.gameTime = 10.0;
  }
  ~bullet_fixture_c()
  {
    // The bullets and the colliders leave the world and the scene before they go.
    bullets.reset();
    shapes.clear();
    targets.clear();
  }

  void configure(const std::string& _text)
  {
    script_c script;
    script.load("levels/initialize.lua", nullptr, _text.c_str());
    script.call(nullptr, 0);
    bullets->readConfig(script);
  }
  // An object with a lot of energy on side _iff.
  hit_log_object_c* target(uint32_t _uid, int _iff = 0, uint32_t _type = OBJ_VEHICLE)
  {
    script_c script;
    script.load("e.lua", nullptr, "energy = 100000000");
    script.call(nullptr, 0);
    targets.push_back(std::make_unique<hit_log_object_c>(_uid, _type, nullptr, &script, nullptr, 0, &objects));
    targets.back()->setIFF(_iff);
    targets.back()->setCategory(TARGET_CATEGORY);
    return targets.back().get();
  }
  // A 2-unit box collider of _object (scenery for none) centred on _centre, in the world.
  shape_c* box(game_object_c* _object, const vec3_c& _centre, unsigned _material = 0)
  {
    const std::string name = _object ? "#" + std::to_string(_object->getUID()) : "rock";
    shapes.push_back(
        std::make_unique<shape_c>(name.c_str(), aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1)), &world, nullptr));
    shape_c* shape = shapes.back().get();
    mat4x3_c placement;
    placement.setIdentity();
    placement.getTranslation() = _centre;
    shape->setTransformation(placement);
    shape->setCategoryBits(TARGET_CATEGORY);
    shape->material = _material;
    shape->enable(true);
    return shape;
  }
  // Fires along +z (or _direction) from _origin.
  void fire(int _type, const vec3_c& _origin, game_object_c* _shooter = nullptr,
            const vec3_c& _direction = vec3_c(0, 0, 1))
  {
    mat4x3_c m;
    m.setIdentity();
    vec3_c z = _direction;
    z.normalize();
    m.getRow(2) = z;
    m.getTranslation() = _origin;
    bullets->fire(_type, m, _shooter);
  }
  // One sub-step of _dt: the world tests the rays, then the bullets fly.
  void step(double _dt)
  {
    level.gameTime += _dt;
    world.step(level.gameTime);
    bullets->update(level.gameTime, _dt);
  }
  // The length of the newest bullet's ray.
  float rayLength(size_t _index = size_t(-1)) const
  {
    const auto& live = bullets->getLiveBullets();
    auto it = live.begin();
    std::advance(it, _index == size_t(-1) ? live.size() - 1 : _index);
    vec3_c origin, vector;
    (*it)->ray->getRay(origin, vector);
    return vector.getMagnitude();
  }

  world_c world{"world", -3, 8};
  aggregate_c scene{"objects"};
  recording_fx_c fx;
  recording_level_c level;
  object_manager_c objects{&level};
  std::unique_ptr<bullet_manager_c> bullets = std::make_unique<bullet_manager_c>(level);
  std::vector<std::unique_ptr<hit_log_object_c>> targets;
  std::vector<std::unique_ptr<shape_c>> shapes;
};
