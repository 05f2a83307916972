#include "scene/terrain.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/geometry_source.h"
#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/texture_map.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

height_field_c field(int _side, float _size)
{
  return height_field_c(aa_box_c(vec3_c(0, 0, 0), vec3_c(_size, 100, _size)),
                        makeHeightImage(_side, _side, [](int c, int r) { return (c + r) % 256; }));
}

TEST(Terrain, TreeFromTheHeightField)
{
  terrain_c small("t");
  small.setHeightField(field(9, 8));
  EXPECT_EQ(small.getRoot(), nullptr);
  EXPECT_EQ(small.countQuads(), 0);
  EXPECT_EQ(small.getModel(), nullptr);

  terrain_c leaf("t");
  leaf.setHeightField(field(17, 16));
  EXPECT_EQ(leaf.getRoot(), &leaf);
  EXPECT_EQ(leaf.countQuads(), 0);

  terrain_c ground("ground");
  ground.setHeightField(field(257, 256));
  EXPECT_EQ(ground.cellSize, 16);
  EXPECT_EQ(ground.getQuad(1)->getName(), "ground (1:8:0)");
  EXPECT_EQ(ground.getQuad(2)->getQuad(3)->getName(), "ground (2:4:12)");
  EXPECT_EQ(ground.getQuad(4), nullptr);
  const terrain_c* deepest = ground.getQuad(3)->getQuad(3)->getQuad(3)->getQuad(3);
  EXPECT_EQ(deepest->level, 4);
  EXPECT_EQ(deepest->countQuads(), 0);
  EXPECT_EQ(deepest->getRoot(), &ground);
  EXPECT_EQ(ground.getQuad(0)->getHeightField().heights, ground.getHeightField().heights);
}

// The largest field a terrain takes is 1025 x 1025 (64 unit cells, leaves at level 6), which is
// what a field makes of an image of 2049 pixels a side; a field holding 2049 samples a side all
// the same (its image set in place) leaves the terrain empty, as a field too small does.
TEST(Terrain, AFieldLargerThanATerrainTakesIsIgnored)
{
  terrain_c largest("t");
  largest.setHeightField(field(1025, 1024));
  ASSERT_EQ(largest.getRoot(), &largest);
  EXPECT_EQ(largest.cellSize, 64);
  const terrain_c* deepest = &largest;
  while (deepest->countQuads() > 0) deepest = deepest->getQuad(0);
  EXPECT_EQ(deepest->level, 6);

  terrain_c capped("t");
  capped.setHeightField(field(2049, 2048));
  ASSERT_EQ(capped.getRoot(), &capped);
  EXPECT_EQ(capped.getHeightField().heights->getWidth(), 1025);

  terrain_c larger("t");
  height_field_c wide = field(1025, 2048);
  wide.heights.reset(new image_c(makeHeightImage(2049, 2049, [](int c, int r) { return (c + r) % 256; })));
  ASSERT_TRUE(wide.isValid());
  larger.setHeightField(wide);
  EXPECT_EQ(larger.getRoot(), nullptr);
  EXPECT_EQ(larger.countQuads(), 0);
  EXPECT_FALSE(larger.getHeightField().isValid());
  EXPECT_EQ(larger.getModel(), nullptr);
}

TEST(Terrain, SettersOnTheRootReachEveryPatch)
{
  terrain_c ground("ground");
  ground.setHeightField(field(65, 64));
  ground.setAccuracy(0);
  EXPECT_EQ(ground.getQuad(2)->getQuad(1)->getAccuracy(), FLT_EPSILON);
  ground.getQuad(2)->setAccuracy(5);  // not the root: nothing happens
  EXPECT_EQ(ground.getQuad(2)->getAccuracy(), FLT_EPSILON);
  ground.setDetailStrength(vec3_c(0.5f, 2, 3));
  EXPECT_EQ(ground.getQuad(3)->getDetailStrength(), vec3_c(1, 2, 3));
}

TEST(Terrain, PatchesCarryTheRootsLightingBit)
{
  // Set before the tree is built, and changed after: every patch, however deep, follows the root.
  terrain_c ground("ground");
  ground.enableLighting(true);
  ground.setHeightField(field(65, 64));
  const terrain_c* deep = ground.getQuad(2)->getQuad(1);
  EXPECT_TRUE(deep->isLightingEnabled());
  EXPECT_TRUE(ground.getQuad(0)->isLightingEnabled());
  ground.enableLighting(false);
  EXPECT_FALSE(deep->isLightingEnabled());
  ground.enableLighting(true);
  EXPECT_TRUE(deep->isLightingEnabled());
  // The other default bits stay as they were.
  const uint32_t dirty = terrain_c::MODEL_DIRTY | terrain_c::BOUNDS_DIRTY;
  EXPECT_EQ(deep->getRenderFlags() & ~dirty, terrain_c::DEFAULT_FLAGS | 0x100u);
}

TEST(Terrain, ModelHoldsIndexAndPatchMeshes)
{
  terrain_c ground("g");
  ground.setHeightField(field(33, 32));
  ground.enableLighting(true);
  model_c* model = ground.getModel();
  ASSERT_NE(model, nullptr);
  const geometry_source_c& source = model->getGeometrySource();
  EXPECT_EQ(source.getName(), "g w:33 h:33 e:(0,0,0)-(32,100,32) ds:(1,1,1) l:1");
  EXPECT_EQ(source.getFormat(), vertex_format_c(1, 0, 1, 0, 0));
  ASSERT_EQ(source.getMeshes().size(), 13u + 5u);
  EXPECT_EQ(source.getMeshes()[0]->indices.size(), 1536u);
  EXPECT_EQ(ground.getQuad(0)->meshIndex, 13);
  EXPECT_EQ(ground.meshIndex, 17);
  EXPECT_EQ(ground.getQuad(1)->getModel(), model);

  // The lighting bit decides the vertex format: changing it rebuilds the model with colours.
  ground.enableLighting(false);
  model = ground.getModel();
  EXPECT_EQ(model->getGeometrySource().getFormat(), vertex_format_c(1, 0, 0, 1, 0));
  EXPECT_EQ(model->getGeometrySource().getMeshes()[17]->colors.size(), 289u);
  const aa_box_c& bounds = ground.getQuad(0)->getBoundingBox();
  EXPECT_EQ(bounds.min.x, 0.0f);
  EXPECT_EQ(bounds.max.x, 16.0f);
  EXPECT_LT(bounds.max.y, 100.0f);

  // So does the detail strength set on the root (it colours the unlit vertices).
  ground.setDetailStrength(vec3_c(1, 2, 3));
  EXPECT_EQ(ground.getModel()->getGeometrySource().getName(), "g w:33 h:33 e:(0,0,0)-(32,100,32) ds:(1,2,3) l:0");
}

TEST(Terrain, PassesDrawPatchesInLayerZero)
{
  terrain_c ground("g");
  ground.setHeightField(field(65, 640));  // 4 x 4 unit cells, 640 units wide
  camera_c camera("c");
  camera.setProjection(2.0f, 1.5f, 1.0f, 10000.0f);
  render_options_c options;
  render_layers_c layers;

  camera.setTranslation(vec3_c(320, 5000, -5000));  // far away, looking along +z at the ground
  ground.collectRenderItems(&camera, nullptr, &options, layers);
  ASSERT_EQ(layers[0].size(), 1u);
  EXPECT_EQ(layers[0][0], &ground);

  layers.clear();
  camera.setTranslation(vec3_c(320, 50, -10));  // at the min-z edge: the near quads refine
  ground.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_GT(layers[0].size(), 4u);
  for (null_object_c* patch : layers[0]) {
    const terrain_c* t = static_cast<terrain_c*>(patch);
    EXPECT_GE(t->getSeamType(), 0);
    EXPECT_LE(t->getSeamType(), 12);
  }
  EXPECT_EQ(ground.getLevelImage().getWidth(), 4);

  // A clip plane keeping only z < 100 culls the far quads: their cells stay at 255.
  layers.clear();
  const vec4_c clip(0, 0, -1, 100);
  ground.collectRenderItems(&camera, &clip, &options, layers);
  EXPECT_EQ(sampleAt(ground.getLevelImage(), 0, 0), 255);
}

TEST(Terrain, ColourMapsAndCopies)
{
  terrain_c ground("g");
  std::unique_ptr<map_c> kept(new map_c);
  EXPECT_EQ(ground.setColorMap(0, kept.get(), 10), nullptr);  // no tree yet
  EXPECT_FALSE(kept->isAttached());
  // A map made from a file name and refused is freed (the leak check sees it otherwise).
  EXPECT_EQ(ground.setColorMap(0, "x.png", 10), nullptr);
  EXPECT_EQ(ground.countColorMaps(), 0);

  ground.setHeightField(field(33, 64));
  map_c* detail = new map_c;
  ASSERT_EQ(ground.setColorMap(0, detail, 16), detail);
  EXPECT_TRUE(detail->isAttached());
  EXPECT_TRUE(detail->isWrapping());  // 64 units tiled every 16
  ASSERT_NE(detail->getTransformation(), nullptr);
  vec3_c uv;
  uv.setProduct(vec3_c(32, 0, 16), *detail->getTransformation());
  EXPECT_NEAR(uv.x, 2.0f, 1e-5f);
  EXPECT_NEAR(uv.y, 3.0f, 1e-5f);
  map_c* quadMap = ground.getQuad(3)->getColorMap(0);
  ASSERT_NE(quadMap, nullptr);
  EXPECT_NE(quadMap, detail);
  EXPECT_TRUE(quadMap->isAttached());

  map_c* overlay = new map_c;
  ASSERT_EQ(ground.setColorMap(2, overlay, 1000), overlay);
  EXPECT_FALSE(overlay->isWrapping());
  EXPECT_EQ(overlay->getBlendMode(), 2);
  EXPECT_EQ(ground.countColorMaps(), 2);
  EXPECT_EQ(ground.setColorMap(4, kept.get(), 1), nullptr);
  EXPECT_EQ(ground.setColorMap(4, "x.png", 1), nullptr);
  EXPECT_EQ(ground.setColorMap(-1, "x.png", 1), nullptr);

  std::unique_ptr<terrain_c> copy(ground.clone());
  EXPECT_EQ(copy->getRoot(), copy.get());
  EXPECT_EQ(copy->getQuad(2)->getRoot(), copy.get());
  EXPECT_NE(copy->getColorMap(0), detail);
  EXPECT_EQ(copy->countColorMaps(), 2);
  EXPECT_EQ(copy->getQuad(1)->getName(), ground.getQuad(1)->getName());

  // The held map is projected anew; a map attached elsewhere clears the slot in the whole tree.
  EXPECT_EQ(ground.setColorMap(0, detail, 1000), detail);
  EXPECT_FALSE(detail->isWrapping());
  EXPECT_FALSE(ground.getQuad(3)->getColorMap(0)->isWrapping());
  EXPECT_EQ(ground.setColorMap(0, overlay, 10), nullptr);
  EXPECT_EQ(ground.getColorMap(0), nullptr);
  EXPECT_EQ(ground.getQuad(3)->getColorMap(0), nullptr);
  EXPECT_EQ(ground.getColorMap(2), overlay);
}

}  // namespace
