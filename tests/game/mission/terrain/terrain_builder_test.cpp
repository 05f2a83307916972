#include "game/mission/terrain/terrain_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/params/walk_path.h"
#include "foundation/script/loading_progress.h"
#include "render/geometry_source.h"
#include "render/image/image.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/shader.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"
#include "tests/content/params/linear_walk_path.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

// A terrain part over x and z 0..256 from a 65 x 65 height image (three tree levels): flat at 10
// on the left half, a slope down below 0 on the right.
std::unique_ptr<terrain_c> makePart()
{
  auto part = std::make_unique<terrain_c>("ground");
  const aa_box_c box(vec3_c(0, -20, 0), vec3_c(256, 10, 256));
  // 0 is the box's bottom (-20), 255 its top (10).
  part->setHeightField(height_field_c(box, makeHeightImage(65, 65, [](int _c, int) {
    return _c <= 32 ? 255 : 255 - (_c - 32) * 7;
  })));
  return part;
}

// The texture file of a surface's colour-map slot.
std::string mapName(surface_c* _surface, int _slot)
{
  map_c* map = _surface->getColorMap(_slot);
  return map ? map->getSource(0.0f).getName() : std::string();
}

placed_patch_s patchAt(const vec3_c& _centre, float _width, float _height)
{
  placed_patch_s patch;
  patch.definition.name = "airfield";
  patch.definition.fx = "shaders/patch.fx";
  patch.definition.color1 = "textures/a.dds";
  patch.definition.detail_map = "textures/d.dds";
  patch.definition.width = _width;
  patch.definition.height = _height;
  patch.position = _centre;
  return patch;
}

}  // namespace

TEST(TerrainBuilder, PatchOverAPartNamesItsObjectAndLevelsOfDetail)
{
  std::unique_ptr<terrain_c> part = makePart();
  ASSERT_NE(part->getModel(), nullptr);
  terrain_builder_c builder;
  builder.registerTerrain(part.get());

  builder.buildPatch(patchAt(vec3_c(1000, 0, 1000), 40, 40));
  EXPECT_TRUE(builder.getBuilt().empty());

  builder.buildPatch(patchAt(vec3_c(64, 0, 128), 40, 20));
  ASSERT_EQ(builder.getBuilt().size(), 1u);
  geom_object_c* object = builder.getBuilt()[0];
  EXPECT_EQ(object->getName(), "(terrain_patch0 airfield center=(64,0,128) size=(40,20))");
  ASSERT_EQ(object->countModels(), 3);
  for (int lod = 0; lod < 3; ++lod) {
    model_c* model = object->getModel(unsigned(lod));
    EXPECT_EQ(model->getName(), "(terrain_patch0_lod" + std::to_string(lod) + " airfield center=(64,0,128) size=(40,20))");
    EXPECT_FLOAT_EQ(model->getLODMinimum(), 2000.0f * float(lod));
    EXPECT_FLOAT_EQ(model->getLODMaximum(), 2000.0f * float(lod + 1));
    const auto& meshes = model->getGeometrySource().getMeshes();
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_FALSE(meshes[0]->indices.empty()) << lod;
    for (const vec3_c& p : meshes[0]->positions) {
      EXPECT_NEAR(p.y, 10.0f, 1e-3f);
      EXPECT_GE(p.x, 44.0f - 1e-3f);
      EXPECT_LE(p.x, 84.0f + 1e-3f);
    }
  }
  // Colour map 1 in slot 0, the detail map in the next free slot (colour map 2 is empty).
  ASSERT_EQ(object->countSurfaces(), 1);
  surface_c* surface = object->getSurface(0);
  EXPECT_EQ(mapName(surface, 0), "textures/a.dds");
  EXPECT_EQ(mapName(surface, 1), "textures/d.dds");
  EXPECT_EQ(surface->getColorMap(2), nullptr);
  // The surface lit as a new surface starts; the object visible, depth-tested, fogged and lit as a
  // geometry object starts.
  EXPECT_TRUE(surface->isLightingEnabled());
  EXPECT_EQ(object->getRenderFlags() & (null_object_c::VISIBLE | null_object_c::DEPTH_TEST | null_object_c::FOG |
                                         null_object_c::LIGHTING),
            null_object_c::VISIBLE | null_object_c::DEPTH_TEST | null_object_c::FOG | null_object_c::LIGHTING);

  // Over the slope below 0 the vertices stay at 0; the counter grows per object.
  builder.buildPatch(patchAt(vec3_c(224, 0, 128), 30, 30));
  ASSERT_EQ(builder.getBuilt().size(), 2u);
  EXPECT_EQ(builder.getBuilt()[1]->getName(), "(terrain_patch1 airfield center=(224,0,128) size=(30,30))");
  for (const vec3_c& p : builder.getBuilt()[1]->getModel(0)->getGeometrySource().getMeshes()[0]->positions)
    EXPECT_GE(p.y, 0.0f);

  // With both: colour map 2 before the detail map.
  placed_patch_s both = patchAt(vec3_c(64, 0, 128), 40, 20);
  both.definition.color2 = "textures/b.dds";
  builder.buildPatch(both);
  ASSERT_EQ(builder.getBuilt().size(), 3u);
  surface_c* three = builder.getBuilt()[2]->getSurface(0);
  EXPECT_EQ(mapName(three, 0), "textures/a.dds");
  EXPECT_EQ(mapName(three, 1), "textures/b.dds");
  EXPECT_EQ(mapName(three, 2), "textures/d.dds");

  // Patches without an area build nothing.
  builder.buildPatch(patchAt(vec3_c(64, 0, 128), 0, 20));
  builder.buildPatch(patchAt(vec3_c(64, 0, 128), 40, -1));
  EXPECT_EQ(builder.getBuilt().size(), 3u);

  builder.clear();
  EXPECT_TRUE(builder.getBuilt().empty());
  EXPECT_EQ(builder.getParts().getPart(0), nullptr);
}

TEST(TerrainBuilder, PartWithoutModelAndLargeLodsReduce)
{
  terrain_c empty("none");
  std::unique_ptr<terrain_c> part = makePart();
  terrain_builder_c builder;
  builder.registerTerrain(&empty);
  builder.registerTerrain(part.get());
  placed_patch_s patch = patchAt(vec3_c(64, 0, 128), 120, 120);
  // The finest level holds about 1000 vertices and is reduced to max(count / lod, 300): 300 for
  // both.
  const int lods[] = {4, 100};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(lods[i]);
    patch.definition.lod = lods[i];
    builder.buildPatch(patch);
    ASSERT_EQ(builder.getBuilt().size(), i + 1);
    const q7e::mesh_c& finest = *builder.getBuilt()[i]->getModel(0)->getGeometrySource().getMeshes()[0];
    EXPECT_LE(finest.positions.size(), 300u);
    EXPECT_GE(finest.positions.size(), 250u);
  }
}

TEST(TerrainBuilder, EachLevelOfDetailAddsToTheLoadingProgress)
{
  struct sink_c : loading_progress_c {
    void addLoadingProgress(float _amount) override { amounts.push_back(_amount); }
    std::vector<float> amounts;
  } sink;
  loading_progress_c::setCurrent(&sink);
  std::unique_ptr<terrain_c> part = makePart();
  terrain_builder_c builder;
  builder.registerTerrain(part.get());
  builder.buildPatch(patchAt(vec3_c(1000, 0, 1000), 40, 40));
  EXPECT_TRUE(sink.amounts.empty());
  builder.buildPatch(patchAt(vec3_c(64, 0, 128), 40, 40));
  EXPECT_EQ(sink.amounts, (std::vector<float>{0.005f, 0.005f, 0.005f}));

  // A road: three per quad of each part, also over a part the road never reaches.
  terrain_c far("far");
  far.setHeightField(height_field_c(aa_box_c(vec3_c(5000, -20, 5000), vec3_c(5256, 10, 5256)),
                                    makeHeightImage(17, 17, [](int, int) { return 255; })));
  builder.registerTerrain(&far);
  walk_path_c path;
  makeLinearWalkPath(path, {vec3_c(40, 0, 8), vec3_c(40, 0, 248)});
  const size_t quads = size_t(std::ceil(path.getLength() / 25.0f));
  road_definition_s road;
  road.name = "dirt_road";
  road.width = 8;
  road.v_scale = 10;
  sink.amounts.clear();
  builder.buildRoad(road, path);
  loading_progress_c::setCurrent(nullptr);
  EXPECT_EQ(sink.amounts.size(), 2 * 3 * quads);
}

TEST(TerrainBuilder, MeshesOf500VerticesOrFewerAreNeverReduced)
{
  std::unique_ptr<terrain_c> part = makePart();
  size_t counts[2] = {0, 0};
  const int lods[2] = {1, 100};
  for (int i = 0; i < 2; ++i) {
    terrain_builder_c builder;
    builder.registerTerrain(part.get());
    placed_patch_s patch = patchAt(vec3_c(64, 0, 128), 50, 50);
    patch.definition.lod = lods[i];
    builder.buildPatch(patch);
    ASSERT_EQ(builder.getBuilt().size(), 1u);
    counts[i] = builder.getBuilt()[0]->getModel(0)->getGeometrySource().getMeshes()[0]->positions.size();
  }
  EXPECT_GT(counts[0], 100u);
  EXPECT_LE(counts[0], 500u);
  EXPECT_EQ(counts[1], counts[0]);

  // The vertices a mesh is reduced to: with a lod above 1 and more than 500 vertices,
  // max(vertices / lod, 300) when that is fewer; otherwise all of them. 501 / 100 = 5 and
  // 501 / 2 = 250 give 300; 1000 / 2 = 500; 1000 / 4 = 250 gives 300; 601 / 2 = 300; 700 / 2 = 350.
  const struct {
    size_t vertices;
    int lod;
    size_t kept;
  } cases[] = {{500, 100, 500}, {501, 100, 300}, {501, 2, 300}, {1000, 2, 500}, {1000, 4, 300},
               {601, 2, 300}, {700, 2, 350}, {5000, 1, 5000}, {5000, 0, 5000},
               {400, 2, 400}};
  for (const auto& c : cases)
    EXPECT_EQ(terrain_builder_c::reducedVertices(c.vertices, c.lod), c.kept) << c.vertices << " " << c.lod;
}

TEST(PlacedPatch, TokenFormRoundTrips)
{
  placed_patch_s patch;
  patch.definition.name = "air \"field\"";
  patch.definition.fx = "fx/p.fx";
  patch.definition.color1 = "c1.dds";
  patch.definition.color2 = "";
  patch.definition.detail_map = "d.dds";
  patch.position = vec3_c(1.5f, -2, 3);
  patch.definition.width = 600;
  patch.definition.height = 120;
  patch.rotation = 0.25f;
  patch.definition.alt_lm = false;
  patch.definition.alt_lm2 = true;
  patch.definition.detail_scale = 12.5f;
  patch.definition.lod = 3;
  std::ostringstream out;
  patch.save(out);
  EXPECT_EQ(out.str().back(), ' ');
  std::istringstream in(out.str());
  placed_patch_s back;
  back.load(in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(back.definition.name, patch.definition.name);
  EXPECT_EQ(back.definition.fx, "fx/p.fx");
  EXPECT_EQ(back.definition.color2, "");
  EXPECT_EQ(back.definition.detail_map, "d.dds");
  EXPECT_FLOAT_EQ(back.position.x, 1.5f);
  EXPECT_FLOAT_EQ(back.position.y, -2.0f);
  EXPECT_FLOAT_EQ(back.definition.width, 600.0f);
  EXPECT_FLOAT_EQ(back.definition.height, 120.0f);
  EXPECT_FLOAT_EQ(back.rotation, 0.25f);
  EXPECT_FALSE(back.definition.alt_lm);
  EXPECT_TRUE(back.definition.alt_lm2);
  EXPECT_FLOAT_EQ(back.definition.detail_scale, 12.5f);
  EXPECT_EQ(back.definition.lod, 3);
}

TEST(TerrainBuilder, RoadAlongAPathWithItsShaderValues)
{
  std::unique_ptr<terrain_c> part = makePart();
  terrain_builder_c builder;
  builder.registerTerrain(part.get());
  walk_path_c path;
  makeLinearWalkPath(path, {vec3_c(40, 0, 8), vec3_c(40, 0, 248)});
  // The path's length is measured in steps: about 240.
  const float length = path.getLength();
  ASSERT_NEAR(length, 240.0f, 3.0f);

  road_definition_s road;
  road.name = "dirt_road";
  road.fx = "shaders/road.fx";
  road.color1 = "textures/dirt.dds";
  road.width = 8;
  road.v_scale = 10;
  road.fadeout = 0;
  road.threshold = 7;
  builder.buildRoad(road, path);
  ASSERT_EQ(builder.getBuilt().size(), 1u);
  geom_object_c* object = builder.getBuilt()[0];
  EXPECT_EQ(object->getName(), "(terrain_road0 dirt_road size=(8,10))");
  EXPECT_EQ(object->getModel(2)->getName(), "(terrain_road0_lod2 dirt_road size=(8,10))");
  const q7e::mesh_c& mesh = *object->getModel(0)->getGeometrySource().getMeshes()[0];
  ASSERT_FALSE(mesh.indices.empty());
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    EXPECT_NEAR(mesh.positions[i].x, 40.0f, 4.0f + 1e-3f);
    EXPECT_EQ(mesh.colors[i] >> 24, 255u);  // no fade
    // v runs with the road distance over v_scale (path distances and z differ by the measured
    // length's 1%); u across the width, mirrored without "ccw".
    EXPECT_NEAR(mesh.uvs[0][i].y, (mesh.positions[i].z - 8.0f) / 10.0f, 0.25f);
    EXPECT_NEAR(mesh.uvs[0][i].x, 1.0f - (mesh.positions[i].x - 36.0f) / 8.0f, 1e-3f);
  }
  // A road's surface is lit as a new surface starts, and its object depth-tested.
  EXPECT_TRUE(object->getSurface(0)->isLightingEnabled());
  EXPECT_NE(object->getRenderFlags() & null_object_c::DEPTH_TEST, 0u);
  shader_c* shader = object->getSurface(0)->getShader();
  ASSERT_NE(shader, nullptr);
  const struct {
    const char* name;
    float value;
  } floats[] = {{"max_vscale", 10.0f / length}, {"waves_speed", 0.1f},  {"waves_speed2", 0.2f},
                {"waves_phase", 0.7f},          {"waves_offset", 0.5f}, {"waves_scaling", 0.0f},
                {"waves_scale_factor", 2.0f}};
  for (const auto& f : floats) {
    const shader_parameter_c* p = shader->findParameter(f.name);
    ASSERT_NE(p, nullptr) << f.name;
    EXPECT_NEAR(boost::any_cast<float>(p->value), f.value, 1e-6f) << f.name;
  }
  const shader_parameter_c* threshold = shader->findParameter("threshold");
  ASSERT_NE(threshold, nullptr);
  EXPECT_EQ(boost::any_cast<int>(threshold->value), 7);

  // Faded ends: alpha 0 at the start, opaque in the middle.
  road.fadeout = 40;
  builder.buildRoad(road, path);
  ASSERT_EQ(builder.getBuilt().size(), 2u);
  const q7e::mesh_c& faded = *builder.getBuilt()[1]->getModel(0)->getGeometrySource().getMeshes()[0];
  for (size_t i = 0; i < faded.positions.size(); ++i) {
    const float g = faded.uvs[0][i].y * 10.0f;
    if (g < 0.01f) EXPECT_EQ(faded.colors[i] >> 24, 0u);
    if (g > 40.0f && g < length - 40.0f) EXPECT_EQ(faded.colors[i] >> 24, 255u);
  }

  // Widths and scales that are not above 0 build nothing.
  road.width = 0;
  builder.buildRoad(road, path);
  road.width = 8;
  road.v_scale = -1;
  builder.buildRoad(road, path);
  EXPECT_EQ(builder.getBuilt().size(), 2u);
}
