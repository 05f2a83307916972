#pragma once
// The running level's saves over the pilot-profile manager: the script's save into a numbered slot,
// the quick save, and the save archive a loaded game leaves in the profile, which the next
// activation of the level restores. The manager is looked up at each call (players_c::instance).

#include "game/mission/level_bridges.h"

class players_c;

// Thrown when a save is asked for while no pilot-profile manager exists.
extern const char* const noPlayersText;  // "Can't save game! No pilot profile."

// The profile's archive is replaced by a fresh one, the level written into it (full mode), the
// file written by the manager, and the archive released again, also when a step throws. A slot
// outside the save list is refused (players_c::refuseOutside) before any of it.
void saveLevelIntoSlot(state_game_c& _level, int _slot);
void quickSaveLevel(state_game_c& _level);

// The profile holds an archive after a game saved inside a mission was loaded; restoring loads the
// level from it in full mode and dropping deletes it.
class profile_save_archive_c : public level_save_archive_c {
public:
  bool hasPending() const override;
  void restore(state_game_c& _level) override;
  void dropPending() override;
};

// Sets the save, quickSave and archive bridges.
void installProfileSaveBridges(level_bridges_s& _bridges);
