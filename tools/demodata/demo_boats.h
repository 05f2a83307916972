#pragma once
// The files and node names of the generated demo boat and demo carrier, shared with the test that
// builds both from their shipped scripts.

namespace demo_boats {

constexpr const char* BOAT_MODEL = "models/demo_boat.ent";
constexpr const char* BOAT_WRECK_MODEL = "models/demo_boat_wreck.ent";
constexpr const char* CARRIER_MODEL = "models/demo_carrier.ent";
constexpr const char* CARRIER_WRECK_MODEL = "models/demo_carrier_wreck.ent";
// The carrier's collision mesh: hull, flight deck and island, so planes stand on the deck rather
// than on a box as high as the island.
constexpr const char* CARRIER_COLLISION_MODEL = "models/demo_carrier_coll.ent";
constexpr const char* BOAT_ENGINE_SOUND = "sounds/boat_engine.wav";
constexpr const char* CARRIER_ENGINE_SOUND = "sounds/carrier_engine.wav";

// The carrier's lift and its two carriages, as "lift" and "carriages" of its script name them.
constexpr const char* LIFT_NODE = "lift";
constexpr const char* CARRIAGE_NODES[] = {"carriage_left", "carriage_right"};
// The flight deck's height over the carrier's origin, where the lift and the carriages rest.
constexpr float DECK_HEIGHT = 8.0f;
// How far the lift sinks at the middle of its cycle, and how far a carriage runs forward.
constexpr float LIFT_DEPTH = 9.0f;
constexpr float CARRIAGE_RUN = 60.0f;

}  // namespace demo_boats
