// A ticked level draws its scene through view 0's camera, with the debug drawing settings.

#include "tests/game/mission/pixels/level_pixel_fixture.h"

#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/scene.h"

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

}  // namespace
