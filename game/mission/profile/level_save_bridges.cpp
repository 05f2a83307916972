/*
 * Joins the level's save and restore calls to the current pilot profile, whose archive is the
 * buffer between them. Both kinds of save run through saveLevel: the level fills the archive, then
 * the manager writes the file from it. Restoring reads an archive that a loaded file left in the
 * same place.
 */
#include "game/mission/profile/level_save_bridges.h"

#include <stdexcept>

#include "foundation/save/save_archive.h"
#include "game/mission/profile/players.h"
#include "game/mission/state_game.h"

const char* const noPlayersText = "Can't save game! No pilot profile.";

namespace {

pilot_profile_c* currentProfile()
{
  return players_c::instance ? players_c::instance->getProfile() : nullptr;
}

template <class W>
void saveLevel(state_game_c& _level, W _write)
{
  players_c* players = players_c::instance;
  pilot_profile_c* profile = currentProfile();
  // A manager without a current profile is refused as well.
  if (!players || !profile) throw std::runtime_error(noPlayersText);
  // Any archive still waiting is discarded, so getArchive below hands the level a new one.
  profile->dropArchive();
  try {
    _level.saveGame(profile->getArchive(), 0);
    _write(*players);
  } catch (...) {
    // A half-written archive left here would make hasPending true and be restored as if it were a
    // loaded game.
    profile->dropArchive();
    throw;
  }
  profile->dropArchive();
}

}  // namespace

void saveLevelIntoSlot(state_game_c& _level, int _slot)
{
  // Refused before the level is written: a level's save may take up to 64 MB of work.
  players_c::refuseOutside(players_c::SAVE_LIST, _slot, players_c::SAVE_REFUSED);
  saveLevel(_level, [_slot](players_c& _players) { _players.saveGame(_slot); });
}

void quickSaveLevel(state_game_c& _level)
{
  saveLevel(_level, [](players_c& _players) { _players.quickSave(); });
}

bool profile_save_archive_c::hasPending() const
{
  const pilot_profile_c* profile = currentProfile();
  return profile && profile->hasArchive();
}

void profile_save_archive_c::restore(state_game_c& _level)
{
  pilot_profile_c* profile = currentProfile();
  if (profile && profile->hasArchive()) _level.loadGame(profile->getArchive(), 0);
}

void profile_save_archive_c::dropPending()
{
  if (pilot_profile_c* profile = currentProfile()) profile->dropArchive();
}

void installProfileSaveBridges(level_bridges_s& _bridges)
{
  _bridges.save = saveLevelIntoSlot;
  _bridges.quickSave = quickSaveLevel;
  _bridges.archive = std::make_unique<profile_save_archive_c>();
}
