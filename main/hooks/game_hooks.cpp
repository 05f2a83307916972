#include "main/hooks/game_hooks.h"

#include "app/startup/game_services.h"
#include "game/mission/object_type_registration.h"

void installGameHooks(game_services_c& _services) { _services.setObjectTypeRegistration(registerGameObjectTypes); }
