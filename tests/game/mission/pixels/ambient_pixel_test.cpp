// The level's surroundings on screen: an ambient scene file written as an object stream and
// loaded by the level lights and fogs the frame, its water mirrors what stands above it (also
// through the game's own level bridges), and the post-effect chain of "global_effects" follows the
// glow setting.

#include "tests/game/mission/pixels/level_pixel_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/fs/fs_file.h"
#include "main/hooks/game_hooks.h"
#include "render/d3d9/d3d_texture.h"
#include "render/d3d9/effect_module.h"
#include "render/scene_drawing/water_surface.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"

namespace {

using screen_test::argb;
using screen_test::near;

uint32_t inverted(uint32_t _pixel) { return (_pixel & 0xFF000000u) | (~_pixel & 0x00FFFFFFu); }

// Draws the level's water targets before the frame as the level's frame part does, mirroring the
// entities of the water pass.
class water_frame_c : public level_frame_c {
public:
  void renderWaterTargets() override
  {
    if (level && level->getWaterSurface()) level->getWaterSurface()->render(entities);
  }
  state_game_c* level = nullptr;
  std::set<null_object_c*> entities;
};

class ambient_pixel_test : public level_pixel_fixture_c {
protected:
  void SetUp() override
  {
    level_pixel_fixture_c::SetUp();
    installDirect3DEffects();
  }
  void TearDown() override
  {
    d3d_renderer_c::setEffectFactory(nullptr);
    level_pixel_fixture_c::TearDown();
  }

  static void writeScene(const char* _name, const scene_c& _scene)
  {
    ofs_file_c out(_name);
    writeObject(out, &_scene);
    out.close();
  }
  // A distant light of the colour, travelling along +z (the level raises it to 15 degrees down).
  static void addSun(scene_c& _file, const color_c& _color)
  {
    light_c* sun = _file.addLight(new light_c("sun"));
    sun->setType(light_c::TYPE_DISTANT);
    sun->enableLightFlags(light_c::DIFFUSE);
    sun->setColor(_color);
    sun->setIntensity(1.0f);
  }
  static null_object_c* addBox(scene_c& _file, const char* _name, const vec3_c& _extent, const color_c& _color,
                               const vec3_c& _at)
  {
    null_object_c* box = _file.addObject(geom_object_c::createBox(_name, _extent, &_color));
    box->setTranslation(_at);
    box->enableLighting(true);
    box->enableAffectionByFog(true);
    return box;
  }

  // "lit.scn": a white crate 5 units ahead in a cyan-blue light, before a white wall 100 units
  // away deep in magenta linear fog (20 to 100 in the file, halved by a view distance of 4500).
  void writeLitScene()
  {
    scene_c file("lit");
    file.setAmbientColor(color_c(0, 0, 0));
    file.setAmbientIntensity(0.0f);
    file.getFog().mode = 1;
    file.getFog().color = color_c(1, 0, 1);
    file.getFog().start = 20.0f;
    file.getFog().end = 100.0f;
    file.setFlags(null_object_c::FOG, true);
    addSun(file, color_c(0.2f, 0.6f, 1.0f));
    const color_c white(1, 1, 1);
    addBox(file, "crate", vec3_c(2, 2, 2), white, vec3_c(0, 0, 5));
    addBox(file, "wall", vec3_c(400, 400, 2), white, vec3_c(0, 0, 100));
    writeScene("lit.scn", file);
  }
  // The crate lit by the sun at 15 degrees, and the fog's colour.
  static uint32_t crateColor()
  {
    const float lit = std::cos(0.2617994f);
    return argb(255, uint32_t(0.2f * lit * 255 + 0.5f), uint32_t(0.6f * lit * 255 + 0.5f), uint32_t(lit * 255 + 0.5f));
  }
  static uint32_t fogColor() { return argb(255, 255, 0, 255); }

  static std::string invertEffect()
  {
    std::ifstream in(std::string(VO_TEST_SOURCE_DIR) + "/../../../../data/shaders/invert.fx", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The top-left W x H pixels of a render target's colour surface: the renderer holds every
  // viewport inside the window, so a target is drawn only there.
  std::vector<uint32_t> readTarget(render_target_c* _target)
  {
    d3d_texture_c* texture = dynamic_cast<d3d_texture_c*>(_target->getTexture());
    EXPECT_NE(texture, nullptr);
    if (!texture) return {};
    return screen_test::readTargetPixels(*devicePlatform.device->getDevice(), texture->getSurface(0), W, H);
  }
  // The rows and columns of the red pixels (the lit mast): first and last, -1 when none.
  struct extent_s {
    int top = -1, bottom = -1, left = -1, right = -1;
  };
  static extent_s redExtent(const std::vector<uint32_t>& _pixels)
  {
    extent_s e;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t p = at(_pixels, x, y);
        if (((p >> 16) & 0xFF) < 160 || ((p >> 8) & 0xFF) > 40 || (p & 0xFF) > 40) continue;
        if (e.top < 0) e.top = y;
        e.bottom = y;
        e.left = e.left < 0 ? x : std::min(e.left, x);
        e.right = std::max(e.right, x);
      }
    return e;
  }
  // "lake.scn": a water sheet at y = 0 with a red mast standing on it 20 units ahead.
  static void writeLake()
  {
    scene_c file("lake");
    addSun(file, color_c(1, 1, 1));
    const color_c blue(0, 0, 1), red(1, 0, 0);
    geom_object_c* water = geom_object_c::createQuad("Water_lake", 400.0f, 1, &blue);
    water->getSurface(0)->setShader("fx/water.fx");
    file.addObject(water);
    addBox(file, "mast", vec3_c(2, 2, 2), red, vec3_c(0, 2.5f, 20));
    writeScene("lake.scn", file);
  }
  // Loads the lake with the camera a metre above the water, looking along +z, at water quality 2
  // (a reflection only); the level's water surface.
  water_surface_c* loadLake(state_game_c& _level)
  {
    app_c::getInstance()->getSettings().render.water = 2;
    cameras[0]->camera->setTranslation(vec3_c(0, 1, 0));
    _level.loadAmbientScene("lake.scn", 0.0f);
    water_surface_c* water = _level.getWaterSurface();
    EXPECT_NE(water, nullptr);
    if (!water) return nullptr;
    EXPECT_EQ(water->getCamera(), _level.getViewCamera(0));
    EXPECT_NE(water->getReflectionTarget(), nullptr);
    EXPECT_EQ(water->getRefractionTarget(), nullptr);
    EXPECT_EQ(_level.getStatics().size(), 1u);
    return water->getReflectionTarget() && _level.getStatics().size() == 1 ? water : nullptr;
  }
  // The mast above the horizon in the frame, below it in the reflection, at the same columns.
  void expectMastMirrored(water_surface_c& _water)
  {
    const extent_s seen = redExtent(backBuffer());
    ASSERT_GE(seen.top, 0);
    EXPECT_LT(seen.bottom, H / 2);
    const extent_s mirrored = redExtent(readTarget(_water.getReflectionTarget()));
    ASSERT_GE(mirrored.top, 0);
    EXPECT_GT(mirrored.top, H / 2);
    EXPECT_LT(mirrored.bottom, H - 1);
    EXPECT_NEAR(mirrored.left, seen.left, 1);
    EXPECT_NEAR(mirrored.right, seen.right, 1);
  }
};

TEST_F(ambient_pixel_test, TheFilesLightAndFogColourTheFrame)
{
  writeLitScene();
  withDrawnLevel([&](state_game_c& _level) {
    app_c::getInstance()->getSettings().render.cameraFcp = 4500.0f;
    _level.loadAmbientScene("lit.scn", 0.0f);
    tickPastFadeIn(_level);
    const std::vector<uint32_t> pixels = backBuffer();
    EXPECT_TRUE(near(at(pixels, W / 2, H / 2), crateColor(), 4));
    for (const auto& corner : {std::make_pair(2, 2), std::make_pair(W - 3, 2), std::make_pair(2, H - 3),
                               std::make_pair(W - 3, H - 3)})
      EXPECT_TRUE(near(at(pixels, corner.first, corner.second), fogColor(), 4)) << corner.first << "," << corner.second;
  });
}

TEST_F(ambient_pixel_test, TheWaterMirrorsWhatStandsAboveIt)
{
  writeLake();
  water_frame_c* frame = nullptr;
  withDrawnLevel(
      [&](state_game_c& _level) {
        frame->level = &_level;
        water_surface_c* water = loadLake(_level);
        ASSERT_NE(water, nullptr);
        frame->entities = {_level.getStatics()[0]};
        tickPastFadeIn(_level);
        expectMastMirrored(*water);
      },
      [&](level_bridges_s& _bridges) {
        auto made = std::make_unique<water_frame_c>();
        frame = made.get();
        _bridges.frame = std::move(made);
      });
}

// The level as the game runs it: its own bridges (frame services, effects, heads-up display,
// menu, script package) draw the water's reflection of a mast registered for the water pass.
TEST_F(ambient_pixel_test, TheGamesOwnBridgesMirrorTheMastInTheWater)
{
  writeLake();
  withDrawnLevel(
      [&](state_game_c& _level) {
        water_surface_c* water = loadLake(_level);
        ASSERT_NE(water, nullptr);
        _level.addWaterPassEntity(_level.getStatics()[0]);
        tickPastFadeIn(_level);
        expectMastMirrored(*water);
      },
      [&](level_bridges_s& _bridges) {
        level_bridges_s game = createGameLevelBridges();
        // The test's cameras stay: they put view 0 where the pictures expect it.
        game.services.makeCamera = std::move(_bridges.services.makeCamera);
        _bridges = std::move(game);
      });
}

// A view camera that its controller moves to a set place at its next update, as a followed unit
// carries its camera on within the frame.
class moving_camera_c : public recording_camera_c {
public:
  using recording_camera_c::recording_camera_c;
  void advance(float _elapsed, bool _force) override
  {
    recording_camera_c::advance(_elapsed, _force);
    if (moving) camera->setTranslation(to);
  }
  bool moving = false;
  vec3_c to;
};

// The game's water draws its reflection in the frame, through the camera as the frame's update
// left it, and starts every frame from cleared targets: what left the water pass is gone from it.
TEST_F(ambient_pixel_test, TheGamesWaterMirrorsThroughTheFramesCameraFromClearedTargets)
{
  writeLake();
  call_log_t log;
  moving_camera_c* moving = nullptr;
  withDrawnLevel(
      [&](state_game_c& _level) {
        water_surface_c* water = loadLake(_level);
        ASSERT_NE(water, nullptr);
        null_object_c* mast = _level.getStatics()[0];
        _level.addWaterPassEntity(mast);
        double now = tickPastFadeIn(_level);
        expectMastMirrored(*water);

        // The camera steps aside during the frame: the reflection moves with the picture in that
        // same frame (the target's columns are not the screen's away from the middle).
        const extent_s seen = redExtent(backBuffer());
        const extent_s mirrored = redExtent(readTarget(water->getReflectionTarget()));
        moving->moving = true;
        moving->to = vec3_c(4, 1, 0);
        _level.tick(now += 0.05);
        ASSERT_EQ(moving->camera->getWorldPosition().x, 4.0f);
        const extent_s seenAside = redExtent(backBuffer());
        const extent_s mirroredAside = redExtent(readTarget(water->getReflectionTarget()));
        ASSERT_GE(seenAside.top, 0);
        ASSERT_GE(mirroredAside.top, 0);
        EXPECT_LT(seenAside.right, seen.left);
        EXPECT_LT(mirroredAside.right, mirrored.left);

        // Out of the water pass: the frame still shows the mast, its reflection is gone.
        _level.removeWaterPassEntity(mast);
        _level.tick(now += 0.05);
        EXPECT_GE(redExtent(backBuffer()).top, 0);
        EXPECT_LT(redExtent(readTarget(water->getReflectionTarget())).top, 0);
      },
      [&](level_bridges_s& _bridges) {
        _bridges = createGameLevelBridges();
        _bridges.services.makeCamera = [&](int _slot) {
          auto made = std::make_unique<moving_camera_c>(log, _slot);
          cameras[_slot] = made.get();
          if (_slot == 0) moving = made.get();
          return made;
        };
      });
}

TEST_F(ambient_pixel_test, GlowFromGlobalEffectsRunsOverTheFrameUntilSwitchedOff)
{
  writeLitScene();
  std::filesystem::create_directories(dir / "work" / "fx");
  writeFile("fx/glow.fx", invertEffect());
  writeFile("levels/initialize.lua", "global_effects = {'fx/glow.fx'}\n");
  withDrawnLevel([&](state_game_c& _level) {
    app_c::getInstance()->getSettings().render.cameraFcp = 4500.0f;
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    shader_c* glow = _level.findPostEffect("fx/glow.fx");
    ASSERT_NE(glow, nullptr);
    ASSERT_TRUE(glow->getTechniqueName());
    _level.loadAmbientScene("lit.scn", 0.0f);
    double now = tickPastFadeIn(_level);
    // The effect reads the frame through a half-size copy: pixels well inside a region keep its
    // colour.
    std::vector<uint32_t> pixels = backBuffer();
    EXPECT_TRUE(near(at(pixels, W / 2, H / 2), inverted(crateColor()), 6));
    EXPECT_TRUE(near(at(pixels, 2, 2), inverted(fogColor()), 6));
    EXPECT_TRUE(near(at(pixels, W - 3, H - 3), inverted(fogColor()), 6));

    app_c::getInstance()->getSettings().render.glow = false;
    _level.setupPostEffects();
    EXPECT_EQ(_level.findPostEffect("fx/glow.fx"), nullptr);
    _level.tick(now += 0.05);
    pixels = backBuffer();
    EXPECT_TRUE(near(at(pixels, W / 2, H / 2), crateColor(), 4));
    EXPECT_TRUE(near(at(pixels, 2, 2), fogColor(), 4));
    EXPECT_TRUE(near(at(pixels, W - 3, H - 3), fogColor(), 4));
  });
}

}  // namespace
