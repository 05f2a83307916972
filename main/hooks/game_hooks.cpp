#include "main/hooks/game_hooks.h"

#include <memory>

#include "app/startup/game_services.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/fx/state_game_fx_level.h"
#include "game/mission/game_level_frame.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "game/mission/terrain/terrain_builder.h"
#include "game/mission/terrain/terrain_images.h"
#include "game/script/game_package.h"
#include "render/d3d9/effect_module.h"
#include "ui/hud/hud.h"
#include "ui/menu/ui_package_support.h"
#include "ui/menu/ui_parts.h"

level_bridges_s createGameLevelBridges()
{
  level_bridges_s bridges;
  bridges.openPackage = [](script_c& _script) { openGamePackage(_script); };
  // Made at activation, when the one level state exists.
  bridges.makeEffects = [] {
    return std::make_unique<fx_manager_c>(std::make_unique<state_game_fx_level_c>(*state_game_c::instance));
  };
  bridges.makeHud = [] { return std::make_unique<hud_c>(*state_game_c::instance); };
  bridges.makeIngameMenu = makeLevelIngameMenu;
  // Water, time-driven scenery, sun flares, rain and the sound environment, each frame.
  bridges.frame = std::make_unique<game_level_frame_c>();
  // Passability maps and the authoring images, on the one level state.
  bridges.services.terrainImages = std::make_unique<terrain_images_c>();
  // Terrain patches and roads cut out of the level's terrain parts.
  bridges.terrain = std::make_unique<terrain_builder_c>();
  return bridges;
}

std::unique_ptr<app_state_c> createGameLevelState() { return std::make_unique<state_game_c>(createGameLevelBridges()); }

void installGameHooks(game_services_c& _services)
{
  // Effects (post effects, water, materials) compile through the renderer's effect compiler.
  installDirect3DEffects();
  _services.setObjectTypeRegistration(registerObjectTypes);
  _services.setLevelStateFactory(createGameLevelState);
  installUiParts(_services.getGameCoreServices());
  addGamePackageOpener(tolua_ui_package_open);
}
