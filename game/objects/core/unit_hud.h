#pragma once
// What a unit the player controls asks of the heads-up display: its cockpit, the horizon, the
// gauges and the targeting refresh. The display implements it; the level gives it to the units.

#include <vector>

#include "foundation/math/vector.h"

class game_object_c;
class script_c;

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

  // --- What a flown plane adds; the plain versions keep nothing.
  // The weapon slot shown as selected (0 kind 1, 1 kind 5, 2 kind 6).
  virtual void selectWeaponSlot(int /*_slot*/) {}
  virtual int getSelectedWeaponSlot() const { return 0; }
  // The first and second target the display marks; null for none.
  virtual game_object_c* getFirstTarget() const { return nullptr; }
  virtual game_object_c* getSecondTarget() const { return nullptr; }
  // Whether the plane stands or rolls on a surface.
  virtual void setOnGround(bool /*_onGround*/) {}
  // A short shake of the cockpit view.
  virtual void startPulse(float /*_duration*/, float /*_strength*/) {}
  // The field of view the cockpit model is drawn with.
  virtual void setCockpitFov(float /*_fov*/) {}
  // The cockpit model of the first-person views (empty: none) with its field of view, the map
  // screen (centre x, y, z, half size, arrow scale; null: no map), the texture swap and the plane's
  // object script (its cockpit damage table).
  virtual void setCockpitModel(const char* /*_model*/, float /*_fov*/, const float* /*_map*/, const char* /*_from*/,
                               const char* /*_to*/, const char* /*_objectScript*/)
  {
  }
  // The rotors of the cockpit model: read from the plane's object script, spun up from _time or
  // set to full speed at once.
  virtual void readCockpitRotors(script_c& /*_script*/) {}
  virtual void startCockpitRotors(double /*_time*/, bool /*_full*/) {}
  // The speed share the cockpit rotors turn at.
  virtual void setCockpitRotorThrottle(float /*_throttle*/) {}

  // --- The flight gauges a flown plane drives each update; the plain versions show nothing.
  // The readouts of the text panels: energy, speed and altitude truncated, the active weapon kind
  // and its ammunition.
  struct flight_data_s {
    int energy = 0, speed = 0, altitude = 0, weaponKind = 0, ammo = 0;
  };
  virtual void setFlightData(const flight_data_s& /*_data*/) {}
  // Speed in world units a second; the display scales it by its gauge's maximum.
  virtual void setSpeedGauge(float /*_speed*/) {}
  // Height above the terrain under the plane.
  virtual void setAltitudeGauge(float /*_altitude*/) {}
  // Gun heat in 0..1, locked while the guns may fire; the boost left in 0..1 with its lock lamp.
  virtual void setHeatGauge(float /*_value*/, bool /*_locked*/) {}
  virtual void setBoosterGauge(float /*_value*/, bool /*_locked*/) {}
  // The active weapon's rounds and its state: 0 none or empty, 1 reloading, 2 ready.
  virtual void setAmmoCounter(int /*_count*/) {}
  virtual void setWeaponState(int /*_state*/) {}
};
