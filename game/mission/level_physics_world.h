#pragma once
// The physics world of a level's play area: a nameless world on levels -3 to 10, enabled, with
// the earth's gravity, stepped to the game time.

#include <memory>

#include "game/mission/level_bridges.h"

class level_physics_world_c : public level_world_c {
public:
  static constexpr int MIN_LEVEL = -3;
  static constexpr int MAX_LEVEL = 10;
  static constexpr float GRAVITY = -9.81f;

  level_physics_world_c();
  ~level_physics_world_c() override;
  void stepTo(double _time) override;
  world_c* getPhysicsWorld() override { return world_.get(); }

private:
  std::unique_ptr<world_c> world_;
};
