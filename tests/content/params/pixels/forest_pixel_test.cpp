// A forest drawn on a terrain through the Direct3D renderer on the device layer (Mesa under Xvfb):
// the tree effect places the batches' copies where the forest stands, in the trees' colour.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <vector>

#include "content/params/forest_object.h"
#include "content/params/garden_object.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/effect_module.h"
#include "render/image/texture_image.h"
#include "render/resource_source.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"
#include "tests/content/params/vegetation_files.h"
#include "tools/demodata/forest_scenery.h"

namespace {

constexpr int SIZE = 64;

class forest_pixel_test : public testing::Test {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("forest test", SIZE, SIZE, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override
  {
    // The shipped tree and plant effects and a tree like the shipped one, in memory.
    putEffect(forest_scenery::TREE_EFFECT);
    putEffect(forest_scenery::PLANT_EFFECT);
    std::unique_ptr<geom_object_c> tree(forest_scenery::makeTree("tree", 8, 14.0f, 4.0f, 3.0f));
    ofs_file_c out("tree.ent");
    writeObject(out, tree.get());
    out.close();
    // Trees on the left half of the ground only.
    files.writeImage("woods.png", 32, 32, [](int x, int) { return uint8_t(x < 16 ? 255 : 0); });

    installDirect3DEffects();
    renderer_.reset(new d3d_renderer_c(window_.get(), true, nullptr, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
    ground_ = static_cast<terrain_c*>(scene_->addObject(new terrain_c("ground")));
    image_c heights(65, 65, FORMAT_L8);
    for (int i = 0; i < 65 * 65; ++i) heights.getPixels()[i] = 0;
    ground_->setHeightField(height_field_c(aa_box_c(vec3_c(-128, 0, -128), vec3_c(128, 20, 128)), heights));
    ground_->enableLighting(false);
    boost::shared_ptr<texture_image_c> texels(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false));
    uint32_t* pixels = reinterpret_cast<uint32_t*>(texels->getImage().getPixels());
    std::fill(pixels, pixels + 16, screen_test::argb(255, 128, 128, 128));
    texture_source_c source("forest ground");
    source.setImage(texels);
    ground_->setColorMap(0, new still_map_c(source), 16);
  }
  // The shipped effect, under the native name effects are opened by.
  void putEffect(const char* _path)
  {
    std::ifstream in(std::filesystem::path(VO_GAME_DATA_DIR) / _path, std::ios::binary);
    ASSERT_TRUE(in) << _path;
    std::string native = _path;
    std::replace(native.begin(), native.end(), '/', '\\');
    files.fs.files[native] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A forest of the tree model _model over the density map _map, updated for the camera.
  void plant(const char* _map, const char* _model, bool _random)
  {
    forest_.reset(new forest_object_c);
    forest_->densityMap = _map;
    forest_->highDetailModel = forest_->lowDetailModel = _model;
    forest_->setRandomPositions(_random);
    forest_->setSceneAggregate(scene_.get());
    forest_->setTerrain(ground_);
    forest_->rebuild();
    ASSERT_GT(forest_->countSegments(), 0);
    forest_->update(camera_);
    ASSERT_GT(forest_->getBatchCount(), 0);
  }
  void TearDown() override
  {
    forest_.reset();  // its batches sit in the scene
    garden_.reset();
    scene_.reset();
    renderer_->flushGeometryCache();
    renderer_->flushTextureCache();
    renderer_->flushShaderCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
  }

  std::vector<uint32_t> frame()
  {
    renderer_->clearBuffers(color_c(0, 0, 1), 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_, nullptr, nullptr);
    renderer_->endRendering();
    return screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), SIZE, SIZE);
  }
  // Pixels of the trees' colours (green over red and blue) in columns _x0 to _x1 - 1.
  static int countTreePixels(const std::vector<uint32_t>& _p, int _x0, int _x1)
  {
    int n = 0;
    for (int y = 0; y < SIZE; ++y)
      for (int x = _x0; x < _x1; ++x) {
        const uint32_t c = _p[size_t(y) * SIZE + size_t(x)];
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        n += g > r + 30 && g > b + 30;
      }
    return n;
  }

  vegetation_files_c files;
  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  std::unique_ptr<scene_c> scene_;
  camera_c* camera_ = nullptr;
  terrain_c* ground_ = nullptr;
  std::unique_ptr<forest_object_c> forest_;
  std::unique_ptr<garden_object_c> garden_;
};

}  // namespace

TEST_F(forest_pixel_test, TreesStandWhereTheDensityMapHasThem)
{
  // Straight down from above the ground's centre: the left half of the view is the forest's.
  camera_->setTranslation(vec3_c(0, 120, 0));
  camera_->setRotation(hpb_c(0, 1.5707964f, 0));
  forest_.reset(new forest_object_c);
  forest_->densityMap = "woods.png";
  forest_->highDetailModel = forest_->lowDetailModel = "tree.ent";
  forest_->setSceneAggregate(scene_.get());
  forest_->setTerrain(ground_);
  forest_->rebuild();
  ASSERT_GT(forest_->countSegments(), 0);
  forest_->update(camera_);
  ASSERT_GT(forest_->getBatchCount(), 0);

  const std::vector<uint32_t> drawn = frame();
  const int left = countTreePixels(drawn, 0, SIZE / 2), right = countTreePixels(drawn, SIZE / 2, SIZE);
  EXPECT_GT(left, SIZE * SIZE / 8) << "left " << left << " right " << right;
  EXPECT_LT(right, left / 4) << "left " << left << " right " << right;
  // The ground shows between the trees' and on the right: grey, not the clear colour.
  const uint32_t ground = drawn[size_t(SIZE / 2) * SIZE + SIZE - 4];
  EXPECT_TRUE(screen_test::near(ground, screen_test::argb(255, 128, 128, 128), 40)) << std::hex << ground;

  // Hidden, the forest leaves the scene at its next update.
  forest_->setVisible(false);
  forest_->update(camera_);
  EXPECT_EQ(countTreePixels(frame(), 0, SIZE), 0);
}

// The shipped trees are drawn with their back faces culled. Against the same trees drawn from
// both sides (the shipped effect with culling off), every view shows the same picture, from below
// the crowns too; only from inside a crown, where every face is a back face, is the tree unseen.
TEST_F(forest_pixel_test, CulledTreesLookTheSameAsTwoSidedOnes)
{
  const std::string shipped = files.fs.files["shaders\\tree.fx"];
  const std::string twoSided = std::regex_replace(shipped, std::regex(R"(pass\s*\w*\s*\{)"), "$& CullMode = None;");
  ASSERT_NE(twoSided, shipped);
  files.fs.files["shaders\\tree_two_sided.fx"] = twoSided;
  std::unique_ptr<geom_object_c> tree(forest_scenery::makeTree("tree", 8, 14.0f, 4.0f, 3.0f));
  tree->getSurface(0)->setShader("shaders/tree_two_sided.fx");
  ofs_file_c out("tree_two_sided.ent");
  writeObject(out, tree.get());
  out.close();
  // One tree, without random positions at the corner of its texel: (-64, 0, 0).
  files.writeImage("lone.png", 32, 32, [](int x, int y) { return uint8_t(x == 8 && y == 15 ? 255 : 0); });

  struct view_s {
    const char* what;
    const char* map;
    vec3_c at;
    hpb_c turn;
    bool inside;
  } views[] = {
      {"above", "woods.png", vec3_c(0, 120, 0), hpb_c(0, 1.5707964f, 0), false},
      {"side", "woods.png", vec3_c(-40, 12, -140), hpb_c(0, 0.05f, 0), false},
      {"below the crowns", "woods.png", vec3_c(-61, 1.5f, -61), hpb_c(0.785f, -0.7f, 0), false},
      {"under a lone crown", "lone.png", vec3_c(-62.5f, 1.0f, -1.5f), hpb_c(0.5f, -1.2f, 0), false},
      {"inside a lone crown", "lone.png", vec3_c(-64, 5, 0), hpb_c(0, 0, 0), true},
  };
  for (const view_s& v : views) {
    camera_->setTranslation(v.at);
    camera_->setRotation(v.turn);
    std::vector<uint32_t> pictures[2];
    const char* models[2] = {"tree.ent", "tree_two_sided.ent"};
    for (int m = 0; m < 2; ++m) {
      plant(v.map, models[m], false);
      pictures[m] = frame();
      forest_.reset();
    }
    const int culled = countTreePixels(pictures[0], 0, SIZE), twoSidedPixels = countTreePixels(pictures[1], 0, SIZE);
    EXPECT_GT(twoSidedPixels, SIZE * SIZE / 16) << v.what;
    if (v.inside) {
      EXPECT_EQ(culled, 0) << v.what;
      continue;
    }
    int different = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) different += screen_test::near(pictures[0][i], pictures[1][i], 2) ? 0 : 1;
    EXPECT_EQ(different, 0) << v.what << ": tree pixels " << culled << " culled, " << twoSidedPixels << " two-sided";
  }
}

TEST_F(forest_pixel_test, GardenPlantsGrowOnTheirBeds)
{
  std::unique_ptr<geom_object_c> plant(forest_scenery::makePlant("plant", 3, 1.5f));
  ofs_file_c out("plant.ent");
  writeObject(out, plant.get());
  out.close();
  files.writeFlatImage("beds.png", 16, 16, 255);
  files.writeFlatImage("bed_heights.png", 17, 17, 0);
  camera_->setTranslation(vec3_c(0, 30, 0));
  camera_->setRotation(hpb_c(0, 1.5707964f, 0));
  garden_.reset(new garden_object_c);
  garden_->setName("beds");
  garden_->setSceneObject(new aggregate_c("beds"));
  scene_->addObject(static_cast<null_object_c*>(garden_->getSceneObject()));
  garden_->densityMap = "beds.png";
  garden_->heightMap = "bed_heights.png";
  garden_->plantObject = "plant.ent";
  garden_->shaderFile = forest_scenery::PLANT_EFFECT;
  garden_->size = vec3_c(40, 1, 40);
  garden_->treesPerTexel = 12;
  garden_->blockSizeIndex = 1;
  garden_->maximumRange = 400;
  garden_->rebuild();
  garden_->update(camera_);
  ASSERT_GT(garden_->getStatistic(1), 0);
  const int plants = countTreePixels(frame(), 0, SIZE);
  EXPECT_GT(plants, SIZE * SIZE / 8) << plants;

  // Beyond the range the garden shows nothing.
  garden_->maximumRange = 1;
  parameter_list_c list;
  garden_->exchangeParameters(list, false);
  garden_->exchangeParameters(list, true);
  camera_->setTranslation(vec3_c(500, 30, 500));
  garden_->update(camera_);
  EXPECT_EQ(garden_->getStatistic(1), 0);
  camera_->setTranslation(vec3_c(0, 30, 0));
  EXPECT_EQ(countTreePixels(frame(), 0, SIZE), 0);
}
