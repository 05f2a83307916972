#pragma once
// The demo level on the shipped data, on the Direct3D renderer of a hidden window: the shipped
// folders the level reads and the shipped input bindings in the working folder, the object types
// registered, and the level built by the calls its level script makes.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/application.h"
#include "app/startup/startup_config.h"
#include "foundation/math/noise.h"
#include "foundation/math/random.h"
#include "foundation/script/script.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/effect_module.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/app/input/fake_input.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/object/device_platform.h"
#include "tests/game/mission/services/service_fakes.h"
#include "tools/demodata/demo_level.h"
#include "app/net/game_net_manager.h"
#include "main/hooks/game_hooks.h"
#include "tests/game/mission/multiplayer/hosting_network.h"

// The shell the window layer talks to, taken down again when the run ends however it ends.
struct current_shell_s {
  explicit current_shell_s(window_shell_c* _shell) { window_shell_c::setCurrent(_shell); }
  ~current_shell_s() { window_shell_c::setCurrent(nullptr); }
};

// The device platform whose controllers (when asked for) read the test's own keyboard and mouse.
class demo_level_platform_c : public device_platform_c {
public:
  using device_platform_c::device_platform_c;
  std::unique_ptr<advanced_controllers_c> createControllers(void* _window) override
  {
    if (!devices) return nullptr;
    ++controllersMade;
    return std::make_unique<advanced_controllers_c>(_window, fakeFactory({keyboard, mouse}));
  }
  std::shared_ptr<fake_device_s> keyboard = fakeKeyboard();
  std::shared_ptr<fake_device_s> mouse = fakeMouse();
};

class demo_level_fixture_c : public app_fixture_c {
protected:
  // What is drawn does not move a fighter: the game's own debug switches leave the scenery, the
  // water and the clouds undrawn, and the heads-up display too unless _hud (its switch is the mask
  // of its layers drawn). Called again once the level has started: its start reads the settings
  // file afresh, and flights set up before it drew everything (the display's dots alone cost a
  // third of each frame on the software device).
  static void drawNoScenery(bool _hud = false)
  {
    debug_settings_s& debug = app_c::getInstance()->getSettings().debug;
    debug.noTerrain = debug.noStatics = debug.noTrees = debug.noWater = debug.noClouds = true;
    debug.noHud = _hud ? 15 : 0;
  }

  // The same once _level has started, with its ground, which the switch hides only when the
  // level loads, hidden as well: the ground's drawing is the slowest of all on the software
  // device, and its height map and colliders stay.
  static void drawNoScenery(state_game_c& _level, bool _hud = false)
  {
    drawNoScenery(_hud);
    if (scene_c* scene = _level.getScene())
      for (int i = 0; i < scene->countObjects(); ++i)
        if (auto* terrain = dynamic_cast<terrain_c*>(scene->getObject(i))) terrain->setVisibility(false);
  }

  static constexpr int W = 64, H = 48;

  static void SetUpTestSuite() { window_.reset(new window_c("demo level test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override
  {
    app_fixture_c::SetUp();
    // The shipped data the level reads, beside the fixture's own settings files.
    const std::filesystem::path data(VO_GAME_DATA_DIR);
    for (const char* folder : {"levels", "units", "planes", "models", "effects", "sounds", "hud", "fx", "shaders"})
      std::filesystem::copy(data / folder, dir / "work" / folder, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(data / "actions.accfg", dir / "work" / "actions.accfg");
    // The tests make the mission script's calls themselves (buildLevel): the level runs an empty one.
    std::ofstream(dir / "work" / "levels" / "demo" / "demo.lua", std::ios::trunc) << "-- built by the test\n";
    registerObjectTypes();
    // Effects compile as in the game: the level's sky is a pre-scene effect of its ambient scene.
    installDirect3DEffects();
  }
  void TearDown() override
  {
    d3d_renderer_c::setEffectFactory(nullptr);
    startup_config_c::get().reset();
    app_fixture_c::TearDown();
  }

  // The process-wide random numbers from _seed, and noise tables drawn from them anew. Both outlive
  // a test (the tables are drawn from the generator at their first use, wherever that falls): a
  // seeded test starts them here, so that what it sees does not depend on the tests that ran
  // before it in the process.
  static void startRandomAt(uint32_t _seed)
  {
    globalRandom().seed(_seed);
    initPerlinTables();
  }

  // The shipped mission script and strings in place of the empty script of SetUp.
  void useShippedMission()
  {
    const std::filesystem::path data(VO_GAME_DATA_DIR);
    std::filesystem::copy_file(data / "levels" / "demo" / "demo.lua", dir / "work" / "levels" / "demo" / "demo.lua",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(data / "strings.txt", dir / "work" / "strings.txt",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The shipped start-up configuration, read as the game reads it before the window opens.
  static void readShippedConfig(core_services_c& _services)
  {
    script_c config;
    const std::string file = (std::filesystem::path(VO_GAME_DATA_DIR) / "config.lua").string();
    config.load(file.c_str(), nullptr, nullptr);
    config.call(nullptr, 0);
    config_services_c startup(_services);
    startup_config_c::get().readFrom(config, startup);
  }

  // The application a level of the shipped data runs in, made in a test before its level state:
  // the services with the shipped start-up configuration, a fake shell for the window, the core,
  // and the menu state the level gives way to.
  struct shipped_app_s {
    explicit shipped_app_s(demo_level_platform_c& _platform) : services{log, _platform} {}
    call_log_t log;
    app_core_services_c services;
    const bool configured = (readShippedConfig(services), true);
    fake_shell_c shell{log};
    current_shell_s current{&shell};
    application_c core{services, false};
    test_state_c menu{"menu", log};
  };

  // The shipped arena hosted as a network game by the level state of the game's own bridges, its
  // host alone, the session ending at _limit of _limitType: the shipped application, the host's
  // transport open, and the level entered (the test checks that it was).
  struct hosted_arena_s {
    hosted_arena_s(demo_level_platform_c& _platform, int _limitType, int _limit)
        : app(_platform), level(bridges(_limitType, _limit))
    {
      app.core.changeState("level", const_cast<char*>("levels/arena/arena.lua"));
    }
    shipped_app_s app;
    GameNetManager hostNet;
    const bool opened = (hostNet.open(1), true);
    hosting_network_c* hosting = nullptr;  // owned by the level's bridges
    state_game_c level;

  private:
    level_bridges_s bridges(int _limitType, int _limit)
    {
      session_settings_s settings;
      settings.sessionName = settings.gameName = "arena";
      settings.maxPlayers = 4;
      settings.limitType = _limitType;
      settings.limit = _limit;
      auto network = std::make_unique<hosting_network_c>(hostNet, settings);
      hosting = network.get();
      level_bridges_s made = createGameLevelBridges();
      made.network = std::move(network);
      return made;
    }
  };

  std::vector<uint32_t> backBuffer()
  {
    d3d_renderer_c& renderer = *devicePlatform.device;
    return screen_test::readTargetPixels(*renderer.getDevice(), renderer.getBackBuffer(), W, H);
  }

  // What the level script's calls made.
  struct built_level_s {
    game_object_c* player = nullptr;
    game_object_c* firstHangar = nullptr;
  };
  // The play area over "levels/initialize.lua", the player's area (reaching below the valley floor,
  // so that the low air start is not steered up), the ambient scene and both scene files: the
  // player's side, then the enemy hangars.
  static built_level_s buildLevel(state_game_c& _level)
  {
    const float half = demo_level::TERRAIN_SIZE / 2;
    _level.gameArea(vec3_c(-half, -300, -half), vec3_c(half, 3000, half));
    _level.playerGameArea(vec3_c(-half + 100, -300, -half + 100), vec3_c(half - 100, 2500, half - 100));
    _level.loadAmbientScene(demo_level::AMBIENT_SCENE, 0.0f);
    built_level_s built;
    built.player = _level.loadSceAndGetFirstObject(demo_level::DEMO_SCENE, nullptr, nullptr, nullptr, 1, false);
    built.firstHangar =
        _level.loadSceAndGetFirstObject(demo_level::TARGETS_SCENE, nullptr, nullptr, nullptr, -1, false);
    return built;
  }

  static inline std::unique_ptr<window_c> window_;
  demo_level_platform_c devicePlatform{*window_};
};
