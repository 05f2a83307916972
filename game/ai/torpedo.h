#pragma once
// An air-dropped torpedo: in the air it falls like a bomb. When it reaches the water it is
// destroyed if it enters faster than its "max_submerge_speed"; otherwise it is set on the water
// surface, pointed along its launch heading, and from then on runs horizontally at its run speed
// with a wake effect and a looping sound (both from the script's "tail" table) until it hits
// something or its time to live is over. Its blast only happens in the water.

#include <cstdint>
#include <istream>
#include <ostream>

#include "foundation/math/matrix.h"
#include "game/ai/free_fall.h"
#include "game/objects/effect_defs.h"
#include "game/objects/weapons/projectile_links.h"

class torpedo_c : public free_fall_round_c, public torpedo_launch_c {
public:
  static constexpr float DEFAULT_MAX_SUBMERGE_SPEED = 80.0f;
  // The share of the run speed the entry push gives along the launch forward axis.
  static constexpr float ENTRY_PUSH = 0.5f;
  // The global table of the wake effect and the wake sound.
  static constexpr const char* WAKE_TABLE = "tail";

  torpedo_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
            object_manager_c* _manager);
  ~torpedo_c() override;

  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void saveState(std::ostream& _out, int _flags) override;

  // Stores the orientation the weapon system launched it with.
  void setLaunchOrientation(const mat3x3_c& _orientation) override { launchOrientation_ = _orientation; }

  const mat3x3_c& getLaunchOrientation() const { return launchOrientation_; }
  bool isInWater() const { return inWater_; }
  float getRunSpeed() const { return runSpeed_; }
  float getMaxSubmergeSpeed() const { return maxSubmergeSpeed_; }
  const vfx_def_c& getWakeEffect() const { return wake_; }
  const sfx_def_c& getWakeSound() const { return wakeSound_; }
  int getWakeEffectUid() const { return wakeUid_; }
  int getWakeSoundUid() const { return wakeSoundUid_; }

private:
  void reset() override;
  void readScript(script_c& _script) override;
  void load(std::istream& _in, int _flags) override;
  // Sets the torpedo on the water plane along its launch heading, pushes it and starts the wake.
  void enterWater();
  // The launch forward axis; a launch pointing straight up or down has no heading (and would give
  // the physics no rotation on the water), so it gives the world z axis instead.
  vec3_c launchForward() const;
  // Moves the wake along and keeps the torpedo running horizontally at its run speed.
  void run();

  mat3x3_c launchOrientation_{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool inWater_ = false;
  vfx_def_c wake_;
  sfx_def_c wakeSound_;
  int wakeUid_ = 0;
  int wakeSoundUid_ = 0;
  float runSpeed_ = 0.0f;
  float maxSubmergeSpeed_ = DEFAULT_MAX_SUBMERGE_SPEED;
};
