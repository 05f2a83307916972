// What a host sends of the shipped demo level: the level image of a join answer and the player's
// fighter record of its announcement, both within the 3800 bytes a game message carries.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/objects/net/game_messages.h"
#include "main/hooks/game_hooks.h"

namespace {

class network_images_test : public demo_level_fixture_c {};

TEST_F(network_images_test, TheDemoLevelAndItsFighterFitTheirMessages)
{
  useShippedMission();
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  readShippedConfig(services);
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    const std::unique_ptr<app_state_c> state = createGameLevelState();
    auto& level = static_cast<state_game_c&>(*state);
    core.changeState("level", const_cast<char*>("levels/demo/demo.lua"));
    ASSERT_EQ(core.getCurrentState(), &level);
    double now = 10.0;
    for (int i = 0; i < level_clock_c::FIRST_TICKS + 5; ++i) level.tick(now += 0.04);
    game_object_c* player = level.getPlayerObject();
    ASSERT_NE(nullptr, player);

    const std::vector<uint8_t> levelImage = level_multiplayer_c::levelImage(level);
    const std::vector<uint8_t> fighterImage = level_multiplayer_c::objectImage(*player);
    RecordProperty("level_image", int(levelImage.size()));
    RecordProperty("fighter_image", int(fighterImage.size()));
    EXPECT_LE(levelImage.size(), game_message::MAX_IMAGE);
    EXPECT_LE(fighterImage.size(), game_message::MAX_IMAGE);
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

}  // namespace
