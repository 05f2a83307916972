// The dropped ordnance of the demo data: a bomb and a torpedo (dark slim boxes, nose along +z), a
// parachute whose canopy opens over the first second of its timeline, the crate it lands on the
// ground and the pontoon it lands on the water, a running torpedo's wake and its sound.

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "scene/controller.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_sounds.h"
#include "tools/demodata/generators.h"

namespace {

constexpr int SAMPLE_RATE = 22050;
constexpr float PI = 3.14159265f;

void writeBoxes(data_writer_c& _writer, const char* _file, const char* _name, const std::vector<demo_box_s>& _boxes,
                const color_c& _color)
{
  std::unique_ptr<geom_object_c> model(buildBoxModel(_name, _boxes, _color, box_light_e::lit));
  _writer.writeObject(_file, *model);
}

// The canopy: a wide flat box over the load, folded at time 0 and open at time 1 (the parachute
// sets its model's time from 0 to 1 while it opens).
void writeParachute(data_writer_c& _writer)
{
  const std::vector<demo_box_s> boxes = {
      {vec3_c(6.0f, 0.4f, 6.0f), vec3_c(0, 5.0f, 0)},  // canopy
      {vec3_c(0.6f, 1.0f, 0.6f), vec3_c(0, 0, 0)},  // load
  };
  std::unique_ptr<geom_object_c> model(
      buildBoxModel("demo_parachute", boxes, color_c(0.9f, 0.9f, 0.85f), box_light_e::lit));
  for (const int channel : {channel_scale_x, channel_scale_z}) {
    auto* open = new envelope_c("open", channel);
    open->insertKey(envelope_key_c(0.1f, 0.0f, envelope_key_c::linear));
    open->insertKey(envelope_key_c(1.0f, 1.0f, envelope_key_c::linear));
    model->addController(open);
  }
  _writer.writeObject("models/demo_parachute.ent", *model);
}

// The wake: white foam thrown up and falling back behind the running torpedo.
void writeWake(data_writer_c& _writer)
{
  emitter_c emitter("wake");
  emitter.setMode(EMITTER_ERUPTION);
  emitter.setType(EMITTER_SPHERE);
  emitter.setAdditivity(false);
  emitter.setParticleCount(40);
  emitter.setEmissionRadius(0.8f);
  emitter.setLifetime(1.0f, 2.0f);
  emitter.setVelocity(1.0f, 3.0f);
  emitter.setParticleSize(1.0f, 4.0f);
  emitter.setParticleColor(color_c(0.95f, 0.97f, 1.0f), color_c(0.8f, 0.85f, 0.9f));
  emitter.setParticleOpacity(0.8f, 0.0f);
  emitter.setGravity(vec3_c(0, -4, 0));
  emitter.setEruptionFrequency(20.0f);
  emitter.setColorMap("effects/particle.png");
  _writer.writeObject("effects/wake.ent", emitter);
}

// The wake's loop: a soft hiss of water over its own low tone, a whole number of tone periods long
// so that it loops without a click.
void writeWakeSound(data_writer_c& _writer)
{
  const int periods = static_cast<int>(demo_sounds::WAKE_TONE_HZ);
  const int count = static_cast<int>(std::lround(periods * SAMPLE_RATE / demo_sounds::WAKE_TONE_HZ));
  std::vector<float> samples(size_t(count), 0.0f);
  uint32_t seed = 0x5eed7u;
  float low = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    seed = seed * 1664525u + 1013904223u;
    const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    low += (noise - low) * 0.15f;
    samples[size_t(i)] = 0.5f * low + 0.3f * std::sin(2.0f * PI * demo_sounds::WAKE_TONE_HZ * t);
  }
  _writer.writeWave("sounds/wake.wav", samples, SAMPLE_RATE);
}

}  // namespace

void generateOrdnance(data_writer_c& _writer)
{
  writeBoxes(_writer, "models/demo_bomb.ent", "demo_bomb",
             {{vec3_c(0.5f, 0.5f, 2.0f), vec3_c(0, 0, 0)}, {vec3_c(0.8f, 0.8f, 0.1f), vec3_c(0, 0, -1.0f)}},
             color_c(0.25f, 0.28f, 0.22f));
  writeBoxes(_writer, "models/demo_torpedo.ent", "demo_torpedo", {{vec3_c(0.5f, 0.5f, 5.0f), vec3_c(0, 0, 0)}},
             color_c(0.3f, 0.3f, 0.35f));
  writeParachute(_writer);
  writeBoxes(_writer, "models/demo_crate.ent", "demo_crate", {{vec3_c(1.5f, 1.5f, 1.5f), vec3_c(0, 0.75f, 0)}},
             color_c(0.55f, 0.4f, 0.2f));
  writeBoxes(_writer, "models/demo_pontoon.ent", "demo_pontoon", {{vec3_c(4.0f, 0.8f, 3.0f), vec3_c(0, 0.2f, 0)}},
             color_c(0.9f, 0.5f, 0.1f));
  writeWake(_writer);
  writeWakeSound(_writer);
}
