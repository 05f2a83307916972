// The level's rendering services against the application object's settings: dynamic lights by
// quality, the view distance scaling the fog, and shadows of the first light.

#include "tests/app/object/app_fixture.h"

#include "app/core/application.h"
#include "game/mission/state_game.h"
#include "scene/light.h"
#include "tests/app/core/fakes.h"
#include "tests/game/mission/services/service_fakes.h"

namespace {

// Runs a level inside a real application object with fake services and a fake window shell, so
// that the level reads the settings of a real app_c. Tests change those settings directly and then
// call the level.
class rendering_services_test : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    settings = &start();
    // The level is entered with this script's name below, so the file has to exist before the
    // state changes.
    writeFile("m.lua", "x = 1\n");
    window_shell_c::setCurrent(&shell);
    core = std::make_unique<application_c>(services, false);
    menu = std::make_unique<test_state_c>("menu", log);
    level_bridges_s bridges;
    bridges.input = std::make_unique<recording_input_c>();
    // Only the cameras and the input are supplied. Without a source for the profile's difficulty,
    // the level has to fall back on its own, which one test below checks.
    bridges.services.makeCamera = [this](int _slot) { return std::make_unique<recording_camera_c>(log, _slot); };
    level = std::make_unique<state_game_c>(std::move(bridges));
    // The state's argument is a plain char pointer, so the literal's const is cast away; it must
    // not be written to.
    core->changeState("level", const_cast<char*>("m.lua"));
  }
  void TearDown() override
  {
    // The reverse of the order in SetUp(): the states go before the application that ran them, and
    // the shell is unset only when nothing is left to use it.
    level.reset();
    menu.reset();
    core.reset();
    window_shell_c::setCurrent(nullptr);
    app_fixture_c::TearDown();
  }
  // Replaces the scene's lights instead of adding to them, so a table row does not depend on the
  // row before. A removed light belongs to the caller, which is why it is deleted here.
  void setLights(int _count)
  {
    scene_c& scene = *level->getScene();
    while (scene.countLights() > 0) delete scene.removeLight(scene.getLight(0));
    for (int i = 0; i < _count; ++i) scene.addLight(new light_c());
  }

  app_c* settings = nullptr;
  // Declared before the fakes that keep a reference to it, so it is made first and destroyed after
  // them.
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  std::unique_ptr<application_c> core;
  std::unique_ptr<test_state_c> menu;
  std::unique_ptr<state_game_c> level;
};

}  // namespace

TEST_F(rendering_services_test, DynamicLightsByQualityAndLightCount)
{
  ASSERT_NE(level->getScene(), nullptr);
  // The limit depends on the quality. At 2 a fifth light still leaves room and a sixth does not;
  // at 3 the step is from seven to eight. At 1 an empty scene takes a light but one with four does
  // not.
  const struct {
    int lights, quality;
    bool allowed;
  } rows[] = {{4, 0, false}, {4, 1, false}, {4, 2, true}, {4, 3, true}, {4, 7, true}, {9, 1, false},
              {9, 2, false}, {9, 3, false}, {0, 1, true}, {5, 2, true}, {6, 2, false}, {7, 3, true}, {8, 3, false}};
  for (const auto& row : rows) {
    setLights(row.lights);
    settings->getSettings().render.lodQuality = row.quality;
    EXPECT_EQ(level->canAddDynamicLight(), row.allowed) << row.lights << " lights at quality " << row.quality;
  }
}

TEST_F(rendering_services_test, TheViewDistanceScalesTheFogAndReachesTheLevelThroughTheSettings)
{
  fog_c fog;
  fog.mode = 3;
  fog.color = color_c(0.1f, 0.2f, 0.3f);
  fog.start = 900;
  fog.end = 4500;
  fog.density = 0.25f;
  level->setFog(fog);
  settings->getSettings().render.cameraFcp = 18000;
  log.clear();
  level->applyViewDistance();
  const fog_c& applied = level->getScene()->getFog();
  EXPECT_EQ(applied.mode, 3);
  EXPECT_EQ(applied.color, fog.color);
  EXPECT_EQ(applied.density, 0.25f);
  // 900 x 18000 / 9000 = 1800, and 4500 becomes 9000 in the same way. Mode, colour and density do
  // not depend on the distance and pass through unchanged.
  EXPECT_FLOAT_EQ(applied.start, 1800);
  EXPECT_FLOAT_EQ(applied.end, 9000);
  EXPECT_EQ(log, call_log_t({"cam0 update"}));

  // Each distance times the far clipping distance, then times 1 / 9000: 900 at 5000 is 500 on
  // the dot (taking 5000 / 9000 first rounds to 500.00003).
  settings->getSettings().render.cameraFcp = 5000;
  level->applyViewDistance();
  // Worked out from the level's own fog again. Scaling the fog already in the scene would add up
  // from call to call and give 1800 x 5000 / 9000 = 1000.
  EXPECT_EQ(level->getScene()->getFog().start, 500.0f);

  // The application's view distance setter reaches the running level.
  settings->setViewDistance(0.0f);
  // Read back from the settings, because the setter takes a setting and works out the clipping
  // distance itself.
  const float fcp = settings->getSettings().render.cameraFcp;
  EXPECT_FLOAT_EQ(level->getScene()->getFog().end, 4500 * fcp / 9000);
  EXPECT_EQ(level->getFog().end, 4500);  // the level's own fog is kept
}

TEST_F(rendering_services_test, ShadowsFollowTheSettingOnTheFirstLight)
{
  level->applyShadowsSetting();  // no light: nothing
  setLights(2);
  light_c* first = level->getScene()->getLight(0);
  light_c* second = level->getScene()->getLight(1);
  // The two lights start out opposite, so a call that changed both, or the wrong one, would show.
  first->enableShadowsProducing(false);
  second->enableShadowsProducing(true);
  settings->getSettings().render.shadows = true;
  level->applyShadowsSetting();
  EXPECT_TRUE(first->isProducingShadows());
  settings->getSettings().render.shadows = false;
  level->applyShadowsSetting();
  EXPECT_FALSE(first->isProducingShadows());
  EXPECT_TRUE(second->isProducingShadows());  // only the first light follows the setting
}

TEST_F(rendering_services_test, WithoutPilotProfilesTheLevelPlaysAtMedium)
{
  EXPECT_EQ(level->getDifficultyLevel(), 1);
  EXPECT_EQ(level->getEasyModeFactor(), 1.0f);
}

TEST_F(rendering_services_test, ObjectsReadTheDetailSettingAndTheFirstLightsDirection)
{
  // Goes through the interface that the game's objects use, as a const reference, so both calls
  // must work without changing the level.
  const level_services_c& services = *level;
  for (int quality : {0, 1, 3}) {
    settings->getSettings().render.lodQuality = quality;
    EXPECT_EQ(quality, services.getLodQuality());
  }

  // A value no real direction has. It must still be there after the failed call, so a caller may
  // set its own default first.
  vec3_c direction(7, 7, 7);
  setLights(0);
  EXPECT_FALSE(services.getLightDirection(direction));
  EXPECT_EQ(vec3_c(7, 7, 7), direction);
  setLights(2);
  // The turn moves the forward axis off the default 0, 0, 1, so that an answer which ignored the
  // rotation would fail below.
  level->getScene()->getLight(0)->setRotation(hpb_c(0.5f, 0.25f, 0));
  ASSERT_TRUE(services.getLightDirection(direction));
  // The forward axis of the first light's placement in the world.
  EXPECT_EQ(level->getScene()->getLight(0)->getWorldTransformation().getRow(2), direction);
  EXPECT_NE(vec3_c(0, 0, 1), direction);
}
