#pragma once
// The effects manager's view of the running level state. The level has no cameras, scene, water
// set or physics world of the effects' kind yet: until those parts arrive the effects run
// without culling cameras (only effects with a cut distance of 0 pass), join no scene and throw
// no debris.

#include "game/mission/fx/fx_level.h"

class state_game_c;

class state_game_fx_level_c : public fx_level_c {
public:
  explicit state_game_fx_level_c(state_game_c& _level) : level_(_level) {}
  double getGameTime() const override;
  double getFrameStep() const override;
  camera_c* getViewCamera() override { return nullptr; }
  aggregate_c* getScene() override { return nullptr; }
  void setWaterReflected(null_object_c*, bool) override {}
  world_c* getWorld() override { return nullptr; }
  uint32_t getCollideBits(uint32_t _category) const override;
  void computeModelBounds(aa_box_c& _box, null_object_c* _node) const override;

private:
  state_game_c& level_;
};
