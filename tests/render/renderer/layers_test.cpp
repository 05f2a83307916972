// Render layers and pass options.

#include <gtest/gtest.h>

#include <cstring>

#include "render/render_layers.h"

namespace {

TEST(render_layers_test, NamesInDrawingOrder) {
  // The position in this table is the layer number, so the order of the names is the drawing
  // order.
  const char* names[] = {"pre_pre_opaque", "patch", "pre_opaque", "opaque", "post_opaque",
                         "shadow", "pre_transparent", "transparent", "post_transparent", "fx"};
  for (int i = 0; i < RENDER_LAYER_COUNT; ++i) {
    EXPECT_STREQ(getRenderLayerName(i), names[i]);
    EXPECT_EQ(findRenderLayer(names[i]), i);
  }
  EXPECT_EQ(getRenderLayerName(10), nullptr);
  EXPECT_EQ(getRenderLayerName(-1), nullptr);
  // Unlike resource names in the renderer's caches, layer names must match in letter case.
  EXPECT_EQ(findRenderLayer("Opaque"), -1);
  EXPECT_EQ(findRenderLayer(nullptr), -1);
}

TEST(render_layers_test, NodesStandOncePerLayerAndClearingKeepsCapacity) {
  render_layers_c& layers = render_layers_c::getShared();
  EXPECT_EQ(&layers, &render_layers_c::getShared());
  // The address is made up and points to no object, so this works only while append() and clear()
  // store the pointer without following it.
  auto* node = reinterpret_cast<null_object_c*>(0x10);
  layers.append(RENDER_LAYER_OPAQUE, node);
  layers.append(RENDER_LAYER_SHADOW, node);
  // Appending does not look for duplicates: the same node now stands twice in layer 5.
  layers.append(RENDER_LAYER_SHADOW, node);
  // 10 and -1 lie just outside the layers 0 to 9 and must leave the sizes checked below unchanged.
  layers.append(10, node);
  layers.append(-1, node);
  EXPECT_EQ(layers[3].size(), 1u);
  EXPECT_EQ(layers[5].size(), 2u);
  // Taken before clear() to show that the storage stays for the next filling.
  const size_t capacity = layers[5].capacity();
  layers.clear();
  for (int i = 0; i < RENDER_LAYER_COUNT; ++i) EXPECT_TRUE(layers[i].empty());
  EXPECT_EQ(layers[5].capacity(), capacity);
}

TEST(render_options_test, DefaultsDrawEverythingWithoutDebugOverlays) {
  render_options_c options;
  EXPECT_EQ(options.dissolveScale, 1.0f);
  EXPECT_EQ(options.lodScale, 1.0f);
  EXPECT_EQ(options.spareScale, 1.0f);
  EXPECT_TRUE(options.useEffects);
  EXPECT_FALSE(options.mirrored);
  EXPECT_FALSE(options.wireframe);
  for (bool enabled : options.layerEnabled) EXPECT_TRUE(enabled);
  EXPECT_EQ(options.flags, 0x00FFFFFFu);
  const uint32_t kinds = render_options_c::DRAW_GEOMETRY | render_options_c::DRAW_RIGGED |
                         render_options_c::DRAW_SPRITES | render_options_c::DRAW_FLARES |
                         render_options_c::DRAW_EMITTERS | render_options_c::DRAW_TERRAIN |
                         render_options_c::PRE_SCENE_EFFECTS | render_options_c::POST_SCENE_EFFECTS;
  // Comparing with the whole mask requires every bit; a test for nonzero would pass with just one
  // of them set.
  EXPECT_EQ(options.flags & kinds, kinds);
  // The low 24 bits are all set by default, so these debug bits have to lie above them to start
  // switched off.
  EXPECT_EQ(options.flags & (render_options_c::DEBUG_SKELETONS | render_options_c::DEBUG_BOUNDING_BOXES |
                             render_options_c::DEBUG_SHADOW_VOLUMES),
            0u);
}

}  // namespace
