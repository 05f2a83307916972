/*
 * Passes the effects manager's queries on to the level, or to free helpers for masks and bounds,
 * and keeps no results of its own. The level is held by reference and must outlive this object.
 */
#include "game/mission/fx/state_game_fx_level.h"

#include "game/mission/state_game.h"
#include "game/objects/collision_masks.h"
#include "game/objects/util/scene_tree.h"
#include "scene/null_object.h"
#include "scene/scene.h"

double state_game_fx_level_c::getGameTime() const { return level_.getGameTime(); }

double state_game_fx_level_c::getFrameStep() const { return level_.getFrameStep(); }

camera_c* state_game_fx_level_c::getViewCamera() { return level_.getViewCamera(0); }

aggregate_c* state_game_fx_level_c::getScene() { return level_.getScene(); }

void state_game_fx_level_c::setWaterReflected(null_object_c* _entity, bool _reflected)
{
  if (!_entity) return;
  if (_reflected) level_.addWaterActiveModel(_entity);
  else level_.removeWaterActiveModel(_entity);
}

world_c* state_game_fx_level_c::getWorld() { return level_.getPhysicsWorld(); }

uint32_t state_game_fx_level_c::getCollideBits(uint32_t _category) const { return collisionMaskForCategory(_category); }

void state_game_fx_level_c::computeModelBounds(aa_box_c& _box, null_object_c* _node) const
{
  // The leading :: reaches the free helper, as the plain name finds this method. A null node
  // leaves _box unchanged.
  if (_node) ::computeModelBounds(_box, _node, false);
}
