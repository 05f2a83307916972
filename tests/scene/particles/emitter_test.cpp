/*
 * Drives an emitter through its public calls: settings go in through setters, and the outcome is
 * read back from the particle model's mesh, the render layers and the stored settings. Changes to
 * what the mesh holds show up in the model handed out next, while drawing options leave that model
 * in place. Collecting render items also runs the world-system eruption for the time last set, so
 * the time has to be set before collecting.
 */
#include "scene/emitter.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/geometry_source.h"
#include "render/render_layers.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/texture_map.h"

namespace {

TEST(Emitter, NoParticlesNoModelNothingDrawn)
{
  emitter_c emitter("e");
  // The dirty bit is masked out, so this holds whether or not a new emitter starts with its model
  // marked for rebuilding.
  EXPECT_EQ(emitter.getRenderFlags() & ~uint32_t(EMITTER_MODEL_DIRTY), EMITTER_DEFAULT_FLAGS);
  EXPECT_EQ(emitter.getParticleModel(), nullptr);
  render_layers_c layers;
  emitter.collectRenderItems(nullptr, nullptr, nullptr, layers);
  EXPECT_TRUE(layers[7].empty());
}

TEST(Emitter, BoundsStayEmptyUntilASetterChangesThem)
{
  emitter_c emitter("e");
  EXPECT_FALSE(emitter.getBoundingBox().isValid());
  emitter.setParticleCount(4);  // the count does not touch the bounds
  EXPECT_FALSE(emitter.getBoundingBox().isValid());
  emitter.setLifetime(2, 1);
  emitter.setVelocity(3, 0);
  // The highest speed times the longest life gives 3 · 2 = 6, and half the default particle size
  // adds 0.5. Both pairs were passed high value first; the getters below return them sorted.
  EXPECT_EQ(emitter.getBoundingBox().max, vec3_c(6.5f, 6.5f, 6.5f));
  float low = 0, high = 0;
  emitter.getLifetime(low, high);
  EXPECT_EQ(low, 1.0f);
  EXPECT_EQ(high, 2.0f);
  emitter.getVelocity(low, high);
  EXPECT_EQ(low, 0.0f);
  EXPECT_EQ(high, 3.0f);
}

TEST(Emitter, FlagRulesAndModelRebuilds)
{
  emitter_c emitter("e");
  emitter.setParticleCount(3);
  model_c* model = emitter.getParticleModel();
  ASSERT_NE(model, nullptr);
  // Each particle is a quad of four vertices, so 3 particles give 12.
  EXPECT_EQ(model->getGeometrySource().getMeshes().front()->positions.size(), 12u);
  EXPECT_EQ(model->getGeometrySource().getName(),
            "[Emitter] p:3 v:0-0 s:(0,0,0)-(0,0,0) a:0-0 lt:0-0 er:0 m:(eruption) t:(disc) cs:(world)");

  emitter.setAdditivity(true);
  emitter.enableCameraFacing(false);
  EXPECT_EQ(emitter.getParticleModel(), model);  // no rebuild for drawing options

  emitter.enablePathAlign(true);
  EXPECT_FALSE(emitter.isCameraFacingEnabled());
  emitter.setType(EMITTER_SPHERE);
  EXPECT_EQ(emitter.getType(), uint32_t(EMITTER_SPHERE));
  model_c* rebuilt = emitter.getParticleModel();
  ASSERT_NE(rebuilt, nullptr);
  // The source name is composed from the settings, so the new type in it proves a rebuild; an
  // address proves less, as a freed one can be reused.
  EXPECT_NE(rebuilt->getGeometrySource().getName().find("t:(sphere)"), std::string::npos);
  emitter.disableFlags(EMITTER_TYPE_MASK);
  EXPECT_EQ(emitter.getType(), uint32_t(EMITTER_DISC));
  emitter.setCoordinateSystem(EMITTER_LOCAL);
  EXPECT_EQ(emitter.getCoordinateSystem(), uint32_t(EMITTER_LOCAL));
  EXPECT_FALSE(emitter.getParticleModel()->isDynamic());  // local particles share their meshes
}

TEST(Emitter, WorldEruptionOnDrawingAndTimeGoingBack)
{
  emitter_c emitter("e");
  emitter.setParticleCount(50);
  emitter.setLifetime(2, 2);
  emitter.setEruptionFrequency(10);
  emitter.setTime(100);
  EXPECT_EQ(emitter.getTime(), 100.0f);

  render_layers_c layers;
  emitter.collectRenderItems(nullptr, nullptr, nullptr, layers);
  ASSERT_EQ(layers[7].size(), 1u);
  // Asking for the model again must not rebuild it: a fresh world-system mesh has births of 0, not
  // the 98 to 100 expected below.
  const q7e::mesh_c& mesh = *emitter.getParticleModel()->getGeometrySource().getMeshes().front();
  for (size_t v = 0; v < mesh.positions.size(); v += 4) {
    EXPECT_GE(mesh.uvs[1][v].x, 98.0f);
    EXPECT_LE(mesh.uvs[1][v].x, 100.0f);
    EXPECT_EQ(mesh.uvs[2][v].x, -1.0f);
  }
  EXPECT_EQ(emitter.getSettings().lastEmission, 100.0f);

  emitter.setTime(50);
  EXPECT_EQ(emitter.getTime(), 50.0f);
  // Keeping 100 here would hold back new eruptions until the time had passed 100 again.
  EXPECT_EQ(emitter.getSettings().lastEmission, -FLT_MAX);
}

TEST(Emitter, CloneStartsFromTheSourceTime)
{
  emitter_c emitter("e");
  emitter.setParticleCount(2);
  emitter.setColorMap(new map_c);
  emitter.setTime(7);
  emitter.getParticleModel();
  std::unique_ptr<emitter_c> copy(emitter.clone());
  EXPECT_EQ(copy->getTime(), 7.0f);
  EXPECT_EQ(copy->getSettings().lastTime, 7.0f);
  // The copy takes over the time but not the emission history, so its first update counts as a
  // first eruption.
  EXPECT_EQ(copy->getSettings().lastEmission, -FLT_MAX);
  ASSERT_NE(copy->getColorMap(), nullptr);
  EXPECT_NE(copy->getColorMap(), emitter.getColorMap());
  EXPECT_NE(copy->getParticleModel(), emitter.getParticleModel());
  // A map that already has an owner is refused, and the emitter's former map is gone as well,
  // leaving it with none.
  EXPECT_EQ(emitter.setColorMap(copy->getColorMap()), nullptr);  // owned by the copy
  EXPECT_EQ(emitter.getColorMap(), nullptr);
}

}  // namespace
