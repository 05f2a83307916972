// The demo ground vehicle: a box hull on wheels with a gun turret (the turret turns on "hrot", the
// gun rises on "vrot" inside it), a cargo null on the bed for its child, and the engine's sound
// loop.

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_sounds.h"
#include "tools/demodata/demo_vehicle.h"
#include "tools/demodata/generators.h"

namespace {

constexpr int SAMPLE_RATE = 22050;
constexpr float PI = 3.14159265f;

void writeModel(data_writer_c& _writer)
{
  const color_c sand(0.55f, 0.5f, 0.35f);
  const color_c dark(0.15f, 0.15f, 0.12f);
  const float half = demo_vehicle::HULL_HEIGHT * 0.5f;
  auto model = std::make_unique<aggregate_c>("demo_vehicle");
  // The hull spans the full height from the wheels' bottom to the cab's roof, centred on the origin.
  model->addObject(buildBoxModel("hull",
                                 {{vec3_c(2.6f, 1.0f, 6.0f), vec3_c(0, -half + 0.9f, 0)},
                                  {vec3_c(2.4f, 0.6f, 1.6f), vec3_c(0, half - 0.3f, 2.0f)}},
                                 sand, box_light_e::lit));
  model->addObject(buildBoxModel("wheels",
                                 {{vec3_c(2.8f, 0.8f, 0.8f), vec3_c(0, -half + 0.4f, 2.0f)},
                                  {vec3_c(2.8f, 0.8f, 0.8f), vec3_c(0, -half + 0.4f, -2.0f)}},
                                 dark, box_light_e::lit));
  // The turret on the bed; the gun on its mount inside it, pointing forward.
  auto* turret = new aggregate_c(demo_vehicle::TURRET_NODE);
  turret->setTranslation(vec3_c(0, half - 0.4f, -1.2f));
  turret->addObject(buildBoxModel("turret", {{vec3_c(1.4f, 0.6f, 1.4f), vec3_c(0, 0, 0)}}, sand, box_light_e::lit));
  auto* mount = new aggregate_c(demo_vehicle::GUN_MOUNT_NODE);
  mount->setTranslation(vec3_c(0, 0.2f, 0.4f));
  mount->addObject(buildBoxModel("gun", {{vec3_c(0.15f, 0.15f, 1.8f), vec3_c(0, 0, 0.9f)}}, dark, box_light_e::lit));
  turret->addObject(mount);
  model->addObject(turret);
  auto* cargo = new null_object_c(demo_vehicle::CARGO_NODE);
  cargo->setTranslation(vec3_c(0, half - 0.2f, -2.4f));
  model->addObject(cargo);
  _writer.writeObject(demo_vehicle::MODEL, *model);
}

void writeSound(data_writer_c& _writer)
{
  // One second of the engine loop: firing pulses at 30 a second over the engine's own tone; whole
  // numbers of both periods, so the loop closes without a click.
  std::vector<float> samples(SAMPLE_RATE);
  for (int i = 0; i < SAMPLE_RATE; ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float pulse = 0.5f + 0.5f * std::cos(2.0f * PI * 30.0f * t);
    samples[size_t(i)] = 0.45f * pulse * std::sin(2.0f * PI * 45.0f * t) +
                         0.25f * std::sin(2.0f * PI * demo_sounds::VEHICLE_ENGINE_TONE_HZ * t);
  }
  _writer.writeWave(demo_vehicle::ENGINE_SOUND, samples, SAMPLE_RATE);
}

}  // namespace

void generateDemoVehicle(data_writer_c& _writer)
{
  writeModel(_writer);
  writeSound(_writer);
}
