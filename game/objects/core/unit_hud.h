#pragma once
// What a unit the player controls asks of the heads-up display: its cockpit, the horizon, the
// gauges and the targeting refresh. The display implements it; the level gives it to the units.

#include <vector>

#include "foundation/math/vector.h"

class game_object_c;

class unit_hud_c {
public:
  virtual ~unit_hud_c() = default;
  // Loads the cockpit of a hud script; a failure passes through.
  virtual void loadCockpit(const char* _fileName) = 0;
  virtual void clearCockpit() = 0;
  virtual void showHorizon(bool _first, bool _second) = 0;
  // Energy in 0..1.
  virtual void setEnergyGauge(float _energy) = 0;
  virtual void setDamageIndicator(int _row, float _state) = 0;
  // The targeting input of this frame: the units to frame, sight mode and flags, the lock trigger,
  // the aim, sight and track points, the locked target, the lock sight and the weapon's target.
  virtual void update(const std::vector<game_object_c*>& _units, int _sightMode, int _sightFlags, bool _lockTrigger,
                      const vec3_c& _aimPoint, const vec3_c& _sightPoint, const vec3_c& _trackPoint,
                      game_object_c* _target, int _lockSight, game_object_c* _weaponTarget) = 0;
};
