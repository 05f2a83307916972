// The demo helicopter: a box hull with a tail boom, a gun, a rocket pod, a main rotor of two crossed blades (slow) and
// a flat blurred disc (fast) turning about the vertical, a tail rotor of each kind turning about
// the side axis, and the rotor's sound loop.

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_helicopter.h"
#include "tools/demodata/demo_sounds.h"
#include "tools/demodata/generators.h"

namespace {

constexpr int SAMPLE_RATE = 22050;
constexpr float PI = 3.14159265f;

void writeModel(data_writer_c& _writer)
{
  const color_c olive(0.3f, 0.35f, 0.2f);
  const color_c dark(0.15f, 0.15f, 0.15f);
  auto model = std::make_unique<aggregate_c>("demo_helicopter");
  model->addObject(buildBoxModel("hull",
                                 {{vec3_c(2.4f, 2.2f, 5.0f), vec3_c(0, 0, 0.5f)},
                                  {vec3_c(0.5f, 0.6f, 5.0f), vec3_c(0, 0.4f, -4.2f)},
                                  {vec3_c(0.2f, 1.4f, 0.8f), vec3_c(0, 1.0f, -6.5f)},
                                  {vec3_c(0.3f, 0.6f, 0.3f), vec3_c(0, 1.4f, 0.5f)}},
                                 olive, box_light_e::lit));
  // The gun under the nose and the rocket pod on the right stub wing, where shots and missiles leave.
  model->addObject(buildBoxModel("gun", {{vec3_c(0.15f, 0.15f, 1.2f), vec3_c(0, -1.2f, 3.2f)}}, dark, box_light_e::lit));
  model->addObject(buildBoxModel("rocket", {{vec3_c(0.4f, 0.4f, 1.6f), vec3_c(1.7f, -0.4f, 0.8f)}}, dark,
                                 box_light_e::lit));
  // The main rotor sits on the mast, the tail rotor on the fin's side.
  model->addObject(buildBoxModel("slowrotory",
                                 {{vec3_c(11.0f, 0.08f, 0.4f), vec3_c(0, 1.8f, 0.5f)},
                                  {vec3_c(0.4f, 0.08f, 11.0f), vec3_c(0, 1.8f, 0.5f)}},
                                 dark, box_light_e::lit));
  model->addObject(buildBoxModel("fastrotory", {{vec3_c(9.0f, 0.02f, 9.0f), vec3_c(0, 1.8f, 0.5f)}}, dark,
                                 box_light_e::lit));
  model->addObject(buildBoxModel("slowrotorx",
                                 {{vec3_c(0.08f, 2.0f, 0.25f), vec3_c(0.2f, 1.2f, -6.5f)},
                                  {vec3_c(0.08f, 0.25f, 2.0f), vec3_c(0.2f, 1.2f, -6.5f)}},
                                 dark, box_light_e::lit));
  model->addObject(buildBoxModel("fastrotorx", {{vec3_c(0.02f, 1.8f, 1.8f), vec3_c(0.2f, 1.2f, -6.5f)}}, dark,
                                 box_light_e::lit));
  _writer.writeObject(demo_helicopter::MODEL, *model);
}

void writeSound(data_writer_c& _writer)
{
  // One second of the rotor loop: blade beats at 12 a second over the rotor's own tone; a whole
  // number of both periods, so the loop closes without a click.
  std::vector<float> samples(SAMPLE_RATE);
  for (int i = 0; i < SAMPLE_RATE; ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float beat = 0.5f + 0.5f * std::cos(2.0f * PI * 12.0f * t);
    samples[size_t(i)] = 0.5f * beat * beat * std::sin(2.0f * PI * 60.0f * t) +
                         0.25f * std::sin(2.0f * PI * demo_sounds::ROTOR_TONE_HZ * t);
  }
  _writer.writeWave(demo_helicopter::ROTOR_SOUND, samples, SAMPLE_RATE);
}

}  // namespace

void generateDemoHelicopter(data_writer_c& _writer)
{
  writeModel(_writer);
  writeSound(_writer);
}
