// Values of a draw gathered from scene objects.
#include <gtest/gtest.h>

#include <cmath>

#include "render/d3d9/effect_values.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/scene.h"

namespace {

TEST(effect_values_test, NodeCameraSurfaceAndFog) {
  null_object_c node("node");
  node.setTranslation(vec3_c(1, 2, 3));
  camera_c camera("camera");
  camera.setTranslation(vec3_c(0, 0, -10));
  camera.setProjection(2, 1.5f, 1, 100);
  surface_c surface("surface");
  surface.setDiffusion(color_c(0.25f, 0.5f, 0.75f));
  surface.setOpacity(0.5f);
  scene_c scene("scene");
  fog_c fog;
  fog.mode = 1;
  fog.start = 100;
  fog.end = 50;
  fog.color = color_c(0.1f, 0.2f, 0.3f);
  std::vector<mat4x3_c> palette(2);
  palette[1].setIdentity();

  effect_draw_c draw;
  draw.node = &node;
  draw.surface = &surface;
  draw.camera = &camera;
  draw.scene = &scene;
  draw.fog = &fog;
  // A dissolve of 0.25 leaves a fade of 1 - 0.25 = 0.75, which also scales the surface's opacity:
  // 0.5 x 0.75 = 0.375.
  draw.dissolve = 0.25f;
  draw.palette = &palette;
  draw.viewportWidth = 800;
  draw.viewportHeight = 600;
  effect_bind_c v;
  gatherEffectValues(draw, &v);

  EXPECT_EQ(1.0f, v.world.x);
  EXPECT_EQ(3.0f, v.world.z);
  EXPECT_EQ(10.0f, v.view.z);  // the camera's inverse world moves +10 along z
  EXPECT_EQ(-10.0f, v.cameraPosition.z);
  EXPECT_EQ(1.0f, v.cameraPosition.w);
  EXPECT_EQ(1.0f, v.nearPlane);
  EXPECT_EQ(100.0f, v.farPlane);
  EXPECT_EQ(2.0f, v.projectionWidth);
  EXPECT_EQ(800.0f, v.viewportWidth);
  EXPECT_EQ(0.75f, v.fade);
  EXPECT_EQ(0.375f, v.opacity);
  EXPECT_EQ(0.75f, v.diffusion.z);
  EXPECT_EQ(2u, v.palette.size());
  EXPECT_TRUE(v.hasFog);
  EXPECT_EQ(0.3f, v.fogFollowing[2]);
  EXPECT_EQ(100.0f, v.fogFollowing[3]);
  // The draw was given no light, so the flag has to stay off although the other sources are set.
  EXPECT_FALSE(v.hasLight);

  // Without node and surface: identity world, opacity the fade factor, no box.
  draw.node = nullptr;
  draw.surface = nullptr;
  draw.fog = nullptr;
  // The same v is filled again, so this call has to overwrite what the first one left: hasNode and
  // hasFog must be false and the world translation back at 0.
  gatherEffectValues(draw, &v);
  EXPECT_EQ(0.0f, v.world.x);
  EXPECT_EQ(1.0f, v.world.a);
  // With no surface the opacity counts as 1, so only the fade of 0.75 remains.
  EXPECT_EQ(0.75f, v.opacity);
  EXPECT_FALSE(v.hasNode);
  EXPECT_FALSE(v.hasFog);
}

}  // namespace
