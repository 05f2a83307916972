// The program's installation into the start-up services: the registration of the game-object
// classes is installed and reached once on every start; the level state is the game's.

#include "tests/app/startup/startup_fixture.h"

#include "app/net/game_net_manager.h"
#include "app/startup/game_services.h"
#include "foundation/script/script.h"
#include "game/ai/creature_formation.h"
#include "game/ai/vehicle_convoy.h"
#include "game/mission/game_level_debug.h"
#include "game/mission/game_level_frame.h"
#include "game/mission/terrain/terrain_images.h"
#include "game/mission/level_bridges.h"
#include "app/startup/startup_config.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/profile/players.h"
#include "game/mission/state_game.h"
#include "main/hooks/game_hooks.h"
#include "foundation/fs/fs_file.h"
#include "foundation/script/scene_services.h"
#include "scene/geom_object.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/platform/system/environment_guard.h"
#include "ui/gui/button.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/hud/hud.h"
#include "ui/menu/game_menu.h"
#include "ui/menu/ingame_menu.h"
#include "ui/menu/intermission_data.h"
#include "ui/menu/loading_screen.h"

namespace {

// The game's services without a main window: a start ends right after the registration.
class windowless_services_c : public game_services_c {
public:
  std::unique_ptr<shell_window_c> createMainWindow(const std::string&) override { return nullptr; }
};

class hooks_test : public startup_fixture_c {};

TEST_F(hooks_test, TheInstalledRegistrationIsReachedOncePerStart) {
  writeConfig();
  windowless_services_c services;
  services.registerObjectTypes();  // nothing installed: nothing happens
  installGameHooks(services);
  const std::function<void()> installed = services.getObjectTypeRegistration();
  ASSERT_TRUE(installed);
  ASSERT_NE(nullptr, installed.target<void (*)()>());
  EXPECT_EQ(&::registerObjectTypes, *installed.target<void (*)()>());
  const game_services_c::level_state_factory_t& level = services.getLevelStateFactory();
  ASSERT_TRUE(level);
  ASSERT_NE(nullptr, level.target<std::unique_ptr<app_state_c> (*)()>());
  EXPECT_EQ(&createGameLevelState, *level.target<std::unique_ptr<app_state_c> (*)()>());

  int reached = 0;
  services.setObjectTypeRegistration([&] {
    ++reached;
    installed();
  });
  for (int start = 1; start <= 2; ++start) {
    game_shell_c shell(services);
    EXPECT_EQ(0, shell.run("skipmovies"));
    EXPECT_EQ(start, reached);
  }
  EXPECT_EQ("", errors.str());
}

// Scripts of imported scenes load model files through null_object_c::import: the game installs the
// content's dispatcher, without which nothing is loaded.
TEST(game_model_loader_test, ImportLoadsAModelFileOnceTheHooksAreInstalled) {
  typedef lwo2_writer_c W;
  std::string chunks = W().chunk("TAGS").s0("A").end().str();
  chunks += W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Hull").end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  memory_fs_c fs;
  fs.files["boat.lwo"] = W::form(chunks);
  current_fs_guard_c current{&fs};

  setModelLoader(nullptr);
  EXPECT_EQ(nullptr, null_object_c::import("boat.lwo"));
  windowless_services_c services;
  installGameHooks(services);
  std::unique_ptr<null_object_c> boat(null_object_c::import("boat.lwo"));
  EXPECT_NE(nullptr, dynamic_cast<geom_object_c*>(boat.get()));
  setModelLoader(nullptr);
}

// Every part a sortie passes through is the game's own once main() has installed its hooks: the
// level state, the main and in-game menus, the intermission data, the loading bar and the
// registration of the game-object classes. Without the hooks the services offer none of them.
TEST(game_parts_test, MainInstallsEveryPartTheSortiePassesThrough) {
  call_log_t log;
  fake_core_services_c fakes{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  memory_fs_c fs;
  fs.files["menu\\menu.lua"] = "menu_file = 'menu/main.xml'\n";
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  {
    // States need the application core; the fakes stand for the window's services.
    application_c app(fakes, false);
    windowless_services_c bare;
    game_core_services_c& bareCore = bare.getGameCoreServices();
    EXPECT_EQ(nullptr, bareCore.createMainMenu());
    EXPECT_EQ(nullptr, bareCore.createIngameMenu());
    EXPECT_EQ(nullptr, bareCore.createIntermissionData());
    EXPECT_EQ(nullptr, bareCore.createLoadingBar("levels/demo/demo.lua", true));
    EXPECT_EQ(nullptr, bareCore.createPilotProfiles());
    EXPECT_FALSE(bare.getObjectTypeRegistration());
    EXPECT_EQ(nullptr, dynamic_cast<state_game_c*>(bare.createLevelState().get()));

    windowless_services_c services;
    installGameHooks(services);
    game_core_services_c& core = services.getGameCoreServices();
    const std::unique_ptr<app_state_c> level = services.createLevelState();
    EXPECT_NE(nullptr, dynamic_cast<state_game_c*>(level.get()));
    const std::unique_ptr<menu_controller_c> mainMenu = core.createMainMenu();
    auto* gameMenu = dynamic_cast<game_menu_c*>(mainMenu.get());
    ASSERT_NE(nullptr, gameMenu);
    // The menus reach the pilot profile.
    const menu_bridges_s& menuBridges = gameMenu->getBridges();
    EXPECT_TRUE(menuBridges.currentMission && menuBridges.takeAskForSkipLevel && menuBridges.readSaveHeader &&
                menuBridges.pilotName);
    const std::unique_ptr<pilot_profiles_c> profiles = core.createPilotProfiles();
    EXPECT_NE(nullptr, dynamic_cast<players_c*>(profiles.get()));
    EXPECT_EQ(players_c::instance, profiles.get());
    const std::unique_ptr<core_part_c> ingame = core.createIngameMenu();
    EXPECT_NE(nullptr, dynamic_cast<ingame_menu_c*>(ingame.get()));
    const std::unique_ptr<core_part_c> intermission = core.createIntermissionData();
    EXPECT_NE(nullptr, dynamic_cast<intermission_data_c*>(intermission.get()));
    const std::unique_ptr<loading_bar_c> bar = core.createLoadingBar("levels/demo/demo.lua", true);
    EXPECT_NE(nullptr, dynamic_cast<loading_screen_c*>(bar.get()));
    const std::function<void()>& registration = services.getObjectTypeRegistration();
    const auto* installed = registration ? registration.target<void (*)()>() : nullptr;
    EXPECT_TRUE(installed && *installed == &::registerObjectTypes);
  }
  vfs_c::setCurrent(previous);
  window_shell_c::setCurrent(nullptr);
}

// The level's per-frame services (water, scenery, flares, rain, sound environment) are the
// game's, not the plain ones that do nothing.
TEST(game_level_bridges_test, TheLevelsFrameServicesAreTheGames) {
  const level_bridges_s bridges = createGameLevelBridges();
  EXPECT_NE(nullptr, dynamic_cast<game_level_frame_c*>(bridges.frame.get()));
}

// The level's debug keys, overlays and frame statistics are the game's, not the plain profiler reset.
TEST(game_level_bridges_test, TheLevelsDebugModeIsTheGames) {
  const level_bridges_s bridges = createGameLevelBridges();
  EXPECT_NE(nullptr, dynamic_cast<game_level_debug_c*>(bridges.debug.get()));
}

// The level's object manager makes formations of people on foot through the game's group factory.
TEST(game_level_bridges_test, TheLevelsGroupsAreFormationsOfPeopleOnFoot) {
  const level_bridges_s bridges = createGameLevelBridges();
  ASSERT_NE(nullptr, bridges.services.groups);
  const std::unique_ptr<formation_c> formation = bridges.services.groups->createFormation(true);
  EXPECT_NE(nullptr, dynamic_cast<creature_formation_c*>(formation.get()));
  EXPECT_TRUE(formation->isRigid());
}

// The same factory makes the convoys of ground vehicles.
TEST(game_level_bridges_test, TheLevelsConvoysAreConvoysOfVehicles) {
  const level_bridges_s bridges = createGameLevelBridges();
  ASSERT_NE(nullptr, bridges.services.groups);
  const std::unique_ptr<convoy_c> convoy = bridges.services.groups->createConvoy();
  EXPECT_NE(nullptr, dynamic_cast<vehicle_convoy_c*>(convoy.get()));
}

TEST(game_level_bridges_test, TheLevelReachesThePilotProfile) {
  const level_bridges_s bridges = createGameLevelBridges();
  ASSERT_TRUE(bridges.selectedPlane && bridges.pilotName && bridges.selectedDecal && bridges.services.profileDifficulty);
  // Without the manager: the level's own defaults.
  EXPECT_EQ(bridges.selectedPlane(), startup_config_c::get().getDefaultPlayerPlane());
  EXPECT_EQ(bridges.pilotName(), "");
  EXPECT_EQ(bridges.selectedDecal(), "");
  EXPECT_EQ(bridges.services.profileDifficulty(), 1);
  const menu_bridges_s menu = createGameMenuBridges();
  std::vector<uint8_t> header;
  EXPECT_FALSE(menu.readSaveHeader(0, 0, header));
  EXPECT_EQ(menu.currentMission(), 0);
  EXPECT_FALSE(menu.takeAskForSkipLevel());

  // With the manager: the current profile's values; save slot n is file n + 1.
  {
    environment_guard_c folders;
    players_c players;
    players.createProfile(u"Ace", "campaign1", 2);
    players.selectPlane("planes/f16");
    players.selectDecal("decal_1");
    players.getProfile()->setCurrentMission(3);
    players.saveGame(0);
    EXPECT_EQ(bridges.selectedPlane(), "planes/f16");
    EXPECT_EQ(bridges.pilotName(), "Ace");
    EXPECT_EQ(bridges.selectedDecal(), "decal_1");
    EXPECT_EQ(bridges.services.profileDifficulty(), 2);
    EXPECT_EQ(menu.currentMission(), 3);
    EXPECT_EQ(menu.pilotName(), wstring_c(u"Ace"));
    EXPECT_TRUE(menu.takeAskForSkipLevel());
    EXPECT_FALSE(menu.takeAskForSkipLevel());
    ASSERT_TRUE(menu.readSaveHeader(0, 0, header));
    ASSERT_EQ(header.size(), save_header_c::SIZE);
    EXPECT_EQ(header[132], 3);
    EXPECT_FALSE(menu.readSaveHeader(0, 1, header));
    EXPECT_TRUE(menu.readSaveHeader(1, 0, header));  // mission 1, written with the profile
    EXPECT_FALSE(menu.readSaveHeader(1, 2, header));
    EXPECT_FALSE(menu.readSaveHeader(2, 0, header));
  }
}

// Passability maps and the authoring images are served, not refused as a missing service.
TEST(game_level_bridges_test, TheTerrainImagesAreTheGames) {
  const level_bridges_s bridges = createGameLevelBridges();
  EXPECT_NE(nullptr, dynamic_cast<terrain_images_c*>(bridges.services.terrainImages.get()));
}

TEST(game_level_bridges_test, TheLevelOpensTheGameScriptPackage) {
  const level_bridges_s bridges = createGameLevelBridges();
  ASSERT_TRUE(bridges.openPackage);
  script_c level;
  bridges.openPackage(level);
  level.load("check.lua", nullptr,
             "units = type(game_object_c) == 'table' and type(game_object_c.getPosition) == 'function'\n"
             "math_kept = type(vec3_c) == 'table' and type(vec3_c.set) == 'function'\n");
  level.call(nullptr);
  EXPECT_TRUE(level.getBool("units", false));
  EXPECT_TRUE(level.getBool("math_kept", false));
}

}  // namespace

namespace {

// The game's level state makes the real heads-up display at activation; the level's message
// service reaches it.
TEST(game_level_test, TheGamesLevelMakesTheHeadsUpDisplayAtActivation) {
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  memory_fs_c fs;
  fs.files["m.lua"] = "x = 1\n";
  fs.files["hud.lua"] = "fonts = {'f'}\nf = {'DejaVu Sans', 12}\npanels = {'p'}\np = {{0.1, 0.1}, {0.9, 0.3}}\n";
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    std::unique_ptr<app_state_c> state = createGameLevelState();
    auto* level = dynamic_cast<state_game_c*>(state.get());
    ASSERT_NE(level, nullptr);
    core.changeState("level", const_cast<char*>("m.lua"));
    auto* hud = dynamic_cast<hud_c*>(level->getHud());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(level->message(0, "Hello", 0, 0, 0, nullptr, 1.0f), 0);  // no panels yet
    hud->load("hud.lua");
    EXPECT_EQ(level->message(0, "Hello", 0, 0, 0, nullptr, 1.0f), 5);
    core.changeState("menu", nullptr);
    EXPECT_EQ(level->getHud(), nullptr);
  }
  vfs_c::setCurrent(previous);
  window_shell_c::setCurrent(nullptr);
}

// The core makes the game's network object; the level's network bridge reads the core's mode,
// and the menus' single play clears it after a hosted game.
TEST(game_level_test, NetworkGamesAreWiredAndASinglePlayAfterAHostedGameRunsInMode0) {
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  {
    application_c core(services, false);
    windowless_services_c game;
    const std::unique_ptr<network_object_c> network = game.getGameCoreServices().createNetwork();
    ASSERT_NE(nullptr, network);
    ASSERT_NE(nullptr, network->getNetManager());
    // Without a transport the tick and the close do nothing.
    EXPECT_FALSE(network->getNetManager()->isOpen());
    EXPECT_NO_THROW(network->update(0.1));
    EXPECT_NO_THROW(network->close());

    const level_bridges_s bridges = createGameLevelBridges();
    ASSERT_NE(nullptr, bridges.network);
    const menu_bridges_s menu = createGameMenuBridges();
    ASSERT_TRUE(menu.tickNetwork && menu.setSinglePlay);
    core.getNetworkSettings().flag = true;
    core.getNetworkSettings().mode = level_network_c::HOST;
    EXPECT_EQ(level_network_c::HOST, bridges.network->getMode());
    menu.setSinglePlay();
    EXPECT_FALSE(core.getNetworkSettings().flag);
    EXPECT_EQ(level_network_c::SINGLE, bridges.network->getMode());
    EXPECT_NO_THROW(menu.tickNetwork(0.1));
  }
  vfs_c::setCurrent(previous);
  window_shell_c::setCurrent(nullptr);
}

// A network object whose manager shows the message callback set on it.
class probe_manager_c : public GameNetManager {
public:
  net_message_callback_t callback() const { return messageCallback; }
  void* user() const { return messageUser; }
};

class probe_network_c : public network_object_c {
public:
  int open(int) override { return 0; }
  void clearMessageCallback() override {}
  void close() override {}
  GameNetManager* getNetManager() override { return &manager; }
  probe_manager_c manager;
};

class probe_services_c : public fake_core_services_c {
public:
  using fake_core_services_c::fake_core_services_c;
  std::unique_ptr<network_object_c> createNetwork() override {
    auto network = std::make_unique<probe_network_c>();
    made = network.get();
    return network;
  }
  probe_network_c* made = nullptr;
};

// Entering the menus sets their handler (no user data) on the core's network object; leaving them
// removes it and makes no network object where there is none.
TEST(game_menu_bridges_test, TheMenusHandlerIsSetOnTheNetworkObjectAndCleared) {
  call_log_t log;
  probe_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  {
    application_c core(services, false);
    const menu_bridges_s menu = createGameMenuBridges();
    ASSERT_TRUE(menu.connectNetwork && menu.clearNetworkCallback);
    menu.clearNetworkCallback();
    EXPECT_EQ(nullptr, core.findNetwork());
    menu.connectNetwork();
    ASSERT_NE(nullptr, services.made);
    net_message_callback_t handler = services.made->manager.callback();
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ(nullptr, services.made->manager.user());
    // Without a menu controller a message reaches nobody.
    net_message_c message;
    EXPECT_NO_THROW(handler(10, message, nullptr, nullptr));
    {
      // With one, the end of a search reaches it: its refresh button is enabled again.
      fs.files["menu\\menu.lua"] = "";
      game_menu_c controller(createGameMenuBridges());
      gui_application_c pages;
      button_c* refresh = new button_c("refresh", new gui_page_c("Multiplayer", &pages), nullptr);
      refresh->setEnabled(false);
      controller.refreshButton = refresh;
      handler(9, message, nullptr, nullptr);
      EXPECT_FALSE(refresh->isEnabled());
      handler(10, message, nullptr, nullptr);
      EXPECT_TRUE(refresh->isEnabled());
    }
    menu.clearNetworkCallback();
    EXPECT_EQ(nullptr, services.made->manager.callback());
  }
  vfs_c::setCurrent(previous);
  window_shell_c::setCurrent(nullptr);
}

}  // namespace
