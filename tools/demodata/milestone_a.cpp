// The first playable data: a hangar that can be shot down, its wreck, the effects of the guns (the
// tracer of a round and the muzzle flash, both glowing models), of hits and of the kill, and their
// sounds. The two models have clearly different colours (green hangar, red
// wreck) so a picture of the scene shows which one stands.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "render/image/image.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/demo_sounds.h"
#include "tools/demodata/interface_look.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"

namespace {

constexpr int SAMPLE_RATE = 22050;
constexpr float PI = 3.14159265f;

void writeBox(data_writer_c& _writer, const char* _file, const char* _name, const vec3_c& _size,
              const color_c& _color)
{
  std::unique_ptr<geom_object_c> box(geom_object_c::createBox(_name, _size, &_color));
  box->enableLighting(true);
  _writer.writeObject(_file, *box);
}

// A white spot fading out to its rim: the shape of every particle of the demo effects.
void writeParticleImage(data_writer_c& _writer)
{
  constexpr int SIZE = 32;
  image_c image(SIZE, SIZE, FORMAT_A8R8G8B8);
  uint8_t* pixels = image.getPixels();
  for (int y = 0; y < SIZE; ++y) {
    uint8_t* row = pixels + y * image.getRowSize();
    for (int x = 0; x < SIZE; ++x) {
      const float dx = (x + 0.5f) / SIZE * 2.0f - 1.0f, dy = (y + 0.5f) / SIZE * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float alpha = r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
      row[x * 4 + 3] = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
    }
  }
  _writer.writeImage("effects/particle.png", image);
}

struct emitter_setup_s {
  const char* file;
  const char* name;
  bool explosion;
  bool additive;
  uint32_t count;
  float radius;
  float lifeMin, lifeMax;
  float speedMin, speedMax;
  float sizeStart, sizeEnd;
  color_c colorStart, colorEnd;
  float opacityStart, opacityEnd;
  vec3_c gravity;
  float frequency;
};

void writeEmitter(data_writer_c& _writer, const emitter_setup_s& _s)
{
  emitter_c emitter(_s.name);
  emitter.setMode(_s.explosion ? EMITTER_EXPLOSION : EMITTER_ERUPTION);
  emitter.setType(EMITTER_SPHERE);
  emitter.setAdditivity(_s.additive);
  emitter.setParticleCount(_s.count);
  emitter.setEmissionRadius(_s.radius);
  emitter.setLifetime(_s.lifeMin, _s.lifeMax);
  emitter.setVelocity(_s.speedMin, _s.speedMax);
  emitter.setParticleSize(_s.sizeStart, _s.sizeEnd);
  emitter.setParticleColor(_s.colorStart, _s.colorEnd);
  emitter.setParticleOpacity(_s.opacityStart, _s.opacityEnd);
  emitter.setGravity(_s.gravity);
  if (_s.frequency > 0.0f) emitter.setEruptionFrequency(_s.frequency);
  emitter.setColorMap("effects/particle.png");
  _writer.writeObject(_s.file, emitter);
}

// A decaying noise burst: _body seconds of rumble after a sharp start, low-passed to _smooth.
std::vector<float> noiseBurst(uint32_t _seed, float _seconds, float _decay, float _smooth, float _gain)
{
  demo_noise_c noise(_seed);
  const int count = static_cast<int>(_seconds * SAMPLE_RATE);
  std::vector<float> samples(count);
  float low = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    low += (noise.next() - low) * _smooth;
    const float attack = std::min(1.0f, t * 200.0f);
    samples[i] = low * attack * std::exp(-t * _decay) * _gain;
  }
  return samples;
}

void writeSounds(data_writer_c& _writer)
{
  // The explosion: a long low rumble over its own ringing tone.
  std::vector<float> boom = noiseBurst(0x5eed1u, 1.5f, 3.0f, 0.08f, 3.0f);
  for (size_t i = 0; i < boom.size(); ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float attack = std::min(1.0f, t * 200.0f);
    boom[i] += 0.4f * std::sin(2.0f * PI * 55.0f * t) * std::exp(-t * 4.0f) +
               0.8f * attack * std::sin(2.0f * PI * demo_sounds::EXPLOSION_TONE_HZ * t) * std::exp(-t * 1.2f);
  }
  _writer.writeWave("sounds/explosion.wav", boom, SAMPLE_RATE);

  // One shot of the machine gun: a short bright crack with its own high tone.
  std::vector<float> shot = noiseBurst(0x5eed2u, 0.12f, 35.0f, 0.6f, 1.2f);
  for (size_t i = 0; i < shot.size(); ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float attack = std::min(1.0f, t * 200.0f);
    shot[i] += 0.35f * attack * std::sin(2.0f * PI * demo_sounds::GUN_TONE_HZ * t) * std::exp(-t * 12.0f);
  }
  _writer.writeWave("sounds/gun.wav", shot, SAMPLE_RATE);
}

// A bullet's tracer: a thin glowing streak along its line of flight (+z) around the round, mostly
// ahead of it, so that a round just fired does not streak back over the chase camera.
void writeTracer(data_writer_c& _writer)
{
  std::unique_ptr<geom_object_c> tracer(buildBoxModel("tracer", {{vec3_c(1.0f, 1.0f, 30.0f), vec3_c(0, 0, 10.0f)}},
                                                      lookColor(interface_look::TRACER), box_light_e::glowing));
  _writer.writeObject("effects/tracer.ent", *tracer);
}

// The muzzle flash: a glowing star of short bars at the gun's mouth, shown while the gun fires.
void writeMuzzleFlash(data_writer_c& _writer)
{
  const std::vector<demo_box_s> star = {
      {vec3_c(1.0f, 1.0f, 4.5f), vec3_c(0, 0, 2.2f)},
      {vec3_c(4.0f, 0.5f, 0.5f), vec3_c(0, 0, 0.8f)},
      {vec3_c(0.5f, 4.0f, 0.5f), vec3_c(0, 0, 0.8f)},
      {vec3_c(1.6f, 1.6f, 1.6f), vec3_c(0, 0, 0.8f)},
  };
  std::unique_ptr<geom_object_c> flash(
      buildBoxModel("muzzle_flash", star, lookColor(interface_look::MUZZLE_FLASH), box_light_e::glowing));
  _writer.writeObject("effects/muzzle_flash.ent", *flash);
}

}  // namespace

void generateMilestoneA(data_writer_c& _writer)
{
  writeBox(_writer, "models/demo_hangar.ent", "demo_hangar", vec3_c(24, 10, 30), color_c(0.15f, 0.75f, 0.2f));
  writeBox(_writer, "models/demo_hangar_wreck.ent", "demo_hangar_wreck", vec3_c(24, 4, 30), color_c(0.8f, 0.1f, 0.05f));
  // The demo missile: a slim light-grey body, nose along +z.
  writeBox(_writer, "models/demo_missile.ent", "demo_missile", vec3_c(0.6f, 0.6f, 4), color_c(0.8f, 0.8f, 0.8f));

  writeParticleImage(_writer);
  // Sized to be seen from the chase camera: the explosion makes a bright ball at 400, the sparks of
  // a hit read as bright bursts at the guns' reach. The explosion is six large sprites that burn
  // out within 1.6 s (an object whose boom lasts longer sees a second burst then). Every sprite is
  // paid for by each pixel it covers, and seen from close by (a wreck's camera watches from about
  // 85 away, the chase camera its own fighter from 24, a fighter beside you on the ground from 24)
  // one sprite covers much of the screen: so the sprites are few and hardly grow (their late, faint
  // size would cost most pixels for the least light), and their start is near white, so that few
  // of them still burn white where they overlap. The smoke's puffs grow to 7 across, no more, for
  // the same reason (a damaged fighter trails its smoke 24 in front of the chase camera).
  const emitter_setup_s effects[] = {
      {"effects/explosion.ent", "explosion", true, true, 6, 8.0f, 0.8f, 1.6f, 15.0f, 40.0f, 18.0f, 20.0f,
       color_c(1.0f, 0.95f, 0.7f), color_c(0.7f, 0.15f, 0.0f), 1.0f, 0.0f, vec3_c(0, -2, 0), 0.0f},
      {"effects/hit_spark.ent", "hit_spark", true, true, 30, 0.8f, 0.3f, 0.6f, 15.0f, 40.0f, 6.0f, 2.0f,
       color_c(1.0f, 1.0f, 0.8f), color_c(1.0f, 0.6f, 0.1f), 1.0f, 0.0f, vec3_c(0, -9.81f, 0), 0.0f},
      {"effects/smoke.ent", "smoke", false, false, 40, 2.0f, 2.0f, 4.0f, 1.0f, 3.0f, 3.0f, 7.0f,
       color_c(0.35f, 0.35f, 0.35f), color_c(0.6f, 0.6f, 0.6f), 0.7f, 0.0f, vec3_c(0, 2, 0), 12.0f},
  };
  for (const emitter_setup_s& setup : effects) writeEmitter(_writer, setup);

  writeTracer(_writer);
  writeMuzzleFlash(_writer);
  writeSounds(_writer);
}
