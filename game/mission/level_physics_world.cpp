/*
 * Owns one physics world, configured once in the constructor and then advanced by passing stepTo's
 * time through unchanged.
 */
#include "game/mission/level_physics_world.h"

#include "scene/physics/world.h"

level_physics_world_c::level_physics_world_c() : world_(std::make_unique<world_c>(nullptr, MIN_LEVEL, MAX_LEVEL))
{
  world_->enable(true);
  world_->setGravity(vec3_c(0, GRAVITY, 0));
}

level_physics_world_c::~level_physics_world_c() = default;

void level_physics_world_c::stepTo(double _time) { world_->step(_time); }
