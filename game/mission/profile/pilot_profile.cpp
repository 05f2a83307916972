/*
 * Keeps the campaign state of one player in two parallel copies, picked by the caller on each
 * table access. Range checks guard the table indexes, so a bad pilot, mission or global number
 * does no harm, but the copy argument itself is not checked. The confirm and cancel methods move
 * whole tables between the copies. The save archive is separate from both and exists only from its
 * first request or adoption until it is dropped or the profile is reset.
 */
#include "game/mission/profile/pilot_profile.h"

#include "app/object/app_object.h"
#include "app/startup/startup_config.h"
#include "foundation/save/save_archive.h"

namespace {

// Gives an empty name when there is no application or it finds no such string.
wstring_c applicationString(int _id) {
  const app_c* app = app_c::getInstance();
  const char16_t* text = app ? app->findString(_id) : nullptr;
  return text ? wstring_c(text) : wstring_c();
}

pilot_profile_c::string_source_t stringSource = applicationString;

}  // namespace

// Shared by all profiles and read only in reset, so names already set do not change. Null brings
// back the application's strings.
void pilot_profile_c::setStringSource(string_source_t _source) { stringSource = _source ? _source : applicationString; }

pilot_profile_c::pilot_profile_c() { reset(); }

pilot_profile_c::pilot_profile_c(const wstring_c& _pilotName, const string_c& _campaign, int _difficulty) {
  // Has to come first, since reset would overwrite the three values. The profile still counts as
  // blank until setBlank(false).
  reset();
  pilotName_ = _pilotName;
  campaign_ = _campaign;
  difficulty_ = _difficulty;
}

// Defined here because the header only declares save_archive_c, and deleting the archive needs the
// complete type.
pilot_profile_c::~pilot_profile_c() = default;

void pilot_profile_c::reset() {
  campaign_.clear();
  pilotName_ = stringSource(DEFAULT_PILOT_NAME_STRING);
  currentMission_ = 0;
  difficulty_ = DEFAULT_DIFFICULTY;
  selectedPlane_ = startup_config_c::get().getDefaultPlayerPlane();
  selectedDecal_.clear();
  missionSucceeded_ = false;
  blank_ = true;
  askForSkipLevel_ = true;
  // The member initialisers of copy_s supply the start values, including the one pilot.
  copies_[PROFILE_WORKING] = copy_s();
  copies_[PROFILE_CONFIRMED] = copy_s();
  archive_.reset();
}

void pilot_profile_c::setPilotsNumber(int _number, profile_copy_e _copy) {
  // 0 becomes 1 and 20 becomes 17. The number does not limit the other tables: pilot 16 can be
  // read and written even while it is 1.
  copies_[_copy].pilots = _number < 1 ? 1 : (_number > MAX_PILOTS ? MAX_PILOTS : _number);
}

// Since setStatus ignores negative values, -1 can only mean a pilot outside the table.
int pilot_profile_c::getStatus(int _pilot, profile_copy_e _copy) const {
  return isPilot(_pilot) ? copies_[_copy].pilot[_pilot].status : -1;
}

void pilot_profile_c::setStatus(int _pilot, int _value, profile_copy_e _copy) {
  if (isPilot(_pilot) && _value >= 0) copies_[_copy].pilot[_pilot].status = _value;
}

int pilot_profile_c::getRank(int _pilot, profile_copy_e _copy) const {
  return isPilot(_pilot) ? copies_[_copy].pilot[_pilot].rank : -1;
}

void pilot_profile_c::setRank(int _pilot, int _value, profile_copy_e _copy) {
  if (isPilot(_pilot) && _value >= 0) copies_[_copy].pilot[_pilot].rank = _value;
}

namespace {

// One more, staying at the largest value rather than overflowing.
int32_t increment(int32_t& _value) {
  if (_value < INT32_MAX) ++_value;
  return _value;
}

}  // namespace

int pilot_profile_c::addRank(int _pilot, profile_copy_e _copy) {
  if (!isPilot(_pilot)) return -1;
  return increment(copies_[_copy].pilot[_pilot].rank);
}

bool pilot_profile_c::getMedal(int _pilot, int _medal, profile_copy_e _copy) const {
  if (!isPilot(_pilot) || _medal < 0 || _medal >= MEDALS) return false;
  // Medal n is bit n: with mask 5 (binary 101), medals 0 and 2 are held and medal 1 is not.
  return (copies_[_copy].pilot[_pilot].medals >> _medal) & 1u;
}

void pilot_profile_c::setMedal(int _pilot, int _medal, bool _on, profile_copy_e _copy) {
  if (!isPilot(_pilot) || _medal < 0 || _medal >= MEDALS) return;
  uint32_t& mask = copies_[_copy].pilot[_pilot].medals;
  // The one is unsigned so that medal 31 can use the top bit without shifting into a sign.
  const uint32_t bit = uint32_t(1) << _medal;
  mask = _on ? (mask | bit) : (mask & ~bit);
}

uint32_t pilot_profile_c::getMedalMask(int _pilot, profile_copy_e _copy) const {
  return isPilot(_pilot) ? copies_[_copy].pilot[_pilot].medals : 0u;
}

void pilot_profile_c::setMedalMask(int _pilot, uint32_t _mask, profile_copy_e _copy) {
  if (isPilot(_pilot)) copies_[_copy].pilot[_pilot].medals = _mask;
}

int pilot_profile_c::getKillCounter(int _pilot, int _counter, profile_copy_e _copy) const {
  if (!isPilot(_pilot) || _counter < 0 || _counter >= KILL_COUNTERS) return -1;
  return copies_[_copy].pilot[_pilot].kills[_counter];
}

void pilot_profile_c::setKillCounter(int _pilot, int _counter, int _value, profile_copy_e _copy) {
  if (!isPilot(_pilot) || _counter < 0 || _counter >= KILL_COUNTERS) return;
  // Unlike status and rank, a negative value is stored as given.
  copies_[_copy].pilot[_pilot].kills[_counter] = _value;
}

int pilot_profile_c::addKillCounter(int _pilot, int _counter, profile_copy_e _copy) {
  if (!isPilot(_pilot) || _counter < 0 || _counter >= KILL_COUNTERS) return -1;
  return increment(copies_[_copy].pilot[_pilot].kills[_counter]);
}

// A mission outside the table reads as enabled, which players_c::updateMissionProgression relies
// on to end its walk.
bool pilot_profile_c::getDisabledMission(int _mission, profile_copy_e _copy) const {
  return isMission(_mission) && copies_[_copy].missionDisabled[_mission];
}

void pilot_profile_c::setMissionDisabled(int _mission, bool _disabled, profile_copy_e _copy) {
  if (isMission(_mission)) copies_[_copy].missionDisabled[_mission] = _disabled;
}

// Looks only at the plane's own flag for this mission; whether the mission itself is disabled
// plays no part.
bool pilot_profile_c::getDisabledPlane(int _mission, int _plane, profile_copy_e _copy) const {
  return isMission(_mission) && _plane >= 0 && _plane < PLANES && copies_[_copy].planeDisabled[_mission][_plane];
}

void pilot_profile_c::setPlaneDisabled(int _mission, int _plane, bool _disabled, profile_copy_e _copy) {
  if (isMission(_mission) && _plane >= 0 && _plane < PLANES) copies_[_copy].planeDisabled[_mission][_plane] = _disabled;
}

float pilot_profile_c::getFloatGlobal(int _index, profile_copy_e _copy) const {
  return isGlobal(_index) ? copies_[_copy].floats[_index] : 0.0f;
}

void pilot_profile_c::setFloatGlobal(int _index, float _value, profile_copy_e _copy) {
  if (isGlobal(_index)) copies_[_copy].floats[_index] = _value;
}

bool pilot_profile_c::getBoolGlobal(int _index, profile_copy_e _copy) const {
  return isGlobal(_index) && copies_[_copy].bools[_index];
}

void pilot_profile_c::setBoolGlobal(int _index, bool _value, profile_copy_e _copy) {
  if (isGlobal(_index)) copies_[_copy].bools[_index] = _value;
}

// Copies all 17 pilots, whatever the number of pilots says. Fields are listed one by one, so a new
// field of copy_s must be added here or in copyGlobals, or confirming and cancelling will pass it
// by.
void pilot_profile_c::copyPilots(const copy_s& _from, copy_s& _to) {
  for (int p = 0; p < MAX_PILOTS; ++p) _to.pilot[p] = _from.pilot[p];
  _to.pilots = _from.pilots;
  for (int m = 0; m < MISSIONS; ++m) {
    _to.missionDisabled[m] = _from.missionDisabled[m];
    for (int p = 0; p < PLANES; ++p) _to.planeDisabled[m][p] = _from.planeDisabled[m][p];
  }
}

void pilot_profile_c::copyGlobals(const copy_s& _from, copy_s& _to) {
  for (int i = 0; i < GLOBALS; ++i) {
    _to.floats[i] = _from.floats[i];
    _to.bools[i] = _from.bools[i];
  }
}

// With a kill counter at 3 confirmed and 5 working, confirming leaves 5 in both copies and
// cancelling leaves 3 in both.
void pilot_profile_c::confirmPilots() { copyPilots(copies_[PROFILE_WORKING], copies_[PROFILE_CONFIRMED]); }
void pilot_profile_c::cancelPilots() { copyPilots(copies_[PROFILE_CONFIRMED], copies_[PROFILE_WORKING]); }
void pilot_profile_c::confirmGlobals() { copyGlobals(copies_[PROFILE_WORKING], copies_[PROFILE_CONFIRMED]); }
void pilot_profile_c::cancelGlobals() { copyGlobals(copies_[PROFILE_CONFIRMED], copies_[PROFILE_WORKING]); }

// Asking creates the archive and so makes hasArchive true; test that first when only looking. The
// reference is valid until the archive is dropped, replaced or reset.
save_archive_c& pilot_profile_c::getArchive() {
  if (!archive_) archive_.reset(new save_archive_c);
  return *archive_;
}

void pilot_profile_c::dropArchive() { archive_.reset(); }

// The previous archive is deleted, and a null argument leaves the profile with none.
void pilot_profile_c::adoptArchive(std::unique_ptr<save_archive_c> _archive) { archive_ = std::move(_archive); }

// Answers true once, then false until the flag is set again or the profile is reset.
bool pilot_profile_c::takeAskForSkipLevel() {
  const bool ask = askForSkipLevel_;
  askForSkipLevel_ = false;
  return ask;
}
