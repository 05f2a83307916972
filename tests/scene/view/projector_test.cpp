#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "scene/camera.h"
#include "scene/light.h"
#include "../stream_fixture.h"

namespace {

const float pi = 3.1415927f;

TEST(Projector, MatrixMapsNearToZeroAndFarToOne) {
  const mat4x4_c m = projector_c::buildProjectionMatrix(2, 1, 1, 100);
  EXPECT_FLOAT_EQ(m.a, 1.0f);
  EXPECT_FLOAT_EQ(m.f, 2.0f);
  EXPECT_FLOAT_EQ(m.l, 1.0f);
  // z' / w for points on the near and far planes.
  EXPECT_NEAR((1 * m.k + m.z) / 1, 0.0f, 1e-6f);
  EXPECT_NEAR((100 * m.k + m.z) / 100, 1.0f, 1e-6f);
}

TEST(Projector, FarAtFloatMaxOrNotBeyondNearIsInfinite) {
  for (float far : {FLT_MAX, 0.5f, 2.0f}) {
    const mat4x4_c m = projector_c::buildProjectionMatrix(1, 1, 2, far);
    EXPECT_FLOAT_EQ(m.k, 1.0f) << far;
    EXPECT_FLOAT_EQ(m.z, -2.0f) << far;
  }
}

TEST(Projector, ViewProjectionFollowsTheEntity) {
  projector_c p;
  p.setProjection(2, 2, 1, 10);
  EXPECT_TRUE(p.isViewProjectionDirty());
  p.setTranslation(vec3_c(0, 0, -5));
  // A point at the origin lies 5 in front of the projector.
  const mat4x4_c& vp = p.getViewProjectionMatrix();
  EXPECT_FALSE(p.isViewProjectionDirty());
  EXPECT_FLOAT_EQ(vp.w, 5.0f);
  p.setTranslation(vec3_c(0, 0, -7));
  EXPECT_TRUE(p.isViewProjectionDirty());
  EXPECT_FLOAT_EQ(p.getViewProjectionMatrix().w, 7.0f);

  mat4x4_c custom;
  custom.setIdentity();
  custom.a = 3;
  p.setProjectionMatrix(custom);
  EXPECT_EQ(p.getProjection().width, 0.0f);
  EXPECT_EQ(p.getProjectionMatrix(), custom);
}

TEST(Camera, DefaultsAndFieldOfView) {
  camera_c c;
  EXPECT_NEAR(c.getProjection().width, 0.8333333f, 1e-6f);
  EXPECT_NEAR(c.getProjection().height, 0.625f, 1e-6f);
  EXPECT_EQ(c.getProjection().nearDistance, 1.0f);
  EXPECT_EQ(c.getProjection().farDistance, 1000.0f);
  const vec2_c fov = c.getFOV();
  EXPECT_FLOAT_EQ(fov.x, 2 * std::atan2(1.0f, 2.4f));
  EXPECT_FLOAT_EQ(fov.y, 2 * std::atan2(1.0f, 3.2f));

  c.setFOV(pi / 2);
  EXPECT_NEAR(c.getZoom(), 1.0f, 1e-6f);
  c.setFOV(vec2_c(pi / 2, pi / 3));
  EXPECT_NEAR(c.getZoom(), 1 / std::tan(pi / 6), 1e-5f);
  EXPECT_NEAR(c.getAspect(), std::tan(pi / 6), 1e-6f);
  EXPECT_NEAR(c.getFOV().x, pi / 2, 1e-5f);
  EXPECT_NEAR(c.getFOV().y, pi / 3, 1e-5f);
}

TEST(Camera, SettersRaiseTinyValuesAndRebuildTheProjection) {
  camera_c c;
  c.setZoom(0);
  EXPECT_EQ(c.getZoom(), camera_c::minimumValue);
  c.setZoom(-3);
  EXPECT_EQ(c.getZoom(), camera_c::minimumValue);
  c.setAspect(0);
  EXPECT_EQ(c.getAspect(), camera_c::minimumValue);

  camera_c d;
  d.setClipPlanes(0, 0);
  float n, f;
  d.getClipPlanes(n, f);
  EXPECT_EQ(n, camera_c::minimumValue);
  EXPECT_EQ(f, camera_c::minimumValue);
  EXPECT_EQ(d.getProjectionMatrix().k, 1.0f);
  EXPECT_EQ(d.getProjectionMatrix().z, -camera_c::minimumValue);

  camera_c e;
  e.setFarClipPlane(FLT_MAX);
  e.setNearClipPlane(2);
  EXPECT_EQ(e.getProjectionMatrix().k, 1.0f);
  EXPECT_EQ(e.getProjectionMatrix().z, -2.0f);
  EXPECT_EQ(e.getProjection().height, 2 * 2.0f / 3.2f);
}

TEST(Light, TypePriority) {
  struct {
    uint32_t set;
    uint32_t expected;
  } cases[] = {
      {light_c::TYPE_POINT | light_c::TYPE_SPOT, light_c::TYPE_POINT},
      {0, light_c::TYPE_DISTANT},
      {light_c::TYPE_SPOT, light_c::TYPE_SPOT},
      {7, light_c::TYPE_DISTANT},
      {light_c::DIFFUSE, light_c::TYPE_DISTANT},
  };
  for (const auto& c : cases) {
    light_c l;
    l.setType(c.set);
    EXPECT_EQ(l.getType(), c.expected) << c.set;
    EXPECT_TRUE(l.isAffectingDiffuse());
  }
  light_c l;
  EXPECT_EQ(l.getLightFlags(), 25u);
  l.setType(light_c::TYPE_SPOT);
  l.enableLightFlags(light_c::TYPE_POINT);
  EXPECT_EQ(l.getType(), light_c::TYPE_POINT);
  l.disableLightFlags(light_c::TYPE_POINT);
  EXPECT_EQ(l.getType(), light_c::TYPE_DISTANT);
  l.enableDiffuseAffection(false);
  EXPECT_FALSE(l.isAffectingDiffuse());
  EXPECT_EQ(l.getType(), light_c::TYPE_DISTANT);
}

TEST(Light, FalloffRanges) {
  light_c l;
  l.setFalloffNominalDistance(-4);
  EXPECT_EQ(l.getFalloffNominalDistance(), 0.0f);
  l.setFalloffNominalDistance(10);
  bool on, squared;
  // A distant light never falls off.
  l.setIntensityFalloff(true, true);
  l.getIntensityFalloff(on, squared);
  EXPECT_FALSE(on);
  EXPECT_EQ(l.getFalloffRange(), light_c::unlimitedRange);

  l.setType(light_c::TYPE_POINT);
  EXPECT_EQ(l.getFalloffRange(), light_c::unlimitedRange);
  l.setIntensityFalloff(true, true);
  l.getIntensityFalloff(on, squared);
  EXPECT_TRUE(on && squared);
  EXPECT_EQ(l.getFalloffRange(), 50.0f);
  l.setIntensityFalloff(true, false);
  l.getIntensityFalloff(on, squared);
  EXPECT_TRUE(on && !squared);
  EXPECT_EQ(l.getFalloffRange(), 250.0f);
  l.enableLightFlags(light_c::FALLOFF_SQUARED | light_c::FALLOFF_LINEAR);
  EXPECT_EQ(l.getLightFlags() & light_c::FALLOFF_SQUARED, 0u);

  // Turning it distant hides the falloff, which stays stored.
  l.setIntensityFalloff(true, true);
  l.setType(light_c::TYPE_DISTANT);
  l.getIntensityFalloff(on, squared);
  EXPECT_FALSE(on || squared);
  EXPECT_EQ(l.getFalloffRange(), light_c::unlimitedRange);
  EXPECT_NE(l.getLightFlags() & light_c::FALLOFF_SQUARED, 0u);
}

TEST(Light, ConesColoursAndShadows) {
  light_c l;
  float inner, outer;
  l.setConeAngles(2, 1);
  l.getConeAngles(inner, outer);
  EXPECT_EQ(inner, 1.0f);
  EXPECT_EQ(outer, 1.0f);
  l.setConeAngles(-1, 5);
  l.getConeAngles(inner, outer);
  EXPECT_EQ(inner, 0.0f);
  EXPECT_EQ(outer, pi);

  l.setColor(color_c(1, 0.5f, 0.25f));
  l.setIntensity(2);
  EXPECT_EQ(l.getCompleteColor(), color_c(2, 1, 0.5f));
  EXPECT_EQ(l.getDiffuseColor(), color_c(2, 1, 0.5f));
  l.enableSpecularAffection(false);
  EXPECT_EQ(l.getSpecularColor(), color_c(0, 0, 0));
  l.setShadowIntensity(-1);
  EXPECT_EQ(l.getShadowIntensity(), 0.0f);
  *l.getChannelMember(channel_light_intensity) = 3;
  EXPECT_EQ(l.getIntensity(), 3.0f);
  EXPECT_EQ(l.findChannel(l.getChannelMember(channel_light_g)), int(channel_light_g));
}

class ViewStream : public stream_files_c {};

TEST_F(ViewStream, CameraAndLightRoundTrip) {
  camera_c c("cam");
  c.setZoom(2);
  c.setClipPlanes(0.5f, 300);
  c.setTranslation(vec3_c(1, 2, 3));
  writeFile("camera.bin", &c);
  camera_c* back = loadObjectFile<camera_c>(path("camera.bin"), fs());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getName(), "cam");
  EXPECT_EQ(back->getZoom(), 2.0f);
  EXPECT_EQ(back->getNearClipPlane(), 0.5f);
  EXPECT_EQ(back->getFarClipPlane(), 300.0f);
  EXPECT_EQ(back->getProjectionMatrix(), c.getProjectionMatrix());
  EXPECT_EQ(back->getProjection().width, c.getProjection().width);
  EXPECT_EQ(back->getTranslation(), c.getTranslation());
  delete back;

  light_c l("sun");
  l.setType(light_c::TYPE_SPOT);
  l.setColor(color_c(0.1f, 0.2f, 0.3f));
  l.setConeAngles(0.2f, 0.4f);
  l.setShadowColor(color_c(0.5f, 0.5f, 0.5f));
  l.setFalloffNominalDistance(7);
  writeFile("light.bin", &l);
  light_c* lb = loadObjectFile<light_c>(path("light.bin"), fs());
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(lb->getLightFlags(), l.getLightFlags());
  EXPECT_EQ(lb->getColor(), l.getColor());
  EXPECT_EQ(lb->getShadowColor(), l.getShadowColor());
  EXPECT_EQ(lb->getFalloffNominalDistance(), 7.0f);
  float inner, outer;
  lb->getConeAngles(inner, outer);
  EXPECT_EQ(inner, 0.2f);
  EXPECT_EQ(outer, 0.4f);
  delete lb;
}

TEST_F(ViewStream, StoredLightWithSeveralTypesKeepsOne) {
  light_c l;
  l.setType(light_c::TYPE_SPOT);
  std::vector<uint8_t> bytes = writeFile("light_types.bin", &l);
  // The flag word is the last int32 of the file.
  bytes[bytes.size() - 4] = uint8_t(light_c::TYPE_POINT | light_c::TYPE_SPOT | light_c::DIFFUSE);
  writeBytes(path("light_types.bin"), bytes);
  light_c* lb = loadObjectFile<light_c>(path("light_types.bin"), fs());
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(lb->getType(), light_c::TYPE_POINT);
  delete lb;
}

}  // namespace
