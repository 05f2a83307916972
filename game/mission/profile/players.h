#pragma once
// The pilot-profile manager: the one object through which the menus, the mission scripts and the
// game reach the current pilot profile and the save files. It keeps the profile file up to date
// after every change, saves and loads games in numbered slots, quick-save slots and per-mission
// history files, and carries the campaign forward when a mission is won.
//
// Files live in "<documents>/<application name> savegames": the profile "save000.bin", the slots
// "save%03d.bin", the history files "hsave%04d%03d.bin" (pilot-name hash, mission number) and the
// quick saves "quicksave%03d.bin". Each is a zip archive with the one entry "ala": the 3138-byte
// header and, for a game saved inside a mission, the level's archive image and its seal. Files are
// written under a temporary name and moved over the old one, so a failed write keeps the old file.
// Script slot numbers n address file n + 1; file 0 is the profile.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/core_services.h"
#include "foundation/text/string.h"
#include "game/mission/profile/pilot_profile.h"
#include "game/mission/profile/save_failure.h"
#include "game/mission/profile/save_header.h"
#include "game/mission/profile/save_mac.h"
#include "game/objects/core/level_services.h"

class vfs_c;

// Why a file could not be loaded.
struct load_refusal_s {
  enum reason_e {
    DAMAGED,        // it cannot be read, or fails the header test
    OTHER_VERSION,  // its header is of this game's kind, its version another's
    FOREIGN_KEY,    // its seal is another key's (or it was changed after saving)
    KEY_REFUSED   // this installation's key file is there but refused; keyFile and key say which and why
  };
  reason_e reason = DAMAGED;
  std::string keyFile;
  save_mac_c::key_state_e key = save_mac_c::KEY_READ;
};

// What the manager asks of the rest of the game; a member left empty takes the default noted.
struct players_hooks_s {
  // The number of levels of a level group (the menus' level groups); default: 0.
  std::function<int(const char* _group)> numberOfLevels;
  // The running level's campaign flag; default: the level state's campaignMission.
  std::function<bool()> campaignMission;
  // Whether the running level may be saved; default: the level state's canSave.
  std::function<bool()> levelCanSave;
  // Asks the menu state to show the credits on its next activation; default: the menu state's.
  std::function<void()> requestCredits;
  // Told when a file cannot be loaded, and why; default: the menu state's message dialog.
  std::function<void(const load_refusal_s& _refusal)> loadRefused;
  // Told when Delete leaves a save where it is: _notMoved when it is no save of this game and
  // could not be moved aside, else the system did not remove it; _detail names the file and why.
  // Default: the menu state's notice.
  std::function<void(bool _notMoved, const std::string& _detail)> deleteRefused;
};

class players_c : public pilot_statistics_c, public pilot_profiles_c {
public:
  static constexpr const char* SAVE_FOLDER_SUFFIX = " savegames";
  static constexpr const char* SAVE_FILE_FORMAT = "save%03d.bin";
  static constexpr const char* HISTORY_FILE_FORMAT = "hsave%04d%03d.bin";
  static constexpr const char* QUICKSAVE_FILE_FORMAT = "quicksave%03d.bin";
  static constexpr const char* ENTRY_NAME = "ala";
  static constexpr int PILOT_NAME_HASH_START = 237;
  static constexpr int HISTORY_MISSIONS_MAX = 100;
  // The largest entry of a save file: a larger one is a damaged file when read and is refused
  // when written.
  static constexpr size_t MAX_ENTRY_SIZE = 64u << 20;
  // The largest file a save of MAX_ENTRY_SIZE makes: its entry deflated at worst (a thousandth
  // larger than the entry) and the archive's records. A larger profile or save is no file of this
  // game: it is refused from its size before any of it is read, and kept aside as a damaged one
  // (TOO_LARGE_DAMAGE says why).
  static constexpr int64_t MAX_SAVE_FILE_SIZE = int64_t(MAX_ENTRY_SIZE) + int64_t(MAX_ENTRY_SIZE >> 10) + (64 << 10);
  static constexpr const char* TOO_LARGE_DAMAGE = "it is larger than any save this game writes";

  static const char* const noFolderText;      // "Can't save game! Unable to get save folder path."
  static const char* const writeFailedText;   // "Can't save game! Critical error!"
  static const char* const readFailedText;    // "Can't load game!"
  static const char* const badSaveText;       // "Incompatible or corrupted save!"
  // An in-mission save whose seal does not match this installation's key although its bytes are
  // whole (the archive's checksum passed): sealed with another key, or changed and zipped again.
  static const char* const foreignSaveText;   // "Can't load game! Sealed with another key, or changed after saving."
  // An in-mission save that cannot be checked because this installation's key file is refused.
  static const char* const keyRefusedText;    // "Can't load game! The key file that seals saves is refused."

  // A profile file that cannot be read is kept under the first free name of "save000-damaged.bin",
  // "save000-damaged-2.bin" ... up to this many, and named on the error stream. A save of another
  // version of the game that a new save would replace is kept the same way as
  // "save001-other-version.bin" ...
  static constexpr const char* DAMAGED_PROFILE_SUFFIX = "-damaged";
  static constexpr const char* OTHER_VERSION_SUFFIX = "-other-version";
  static constexpr int DAMAGED_PROFILE_NAMES = 99;
  static constexpr const char* DAMAGED_PROFILE_LINE =
      "pilot profile \"%s\" is damaged (%s); it is kept as \"%s\" and a new pilot profile is started";
  // A damaged profile that cannot be kept aside stays where it is: the game starts with a new
  // pilot profile in memory and writes no profile until the damaged one can be kept aside.
  static constexpr const char* PROFILE_NOT_KEPT_LINE =
      "pilot profile \"%s\" is damaged (%s) and cannot be moved aside; it is left as it is, and the pilot "
      "profile is not written until it is moved away";
  // The save folder cannot be used at start-up: the game runs, and only saving fails.
  static constexpr const char* SAVING_OFF_LINE = "games cannot be saved: the save folder \"%s\" cannot be used (%s)";
  static constexpr const char* DAMAGED_SAVE_LINE = "save \"%s\" is damaged (%s); it is kept as \"%s\"";
  static constexpr const char* OTHER_VERSION_SAVE_LINE =
      "save \"%s\" was written by another version of the game; it is kept as \"%s\"";
  static constexpr const char* SAVE_NOT_KEPT_LINE =
      "save \"%s\" is damaged (%s) and cannot be moved aside; it is not written over";
  static constexpr const char* PROFILE_REFUSED_LINE = "pilot profile \"%s\" cannot be loaded: %s";
  static constexpr const char* LOAD_FAILED_LINE = "save \"%s\" cannot be loaded: %s";
  // Delete left the save where it is (a file that cannot be moved aside has SAVE_NOT_KEPT_LINE).
  static constexpr const char* DELETE_FAILED_LINE = "save \"%s\" cannot be deleted: %s";
  // The three lists a script number n addresses (file n + 1): the save slots (0 to
  // save_slots_max - 1; file 0 is the pilot profile), the quick saves (0 to quicksave_slots_max - 1,
  // at least one, as oldestQuicksaveSlot writes file 1 when fewer are configured) and the missions'
  // history saves (0 to HISTORY_MISSIONS_MAX - 1).
  enum save_list_e { SAVE_LIST, QUICKSAVE_LIST, HISTORY_LIST };
  // A save, load or delete of a number outside its list is refused with the list's error: the lead
  // (SAVE_REFUSED for a save or a delete, LOAD_REFUSED for a load), the number and the list's length.
  static constexpr const char* SAVE_REFUSED = "Can't save game!";
  static constexpr const char* LOAD_REFUSED = "Can't load game!";
  static constexpr const char* SLOT_OUTSIDE_TEXT = "%s Slot %d is outside the save list (%d slots, counted from 0).";
  static constexpr const char* QUICKSAVE_OUTSIDE_TEXT =
      "%s Quick save %d is outside the quick-save list (%d quick saves, counted from 0).";
  static constexpr const char* HISTORY_OUTSIDE_TEXT =
      "%s Mission %d is outside the history list (%d missions, counted from 0).";
  // updateMissionProgression of a group whose missions do not hold the current one: the campaign
  // stays where it is.
  static constexpr const char* PROGRESSION_REFUSED_LINE =
      "updateMissionProgression: the group \"%s\" has %d missions and mission %d is not one of them; the campaign "
      "stays where it is";
  // Why a save that cannot be moved aside stayed, when the folder itself can be written.
  static constexpr const char* NO_FREE_KEEP_NAME = "every name to keep it under is taken";

  // What initialize did with a profile file it could not read.
  struct damaged_profile_s {
    std::string file;    // the profile file's path
    std::string keptAs;  // where its bytes are now; empty when they could not be moved from file
    std::string damage;  // what is wrong with it
  };
  // Why the save folder could not be used at start-up.
  struct saving_off_s {
    std::string folder;
    std::string reason;
  };

  // The one manager, or null.
  static players_c* instance;

  // No profile until initialize. Files go through _disk (null: the plain disk).
  explicit players_c(players_hooks_s _hooks = players_hooks_s(), vfs_c* _disk = nullptr);
  ~players_c() override;
  players_c(const players_c&) = delete;
  players_c& operator=(const players_c&) = delete;

  // --- Life cycle and profile choices.
  // Loads the profile file when it exists and is valid, else writes a reset profile. A profile
  // file that exists but is not valid is first kept under a "-damaged" name; when it cannot be, it
  // stays untouched and the profile is held in memory (PROFILE_NOT_KEPT_LINE) until a write finds
  // that it can be kept aside or is gone. A save folder that cannot be written leaves the reset profile in
  // memory too (SAVING_OFF_LINE): the game runs and only saving fails. A valid profile that the
  // parser refuses fails the start with badSaveText, as loadProfile does, after a line naming the
  // file.
  void initialize() override;
  // The application strings of the notice of a refused key file _key: why it is refused, and what
  // makes it usable (a key of the wrong size is moved away; any other is made the user's alone).
  static void keyRefusalTexts(save_mac_c::key_state_e _key, int& _why, int& _remedy);
  // The damaged profile the last initialize found, once; null when there was none.
  std::unique_ptr<damaged_profile_s> takeDamagedProfile();
  // Why the save folder could not be used at the last initialize, once; null when it could.
  std::unique_ptr<saving_off_s> takeSavingOff();
  // True while a damaged profile that could not be kept aside is left in place: profile writes
  // are held back until it can be kept aside or has been moved away.
  bool isProfileHeld() const { return profileHeld_; }
  // A new profile with these values, not blank, written; the saved flag cleared.
  void createProfile(const wstring_c& _pilotName, const char* _campaign, int _difficulty);
  // A reset profile, written; the saved flag cleared.
  void createDefaultProfile();
  // Reads file 0's header into a reset profile; throws badSaveText on a bad header.
  void loadProfile();
  void setPilotName(const wstring_c& _name);
  // Null counts as empty. Each writes the profile.
  void selectPlane(const char* _plane) override;
  void selectPlane(const string_c& _plane) { selectPlane(_plane.c_str()); }
  void selectPlane2(const char* _plane) { selectPlane(_plane); }
  void selectDecal(const char* _decal);
  // Writes the profile and clears the saved flag.
  void enterMultiplayer();

  // --- Queries.
  pilot_profile_c* getProfile() { return profile_.get(); }
  const string_c& getSelectedPlane() const { return profile_->getSelectedPlane(); }
  int getCurrentMission() const { return profile_->getCurrentMission(); }
  int getDifficultyLevel() const { return profile_->getDifficultyLevel(); }
  bool getMissionStatus() const { return profile_->getMissionSucceeded(); }
  const char* getCampaign2() const { return profile_->getCampaign().c_str(); }
  bool canContinue() const { return !profile_->isBlank(); }
  bool isSaved() const { return saved_; }
  // True while a campaign level runs that is neither over nor won.
  bool canSave() const;

  // --- The tables of the working copy.
  int getPilotsNumber() const { return profile_->getPilotsNumber(PROFILE_WORKING); }
  void setPilotsNumber(int _n) { profile_->setPilotsNumber(_n, PROFILE_WORKING); }
  int getStatus(int _pilot) const { return profile_->getStatus(_pilot, PROFILE_WORKING); }
  void setStatus(int _pilot, int _value) override { profile_->setStatus(_pilot, _value, PROFILE_WORKING); }
  int getRank(int _pilot) const { return profile_->getRank(_pilot, PROFILE_WORKING); }
  void setRank(int _pilot, int _value) { profile_->setRank(_pilot, _value, PROFILE_WORKING); }
  int addRank(int _pilot) { return profile_->addRank(_pilot, PROFILE_WORKING); }
  bool getMedal(int _pilot, int _medal) const { return profile_->getMedal(_pilot, _medal, PROFILE_WORKING); }
  void setMedal(int _pilot, int _medal, bool _on) { profile_->setMedal(_pilot, _medal, _on, PROFILE_WORKING); }
  int getKillCounter(int _pilot, int _counter) const { return profile_->getKillCounter(_pilot, _counter, PROFILE_WORKING); }
  void setKillCounter(int _pilot, int _counter, int _value) {
    profile_->setKillCounter(_pilot, _counter, _value, PROFILE_WORKING);
  }
  int addKillCounter(int _pilot, int _counter) override { return profile_->addKillCounter(_pilot, _counter, PROFILE_WORKING); }
  bool getDisabledMission(int _mission) const { return profile_->getDisabledMission(_mission, PROFILE_WORKING); }
  void enableMission(int _mission) { profile_->enableMission(_mission, PROFILE_WORKING); }
  void disableMission(int _mission) { profile_->disableMission(_mission, PROFILE_WORKING); }
  bool getDisabledPlane(int _mission, int _plane) const { return profile_->getDisabledPlane(_mission, _plane, PROFILE_WORKING); }
  void enablePlaneInMission(int _mission, int _plane) { profile_->enablePlaneInMission(_mission, _plane, PROFILE_WORKING); }
  void disablePlaneInMission(int _mission, int _plane) { profile_->disablePlaneInMission(_mission, _plane, PROFILE_WORKING); }
  float getFloatGlobal(int _index) const { return profile_->getFloatGlobal(_index, PROFILE_WORKING); }
  void setFloatGlobal(int _index, float _value) { profile_->setFloatGlobal(_index, _value, PROFILE_WORKING); }
  bool getBoolGlobal(int _index) const { return profile_->getBoolGlobal(_index, PROFILE_WORKING); }
  void setBoolGlobal(int _index, bool _value) { profile_->setBoolGlobal(_index, _value, PROFILE_WORKING); }
  void confirmPilotsChanges() { profile_->confirmPilots(); }
  void cancelPilotsChanges() override { profile_->cancelPilots(); }
  void confirmGlobalsChanges() { profile_->confirmGlobals(); }
  void cancelGlobalsChanges() override { profile_->cancelGlobals(); }

  // --- Save files. n is a script slot: file n + 1.
  // Writes save file n + 1: the header (in-mission flag set when the profile holds an archive)
  // and the archive's image; sets the saved flag. A slot outside the save list throws
  // SLOT_OUTSIDE_TEXT (refuseOutside) and writes nothing.
  void saveGame(int _n);
  // The same into the quick-save file oldestQuicksaveSlot chooses.
  void quickSave();
  // Load save file n + 1, the history file of mission n + 1, or quick-save file n + 1 into the
  // profile (and its archive when the file was saved inside a mission); set the saved flag. A
  // failure leaves the profile, its archive and the files as they were: it is named on the error
  // stream (LOAD_FAILED_LINE), told to the loadRefused hook and thrown. A number outside its list
  // (save slot -1 would read the profile's own file as a save) is refused (refuseOutside, with
  // LOAD_REFUSED) and nothing is read.
  void loadGame(int _n);
  void historyLoadGame(int _n);
  void quickLoad(int _n);
  // A missing file is no error; a file that is no save of this game is kept aside (deleteFile);
  // a save left where it is goes to the deleteRefused hook. A number outside its list is refused
  // (refuseOutside, with SAVE_REFUSED) and nothing is deleted.
  void deleteSave(int _n);
  void deleteQuicksave(int _n);
  void deleteHistorySave(int _n);
  // A number outside its list has no save (and no file number is computed for it).
  bool saveExists(int _n) const { return inSaveList(_n) && isSaveValid(_n + 1); }
  bool historySaveExists(int _n) const { return inList(HISTORY_LIST, _n) && isHistorySaveValid(_n + 1); }
  bool quicksaveExists(int _n) const { return inList(QUICKSAVE_LIST, _n) && isQuicksaveValid(_n + 1); }
  // Save file n + 1 or quick-save file n + 1 is a save of this game's kind written by another
  // version (its magic is right, its version is not): this game cannot load it.
  bool saveIsOtherVersion(int _n) const;
  bool quicksaveIsOtherVersion(int _n) const;
  // Save file n + 1 passes the version test and was saved inside a mission; false for a slot
  // outside the save list.
  bool isSaveInMission(int _n) const;
  // The highest valid file number: 0..save_slots_max, 1..quicksave_slots_max, missions 100..1;
  // 0 when none.
  int lastSave() const;
  int lastQuicksave() const;
  int lastHistorySave() const;
  // The header of file n + 1, all zero when it is missing or fails the version test, and for a
  // number outside its list.
  save_header_c getSaveHeader(int _n) const {
    return inSaveList(_n) ? readSaveHeaderChecked(getSavePath(_n + 1)) : save_header_c();
  }
  // The header of the profile file (file 0), checked the same way.
  save_header_c getProfileHeader() const { return readSaveHeaderChecked(getSavePath(0)); }
  save_header_c getHistorySaveHeader(int _n) const {
    return inList(HISTORY_LIST, _n) ? readSaveHeaderChecked(getHistorySavePath(_n + 1)) : save_header_c();
  }
  save_header_c getQuicksaveHeader(int _n) const {
    return inList(QUICKSAVE_LIST, _n) ? readSaveHeaderChecked(getQuicksavePath(_n + 1)) : save_header_c();
  }

  // --- Campaign. Each acts only while the running level is a campaign mission.
  void missionSucceeded();
  void missionFailed();
  // Advances the campaign after a won mission in the level group _group; always false. A group
  // whose missions do not hold the current one leaves the campaign where it is, with
  // PROGRESSION_REFUSED_LINE once.
  bool updateMissionProgression(const char* _group);
  // The core's call: the profile's own campaign as the group.
  void updateMissionProgression() override;

  // --- Files.
  // Throws noFolderText when the documents folder cannot be found.
  std::string getSaveFolder() const;
  std::string getSavePath(int _file) const;
  std::string getHistorySavePath(int _mission) const;
  std::string getQuicksavePath(int _file) const;
  static int pilotNameHash(const wstring_c& _name);
  // Makes the save folder when it is missing. Throws save_failure_c (writeFailedText, the folder
  // and why) when it is not a folder or cannot be made.
  void ensureSaveFolder() const;
  // Writes the profile: the header to file 0 and to the history file of the current mission.
  // Nothing while a damaged profile is held in place and cannot be kept aside yet, or while the
  // save folder found unusable at start-up still is (the start said why).
  void writeProfile();
  // Ensure the folder, then write save file _file, quick-save file _file, or the header alone as
  // the history file of the current mission.
  void writeSave(int _file, const uint8_t* _data, size_t _size) const;
  void writeQuicksave(int _file, const uint8_t* _data, size_t _size) const;
  void writeHistorySave(const save_header_c& _header) const;
  // Whether the file is there at all (no header test); false without a save folder.
  bool saveFileExists(int _file) const;
  bool historySaveFileExists(int _mission) const;
  bool quicksaveFileExists(int _file) const;
  // Checks a header and copies it into the current profile (save_header_c::parse).
  void parseSaveHeader(const save_header_c& _header) { _header.parse(*profile_); }
  bool isSaveValid(int _file) const;
  bool isHistorySaveValid(int _mission) const;
  bool isQuicksaveValid(int _file) const;
  // The file to take the next quick save.
  int oldestQuicksaveSlot() const;
  // The length of a list (save_list_e) and whether script number _n is in it: 0 <= _n < length.
  static int listLength(save_list_e _list);
  static bool inList(save_list_e _list, int _n) { return _n >= 0 && _n < listLength(_list); }
  static bool inSaveList(int _n) { return inList(SAVE_LIST, _n); }
  // Throws the list's error (SLOT_OUTSIDE_TEXT ...) led by _lead when _n is outside the list;
  // nothing else is done, so a caller checks before any work.
  static void refuseOutside(save_list_e _list, int _n, const char* _lead);

private:
  void writeSaveHeader(save_header_c& _header, uint32_t _inMission) const;
  // The header and, with an archive, its image and seal.
  std::vector<uint8_t> buildSave() const;
  void writeSaveFile(const std::string& _path, const uint8_t* _data, size_t _size) const;
  std::vector<uint8_t> readSaveFile(const std::string& _path) const;
  // Fills _header from the file; false (the header untouched) when it cannot be read.
  bool readSaveFileHeader(const std::string& _path, save_header_c& _header) const;
  save_header_c readSaveHeaderChecked(const std::string& _path) const;
  bool fileExists(const std::string& _path) const;
  // True when the file is larger than MAX_SAVE_FILE_SIZE (its size read without opening it).
  bool isTooLargeForASave(const std::string& _path) const;
  void loadFile(const std::string& _path);
  // The checks and the reading of loadFile, up to the change of the profile; _refusal says why
  // when the file is refused.
  void readIntoProfile(const std::string& _path, load_refusal_s& _refusal);
  // What makes a save file fail the validity test, in words.
  std::string saveDamage(const std::string& _path) const;
  void keepDamagedProfile();
  // Moves _file to the first free name with _suffix ("-damaged"); false, the file untouched, when
  // none is free or the move fails.
  bool keepAside(const std::string& _file, std::string& _keptAs, const char* _suffix = DAMAGED_PROFILE_SUFFIX) const;
  bool isOtherVersion(const std::string& _path) const;
  // The header write of the profile, throwing as writeSave does.
  void writeProfileFiles();
  // Keeps the held damaged profile aside when it now can be (or finds it gone): true when the
  // profile may be written again.
  bool releaseHeldProfile();
  // A file at _path that is no save of this game is kept aside before a save replaces it, with
  // DAMAGED_SAVE_LINE; when it cannot be, SAVE_NOT_KEPT_LINE and the write fails.
  void keepDamagedSave(const std::string& _path) const;
  // Deletes the save at _path. A file there that is no save of this game (damaged, or another
  // version's) is kept aside as a save made into its slot keeps it, not deleted: the slot is
  // free afterwards and its bytes stay; when it cannot be moved aside it is left as it is. A save
  // left where it is is told to the deleteRefused hook.
  void deleteFile(const std::string& _path) const;
  bool isCampaignMission() const;

  players_hooks_s hooks_;
  std::unique_ptr<vfs_c> ownDisk_;
  vfs_c* disk_;
  std::unique_ptr<pilot_profile_c> profile_;
  std::unique_ptr<damaged_profile_s> damagedProfile_;
  std::unique_ptr<saving_off_s> savingOff_;
  bool savingOffTold_ = false;
  // PROGRESSION_REFUSED_LINE was written (once for the players' life).
  bool progressionRefusedTold_ = false;
  bool profileHeld_ = false;
  bool saved_ = false;
};
