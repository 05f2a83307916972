/*
 * Renders a water surface's reflection and refraction against a renderer that records each scene
 * pass, and checks what the pass saw. Rendering changes the camera, the viewport, the target and
 * the visibility of objects for the length of a pass, so the recorder copies them inside the call,
 * and the tests look afterwards at whether they came back. The fixture's scene has the water at
 * the origin, a camera above it, two visible boxes and one hidden box. The water's shader lives in
 * that scene and receives the flags and maps of the targets.
 */
#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <memory>
#include <set>
#include <vector>

#include "foundation/math/euler.h"
#include "render/image/texture_image.h"
#include "render/scene_drawing/water_surface.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/render/fake/recording_renderer.h"

namespace {

// What the renderer saw at each scene pass.
struct pass_s {
  render_target_c* target;
  // In the order x, y, width, height.
  int viewport[4];
  float aspect;
  vec4_c clipPlane;
  render_options_c options;
  mat4x3_c cameraWorld;
  std::vector<bool> visible;  // of the scene's objects, in list order
};

class pass_renderer_c : public recording_renderer_c {
 public:
  std::vector<pass_s> passes;
  std::vector<render_target_c*> clears;

  void renderLayers(const render_layers_c&, camera_c* _camera, const vec4_c* _clipPlane, scene_c* _scene,
                    const render_options_c* _options) override {
    pass_s p;
    p.target = getRenderTarget();
    getViewportPixels(p.viewport[0], p.viewport[1], p.viewport[2], p.viewport[3], p.aspect);
    // Four zeros stand for a pass without a clip plane; a zero normal describes no plane, so the
    // two can't be confused.
    p.clipPlane = _clipPlane ? *_clipPlane : vec4_c(0, 0, 0, 0);
    p.options = *_options;
    p.cameraWorld = _camera->getWorldTransformation();
    // Copied now, because visibility is put back once the passes are over.
    for (int i = 0; i < _scene->countObjects(); ++i) p.visible.push_back(_scene->getObject(i)->isVisible());
    passes.push_back(p);
  }
  void clearBuffers(const color_c&, float, bool, bool, bool) override { clears.push_back(getRenderTarget()); }
};

class WaterSurfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    renderer_.becomeCurrent();
    renderer_.setScreenSize(1024, 768);
    scene_.reset(new scene_c("level"));
    camera_ = scene_->addCamera(new camera_c("eye"));
    camera_->setTranslation(vec3_c(0, 10, -80));
    // A positive second angle tilts the view down, from height 10 towards the water.
    camera_->setRotation(hpb_c(0, 0.2f, 0));
    water_ = static_cast<geom_object_c*>(scene_->addObject(geom_object_c::createQuad("water", 200, 4, &grey_)));
    above_ = scene_->addObject(geom_object_c::createBox("above", vec3_c(2, 2, 2), &grey_));
    above_->setTranslation(vec3_c(0, 5, 0));
    other_ = scene_->addObject(geom_object_c::createBox("other", vec3_c(2, 2, 2), &grey_));
    hidden_ = scene_->addObject(geom_object_c::createBox("hidden", vec3_c(2, 2, 2), &grey_));
    // One object starts hidden, so that putting visibility back can be told apart from simply
    // showing everything.
    hidden_->setVisibility(false);
    shader_ = water_->getSurface(0)->setShader(new shader_c("water.fx"));
  }
  void TearDown() override {
    // The water surface must go before the scene: its destructor still writes to the water's
    // shader, which the scene holds. The renderer stays current until the scene is gone and the
    // caches are flushed.
    water_surface_.reset();
    scene_.reset();
    renderer_.flushAll();
    renderer_c::makeCurrent(nullptr);
  }
  // Changes only the name the fake effect reports; the targets follow at the next setupTargets().
  void setTechnique(const char* _name) {
    dynamic_cast<fake_shader_c*>(shader_->getEffect())->technique = _name;
  }
  // A parameter that was never set counts as false. One that holds something other than a bool
  // makes any_cast throw, which fails the test.
  bool flag(const char* _name) {
    const shader_parameter_c* p = shader_->findParameter(_name);
    return p && boost::any_cast<bool>(p->value);
  }
  int sizeOf(render_target_c* _target) { return _target->getSource().getImage()->getWidth(); }

  const color_c grey_{0.5f, 0.5f, 0.5f};
  pass_renderer_c renderer_;
  std::unique_ptr<scene_c> scene_;
  camera_c* camera_ = nullptr;
  geom_object_c* water_ = nullptr;
  null_object_c* above_ = nullptr;
  null_object_c* other_ = nullptr;
  null_object_c* hidden_ = nullptr;
  shader_c* shader_ = nullptr;
  std::unique_ptr<water_surface_c> water_surface_;
};

TEST_F(WaterSurfaceTest, TargetsByQualityAndTechnique) {
  ASSERT_TRUE(shader_);
  // The constructor finds the scene's camera and sets up both targets by itself, without a call to
  // setupTargets().
  water_surface_.reset(new water_surface_c(scene_.get(), water_));
  EXPECT_EQ(water_surface_->getCamera(), camera_);
  render_target_c* reflection = water_surface_->getReflectionTarget();
  render_target_c* refraction = water_surface_->getRefractionTarget();
  ASSERT_TRUE(reflection && refraction);
  EXPECT_EQ(sizeOf(reflection), 512);
  EXPECT_EQ(reflection->getSource().getImage()->getFormat(), FORMAT_A8R8G8B8);
  EXPECT_EQ(refraction->getSource().getImage()->getFormat(), FORMAT_X8R8G8B8);
  EXPECT_EQ(reflection->getDepthBits(), 16);
  EXPECT_EQ(reflection->getStencilBits(), 0);
  EXPECT_TRUE(flag("reflection") && flag("refraction"));
  EXPECT_TRUE(shader_->findParameter("waves_heading"));

  // With the last argument false the reflection target is 256 wide instead of 512, and the
  // refraction target has 16 bits per texel.
  water_surface_->setupTargets(true, true, false);
  EXPECT_EQ(sizeOf(water_surface_->getReflectionTarget()), 256);
  EXPECT_EQ(water_surface_->getRefractionTarget()->getSource().getImage()->getFormat(), FORMAT_R5G6B5);

  setTechnique("waves_no_refraction");
  // Both targets are asked for, but this technique has no use for a refraction, so none is made
  // and its flag goes off.
  water_surface_->setupTargets(true, true, true);
  EXPECT_TRUE(water_surface_->getReflectionTarget());
  EXPECT_FALSE(water_surface_->getRefractionTarget());
  EXPECT_TRUE(flag("reflection"));
  EXPECT_FALSE(flag("refraction"));
  water_surface_->disableShaderFlags();
  EXPECT_FALSE(flag("reflection"));
  // The flag comes back without a new setup, taken from the target that is still there.
  water_surface_->updateShaderFlags();
  EXPECT_TRUE(flag("reflection"));

  // The destructor takes the targets out of the shader.
  water_surface_.reset();
  EXPECT_FALSE(flag("reflection") || flag("refraction"));
  const shader_parameter_c* map = shader_->findParameter("reflection_map");
  ASSERT_TRUE(map);
  // The parameter stays in the shader with a null map. any_cast needs the exact stored type, so
  // the value must have been stored as a map_c*.
  EXPECT_EQ(boost::any_cast<map_c*>(map->value), nullptr);
}

TEST_F(WaterSurfaceTest, RendersMirroredAndRefractedViewsAndRestoresVisibility) {
  water_surface_.reset(new water_surface_c(scene_.get(), water_));
  // An offset viewport with an aspect of 1 differs from what the passes use, so a missing restore
  // would show.
  renderer_.setViewportPixels(10, 20, 800, 600, 1.0f);
  const mat4x3_c world = camera_->getWorldTransformation();
  // The set names the water too, and yet it must stay out of its own two passes.
  water_surface_->render({above_, water_});

  ASSERT_EQ(renderer_.passes.size(), 2u);
  const pass_s& reflection = renderer_.passes[0];
  const pass_s& refraction = renderer_.passes[1];
  EXPECT_EQ(reflection.target, water_surface_->getReflectionTarget());
  EXPECT_EQ(refraction.target, water_surface_->getRefractionTarget());
  for (const pass_s* p : {&reflection, &refraction}) {
    EXPECT_EQ(p->viewport[2], 512);
    // The aspect is the 4:3 of the screen, although the target itself is 512 wide and was given no
    // such shape by the viewport's aspect of 1.
    EXPECT_FLOAT_EQ(p->aspect, 1.3333334f);
    // Only the named object is shown; the water never draws itself.
    EXPECT_EQ(p->visible, (std::vector<bool>{false, true, false, false}));
    EXPECT_FALSE(p->options.useEffects);
    EXPECT_FALSE(p->options.layerEnabled[5]);
    EXPECT_TRUE(p->options.layerEnabled[4]);
    EXPECT_EQ(p->options.flags & 0x201C, 0u);
  }
  EXPECT_TRUE(reflection.options.mirrored);
  EXPECT_EQ(reflection.options.flags & 0x1000, 0u);
  // The plane keeps points with y + 2 >= 0, so the reflection reaches down to y = -2. The
  // refraction's plane keeps -y + 2 >= 0, up to y = 2, and the two overlap in a band around the
  // water.
  EXPECT_EQ(reflection.clipPlane, vec4_c(0, 1, 0, 2));
  EXPECT_FALSE(refraction.options.mirrored);
  EXPECT_NE(refraction.options.flags & 0x1000, 0u);
  EXPECT_EQ(refraction.clipPlane, vec4_c(0, -1, 0, 2));
  // The reflection looks from below the plane: the camera's world matrix mirrored in y.
  EXPECT_EQ(reflection.cameraWorld.getTranslation(), vec3_c(0, -10, -80));
  // Row 3 is the position and the rows before it are the axes. Negating y takes height 10 to -10
  // for the reflection; the refraction stretches y by 1.333, so 10 becomes 13.33.
  for (int r = 0; r < 4; ++r) {
    const vec3_c& row = world.getRow(r);
    EXPECT_EQ(reflection.cameraWorld.getRow(r), vec3_c(row.x, -row.y, row.z)) << r;
    EXPECT_EQ(refraction.cameraWorld.getRow(r), vec3_c(row.x, row.y * 1.333f, row.z)) << r;
  }

  // Everything as before.
  EXPECT_EQ(camera_->getWorldTransformation(), world);
  EXPECT_EQ(renderer_.getRenderTarget(), nullptr);
  int x, y, w, h;
  float aspect;
  renderer_.getViewportPixels(x, y, w, h, aspect);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, 20, 800, 600}));
  EXPECT_TRUE(water_->isVisible() && above_->isVisible() && other_->isVisible());
  EXPECT_FALSE(hidden_->isVisible());
}

TEST_F(WaterSurfaceTest, WaterThatCannotReflectStaysHidden) {
  water_surface_.reset(new water_surface_c(scene_.get(), water_));
  // An empty set renders nothing but leaves the water visible.
  water_surface_->render({});
  EXPECT_TRUE(renderer_.passes.empty());
  EXPECT_TRUE(water_->isVisible());

  struct case_s {
    const char* what;
    // Each case breaks one condition and then repairs it. Lifting the water by 0.5 is enough to
    // rule it out, and the angle of -1.3 turns the camera up and away from it.
    std::function<void()> spoil, mend;
  } cases[] = {
      {"switched off", [&] { water_surface_->setVisible(false); }, [&] { water_surface_->setVisible(true); }},
      {"moved", [&] { water_->setTranslation(vec3_c(0, 0.5f, 0)); }, [&] { water_->setTranslation(vec3_c(0, 0, 0)); }},
      {"out of view", [&] { camera_->setRotation(hpb_c(0, -1.3f, 0)); },
       [&] { camera_->setRotation(hpb_c(0, 0.2f, 0)); }},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    water_surface_->render({above_});
    EXPECT_TRUE(renderer_.passes.empty());
    EXPECT_FALSE(water_->isVisible());
    c.mend();
    // The second render shows that a refusal leaves nothing behind: both passes run again and the
    // water reappears.
    water_surface_->render({above_});
    EXPECT_EQ(renderer_.passes.size(), 2u);
    EXPECT_TRUE(water_->isVisible());
    // Emptied so that the next case can expect no passes.
    renderer_.passes.clear();
  }
}

TEST_F(WaterSurfaceTest, ClearTargetsFillsBothAndLeavesTheWaterHidden) {
  water_surface_.reset(new water_surface_c(scene_.get(), water_));
  water_surface_->clearTargets(color_c(0, 0, 1), true);
  EXPECT_EQ(renderer_.clears, (std::vector<render_target_c*>{water_surface_->getReflectionTarget(),
                                                             water_surface_->getRefractionTarget()}));
  EXPECT_EQ(renderer_.getRenderTarget(), nullptr);
  // Clearing doesn't show the water again; that is left to a later render().
  EXPECT_FALSE(water_->isVisible());
}

TEST_F(WaterSurfaceTest, WaterOutsideTheSceneIsIgnored) {
  // This quad is never added to the scene, so the test owns it. It is destroyed before TearDown()
  // resets the water surface, which therefore must not keep a pointer to it.
  std::unique_ptr<geom_object_c> stray(geom_object_c::createQuad("stray", 10, 1, &grey_));
  stray->getSurface(0)->setShader(new shader_c("water.fx"));
  water_surface_.reset(new water_surface_c(scene_.get(), stray.get()));
  EXPECT_EQ(water_surface_->getWaterObject(), nullptr);
  EXPECT_FALSE(water_surface_->getReflectionTarget());
  water_surface_->render({above_});
  EXPECT_TRUE(renderer_.passes.empty());
}

}  // namespace
