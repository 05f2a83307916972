// The application object tells the level about setting changes only while the level runs.

#include "tests/app/object/app_fixture.h"

#include <algorithm>

#include "app/sound/sound_listener.h"
#include "foundation/script/script.h"
#include "game/mission/state_game.h"
#include "tests/app/core/fakes.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

// The tests run a level and a menu state in one application core, next to the application object
// that holds the settings. They switch between the two states and watch which changes reach the
// level: music volume, debug settings, the listener and the sound system. The fake shell is made
// current before the core is built and unset only after the inner block has destroyed the level,
// the menu and the core.
class level_settings_test : public app_fixture_c {};

TEST_F(level_settings_test, MusicVolumeReachesTheLevelOnlyWhileItIsActive)
{
  app_c& settings = start();
  writeFile("m.lua", "x = 1\n");
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    state_game_c level;
    fake_track_c track;
    level.setMusic(&track);
    settings.setMusicVolume(0.7f);
    EXPECT_TRUE(track.gains.empty());

    core.changeState("level", const_cast<char*>("m.lua"));
    // Handing the track over again keeps the count below independent of what activation did with
    // the earlier one.
    level.setMusic(&track);
    settings.setMusicVolume(0.6f);
    // One entry in all: 0.6 arrived, while 0.7, set before the level was entered, did not.
    EXPECT_EQ(track.gains.size(), 1u);

    core.changeState("menu", nullptr);
    settings.setMusicVolume(0.5f);
    EXPECT_EQ(track.gains.size(), 1u);
  }
  window_shell_c::setCurrent(nullptr);
  // The level is gone: the setting reaches nothing.
  settings.setMusicVolume(0.4f);
}

TEST_F(level_settings_test, ActivationResetsTheDebugSettings)
{
  app_c& settings = start();
  writeFile("m.lua", "x = 1\n");
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    state_game_c level;
    // A reference into the live settings, so the checks after the state change read what
    // activation wrote there.
    debug_settings_s& debug = settings.getSettings().debug;
    // Each value set here differs from the one expected after activation, so a field left alone
    // would fail. A new flag is covered only if it is both set here and listed in the loop below.
    debug.cheatsUnlocked = debug.showFps = debug.showProfilerStats = debug.showObjectStats = true;
    debug.showMarkers = debug.trackFloatProblems = debug.noWater = debug.noTrees = debug.noTerrain = true;
    debug.noStatics = debug.noClouds = debug.unstored = debug.lethalBullets = debug.superSpeed = true;
    debug.immortal = debug.showBbox = debug.wireframe = debug.profilerSaves = true;
    debug.debugObjectTypes = 3;
    debug.noHud = 1;
    debug.generatingOptions = 9;
    core.changeState("level", const_cast<char*>("m.lua"));
    for (bool flag : {debug.cheatsUnlocked, debug.showFps, debug.showProfilerStats, debug.showObjectStats,
                      debug.showMarkers, debug.trackFloatProblems, debug.noWater, debug.noTrees, debug.noTerrain,
                      debug.noStatics, debug.noClouds, debug.unstored, debug.lethalBullets, debug.superSpeed,
                      debug.immortal, debug.showBbox, debug.wireframe, debug.profilerSaves})
      EXPECT_FALSE(flag);
    // Not everything resets to zero: 3 becomes 0xFFFF and 1 becomes 15, while 9 goes to 0.
    EXPECT_EQ(debug.debugObjectTypes, 0xFFFF);
    EXPECT_EQ(debug.noHud, 15);
    EXPECT_EQ(debug.generatingOptions, 0);
    EXPECT_FALSE(debug.cheatsUnlocked);
  }
  window_shell_c::setCurrent(nullptr);
}

// The listener hears the level from view 0's camera, moving with view 0's object, and nothing of
// it while the game stands still.
TEST_F(level_settings_test, TheListenerFollowsViewZerosCameraWhileTheGameRuns)
{
  app_c& settings = start();
  writeFile("m.lua", "x = 1\n");
  writeFile("o.lua", "energy = 10\n");
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    level_bridges_s bridges;
    auto slots = std::make_unique<recording_views_c>(log);
    // The level takes ownership of the views through the bridges, so this plain pointer is taken
    // before the move and holds only while the level lives.
    recording_views_c* views = slots.get();
    bridges.views = std::move(slots);
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>("m.lua"));
    ASSERT_NE(settings.getListener(), nullptr);
    views->cameras[0]->setTranslation(vec3_c(1, 2, 3));
    script_c script;
    script.load("o.lua");
    script.call(nullptr, 0);
    auto* pilot = new test_object_c(5, OBJ_VEHICLE, "pilot", &script, nullptr, 0, level.getObjects());
    pilot->setLinearVelocity(vec3_c(4, 5, 6));
    views->viewObject[0] = pilot;
    double now = 10.0;
    // Six frames, from 10.05 to 10.30, run past the level clock's first ones, which add no time.
    for (int i = 0; i < 6; ++i) level.tick(now += 0.05);
    EXPECT_TRUE(settings.getListener()->getPosition() == vec3_c(1, 2, 3));
    EXPECT_TRUE(settings.getListener()->getVelocity() == vec3_c(4, 5, 6));

    // A camera animation freezes the game time. The camera still stands at (1, 2, 3) and the pilot
    // still has its velocity, so the far position and the zero velocity after one more tick can't
    // have come from them.
    level.setCameraAnimation(true);
    level.tick(now += 0.05);
    EXPECT_TRUE(settings.getListener()->getPosition() == vec3_c(1000000, 0, 0));
    EXPECT_TRUE(settings.getListener()->getVelocity() == vec3_c(0, 0, 0));
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

// The effects and the heads-up display take their sources back before a change of the sound
// settings deletes the environment they are in.
TEST_F(level_settings_test, ASoundChangeLetsTheLevelsSoundOwnersLetGoFirst)
{
  app_c& settings = start();
  writeFile("m.lua", "x = 1\n");
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  struct counting_effects_c : recording_effects_c {
    counting_effects_c(call_log_t& _log, fake_platform_c& _platform) : recording_effects_c(_log), platform(_platform) {}
    // Recording how many sound systems exist at the moment of release dates it against the making
    // of the new one.
    void releaseSounds() override { systemsAtRelease.push_back(platform.soundSystems.size()); }
    fake_platform_c& platform;
    std::vector<size_t> systemsAtRelease;
  };
  counting_effects_c* effects = nullptr;
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    level_bridges_s bridges;
    bridges.makeHud = [&] { return std::make_unique<recording_hud_c>(log); };
    bridges.makeEffects = [&] {
      auto made = std::make_unique<counting_effects_c>(log, platform);
      // The level owns the effects, so the test keeps a plain pointer. It stays null until the
      // mission makes its members, which also shows that the change before activation had no
      // effects to reach.
      effects = made.get();
      return made;
    };
    state_game_c level(std::move(bridges));
    settings.changeVideoAndSound(nullptr, 0);  // not active: nothing to release
    EXPECT_EQ(effects, nullptr);

    core.changeState("level", const_cast<char*>("m.lua"));
    ASSERT_NE(effects, nullptr);
    // Counted only now, since the change made before activation may have added a system of its
    // own.
    const size_t before = platform.soundSystems.size();
    settings.changeVideoAndSound(nullptr, 0);
    EXPECT_EQ(platform.soundSystems.size(), before + 1);
    // A single entry equal to the old count means one release, before the new system was made.
    // With 2 systems before, a late release would have recorded 3.
    EXPECT_EQ(effects->systemsAtRelease, std::vector<size_t>{before});
    EXPECT_EQ(std::count(log.begin(), log.end(), "hud release sounds"), 1);
  }
  window_shell_c::setCurrent(nullptr);
}
