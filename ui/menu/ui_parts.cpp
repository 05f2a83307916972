/*
 * Registers factories with the core services, so a part is constructed when its factory runs, not
 * at installation, and the returned unique_ptr passes ownership to whoever called it.
 */
#include "ui/menu/ui_parts.h"

#include "app/startup/game_services.h"
#include "ui/menu/game_menu.h"
#include "ui/menu/ingame_menu.h"
#include "ui/menu/intermission_data.h"
#include "ui/menu/loading_screen.h"

void installUiParts(game_core_services_c& _services, menu_bridges_s _bridges) {
  // The bridges are captured by copy, so the factory can still run after the _bridges parameter is
  // gone.
  _services.setMainMenuFactory(
      [_bridges] { return std::unique_ptr<menu_controller_c>(new game_menu_c(_bridges)); });
  _services.setIngameMenuFactory([] { return std::unique_ptr<core_part_c>(new ingame_menu_c()); });
  _services.setIntermissionDataFactory([] { return std::unique_ptr<core_part_c>(new intermission_data_c()); });
  _services.setLoadingBarFactory([](const string_c& _name, bool _resolved) {
    return std::unique_ptr<loading_bar_c>(new loading_screen_c(_name.c_str(), _resolved));
  });
}

std::unique_ptr<level_ingame_menu_c> makeLevelIngameMenu() {
  return std::unique_ptr<level_ingame_menu_c>(new level_ingame_menu_link_c());
}
