#pragma once
// Installs into the start-up services what the game's libraries supply: the registration of the
// game-object classes.

class game_services_c;

void installGameHooks(game_services_c& _services);
