#pragma once
// The files of the demo helicopter's generated data, shared with the test that flies it.

namespace demo_helicopter {

constexpr const char* MODEL = "models/demo_helicopter.ent";
constexpr const char* ROTOR_SOUND = "sounds/rotor.wav";
// The names of the rotor nodes of the model, as the helicopter looks them up.
constexpr const char* ROTOR_NODES[] = {"slowrotorx", "slowrotory", "fastrotorx", "fastrotory"};

}  // namespace demo_helicopter
