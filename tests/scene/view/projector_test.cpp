#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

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
  // A new projection matrix makes the view-projection stale; a flush brings it up to date.
  EXPECT_TRUE(p.isViewProjectionDirty());
  EXPECT_EQ(p.getViewProjectionMatrix().a, 3.0f);
  custom.a = 4;
  p.setProjectionMatrix(custom);
  EXPECT_EQ(p.getViewProjectionMatrix().a, 4.0f);
  custom.a = 5;
  p.setProjectionMatrix(custom);
  p.flush();
  EXPECT_FALSE(p.isViewProjectionDirty());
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

  // Each plane alone is raised too.
  camera_c alone;
  alone.setNearClipPlane(0);
  alone.setFarClipPlane(1e-8f);
  alone.getClipPlanes(n, f);
  EXPECT_EQ(n, camera_c::minimumValue);
  EXPECT_EQ(f, camera_c::minimumValue);

  // The field of view is taken as it is: a half turn gives tan of just past a quarter turn, a tiny
  // negative zoom that no minimum raises. The float half turn is 8.74e-8 past the true one, so half
  // of it lies 4.3711390e-8 past a quarter turn, and 1 / tan there is minus that; tan is computed
  // (by the library or by the compiler), so the value is compared to a part in ten thousand.
  camera_c wide;
  wide.setFOV(pi);
  EXPECT_NEAR(wide.getZoom(), -4.3711390e-8f, 4.4e-12f);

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

namespace {

// Little-endian bytes of 32-bit values, as the object stream stores them.
struct body_bytes_c {
  std::vector<uint8_t> bytes;
  body_bytes_c& f(std::initializer_list<float> _values) {
    for (float v : _values) {
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      i(bits);
    }
    return *this;
  }
  body_bytes_c& i(uint32_t _value) {
    for (int n = 0; n < 4; ++n) bytes.push_back(uint8_t(_value >> (8 * n)));
    return *this;
  }
  body_bytes_c& b(std::initializer_list<uint8_t> _values) {
    bytes.insert(bytes.end(), _values);
    return *this;
  }
};

// The bytes one write routine produces (without the reference header of the object stream).
template <class F>
std::vector<uint8_t> written(F _write) {
  ofs_file_c out;
  _write(out);
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// The body an object writes.
std::vector<uint8_t> bodyOf(const projector_c& _object) {
  return written([&](ofs_file_c& _out) { _object.write(_out, 0); });
}

// The projector part every body below ends or continues with: projection parameters (width 2,
// height 0.5, near 4, far 8), the projection matrix row by row (2n/w = 4, 2n/h = 16,
// f/(f - n) = 2 and 1, n f/(n - f) = -8), the view-projection matrix for a projector moved to
// z = 5 (rows 0 to 2 as the projection, row 3 = -5 x row 2 + row 3), and the dirty flag as one
// byte, set.
body_bytes_c projectorTail() {
  body_bytes_c tail;
  tail.f({2, 0.5f, 4, 8});
  tail.f({4, 0, 0, 0, 0, 16, 0, 0, 0, 0, 2, 1, 0, 0, -8, 0});
  tail.f({4, 0, 0, 0, 0, 16, 0, 0, 0, 0, 2, 1, 0, 0, -18, -5});
  tail.b({1});
  return tail;
}

// Moved to z = 5 with its view-projection matrix computed, then marked dirty again.
void placeAndMarkDirty(projector_c& _p) {
  _p.setTranslation(vec3_c(0, 0, 5));
  _p.getViewProjectionMatrix();
  _p.invalidate();
  ASSERT_TRUE(_p.isViewProjectionDirty());
}

void expectTail(const std::vector<uint8_t>& _body, const std::vector<uint8_t>& _tail) {
  ASSERT_GE(_body.size(), _tail.size() + 8);
  EXPECT_EQ(std::vector<uint8_t>(_body.end() - std::ptrdiff_t(_tail.size()), _body.end()), _tail);
}

// The whole body: the version 0, the base class's body as that class writes it, then the class's
// own fields, and nothing else in between or behind.
void expectWholeBody(const std::vector<uint8_t>& _body, const std::vector<uint8_t>& _base,
                     const std::vector<uint8_t>& _own) {
  std::vector<uint8_t> expected(4, 0);
  expected.insert(expected.end(), _base.begin(), _base.end());
  expected.insert(expected.end(), _own.begin(), _own.end());
  EXPECT_EQ(_body, expected);
}

}  // namespace

// A round trip does not see two fields written and read in swapped order; the bytes do.
TEST(ViewStreamLayout, ProjectorCameraAndLightBodies) {
  projector_c projector;
  projector.setProjection(2, 0.5f, 4, 8);
  placeAndMarkDirty(projector);
  const std::vector<uint8_t> p = bodyOf(projector);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));  // version 0
  expectTail(p, projectorTail().bytes);
  expectWholeBody(p, written([&](ofs_file_c& _out) { projector.entity_c::write(_out, 0); }), projectorTail().bytes);

  // Zoom 16 and aspect 0.25 give the same projection: width 2 x 4 / (0.25 x 16) = 2, height
  // 2 x 4 / 16 = 0.5. After the projector part: three zero bytes that align the floats, then
  // zoom, aspect, near, far.
  camera_c camera;
  camera.setZoom(16);
  camera.setAspect(0.25f);
  camera.setClipPlanes(4, 8);
  placeAndMarkDirty(camera);
  const std::vector<uint8_t> c = bodyOf(camera);
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 8), std::vector<uint8_t>(8, 0));  // both versions 0
  expectTail(c, projectorTail().b({0, 0, 0}).f({16, 0.25f, 4, 8}).bytes);
  expectWholeBody(c, written([&](ofs_file_c& _out) { camera.projector_c::write(_out, 0); }),
                  body_bytes_c().b({0, 0, 0}).f({16, 0.25f, 4, 8}).bytes);

  // After the projector part: colour, intensity, falloff distance, inner and outer cone, shadow
  // colour, shadow intensity, flags (spot 4 + diffuse 8 + specular 16 + squared falloff 64 +
  // shadows 128 = 220).
  light_c light;
  light.setProjection(2, 0.5f, 4, 8);
  placeAndMarkDirty(light);
  light.setType(light_c::TYPE_SPOT);
  light.setColor(color_c(0.125f, 0.25f, 0.375f));
  light.setIntensity(1.5f);
  light.setFalloffNominalDistance(7);
  light.setConeAngles(0.5f, 0.75f);
  light.setShadowColor(color_c(0.625f, 0.875f, 0.0625f));
  light.setShadowIntensity(2.5f);
  light.setIntensityFalloff(true, true);
  light.enableShadowsProducing(true);
  const std::vector<uint8_t> l = bodyOf(light);
  EXPECT_EQ(std::vector<uint8_t>(l.begin(), l.begin() + 8), std::vector<uint8_t>(8, 0));
  expectTail(l, projectorTail()
                    .b({0, 0, 0})
                    .f({0.125f, 0.25f, 0.375f, 1.5f, 7, 0.5f, 0.75f, 0.625f, 0.875f, 0.0625f, 2.5f})
                    .i(220)
                    .bytes);
  expectWholeBody(l, written([&](ofs_file_c& _out) { light.projector_c::write(_out, 0); }),
                  body_bytes_c()
                      .b({0, 0, 0})
                      .f({0.125f, 0.25f, 0.375f, 1.5f, 7, 0.5f, 0.75f, 0.625f, 0.875f, 0.0625f, 2.5f})
                      .i(220)
                      .bytes);
}
