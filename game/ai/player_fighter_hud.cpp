// What the player's plane shows each update: the heads-up display's gauges, readouts and weapon
// indicator, and the plane's line of the debug overlay.

#include <algorithm>

#include "foundation/script/script_number.h"
#include "foundation/text/string.h"
#include "game/ai/player_fighter.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/util/screen.h"

namespace {

// The debug line shows only for a plane this far in front of view 0's camera.
constexpr float OVERLAY_MIN_DEPTH = 1.0f;

}  // namespace

void player_fighter_c::feedHud(int _weaponState, unsigned _ammo, float _engine)
{
  if (unit_hud_c* display = hud()) {
    // The indicator and counter of the active weapon, as the update found them before firing.
    display->setWeaponState(_weaponState);
    display->setAmmoCounter(static_cast<int>(_ammo));

    const float speed = getLinearSpeed();
    display->setAltitudeGauge(inputs_.altitude);
    // The heat lamp is lit while the guns may fire and dark while they cool from an overheat.
    display->setHeatGauge(static_cast<float>(inputs_.heatGauge), heat_ >= 0.0);
    display->setSpeedGauge(speed);

    unit_hud_c::flight_data_s data;
    // Truncated as a script's numbers are: the energy is the plane file's, any number it gives.
    data.energy = scriptTruncate(getEnergy());
    data.speed = scriptTruncate(speed);
    data.altitude = scriptTruncate(inputs_.altitude);
    data.weaponKind = activeWeapon_;
    data.ammo = static_cast<int>(_ammo);
    display->setFlightData(data);

    // A plane without a boost shows a full gauge; the lamp keeps its resting state.
    const float boostShare = params_.boost_capacity != 0.0f ? params_.boost_points / params_.boost_capacity : 1.0f;
    display->setBoosterGauge(boostShare, true);
  }
  drawDebugOverlay(_engine);
}

void player_fighter_c::drawDebugOverlay(float _engine)
{
  const level_services_c* services = level();
  if (!services || !services->showsObjectStats(getType())) return;
  vec2_c cursor;
  if (!worldToScreenBeyond(getPosition(), cursor, OVERLAY_MIN_DEPTH)) return;
  debugPrintLine(cursor, formatString("spd: %.2f\nboost_spd: %.2f", _engine, boostSoundLevel_).c_str());
}
