#pragma once
// The player's campaign state: the pilot, campaign, mission, plane and decal, the squadron of 17
// pilots with status, rank, medals and kill counters, the disabled missions and planes and the
// free globals of the mission scripts. Every table is kept twice: the working copy that a mission
// changes and the confirmed copy that only a won mission updates. The profile also owns the save
// archive of the level being saved or loaded.

#include <cstdint>
#include <memory>

#include "foundation/text/string.h"

class save_archive_c;

// Which copy of a table an operation uses (the header of a save file stores copy 1 first).
enum profile_copy_e { PROFILE_WORKING = 0, PROFILE_CONFIRMED = 1 };

class pilot_profile_c {
public:
  static constexpr int MAX_PILOTS = 17;
  static constexpr int KILL_COUNTERS = 12;
  static constexpr int MEDALS = 32;
  static constexpr int MISSIONS = 30;
  static constexpr int PLANES = 10;
  static constexpr int GLOBALS = 16;
  // The application string that names a new pilot.
  static constexpr int DEFAULT_PILOT_NAME_STRING = 180;
  static constexpr int DEFAULT_DIFFICULTY = 1;

  // Where the default pilot name comes from: the application's string table by default.
  using string_source_t = wstring_c (*)(int _id);
  static void setStringSource(string_source_t _source);

  // The start values (see reset).
  pilot_profile_c();
  // The start values, then these three.
  pilot_profile_c(const wstring_c& _pilotName, const string_c& _campaign, int _difficulty);
  ~pilot_profile_c();
  pilot_profile_c(const pilot_profile_c&) = delete;
  pilot_profile_c& operator=(const pilot_profile_c&) = delete;

  // Campaign empty, pilot name string 180, mission 0, difficulty 1, the start-up configuration's
  // default plane, no decal, not succeeded, blank, ask for skipping, one pilot in both copies,
  // every table 0 or false; the archive deleted.
  void reset();

  // --- Tables. Out-of-range arguments read as the neutral value and change nothing.
  int getPilotsNumber(profile_copy_e _copy) const { return copies_[_copy].pilots; }
  // Clamped to 1..17.
  void setPilotsNumber(int _number, profile_copy_e _copy);
  int getStatus(int _pilot, profile_copy_e _copy) const;              // -1 outside
  void setStatus(int _pilot, int _value, profile_copy_e _copy);       // negative ignored
  int getRank(int _pilot, profile_copy_e _copy) const;                // -1 outside
  void setRank(int _pilot, int _value, profile_copy_e _copy);         // negative ignored
  int addRank(int _pilot, profile_copy_e _copy);                      // the new rank, -1 outside
  bool getMedal(int _pilot, int _medal, profile_copy_e _copy) const;
  void setMedal(int _pilot, int _medal, bool _on, profile_copy_e _copy);
  uint32_t getMedalMask(int _pilot, profile_copy_e _copy) const;      // 0 outside
  void setMedalMask(int _pilot, uint32_t _mask, profile_copy_e _copy);
  int getKillCounter(int _pilot, int _counter, profile_copy_e _copy) const;  // -1 outside
  void setKillCounter(int _pilot, int _counter, int _value, profile_copy_e _copy);
  int addKillCounter(int _pilot, int _counter, profile_copy_e _copy);        // -1 outside
  bool getDisabledMission(int _mission, profile_copy_e _copy) const;
  void enableMission(int _mission, profile_copy_e _copy) { setMissionDisabled(_mission, false, _copy); }
  void disableMission(int _mission, profile_copy_e _copy) { setMissionDisabled(_mission, true, _copy); }
  bool getDisabledPlane(int _mission, int _plane, profile_copy_e _copy) const;
  void enablePlaneInMission(int _mission, int _plane, profile_copy_e _copy) { setPlaneDisabled(_mission, _plane, false, _copy); }
  void disablePlaneInMission(int _mission, int _plane, profile_copy_e _copy) { setPlaneDisabled(_mission, _plane, true, _copy); }
  float getFloatGlobal(int _index, profile_copy_e _copy) const;       // 0 outside
  void setFloatGlobal(int _index, float _value, profile_copy_e _copy);
  bool getBoolGlobal(int _index, profile_copy_e _copy) const;         // false outside
  void setBoolGlobal(int _index, bool _value, profile_copy_e _copy);

  // --- Copies. The pilots (status, rank, medals, kill counters), the number of pilots and the
  // mission and plane flags; or the float and bool globals.
  void confirmPilots();  // working to confirmed
  void cancelPilots();   // confirmed to working
  void confirmGlobals();
  void cancelGlobals();

  // --- The archive of the level being saved or loaded: created empty on first request.
  save_archive_c& getArchive();
  void dropArchive();
  // Replaces the archive by one read from a save file.
  void adoptArchive(std::unique_ptr<save_archive_c> _archive);
  bool hasArchive() const { return archive_ != nullptr; }

  // --- Plain values.
  const string_c& getCampaign() const { return campaign_; }
  void setCampaign(const string_c& _campaign) { campaign_ = _campaign; }
  const wstring_c& getPilotName() const { return pilotName_; }
  void setPilotName(const wstring_c& _name) { pilotName_ = _name; }
  int getCurrentMission() const { return currentMission_; }
  void setCurrentMission(int _mission) { currentMission_ = _mission; }
  int getDifficultyLevel() const { return difficulty_; }
  void setDifficultyLevel(int _difficulty) { difficulty_ = _difficulty; }
  const string_c& getSelectedPlane() const { return selectedPlane_; }
  void setSelectedPlane(const string_c& _plane) { selectedPlane_ = _plane; }
  const string_c& getSelectedDecal() const { return selectedDecal_; }
  void setSelectedDecal(const string_c& _decal) { selectedDecal_ = _decal; }
  bool getMissionSucceeded() const { return missionSucceeded_; }
  void setMissionSucceeded(bool _succeeded) { missionSucceeded_ = _succeeded; }
  bool isBlank() const { return blank_; }
  void setBlank(bool _blank) { blank_ = _blank; }
  bool getAskForSkipLevel() const { return askForSkipLevel_; }
  void setAskForSkipLevel(bool _ask) { askForSkipLevel_ = _ask; }
  // Reads and clears the ask-for-skip-level flag.
  bool takeAskForSkipLevel();

private:
  struct pilot_s {
    int32_t status = 0;
    int32_t rank = 0;
    uint32_t medals = 0;
    int32_t kills[KILL_COUNTERS] = {};
  };
  struct copy_s {
    pilot_s pilot[MAX_PILOTS];
    int32_t pilots = 1;
    bool missionDisabled[MISSIONS] = {};
    bool planeDisabled[MISSIONS][PLANES] = {};
    float floats[GLOBALS] = {};
    bool bools[GLOBALS] = {};
  };
  static bool isPilot(int _pilot) { return _pilot >= 0 && _pilot < MAX_PILOTS; }
  static bool isMission(int _mission) { return _mission >= 0 && _mission < MISSIONS; }
  static bool isGlobal(int _index) { return _index >= 0 && _index < GLOBALS; }
  void setMissionDisabled(int _mission, bool _disabled, profile_copy_e _copy);
  void setPlaneDisabled(int _mission, int _plane, bool _disabled, profile_copy_e _copy);
  void copyPilots(const copy_s& _from, copy_s& _to);
  void copyGlobals(const copy_s& _from, copy_s& _to);

  string_c campaign_;
  wstring_c pilotName_;
  int32_t currentMission_ = 0;
  int32_t difficulty_ = DEFAULT_DIFFICULTY;
  string_c selectedPlane_;
  string_c selectedDecal_;
  bool missionSucceeded_ = false;
  bool blank_ = true;
  bool askForSkipLevel_ = true;
  copy_s copies_[2];
  std::unique_ptr<save_archive_c> archive_;
};
