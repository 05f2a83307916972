#include "main/hooks/game_hooks.h"

#include <memory>

#include "app/startup/game_services.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "ui/hud/hud.h"

std::unique_ptr<app_state_c> createGameLevelState()
{
  level_bridges_s bridges;
  // Made by the level's activation, when the level is the one instance.
  bridges.makeHud = [] { return std::make_unique<hud_c>(*state_game_c::instance); };
  return std::make_unique<state_game_c>(std::move(bridges));
}

void installGameHooks(game_services_c& _services)
{
  _services.setObjectTypeRegistration(registerObjectTypes);
  _services.setLevelStateFactory(createGameLevelState);
}
