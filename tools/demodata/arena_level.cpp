// The arena of network games: flat ground and the player's placement, nothing else. A host sends
// its whole level state to every joiner and each fighter's record to the others, so the arena
// keeps both small; the fighters of the players start round the placement (the spawn circle's
// centre), high enough above the ground to fly off at once.
//
// "levels/arena/arena.sce" holds the terrain and the player's placement; the ground's colour and
// detail textures and the ambient scene are the demo level's.

#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "render/image/image.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_level.h"
#include "tools/demodata/generators.h"
#include "tools/demodata/scene_file.h"

namespace {

constexpr const char* ARENA_SCENE = "levels/arena/arena.sce";
constexpr const char* ARENA_HEIGHT_MAP = "levels/arena/height.png";
constexpr int HEIGHT_MAP_SIDE = 33;  // 2^5 + 1 samples, all at the ground's height
constexpr float ARENA_SIZE = 4000.0f;
constexpr float ARENA_HEIGHT = 100.0f;
// The ground's height: land, above the 0.1 under which a fighter takes the ground below it for the
// sea, so that the gear of a fighter rolling on it stays out.
constexpr float ARENA_GROUND = 1.0f;
// The centre of the spawn circle: over the middle of the ground, the circle (300 round it) well
// inside the edges.
const vec3_c PLAYER_START(0.0f, 400.0f, 0.0f);

void writeFlatHeightMap(data_writer_c& _writer)
{
  image_c image(HEIGHT_MAP_SIDE, HEIGHT_MAP_SIDE, FORMAT_L8);
  for (int j = 0; j < HEIGHT_MAP_SIDE; ++j) {
    uint8_t* row = image.getPixels() + size_t(j) * image.getRowSize();
    for (int i = 0; i < HEIGHT_MAP_SIDE; ++i) row[i] = 0;
  }
  _writer.writeImage(ARENA_HEIGHT_MAP, image);
}

void writeArenaScene(data_writer_c& _writer)
{
  parameter_scene_c doc;
  doc.setName("arena");

  auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
  ground->setName("ground");
  ground->setPosition(vec3_c(0, ARENA_GROUND, 0));
  ground->size = vec3_c(ARENA_SIZE, ARENA_HEIGHT, ARENA_SIZE);
  ground->heightMap = ARENA_HEIGHT_MAP;
  ground->colorTextures = demo_level::COLOR_MAP;
  for (string_c& detail : ground->detailTextures) detail = demo_level::DETAIL_MAP;
  ground->detailSize = vec3_c(demo_level::DETAIL_TILE, demo_level::DETAIL_TILE, demo_level::DETAIL_TILE);

  // The selected plane of the pilot replaces this model: its name ends in "player".
  addPlacement(doc, "player", "planes/demo_player.lwo", PLAYER_START);

  writeSceneFile(_writer, ARENA_SCENE, doc);
}

}  // namespace

void generateArenaLevel(data_writer_c& _writer)
{
  writeFlatHeightMap(_writer);
  writeArenaScene(_writer);
}
