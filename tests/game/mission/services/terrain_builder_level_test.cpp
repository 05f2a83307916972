// Terrain patches through a running level: placed patches land in the level scene with the level's
// light map, and leave it when the level's content is released.

#include "game/mission/terrain/terrain_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>

#include <boost/any.hpp>

#include "game/mission/state_game.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "render/geometry_source.h"
#include "scene/model.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"
#include "tests/game/mission/services/service_fakes.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

class terrain_builder_level_test : public services_fixture_c {
protected:
  void extendBridges(level_bridges_s& _bridges) override
  {
    services_fixture_c::extendBridges(_bridges);
    auto made = std::make_unique<terrain_builder_c>();
    builder = made.get();
    _bridges.terrain = std::move(made);
  }
  bool inScene(const null_object_c* _object) const
  {
    scene_c* scene = level->getScene();
    for (int i = 0; scene && i < scene->countObjects(); ++i)
      if (scene->getObject(i) == _object) return true;
    return false;
  }
  terrain_builder_c* builder = nullptr;
};

// The file of the "light_map" texture of a built object's shader.
std::string lightMapOf(geom_object_c* _object)
{
  shader_c* shader = _object->getSurface(0)->getShader();
  const shader_parameter_c* p = shader ? shader->findParameter("light_map") : nullptr;
  map_c* map = p ? boost::any_cast<map_c*>(p->value) : nullptr;
  return map ? map->getSource(0.0f).getName() : std::string();
}

}  // namespace

TEST_F(terrain_builder_level_test, PlacedPatchesJoinTheSceneAndLeaveWithTheContent)
{
  start();
  terrain_c part("ground");
  part.setHeightField(height_field_c(aa_box_c(vec3_c(0, 0, 0), vec3_c(256, 10, 256)),
                                     makeHeightImage(33, 33, [](int, int) { return 255; })));
  builder->registerTerrain(&part);
  level->setLightMap("maps/lm.dds", "maps/lm2.dds", -100, 300, 40, 540);

  patch_definition_s airfield;
  airfield.name = "airfield";
  airfield.fx = "shaders/patch.fx";
  airfield.color1 = "textures/a.dds";
  airfield.width = 60;
  airfield.height = 30;
  level->placeTerrainPatch(airfield, vec3_c(128, 0, 128), 0.5f);
  ASSERT_EQ(builder->getBuilt().size(), 1u);
  geom_object_c* object = builder->getBuilt()[0];
  EXPECT_TRUE(inScene(object));
  shader_c* shader = object->getSurface(0)->getShader();
  ASSERT_NE(shader, nullptr);
  const shader_parameter_c* scale = shader->findParameter("trn_scale");
  ASSERT_NE(scale, nullptr);
  const vec4_c value = boost::any_cast<vec4_c>(scale->value);
  EXPECT_FLOAT_EQ(value.x, 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(value.y, 1.0f);
  EXPECT_FLOAT_EQ(value.z, 1.0f / 500.0f);
  // The corners' y are 0 and 1 (the light map's z range lies elsewhere).
  const struct {
    const char* name;
    vec4_c value;
  } corners[] = {{"trn_minimum", vec4_c(-100, 0, 40, 1)}, {"trn_maximum", vec4_c(300, 1, 540, 1)}};
  for (const auto& c : corners) {
    const shader_parameter_c* p = shader->findParameter(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    const vec4_c v = boost::any_cast<vec4_c>(p->value);
    EXPECT_FLOAT_EQ(v.x, c.value.x) << c.name;
    EXPECT_FLOAT_EQ(v.y, c.value.y) << c.name;
    EXPECT_FLOAT_EQ(v.z, c.value.z) << c.name;
  }
  // "alt_lm" set by default: the second light map.
  EXPECT_EQ(lightMapOf(object), "maps/lm2.dds");

  // The alternative flag (the second "alt_lm" flag) picks the light map, the first one the own
  // projection; without a second name the first light map serves.
  const struct {
    bool ownProjection, alternative;
    const char* second;
    const char* expected;
  } choices[] = {{false, true, "maps/lm2.dds", "maps/lm2.dds"},
                 {true, false, "maps/lm2.dds", "maps/lm.dds"},
                 {true, true, "", "maps/lm.dds"}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.expected);
    level->setLightMap("maps/lm.dds", c.second, -100, 300, 0, 500);
    airfield.alt_lm = c.ownProjection;
    airfield.alt_lm2 = c.alternative;
    const size_t before = builder->getBuilt().size();
    level->placeTerrainPatch(airfield, vec3_c(128, 0, 128), 0.0f);
    ASSERT_EQ(builder->getBuilt().size(), before + 1);
    geom_object_c* built = builder->getBuilt().back();
    EXPECT_EQ(lightMapOf(built), c.expected);
    // Own projection: u runs 0..1 across the 60 units of the patch's width.
    const q7e::mesh_c& mesh = *built->getModel(0)->getGeometrySource().getMeshes()[0];
    ASSERT_FALSE(mesh.positions.empty());
    bool projected = true;
    for (size_t i = 0; i < mesh.positions.size(); ++i)
      projected = projected && std::fabs(mesh.uvs[0][i].x - ((mesh.positions[i].x - 128.0f) / 60.0f + 0.5f)) < 1e-3f;
    EXPECT_EQ(projected, c.ownProjection);
  }

  core->changeState("menu", nullptr);
  EXPECT_TRUE(builder->getBuilt().empty());
  EXPECT_EQ(builder->getParts().getPart(0), nullptr);
}
