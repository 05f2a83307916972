// Gardens: the template of plant copies, the plant counts of the density texels, the cells of the
// blocks around the camera with their shader values and statistics, the pool, the chunks, the
// clone and bad input.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "content/params/garden_object.h"
#include "content/params/parameter.h"
#include "content/params/parameter_scene.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/math/random.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/content/params/vegetation_files.h"

using namespace bytes;

namespace {

// A garden of 160 x 160 units centred on the origin: a 16 x 16 density map, a flat 33 x 33 height
// map and a one-triangle plant, seen by a camera with a wide view.
class garden_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    files.writeFlatImage("ground.png", 33, 33, 0);
    files.writeFlatImage("full.png", 16, 16, 255);
    files.writePlant("plant.vo", 1);
    camera.setClipPlanes(1.0f, 100000.0f);
  }
  std::unique_ptr<garden_object_c> garden(const char* _density = "full.png")
  {
    auto g = std::make_unique<garden_object_c>();
    g->setName("beds");
    g->setSceneObject(new aggregate_c("beds"));
    g->densityMap = _density;
    g->heightMap = "ground.png";
    g->plantObject = "plant.vo";
    g->size = vec3_c(160, 10, 160);
    g->randomSeed = 7;
    return g;
  }
  static aggregate_c& cells(const garden_object_c& _garden)
  {
    return *static_cast<aggregate_c*>(_garden.getSceneObject());
  }
  // The camera 250 units behind (x, z) on the z axis, looking along z over the garden.
  void above(float _x, float _z)
  {
    camera.setTranslation(vec3_c(_x, 20, _z - 250));
    camera.setRotation(hpb_c(0, 0, 0));
  }

  vegetation_files_c files;
  camera_c camera{"eye"};
};

}  // namespace

TEST_F(garden_test, DefaultsAndTypes)
{
  globalRand15().seed(5);
  rand15_c expected(5);
  garden_object_c g;
  EXPECT_EQ(g.getType(), 10u);
  EXPECT_STREQ(g.getTypeName(), "GardenObject");
  EXPECT_EQ(g.randomSeed, expected.next());
  EXPECT_EQ(g.size, vec3_c(100, 100, 100));
  EXPECT_EQ(g.shaderFile, "trees.fx");
  EXPECT_FLOAT_EQ(g.treesPerTexel, 128.0f);
  EXPECT_FLOAT_EQ(g.maximumRange, 2000.0f);
  EXPECT_FLOAT_EQ(g.heightScaleMinimum, 0.9f);
  EXPECT_FLOAT_EQ(g.heightScaleMaximum, 1.1f);
  EXPECT_EQ(g.getBlockSide(), 1);
}

TEST_F(garden_test, ParametersComeInTheirOrder)
{
  auto g = garden();
  parameter_list_c list;
  g->exchangeParameters(list, false);
  const char* names[] = {"Height map", "Density map", "Trees count per density texel", "Shader filename",
                         "Plant object", "Min Visibility Range", "Max Visibility Range", "Height scale min",
                         "Height scale max", "Size", "Position", "Random Seed", "Object blok size"};
  ASSERT_EQ(list.size(), 13u);
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(list[i]->getName(), names[i]) << i;
}

TEST_F(garden_test, ThePlantIsCopiedIntoTheTemplate)
{
  auto g = garden();
  g->treesPerTexel = 128;
  g->blockSizeIndex = 2;
  g->rebuild();
  // 128 x 16 plants per cell, capped at 200.
  EXPECT_EQ(g->getInstancesPerCell(), 200);
  EXPECT_EQ(g->getVerticesPerPlant(), 3);
  const q7e::mesh_c* mesh = g->getTemplateMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->positions.size(), 600u);
  EXPECT_EQ(mesh->indices.size(), 600u);
  EXPECT_EQ(mesh->indices[3], 3u);
  // White with the copy's slot in alpha.
  EXPECT_EQ(mesh->colors[3 * 199], 0xC7FFFFFFu);
  EXPECT_EQ(mesh->colors[0], 0x00FFFFFFu);
  EXPECT_EQ(g->getTemplateModel()->getName(), "plant mesh_200_model");
  EXPECT_EQ(g->getTemplateModel()->getGeometrySource().getName(), "plant mesh_200_geom");
  EXPECT_EQ(g->getTemplateModel()->getGeometrySource().getFormat(), vertex_format_c(1, 0, 0, 1, 1));
  const shader_c* shader = g->getTemplateSurface()->getShader();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->getSource().getName(), "trees.fx");
}

// The plant's first corner (1, 0, 0) turned by copy 1's heading: the heading is the second draw
// with equal height scales and the third with unequal ones.
TEST_F(garden_test, EqualHeightScalesDrawOneValuePerCopy)
{
  struct row_s {
    float min, max;
    int headingDraw;
  } rows[] = {{1.0f, 1.0f, 2}, {0.9f, 1.1f, 3}};
  for (const row_s& r : rows) {
    auto g = garden();
    g->heightScaleMinimum = r.min;
    g->heightScaleMaximum = r.max;
    g->rebuild();
    rand15_c random(7);
    int value = 0;
    for (int i = 0; i < r.headingDraw; ++i) value = random.next();
    const float heading = float(value) / 32768.0f * 2.0f * float(M_PI) - float(M_PI);
    const vec3_c corner = g->getTemplateMesh()->positions[3];
    EXPECT_NEAR(corner.x, std::cos(heading), 1e-4f) << r.min;
    EXPECT_NEAR(std::hypot(corner.x, corner.z), 1.0f, 1e-4f);
  }
}

TEST_F(garden_test, PlantCountsTruncateTheDensityBytes)
{
  files.writeImage("bytes.png", 2, 1, [](int x, int) { return uint8_t(x == 0 ? 255 : 1); });
  auto g = garden("bytes.png");
  g->treesPerTexel = 2.5f;
  g->rebuild();
  EXPECT_EQ(g->getPlantCount(0, 0), 2);
  EXPECT_EQ(g->getPlantCount(1, 0), 0);
  // One cell for the texel with plants, drawing its two plants.
  ASSERT_EQ(cells(*g).countObjects(), 1);
  auto* cell = dynamic_cast<geom_object_c*>(cells(*g).getObject(0));
  EXPECT_EQ(cell->getName(), "_obj0_0_0");
  EXPECT_EQ(cell->getModel(0)->getCountLimit(0), 2);
  EXPECT_EQ(shaderValue<std::vector<vec4_c>>(cell, "m_instance_array").size(), 2u);
}

TEST_F(garden_test, ImageRowZeroLiesAtTheLargestZ)
{
  files.writeImage("top.png", 4, 4, [](int x, int y) { return uint8_t(x == 1 && y == 0 ? 255 : 0); });
  auto g = garden("top.png");
  g->treesPerTexel = 1;
  g->rebuild();
  EXPECT_EQ(g->getPlantCount(1, 3), 1);
  ASSERT_EQ(cells(*g).countObjects(), 1);
  auto* cell = dynamic_cast<geom_object_c*>(cells(*g).getObject(0));
  EXPECT_EQ(cell->getName(), "_obj769_1_3");
  const vec4_c plant = shaderValue<std::vector<vec4_c>>(cell, "m_instance_array").at(0);
  EXPECT_GE(plant.x, -40.0f);
  EXPECT_LE(plant.x, 0.0f);
  EXPECT_GE(plant.z, 40.0f);
  EXPECT_LE(plant.z, 80.0f);
  EXPECT_FLOAT_EQ(plant.w, 1.0f);
}

TEST_F(garden_test, BlocksNearTheCameraBecomeCells)
{
  auto g = garden();
  g->treesPerTexel = 128;
  g->blockSizeIndex = 2;
  g->maximumRange = 400;
  g->rebuild();
  above(0, 0);
  g->update(&camera);
  const int shown = cells(*g).countObjects();
  ASSERT_GT(shown, 0);
  EXPECT_EQ(g->getStatistic(1), shown);
  int triangles = 0;
  for (int i = 0; i < shown; ++i) {
    auto* cell = dynamic_cast<geom_object_c*>(cells(*g).getObject(i));
    const auto plants = shaderValue<std::vector<vec4_c>>(cell, "m_instance_array");
    EXPECT_LE(plants.size(), 190u);
    triangles += cell->getModel(0)->getCountLimit(0);
    // Blocks of four texels of 10 units.
    EXPECT_FLOAT_EQ(shaderValue<float>(cell, "blend_distance"), 40.0f);
    EXPECT_FLOAT_EQ(shaderValue<float>(cell, "min_visibility_distance"), -40.0f);
    EXPECT_FLOAT_EQ(shaderValue<float>(cell, "max_visibility_distance"), 320.0f);
  }
  EXPECT_EQ(g->getStatistic(0), triangles);

  // A second update takes its cells from the pool.
  std::set<const null_object_c*> first;
  for (int i = 0; i < shown; ++i) first.insert(cells(*g).getObject(i));
  const int pooled = g->countPooledCells();
  g->update(&camera);
  EXPECT_EQ(cells(*g).countObjects(), shown);
  EXPECT_EQ(g->countPooledCells(), pooled);
  for (int i = 0; i < shown; ++i) EXPECT_EQ(first.count(cells(*g).getObject(i)), 1u);
}

TEST_F(garden_test, FarOrOddCamerasShowNothing)
{
  auto g = garden();
  g->maximumRange = 100;
  g->rebuild();
  for (float at : {5000.0f, -5000.0f, 1e30f, -1e30f, NAN}) {
    above(at, at);
    g->update(&camera);
    EXPECT_EQ(cells(*g).countObjects(), 0) << at;
    EXPECT_EQ(g->getStatistic(0), 0) << at;
    EXPECT_EQ(g->getStatistic(1), 0) << at;
  }
  g->maximumRange = FLT_MAX;
  above(0, 0);
  g->update(&camera);
  EXPECT_EQ(g->getStatistic(1), cells(*g).countObjects());
}

TEST_F(garden_test, ChunksRoundTripAndFileValuesAreHeld)
{
  auto g = garden();
  g->treesPerTexel = 3;
  g->minimumRange = 5;
  g->maximumRange = 300;
  g->blockSizeIndex = 1;
  g->setPosition(vec3_c(10, 0, 10));
  const std::string written = writtenBytes([&](CChunkSaver& _s) { g->serialize(_s, nullptr, nullptr); });
  const std::string tail = chunk("hsmi", f32(0.9f)) + chunk("hsma", f32(1.1f)) + chunk("obbs", i32(1));
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  EXPECT_NE(written.find(chunk("treC", f32(3)) + text("heiM", "ground.png") + text("denM", "full.png")),
            std::string::npos);

  garden_object_c read;
  readBytes(written, [&](CChunkSaver& _s) { read.serialize(_s, nullptr, nullptr); });
  EXPECT_FLOAT_EQ(read.treesPerTexel, 3.0f);
  EXPECT_EQ(read.plantObject, "plant.vo");
  EXPECT_EQ(read.randomSeed, 7);
  EXPECT_EQ(read.getBlockSide(), 2);
  EXPECT_EQ(read.getSceneObject()->getName(), "beds");
  EXPECT_EQ(read.getInstancesPerCell(), 12);
  EXPECT_GT(cells(read).countObjects(), 0);

  // Every value is kept as the file gives it, so that saving writes it back unchanged, also one
  // outside its parameter range or one no garden can use.
  const std::string kept[][2] = {
      {"obbs", i32(40)},       {"obbs", i32(-2)},      {"treC", f32(NAN)}, {"treC", f32(300)},
      {"treC", f32(1e9f)},     {"treC", f32(-4)},      {"hsmi", f32(0.05f)}, {"hsma", f32(-1)},
      {"mvir", f32(NAN)},      {"mivr", f32(-5)},
  };
  for (const auto& r : kept) {
    vegetation_log_c log;
    garden_object_c odd;
    readBytes(chunk(r[0].c_str(), r[1]), [&](CChunkSaver& _s) { odd.serialize(_s, nullptr, nullptr); });
    const std::string again = writtenBytes([&](CChunkSaver& _s) { odd.serialize(_s, nullptr, nullptr); });
    EXPECT_NE(again.find(chunk(r[0].c_str(), r[1])), std::string::npos) << r[0];
  }
  // A block index outside 0..3 builds blocks of the nearer end.
  const std::pair<int32_t, int> sides[] = {{40, 8}, {-2, 1}, {3, 8}, {0, 1}};
  for (const auto& [index, side] : sides) {
    garden_object_c odd;
    readBytes(chunk("obbs", i32(index)), [&](CChunkSaver& _s) { odd.serialize(_s, nullptr, nullptr); });
    EXPECT_EQ(odd.blockSizeIndex, index);
    EXPECT_EQ(odd.getBlockSide(), side) << index;
  }
}

// Settings outside the ranges their parameters describe are used as they are: 300 plants per
// texel and a height scale of 0.05 come back from the parameter list and build with those values.
TEST_F(garden_test, SettingsOutsideTheirRangesAreUsedAsTheyAre)
{
  files.writeImage("hundred.png", 1, 1, [](int, int) { return uint8_t(100); });
  auto g = garden("hundred.png");
  parameter_list_c list;
  g->exchangeParameters(list, false);
  struct row_s {
    const char* name;
    float value;
  } rows[] = {{"Trees count per density texel", 300.0f}, {"Height scale min", 0.05f}, {"Height scale max", 0.05f}};
  for (const row_s& r : rows) dynamic_cast<parameter_float_c*>(list.find(r.name))->setValue(r.value);
  g->exchangeParameters(list, true);
  parameter_list_c back;
  g->exchangeParameters(back, false);
  for (const row_s& r : rows) EXPECT_EQ(dynamic_cast<parameter_float_c*>(back.find(r.name))->getValue(), r.value) << r.name;

  // trunc(100 x 300 / 255) = 117 plants, below both caps (300 per texel, 200 copies).
  EXPECT_EQ(g->getPlantCount(0, 0), 117);
  EXPECT_EQ(g->getInstancesPerCell(), 200);
  ASSERT_EQ(cells(*g).countObjects(), 1);
  auto* cell = dynamic_cast<geom_object_c*>(cells(*g).getObject(0));
  EXPECT_EQ(shaderValue<std::vector<vec4_c>>(cell, "m_instance_array").size(), 117u);
  EXPECT_EQ(cell->getModel(0)->getCountLimit(0), 117);
  // The plant's top corner (-1, 1, 0) stands 0.05 high in every copy.
  const q7e::mesh_c* mesh = g->getTemplateMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_FLOAT_EQ(mesh->positions[2].y, 0.05f);
  EXPECT_FLOAT_EQ(mesh->positions[3 * 199 + 2].y, 0.05f);
}

TEST_F(garden_test, GardensThatCannotBeBuiltBuildNothingWithOneLine)
{
  files.writePlant("lines.vo", 2, "tree.fx", PRIMITIVE_LINES);
  files.writePlant("huge.vo", 100000);
  struct row_s {
    const char* what;
    std::function<void(garden_object_c&)> change;
  } rows[] = {
      {"half a plant per texel", [](garden_object_c& _g) { _g.treesPerTexel = 0.5f; }},
      {"no plants per texel", [](garden_object_c& _g) { _g.treesPerTexel = NAN; }},
      {"size 0", [](garden_object_c& _g) { _g.size = vec3_c(0, 10, 0); }},
      {"infinite size", [](garden_object_c& _g) { _g.size = vec3_c(INFINITY, 10, 10); }},
      {"no shader", [](garden_object_c& _g) { _g.shaderFile = ""; }},
      {"lines", [](garden_object_c& _g) { _g.plantObject = "lines.vo"; }},
      {"a plant too large", [](garden_object_c& _g) { _g.plantObject = "huge.vo"; }},
      {"a missing plant", [](garden_object_c& _g) { _g.plantObject = "none.vo"; }},
      {"a missing height map", [](garden_object_c& _g) { _g.heightMap = "none.png"; }},
      {"a missing density map", [](garden_object_c& _g) { _g.densityMap = "none.png"; }},
      {"a path outside", [](garden_object_c& _g) { _g.heightMap = "../ground.png"; }},
      {"an effect outside", [](garden_object_c& _g) { _g.shaderFile = "../plant.fx"; }},
  };
  for (const row_s& r : rows) {
    auto g = garden();
    r.change(*g);
    vegetation_log_c log;
    // Values held as a file's would be.
    parameter_list_c list;
    g->exchangeParameters(list, false);
    g->exchangeParameters(list, true);
    EXPECT_EQ(cells(*g).countObjects(), 0) << r.what;
    EXPECT_LE(log.lines(), 2) << r.what << ": " << log.text();
    EXPECT_GE(log.lines(), 1) << r.what;
    above(0, 0);
    g->update(&camera);
    EXPECT_EQ(cells(*g).countObjects(), 0) << r.what;
  }
}

// The garden's height map is read with the height-map cap: an image of 2049 x 2049 (16 MiB once
// decoded, within the image bound) is refused from its header, naming the file, and the garden is
// not built; 1537 x 1537 builds.
TEST_F(garden_test, AHeightMapPastTheCapIsRefusedFromItsHeader)
{
  files.writeFlatImage("wide.png", 2049, 2049, 0);
  files.writeFlatImage("largest.png", 1537, 1537, 0);
  {
    auto g = garden();
    g->heightMap = "wide.png";
    vegetation_log_c log;
    g->rebuild();
    EXPECT_EQ(cells(*g).countObjects(), 0);
    EXPECT_NE(log.text().find("Garden beds not built: "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("height map wide.png is 2049 x 2049 pixels, more than the 1537 x 1537 a height map may "
                              "have"),
              std::string::npos)
        << log.text();
  }
  auto g = garden();
  g->heightMap = "largest.png";
  vegetation_log_c log;
  g->rebuild();
  EXPECT_EQ(log.text().find("not built"), std::string::npos) << log.text();
  above(0, 0);
  g->update(&camera);
  EXPECT_GT(cells(*g).countObjects(), 0);
}

// Settings set directly, without a parameter list, stay as set; the build uses what it can.
TEST_F(garden_test, OddSettingsSetDirectlyAreKeptAndBuildSafely)
{
  auto g = garden();
  g->treesPerTexel = NAN;
  g->blockSizeIndex = 40;
  g->maximumRange = -1;
  g->heightScaleMinimum = NAN;
  vegetation_log_c log;
  g->rebuild();
  EXPECT_EQ(g->getBlockSide(), 8);
  EXPECT_TRUE(std::isnan(g->treesPerTexel));
  EXPECT_EQ(g->blockSizeIndex, 40);
  EXPECT_EQ(g->maximumRange, -1.0f);
  EXPECT_EQ(cells(*g).countObjects(), 0);
  EXPECT_EQ(log.lines(), 1);
  // A NaN height scale builds copies of scale 0.1.
  g->treesPerTexel = 3;
  g->heightScaleMaximum = NAN;
  g->rebuild();
  ASSERT_NE(g->getTemplateMesh(), nullptr);
  EXPECT_FLOAT_EQ(g->getTemplateMesh()->positions[2].y, 0.1f);
}

TEST_F(garden_test, ADensityImageNotInL8GivesNoCells)
{
  image_c colour(4, 4, FORMAT_X8R8G8B8);
  bgra_c white;
  white.b = white.g = white.r = white.a = 255;
  colour.fill(white);
  std::vector<uint8_t> png;
  colour.saveToMemory(png, image_c::TYPE_PNG, 1.0f, "colour.png");
  files.fs.files["colour.png"] = std::string(png.begin(), png.end());
  auto g = garden("colour.png");
  g->rebuild();
  EXPECT_EQ(cells(*g).countObjects(), 0);
  above(0, 0);
  g->update(&camera);
  EXPECT_EQ(g->getStatistic(1), 0);
}

TEST_F(garden_test, AClonePlacesACopyWithDefaultSettings)
{
  auto g = garden();
  g->setPosition(vec3_c(1, 2, 3));
  g->setScale(vec3_c(2, 2, 2));
  g->rebuild();
  std::unique_ptr<parameter_object_c> copy(g->clone());
  auto* clone = dynamic_cast<garden_object_c*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getPosition(), vec3_c(1, 2, 3));
  EXPECT_EQ(clone->getScale(), vec3_c(2, 2, 2));
  EXPECT_EQ(clone->plantObject, "");
  EXPECT_FLOAT_EQ(clone->treesPerTexel, 128.0f);
  ASSERT_NE(clone->getSceneObject(), nullptr);
  EXPECT_NE(clone->getSceneObject(), g->getSceneObject());
}

TEST_F(garden_test, AGardenReadFromASceneFileSitsInTheDocument)
{
  parameter_scene_c doc;
  auto* g = static_cast<garden_object_c*>(doc.addObject(createParameterObject(OBJECT_GARDEN, nullptr)));
  g->setName("beds");
  g->densityMap = "full.png";
  g->heightMap = "ground.png";
  g->plantObject = "plant.vo";
  g->treesPerTexel = 0.5f;
  doc.addObject(createParameterObject(OBJECT_WALK_PATH, nullptr));
  const std::string file = writtenBytes([&](CChunkSaver& _s) { doc.serialize(nullptr, _s, nullptr); });
  vegetation_log_c log;
  parameter_scene_c read;
  readBytes(file, [&](CChunkSaver& _s) { read.serialize(nullptr, _s, nullptr); });
  ASSERT_EQ(read.countObjects(), 2);
  EXPECT_EQ(read.getObject(0)->getType(), 10u);
  EXPECT_EQ(read.getObject(1)->getType(), 1u);
  EXPECT_EQ(log.lines(), 1);
}

// The garden's own chunks, byte for byte, after the base chunks; writing leaves the built scene
// object untranslated (its cells stand in world coordinates).
TEST_F(garden_test, ChunksFollowTheBaseChunksInTheirOrder)
{
  auto g = garden();
  g->treesPerTexel = 3;
  g->minimumRange = 5;
  g->maximumRange = 300;
  g->heightScaleMinimum = 0.5f;
  g->heightScaleMaximum = 2.0f;
  g->blockSizeIndex = 2;
  g->shaderFile = "plant.fx";
  g->setPosition(vec3_c(10, 0, 10));
  g->getSceneObject()->setTranslation(vec3_c(1, 2, 3));
  const std::string written = writtenBytes([&](CChunkSaver& _s) { g->serialize(_s, nullptr, nullptr); });
  const std::string own = chunk("treC", f32(3)) + text("heiM", "ground.png") + text("denM", "full.png") +
                          text("shFN", "plant.fx") + text("srof", "plant.vo") +
                          chunk("exte", f32(160) + f32(10) + f32(160)) + chunk("irsm", i32(7)) +
                          chunk("mivr", f32(5)) + chunk("mvir", f32(300)) + chunk("hsmi", f32(0.5f)) +
                          chunk("hsma", f32(2.0f)) + chunk("obbs", i32(2));
  ASSERT_GE(written.size(), own.size());
  EXPECT_EQ(written.substr(written.size() - own.size()), own);
  EXPECT_EQ(g->getSceneObject()->getLocalTransformation().getRow(3), vec3_c(0, 0, 0));
}

// A plant with an index list and normals: every copy's indices are offset by the vertices before
// it, its normals stay unit length, and the template's shader array holds the entry (0, 0, 0, 1).
// Cells draw without fog.
TEST_F(garden_test, TheTemplateCopiesAnIndexedPlant)
{
  std::unique_ptr<geom_object_c> plant(vegetation_files_c::makePlant(2, "tree.fx", PRIMITIVE_TRIANGLES));
  q7e::mesh_c& mesh = *plant->getModel(0)->getGeometrySource().getMeshes()[0];
  mesh.indices = {0, 1, 2, 5, 4, 3};
  mesh.normals.assign(mesh.positions.size(), vec3_c(0.6f, 0.8f, 0.0f));
  {
    ofs_file_c out("indexed.vo");
    writeObject(out, plant.get());
    out.close();
  }
  auto g = garden();
  g->plantObject = "indexed.vo";
  g->treesPerTexel = 4;
  g->heightScaleMinimum = 0.5f;
  g->heightScaleMaximum = 3.0f;
  g->rebuild();
  ASSERT_EQ(g->getInstancesPerCell(), 4);
  EXPECT_EQ(g->getVerticesPerPlant(), 6);
  const q7e::mesh_c* copies = g->getTemplateMesh();
  ASSERT_NE(copies, nullptr);
  ASSERT_EQ(copies->indices.size(), 24u);
  ASSERT_EQ(copies->normals.size(), 24u);
  for (uint32_t copy = 0; copy < 4; ++copy)
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(copies->indices[copy * 6 + i], copy * 6 + mesh.indices[i]) << copy;
  for (const vec3_c& normal : copies->normals) EXPECT_NEAR(normal.getMagnitude(), 1.0f, 1e-5f);
  const auto entry = boost::any_cast<std::vector<vec4_c>>(
      g->getTemplateSurface()->getShader()->findParameter("m_instance_array")->value);
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0].w, 1.0f);
  EXPECT_EQ(entry[0].x, 0.0f);
  ASSERT_GT(cells(*g).countObjects(), 0);
  EXPECT_FALSE(dynamic_cast<geom_object_c*>(cells(*g).getObject(0))->isAffectedByFog());
}

// A texel's plants come from the generator seeded with (x + 256 y)^2 + the random seed, one draw
// for x and one for z over the texel; the cell's bounds reach K texels around it.
TEST_F(garden_test, ACellPlacesItsTexelsPlantsFromItsOwnSeed)
{
  auto g = garden();
  g->treesPerTexel = 3;
  g->blockSizeIndex = 1;
  g->rebuild();
  ASSERT_EQ(cells(*g).countObjects(), 256);
  const int texels[][2] = {{0, 0}, {3, 1}, {15, 15}, {9, 12}};
  for (const auto& t : texels) {
    const int x = t[0], y = t[1];
    geom_object_c* cell = nullptr;
    const std::string name = "_obj" + std::to_string(x + 256 * y) + "_" + std::to_string(x) + "_" + std::to_string(y);
    for (int i = 0; i < cells(*g).countObjects(); ++i)
      if (cells(*g).getObject(i)->getName() == name) cell = dynamic_cast<geom_object_c*>(cells(*g).getObject(i));
    ASSERT_NE(cell, nullptr) << name;
    const uint32_t key = uint32_t(x + 256 * y);
    rand15_c random(key * key + 7u);
    const auto plants = shaderValue<std::vector<vec4_c>>(cell, "m_instance_array");
    ASSERT_EQ(plants.size(), 3u) << name;
    const float left = -80.0f + float(x) / 16.0f * 160.0f, near = -80.0f + float(y) / 16.0f * 160.0f;
    for (const vec4_c& p : plants) {
      const float X = left + 10.0f * (float(random.next()) / 32768.0f);
      const float Z = near + 10.0f * (float(random.next()) / 32768.0f);
      EXPECT_NEAR(p.x, X, 1e-4f) << name;
      EXPECT_NEAR(p.z, Z, 1e-4f) << name;
      EXPECT_EQ(p.w, 1.0f);
    }
    const aa_box_c bounds = cell->getBoundingBox();
    EXPECT_FLOAT_EQ(bounds.min.x, -80.0f + float(x - 2) * 10.0f) << name;
    EXPECT_FLOAT_EQ(bounds.max.x, -80.0f + float(x + 3) * 10.0f) << name;
    EXPECT_FLOAT_EQ(bounds.min.z, -80.0f + float(y - 2) * 10.0f) << name;
    EXPECT_FLOAT_EQ(bounds.max.z, -80.0f + float(y + 3) * 10.0f) << name;
  }
}

// Size x sets both horizontal extents of the height field: the area is square.
TEST_F(garden_test, TheHeightFieldIsSquareOnSizeX)
{
  auto g = garden();
  g->size = vec3_c(160, 10, 80);
  g->setPosition(vec3_c(5, 1, 5));
  g->rebuild();
  ASSERT_NE(g->getHeightField(), nullptr);
  const aa_box_c& box = g->getHeightField()->extent;
  EXPECT_FLOAT_EQ(box.min.x, -75.0f);
  EXPECT_FLOAT_EQ(box.max.x, 85.0f);
  EXPECT_FLOAT_EQ(box.min.z, -35.0f);
  EXPECT_FLOAT_EQ(box.max.z, 125.0f);
  EXPECT_FLOAT_EQ(box.min.y, 1.0f);
  EXPECT_FLOAT_EQ(box.max.y, 11.0f);
}

namespace {

// One shown cell: the texel that finished it (from its bounds, which reach K texels around it),
// its plant count and the texel of its first plant.
typedef std::tuple<int, int, int, int, int> shown_cell_t;

// The cells an update should show, worked out block by block from the camera's local position.
std::multiset<shown_cell_t> expectedCells(const garden_object_c& _g, camera_c& _camera)
{
  const int K = _g.getBlockSide(), w = 16, h = 16;
  const vec3_c p = _g.getPosition(), s = _g.size;
  const float x0 = p.x - s.x / 2, z0 = p.z - s.z / 2, E = s.x;
  const vec3_c c = _camera.getLocalTransformation().getRow(3);
  const double R = _g.maximumRange;
  const int xs = int(std::ceil(w * (c.x - R - x0) / E - 0.5)), zs = int(std::ceil(h * (c.z - R - z0) / E - 0.5));
  const int xe = int(std::floor(w * (c.x + R - x0) / E + 0.5)), ze = int(std::floor(h * (c.z + R - z0) / E + 0.5));
  const int hx = (xe - xs) / 2, hz = (ze - zs) / 2;
  const float Q = _g.minimumRange / _g.maximumRange;
  const int xa = K * (xs / K - 1), za = K * (zs / K - 1), xb = K * (xe / K + 1), zb = K * (ze / K + 1);
  const float groundLow = p.y, groundHigh = p.y + s.y;
  std::multiset<shown_cell_t> out;
  for (int bz = za; bz < zb; bz += K) {
    for (int bx = xa; bx < xb; bx += K) {
      const float X = float(bx - xa - hx), Z = float(bz - za - hz);
      const float d = std::sqrt(X * X + Z * Z) / float(hx);
      if (d >= 1) continue;
      if (Q - (float(K + 1) / float(w) * s.x) / 2 > d) continue;
      const aa_box_c box(vec3_c(x0 + float(bx) / float(w) * s.x, groundLow, z0 + float(bz) / float(h) * s.z),
                         vec3_c(x0 + float(bx + K + 1) / float(w) * s.x, groundHigh,
                                z0 + float(bz + K + 1) / float(h) * s.z));
      if (!frustumContainsBox(_camera.getProjection(),
                              oriented_box_c(box, _camera.getInverseWorldTransformation(), _camera.isWorldIdentityScale())))
        continue;
      int count = 0, lastX = -1, lastY = -1, firstX = -1, firstY = -1, listed = 0;
      for (int y = bz; y < bz + K; ++y) {
        for (int x = bx; x < bx + K; ++x) {
          const int t = std::min({_g.getPlantCount(x, y), int(_g.treesPerTexel), 200});
          if (t <= 0 || listed == 64) continue;
          ++listed;
          if (count < 190 && firstX < 0) {
            firstX = x;
            firstY = y;
          }
          count = std::min(count + t, 190);
          lastX = x;
          lastY = y;
        }
      }
      if (listed > 0) out.insert(shown_cell_t(lastX, lastY, count, firstX, firstY));
    }
  }
  return out;
}

std::multiset<shown_cell_t> shownCells(const garden_object_c& _g, aggregate_c& _cells)
{
  const vec3_c p = _g.getPosition(), s = _g.size;
  const float x0 = p.x - s.x / 2, z0 = p.z - s.z / 2, texelX = s.x / 16, texelZ = s.z / 16;
  const int K = _g.getBlockSide();
  std::multiset<shown_cell_t> out;
  for (int i = 0; i < _cells.countObjects(); ++i) {
    auto* cell = dynamic_cast<geom_object_c*>(_cells.getObject(i));
    const aa_box_c bounds = cell->getBoundingBox();
    const auto plants = shaderValue<std::vector<vec4_c>>(cell, "m_instance_array");
    const int firstX = plants.empty() ? -1 : int(std::floor((plants[0].x - x0) / texelX));
    const int firstY = plants.empty() ? -1 : int(std::floor((plants[0].z - z0) / texelZ));
    out.insert(shown_cell_t(int(std::lround((bounds.min.x - x0) / texelX)) + K,
                            int(std::lround((bounds.min.z - z0) / texelZ)) + K, int(plants.size()), firstX, firstY));
  }
  return out;
}

}  // namespace

// The blocks an update shows: within the maximum range (d below 1), beyond the inner cut of the
// minimum range, inside the view; each block's listed texels in rows, the last one finishing the
// cell. Texels with odd x and odd y are bare (image row 15 is y 0), so listing a block in columns
// would end it on another texel.
TEST_F(garden_test, UpdatesShowTheBlocksWithinRangeAndView)
{
  files.writeImage("patchy.png", 16, 16, [](int x, int row) { return uint8_t(x % 2 == 1 && row % 2 == 0 ? 0 : 255); });
  struct row_s {
    const char* what;
    int blockIndex;
    float treesPerTexel, sizeX, minimum, maximum;
    vec3_c camera;
    float heading;
    bool anyShown;
  } rows[] = {
      {"centre, along z", 0, 3, 160, 0, 40, vec3_c(0, 20, 0), 0.0f, true},
      {"centre, along -x", 0, 3, 160, 0, 40, vec3_c(0, 20, 0), -1.5707964f, true},
      {"corner, blocks of 2", 1, 3, 160, 0, 60, vec3_c(-50, 20, -60), 0.0f, true},
      {"behind, blocks of 4", 2, 3, 160, 0, 400, vec3_c(0, 20, -250), 0.0f, true},
      {"blocks of 8, 190 at most", 3, 5, 160, 0, 90, vec3_c(10, 20, -100), 0.0f, true},
      {"looking away", 0, 3, 160, 0, 100, vec3_c(0, 20, -120), 3.1415927f, false},
      {"small texels, an inner cut", 0, 3, 1.6f, 0.3f, 0.4f, vec3_c(0.05f, 0.5f, -0.35f), 0.0f, true},
  };
  for (const row_s& r : rows) {
    auto g = garden("patchy.png");
    g->blockSizeIndex = r.blockIndex;
    g->treesPerTexel = r.treesPerTexel;
    g->size = vec3_c(r.sizeX, 10, r.sizeX);
    g->minimumRange = r.minimum;
    g->maximumRange = r.maximum;
    g->rebuild();
    camera.setClipPlanes(0.001f, 100000.0f);
    camera.setTranslation(r.camera);
    camera.setRotation(hpb_c(r.heading, 0, 0));
    g->update(&camera);
    const std::multiset<shown_cell_t> expected = expectedCells(*g, camera);
    EXPECT_EQ(!expected.empty(), r.anyShown) << r.what;
    EXPECT_EQ(shownCells(*g, cells(*g)), expected) << r.what;
    EXPECT_EQ(g->getStatistic(1), int(expected.size())) << r.what;
  }
}

// Settings changed directly after a build reach the next update unheld: plant counts and the
// per-texel cap still convert safely.
TEST_F(garden_test, SettingsChangedAfterTheBuildConvertSafely)
{
  for (float odd : {NAN, 1e30f, -1e30f, INFINITY}) {
    auto g = garden();
    g->treesPerTexel = 3;
    g->rebuild();
    g->treesPerTexel = odd;
    above(0, 0);
    g->update(&camera);
    for (int i = 0; i < cells(*g).countObjects(); ++i)
      EXPECT_LE(shaderValue<std::vector<vec4_c>>(dynamic_cast<geom_object_c*>(cells(*g).getObject(i)), "m_instance_array").size(),
                190u)
          << odd;
    EXPECT_GE(g->getPlantCount(3, 3), 0) << odd;
  }
}
