// The sky on screen: a border wall drawn with the game's own "fx/border.fx", leaving a hole where
// its height image is dark.

#include "tests/game/mission/pixels/level_pixel_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/script/script.h"
#include "game/mission/sky/border.h"
#include "game/mission/sky/clouds.h"
#include "game/mission/sky/managed_trails.h"
#include "render/d3d9/effect_module.h"
#include "render/image/image.h"
#include "tools/demodata/sky_data.h"

namespace {

class sky_pixel_test : public level_pixel_fixture_c {
protected:
  void SetUp() override
  {
    level_pixel_fixture_c::SetUp();
    installDirect3DEffects();
    for (const char* effect : {"fx/border.fx", "fx/trail.fx", "fx/cloud.fx"}) copyData(effect);
  }
  // A file of the game's data directory into the test's.
  void copyData(const char* _name)
  {
    std::filesystem::create_directories((dir / "work" / _name).parent_path());
    std::ifstream in(std::string(VO_TEST_SOURCE_DIR) + "/../../../../data/" + _name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    writeFile(_name, text.str());
  }
  void TearDown() override
  {
    d3d_renderer_c::setEffectFactory(nullptr);
    level_pixel_fixture_c::TearDown();
  }
  // An image of one grey per column, rows alike.
  void writeImage(const char* _name, const std::vector<uint8_t>& _columns, int _height)
  {
    image_c image(int(_columns.size()), _height, FORMAT_X8R8G8B8);
    for (int y = 0; y < _height; ++y)
      for (size_t x = 0; x < _columns.size(); ++x)
        for (int c = 0; c < 4; ++c) image.getPixels()[size_t(y) * image.getRowSize() + x * 4 + size_t(c)] = _columns[x];
    image.save((dir / "work" / _name).c_str(), image_c::TYPE_PNG, 1.0f);
  }
};

}  // namespace

TEST_F(sky_pixel_test, TheBorderDrawsWhereItsImageRisesAndLeavesAHoleWhereItIsDark)
{
  // A floor 3 below the camera from z 5 to 45, its left half (columns with 0) a hole.
  writeImage("border.png", {0, 0, 0, 0, 128, 128, 128, 128}, 8);
  writeImage("white.png", {255, 255}, 2);
  withDrawnLevel(
      [&](state_game_c& _level) {
        _level.addBorderOrSomething("border.png", vec3_c(0, -3, 25), vec3_c(40, 0, 40), "white.png");
        ASSERT_EQ(_level.getBorders().size(), 1u);
        tickPastFadeIn(_level);
        const std::vector<uint32_t> pixels = backBuffer();
        const uint32_t right = at(pixels, W * 3 / 4, H * 3 / 4), left = at(pixels, W / 4, H * 3 / 4);
        EXPECT_GT(right & 0xFF, 128u) << std::hex << right;
        EXPECT_TRUE(screen_test::near(left, screen_test::argb(255, 0, 0, 0))) << std::hex << left;
        // Above the horizon nothing.
        EXPECT_TRUE(screen_test::near(at(pixels, W * 3 / 4, H / 4), screen_test::argb(255, 0, 0, 0)));
      },
      [](level_bridges_s& _bridges) {
        _bridges.services.makeBorder = [](const char* _image, const vec3_c& _centre, const vec3_c& _size,
                                          const char* _texture) -> std::unique_ptr<level_border_c> {
          return std::make_unique<border_c>(_image, _centre, _size, _texture);
        };
      });
}

// A null flown across the view at 10 ahead leaves its trail: the ribbon that lies across the pitch
// faces the camera and covers the way the null came, in the trail's texture, whichever way it flew
// (the ribbon is seen from either side).
TEST_F(sky_pixel_test, ATrailRibbonBehindAMovedNullDraws)
{
  writeImage("white.png", {255, 255}, 2);
  for (const float way : {1.0f, -1.0f}) {
    SCOPED_TRACE(way);
    trail_manager_c* trails = nullptr;
    withDrawnLevel(
        [&](state_game_c& _level) {
          null_object_c* null = static_cast<null_object_c*>(
              _level.getScene()->addObject(new null_object_c("[Trail 20 1.5 30 0.25 white.png fx#trail.fx]")));
          null->setTranslation(vec3_c(-6 * way, 0, 10));
          ASSERT_EQ(trails->addTrail(null), trail_manager_c::FIRST_ID);
          double now = tickPastFadeIn(_level);
          for (int i = 0; i < 20; ++i) {
            null->setTranslation(vec3_c((-6.0f + 0.3f * float(i + 1)) * way, 0, 10));
            _level.tick(now += 0.05);
          }
          const managed_trail_c& trail = *trails->getTrails().at(trail_manager_c::FIRST_ID);
          ASSERT_NE(trail.getRibbons(), nullptr);
          EXPECT_GT(trail.getRibbons()->getHead(), 2);
          const std::vector<uint32_t> pixels = backBuffer();
          // The way flown (x from -6 to 0 times the way) is covered, the way ahead of the null is not.
          const int behind[2] = {W / 4, W * 3 / 8}, ahead = W * 3 / 4;
          for (int x : behind) {
            const int column = way > 0 ? x : W - 1 - x;
            EXPECT_GT(at(pixels, column, H / 2) & 0xFF, 128u) << column << " " << std::hex << at(pixels, column, H / 2);
          }
          EXPECT_TRUE(screen_test::near(at(pixels, way > 0 ? ahead : W - 1 - ahead, H / 2), screen_test::argb(255, 0, 0, 0)));
          // Above the ribbon's width nothing.
          EXPECT_TRUE(screen_test::near(at(pixels, W / 2 - int(way) * W / 4, H / 8), screen_test::argb(255, 0, 0, 0)));
        },
        [&](level_bridges_s& _bridges) {
          auto manager = std::make_unique<trail_manager_c>();
          trails = manager.get();
          _bridges.services.trails = std::move(manager);
        });
  }
}

// One pattern of large white sprites laid out as a layer around the camera's height: the sprites
// face the screen and show the tile of the atlas that the cloud shader binds (tile 5 red, all
// others blue), so the frame holds red and no blue.
TEST_F(sky_pixel_test, CloudSpritesDraw)
{
  image_c atlas(64, 64, FORMAT_X8R8G8B8);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool tile5 = x / 16 == 1 && y / 16 == 1;
      uint8_t* pixel = atlas.getPixels() + size_t(y) * atlas.getRowSize() + size_t(x) * 4;
      pixel[0] = tile5 ? 0 : 255;  // blue
      pixel[1] = 0;
      pixel[2] = tile5 ? 255 : 0;  // red
      pixel[3] = 255;
    }
  atlas.save((dir / "work" / "fx" / "cloud_atlas.png").c_str(), image_c::TYPE_PNG, 1.0f);
  clouds_c* clouds = nullptr;
  withDrawnLevel(
      [&](state_game_c& _level) {
        script_c script;
        script.load("patterns", nullptr,
                    "cloud_patterns = { 'puff' }\n"
                    "puff = { name = 'puff', shader = 'fx/cloud.fx', seed = 77, parts = 'puff_parts' }\n"
                    "puff_parts = { 'core' }\n"
                    "core = { count = 6, pos_min = {-20, -20, -20}, pos_max = {20, 20, 20}, uv = 5,"
                    " col_min = {255, 255, 255, 255}, col_max = {255, 255, 255, 255}, sca_min = 400, sca_max = 600 }\n");
        script.call(nullptr);
        clouds->read_cloud_patterns(script);
        _level.addCloudsLayer("puff", 200, -10.0f, 10.0f, "", 0.0f, 4440);
        tickPastFadeIn(_level);
        ASSERT_EQ(clouds->getLayers().size(), 1u);
        EXPECT_FALSE(clouds->getLayers()[0]->cells.empty());
        const std::vector<uint32_t> pixels = backBuffer();
        // Filtering blends the tile's border with its neighbours; a pixel of another tile is blue alone.
        int red = 0, blue = 0;
        for (uint32_t pixel : pixels) {
          const uint32_t r = (pixel >> 16) & 0xFF, b = pixel & 0xFF;
          red += r > 128 && b < 64;
          blue += b > 128 && r < 64;
        }
        EXPECT_GT(red, W * H / 20);
        EXPECT_EQ(blue, 0);
      },
      [&](level_bridges_s& _bridges) {
        auto made = std::make_unique<clouds_c>([] { return 3; });
        clouds = made.get();
        _bridges.services.clouds = std::move(made);
      });
}

// The generated border: a wall rising to the edge of its image, black inside, with a gate through
// its northern side. Seen from inside, straight ahead through the gate there is nothing; left and
// right of it the wall stands in its texture.
TEST_F(sky_pixel_test, TheBorderWallWithAHoleDraws)
{
  copyData(sky_data::BORDER_HEIGHT);
  copyData(sky_data::BORDER_TEXTURE);
  withDrawnLevel(
      [&](state_game_c& _level) {
        // One world unit per pixel; the northern wall 10 to 16 ahead of the camera, the gate 8 wide.
        _level.addBorderOrSomething(sky_data::BORDER_HEIGHT, vec3_c(0, -20, -15), vec3_c(64, 40, 64),
                                    sky_data::BORDER_TEXTURE);
        ASSERT_EQ(_level.getBorders().size(), 1u);
        tickPastFadeIn(_level);
        const std::vector<uint32_t> pixels = backBuffer();
        EXPECT_TRUE(screen_test::near(at(pixels, W / 2, H / 2), screen_test::argb(255, 0, 0, 0)))
            << std::hex << at(pixels, W / 2, H / 2);
        for (int x : {W / 8, W * 7 / 8}) EXPECT_GT(at(pixels, x, H / 2) & 0xFF, 100u) << x << std::hex << " " << at(pixels, x, H / 2);
      },
      [](level_bridges_s& _bridges) {
        _bridges.services.makeBorder = [](const char* _image, const vec3_c& _centre, const vec3_c& _size,
                                          const char* _texture) -> std::unique_ptr<level_border_c> {
          return std::make_unique<border_c>(_image, _centre, _size, _texture);
        };
      });
}
