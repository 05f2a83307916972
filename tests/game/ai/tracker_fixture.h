#pragma once
// Trackers over a real physics world: the AI level with real ray sensors, a player game area, flat
// terrain at a settable height, a manoeuvre library reached as the running AI level, and rigid
// bodies facing +z.

#include <memory>
#include <sstream>

#include "game/ai/ai_level.h"
#include "game/ai/maneuvres_library.h"
#include "game/ai/tracker.h"
#include "scene/physics/rigid_body.h"
#include "tests/game/ai/ai_fixture.h"

class tracker_test_level_c : public ai_test_level_c, public ai_level_c {
public:
  using ai_test_level_c::ai_test_level_c;
  vec3_c playerMin{-5000, -1000, -5000}, playerMax{5000, 5000, 5000};
  double subStepLength = 0.04;
  maneuvres_library_c maneuvres;
  bool getPlayerArea(vec3_c& _min, vec3_c& _max) const override
  {
    _min = playerMin;
    _max = playerMax;
    return true;
  }
  bool getGameArea(vec3_c& _min, vec3_c& _max) const override
  {
    _min = playerMin * 2.0f;
    _max = playerMax * 2.0f;
    return true;
  }
  double getSubStepLength() const override { return subStepLength; }
  maneuvres_library_c* getManeuvresLibrary() const override { return const_cast<maneuvres_library_c*>(&maneuvres); }
};

// A unit of traffic: a plain object of the manager (which deletes it) with a settable size.
class traffic_unit_c : public game_object_c {
public:
  using game_object_c::game_object_c;
  using game_object_c::setModelSize;
};

class tracker_fixture_c : public ai_fixture_c {
protected:
  tracker_fixture_c()
  {
    trackLevel.world = &world;
    trackLevel.scene = &scene;
    trackLevel.effects = &fx;
    trackLevel.objects = &aiObjects;
    trackLevel.library = &library;
    trackLevel.bullets = bullets.get();
    trackLevel.gameTime = 1.0;
    previousLevel = level_services_c::getCurrent();
    previousAi = ai_level_c::getCurrent();
    level_services_c::setCurrent(&trackLevel);
    ai_level_c::setCurrent(&trackLevel);
  }
  ~tracker_fixture_c() override
  {
    level_services_c::setCurrent(previousLevel);
    ai_level_c::setCurrent(previousAi);
  }

  // A body of mass 1 at _at facing +z, moving at _velocity, without gravity (owned by the world).
  rigid_body_c* makeBody(const vec3_c& _at, const vec3_c& _velocity = vec3_c(0, 0, 0))
  {
    rigid_body_c* made = new rigid_body_c("plane", &world);
    made->setMass(1.0f);
    made->setGravityMode(false);
    made->setPosition(_at);
    made->setLinearVelocity(_velocity);
    made->enable(true);
    return made;
  }
  // Advances the game time by _step and steps the physics world to it.
  void advance(double _step = 0.04)
  {
    trackLevel.gameTime += _step;
    world.step(trackLevel.gameTime);
  }
  // A unit of category 0x10 and radius _radius (its extent) at _at, moving at _velocity, in the
  // grid.
  traffic_unit_c& traffic(const vec3_c& _at, const vec3_c& _velocity, float _radius)
  {
    auto* unit = new traffic_unit_c(aiObjects.getNextUid(), OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &aiObjects);
    aiObjects.setNextUid(aiObjects.getNextUid() + 1);
    unit->setPosition(_at);
    unit->setLinearVelocity(_velocity);
    unit->setCategory(0x10);
    unit->setIFF(1);
    unit->setEnergy(100, 0);
    unit->setModelSize(vec3_c(_radius, _radius, _radius), _radius);
    aiObjects.tick(trackLevel.gameTime, 1);
    return *unit;
  }
  template <class T>
  static std::string saved(const T& _tracker)
  {
    std::ostringstream out;
    _tracker.saveState(out);
    return out.str();
  }

  tracker_test_level_c trackLevel{{}};
  level_services_c* previousLevel = nullptr;
  ai_level_c* previousAi = nullptr;
};
