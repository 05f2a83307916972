/*
 * Turns a pilot profile into a fixed block of bytes and back. write() zeroes the block and then
 * fills it from the profile's getters, while parse() tests the block first and then passes its
 * fields to the profile's setters. Both go through u32() and setU32() for numbers and walk the
 * same COPY_LAYOUTS table, so the confirmed and working copies share one loop. Any change to a
 * field's place or encoding has to be made in both directions, or existing headers read back
 * wrongly.
 */
#include "game/mission/profile/save_header.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/fs/path.h"
#include "game/mission/profile/pilot_profile.h"
#include "platform/system/system.h"

const char* const save_header_c::badHeaderText = "Incompatible or corrupted save!";

namespace {

// A pilot record: status, rank, medal mask and the kill counters, 4 bytes each.
static_assert(save_header_c::PILOT_RECORD_BYTES == 4 * (3 + pilot_profile_c::KILL_COUNTERS), "pilot record");

// The text of a field of _size bytes: up to its first zero, or the whole field.
std::string fieldText(const uint8_t* _field, size_t _size) {
  // The search stops at the field's end, so a field filled to its last byte, with no zero, yields
  // all _size bytes and never runs into the next field.
  const void* zero = std::memchr(_field, 0, _size);
  const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - _field) : _size;
  return std::string(reinterpret_cast<const char*>(_field), length);
}

// Clears the whole field first, so a short text leaves no old bytes behind it. A text of _size
// bytes or more is cut to _size and gets no terminator, which fieldText accepts.
void putText(uint8_t* _field, size_t _size, const std::string& _text) {
  std::memset(_field, 0, _size);
  std::memcpy(_field, _text.data(), std::min(_size, _text.size()));
}

// A plane or decal name from a file names a data file: one that would leave the data root counts
// as none.
string_c dataName(const std::string& _name, const string_c& _fallback) {
  // An empty name passes as it is, since it means no choice was stored; the fallback replaces only
  // a non-empty name that fails the path test.
  return _name.empty() || isDataRelativePath(_name) ? string_c(_name) : _fallback;
}

// Where each copy of the profile's tables lies in the header: the confirmed copy, then the working one.
struct copy_layout_s {
  profile_copy_e copy;
  size_t pilots, count, missions, planes, floats, bools;
};
// write() and parse() take every per-copy offset from here, so a table added to the profile needs
// a column here and a line in both loops.
const copy_layout_s COPY_LAYOUTS[] = {
    {PROFILE_CONFIRMED, save_header_c::PILOTS_CONFIRMED_AT, save_header_c::PILOT_COUNT_CONFIRMED_AT,
     save_header_c::MISSIONS_CONFIRMED_AT, save_header_c::PLANES_CONFIRMED_AT, save_header_c::FLOATS_CONFIRMED_AT,
     save_header_c::BOOLS_CONFIRMED_AT},
    {PROFILE_WORKING, save_header_c::PILOTS_WORKING_AT, save_header_c::PILOT_COUNT_WORKING_AT,
     save_header_c::MISSIONS_WORKING_AT, save_header_c::PLANES_WORKING_AT, save_header_c::FLOATS_WORKING_AT,
     save_header_c::BOOLS_WORKING_AT},
};

}  // namespace

save_header_c::save_header_c() { clear(); }

void save_header_c::clear() { std::memset(bytes_, 0, SIZE); }

uint32_t save_header_c::u32(size_t _at) const {
  const uint8_t* p = bytes_ + _at;
  // Built byte by byte, so the result depends on neither the machine's byte order nor alignment:
  // the pilot count at 1290, for one, is not on a 4-byte boundary.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void save_header_c::setU32(size_t _at, uint32_t _value) {
  // The lowest byte goes first: VERSION, 0x0021000C, is stored as 0C 00 21 00.
  for (int i = 0; i < 4; ++i) bytes_[_at + size_t(i)] = uint8_t(_value >> (8 * i));
}

bool save_header_c::hasMagic() const { return std::memcmp(bytes_ + MAGIC_AT, MAGIC, 4) == 0; }

bool save_header_c::passesVersionTest() const {
  const uint32_t version = u32(VERSION_AT);
  if ((version & 0xFFFF) != VERSION_LOW) return false;
  // With the flag at 1 the high half must match too. A version of 0x0020000C (high 32, low 12)
  // passes with flag 0 and fails with flag 1.
  return getInMissionFlag() != 1 || (version >> 16) == VERSION_HIGH;
}

local_time_s save_header_c::getTime() const {
  local_time_s t;
  t.hour = i32(HOUR_AT);
  t.minute = i32(MINUTE_AT);
  t.second = i32(SECOND_AT);
  t.day = i32(DAY_AT);
  t.month = i32(MONTH_AT);
  t.year = i32(YEAR_AT);
  return t;
}

wstring_c save_header_c::getPilotName() const {
  wstring_c name;
  for (size_t i = 0; i < PILOT_NAME_UNITS; ++i) {
    const char16_t unit = char16_t(bytes_[PILOT_NAME_AT + 2 * i] | bytes_[PILOT_NAME_AT + 2 * i + 1] << 8);
    if (!unit) break;
    name.push_back(unit);
  }
  return name;
}

void save_header_c::write(const pilot_profile_c& _profile, uint32_t _inMission, const local_time_s& _time) {
  // Later steps rely on this: the pilot name's terminator and the unused units after it are never
  // written, only left zero here.
  clear();
  std::memcpy(bytes_ + MAGIC_AT, MAGIC, 4);
  setU32(VERSION_AT, VERSION);
  setU32(IN_MISSION_AT, _inMission);
  setU32(HOUR_AT, uint32_t(_time.hour));
  setU32(MINUTE_AT, uint32_t(_time.minute));
  setU32(SECOND_AT, uint32_t(_time.second));
  setU32(DAY_AT, uint32_t(_time.day));
  setU32(MONTH_AT, uint32_t(_time.month));
  setU32(YEAR_AT, uint32_t(_time.year));

  // At most 31 code units of the name, then its terminator; the field never runs into the next.
  const wstring_c& name = _profile.getPilotName();
  // A name of 40 units is cut to 31, filling bytes 36 to 97; bytes 98 and 99 stay zero and end it.
  const size_t units = std::min(name.size(), PILOT_NAME_UNITS - 1);
  for (size_t i = 0; i < units; ++i) {
    bytes_[PILOT_NAME_AT + 2 * i] = uint8_t(name[i]);
    bytes_[PILOT_NAME_AT + 2 * i + 1] = uint8_t(name[i] >> 8);
  }
  putText(bytes_ + CAMPAIGN_AT, CAMPAIGN_BYTES, _profile.getCampaign());
  putText(bytes_ + PLANE_AT, NAME_BYTES, _profile.getSelectedPlane());
  putText(bytes_ + DECAL_AT, NAME_BYTES, _profile.getSelectedDecal());

  setU32(CURRENT_MISSION_AT, uint32_t(_profile.getCurrentMission()));
  setU32(DIFFICULTY_AT, uint32_t(_profile.getDifficultyLevel()));
  bytes_[SUCCEEDED_AT] = _profile.getMissionSucceeded() ? 1 : 0;
  bytes_[BLANK_AT] = _profile.isBlank() ? 1 : 0;

  for (const copy_layout_s& c : COPY_LAYOUTS) {
    setU32(c.count, uint32_t(_profile.getPilotsNumber(c.copy)));
    for (int p = 0; p < pilot_profile_c::MAX_PILOTS; ++p) {
      // Pilot 2 of the confirmed copy starts at 270 + 2 * 60 = 390, and its kill counters follow
      // the three leading fields, from 402.
      const size_t at = c.pilots + size_t(p) * PILOT_RECORD_BYTES;
      setU32(at, uint32_t(_profile.getStatus(p, c.copy)));
      setU32(at + 4, uint32_t(_profile.getRank(p, c.copy)));
      setU32(at + 8, _profile.getMedalMask(p, c.copy));
      for (int k = 0; k < pilot_profile_c::KILL_COUNTERS; ++k)
        setU32(at + 12 + 4 * size_t(k), uint32_t(_profile.getKillCounter(p, k, c.copy)));
    }
    // Plane flags lie mission by mission, with all planes of one mission side by side; parse()
    // must use the same index.
    for (int m = 0; m < pilot_profile_c::MISSIONS; ++m) {
      bytes_[c.missions + size_t(m)] = _profile.getDisabledMission(m, c.copy) ? 1 : 0;
      for (int p = 0; p < pilot_profile_c::PLANES; ++p)
        bytes_[c.planes + size_t(m * pilot_profile_c::PLANES + p)] = _profile.getDisabledPlane(m, p, c.copy) ? 1 : 0;
    }
    for (int i = 0; i < pilot_profile_c::GLOBALS; ++i) {
      const float value = _profile.getFloatGlobal(i, c.copy);
      uint32_t bits;
      // Copies the float's bit pattern rather than converting its value: 1.0f is stored as
      // 0x3F800000, where a cast would give 1 and lose fractions.
      std::memcpy(&bits, &value, 4);
      setU32(c.floats + 4 * size_t(i), bits);
      bytes_[c.bools + size_t(i)] = _profile.getBoolGlobal(i, c.copy) ? 1 : 0;
    }
  }
}

void save_header_c::parse(pilot_profile_c& _profile) const {
  // Must come before the first setter, so that a refused header leaves the profile untouched.
  if (!isParsable()) throw std::runtime_error(badHeaderText);

  // The name field holds at most 32 units; no terminator is needed.
  _profile.setPilotName(getPilotName());
  _profile.setCampaign(fieldText(bytes_ + CAMPAIGN_AT, CAMPAIGN_BYTES));
  _profile.setCurrentMission(i32(CURRENT_MISSION_AT));
  _profile.setDifficultyLevel(i32(DIFFICULTY_AT));
  _profile.setMissionSucceeded(bytes_[SUCCEEDED_AT] != 0);
  _profile.setBlank(bytes_[BLANK_AT] != 0);
  // A refused plane name keeps the plane the profile already has, while a refused decal name below
  // becomes empty, meaning no decal.
  _profile.setSelectedPlane(dataName(fieldText(bytes_ + PLANE_AT, NAME_BYTES), _profile.getSelectedPlane()));
  _profile.setSelectedDecal(dataName(fieldText(bytes_ + DECAL_AT, NAME_BYTES), string_c()));

  for (const copy_layout_s& c : COPY_LAYOUTS) {
    _profile.setPilotsNumber(i32(c.count), c.copy);
    for (int p = 0; p < pilot_profile_c::MAX_PILOTS; ++p) {
      const size_t at = c.pilots + size_t(p) * PILOT_RECORD_BYTES;
      _profile.setStatus(p, i32(at), c.copy);
      _profile.setRank(p, i32(at + 4), c.copy);
      _profile.setMedalMask(p, u32(at + 8), c.copy);
      for (int k = 0; k < pilot_profile_c::KILL_COUNTERS; ++k)
        _profile.setKillCounter(p, k, i32(at + 12 + 4 * size_t(k)), c.copy);
    }
    for (int m = 0; m < pilot_profile_c::MISSIONS; ++m) {
      // Both outcomes are applied, because the profile passed in may already hold disabled
      // missions or planes that this header has enabled.
      if (bytes_[c.missions + size_t(m)]) _profile.disableMission(m, c.copy);
      else _profile.enableMission(m, c.copy);
      for (int p = 0; p < pilot_profile_c::PLANES; ++p) {
        if (bytes_[c.planes + size_t(m * pilot_profile_c::PLANES + p)]) _profile.disablePlaneInMission(m, p, c.copy);
        else _profile.enablePlaneInMission(m, p, c.copy);
      }
    }
    for (int i = 0; i < pilot_profile_c::GLOBALS; ++i) {
      const uint32_t bits = u32(c.floats + 4 * size_t(i));
      float value;
      std::memcpy(&value, &bits, 4);
      _profile.setFloatGlobal(i, value, c.copy);
      _profile.setBoolGlobal(i, bytes_[c.bools + size_t(i)] != 0, c.copy);
    }
  }
  // The header has no field for this flag, so it is reset here rather than carried over from the
  // profile's earlier state.
  _profile.setAskForSkipLevel(false);
}
