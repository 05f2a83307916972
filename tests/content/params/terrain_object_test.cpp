// The terrain object: its chunks and defaults, whole-number placement, the square box of its height
// field, colour textures over the patch tree, detail maps and the reduce flag of a scene file.

#include <gtest/gtest.h>

#include <memory>

#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/foundation/fs/memory_fs.h"

using namespace bytes;

namespace {

std::string writeObject(parameter_object_c& _object) {
  return writtenBytes([&](CChunkSaver& _s) { _object.serialize(_s, nullptr, nullptr); });
}

// A memory file system, current while it lives, with a 33 x 33 grey height map "h.png" rising
// from 0 on the left to 128 on the right.
class terrain_files_c {
public:
  terrain_files_c() : previous_(vfs_c::getCurrent()) {
    vfs_c::setCurrent(&fs);
    image_c image(33, 33, FORMAT_L8);
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 33; ++x) image.getPixels()[y * image.getRowSize() + x] = uint8_t(x * 4);
    std::vector<uint8_t> png;
    image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, "h.png");
    fs.files["h.png"] = std::string(png.begin(), png.end());
  }
  ~terrain_files_c() { vfs_c::setCurrent(previous_); }
  memory_fs_c fs;

private:
  vfs_c* previous_;
};

std::string texture(const terrain_c* _patch, int _slot) {
  map_c* map = _patch ? _patch->getColorMap(_slot) : nullptr;
  return map ? map->getSource(0.0f).getName() : "-";
}

}  // namespace

TEST(TerrainObject, ANewObjectWritesItsDefaults) {
  terrain_object_c terrain;
  const std::string file = writeObject(terrain);
  const std::string base = text("name", "") + chunk("posi", f32x3(0, 0, 0)) + chunk("rota", f32x3(0, 0, 0)) +
                           chunk("scal", f32x3(1, 1, 1)) + chunk("prms", chunk("nuop", u32(0)));
  const std::string own = chunk("exte", f32x3(100, 100, 100)) + text("heiM", "") + chunk("accu", f32(1)) +
                          chunk("deSX", f32(1)) + chunk("deSY", f32(1)) + chunk("deSZ", f32(1)) + text("coTe", "") +
                          text("deTX", "") + text("deTY", "") + text("deTZ", "") + chunk("dSiX", f32(50)) +
                          chunk("dSiY", f32(50)) + chunk("dSiZ", f32(50));
  EXPECT_EQ(file, base + own);
  EXPECT_EQ(terrain.getType(), 9u);
  EXPECT_STREQ(terrain.getTypeName(), "Terrain");

  parameter_list_c list;
  terrain.exchangeParameters(list, false);
  const char* names[] = {"Height map", "Texture#multi", "Accuracy", "Detail Strength X", "Detail Strength Y",
                         "Detail Strength Z", "Detail Size X", "Detail Size Y", "Detail Size Z", "Detail Texture X",
                         "Detail Texture Y", "Detail Texture Z", "Size", "Position"};
  ASSERT_EQ(list.size(), 14u);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(list[i]->getName(), names[i]);
}

TEST(TerrainObject, TheBoxIsSquareAndPlacementsAreWholeNumbers) {
  terrain_object_c terrain;
  terrain.size = vec3_c(200, 50, 100);
  aa_box_c box = terrain.getBox();
  EXPECT_EQ(box.min.x, -100.0f);
  EXPECT_EQ(box.min.y, 0.0f);
  EXPECT_EQ(box.min.z, -50.0f);
  EXPECT_EQ(box.max.x, 100.0f);
  EXPECT_EQ(box.max.y, 50.0f);
  EXPECT_EQ(box.max.z, 150.0f);

  terrain.setPosition(vec3_c(10.7f, -3.9f, 2.2f));
  terrain.size = vec3_c(100.6f, 20.2f, 100.9f);
  const std::string file = writeObject(terrain);
  EXPECT_NE(file.find(chunk("posi", f32x3(10, -3, 2))), std::string::npos);
  EXPECT_NE(file.find(chunk("exte", f32x3(100.6f, 20.2f, 100.9f))), std::string::npos);
  EXPECT_EQ(terrain.getPosition().x, 10.0f);
  EXPECT_EQ(terrain.size.x, 100.0f);

  terrain_object_c back;
  readBytes(file, [&](CChunkSaver& _s) { back.serialize(_s, nullptr, nullptr); });
  EXPECT_EQ(back.size.z, 100.0f);
  EXPECT_EQ(back.getPosition().y, -3.0f);
}

TEST(TerrainObject, WithoutAHeightMapTheTerrainIsVisibleAndEmpty) {
  terrain_object_c object;
  object.detailStrength = vec3_c(2, 3, 4);
  object.accuracy = 5;
  object.colorTextures = "a.png|b.png";
  object.rebuild();
  terrain_c* terrain = object.getTerrain();
  ASSERT_NE(terrain, nullptr);
  EXPECT_TRUE(terrain->isVisible());
  EXPECT_EQ(terrain->getDetailStrength().z, 4.0f);
  EXPECT_FALSE(terrain->getHeightField().isValid());
  EXPECT_EQ(terrain->countColorMaps(), 0);
  EXPECT_EQ(terrain->getAccuracy(), 1.0f);
}

TEST(TerrainObject, ColourTexturesGoToTheRootAndThenChildrenRowByRow) {
  terrain_files_c files;
  terrain_object_c object;
  object.heightMap = "h.png";
  object.colorTextures = "root.png|c0.png|c1.png";
  object.detailTextures[0] = "dx.png";
  object.detailTextures[1] = "dy.png";
  object.detailSize = vec3_c(10, 20, 30);
  object.accuracy = 0.5f;
  object.rebuild();
  terrain_c* root = object.getTerrain();
  ASSERT_TRUE(root->getHeightField().isValid());
  EXPECT_EQ(texture(root, 0), "root.png");
  EXPECT_EQ(texture(root->getQuad(0), 0), "c0.png");
  EXPECT_EQ(texture(root->getQuad(1), 0), "c1.png");
  EXPECT_EQ(texture(root->getQuad(2), 0), "root.png");  // the root's, projected over the tree
  EXPECT_EQ(texture(root, 2), "dx.png");
  EXPECT_EQ(texture(root, 1), "dy.png");
  EXPECT_EQ(root->getAccuracy(), 0.5f);
}

TEST(TerrainObject, NamesOfDeeperLevelsFollowInRowsOfTheirLevel) {
  std::vector<string_c> names;
  for (int i = 0; i < 85; ++i) names.push_back(string_c(std::to_string(i).c_str()));
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 0, 0, 0), "0");
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 1, 1, 1), "4");
  // Grandchild (i, j) of child (x, y): 5 + (2y + j) * 4 + (2x + i).
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 2, 2 * 1 + 0, 2 * 0 + 1), "11");
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 3, 7, 7), "84");
  names.resize(84);
  EXPECT_EQ(terrain_object_c::colorTextureAt(names, 3, 7, 7), nullptr);
}

TEST(TerrainObject, AReducingSceneFileHalvesTheHeightField) {
  terrain_files_c files;
  parameter_scene_c source;
  auto* object = static_cast<terrain_object_c*>(source.addObject(new terrain_object_c));
  object->setName("ground");
  object->heightMap = "h.png";
  files.fs.files["t.sce"] = writtenBytes([&](CChunkSaver& _s) { source.serialize(nullptr, _s, nullptr); });

  for (bool reduce : {false, true}) {
    aggregate_c scene("scene");
    parameter_scene_c doc;
    doc.setReduce(reduce);
    doc.load(&scene, "t.sce", nullptr);
    auto* terrain = dynamic_cast<terrain_c*>(doc.getObject(0)->getSceneObject());
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(scene.getObject(0), terrain);
    EXPECT_EQ(terrain->getName(), "ground");
    EXPECT_EQ(terrain->getHeightField().heights->getWidth(), reduce ? 17 : 33);
  }
}
