#pragma once
// What the sound system reads of the application's settings, and its start-up from them.

#include "app/sound/openal_sound_system.h"

#include <memory>

struct sound_settings_c {
  bool systemDll = false;      // "system_dll": the primary OpenAL library is tried first
  int maxVoices = 64;          // "max_voices"
  int frequency = 44100;       // "frequency"
  int refreshFrequency = 20;   // "refresh_frequency"
};

// The construction parameters the application passes: no reserved voices, the two library names
// in the order that system_dll chooses.
openal_params_c makeOpenalParams(const sound_settings_c& _settings);

// The OpenAL sound system, or null when OpenAL cannot start: the program then runs without sound.
std::unique_ptr<openal_sound_system_c> createSoundSystem(const openal_params_c& _params);
