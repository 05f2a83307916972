#include "main/hooks/game_hooks.h"

#include <memory>

#include "app/startup/game_services.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"

std::unique_ptr<app_state_c> createGameLevelState() { return std::make_unique<state_game_c>(level_bridges_s{}); }

void installGameHooks(game_services_c& _services)
{
  _services.setObjectTypeRegistration(registerObjectTypes);
  _services.setLevelStateFactory(createGameLevelState);
}
