#pragma once
// Installs the player interface's parts into the game's core services: the game menu controller
// as the main menu, the in-game menu, the intermission data and the loading screen as the loading
// bar; and the level's bridge to the in-game menu.

#include <memory>

#include "ui/menu/menu_bridges.h"

class game_core_services_c;
class level_ingame_menu_c;

void installUiParts(game_core_services_c& _services, menu_bridges_s _bridges = menu_bridges_s());

// The level's in-game menu: a link to the one the application core owns.
std::unique_ptr<level_ingame_menu_c> makeLevelIngameMenu();
