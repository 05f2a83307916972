// The light slots of the device across scene passes: the directional lights of a pass take the
// first slots and every slot after them is switched off, whatever the pass before left on.
#include <gtest/gtest.h>

#include <vector>

#include "render/d3d9/d3d_setup.h"
#include "render/d3d9/render_frame.h"
#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "tests/render/d3d9/fake_device.h"

namespace {

using d3d9_fake::handle;

// Draws nothing: only the light slots are looked at.
class silent_drawers_c : public frame_drawers_c {
 public:
  void drawGeometryObject(scene_c*, camera_c*, const vec4_c*, null_object_c*, int, const render_options_c&) override {}
  void drawSkinnedObject(scene_c*, camera_c*, const vec4_c*, null_object_c*, int, const render_options_c&) override {}
  void drawSprite(scene_c*, camera_c*, const vec4_c*, null_object_c*, float, const render_options_c&) override {}
  int drawParticles(scene_c*, camera_c*, const vec4_c*, null_object_c*, const render_options_c&) override { return 0; }
  void drawTerrain(scene_c*, camera_c*, const vec4_c*, null_object_c*, const render_options_c&) override {}
  bool hasStencil() override { return true; }
  void drawShadowDarkening(const color_c&, float) override {}
  void drawDebugOverlays(const std::vector<null_object_c*> (&)[RENDER_LAYER_COUNT], scene_c*,
                         const render_options_c&) override {}
};

class FrameLightSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setup.setup(0, d3d9::DEVTYPE_HAL, adapter, &device, 2, handle<d3d9::surface_c>(1),
                            handle<d3d9::surface_c>(2), 640, 480));
    scene.addCamera(camera = new camera_c("eye"));
  }
  light_c* sun(float _intensity) {
    light_c* l = scene.addLight(new light_c("sun"));
    l->setType(light_c::TYPE_DISTANT);
    l->enableLightFlags(light_c::DIFFUSE);
    l->setColor(color_c(1, 1, 1));
    l->setIntensity(_intensity);
    return l;
  }
  // One pass; then the enable state of every slot.
  std::vector<bool> pass() {
    frame.renderLayers(setup, drawers, 6, layers, camera, nullptr, &scene, render_options_c());
    return std::vector<bool>(device.lightEnabled, device.lightEnabled + 8);
  }

  d3d9_fake::recording_device_c device;
  d3d9_fake::table_adapter_c adapter;
  d3d_setup_c setup;
  scene_c scene;
  camera_c* camera = nullptr;
  render_layers_c layers;
  silent_drawers_c drawers;
  render_frame_c frame;
};

TEST_F(FrameLightSlots, SlotsAfterTheDirectionalLightsAreOffAfterEveryPass) {
  light_c* a = sun(1.0f);
  light_c* b = sun(0.5f);
  light_c* c = sun(0.25f);
  EXPECT_EQ(pass(), (std::vector<bool>{true, true, true, false, false, false, false, false}));
  // Two of them go dark: the next pass keeps one slot and switches the two it no longer uses off.
  b->setIntensity(0.0f);
  c->setIntensity(0.0f);
  EXPECT_EQ(pass(), (std::vector<bool>{true, false, false, false, false, false, false, false}));
  a->setIntensity(0.0f);
  EXPECT_EQ(pass(), std::vector<bool>(8, false));
}

}  // namespace
