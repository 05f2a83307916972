#pragma once
// What the effects manager needs of the running level: its clocks, the camera of view 0 that
// effects are culled against, the level scene and water-reflection set that started effects
// join, and the physics world in which debris flies.

#include <cstdint>

class aa_box_c;
class aggregate_c;
class camera_c;
class null_object_c;
class world_c;

class fx_level_c {
public:
  virtual ~fx_level_c() = default;
  virtual double getGameTime() const = 0;
  // The game time the current step advanced (unparented effects drift by it).
  virtual double getFrameStep() const = 0;
  // The camera of view 0; null when the level has none (then nothing is in range or in view,
  // unless its cut distance is 0).
  virtual camera_c* getViewCamera() = 0;
  // The level scene that started effects join; null when the level has none.
  virtual aggregate_c* getScene() = 0;
  // Adds an entity to, or takes it out of, the level's set of water-reflected entities; taking
  // out one that is not in the set does nothing.
  virtual void setWaterReflected(null_object_c* _entity, bool _reflected) = 0;
  // The physics world of the level; null when there is none (no debris is thrown then). The
  // manager's debris must be gone before the world is deleted.
  virtual world_c* getWorld() = 0;
  // The collide bits a collider of category _category gets.
  virtual uint32_t getCollideBits(uint32_t _category) const = 0;
  // Grows _box by the bounds of the model node _node, without its own transformation.
  virtual void computeModelBounds(aa_box_c& _box, null_object_c* _node) const = 0;
};
