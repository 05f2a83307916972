#pragma once
// The effects manager's view of the running level state: view 0's camera, the level's scene, its
// water-reflected models and physics world (null until the play area makes one: no debris then),
// the category masks and model bounds of the game utilities.

#include "game/mission/fx/fx_level.h"

class state_game_c;

class state_game_fx_level_c : public fx_level_c {
public:
  explicit state_game_fx_level_c(state_game_c& _level) : level_(_level) {}
  double getGameTime() const override;
  double getFrameStep() const override;
  camera_c* getViewCamera() override;
  aggregate_c* getScene() override;
  void setWaterReflected(null_object_c* _entity, bool _reflected) override;
  world_c* getWorld() override;
  uint32_t getCollideBits(uint32_t _category) const override;
  void computeModelBounds(aa_box_c& _box, null_object_c* _node) const override;

private:
  state_game_c& level_;
};
