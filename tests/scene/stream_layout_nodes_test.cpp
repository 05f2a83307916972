// Object-stream bodies laid out field by field as the asset format has them. A round trip cannot
// see two fields written and read in swapped order; the bytes can.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "scene/entity.h"
#include "scene/model.h"
#include "scene/rig_animation.h"
#include "scene/scene.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/scene/stream_fixture.h"

namespace {

// Little-endian 32-bit values, bytes and counted strings as the object stream stores them.
struct layout_c {
  std::vector<uint8_t> bytes;
  layout_c& pad() {
    while (bytes.size() % 4) bytes.push_back(0);
    return *this;
  }
  layout_c& i(int32_t _value) {
    pad();
    for (int n = 0; n < 4; ++n) bytes.push_back(uint8_t(uint32_t(_value) >> (8 * n)));
    return *this;
  }
  layout_c& f(std::initializer_list<float> _values) {
    for (float v : _values) {
      int32_t bits;
      std::memcpy(&bits, &v, 4);
      i(bits);
    }
    return *this;
  }
  layout_c& m(const float* _values, int _count) {
    for (int n = 0; n < _count; ++n) f({_values[n]});
    return *this;
  }
  layout_c& b(uint8_t _value) {
    bytes.push_back(_value);
    return *this;
  }
  layout_c& s(const std::string& _text) {
    i(int32_t(_text.size()));
    if (!_text.empty()) {
      bytes.insert(bytes.end(), _text.begin(), _text.end());
      bytes.push_back(0);
    }
    return *this;
  }
};

template <class T>
std::vector<uint8_t> bodyOf(const T& _object) {
  ofs_file_c out;
  _object.write(out, 0);
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

std::vector<uint8_t> head(const std::vector<uint8_t>& _bytes, size_t _count) {
  return std::vector<uint8_t>(_bytes.begin(), _bytes.begin() + std::ptrdiff_t(std::min(_count, _bytes.size())));
}

std::vector<uint8_t> tail(const std::vector<uint8_t>& _bytes, size_t _count) {
  return std::vector<uint8_t>(_bytes.end() - std::ptrdiff_t(std::min(_count, _bytes.size())), _bytes.end());
}

}  // namespace

TEST(NodeStreamLayout, EntityBody) {
  entity_c e("e");
  e.setTranslation(vec3_c(1, 2, 3));
  e.setRotation(hpb_c(0.5f, 0.25f, 0.125f));
  e.setScale(vec3_c(4, 5, 6));
  e.setQuaternion(quat_c(0.5f, 0.5f, 0.5f, 0.5f));
  e.setTargetPosition(vec3_c(7, 8, 9));
  e.setTimeOffset(1.5f);
  e.setTime(4);
  e.flush();
  layout_c expected;
  expected.i(0)                                            // version
      .s("e").i(0).f({1.5f, 2.5f})                         // animation: name, no controllers, offset, local time
      .i(-1)                                               // no owner
      .f({1, 2, 3}).f({0.5f, 0.25f, 0.125f}).f({4, 5, 6})  // position, rotation, scale
      .f({7, 8, 9}).f({0.5f, 0.5f, 0.5f, 0.5f})            // target, quaternion (real part first)
      .m(e.getLocalTransformation().data(), 12)
      .i(0).i(-1)  // no children, no parent
      .m(e.getWorldTransformation().data(), 12)
      .m(e.getWorldOrientation().data(), 9)
      .m(e.getInverseWorldTransformation().data(), 12)
      .m(e.getInverseWorldOrientation().data(), 9)
      .i(int32_t(e.getFlags()));
  EXPECT_EQ(bodyOf(e), expected.bytes);
}

TEST(NodeStreamLayout, ModelBody) {
  model_c model("wing");
  model.setType(model_c::TYPE_SHADOW_VOLUME);
  model.setLODDistance(10, 250);
  model.setCountLimit(1, 7);
  const std::vector<uint8_t> body = bodyOf(model);
  // Name, owner (none), type byte, then the LOD range after three bytes of alignment.
  layout_c front;
  front.s("wing").i(-1).b(3).f({10, 250});
  EXPECT_EQ(head(body, front.bytes.size()), front.bytes);
  // After the geometry source: the three flag bytes, then start offsets (none) before count limits
  // (-1, 7), then no surfaces and no bones.
  layout_c back;
  back.b(0).b(0).b(0).pad().i(0).i(2).i(-1).i(7).i(0).i(0);
  const std::vector<uint8_t> end = tail(body, back.bytes.size());
  // The flags start on any byte; compare from the first flag on, with the padding as written.
  EXPECT_EQ(std::vector<uint8_t>(end.begin() + 4, end.end()), std::vector<uint8_t>(back.bytes.begin() + 4, back.bytes.end()));
  EXPECT_EQ(std::vector<uint8_t>(body.end() - 28, body.end() - 25), std::vector<uint8_t>(3, 0));
}

// The three flag bytes: dynamic, second flag, changed. A model named as above with a default source
// and empty tables ends in the flags, one byte of padding and four empty counts.
TEST(NodeStreamLayout, ModelFlagBytes) {
  recording_renderer_c renderer;
  renderer.becomeCurrent();
  model_c changed("wing", geometry_source_c(), true, false);
  changed.uploadResources();
  changed.modifyMeshes();
  ASSERT_TRUE(changed.isChanged());
  changed.freeResources();
  renderer.flushAll();
  renderer_c::makeCurrent(nullptr);
  const model_c plain("wing");
  const model_c second("wing", geometry_source_c(), false, true);

  const size_t size = bodyOf(plain).size();
  const struct {
    const model_c* model;
    std::vector<uint8_t> flags;
  } rows[] = {{&plain, {0, 0, 0}}, {&second, {0, 1, 0}}, {&changed, {1, 0, 1}}};
  for (const auto& row : rows) {
    const std::vector<uint8_t> body = bodyOf(*row.model);
    ASSERT_EQ(body.size(), size);
    EXPECT_EQ(std::vector<uint8_t>(body.end() - 20, body.end() - 17), row.flags);
    EXPECT_EQ(tail(body, 16), std::vector<uint8_t>(16, 0));
  }
}

TEST(NodeStreamLayout, RigAnimationBody) {
  rig_animation_c walk("walk");
  walk.setWeight(0.75f);
  walk.setLayer(2);
  walk.setLength(3);
  walk.setStartTime(1.25f);
  walk.setLooping(true);
  walk.advance(2.25f);  // local time 1
  layout_c expected;
  expected.s("walk").i(-1).f({0.75f, 2}).i(0).f({3, 1.25f, 1}).b(1);
  EXPECT_EQ(bodyOf(walk), expected.bytes);
}

TEST(NodeStreamLayout, SceneFogAndEffects) {
  scene_c scene("world");
  scene.setAmbientColor(color_c(0.25f, 0.5f, 0.75f));
  scene.setAmbientIntensity(1.5f);
  fog_c& fog = scene.getFog();
  fog.mode = 1;
  fog.color = color_c(0.125f, 0.375f, 0.625f);
  fog.start = 100;
  fog.end = 900;
  fog.density = 0.0625f;
  // The scene's own part closes the body: ambient colour and intensity, no reflection map, no
  // environment map, the fog (mode byte, colour, start, end, density), no effects before or after.
  layout_c expected;
  expected.f({0.25f, 0.5f, 0.75f, 1.5f}).i(-1).i(-1).b(1).f({0.125f, 0.375f, 0.625f, 100, 900, 0.0625f}).i(0).i(0);
  const std::vector<uint8_t> body = bodyOf(scene);
  EXPECT_EQ(tail(body, expected.bytes.size()), expected.bytes);
  // Version 0, then the group's version 0.
  EXPECT_EQ(head(body, 8), std::vector<uint8_t>(8, 0));
}
