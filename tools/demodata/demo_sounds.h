#pragma once
// The pitches that tell the generated sounds apart: each sound carries a tone of its own beside its
// noise, so a recording of the game's mix shows which of them played when.

namespace demo_sounds {

// "sounds/gun.wav": the crack of one machine-gun shot.
constexpr float GUN_TONE_HZ = 1450.0f;
// "sounds/explosion.wav": the rumble of a destroyed unit.
constexpr float EXPLOSION_TONE_HZ = 700.0f;
// "sounds/rotor.wav": the loop of a helicopter's rotor.
constexpr float ROTOR_TONE_HZ = 330.0f;

// "sounds/wake.wav": the hiss of a running torpedo's wake.
constexpr float WAKE_TONE_HZ = 220.0f;
// "sounds/vehicle_engine.wav": the loop of a ground vehicle's engine.
constexpr float VEHICLE_ENGINE_TONE_HZ = 150.0f;

// "sounds/boat_engine.wav": the diesel of the demo patrol boat.
constexpr float BOAT_ENGINE_TONE_HZ = 140.0f;
// "sounds/carrier_engine.wav": the turbines of the demo carrier.
constexpr float CARRIER_ENGINE_TONE_HZ = 95.0f;

}  // namespace demo_sounds
