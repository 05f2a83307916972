// Terrain patches through a running level: placed patches land in the level scene with the level's
// light map, and leave it when the level's content is released.

#include "game/mission/terrain/terrain_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <boost/any.hpp>

#include "game/mission/state_game.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/terrain.h"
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

}  // namespace

TEST_F(terrain_builder_level_test, PlacedPatchesJoinTheSceneAndLeaveWithTheContent)
{
  start();
  terrain_c part("ground");
  part.setHeightField(height_field_c(aa_box_c(vec3_c(0, 0, 0), vec3_c(256, 10, 256)),
                                     makeHeightImage(33, 33, [](int, int) { return 255; })));
  builder->registerTerrain(&part);
  level->setLightMap("maps/lm.dds", "maps/lm2.dds", -100, 300, 0, 500);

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
  // "alt_lm" set by default: the second light map.
  EXPECT_NE(shader->findParameter("light_map"), nullptr);
  EXPECT_NE(shader->findParameter("trn_minimum"), nullptr);
  EXPECT_NE(shader->findParameter("trn_maximum"), nullptr);

  core->changeState("menu", nullptr);
  EXPECT_TRUE(builder->getBuilt().empty());
  EXPECT_EQ(builder->getParts().getPart(0), nullptr);
}
