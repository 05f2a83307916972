#include "main/hooks/game_hooks.h"

#include <iostream>
#include <memory>

#include "app/core/application.h"
#include "app/object/app_object.h"
#include "app/startup/game_services.h"
#include "app/startup/startup_config.h"
#include "content/import/model_file.h"
#include "foundation/script/scene_services.h"
#include "foundation/text/told_line.h"
#include "game/ai/creature_formation.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/fx/state_game_fx_level.h"
#include "game/mission/game_level_debug.h"
#include "game/mission/game_level_frame.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/profile/level_save_bridges.h"
#include "game/mission/profile/players.h"
#include "game/mission/sky/border.h"
#include "game/mission/sky/clouds.h"
#include "game/mission/sky/managed_trails.h"
#include "game/mission/state_game.h"
#include "game/mission/terrain/terrain_builder.h"
#include "game/mission/terrain/terrain_images.h"
#include "game/script/game_package.h"
#include "render/d3d9/effect_module.h"
#include "ui/hud/hud.h"
#include "ui/menu/game_menu.h"
#include "ui/menu/ui_package_support.h"
#include "ui/menu/ui_parts.h"

namespace {

// The current profile, or null before the manager has made one.
pilot_profile_c* currentProfile() { return players_c::instance ? players_c::instance->getProfile() : nullptr; }

std::string selectedPlane()
{
  const pilot_profile_c* profile = currentProfile();
  return profile ? std::string(profile->getSelectedPlane()) : startup_config_c::get().getDefaultPlayerPlane();
}

std::string pilotName()
{
  const pilot_profile_c* profile = currentProfile();
  return profile ? std::string(string_c(profile->getPilotName())) : std::string();
}

// The network game the menus set up, on the core's network object.
class game_level_network_c : public level_network_c {
public:
  int getMode() const override
  {
    application_c* core = application_c::getInstance();
    return core ? core->getNetworkSettings().mode : SINGLE;
  }

  std::unique_ptr<level_session_c> createSession(state_game_c& _level) override
  {
    application_c* core = application_c::getInstance();
    network_object_c* network = core ? core->getNetwork() : nullptr;
    GameNetManager* net = network ? network->getNetManager() : nullptr;
    if (!net) throw std::runtime_error(GameNetManager::not_initialized);
    const application_c::network_settings_c& network_settings = core->getNetworkSettings();
    session_settings_s settings;
    settings.mode = network_settings.mode;
    settings.sessionName = network_settings.sessionName;
    settings.maxPlayers = network_settings.maxPlayers;
    // The most players a session made by this machine's menus may seat: a client keeps no more of
    // a host's roster than that, whatever the host claims.
    if (const game_menu_c* menu = game_menu_c::instance()) settings.menuMaxPlayers = menu->getMaxPlayers();
    settings.gameName = network_settings.gameName;
    settings.gameType = network_settings.gameType;
    settings.limitType = network_settings.limitType;
    settings.limit = network_settings.limit;
    settings.address = network_settings.address;
    settings.port = startup_config_c::get().getNetworkPort();
    level_multiplayer_links_s links;
    links.selectedPlane = selectedPlane;
    // The planes of the menus' plane pages: the ones this machine ships and offers.
    links.offeredPlanes = [] {
      std::vector<std::string> planes;
      if (const game_menu_c* menu = game_menu_c::instance())
        for (const auto& plane : menu->planeParams) planes.push_back(std::string(plane.first));
      return planes;
    };
    links.pilotName = pilotName;
    // A missing string is empty: the scoreboard is drawn every frame and must not throw.
    links.localString = [](int _id) {
      const app_c* app = app_c::getInstance();
      const char16_t* text = app ? app->findString(_id) : nullptr;
      return text ? std::string(string_c(wstring_c(text))) : std::string();
    };
    // The session's lines name peers and what they sent; the session counts a flood of drops
    // itself. Each is told as it comes (a peer may join twice), a few a second past a burst.
    links.log = [](const std::string& _line) {
      static told_lines_c lines("network game", std::clog, [] {
        told_lines_c::rules_s rules;
        rules.once = false;
        return rules;
      }());
      lines.tell(_line);
    };
    return std::make_unique<level_multiplayer_c>(_level, *net, settings, std::move(links));
  }
};

}  // namespace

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
  // The hidden debug mode: access code, debug keys, overlays and frame statistics.
  bridges.debug = std::make_unique<game_level_debug_c>();
  // The pilot profile's choices; without a profile, the level's own defaults.
  bridges.selectedPlane = selectedPlane;
  bridges.pilotName = pilotName;
  // Hosted and joined games.
  bridges.network = std::make_unique<game_level_network_c>();
  bridges.selectedDecal = [] {
    const pilot_profile_c* profile = currentProfile();
    return profile ? std::string(profile->getSelectedDecal()) : std::string();
  };
  bridges.services.profileDifficulty = [] {
    const pilot_profile_c* profile = currentProfile();
    return profile ? profile->getDifficultyLevel() : pilot_profile_c::DEFAULT_DIFFICULTY;
  };
  // Passability maps and the authoring images, on the one level state.
  bridges.services.terrainImages = std::make_unique<terrain_images_c>();
  // The formations of people on foot that level scripts make.
  bridges.services.groups = std::make_unique<unit_group_factory_c>();
  // The play-area borders of addBorderOrSomething: the two vectors are the centre and the size.
  bridges.services.makeBorder = [](const char* _image, const vec3_c& _centre, const vec3_c& _size,
                                   const char* _texture) -> std::unique_ptr<level_border_c> {
    return std::make_unique<border_c>(_image ? _image : "", _centre, _size, _texture ? _texture : "");
  };
  // The sky's clouds, from the patterns of "levels/initialize.lua" and the layers a level adds.
  bridges.services.clouds = std::make_unique<clouds_c>();
  // The ribbons behind the units' "[Trail" nulls.
  bridges.services.trails = std::make_unique<trail_manager_c>();
  // Terrain patches and roads cut out of the level's terrain parts.
  bridges.terrain = std::make_unique<terrain_builder_c>();
  // The script's save, the quick-save key and the restore of a loaded game, over the pilot
  // profile's archive and files.
  installProfileSaveBridges(bridges);
  return bridges;
}

std::unique_ptr<app_state_c> createGameLevelState() { return std::make_unique<state_game_c>(createGameLevelBridges()); }

std::unique_ptr<pilot_profiles_c> createGamePilotProfiles()
{
  players_hooks_s hooks;
  hooks.numberOfLevels = [](const char* _group) {
    game_menu_c* menu = game_menu_c::instance();
    return menu ? menu->getNumberOfLevels(_group) : 0;
  };
  return std::make_unique<players_c>(hooks);
}

namespace {

// The menus' network message handler: every game message goes to the one menu controller.
void forwardToMenu(int _type, net_message_c& _message, net_player_c*, void*)
{
  if (game_menu_c* menu = game_menu_c::instance()) menu->onNetworkMessage(_type, _message);
}

// The core's network object's manager; null without a core or a transport.
GameNetManager* coreNetManager()
{
  application_c* core = application_c::getInstance();
  network_object_c* network = core ? core->getNetwork() : nullptr;
  return network ? network->getNetManager() : nullptr;
}

}  // namespace

menu_bridges_s createGameMenuBridges()
{
  menu_bridges_s bridges;
  bridges.currentMission = [] {
    const pilot_profile_c* profile = currentProfile();
    return profile ? profile->getCurrentMission() : 0;
  };
  bridges.takeAskForSkipLevel = [] {
    pilot_profile_c* profile = currentProfile();
    return profile ? profile->takeAskForSkipLevel() : false;
  };
  // Kind 0 a slot, 1 a mission's history save, 2 a quick-save slot; each n addresses file n + 1.
  bridges.readSaveHeader = [](int _kind, int _number, std::vector<uint8_t>& _header) {
    players_c* players = players_c::instance;
    if (!players || !players->getProfile()) return false;
    save_header_c header;
    if (_kind == 0 && players->saveExists(_number)) header = players->getSaveHeader(_number);
    else if (_kind == 1 && players->historySaveExists(_number)) header = players->getHistorySaveHeader(_number);
    else if (_kind == 2 && players->quicksaveExists(_number)) header = players->getQuicksaveHeader(_number);
    else return false;
    _header.assign(header.data(), header.data() + save_header_c::SIZE);
    return true;
  };
  bridges.pilotName = [] {
    const pilot_profile_c* profile = currentProfile();
    return profile ? profile->getPilotName() : wstring_c();
  };
  // The menus' network tick; while a session runs, its level's tick drives the network (the
  // in-game menu would otherwise run the match clock twice).
  bridges.tickNetwork = [](double _step) {
    if (multiplayer_session_c::current()) return;
    application_c* core = application_c::getInstance();
    if (network_object_c* network = core ? core->findNetwork() : nullptr) network->update(_step);
  };
  bridges.connectNetwork = [] {
    if (GameNetManager* net = coreNetManager()) net->setCallback(forwardToMenu, nullptr);
  };
  // Leaving the menus makes no network object.
  bridges.clearNetworkCallback = [] {
    application_c* core = application_c::getInstance();
    network_object_c* network = core ? core->findNetwork() : nullptr;
    if (GameNetManager* net = network ? network->getNetManager() : nullptr) net->setCallback(nullptr, nullptr);
  };
  bridges.setSinglePlay = [] {
    application_c* core = application_c::getInstance();
    if (!core) return;
    core->getNetworkSettings().flag = false;
    core->getNetworkSettings().mode = 0;
  };
  return bridges;
}

void installGameHooks(game_services_c& _services)
{
  // Effects (post effects, water, materials) compile through the renderer's effect compiler.
  installDirect3DEffects();
  _services.setObjectTypeRegistration(registerObjectTypes);
  _services.setLevelStateFactory(createGameLevelState);
  _services.getGameCoreServices().setPilotProfilesFactory(createGamePilotProfiles);
  installUiParts(_services.getGameCoreServices(), createGameMenuBridges());
  addGamePackageOpener(tolua_ui_package_open);
  // null_object_c::import loads any supported model file through the content dispatcher.
  setModelLoader(loadModelFile);
}
