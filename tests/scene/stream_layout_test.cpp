// Stream bodies byte by byte, built here from the format's rules (int32 and float32 on 4-byte
// boundaries with zero padding, bytes and text packed, strings as a length, the text and a NUL),
// not by reading back what the writer wrote.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "scene/controller.h"
#include "scene/emitter.h"
#include "tests/scene/stream_fixture.h"

namespace {
namespace stream_layout {

class layout_c {
public:
  void align() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
  layout_c& i32(int32_t _v) {
    align();
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(_v) >> (8 * i)));
    return *this;
  }
  layout_c& f32(float _v) {
    int32_t bits;
    std::memcpy(&bits, &_v, 4);
    return i32(bits);
  }
  layout_c& u8(uint8_t _v) {
    bytes.push_back(_v);
    return *this;
  }
  layout_c& id(const char* _fourCC) {
    align();
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(_fourCC[i]));
    return *this;
  }
  layout_c& text(const std::string& _s) {
    i32(int32_t(_s.size()));
    if (!_s.empty()) {
      bytes.insert(bytes.end(), _s.begin(), _s.end());
      bytes.push_back(0);
    }
    return *this;
  }
  std::vector<uint8_t> bytes;
};

class StreamLayout : public stream_files_c {};

envelope_key_c key(float _value, float _time, int _shape, float _tension, float _continuity, float _bias,
                   std::initializer_list<float> _parameters) {
  envelope_key_c k(_value, _time, _shape);
  k.tension = _tension;
  k.continuity = _continuity;
  k.bias = _bias;
  int i = 0;
  for (float p : _parameters) k.parameters[i++] = p;
  return k;
}

TEST_F(StreamLayout, EnvelopeBody) {
  envelope_c e("pitch", channel_pitch);
  const envelope_key_c k0 = key(1.5f, 0.25f, envelope_key_c::hermite, 0.1f, 0.2f, 0.3f, {4, 5, 6, 7});
  const envelope_key_c k1 = key(-2.0f, 3.0f, envelope_key_c::bezier2, -0.1f, -0.2f, -0.3f, {8, 9, 10, 11});
  e.insertKey(k0);
  e.insertKey(k1);
  e.setPreBehaviour(envelope_c::oscillate);
  e.setPostBehaviour(envelope_c::offset_repeat);

  layout_c x;
  x.id("ENVL").i32(0);                // reference: class id and version
  x.i32(0);                           // the envelope's own version
  x.text("pitch");                    // controller: name,
  x.i32(-1);                          // no owner,
  x.u8(uint8_t(channel_pitch));       // channel as one byte
  x.i32(2);                           // key count
  for (const envelope_key_c& k : {k0, k1}) {
    x.f32(k.value).f32(k.time).u8(uint8_t(k.shape));
    x.f32(k.tension).f32(k.continuity).f32(k.bias);
    for (float p : k.parameters) x.f32(p);
  }
  x.u8(envelope_c::oscillate).u8(envelope_c::offset_repeat);
  EXPECT_EQ(writeFile("envelope_layout.bin", &e), x.bytes);
}

TEST_F(StreamLayout, EmitterFieldsFollowTheNodeBody) {
  emitter_c emitter("sparks");
  emitter.setParticleCount(3);
  emitter.setParticleRotation(hpb_c(0.1f, 0.2f, 0.3f));
  emitter.setParticleSize(1.5f, 2.5f);
  emitter.setParticleColor(color_c(0.1f, 0.2f, 0.3f), color_c(0.4f, 0.5f, 0.6f));
  emitter.setParticleOpacity(0.7f, 0.8f);
  emitter.setVelocity(1.0f, 4.0f);
  emitter.setSpin(vec3_c(1, 2, 3), vec3_c(4, 5, 6));
  emitter.setAngle(0.25f, 0.5f);
  emitter.setLifetime(1.0f, 2.0f);
  emitter.setGravity(vec3_c(0.0f, -9.5f, 0.125f));
  emitter.setEmissionRadius(0.75f);
  emitter.setEruptionFrequency(4.0f);
  // The emitter's own fields, in order, after the node body that ends with the render flags.
  const emitter_settings_c& s = emitter.getSettings();
  const aa_box_c& bounds = emitter.getBoundingBox();
  ASSERT_TRUE(bounds.isValid());
  const uint32_t flags = emitter.getRenderFlags();  // with the bounds up to date
  layout_c own;
  own.i32(int32_t(flags));  // the last field of the node body
  own.f32(bounds.min.x).f32(bounds.min.y).f32(bounds.min.z).f32(bounds.max.x).f32(bounds.max.y).f32(bounds.max.z);
  own.i32(-1);  // no particle model
  own.i32(3);
  own.f32(0.1f).f32(0.2f).f32(0.3f);
  own.f32(1.5f).f32(2.5f);
  own.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).f32(0.5f).f32(0.6f);
  own.f32(0.7f).f32(0.8f);
  own.f32(1.0f).f32(4.0f);
  own.f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  own.f32(0.25f).f32(0.5f);
  own.f32(1.0f).f32(2.0f);
  own.f32(0.0f).f32(-9.5f).f32(0.125f);
  own.f32(0.75f);
  own.i32(-1);  // no colour map
  own.f32(s.emitterTime).f32(s.lastTime).f32(0.25f).f32(s.lastEmission);

  layout_c head;
  head.id("EMIT").i32(0);  // reference: class id and version
  head.i32(0);             // the emitter's own version
  head.i32(0);             // the node's own version

  const std::vector<uint8_t> bytes = writeFile("emitter_layout.bin", &emitter);
  ASSERT_GT(bytes.size(), head.bytes.size() + own.bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.bytes.size()), head.bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - own.bytes.size(), bytes.end()), own.bytes);
}

}  // namespace stream_layout
}  // namespace
