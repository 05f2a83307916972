// The computer-flown demo jet: a dark green delta pointing along +z with the gun in its nose and
// two launchers under the wings where missiles hang, and its burnt wreck.

#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"

namespace {

constexpr const char* JET_MODEL = "models/demo_jet.ent";
constexpr const char* JET_WRECK_MODEL = "models/demo_jet_wreck.ent";
const color_c JET_COLOR(0.22f, 0.32f, 0.2f);
const color_c WRECK_COLOR(0.14f, 0.12f, 0.1f);

// The fuselage, the swept wing in three steps, the tailplane and the fin.
const std::vector<demo_box_s> JET_PARTS = {
    {vec3_c(1.4f, 1.5f, 13.0f), vec3_c(0, 0, 0)},
    {vec3_c(9.0f, 0.25f, 2.5f), vec3_c(0, -0.2f, -1.5f)},
    {vec3_c(6.0f, 0.25f, 2.0f), vec3_c(0, -0.2f, 0.5f)},
    {vec3_c(3.0f, 0.25f, 2.0f), vec3_c(0, -0.2f, 2.5f)},
    {vec3_c(4.0f, 0.2f, 1.5f), vec3_c(0, 0, -5.6f)},
    {vec3_c(0.2f, 2.4f, 1.8f), vec3_c(0, 1.8f, -5.4f)},
};

}  // namespace

void generateDemoJet(data_writer_c& _writer)
{
  aggregate_c jet("demo_jet");
  jet.addObject(buildBoxModel("demo_jet_body", JET_PARTS, JET_COLOR, box_light_e::lit));
  null_object_c* gun = jet.addObject(new null_object_c("gun_nose"));
  gun->setTranslation(vec3_c(0, -0.3f, 6.7f));
  // Weapon slots find their launchers by a part of the node name: the level's missile hangs on nodes
  // named with "rocket" (levels/initialize.lua), as on the helicopter's pod.
  null_object_c* left = jet.addObject(new null_object_c("rocket_launcher_left"));
  left->setTranslation(vec3_c(-3.2f, -0.6f, -1.0f));
  null_object_c* right = jet.addObject(new null_object_c("rocket_launcher_right"));
  right->setTranslation(vec3_c(3.2f, -0.6f, -1.0f));
  _writer.writeObject(JET_MODEL, jet);

  std::vector<demo_box_s> wreck;
  for (const demo_box_s& part : JET_PARTS)
    wreck.push_back({vec3_c(part.extent.x * 0.8f, part.extent.y * 0.5f, part.extent.z * 0.7f), part.centre * 0.5f});
  std::unique_ptr<geom_object_c> burnt(buildBoxModel("demo_jet_wreck", wreck, WRECK_COLOR, box_light_e::lit));
  _writer.writeObject(JET_WRECK_MODEL, *burnt);
}
