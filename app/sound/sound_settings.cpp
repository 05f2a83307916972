/*
 * Turns application settings into OpenAL start-up parameters and reports a failed start as null
 * instead of an exception.
 */
#include "app/sound/sound_settings.h"

#include <algorithm>

openal_params_c makeOpenalParams(const sound_settings_c& _settings) {
  openal_params_c params;
  // Negative values become 0 before the conversion; -1 would otherwise turn into the largest
  // unsigned value.
  params.maxVoices = unsigned(std::max(_settings.maxVoices, 0));
  params.reservedVoices = 0;
  params.frequency = _settings.frequency;
  params.refresh = _settings.refreshFrequency;
  params.library = _settings.systemDll ? openal_primary_library : openal_fallback_library;
  params.fallbackLibrary = _settings.systemDll ? openal_fallback_library : openal_primary_library;
  return params;
}

std::unique_ptr<openal_sound_system_c> createSoundSystem(const openal_params_c& _params) {
  try {
    return std::unique_ptr<openal_sound_system_c>(new openal_sound_system_c(_params));
  } catch (const std::exception&) {
    return nullptr;
  }
}
