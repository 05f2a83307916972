#include "game/mission/fx/state_game_fx_level.h"

#include "game/mission/state_game.h"
#include "scene/box.h"
#include "scene/null_object.h"

double state_game_fx_level_c::getGameTime() const { return level_.getGameTime(); }

double state_game_fx_level_c::getFrameStep() const { return level_.getFrameStep(); }

// Debris needs a physics world, which this level does not offer yet; the category table and the
// model bounds of the game utilities take these two over once the world exists.
uint32_t state_game_fx_level_c::getCollideBits(uint32_t) const { return 0; }

void state_game_fx_level_c::computeModelBounds(aa_box_c& _box, null_object_c* _node) const
{
  if (!_node) return;
  const aa_box_c& bounds = _node->getBoundingBox();
  if (bounds.isValid()) _box.merge(_box, bounds);
}
