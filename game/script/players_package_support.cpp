/*
 * Tests the manager before its profile, giving null when either is missing.
 */
#include "game/script/players_package_support.h"

players_c* playersInstance() {
  players_c* players = players_c::instance;
  return players && players->getProfile() ? players : nullptr;
}
