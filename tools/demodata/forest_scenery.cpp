// The forest scenery: rolling hills with patches of forest, a meadow of grass tufts drawn as a
// second forest, and a garden of small plants in a clearing. "levels/forest/forest.sce" holds the
// terrain, the forest "woods", the grass forest "meadow" (marked "trawa") and the garden "beds".

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/params/forest_object.h"
#include "content/params/garden_object.h"
#include "content/params/parameter.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/fs_file.h"
#include "render/image/image.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/forest_scenery.h"
#include "tools/demodata/generators.h"

namespace {

using namespace forest_scenery;

// A grey image whose pixel in column x of row y is _value(u, v), u and v running 0..1 across.
template <class F>
image_c greyImage(int _width, int _height, F _value)
{
  image_c image(_width, _height, FORMAT_L8);
  for (int y = 0; y < _height; ++y) {
    // Rows are reached through getRowSize() rather than the width, so padding at the end of a row
    // would not shift the picture.
    uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
    for (int x = 0; x < _width; ++x) {
      // Dividing by the size less one puts the first pixel at exactly 0 and the last at exactly 1,
      // so both sizes must be at least 2.
      const float v = _value(float(x) / float(_width - 1), float(y) / float(_height - 1));
      // Clamping comes first because a value outside 0..1 would not fit the byte; adding 0.5
      // rounds to nearest, so 0.8 becomes 204 and 0.5 becomes 128.
      row[x] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  return image;
}

// Woods: several round stands (u, v of the centre, radius), the clearing of the garden left open.
float woodsAt(float _u, float _v)
{
  const float stands[][3] = {{0.30f, 0.30f, 0.18f}, {0.70f, 0.35f, 0.15f}, {0.55f, 0.75f, 0.20f},
                             {0.20f, 0.75f, 0.12f}, {0.50f, 0.50f, 0.10f}};
  float density = 0.0f;
  for (const auto& s : stands) {
    // The distance is measured in radii of the stand: 0 at its centre, 1 on its rim.
    const float d = std::hypot(_u - s[0], _v - s[1]) / s[2];
    // Density falls from 1 at the centre to just above 0.6 inside the rim, then drops straight to
    // 0. At (0.39, 0.30) the first stand gives d = 0.5 and so 0.8. Where stands overlap the denser
    // one wins, which keeps the result within 0..1.
    density = std::max(density, d < 1.0f ? 1.0f - 0.4f * d : 0.0f);
  }
  return density;
}

void writeMaps(data_writer_c& _writer)
{
  // The product of sine and cosine stays within -1..1, so heights stay within 0.25..0.75 and are
  // never flattened by the clamp in greyImage.
  _writer.writeImage(HEIGHT_MAP, greyImage(129, 129, [](float _u, float _v) {
                       return 0.5f + 0.25f * std::sin(_u * 9.0f) * std::cos(_v * 7.0f);
                     }));
  _writer.writeImage(DENSITY_MAP, greyImage(128, 128, woodsAt));
  // Grass where there is no wood.
  _writer.writeImage(GRASS_MAP, greyImage(128, 128, [](float _u, float _v) {
                       // The map has the same 128 x 128 grid as the woods, so each pixel holds
                       // either wood or grass, not both. Outside the stands the ripple runs
                       // between 0.15 and 0.95, so the meadow thins out but has no bare spots.
                       return woodsAt(_u, _v) > 0.0f ? 0.0f : 0.55f + 0.4f * std::sin(_u * 40.0f) * std::sin(_v * 40.0f);
                     }));
  _writer.writeImage(GARDEN_HEIGHT_MAP, greyImage(33, 33, [](float _u, float _v) {
                       return 0.3f + 0.1f * std::sin(_u * 6.0f + _v * 4.0f);
                     }));
  // Beds in rows.
  _writer.writeImage(GARDEN_DENSITY_MAP, greyImage(32, 32, [](float _u, float) {
                       // Only u matters, so the beds are strips along v. Columns 0 and 1 give 0
                       // and 0.26 and are planted, columns 2 and 3 give 0.52 and 0.77 and stay
                       // bare, and column 4 starts the next bed.
                       return std::fmod(_u * 8.0f, 1.0f) < 0.5f ? 1.0f : 0.0f;
                     }));
}

void writeModels(data_writer_c& _writer)
{
  std::unique_ptr<geom_object_c> tree(makeTree("forest_tree", 8, 14.0f, 4.0f, 3.0f));
  _writer.writeObject(TREE_MODEL, *tree);
  // Differs from the full tree only in its name and in 3 instead of 8; keep the other numbers
  // equal in both calls so that the two models match.
  std::unique_ptr<geom_object_c> low(makeTree("forest_tree_low", 3, 14.0f, 4.0f, 3.0f));
  _writer.writeObject(TREE_LOW_MODEL, *low);
  std::unique_ptr<geom_object_c> grass(makeTree("forest_grass", 3, 1.2f, 0.8f, 0.05f));
  _writer.writeObject(GRASS_MODEL, *grass);
  std::unique_ptr<geom_object_c> plant(makePlant("garden_plant", 3, 0.6f));
  _writer.writeObject(PLANT_MODEL, *plant);
}

void addFlag(parameter_object_c& _object, const char* _name)
{
  auto* flag = new parameter_bool_c(_name);
  flag->setValue(true);
  _object.getParameters().append(flag);
}

forest_object_c* addForest(parameter_scene_c& _doc, const char* _name, const char* _map, const char* _high,
                           const char* _low)
{
  auto* forest = static_cast<forest_object_c*>(_doc.addObject(new forest_object_c));
  forest->setName(_name);
  forest->densityMap = _map;
  forest->highDetailModel = _high;
  forest->lowDetailModel = _low;
  // The terrain is the document's first object.
  forest->setTerrainIndex(0);
  return forest;
}

void writeScene(data_writer_c& _writer)
{
  parameter_scene_c doc;
  doc.setName("forest");
  // Keep this ahead of every other addObject call: addForest ties its forests to object index 0.
  auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
  ground->setName("forest_ground");
  ground->size = vec3_c(TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SIZE);
  ground->heightMap = HEIGHT_MAP;

  addForest(doc, "woods", DENSITY_MAP, TREE_MODEL, TREE_LOW_MODEL);
  // The grass model serves as both the high and the low detail one, so the tufts look the same at
  // either level. The flag is added to the object already in the document, which works because
  // serializing comes last.
  addFlag(*addForest(doc, "meadow", GRASS_MAP, GRASS_MODEL, GRASS_MODEL), "trawa");

  auto* garden = static_cast<garden_object_c*>(doc.addObject(new garden_object_c));
  garden->setName("beds");
  garden->setPosition(GARDEN_POSITION);
  garden->size = vec3_c(GARDEN_SIZE, 8.0f, GARDEN_SIZE);
  garden->densityMap = GARDEN_DENSITY_MAP;
  garden->heightMap = GARDEN_HEIGHT_MAP;
  garden->plantObject = PLANT_MODEL;
  garden->shaderFile = PLANT_EFFECT;
  garden->treesPerTexel = 12.0f;
  garden->blockSizeIndex = 2;
  garden->maximumRange = 400.0f;
  garden->randomSeed = 1234;

  CChunkSaver saver;
  // With no buffer passed in, the scene is built in memory and reaches the writer as plain bytes.
  // A failure here throws before the scene is written, but after the maps and models have been.
  if (!saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0))
    throw std::runtime_error(std::string("cannot build the scene file ") + SCENE);
  doc.serialize(nullptr, saver, nullptr);
  const ofs_file_c* bytes = saver.getOutputFile();
  // The bytes are copied out before the saver closes, so the write below does not depend on the
  // saver's own buffer.
  const std::vector<uint8_t> data(bytes->data(), bytes->data() + bytes->size());
  saver.close();
  _writer.writeBytes(SCENE, data);
}

}  // namespace

void generateForestScenery(data_writer_c& _writer)
{
  writeMaps(_writer);
  writeModels(_writer);
  writeScene(_writer);
}
