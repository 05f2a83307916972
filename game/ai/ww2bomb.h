#pragma once
// A free-fall bomb: it falls by the shared free-fall step (gravity and drag applied by itself every
// 0.1 s, nose turned into its path). It explodes on contact (its collisions may be held off for a
// while after release), at or below sea level, or when its time to live is over, and damages
// everything around the blast like a missile, sparing the dropping unit's side.

#include <cstdint>
#include <istream>
#include <ostream>

#include "game/ai/free_fall.h"

class ww2bomb_c : public free_fall_round_c {
public:
  // No collision delay pending.
  static constexpr double NO_DELAY = -1.0;

  ww2bomb_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
            object_manager_c* _manager);
  ~ww2bomb_c() override;

  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void saveState(std::ostream& _out, int _flags) override;

  double getCollisionEnableTime() const { return collisionEnableTime_; }

private:
  void reset() override;
  void readScript(script_c& _script) override;
  void load(std::istream& _in, int _flags) override;
  // Holds the collider off for _delay seconds from now; without a collider nothing is pending.
  void delayCollisions(double _delay);

  double collisionEnableTime_ = NO_DELAY;
};
