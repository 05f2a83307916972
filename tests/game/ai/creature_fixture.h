#pragma once
// A level for people on foot: flat ground (or a given terrain), a passability map that tests
// fill and clear, named walk paths, a sub-step of 0.1 s, and helpers that make creatures from
// object scripts and step them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "content/params/walk_path.h"
#include "foundation/math/random.h"
#include "game/ai/creature.h"
#include "game/ai/creature_formation.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/terrain/passability_map.h"
#include "game/objects/core/object_types.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "tests/game/objects/weapons/weapon_fixture.h"

class creature_level_c : public weapon_level_c {
public:
  using weapon_level_c::weapon_level_c;
  const passability_c* map = nullptr;
  std::map<std::string, walk_path_c*> paths;
  int pathLookups = 0;

  const passability_c* getPassabilityMap() const override { return map; }
  walk_path_c& getWalkPath(const char* _name) override
  {
    ++pathLookups;
    auto found = paths.find(_name ? _name : "");
    if (found == paths.end()) return level_services_c::getWalkPath(_name);
    return *found->second;
  }
};

// A walk path through the points, re-timed by arc length.
inline void makeWalkPath(walk_path_c& _path, std::initializer_list<vec3_c> _points)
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

// Near an end of a path a walker faces point(_p) - point(_p - _step), the way it came, never
// point(_p + _step) - point(_p), which reaches to or past the end. Checks that _forward is the
// first, and that the two differ there (so that the check tells them apart).
inline void expectFacingTheWayItCame(const walk_path_c& _path, float _p, float _step, const vec3_c& _forward,
                                     const std::string& _what)
{
  ASSERT_TRUE(_p + _step > 1.0f || _p + _step < 0.0f) << _what;
  vec3_c behind = _path.getPosition(_p) - _path.getPosition(_p - _step);
  vec3_c ahead = _path.getPosition(_p + _step) - _path.getPosition(_p);
  behind.normalize();
  ahead.normalize();
  ASSERT_GT((behind - ahead).getMagnitude(), 0.05f) << _what;
  EXPECT_NEAR(behind.x, _forward.x, 1e-4f) << _what;
  EXPECT_NEAR(behind.y, _forward.y, 1e-4f) << _what;
  EXPECT_NEAR(behind.z, _forward.z, 1e-4f) << _what;
}

// A soldier walking 10 units a second at most, accelerating by 2.
constexpr const char* SOLDIER =
    "type = 'creature_c' category = 4 model = 'soldier.vo' material = 1 energy = 10 max_speed = 10 acc = 2 "
    "soldier = 1\n";

class creature_fixture_c : public ::testing::Test, public weapon_fixture_c {
protected:
  // With _allTypes the game's own registration of every class is used (as a level does), so that
  // it stays usable in the same process; else only the creature class joins the registry.
  explicit creature_fixture_c(bool _allTypes = false)
  {
    if (_allTypes) {
      registerObjectTypes();
    } else if (!isObjectTypeRegistered("creature_c")) {
      registerObjectType("creature_c", OBJ_CREATURE, makeGameObject<creature_c>);
    }
    const color_c green(0, 1, 0);
    saveModel(geom_object_c::createBox("soldier", vec3_c(0.5f, 1.8f, 0.5f), &green), "soldier.vo");
    walkers.world = &world;
    walkers.scene = &scene;
    walkers.effects = &fx;
    walkers.objects = &walkerObjects;
    walkers.library = &library;
    walkers.bullets = bullets.get();
    walkers.subStep = 0.1;
    globalRandom().seed(76);
  }
  ~creature_fixture_c() override
  {
    formations.clear();
    walkerObjects.clear();
  }

  // A map of _size x _size cells of one unit over [0, _size) in x and z, every cell passable.
  passability_map_c& openMap(int _size = 20)
  {
    map = std::make_unique<passability_map_c>(_size, _size, 8, vec3_c(0, 0, 0),
                                              vec3_c(static_cast<float>(_size), 0, static_cast<float>(_size)));
    for (int i = 0; i < _size; ++i)
      for (int j = 0; j < _size; ++j) map->setCell(i, j, true);
    walkers.map = map.get();
    return *map;
  }
  // Clears column _i from row _from up to row _to (inclusive).
  void wall(int _i, int _from, int _to)
  {
    for (int j = _from; j <= _to; ++j) map->setCell(_i, j, false);
  }

  creature_c& creature(const std::string& _text, const vec3_c& _at, const char* _name = "s")
  {
    // The script is a data file too: a loaded creature reads its flags from it again.
    fs.files["soldier.lua"] = _text;
    game_object_c* made = walkerObjects.spawnObject(_name, "soldier.lua", _text.c_str(), &_at, nullptr, nullptr, 1);
    return *static_cast<creature_c*>(made);
  }
  // A soldier that stands where it was made, using the map (and A* when asked).
  creature_c& walker(const vec3_c& _at, bool _astar = true, const std::string& _more = "")
  {
    creature_c& c = creature(std::string(SOLDIER) + "use_passability = 1 use_astar = " + (_astar ? "1" : "0") +
                                 " animatedstanding = 0 " + _more + "\n",
                             _at);
    c.setMovingRandomly(false);
    return c;
  }
  // Runs _steps updates of the creature, the level clock advancing by the sub-step.
  void run(creature_c& _c, int _steps)
  {
    for (int k = 0; k < _steps; ++k) {
      walkers.gameTime += walkers.subStep;
      _c.update(walkers.gameTime, 0);
    }
  }
  int kind(const creature_c& _c) const
  {
    const ai_state_c* order = _c.getAI() ? _c.getAI()->getCurrentOrder() : nullptr;
    return order ? order->kind : -1;
  }

  creature_level_c walkers;
  object_manager_c walkerObjects{&walkers};
  std::unique_ptr<passability_map_c> map;
  std::vector<std::unique_ptr<creature_formation_c>> formations;
};
