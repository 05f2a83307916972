#pragma once
// Installs into the start-up services what the game's libraries supply: the registration of the
// game-object classes, the level state with the game script package as its package opener, the
// pilot-profile manager, the player interface's parts (menus, intermission data, loading screen)
// and its script package.

#include <memory>

#include "ui/menu/menu_bridges.h"

class app_state_c;
class game_services_c;
class pilot_profiles_c;
struct level_bridges_s;

// The parts of the level that the game's libraries supply so far: the game script package opener,
// the effects, the heads-up display, the in-game menu, the per-frame services and the pilot
// profile's plane, name, decal and difficulty, and the saves over the pilot profile.
level_bridges_s createGameLevelBridges();

// The pilot-profile manager, which asks the menus for the number of levels of a group.
std::unique_ptr<pilot_profiles_c> createGamePilotProfiles();

// The menus' view of the pilot profile: its current mission, the ask-to-skip flag, the save
// headers and the pilot name.
menu_bridges_s createGameMenuBridges();

// The game's level state with the parts built so far.
std::unique_ptr<app_state_c> createGameLevelState();
void installGameHooks(game_services_c& _services);
