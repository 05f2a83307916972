// The level's frame sections reach the application object's profiler report.

#include "tests/app/object/app_fixture.h"

#include <sstream>

#include "game/mission/state_game.h"
#include "tests/app/core/fakes.h"
#include "tests/game/mission/fakes.h"

class level_profiler_test : public app_fixture_c {};

TEST_F(level_profiler_test, TheReportHoldsTheLevelsSectionsNestedInItsTick)
{
  app_c& settings = start();
  writeFile("m.lua", "function onMusicEnd() end\n");
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    state_game_c level;
    core.changeState("level", const_cast<char*>("m.lua"));
    // Activation resets the debug settings: the report is asked for afterwards.
    EXPECT_FALSE(settings.getSettings().debug.cheatsUnlocked);
    settings.getSettings().debug.cheatsUnlocked = true;
    std::vector<double> steps;
    level.setWorld(std::make_unique<recording_world_c>(steps));
    // The secondary view draws into its own target, made with the mission.
    ASSERT_NE(level.getSecondaryTarget(), nullptr);
    level.setSecondaryActive(true);
    for (int i = 0; i < 8; ++i) level.tick(10.0 + 0.05 * i);
    ASSERT_FALSE(steps.empty());
  }
  window_shell_c::setCurrent(nullptr);
  app.reset();

  std::ifstream in(dir / "work" / profiler_c::REPORT_FILE);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  const std::string report = text.str();
  EXPECT_EQ(report.rfind("level.tick : ", 0), 0u) << report;
  // Every section of the frame is one level inside the tick, the simulation step's among them.
  for (const char* name : {"clear buffers", "actions", "physics step", "gom", "script", "control points", "bullets",
                           "trails", "fx manager", "hud", "clouds", "render"})
    EXPECT_NE(report.find(std::string(", ") + "   " + name + " : "), std::string::npos) << name << "\n" << report;
  // The trees and the secondary view are measured inside the drawing.
  for (const char* name : {"trees", "secondary camera"})
    EXPECT_NE(report.find(std::string(", ") + "      " + name + " : "), std::string::npos) << name << "\n" << report;
}
