#pragma once
// The 3138-byte header at the start of every save file: magic, version, the in-mission flag, the
// local time of writing and the whole pilot profile (both copies of every table). Little-endian,
// no padding.

#include <cstddef>
#include <cstdint>

#include "foundation/text/string.h"

struct local_time_s;
class pilot_profile_c;

class save_header_c {
public:
  static constexpr size_t SIZE = 3138;
  static constexpr const char* MAGIC = "QX_2";
  static constexpr uint32_t VERSION = 0x0021000C;
  static constexpr uint32_t VERSION_LOW = 12;   // checked on every header
  static constexpr uint32_t VERSION_HIGH = 33;  // checked on a header with the in-mission flag 1
  static const char* const badHeaderText;       // "Incompatible or corrupted save!"

  // Offsets of the fields.
  enum offset_e : size_t {
    MAGIC_AT = 0,
    VERSION_AT = 4,
    IN_MISSION_AT = 8,
    HOUR_AT = 12,
    MINUTE_AT = 16,
    SECOND_AT = 20,
    DAY_AT = 24,
    MONTH_AT = 28,
    YEAR_AT = 32,
    PILOT_NAME_AT = 36,        // 32 UTF-16 code units
    CAMPAIGN_AT = 100,         // 32 bytes
    CURRENT_MISSION_AT = 132,
    DIFFICULTY_AT = 136,
    SUCCEEDED_AT = 140,
    BLANK_AT = 141,
    PLANE_AT = 142,            // 64 bytes
    DECAL_AT = 206,            // 64 bytes
    PILOTS_CONFIRMED_AT = 270, // 17 records of 15 int32
    PILOT_COUNT_CONFIRMED_AT = 1290,
    PILOTS_WORKING_AT = 1294,
    PILOT_COUNT_WORKING_AT = 2314,
    MISSIONS_CONFIRMED_AT = 2318,
    MISSIONS_WORKING_AT = 2348,
    PLANES_CONFIRMED_AT = 2378,
    PLANES_WORKING_AT = 2678,
    FLOATS_CONFIRMED_AT = 2978,
    FLOATS_WORKING_AT = 3042,
    BOOLS_CONFIRMED_AT = 3106,
    BOOLS_WORKING_AT = 3122
  };
  static constexpr size_t PILOT_NAME_UNITS = 32;
  static constexpr size_t CAMPAIGN_BYTES = 32;
  static constexpr size_t NAME_BYTES = 64;
  static constexpr size_t PILOT_RECORD_BYTES = 60;

  // All zero.
  save_header_c();

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  void clear();

  uint32_t u32(size_t _at) const;
  void setU32(size_t _at, uint32_t _value);
  int32_t i32(size_t _at) const { return int32_t(u32(_at)); }
  uint32_t getInMissionFlag() const { return u32(IN_MISSION_AT); }
  bool hasMagic() const;

  // Magic, version, in-mission flag, the time and the profile.
  void write(const pilot_profile_c& _profile, uint32_t _inMission, const local_time_s& _time);
  // The low version half is 12, and the high half 33 when the in-mission flag is 1. (The magic
  // is tested by the callers that need it.)
  bool passesVersionTest() const;
  // Save and history files: the magic and the version test.
  bool isValidSave() const { return hasMagic() && passesVersionTest(); }
  // The magic, the in-mission flag 0 or 1 and the version test: what parse accepts.
  bool isParsable() const { return hasMagic() && getInMissionFlag() <= 1 && passesVersionTest(); }
  // Checks the header (magic, flag 0 or 1, version) and copies it into the profile; throws
  // std::runtime_error with badHeaderText, the profile unchanged, when it fails.
  void parse(pilot_profile_c& _profile) const;
  // The local time stored in the header.
  local_time_s getTime() const;
  // The pilot name stored in the header: up to its first zero unit.
  wstring_c getPilotName() const;

private:
  uint8_t bytes_[SIZE];
};
