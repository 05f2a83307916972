#include "game/mission/profile/players.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "app/core/menu_state.h"
#include "app/startup/startup_config.h"
#include "foundation/fs/path.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/fs/zip_fs.h"
#include "foundation/save/save_archive.h"
#include "foundation/text/told_line.h"
#include "game/mission/profile/save_mac.h"
#include "game/mission/state_game.h"
#include "platform/system/system.h"

const char* const players_c::noFolderText = "Can't save game! Unable to get save folder path.";
const char* const players_c::writeFailedText = "Can't save game! Critical error!";
const char* const players_c::readFailedText = "Can't load game!";
const char* const players_c::badSaveText = save_header_c::badHeaderText;
const char* const players_c::foreignSaveText = "Can't load game! Sealed with another key, or changed after saving.";
const char* const players_c::keyRefusedText = "Can't load game! The key file that seals saves is refused.";

players_c* players_c::instance = nullptr;

namespace {

// The lines of the pilot profile and the saves (a damaged file kept aside, a save or delete that
// failed, a script's refused progression): each told once, a few a second, so that a script that
// asks again and again for what fails writes one line.
told_lines_c& profileLines()
{
  static told_lines_c lines("pilot profile and saves", std::cerr);
  return lines;
}

std::string fileName(const char* _format, int _a, int _b = 0) {
  char name[64];
  std::snprintf(name, sizeof name, _format, _a, _b);
  return name;
}

// A file test that never throws: the folder may be unknown.
template <class F>
bool quietly(F _test) {
  try {
    return _test();
  } catch (const std::exception&) {
    return false;
  }
}

std::string folderOf(const std::string& _path) {
  const size_t slash = _path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : _path.substr(0, slash);
}

// A header of this game's kind that another version wrote: this one cannot load it.
bool ofOtherVersion(const save_header_c& _header) { return _header.hasMagic() && !_header.passesVersionTest(); }

// Why files cannot be written into _folder, in words: the system's reason when the folder cannot
// be written to, else _otherwise.
std::string whyNotWritable(const std::string& _folder, const std::string& _otherwise) {
  struct stat st;
  if (::stat(_folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (::access(_folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return _otherwise;
}

}  // namespace

players_c::players_c(players_hooks_s _hooks, vfs_c* _disk) : hooks_(std::move(_hooks)), disk_(_disk) {
  if (!disk_) {
    // The save files' own disk; it never becomes the process's current file system.
    vfs_c* current = vfs_c::getCurrent();
    ownDisk_.reset(new win32_fs_c);
    vfs_c::setCurrent(current);
    disk_ = ownDisk_.get();
  }
  if (!hooks_.campaignMission)
    hooks_.campaignMission = [] { return state_game_c::instance && state_game_c::instance->isCampaignMission(); };
  if (!hooks_.levelCanSave) hooks_.levelCanSave = [] { return state_game_c::instance && state_game_c::instance->canSave(); };
  if (!hooks_.requestCredits)
    hooks_.requestCredits = [] {
      if (state_menu_c* menu = state_menu_c::instance()) menu->requestCredits();
    };
  if (!hooks_.loadRefused)
    hooks_.loadRefused = [](const load_refusal_s& _refusal) {
      state_menu_c* menu = state_menu_c::instance();
      if (!menu) return;
      switch (_refusal.reason) {
        case load_refusal_s::DAMAGED: menu->showLoadRefused(state_menu_c::REFUSED_DAMAGED); break;
        case load_refusal_s::OTHER_VERSION: menu->showLoadRefused(state_menu_c::REFUSED_OTHER_VERSION); break;
        case load_refusal_s::FOREIGN_KEY: menu->showLoadRefused(state_menu_c::REFUSED_FOREIGN_KEY); break;
        case load_refusal_s::KEY_REFUSED: {
          int why = 0, remedy = 0;
          keyRefusalTexts(_refusal.key, why, remedy);
          menu->showKeyRefused(_refusal.keyFile.c_str(), why, remedy);
          break;
        }
      }
    };
  if (!hooks_.deleteRefused)
    hooks_.deleteRefused = [](bool _notMoved, const std::string& _detail) {
      if (state_menu_c* menu = state_menu_c::instance()) menu->showDeleteRefused(_notMoved, _detail.c_str());
    };
  instance = this;
}

players_c::~players_c() {
  profile_.reset();
  if (instance == this) instance = nullptr;
}

// --- Life cycle and profile choices.

void players_c::initialize() {
  profile_.reset();
  saved_ = false;
  damagedProfile_.reset();
  savingOff_.reset();
  savingOffTold_ = false;
  profileHeld_ = false;
  if (isSaveValid(0)) {
    profile_.reset(new pilot_profile_c);
    try {
      loadProfile();
    } catch (const std::exception& e) {
      profileLines().tell(formatString(PROFILE_REFUSED_LINE, getSavePath(0).c_str(), e.what()));
      throw;
    }
  } else {
    // A profile file that is there but cannot be read is kept under another name before the
    // reset profile takes its place.
    if (saveFileExists(0)) keepDamagedProfile();
    profile_.reset(new pilot_profile_c);
    if (profileHeld_) return;
    // A save folder that cannot be used costs the player the saves, not the game.
    try {
      writeProfileFiles();
    } catch (const std::exception& e) {
      std::unique_ptr<saving_off_s> off(new saving_off_s);
      const save_failure_c* failure = dynamic_cast<const save_failure_c*>(&e);
      off->folder = failure ? failure->place() : std::string("the documents folder");
      off->reason = failure ? failure->reason() : std::string(e.what());
      profileLines().tell(formatString(SAVING_OFF_LINE, off->folder.c_str(), off->reason.c_str()));
      savingOff_ = std::move(off);
    }
  }
}

void players_c::loadProfile() {
  save_header_c header;
  readSaveFileHeader(getSavePath(0), header);
  std::unique_ptr<pilot_profile_c> loaded(new pilot_profile_c);
  header.parse(*loaded);
  profile_ = std::move(loaded);
}

void players_c::keyRefusalTexts(save_mac_c::key_state_e _key, int& _why, int& _remedy) {
  _why = state_menu_c::KEY_WRONG_SIZE_TEXT;
  if (_key == save_mac_c::KEY_NOT_PLAIN) _why = state_menu_c::KEY_NOT_PLAIN_TEXT;
  if (_key == save_mac_c::KEY_NOT_OWNED) _why = state_menu_c::KEY_NOT_OWNED_TEXT;
  if (_key == save_mac_c::KEY_SHARED) _why = state_menu_c::KEY_SHARED_TEXT;
  _remedy = _key == save_mac_c::KEY_WRONG_SIZE ? state_menu_c::KEY_REPLACE_REMEDY : state_menu_c::KEY_PRIVATE_REMEDY;
}

std::unique_ptr<players_c::damaged_profile_s> players_c::takeDamagedProfile() { return std::move(damagedProfile_); }

std::unique_ptr<players_c::saving_off_s> players_c::takeSavingOff() {
  if (!savingOff_ || savingOffTold_) return nullptr;
  savingOffTold_ = true;
  return std::unique_ptr<saving_off_s>(new saving_off_s(*savingOff_));
}

bool players_c::isOtherVersion(const std::string& _path) const {
  save_header_c header;
  return fileExists(_path) && readSaveFileHeader(_path, header) && ofOtherVersion(header);
}

bool players_c::saveIsOtherVersion(int _n) const {
  if (!inSaveList(_n)) return false;
  return quietly([&] { return isOtherVersion(getSavePath(_n + 1)); });
}

bool players_c::quicksaveIsOtherVersion(int _n) const {
  if (!inList(QUICKSAVE_LIST, _n)) return false;
  return quietly([&] { return isOtherVersion(getQuicksavePath(_n + 1)); });
}

std::string players_c::saveDamage(const std::string& _path) const {
  if (isTooLargeForASave(_path)) return TOO_LARGE_DAMAGE;
  save_header_c header;
  if (!readSaveFileHeader(_path, header)) return "it cannot be read as a save file";
  if (!header.hasMagic()) return "its header does not start with \"" + std::string(save_header_c::MAGIC) + "\"";
  return "its header's version is not that of this game";
}

bool players_c::keepAside(const std::string& _file, std::string& _keptAs, const char* _suffix) const {
  // The first free name of "save000-damaged.bin", "save000-damaged-2.bin", ...: a file kept
  // earlier is never replaced. A hard link takes the name only when it is free; a file system
  // without hard links gets a rename to a name seen to be free.
  const std::string stem = _file.substr(0, _file.size() - std::strlen(".bin"));
  for (int n = 1; n <= DAMAGED_PROFILE_NAMES; ++n) {
    _keptAs = stem + _suffix + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".bin";
    if (::link(_file.c_str(), _keptAs.c_str()) == 0) {
      if (::unlink(_file.c_str()) == 0) return true;
      ::unlink(_keptAs.c_str());
      return false;
    }
    if (errno == EEXIST) continue;
    struct stat st;
    if (::lstat(_keptAs.c_str(), &st) == 0) continue;
    return errno == ENOENT && ::rename(_file.c_str(), _keptAs.c_str()) == 0;
  }
  return false;
}

void players_c::keepDamagedProfile() {
  std::unique_ptr<damaged_profile_s> damaged(new damaged_profile_s);
  damaged->file = getSavePath(0);
  damaged->damage = saveDamage(damaged->file);
  // A profile that cannot be kept is not overwritten either: it stays where it is, and the new
  // profile lives in memory until the player makes a pilot.
  if (keepAside(damaged->file, damaged->keptAs)) {
    profileLines().tell(formatString(DAMAGED_PROFILE_LINE, damaged->file.c_str(), damaged->damage.c_str(), damaged->keptAs.c_str()));
  } else {
    damaged->keptAs.clear();
    profileHeld_ = true;
    profileLines().tell(formatString(PROFILE_NOT_KEPT_LINE, damaged->file.c_str(), damaged->damage.c_str()));
  }
  damagedProfile_ = std::move(damaged);
}

void players_c::keepDamagedSave(const std::string& _path) const {
  if (!fileExists(_path)) return;
  save_header_c header;
  if (readSaveFileHeader(_path, header) && header.hasMagic() && header.passesVersionTest()) return;
  const bool otherVersion = header.hasMagic();
  const std::string damage = saveDamage(_path);
  std::string keptAs;
  if (!keepAside(_path, keptAs, otherVersion ? OTHER_VERSION_SUFFIX : DAMAGED_PROFILE_SUFFIX)) {
    profileLines().tell(formatString(SAVE_NOT_KEPT_LINE, _path.c_str(), damage.c_str()));
    throw save_failure_c(writeFailedText, _path, "a file that is no save of this game is in the way and cannot be moved aside");
  }
  if (otherVersion)
    profileLines().tell(formatString(OTHER_VERSION_SAVE_LINE, _path.c_str(), keptAs.c_str()));
  else
    profileLines().tell(formatString(DAMAGED_SAVE_LINE, _path.c_str(), damage.c_str(), keptAs.c_str()));
}

void players_c::createProfile(const wstring_c& _pilotName, const char* _campaign, int _difficulty) {
  profile_.reset(new pilot_profile_c(_pilotName, string_c(_campaign), _difficulty));
  profile_->setBlank(false);
  writeProfile();
  saved_ = false;
}

void players_c::createDefaultProfile() {
  profile_.reset(new pilot_profile_c);
  writeProfile();
  saved_ = false;
}

void players_c::setPilotName(const wstring_c& _name) {
  profile_->setPilotName(_name);
  writeProfile();
}

void players_c::selectPlane(const char* _plane) {
  profile_->setSelectedPlane(string_c(_plane));
  writeProfile();
}

void players_c::selectDecal(const char* _decal) {
  profile_->setSelectedDecal(string_c(_decal));
  writeProfile();
}

void players_c::enterMultiplayer() {
  writeProfile();
  saved_ = false;
}

bool players_c::canSave() const { return hooks_.levelCanSave(); }

bool players_c::isCampaignMission() const { return hooks_.campaignMission(); }

// --- Campaign.

void players_c::missionSucceeded() {
  if (!isCampaignMission()) return;
  profile_->setMissionSucceeded(true);
  profile_->confirmPilots();
  profile_->confirmGlobals();
  writeProfile();
}

void players_c::missionFailed() {
  if (!isCampaignMission()) return;
  profile_->setMissionSucceeded(false);
  profile_->cancelPilots();
  profile_->cancelGlobals();
  writeProfile();
}

bool players_c::updateMissionProgression(const char* _group) {
  if (!isCampaignMission() || !profile_->getMissionSucceeded()) return false;
  const int levels = hooks_.numberOfLevels ? hooks_.numberOfLevels(_group ? _group : "") : 0;
  const int last = levels - 1;
  int mission = profile_->getCurrentMission();
  // A group without the current mission (an unknown group, or one shorter than the campaign's)
  // has no next mission: walking on past its end would move the campaign, and the history file
  // written with it, one new mission a call without bound.
  if (mission < 0 || mission > last) {
    if (!progressionRefusedTold_) {
      progressionRefusedTold_ = true;
      profileLines().tell(formatString(PROGRESSION_REFUSED_LINE, toldText(_group).c_str(), levels, mission));
    }
    return false;
  }
  if (mission == last) {
    hooks_.requestCredits();
  } else {
    // Missions past the table are never disabled, so the walk ends.
    do {
      ++mission;
    } while (mission != last && profile_->getDisabledMission(mission, PROFILE_WORKING));
    if (mission == last && profile_->getDisabledMission(mission, PROFILE_WORKING)) hooks_.requestCredits();
    profile_->setCurrentMission(mission);
  }
  profile_->setMissionSucceeded(false);
  writeProfile();
  return false;
}

void players_c::updateMissionProgression() { updateMissionProgression(profile_->getCampaign().c_str()); }

// --- Saving and loading.

void players_c::writeSaveHeader(save_header_c& _header, uint32_t _inMission) const {
  _header.write(*profile_, _inMission, getLocalTime());
}

std::vector<uint8_t> players_c::buildSave() const {
  const bool inMission = profile_->hasArchive();
  save_header_c header;
  writeSaveHeader(header, inMission ? 1 : 0);
  std::vector<uint8_t> data(header.data(), header.data() + save_header_c::SIZE);
  if (inMission) {
    save_archive_c& archive = profile_->getArchive();
    data.resize(save_header_c::SIZE + archive.getImageSize());
    data.resize(save_header_c::SIZE + archive.writeImage(data.data() + save_header_c::SIZE));
    const std::vector<uint8_t> tag = save_mac_c::seal(data.data(), data.size());
    data.insert(data.end(), tag.begin(), tag.end());
  }
  return data;
}

int players_c::listLength(save_list_e _list) {
  switch (_list) {
    case SAVE_LIST: return startup_config_c::get().getSaveSlotsMax();
    case QUICKSAVE_LIST: return std::max(1, startup_config_c::get().getQuickSaveSlotsMax());
    case HISTORY_LIST: return HISTORY_MISSIONS_MAX;
  }
  return 0;
}

// A number outside its list would name the profile's own file (save slot -1), overflow the file
// number n + 1 (the largest int), or name a file no list shows and nothing bounds (a script
// looping over new slots).
void players_c::refuseOutside(save_list_e _list, int _n, const char* _lead) {
  if (inList(_list, _n)) return;
  const char* text = _list == SAVE_LIST ? SLOT_OUTSIDE_TEXT
                     : _list == QUICKSAVE_LIST ? QUICKSAVE_OUTSIDE_TEXT
                                               : HISTORY_OUTSIDE_TEXT;
  throw std::runtime_error(formatString(text, _lead, _n, listLength(_list)).c_str());
}

void players_c::saveGame(int _n) {
  refuseOutside(SAVE_LIST, _n, SAVE_REFUSED);
  const std::vector<uint8_t> data = buildSave();
  writeSave(_n + 1, data.data(), data.size());
  saved_ = true;
}

void players_c::quickSave() {
  const std::vector<uint8_t> data = buildSave();
  writeQuicksave(oldestQuicksaveSlot(), data.data(), data.size());
  saved_ = true;
}

void players_c::loadFile(const std::string& _path) {
  load_refusal_s refusal;
  try {
    readIntoProfile(_path, refusal);
  } catch (const std::exception& e) {
    profileLines().tell(formatString(LOAD_FAILED_LINE, _path.c_str(), e.what()));
    hooks_.loadRefused(refusal);
    throw;
  }
  writeProfile();
  saved_ = true;
}

void players_c::readIntoProfile(const std::string& _path, load_refusal_s& _refusal) {
  std::vector<uint8_t> data = readSaveFile(_path);
  if (data.size() < save_header_c::SIZE) throw std::runtime_error(badSaveText);
  save_header_c header;
  std::memcpy(header.data(), data.data(), save_header_c::SIZE);
  // Everything is checked and read into new objects first; the profile changes only once the
  // whole file has been accepted.
  if (!header.isParsable()) {
    if (ofOtherVersion(header)) _refusal.reason = load_refusal_s::OTHER_VERSION;
    throw std::runtime_error(badSaveText);
  }
  std::unique_ptr<save_archive_c> archive;
  if (header.getInMissionFlag() == 1) {
    if (data.size() < save_header_c::SIZE + save_mac_c::TAG_SIZE) throw std::runtime_error(badSaveText);
    // The entry passed its checksum, so its bytes are those written into the archive: a seal that
    // does not match was made with another key (or the file was changed and zipped again). A key
    // file that is there but refused says nothing about the save: the player is told of the key.
    save_mac_c::key_state_e key = save_mac_c::KEY_READ;
    if (!save_mac_c::check(data.data(), data.size(), &key)) {
      if (save_mac_c::isRefused(key)) {
        _refusal.reason = load_refusal_s::KEY_REFUSED;
        _refusal.keyFile = save_mac_c::keyPath();
        _refusal.key = key;
        throw std::runtime_error(keyRefusedText);
      }
      _refusal.reason = load_refusal_s::FOREIGN_KEY;
      throw std::runtime_error(foreignSaveText);
    }
    archive.reset(new save_archive_c);
    archive->readImage(data.data() + save_header_c::SIZE, data.size() - save_header_c::SIZE - save_mac_c::TAG_SIZE);
  }
  // The header is checked whole before it changes the profile.
  parseSaveHeader(header);
  // A save made outside a mission leaves the profile's archive.
  if (archive) profile_->adoptArchive(std::move(archive));
}

void players_c::loadGame(int _n) {
  refuseOutside(SAVE_LIST, _n, LOAD_REFUSED);
  loadFile(getSavePath(_n + 1));
}

void players_c::historyLoadGame(int _n) {
  refuseOutside(HISTORY_LIST, _n, LOAD_REFUSED);
  loadFile(getHistorySavePath(_n + 1));
}

void players_c::quickLoad(int _n) {
  refuseOutside(QUICKSAVE_LIST, _n, LOAD_REFUSED);
  loadFile(getQuicksavePath(_n + 1));
}

void players_c::deleteFile(const std::string& _path) const {
  try {
    keepDamagedSave(_path);
  } catch (const std::exception&) {
    // keepDamagedSave has named the file on the error stream.
    hooks_.deleteRefused(true, _path + ": " + whyNotWritable(folderOf(_path), NO_FREE_KEEP_NAME));
    return;
  }
  if (::unlink(_path.c_str()) == 0 || errno == ENOENT) return;
  const std::string reason = std::strerror(errno);
  profileLines().tell(formatString(DELETE_FAILED_LINE, _path.c_str(), reason.c_str()));
  hooks_.deleteRefused(false, _path + ": " + reason);
}

void players_c::deleteSave(int _n) {
  refuseOutside(SAVE_LIST, _n, SAVE_REFUSED);
  deleteFile(getSavePath(_n + 1));
}

void players_c::deleteQuicksave(int _n) {
  refuseOutside(QUICKSAVE_LIST, _n, SAVE_REFUSED);
  deleteFile(getQuicksavePath(_n + 1));
}

void players_c::deleteHistorySave(int _n) {
  refuseOutside(HISTORY_LIST, _n, SAVE_REFUSED);
  deleteFile(getHistorySavePath(_n + 1));
}

bool players_c::isSaveInMission(int _n) const {
  const save_header_c header = getSaveHeader(_n);
  return header.passesVersionTest() && header.getInMissionFlag() == 1;
}

int players_c::lastSave() const {
  for (int file = startup_config_c::get().getSaveSlotsMax(); file >= 0; --file)
    if (isSaveValid(file)) return file;
  return 0;
}

int players_c::lastQuicksave() const {
  for (int file = startup_config_c::get().getQuickSaveSlotsMax(); file >= 1; --file)
    if (isQuicksaveValid(file)) return file;
  return 0;
}

int players_c::lastHistorySave() const {
  for (int mission = HISTORY_MISSIONS_MAX; mission >= 1; --mission)
    if (isHistorySaveValid(mission)) return mission;
  return 0;
}

int players_c::oldestQuicksaveSlot() const {
  const int count = startup_config_c::get().getQuickSaveSlotsMax();
  if (count < 1) return 1;
  int oldest = 1;
  long long oldestTime = 0;
  for (int file = 1; file <= count; ++file) {
    if (!isQuicksaveValid(file)) return file;
    save_header_c header;
    readSaveFileHeader(getQuicksavePath(file), header);
    const long long time = localTimeToSeconds(header.getTime());
    if (file == 1 || time < oldestTime) {
      oldest = file;
      oldestTime = time;
    }
  }
  return oldest;
}

// --- Files.

std::string players_c::getSaveFolder() const {
  std::string documents;
  if (!getDocumentsFolder(documents)) throw std::runtime_error(noFolderText);
  return normalizePath(documents + "/" + startup_config_c::get().getAppName() + SAVE_FOLDER_SUFFIX);
}

std::string players_c::getSavePath(int _file) const { return getSaveFolder() + "/" + fileName(SAVE_FILE_FORMAT, _file); }

std::string players_c::getHistorySavePath(int _mission) const {
  return getSaveFolder() + "/" + fileName(HISTORY_FILE_FORMAT, pilotNameHash(profile_ ? profile_->getPilotName() : wstring_c()), _mission);
}

std::string players_c::getQuicksavePath(int _file) const {
  return getSaveFolder() + "/" + fileName(QUICKSAVE_FILE_FORMAT, _file);
}

int players_c::pilotNameHash(const wstring_c& _name) {
  unsigned long long sum = PILOT_NAME_HASH_START;
  for (size_t i = 0; i < _name.size(); ++i) sum = (sum + (unsigned long long)_name[i] * (i + 1)) % 1000;
  return int(sum % 1000);
}

void players_c::ensureSaveFolder() const {
  const std::string folder = getSaveFolder();
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw save_failure_c(writeFailedText, folder, "it is a file, not a folder");
  }
  if (::mkdir(folder.c_str(), 0755) == 0) return;
  const int error = errno;
  if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  throw save_failure_c(writeFailedText, folder, std::string("it cannot be made: ") + std::strerror(error));
}

void players_c::writeProfile() {
  if (profileHeld_ && !releaseHeldProfile()) return;
  if (savingOff_) {
    // The folder the start found unusable: tried again, and when it now works saving is on.
    try {
      writeProfileFiles();
      savingOff_.reset();
    } catch (const std::exception&) {
    }
    return;
  }
  writeProfileFiles();
}

bool players_c::releaseHeldProfile() {
  // The damaged profile the start left in place is never written over: it is kept aside as soon as
  // a name is free (or it has been moved away), and until then the profile lives in memory.
  const std::string file = getSavePath(0);
  std::string keptAs;
  if (fileExists(file)) {
    const std::string damage = saveDamage(file);
    if (!keepAside(file, keptAs)) return false;
    profileLines().tell(formatString(DAMAGED_PROFILE_LINE, file.c_str(), damage.c_str(), keptAs.c_str()));
  }
  profileHeld_ = false;
  return true;
}

void players_c::writeProfileFiles() {
  save_header_c header;
  writeSaveHeader(header, 0);
  writeSave(0, header.data(), save_header_c::SIZE);
  writeHistorySave(header);
}

void players_c::writeSave(int _file, const uint8_t* _data, size_t _size) const {
  ensureSaveFolder();
  writeSaveFile(getSavePath(_file), _data, _size);
}

void players_c::writeQuicksave(int _file, const uint8_t* _data, size_t _size) const {
  ensureSaveFolder();
  writeSaveFile(getQuicksavePath(_file), _data, _size);
}

void players_c::writeHistorySave(const save_header_c& _header) const {
  // Only the missions the history list reads have a file: a current mission outside it (a
  // loaded profile's) writes none.
  const int mission = profile_->getCurrentMission();
  if (mission < 0 || mission >= HISTORY_MISSIONS_MAX) return;
  ensureSaveFolder();
  writeSaveFile(getHistorySavePath(profile_->getCurrentMission() + 1), _header.data(), save_header_c::SIZE);
}

bool players_c::fileExists(const std::string& _path) const {
  struct stat st;
  return ::stat(_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool players_c::isTooLargeForASave(const std::string& _path) const {
  struct stat st;
  return ::stat(_path.c_str(), &st) == 0 && int64_t(st.st_size) > MAX_SAVE_FILE_SIZE;
}

bool players_c::readSaveFileHeader(const std::string& _path, save_header_c& _header) const {
  if (isTooLargeForASave(_path)) return false;
  try {
    zip_fs_c zip(_path.c_str(), zip_fs_c::zip_read, nullptr, disk_);
    const int handle = zip.open(ENTRY_NAME, mode_read);
    save_header_c read;
    // What the entry holds of the header: all of it, or all of a shorter entry.
    const int expected = std::min(int(save_header_c::SIZE), zip.size(handle));
    int got = 0;
    while (got < expected) {
      const int n = zip.read(handle, read.data() + got, expected - got);
      if (n <= 0) break;
      got += n;
    }
    zip.close(handle);
    // Less than the entry holds: its end failed the archive's check (the reader delivers nothing of
    // a member whose CRC does not match), so the file is damaged, whatever its first bytes say.
    if (got < expected) return false;
    // A shorter entry fills what it holds, the rest of the header stays as it was.
    std::memcpy(_header.data(), read.data(), size_t(got));
    return got > 0;
  } catch (const std::exception&) {
    return false;
  }
}

save_header_c players_c::readSaveHeaderChecked(const std::string& _path) const {
  save_header_c header;
  readSaveFileHeader(_path, header);
  if (!header.passesVersionTest()) header.clear();
  return header;
}

namespace {

// The save disk as the zip writer sees it while it writes a temporary file: every file it creates
// is a new file of this process (on the folder file system), so a file or link planted under the
// temporary's name is refused, never written through.
class new_files_disk_c : public vfs_c {
public:
  explicit new_files_disk_c(vfs_c* _disk) : disk_(_disk) {}
  int open(const char* _path, int _mode) override {
    return disk_->open(_path, (_mode & mode_write) ? _mode | win32_fs_c::mode_new_file : _mode);
  }
  void close(int _handle) override { disk_->close(_handle); }
  int size(int _handle) override { return disk_->size(_handle); }
  int tell(int _handle) override { return disk_->tell(_handle); }
  int seek(int _handle, int _offset, int _origin) override { return disk_->seek(_handle, _offset, _origin); }
  int read(int _handle, void* _buffer, int _count) override { return disk_->read(_handle, _buffer, _count); }
  int write(int _handle, const void* _buffer, int _count) override { return disk_->write(_handle, _buffer, _count); }
  void flush(int _handle) override { disk_->flush(_handle); }

private:
  vfs_c* disk_;
};

}  // namespace

bool players_c::saveFileExists(int _file) const {
  return quietly([&] { return fileExists(getSavePath(_file)); });
}

bool players_c::historySaveFileExists(int _mission) const {
  return quietly([&] { return fileExists(getHistorySavePath(_mission)); });
}

bool players_c::quicksaveFileExists(int _file) const {
  return quietly([&] { return fileExists(getQuicksavePath(_file)); });
}

bool players_c::isSaveValid(int _file) const {
  return quietly([&] {
    save_header_c header;
    return saveFileExists(_file) && readSaveFileHeader(getSavePath(_file), header) && header.isValidSave();
  });
}

bool players_c::isHistorySaveValid(int _mission) const {
  return quietly([&] {
    save_header_c header;
    return historySaveFileExists(_mission) && readSaveFileHeader(getHistorySavePath(_mission), header) &&
           header.isValidSave();
  });
}

bool players_c::isQuicksaveValid(int _file) const {
  return quietly([&] {
    save_header_c header;
    return quicksaveFileExists(_file) && readSaveFileHeader(getQuicksavePath(_file), header) &&
           header.passesVersionTest();
  });
}

void players_c::writeSaveFile(const std::string& _path, const uint8_t* _data, size_t _size) const {
  // Written whole under a temporary name in the same folder, then moved over the old file: a
  // failed write leaves the old file as it was.
  const std::string temporary = _path + ".tmp";
  try {
    // An entry larger than a load accepts would replace a good file by one that cannot be loaded.
    if (_size > MAX_ENTRY_SIZE) throw std::runtime_error(writeFailedText);
    // What is left under the temporary's name (a write cut short, or a link someone put there) is
    // removed, the link itself and never what it points to; the temporary is then made new.
    ::unlink(temporary.c_str());
    int written = 0;
    {
      new_files_disk_c newFiles(disk_);
      zip_fs_c zip(temporary.c_str(), zip_fs_c::zip_write, nullptr, &newFiles);
      const int handle = zip.open(ENTRY_NAME, mode_write);
      written = zip.write(handle, _data, int(_size));
      zip.close(handle);
      zip.finish();
    }
    if (written != int(_size)) throw std::runtime_error(writeFailedText);
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(writeFailedText);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) throw std::runtime_error(writeFailedText);
    // A file in the way that is no save of this game (damaged, or another game's) is kept aside
    // rather than replaced: a slot that reads as free may still hold what a player wants back.
    keepDamagedSave(_path);
    // The folder took the temporary: what refuses the rename is the file's place itself (a folder
    // of that name, say), so the failure names the file.
    if (::rename(temporary.c_str(), _path.c_str()) != 0)
      throw save_failure_c(writeFailedText, _path, std::strerror(errno));
  } catch (const save_failure_c&) {
    ::unlink(temporary.c_str());
    throw;
  } catch (const std::exception& e) {
    ::unlink(temporary.c_str());
    const std::string what = e.what();
    throw save_failure_c(writeFailedText, folderOf(_path),
                         whyNotWritable(folderOf(_path), what == writeFailedText ? "the file could not be written" : what));
  }
}

std::vector<uint8_t> players_c::readSaveFile(const std::string& _path) const {
  std::vector<uint8_t> data;
  if (isTooLargeForASave(_path)) throw std::runtime_error(readFailedText);
  try {
    zip_fs_c zip(_path.c_str(), zip_fs_c::zip_read, nullptr, disk_);
    const int handle = zip.open(ENTRY_NAME, mode_read);
    const int size = zip.size(handle);
    if (size < 0 || size_t(size) > MAX_ENTRY_SIZE) throw std::runtime_error(readFailedText);
    data.resize(size_t(size));
    int got = 0;
    while (got < size) {
      const int n = zip.read(handle, data.data() + got, size - got);
      if (n <= 0) break;
      got += n;
    }
    zip.close(handle);
    if (got < size) throw std::runtime_error(readFailedText);
  } catch (const std::exception&) {
    throw std::runtime_error(readFailedText);
  }
  return data;
}
