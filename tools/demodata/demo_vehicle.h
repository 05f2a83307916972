#pragma once
// The files and node names of the demo vehicle's generated data, shared with the tests that drive
// it.

namespace demo_vehicle {

constexpr const char* MODEL = "models/demo_vehicle.ent";
constexpr const char* ENGINE_SOUND = "sounds/vehicle_engine.wav";
// The turret turns about the vertical on "hrot" and raises the gun on "vrot" inside it; the cargo
// null carries the vehicle's child.
constexpr const char* TURRET_NODE = "hrot";
constexpr const char* GUN_MOUNT_NODE = "vrot";
constexpr const char* CARGO_NODE = "cargo";
// The hull's height: the vehicle rides half of it above the terrain.
constexpr float HULL_HEIGHT = 2.0f;

}  // namespace demo_vehicle
