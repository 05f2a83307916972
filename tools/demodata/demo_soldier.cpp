// The soldier on foot of the demo data: a box figure whose timeline runs through the six
// animation ranges its script names (standing, walking, running), and the passability map of its
// training ground, a square field crossed by a wall with a gap at one end.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "render/image/image.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_soldier.h"
#include "tools/demodata/generators.h"

namespace {

// The animation ranges of "units/demo_soldier.lua", in seconds of the model's timeline (frames of
// 30 a second): stand 10..119, walk 121..149, run 151..173.
constexpr float FRAME = 1.0f / 30.0f;

void writeModel(data_writer_c& _writer)
{
  const color_c khaki(0.45f, 0.42f, 0.25f);
  const std::vector<demo_box_s> boxes = {
      {vec3_c(0.3f, 0.8f, 0.3f), vec3_c(0, -0.5f, 0)},  // legs
      {vec3_c(0.5f, 0.7f, 0.3f), vec3_c(0, 0.25f, 0)},  // body
      {vec3_c(0.25f, 0.25f, 0.25f), vec3_c(0, 0.75f, 0)},  // head
      {vec3_c(0.08f, 0.08f, 0.7f), vec3_c(0.2f, 0.3f, 0.4f)},  // gun
  };
  std::unique_ptr<geom_object_c> model(buildBoxModel("demo_soldier", boxes, khaki, box_light_e::lit));
  // The figure stands still in the standing range and bobs in the walking and running ranges,
  // faster and higher when running; the keys mark the range bounds.
  auto* bob = new envelope_c("bob", channel_position_y);
  const float keys[][2] = {{10, 0},   {119, 0},    {121, 0},    {128, 0.04f}, {135, 0},    {142, 0.04f},
                           {149, 0},  {151, 0},    {156, 0.08f}, {162, 0},    {167, 0.08f}, {173, 0}};
  for (const auto& key : keys) bob->insertKey(envelope_key_c(key[1], key[0] * FRAME, envelope_key_c::linear));
  model->addController(bob);
  _writer.writeObject(demo_soldier::MODEL, *model);
}

void writePassability(data_writer_c& _writer)
{
  image_c image(demo_soldier::FIELD_CELLS, demo_soldier::FIELD_CELLS, FORMAT_L8);
  for (int row = 0; row < demo_soldier::FIELD_CELLS; ++row) {
    // Image row 0 is the far edge: cell row j is image row FIELD_CELLS - 1 - row.
    const int j = demo_soldier::FIELD_CELLS - 1 - row;
    uint8_t* pixels = image.getPixels() + size_t(row) * image.getRowSize();
    for (int i = 0; i < demo_soldier::FIELD_CELLS; ++i) {
      const bool wall = i == demo_soldier::WALL_COLUMN && j < demo_soldier::WALL_END;
      pixels[i] = wall ? 0 : 255;
    }
  }
  _writer.writeImage(demo_soldier::PASSABILITY, image);
}

}  // namespace

void generateDemoSoldier(data_writer_c& _writer)
{
  writeModel(_writer);
  writePassability(_writer);
}
