// The application object tells the level about setting changes only while the level runs.

#include "tests/app/object/app_fixture.h"

#include "game/mission/state_game.h"
#include "tests/app/core/fakes.h"
#include "tests/game/mission/fakes.h"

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
    level.setMusic(&track);
    settings.setMusicVolume(0.6f);
    EXPECT_EQ(track.gains.size(), 1u);

    core.changeState("menu", nullptr);
    settings.setMusicVolume(0.5f);
    EXPECT_EQ(track.gains.size(), 1u);
  }
  window_shell_c::setCurrent(nullptr);
  // The level is gone: the setting reaches nothing.
  settings.setMusicVolume(0.4f);
}
