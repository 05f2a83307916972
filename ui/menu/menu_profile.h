#pragma once
// The pilot profile as the menu pages reach it.

#include "game/mission/profile/players.h"

namespace menu_profile {

// The players' record when a pilot profile is open; null otherwise.
inline players_c* profilePlayers() {
  players_c* players = players_c::instance;
  return players && players->getProfile() ? players : nullptr;
}

}  // namespace menu_profile
