// The world level: low rolling land in the south running down to a beach and the sea in the north,
// a forest of several stands with grass between them, a garden west of the woods, the "airfield"
// patch, a road east of the woods and the walk paths the boats and the soldiers follow.
//
// "levels/world/world.sce" holds the terrain, the player's placement, the forest "woods", the grass
// forest "meadow" (marked "trawa"), the garden "beds", the airfield and the walk paths. The trees,
// the grass and the plant are the forest scenery's models; the ground's detail texture is the demo
// level's.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/params/forest_object.h"
#include "content/params/garden_object.h"
#include "content/params/parameter.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "content/params/walk_path.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/fs_file.h"
#include "render/image/image.h"
#include "scene/controller.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_level.h"
#include "tools/demodata/forest_scenery.h"
#include "tools/demodata/generators.h"
#include "tools/demodata/world_level.h"

namespace {

using namespace world_level;

constexpr int HEIGHT_MAP_SIDE = 129;  // 2^7 + 1 samples
constexpr int COLOR_MAP_SIDE = 256;
constexpr int FOREST_MAP_SIDE = 128;
constexpr int GARDEN_MAP_SIDE = 32;

// The world position of column _i of _side columns (x) and of row _j (z; row 0 is the northern
// edge).
float columnX(int _i, int _side) { return -TERRAIN_SIZE / 2 + TERRAIN_SIZE * (float(_i) + 0.5f) / float(_side); }
float rowZ(int _j, int _side) { return TERRAIN_SIZE / 2 - TERRAIN_SIZE * (float(_j) + 0.5f) / float(_side); }

// How far a point lies on the land: 1 south of the coast, 0 on the sea, a smooth beach between.
float landShare(float _z)
{
  const float t = std::clamp((SEA_Z - _z) / (SEA_Z - COAST_Z), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The ground's height in the world: gentle hills over the land, the sea floor under the sea.
float groundHeight(float _x, float _z)
{
  const float rolling = 24.0f + 8.0f * std::sin(_x * 0.003f + 1.0f) * std::cos(_z * 0.0025f);
  return -SEA_DEPTH + (SEA_DEPTH + rolling) * landShare(_z);
}

// The same as a share (0..1) of the terrain's height above its base.
float groundShape(float _x, float _z) { return std::clamp((groundHeight(_x, _z) + SEA_DEPTH) / TERRAIN_HEIGHT, 0.0f, 1.0f); }

// The forest's density (0..1): the main stand on the flight line and three rounder ones.
float woodsAt(float _x, float _z)
{
  if (std::fabs(_x - WOODS_CENTRE_X) < WOODS_HALF_WIDTH && _z > WOODS_NEAR_Z && _z < WOODS_FAR_Z) return 0.9f;
  const float stands[][3] = {{-1300.0f, -1400.0f, 300.0f}, {1300.0f, -600.0f, 350.0f}, {-1200.0f, 200.0f, 250.0f}};
  float density = 0.0f;
  for (const auto& s : stands) {
    const float d = std::hypot(_x - s[0], _z - s[1]) / s[2];
    density = std::max(density, d < 1.0f ? 1.0f - 0.4f * d : 0.0f);
  }
  return landShare(_z) >= 1.0f ? density : 0.0f;
}

// Whether a point is on the airfield, the garden or the road, where nothing grows.
bool keptClear(float _x, float _z)
{
  const bool airfield = std::fabs(_x - AIRFIELD_POSITION.x) < 100.0f && std::fabs(_z - AIRFIELD_POSITION.z) < 340.0f;
  const bool garden = _x > GARDEN_POSITION.x - 40.0f && _x < GARDEN_POSITION.x + GARDEN_SIZE + 40.0f &&
                      _z > GARDEN_POSITION.z - 40.0f && _z < GARDEN_POSITION.z + GARDEN_SIZE + 40.0f;
  const bool road = std::fabs(_x - ROAD_START.x) < 30.0f;
  return airfield || garden || road;
}

// An L8 image of _side square over the terrain whose pixel is _value(x, z) (0..1).
template <class F>
image_c terrainImage(int _side, F _value)
{
  image_c image(_side, _side, FORMAT_L8);
  for (int j = 0; j < _side; ++j) {
    uint8_t* row = image.getPixels() + size_t(j) * image.getRowSize();
    for (int i = 0; i < _side; ++i)
      row[i] = uint8_t(std::lround(std::clamp(_value(columnX(i, _side), rowZ(j, _side)), 0.0f, 1.0f) * 255.0f));
  }
  return image;
}

void writeMaps(data_writer_c& _writer)
{
  // The height map's samples lie on the terrain's edges and corners.
  image_c height(HEIGHT_MAP_SIDE, HEIGHT_MAP_SIDE, FORMAT_L8);
  for (int j = 0; j < HEIGHT_MAP_SIDE; ++j) {
    const float z = TERRAIN_SIZE / 2 - TERRAIN_SIZE * float(j) / float(HEIGHT_MAP_SIDE - 1);
    uint8_t* row = height.getPixels() + size_t(j) * height.getRowSize();
    for (int i = 0; i < HEIGHT_MAP_SIDE; ++i) {
      const float x = -TERRAIN_SIZE / 2 + TERRAIN_SIZE * float(i) / float(HEIGHT_MAP_SIDE - 1);
      row[i] = uint8_t(std::lround(groundShape(x, z) * 255.0f));
    }
  }
  _writer.writeImage(HEIGHT_MAP, height);

  // Pale yellow-green grass, sand along the water's edge and blue under the water: the trees'
  // dark green stands out from all three.
  image_c colour(COLOR_MAP_SIDE, COLOR_MAP_SIDE, FORMAT_X8R8G8B8);
  demo_noise_c noise(0x40e1du);
  for (int j = 0; j < COLOR_MAP_SIDE; ++j) {
    uint8_t* row = colour.getPixels() + size_t(j) * colour.getRowSize();
    const float z = rowZ(j, COLOR_MAP_SIDE);
    for (int i = 0; i < COLOR_MAP_SIDE; ++i) {
      const float grain = 0.04f * noise.next();
      const float height = groundHeight(columnX(i, COLOR_MAP_SIDE), z);
      const float grass[3] = {0.55f + grain, 0.68f + grain, 0.30f};
      const float sand[3] = {0.85f + grain, 0.80f + grain, 0.55f};
      const float sea[3] = {0.12f, 0.30f + grain, 0.55f};
      // Sand up to 6 above the water and 3 below it, blending into the grass and the sea.
      const float beach = std::clamp(1.0f - std::fabs(height - 1.5f) / 4.5f, 0.0f, 1.0f);
      float rgb[3];
      for (int k = 0; k < 3; ++k) {
        const float base = height >= 0.0f ? grass[k] : sea[k];
        rgb[k] = base * (1.0f - beach) + sand[k] * beach;
      }
      row[i * 4 + 0] = uint8_t(std::clamp(rgb[2], 0.0f, 1.0f) * 255.0f);
      row[i * 4 + 1] = uint8_t(std::clamp(rgb[1], 0.0f, 1.0f) * 255.0f);
      row[i * 4 + 2] = uint8_t(std::clamp(rgb[0], 0.0f, 1.0f) * 255.0f);
      row[i * 4 + 3] = 255;
    }
  }
  _writer.writeImage(COLOR_MAP, colour);

  _writer.writeImage(DENSITY_MAP, terrainImage(FOREST_MAP_SIDE, [](float _x, float _z) {
                       return keptClear(_x, _z) ? 0.0f : woodsAt(_x, _z);
                     }));
  // Grass on the land where there is no wood.
  _writer.writeImage(GRASS_MAP, terrainImage(FOREST_MAP_SIDE, [](float _x, float _z) {
                       if (keptClear(_x, _z) || woodsAt(_x, _z) > 0.0f || landShare(_z) < 1.0f) return 0.0f;
                       return 0.5f + 0.3f * std::sin(_x * 0.02f) * std::sin(_z * 0.02f);
                     }));
  _writer.writeImage(PASSABILITY, terrainImage(PASSABILITY_SIDE, [](float _x, float _z) {
                       return groundHeight(_x, _z) > 0.0f ? 1.0f : 0.0f;
                     }));

  image_c gardenHeight(GARDEN_MAP_SIDE + 1, GARDEN_MAP_SIDE + 1, FORMAT_L8);
  for (int j = 0; j <= GARDEN_MAP_SIDE; ++j)
    for (int i = 0; i <= GARDEN_MAP_SIDE; ++i)
      gardenHeight.getPixels()[size_t(j) * gardenHeight.getRowSize() + size_t(i)] =
          uint8_t(80 + std::lround(20.0f * std::sin(float(i) * 0.3f + float(j) * 0.2f)));
  _writer.writeImage(GARDEN_HEIGHT_MAP, gardenHeight);
  // Beds in rows.
  image_c beds(GARDEN_MAP_SIDE, GARDEN_MAP_SIDE, FORMAT_L8);
  for (int j = 0; j < GARDEN_MAP_SIDE; ++j)
    for (int i = 0; i < GARDEN_MAP_SIDE; ++i)
      beds.getPixels()[size_t(j) * beds.getRowSize() + size_t(i)] = (i / 2) % 2 == 0 ? 255 : 0;
  _writer.writeImage(GARDEN_DENSITY_MAP, beds);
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

// A straight walk path from _start to _end, timed by its length.
void addPath(parameter_scene_c& _doc, const char* _name, const vec3_c& _start, const vec3_c& _end)
{
  auto* path = static_cast<walk_path_c*>(_doc.addObject(new walk_path_c));
  path->setName(_name);
  const vec3_c ends[] = {_start, _end};
  for (size_t k = 0; k < 2; ++k) {
    const float time = float(k + 1);
    path->getAxis(0)->setKey(k, envelope_key_c(ends[k].x, time, envelope_key_c::linear));
    path->getAxis(1)->setKey(k, envelope_key_c(ends[k].y, time, envelope_key_c::linear));
    path->getAxis(2)->setKey(k, envelope_key_c(ends[k].z, time, envelope_key_c::linear));
  }
  path->retimeByArcLength();
}

vec3_c onGround(const vec3_c& _at) { return vec3_c(_at.x, groundHeight(_at.x, _at.z), _at.z); }

void writeScene(data_writer_c& _writer)
{
  parameter_scene_c doc;
  doc.setName("world");

  auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
  ground->setName("ground");
  ground->setPosition(vec3_c(0, -SEA_DEPTH, 0));
  ground->size = vec3_c(TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SIZE);
  ground->heightMap = HEIGHT_MAP;
  ground->colorTextures = COLOR_MAP;
  for (string_c& detail : ground->detailTextures) detail = demo_level::DETAIL_MAP;
  ground->detailSize = vec3_c(demo_level::DETAIL_TILE, demo_level::DETAIL_TILE, demo_level::DETAIL_TILE);

  // The selected plane of the pilot replaces this model: its name ends in "player".
  auto* player = static_cast<vob_object_c*>(doc.addObject(new vob_object_c));
  player->setName("player");
  player->setFileName("planes/demo_player.lwo");
  player->setPosition(AIR_START);

  addForest(doc, "woods", DENSITY_MAP, forest_scenery::TREE_MODEL, forest_scenery::TREE_LOW_MODEL);
  addFlag(*addForest(doc, "meadow", GRASS_MAP, forest_scenery::GRASS_MODEL, forest_scenery::GRASS_MODEL), "trawa");

  auto* garden = static_cast<garden_object_c*>(doc.addObject(new garden_object_c));
  garden->setName("beds");
  garden->setPosition(onGround(GARDEN_POSITION));
  garden->size = vec3_c(GARDEN_SIZE, 8.0f, GARDEN_SIZE);
  garden->densityMap = GARDEN_DENSITY_MAP;
  garden->heightMap = GARDEN_HEIGHT_MAP;
  garden->plantObject = forest_scenery::PLANT_MODEL;
  garden->shaderFile = forest_scenery::PLANT_EFFECT;
  garden->treesPerTexel = 12.0f;
  garden->blockSizeIndex = 2;
  garden->maximumRange = 400.0f;
  garden->randomSeed = 4321;

  // Only the patch is laid here: the placement loads no model.
  auto* airfield = static_cast<vob_object_c*>(doc.addObject(new vob_object_c));
  airfield->setName("airfield");
  airfield->setFileName("units/demo_hangar.lwo");
  airfield->setPosition(onGround(AIRFIELD_POSITION));
  auto* patch = new parameter_string_c("terrain_patch");
  patch->setValue(AIRFIELD_PATCH);
  airfield->getParameters().append(patch);
  addFlag(*airfield, "patch_only");

  addPath(doc, ROAD_PATH, onGround(ROAD_START), onGround(ROAD_END));
  addPath(doc, BOAT_LANE, BOAT_LANE_START, BOAT_LANE_END);
  addPath(doc, CARRIER_LANE, CARRIER_LANE_START, CARRIER_LANE_END);
  addPath(doc, PATROL_PATH, onGround(PATROL_START), onGround(PATROL_END));

  CChunkSaver saver;
  if (!saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0))
    throw std::runtime_error(std::string("cannot build the scene file ") + SCENE);
  doc.serialize(nullptr, saver, nullptr);
  const ofs_file_c* bytes = saver.getOutputFile();
  const std::vector<uint8_t> data(bytes->data(), bytes->data() + bytes->size());
  saver.close();
  _writer.writeBytes(SCENE, data);
}

}  // namespace

void generateWorldLevel(data_writer_c& _writer)
{
  writeMaps(_writer);
  writeScene(_writer);
}
