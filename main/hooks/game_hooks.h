#pragma once
// Installs into the start-up services what the game's libraries supply: the registration of the
// game-object classes, the level state with the game script package as its package opener, the
// player interface's parts (menus, intermission data, loading screen) and its script package.

#include <memory>

class app_state_c;
class game_services_c;
struct level_bridges_s;

// The parts of the level that the game's libraries supply so far: the game script package opener,
// the effects manager, the heads-up display, the in-game menu and the per-frame services.
level_bridges_s createGameLevelBridges();

// The game's level state with the parts built so far.
std::unique_ptr<app_state_c> createGameLevelState();
void installGameHooks(game_services_c& _services);
