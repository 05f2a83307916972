/*
 * Checks which nodes a scene hands to the renderer, which passes it runs, and who owns its shaders
 * and maps. The SceneRender tests put probe nodes around a camera at the origin and render into a
 * recording renderer. They then read two records: the shared layer lists show which nodes were
 * collected, and the recorded calls show which passes ran and in what order. The lists are
 * refilled by each pass, so they must be read before the next one. The Scene tests set up no
 * renderer and look only at the scene's own state.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/render/fake/recording_renderer.h"
#include "probe_node.h"

namespace {

class SceneRender : public ::testing::Test {
protected:
  void SetUp() override {
    renderer.setScreenSize(800, 600);
    renderer.becomeCurrent();
    scene.addCamera(camera);
    scene.addLight(new light_c("sun"));
    // The camera looks along +z from the origin.
  }
  // Runs while the scene and the renderer are still alive, so no renderer is current by the time
  // the members are destroyed.
  void TearDown() override {
    renderer_c::makeCurrent(nullptr);
    renderer.flushAll();
  }
  // Adds the node to _group if that is an aggregate, otherwise to the scene. _position is relative
  // to whichever takes it.
  probe_node_c* place(const char* _name, const vec3_c& _position, null_object_c* _group = nullptr) {
    probe_node_c* node = new probe_node_c(_name);
    node->setTranslation(_position);
    if (aggregate_c* group = _group ? _group->asAggregate() : nullptr)
      group->addObject(node);
    else
      scene.addObject(node);
    return node;
  }
  render_layers_c& layers() { return render_layers_c::getShared(); }

  // Declared before the scene, so it is destroyed after it.
  recording_renderer_c renderer;
  scene_c scene{"world"};
  // A plain pointer, because the scene owns the camera once SetUp has added it.
  camera_c* camera = new camera_c("eye");
};

// Each rejected node fails for one reason: behind the camera, past the far plane, off to the side,
// hidden, fully dissolved, or without anything to draw.
TEST_F(SceneRender, CollectsExactlyTheVisibleObjects) {
  probe_node_c* ahead = place("ahead", vec3_c(0, 0, 20));
  probe_node_c* behind = place("behind", vec3_c(0, 0, -20));
  probe_node_c* beyondFar = place("far", vec3_c(0, 0, 2000));
  probe_node_c* aside = place("aside", vec3_c(500, 0, 20));
  probe_node_c* hidden = place("hidden", vec3_c(0, 0, 30));
  hidden->setVisibility(false);
  probe_node_c* gone = place("gone", vec3_c(0, 0, 30));
  gone->setDissolve(1);
  probe_node_c* faded = place("faded", vec3_c(0, 0, 30));
  faded->enableDistanceDissolve(true);
  // At depth 30 the node is past the end of the 10 to 20 fade, so it counts as fully dissolved.
  faded->setDissolveDistance(10, 20);
  null_object_c* pivot = new null_object_c("pivot");
  pivot->setVisibility(true);
  scene.addObject(pivot);
  aggregate_c* group = new aggregate_c("group");
  scene.addObject(group);
  group->setTranslation(vec3_c(0, 0, 50));
  probe_node_c* nested = place("nested", vec3_c(0, 0, 0), group);
  nested->layers = (1u << RENDER_LAYER_TRANSPARENT) | (1u << RENDER_LAYER_FX);
  // The group's translation applies: 50 - 100 puts this node at z = -50, behind the camera, while
  // nested lands at z = 50.
  probe_node_c* nestedBehind = place("nestedBehind", vec3_c(0, 0, -100), group);

  scene.render();
  EXPECT_EQ(renderer.count("renderLayers"), 1);
  const render_layers_c& l = layers();
  EXPECT_EQ(l[RENDER_LAYER_OPAQUE].size(), 1u);
  EXPECT_TRUE(inLayer(l, RENDER_LAYER_OPAQUE, ahead));
  EXPECT_EQ(l[RENDER_LAYER_TRANSPARENT].size(), 1u);
  EXPECT_TRUE(inLayer(l, RENDER_LAYER_TRANSPARENT, nested));
  EXPECT_TRUE(inLayer(l, RENDER_LAYER_FX, nested));
  for (const null_object_c* n : {static_cast<null_object_c*>(behind), static_cast<null_object_c*>(beyondFar), static_cast<null_object_c*>(aside), static_cast<null_object_c*>(hidden), static_cast<null_object_c*>(gone), static_cast<null_object_c*>(faded), pivot, static_cast<null_object_c*>(nestedBehind)})
    for (int j = 0; j < RENDER_LAYER_COUNT; ++j) EXPECT_FALSE(inLayer(l, j, n)) << n->getName() << " " << j;

  // Turning the camera round swaps what is seen; the lists are emptied before each pass.
  camera->setRotation(hpb_c(3.1415927f, 0, 0));
  scene.render();
  EXPECT_TRUE(inLayer(layers(), RENDER_LAYER_OPAQUE, behind));
  EXPECT_FALSE(inLayer(layers(), RENDER_LAYER_OPAQUE, ahead));
  // nested was the only transparent node and is now behind the camera, so a leftover entry would
  // show here.
  EXPECT_EQ(layers()[RENDER_LAYER_TRANSPARENT].size(), 0u);
}

TEST_F(SceneRender, ClipPlaneKeepsTheUpperSide) {
  struct {
    float y;
    bool collected;
  // Culling boxes are twice the bounds (conservative): the probe of half size 1 reaches 2 above
  // its centre, so it reaches y = -2 from a centre at -4 up.
  } cases[] = {{-4.5f, false}, {-4.0f, true}, {-3.0f, true}, {0.0f, true}, {10.0f, true}};
  // Keeps points with y + 2 >= 0. From a centre at -4.5 the culling box reaches only -2.5 and is
  // dropped; from -4 it just touches -2 and stays.
  const vec4_c plane(0, 1, 0, 2);
  for (const auto& c : cases) {
    probe_node_c* node = place("probe", vec3_c(0, c.y, 30));
    scene.render(nullptr, &plane);
    EXPECT_EQ(inLayer(layers(), RENDER_LAYER_OPAQUE, node), c.collected) << c.y;
    // The scene still lists the node, so its destruction must unlink it, or the next render would
    // reach freed memory.
    delete node;
  }
  // The negated plane keeps the other side.
  const vec4_c lower(0, -1, 0, -2);
  // The kept side is now y <= -2: the doubled box of low spans -7 to -3, that of high 3 to 7.
  probe_node_c* low = place("low", vec3_c(0, -5, 30));
  probe_node_c* high = place("high", vec3_c(0, 5, 30));
  scene.render(nullptr, &lower);
  EXPECT_TRUE(inLayer(layers(), RENDER_LAYER_OPAQUE, low));
  EXPECT_FALSE(inLayer(layers(), RENDER_LAYER_OPAQUE, high));
}

// The call count is never reset here, so each check for 0 also covers the renders before it.
TEST_F(SceneRender, DrawsNothingWithoutItsOwnCameraOrAViewport) {
  place("ahead", vec3_c(0, 0, 20));
  scene_c other("other");
  camera_c* stranger = new camera_c;
  other.addCamera(stranger);
  scene.render(stranger);
  camera_c loose;
  scene.render(&loose);
  EXPECT_EQ(renderer.count("renderLayers"), 0);

  renderer.setViewportPixels(0, 0, 0, 600, 1);
  scene.render();
  EXPECT_EQ(renderer.count("renderLayers"), 0);

  renderer_c::makeCurrent(nullptr);
  // The viewport is valid again, leaving the lack of a current renderer as the only reason to draw
  // nothing.
  renderer.setViewportPixels(0, 0, 800, 600, 1);
  scene.render();
  EXPECT_EQ(renderer.count("renderLayers"), 0);
  renderer.becomeCurrent();
  scene_c empty("empty");
  empty.render();
  EXPECT_EQ(renderer.count("renderLayers"), 0);
}

TEST_F(SceneRender, EffectsRunAroundTheLayerPassAndTheAspectFollowsTheViewport) {
  EXPECT_TRUE(scene.addPreprocess("sky.fx"));
  EXPECT_TRUE(scene.addPostprocess("bloom.fx"));
  EXPECT_TRUE(scene.addPostprocess("grain.fx"));
  EXPECT_FALSE(scene.addPostprocess(""));
  renderer.setViewportPixels(0, 0, 400, 300, 2.0f);
  // Drops earlier calls so that the list compared below holds this render alone.
  renderer.calls.clear();
  scene.render();
  const std::vector<std::string> expected = {"renderPreSceneEffect", "renderLayers", "renderPostSceneEffect",
                                             "renderPostSceneEffect"};
  EXPECT_EQ(renderer.calls, expected);
  // Height over width times the aspect factor: 300 / (400 * 2) = 0.375.
  EXPECT_FLOAT_EQ(camera->getAspect(), 300.0f / (400.0f * 2.0f));
  // Without an aspect factor the camera keeps its aspect.
  renderer.setViewportPixels(0, 0, 400, 300, 0.0f);
  scene.render();
  EXPECT_FLOAT_EQ(camera->getAspect(), 300.0f / (400.0f * 2.0f));
}

TEST(Scene, EffectListsOwnTheirShaders) {
  scene_c scene;
  shader_c* pre = new shader_c("a.fx");
  shader_c* post = new shader_c("b.fx");
  EXPECT_EQ(scene.addPreprocess(pre), pre);
  // A shader has one holder at a time, so one already attached is refused.
  EXPECT_EQ(scene.addPostprocess(pre), nullptr);
  EXPECT_EQ(scene.addPostprocess(post), post);
  EXPECT_TRUE(pre->isAttached());
  EXPECT_EQ(scene.removePreprocess(post), nullptr);
  EXPECT_TRUE(post->isAttached());
  EXPECT_EQ(scene.getPostprocess(0), post);
  EXPECT_EQ(scene.getPostprocess(1), nullptr);
  // Removal hands the shader back to the caller, who must delete it.
  std::unique_ptr<shader_c> back(scene.removePostprocess(post));
  EXPECT_FALSE(back->isAttached());
  EXPECT_EQ(scene.countPostprocesses(), 0);
  // The cast picks the overload that takes a shader rather than a name.
  EXPECT_EQ(scene.addPreprocess(static_cast<shader_c*>(nullptr)), nullptr);
}

TEST(Scene, ReflectionAndEnvironmentMaps) {
  scene_c scene;
  still_map_c* map = new still_map_c(texture_source_c("water.dds"));
  EXPECT_EQ(scene.setReflectionMap(map), map);
  EXPECT_TRUE(map->isAttached());
  // Setting the held map again leaves it in place.
  EXPECT_EQ(scene.setReflectionMap(map), map);
  EXPECT_EQ(scene.getReflectionMap(), map);
  EXPECT_TRUE(map->isAttached());
  // A map held elsewhere is refused, and the current one is gone.
  EXPECT_EQ(scene.setEnvironmentMap(map), nullptr);
  EXPECT_EQ(scene.getEnvironmentMap(), nullptr);
  EXPECT_TRUE(scene.setEnvironmentMap("sky.dds"));
  ASSERT_NE(scene.getEnvironmentMap(), nullptr);
  EXPECT_EQ(scene.getEnvironmentMap()->getSource(0).getName(), "sky.dds");
  // An empty name fails and also empties the slot, so map must not be used from here on.
  EXPECT_FALSE(scene.setReflectionMap(""));
  EXPECT_EQ(scene.getReflectionMap(), nullptr);
  EXPECT_EQ(scene.setReflectionMap(static_cast<map_c*>(nullptr)), nullptr);
}

TEST(Scene, AmbientLightAndCloning) {
  scene_c scene;
  scene.setAmbientColor(color_c(0.5f, 0.25f, 1));
  scene.setAmbientIntensity(2);
  // Colour times intensity, not clamped: blue gives 1 * 2 = 2.
  EXPECT_EQ(scene.getCompleteAmbientColor(), color_c(1, 0.5f, 2));
  *scene.getChannelMember(channel_ambient_intensity) = 4;
  // The channel pointer leads to the stored intensity itself, so writing through it needs no
  // setter.
  EXPECT_EQ(scene.getAmbientIntensity(), 4.0f);
  scene.getFog().mode = 1;
  scene.getFog().end = 100;
  scene.setReflectionMap("water.dds");
  scene.addPreprocess("sky.fx");
  scene.addCamera(new camera_c);

  std::unique_ptr<scene_c> copy(scene.clone());
  EXPECT_EQ(copy->getAmbientColor(), scene.getAmbientColor());
  EXPECT_EQ(copy->getFog().end, 100.0f);
  ASSERT_NE(copy->getReflectionMap(), nullptr);
  // The copy holds its own map and shaders; sharing them would give one object two owners.
  EXPECT_NE(copy->getReflectionMap(), scene.getReflectionMap());
  EXPECT_TRUE(copy->getReflectionMap()->isAttached());
  ASSERT_EQ(copy->countPreprocesses(), 1);
  EXPECT_NE(copy->getPreprocess(0), scene.getPreprocess(0));
  EXPECT_TRUE(copy->getPreprocess(0)->isAttached());
  EXPECT_EQ(copy->countCameras(), 1);
}

}  // namespace
