// Parses any bytes as a save header into a profile: a bad header is refused with an error and
// leaves the profile as it was; an accepted one writes back and parses again to the same profile.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "game/mission/profile/pilot_profile.h"
#include "game/mission/profile/save_header.h"
#include "platform/system/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  save_header_c header;
  std::memcpy(header.data(), _data, _size < save_header_c::SIZE ? _size : save_header_c::SIZE);
  pilot_profile_c profile;
  try {
    header.parse(profile);
  } catch (const std::runtime_error&) {
    if (profile.getCurrentMission() != 0 || !profile.isBlank()) std::abort();
    return 0;
  }
  const local_time_s time = header.getTime();
  save_header_c again;
  again.write(profile, header.getInMissionFlag(), time);
  pilot_profile_c second;
  again.parse(second);
  save_header_c third;
  third.write(second, header.getInMissionFlag(), time);
  if (std::memcmp(again.data(), third.data(), save_header_c::SIZE) != 0) std::abort();
  return 0;
}
