#pragma once
// Installs into the start-up services what the game's libraries supply: the registration of the
// game-object classes and the level state.

#include <memory>

class app_state_c;
class game_services_c;

// The game's level state with the parts built so far.
std::unique_ptr<app_state_c> createGameLevelState();
void installGameHooks(game_services_c& _services);
