// The demo boats: a patrol boat with a gun turret and a missile launcher, an aircraft carrier with
// a lift and two carriages whose nodes run their strokes over the animation time 0..1 and its
// collision mesh, the wrecks of both and the two engine loops.

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_boats.h"
#include "tools/demodata/demo_sounds.h"
#include "tools/demodata/generators.h"

namespace {

constexpr int SAMPLE_RATE = 22050;
constexpr float PI = 3.14159265f;
const color_c HULL_GREY(0.45f, 0.47f, 0.5f);
const color_c DECK_GREY(0.3f, 0.31f, 0.33f);
const color_c DARK(0.15f, 0.15f, 0.15f);
const color_c WRECK_COLOR(0.14f, 0.12f, 0.1f);

// The patrol boat: hull 6 wide, 3 high and 24 long along +z, the bridge amidships.
const std::vector<demo_box_s> BOAT_HULL = {
    {vec3_c(6.0f, 3.0f, 24.0f), vec3_c(0, 0, 0)},
    {vec3_c(4.0f, 2.5f, 6.0f), vec3_c(0, 2.75f, -3.0f)},
    {vec3_c(0.4f, 3.0f, 0.4f), vec3_c(0, 5.5f, -3.5f)},
};

// The carrier: the hull, the flight deck on top (its surface at DECK_HEIGHT) and the island on
// the right.
const std::vector<demo_box_s> CARRIER_HULL = {
    {vec3_c(26.0f, 12.0f, 170.0f), vec3_c(0, 1.0f, 0)},
    {vec3_c(36.0f, 1.0f, 190.0f), vec3_c(0, demo_boats::DECK_HEIGHT - 0.5f, 0)},
    {vec3_c(6.0f, 14.0f, 24.0f), vec3_c(15.0f, demo_boats::DECK_HEIGHT + 7.0f, 10.0f)},
};

std::vector<demo_box_s> wreckOf(const std::vector<demo_box_s>& _parts)
{
  std::vector<demo_box_s> wreck;
  for (const demo_box_s& part : _parts)
    wreck.push_back({vec3_c(part.extent.x * 0.9f, part.extent.y * 0.5f, part.extent.z * 0.8f),
                     vec3_c(part.centre.x, part.centre.y * 0.5f - 1.0f, part.centre.z)});
  return wreck;
}

// An envelope on _channel from _rest at time 0 to _far at 0.5 and back to _rest at 1.
envelope_c* strokeEnvelope(const char* _name, int _channel, float _rest, float _far)
{
  auto* envelope = new envelope_c(_name, _channel);
  envelope->insertKey(envelope_key_c(_rest, 0.0f, envelope_key_c::linear));
  envelope->insertKey(envelope_key_c(_far, 0.5f, envelope_key_c::linear));
  envelope->insertKey(envelope_key_c(_rest, 1.0f, envelope_key_c::linear));
  return envelope;
}

void writeBoat(data_writer_c& _writer)
{
  aggregate_c boat("demo_boat");
  boat.addObject(buildBoxModel("demo_boat_hull", BOAT_HULL, HULL_GREY, box_light_e::lit));
  // The turret on the foredeck: it turns about the vertical ("hrot"), its gun lifts about the side
  // axis ("vrot"), and the barrel's name holds "gun", where the shots leave.
  null_object_c* turret = boat.addObject(
      buildBoxModel("hrot", {{vec3_c(2.0f, 1.0f, 2.0f), vec3_c(0, 0.5f, 0)}}, DARK, box_light_e::lit));
  turret->setTranslation(vec3_c(0, 1.5f, 7.0f));
  null_object_c* elevation = boat.addObject(new null_object_c("vrot"));
  elevation->setParent(turret);
  elevation->setTranslation(vec3_c(0, 0.7f, 0.5f));
  null_object_c* barrel = boat.addObject(
      buildBoxModel("gun_barrel", {{vec3_c(0.2f, 0.2f, 2.4f), vec3_c(0, 0, 1.2f)}}, DARK, box_light_e::lit));
  barrel->setParent(elevation);
  // The missile box aft: the weapon slot finds it by "rocket".
  null_object_c* launcher = boat.addObject(
      buildBoxModel("rocket_launcher", {{vec3_c(1.6f, 1.0f, 3.0f), vec3_c(0, 0.5f, 0)}}, DARK, box_light_e::lit));
  launcher->setTranslation(vec3_c(0, 1.5f, -9.0f));
  _writer.writeObject(demo_boats::BOAT_MODEL, boat);
  std::unique_ptr<geom_object_c> wreck(
      buildBoxModel("demo_boat_wreck", wreckOf(BOAT_HULL), WRECK_COLOR, box_light_e::lit));
  _writer.writeObject(demo_boats::BOAT_WRECK_MODEL, *wreck);
}

void writeCarrier(data_writer_c& _writer)
{
  aggregate_c carrier("demo_carrier");
  carrier.addObject(buildBoxModel("demo_carrier_hull", CARRIER_HULL, DECK_GREY, box_light_e::lit));
  // The lift aft: a platform whose top is the node; over the first half of its cycle it sinks into
  // the hangar, where the next plane is put on it, and over the second half it brings it up.
  null_object_c* lift = carrier.addObject(buildBoxModel(
      demo_boats::LIFT_NODE, {{vec3_c(12.0f, 0.6f, 14.0f), vec3_c(0, -0.3f, 0)}}, HULL_GREY, box_light_e::lit));
  const vec3_c liftAt(-6.0f, demo_boats::DECK_HEIGHT, -60.0f);
  lift->setTranslation(liftAt);
  lift->addController(strokeEnvelope("lift", channel_position_y, liftAt.y, liftAt.y - demo_boats::LIFT_DEPTH));
  // The two carriages forward: over the first half the carriage runs along the deck with its plane
  // and lets it go, over the second half it comes back.
  const float side[] = {-7.0f, 7.0f};
  for (int k = 0; k < 2; ++k) {
    null_object_c* carriage = carrier.addObject(buildBoxModel(
        demo_boats::CARRIAGE_NODES[k], {{vec3_c(1.5f, 0.4f, 3.0f), vec3_c(0, -0.2f, 0)}}, DARK, box_light_e::lit));
    const vec3_c at(side[k], demo_boats::DECK_HEIGHT, 20.0f);
    carriage->setTranslation(at);
    carriage->addController(
        strokeEnvelope("carriage", channel_position_z, at.z, at.z + demo_boats::CARRIAGE_RUN));
  }
  _writer.writeObject(demo_boats::CARRIER_MODEL, carrier);
  std::unique_ptr<geom_object_c> wreck(
      buildBoxModel("demo_carrier_wreck", wreckOf(CARRIER_HULL), WRECK_COLOR, box_light_e::lit));
  _writer.writeObject(demo_boats::CARRIER_WRECK_MODEL, *wreck);
  std::unique_ptr<geom_object_c> collision(
      buildBoxModel("demo_carrier_coll", CARRIER_HULL, DECK_GREY, box_light_e::lit));
  _writer.writeObject(demo_boats::CARRIER_COLLISION_MODEL, *collision);
}

// One second of an engine loop: _beats firing beats a second over the engine's own tone, each a
// whole number of periods, so the loop closes without a click.
void writeEngine(data_writer_c& _writer, const char* _file, float _beats, float _rumble, float _tone)
{
  std::vector<float> samples(SAMPLE_RATE);
  for (int i = 0; i < SAMPLE_RATE; ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float beat = 0.6f + 0.4f * std::cos(2.0f * PI * _beats * t);
    samples[size_t(i)] =
        0.5f * beat * std::sin(2.0f * PI * _rumble * t) + 0.25f * std::sin(2.0f * PI * _tone * t);
  }
  _writer.writeWave(_file, samples, SAMPLE_RATE);
}

}  // namespace

void generateDemoBoats(data_writer_c& _writer)
{
  writeBoat(_writer);
  writeCarrier(_writer);
  writeEngine(_writer, demo_boats::BOAT_ENGINE_SOUND, 20.0f, 45.0f, demo_sounds::BOAT_ENGINE_TONE_HZ);
  writeEngine(_writer, demo_boats::CARRIER_ENGINE_SOUND, 6.0f, 30.0f, demo_sounds::CARRIER_ENGINE_TONE_HZ);
}
