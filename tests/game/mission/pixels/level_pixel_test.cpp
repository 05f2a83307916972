// A ticked level draws its scene through view 0's camera, with the debug drawing settings.

#include "tests/game/mission/pixels/level_pixel_fixture.h"

#include "foundation/script/script.h"
#include "game/mission/game_camera.h"
#include "game/objects/core/object_manager.h"
#include "render/d3d9/d3d_texture.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/texture_map.h"

namespace {

using level_pixel_test = level_pixel_fixture_c;

TEST_F(level_pixel_test, AfterTheFadeInATickedLevelShowsTheBoxBeforeViewZerosCamera)
{
  withDrawnLevel([&](state_game_c& _level) {
    // An orange box 5 units before the camera, which looks along +z from the origin, lit by a
    // white light travelling the same way.
    const color_c orange(1.0f, 0.5f, 0.0f);
    null_object_c* box = _level.getScene()->addObject(geom_object_c::createBox("box", vec3_c(2, 2, 2), &orange));
    box->setTranslation(vec3_c(0, 0, 5));
    box->enableLighting(true);
    light_c* sun = _level.getScene()->addLight(new light_c("sun"));
    sun->setType(light_c::TYPE_DISTANT);
    sun->enableLightFlags(light_c::DIFFUSE);
    sun->setColor(color_c(1, 1, 1));
    sun->setIntensity(1.0f);

    double now = tickPastFadeIn(_level);
    EXPECT_EQ(devicePlatform.device->getBrightness(), 0.0f);

    const std::vector<uint32_t> pixels = backBuffer();
    EXPECT_TRUE(screen_test::near(at(pixels, W / 2, H / 2), screen_test::argb(255, 255, 128, 0), 4));
    for (const auto& corner : {std::make_pair(1, 1), std::make_pair(W - 2, 1), std::make_pair(1, H - 2),
                               std::make_pair(W - 2, H - 2)})
      EXPECT_TRUE(screen_test::near(at(pixels, corner.first, corner.second), screen_test::argb(255, 0, 0, 0)))
          << corner.first << "," << corner.second;

    // The debug settings (set after the activation, which resets them) reach the drawing: the
    // wireframe leaves the inside of the face empty, the boxes lay their faint cyan over it.
    const int faceX = W / 2 + 8, faceY = H / 2 - 8;  // inside the front face, off its diagonal
    EXPECT_TRUE(screen_test::near(at(pixels, faceX, faceY), screen_test::argb(255, 255, 128, 0), 4));
    debug_settings_s& debug = app_c::getInstance()->getSettings().debug;
    debug.wireframe = true;
    _level.tick(now += 0.05);
    EXPECT_TRUE(screen_test::near(at(backBuffer(), faceX, faceY), screen_test::argb(255, 0, 0, 0)));
    debug.wireframe = false;
    debug.showBbox = true;
    _level.tick(now += 0.05);
    const uint32_t overlaid = at(backBuffer(), faceX, faceY);
    EXPECT_GT(overlaid & 0xFF, 10u) << std::hex << overlaid;
    EXPECT_LT((overlaid >> 16) & 0xFF, 250u) << std::hex << overlaid;
  });
}

// The level's own game camera follows a unit: placed 5 units behind it along its forward axis,
// it shows the unit in the middle of the screen, and beside it once the shift moves sideways.
TEST_F(level_pixel_test, TheFollowCameraShowsItsUnitWhereItsPlacementPutsIt)
{
  writeFile("m.lua", "x = 1\n");
  writeFile("o.lua", "energy = 10\n");
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    state_game_c level{level_bridges_s()};
    core.changeState("level", const_cast<char*>("m.lua"));
    game_camera_c* camera = level.getView(0)->getGameCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(level.getScene()->getCamera(0), camera->getCamera());

    const color_c orange(1.0f, 0.5f, 0.0f);
    null_object_c* box = level.getScene()->addObject(geom_object_c::createBox("box", vec3_c(1, 1, 1), &orange));
    box->setTranslation(vec3_c(20, 30, 40));
    box->enableLighting(true);
    addSun(level);
    script_c script;
    script.load("o.lua", nullptr, nullptr);
    script.call(nullptr, 0);
    auto* unit = new view_unit_c(10, OBJ_VEHICLE, "unit", &script, nullptr, 0, level.getObjects());
    unit->entity = box;
    level.setFollowCamera(unit, false, true);
    // No smoothing, no steady noise: the pose follows the record alone.
    camera->follow_speed = 0.0f;
    camera->noise_position = camera->noise_rotation = 0.0f;
    camera->shift = vec3_c(0, 0, -5);

    double now = 10.0;
    for (int i = 0; i < 12; ++i) level.tick(now += 0.05);
    EXPECT_EQ(camera->getCamera()->getWorldPosition(), vec3_c(20, 30, 35));
    const auto at = [&](int _x, int _y) { return backBuffer()[_y * W + _x]; };
    EXPECT_TRUE(screen_test::near(at(W / 2, H / 2), screen_test::argb(255, 255, 128, 0), 4));
    EXPECT_TRUE(screen_test::near(at(2, H / 2), screen_test::argb(255, 0, 0, 0)));

    // Shifted 1.5 units to the right, the camera sees the unit left of the middle.
    camera->shift = vec3_c(1.5f, 0, -5);
    level.tick(now += 0.05);
    const std::vector<uint32_t> shifted = backBuffer();
    EXPECT_TRUE(screen_test::near(shifted[(H / 2) * W + W / 2], screen_test::argb(255, 0, 0, 0)));
    const uint32_t orangePixel = screen_test::argb(255, 255, 128, 0);
    bool leftOfMiddle = false;
    for (int x = 0; x < W / 2; ++x)
      leftOfMiddle = leftOfMiddle || screen_test::near(shifted[(H / 2) * W + x], orangePixel, 4);
    EXPECT_TRUE(leftOfMiddle);
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

// The secondary view draws into its square target only while it is active: once its unit is gone
// and the hold time has passed, the target keeps its last picture whatever moves before the
// view's camera. (The renderer keeps viewports inside the window, so under this small window the
// view fills only the target's top-left corner.)
TEST_F(level_pixel_test, TheSecondaryViewDrawsIntoItsTargetOnlyWhileActive)
{
  writeFile("m.lua", "x = 1\n");
  writeFile("o.lua", "energy = 10\n");
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    application_c core(services, false);
    test_state_c menu("menu", log);
    state_game_c level{level_bridges_s()};
    core.changeState("level", const_cast<char*>("m.lua"));
    render_target_c* target = level.getSecondaryTarget();
    ASSERT_NE(target, nullptr);
    const int side = state_game_c::SECONDARY_TARGET_SIZE;
    // The indexes of the target's green pixels.
    const auto green = [&] {
      std::vector<int> found;
      d3d_texture_c* texture = dynamic_cast<d3d_texture_c*>(target->getTexture());
      EXPECT_NE(texture, nullptr);
      if (!texture) return found;
      const std::vector<uint32_t> pixels =
          screen_test::readTargetPixels(*devicePlatform.device->getDevice(), texture->getSurface(0), side, side);
      for (int i = 0; i < side * side; ++i)
        if (screen_test::near(pixels[size_t(i)], screen_test::argb(255, 0, 255, 0), 8)) found.push_back(i);
      return found;
    };

    const color_c greenColour(0.0f, 1.0f, 0.0f);
    null_object_c* box = level.getScene()->addObject(geom_object_c::createBox("box", vec3_c(1, 1, 1), &greenColour));
    box->setTranslation(vec3_c(0, 30, 0));
    box->enableLighting(true);
    addSun(level);
    script_c script;
    script.load("o.lua", nullptr, nullptr);
    script.call(nullptr, 0);
    auto* unit = new view_unit_c(10, OBJ_VEHICLE, "unit", &script, nullptr, 0, level.getObjects());
    unit->entity = box;

    double now = 10.0;
    for (int i = 0; i < 6; ++i) level.tick(now += 0.05);
    EXPECT_FALSE(level.isSecondaryActive());
    EXPECT_TRUE(green().empty());

    level.setFollowCamera(unit, true, true);
    game_camera_c* camera = level.getView(1)->getGameCamera();
    camera->follow_speed = 0.0f;
    camera->noise_position = camera->noise_rotation = 0.0f;
    camera->shift = vec3_c(0, 0, -5);
    for (int i = 0; i < 3; ++i) level.tick(now += 0.05);
    EXPECT_TRUE(level.isSecondaryActive());
    const std::vector<int> drawn = green();
    EXPECT_FALSE(drawn.empty());

    // The view lets its unit go; after the hold the box moves within the camera's sight unseen.
    level.resetView(1);
    for (int i = 0; i < 50; ++i) level.tick(now += 0.05);
    ASSERT_GT(level.getGameTime(), level.getSecondaryViewHoldTime());
    EXPECT_FALSE(level.isSecondaryActive());
    const std::vector<int> before = green();
    // Straight before the view's camera, a little aside from where it was drawn.
    const mat4x3_c& eye = level.getViewCamera(1)->getWorldTransformation();
    box->setTranslation(eye.getTranslation() + eye.getRow(2) * 5.0f + eye.getRow(0) * 0.8f);
    for (int i = 0; i < 3; ++i) level.tick(now += 0.05);
    EXPECT_EQ(green(), before);
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

}  // namespace
