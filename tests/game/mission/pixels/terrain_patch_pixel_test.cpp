// Roads and patches laid on the terrain, on screen: a road behind a hill stays hidden behind it,
// and a patch on flat ground covers the ground under it completely, with and without its effect.

#include "tests/game/mission/pixels/level_pixel_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "game/mission/terrain/terrain_builder.h"
#include "render/d3d9/effect_module.h"
#include "render/image/image.h"
#include "render/image/texture_image.h"
#include "render/resource_source.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/material.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"
#include "tests/content/params/linear_walk_path.h"

namespace {

using screen_test::argb;
using screen_test::near;

const uint32_t GRASS = argb(255, 0, 255, 0);
const uint32_t ASPHALT = argb(255, 255, 0, 0);

class terrain_patch_pixel_test : public level_pixel_fixture_c {
protected:
  // The road "road" of asphalt, 20 wide with no fade, along _path made straight from (-50, _y, 100)
  // to (50, _y, 100).
  static road_definition_s asphaltRoad(walk_path_c& _path, float _y)
  {
    makeLinearWalkPath(_path, {vec3_c(-50, _y, 100), vec3_c(50, _y, 100)});
    road_definition_s road;
    road.name = "road";
    road.color1 = "asphalt.png";
    road.width = 20;
    road.v_scale = 10;
    road.fadeout = 0;
    return road;
  }

  void SetUp() override
  {
    level_pixel_fixture_c::SetUp();
    // The road's texture: red.
    image_c red(4, 4, FORMAT_X8R8G8B8);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* texel = red.getPixels() + size_t(y) * red.getRowSize() + size_t(x) * 4;
        texel[0] = 0;  // B
        texel[1] = 0;  // G
        texel[2] = 255;
        texel[3] = 255;
      }
    red.save((dir / "work" / "asphalt.png").c_str(), image_c::TYPE_PNG, 1.0f);
  }
  void TearDown() override
  {
    d3d_renderer_c::setEffectFactory(nullptr);
    level_pixel_fixture_c::TearDown();
  }
  // The game's patch effect, with its depth bias toward the eye, drawn through Direct3D effects.
  void useGameEffects()
  {
    installDirect3DEffects();
    std::filesystem::create_directories(dir / "work" / "shaders");
    std::ifstream in(std::string(VO_TEST_SOURCE_DIR) + "/../../../../data/shaders/terrain_patch.fx", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    writeFile("shaders/terrain_patch.fx", text.str());
  }
  // Draws a level whose terrain builder is _builder.
  void withTerrainLevel(terrain_builder_c*& _builder, const std::function<void(state_game_c&)>& _body)
  {
    withDrawnLevel(_body, [&_builder](level_bridges_s& _bridges) {
      auto made = std::make_unique<terrain_builder_c>();
      _builder = made.get();
      _bridges.terrain = std::move(made);
    });
  }
  // Ground over x -64..64 and z 0..256 (2 and 4 units a sample; the image's first row at the
  // largest z), height _height(z) in 0..16, green; it joins the level's scene and the builder's
  // terrain parts.
  static terrain_c* addGround(state_game_c& _level, terrain_builder_c& _builder, const std::function<float(float)>& _height)
  {
    auto* ground = static_cast<terrain_c*>(_level.getScene()->addObject(new terrain_c("ground")));
    image_c heights(65, 65, FORMAT_L8);
    for (int r = 0; r < 65; ++r)
      for (int c = 0; c < 65; ++c)
        heights.getPixels()[size_t(r) * heights.getRowSize() + size_t(c)] =
            uint8_t(std::lround(_height(256.0f - float(r) * 4.0f) / 16.0f * 255.0f));
    ground->setHeightField(height_field_c(aa_box_c(vec3_c(-64, 0, 0), vec3_c(64, 16, 256)), heights));
    ground->enableLighting(false);
    boost::shared_ptr<texture_image_c> image(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false));
    uint32_t* texels = reinterpret_cast<uint32_t*>(image->getImage().getPixels());
    std::fill(texels, texels + 16, GRASS);
    texture_source_c source("grass texels");
    source.setImage(image);
    ground->setColorMap(0, new still_map_c(source), 16);
    _builder.registerTerrain(ground);
    return ground;
  }
  // Whether the asphalt of each row of the lower half is one unbroken run: no pixel of the ground
  // under it shows between two of its pixels. Counts the asphalt pixels into _asphalt.
  static bool unbroken(const std::vector<uint32_t>& _pixels, int& _asphalt)
  {
    _asphalt = 0;
    bool whole = true;
    for (int y = H / 2; y < H; ++y) {
      int first = W, last = -1;
      for (int x = 0; x < W; ++x)
        if (near(_pixels[size_t(y) * W + size_t(x)], ASPHALT, 8)) {
          first = std::min(first, x);
          last = x;
          ++_asphalt;
        }
      for (int x = first; x <= last; ++x)
        if (!near(_pixels[size_t(y) * W + size_t(x)], ASPHALT, 8)) {
          ADD_FAILURE() << "ground at " << x << "," << y;
          whole = false;
        }
    }
    return whole;
  }
};

// A road on flat ground at z 100, seen from 10 above the ground; then the same road behind a hill
// 15 high at z 20..60, which stands above the line from the eye to every point of the road. The
// road's pixels of the first picture are all hill (grass) in the second: the road is drawn with
// the depth test, as every object of the level scene. Drawn here without an effect (as in the
// water's targets), its surface lit as every surface starts; the level has no light, so the road
// is given a white luminosity to show its texture.
TEST_F(terrain_patch_pixel_test, ARoadBehindAHillStaysHiddenBehindIt)
{
  walk_path_c path;
  road_definition_s road = asphaltRoad(path, 0);
  struct case_s {
    const char* what;
    float hill;
  };
  std::vector<int> roadPixels;
  for (const case_s& test : {case_s{"flat", 0.0f}, case_s{"behind a hill", 15.0f}}) {
    SCOPED_TRACE(test.what);
    terrain_builder_c* builder = nullptr;
    withTerrainLevel(builder, [&](state_game_c& _level) {
      const float hill = test.hill;
      addGround(_level, *builder, [hill](float _z) { return _z >= 20.0f && _z <= 60.0f ? hill : 0.0f; });
      builder->buildRoad(road, path);
      ASSERT_EQ(1u, builder->getBuilt().size());
      geom_object_c* built = builder->getBuilt()[0];
      EXPECT_TRUE(built->isDepthTestEnabled());
      EXPECT_TRUE(built->getSurface(0)->isLightingEnabled());
      built->getSurface(0)->setLuminosity(color_c(1, 1, 1));
      cameras[0]->camera->setTranslation(vec3_c(0, 10, 0));
      tickPastFadeIn(_level);
      const std::vector<uint32_t> pixels = backBuffer();
      EXPECT_NEAR(hill, builder->getParts().getPart(0)->getHeightField().getHeight(0, 40), 0.05f);
      if (roadPixels.empty()) {
        // Of what was drawn (the sky beyond the ground is left clear, alpha 0) only the road is not
        // grass; it shows its texture.
        for (int i = 0; i < W * H; ++i)
          if (pixels[size_t(i)] >> 24 != 0 && !near(pixels[size_t(i)], GRASS, 8)) roadPixels.push_back(i);
        ASSERT_GE(roadPixels.size(), size_t(W));
        for (int i : roadPixels) EXPECT_TRUE(near(pixels[size_t(i)], ASPHALT, 8)) << i % W << "," << i / W;
      } else {
        int shown = 0;
        for (int i : roadPixels) shown += !near(pixels[size_t(i)], GRASS, 8);
        EXPECT_EQ(0, shown);
      }
    });
  }
}

// The runway and the road on flat ground, seen at grazing angles, with the game's patch effect:
// its depth bias toward the eye makes the patch win over the ground it lies on everywhere, so no
// pixel of the ground flickers through. The runway seen from 3 above it wins without the effect
// too (the fixed-function drawing of the water's targets; lit, with a white luminosity in a level
// without lights).
TEST_F(terrain_patch_pixel_test, TheRunwayAndTheRoadCoverTheGroundUnderThem)
{
  walk_path_c path;
  road_definition_s road = asphaltRoad(path, 5);
  patch_definition_s runway;
  runway.name = "runway";
  runway.color1 = "asphalt.png";
  runway.width = 100;
  runway.height = 100;
  struct case_s {
    const char* what;
    bool effect;
    bool isRoad;
    vec3_c eye;
    int least;  // asphalt pixels at least
  };
  // The runway reaches z 14..114 and x -50..50: from 3 above it at z 10 it fills the lower half
  // but for a band at the horizon. The road (z 90..110) from 10 above at z 0 is a band of rows.
  const case_s cases[] = {{"runway, fixed function", false, false, vec3_c(0, 8, 10), W * H / 3},
                          {"runway, effect", true, false, vec3_c(0, 8, 10), W * H / 3},
                          {"road, effect", true, true, vec3_c(0, 15, 0), W}};
  for (const case_s& test : cases) {
    SCOPED_TRACE(test.what);
    if (test.effect) useGameEffects();
    const std::string fx = test.effect ? "shaders/terrain_patch.fx" : "";
    terrain_builder_c* builder = nullptr;
    withTerrainLevel(builder, [&](state_game_c& _level) {
      addGround(_level, *builder, [](float) { return 5.0f; });
      if (test.isRoad) {
        road.fx = fx;
        builder->buildRoad(road, path);
      } else {
        runway.fx = fx;
        _level.placeTerrainPatch(runway, vec3_c(0, 0, 64), 0.0f);
      }
      ASSERT_EQ(1u, builder->getBuilt().size());
      surface_c* surface = builder->getBuilt()[0]->getSurface(0);
      EXPECT_TRUE(surface->isLightingEnabled());
      if (!test.effect) surface->setLuminosity(color_c(1, 1, 1));
      cameras[0]->camera->setTranslation(test.eye);
      tickPastFadeIn(_level);
      int asphalt = 0;
      EXPECT_TRUE(unbroken(backBuffer(), asphalt));
      EXPECT_GE(asphalt, test.least);
    });
  }
}

}  // namespace
